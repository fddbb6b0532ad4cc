#pragma once
// The server's inner parts, shared by the units that make it up: rpc_server.cpp (start, stop,
// the accept loop with the admission of remote connections, deadlines), server_listeners.cpp
// (the sockets and the TLS files) and server_connection.cpp (serving one connection: the
// handshake, the login, frames and calls). Only those include it.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/complaint.h"
#include "platform/event_log.h"
#include "platform/unique_fd.h"
#include "rpc/admission.h"
#include "rpc/calls.h"
#include "rpc/executor.h"
#include "rpc/login_limiter.h"
#include "rpc/pam_login.h"
#include "rpc/refusal_report.h"
#include "rpc/request_budget.h"
#include "rpc/rpc_server.h"
#include "rpc/stream.h"
#include "rpc/tls.h"

namespace ov::rpc {

namespace server {

using platform::UniqueFd;

// A login frame holds two short texts; nothing bigger is read from a caller not yet known.
constexpr uint32_t kLoginFrameLimit = 64 * 1024;

inline void report(uint32_t id, uint16_t type, const std::string& text) {
    platform::EventLog::instance().report(id, type, 4, text);
}

inline void reportError(const std::string& text) {
    report(kRpcErrorEvent, platform::event_type_error, text);
}

inline void reportWarning(const std::string& text) {
    report(kRpcWarningEvent, platform::event_type_warning, text);
}

inline void reportInformation(const std::string& text) {
    report(kRpcInformationEvent, platform::event_type_information, text);
}

// "RPC client 1234 (alice from '192.0.2.7')" for messages.
inline std::string clientName(const CallerContext& caller) {
    return "RPC client " + std::to_string(caller.connectionId) + " (" +
           (caller.userName.empty() ? "uid " + std::to_string(caller.uid) : caller.userName) +
           (caller.local ? std::string(", local") : " from '" + caller.host + "'") + ")";
}

using TimePoint = std::chrono::steady_clock::time_point;
constexpr TimePoint kNoDeadline = TimePoint::max();

struct Connection {
    uint32_t id = 0;
    // Closed by the connection's own thread when it ends (under the server's m_mutex), so a
    // connection closed by the server gives its descriptor back whatever the executor does.
    UniqueFd fd;
    bool remote = false;
    std::string address;  // remote callers: numeric address
    std::thread thread;   // set under the server's m_mutex
    // A remote connection that has sent nothing yet has no thread: the accept thread waits
    // for its first bytes, so idle connections cost no thread to open or to close.
    bool awaiting = false;  // guarded by the server's m_mutex
    bool ready = false;     // guarded by the server's m_mutex
    bool closing = false;   // guarded by the server's m_mutex
    // Holds one of the slots of its kind (local or remote); given back the moment the
    // connection closes. Guarded by the server's m_mutex.
    bool counted = false;
    // The account is known (remote: logged in); uid is its account then.
    bool identified = false;  // guarded by the server's m_mutex
    uid_t uid = 0;            // guarded by the server's m_mutex
    // Closed by the watch thread when it passes: the login's, or a request's under way.
    TimePoint deadline = kNoDeadline;  // guarded by the server's m_mutex
    std::string missed;                // what the deadline was for; guarded by m_mutex
    bool timedOut = false;             // guarded by the server's m_mutex
    // Closed to free its slot for a connection from another address (not logged in yet).
    bool displaced = false;  // guarded by the server's m_mutex
    TimePoint acceptedAt{};  // by the server's clock
};

// Bytes the peer sent that nobody has read yet.
inline bool hasUnreadBytes(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

inline std::string durationText(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0)
        return std::to_string(ms.count() / 1000) + " s";
    return std::to_string(ms.count()) + " ms";
}

}  // namespace server

class RpcServer::Impl {
  public:
    using Connection = server::Connection;
    using TimePoint = server::TimePoint;
    using UniqueFd = platform::UniqueFd;

    Impl(IOrvane3Srv& service, RpcServerOptions options, FinalRelease finalRelease);

    void start();
    void stop();
    bool disconnect(uint32_t id);
    bool connected(uint32_t id) const;
    std::vector<uint32_t> connections() const;
    size_t pendingCalls() const;
    bool onExecutorThread() const;
    size_t openConnections(bool remote) const {
        std::lock_guard lock(m_mutex);
        return m_open[remote ? 1 : 0];
    }
    uint64_t requestBytesHeld() const { return m_budget.inUse(); }
    size_t framesWaitingForBudget() const { return m_budget.waiting(); }

    std::string m_socketPath;
    uint16_t m_tcpPort = 0;
    std::string m_certificateFile;
    std::string m_fingerprint;

  private:
    // The listening sockets and the TLS files (server_listeners.cpp).
    void openUnixListener();
    void adoptUnixListener();
    void closeUnixListener();
    void openTls();
    void openTcpListener();
    void closeListeners();

    // The accept loop, the admission of remote connections, slots and deadlines
    // (rpc_server.cpp).
    void acceptLoop();
    void acceptOne(int listener, bool remote);
    // Closes the pending connection the admission chose to make room for one from the
    // address, and reports it. Under m_mutex.
    void displace(uint32_t victim, const std::string& forAddress, const std::string& why);
    void refuseStartup(const std::string& address, const std::string& why);
    void startupTaken();
    // Whether a remote connection from the address may wait for its login now, making room
    // at the bound of remote connections as the admission says; reports a refusal. `full`:
    // the remote connections are at their bound once it is admitted. Under m_mutex.
    bool admitRemote(uint32_t id, const std::string& address, bool& full);
    // Gives the connections that have not sent their login the short time of a handshake
    // from their acceptance. Under m_mutex.
    void hurryPendingLogins();
    // The connection's login has moved forward (to the stage, or within it).
    void progressed(const Connection& connection, LoginStage stage);
    // Shuts the connection down and gives its slot back at once. Under m_mutex.
    void closeByServer(Connection& connection);
    void giveBackSlot(Connection& connection);  // under m_mutex
    // Joins the threads of connections that ended without a final release.
    void joinFinished();
    // Ends a connection that waits for its first bytes without a thread, or (null) all of
    // them. Under m_mutex.
    void finishAwaiting(Connection* connection);
    // Adds the descriptor to the accept thread's epoll set.
    bool watchForInput(int fd, uint64_t tag);
    // An awaiting connection's first bytes came, or its end (accept thread).
    void firstBytes(uint32_t id);
    // Gives a connection whose first bytes came its thread (accept thread).
    void startServing(const std::shared_ptr<Connection>& connection);
    // Starts the thread that serves the connection; false (reported) when none can be had.
    bool startThread(const std::shared_ptr<Connection>& connection);
    void watchLoop();
    // Counts the connection for its account; false (and reported) when the account has as
    // many as it may.
    bool identify(Connection& connection, const CallerContext& caller);
    // kNoDeadline clears it. Wakes the watch thread only when it would look too late.
    void setDeadline(Connection& connection, TimePoint deadline, const std::string& missed = {});
    // Waits until the clock reaches the time, the connection closes or the server stops.
    void waitUntil(Connection& connection, TimePoint at);
    // Reports the warning unless the complaint backs it off; guarded by m_reportMutex.
    void complain(platform::Complaint& complaint, const std::string& text);
    TimePoint now() const {
        return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
    }
    uint32_t newId() const;  // under m_mutex

    // Serving one connection on its thread (server_connection.cpp).
    // A TLS message of a connection was sent or received (OpenSSL's message callback).
    static void tlsMessage(int written, int version, int contentType, const void* data,
                           size_t length, SSL* ssl, void* arg);
    // What tlsMessage needs.
    struct TlsProgress {
        Impl* server = nullptr;
        const Connection* connection = nullptr;
    };
    void serve(const std::shared_ptr<Connection>& connection);
    void serveConnection(Connection& connection, bool& ready, std::string& client);
    bool loginRemote(Connection& connection, TlsStream& tls, CallerContext& caller);
    std::optional<std::string> checkLogin(Connection& connection, std::string& user,
                                          const std::string& password,
                                          std::optional<CallerContext>& account);
    void runCall(calls::DecodedCall& call, const CallerContext& caller, std::promise<Bytes>& done);
    // A connection that was ready: its final release, after its last call.
    void finishConnection(const std::shared_ptr<Connection>& connection);

    IOrvane3Srv& m_service;
    const RpcServerOptions m_options;
    const FinalRelease m_finalRelease;
    const PamLogin m_pam;

    UniqueFd m_unixListener;
    bool m_adopted = false;  // the manager's socket: its file is not ours to remove
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    UniqueFd m_tcpListener;
    UniqueFd m_wake;   // an eventfd that ends the accept loop
    UniqueFd m_epoll;  // the accept thread's: the listeners, the wake and awaiting connections
    SslCtxPtr m_tls;
    std::unique_ptr<Executor> m_executor;
    std::thread m_acceptThread;
    bool m_running = false;  // start() and stop() only

    // Used by the accept thread only.
    platform::Complaint m_acceptComplaint;
    RefusalReport m_localLimitReport;
    RefusalReport m_remoteLimitReport;
    RefusalReport m_startupReport;
    // Pre-login remote connections closed to make room; used by the accept thread only.
    platform::Complaint m_displaceComplaint;

    // Anyone who reaches the port or the socket can fail a handshake, send bad frames, fail
    // logins or let a deadline pass: such reports are backed off, one kind each.
    std::mutex m_reportMutex;
    // Handshakes fail for every port scan; the good ones between them do not end the run.
    RefusalReport m_handshakeReport;         // guarded by m_reportMutex
    platform::Complaint m_frameComplaint;    // guarded by m_reportMutex
    platform::Complaint m_loginComplaint;    // guarded by m_reportMutex
    platform::Complaint m_blockComplaint;    // guarded by m_reportMutex
    platform::Complaint m_timeoutComplaint;  // guarded by m_reportMutex
    platform::Complaint m_accountComplaint;  // guarded by m_reportMutex

    LoginLimiter m_limiter;
    RequestBudget m_budget;
    // Login frames have bytes of their own, apart from m_budget: callers already logged in,
    // however many frames they hold, never keep a login (the administrator's too) waiting.
    // Only connections in their login read one, and there are maxStartups of those.
    RequestBudget m_loginBudget;
    std::thread m_watchThread;
    std::condition_variable m_watchWake;  // with m_mutex
    bool m_watchStop = false;             // guarded by m_mutex
    // When the watch thread looks at the deadlines next; TimePoint::min() while it is about to.
    // A deadline no earlier needs no wake-up, which spares one per request. Guarded by m_mutex.
    TimePoint m_watchLooks = TimePoint::min();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    // Remote connections not logged in yet, and which gives way; guarded by m_mutex.
    Admission m_admission;
    std::map<uint32_t, std::shared_ptr<Connection>> m_connections;  // guarded by m_mutex
    // Slots held by local ([0]) and remote ([1]) connections; guarded by m_mutex.
    size_t m_open[2] = {0, 0};
    // Threads of connections that ended without a final release, to be joined by the accept
    // thread (or stop()); guarded by m_mutex.
    std::vector<std::thread> m_finished;
    int m_releasing = 0;      // final releases still running; guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
};

}  // namespace ov::rpc
