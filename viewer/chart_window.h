#pragma once
// A measure window's view: four pages in tabs (the chart, the current values, the data table
// and the scheme), the chart's reload timer and the current values' refresh timer, the page
// switches and the context menu. It decides nothing itself: chart_periods.h says what a tick
// or a page switch loads, the document loads it on the frame's worker queues and says when
// the answer is in its readers, and the chart page draws what chart_series.h makes of them.
#include <QImage>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <array>
#include <memory>

#include "viewer/core/chart_periods.h"
#include "viewer/core/chart_series.h"
#include "viewer/core/viewer_document.h"
#include "viewer/core/workspace_records.h"

class QLabel;
class QMenu;
class QTabWidget;

namespace ov::viewer {

class ChartView;
class ValueListPage;
class SchemePage;

class ChartWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ChartWindow(std::unique_ptr<ViewerDocument> document, QWidget* parent = nullptr);
    ~ChartWindow() override;

    ViewerDocument& document() const { return *m_document; }
    ChartView* chartView() const { return m_chart; }
    QTabWidget* tabs() const { return m_tabs; }
    QWidget* page(ChartPage page) const;

    // Starts the timers from the document's interval and refresh rows and activates the
    // page: a new window opens on its current values, a restored one on its saved page.
    void initialUpdate(ChartPage page);

    ChartPage shownPage() const;
    // The page switch: shows the page and runs what activating it loads.
    void activatePage(ChartPage page);

    // A timer tick, or a page refresh with the shown page's index + 1.
    void OnTimer(int timerId);
    // The shown page's refresh ("Обновить окно", the frame's refresh, a combo change).
    void refreshShownPage();
    void SetChartInterval(int intervalIndex);
    void SetValueRefresh(int refreshIndex);
    // The data table for the period ending now.
    void ReloadPeriod();
    // Rebuilds the shown page from the readers.
    void RefreshPages();
    // A measure or trap was ticked or unticked: the data and the current values load at
    // once, not at the next tick of a timer that may be minutes away.
    void measuresChanged();

    // While loads fail: the moment the first of them failed (document clock), 0 otherwise.
    // The pages keep what they showed under a banner that says since when.
    int64_t staleSince() const { return m_staleSince; }
    QLabel* staleBanner() const { return m_staleBanner; }
    // "Отметьте показатели ..." over a window that shows no measure yet.
    QLabel* emptyHint() const { return m_emptyHint; }
    // Over the chart page while the window's interval is longer than its period: why there
    // is no line.
    QLabel* periodNote() const { return m_periodNote; }

    void toggleLegend();
    void toggleControlValues();

    // Whether a load has answered (or the window has nothing to load).
    bool isInitialised() const { return m_initialised; }
    int chartTimerMs() const;
    int valueTimerMs() const;

    // The scheme page's part of the workspace.
    SchemeRecord schemeRecord() const;
    void setSchemeRecord(const SchemeRecord& record);
    SchemePage* schemePage() const { return m_schemePage; }

    // The context menu for the shown page (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);

    // The current-value page; the configuration's 64 x 64 icon list goes to its traps and to
    // the scheme page's standard icons.
    ValueListPage* valueList() const { return m_valueList; }
    void setBigIcons(const QVector<QImage>& icons);

  signals:
    // The shown page changed: the frame updates its menu checks and combos.
    void pageActivated(ov::viewer::ChartWindow* window);
    // The legend or control-value flag changed.
    void displayFlagsChanged(ov::viewer::ChartWindow* window);
    // The context menu's "Экспортировать данные".
    void exportDataRequested(ov::viewer::ChartWindow* window);
    // The current-value list or the scheme page chose a measure column or a trap item (its
    // index in the trap reader): the device tree and the measure settings form follow.
    void columnChosen(ov::viewer::ChartWindow* window, int column);
    void trapChosen(ov::viewer::ChartWindow* window, int trapIndex);
    // Two or more items of the current-value list are selected (the document's selected
    // columns hold them), or no longer: the measure settings form edits all of them at once.
    void multiSelectionChanged(ov::viewer::ChartWindow* window, bool multiple);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void onTabChanged(int index);
    void onDataLoaded();
    void onLoadFailed(const ov::gui::ServiceError& error);
    void updateEmptyHint();
    void updatePeriodNote();
    // A table copy for the chart that nothing reads any more, to be filled again.
    std::shared_ptr<ChartSource> freeChartSource();

    std::unique_ptr<ViewerDocument> m_document;
    QLabel* m_staleBanner;
    QLabel* m_periodNote;
    QLabel* m_emptyHint;
    QTabWidget* m_tabs;
    ChartView* m_chart;
    QTimer m_chartTimer;
    QTimer m_valueTimer;
    bool m_initialised = false;
    int64_t m_staleSince = 0;
    bool m_switching = false;  // set while initialUpdate starts the timers
    ValueListPage* m_valueList;
    SchemePage* m_schemePage;
    // The table copies the chart was given, reused in turn: the one the chart shows, the one
    // being built, and one free. A month of rows is megabytes a refresh.
    std::array<std::shared_ptr<ChartSource>, 3> m_chartSources;
};

}  // namespace ov::viewer
