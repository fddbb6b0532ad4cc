/*
 * Exports one alarm list by queueing a fresh fetch on the controller's load queue for that list,
 * then writing the fetched rows to the path through the controller. loaded fails if the fetch
 * failed or the controller has been destroyed.
 */
#include "viewer/alarm_export_run.h"

#include <QTimer>

#include "viewer/frame_prompter.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

AlarmExportRun::AlarmExportRun(AlarmBarController& alarms, AlarmList list, QString path,
                               FramePrompter* prompter, QWidget* parent)
    : ExportRun(QStringLiteral("alarmExportProgress"),
                list == AlarmList::Active ? text::exportActiveAlarms() : text::exportAlarms(),
                std::move(path), prompter, parent),
      m_alarms(&alarms),
      m_list(list) {
    LoadQueue* queue = alarms.queue(list);
    if (!queue) {
        // With no queue, the failure is deferred to the next event-loop turn, so it arrives after
        // the constructor has returned and its signals can be connected.
        QTimer::singleShot(0, this, [this] { fail(text::alarmsExportNotConnected()); });
        return;
    }
    const int32_t userId = alarms.userId();
    submit(queue, [list, userId](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchAlarms(client, list, userId, result.alarms, &result.failure);
        // The rows count as loaded only when the fetch succeeded.
        result.alarmsLoaded = result.ok;
        return result;
    });
}

void AlarmExportRun::loaded(const LoadResult& result) {
    if (!result.ok || !m_alarms) {
        // The grid's older rows would look like a complete export.
        fail(text::alarmsExportFailed(result.failure));
        return;
    }
    QString error;
    if (!m_alarms->exportAnswer(m_list, result.alarms, path(), error)) {
        fail(error);
        return;
    }
    finish(true);
}

}  // namespace ov::viewer
