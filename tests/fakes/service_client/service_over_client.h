#pragma once
// The transport's service side over a ServiceClient: a scripted fake becomes a service that
// the programs reach through the real client, socket and session code. It can stop answering
// as a stopped service process does: every call that arrives meanwhile waits until it is
// resumed (the transport's executor with it, so the calls after it wait too).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/common/service_client.h"
#include "rpc/orvane3_srv.h"

namespace ov::gui::testing {

class ServiceOverClient final : public rpc::IOrvane3Srv {
  public:
    // `client` answers every call, on the transport's executor thread only.
    explicit ServiceOverClient(std::unique_ptr<ServiceClient> client);
    ~ServiceOverClient() override;

    void stopAnswering();
    void resume();
    // How many calls arrived while it did not answer.
    size_t heldCalls() const;

    HResult GetConfig(const rpc::CallerContext& caller, const std::string& ComputerName,
                      int16_t appType, Bytes& config, Bytes& configIcn, Bytes& configIcnBig,
                      int32_t& userID) override;
    HResult SetConfig(const rpc::CallerContext& caller, const Bytes& config, const Bytes& configIcn,
                      const Bytes& configIcnBig) override;
    HResult GetServerState(const rpc::CallerContext& caller, uint8_t& pVal) override;
    HResult Start(const rpc::CallerContext& caller) override;
    HResult Stop(const rpc::CallerContext& caller) override;
    HResult GetDeviceTypeIDbyHost(const rpc::CallerContext& caller, int32_t userID,
                                  const std::string& host, const std::string& community,
                                  int16_t& deviceTypeID, int16_t& result) override;
    HResult defineDeviceMeasureAndTrap(const rpc::CallerContext& caller, int32_t userID,
                                       const std::string& host, const std::string& community,
                                       int16_t deviceTypeID, uint32_t& lastSequence,
                                       Bytes& deviceData, int16_t& result) override;
    HResult getDataTable(const rpc::CallerContext& caller, int32_t userID, double startTime,
                         double stopTime, int16_t intervalType, int32_t interval,
                         int16_t measureCount, const Bytes& measureArray,
                         Bytes& dataArray) override;
    HResult getAlarmList(const rpc::CallerContext& caller, int32_t userID, int32_t& recordCount,
                         Bytes& alarmRecords) override;
    HResult getDataTableNext(const rpc::CallerContext& caller, const Bytes& dataArray,
                             int32_t Start, int32_t maxSize) override;
    HResult getDataArray(const rpc::CallerContext& caller, double startTime, double stopTime,
                         int16_t intervalType, int32_t interval, int16_t measureCount,
                         const Bytes& measureArray, int32_t& sizeInByte) override;
    HResult getCurrentMeasureData(const rpc::CallerContext& caller, int32_t userID, double& data,
                                  int16_t deviceID, int16_t measureID) override;
    HResult getActiveAlarmList(const rpc::CallerContext& caller, int32_t userID,
                               int32_t& recordCount, Bytes& alarmRecords) override;
    HResult testAlarm(const rpc::CallerContext& caller, const Bytes& config, uint8_t isMail,
                      uint8_t isExec, uint8_t isICQ, uint8_t isSMS, uint8_t isSound, uint8_t isCall,
                      int16_t alarmID, int16_t& alarmResultSource, int16_t& resultCode,
                      std::string& resultString) override;
    HResult testStorage(const rpc::CallerContext& caller, const std::string& hostName,
                        const std::string& dataBaseName, int16_t isWindowsAccount,
                        const std::string& userName, const std::string& password,
                        int32_t& resultCode, std::string& resultText) override;
    HResult getCurrentMeasureValues(const rpc::CallerContext& caller, int32_t userID,
                                    int16_t measureCount, const Bytes& measureArray,
                                    Bytes& dataArray) override;
    HResult setClientInfo(const rpc::CallerContext& caller, const std::string& ComputerName,
                          const std::string& userName, const std::string& params) override;
    HResult getActiveUsers(const rpc::CallerContext& caller, int16_t& userCount,
                           Bytes& userList) override;
    HResult DisconnectUser(const rpc::CallerContext& caller, int32_t userID) override;
    HResult getUserID(const rpc::CallerContext& caller, int32_t& userID) override;
    HResult getConfigChangeLog(const rpc::CallerContext& caller, Bytes& logData) override;

  private:
    // Waits while the service does not answer; then the client it answers with.
    ServiceClient& answering();

    std::unique_ptr<ServiceClient> m_client;
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_stopped = false;  // guarded by m_mutex
    size_t m_held = 0;       // guarded by m_mutex
};

}  // namespace ov::gui::testing
