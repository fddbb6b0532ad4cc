/*
 * Fetches the viewer's configuration, data table, current values and alarm lists from the service
 * and feeds them to the readers. Each fetch function presets its output, calls the client, and on
 * failure clears that output, reports an event and fills an optional ServiceError. Each apply
 * function hands the received bytes to a reader. The Load, Refresh and Request functions chain
 * building the request, fetching and applying, so a failed fetch leaves the reader with what it
 * held before.
 */
#include "viewer/core/service_calls.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "desktop/common/qt_text.h"
#include "desktop/common/service_messages.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/event_log_helper.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

using ov::gui::S_OK;

// The viewer reports under its own identity; its events carry no category.
constexpr uint16_t kCategory = 0;

// An id whose two top bits are both set, such as 0xC0000005, is logged as an error; 0x80000000 or
// 0x40000000 alone are logged as information.
void report(uint32_t eventId, const QString& text) {
    const uint16_t type =
        (eventId & 0xC0000000u) == 0xC0000000u ? event_type_error : event_type_information;
    report_event(eventId, type, kCategory, ov::gui::toStdString(text), 0);
}

// Why a call failed, from the client's own account of it.
QString failureText(ServiceClient& client, const char* call) {
    // With no error recorded by the client, the generic refusal text stands in, and either way the
    // call's name is added.
    QString text = client.lastError();
    if (text.isEmpty())
        text = text::serviceRefused();
    return text::callFailed(text, ov::gui::latin(call));
}

// The same with the failure explained in Russian by its kind, the text as detail.
QString explainedFailure(ServiceClient& client, const char* call) {
    // Without a recorded error there is no failure kind to explain, so the plain text is returned.
    if (client.lastError().isEmpty())
        return failureText(client, call);
    return ov::gui::explainServiceError({client.lastFailure(), failureText(client, call)});
}

// Always returns false, so a fetch can return its result directly.
bool failed(ServiceClient& client, const char* call, uint32_t eventId,
            ov::gui::ServiceError* error) {
    const QString text = failureText(client, call);
    report(eventId, text);
    if (error)
        *error = {client.lastFailure(), text};
    return false;
}

}  // namespace

ov::gui::ServiceError callFailure(ServiceClient& client, const char* call) {
    return {client.lastFailure(), failureText(client, call)};
}

// No recorded error is taken as a lost connection with no text; otherwise the client's own error
// is passed on.
ov::gui::ServiceError connectionFailure(const ServiceClient& client) {
    if (client.lastError().isEmpty())
        return {ov::gui::ServiceFailure::connectionLost, {}};
    return client.lastServiceError();
}

ConfigAnswer LoadConfiguration(ServiceClient& client, const std::string& computerName,
                               int32_t userId) {
    // The config is set before any return, so every path hands back a non-null configuration, an
    // empty one when loading fails.
    ConfigAnswer answer;
    answer.config = std::make_shared<qlm_snmp_config>();
    answer.userId = userId;
    // Unconnected without a recorded error gives the generic no-connection text and leaves failure
    // at its default; with an error, both the text and the failure are filled.
    if (!client.isConnected()) {
        answer.error = client.lastError().isEmpty() ? text::noServiceConnection()
                                                    : explainedFailure(client, "GetConfig");
        if (!client.lastError().isEmpty())
            answer.failure = callFailure(client, "GetConfig");
        return answer;
    }
    Bytes config;
    if (client.GetConfig(computerName, ov::gui::kAppTypeViewer, config, answer.icons,
                         answer.bigIcons, answer.userId) != S_OK) {
        answer.error = explainedFailure(client, "GetConfig");
        answer.failure = callFailure(client, "GetConfig");
        return answer;
    }
    // The call itself succeeded here, so only the message is set and failure keeps its default.
    if (config.empty()) {
        report(kEventNoConfiguration, QStringLiteral("No data accessed"));
        answer.error = text::noConfigurationSent();
        return answer;
    }
    auto fresh = std::make_shared<qlm_snmp_config>();
    // The bytes are moved into the blob, and config is not used after this.
    config_blob blob = config_blob::for_reading(std::move(config));
    if (const int rc = fresh->deserialize(blob); rc != config_ok) {
        // A configuration read halfway must not be used: the viewer stays with an empty one.
        answer.error = text::configurationUnreadable(rc);
        return answer;
    }
    answer.config = std::move(fresh);
    answer.ok = true;
    return answer;
}

// Each pair takes 8 bytes, device then measure, each little-endian whatever the host; device 1,
// measure 258 gives 01 00 00 00 02 01 00 00, and negatives go as two's complement.
Bytes packPairs(const std::vector<MeasurePair>& pairs) {
    Bytes bytes;
    bytes.reserve(pairs.size() * 8);
    auto put = [&](int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(u >> shift));
    };
    for (const MeasurePair& pair : pairs) {
        put(pair.device);
        put(pair.measure);
    }
    return bytes;
}

// --- data table -----------------------------------------------------------------------------

DataTableRequest dataTableRequest(CQLMSNMPDataClientReader& reader, int32_t userId) {
    DataTableRequest request;
    request.userId = userId;
    request.start = reader.GetStart();
    request.stop = reader.GetStop();
    // The interval type and length are cast to the widths the request carries.
    request.unit = static_cast<int16_t>(reader.GetIntervalType());
    request.count = static_cast<int32_t>(reader.GetInterval());
    request.pairs = reader.dataRequestPairs();
    return request;
}

bool fetchDataTable(ServiceClient& client, const DataTableRequest& request, Bytes& table,
                    ov::gui::ServiceError* error) {
    table.assign(1, 0);  // preset to a one-byte array, as the service expects
    int32_t userId = request.userId;
    const ov::gui::HResult hr = client.getDataTable(
        userId, request.start, request.stop, request.unit, request.count,
        static_cast<int16_t>(request.pairs.size()), packPairs(request.pairs), table);
    if (hr != S_OK) {
        // Cleared so the caller never mistakes the one-byte preset or a partial answer for a
        // table.
        table.clear();
        return failed(client, "getDataTable", kEventDataTableFailed, error);
    }
    return true;
}

// The pairs must be the ones the table was requested for, so the reader matches its columns to
// them; RefreshDataTable passes request.pairs for this reason.
void applyDataTable(CQLMSNMPDataClientReader& reader, const std::vector<MeasurePair>& pairs,
                    const Bytes& table) {
    std::vector<int32_t> flat;
    flat.reserve(pairs.size() * 2);
    for (const MeasurePair& pair : pairs) {
        flat.push_back(pair.device);
        flat.push_back(pair.measure);
    }
    // The pairs are passed flattened as device, measure, device, measure; the table bytes are read
    // as doubles, with the byte length clamped to 32 bits.
    reader.SetTable(static_cast<int32_t>(pairs.size()), flat.data(),
                    reinterpret_cast<const double*>(table.data()),
                    static_cast<uint32_t>(std::min<size_t>(table.size(), UINT32_MAX)));
}

bool RequestDataTable(ServiceClient& client, CQLMSNMPDataClientReader& reader, int32_t userId,
                      int32_t unit, double start, double stop, double count) {
    // The period is set first, because dataTableRequest reads the start, stop and interval back
    // from the reader.
    reader.SetPeriod(start, stop, unit, count);
    return RefreshDataTable(reader, client, userId);
}

bool RefreshDataTable(CQLMSNMPDataClientReader& reader, ServiceClient& client, int32_t userId) {
    const DataTableRequest request = dataTableRequest(reader, userId);
    Bytes table;
    if (!fetchDataTable(client, request, table))
        return false;
    applyDataTable(reader, request.pairs, table);
    return true;
}

// --- current values -------------------------------------------------------------------------

CurrentValuesRequest currentValuesRequest(CQLMSNMPDataClientReader& reader, int32_t userId) {
    return {userId, reader.currentValuePairs()};
}

bool fetchCurrentValues(ServiceClient& client, const CurrentValuesRequest& request, Bytes& values,
                        ov::gui::ServiceError* error) {
    values.assign(1, 0);
    const ov::gui::HResult hr =
        client.getCurrentMeasureValues(request.userId, static_cast<int16_t>(request.pairs.size()),
                                       packPairs(request.pairs), values);
    if (hr != S_OK) {
        values.clear();
        return failed(client, "getCurrentMeasureValues", kEventCurrentValuesFailed, error);
    }
    return true;
}

// Value i is read from bytes 8*i to 8*i+7; a short buffer leaves the rest missing. With 3 measures
// and 20 bytes, measures 0 and 1 get values and measure 2 gets kNoValue, since 16+8 exceeds 20.
void applyCurrentValues(CQLMSNMPDataClientReader& reader, const Bytes& values) {
    for (int32_t i = 0; i < reader.GetMeasureCount(); ++i) {
        double value = kNoValue;
        const size_t offset = static_cast<size_t>(i) * 8;
        if (offset + 8 <= values.size())
            std::memcpy(&value, values.data() + offset, 8);
        reader.SetCurrentValue(i, value);
    }
}

bool LoadCurrentValues(CQLMSNMPDataClientReader& reader, ServiceClient& client, int32_t userId) {
    const CurrentValuesRequest request = currentValuesRequest(reader, userId);
    Bytes values;
    if (!fetchCurrentValues(client, request, values))
        return false;
    applyCurrentValues(reader, values);
    return true;
}

// --- alarms ---------------------------------------------------------------------------------

int32_t AlarmAnswer::shown() const {
    // Counts only whole records, so a partial tail is ignored, capped at INT32_MAX.
    return static_cast<int32_t>(
        std::min<size_t>(records.size() / qlm_snmp_alarm_list_record::size, INT32_MAX));
}

bool fetchAlarms(ServiceClient& client, AlarmList list, int32_t userId, AlarmAnswer& answer,
                 ov::gui::ServiceError* error) {
    // Reset before the call so nothing from an earlier answer remains, and reset again on failure
    // to drop a partial answer.
    answer = {};
    const bool active = list == AlarmList::Active;
    const ov::gui::HResult hr =
        active ? client.getActiveAlarmList(userId, answer.count, answer.records)
               : client.getAlarmList(userId, answer.count, answer.records);
    if (hr != S_OK) {
        answer = {};
        return failed(client, active ? "getActiveAlarmList" : "getAlarmList",
                      active ? kEventActiveAlarmsFailed : kEventAlarmsFailed, error);
    }
    return true;
}

void applyAlarms(CQLMSNMPAlarmClientReader& reader, const AlarmAnswer& answer) {
    // A reported count of zero empties the reader even if bytes arrived; otherwise the reader gets
    // every byte and divides them itself.
    if (answer.count != 0)
        reader.SetRecords(answer.records.data(), static_cast<uint32_t>(std::min<size_t>(
                                                     answer.records.size(), UINT32_MAX)));
    else
        reader.SetRecords(nullptr, 0);
}

// Both alarm loaders share the fetch-then-apply path and differ only in which list they ask for.
bool LoadActiveAlarms(CQLMSNMPAlarmClientReader& reader, ServiceClient& client, int32_t userId) {
    AlarmAnswer answer;
    if (!fetchAlarms(client, AlarmList::Active, userId, answer))
        return false;
    applyAlarms(reader, answer);
    return true;
}

bool LoadAlarms(CQLMSNMPAlarmClientReader& reader, ServiceClient& client, int32_t userId) {
    AlarmAnswer answer;
    if (!fetchAlarms(client, AlarmList::All, userId, answer))
        return false;
    applyAlarms(reader, answer);
    return true;
}

}  // namespace ov::viewer
