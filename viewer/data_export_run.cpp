#include "viewer/data_export_run.h"

#include <QProgressDialog>
#include <QTimer>
#include <limits>

#include "viewer/core/csv_writer.h"
#include "viewer/core/data_export.h"
#include "viewer/core/service_calls.h"
#include "viewer/core/viewer_document.h"
#include "viewer/frame_prompter.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// A load that answers at once shows no dialog at all.
constexpr int kProgressDelayMs = 300;

}  // namespace

DataExportRun::DataExportRun(ViewerDocument& document, LoadQueue* queue, int32_t userId,
                             QString path, FramePrompter* prompter, QWidget* parent)
    : QObject(parent),
      m_config(document.config()),
      m_queue(queue),
      m_path(std::move(path)),
      m_prompter(prompter),
      m_parent(parent),
      m_progress(new QProgressDialog(text::exportLoading(), text::cancelExport(), 0, 0, parent)) {
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(text::exportData());
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // The dialog shows itself only once asked to; a busy bar until the answer is in.
    m_progress->setMinimumDuration(std::numeric_limits<int>::max());
    m_progress->reset();
    connect(m_progress, &QProgressDialog::canceled, this, &DataExportRun::cancel);
    QTimer::singleShot(kProgressDelayMs, m_progress, [this] {
        if (!m_over && m_progress)
            m_progress->show();
    });

    if (!document.dataReader() || !queue) {
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    m_reader = copyColumnsAndPeriod(*document.dataReader());
    const DataTableRequest request = dataTableRequest(*m_reader, userId);
    m_pairs = request.pairs;
    connect(queue, &LoadQueue::finished, this, &DataExportRun::onLoaded);
    // A reconnect ends the queue: the run ends with it, its answer will never come.
    connect(queue, &QObject::destroyed, this, [this] { finish(false); });
    m_requestId = queue->submit([request](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchDataTable(client, request, result.data, &result.error);
        return result;
    });
}

DataExportRun::~DataExportRun() {
    delete m_progress.data();
}

void DataExportRun::cancel() {
    finish(false);
}

void DataExportRun::onLoaded(quint64 requestId, const LoadResult& result) {
    if (m_over || requestId != m_requestId || sender() != m_queue)
        return;
    if (m_progress)
        m_progress->hide();
    if (!result.ok) {
        // Half a table, or an older one, would look like a complete export.
        m_prompter->showError(m_parent, text::exportLoadFailed(result.error));
        finish(false);
        return;
    }
    applyDataTable(*m_reader, m_pairs, result.data);
    QString error;
    const QLocale locale;
    if (!writeCsvFile(m_path, dataTableCsv(*m_reader, csvFormatFor(locale), locale), error)) {
        m_prompter->showError(m_parent, error);
        finish(false);
        return;
    }
    finish(true);
}

void DataExportRun::finish(bool written) {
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
