#include "service/client_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "model/config_changelog.h"
#include "model/data_readers.h"
#include "model/event_log_helper.h"
#include "model/period_arithmetic.h"
#include "model/service_helpers.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "service/server_object.h"
#include "service/test_methods.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service {
namespace {

using rpc::Bytes;
using rpc::CallerContext;
using rpc::HResult;
using rpc::S_FALSE;
using rpc::S_OK;

constexpr uint16_t service_category = 4;
constexpr double missing_value = 1.7E+308;

enum class file_read { missing, read, failed };

// The whole file; an empty file is read as an empty array.
file_read read_whole_file(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return errno == ENOENT ? file_read::missing : file_read::failed;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return file_read::failed;
    out = std::move(bytes);
    return file_read::read;
}

// Replaces the file whole (a new file renamed over it): a GetConfig beside a save reads
// the old bytes or the new ones, never half.
bool write_whole_file(const std::string& path, const Bytes& bytes) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

void put_double(Bytes& out, double value) {
    const size_t at = out.size();
    out.resize(at + sizeof value);
    blob_le::put_double(out.data() + at, value);
}

struct measure_pair {
    int32_t device;
    int32_t measure;
};

// The i-th pair of a measure array whose size the caller has checked.
measure_pair measure_at(const Bytes& measureArray, size_t i) {
    const uint8_t* at = measureArray.data() + i * rpc::kMeasurePairSize;
    return {blob_le::get_i32(at), blob_le::get_i32(at + 4)};
}

// The start of the newest rows of the window's grid that one answer can carry: the grid's
// own bound and the answer's byte bound both keep the rows nearest to stop, on the times
// the whole grid has. The window's start when everything fits.
double newest_rows_start(double start, double stop, int16_t unit, int32_t interval,
                         size_t columns) {
    const double step = add_period_units(unit, 0.0, static_cast<double>(interval));
    if (!(step > 0.0) || !(stop >= start))
        return start;
    const size_t fit =
        std::min(max_grid_rows, max_data_table_bytes / ((columns + 1) * sizeof(double)));
    const double last = std::floor((stop - start) / step);
    if (fit == 0 || last < static_cast<double>(fit))
        return start;
    return start + (last - static_cast<double>(fit - 1)) * step;
}

bool alarm_visible(const qlm_snmp_alarm_list_record& record, const caller_rights& rights) {
    // Traps are never cut from a caller's configuration, so neither are their alarms.
    return record.alarm_type() == alarm_type_trap ||
           rights.may_see(record.device_id(), record.measure_id());
}

// "uid 1000 (alice, local)" for messages.
std::string caller_name(const CallerContext& caller) {
    return "uid " + std::to_string(caller.uid) + " (" +
           (caller.userName.empty() ? std::string("no account name") : caller.userName) +
           (caller.local ? std::string(", local") : ", from '" + caller.host + "'") + ")";
}

// " (12 more since the last report)" after a repeated report, else nothing.
std::string unreported(const ov::platform::Complaint& complaint) {
    if (complaint.suppressed() == 0)
        return {};
    return " (" + std::to_string(complaint.suppressed()) + " more since the last report)";
}

// Appends the record's bytes when there is one and the caller may see it.
bool append_visible(const qlm_snmp_alarm_list_record* record, const caller_rights& rights,
                    Bytes& out) {
    if (!record || !alarm_visible(*record, rights))
        return false;
    out.insert(out.end(), record->bytes().begin(), record->bytes().end());
    return true;
}

}  // namespace

int64_t alarm_list_limit(const std::string& settings_path) {
    // Room for the frame's own fields, well inside the bound.
    constexpr int64_t fits = (int64_t{rpc::kDefaultMaxFrameSize} - (int64_t{1} << 20)) /
                             static_cast<int64_t>(rpc::kAlarmListRecordSize);
    int64_t limit = default_alarm_list_limit;
    try {
        if (const auto value =
                ov::platform::Settings(settings_path).number(alarm_list_limit_setting))
            limit = *value;
    } catch (const ov::Error&) {
        // A settings file that cannot be read now keeps the default; its trouble is reported
        // where the service reads its other settings.
    }
    return std::clamp<int64_t>(limit, 1, fits);
}

COrvane3Srv::COrvane3Srv(server_object& server, ClientInterfaceOptions options)
    : m_server(server),
      m_options(std::move(options)),
      m_store(server.loader().folder(), m_options.settings_path),
      m_reachability(m_options.clock, [this] { return store_answers(); }),
      m_stored(m_store, m_options.data_folder + "Orvane.cfg", m_options.settings_path,
               m_reachability, m_options.prepare_ahead),
      m_unreadable_complaint(m_options.clock),
      m_refused_save_complaint(m_options.clock) {}

bool COrvane3Srv::store_answers() const {
    const dllfGetDataReader_ptr make = m_store.data_reader_export();
    if (!make)
        return false;
    const std::unique_ptr<CQLMCommonDataReader> reader(make());
    return reader && reader->Read() != ovsql_e_no_connection;
}

void COrvane3Srv::note_read(int32_t result) {
    if (result == ovsql_e_no_connection)
        m_reachability.unreachable();
    else
        m_reachability.reached();
}

bool COrvane3Srv::runsApart(rpc::DispatchId id) const {
    return id == rpc::DispatchId::SetConfig || id == rpc::DispatchId::getDataTable ||
           id == rpc::DispatchId::getAlarmList;
}

std::shared_ptr<kept_configuration> COrvane3Srv::stored_configuration(std::string* why) {
    auto kept = m_stored.get(why);
    if (!kept)
        return kept;
    {
        std::lock_guard lock(m_admins_mutex);
        if (kept->serial() == m_admins_serial)
            return kept;
    }
    // Only the load's serial is held here: the load itself goes when the cache lets it go,
    // never inside a later caller's call.
    std::vector<std::string> sids;
    for (const qlm_snmp_access_entry* entry : kept->config().access_entries())
        if (entry->admin() != 0 && entry->has_sid())
            sids.push_back(entry->sid());
    std::lock_guard lock(m_admins_mutex);
    // Two calls may read two loads at once: the later load wins.
    if (kept->serial() > m_admins_serial) {
        m_admin_sids = std::move(sids);
        m_admins_serial = kept->serial();
    }
    return kept;
}

bool COrvane3Srv::named_administrator(const CallerContext& caller) const {
    std::lock_guard lock(m_admins_mutex);
    return std::any_of(m_admin_sids.begin(), m_admin_sids.end(),
                       [&](const std::string& sid) { return caller_is_member(caller, sid); });
}

bool COrvane3Srv::known(const CallerContext& caller) {
    return m_clients.check_caller(caller.connectionId) != 0;
}

bool COrvane3Srv::known(const CallerContext& caller, int32_t userID) {
    // A connection acts only under its own session; one that has none joins the session it
    // names when that is its own account's, as a program's second connection does. Any
    // other id counts as unknown.
    const auto named = static_cast<uint32_t>(userID);
    if (const uint32_t session = m_clients.check_caller(caller.connectionId))
        return session == named;
    return m_clients.join(caller, named);
}

std::shared_ptr<const caller_rights> COrvane3Srv::rights(const CallerContext& caller) {
    static const auto none = std::make_shared<const caller_rights>();
    const auto stored = stored_configuration();
    if (!stored)
        return none;
    return stored->rights_of(caller);
}

std::shared_ptr<const caller_rights> COrvane3Srv::viewing_rights(const CallerContext& caller) {
    if (const auto stored = stored_configuration())
        return stored->rights_of(caller);
    if (const auto running = m_server.running_configuration())
        return running->rights_of(caller);
    return nullptr;
}

void COrvane3Srv::report_refused_save(const std::string& text) {
    std::lock_guard lock(m_refused_mutex);
    if (m_refused_save_complaint.complain())
        report_event(event_config_refused, event_type_warning, service_category,
                     text + unreported(m_refused_save_complaint), 7);
}

bool COrvane3Srv::administrator(const CallerContext& caller) {
    return known(caller) && rights(caller)->administrator;
}

// ---- Sessions and the configuration --------------------------------------------------

HResult COrvane3Srv::GetConfig(const CallerContext& caller, const std::string& ComputerName,
                               int16_t appType, Bytes& config, Bytes& configIcn,
                               Bytes& configIcnBig, int32_t& userID) {
    userID = static_cast<int32_t>(m_clients.register_or_refresh(caller, ComputerName, appType));

    std::string why;
    const auto stored = stored_configuration(&why);
    // Never an empty configuration in place of one that cannot be read: the editor would
    // take it, with the administrator flag set, for the stored one.
    if (!stored || !stored->caller_blob(*stored->rights_of(caller), config, &why)) {
        // Every client asks again and again; the store reports its own cause as well. A
        // database that cannot be reached is reported by the store alone, once for all the
        // calls, naming the database and its server.
        if (m_reachability.usable() && m_unreadable_complaint.complain())
            report_event(event_config_not_readable, event_type_error, service_category,
                         "GetConfig: " + why + unreported(m_unreadable_complaint), 7);
        return S_FALSE;
    }
    m_unreadable_complaint.release();
    m_stored.remember(caller);

    if (read_whole_file(m_options.data_folder + icon_file_name, configIcn) == file_read::failed)
        return S_FALSE;
    if (read_whole_file(m_options.data_folder + big_icon_file_name, configIcnBig) ==
        file_read::failed)
        return S_FALSE;
    return S_OK;
}

bool COrvane3Srv::may_save_configuration(const CallerContext& caller) {
    if (!known(caller))
        return false;
    std::string why;
    if (const auto stored = stored_configuration(&why)) {
        if (stored->rights_of(caller)->administrator)
            return true;
        report_refused_save("SetConfig: " + caller_name(caller) +
                            " is no administrator of the stored configuration; nothing saved");
        return false;
    }
    // Rights come from the stored configuration, so while it cannot be read nobody is an
    // administrator; the local root account may still save a new one, or there would be
    // no way back through the clients.
    if (caller.local && caller.uid == 0) {
        report_event(event_config_saved, event_type_information, service_category,
                     "SetConfig: the stored configuration cannot be read (" + why +
                         "); the local root account saves a new one",
                     7);
        return true;
    }
    report_refused_save("SetConfig: the stored configuration cannot be read (" + why +
                        "), so only the local root account may save one; nothing saved for " +
                        caller_name(caller));
    return false;
}

HResult COrvane3Srv::SetConfig(const CallerContext& caller, const Bytes& config,
                               const Bytes& configIcn, const Bytes& configIcnBig) {
    // Nothing saved is S_FALSE, so the editor never believes its changes are kept.
    if (!may_save_configuration(caller))
        return S_FALSE;
    // Read in full before anything stops: a blob that cannot be read is never saved.
    auto fresh = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(config);
    if (const int rc = fresh->deserialize(blob); rc != config_ok) {
        report_event(event_config_refused, event_type_error, service_category,
                     "SetConfig: the configuration sent by " + caller.userName +
                         " cannot be read: " + config_error_text(rc),
                     7);
        return S_FALSE;
    }

    std::lock_guard save(m_save_mutex);
    if (m_server.program_stopped()) {
        const int result = save_configuration(std::move(fresh), configIcn, configIcnBig);
        // Polling that is wanted but did not start (its configuration did not load) starts
        // with the configuration just saved.
        if (result == 0 && m_server.get_server_state() != 0)
            m_server.request_start(m_options.stop_wait);
        return result == 0 ? S_OK : S_FALSE;
    }

    // The run ends in order before the store is rewritten, and the next run binds the
    // libraries of the new storage and loads the new configuration. The pause leaves the
    // stored ServiceState alone: a service killed meanwhile polls again when it starts. The
    // wait is bounded: it holds up every client.
    if (!m_server.pause_for_save(m_options.stop_wait)) {
        // Rewriting the store under a run that is still going could leave it reading half a
        // configuration: nothing is saved. Polling resumes; the supervisor starts it once the
        // old run has ended, never beside it.
        report_event(event_config_refused, event_type_error, service_category,
                     "SetConfig: the polling program did not stop within " +
                         std::to_string(m_options.stop_wait.count()) +
                         " ms; the configuration was not saved",
                     7);
        m_server.resume_after_save(std::chrono::milliseconds::zero());
        return S_FALSE;
    }
    const int result = save_configuration(std::move(fresh), configIcn, configIcnBig);
    m_server.resume_after_save(std::chrono::milliseconds::max());
    return result == 0 ? S_OK : S_FALSE;
}

int COrvane3Srv::save_configuration(std::unique_ptr<qlm_snmp_config> fresh, const Bytes& configIcn,
                                    const Bytes& configIcnBig) {
    std::string why;
    // The change log's previous configuration is the stored one the calls keep, when it is
    // still what the store holds; read from the store only when it is not.
    std::shared_ptr<kept_configuration> kept_previous = m_stored.get(&why);
    std::unique_ptr<qlm_snmp_config> loaded_previous;
    if (!kept_previous)
        loaded_previous = m_store.load(&why);
    const qlm_snmp_config* previous =
        kept_previous ? &kept_previous->config() : loaded_previous.get();
    if (!previous) {
        // An unreadable old configuration does not stop the save; the change log then
        // records everything as new.
        report_event(event_config_not_readable, event_type_warning, service_category,
                     "SetConfig: the previous configuration: " + why, 7);
    }
    const uint32_t storage_flag = fresh->sql_storage() != 0 ? 1 : 0;
    dllfSaveConfig_ptr save = m_store.save_export(storage_flag, &why);
    if (!save)
        return 1;
    std::shared_ptr<kept_configuration> saved;
    {
        // Other callers wait for the write alone, and only those that find the store
        // changing meanwhile; everything else of the save is done beside them.
        auto writing = m_stored.begin_save();
        if (const int32_t rc = save(fresh.get()); rc != 0) {
            // Whatever the store left, the next query reads it again.
            m_stored.forget();
            report_event(event_config_refused, event_type_error, service_category,
                         "SetConfig: the configuration was not saved (" + std::to_string(rc) + ")",
                         7);
            return 1;
        }
        // Only a save that took place is logged; secrets appear as "***".
        fresh->log_changes(previous, m_options.data_folder + change_log_file_name);
        try {
            ov::platform::Settings settings(m_options.settings_path);
            set_storage_type(settings, storage_flag);
        } catch (const ov::Error& e) {
            m_stored.forget();
            report_event(event_config_refused, event_type_error, service_category,
                         std::string("SetConfig: ") + e.what(), 7);
            return 1;
        }
        // The saved configuration is the stored one: kept for the next calls now.
        saved = m_stored.saved(std::move(fresh));
        if (!write_whole_file(m_options.data_folder + icon_file_name, configIcn) ||
            !write_whole_file(m_options.data_folder + big_icon_file_name, configIcnBig))
            return 1;
    }
    kept_previous.reset();
    loaded_previous.reset();
    // The next binding follows the new storage; an idle engine lets go of the old
    // configuration so that the next run loads the new one.
    if (m_server.program_stopped()) {
        std::lock_guard engine(m_engine_mutex);
        if (auto bound = m_server.loader().bindings())
            bound->UnPrepare();
        m_server.loader().forget();
    }
    // Written for its administrators and cut for the callers remembered, so their first
    // GetConfig after the save need not; the database store is read again first.
    m_stored.prepare_copies(saved ? saved : stored_configuration());
    return 0;
}

HResult COrvane3Srv::GetServerState(const CallerContext& caller, uint8_t& pVal) {
    pVal = 0;
    if (known(caller))
        pVal = static_cast<uint8_t>(m_server.get_server_state());
    return S_OK;
}

HResult COrvane3Srv::Start(const CallerContext& caller) {
    if (administrator(caller))
        m_server.request_start();
    return S_OK;
}

HResult COrvane3Srv::Stop(const CallerContext& caller) {
    if (administrator(caller))
        m_server.request_stop();
    return S_OK;
}

HResult COrvane3Srv::setClientInfo(const CallerContext& caller, const std::string&,
                                   const std::string&, const std::string&) {
    known(caller);
    return S_OK;
}

HResult COrvane3Srv::getActiveUsers(const CallerContext& caller, int16_t& userCount,
                                    Bytes& userList) {
    if (!administrator(caller))
        return S_OK;
    const auto sessions = m_clients.size();
    userList = m_clients.user_list();
    userCount = static_cast<int16_t>(sessions);
    return S_OK;
}

HResult COrvane3Srv::DisconnectUser(const CallerContext& caller, int32_t userID) {
    if (!administrator(caller))
        return S_OK;
    // Every connection of the program goes; the session goes at the final release of the
    // last of them, not here.
    if (m_disconnect)
        for (const uint32_t connection : m_clients.connections_of(static_cast<uint32_t>(userID)))
            m_disconnect(connection);
    return S_OK;
}

HResult COrvane3Srv::getUserID(const CallerContext& caller, int32_t& userID) {
    userID = static_cast<int32_t>(m_clients.check_caller(caller.connectionId));
    return S_OK;
}

HResult COrvane3Srv::getConfigChangeLog(const CallerContext& caller, Bytes& logData) {
    if (!administrator(caller))
        return S_OK;
    read_whole_file(m_options.data_folder + change_log_file_name, logData);
    return S_OK;
}

// ---- Queries -------------------------------------------------------------------------

HResult COrvane3Srv::getDataTable(const CallerContext& caller, int32_t userID, double startTime,
                                  double stopTime, int16_t intervalType, int32_t interval,
                                  int16_t measureCount, const Bytes& measureArray,
                                  Bytes& dataArray) {
    if (!known(caller, userID))
        return S_OK;
    if (!std::isfinite(startTime) || !std::isfinite(stopTime) || stopTime < startTime)
        return S_FALSE;
    if (intervalType < 0 || intervalType > max_interval_type || interval < 1 || measureCount < 0 ||
        measureArray.size() != static_cast<size_t>(measureCount) * rpc::kMeasurePairSize)
        return S_FALSE;
    const auto count = static_cast<size_t>(measureCount);
    // The whole answer is known from the window, the grid and the pairs: a window whose
    // table could not be sent is shortened from its start before anything is read, so the
    // newest rows come back; the caller sees the shortening in the first row's time.
    const double readStart = newest_rows_start(startTime, stopTime, intervalType, interval, count);
    const std::shared_ptr<const caller_rights> allowed = viewing_rights(caller);
    if (!allowed || !store_usable())
        return S_FALSE;

    // The read runs on the caller's own thread (runsApart) and holds no lock: a database
    // that hangs holds up this call alone, for the read's own bound.
    dllfGetDataReader_ptr make = nullptr;
    if (auto bound = m_server.loader().bindings())
        make = bound->dllfGetDataReader;
    if (!make)
        make = m_store.data_reader_export();
    if (!make)
        return S_OK;
    std::unique_ptr<CQLMCommonDataReader> reader(make());
    if (!reader)
        return S_OK;
    reader->SetPeriod(readStart, stopTime, intervalType, static_cast<double>(interval));
    // A pair asked for twice is read once; each of its columns in the answer is a copy.
    std::set<std::pair<int32_t, int32_t>> added;
    for (size_t i = 0; i < count; ++i) {
        const auto [device, measure] = measure_at(measureArray, i);
        if (allowed->may_see(device, measure) && added.emplace(device, measure).second)
            reader->AddMeasure(device, measure);
    }
    // A store that cannot be read (a database away) is no empty store: the caller is told.
    const int32_t read = reader->Read();
    note_read(read);
    if (read < 0)
        return S_FALSE;
    const int32_t counted = reader->GetCount();
    const size_t counted_rows = counted > 0 ? static_cast<size_t>(counted) : 0;
    // A reader whose grid is longer than the window's keeps its newest rows within the bound.
    const size_t rows =
        std::min(counted_rows, max_data_table_bytes / ((count + 1) * sizeof(double)));
    const size_t skipped = counted_rows - rows;
    const double* times = reader->GetTimes();

    Bytes out;
    out.reserve(rows * (count + 1) * sizeof(double));
    for (size_t r = 0; r < rows; ++r)
        put_double(out, times ? times[skipped + r] : missing_value);
    for (size_t i = 0; i < count; ++i) {
        const auto [device, measure] = measure_at(measureArray, i);
        const double* values = nullptr;
        if (allowed->may_see(device, measure)) {
            const int32_t column = reader->FindColumn(device, measure);
            if (column >= 0)
                values = reader->GetValues(column);
        }
        for (size_t r = 0; r < rows; ++r)
            put_double(out, values ? values[skipped + r] : missing_value);
    }
    dataArray = std::move(out);
    return S_OK;
}

HResult COrvane3Srv::getCurrentMeasureValues(const CallerContext& caller, int32_t userID,
                                             int16_t measureCount, const Bytes& measureArray,
                                             Bytes& dataArray) {
    if (!known(caller, userID))
        return S_OK;
    if (measureCount < 0 ||
        measureArray.size() != static_cast<size_t>(measureCount) * rpc::kMeasurePairSize)
        return S_OK;
    const std::shared_ptr<const caller_rights> allowed = viewing_rights(caller);
    if (!allowed)
        return S_FALSE;
    // Values come from the engine's last published snapshot, never from its live objects.
    auto bound = m_server.loader().bindings();
    Bytes out;
    for (size_t i = 0; i < static_cast<size_t>(measureCount); ++i) {
        const auto [device, measure] = measure_at(measureArray, i);
        double value = missing_value;
        if (bound && bound->getDeviceMeasureDoubleData && allowed->may_see(device, measure))
            value = bound->getDeviceMeasureDoubleData(device, measure);
        put_double(out, value);
    }
    dataArray = std::move(out);
    return S_OK;
}

HResult COrvane3Srv::getCurrentMeasureData(const CallerContext& caller, int32_t userID,
                                           double& data, int16_t deviceID, int16_t measureID) {
    if (!known(caller, userID))
        return S_OK;
    auto bound = m_server.loader().bindings();
    if (!bound || !bound->getDeviceMeasureDoubleData)
        return S_OK;
    const std::shared_ptr<const caller_rights> allowed = viewing_rights(caller);
    if (!allowed)
        return S_FALSE;
    data = allowed->may_see(deviceID, measureID)
               ? bound->getDeviceMeasureDoubleData(deviceID, measureID)
               : missing_value;
    return S_OK;
}

HResult COrvane3Srv::getAlarmList(const CallerContext& caller, int32_t userID, int32_t& recordCount,
                                  Bytes& alarmRecords) {
    if (!known(caller, userID))
        return S_OK;
    const std::shared_ptr<const caller_rights> allowed = viewing_rights(caller);
    if (!allowed || !store_usable())
        return S_FALSE;
    dllfGetDataAlarmReader_ptr make = nullptr;
    if (auto bound = m_server.loader().bindings())
        make = bound->dllfGetDataAlarmReader;
    if (!make)
        make = m_store.alarm_reader_export();
    if (!make)
        return S_OK;
    std::unique_ptr<CQLMSNMPAlarmCommonReader> reader(make());
    if (!reader)
        return S_OK;
    const int32_t read = reader->Read();
    note_read(read);
    if (read < 0)
        return S_FALSE;
    // The newest records come last; the answer keeps the newest that fit, in list order.
    const size_t limit = static_cast<size_t>(alarm_list_limit(m_options.settings_path));
    std::vector<const qlm_snmp_alarm_list_record*> newest;
    int32_t visible = 0;
    for (int32_t i = reader->GetCount() - 1; i >= 0; --i) {
        const qlm_snmp_alarm_list_record* record = reader->GetRecord(i);
        if (!record || !alarm_visible(*record, *allowed))
            continue;
        ++visible;
        if (newest.size() < limit)
            newest.push_back(record);
    }
    Bytes out;
    out.reserve(newest.size() * rpc::kAlarmListRecordSize);
    for (auto it = newest.rbegin(); it != newest.rend(); ++it)
        out.insert(out.end(), (*it)->bytes().begin(), (*it)->bytes().end());
    const bool cut = newest.size() < static_cast<size_t>(visible);
    if (cut && !m_alarm_cut_reported.exchange(true)) {
        report_event(event_alarm_list_cut, event_type_warning, service_category,
                     "getAlarmList: the alarm history holds " + std::to_string(visible) +
                         " records; only the newest " + std::to_string(newest.size()) +
                         " are sent (setting " + alarm_list_limit_setting + ")",
                     0);
    }
    if (!cut)
        m_alarm_cut_reported = false;
    recordCount = visible;
    alarmRecords = std::move(out);
    return S_OK;
}

HResult COrvane3Srv::getActiveAlarmList(const CallerContext& caller, int32_t userID,
                                        int32_t& recordCount, Bytes& alarmRecords) {
    if (!known(caller, userID))
        return S_OK;
    auto bound = m_server.loader().bindings();
    if (!bound || !bound->getCurrentAlarmRecordCount || !bound->getCurrentAlarmRecord)
        return S_OK;
    const std::shared_ptr<const caller_rights> allowed = viewing_rights(caller);
    if (!allowed)
        return S_FALSE;
    Bytes out;
    int32_t kept = 0;
    const int32_t count = bound->getCurrentAlarmRecordCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::unique_ptr<qlm_snmp_alarm_list_record> record(bound->getCurrentAlarmRecord(i));
        if (append_visible(record.get(), *allowed, out))
            ++kept;
    }
    recordCount = kept;
    alarmRecords = std::move(out);
    return S_OK;
}

HResult COrvane3Srv::getDataTableNext(const CallerContext&, const Bytes&, int32_t, int32_t) {
    return S_OK;
}

HResult COrvane3Srv::getDataArray(const CallerContext&, double, double, int16_t, int32_t, int16_t,
                                  const Bytes&, int32_t&) {
    return S_OK;
}

// ---- Detection -----------------------------------------------------------------------

HResult COrvane3Srv::GetDeviceTypeIDbyHost(const CallerContext& caller, int32_t userID,
                                           const std::string& host, const std::string& community,
                                           int16_t& deviceTypeID, int16_t& result) {
    if (!known(caller, userID) || !rights(caller)->administrator)
        return S_OK;
    deviceTypeID = -1;
    result = 0;
    std::lock_guard engine(m_engine_mutex);
    auto bound =
        m_server.loader().load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm);
    if (!bound || !bound->getMainConfig || !bound->testDevice)
        return S_OK;
    bound->prepare_engine(&server_object::raiseAlarm, &server_object::releaseAlarm);
    // For a device that gave no answer `result` carries the UDP port it was asked on (its 16
    // bits; 0 when none was asked), so the editor's message names the port really used,
    // whatever the address and the SnmpAgentPort setting say; otherwise it stays 0.
    if (bound->testDeviceOnPort) {
        uint16_t port = 0;
        const int32_t found =
            bound->testDeviceOnPort(bound->getMainConfig(), host.c_str(), community.c_str(), &port);
        deviceTypeID = static_cast<int16_t>(found);
        if (found == testDevice_no_answer)
            result = static_cast<int16_t>(port);
        return S_OK;
    }
    deviceTypeID = static_cast<int16_t>(
        bound->testDevice(bound->getMainConfig(), host.c_str(), community.c_str()));
    return S_OK;
}

HResult COrvane3Srv::defineDeviceMeasureAndTrap(const CallerContext& caller, int32_t userID,
                                                const std::string& host,
                                                const std::string& community, int16_t deviceTypeID,
                                                uint32_t& lastSequence, Bytes& deviceData,
                                                int16_t& result) {
    if (!known(caller, userID) || !rights(caller)->administrator)
        return S_OK;
    result = -1;
    std::lock_guard engine(m_engine_mutex);
    auto bound =
        m_server.loader().load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm);
    if (!bound || !bound->getMainConfig || !bound->defineDeviceMeasureAndTrap)
        return S_OK;
    bound->prepare_engine(&server_object::raiseAlarm, &server_object::releaseAlarm);
    if (!bound->getMainConfig())
        return S_OK;
    // New items take ids that follow the client's configuration. The engine reads and
    // advances this counter under its own locks: its running configuration may be taken
    // down by the program thread at any moment, so this thread never touches it.
    qlm_snmp_config id_counter;
    id_counter.set_next_id(static_cast<int32_t>(lastSequence));
    qlm_snmp_device* made = nullptr;
    const int32_t rc = bound->defineDeviceMeasureAndTrap(&id_counter, host.c_str(),
                                                         community.c_str(), &made, deviceTypeID);
    std::unique_ptr<qlm_snmp_device> device(made);
    result = static_cast<int16_t>(rc);
    if (rc < 0 || !device)
        return S_OK;
    lastSequence = static_cast<uint32_t>(id_counter.next_id());
    config_blob blob(static_cast<size_t>(device->measure_count() + device->trap_count() + 1) *
                     2048);
    if (device->serialize(blob) == config_ok)
        deviceData = blob.written();
    return S_OK;
}

// ---- Tests of notifications and storage ----------------------------------------------

HResult COrvane3Srv::testAlarm(const CallerContext& caller, const Bytes& config, uint8_t isMail,
                               uint8_t isExec, uint8_t isICQ, uint8_t isSMS, uint8_t isSound,
                               uint8_t isCall, int16_t alarmID, int16_t& alarmResultSource,
                               int16_t& resultCode, std::string& resultString) {
    if (!administrator(caller))
        return S_OK;
    const TestChannels channels{isMail != 0, isExec != 0,  isICQ != 0,
                                isSMS != 0,  isSound != 0, isCall != 0};
    const AlarmTestResult result =
        AlarmTest(*m_server.notifier(), m_server.config_mutex()).run(config, channels, alarmID);
    if (result.source_set)
        alarmResultSource = result.source;
    if (result.code_set)
        resultCode = result.code;
    resultString = result.text;
    return S_OK;
}

HResult COrvane3Srv::testStorage(const CallerContext& caller, const std::string& hostName,
                                 const std::string& dataBaseName, int16_t isWindowsAccount,
                                 const std::string& userName, const std::string& password,
                                 int32_t& resultCode, std::string& resultText) {
    if (!administrator(caller))
        return S_OK;
    StorageTestResult result =
        StorageTest(m_server.loader().folder())
            .run(hostName, dataBaseName, isWindowsAccount != 0, userName, password);
    resultCode = result.code;
    resultText = std::move(result.text);
    return S_OK;
}

}  // namespace ov::service
