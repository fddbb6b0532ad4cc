#pragma once
// The form of one measure of a device: whether it is collected, its name, its scaling (expert
// mode only) and, for contact measures, which of the contact types it reads.
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ov::editor {

class FieldMessage;

class CfrmMeasure : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmMeasure(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    qlm_snmp_measure* measure() const { return m_measure; }

  private:
    void onActiveClicked();
    void onTypeChosen(int position);
    // Commits a typed multiplier or adder; refused text restores the stored value.
    qlm_snmp_named_object* commitScale(QLineEdit* edit, double (qlm_snmp_measure::*get)() const,
                                       void (qlm_snmp_measure::*set)(double), const QString& text);
    void showActive();

    qlm_snmp_measure* m_measure = nullptr;
    QCheckBox* m_active;
    QLineEdit* m_name;
    QLabel* m_multiplierLabel;
    QLineEdit* m_multiplier;
    QLabel* m_adderLabel;
    QLineEdit* m_adder;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    FieldMessage* m_message;
};

}  // namespace ov::editor
