#pragma once
// What the desktop programs see of the monitoring service: its 21 calls, each answering S_OK,
// S_FALSE, or kCallFailed when the call never got an answer (no connection, a lost
// connection, a reply that could not be read). The programs run over Orvane3Client through
// RpcServiceClient; the tests and the screenshot programs over FakeServiceClient.
//
// Texts are UTF-8, arrays are bytes as the service sends them. An instance belongs to one
// thread at a time: the GUI thread owns the document's client, and every worker opens its own.
// The one exception is a client's state probe, made for a watch on another thread.
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rpc/failure.h"
#include "rpc/orvane3_srv.h"

namespace ov::gui {

using ov::rpc::Bytes;
using ov::rpc::HResult;
using ov::rpc::S_FALSE;
using ov::rpc::S_OK;

// The answer of a call that did not reach the service or whose reply was lost.
inline constexpr HResult kCallFailed = static_cast<HResult>(0x80004005u);

// Why a connection or a call failed, set where it failed (rpc/failure.h).
using ServiceFailure = ov::rpc::Failure;

// A failed connection or call as the programs report it: its kind, which the message
// explains in Russian, and the transport's own text (English, with the system's texts in the
// locale's language), which the message keeps as detail.
// A certificate that differs from the one trusted for the server: what the message needs to
// show, so the user can check the new one and trust it.
struct CertificateChange {
    QString trusted;       // the fingerprint kept in the settings
    QString shown;         // the one the server showed
    QString settingsFile;  // the settings file that keeps the trusted one; "" when not known

    bool operator==(const CertificateChange&) const = default;
};

struct ServiceError {
    ServiceFailure kind = ServiceFailure::other;
    QString detail;
    CertificateChange certificate{};  // for certificateChanged

    bool operator==(const ServiceError&) const = default;
};

// The application types GetConfig is told.
inline constexpr int16_t kAppTypeViewer = 1;
inline constexpr int16_t kAppTypeEditor = 2;

// What a bounded state read over a program's connection came to.
struct ProbedState {
    enum class Outcome {
        answered,     // `hr` and `running` hold the service's answer
        busy,         // a call of the program was under way or came: it went first
        notAnswered,  // the service did not begin its answer within the bound
        failed,       // the connection is closed or broke
    };
    Outcome outcome = Outcome::failed;
    HResult hr = kCallFailed;
    uint8_t running = 0;
    ServiceError error;  // why, for notAnswered and failed
};

// GetServerState over a client's connection for a watch on a thread of its own, so that the
// watch needs no session of its own: it never waits behind the program's call under way nor
// keeps one waiting, gives up after its bound without closing the connection, and keeps the
// connection (not the client) alive while the watch holds it.
class ServiceStateProbe {
  public:
    virtual ~ServiceStateProbe();
    virtual bool isConnected() const = 0;
    virtual ProbedState read(std::chrono::milliseconds bound) = 0;
};

class ServiceClient {
  public:
    virtual ~ServiceClient();

    // The probe of this client's connection; null when it offers none.
    virtual std::shared_ptr<ServiceStateProbe> stateProbe() { return nullptr; }

    // The server as the user named it, for messages ("" is this machine).
    virtual QString serverName() const = 0;
    // False once the connection is lost; every later call answers kCallFailed.
    virtual bool isConnected() const = 0;
    // Why the last call that did not answer S_OK failed: the transport's message when the
    // call did not reach the service, a text saying the service refused it for S_FALSE.
    virtual QString lastError() const = 0;
    // The kind of that failure: the transport's for a call that did not reach the service,
    // serviceRefused for S_FALSE.
    virtual ServiceFailure lastFailure() const = 0;
    // Both together, as the messages take them.
    ServiceError lastServiceError() const { return {lastFailure(), lastError()}; }

    virtual HResult GetConfig(const std::string& ComputerName, int16_t appType, Bytes& config,
                              Bytes& configIcn, Bytes& configIcnBig, int32_t& userID) = 0;
    virtual HResult SetConfig(const Bytes& config, const Bytes& configIcn,
                              const Bytes& configIcnBig) = 0;
    virtual HResult GetServerState(uint8_t& pVal) = 0;
    virtual HResult Start() = 0;
    virtual HResult Stop() = 0;
    virtual HResult GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                          const std::string& community, int16_t& deviceTypeID,
                                          int16_t& result) = 0;
    virtual HResult defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                               const std::string& community, int16_t deviceTypeID,
                                               uint32_t& lastSequence, Bytes& deviceData,
                                               int16_t& result) = 0;
    virtual HResult getDataTable(int32_t userID, double startTime, double stopTime,
                                 int16_t intervalType, int32_t interval, int16_t measureCount,
                                 const Bytes& measureArray, Bytes& dataArray) = 0;
    virtual HResult getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) = 0;
    virtual HResult getDataTableNext(const Bytes& dataArray, int32_t Start, int32_t maxSize) = 0;
    virtual HResult getDataArray(double startTime, double stopTime, int16_t intervalType,
                                 int32_t interval, int16_t measureCount, const Bytes& measureArray,
                                 int32_t& sizeInByte) = 0;
    virtual HResult getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                          int16_t measureID) = 0;
    virtual HResult getActiveAlarmList(int32_t userID, int32_t& recordCount,
                                       Bytes& alarmRecords) = 0;
    virtual HResult testAlarm(const Bytes& config, uint8_t isMail, uint8_t isExec, uint8_t isICQ,
                              uint8_t isSMS, uint8_t isSound, uint8_t isCall, int16_t alarmID,
                              int16_t& alarmResultSource, int16_t& resultCode,
                              std::string& resultString) = 0;
    virtual HResult testStorage(const std::string& hostName, const std::string& dataBaseName,
                                int16_t isWindowsAccount, const std::string& userName,
                                const std::string& password, int32_t& resultCode,
                                std::string& resultText) = 0;
    virtual HResult getCurrentMeasureValues(int32_t userID, int16_t measureCount,
                                            const Bytes& measureArray, Bytes& dataArray) = 0;
    virtual HResult setClientInfo(const std::string& ComputerName, const std::string& userName,
                                  const std::string& params) = 0;
    virtual HResult getActiveUsers(int16_t& userCount, Bytes& userList) = 0;
    virtual HResult DisconnectUser(int32_t userID) = 0;
    virtual HResult getUserID(int32_t& userID) = 0;
    virtual HResult getConfigChangeLog(Bytes& logData) = 0;
};

// True for a user id GetConfig hands out; 0 and -1 mean the program has no session.
constexpr bool isSessionId(int32_t id) {
    return id != 0 && id != -1;
}

// A program's second connection (a load queue's, a detection's) joins the program's session
// `userId` by naming it in a call that asks for nothing: the service lists the program once.
// The service answers an unknown caller with success and nothing, so the connection's session
// is asked for afterwards: the id it now acts under (0: none, the session is gone), or
// nothing when a call failed (the client's lastServiceError says why).
std::optional<int32_t> joinSession(ServiceClient& client, int32_t userId);

}  // namespace ov::gui
