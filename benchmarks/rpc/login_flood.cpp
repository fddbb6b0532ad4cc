// The transport while connections that never log in come from many addresses: each address
// holds TCP connections to the TLS port that stop (after nothing, after a whole ClientHello,
// after 40 bytes of one, or a mix of the three) and opens each again the moment the service
// closes it. Meanwhile the administrator logs in over TLS from another address, again and
// again, and root calls over the local socket, each call on a new connection. Printed per
// run: how many logins got in, how many within 2 s and how long they took, how long root's
// calls took (the slowest, and how many took over 100 ms), how often the flood had to
// reconnect, and the most descriptors the process held.
//
// A last run has four accounts each hold a request frame of the largest size (64 MiB), so
// that the request budget outside its reserve is spent, while the administrator logs in again
// and again.
//
//     build/bin/rpc_login_flood_benchmark [--addresses 18,100] [--per-address 3]
//         [--modes idle,hello,partial,mix] [--logins 20] [--local-calls 80]
//         [--max-connections 256] [--budget-logins 20]
//
// The service is the tests' stub with PAM that lets anyone in, so the figures are the
// transport's own. The flood comes from 127.0.2.3 on, the administrator from 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "platform/unique_fd.h"
#include "rpc/calls.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What each flood connection sends before it stops.
enum class Mode { idle, hello, partial, mix };

const char* modeName(Mode mode) {
    switch (mode) {
        case Mode::idle:
            return "nothing";
        case Mode::hello:
            return "a whole ClientHello";
        case Mode::partial:
            return "40 bytes of a ClientHello";
        case Mode::mix:
            return "nothing, a ClientHello or 40 bytes of one, in turn";
    }
    return "";
}

struct Settings {
    std::vector<int> addresses{18, 100};
    int perAddress = 3;
    std::vector<Mode> modes{Mode::idle, Mode::hello, Mode::partial, Mode::mix};
    int logins = 20;
    int localCalls = 80;
    uint32_t maxConnections = 256;
    int budgetLogins = 20;
};

constexpr double kLoginTarget = 2000;  // ms
constexpr double kLocalTarget = 100;   // ms

double millisecondsOf(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Idle connections from many loopback addresses, each opened again as soon as the service
// closes it; its own thread, ended by the destructor.
class Flood {
  public:
    Flood(uint16_t port, int addresses, int perAddress, Mode mode) : m_port(port) {
        m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
        const Bytes& hello = clientHello();
        const Bytes partial(hello.begin(), hello.begin() + std::min<size_t>(40, hello.size()));
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < perAddress; ++i) {
                const Mode own = mode == Mode::mix ? static_cast<Mode>(m_slots.size() % 3) : mode;
                m_slots.push_back({"127.0.2." + std::to_string(3 + a), platform::UniqueFd(),
                                   own == Mode::hello     ? hello
                                   : own == Mode::partial ? partial
                                                          : Bytes()});
            }
        for (size_t i = 0; i < m_slots.size(); ++i)
            open(i);
        m_thread = std::thread([this] { run(); });
    }
    ~Flood() {
        m_stop = true;
        m_thread.join();
    }
    uint64_t reopened() const { return m_reopened.load(); }
    uint64_t failedConnects() const { return m_failed.load(); }

  private:
    struct Slot {
        std::string from;
        platform::UniqueFd fd;
        Bytes first;  // sent once the connection is made
    };

    void open(size_t index) {
        Slot& slot = m_slots[index];
        slot.fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int on = 1;
        // The port is chosen at connect, against the whole address pair: a flood this fast
        // would run out of ports bound alone.
        ::setsockopt(slot.fd.get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, slot.from.c_str(), &source.sin_addr);
        ::bind(slot.fd.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(m_port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(slot.fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) !=
                0 &&
            errno != EINPROGRESS) {
            ++m_failed;
            slot.fd.reset();
            return;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | (slot.first.empty() ? 0u : uint32_t{EPOLLOUT});
        event.data.u64 = index;
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, slot.fd.get(), &event);
    }

    // Reads and drops what the service answered; true once it has closed the connection.
    bool drained(size_t index) {
        char bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(m_slots[index].fd.get(), bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0)
                continue;
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

    // Sends the slot's first bytes once connected, then waits for input only.
    void connected(size_t index) {
        Slot& slot = m_slots[index];
        ::send(slot.fd.get(), slot.first.data(), slot.first.size(), MSG_NOSIGNAL);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = index;
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, slot.fd.get(), &event);
    }

    void run() {
        std::vector<epoll_event> events(256);
        while (!m_stop) {
            const int n =
                ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), 20);
            for (int i = 0; i < n; ++i) {
                const size_t index = events[i].data.u64;
                const uint32_t what = events[i].events;
                if ((what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0) {
                    if ((what & EPOLLOUT) != 0)
                        connected(index);
                    if ((what & EPOLLIN) == 0 || !drained(index))
                        continue;
                }
                m_slots[index].fd.reset();  // closing takes it out of the epoll set
                ++m_reopened;
                open(index);
            }
            // Connections that could not be opened (no port free) are tried again.
            for (size_t index = 0; index < m_slots.size(); ++index)
                if (!m_slots[index].fd.valid())
                    open(index);
        }
    }

    const uint16_t m_port;
    platform::UniqueFd m_epoll;
    std::vector<Slot> m_slots;  // the flood thread only, once it runs
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_reopened{0};
    std::atomic<uint64_t> m_failed{0};
    std::thread m_thread;
};

struct Figures {
    std::vector<double> loginMs;  // the logins that got in
    int loginsRefused = 0;
    std::string firstRefusal;
    std::vector<double> localMs;  // root's calls that were answered
    std::vector<double> openMs;   // the same on one connection kept open
    int localFailed = 0;
    std::string firstLocalFailure;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[at];
}

// The server under test on a local socket and a loopback TLS port, every login let in by
// PAM at once, its events kept from the console; started on construction.
struct ServedOnLoopback {
    explicit ServedOnLoopback(uint32_t maxConnections) : sink(events) {
        platform::set_data_folder(dir.path().string());
        service.keepCalls = false;
        options.socketPath = dir.file("orvane3.sock");
        options.tcpPort = 0;
        options.tcpAddress = "127.0.0.1";
        options.maxConnections = maxConnections;
        options.loginAnswerTime = milliseconds(0);
        options.pamConfigDir = writePamConfig(
            dir, "pam", {"auth required pam_permit.so", "account required pam_permit.so"});
        server.emplace(service, options);
        server->start();
    }

    TempDir dir;
    std::shared_ptr<platform::CapturingSink> events = std::make_shared<platform::CapturingSink>();
    platform::ScopedLogSink sink;
    RecordingService service;
    RpcServerOptions options;
    std::optional<RpcServer> server;
};

// The administrator's TLS login to that server, trusting its certificate.
ClientOptions administrator(const RpcServer& server) {
    ClientOptions admin;
    admin.serverName = "127.0.0.1:" + std::to_string(server.tcpPort());
    admin.transport = Transport::tls;
    admin.fingerprint = server.certificateFingerprint();
    admin.userName = "root";
    admin.connectTimeout = std::chrono::seconds(10);
    admin.callTimeout = std::chrono::seconds(10);
    return admin;
}

void run(const Settings& settings, int addresses, Mode mode) {
    ServedOnLoopback served(settings.maxConnections);
    RpcServer& server = *served.server;

    const ClientOptions admin = administrator(server);
    ClientOptions local;
    local.socketPath = server.socketPath();
    local.callTimeout = std::chrono::seconds(10);

    Figures figures;
    size_t mostDescriptors = 0;
    uint64_t reopened = 0;
    uint64_t failedConnects = 0;
    double floodSeconds = 0;
    size_t floodHeld = 0;
    {
        Flood flood(server.tcpPort(), addresses, settings.perAddress, mode);
        const auto floodStart = Clock::now();
        // The service holds what the flood opened (or all it may), and then a second more.
        const size_t held = std::min<size_t>(static_cast<size_t>(addresses) * settings.perAddress,
                                             settings.maxConnections);
        while (server.openConnections(true) < held &&
               Clock::now() - floodStart < milliseconds(10000))
            std::this_thread::sleep_for(milliseconds(10));
        floodHeld = server.openConnections(true);
        std::this_thread::sleep_for(milliseconds(1000));
        std::atomic<bool> done{false};
        std::thread watch([&] {
            while (!done) {
                mostDescriptors = std::max(mostDescriptors, openDescriptors());
                std::this_thread::sleep_for(milliseconds(20));
            }
        });
        std::thread root([&] {
            std::unique_ptr<Orvane3Client> kept;
            for (int i = 0; i < settings.localCalls; ++i) {
                uint8_t state = 0;
                auto start = Clock::now();
                try {
                    Orvane3Client client(local);
                    client.GetServerState(state);
                    figures.localMs.push_back(millisecondsOf(Clock::now() - start));
                } catch (const std::exception& e) {
                    if (figures.localFailed++ == 0)
                        figures.firstLocalFailure = e.what();
                }
                try {
                    if (!kept)
                        kept = std::make_unique<Orvane3Client>(local);
                    start = Clock::now();
                    kept->GetServerState(state);
                    figures.openMs.push_back(millisecondsOf(Clock::now() - start));
                } catch (const std::exception& e) {
                    kept.reset();
                    if (figures.localFailed++ == 0)
                        figures.firstLocalFailure = e.what();
                }
                std::this_thread::sleep_for(milliseconds(25));
            }
        });
        for (int i = 0; i < settings.logins; ++i) {
            const auto start = Clock::now();
            try {
                ClientOptions attempt = admin;
                attempt.password = "any password";
                Orvane3Client client(attempt);
                uint8_t state = 0;
                client.GetServerState(state);
                figures.loginMs.push_back(millisecondsOf(Clock::now() - start));
            } catch (const std::exception& e) {
                if (figures.loginsRefused++ == 0)
                    figures.firstRefusal = e.what();
            }
        }
        root.join();
        done = true;
        watch.join();
        reopened = flood.reopened();
        failedConnects = flood.failedConnects();
        floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    }
    server.stop();

    std::printf("%d addresses x %d connection(s) that send %s and stop, RpcMaxConnections %u:\n",
                addresses, settings.perAddress, modeName(mode), settings.maxConnections);
    std::printf(
        "  flood: the service held %zu of its connections; %.0f reconnections/s, %llu "
        "connects that found no port\n",
        floodHeld, static_cast<double>(reopened) / floodSeconds,
        static_cast<unsigned long long>(failedConnects));
    const auto inTime = std::count_if(figures.loginMs.begin(), figures.loginMs.end(),
                                      [](double ms) { return ms <= kLoginTarget; });
    std::printf("  administrator's TLS logins: %zu of %d got in, %ld within 2 s",
                figures.loginMs.size(), settings.logins, static_cast<long>(inTime));
    if (!figures.loginMs.empty())
        std::printf(" (median %.1f ms, slowest %.1f ms)", percentile(figures.loginMs, 0.5),
                    percentile(figures.loginMs, 1.0));
    std::printf("\n");
    if (!figures.firstRefusal.empty())
        std::printf("    first refusal: %s\n", figures.firstRefusal.c_str());
    const auto slow = std::count_if(figures.localMs.begin(), figures.localMs.end(),
                                    [](double ms) { return ms > kLocalTarget; });
    std::printf(
        "  root's local calls (a new connection each): %zu of %d answered, %d failed; median "
        "%.2f ms, 99th percentile %.2f ms, slowest %.2f ms, %ld over 100 ms\n",
        figures.localMs.size(), settings.localCalls, figures.localFailed,
        percentile(figures.localMs, 0.5), percentile(figures.localMs, 0.99),
        percentile(figures.localMs, 1.0), static_cast<long>(slow));
    std::printf(
        "  root's local calls on one open connection: median %.2f ms, 99th percentile "
        "%.2f ms, slowest %.2f ms\n",
        percentile(figures.openMs, 0.5), percentile(figures.openMs, 0.99),
        percentile(figures.openMs, 1.0));
    if (!figures.firstLocalFailure.empty())
        std::printf("    first failure: %s\n", figures.firstLocalFailure.c_str());
    std::printf("  most descriptors the process held: %zu (both ends of each connection)\n\n",
                mostDescriptors);
    std::fflush(stdout);
}

// Four accounts each hold a request frame of the largest size, which spends the budget
// outside its reserve, while the administrator logs in again and again.
void runBudget(const Settings& settings) {
    ServedOnLoopback served(RpcServerOptions{}.maxConnections);
    RpcServer& server = *served.server;
    const uint32_t largest = served.options.maxFrameSize;
    // The header and the first bytes of a frame of the largest size.
    Bytes start = calls::encodeRequest<calls::SetConfig>({Bytes(1000, 7), {}, {}});
    const uint32_t length = largest;
    start[0] = static_cast<uint8_t>(length);
    start[1] = static_cast<uint8_t>(length >> 8);
    start[2] = static_cast<uint8_t>(length >> 16);
    start[3] = static_cast<uint8_t>(length >> 24);
    start.resize(16);
    std::vector<RawConnection> holders;
    int loggedIn = 0;
    for (const char* account : {"nobody", "bin", "sys", "games"}) {
        holders.push_back(RawConnection::overTls(server.tcpPort()));
        holders.back().send(calls::encodeLogin(calls::LoginRequest(account, "any password")));
        std::string message;
        const std::optional<Bytes> reply = holders.back().receive();
        if (reply && calls::decodeLoginReply(*reply, message) == S_OK)
            ++loggedIn;
        holders.back().send(start);
    }
    const auto waitStart = Clock::now();
    while ((server.requestBytesHeld() < 3 * uint64_t{largest} ||
            server.framesWaitingForBudget() == 0) &&
           Clock::now() - waitStart < milliseconds(10000))
        std::this_thread::sleep_for(milliseconds(10));
    const uint64_t held = server.requestBytesHeld();
    const size_t waiting = server.framesWaitingForBudget();

    ClientOptions admin = administrator(server);
    admin.password = "any password";
    std::vector<double> loginMs;
    std::string firstRefusal;
    for (int i = 0; i < settings.budgetLogins; ++i) {
        const auto begin = Clock::now();
        try {
            Orvane3Client client(admin);
            uint8_t state = 0;
            client.GetServerState(state);
            loginMs.push_back(millisecondsOf(Clock::now() - begin));
        } catch (const std::exception& e) {
            if (firstRefusal.empty())
                firstRefusal = e.what();
        }
    }
    holders.clear();
    server.stop();
    std::printf(
        "%d accounts (of 4) logged in, each holding a frame of %u bytes: %llu bytes of the "
        "request budget held, %zu frame(s) waiting:\n",
        loggedIn, largest, static_cast<unsigned long long>(held), waiting);
    const auto inTime =
        std::count_if(loginMs.begin(), loginMs.end(), [](double ms) { return ms <= kLoginTarget; });
    std::printf("  administrator's new TLS logins: %zu of %d got in, %ld within 2 s",
                loginMs.size(), settings.budgetLogins, static_cast<long>(inTime));
    if (!loginMs.empty())
        std::printf(" (median %.1f ms, slowest %.1f ms)", percentile(loginMs, 0.5),
                    percentile(loginMs, 1.0));
    std::printf("\n");
    if (!firstRefusal.empty())
        std::printf("    first refusal: %s\n", firstRefusal.c_str());
    std::fflush(stdout);
}

std::vector<Mode> modesOf(const char* text) {
    std::vector<Mode> modes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "idle")
            modes.push_back(Mode::idle);
        else if (item == "hello")
            modes.push_back(Mode::hello);
        else if (item == "partial")
            modes.push_back(Mode::partial);
        else if (item == "mix")
            modes.push_back(Mode::mix);
    }
    return modes;
}

std::vector<int> listOf(const char* text) {
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::atoi(item.c_str()));
    return values;
}

}  // namespace
}  // namespace ov::rpc::test

int main(int argc, char** argv) {
    using ov::rpc::test::Settings;
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--addresses")
            settings.addresses = ov::rpc::test::listOf(argv[i + 1]);
        else if (name == "--per-address")
            settings.perAddress = std::atoi(argv[i + 1]);
        else if (name == "--logins")
            settings.logins = std::atoi(argv[i + 1]);
        else if (name == "--local-calls")
            settings.localCalls = std::atoi(argv[i + 1]);
        else if (name == "--max-connections")
            settings.maxConnections = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        else if (name == "--modes")
            settings.modes = ov::rpc::test::modesOf(argv[i + 1]);
        else if (name == "--budget-logins")
            settings.budgetLogins = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Both ends of every connection live in this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    for (const auto mode : settings.modes)
        for (const int addresses : settings.addresses)
            ov::rpc::test::run(settings, addresses, mode);
    if (settings.budgetLogins > 0)
        ov::rpc::test::runBudget(settings);
    return 0;
}
