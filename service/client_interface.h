#pragma once
// COrvane3Srv: the service's side of IOrvane3Srv. The calls run on the transport's one
// executor thread, except those that may wait long, which run apart on their caller's own
// connection thread (runsApart): a configuration save and the reads of the stored data and
// alarms, so that a database that hangs or a large save holds up only its own caller. A
// client becomes known by its first GetConfig; a checked call from a connection without a
// session, or naming another connection's id, does nothing. Rights are checked here,
// whatever the client shows: only an administrator (a member of an access entry with the
// admin flag in the stored configuration, or anyone when there are no entries) may save the
// configuration, start and stop polling, detect devices, test notifications and storage,
// list and disconnect clients and read the change log; data, current-value and alarm
// queries answer only for the measures the caller may see.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/complaint.h"
#include "rpc/orvane3_srv.h"
#include "service/caller_access.h"
#include "service/client_sessions.h"
#include "service/config_store.h"
#include "service/store_reachability.h"
#include "service/stored_config_cache.h"

namespace ov::service {

class server_object;

// Event ids of the client calls (category 4).
inline constexpr uint32_t event_config_not_readable = 0xC0000111;
inline constexpr uint32_t event_config_refused = 0xC0000112;
inline constexpr uint32_t event_config_saved = 0x40000112;
// getAlarmList answered only the newest records (reported once until a list fits again).
inline constexpr uint32_t event_alarm_list_cut = 0x80000113;

// The icon lists of the editor, kept beside the configuration.
inline constexpr const char* icon_file_name = "Orvane.icn";
inline constexpr const char* big_icon_file_name = "Orvane.Bcn";

// Limits of one data table answer.
inline constexpr int16_t max_interval_type = 6;
inline constexpr size_t max_data_table_bytes = size_t{32} << 20;

// The most records one getAlarmList answer holds: the setting AlarmListMaxRecords, never
// more than fit well inside the transport's frame bound (a list past it would not reach the
// client at all).
inline constexpr const char* alarm_list_limit_setting = "AlarmListMaxRecords";
inline constexpr int64_t default_alarm_list_limit = 50000;
int64_t alarm_list_limit(const std::string& settings_path);

struct ClientInterfaceOptions {
    // Where the configuration's icon files and the change log lie, ending with "/".
    std::string data_folder;
    // The settings file (StorageType).
    std::string settings_path;
    // How long a configuration save waits for a running program to stop before it gives up
    // without saving.
    std::chrono::milliseconds stop_wait{15000};
    // Monotonic time of the spacing of repeated reports; the steady clock when empty.
    ov::platform::Complaint::Clock clock{};
    // The file store's configuration is read and written for its callers ahead of the first
    // call after a start or a change (stored_config_cache). Tests that change the files
    // under the service and look at what the next call reads turn it off.
    bool prepare_ahead = true;
};

class COrvane3Srv : public rpc::IOrvane3Srv {
  public:
    // Closes another client's connection (RpcServer::disconnect); false when none.
    using Disconnect = std::function<bool(uint32_t connection_id)>;

    COrvane3Srv(server_object& server, ClientInterfaceOptions options);

    // Set once the transport exists, before it starts.
    void set_disconnect(Disconnect disconnect) { m_disconnect = std::move(disconnect); }
    // The transport's final release of a connection.
    void final_release(uint32_t connection_id) { m_clients.remove_connection(connection_id); }

    client_list& clients() { return m_clients; }

    // The files of the stored configuration changed and the next call that needs it looks
    // at them: the calls learn of a change made under the service a moment after the
    // kernel tells, not within the system call that made it. Any thread.
    bool stored_change_pending() const { return m_stored.change_pending(); }

    // Whether the caller is a member of an access entry with the admin flag in the stored
    // configuration as the client calls last read it (false before they read one). The
    // transport keeps a reserve of its request memory for these and root. Any thread.
    bool named_administrator(const rpc::CallerContext& caller) const;

    // SetConfig, getDataTable and getAlarmList.
    bool runsApart(rpc::DispatchId id) const override;

    rpc::HResult GetConfig(const rpc::CallerContext& caller, const std::string& ComputerName,
                           int16_t appType, rpc::Bytes& config, rpc::Bytes& configIcn,
                           rpc::Bytes& configIcnBig, int32_t& userID) override;
    rpc::HResult SetConfig(const rpc::CallerContext& caller, const rpc::Bytes& config,
                           const rpc::Bytes& configIcn, const rpc::Bytes& configIcnBig) override;
    rpc::HResult GetServerState(const rpc::CallerContext& caller, uint8_t& pVal) override;
    rpc::HResult Start(const rpc::CallerContext& caller) override;
    rpc::HResult Stop(const rpc::CallerContext& caller) override;
    rpc::HResult GetDeviceTypeIDbyHost(const rpc::CallerContext& caller, int32_t userID,
                                       const std::string& host, const std::string& community,
                                       int16_t& deviceTypeID, int16_t& result) override;
    rpc::HResult defineDeviceMeasureAndTrap(const rpc::CallerContext& caller, int32_t userID,
                                            const std::string& host, const std::string& community,
                                            int16_t deviceTypeID, uint32_t& lastSequence,
                                            rpc::Bytes& deviceData, int16_t& result) override;
    // getDataTable and getAlarmList answer S_FALSE, their outputs untouched, when the store
    // cannot be read (a database away), so a client never takes that for an empty store;
    // at once while the database is known to be unreachable (store_reachability).
    // The data, current-value and alarm queries answer S_FALSE as well when the caller's
    // rights cannot be decided: no configuration readable now nor any run started with one.
    rpc::HResult getDataTable(const rpc::CallerContext& caller, int32_t userID, double startTime,
                              double stopTime, int16_t intervalType, int32_t interval,
                              int16_t measureCount, const rpc::Bytes& measureArray,
                              rpc::Bytes& dataArray) override;
    // A longer history than alarm_list_limit answers its newest records only; recordCount
    // then counts every record the caller may see, more than alarmRecords holds, so the
    // client can say that the list was cut.
    rpc::HResult getAlarmList(const rpc::CallerContext& caller, int32_t userID,
                              int32_t& recordCount, rpc::Bytes& alarmRecords) override;
    rpc::HResult getDataTableNext(const rpc::CallerContext& caller, const rpc::Bytes& dataArray,
                                  int32_t Start, int32_t maxSize) override;
    rpc::HResult getDataArray(const rpc::CallerContext& caller, double startTime, double stopTime,
                              int16_t intervalType, int32_t interval, int16_t measureCount,
                              const rpc::Bytes& measureArray, int32_t& sizeInByte) override;
    rpc::HResult getCurrentMeasureData(const rpc::CallerContext& caller, int32_t userID,
                                       double& data, int16_t deviceID, int16_t measureID) override;
    rpc::HResult getActiveAlarmList(const rpc::CallerContext& caller, int32_t userID,
                                    int32_t& recordCount, rpc::Bytes& alarmRecords) override;
    rpc::HResult testAlarm(const rpc::CallerContext& caller, const rpc::Bytes& config,
                           uint8_t isMail, uint8_t isExec, uint8_t isICQ, uint8_t isSMS,
                           uint8_t isSound, uint8_t isCall, int16_t alarmID,
                           int16_t& alarmResultSource, int16_t& resultCode,
                           std::string& resultString) override;
    rpc::HResult testStorage(const rpc::CallerContext& caller, const std::string& hostName,
                             const std::string& dataBaseName, int16_t isWindowsAccount,
                             const std::string& userName, const std::string& password,
                             int32_t& resultCode, std::string& resultText) override;
    rpc::HResult getCurrentMeasureValues(const rpc::CallerContext& caller, int32_t userID,
                                         int16_t measureCount, const rpc::Bytes& measureArray,
                                         rpc::Bytes& dataArray) override;
    rpc::HResult setClientInfo(const rpc::CallerContext& caller, const std::string& ComputerName,
                               const std::string& userName, const std::string& params) override;
    rpc::HResult getActiveUsers(const rpc::CallerContext& caller, int16_t& userCount,
                                rpc::Bytes& userList) override;
    rpc::HResult DisconnectUser(const rpc::CallerContext& caller, int32_t userID) override;
    rpc::HResult getUserID(const rpc::CallerContext& caller, int32_t& userID) override;
    rpc::HResult getConfigChangeLog(const rpc::CallerContext& caller, rpc::Bytes& logData) override;

  private:
    // The connection has a session (its last activity becomes now).
    bool known(const rpc::CallerContext& caller);
    // The userID argument names the caller's own connection, which has a session.
    bool known(const rpc::CallerContext& caller, int32_t userID);
    // A known caller who is an administrator now.
    bool administrator(const rpc::CallerContext& caller);
    // A known caller who may save a configuration now: an administrator of the stored
    // configuration, or the local root account while the stored one cannot be read. A
    // refusal is reported.
    bool may_save_configuration(const rpc::CallerContext& caller);
    // The caller's rights under the stored configuration; none when it cannot be read. The
    // administrator's methods take theirs from here only: a configuration that can no longer
    // be read grants no administration.
    std::shared_ptr<const caller_rights> rights(const rpc::CallerContext& caller);
    // The caller's rights over the measures and alarms a query answers with: under the
    // stored configuration, or, while that cannot be read (a database away), under the one
    // polling started with. Nothing when neither was ever loaded; the query then answers
    // S_FALSE, as no rights at all would hide every value and alarm and read as "nothing
    // there".
    std::shared_ptr<const caller_rights> viewing_rights(const rpc::CallerContext& caller);
    // The stored configuration (m_stored.get), noting the SIDs of its administrators for
    // named_administrator.
    std::shared_ptr<kept_configuration> stored_configuration(std::string* why = nullptr);
    // Reports a refused save, the same refusal again only as a count after a while.
    void report_refused_save(const std::string& text);
    // 0 saved, 1 not saved. Under m_save_mutex.
    int save_configuration(std::unique_ptr<qlm_snmp_config> fresh, const rpc::Bytes& configIcn,
                           const rpc::Bytes& configIcnBig);
    // Whether the stored data may be read now: false while the database cannot be reached.
    bool store_usable() { return m_reachability.usable(); }
    // What a read of the stored data told of the database.
    void note_read(int32_t result);
    // Tries the database once, off the executor thread: an empty data read, which only
    // connects. True when it answered.
    bool store_answers() const;

    server_object& m_server;
    const ClientInterfaceOptions m_options;
    config_store m_store;
    store_reachability m_reachability;
    stored_config_cache m_stored;
    client_list m_clients;
    Disconnect m_disconnect;
    // Reports a client can make repeat at will: each is written the first time, then as a
    // count.
    ov::platform::Complaint m_unreadable_complaint;  // GetConfig (executor), stored one unreadable
    std::mutex m_refused_mutex;
    ov::platform::Complaint m_refused_save_complaint;  // guarded by m_refused_mutex
    std::atomic<bool> m_alarm_cut_reported{false};
    // Saves one at a time; held by SetConfig from its stop of the program to its restart.
    std::mutex m_save_mutex;
    // The engine as the detection calls bind and use it, and as a save lets an idle one go:
    // a save runs apart, so it waits for a detection under way and the other way round.
    std::mutex m_engine_mutex;
    mutable std::mutex m_admins_mutex;
    // The load whose administrators m_admin_sids holds (kept_configuration::serial).
    uint64_t m_admins_serial = 0;           // guarded by m_admins_mutex
    std::vector<std::string> m_admin_sids;  // guarded by m_admins_mutex
};

}  // namespace ov::service
