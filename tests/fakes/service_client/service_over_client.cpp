/*
 * Forwards each service call to the owned ServiceClient, drops the caller context, and folds the
 * client's result into S_OK or S_FALSE. Every forwarding method first goes through answering(),
 * which takes m_mutex and blocks while m_stopped is set. It adds one to m_held for each call that
 * arrives during a stop and hands back the client once the flag clears. stopAnswering() and
 * resume() only flip that flag under the same mutex, and resume() wakes the waiters. So a caller's
 * thread stays blocked inside the forwarding method until some other thread resumes it.
 */
#include "fakes/service_client/service_over_client.h"

namespace ov::gui::testing {

namespace {

// The service answers S_OK or S_FALSE only; a fake's failed call is its refusal.
HResult answer(HResult hr) {
    // Only S_OK passes through unchanged. For example, E_FAIL from the client becomes S_FALSE, and
    // S_FALSE stays S_FALSE, so no failure code ever reaches the transport.
    return hr == S_OK ? S_OK : S_FALSE;
}

}  // namespace

// Takes ownership of the client. m_stopped starts false, so calls are answered as soon as they
// arrive.
ServiceOverClient::ServiceOverClient(std::unique_ptr<ServiceClient> client)
    : m_client(std::move(client)) {}

ServiceOverClient::~ServiceOverClient() = default;

// Only calls that enter answering() after this see the flag; a call already forwarded to the
// client finishes normally. m_held is not reset here, so heldCalls() keeps counting across several
// stop periods.
void ServiceOverClient::stopAnswering() {
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
}

// The flag is cleared under the lock, but the notification is sent after the lock is released.
// Each waiter re-checks !m_stopped under the lock when it wakes, so a stopAnswering() that lands
// in between keeps the waiters blocked.
void ServiceOverClient::resume() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = false;
    }
    m_resumed.notify_all();
}

// m_mutex is mutable, which lets this const reader lock it.
size_t ServiceOverClient::heldCalls() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

ServiceClient& ServiceOverClient::answering() {
    // A unique_lock is required because wait() releases the mutex while blocked and reacquires it
    // before checking the predicate.
    std::unique_lock lock(m_mutex);
    // The count is taken once per call, before waiting, so spurious wakeups do not add to it. For
    // example, two calls during a stop followed by resume() leave heldCalls() at 2.
    if (m_stopped)
        ++m_held;
    // When the service is not stopped, the predicate is already true and wait returns at once
    // without blocking.
    m_resumed.wait(lock, [this] { return !m_stopped; });
    // The lock is released on return, so the client call runs outside m_mutex. A stopAnswering()
    // issued during that call neither waits for it nor interrupts it.
    return *m_client;
}

// The caller context is not used. The out parameters are filled in directly by the client call,
// and only the returned status is folded.
HResult ServiceOverClient::GetConfig(const rpc::CallerContext&, const std::string& ComputerName,
                                     int16_t appType, Bytes& config, Bytes& configIcn,
                                     Bytes& configIcnBig, int32_t& userID) {
    return answer(
        answering().GetConfig(ComputerName, appType, config, configIcn, configIcnBig, userID));
}

HResult ServiceOverClient::SetConfig(const rpc::CallerContext&, const Bytes& config,
                                     const Bytes& configIcn, const Bytes& configIcnBig) {
    return answer(answering().SetConfig(config, configIcn, configIcnBig));
}

HResult ServiceOverClient::GetServerState(const rpc::CallerContext&, uint8_t& pVal) {
    return answer(answering().GetServerState(pVal));
}

// Start and Stop are forwarded to the client like any other call; they do not touch m_stopped,
// which is controlled only by stopAnswering() and resume().
HResult ServiceOverClient::Start(const rpc::CallerContext&) {
    return answer(answering().Start());
}

HResult ServiceOverClient::Stop(const rpc::CallerContext&) {
    return answer(answering().Stop());
}

HResult ServiceOverClient::GetDeviceTypeIDbyHost(const rpc::CallerContext&, int32_t userID,
                                                 const std::string& host,
                                                 const std::string& community,
                                                 int16_t& deviceTypeID, int16_t& result) {
    return answer(answering().GetDeviceTypeIDbyHost(userID, host, community, deviceTypeID, result));
}

HResult ServiceOverClient::defineDeviceMeasureAndTrap(const rpc::CallerContext&, int32_t userID,
                                                      const std::string& host,
                                                      const std::string& community,
                                                      int16_t deviceTypeID, uint32_t& lastSequence,
                                                      Bytes& deviceData, int16_t& result) {
    return answer(answering().defineDeviceMeasureAndTrap(userID, host, community, deviceTypeID,
                                                         lastSequence, deviceData, result));
}

HResult ServiceOverClient::getDataTable(const rpc::CallerContext&, int32_t userID, double startTime,
                                        double stopTime, int16_t intervalType, int32_t interval,
                                        int16_t measureCount, const Bytes& measureArray,
                                        Bytes& dataArray) {
    return answer(answering().getDataTable(userID, startTime, stopTime, intervalType, interval,
                                           measureCount, measureArray, dataArray));
}

HResult ServiceOverClient::getAlarmList(const rpc::CallerContext&, int32_t userID,
                                        int32_t& recordCount, Bytes& alarmRecords) {
    return answer(answering().getAlarmList(userID, recordCount, alarmRecords));
}

HResult ServiceOverClient::getDataTableNext(const rpc::CallerContext&, const Bytes& dataArray,
                                            int32_t Start, int32_t maxSize) {
    return answer(answering().getDataTableNext(dataArray, Start, maxSize));
}

HResult ServiceOverClient::getDataArray(const rpc::CallerContext&, double startTime,
                                        double stopTime, int16_t intervalType, int32_t interval,
                                        int16_t measureCount, const Bytes& measureArray,
                                        int32_t& sizeInByte) {
    return answer(answering().getDataArray(startTime, stopTime, intervalType, interval,
                                           measureCount, measureArray, sizeInByte));
}

HResult ServiceOverClient::getCurrentMeasureData(const rpc::CallerContext&, int32_t userID,
                                                 double& data, int16_t deviceID,
                                                 int16_t measureID) {
    return answer(answering().getCurrentMeasureData(userID, data, deviceID, measureID));
}

HResult ServiceOverClient::getActiveAlarmList(const rpc::CallerContext&, int32_t userID,
                                              int32_t& recordCount, Bytes& alarmRecords) {
    return answer(answering().getActiveAlarmList(userID, recordCount, alarmRecords));
}

HResult ServiceOverClient::testAlarm(const rpc::CallerContext&, const Bytes& config, uint8_t isMail,
                                     uint8_t isExec, uint8_t isICQ, uint8_t isSMS, uint8_t isSound,
                                     uint8_t isCall, int16_t alarmID, int16_t& alarmResultSource,
                                     int16_t& resultCode, std::string& resultString) {
    return answer(answering().testAlarm(config, isMail, isExec, isICQ, isSMS, isSound, isCall,
                                        alarmID, alarmResultSource, resultCode, resultString));
}

HResult ServiceOverClient::testStorage(const rpc::CallerContext&, const std::string& hostName,
                                       const std::string& dataBaseName, int16_t isWindowsAccount,
                                       const std::string& userName, const std::string& password,
                                       int32_t& resultCode, std::string& resultText) {
    return answer(answering().testStorage(hostName, dataBaseName, isWindowsAccount, userName,
                                          password, resultCode, resultText));
}

HResult ServiceOverClient::getCurrentMeasureValues(const rpc::CallerContext&, int32_t userID,
                                                   int16_t measureCount, const Bytes& measureArray,
                                                   Bytes& dataArray) {
    return answer(
        answering().getCurrentMeasureValues(userID, measureCount, measureArray, dataArray));
}

HResult ServiceOverClient::setClientInfo(const rpc::CallerContext&, const std::string& ComputerName,
                                         const std::string& userName, const std::string& params) {
    return answer(answering().setClientInfo(ComputerName, userName, params));
}

HResult ServiceOverClient::getActiveUsers(const rpc::CallerContext&, int16_t& userCount,
                                          Bytes& userList) {
    return answer(answering().getActiveUsers(userCount, userList));
}

HResult ServiceOverClient::DisconnectUser(const rpc::CallerContext&, int32_t userID) {
    return answer(answering().DisconnectUser(userID));
}

HResult ServiceOverClient::getUserID(const rpc::CallerContext&, int32_t& userID) {
    return answer(answering().getUserID(userID));
}

HResult ServiceOverClient::getConfigChangeLog(const rpc::CallerContext&, Bytes& logData) {
    return answer(answering().getConfigChangeLog(logData));
}

}  // namespace ov::gui::testing
