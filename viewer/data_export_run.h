#pragma once
// One "Экспортировать данные" of a window: the table for the window's period ending now is
// loaded on the frame's data worker into a copy of the window's columns, while a progress
// dialog offers to cancel; then the CSV file is written. Nothing blocks the GUI thread, and a
// load that fails or a file that cannot be written is shown to the user instead of leaving a
// file that looks complete. The run deletes itself when it is over.
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <memory>
#include <vector>

#include "viewer/core/client_readers.h"

#include "viewer/core/load_queue.h"

class QWidget;
class qlm_snmp_config;

namespace ov::viewer {

class FramePrompter;
class ViewerDocument;

class DataExportRun : public QObject {
    Q_OBJECT
  public:
    // The document's reader must already hold the period to export. The queue, the prompter
    // and the parent are the frame's.
    DataExportRun(ViewerDocument& document, LoadQueue* queue, int32_t userId, QString path,
                  FramePrompter* prompter, QWidget* parent);
    ~DataExportRun() override;

    QProgressDialog* progressDialog() const { return m_progress.data(); }

    // Drops the load's answer and writes nothing.
    void cancel();

  signals:
    // The run is over: `written` when the file holds the table.
    void finished(bool written);

  private:
    void onLoaded(quint64 requestId, const ov::viewer::LoadResult& result);
    void finish(bool written);

    std::shared_ptr<qlm_snmp_config> m_config;  // kept for the copy's lifetime
    std::unique_ptr<CQLMSNMPDataClientReader> m_reader;
    std::vector<MeasurePair> m_pairs;
    QPointer<LoadQueue> m_queue;
    quint64 m_requestId = 0;
    QString m_path;
    FramePrompter* m_prompter;
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_progress;  // the frame's child, so it may go first
    bool m_over = false;
};

}  // namespace ov::viewer
