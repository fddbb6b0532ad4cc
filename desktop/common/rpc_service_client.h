/*
 * Adapts the ServiceClient interface onto an rpc::Orvane3Client. Each of the service's calls is
 * declared here as an override. The private invoke template takes a method's name and a callable
 * and returns an HResult. The transport client is held through a shared_ptr, so a state probe can
 * keep the connection alive after this object is gone. The server name, the last error text and
 * the last failure kind are per-object state that serverName, lastError and lastFailure read back.
 */
#pragma once
// ServiceClient over the transport's Orvane3Client: what the programs use. A call that does
// not reach the service (the transport threw) answers kCallFailed, its message naming the
// server and the cause becomes lastError, and the connection is gone for good: every later
// call fails the same way until the program connects again.
#include <memory>

#include "desktop/common/service_client.h"
#include "rpc/orvane3_client.h"

namespace ov::gui {

// Final, so the overrides below are the last word for every ServiceClient call made through this
// class.
class RpcServiceClient final : public ServiceClient {
  public:
    // `serverName` is the server as the user named it ("" is this machine).
    RpcServiceClient(QString serverName, std::unique_ptr<rpc::Orvane3Client> client);
    ~RpcServiceClient() override;

    QString serverName() const override;
    bool isConnected() const override;
    QString lastError() const override;
    ServiceFailure lastFailure() const override;
    // Overrides the base version, which always answers null.
    std::shared_ptr<ServiceStateProbe> stateProbe() override;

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
    // Takes the calling method's name as a C string and the call itself as a forwarding reference,
    // so any callable can be passed without a copy.
    template <class Call>
    HResult invoke(const char* method, Call&& call);

    QString m_serverName;
    // Shared with the state probes handed out.
    std::shared_ptr<rpc::Orvane3Client> m_client;
    QString m_lastError;
    // Starts as other, so before any call has failed lastFailure reports other and
    // lastServiceError pairs it with an empty lastError.
    ServiceFailure m_lastFailure = ServiceFailure::other;
};

}  // namespace ov::gui
