/*
 * Builds and runs the setup bar for the active measure window. The constructor lays out one grid
 * of combos, edits and check boxes and wires each to a handler. LoadFromDocument() binds the bar
 * to a window, or to none, and copies that window's document and reader settings into the
 * controls. m_loading is non-zero while that happens, and the line-edit handlers ignore signals
 * then. Each handler writes one change into the bound window's document or data reader, sending
 * measure settings to every targeted column. It then has the window or the frame redraw.
 */
#include "viewer/frm_measure_setup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include "desktop/common/hyper_button_ex.h"
#include "viewer/chart_window.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/display_forms.h"
#include "viewer/core/measure_display_edits.h"
#include "viewer/main_frame.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// A new form starts on the rows a new window has.
constexpr int kStartChartIntervalRow = 3;
constexpr int kStartChartPeriodRow = 2;

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QComboBox* combo(const char* name, const QStringList& rows, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(rows);
    // Long measure names must not widen the bar.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Six characters is the width the combo asks for, whatever its longest row. The meter size
    // combos lower this to three.
    c->setMinimumContentsLength(6);
    return c;
}

// One row per entry of meterSizeList(), as decimal text, so a row index in either size combo is
// the same index into that list.
QStringList sizeRows() {
    QStringList rows;
    for (int size : meterSizeList())
        rows << QString::number(size);
    return rows;
}

}  // namespace

CFrmMeasureSetup::CFrmMeasureSetup(MainFrame& frame, QWidget* parent)
    : ov::gui::CGradientFrm(parent),
      m_frame(frame),
      m_measure(combo("measure", {}, this)),
      m_scaleType(combo("scaleType", meterStyleLabels(), this)),
      m_colour(new ov::gui::CHyperButtonEx(text::buttonChooseColour(), this)),
      m_minimum(new QLineEdit(this)),
      m_maximum(new QLineEdit(this)),
      m_meterWidth(combo("meterWidth", sizeRows(), this)),
      m_meterHeight(combo("meterHeight", sizeRows(), this)),
      m_valueInterval(combo("valueInterval", intervalLabels(), this)),
      m_chartInterval(combo("chartInterval", intervalLabels(), this)),
      m_chartPeriod(combo("chartPeriod", periodLabels(), this)),
      m_legend(new QCheckBox(this)),
      m_controlValues(new QCheckBox(this)),
      m_title(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CFrmMeasureSetup"));
    m_colour->setObjectName(QStringLiteral("colour"));
    m_colour->setBackgroundColors(Qt::white, Qt::white);
    m_minimum->setObjectName(QStringLiteral("minimum"));
    m_maximum->setObjectName(QStringLiteral("maximum"));
    m_legend->setObjectName(QStringLiteral("legend"));
    m_controlValues->setObjectName(QStringLiteral("controlValues"));
    m_title->setObjectName(QStringLiteral("windowTitle"));
    for (QCheckBox* box : {m_legend, m_controlValues})
        box->setAttribute(Qt::WA_TranslucentBackground);
    // Three digits are all a meter size has.
    for (QComboBox* c : {m_meterWidth, m_meterHeight})
        c->setMinimumContentsLength(3);
    // These rows stay until a window is bound: LoadFromDocument(nullptr) below returns before
    // SyncPeriodCombos.
    m_chartInterval->setCurrentIndex(kStartChartIntervalRow);
    m_chartPeriod->setCurrentIndex(kStartChartPeriodRow);
    // The picker is held as a function object. By default it runs the modal QColorDialog, which
    // returns an invalid colour when cancelled.
    m_pickColour = [](const QColor& current, QWidget* owner) {
        return QColorDialog::getColor(current, owner);
    };

    m_title->setToolTip(text::tipWindowTitle());
    m_measure->setToolTip(text::tipMeasure());
    m_scaleType->setToolTip(text::tipScaleType());
    m_colour->SetTooltipText(text::tipColour());
    m_minimum->setToolTip(text::tipMinimum());
    m_maximum->setToolTip(text::tipMaximum());
    m_meterWidth->setToolTip(text::tipMeterWidth());
    m_meterHeight->setToolTip(text::tipMeterHeight());
    m_valueInterval->setToolTip(text::tipValueInterval());
    m_chartInterval->setToolTip(text::tipChartInterval());
    m_chartPeriod->setToolTip(text::tipChartPeriod());
    m_legend->setToolTip(text::tipLegend());
    m_controlValues->setToolTip(text::tipControlValues());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(4);
    int row = 0;
    // Each full row takes two grid rows, the caption above and the control below, both spanning
    // all three columns.
    auto fullRow = [&](const QString& caption, QWidget* control) {
        grid->addWidget(label(caption, this), row++, 0, 1, 3);
        grid->addWidget(control, row++, 0, 1, 3);
    };
    fullRow(text::labelMeasure(), m_measure);
    fullRow(text::labelScaleType(), m_scaleType);
    fullRow(text::labelColour(), m_colour);
    // Minimum, maximum and meter size share one grid row each: the caption in column 0, the
    // control across columns 1 and 2.
    grid->addWidget(label(text::labelMinimum(), this), row, 0);
    grid->addWidget(m_minimum, row++, 1, 1, 2);
    grid->addWidget(label(text::labelMaximum(), this), row, 0);
    grid->addWidget(m_maximum, row++, 1, 1, 2);
    grid->addWidget(label(text::labelMeterSize(), this), row, 0);
    auto* size = new QHBoxLayout;
    size->addWidget(m_meterWidth, 1);
    size->addWidget(label(text::labelMeterBy(), this));
    size->addWidget(m_meterHeight, 1);
    grid->addLayout(size, row++, 1, 1, 2);
    fullRow(text::labelValueInterval(), m_valueInterval);
    fullRow(text::labelChartInterval(), m_chartInterval);
    fullRow(text::labelChartPeriod(), m_chartPeriod);
    // The captions are labels of their own, so a narrow bar wraps them instead of cutting.
    for (auto [box, caption] : {std::pair{m_legend, text::labelLegend()},
                                std::pair{m_controlValues, text::labelControlValues()}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        QLabel* l = label(caption, this);
        l->setWordWrap(true);
        l->setBuddy(box);
        line->addWidget(box, 0, Qt::AlignTop);
        line->addWidget(l, 1);
        grid->addLayout(line, row++, 0, 1, 3);
    }
    fullRow(text::labelWindowTitle(), m_title);
    // The empty row after the last control takes all spare height, which keeps the controls packed
    // at the top; column 1 takes the spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // activated comes only from a user's choice, never from setCurrentIndex, so filling the combos
    // while loading does not run these handlers.
    connect(m_measure, &QComboBox::activated, this, [this](int column) {
        showColumn(column);
        refresh();
    });
    connect(m_scaleType, &QComboBox::activated, this, &CFrmMeasureSetup::onScaleType);
    connect(m_colour, &QPushButton::clicked, this, &CFrmMeasureSetup::onColour);
    // editingFinished comes on Return or when the edit loses focus. onBounds reads both edits, so
    // finishing either one sets both bounds.
    connect(m_minimum, &QLineEdit::editingFinished, this, &CFrmMeasureSetup::onBounds);
    connect(m_maximum, &QLineEdit::editingFinished, this, &CFrmMeasureSetup::onBounds);
    connect(m_meterWidth, &QComboBox::activated, this, &CFrmMeasureSetup::onMeterSize);
    connect(m_meterHeight, &QComboBox::activated, this, &CFrmMeasureSetup::onMeterSize);
    connect(m_valueInterval, &QComboBox::activated, this, &CFrmMeasureSetup::onValueInterval);
    connect(m_chartInterval, &QComboBox::activated, this, &CFrmMeasureSetup::onChartInterval);
    connect(m_chartPeriod, &QComboBox::activated, this, &CFrmMeasureSetup::onChartPeriod);
    connect(m_legend, &QCheckBox::clicked, this, &CFrmMeasureSetup::onFlags);
    connect(m_controlValues, &QCheckBox::clicked, this, &CFrmMeasureSetup::onFlags);
    // textEdited comes only from typing, so setText while loading never reaches the document; the
    // title is written on each keystroke.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& title) {
        if (m_window && m_loading == 0)
            m_window->document().setTitle(title);
    });
    // Starts unbound, with every control disabled and the edits empty.
    LoadFromDocument(nullptr);
}

void CFrmMeasureSetup::enableControls(bool windowControls, bool measureControls) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_measure, m_scaleType, m_colour, m_minimum, m_maximum})
        w->setEnabled(measureControls);
    for (QWidget* w : std::initializer_list<QWidget*>{m_meterWidth, m_meterHeight, m_valueInterval,
                                                      m_chartInterval, m_chartPeriod, m_legend,
                                                      m_controlValues, m_title})
        w->setEnabled(windowControls);
}

void CFrmMeasureSetup::LoadFromDocument(ChartWindow* window) {
    // Binding another window turns multi-selection off; binding the same window again keeps it.
    if (window != m_window)
        m_multiSelection = false;
    m_window = window;
    // Both return paths below undo this increment.
    ++m_loading;
    m_measure->clear();
    if (!window) {
        m_title->clear();
        m_minimum->clear();
        m_maximum->clear();
        showColourOf(-1);
        enableControls(false, false);
        --m_loading;
        return;
    }
    ViewerDocument& document = window->document();
    m_measure->addItems(measureColumnLabels(document));
    const bool hasMeasures = m_measure->count() > 0;
    // A window with traps only still has its period, intervals, flags and title.
    enableControls(document.measureAndTrapCount() > 0, hasMeasures);
    if (hasMeasures) {
        m_measure->setCurrentIndex(0);
        showColumn(0);
    } else {
        m_minimum->clear();
        m_maximum->clear();
    }
    SyncPeriodCombos();
    m_meterWidth->setCurrentIndex(document.meterWidthIndex());
    m_meterHeight->setCurrentIndex(document.meterHeightIndex());
    m_legend->setChecked(document.legendShown());
    m_controlValues->setChecked(document.controlValuesShown());
    // setText moves the cursor to the end and clears the undo history, so an unchanged title is
    // left alone.
    if (m_title->text() != document.title())
        m_title->setText(document.title());
    --m_loading;
}

void CFrmMeasureSetup::SelectColumn(int index) {
    // The index is a row of the measure combo; no window or an out-of-range row leaves the form
    // unchanged.
    if (!m_window || index < 0 || index >= m_measure->count())
        return;
    // The measure controls are enabled again, since enableControls may have turned them off for
    // this window.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_measure, m_scaleType, m_colour, m_minimum, m_maximum})
        w->setEnabled(true);
    m_measure->setCurrentIndex(index);
    showColumn(index);
}

void CFrmMeasureSetup::DisableMeasureControls() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_measure, m_scaleType, m_colour, m_minimum, m_maximum})
        w->setEnabled(false);
}

void CFrmMeasureSetup::SyncPeriodCombos() {
    if (!m_window)
        return;
    const ViewerDocument& document = m_window->document();
    // The combos' rows are the document's indices unchanged: refresh for the value interval,
    // interval for the chart interval, period for the chart period.
    m_valueInterval->setCurrentIndex(document.refreshIndex());
    m_chartInterval->setCurrentIndex(document.intervalIndex());
    m_chartPeriod->setCurrentIndex(document.periodIndex());
}

void CFrmMeasureSetup::showColumn(int column) {
    if (!m_window)
        return;
    CQLMSNMPDataClientReader* reader = m_window->document().dataReader();
    // Reads the window's live reader. A column outside its measures leaves the edits, scale and
    // swatch as they were.
    if (!reader || column < 0 || column >= reader->GetMeasureCount())
        return;
    m_minimum->setText(boundText(shownMinimum(reader->GetMin(column))));
    m_maximum->setText(boundText(shownMaximum(reader->GetMax(column))));
    m_scaleType->setCurrentIndex(reader->GetScaleType(column));
    showColourOf(column);
}

void CFrmMeasureSetup::showColourOf(int column) {
    // The swatch is a square of the button's picture size. With no valid column the button gets an
    // empty icon instead.
    QPixmap swatch(ov::gui::CHyperButtonEx::picture_size, ov::gui::CHyperButtonEx::picture_size);
    CQLMSNMPDataClientReader* reader = m_window ? m_window->document().dataReader() : nullptr;
    if (!reader || column < 0 || column >= reader->GetMeasureCount()) {
        m_colour->setPictures(QIcon());
        return;
    }
    swatch.fill(colorFromColorRef(reader->GetColor(column)));
    m_colour->setPictures(QIcon(swatch));
}

// The columns a setting goes to. editedColumns works them out from the current row, the
// multi-selection mode, the document's selected columns and the measure count; the list is empty
// without a window or a reader.
std::vector<int> CFrmMeasureSetup::targets() const {
    if (!m_window || !m_window->document().dataReader())
        return {};
    ViewerDocument& document = m_window->document();
    return editedColumns(m_measure->currentIndex(), m_multiSelection, document.selectedColumns(),
                         document.dataReader()->GetMeasureCount());
}

void CFrmMeasureSetup::refresh() {
    // Redraws the frame's active view, but only while a window is bound.
    if (m_window)
        m_frame.RefreshActiveView();
}

void CFrmMeasureSetup::onScaleType(int row) {
    if (!m_window)
        return;
    // The scale combo's row is the scale type itself, the same value showColumn reads back with
    // GetScaleType.
    for (int column : targets())
        m_window->document().dataReader()->SetScaleType(column, row);
    refresh();
}

void CFrmMeasureSetup::onColour() {
    // The row is taken before the picker opens, because the dialog runs its own event loop.
    const int column = m_measure->currentIndex();
    if (!m_window || !m_window->document().dataReader() || column < 0)
        return;
    CQLMSNMPDataClientReader& reader = *m_window->document().dataReader();
    const QColor chosen = m_pickColour(colorFromColorRef(reader.GetColor(column)), this);
    // The picker may have taken long enough for the window to close.
    if (!chosen.isValid() || !m_window || column >= reader.GetMeasureCount())
        return;
    // Like the other settings, the colour goes to every selected item of the list.
    for (int target : targets())
        reader.SetColor(target, colorRefFromColor(chosen));
    // The swatch follows the current row only, even when several columns were recoloured.
    showColourOf(column);
    refresh();
}

void CFrmMeasureSetup::onBounds() {
    if (!m_window || m_loading != 0 || m_measure->currentIndex() < 0)
        return;
    const std::optional<double> minimum = parseBound(m_minimum->text());
    const std::optional<double> maximum = parseBound(m_maximum->text());
    // Both edits must parse, so one bad edit leaves every column's bounds unchanged.
    if (!minimum || !maximum) {
        // Not a number: the column keeps its bounds and the form shows them again.
        showColumn(m_measure->currentIndex());
        return;
    }
    CQLMSNMPDataClientReader& reader = *m_window->document().dataReader();
    // Every target gets the same pair: typing 0 and 100 with three columns selected sets all three
    // to 0 and 100.
    for (int column : targets()) {
        reader.SetMin(column, *minimum);
        reader.SetMax(column, *maximum);
    }
    refresh();
}

void CFrmMeasureSetup::onMeterSize() {
    if (!m_window)
        return;
    // Width and height are written together from both combos, whichever of the two changed.
    m_window->document().setMeterSizeIndices(m_meterWidth->currentIndex(),
                                             m_meterHeight->currentIndex());
    refresh();
}

void CFrmMeasureSetup::onValueInterval(int row) {
    if (!m_window)
        return;
    // The frame's combo moves to the same row first, so both show one value. The window then
    // applies the change, and the bar's combos are read back from the document.
    m_frame.refreshCombo()->setCurrentIndex(row);
    m_window->SetValueRefresh(row);
    SyncPeriodCombos();
}

void CFrmMeasureSetup::onChartInterval(int row) {
    if (!m_window)
        return;
    m_frame.intervalCombo()->setCurrentIndex(row);
    m_window->SetChartInterval(row);
    SyncPeriodCombos();
}

void CFrmMeasureSetup::onChartPeriod(int row) {
    if (!m_window)
        return;
    m_frame.periodCombo()->setCurrentIndex(row);
    // Unlike the two intervals, the period goes straight to the document, and then the shown page
    // is refreshed.
    m_window->document().setPeriodIndex(row);
    m_window->refreshShownPage();
    SyncPeriodCombos();
}

void CFrmMeasureSetup::onFlags() {
    if (!m_window)
        return;
    // Both flags are written from their boxes whichever one was clicked, and then every page of
    // the window is redrawn.
    m_window->document().setLegendShown(m_legend->isChecked());
    m_window->document().setControlValuesShown(m_controlValues->isChecked());
    m_window->RefreshPages();
    refresh();
}

}  // namespace ov::viewer
