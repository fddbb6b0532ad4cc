#include "rpc/rpc_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/complaint.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "rpc/admission.h"
#include "rpc/calls.h"
#include "rpc/executor.h"
#include "rpc/login_limiter.h"
#include "rpc/refusal_report.h"
#include "rpc/request_budget.h"
#include "rpc/server_impl.h"
#include "rpc/stream.h"
#include "rpc/tls.h"

namespace ov::rpc {

using namespace server;

namespace {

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

RpcServer::Impl::Impl(IOrvane3Srv& service, RpcServerOptions options, FinalRelease finalRelease)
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
               budgetReserve(m_options)),
      m_loginBudget(uint64_t{m_options.maxStartups} * kLoginFrameLimit),
      m_admission(
          {m_options.maxConnections, m_options.maxStartups, m_options.maxStartupsPerAddress},
          m_options.clock, [this](uint64_t id) {
              // Under m_mutex, from within the admission.
              const auto it = m_connections.find(static_cast<uint32_t>(id));
              return it != m_connections.end() && it->second->awaiting &&
                     hasUnreadBytes(it->second->fd.get());
          }) {
    m_socketPath = m_options.socketPath.empty() ? platform::data_folder() + kSocketFileName
                                                : m_options.socketPath;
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
    // own bound, within which the admission makes room.
    const Admission::Verdict verdict = m_admission.startHandshake(connection->id);
    const std::string count = std::to_string(verdict.count);
    if (!verdict.admitted()) {
        refuseStartup(connection->address,
                      count + " remote connections have not logged in yet, the limit");
        finishAwaiting(connection.get());
        return;
    }
    if (verdict.victim)
        displace(static_cast<uint32_t>(*verdict.victim), connection->address,
                 count + " remote connections had not logged in yet, the limit");
    startupTaken();
    // From here its thread reads it.
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, connection->fd.get(), nullptr);
    if (!startThread(connection)) {
        finishAwaiting(connection.get());
        return;
    }
    // Its first bytes are here (or its end): the handshake has begun.
    connection->awaiting = false;
    if (verdict.full)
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
    const uint32_t id = newId();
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
    } else if (!admitRemote(id, address, full)) {
        return;
    }

    auto connection = std::make_shared<Connection>();
    connection->id = id;
    connection->fd = std::move(fd);
    connection->remote = remote;
    connection->address = address;
    connection->acceptedAt = now();
    connection->deadline = connection->acceptedAt + m_options.loginTimeout;
    connection->missed = std::string(remote ? "no login" : "no request") + " within " +
                         durationText(m_options.loginTimeout);
    if (remote) {
        // Its thread comes with its first bytes.
        if (!watchForInput(connection->fd.get(), connection->id)) {
            reportError("RPC: no way to wait for a new connection: " + errno_text(errno));
            m_admission.forget(id);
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

void RpcServer::Impl::displace(uint32_t id, const std::string& forAddress, const std::string& why) {
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& victim = *it->second;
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

bool RpcServer::Impl::admitRemote(uint32_t id, const std::string& address, bool& full) {
    const Admission::Verdict verdict = m_admission.accept(id, address, m_open[1]);
    const std::string count = std::to_string(verdict.count);
    switch (verdict.refusal) {
        case Admission::Refusal::none:
            break;
        case Admission::Refusal::perAddress:
            refuseStartup(address, count +
                                       " connections from that address have not logged in yet, "
                                       "the limit per address");
            return false;
        case Admission::Refusal::connections:
        case Admission::Refusal::startups:
            // Logged-in clients keep their connections; none that has not logged in may give
            // way to this one.
            if (m_remoteLimitReport.refused())
                reportWarning("RPC: a remote connection from '" + address + "' was refused: " +
                              count + " remote connections are open, the limit" +
                              moreSinceLastReport(m_remoteLimitReport.suppressed()));
            return false;
    }
    if (verdict.victim)
        displace(static_cast<uint32_t>(*verdict.victim), address,
                 count + " remote connections were open, the limit");
    if (m_remoteLimitReport.taken())
        reportInformation("RPC: remote connections are taken again" +
                          moreSinceLastReport(m_remoteLimitReport.unreported(), "refused"));
    startupTaken();
    full = verdict.full;
    return true;
}

void RpcServer::Impl::hurryPendingLogins() {
    const std::string missed = "no login within " + durationText(m_options.handshakeTimeout) +
                               " while the connections that had not logged in were at their limit";
    for (const uint64_t id : m_admission.notChecking()) {
        const auto it = m_connections.find(static_cast<uint32_t>(id));
        if (it == m_connections.end())
            continue;
        Connection* c = it->second.get();
        const TimePoint due = c->acceptedAt + m_options.handshakeTimeout;
        if (due < c->deadline) {
            c->deadline = due;
            c->missed = missed;
        }
    }
}

void RpcServer::Impl::progressed(const Connection& connection, LoginStage stage) {
    std::lock_guard lock(m_mutex);
    m_admission.progressed(connection.id, stage);
}

void RpcServer::Impl::giveBackSlot(Connection& connection) {
    m_admission.forget(connection.id);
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
            m_admission.forget(connection.id);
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
