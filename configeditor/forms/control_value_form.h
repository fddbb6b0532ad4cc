#pragma once
// The form of one control value: its name and, for the alarm and the release, the controls its
// measure type has (period unit, condition, value or value name, notification profile). Shown
// for a check of a measure (mode 1: the check's control value; the name goes to both) or for a
// control value of the control-value tree (mode 0).
#include <array>

#include "configeditor/core/control_value_rules.h"
#include "configeditor/forms/bitmap_form.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace ov::editor {

class FieldMessage;

class CfrmControlValue : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmControlValue(FormHost& host, QWidget* parent = nullptr);

    void setMode(int fromCheck) override;
    void OnInitialUpdate() override;

    int fromCheck() const { return m_fromCheck; }
    qlm_snmp_control_value* controlValue() const { return m_value; }
    // What the form shows for its control value's measure type.
    const ThresholdControls& shownControls() const { return m_shown; }

    enum Side { Alarm = 0, Release = 1 };

  private:
    struct Row {
        QLabel* title = nullptr;
        QComboBox* unit = nullptr;
        QComboBox* comparer = nullptr;
        QWidget* numberBox = nullptr;
        QLineEdit* number = nullptr;
        QLabel* numberUnit = nullptr;
        QComboBox* valueName = nullptr;
        // The notification list with its title, on a line of its own.
        QWidget* profileBox = nullptr;
        QComboBox* profile = nullptr;
    };

    // Puts the side's title into grid row `titleRow`, its unit, condition and value into
    // `listRow` and its notification list into the row below.
    void buildRow(Side side, int titleRow, int listRow, QGridLayout* grid);
    std::vector<uint8_t>* block(Side side) const;
    void loadRow(Side side);
    void showNumber(Side side);
    qlm_snmp_named_object* commitNumber(Side side, const QString& text);
    void onUnitChosen(Side side, int position);
    void onComparerChosen(Side side, int position);
    void onValueNameChosen(Side side, int position);
    void onProfileChosen(Side side, int position);
    void applyShownControls();

    int m_fromCheck = 1;
    qlm_snmp_measure_control_value* m_check = nullptr;
    qlm_snmp_control_value* m_value = nullptr;
    ThresholdControls m_shown;

    QLineEdit* m_name;
    QLabel* m_unitTitle;
    QLabel* m_comparerTitle;
    QLabel* m_valueTitle;
    std::array<Row, 2> m_rows;
    FieldMessage* m_message;
    // Why a counter's value cannot be edited.
    QLabel* m_counterNote;
};

}  // namespace ov::editor
