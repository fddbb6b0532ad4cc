/*
 * Builds a bottom or top dock holding two tabs: index 0 for the active list and index 1 for the
 * full list. Each tab is a read-only, single-row-select table bound to the controller's model for
 * that list. The tab index is the only link between a tab and an AlarmList: shownList, showList
 * and both load handlers map All to 1 and anything else to 0, so changing the order of the addTab
 * calls would break all of them. The controller's caption becomes the window title, and each load
 * result updates that list's columns or tab tooltip.
 */
#include "viewer/alarm_bar.h"

#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {
// Pixel bounds that fitColumns clamps every column into: a 40-pixel content width grows to 120 and
// a 500-pixel one is cut to 320.
constexpr int kMinColumnWidth = 120;
constexpr int kMaxColumnWidth = 320;
}  // namespace

CAlarmViewBar::CAlarmViewBar(AlarmBarController::Clock clock, QAction* refresh, QAction* exportAll,
                             QAction* exportActive, QWidget* parent)
    : QDockWidget(text::alarmsCaption(), parent),
      m_controller(std::move(clock)),
      m_refresh(refresh),
      m_exportAll(exportAll),
      m_exportActive(exportActive),
      m_tabs(new QTabWidget(this)) {
    setObjectName(QStringLiteral("alarmBar"));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    // Both grids exist before any connection below is made, so grid() never returns an unset
    // pointer from a handler.
    m_active = makeGrid(AlarmList::Active);
    m_all = makeGrid(AlarmList::All);
    m_tabs->addTab(m_active, style()->standardIcon(QStyle::SP_MessageBoxWarning),
                   text::activeAlarmsTab());
    m_tabs->addTab(m_all, style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                   text::allAlarmsTab());
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setCurrentIndex(0);
    setWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { emit shownListChanged(static_cast<int>(shownList())); });
    connect(&m_controller, &AlarmBarController::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_controller, &AlarmBarController::loaded, this, [this](int list) {
        fitColumns(grid(static_cast<AlarmList>(list)));
        // A successful load clears any failure explanation an earlier load left on the same tab.
        m_tabs->setTabToolTip(list == static_cast<int>(AlarmList::All) ? 1 : 0, {});
    });
    // The caption names the cause in a few words; the list's tab explains it whole.
    connect(&m_controller, &AlarmBarController::loadFailed, this,
            [this](int list, const ov::gui::ServiceError& error) {
                // The tab tooltip holds the full explanation of the failure and stays until that
                // list loads successfully.
                m_tabs->setTabToolTip(list == static_cast<int>(AlarmList::All) ? 1 : 0,
                                      text::alarmsLoadExplained(error));
            });
}

QTableView* CAlarmViewBar::makeGrid(AlarmList list) {
    auto* view = new QTableView(this);
    view->setObjectName(list == AlarmList::Active ? QStringLiteral("activeAlarmGrid")
                                                  : QStringLiteral("allAlarmGrid"));
    view->setModel(&m_controller.model(list));
    QFont font(QStringLiteral("Arial"), 8);
    view->setFont(font);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 6 pixels, so a 13-pixel line gives
    // 19-pixel rows whatever the cell contents.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    // Columns fit their texts up to a limit, the last one takes the rest of the width; a
    // long device name is cut rather than pushing the other columns out of sight.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->horizontalHeader()->setFont(font);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        showContextMenu(view->viewport()->mapToGlobal(pos));
    });
    // At creation the model may still be empty, so this first fit mostly sizes to the headers; the
    // loaded handler fits again after each load.
    fitColumns(view);
    return view;
}

void CAlarmViewBar::fitColumns(QTableView* view) {
    view->resizeColumnsToContents();
    QHeaderView* header = view->horizontalHeader();
    // Each column is measured to its content first, then its width is clamped into
    // [kMinColumnWidth, kMaxColumnWidth].
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c,
                              std::clamp(header->sectionSize(c), kMinColumnWidth, kMaxColumnWidth));
}

AlarmList CAlarmViewBar::shownList() const {
    return m_tabs->currentIndex() == 1 ? AlarmList::All : AlarmList::Active;
}

void CAlarmViewBar::showList(AlarmList list) {
    m_tabs->setCurrentIndex(list == AlarmList::All ? 1 : 0);
}

bool CAlarmViewBar::loadShownList() {
    return m_controller.requestLoad(shownList());
}

QTableView* CAlarmViewBar::grid(AlarmList list) const {
    return list == AlarmList::Active ? m_active : m_all;
}

QList<QAction*> CAlarmViewBar::contextActions(AlarmList list) const {
    // Refresh always comes first, followed by the export matching the list: active alarms for tab
    // 0, all alarms for tab 1.
    return {m_refresh, list == AlarmList::Active ? m_exportActive : m_exportAll};
}

void CAlarmViewBar::showContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    // The menu is rebuilt on every request from the tab currently shown, and it is destroyed when
    // the blocking exec returns.
    menu.addActions(contextActions(shownList()));
    menu.exec(globalPos);
}

}  // namespace ov::viewer
