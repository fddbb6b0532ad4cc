#include "viewer/alarm_export_run.h"

#include <QTimer>
#include <limits>

#include "viewer/frame_prompter.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// A load that answers at once shows no dialog at all.
constexpr int kProgressDelayMs = 300;

}  // namespace

AlarmExportRun::AlarmExportRun(AlarmBarController& alarms, AlarmList list, QString path,
                               FramePrompter* prompter, QWidget* parent)
    : QObject(parent),
      m_alarms(&alarms),
      m_list(list),
      m_queue(alarms.queue(list)),
      m_path(std::move(path)),
      m_prompter(prompter),
      m_parent(parent),
      m_progress(new QProgressDialog(text::exportLoading(), text::cancelExport(), 0, 0, parent)) {
    m_progress->setObjectName(QStringLiteral("alarmExportProgress"));
    m_progress->setWindowTitle(list == AlarmList::Active ? text::exportActiveAlarms()
                                                         : text::exportAlarms());
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(std::numeric_limits<int>::max());
    m_progress->reset();
    connect(m_progress, &QProgressDialog::canceled, this, &AlarmExportRun::cancel);
    QTimer::singleShot(kProgressDelayMs, m_progress, [this] {
        if (!m_over && m_progress)
            m_progress->show();
    });

    if (!m_queue) {
        QTimer::singleShot(0, this, [this] {
            m_prompter->showError(m_parent, text::alarmsExportFailed(text::notConnected()));
            finish(false);
        });
        return;
    }
    connect(m_queue, &LoadQueue::finished, this, &AlarmExportRun::onLoaded);
    // A reconnect ends the queue: the run ends with it, its answer will never come.
    connect(m_queue, &QObject::destroyed, this, [this] { finish(false); });
    const int32_t userId = alarms.userId();
    m_requestId = m_queue->submit([list, userId](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchAlarms(client, list, userId, result.alarms, &result.error);
        result.alarmsLoaded = result.ok;
        return result;
    });
}

AlarmExportRun::~AlarmExportRun() {
    delete m_progress.data();
}

void AlarmExportRun::cancel() {
    finish(false);
}

void AlarmExportRun::onLoaded(quint64 requestId, const LoadResult& result) {
    if (m_over || requestId != m_requestId || sender() != m_queue)
        return;
    if (m_progress)
        m_progress->hide();
    if (!result.ok || !m_alarms) {
        // The grid's older rows would look like a complete export.
        m_prompter->showError(m_parent, text::alarmsExportFailed(result.error));
        finish(false);
        return;
    }
    QString error;
    if (!m_alarms->exportAnswer(m_list, result.alarms, m_path, error)) {
        m_prompter->showError(m_parent, error);
        finish(false);
        return;
    }
    finish(true);
}

void AlarmExportRun::finish(bool written) {
    if (m_over)
        return;
    m_over = true;
    if (m_progress)
        m_progress->hide();
    if (m_queue)
        disconnect(m_queue, nullptr, this, nullptr);
    emit finished(written);
    deleteLater();
}

}  // namespace ov::viewer
