#pragma once
// The programs' end of the connection to the monitoring service: one method per method of
// IOrvane3Srv, each sending its request and waiting for its reply. Plain C++, no Qt, so the
// editor, the viewer and the tests use the same class.
//
// A local server (no name, "127.0.0.1", "localhost" or this machine's host name, without a
// port) is reached through the Unix-domain socket, which tells the service who is calling.
// Any other, and any name with a port, is reached over TCP with TLS: the server's certificate is
// checked against a CA file or a pinned SHA-256 fingerprint, then the account name and password are
// sent for the service to check. A failed connection or call throws TransportError naming the
// server and the cause, with the kind of the failure (rpc/failure.h) set where it happened; the
// connection is closed then, and later calls throw at once (the connection lost). A call the
// service does not answer in time throws ServiceNotAnswering, so a program can tell a hung or
// overloaded service from one that went away.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/failure.h"
#include "rpc/orvane3_srv.h"

namespace ov::rpc {

// The port remote clients use unless told another; the service listens on TCP only when the
// setting RpcTcpPort gives a port.
inline constexpr uint16_t kDefaultTcpPort = 7363;

enum class Transport {
    automatic,   // the socket for a local server named without a port, else TLS
    unixSocket,  // the socket whatever the name
    tls,         // TLS whatever the name (a local server with an explicit account)
};

struct ClientOptions {
    // "", "host", "host:port", "[v6 address]:port".
    std::string serverName;
    Transport transport = Transport::automatic;
    // Empty: "<data folder>orvane3.sock".
    std::string socketPath;
    uint16_t tcpPort = kDefaultTcpPort;
    // At least one of the two verifies the server; a connection with neither is refused.
    std::string caFile;
    std::string fingerprint;
    // The account for TLS connections; the password is overwritten once it was sent.
    std::string userName;
    std::string password;

    uint32_t maxFrameSize = kDefaultMaxFrameSize;
    std::chrono::milliseconds connectTimeout{10000};
    // The longest a call waits for the service: for its answer to begin, and for each next
    // part of a long answer (or for the service to take each part of a long request). 0: as
    // long as the service works on it.
    std::chrono::milliseconds callTimeout{30000};
    // The same for the calls that have the service work with devices and the outside world
    // (device detection, a notification or storage test), which take as long as a device, a
    // modem or a mail server does. 0: as long as the service works on it.
    std::chrono::milliseconds longCallTimeout{600000};
};

// A call got no answer within ClientOptions::callTimeout: the service hangs, is stopped or is
// too busy. Its text: "RPC call <method> to <server> failed: the service did not answer
// within <time>". The connection is closed then, so an answer that comes late is never taken
// for a later call; a new client connects afresh.
class ServiceNotAnswering : public TransportError {
  public:
    explicit ServiceNotAnswering(const std::string& what)
        : TransportError(Failure::noAnswer, what) {}
};

// What a bounded state read (Orvane3Client::readServerStateWithin) came to.
enum class BoundedRead {
    answered,     // the service answered: `hr` and `running` hold its answer
    busy,         // a call of the connection was under way or came meanwhile: it goes first
    notAnswered,  // no answer began within the bound; `why` says so
};

struct StateReading {
    BoundedRead outcome = BoundedRead::busy;
    HResult hr = S_FALSE;
    uint8_t running = 0;
    // "RPC call GetServerState to <server> failed: the service did not answer within <bound>".
    std::string why;
};

// True for a server name that means this machine.
bool isLocalServerName(std::string_view name);

// Whether a client with these options talks TLS: the TLS transport, or the automatic one
// with a server name that carries a port or does not mean this machine. Throws
// TransportError (a bad server name) for a server name that cannot be read.
bool reachesOverTls(const ClientOptions& options);

// The SHA-256 fingerprint of the certificate a remote server shows, for a program that asks
// its user whether to trust a server nothing vouches for yet: a TLS handshake with the
// server of `options` (its name and port) that checks nothing and sends nothing, closed at
// once. Throws TransportError naming the server and the cause.
std::string serverCertificateFingerprint(const ClientOptions& options);

class Orvane3Client {
  public:
    // Connects (and logs in). Throws TransportError naming the server and the cause.
    explicit Orvane3Client(ClientOptions options);
    ~Orvane3Client();
    Orvane3Client(const Orvane3Client&) = delete;
    Orvane3Client& operator=(const Orvane3Client&) = delete;

    bool connected() const;
    // "the service at '<name>'" for messages.
    const std::string& server() const;
    bool usesTls() const;
    void close();

    HResult GetConfig(const std::string& ComputerName, int16_t appType, Bytes& config,
                      Bytes& configIcn, Bytes& configIcnBig, int32_t& userID);
    HResult SetConfig(const Bytes& config, const Bytes& configIcn, const Bytes& configIcnBig);
    HResult GetServerState(uint8_t& pVal);
    HResult Start();
    HResult Stop();
    HResult GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                  const std::string& community, int16_t& deviceTypeID,
                                  int16_t& result);
    HResult defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                       const std::string& community, int16_t deviceTypeID,
                                       uint32_t& lastSequence, Bytes& deviceData, int16_t& result);
    HResult getDataTable(int32_t userID, double startTime, double stopTime, int16_t intervalType,
                         int32_t interval, int16_t measureCount, const Bytes& measureArray,
                         Bytes& dataArray);
    HResult getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords);
    HResult getDataTableNext(const Bytes& dataArray, int32_t Start, int32_t maxSize);
    HResult getDataArray(double startTime, double stopTime, int16_t intervalType, int32_t interval,
                         int16_t measureCount, const Bytes& measureArray, int32_t& sizeInByte);
    HResult getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                  int16_t measureID);
    HResult getActiveAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords);
    HResult testAlarm(const Bytes& config, uint8_t isMail, uint8_t isExec, uint8_t isICQ,
                      uint8_t isSMS, uint8_t isSound, uint8_t isCall, int16_t alarmID,
                      int16_t& alarmResultSource, int16_t& resultCode, std::string& resultString);
    HResult testStorage(const std::string& hostName, const std::string& dataBaseName,
                        int16_t isWindowsAccount, const std::string& userName,
                        const std::string& password, int32_t& resultCode, std::string& resultText);
    HResult getCurrentMeasureValues(int32_t userID, int16_t measureCount, const Bytes& measureArray,
                                    Bytes& dataArray);
    HResult setClientInfo(const std::string& ComputerName, const std::string& userName,
                          const std::string& params);
    HResult getActiveUsers(int16_t& userCount, Bytes& userList);
    HResult DisconnectUser(int32_t userID);
    HResult getUserID(int32_t& userID);
    HResult getConfigChangeLog(Bytes& logData);

    // GetServerState for a watch on another thread that shares this connection with the
    // program's calls, so that the program is one session to the service: it never waits
    // behind a call under way, a call never waits behind it (it gives way to a call that
    // comes), and it waits at most `bound` for the answer to begin. An answer
    // that does not begin in time is owed, not given up with the connection: the connection
    // (and its session) stays, and the next call or read takes that answer off it before its
    // own, within its own time-out. Throws TransportError as a call does when the connection
    // is closed or breaks.
    StateReading readServerStateWithin(std::chrono::milliseconds bound);

  private:
    template <class Call>
    HResult call(const typename Call::In& in, typename Call::Out& out);

    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ov::rpc
