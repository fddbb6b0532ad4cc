#pragma once
// A scriptable stand-in for the monitoring service, for the desktop programs' tests and their
// screenshot programs. Every call is recorded by its method name. A call whose handler is set
// runs the handler; otherwise it answers from the canned state below (S_OK, a server state
// that Start and Stop change, the stored configuration that SetConfig replaces).
// `failAll` makes every call answer kCallFailed as a lost connection does.
#include <functional>
#include <string>
#include <vector>

#include "desktop/common/service_client.h"

namespace ov::gui::testing {

class FakeServiceClient : public ServiceClient {
  public:
    FakeServiceClient();
    ~FakeServiceClient() override;

    // Canned state.
    QString name = QStringLiteral("127.0.0.1");
    bool connected = true;
    bool failAll = false;
    QString failureText = QStringLiteral("the connection to the service was lost");
    // The kind a failed call reports (a refused call: serviceRefused).
    ServiceFailure failureKind = ServiceFailure::connectionLost;
    Bytes config;
    Bytes configIcn;
    Bytes configIcnBig;
    int32_t userId = 1;
    uint8_t serverState = 0;
    Bytes activeUsers;
    int16_t activeUserCount = 0;
    Bytes changeLog;

    // Method names in call order.
    std::vector<std::string> calls;
    // The arguments of the last SetConfig and DisconnectUser.
    Bytes savedConfig;
    Bytes savedIcn;
    Bytes savedIcnBig;
    int32_t disconnectedUser = 0;

    // Scripted answers: set one to take over its call.
    std::function<HResult(const std::string&, int16_t, Bytes&, Bytes&, Bytes&, int32_t&)>
        onGetConfig;
    std::function<HResult(const Bytes&, const Bytes&, const Bytes&)> onSetConfig;
    std::function<HResult(uint8_t&)> onGetServerState;
    std::function<HResult()> onStart;
    std::function<HResult()> onStop;
    std::function<HResult(int32_t, const std::string&, const std::string&, int16_t&, int16_t&)>
        onGetDeviceTypeIDbyHost;
    std::function<HResult(int32_t, const std::string&, const std::string&, int16_t, uint32_t&,
                          Bytes&, int16_t&)>
        onDefineDeviceMeasureAndTrap;
    std::function<HResult(int32_t, double, double, int16_t, int32_t, int16_t, const Bytes&, Bytes&)>
        onGetDataTable;
    std::function<HResult(int32_t, int32_t&, Bytes&)> onGetAlarmList;
    std::function<HResult(int32_t, double&, int16_t, int16_t)> onGetCurrentMeasureData;
    std::function<HResult(int32_t, int32_t&, Bytes&)> onGetActiveAlarmList;
    std::function<HResult(const Bytes&, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                          int16_t, int16_t&, int16_t&, std::string&)>
        onTestAlarm;
    std::function<HResult(const std::string&, const std::string&, int16_t, const std::string&,
                          const std::string&, int32_t&, std::string&)>
        onTestStorage;
    std::function<HResult(int32_t, int16_t, const Bytes&, Bytes&)> onGetCurrentMeasureValues;
    std::function<HResult(const std::string&, const std::string&, const std::string&)>
        onSetClientInfo;
    std::function<HResult(int16_t&, Bytes&)> onGetActiveUsers;
    std::function<HResult(int32_t)> onDisconnectUser;
    std::function<HResult(int32_t&)> onGetUserID;
    std::function<HResult(Bytes&)> onGetConfigChangeLog;

    // How many times a method was called.
    int count(const std::string& method) const;

    QString serverName() const override;
    bool isConnected() const override;
    QString lastError() const override;
    ServiceFailure lastFailure() const override;

    HResult GetConfig(const std::string& ComputerName, int16_t appType, Bytes& config,
                      Bytes& configIcn, Bytes& configIcnBig, int32_t& userID) override;
    HResult SetConfig(const Bytes& config, const Bytes& configIcn,
                      const Bytes& configIcnBig) override;
    HResult GetServerState(uint8_t& pVal) override;
    HResult Start() override;
    HResult Stop() override;
    HResult GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                  const std::string& community, int16_t& deviceTypeID,
                                  int16_t& result) override;
    HResult defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                       const std::string& community, int16_t deviceTypeID,
                                       uint32_t& lastSequence, Bytes& deviceData,
                                       int16_t& result) override;
    HResult getDataTable(int32_t userID, double startTime, double stopTime, int16_t intervalType,
                         int32_t interval, int16_t measureCount, const Bytes& measureArray,
                         Bytes& dataArray) override;
    HResult getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) override;
    HResult getDataTableNext(const Bytes& dataArray, int32_t Start, int32_t maxSize) override;
    HResult getDataArray(double startTime, double stopTime, int16_t intervalType, int32_t interval,
                         int16_t measureCount, const Bytes& measureArray,
                         int32_t& sizeInByte) override;
    HResult getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                  int16_t measureID) override;
    HResult getActiveAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) override;
    HResult testAlarm(const Bytes& config, uint8_t isMail, uint8_t isExec, uint8_t isICQ,
                      uint8_t isSMS, uint8_t isSound, uint8_t isCall, int16_t alarmID,
                      int16_t& alarmResultSource, int16_t& resultCode,
                      std::string& resultString) override;
    HResult testStorage(const std::string& hostName, const std::string& dataBaseName,
                        int16_t isWindowsAccount, const std::string& userName,
                        const std::string& password, int32_t& resultCode,
                        std::string& resultText) override;
    HResult getCurrentMeasureValues(int32_t userID, int16_t measureCount, const Bytes& measureArray,
                                    Bytes& dataArray) override;
    HResult setClientInfo(const std::string& ComputerName, const std::string& userName,
                          const std::string& params) override;
    HResult getActiveUsers(int16_t& userCount, Bytes& userList) override;
    HResult DisconnectUser(int32_t userID) override;
    HResult getUserID(int32_t& userID) override;
    HResult getConfigChangeLog(Bytes& logData) override;

  private:
    // Records the call; false when failAll (or a lost connection) answers it.
    bool enter(const char* method);
    HResult finish(HResult hr);

    QString m_lastError;
    ServiceFailure m_lastFailure = ServiceFailure::other;
};

}  // namespace ov::gui::testing
