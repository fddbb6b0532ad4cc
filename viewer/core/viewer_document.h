#pragma once
// One measure window's document: which measures and traps it shows, its period, interval
// and refresh rows, its display flags and meter sizes, and the two readers holding the data
// the service sent. It lives on the GUI thread with its window. Loads go to the worker
// queues (load_queue.h) with copies of the reader's request; their answers come back here
// and are applied to the readers, then dataLoaded or loadFailed tells the window. A window
// closed before its answer came simply never receives it.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "viewer/core/client_readers.h"
#include "viewer/core/load_queue.h"
#include "viewer/core/workspace_records.h"

class qlm_snmp_config;
class qlm_snmp_device;
class qlm_snmp_measure;

namespace ov::viewer {

// The colours new columns take in turn (COLORREF), the 20 entries of the default system
// palette; a new document starts after entry 12, so its first column is red.
std::span<const ColorRef> columnPalette();

// The title of a new window.
QString untitledTitle();

// Aligns a local wall-clock time (a chart time) down to the unit: minutes drop the seconds,
// hours the minutes, days and weeks the hour, months (5) and quarters (6) also go to the
// 1st, years (7) to the 1st of January; seconds and unknown units leave it.
double alignChartTime(double chartTime, int32_t unit);

class ViewerDocument : public QObject {
    Q_OBJECT
  public:
    // Seconds since 1970 (UTC).
    using Clock = std::function<int64_t()>;

    // The load queues are the frame's (one per purpose) and outlive the document. Without a
    // configuration the document has no readers, shows nothing and loads nothing.
    ViewerDocument(std::shared_ptr<qlm_snmp_config> config, LoadQueue* dataQueue,
                   LoadQueue* valueQueue, int32_t userId, Clock clock = {},
                   QObject* parent = nullptr);
    ~ViewerDocument() override;

    // A new window: its period ends now, title "Неопределено".
    void onNewDocument();

    // Readers; null when the document has no configuration.
    CQLMSNMPDataClientReader* dataReader() const { return m_dataReader.get(); }
    CQLMSNMPTrapClientReader* trapReader() const { return m_trapReader.get(); }
    const std::shared_ptr<qlm_snmp_config>& config() const { return m_config; }

    // --- settings (the window's widgets and the frame's combos read and set them) --------
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    bool legendShown() const { return m_legendShown != 0; }
    void setLegendShown(bool shown) { m_legendShown = shown ? 1 : 0; }
    bool controlValuesShown() const { return m_controlValuesShown != 0; }
    void setControlValuesShown(bool shown) { m_controlValuesShown = shown ? 1 : 0; }
    int periodIndex() const { return m_periodIndex; }
    void setPeriodIndex(int index) { m_periodIndex = index; }
    int intervalIndex() const { return m_intervalIndex; }
    void setIntervalIndex(int index) { m_intervalIndex = index; }
    int refreshIndex() const { return m_refreshIndex; }
    void setRefreshIndex(int index) { m_refreshIndex = index; }
    int meterWidthIndex() const { return m_meterWidthIndex; }
    int meterHeightIndex() const { return m_meterHeightIndex; }
    void setMeterSizeIndices(int width, int height);
    int colourCounter() const { return m_colourCounter; }
    std::vector<int>& selectedColumns() { return m_selectedColumns; }
    // Columns plus traps: a window with none neither loads nor shows its pages.
    int measureAndTrapCount() const;

    // --- period --------------------------------------------------------------------------
    // Aligns the start (seconds since 1970) down to the unit in local time and hands both
    // ends as chart times to the data reader.
    void SetPeriod(int64_t start, int64_t stop, double count, int32_t unit);
    void SetPeriodEndingNow(int64_t span, int32_t unit, double count);
    // The period of the window's rows ending now.
    void reloadPeriod();
    // The UTC time of a row, the row clamped to the table; 0 without a table.
    int64_t RowTime(int32_t row) const;

    // --- columns -------------------------------------------------------------------------
    // Adds a column with the next colour of the palette.
    void AddMeasureColumn(int32_t deviceId, int32_t measureId);
    qlm_snmp_measure* MeasureOfColumn(int32_t column) const;
    qlm_snmp_device* DeviceOfColumn(int32_t column) const;

    // --- workspace -----------------------------------------------------------------------
    DocumentRecord toRecord() const;
    // Takes the settings and title, then every column and trap whose device and measure or
    // trap still exist in the configuration; the others are dropped.
    void applyRecord(const DocumentRecord& record);

    // --- loads ---------------------------------------------------------------------------
    // One load of each kind is in flight at a time. A request while one runs is kept (once)
    // and made as soon as the running one has answered, so a service slower than the
    // window's refresh never piles up loads, and every answer, a failure included, reaches
    // the window.
    // The data table for the reader's period (with all alarms when the window has traps).
    void StartDataTableLoad();
    // The current values (with the active alarms when the window has traps).
    void StartCurrentValuesLoad();
    bool isLoading() const { return m_pendingData != 0 || m_pendingValues != 0; }
    // When the last load brought data (the document's clock); 0 before the first.
    int64_t lastLoaded() const { return m_lastLoaded; }

    // The document's clock (seconds since 1970, UTC): what meters and checks judge at.
    int64_t now() const { return m_clock(); }

  signals:
    void titleChanged(const QString& title);
    // A load's answer is in the readers: the window rebuilds its shown page.
    void dataLoaded();
    // A load failed (the readers keep what they had): the window hides its pages.
    void loadFailed(const ov::gui::ServiceError& error);

  private:
    void submitDataTableLoad();
    void submitCurrentValuesLoad();
    void onLoadFinished(quint64 requestId, const LoadResult& result);

    std::shared_ptr<qlm_snmp_config> m_config;
    std::unique_ptr<CQLMSNMPDataClientReader> m_dataReader;
    std::unique_ptr<CQLMSNMPTrapClientReader> m_trapReader;
    LoadQueue* m_dataQueue;
    LoadQueue* m_valueQueue;
    int32_t m_userId;
    Clock m_clock;

    QString m_title;
    int32_t m_legendShown = 0;
    int32_t m_controlValuesShown = 1;
    int32_t m_periodIndex = 2;
    int32_t m_intervalIndex = 3;
    int32_t m_refreshIndex = 2;
    int32_t m_meterWidthIndex = 4;
    int32_t m_meterHeightIndex = 2;
    int32_t m_colourCounter = 12;
    std::vector<int> m_selectedColumns;

    quint64 m_pendingData = 0;    // request id of the data table load under way
    quint64 m_pendingValues = 0;  // request id of the current-value load under way
    std::vector<MeasurePair> m_pendingDataPairs;
    // The period and interval rows the running data load was made for.
    int32_t m_pendingPeriodIndex = -1;
    int32_t m_pendingIntervalIndex = -1;
    // A load was asked for while one of its kind ran.
    bool m_dataWanted = false;
    bool m_valuesWanted = false;
    int64_t m_lastLoaded = 0;
};

}  // namespace ov::viewer
