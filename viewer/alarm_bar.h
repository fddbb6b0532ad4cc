#pragma once
// The dock at the bottom of the main frame with the two alarm grids: "Активные оповещения"
// (the open alarms) and "Оповещения" (the full list). The rows, loads and the new-alarm rule
// are the controller's; the bar shows them, follows the controller's caption and offers the
// export of the shown grid in its context menu.
#include <QDockWidget>

#include "viewer/core/alarm_bar_controller.h"

class QAction;
class QTabWidget;
class QTableView;

namespace ov::viewer {

class CAlarmViewBar : public QDockWidget {
    Q_OBJECT
  public:
    // `refresh`, `exportAll` and `exportActive`: the frame's commands for the context menu.
    CAlarmViewBar(AlarmBarController::Clock clock, QAction* refresh, QAction* exportAll,
                  QAction* exportActive, QWidget* parent = nullptr);

    AlarmBarController& controller() { return m_controller; }
    // The list of the shown tab.
    AlarmList shownList() const;
    void showList(AlarmList list);
    // Loads the list of the shown tab (dropped while one is in flight).
    bool loadShownList();

    QTabWidget* tabs() const { return m_tabs; }
    QTableView* grid(AlarmList list) const;
    // The context menu's entries for a tab, as it offers them.
    QList<QAction*> contextActions(AlarmList list) const;

  signals:
    // The user chose another tab.
    void shownListChanged(int list);

  private:
    QTableView* makeGrid(AlarmList list);
    void fitColumns(QTableView* view);
    void showContextMenu(const QPoint& globalPos);

    AlarmBarController m_controller;
    QAction* m_refresh;
    QAction* m_exportAll;
    QAction* m_exportActive;
    QTabWidget* m_tabs;
    QTableView* m_active;
    QTableView* m_all;
};

}  // namespace ov::viewer
