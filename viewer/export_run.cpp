/*
 * Drives the lifetime of an export. The constructor prepares a hidden progress dialog and a timer
 * that shows it after a short delay. submit() hands the job to a queue and watches both its
 * answers and its destruction. onLoaded() passes only this run's answer to the subclass. finish()
 * ends the run once, emits finished and schedules deletion.
 */
#include "viewer/export_run.h"

#include <QTimer>
#include <limits>

#include "viewer/frame_prompter.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// A load that answers at once shows no dialog at all.
constexpr int kProgressDelayMs = 300;

}  // namespace

ExportRun::ExportRun(const QString& dialogName, const QString& title, QString path,
                     FramePrompter* prompter, QWidget* parent)
    : QObject(parent),
      m_path(std::move(path)),
      m_prompter(prompter),
      m_parent(parent),
      m_progress(new QProgressDialog(text::exportLoading(), text::cancelExport(), 0, 0, parent)) {
    m_progress->setObjectName(dialogName);
    m_progress->setWindowTitle(title);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // The dialog shows itself only once asked to; a busy bar until the answer is in.
    m_progress->setMinimumDuration(std::numeric_limits<int>::max());
    m_progress->reset();
    connect(m_progress, &QProgressDialog::canceled, this, &ExportRun::cancel);
    // The timer is owned by the dialog, so it never fires on a deleted dialog; m_over keeps the
    // dialog hidden once the run has ended.
    QTimer::singleShot(kProgressDelayMs, m_progress, [this] {
        if (!m_over && m_progress)
            m_progress->show();
    });
}

ExportRun::~ExportRun() {
    // The dialog's parent is the frame, not the run, so the run deletes it here; the QPointer is
    // null when the frame deleted it first.
    delete m_progress.data();
}

void ExportRun::cancel() {
    finish(false);
}

void ExportRun::submit(LoadQueue* queue, const LoadQueue::Job& job) {
    m_queue = queue;
    connect(queue, &LoadQueue::finished, this, &ExportRun::onLoaded);
    connect(queue, &QObject::destroyed, this, [this] { finish(false); });
    m_requestId = queue->submit(job);
}

void ExportRun::onLoaded(quint64 requestId, const LoadResult& result) {
    // Answers for other requests or from another queue are ignored, as is an answer that arrives
    // after a cancel.
    if (m_over || requestId != m_requestId || sender() != m_queue)
        return;
    if (m_progress)
        m_progress->hide();
    loaded(result);
}

void ExportRun::fail(const QString& error) {
    m_prompter->showError(m_parent, error);
    finish(false);
}

void ExportRun::finish(bool written) {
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
