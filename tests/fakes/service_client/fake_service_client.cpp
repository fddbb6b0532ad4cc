/*
 * Implements every ServiceClient call of the fake over one shared pattern. Each call first goes
 * through enter, which appends the method name to `calls` and, when failAll is set or `connected`
 * is false, stores failureText and failureKind and makes the call return kCallFailed untouched.
 * Otherwise a set on-handler computes the result, or the method answers from the public canned
 * fields. Each result that is not kCallFailed-from-enter passes through finish, which derives
 * lastError and lastFailure from the HResult, so those two always describe the most recent call.
 */
#include "fakes/service_client/fake_service_client.h"

#include <algorithm>

namespace ov::gui::testing {

FakeServiceClient::FakeServiceClient() = default;
FakeServiceClient::~FakeServiceClient() = default;

int FakeServiceClient::count(const std::string& method) const {
    // Counts exact matches in `calls`, which only grows, so the count covers every call since
    // construction, failed ones included.
    return static_cast<int>(std::count(calls.begin(), calls.end(), method));
}

QString FakeServiceClient::serverName() const {
    return name;
}

bool FakeServiceClient::isConnected() const {
    // failAll makes the client look disconnected even while `connected` stays true.
    return connected && !failAll;
}

QString FakeServiceClient::lastError() const {
    return m_lastError;
}

ServiceFailure FakeServiceClient::lastFailure() const {
    return m_lastFailure;
}

// The name is recorded before the failure check, so calls refused for a lost connection still show
// up in `calls` and count().
bool FakeServiceClient::enter(const char* method) {
    calls.emplace_back(method);
    // A refused call returns before finish runs, so lastError and lastFailure come from the canned
    // failure fields here.
    if (failAll || !connected) {
        m_lastError = failureText;
        m_lastFailure = failureKind;
        return false;
    }
    return true;
}

// Three outcomes: S_OK clears the error and resets the kind to other; S_FALSE reports a refusal
// with a fixed text and serviceRefused; any other code, such as one a handler returns, reports
// failureText and failureKind.
HResult FakeServiceClient::finish(HResult hr) {
    if (hr == S_OK) {
        m_lastError.clear();
        m_lastFailure = ServiceFailure::other;
    } else if (hr == S_FALSE) {
        m_lastError = QStringLiteral("the service refused the request");
        m_lastFailure = ServiceFailure::serviceRefused;
    } else {
        m_lastError = failureText;
        m_lastFailure = failureKind;
    }
    return hr;
}

HResult FakeServiceClient::GetConfig(const std::string& ComputerName, int16_t appType, Bytes& cfg,
                                     Bytes& icn, Bytes& icnBig, int32_t& userID) {
    if (!enter("GetConfig")) {
        // kCallFailed is returned directly, without finish, so the error set by enter is kept.
        return kCallFailed;
    }
    if (onGetConfig) {
        return finish(onGetConfig(ComputerName, appType, cfg, icn, icnBig, userID));
    }
    // Without a handler the four outputs are copied from the canned config, icons and userId.
    cfg = config;
    icn = configIcn;
    icnBig = configIcnBig;
    userID = userId;
    return finish(S_OK);
}

HResult FakeServiceClient::SetConfig(const Bytes& cfg, const Bytes& icn, const Bytes& icnBig) {
    if (!enter("SetConfig")) {
        return kCallFailed;
    }
    // The arguments are saved before the handler is consulted, so tests can inspect them even when
    // onSetConfig takes over or fails.
    savedConfig = cfg;
    savedIcn = icn;
    savedIcnBig = icnBig;
    if (onSetConfig) {
        return finish(onSetConfig(cfg, icn, icnBig));
    }
    // The default path replaces the canned configuration, so a later GetConfig without a handler
    // returns exactly what was set.
    config = cfg;
    configIcn = icn;
    configIcnBig = icnBig;
    return finish(S_OK);
}

HResult FakeServiceClient::GetServerState(uint8_t& pVal) {
    if (!enter("GetServerState")) {
        return kCallFailed;
    }
    if (onGetServerState) {
        return finish(onGetServerState(pVal));
    }
    pVal = serverState;
    return finish(S_OK);
}

HResult FakeServiceClient::Start() {
    if (!enter("Start")) {
        return kCallFailed;
    }
    if (onStart) {
        return finish(onStart());
    }
    // Start and Stop without handlers flip serverState between 1 and 0, which GetServerState then
    // reports.
    serverState = 1;
    return finish(S_OK);
}

HResult FakeServiceClient::Stop() {
    if (!enter("Stop")) {
        return kCallFailed;
    }
    if (onStop) {
        return finish(onStop());
    }
    serverState = 0;
    return finish(S_OK);
}

HResult FakeServiceClient::GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                                 const std::string& community,
                                                 int16_t& deviceTypeID, int16_t& result) {
    if (!enter("GetDeviceTypeIDbyHost")) {
        return kCallFailed;
    }
    if (onGetDeviceTypeIDbyHost) {
        return finish(onGetDeviceTypeIDbyHost(userID, host, community, deviceTypeID, result));
    }
    // The default answer zeroes both outputs.
    deviceTypeID = 0;
    result = 0;
    return finish(S_OK);
}

HResult FakeServiceClient::defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                                      const std::string& community,
                                                      int16_t deviceTypeID, uint32_t& lastSequence,
                                                      Bytes& deviceData, int16_t& result) {
    if (!enter("defineDeviceMeasureAndTrap")) {
        return kCallFailed;
    }
    if (onDefineDeviceMeasureAndTrap) {
        return finish(onDefineDeviceMeasureAndTrap(userID, host, community, deviceTypeID,
                                                   lastSequence, deviceData, result));
    }
    // Without a handler only result is written; lastSequence and deviceData keep whatever the
    // caller passed in.
    result = 0;
    return finish(S_OK);
}

HResult FakeServiceClient::getDataTable(int32_t userID, double startTime, double stopTime,
                                        int16_t intervalType, int32_t interval,
                                        int16_t measureCount, const Bytes& measureArray,
                                        Bytes& dataArray) {
    if (!enter("getDataTable")) {
        return kCallFailed;
    }
    if (onGetDataTable) {
        return finish(onGetDataTable(userID, startTime, stopTime, intervalType, interval,
                                     measureCount, measureArray, dataArray));
    }
    // The default answer is an empty data table.
    dataArray.clear();
    return finish(S_OK);
}

HResult FakeServiceClient::getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) {
    if (!enter("getAlarmList")) {
        return kCallFailed;
    }
    if (onGetAlarmList) {
        return finish(onGetAlarmList(userID, recordCount, alarmRecords));
    }
    recordCount = 0;
    alarmRecords.clear();
    return finish(S_OK);
}

// No handler exists for this call: it succeeds unless the connection is failed.
HResult FakeServiceClient::getDataTableNext(const Bytes&, int32_t, int32_t) {
    if (!enter("getDataTableNext")) {
        return kCallFailed;
    }
    return finish(S_OK);
}

HResult FakeServiceClient::getDataArray(double, double, int16_t, int32_t, int16_t, const Bytes&,
                                        int32_t& sizeInByte) {
    if (!enter("getDataArray")) {
        return kCallFailed;
    }
    // No handler exists here either; the reported size is always 0 on success.
    sizeInByte = 0;
    return finish(S_OK);
}

HResult FakeServiceClient::getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                                 int16_t measureID) {
    if (!enter("getCurrentMeasureData")) {
        return kCallFailed;
    }
    if (onGetCurrentMeasureData) {
        return finish(onGetCurrentMeasureData(userID, data, deviceID, measureID));
    }
    // Without a handler, data is set to this fixed value.
    data = 1.7e308;
    return finish(S_OK);
}

HResult FakeServiceClient::getActiveAlarmList(int32_t userID, int32_t& recordCount,
                                              Bytes& alarmRecords) {
    if (!enter("getActiveAlarmList")) {
        return kCallFailed;
    }
    if (onGetActiveAlarmList) {
        return finish(onGetActiveAlarmList(userID, recordCount, alarmRecords));
    }
    recordCount = 0;
    alarmRecords.clear();
    return finish(S_OK);
}

HResult FakeServiceClient::testAlarm(const Bytes& cfg, uint8_t isMail, uint8_t isExec,
                                     uint8_t isICQ, uint8_t isSMS, uint8_t isSound, uint8_t isCall,
                                     int16_t alarmID, int16_t& alarmResultSource,
                                     int16_t& resultCode, std::string& resultString) {
    if (!enter("testAlarm")) {
        return kCallFailed;
    }
    if (onTestAlarm) {
        return finish(onTestAlarm(cfg, isMail, isExec, isICQ, isSMS, isSound, isCall, alarmID,
                                  alarmResultSource, resultCode, resultString));
    }
    // The default test reports zeros and the text "OK".
    alarmResultSource = 0;
    resultCode = 0;
    resultString = "OK";
    return finish(S_OK);
}

HResult FakeServiceClient::testStorage(const std::string& hostName, const std::string& dataBaseName,
                                       int16_t isWindowsAccount, const std::string& userName,
                                       const std::string& password, int32_t& resultCode,
                                       std::string& resultText) {
    if (!enter("testStorage")) {
        return kCallFailed;
    }
    if (onTestStorage) {
        return finish(onTestStorage(hostName, dataBaseName, isWindowsAccount, userName, password,
                                    resultCode, resultText));
    }
    // The default storage test reports code 0 and an empty text.
    resultCode = 0;
    resultText.clear();
    return finish(S_OK);
}

HResult FakeServiceClient::getCurrentMeasureValues(int32_t userID, int16_t measureCount,
                                                   const Bytes& measureArray, Bytes& dataArray) {
    if (!enter("getCurrentMeasureValues")) {
        return kCallFailed;
    }
    if (onGetCurrentMeasureValues) {
        return finish(onGetCurrentMeasureValues(userID, measureCount, measureArray, dataArray));
    }
    dataArray.clear();
    return finish(S_OK);
}

HResult FakeServiceClient::setClientInfo(const std::string& ComputerName,
                                         const std::string& userName, const std::string& params) {
    if (!enter("setClientInfo")) {
        return kCallFailed;
    }
    if (onSetClientInfo) {
        return finish(onSetClientInfo(ComputerName, userName, params));
    }
    // Without a handler the call does nothing beyond recording its name and returning S_OK.
    return finish(S_OK);
}

HResult FakeServiceClient::getActiveUsers(int16_t& userCount, Bytes& userList) {
    if (!enter("getActiveUsers")) {
        return kCallFailed;
    }
    if (onGetActiveUsers) {
        return finish(onGetActiveUsers(userCount, userList));
    }
    // Both outputs are copied from the canned fields; activeUserCount is not checked against the
    // contents of activeUsers.
    userCount = activeUserCount;
    userList = activeUsers;
    return finish(S_OK);
}

HResult FakeServiceClient::DisconnectUser(int32_t userID) {
    if (!enter("DisconnectUser")) {
        return kCallFailed;
    }
    // The user is recorded before the handler, so disconnectedUser holds the argument even when
    // onDisconnectUser returns a failure.
    disconnectedUser = userID;
    if (onDisconnectUser) {
        return finish(onDisconnectUser(userID));
    }
    return finish(S_OK);
}

HResult FakeServiceClient::getUserID(int32_t& userID) {
    if (!enter("getUserID")) {
        return kCallFailed;
    }
    if (onGetUserID) {
        return finish(onGetUserID(userID));
    }
    // The same canned userId that GetConfig returns.
    userID = userId;
    return finish(S_OK);
}

HResult FakeServiceClient::getConfigChangeLog(Bytes& logData) {
    if (!enter("getConfigChangeLog")) {
        return kCallFailed;
    }
    if (onGetConfigChangeLog) {
        return finish(onGetConfigChangeLog(logData));
    }
    // The canned change log is copied out unchanged.
    logData = changeLog;
    return finish(S_OK);
}

}  // namespace ov::gui::testing
