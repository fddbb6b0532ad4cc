#pragma once
// The service's end of the client connections: a Unix-domain socket for local callers and,
// when a port is set, TCP with TLS for remote callers who log in with an account and its
// password (PAM). Each connection is one client object: a random non-zero 32-bit id, the
// caller's identity, and a final release when it closes. I/O threads read and check the
// frames; one executor thread ("rpc") runs the calls in the order they arrive, except those
// the service runs apart on their connection's own thread (IOrvane3Srv::runsApart).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rpc/login_limiter.h"
#include "rpc/orvane3_srv.h"

namespace ov::platform {
class Settings;
}

namespace ov::rpc {

// Event ids of the transport's reports (category 4, the service's own).
inline constexpr uint32_t kRpcErrorEvent = 0xC0000150;
inline constexpr uint32_t kRpcWarningEvent = 0x80000150;
inline constexpr uint32_t kRpcInformationEvent = 0x40000150;

struct RpcServerOptions {
    // Empty: "<data folder>orvane3.sock". The file mode decides who may connect; the group,
    // when given (name or number), becomes the socket's group.
    std::string socketPath;
    mode_t socketMode = 0660;
    std::string socketGroup;
    // A listening Unix stream socket that the service manager opened (socket activation):
    // the server listens on a duplicate of it instead of making a socket, leaves its mode,
    // group and file to the manager, and never removes that file. The caller keeps and
    // closes this descriptor. -1: none. start() refuses a descriptor of another kind.
    int adoptedListener = -1;

    // TCP with TLS: off while empty; 0 takes any free port (tests).
    std::optional<uint16_t> tcpPort;
    // Empty: every address of the machine.
    std::string tcpAddress;
    // Empty: "<data folder>orvane3-rpc-cert.pem" and "orvane3-rpc-key.pem", made on first
    // start. Files named here are used as they are and never made.
    std::string certificateFile;
    std::string keyFile;
    std::string pamService = "orvane3";
    // Empty: the system's PAM configuration.
    std::string pamConfigDir;

    uint32_t maxFrameSize = kDefaultMaxFrameSize;
    // Remote connections open at once, logged in or not. Local connections have a bound of
    // their own: local callers are accounts of this machine, and no flood from the network
    // may refuse or slow them.
    uint32_t maxConnections = 256;
    uint32_t maxLocalConnections = 256;
    // Remote connections in their TLS handshake or login at once (as sshd's MaxStartups):
    // each holds a thread and its TLS state. One that has sent nothing yet holds only its
    // descriptor (the accept thread waits for its first bytes) and is not counted here.
    uint32_t maxStartups = 10;
    // Remote connections from one address that have not logged in yet, sent anything or
    // not. At maxConnections, or maxStartups, a connection from an address with fewer such
    // takes the place of one from an address with more: one that has stopped (silent a
    // second while it was its turn) before one that is getting on, a login being checked
    // last; then one of the address that holds the most, then of the one whose connections
    // gave way most often lately, and of that address the one silent the longest (see
    // Admission). So connections that stop, idle or in their handshake, from one place or
    // many, cannot keep a client that logs in at once from logging in.
    uint32_t maxStartupsPerAddress = 3;
    // While either bound is reached, each connection that has not sent its login has this
    // long from its acceptance for its TLS handshake and its login frame (instead of
    // loginTimeout), so that idle ones give their places back soon.
    std::chrono::milliseconds handshakeTimeout{5000};
    // Connections of one account, local and remote together, so that no account takes every
    // connection from the others.
    uint32_t maxConnectionsPerAccount = 32;
    // The time a new connection has for its login (remote: the handshake, the login frame
    // and its check, all in one) or for its first request (local).
    std::chrono::milliseconds loginTimeout{30000};
    // The time a request has from its first byte to its last.
    std::chrono::milliseconds requestTimeout{30000};
    // A refused login is answered this long after its login frame arrived, whatever the
    // check took, so the time tells nothing about accounts and passwords.
    std::chrono::milliseconds loginAnswerTime{3000};
    LoginLimits loginLimits;
    // The request bytes all connections may be receiving at once; a frame that does not fit
    // waits (within its request time) until others are done.
    uint64_t requestBudget = uint64_t{256} << 20;
    // What one caller (an account, local and remote together) may hold of it; a frame beyond
    // it waits for that caller's own frames only. 0: one frame of the largest size.
    uint64_t requestBudgetPerCaller = 0;
    // The part of requestBudget that only root and the configuration's administrators may
    // take, so that no number of other accounts can hold every byte. Empty: one frame of the
    // largest size, or what the budget holds beyond one such frame when that is less.
    std::optional<uint64_t> requestBudgetReserve;
    // Whether a caller other than root is an administrator of the configuration and so may
    // take the reserve. Asked on a connection's thread, only when one of its frames does
    // not fit outside the reserve; empty: root alone may.
    std::function<bool(const CallerContext&)> administrator;
    // The time a client has to take a reply before its connection is dropped.
    std::chrono::milliseconds sendTimeout{60000};
    // Monotonic time for the deadlines, the login answer and the failed-login counts; empty:
    // the steady clock (tests inject their own).
    std::function<std::chrono::steady_clock::time_point()> clock;

    // From the settings file: RpcSocketPath, RpcSocketMode (octal text such as "0660"),
    // RpcSocketGroup, RpcTcpPort (0 or missing: off), RpcTcpAddress, RpcCertificateFile,
    // RpcKeyFile, RpcMaxFrameSize, RpcMaxConnections, RpcMaxLocalConnections, RpcMaxStartups,
    // RpcMaxConnectionsPerAccount, RpcRequestTimeout (seconds, the login's and each
    // request's), RpcHandshakeTimeout (seconds), RpcLoginAnswerTime (milliseconds),
    // RpcLoginFailures, RpcLoginFailureWindow, RpcLoginBlockTime, RpcLoginBlockTimeMax
    // (seconds) and RpcRequestBudget (bytes, at least RpcMaxFrameSize),
    // RpcRequestBudgetPerCaller (bytes, at least RpcMaxFrameSize), RpcRequestBudgetReserve
    // (bytes, leaving at least RpcMaxFrameSize of RpcRequestBudget) and
    // RpcMaxStartupsPerAddress. Throws ov::Error naming a value that is out of range.
    static RpcServerOptions fromSettings(const platform::Settings& settings);
};

// Whether the TLS listener that the options ask for can start: its certificate and key
// (the data folder's own are made when missing), the key's file mode and OpenSSL's reading of
// them, so that a service can refuse to start before it polls. Nothing to check while TCP is
// off. Throws ov::Error naming the file and the cause, as start() would.
void checkTlsListener(const RpcServerOptions& options);

class RpcServer {
  public:
    // Runs on the executor thread once a client object's connection has closed, after its
    // last call.
    using FinalRelease = std::function<void(uint32_t connectionId)>;

    // The service must outlive the server.
    RpcServer(IOrvane3Srv& service, RpcServerOptions options, FinalRelease finalRelease = {});
    // stop()
    ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // Opens the listeners and starts the threads. Throws ov::Error naming the socket, port
    // or file that failed; nothing is left open then.
    void start();
    // Closes the listeners and every connection, waits for the calls under way and the final
    // releases, and ends the threads. Not from the executor thread.
    void stop();

    const std::string& socketPath() const;
    // The TCP port listened on; 0 while TCP is off.
    uint16_t tcpPort() const;
    // The TLS certificate file in use and its SHA-256 fingerprint; empty while TCP is off.
    const std::string& certificateFile() const;
    const std::string& certificateFingerprint() const;

    // Closes the connection of a client object from any thread (DisconnectUser). Its final
    // release follows once its call under way is done. False when no such client object.
    bool disconnect(uint32_t connectionId);
    // Client objects whose connection is open (accepted, logged in, not yet closing).
    bool connected(uint32_t connectionId) const;
    std::vector<uint32_t> connections() const;
    // Calls and final releases waiting for the executor.
    size_t pendingCalls() const;
    // Connections that hold a slot now, remote or local (a connection closed by the server
    // gives its slot back at once).
    size_t openConnections(bool remote) const;
    // Request bytes taken from the budget now, and frames waiting for room in it.
    uint64_t requestBytesHeld() const;
    size_t framesWaitingForBudget() const;
    bool onExecutorThread() const;

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ov::rpc
