/*
 * Adapts the RPC client to the service-client interface of the desktop programs, turning each
 * call's outcome into an HResult plus a remembered failure kind and message. Every service method
 * forwards its arguments through invoke, which runs the call on the client, records a refusal when
 * the result is not S_OK, and converts a thrown exception into kCallFailed. The state probe is a
 * separate object sharing the same client; it reads the server state within a time bound and
 * reports the outcome in its own result rather than through lastError. Callers read lastError and
 * lastFailure after a call that did not return S_OK.
 */
#include "desktop/common/rpc_service_client.h"

#include <exception>

#include "desktop/common/qt_text.h"
#include "desktop/common/service_messages.h"

namespace ov::gui {

namespace {

// Reports the server state without access to the owning client's last error, so a probe cannot
// overwrite the message of a failed command.
class RpcStateProbe final : public ServiceStateProbe {
  public:
    explicit RpcStateProbe(std::shared_ptr<rpc::Orvane3Client> client)
        : m_client(std::move(client)) {}

    bool isConnected() const override { return m_client->connected(); }

    // Maps each reading outcome onto the probe's own outcome: answered carries the service's hr
    // and running flag, busy carries nothing else, and notAnswered carries a noAnswer error with
    // the transport's reason text. The bound is passed to the client unchanged.
    ProbedState read(std::chrono::milliseconds bound) override {
        ProbedState probed;
        try {
            const rpc::StateReading reading = m_client->readServerStateWithin(bound);
            switch (reading.outcome) {
                case rpc::BoundedRead::answered:
                    probed.outcome = ProbedState::Outcome::answered;
                    probed.hr = reading.hr;
                    probed.running = reading.running;
                    break;
                case rpc::BoundedRead::busy:
                    probed.outcome = ProbedState::Outcome::busy;
                    break;
                case rpc::BoundedRead::notAnswered:
                    probed.outcome = ProbedState::Outcome::notAnswered;
                    probed.error = {ServiceFailure::noAnswer, toQString(reading.why)};
                    break;
            }
        } catch (const std::exception& e) {
            // An exception from the read becomes the failed outcome, with the error classified by
            // serviceErrorOf, so a std::exception does not leave read.
            probed.outcome = ProbedState::Outcome::failed;
            probed.error = serviceErrorOf(e);
        }
        return probed;
    }

  private:
    std::shared_ptr<rpc::Orvane3Client> m_client;
};

}  // namespace

// Takes ownership of the client; the name is returned as is by serverName and is not passed to the
// client, whose own server() text goes into refusal messages.
RpcServiceClient::RpcServiceClient(QString serverName, std::unique_ptr<rpc::Orvane3Client> client)
    : m_serverName(std::move(serverName)), m_client(std::move(client)) {}

RpcServiceClient::~RpcServiceClient() = default;

QString RpcServiceClient::serverName() const {
    return m_serverName;
}

// Asks the client each time rather than caching, so it reflects a connection the transport has
// closed after a failed call.
bool RpcServiceClient::isConnected() const {
    return m_client->connected();
}

// Both values describe the most recent call that failed or was refused; a later successful call
// does not clear them, so check the HResult first.
QString RpcServiceClient::lastError() const {
    return m_lastError;
}

ServiceFailure RpcServiceClient::lastFailure() const {
    return m_lastFailure;
}

// The probe shares ownership of the client, so the client stays alive while the probe is held,
// even after this object is destroyed.
std::shared_ptr<ServiceStateProbe> RpcServiceClient::stateProbe() {
    return std::make_shared<RpcStateProbe>(m_client);
}

// Every service method goes through here, passing its name for the message. The lambda captures
// the method's arguments by reference, so out-parameters are written straight into the caller's
// variables.
template <class Call>
HResult RpcServiceClient::invoke(const char* method, Call&& call) {
    try {
        const HResult hr = call(*m_client);
        // Any result other than S_OK is recorded as serviceRefused and returned unchanged, so the
        // caller sees the service's own code while lastError names the method and the client's
        // server.
        if (hr != S_OK) {
            m_lastFailure = ServiceFailure::serviceRefused;
            m_lastError = toQString("RPC call " + std::string(method) + " to " +
                                    m_client->server() + ": the service refused it (S_FALSE)");
        }
        return hr;
    } catch (const std::exception& e) {
        // The transport closed the connection; its later calls fail at once.
        m_lastFailure = rpc::failureOf(e);
        // failureOf classifies the exception for lastFailure; the caller gets kCallFailed instead
        // of a service result and reads lastFailure to tell what kind of failure it was.
        m_lastError = toQString(e.what());
        return kCallFailed;
    }
}

// Like every wrapper below, this adds nothing but the method name for messages and the failure
// bookkeeping of invoke.
HResult RpcServiceClient::GetConfig(const std::string& ComputerName, int16_t appType, Bytes& config,
                                    Bytes& configIcn, Bytes& configIcnBig, int32_t& userID) {
    return invoke("GetConfig", [&](rpc::Orvane3Client& c) {
        return c.GetConfig(ComputerName, appType, config, configIcn, configIcnBig, userID);
    });
}

HResult RpcServiceClient::SetConfig(const Bytes& config, const Bytes& configIcn,
                                    const Bytes& configIcnBig) {
    return invoke("SetConfig", [&](rpc::Orvane3Client& c) {
        return c.SetConfig(config, configIcn, configIcnBig);
    });
}

HResult RpcServiceClient::GetServerState(uint8_t& pVal) {
    return invoke("GetServerState", [&](rpc::Orvane3Client& c) { return c.GetServerState(pVal); });
}

// Start and Stop return only the service's HResult; a refusal is reported through lastError like
// any other call.
HResult RpcServiceClient::Start() {
    return invoke("Start", [&](rpc::Orvane3Client& c) { return c.Start(); });
}

HResult RpcServiceClient::Stop() {
    return invoke("Stop", [&](rpc::Orvane3Client& c) { return c.Stop(); });
}

HResult RpcServiceClient::GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                                const std::string& community, int16_t& deviceTypeID,
                                                int16_t& result) {
    return invoke("GetDeviceTypeIDbyHost", [&](rpc::Orvane3Client& c) {
        return c.GetDeviceTypeIDbyHost(userID, host, community, deviceTypeID, result);
    });
}

HResult RpcServiceClient::defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                                     const std::string& community,
                                                     int16_t deviceTypeID, uint32_t& lastSequence,
                                                     Bytes& deviceData, int16_t& result) {
    return invoke("defineDeviceMeasureAndTrap", [&](rpc::Orvane3Client& c) {
        return c.defineDeviceMeasureAndTrap(userID, host, community, deviceTypeID, lastSequence,
                                            deviceData, result);
    });
}

HResult RpcServiceClient::getDataTable(int32_t userID, double startTime, double stopTime,
                                       int16_t intervalType, int32_t interval, int16_t measureCount,
                                       const Bytes& measureArray, Bytes& dataArray) {
    return invoke("getDataTable", [&](rpc::Orvane3Client& c) {
        return c.getDataTable(userID, startTime, stopTime, intervalType, interval, measureCount,
                              measureArray, dataArray);
    });
}

// getAlarmList and getActiveAlarmList share a signature; recordCount and alarmRecords are
// out-values written by the client through invoke's lambda.
HResult RpcServiceClient::getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) {
    return invoke("getAlarmList", [&](rpc::Orvane3Client& c) {
        return c.getAlarmList(userID, recordCount, alarmRecords);
    });
}

HResult RpcServiceClient::getDataTableNext(const Bytes& dataArray, int32_t Start, int32_t maxSize) {
    return invoke("getDataTableNext", [&](rpc::Orvane3Client& c) {
        return c.getDataTableNext(dataArray, Start, maxSize);
    });
}

HResult RpcServiceClient::getDataArray(double startTime, double stopTime, int16_t intervalType,
                                       int32_t interval, int16_t measureCount,
                                       const Bytes& measureArray, int32_t& sizeInByte) {
    return invoke("getDataArray", [&](rpc::Orvane3Client& c) {
        return c.getDataArray(startTime, stopTime, intervalType, interval, measureCount,
                              measureArray, sizeInByte);
    });
}

HResult RpcServiceClient::getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                                int16_t measureID) {
    return invoke("getCurrentMeasureData", [&](rpc::Orvane3Client& c) {
        return c.getCurrentMeasureData(userID, data, deviceID, measureID);
    });
}

HResult RpcServiceClient::getActiveAlarmList(int32_t userID, int32_t& recordCount,
                                             Bytes& alarmRecords) {
    return invoke("getActiveAlarmList", [&](rpc::Orvane3Client& c) {
        return c.getActiveAlarmList(userID, recordCount, alarmRecords);
    });
}

HResult RpcServiceClient::testAlarm(const Bytes& config, uint8_t isMail, uint8_t isExec,
                                    uint8_t isICQ, uint8_t isSMS, uint8_t isSound, uint8_t isCall,
                                    int16_t alarmID, int16_t& alarmResultSource,
                                    int16_t& resultCode, std::string& resultString) {
    return invoke("testAlarm", [&](rpc::Orvane3Client& c) {
        return c.testAlarm(config, isMail, isExec, isICQ, isSMS, isSound, isCall, alarmID,
                           alarmResultSource, resultCode, resultString);
    });
}

HResult RpcServiceClient::testStorage(const std::string& hostName, const std::string& dataBaseName,
                                      int16_t isWindowsAccount, const std::string& userName,
                                      const std::string& password, int32_t& resultCode,
                                      std::string& resultText) {
    return invoke("testStorage", [&](rpc::Orvane3Client& c) {
        return c.testStorage(hostName, dataBaseName, isWindowsAccount, userName, password,
                             resultCode, resultText);
    });
}

HResult RpcServiceClient::getCurrentMeasureValues(int32_t userID, int16_t measureCount,
                                                  const Bytes& measureArray, Bytes& dataArray) {
    return invoke("getCurrentMeasureValues", [&](rpc::Orvane3Client& c) {
        return c.getCurrentMeasureValues(userID, measureCount, measureArray, dataArray);
    });
}

HResult RpcServiceClient::setClientInfo(const std::string& ComputerName,
                                        const std::string& userName, const std::string& params) {
    return invoke("setClientInfo", [&](rpc::Orvane3Client& c) {
        return c.setClientInfo(ComputerName, userName, params);
    });
}

HResult RpcServiceClient::getActiveUsers(int16_t& userCount, Bytes& userList) {
    return invoke("getActiveUsers",
                  [&](rpc::Orvane3Client& c) { return c.getActiveUsers(userCount, userList); });
}

HResult RpcServiceClient::DisconnectUser(int32_t userID) {
    return invoke("DisconnectUser",
                  [&](rpc::Orvane3Client& c) { return c.DisconnectUser(userID); });
}

HResult RpcServiceClient::getUserID(int32_t& userID) {
    return invoke("getUserID", [&](rpc::Orvane3Client& c) { return c.getUserID(userID); });
}

HResult RpcServiceClient::getConfigChangeLog(Bytes& logData) {
    return invoke("getConfigChangeLog",
                  [&](rpc::Orvane3Client& c) { return c.getConfigChangeLog(logData); });
}

}  // namespace ov::gui
