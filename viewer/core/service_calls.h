#pragma once
// The viewer's calls to the monitoring service. Each call is split in two halves so the
// load workers can use them: a fetch that talks to the service and returns bytes (runs on a
// worker with the worker's own client), and an apply that hands the bytes to a reader (runs
// on the GUI thread, which owns the readers). The whole calls chain both halves for the
// GUI thread. A call counts as done only when the service answers S_OK; S_FALSE (a stop time
// before the start) and a call that never got an answer are failures, reported to the event
// log with the client's error text.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/common/service_client.h"
#include "viewer/core/client_readers.h"

class qlm_snmp_config;

namespace ov::viewer {

using ov::gui::Bytes;
using ov::gui::ServiceClient;

// Event ids of the viewer's service calls.
inline constexpr uint32_t kEventNoConfiguration = 0x40000116;
inline constexpr uint32_t kEventDataTableFailed = 0xC0000112;
inline constexpr uint32_t kEventCurrentValuesFailed = 0xC0000121;
inline constexpr uint32_t kEventActiveAlarmsFailed = 0x40000123;
inline constexpr uint32_t kEventAlarmsFailed = 0x40000118;

// Why a load's call failed, as the load reports it: the kind the client gave the failure, and
// the client's own text with the call's name as detail.
ov::gui::ServiceError callFailure(ServiceClient& client, const char* call);
// Why a client is not connected: its last failure, or a lost connection when it kept none.
ov::gui::ServiceError connectionFailure(const ServiceClient& client);

// What GetConfig returned for the viewer.
struct ConfigAnswer {
    bool ok = false;
    // Always set: an empty configuration when nothing usable came back.
    std::shared_ptr<qlm_snmp_config> config;
    Bytes icons;     // the small icon list's stored form
    Bytes bigIcons;  // the 64 x 64 list's stored form
    int32_t userId = -1;
    // Why not ok: the whole message, and the call's failure when the service could not be
    // reached or refused (not for a configuration that came back unusable).
    QString error;
    std::optional<ov::gui::ServiceError> failure;
};

// GetConfig as the viewer (application type 1) with the computer name and the user id the
// caller holds (-1 before the first answer). The answer's user id is the one the service
// recognises every later call of this viewer by, workers' calls included.
ConfigAnswer LoadConfiguration(ServiceClient& client, const std::string& computerName,
                               int32_t userId);

// measureArray of a request: two little-endian int32 per pair.
Bytes packPairs(const std::vector<MeasurePair>& pairs);

// --- data table ---------------------------------------------------------------------------

// Everything a worker needs for one data table, copied from the window's reader.
struct DataTableRequest {
    int32_t userId = -1;
    double start = 0.0;  // chart times
    double stop = 0.0;
    int16_t unit = 0;
    int32_t count = 0;
    std::vector<MeasurePair> pairs;  // (device, source measure) per column
};

// The request for the reader's period and columns.
DataTableRequest dataTableRequest(CQLMSNMPDataClientReader& reader, int32_t userId);
// getDataTable; on failure reports the event and returns false, `error` saying why.
bool fetchDataTable(ServiceClient& client, const DataTableRequest& request, Bytes& table,
                    ov::gui::ServiceError* error = nullptr);
// Hands an answer to the reader for the pairs it was asked with.
void applyDataTable(CQLMSNMPDataClientReader& reader, const std::vector<MeasurePair>& pairs,
                    const Bytes& table);

// SetPeriod on the reader, then the table for its columns.
bool RequestDataTable(ServiceClient& client, CQLMSNMPDataClientReader& reader, int32_t userId,
                      int32_t unit, double start, double stop, double count);
// The table for the reader's own period.
bool RefreshDataTable(CQLMSNMPDataClientReader& reader, ServiceClient& client, int32_t userId);

// --- current values -----------------------------------------------------------------------

struct CurrentValuesRequest {
    int32_t userId = -1;
    std::vector<MeasurePair> pairs;  // (device, own measure) per column
};

CurrentValuesRequest currentValuesRequest(CQLMSNMPDataClientReader& reader, int32_t userId);
bool fetchCurrentValues(ServiceClient& client, const CurrentValuesRequest& request, Bytes& values,
                        ov::gui::ServiceError* error = nullptr);
// One double per column; a column the answer does not reach gets no value.
void applyCurrentValues(CQLMSNMPDataClientReader& reader, const Bytes& values);
bool LoadCurrentValues(CQLMSNMPDataClientReader& reader, ServiceClient& client, int32_t userId);

// --- alarms -------------------------------------------------------------------------------

enum class AlarmList { Active, All };

struct AlarmAnswer {
    // The records the list holds; for the full list of a long history more than `records`
    // brings (the service sends the newest only).
    int32_t count = 0;
    Bytes records;

    int32_t shown() const;
    // The service sent the newest records only.
    bool cut() const { return count > shown(); }
};

bool fetchAlarms(ServiceClient& client, AlarmList list, int32_t userId, AlarmAnswer& answer,
                 ov::gui::ServiceError* error = nullptr);
// A count of 0 empties the reader whatever bytes came with it.
void applyAlarms(CQLMSNMPAlarmClientReader& reader, const AlarmAnswer& answer);
bool LoadActiveAlarms(CQLMSNMPAlarmClientReader& reader, ServiceClient& client, int32_t userId);
bool LoadAlarms(CQLMSNMPAlarmClientReader& reader, ServiceClient& client, int32_t userId);

}  // namespace ov::viewer
