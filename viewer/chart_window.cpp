/*
 * Shows one ViewerDocument in four tab pages (chart, current values, data table, scheme), with a
 * stale-data banner and a period note above them. Two timers each call OnTimer with their id, and
 * timerLoad picks from that id and the shown page whether a data table load, a current values load
 * or nothing starts. The document's dataLoaded signal leads to RefreshPages, which redraws only
 * the shown page; loadFailed keeps the old data and marks it as old in the banner. initialUpdate
 * starts the timers and activates the first page, with m_switching keeping the timer setters from
 * loading meanwhile. Chart sources are kept in m_chartSources and reused once this window is their
 * only holder.
 */
#include "viewer/chart_window.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <atomic>

#include "viewer/chart_view.h"
#include "viewer/core/chart_series.h"
#include "viewer/core/connection_state.h"
#include "viewer/data_grid_page.h"
#include "viewer/scheme_page.h"
#include "viewer/value_list_page.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

// The chart and page widgets get no parent here; addTab makes the tab widget their parent, and it
// then deletes them.
ChartWindow::ChartWindow(std::unique_ptr<ViewerDocument> document, QWidget* parent)
    : QWidget(parent),
      m_document(std::move(document)),
      m_staleBanner(new QLabel(this)),
      m_periodNote(new QLabel(this)),
      m_emptyHint(new QLabel(text::emptyWindowHint(), this)),
      m_tabs(new QTabWidget(this)),
      m_chart(new ChartView()),
      m_valueList(new ValueListPage(*m_document)),
      m_schemePage(new SchemePage(*m_document)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_staleBanner->setObjectName(QStringLiteral("staleBanner"));
    m_staleBanner->setWordWrap(true);
    m_staleBanner->setMargin(4);
    m_staleBanner->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3c4; color: #5c4400; border-bottom: 1px solid "
                       "#d9b84a; }"));
    m_staleBanner->hide();
    layout->addWidget(m_staleBanner);
    m_periodNote->setObjectName(QStringLiteral("periodNote"));
    m_periodNote->setWordWrap(true);
    m_periodNote->setMargin(4);
    m_periodNote->setStyleSheet(
        QStringLiteral("QLabel { background: #e8f0fb; color: #1d3b66; border-bottom: 1px solid "
                       "#9db5d8; }"));
    m_periodNote->hide();
    layout->addWidget(m_periodNote);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->hide();
    // The hint and the tab widget both take the spare height; the hint shows only while the
    // document has no measure or trap, and RefreshPages hides the tabs in that case.
    layout->addWidget(m_emptyHint, 1);
    layout->addWidget(m_tabs, 1);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    m_chart->setObjectName(QStringLiteral("chartPage"));
    m_tabs->addTab(m_chart, text::pageChart());
    m_valueList->setObjectName(QStringLiteral("valuesPage"));
    m_tabs->addTab(m_valueList, text::pageValues());
    // The page's signals are sent on with this window as the first argument, so a receiver can
    // tell which window they came from.
    connect(m_valueList, &ValueListPage::columnChosen, this,
            [this](int column) { emit columnChosen(this, column); });
    connect(m_valueList, &ValueListPage::trapChosen, this,
            [this](int trap) { emit trapChosen(this, trap); });
    connect(m_valueList, &ValueListPage::multiSelectionChanged, this,
            [this](bool multiple) { emit multiSelectionChanged(this, multiple); });
    // The data grid page is held only by the tab widget and is found again through
    // page(ChartPage::DataTable).
    m_tabs->addTab(new DataGridPage(*m_document), text::pageData());
    m_tabs->addTab(m_schemePage, text::pageScheme());
    connect(m_schemePage, &SchemePage::columnChosen, this,
            [this](int column) { emit columnChosen(this, column); });
    // Hidden until the first answer: a window without data shows no pages, only the hint
    // that says what to do.
    m_tabs->hide();
    updateEmptyHint();

    setWindowTitle(m_document->title());
    connect(m_document.get(), &ViewerDocument::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_document.get(), &ViewerDocument::dataLoaded, this, &ChartWindow::onDataLoaded);
    connect(m_document.get(), &ViewerDocument::loadFailed, this, &ChartWindow::onLoadFailed);
    connect(m_tabs, &QTabWidget::currentChanged, this, &ChartWindow::onTabChanged);
    // Both timers go through OnTimer, so a tick and a page activation reach the same load
    // decision.
    connect(&m_chartTimer, &QTimer::timeout, this, [this] { OnTimer(kChartTimerId); });
    connect(&m_valueTimer, &QTimer::timeout, this, [this] { OnTimer(kValueTimerId); });
}

ChartWindow::~ChartWindow() = default;

QWidget* ChartWindow::page(ChartPage p) const {
    // The ChartPage value is used as the tab index, so its order must match the order in which the
    // constructor adds the tabs.
    return m_tabs->widget(static_cast<int>(p));
}

ChartPage ChartWindow::shownPage() const {
    const int index = m_tabs->currentIndex();
    // The index is -1 only while the tab widget has no tab; that case counts as the chart page.
    return index < 0 ? ChartPage::Chart : static_cast<ChartPage>(index);
}

void ChartWindow::initialUpdate(ChartPage first) {
    // The timers start without refreshing the tab that happens to be current: the page
    // activated next loads what it shows.
    m_switching = true;
    // While m_switching is set, refreshShownPage returns at once, so neither setter starts a load
    // here.
    SetChartInterval(m_document->intervalIndex());
    SetValueRefresh(m_document->refreshIndex());
    m_switching = false;
    updateEmptyHint();
    activatePage(first);
}

void ChartWindow::activatePage(ChartPage p) {
    // setCurrentIndex emits currentChanged only when the index changes, so a page that is already
    // current is activated by calling onTabChanged directly.
    if (m_tabs->currentIndex() != static_cast<int>(p))
        m_tabs->setCurrentIndex(static_cast<int>(p));  // onTabChanged runs the activation
    else
        onTabChanged(static_cast<int>(p));
}

void ChartWindow::onTabChanged(int index) {
    if (index < 0)
        return;
    updatePeriodNote();
    // pageActivation decides from the page whether the period is reloaded and which timer's load
    // runs once now; a timer id of 0 means none.
    const PageActivation action = pageActivation(static_cast<ChartPage>(index));
    if (action.reloadPeriod)
        ReloadPeriod();
    if (action.timerId != 0)
        OnTimer(action.timerId);
    emit pageActivated(this);
}

void ChartWindow::OnTimer(int timerId) {
    updatePeriodNote();
    switch (timerLoad(timerId, shownPage(), m_document->measureAndTrapCount())) {
        case LoadKind::DataTable:
            // The period is reloaded before the table load starts, the same order ReloadPeriod and
            // measuresChanged use.
            m_document->reloadPeriod();
            m_document->StartDataTableLoad();
            break;
        case LoadKind::CurrentValues:
            m_document->StartCurrentValuesLoad();
            break;
        case LoadKind::None:
            break;
    }
}

void ChartWindow::refreshShownPage() {
    if (m_switching)
        return;
    // Passes the shown page's index plus one as the timer id; with the chart page at index 0 this
    // is never 0.
    OnTimer(static_cast<int>(shownPage()) + 1);
}

void ChartWindow::SetChartInterval(int intervalIndex) {
    m_document->setIntervalIndex(intervalIndex);
    // A zero or negative interval stops the timer, so the window then refreshes only on request.
    const int ms = timerIntervalMs(intervalIndex);
    if (ms > 0)
        m_chartTimer.start(ms);
    else
        m_chartTimer.stop();
    // The shown page is loaded at once with the new setting, except inside initialUpdate.
    refreshShownPage();
}

void ChartWindow::SetValueRefresh(int refreshIndex) {
    m_document->setRefreshIndex(refreshIndex);
    const int ms = timerIntervalMs(refreshIndex);
    if (ms > 0)
        m_valueTimer.start(ms);
    else
        m_valueTimer.stop();
    refreshShownPage();
}

int ChartWindow::chartTimerMs() const {
    // Reports 0 for a stopped timer, matching the ms > 0 rule used to start it.
    return m_chartTimer.isActive() ? m_chartTimer.interval() : 0;
}

int ChartWindow::valueTimerMs() const {
    return m_valueTimer.isActive() ? m_valueTimer.interval() : 0;
}

void ChartWindow::ReloadPeriod() {
    // Without any measure or trap there is nothing to load.
    if (m_document->measureAndTrapCount() < 1)
        return;
    m_document->reloadPeriod();
    m_document->StartDataTableLoad();
    // On the scheme page the meters are updated as well as the table load being started.
    if (shownPage() == ChartPage::Scheme)
        m_schemePage->UpdateMeters();
}

void ChartWindow::RefreshPages() {
    updateEmptyHint();
    // With nothing to show the pages stay hidden, yet the window still counts as initialised.
    if (m_document->measureAndTrapCount() < 1) {
        m_tabs->hide();
        m_initialised = true;
        return;
    }
    // Only the shown page is redrawn; the others load when they are activated.
    if (shownPage() == ChartPage::Chart && m_document->dataReader()) {
        // The table is copied out here; the series are built on a pool thread.
        const std::shared_ptr<ChartSource> source = freeChartSource();
        captureChartSource(*m_document->dataReader(), m_document->config().get(),
                           m_document->controlValuesShown(), *source);
        // A build still running for an older source is replaced by this one.
        m_chart->showSource(source, m_document->legendShown());
    }
    if (shownPage() == ChartPage::CurrentValues)
        m_valueList->refresh(m_document->now());
    if (shownPage() == ChartPage::DataTable) {
        if (auto* grid = qobject_cast<DataGridPage*>(page(ChartPage::DataTable)))
            grid->fill();
    }
    if (shownPage() == ChartPage::Scheme)
        m_schemePage->UpdateMeters();
    m_tabs->show();
    m_initialised = true;
}

// An empty slot gets a new source kept for reuse; a slot whose source only this window still holds
// is handed out again; when every slot is in use a new source is made that no slot keeps.
std::shared_ptr<ChartSource> ChartWindow::freeChartSource() {
    for (std::shared_ptr<ChartSource>& source : m_chartSources) {
        if (!source) {
            source = std::make_shared<ChartSource>();
            return source;
        }
        // Held here alone: neither a build on the pool nor the chart's hover text reads it
        // any more. The fence pairs with the release of the last other holder, so its reads
        // are over before this thread writes.
        if (source.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return source;
        }
    }
    // This source is not stored, so it is freed once the chart and its build let go of it.
    return std::make_shared<ChartSource>();
}

void ChartWindow::measuresChanged() {
    updateEmptyHint();
    if (m_document->measureAndTrapCount() < 1) {
        // Nothing left to show, so nothing is out of date.
        m_staleSince = 0;
        m_staleBanner->hide();
        RefreshPages();
        return;
    }
    // Both loads start whatever page is shown; their dataLoaded answer then redraws the pages.
    m_document->reloadPeriod();
    m_document->StartDataTableLoad();
    m_document->StartCurrentValuesLoad();
}

void ChartWindow::updateEmptyHint() {
    m_emptyHint->setVisible(m_document->measureAndTrapCount() < 1);
    updatePeriodNote();
}

void ChartWindow::updatePeriodNote() {
    const int period = m_document->periodIndex();
    const int interval = m_document->intervalIndex();
    // A chart without a line (or with a single point per line) says why.
    const bool none = intervalLongerThanPeriod(period, interval);
    const bool onePoint = periodHoldsOneInterval(period, interval);
    // The note appears only on the chart page and only while there are measures to draw.
    const bool shown = shownPage() == ChartPage::Chart && m_document->measureAndTrapCount() > 0 &&
                       (none || onePoint);
    if (shown) {
        const QString intervalText = intervalLabels().value(interval);
        const QString periodText = periodLabels().value(period);
        m_periodNote->setText(none ? text::intervalLongerThanPeriod(intervalText, periodText)
                                   : text::periodHoldsOneInterval(intervalText, periodText));
    }
    m_periodNote->setVisible(shown);
}

void ChartWindow::onDataLoaded() {
    // A successful load ends the stale state, so the next failure records a new time.
    m_staleSince = 0;
    m_staleBanner->hide();
    RefreshPages();
    // Schedules a repaint of the window itself besides the pages redrawn above.
    update();
}

void ChartWindow::onLoadFailed(const ov::gui::ServiceError& error) {
    // The readers keep what they had and the pages keep showing it, marked as old: a blank
    // window would hide what was last known. The next tick tries again. The banner names
    // when the window last got its data, not when the failure was noticed, which for a
    // service that stopped answering is a time-out later.
    if (m_staleSince == 0)
        m_staleSince = m_document->lastLoaded() != 0 ? m_document->lastLoaded() : m_document->now();
    m_staleBanner->setText(text::staleSince(localTimeOfDay(m_staleSince), error));
    // What failed explained whole, the service's or the transport's words after it, for
    // whoever looks closer.
    m_staleBanner->setToolTip(text::staleExplained(error));
    m_staleBanner->show();
    // A failure also counts as initialised, so a window whose first load fails is not treated as
    // still waiting.
    m_initialised = true;
}

void ChartWindow::toggleLegend() {
    // RefreshPages redraws the shown page from the data already held, then refreshShownPage starts
    // a fresh load for it.
    m_document->setLegendShown(!m_document->legendShown());
    RefreshPages();
    refreshShownPage();
    emit displayFlagsChanged(this);
}

void ChartWindow::toggleControlValues() {
    // Same order as toggleLegend: redraw from the data held, then load again.
    m_document->setControlValuesShown(!m_document->controlValuesShown());
    RefreshPages();
    refreshShownPage();
    emit displayFlagsChanged(this);
}

QMenu* ChartWindow::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const ChartPage p = shownPage();
    // The legend and control value toggles are offered only on the chart and scheme pages.
    const bool toggles = p != ChartPage::CurrentValues && p != ChartPage::DataTable;
    if (toggles) {
        QAction* legend = menu->addAction(text::legend(), this, &ChartWindow::toggleLegend);
        legend->setCheckable(true);
        legend->setChecked(m_document->legendShown());
        QAction* control =
            menu->addAction(text::controlValues(), this, &ChartWindow::toggleControlValues);
        control->setCheckable(true);
        control->setChecked(m_document->controlValuesShown());
    }
    // Export is offered on every page but the current values list.
    if (p != ChartPage::CurrentValues) {
        menu->addAction(text::exportData(), this, [this] { emit exportDataRequested(this); });
    }
    menu->addAction(text::refreshWindow(), this, &ChartWindow::refreshShownPage);
    return menu;
}

void ChartWindow::setBigIcons(const QVector<QImage>& icons) {
    m_valueList->setBigIcons(icons);
    m_schemePage->setStandardIcons(icons);
}

void ChartWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup does not wait for the menu, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

SchemeRecord ChartWindow::schemeRecord() const {
    // The scheme page alone holds the layout saved in a SchemeRecord.
    return m_schemePage->toRecord();
}

void ChartWindow::setSchemeRecord(const SchemeRecord& record) {
    m_schemePage->applyRecord(record);
}

}  // namespace ov::viewer
