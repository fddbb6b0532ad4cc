#pragma once
// One "Экспортировать оповещения" (or of the active alarms): the list is loaded on the alarm
// bar's worker for that list and what was loaded is written, so the file holds what the
// service stores now and not what the grid showed at its last refresh.
#include <QPointer>
#include <QString>

#include "viewer/core/alarm_bar_controller.h"
#include "viewer/export_run.h"

class QWidget;

namespace ov::viewer {

class AlarmExportRun : public ExportRun {
    Q_OBJECT
  public:
    AlarmExportRun(AlarmBarController& alarms, AlarmList list, QString path,
                   FramePrompter* prompter, QWidget* parent);

  private:
    void loaded(const LoadResult& result) override;

    QPointer<AlarmBarController> m_alarms;
    AlarmList m_list;
};

}  // namespace ov::viewer
