#include "rpc/rpc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

#include "platform/complaint.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "rpc/accounts.h"
#include "rpc/calls.h"
#include "rpc/executor.h"
#include "rpc/login_limiter.h"
#include "rpc/pam_login.h"
#include "rpc/refusal_report.h"
#include "rpc/request_budget.h"
#include "rpc/socket_activation.h"
#include "rpc/stream.h"
#include "rpc/tls.h"

namespace ov::rpc {

namespace {

using platform::UniqueFd;

// A login frame holds two short texts; nothing bigger is read from a caller not yet known.
constexpr uint32_t kLoginFrameLimit = 64 * 1024;
constexpr int kListenBacklog = 64;
// Connections the kernel holds for the TCP listener until they are accepted. A burst from
// many addresses would overflow a short queue, and the kernel would then drop the next
// client's handshake (a login that waits a second or more for the retry); queued ones cost
// the kernel alone, and the bounds act once they are accepted.
constexpr int kTcpListenBacklog = SOMAXCONN;

void report(uint32_t id, uint16_t type, const std::string& text) {
    platform::EventLog::instance().report(id, type, 4, text);
}

void reportError(const std::string& text) {
    report(kRpcErrorEvent, platform::event_type_error, text);
}

void reportWarning(const std::string& text) {
    report(kRpcWarningEvent, platform::event_type_warning, text);
}

void reportInformation(const std::string& text) {
    report(kRpcInformationEvent, platform::event_type_information, text);
}

uint32_t randomWord() {
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value))
        return value;
    static thread_local std::mt19937 fallback{std::random_device{}()};
    return static_cast<uint32_t>(fallback());
}

std::string numericAddress(const sockaddr_storage& addr, socklen_t len) {
    if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
            return text;
        }
    }
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return "unknown address";
    return host;
}

std::string settingError(const char* name, const std::string& cause) {
    return std::string("Setting ") + name + ": " + cause;
}

std::optional<std::string> textSetting(const platform::Settings& s, const char* name) {
    auto value = s.text(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

std::optional<int64_t> numberSetting(const platform::Settings& s, const char* name, int64_t low,
                                     int64_t high) {
    const auto value = s.number(name);
    if (value && (*value < low || *value > high))
        throw Error(settingError(name, std::to_string(*value) + " is outside " +
                                           std::to_string(low) + " to " + std::to_string(high)));
    return value;
}

// "RPC client 1234 (alice from '192.0.2.7')" for messages.
std::string clientName(const CallerContext& caller) {
    return "RPC client " + std::to_string(caller.connectionId) + " (" +
           (caller.userName.empty() ? "uid " + std::to_string(caller.uid) : caller.userName) +
           (caller.local ? std::string(", local") : " from '" + caller.host + "'") + ")";
}

using TimePoint = std::chrono::steady_clock::time_point;
constexpr TimePoint kNoDeadline = TimePoint::max();

// How far a remote connection has come with its login, in order.
enum class Progress { silent, handshake, login, checking };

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
    Progress progress = Progress::silent;  // remote callers; guarded by the server's m_mutex
    // The account is known (remote: logged in); uid is its account then.
    bool identified = false;  // guarded by the server's m_mutex
    uid_t uid = 0;            // guarded by the server's m_mutex
    // Closed by the watch thread when it passes: the login's, or a request's under way.
    TimePoint deadline = kNoDeadline;  // guarded by the server's m_mutex
    std::string missed;                // what the deadline was for; guarded by m_mutex
    bool timedOut = false;             // guarded by the server's m_mutex
    // Closed to free its slot for a connection from another address (not logged in yet).
    bool displaced = false;  // guarded by the server's m_mutex
    uint64_t accepted = 0;   // order of acceptance, for the oldest of an address
    TimePoint acceptedAt{};  // by the server's clock
};

// Bytes the peer sent that nobody has read yet.
bool hasUnreadBytes(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

std::string durationText(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0)
        return std::to_string(ms.count() / 1000) + " s";
    return std::to_string(ms.count()) + " ms";
}

// The accept thread's epoll tags besides connection ids (which are 32-bit).
constexpr uint64_t kWakeTag = uint64_t{1} << 32;
constexpr uint64_t kUnixListenerTag = kWakeTag + 1;
constexpr uint64_t kTcpListenerTag = kWakeTag + 2;

uint64_t budgetReserve(const RpcServerOptions& options) {
    if (options.requestBudgetReserve)
        return *options.requestBudgetReserve;
    const uint64_t rest = options.requestBudget > options.maxFrameSize
                              ? options.requestBudget - options.maxFrameSize
                              : 0;
    return std::min<uint64_t>(options.maxFrameSize, rest);
}

}  // namespace

RpcServerOptions RpcServerOptions::fromSettings(const platform::Settings& settings) {
    RpcServerOptions options;
    if (auto path = textSetting(settings, "RpcSocketPath"))
        options.socketPath = *path;
    if (auto mode = textSetting(settings, "RpcSocketMode")) {
        size_t used = 0;
        unsigned long bits = 0;
        try {
            bits = std::stoul(*mode, &used, 8);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != mode->size() || bits > 07777)
            throw Error(settingError("RpcSocketMode", "'" + *mode + "' is no octal file mode"));
        options.socketMode = static_cast<mode_t>(bits);
    }
    if (auto group = textSetting(settings, "RpcSocketGroup"))
        options.socketGroup = *group;
    if (auto port = numberSetting(settings, "RpcTcpPort", 0, 65535); port && *port != 0)
        options.tcpPort = static_cast<uint16_t>(*port);
    if (auto address = textSetting(settings, "RpcTcpAddress"))
        options.tcpAddress = *address;
    if (auto cert = textSetting(settings, "RpcCertificateFile"))
        options.certificateFile = *cert;
    if (auto key = textSetting(settings, "RpcKeyFile"))
        options.keyFile = *key;
    if (auto size = numberSetting(settings, "RpcMaxFrameSize", 64 * 1024, 1 << 30))
        options.maxFrameSize = static_cast<uint32_t>(*size);
    if (auto count = numberSetting(settings, "RpcMaxConnections", 1, 65535))
        options.maxConnections = static_cast<uint32_t>(*count);
    if (auto count = numberSetting(settings, "RpcMaxLocalConnections", 1, 65535))
        options.maxLocalConnections = static_cast<uint32_t>(*count);
    if (auto count = numberSetting(settings, "RpcMaxStartups", 1, 65535))
        options.maxStartups = static_cast<uint32_t>(*count);
    if (auto count = numberSetting(settings, "RpcMaxConnectionsPerAccount", 1, 65535))
        options.maxConnectionsPerAccount = static_cast<uint32_t>(*count);
    if (auto seconds = numberSetting(settings, "RpcRequestTimeout", 1, 3600)) {
        options.loginTimeout = std::chrono::seconds(*seconds);
        options.requestTimeout = std::chrono::seconds(*seconds);
    }
    if (auto seconds = numberSetting(settings, "RpcHandshakeTimeout", 1, 3600))
        options.handshakeTimeout = std::chrono::seconds(*seconds);
    if (auto ms = numberSetting(settings, "RpcLoginAnswerTime", 0, 60000))
        options.loginAnswerTime = std::chrono::milliseconds(*ms);
    if (auto count = numberSetting(settings, "RpcLoginFailures", 0, 1000))
        options.loginLimits.failures = static_cast<uint32_t>(*count);
    if (auto seconds = numberSetting(settings, "RpcLoginFailureWindow", 1, 86400))
        options.loginLimits.window = std::chrono::seconds(*seconds);
    if (auto seconds = numberSetting(settings, "RpcLoginBlockTime", 1, 86400))
        options.loginLimits.block = std::chrono::seconds(*seconds);
    if (auto seconds = numberSetting(settings, "RpcLoginBlockTimeMax", 1, 7 * 86400))
        options.loginLimits.maxBlock = std::chrono::seconds(*seconds);
    if (options.loginLimits.maxBlock < options.loginLimits.block)
        throw Error(settingError("RpcLoginBlockTimeMax", "it is shorter than RpcLoginBlockTime"));
    if (auto bytes = numberSetting(settings, "RpcRequestBudget", 64 * 1024, int64_t{1} << 40))
        options.requestBudget = static_cast<uint64_t>(*bytes);
    if (options.requestBudget < options.maxFrameSize)
        throw Error(settingError("RpcRequestBudget", std::to_string(options.requestBudget) +
                                                         " is less than RpcMaxFrameSize " +
                                                         std::to_string(options.maxFrameSize)));
    if (auto bytes =
            numberSetting(settings, "RpcRequestBudgetPerCaller", 64 * 1024, int64_t{1} << 40)) {
        // Less than one frame of the largest size would refuse frames the size allows.
        if (static_cast<uint64_t>(*bytes) < options.maxFrameSize)
            throw Error(settingError("RpcRequestBudgetPerCaller",
                                     std::to_string(*bytes) + " is less than RpcMaxFrameSize " +
                                         std::to_string(options.maxFrameSize)));
        options.requestBudgetPerCaller = static_cast<uint64_t>(*bytes);
    }
    if (auto bytes =
            numberSetting(settings, "RpcRequestBudgetReserve", 0, (int64_t{1} << 40) - 64 * 1024)) {
        // The other accounts must still be able to send a frame of the largest size.
        if (static_cast<uint64_t>(*bytes) > options.requestBudget - options.maxFrameSize)
            throw Error(
                settingError("RpcRequestBudgetReserve",
                             std::to_string(*bytes) + " leaves less than RpcMaxFrameSize " +
                                 std::to_string(options.maxFrameSize) + " of RpcRequestBudget " +
                                 std::to_string(options.requestBudget) + " to the other accounts"));
        options.requestBudgetReserve = static_cast<uint64_t>(*bytes);
    }
    if (auto count = numberSetting(settings, "RpcMaxStartupsPerAddress", 1, 65535))
        options.maxStartupsPerAddress = static_cast<uint32_t>(*count);
    return options;
}

class RpcServer::Impl {
  public:
    Impl(IOrvane3Srv& service, RpcServerOptions options, FinalRelease finalRelease)
        : m_service(service),
          m_options(std::move(options)),
          m_finalRelease(std::move(finalRelease)),
          m_pam(m_options.pamService, m_options.pamConfigDir),
          m_acceptComplaint(m_options.clock),
          m_localLimitReport(m_options.clock),
          m_remoteLimitReport(m_options.clock),
          m_startupReport(m_options.clock),
          m_displaceComplaint(m_options.clock),
          m_handshakeReport(m_options.clock),
          m_frameComplaint(m_options.clock),
          m_loginComplaint(m_options.clock),
          m_blockComplaint(m_options.clock),
          m_timeoutComplaint(m_options.clock),
          m_accountComplaint(m_options.clock),
          m_limiter(m_options.loginLimits, m_options.clock),
          m_budget(m_options.requestBudget,
                   m_options.requestBudgetPerCaller == 0 ? m_options.maxFrameSize
                                                         : m_options.requestBudgetPerCaller,
                   budgetReserve(m_options)) {
        m_socketPath = m_options.socketPath.empty() ? platform::data_folder() + kSocketFileName
                                                    : m_options.socketPath;
    }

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
    void openUnixListener();
    void adoptUnixListener();
    void closeUnixListener();
    void openTls();
    void openTcpListener();
    void closeListeners();

    void acceptLoop();
    void acceptOne(int listener, bool remote);
    // Remote connections that have not logged in yet (but one): how many have begun their
    // handshake (they have a thread), how many come from the address, and (when asked) all
    // of them by address.
    struct PendingLogins {
        size_t talking = 0;
        size_t own = 0;
        std::map<std::string, std::vector<Connection*>> byAddress;
    };
    PendingLogins pendingLogins(const Connection* except, const std::string& address,
                                bool byAddress) const;  // under m_mutex
    // The pending connection (with a thread, when talkingOnly) that gives way to a newcomer
    // from the address counted as `own`; null when none need. Under m_mutex.
    Connection* pickVictim(const PendingLogins& pending, bool talkingOnly) const;
    // Closes a pending connection to make room for one from the address, and reports it.
    void displace(Connection& victim, const std::string& forAddress, const std::string& why);
    void refuseStartup(const std::string& address, const std::string& why);
    void startupTaken();
    // Whether a remote connection from the address may wait for its login now, making room
    // at the bound of remote connections when the address holds fewer pending ones than
    // another; reports a refusal. `full`: the remote connections are at their bound once it
    // is admitted. Under m_mutex.
    bool admitRemote(const std::string& address, bool& full);
    // Gives the connections that have not sent their login the short time of a handshake
    // from their acceptance. Under m_mutex.
    void hurryPendingLogins();
    // The connection has come this far with its login.
    void advance(Connection& connection, Progress progress);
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
    uint64_t m_accepted = 0;  // connections accepted so far; used by the accept thread only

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
    std::thread m_watchThread;
    std::condition_variable m_watchWake;  // with m_mutex
    bool m_watchStop = false;             // guarded by m_mutex
    // When the watch thread looks at the deadlines next; TimePoint::min() while it is about to.
    // A deadline no earlier needs no wake-up, which spares one per request. Guarded by m_mutex.
    TimePoint m_watchLooks = TimePoint::min();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<uint32_t, std::shared_ptr<Connection>> m_connections;  // guarded by m_mutex
    // Slots held by local ([0]) and remote ([1]) connections; guarded by m_mutex.
    size_t m_open[2] = {0, 0};
    // Threads of connections that ended without a final release, to be joined by the accept
    // thread (or stop()); guarded by m_mutex.
    std::vector<std::thread> m_finished;
    int m_releasing = 0;      // final releases still running; guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
};

void RpcServer::Impl::openUnixListener() {
    const std::string& path = m_socketPath;
    const std::string what = "RPC socket '" + path + "'";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        throw Error(what + ": the path must have 1 to " + std::to_string(sizeof addr.sun_path - 1) +
                    " bytes");
    path.copy(addr.sun_path, path.size());
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw Error(what + ": a file of another kind is in the way");
        // A socket left by a service that ended without cleaning up, or one still serving.
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() && ::connect(probe.get(), sa, sizeof addr) == 0)
            throw Error(what + ": another service is listening on it");
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw Error(what + ": the old socket cannot be removed: " + errno_text(errno));
    }

    std::optional<gid_t> group;
    if (!m_options.socketGroup.empty()) {
        group = findGroup(m_options.socketGroup);
        if (!group)
            throw Error(what + ": there is no group '" + m_options.socketGroup + "'");
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw Error(what + ": socket failed: " + errno_text(errno));
    if (::bind(fd.get(), sa, sizeof addr) != 0)
        throw Error(what + ": bind failed: " + errno_text(errno));
    // Nobody can connect before listen(), so the mode and group are in place first.
    auto fail = [&](const char* step) {
        const int err = errno;
        ::unlink(path.c_str());
        throw Error(what + ": " + step + " failed: " + errno_text(err));
    };
    if (::chmod(path.c_str(), m_options.socketMode) != 0)
        fail("chmod");
    if (group && ::chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0)
        fail("chown");
    if (::lstat(path.c_str(), &st) != 0)
        fail("stat");
    if (::listen(fd.get(), kListenBacklog) != 0)
        fail("listen");
    m_socketDevice = st.st_dev;
    m_socketInode = st.st_ino;
    m_unixListener = std::move(fd);
}

void RpcServer::Impl::adoptUnixListener() {
    const PassedSocket passed = describePassedSocket(m_options.adoptedListener);
    if (!passed.listeningUnixStream)
        throw Error("RPC socket from the service manager: " + passed.refusal);
    UniqueFd fd(::fcntl(m_options.adoptedListener, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid())
        throw Error("RPC socket from the service manager (descriptor " +
                    std::to_string(m_options.adoptedListener) +
                    "): dup failed: " + errno_text(errno));
    if (!passed.path.empty())
        m_socketPath = passed.path;
    m_adopted = true;
    m_unixListener = std::move(fd);
}

void RpcServer::Impl::closeUnixListener() {
    if (!m_unixListener.valid())
        return;
    m_unixListener.reset();
    if (m_adopted)
        return;
    // Only our own socket: another service may have taken the path meanwhile.
    struct stat st {};
    if (::lstat(m_socketPath.c_str(), &st) == 0 && st.st_dev == m_socketDevice &&
        st.st_ino == m_socketInode)
        ::unlink(m_socketPath.c_str());
}

namespace {

struct ServerTls {
    SslCtxPtr context;
    std::string certificateFile;
    std::string fingerprint;
};

ServerTls loadServerTls(const RpcServerOptions& options) {
    const std::string folder = platform::data_folder();
    const bool ownFiles = options.certificateFile.empty() && options.keyFile.empty();
    ServerTls tls;
    tls.certificateFile =
        options.certificateFile.empty() ? folder + "orvane3-rpc-cert.pem" : options.certificateFile;
    const std::string keyFile =
        options.keyFile.empty() ? folder + "orvane3-rpc-key.pem" : options.keyFile;
    MadeTlsFiles made;
    if (ownFiles)
        made =
            makeSelfSignedCertificate(tls.certificateFile, keyFile, {localHostName(), "localhost"});
    // Whoever may read the key can pose as this service: as sshd does, such a key is refused.
    struct stat st {};
    if (::stat(keyFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw Error("TLS key file '" + keyFile + "': its mode " + mode +
                    " lets group or others read it; allow only its owner (chmod 600)");
    }
    tls.context = serverContext(tls.certificateFile, keyFile);
    tls.fingerprint = certificateFileFingerprint(tls.certificateFile);
    if (made)
        reportInformation("RPC: " +
                          madeTlsFilesText(made, tls.certificateFile, keyFile, tls.fingerprint));
    return tls;
}

}  // namespace

void checkTlsListener(const RpcServerOptions& options) {
    if (options.tcpPort)
        loadServerTls(options);
}

void RpcServer::Impl::openTls() {
    ServerTls tls = loadServerTls(m_options);
    m_tls = std::move(tls.context);
    m_certificateFile = std::move(tls.certificateFile);
    m_fingerprint = std::move(tls.fingerprint);
}

void RpcServer::Impl::openTcpListener() {
    const uint16_t port = *m_options.tcpPort;
    const std::string address = m_options.tcpAddress;
    const std::string what = "RPC TCP port " + std::to_string(port) + " on '" +
                             (address.empty() ? std::string("every address") : address) + "'";
    UniqueFd fd;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    if (address.empty()) {
        // One socket for IPv6 and IPv4 where the machine has IPv6, else IPv4 alone.
        fd.reset(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.valid()) {
            const int off = 0;
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_any;
            in6->sin6_port = htons(port);
            addrLen = sizeof(sockaddr_in6);
        } else {
            fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
            in4->sin_family = AF_INET;
            in4->sin_addr.s_addr = htonl(INADDR_ANY);
            in4->sin_port = htons(port);
            addrLen = sizeof(sockaddr_in);
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        const int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
        if (rc != 0 || found == nullptr)
            throw Error(what + ": the address is unknown: " + ::gai_strerror(rc));
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
        fd.reset(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
        addrLen = found->ai_addrlen;
    }
    if (!fd.valid())
        throw Error(what + ": socket failed: " + errno_text(errno));
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0)
        throw Error(what + ": bind failed: " + errno_text(errno));
    if (::listen(fd.get(), kTcpListenBacklog) != 0)
        throw Error(what + ": listen failed: " + errno_text(errno));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0)
        throw Error(what + ": getsockname failed: " + errno_text(errno));
    m_tcpPort =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    m_tcpListener = std::move(fd);
}

void RpcServer::Impl::closeListeners() {
    closeUnixListener();
    m_adopted = false;
    m_tcpListener.reset();
    m_tcpPort = 0;
    m_tls.reset();
    m_wake.reset();
    m_epoll.reset();
}

void RpcServer::Impl::start() {
    if (m_running)
        return;
    try {
        if (m_options.adoptedListener >= 0)
            adoptUnixListener();
        else
            openUnixListener();
        if (m_options.tcpPort) {
            openTls();
            openTcpListener();
        }
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_wake.valid())
            throw Error("RPC server: eventfd failed: " + errno_text(errno));
        m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!m_epoll.valid())
            throw Error("RPC server: epoll_create1 failed: " + errno_text(errno));
        for (const auto& [fd, tag] :
             {std::pair{m_wake.get(), kWakeTag}, std::pair{m_unixListener.get(), kUnixListenerTag},
              std::pair{m_tcpListener.get(), kTcpListenerTag}}) {
            if (fd >= 0 && !watchForInput(fd, tag))
                throw Error("RPC server: epoll_ctl failed: " + errno_text(errno));
        }
        {
            std::lock_guard lock(m_mutex);
            m_stopping = false;
            m_watchStop = false;
            m_watchLooks = TimePoint::min();
        }
        m_executor = std::make_unique<Executor>("rpc");
        m_watchThread = std::thread([this] { watchLoop(); });
        // Connection threads start from the accept thread and keep its signal mask: a write
        // to a client that went away must not raise SIGPIPE in the service.
        sigset_t pipe;
        sigset_t old;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
        m_acceptThread = std::thread([this] { acceptLoop(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    } catch (...) {
        if (m_watchThread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_watchStop = true;
            }
            m_watchWake.notify_all();
            m_watchThread.join();
        }
        if (m_executor) {
            m_executor->stop();
            m_executor.reset();
        }
        closeListeners();
        throw;
    }
    m_running = true;
    reportInformation("RPC: local callers connect through '" + m_socketPath + "'" +
                      (m_adopted ? " (the service manager's socket)" : ""));
    if (m_tcpListener.valid())
        reportInformation("RPC: remote callers connect with TLS on TCP port " +
                          std::to_string(m_tcpPort) + "; certificate '" + m_certificateFile +
                          "', SHA-256 fingerprint " + m_fingerprint);
}

void RpcServer::Impl::stop() {
    if (!m_running)
        return;
    if (onExecutorThread())
        throw std::logic_error("RpcServer::stop called from the executor thread");
    const uint64_t one = 1;
    if (::write(m_wake.get(), &one, sizeof one) < 0) {
        // The accept loop also ends on the closed listeners below.
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        for (auto& [id, connection] : m_connections)
            closeByServer(*connection);
        m_idle.wait(lock, [this] { return m_connections.empty() && m_releasing == 0; });
        m_watchStop = true;
    }
    joinFinished();
    m_watchWake.notify_all();
    m_watchThread.join();
    m_executor->stop();
    m_executor.reset();
    closeListeners();
    m_running = false;
}

void RpcServer::Impl::acceptLoop() {
    setThreadName("rpc-accept");
    std::vector<epoll_event> events(64);
    for (bool running = true; running;) {
        joinFinished();
        const int n =
            ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reportError("RPC: waiting for connections failed: " + errno_text(errno));
            break;
        }
        for (int i = 0; i < n && running; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag)
                running = false;
            else if (tag == kUnixListenerTag)
                acceptOne(m_unixListener.get(), false);
            else if (tag == kTcpListenerTag)
                acceptOne(m_tcpListener.get(), true);
            else
                firstBytes(static_cast<uint32_t>(tag));
        }
    }
    std::lock_guard lock(m_mutex);
    finishAwaiting(nullptr);
}

bool RpcServer::Impl::watchForInput(int fd, uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = tag;
    return ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

void RpcServer::Impl::firstBytes(uint32_t id) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_connections.find(id);
        if (it == m_connections.end() || !it->second->awaiting)
            return;
        // Shut down by the server (at its deadline, to make room): the event is its end.
        if (it->second->closing) {
            finishAwaiting(it->second.get());
            return;
        }
        connection = it->second;
    }
    startServing(connection);
}

void RpcServer::Impl::finishAwaiting(Connection* connection) {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& c = *it->second;
        if (c.awaiting && (connection == nullptr || connection == &c)) {
            c.closing = true;
            giveBackSlot(c);
            c.fd.reset();  // which takes it out of the epoll set too
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

bool RpcServer::Impl::startThread(const std::shared_ptr<Connection>& connection) {
    try {
        connection->thread = std::thread([this, connection] { serve(connection); });
        return true;
    } catch (const std::system_error& e) {
        reportError("RPC: no thread for a new connection: " + std::string(e.what()));
        return false;
    }
}

void RpcServer::Impl::startServing(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(m_mutex);
    // Closed meanwhile (at its deadline, or to make room): finished with the next pass.
    if (!connection->awaiting || connection->closing)
        return;
    // A handshake and a login take a thread and their TLS state: those under way have their
    // own bound, within which a connection from an address with fewer takes the place of one
    // from an address with more.
    PendingLogins pending = pendingLogins(connection.get(), connection->address, false);
    bool full = pending.talking + 1 >= m_options.maxStartups;
    if (pending.talking >= m_options.maxStartups) {
        pending = pendingLogins(connection.get(), connection->address, true);
        Connection* victim = pickVictim(pending, true);
        const std::string count = std::to_string(pending.talking);
        if (!victim) {
            refuseStartup(connection->address,
                          count + " remote connections have not logged in yet, the limit");
            finishAwaiting(connection.get());
            return;
        }
        displace(*victim, connection->address,
                 count + " remote connections had not logged in yet, the limit");
        full = true;
    }
    startupTaken();
    // From here its thread reads it.
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, connection->fd.get(), nullptr);
    if (!startThread(connection)) {
        finishAwaiting(connection.get());
        return;
    }
    // Its first bytes are here (or its end): the handshake has begun.
    connection->awaiting = false;
    connection->progress = Progress::handshake;
    if (full)
        hurryPendingLogins();
}

uint32_t RpcServer::Impl::newId() const {
    for (;;) {
        const uint32_t id = randomWord();
        if (id != 0 && m_connections.find(id) == m_connections.end())
            return id;
    }
}

void RpcServer::Impl::acceptOne(int listener, bool remote) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    UniqueFd fd(::accept4(listener, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        if (err == EINTR || err == EAGAIN || err == ECONNABORTED || err == EPROTO)
            return;
        if (m_acceptComplaint.complain())
            reportError(std::string("RPC: accepting a ") + (remote ? "remote" : "local") +
                        " connection failed: " + errno_text(err));
        // Out of descriptors or memory: the listener stays readable, so wait a little (or
        // for the stop) before trying again.
        pollfd wake{m_wake.get(), POLLIN, 0};
        ::poll(&wake, 1, 100);
        return;
    }
    if (m_acceptComplaint.release())
        reportInformation("RPC: accepting connections works again");
    if (remote) {
        // A reply goes out in several TLS records; without this, Nagle holds the last one
        // back until the client acknowledges the first (about 40 ms a call).
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    const std::string address = remote ? numericAddress(addr, len) : std::string();
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    // Local and remote connections have bounds of their own: however many come from the
    // network, the accounts of this machine still connect.
    bool full = false;
    if (!remote) {
        if (m_open[0] >= m_options.maxLocalConnections) {
            if (m_localLimitReport.refused())
                reportWarning("RPC: a local connection was refused: " + std::to_string(m_open[0]) +
                              " local connections are open, the limit" +
                              moreSinceLastReport(m_localLimitReport.suppressed()));
            return;
        }
        if (m_localLimitReport.taken())
            reportInformation("RPC: local connections are taken again" +
                              moreSinceLastReport(m_localLimitReport.unreported(), "refused"));
    } else if (!admitRemote(address, full)) {
        return;
    }

    auto connection = std::make_shared<Connection>();
    connection->id = newId();
    connection->fd = std::move(fd);
    connection->remote = remote;
    connection->address = address;
    connection->accepted = ++m_accepted;
    connection->acceptedAt = now();
    connection->deadline = connection->acceptedAt + m_options.loginTimeout;
    connection->missed = std::string(remote ? "no login" : "no request") + " within " +
                         durationText(m_options.loginTimeout);
    if (remote) {
        // Its thread comes with its first bytes.
        if (!watchForInput(connection->fd.get(), connection->id)) {
            reportError("RPC: no way to wait for a new connection: " + errno_text(errno));
            return;
        }
        connection->awaiting = true;
    } else if (!startThread(connection)) {
        return;
    }
    connection->counted = true;
    ++m_open[remote ? 1 : 0];
    m_connections.emplace(connection->id, std::move(connection));
    if (full)
        hurryPendingLogins();
    m_watchWake.notify_all();
}

RpcServer::Impl::PendingLogins RpcServer::Impl::pendingLogins(const Connection* except,
                                                              const std::string& address,
                                                              bool byAddress) const {
    PendingLogins pending;
    for (const auto& [id, c] : m_connections) {
        if (c.get() == except || !c->remote || c->identified || c->closing)
            continue;
        pending.talking += c->awaiting ? 0 : 1;
        pending.own += c->address == address ? 1 : 0;
        if (byAddress)
            pending.byAddress[c->address].push_back(c.get());
    }
    return pending;
}

Connection* RpcServer::Impl::pickVictim(const PendingLogins& pending, bool talkingOnly) const {
    // Of the addresses that hold more than the newcomer's, a connection that has sent nothing
    // gives way first, then one in its handshake, then one whose login is being checked: a
    // client that logs in at once is past its first bytes before idle connections could
    // crowd it out. Then the address that holds the most, and its oldest connection.
    for (int look = 0;; ++look) {
        Connection* victim = nullptr;
        std::tuple<int, size_t, uint64_t> victimRank{};
        for (const auto& [from, list] : pending.byAddress) {
            if (list.size() <= pending.own)
                continue;
            for (Connection* c : list) {
                if (talkingOnly && c->awaiting)
                    continue;
                const int stage = c->progress == Progress::silent     ? 0
                                  : c->progress == Progress::checking ? 2
                                                                      : 1;
                const std::tuple<int, size_t, uint64_t> rank{
                    stage, std::numeric_limits<size_t>::max() - list.size(), c->accepted};
                if (!victim || rank < victimRank) {
                    victim = c;
                    victimRank = rank;
                }
            }
        }
        // One whose first bytes wait unread has begun its handshake; the accept thread has
        // not seen them yet. Asked of the chosen one only, so a choice costs no call per
        // connection.
        if (!victim || victim->progress != Progress::silent || look == 8 ||
            !hasUnreadBytes(victim->fd.get()))
            return victim;
        victim->progress = Progress::handshake;
    }
}

void RpcServer::Impl::displace(Connection& victim, const std::string& forAddress,
                               const std::string& why) {
    victim.displaced = true;
    closeByServer(victim);
    if (m_displaceComplaint.complain())
        reportWarning("RPC: a remote connection from '" + victim.address +
                      "' that had not logged in yet was closed to make room for one from '" +
                      forAddress + "': " + why +
                      moreSinceLastReport(m_displaceComplaint.suppressed()));
}

void RpcServer::Impl::refuseStartup(const std::string& address, const std::string& why) {
    if (m_startupReport.refused())
        reportWarning("RPC: a remote connection from '" + address + "' was refused: " + why +
                      moreSinceLastReport(m_startupReport.suppressed()));
}

void RpcServer::Impl::startupTaken() {
    if (m_startupReport.taken())
        reportInformation("RPC: remote connections are taken again" +
                          moreSinceLastReport(m_startupReport.unreported(), "refused"));
}

bool RpcServer::Impl::admitRemote(const std::string& address, bool& full) {
    size_t& open = m_open[1];
    const PendingLogins pending = pendingLogins(nullptr, address, open >= m_options.maxConnections);
    const size_t own = pending.own;
    if (own >= m_options.maxStartupsPerAddress) {
        refuseStartup(address, std::to_string(own) +
                                   " connections from that address have not logged in yet, "
                                   "the limit per address");
        return false;
    }
    if (open >= m_options.maxConnections) {
        // Logged-in clients keep their connections; one that has not logged in may make room.
        Connection* victim = pickVictim(pending, false);
        if (!victim) {
            if (m_remoteLimitReport.refused())
                reportWarning("RPC: a remote connection from '" + address + "' was refused: " +
                              std::to_string(open) + " remote connections are open, the limit" +
                              moreSinceLastReport(m_remoteLimitReport.suppressed()));
            return false;
        }
        displace(*victim, address,
                 std::to_string(open) + " remote connections were open, the limit");
    }
    if (m_remoteLimitReport.taken())
        reportInformation("RPC: remote connections are taken again" +
                          moreSinceLastReport(m_remoteLimitReport.unreported(), "refused"));
    startupTaken();
    full = open + 1 >= m_options.maxConnections;
    return true;
}

void RpcServer::Impl::hurryPendingLogins() {
    const std::string missed = "no login within " + durationText(m_options.handshakeTimeout) +
                               " while the connections that had not logged in were at their limit";
    for (auto& [id, c] : m_connections) {
        if (!c->remote || c->identified || c->closing || c->progress == Progress::checking)
            continue;
        const TimePoint due = c->acceptedAt + m_options.handshakeTimeout;
        if (due < c->deadline) {
            c->deadline = due;
            c->missed = missed;
        }
    }
}

void RpcServer::Impl::advance(Connection& connection, Progress progress) {
    std::lock_guard lock(m_mutex);
    connection.progress = std::max(connection.progress, progress);
}

void RpcServer::Impl::giveBackSlot(Connection& connection) {
    if (connection.counted) {
        connection.counted = false;
        --m_open[connection.remote ? 1 : 0];
    }
}

void RpcServer::Impl::closeByServer(Connection& connection) {
    connection.closing = true;
    if (connection.fd.valid())
        ::shutdown(connection.fd.get(), SHUT_RDWR);
    giveBackSlot(connection);
}

void RpcServer::Impl::joinFinished() {
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (std::thread& thread : finished)
        thread.join();
}

void RpcServer::Impl::watchLoop() {
    setThreadName("rpc-watch");
    std::unique_lock lock(m_mutex);
    while (!m_watchStop) {
        m_watchLooks = TimePoint::min();
        const TimePoint current = now();
        TimePoint next = kNoDeadline;
        std::vector<std::string> expired;
        for (auto& [id, c] : m_connections) {
            if (c->closing || c->deadline == kNoDeadline)
                continue;
            if (current < c->deadline) {
                next = std::min(next, c->deadline);
                continue;
            }
            c->timedOut = true;
            closeByServer(*c);
            const std::string who = c->remote ? "a remote connection from '" + c->address + "'"
                                              : std::string("a local connection");
            expired.push_back(who + " was closed: " + c->missed);
        }
        if (!expired.empty()) {
            lock.unlock();
            for (const std::string& text : expired)
                complain(m_timeoutComplaint, "RPC: " + text);
            lock.lock();
            continue;
        }
        // An injected clock moves without telling: look again at least every 50 ms while a
        // deadline is set; the steady clock is simply waited for. Either way every deadline
        // from `next` on is seen in time without a wake-up.
        m_watchLooks = next;
        if (next == kNoDeadline && m_options.clock) {
            m_watchWake.wait(lock);
        } else if (next == kNoDeadline) {
            // Nothing is due, but look again after a request's time anyway: a request that
            // starts meanwhile has no earlier deadline, so it needs no wake-up.
            m_watchLooks =
                current + std::clamp(m_options.requestTimeout, std::chrono::milliseconds(1000),
                                     std::chrono::milliseconds(3600000));
            m_watchWake.wait_until(lock, m_watchLooks);
        } else if (m_options.clock)
            m_watchWake.wait_for(lock, std::chrono::milliseconds(50));
        else
            m_watchWake.wait_until(lock, next);
    }
}

void RpcServer::Impl::setDeadline(Connection& connection, TimePoint deadline,
                                  const std::string& missed) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        connection.deadline = deadline;
        // Assigned, not moved in: the text keeps its buffer from request to request.
        connection.missed.assign(missed);
        wake = deadline != kNoDeadline && deadline < m_watchLooks;
    }
    if (wake)
        m_watchWake.notify_all();
}

void RpcServer::Impl::waitUntil(Connection& connection, TimePoint at) {
    std::unique_lock lock(m_mutex);
    while (!m_stopping && !connection.closing) {
        const TimePoint current = now();
        if (current >= at)
            return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - current);
        m_idle.wait_for(lock, std::min(left, std::chrono::milliseconds(50)));
    }
}

void RpcServer::Impl::complain(platform::Complaint& complaint, const std::string& text) {
    std::lock_guard lock(m_reportMutex);
    if (!complaint.complain())
        return;
    reportWarning(
        text + (complaint.suppressed() != 0
                    ? " (" + std::to_string(complaint.suppressed()) + " more since the last report)"
                    : std::string()));
}

bool RpcServer::Impl::identify(Connection& connection, const CallerContext& caller) {
    size_t same = 0;
    {
        std::lock_guard lock(m_mutex);
        if (connection.closing)
            return false;
        for (const auto& [id, c] : m_connections)
            same += c.get() != &connection && c->identified && !c->closing && c->uid == caller.uid
                        ? 1
                        : 0;
        if (same < m_options.maxConnectionsPerAccount) {
            connection.identified = true;
            connection.uid = caller.uid;
            return true;
        }
    }
    const std::string account = caller.userName.empty() ? "uid " + std::to_string(caller.uid)
                                                        : "'" + reportedText(caller.userName) + "'";
    complain(m_accountComplaint,
             std::string("RPC: a ") +
                 (connection.remote ? "remote connection from '" + connection.address + "'"
                                    : std::string("local connection")) +
                 " of " + account + " was refused: the account has " + std::to_string(same) +
                 " connections open, the limit");
    return false;
}

void RpcServer::Impl::serve(const std::shared_ptr<Connection>& connection) {
    setThreadName("rpc-conn");
    bool ready = false;
    std::string client = connection->remote
                             ? "Remote RPC connection from '" + connection->address + "'"
                             : std::string("Local RPC connection");
    // Closed at its deadline or to make room: reported as that already.
    auto closedByServer = [&] {
        std::lock_guard lock(m_mutex);
        return connection->timedOut || connection->displaced;
    };
    try {
        serveConnection(*connection, ready, client);
    } catch (const FrameError& e) {
        complain(m_frameComplaint, client + ": " + e.what() + "; the connection is closed");
    } catch (const Error& e) {
        // Once a client is known, a connection that breaks is only a client that went away;
        // one closed at its deadline was reported as that.
        if (!ready && !closedByServer())
            complain(m_frameComplaint, e.what());
    } catch (const std::exception& e) {
        reportError(client + ": " + e.what() + "; the connection is closed");
    }
    {
        // The slot and the descriptor go back now, not when the executor gets to it: a
        // connection the server closed, or a client that went away, frees both at once
        // however long the calls under way take.
        std::lock_guard lock(m_mutex);
        connection->ready = false;
        connection->closing = true;
        giveBackSlot(*connection);
        connection->fd.reset();
        if (!ready) {
            // No final release is owed: the connection is done with here.
            m_finished.push_back(std::move(connection->thread));
            m_connections.erase(connection->id);
        }
    }
    if (!ready) {
        m_idle.notify_all();
        return;
    }
    // The executor is stopped only after every connection is finished, so this always runs.
    m_executor->post([this, connection] { finishConnection(connection); });
}

namespace {

// Takes each frame's bytes from the shared budget once its header is read, and sets the
// connection's deadline when its first byte arrives.
class FrameGate final : public FrameWatcher {
  public:
    // caller: the account whose share the frames take from (RequestBudget::kUnknownCaller
    // before a login); privileged: whether it may take the budget's reserve (empty: no).
    FrameGate(RequestBudget& budget, uint64_t caller, std::function<void()> onStart,
              std::function<bool()> closing, std::function<bool()> privileged = {})
        : m_budget(budget),
          m_caller(caller),
          m_onStart(std::move(onStart)),
          m_closing(std::move(closing)),
          m_privileged(std::move(privileged)) {}

    void started() override {
        if (m_onStart)
            m_onStart();
    }
    void announced(uint32_t length) override {
        switch (m_budget.acquire(m_caller, length, m_lease, m_closing, m_privileged)) {
            case RequestBudget::Outcome::taken:
                return;
            case RequestBudget::Outcome::tooBig:
                throw FrameError("a frame of " + std::to_string(length) +
                                 " bytes is over the request budget of " +
                                 std::to_string(m_caller == RequestBudget::kUnknownCaller
                                                    ? m_budget.total()
                                                    : m_budget.perCaller()) +
                                 " bytes");
            case RequestBudget::Outcome::cancelled:
                throw Error("the connection was closed while its frame waited for memory");
        }
    }
    // Gives the bytes back once what they held is gone.
    void release() { m_lease = RequestBudget::Lease(); }

  private:
    RequestBudget& m_budget;
    const uint64_t m_caller;
    std::function<void()> m_onStart;
    std::function<bool()> m_closing;
    std::function<bool()> m_privileged;
    RequestBudget::Lease m_lease;
};

}  // namespace

std::optional<std::string> RpcServer::Impl::checkLogin(Connection& connection, std::string& user,
                                                       const std::string& password,
                                                       std::optional<CallerContext>& account) {
    if (auto blocked = m_limiter.blocked(connection.address, user))
        return blocked;
    std::optional<std::string> refused = m_pam.check(user, password, connection.address);
    if (!refused) {
        account = accountCaller(user);
        if (!account)
            refused = "the name service knows no account '" + reportedText(user) + "'";
    }
    if (!refused)
        return std::nullopt;
    if (auto block = m_limiter.failed(connection.address, user)) {
        std::lock_guard lock(m_reportMutex);
        if (m_blockComplaint.complain())
            reportWarning("RPC: " + *block +
                          (m_blockComplaint.suppressed() != 0
                               ? " (" + std::to_string(m_blockComplaint.suppressed()) +
                                     " more blocks since the last report)"
                               : std::string()));
    }
    return refused;
}

bool RpcServer::Impl::loginRemote(Connection& connection, TlsStream& tls, CallerContext& caller) {
    FrameGate gate(m_budget, RequestBudget::kUnknownCaller, {}, [this, &connection] {
        std::lock_guard lock(m_mutex);
        return connection.closing;
    });
    std::optional<Bytes> frame = readFrame(tls, kLoginFrameLimit, &gate);
    if (!frame)
        return false;
    const TimePoint started = now();
    // Sent in time: its check has the login's whole time, even where the handshake had less.
    advance(connection, Progress::checking);
    setDeadline(connection, connection.acceptedAt + m_options.loginTimeout,
                "no login within " + durationText(m_options.loginTimeout));
    calls::LoginRequest login;
    try {
        calls::decodeLogin(*frame, login);
    } catch (...) {
        OPENSSL_cleanse(frame->data(), frame->size());
        throw;
    }
    OPENSSL_cleanse(frame->data(), frame->size());
    frame.reset();
    gate.release();

    std::string user = login.userName;
    std::optional<CallerContext> account;
    std::optional<std::string> refused = checkLogin(connection, user, login.password, account);
    if (refused) {
        complain(m_loginComplaint, "RPC: the login of '" + reportedText(login.userName) +
                                       "' from '" + connection.address +
                                       "' was refused: " + *refused);
        // Every refusal is answered alike and at the same time after the login arrived:
        // which part failed, or how long it took, would help a guesser.
        waitUntil(connection, started + m_options.loginAnswerTime);
        tls.writeAll(calls::encodeLoginReply(S_FALSE, "login refused"));
        return false;
    }
    m_limiter.succeeded(connection.address, user);
    caller = std::move(*account);
    caller.host = connection.address;
    caller.local = false;
    if (!identify(connection, caller)) {
        tls.writeAll(calls::encodeLoginReply(S_FALSE, "the account has too many connections"));
        return false;
    }
    reportInformation("RPC: '" + reportedText(caller.userName) + "' logged in from '" +
                      connection.address + "' as RPC client " + std::to_string(connection.id));
    tls.writeAll(calls::encodeLoginReply(S_OK, {}));
    return true;
}

void RpcServer::Impl::serveConnection(Connection& connection, bool& ready, std::string& client) {
    const int fd = connection.fd.get();
    CallerContext caller;
    std::unique_ptr<Stream> stream;
    // Reads are bounded by the deadlines the watch thread keeps, sends by the socket.
    setSocketTimeouts(fd, std::chrono::milliseconds(0), m_options.sendTimeout);
    if (connection.remote) {
        auto tls = std::make_unique<TlsStream>(m_tls.get(), fd, client);
        try {
            tls->accept();
        } catch (const Error& e) {
            bool closedByServer = false;
            {
                std::lock_guard lock(m_mutex);
                closedByServer = connection.timedOut || connection.displaced;
            }
            if (!closedByServer) {
                std::lock_guard lock(m_reportMutex);
                if (m_handshakeReport.refused())
                    reportWarning(e.what() + moreSinceLastReport(m_handshakeReport.suppressed()));
            }
            return;
        }
        {
            std::lock_guard lock(m_reportMutex);
            m_handshakeReport.taken();
        }
        advance(connection, Progress::login);
        if (!loginRemote(connection, *tls, caller))
            return;
        stream = std::move(tls);
    } else {
        caller = localCaller(fd);
        if (!identify(connection, caller))
            return;
        stream = std::make_unique<SocketStream>(fd, client);
    }
    caller.connectionId = connection.id;
    {
        std::lock_guard lock(m_mutex);
        if (connection.closing)
            return;
        connection.ready = true;
    }
    ready = true;
    auto identity = std::make_shared<const CallerContext>(std::move(caller));
    client = clientName(*identity);

    // A local caller's first request must be whole by the connection's first deadline;
    // every later one has its own from its first byte.
    bool first = !connection.remote;
    const std::string requestMissed =
        "a request did not arrive whole within " + durationText(m_options.requestTimeout);
    FrameGate gate(
        m_budget, identity->uid,
        [this, &connection, &first, &requestMissed] {
            if (!first)
                setDeadline(connection, now() + m_options.requestTimeout, requestMissed);
        },
        [this, &connection] {
            std::lock_guard lock(m_mutex);
            return connection.closing;
        },
        [this, identity] {
            return identity->uid == 0 ||
                   (m_options.administrator && m_options.administrator(*identity));
        });
    if (connection.remote)
        setDeadline(connection, kNoDeadline);
    for (;;) {
        std::optional<Bytes> payload = readFrame(*stream, m_options.maxFrameSize, &gate);
        if (!payload)
            return;
        setDeadline(connection, kNoDeadline);
        first = false;
        std::shared_ptr<calls::DecodedCall> call = calls::decodeRequest(*payload);
        payload.reset();
        // The task owns what it uses, so nothing it touches ends while it still runs.
        auto done = std::make_shared<std::promise<Bytes>>();
        std::future<Bytes> reply = done->get_future();
        if (m_service.runsApart(call->id()))
            runCall(*call, *identity, *done);
        else
            m_executor->post([this, call, identity, done] { runCall(*call, *identity, *done); });
        const Bytes frame = reply.get();
        call.reset();
        gate.release();
        stream->writeAll(frame);
    }
}

void RpcServer::Impl::runCall(calls::DecodedCall& call, const CallerContext& caller,
                              std::promise<Bytes>& done) {
    try {
        done.set_value(call.invoke(m_service, caller));
        return;
    } catch (const std::exception& e) {
        reportError(clientName(caller) + ": the call " + call.name() + " failed: " + e.what());
    } catch (...) {
        reportError(clientName(caller) + ": the call " + call.name() + " failed");
    }
    try {
        done.set_value(call.failedReply());
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

void RpcServer::Impl::finishConnection(const std::shared_ptr<Connection>& connection) {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(connection->thread);
    }
    if (thread.joinable())
        thread.join();
    const bool release = static_cast<bool>(m_finalRelease);
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection->id);
        if (release)
            ++m_releasing;
    }
    if (release) {
        try {
            m_finalRelease(connection->id);
        } catch (const std::exception& e) {
            reportError("RPC client " + std::to_string(connection->id) +
                        ": the final release failed: " + e.what());
        }
        std::lock_guard lock(m_mutex);
        --m_releasing;
    }
    m_idle.notify_all();
}

bool RpcServer::Impl::disconnect(uint32_t id) {
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second->ready || it->second->closing)
        return false;
    closeByServer(*it->second);
    return true;
}

bool RpcServer::Impl::connected(uint32_t id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(id);
    return it != m_connections.end() && it->second->ready && !it->second->closing;
}

std::vector<uint32_t> RpcServer::Impl::connections() const {
    std::vector<uint32_t> ids;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, connection] : m_connections) {
        if (connection->ready && !connection->closing)
            ids.push_back(id);
    }
    return ids;
}

size_t RpcServer::Impl::pendingCalls() const {
    return m_executor ? m_executor->pending() : 0;
}

bool RpcServer::Impl::onExecutorThread() const {
    return m_executor && m_executor->threadId() == std::this_thread::get_id();
}

RpcServer::RpcServer(IOrvane3Srv& service, RpcServerOptions options, FinalRelease finalRelease)
    : m_impl(std::make_unique<Impl>(service, std::move(options), std::move(finalRelease))) {}

RpcServer::~RpcServer() {
    try {
        m_impl->stop();
    } catch (const std::exception& e) {
        reportError(std::string("RPC server: stop failed: ") + e.what());
    }
}

void RpcServer::start() {
    m_impl->start();
}

void RpcServer::stop() {
    m_impl->stop();
}

const std::string& RpcServer::socketPath() const {
    return m_impl->m_socketPath;
}

uint16_t RpcServer::tcpPort() const {
    return m_impl->m_tcpPort;
}

const std::string& RpcServer::certificateFile() const {
    return m_impl->m_certificateFile;
}

const std::string& RpcServer::certificateFingerprint() const {
    return m_impl->m_fingerprint;
}

bool RpcServer::disconnect(uint32_t connectionId) {
    return m_impl->disconnect(connectionId);
}

bool RpcServer::connected(uint32_t connectionId) const {
    return m_impl->connected(connectionId);
}

std::vector<uint32_t> RpcServer::connections() const {
    return m_impl->connections();
}

size_t RpcServer::pendingCalls() const {
    return m_impl->pendingCalls();
}

size_t RpcServer::openConnections(bool remote) const {
    return m_impl->openConnections(remote);
}

uint64_t RpcServer::requestBytesHeld() const {
    return m_impl->requestBytesHeld();
}

size_t RpcServer::framesWaitingForBudget() const {
    return m_impl->framesWaitingForBudget();
}

bool RpcServer::onExecutorThread() const {
    return m_impl->onExecutorThread();
}

}  // namespace ov::rpc
