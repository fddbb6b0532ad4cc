#pragma once
// Shared pieces of the transport tests: a private folder, a service stub that records every
// call with its caller and answers fixed out-arguments, and a fixture that runs a server on a
// socket in that folder (and TLS on a loopback port when asked) with a private PAM
// configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/event_log.h"
#include "rpc/orvane3_client.h"
#include "rpc/orvane3_srv.h"
#include "rpc/rpc_server.h"

namespace ov::rpc::test {

// A folder that other accounts may pass through (mode 0711), removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// One argument as the stub saw it, or as a client got it back.
using Value = std::variant<int64_t, double, std::string, Bytes>;
std::string describe(const Value& value);
std::string describe(const std::vector<Value>& values);

struct RecordedCall {
    std::string method;
    std::vector<Value> in;
    CallerContext caller;
    std::string threadName;
};

// Out-arguments every stub method answers with: unlike any default, so a field that does
// not travel shows.
namespace answers {
inline constexpr uint8_t u8 = 0xA5;
inline constexpr int16_t i16 = -12345;
inline constexpr int16_t i16b = 32767;
inline constexpr int32_t i32 = -2000000000;
inline constexpr uint32_t u32 = 0xFEDCBA98;
inline constexpr double f64 = 1.7e308;
const std::string& text();  // Cyrillic, an embedded zero byte
const Bytes& blob();        // every byte value
Bytes alarmRecords(int32_t count);
Bytes userList();  // one entry
}  // namespace answers

// What every method of the stub answers: S_OK, except SetConfig and getDataTable (S_FALSE),
// so both results are seen to travel.
HResult stubResult(const std::string& method);

class RecordingService final : public IOrvane3Srv {
  public:
    std::vector<RecordedCall> calls() const;
    size_t callCount() const;
    // Runs inside every call before it is recorded (blocking a call, checking the thread).
    std::function<void(const std::string& method, const CallerContext& caller)> onCall;
    // The id GetConfig and getUserID answer; the caller's connection id when empty (every
    // connection a session of its own).
    std::function<int32_t(const CallerContext& caller)> userIdOf;
    // DisconnectUser closes the named connection through this server.
    RpcServer* server = nullptr;
    // getAlarmList answers a recordCount below the records it sends.
    bool badAlarmCount = false;
    // GetConfig answers a config array of this many bytes (0: answers::blob()).
    size_t configSize = 0;
    // Off: calls are counted but not kept (benchmarks).
    bool keepCalls = true;
    // The calls it runs apart from the executor (runsApart); set before the server starts.
    std::set<DispatchId> apart;

    bool runsApart(DispatchId id) const override { return apart.count(id) != 0; }

    HResult GetConfig(const CallerContext& caller, const std::string& ComputerName, int16_t appType,
                      Bytes& config, Bytes& configIcn, Bytes& configIcnBig,
                      int32_t& userID) override;
    HResult SetConfig(const CallerContext& caller, const Bytes& config, const Bytes& configIcn,
                      const Bytes& configIcnBig) override;
    HResult GetServerState(const CallerContext& caller, uint8_t& pVal) override;
    HResult Start(const CallerContext& caller) override;
    HResult Stop(const CallerContext& caller) override;
    HResult GetDeviceTypeIDbyHost(const CallerContext& caller, int32_t userID,
                                  const std::string& host, const std::string& community,
                                  int16_t& deviceTypeID, int16_t& result) override;
    HResult defineDeviceMeasureAndTrap(const CallerContext& caller, int32_t userID,
                                       const std::string& host, const std::string& community,
                                       int16_t deviceTypeID, uint32_t& lastSequence,
                                       Bytes& deviceData, int16_t& result) override;
    HResult getDataTable(const CallerContext& caller, int32_t userID, double startTime,
                         double stopTime, int16_t intervalType, int32_t interval,
                         int16_t measureCount, const Bytes& measureArray,
                         Bytes& dataArray) override;
    HResult getAlarmList(const CallerContext& caller, int32_t userID, int32_t& recordCount,
                         Bytes& alarmRecords) override;
    HResult getDataTableNext(const CallerContext& caller, const Bytes& dataArray, int32_t Start,
                             int32_t maxSize) override;
    HResult getDataArray(const CallerContext& caller, double startTime, double stopTime,
                         int16_t intervalType, int32_t interval, int16_t measureCount,
                         const Bytes& measureArray, int32_t& sizeInByte) override;
    HResult getCurrentMeasureData(const CallerContext& caller, int32_t userID, double& data,
                                  int16_t deviceID, int16_t measureID) override;
    HResult getActiveAlarmList(const CallerContext& caller, int32_t userID, int32_t& recordCount,
                               Bytes& alarmRecords) override;
    HResult testAlarm(const CallerContext& caller, const Bytes& config, uint8_t isMail,
                      uint8_t isExec, uint8_t isICQ, uint8_t isSMS, uint8_t isSound, uint8_t isCall,
                      int16_t alarmID, int16_t& alarmResultSource, int16_t& resultCode,
                      std::string& resultString) override;
    HResult testStorage(const CallerContext& caller, const std::string& hostName,
                        const std::string& dataBaseName, int16_t isWindowsAccount,
                        const std::string& userName, const std::string& password,
                        int32_t& resultCode, std::string& resultText) override;
    HResult getCurrentMeasureValues(const CallerContext& caller, int32_t userID,
                                    int16_t measureCount, const Bytes& measureArray,
                                    Bytes& dataArray) override;
    HResult setClientInfo(const CallerContext& caller, const std::string& ComputerName,
                          const std::string& userName, const std::string& params) override;
    HResult getActiveUsers(const CallerContext& caller, int16_t& userCount,
                           Bytes& userList) override;
    HResult DisconnectUser(const CallerContext& caller, int32_t userID) override;
    HResult getUserID(const CallerContext& caller, int32_t& userID) override;
    HResult getConfigChangeLog(const CallerContext& caller, Bytes& logData) override;

  private:
    HResult record(const char* method, const CallerContext& caller, std::vector<Value> in);

    mutable std::mutex m_mutex;
    std::vector<RecordedCall> m_calls;  // guarded by m_mutex
    size_t m_count = 0;                 // guarded by m_mutex
};

// The final releases a server made, with the thread each ran on.
class ReleaseLog {
  public:
    void add(uint32_t id);
    // Waits (up to the time-out) until the id was released; false when it was not.
    bool waitFor(uint32_t id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::pair<uint32_t, std::string>> entries() const;

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<uint32_t, std::string>> m_entries;  // guarded by m_mutex
};

// A connection that sends whatever bytes a test gives it, as no client would.
class RawConnection {
  public:
    static RawConnection overSocket(const std::string& path);
    // TLS to 127.0.0.1 without checking the server, and without a login; from the loopback
    // address given (127.0.0.2, ...) when one is.
    static RawConnection overTls(uint16_t port, const std::string& from = {});
    // Plain TCP to 127.0.0.1, as a port scanner opens it.
    static RawConnection overTcp(uint16_t port, const std::string& from = {});
    RawConnection(RawConnection&&) noexcept;
    ~RawConnection();

    void send(const Bytes& data);
    // The next frame's payload the server sent; nothing when it closed the connection.
    std::optional<Bytes> receive();
    // True when the server closes the connection without sending a byte (within 10 s).
    bool closedByServer();
    // Ends what this side sends and waits (up to 10 s) until the server has closed the
    // connection, whatever it sent before; true once it has.
    bool finishedByServer();

  private:
    RawConnection();
    struct State;
    std::unique_ptr<State> m_state;
};

// A whole TLS ClientHello, as this system's client opens its handshake.
const Bytes& clientHello();

// A TLS client (to 127.0.0.1 from the loopback address given) that takes its handshake and
// its login a step at a time, so a test knows how far the server has seen it come, or stops
// after any of them. Each step waits at most 10 s for the server.
class SteppedTlsClient {
  public:
    SteppedTlsClient(uint16_t port, const std::string& from);
    ~SteppedTlsClient();
    SteppedTlsClient(const SteppedTlsClient&) = delete;
    SteppedTlsClient& operator=(const SteppedTlsClient&) = delete;
    // Sends the ClientHello; true once the server's whole answer to it is here.
    bool hello();
    // Ends the handshake; true once the server has taken the client's Finished (its session
    // tickets come).
    bool finish();
    // Logs in as the account; true when the server lets it in.
    bool logIn(const std::string& account);
    // True once the server has closed the connection, whatever it sent before.
    bool closedByServer();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Writes "<folder>/<name>/orvane3" with the lines and answers "<folder>/<name>", for
// PamConfigDir.
std::string writePamConfig(const TempDir& dir, const std::string& name,
                           const std::vector<std::string>& lines);

// The name of the calling thread.
std::string threadName();

// Monotonic time that moves only when a test says so.
class FakeClock {
  public:
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_ns.load()));
    }
    void advance(std::chrono::nanoseconds by) { m_ns += by.count(); }
    // For RpcServerOptions::clock and the other clocks; the clock must outlive its users.
    std::function<std::chrono::steady_clock::time_point()> function() {
        return [this] { return now(); };
    }

  private:
    std::atomic<int64_t> m_ns{int64_t{1000} * 1000 * 1000 * 1000};
};

// Holds the calls that wait on it until it is opened, each at most for its bound: a test whose
// client fails to give up on a held call then ends within seconds, and says so, instead of
// hanging until the test runner kills it.
class Gate {
  public:
    explicit Gate(std::chrono::milliseconds bound = std::chrono::seconds(10)) : m_bound(bound) {}
    // False when the bound passed before the gate opened.
    bool wait();
    // A call waits at the gate now.
    bool waiting();
    void open();

  private:
    const std::chrono::milliseconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;    // guarded by m_mutex
    bool m_open = false;  // guarded by m_mutex
};

// Polls the condition (every millisecond) until it holds or the time-out passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

class RpcFixture : public ::testing::Test {
  protected:
    RpcFixture();
    ~RpcFixture() override;

    // A socket in the private folder, frames up to 1 MiB, PAM accepting every password, a
    // refused login answered as soon as it is checked.
    RpcServerOptions serverOptions(bool withTls = false);
    void startServer(RpcServerOptions options);
    void startServer(bool withTls = false) { startServer(serverOptions(withTls)); }

    ClientOptions socketClient() const;
    // TLS to 127.0.0.1 with the server's certificate pinned.
    ClientOptions tlsClient(const std::string& user = "nobody",
                            const std::string& password = "any password") const;

    // Warnings and errors of the transport since the fixture began.
    std::vector<platform::LogEvent> problems() const;

    TempDir m_dir;
    RecordingService m_service;
    ReleaseLog m_released;
    std::shared_ptr<platform::CapturingSink> m_events;
    std::unique_ptr<platform::ScopedLogSink> m_sink;
    std::unique_ptr<RpcServer> m_server;
};

}  // namespace ov::rpc::test
