/*
 * Exports one window's data table to CSV. The constructor copies the document's reader columns and
 * period, builds the table request from that copy and submits the fetch to the load queue.
 * loaded() then fills the copy with the answer and writes it in the current locale's CSV format,
 * so the open window's own reader never receives the exported table.
 */
#include "viewer/data_export_run.h"

#include <QLocale>
#include <QTimer>

#include "viewer/core/csv_writer.h"
#include "viewer/core/data_export.h"
#include "viewer/core/service_calls.h"
#include "viewer/core/viewer_document.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

DataExportRun::DataExportRun(ViewerDocument& document, LoadQueue* queue, int32_t userId,
                             QString path, FramePrompter* prompter, QWidget* parent)
    : ExportRun(QStringLiteral("exportProgress"), text::exportData(), std::move(path), prompter,
                parent),
      m_config(document.config()) {
    if (!document.dataReader() || !queue) {
        // Without a reader or a queue there is nothing to load. The run ends on the next pass of
        // the event loop instead of inside the constructor, so finished() is not emitted before
        // the caller can connect to it.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    m_reader = copyColumnsAndPeriod(*document.dataReader());
    const DataTableRequest request = dataTableRequest(*m_reader, userId);
    m_pairs = request.pairs;
    submit(queue, [request](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchDataTable(client, request, result.data, &result.failure);
        return result;
    });
}

void DataExportRun::loaded(const LoadResult& result) {
    if (!result.ok) {
        // Half a table, or an older one, would look like a complete export.
        fail(text::exportLoadFailed(result.failure));
        return;
    }
    applyDataTable(*m_reader, m_pairs, result.data);
    QString error;
    const QLocale locale;
    if (!writeCsvFile(path(), dataTableCsv(*m_reader, csvFormatFor(locale), locale), error)) {
        fail(error);
        return;
    }
    finish(true);
}

}  // namespace ov::viewer
