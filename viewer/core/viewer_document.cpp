/*
 * Holds one chart window's state: its configuration, a data reader for measure columns, a trap
 * reader, display settings and the bookkeeping for its loads. SetPeriod and its callers convert
 * UTC seconds to chart time and align the start to the interval's unit. Loads run as closures on
 * LoadQueue workers, with request data copied out of the readers. The results come back through
 * onLoadFinished on the GUI thread, which matches the request id and sender, applies the bytes,
 * and resubmits when another load was asked for while one was in flight. toRecord and applyRecord
 * save and restore the window's settings, columns and traps.
 */
#include "viewer/core/viewer_document.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "model/config.h"
#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "viewer/core/chart_periods.h"

namespace ov::viewer {

namespace {

// Packs red into the low byte, then green, then blue: rgb(255, 0, 0) is 0x0000FF and rgb(0, 0,
// 255) is 0xFF0000.
constexpr ColorRef rgb(int r, int g, int b) {
    return static_cast<ColorRef>(r) | static_cast<ColorRef>(g) << 8 |
           static_cast<ColorRef>(b) << 16;
}

// Twenty colours; AddMeasureColumn never picks the white entry, so at most nineteen are handed
// out.
constexpr std::array<ColorRef, 20> kPalette = {
    rgb(0, 0, 0),       rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),
    rgb(0, 0, 128),     rgb(128, 0, 128),   rgb(0, 128, 128),   rgb(192, 192, 192),
    rgb(192, 220, 192), rgb(166, 202, 240), rgb(255, 251, 240), rgb(160, 160, 164),
    rgb(128, 128, 128), rgb(255, 0, 0),     rgb(0, 255, 0),     rgb(255, 255, 0),
    rgb(0, 0, 255),     rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255)};

constexpr int64_t kDay = 86400;
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = ov::platform::chart_time_epoch_offset / kDay;

int64_t systemNow() {
    return QDateTime::currentSecsSinceEpoch();
}

qlm_snmp_named_item* findDeviceTrap(const qlm_snmp_device* device, int32_t trapId) {
    if (!device)
        return nullptr;
    for (auto* item : device->traps()) {
        if (item->id() == trapId && item->kind() != kind_group_item)
            return item;
    }
    return nullptr;
}

}  // namespace

std::span<const ColorRef> columnPalette() {
    return kPalette;
}

QString untitledTitle() {
    return QStringLiteral("Неопределено");
}

// Units 1 to 7 are aligned; any other unit, or a non-finite time, is returned unchanged. Unit 1
// drops the seconds, unit 2 the minutes too, and units 3 and above go to midnight. Units 5 and 6
// also go back to the first of the month, and unit 7 to the first of January. Example: 10:37:25
// with unit 2 gives 10:00:00.
double alignChartTime(double chartTime, int32_t unit) {
    if (unit < 1 || unit > 7 || !std::isfinite(chartTime))
        return chartTime;
    // The floor drops fractional seconds before the split into days and seconds of the day.
    const auto seconds = static_cast<int64_t>(std::floor(chartTime));
    int64_t dayCount = seconds / kDay;
    int64_t ofDay = seconds % kDay;
    switch (unit) {
        case 1:
            ofDay -= ofDay % 60;
            break;
        case 2:
            ofDay -= ofDay % 3600;
            break;
        default:
            ofDay = 0;
            break;
    }
    if (unit >= 5) {
        using namespace std::chrono;
        // Chart time counts days from 0001-01-01, so kEpochDays is subtracted to get sys_days and
        // added back afterwards.
        const year_month_day date{sys_days{std::chrono::days{dayCount - kEpochDays}}};
        const year_month_day first = unit == 7 ? year_month_day{date.year(), January, day{1}}
                                               : year_month_day{date.year(), date.month(), day{1}};
        dayCount = sys_days{first}.time_since_epoch().count() + kEpochDays;
    }
    return static_cast<double>(dayCount * kDay + ofDay);
}

ViewerDocument::ViewerDocument(std::shared_ptr<qlm_snmp_config> config, LoadQueue* dataQueue,
                               LoadQueue* valueQueue, int32_t userId, Clock clock, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_dataQueue(dataQueue),
      m_valueQueue(valueQueue),
      m_userId(userId),
      m_clock(clock ? std::move(clock) : Clock(systemNow)) {
    // Both readers exist only with a configuration. Methods test m_dataReader alone and then use
    // m_trapReader, relying on the two being created together.
    if (m_config) {
        m_dataReader = std::make_unique<CQLMSNMPDataClientReader>(m_config.get());
        m_trapReader = std::make_unique<CQLMSNMPTrapClientReader>();
    }
    if (m_dataQueue)
        connect(m_dataQueue, &LoadQueue::finished, this, &ViewerDocument::onLoadFinished);
    // When one queue serves both kinds of load it is connected once, so each finished signal
    // reaches onLoadFinished only once.
    if (m_valueQueue && m_valueQueue != m_dataQueue)
        connect(m_valueQueue, &LoadQueue::finished, this, &ViewerDocument::onLoadFinished);
}

ViewerDocument::~ViewerDocument() = default;

void ViewerDocument::onNewDocument() {
    reloadPeriod();
    setTitle(untitledTitle());
}

void ViewerDocument::setTitle(const QString& title) {
    m_title = title;
    emit titleChanged(title);
}

void ViewerDocument::setMeterSizeIndices(int width, int height) {
    m_meterWidthIndex = width;
    m_meterHeightIndex = height;
}

int ViewerDocument::measureAndTrapCount() const {
    if (!m_dataReader)
        return 0;
    return m_dataReader->GetMeasureCount() + m_trapReader->GetTrapCount();
}

void ViewerDocument::SetPeriod(int64_t start, int64_t stop, double count, int32_t unit) {
    if (!m_dataReader)
        return;
    // Only the start is aligned; the stop stays at the exact time given.
    const double chartStart = alignChartTime(ov::platform::to_chart_time(start), unit);
    m_dataReader->SetPeriod(chartStart, ov::platform::to_chart_time(stop), unit, count);
}

void ViewerDocument::SetPeriodEndingNow(int64_t span, int32_t unit, double count) {
    const int64_t now = m_clock();
    // The period ends at the clock's current time and reaches back `span` seconds.
    SetPeriod(now - span, now, count, unit);
}

void ViewerDocument::reloadPeriod() {
    const period_row* period = periodRow(m_periodIndex);
    const period_row* interval = intervalRow(m_intervalIndex);
    // An index with no matching row leaves the reader's period as it was.
    if (!period || !interval)
        return;
    SetPeriodEndingNow(period_span(*period), interval->unit, interval->count);
}

int64_t ViewerDocument::RowTime(int32_t row) const {
    if (!m_dataReader)
        return 0;
    const double* times = m_dataReader->GetTimes();
    const int32_t last = m_dataReader->GetCount();
    if (!times || last < 0)
        return 0;
    // Out-of-range rows are clamped: row -3 reads row 0, and a row past GetCount reads row
    // GetCount.
    row = std::clamp(row, 0, last);
    return ov::platform::utc_from_chart_time(times[row]);
}

void ViewerDocument::AddMeasureColumn(int32_t deviceId, int32_t measureId) {
    if (!m_dataReader)
        return;
    // The palette's next entry that no column of the window shows yet: the counter starts
    // afresh in a window restored from its record (the workspace, a reconnect), whose
    // columns already have the first entries. White is invisible on the chart and the list.
    const auto taken = [this](ColorRef colour) {
        for (int32_t i = 0; i < m_dataReader->GetMeasureCount(); ++i)
            if (m_dataReader->GetColor(i) == colour)
                return true;
        return false;
    };
    const auto size = static_cast<int32_t>(kPalette.size());
    const auto white = [](int32_t index) {
        return kPalette[static_cast<size_t>(index)] == rgb(255, 255, 255);
    };
    // The search starts after the last colour handed out. With the counter at 2 and entries 3 and
    // 4 already on columns, entry 5 is chosen.
    int32_t next = m_colourCounter;
    bool found = false;
    for (int32_t step = 0; step < size && !found; ++step) {
        next = (next + 1) % size;
        found = !white(next) && !taken(kPalette[static_cast<size_t>(next)]);
    }
    if (!found) {
        // Every colour is in use: the palette goes on in turn.
        next = m_colourCounter;
        do {
            next = (next + 1) % size;
        } while (white(next));
    }
    // The counter remembers the chosen entry, so the next column's search starts after it.
    m_colourCounter = next;
    m_dataReader->AddMeasure(deviceId, measureId);
    m_dataReader->SetColor(m_dataReader->GetMeasureCount() - 1,
                           kPalette[static_cast<size_t>(m_colourCounter)]);
}

qlm_snmp_measure* ViewerDocument::MeasureOfColumn(int32_t column) const {
    if (!m_dataReader || column < 0 || column >= m_dataReader->GetMeasureCount())
        return nullptr;
    // The device is resolved first, so a column whose device has left the configuration gives null
    // even if the measure id still exists.
    return findDeviceMeasure(DeviceOfColumn(column), m_dataReader->GetMeasure(column));
}

qlm_snmp_device* ViewerDocument::DeviceOfColumn(int32_t column) const {
    if (!m_dataReader || column < 0 || column >= m_dataReader->GetMeasureCount())
        return nullptr;
    return findDevice(m_config.get(), m_dataReader->GetDevice(column));
}

// Columns and traps are written only when readers exist; a document without a configuration gives
// a record with settings but no columns.
DocumentRecord ViewerDocument::toRecord() const {
    DocumentRecord r;
    r.title = m_title;
    r.legendShown = m_legendShown;
    r.controlValuesShown = m_controlValuesShown;
    r.periodIndex = m_periodIndex;
    r.intervalIndex = m_intervalIndex;
    r.refreshIndex = m_refreshIndex;
    r.meterWidthIndex = m_meterWidthIndex;
    r.meterHeightIndex = m_meterHeightIndex;
    if (m_dataReader) {
        for (int32_t i = 0; i < m_dataReader->GetMeasureCount(); ++i) {
            r.columns.push_back({m_dataReader->GetMeasure(i), m_dataReader->GetDevice(i),
                                 m_dataReader->GetMax(i), m_dataReader->GetMin(i),
                                 m_dataReader->GetColor(i), m_dataReader->GetScaleType(i)});
        }
        for (int32_t i = 0; i < m_trapReader->GetTrapCount(); ++i)
            r.traps.push_back({m_trapReader->GetTrap(i), m_trapReader->GetTrapDevice(i)});
    }
    return r;
}

// Existing columns and traps are kept and the record's are added after them. A column whose device
// or measure is not in the configuration is dropped, and so is a trap its device no longer has.
void ViewerDocument::applyRecord(const DocumentRecord& r) {
    if (!m_dataReader)
        return;
    setTitle(r.title);
    m_legendShown = r.legendShown;
    m_controlValuesShown = r.controlValuesShown;
    m_periodIndex = r.periodIndex;
    m_intervalIndex = r.intervalIndex;
    m_refreshIndex = r.refreshIndex;
    m_meterWidthIndex = r.meterWidthIndex;
    m_meterHeightIndex = r.meterHeightIndex;
    for (const ColumnSettings& c : r.columns) {
        const qlm_snmp_device* device = findDevice(m_config.get(), c.deviceId);
        if (!device || !m_config->find_measure(c.measureId))
            continue;
        m_dataReader->AddMeasure(c.deviceId, c.measureId);
        const int32_t column = m_dataReader->GetMeasureCount() - 1;
        m_dataReader->SetMax(column, c.upperBound);
        m_dataReader->SetMin(column, c.lowerBound);
        m_dataReader->SetColor(column, c.color);
        m_dataReader->SetScaleType(column, c.scaleType);
    }
    for (const TrapPair& t : r.traps) {
        if (findDeviceTrap(findDevice(m_config.get(), t.deviceId), t.trapId))
            m_trapReader->AddTrap(t.deviceId, t.trapId);
    }
}

void ViewerDocument::StartDataTableLoad() {
    if (!m_dataReader || !m_dataQueue)
        return;
    // Only one data load is in flight at a time; a request made meanwhile is remembered and
    // submitted from onLoadFinished.
    if (m_pendingData != 0) {
        m_dataWanted = true;
        return;
    }
    submitDataTableLoad();
}

void ViewerDocument::submitDataTableLoad() {
    // The request is built on the GUI thread and copied into the closure, because the worker must
    // not touch the readers.
    DataTableRequest request = dataTableRequest(*m_dataReader, m_userId);
    const bool withAlarms = m_trapReader->GetTrapCount() > 0;
    const int32_t userId = m_userId;
    // The pairs and period indices the load was made for are kept to judge the answer when it
    // arrives.
    m_pendingDataPairs = request.pairs;
    m_pendingPeriodIndex = m_periodIndex;
    m_pendingIntervalIndex = m_intervalIndex;
    m_pendingData = m_dataQueue->submit([request, withAlarms, userId](ServiceClient& client) {
        // The window's own data first: a trap's alarm list that cannot be had (a history
        // too long for one answer, a refusal) leaves the traps as they were and must not
        // cost the window its chart.
        LoadResult result;
        result.ok = fetchDataTable(client, request, result.data, &result.failure);
        if (withAlarms && result.ok)
            result.alarmsLoaded = fetchAlarms(client, AlarmList::All, userId, result.alarms);
        return result;
    });
}

void ViewerDocument::StartCurrentValuesLoad() {
    if (!m_dataReader || !m_valueQueue)
        return;
    if (m_pendingValues != 0) {
        m_valuesWanted = true;
        return;
    }
    submitCurrentValuesLoad();
}

void ViewerDocument::submitCurrentValuesLoad() {
    const CurrentValuesRequest request = currentValuesRequest(*m_dataReader, m_userId);
    const bool withAlarms = m_trapReader->GetTrapCount() > 0;
    const int32_t userId = m_userId;
    // Current values pair with the active alarm list, whereas the data table pairs with the full
    // list.
    m_pendingValues = m_valueQueue->submit([request, withAlarms, userId](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchCurrentValues(client, request, result.data, &result.failure);
        if (withAlarms && result.ok)
            result.alarmsLoaded = fetchAlarms(client, AlarmList::Active, userId, result.alarms);
        return result;
    });
}

void ViewerDocument::onLoadFinished(quint64 requestId, const LoadResult& result) {
    // The id and the sending queue must both match, since each queue numbers its own requests.
    const bool data = requestId == m_pendingData && sender() == m_dataQueue;
    const bool values = requestId == m_pendingValues && sender() == m_valueQueue;
    if (!data && !values)
        return;  // another window's load
    // Alarms are applied even when the data answer itself is dropped or failed.
    if (result.alarmsLoaded)
        applyAlarms(*m_trapReader, result.alarms);
    bool again = false;
    bool applied = result.ok;
    if (data) {
        m_pendingData = 0;
        again = std::exchange(m_dataWanted, false);
        // An answer for other rows than the window now shows would be drawn on the wrong
        // grid; the load that follows brings the right one.
        const bool sameRows =
            m_pendingPeriodIndex == m_periodIndex && m_pendingIntervalIndex == m_intervalIndex;
        // If the period or interval changed and a new load is wanted, a good answer is dropped
        // silently; with no new load wanted, it is applied anyway.
        applied = result.ok && (sameRows || !again);
        if (applied)
            applyDataTable(*m_dataReader, m_pendingDataPairs, result.data);
    } else {
        m_pendingValues = 0;
        again = std::exchange(m_valuesWanted, false);
        if (applied)
            applyCurrentValues(*m_dataReader, result.data);
    }
    if (applied) {
        m_lastLoaded = m_clock();
        emit dataLoaded();
    } else if (!result.ok) {
        emit loadFailed(result.failure);
    }
    // The window's slots may have asked again already, which started the load.
    if (again && data && m_pendingData == 0)
        submitDataTableLoad();
    else if (again && values && m_pendingValues == 0)
        submitCurrentValuesLoad();
}

}  // namespace ov::viewer
