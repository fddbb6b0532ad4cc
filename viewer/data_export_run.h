#pragma once
// One "Экспортировать данные" of a window: the table for the window's period ending now is
// loaded on the frame's data worker into a copy of the window's columns; then the CSV file is
// written. Nothing blocks the GUI thread.
#include <QString>
#include <memory>
#include <vector>

#include "viewer/core/client_readers.h"
#include "viewer/export_run.h"

class QWidget;
class qlm_snmp_config;

namespace ov::viewer {

class ViewerDocument;

class DataExportRun : public ExportRun {
    Q_OBJECT
  public:
    // The document's reader must already hold the period to export. The queue, the prompter
    // and the parent are the frame's.
    DataExportRun(ViewerDocument& document, LoadQueue* queue, int32_t userId, QString path,
                  FramePrompter* prompter, QWidget* parent);

  private:
    void loaded(const LoadResult& result) override;

    std::shared_ptr<qlm_snmp_config> m_config;  // kept for the copy's lifetime
    std::unique_ptr<CQLMSNMPDataClientReader> m_reader;
    std::vector<MeasurePair> m_pairs;
};

}  // namespace ov::viewer
