#pragma once
// The control bar's measure display form: how the active window shows its measures (colour,
// meter style, scale bounds and size), its chart period and intervals (mirrored with the
// frame's toolbar combos), its legend and control-value flags and its title. Every edit goes
// to the active window's document and reader, then the window refreshes its shown page;
// without an active window the form is disabled and edits nothing.
#include <QColor>
#include <QPointer>
#include <functional>

#include "desktop/common/gradient_frm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::viewer {

class ChartWindow;
class MainFrame;

class CFrmMeasureSetup : public ov::gui::CGradientFrm {
    Q_OBJECT
  public:
    // Asks the user for a colour starting from the current one; invalid when cancelled.
    using ColourPicker = std::function<QColor(const QColor& current, QWidget* parent)>;

    explicit CFrmMeasureSetup(MainFrame& frame, QWidget* parent = nullptr);

    // Binds the form to the window (null: none active) and shows its settings.
    void LoadFromDocument(ChartWindow* window);
    // Shows the column (a measure chosen in the current-value list or on the scheme page).
    void SelectColumn(int index);
    // A trap was chosen: the per-measure controls have nothing to show.
    void DisableMeasureControls();
    // Sets the three period and interval combos from the document.
    void SyncPeriodCombos();
    // Two or more items of the current-value list are selected: edits reach all of them.
    void setMultiSelection(bool multiple) { m_multiSelection = multiple; }
    bool multiSelection() const { return m_multiSelection; }
    void setColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }

    ChartWindow* window() const { return m_window; }
    QComboBox* measureCombo() const { return m_measure; }
    QComboBox* scaleTypeCombo() const { return m_scaleType; }
    ov::gui::CHyperButtonEx* colourButton() const { return m_colour; }
    QLineEdit* minimumEdit() const { return m_minimum; }
    QLineEdit* maximumEdit() const { return m_maximum; }
    QComboBox* meterWidthCombo() const { return m_meterWidth; }
    QComboBox* meterHeightCombo() const { return m_meterHeight; }
    QComboBox* valueIntervalCombo() const { return m_valueInterval; }
    QComboBox* chartIntervalCombo() const { return m_chartInterval; }
    QComboBox* chartPeriodCombo() const { return m_chartPeriod; }
    QCheckBox* legendBox() const { return m_legend; }
    QCheckBox* controlValuesBox() const { return m_controlValues; }
    QLineEdit* titleEdit() const { return m_title; }

  private:
    void showColumn(int column);
    // The colour button's picture: the column's colour.
    void showColourOf(int column);
    void enableControls(bool windowControls, bool measureControls);
    // The columns an edit of the shown column reaches.
    std::vector<int> targets() const;
    void onScaleType(int row);
    void onColour();
    void onBounds();
    void onMeterSize();
    void onValueInterval(int row);
    void onChartInterval(int row);
    void onChartPeriod(int row);
    void onFlags();
    void refresh();

    MainFrame& m_frame;
    QPointer<ChartWindow> m_window;
    bool m_multiSelection = false;
    ColourPicker m_pickColour;
    QComboBox* m_measure;
    QComboBox* m_scaleType;
    ov::gui::CHyperButtonEx* m_colour;
    QLineEdit* m_minimum;
    QLineEdit* m_maximum;
    QComboBox* m_meterWidth;
    QComboBox* m_meterHeight;
    QComboBox* m_valueInterval;
    QComboBox* m_chartInterval;
    QComboBox* m_chartPeriod;
    QCheckBox* m_legend;
    QCheckBox* m_controlValues;
    QLineEdit* m_title;
    int m_loading = 0;  // set while the controls are filled from the document
};

}  // namespace ov::viewer
