#pragma once
// One "Экспортировать оповещения" (or of the active alarms): the list is loaded on the alarm
// bar's worker for that list, while a progress dialog offers to cancel, and what was loaded
// is written, so the file holds what the service stores now and not what the grid showed at
// its last refresh. A load that fails writes nothing and says why. The run deletes itself
// when it is over.
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "viewer/core/alarm_bar_controller.h"

class QWidget;

namespace ov::viewer {

class FramePrompter;

class AlarmExportRun : public QObject {
    Q_OBJECT
  public:
    AlarmExportRun(AlarmBarController& alarms, AlarmList list, QString path,
                   FramePrompter* prompter, QWidget* parent);
    ~AlarmExportRun() override;

    QProgressDialog* progressDialog() const { return m_progress.data(); }
    void cancel();

  signals:
    // The run is over: `written` when the file holds the loaded list.
    void finished(bool written);

  private:
    void onLoaded(quint64 requestId, const ov::viewer::LoadResult& result);
    void finish(bool written);

    QPointer<AlarmBarController> m_alarms;
    AlarmList m_list;
    QPointer<LoadQueue> m_queue;
    quint64 m_requestId = 0;
    QString m_path;
    FramePrompter* m_prompter;
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_progress;
    bool m_over = false;
};

}  // namespace ov::viewer
