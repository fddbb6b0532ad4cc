// Sockets that the service manager passes: which descriptors count as a listener, the
// server serving on an adopted socket without making or removing its file, and the
// environment handshake (LISTEN_PID, LISTEN_FDS) in a child process that has the socket
// as descriptor 3, as the manager would start it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/unique_fd.h"
#include "rpc/socket_activation.h"
#include "rpc_test_support.h"
#include "tests/rpc/child_account.h"

namespace ov::rpc::test {
namespace {

using platform::UniqueFd;

UniqueFd unixSocket(int type, const std::string& path, bool listening) {
    UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (!path.empty()) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    }
    if (listening) {
        EXPECT_EQ(::listen(fd.get(), 8), 0);
    }
    return fd;
}

// Runs body in a child process; its exit code, -1 when it did not end within 10 s.
int inChild(const std::function<int()>& body) {
    return runInChild(body, 99, std::chrono::milliseconds(10000));
}

TEST(PassedSocket, OnlyAListeningUnixStreamSocketIsAListener) {
    TempDir dir;
    const UniqueFd listening = unixSocket(SOCK_STREAM, dir.file("l.sock"), true);
    const UniqueFd bound = unixSocket(SOCK_STREAM, dir.file("b.sock"), false);
    const UniqueFd datagram = unixSocket(SOCK_DGRAM, dir.file("d.sock"), false);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd a(pair[0]), b(pair[1]);
    const UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::listen(tcp.get(), 1), 0);  // an ephemeral port on every address, never used
    const UniqueFd file(::open(dir.file("plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));

    const PassedSocket ok = describePassedSocket(listening.get());
    EXPECT_TRUE(ok.listeningUnixStream) << ok.refusal;
    EXPECT_EQ(ok.path, dir.file("l.sock"));

    struct Case {
        int fd;
        const char* cause;
    };
    for (const Case& c :
         {Case{bound.get(), "does not listen"}, Case{a.get(), "does not listen"},
          Case{datagram.get(), "no stream socket"}, Case{tcp.get(), "no Unix-domain socket"},
          Case{file.get(), "no socket"}, Case{9999, "no socket"}}) {
        const PassedSocket refused = describePassedSocket(c.fd);
        EXPECT_FALSE(refused.listeningUnixStream) << c.fd;
        EXPECT_NE(refused.refusal.find("passed descriptor " + std::to_string(c.fd)),
                  std::string::npos)
            << refused.refusal;
        EXPECT_NE(refused.refusal.find(c.cause), std::string::npos) << refused.refusal;
    }
}

class AdoptedListener : public RpcFixture {};

TEST_F(AdoptedListener, TheServerServesOnTheManagersSocketAndLeavesItsFile) {
    TempDir dir;
    const std::string path = dir.file("managed.sock");
    const UniqueFd managed = unixSocket(SOCK_STREAM, path, true);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    RpcServerOptions options = serverOptions();
    options.adoptedListener = managed.get();
    // The path of the options is not made: the adopted socket is served instead.
    options.socketPath = dir.file("never-made.sock");
    options.socketMode = 0666;
    startServer(options);
    EXPECT_EQ(m_server->socketPath(), path);
    EXPECT_FALSE(std::filesystem::exists(dir.file("never-made.sock")));

    ClientOptions client = socketClient();
    client.socketPath = path;
    {
        Orvane3Client c(client);
        int32_t id = 0;
        EXPECT_EQ(c.getUserID(id), S_OK);
        EXPECT_EQ(m_service.callCount(), 1u);
    }
    m_server->stop();
    m_server.reset();

    // The manager's socket file, its mode, and the caller's descriptor are all as they were.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_GE(::fcntl(managed.get(), F_GETFD), 0);
    // A restart serves the same socket again.
    startServer(options);
    Orvane3Client again(client);
    int32_t id = 0;
    EXPECT_EQ(again.getUserID(id), S_OK);
}

TEST_F(AdoptedListener, ADescriptorOfAnotherKindIsRefusedByName) {
    TempDir dir;
    const UniqueFd notListening = unixSocket(SOCK_STREAM, dir.file("idle.sock"), false);
    RpcServerOptions options = serverOptions();
    options.adoptedListener = notListening.get();
    RpcServer server(m_service, options);
    try {
        server.start();
        FAIL() << "a socket that does not listen was taken";
    } catch (const Error& e) {
        EXPECT_NE(
            std::string(e.what()).find("passed descriptor " + std::to_string(notListening.get()) +
                                       " does not listen"),
            std::string::npos)
            << e.what();
    }
}

// Exit codes of the children below.
constexpr int kTaken = 0;
constexpr int kNothing = 1;
constexpr int kWrong = 2;

// In a child: the listener as descriptor 3 and the variables as given; what the take found.
int takeInChild(int listener, const std::string& pidText, const std::string& count,
                const std::function<bool(const UniqueFd&)>& check) {
    return inChild([&] {
        if (::dup2(listener, kFirstPassedSocket) != kFirstPassedSocket)
            return kWrong;
        ::setenv("LISTEN_PID",
                 pidText.empty() ? std::to_string(::getpid()).c_str() : pidText.c_str(), 1);
        ::setenv("LISTEN_FDS", count.c_str(), 1);
        ::setenv("LISTEN_FDNAMES", "clients", 1);
        std::vector<std::string> refused;
        auto taken = takePassedUnixListener(&refused);
        // Nothing is left for a program the service starts.
        if (std::getenv("LISTEN_PID") || std::getenv("LISTEN_FDS") || std::getenv("LISTEN_FDNAMES"))
            return kWrong;
        if (!taken)
            return kNothing;
        return taken->get() == kFirstPassedSocket && check(*taken) ? kTaken : kWrong;
    });
}

TEST(PassedDescriptors, TheListenerOfThisProcessIsTakenAndTheVariablesGo) {
    TempDir dir;
    const UniqueFd listener = unixSocket(SOCK_STREAM, dir.file("p.sock"), true);
    const auto closeOnExec = [](const UniqueFd& fd) {
        return (::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC) != 0;
    };
    EXPECT_EQ(takeInChild(listener.get(), "", "1", closeOnExec), kTaken);

    struct Case {
        const char* pid;
        const char* count;
    };
    // Another process's variables, and damaged ones, pass nothing (and are removed all the same).
    for (const Case& c : {Case{"1", "1"}, Case{"", "0"}, Case{"", "-1"}, Case{"", "1x"},
                          Case{"x", "1"}, Case{"", "99999999999"}})
        EXPECT_EQ(takeInChild(listener.get(), c.pid, c.count, closeOnExec), kNothing)
            << c.pid << " " << c.count;
}

TEST(PassedDescriptors, ADescriptorThatDoesNotListenIsClosedAndNamed) {
    TempDir dir;
    const UniqueFd idle = unixSocket(SOCK_STREAM, dir.file("i.sock"), false);
    const int code = inChild([&] {
        if (::dup2(idle.get(), kFirstPassedSocket) != kFirstPassedSocket)
            return kWrong;
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
        std::vector<std::string> refused;
        if (takePassedUnixListener(&refused))
            return kWrong;
        const bool closed = ::fcntl(kFirstPassedSocket, F_GETFD) < 0;
        return closed && refused.size() == 1 &&
                       refused[0].find("passed descriptor 3 does not listen") != std::string::npos
                   ? kNothing
                   : kWrong;
    });
    EXPECT_EQ(code, kNothing);
}

}  // namespace
}  // namespace ov::rpc::test
