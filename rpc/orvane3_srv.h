#pragma once
// The interface through which the configuration editor and the viewer reach the monitoring
// service. The service implements IOrvane3Srv; the transport decodes each request, runs it
// on its executor thread and sends the reply. The client side is Orvane3Client.
//
// Every method answers S_OK or S_FALSE; results travel in the out-arguments (references).
// The transport starts every out-argument at zero or empty, so an out-argument a method
// leaves alone reaches the client as zero or empty; an in/out argument (lastSequence)
// arrives holding the caller's value.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rpc/wire.h"

namespace ov::rpc {

// Dispatch ids: the methods' order in the interface, as both sides know them.
enum class DispatchId : uint32_t {
    GetConfig = 1,
    SetConfig = 2,
    GetServerState = 3,
    Start = 4,
    Stop = 5,
    GetDeviceTypeIDbyHost = 6,
    defineDeviceMeasureAndTrap = 7,
    getDataTable = 8,
    getAlarmList = 9,
    getDataTableNext = 10,
    getDataArray = 11,
    getCurrentMeasureData = 12,
    getActiveAlarmList = 13,
    testAlarm = 14,
    testStorage = 15,
    getCurrentMeasureValues = 16,
    setClientInfo = 17,
    getActiveUsers = 18,
    DisconnectUser = 19,
    getUserID = 20,
    getConfigChangeLog = 21,
};
inline constexpr uint32_t kFirstDispatchId = 1;
inline constexpr uint32_t kLastDispatchId = 21;

// The method's name for messages; "unknown" outside 1..21.
const char* methodName(uint32_t dispatchId);

// Who made a call: fixed when the connection was accepted (local callers) or logged in
// (remote callers), the same for every call of the connection.
struct CallerContext {
    // The connection's random non-zero id; GetConfig hands it out as the client's userID.
    uint32_t connectionId = 0;
    uid_t uid = 0;
    // The primary group first, then the others, each once.
    std::vector<gid_t> gids;
    // The account name; empty when the local account has none.
    std::string userName;
    // Local callers: this machine's host name; remote callers: the peer's numeric address.
    std::string host;
    bool local = true;

    // The userID a client sees for this connection when it opens a session.
    int32_t userID() const { return static_cast<int32_t>(connectionId); }
    bool isMemberOf(gid_t gid) const;
};

// Implemented by the service. Calls arrive one after another on the transport's executor
// thread ("rpc"), except those the service runs apart (runsApart); an exception thrown by a
// method is reported and answered with S_FALSE.
class IOrvane3Srv {
  public:
    virtual ~IOrvane3Srv();

    // True for a call the transport runs on its caller's own connection thread, beside the
    // executor, instead of in turn with the other calls: one that may wait long (for a
    // database, or a save) and that the service has made safe to run beside every other.
    // None by default. Any thread.
    virtual bool runsApart(DispatchId id) const;

    virtual HResult GetConfig(const CallerContext& caller, const std::string& ComputerName,
                              int16_t appType, Bytes& config, Bytes& configIcn, Bytes& configIcnBig,
                              int32_t& userID) = 0;
    virtual HResult SetConfig(const CallerContext& caller, const Bytes& config,
                              const Bytes& configIcn, const Bytes& configIcnBig) = 0;
    virtual HResult GetServerState(const CallerContext& caller, uint8_t& pVal) = 0;
    virtual HResult Start(const CallerContext& caller) = 0;
    virtual HResult Stop(const CallerContext& caller) = 0;
    virtual HResult GetDeviceTypeIDbyHost(const CallerContext& caller, int32_t userID,
                                          const std::string& host, const std::string& community,
                                          int16_t& deviceTypeID, int16_t& result) = 0;
    virtual HResult defineDeviceMeasureAndTrap(const CallerContext& caller, int32_t userID,
                                               const std::string& host,
                                               const std::string& community, int16_t deviceTypeID,
                                               uint32_t& lastSequence, Bytes& deviceData,
                                               int16_t& result) = 0;
    virtual HResult getDataTable(const CallerContext& caller, int32_t userID, double startTime,
                                 double stopTime, int16_t intervalType, int32_t interval,
                                 int16_t measureCount, const Bytes& measureArray,
                                 Bytes& dataArray) = 0;
    virtual HResult getAlarmList(const CallerContext& caller, int32_t userID, int32_t& recordCount,
                                 Bytes& alarmRecords) = 0;
    virtual HResult getDataTableNext(const CallerContext& caller, const Bytes& dataArray,
                                     int32_t Start, int32_t maxSize) = 0;
    virtual HResult getDataArray(const CallerContext& caller, double startTime, double stopTime,
                                 int16_t intervalType, int32_t interval, int16_t measureCount,
                                 const Bytes& measureArray, int32_t& sizeInByte) = 0;
    virtual HResult getCurrentMeasureData(const CallerContext& caller, int32_t userID, double& data,
                                          int16_t deviceID, int16_t measureID) = 0;
    virtual HResult getActiveAlarmList(const CallerContext& caller, int32_t userID,
                                       int32_t& recordCount, Bytes& alarmRecords) = 0;
    virtual HResult testAlarm(const CallerContext& caller, const Bytes& config, uint8_t isMail,
                              uint8_t isExec, uint8_t isICQ, uint8_t isSMS, uint8_t isSound,
                              uint8_t isCall, int16_t alarmID, int16_t& alarmResultSource,
                              int16_t& resultCode, std::string& resultString) = 0;
    virtual HResult testStorage(const CallerContext& caller, const std::string& hostName,
                                const std::string& dataBaseName, int16_t isWindowsAccount,
                                const std::string& userName, const std::string& password,
                                int32_t& resultCode, std::string& resultText) = 0;
    virtual HResult getCurrentMeasureValues(const CallerContext& caller, int32_t userID,
                                            int16_t measureCount, const Bytes& measureArray,
                                            Bytes& dataArray) = 0;
    virtual HResult setClientInfo(const CallerContext& caller, const std::string& ComputerName,
                                  const std::string& userName, const std::string& params) = 0;
    virtual HResult getActiveUsers(const CallerContext& caller, int16_t& userCount,
                                   Bytes& userList) = 0;
    virtual HResult DisconnectUser(const CallerContext& caller, int32_t userID) = 0;
    virtual HResult getUserID(const CallerContext& caller, int32_t& userID) = 0;
    virtual HResult getConfigChangeLog(const CallerContext& caller, Bytes& logData) = 0;
};

// The Unix socket's file in the data folder when no path is set.
inline constexpr const char* kSocketFileName = "orvane3.sock";

// Sizes of the arrays whose counts travel beside them.
inline constexpr size_t kMeasurePairSize = 8;         // int32 device id, int32 measure id
inline constexpr size_t kAlarmListRecordSize = 1120;  // one qlm_snmp_alarm_list_record

}  // namespace ov::rpc
