#include "fakes/pg/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ov::test {

SilentServer::SilentServer(uint16_t port)
    : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_listener.valid() || !m_wake.valid())
        throw std::runtime_error(std::string("silent server: ") + std::strerror(errno));
    // SO_REUSEADDR lets a fixed port be bound again while an earlier test's sockets on it linger
    // in TIME_WAIT.
    const int on = 1;
    ::setsockopt(m_listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // getsockname writes the bound address back into `address`, so with port 0 the kernel's chosen
    // port is read from it below.
    socklen_t length = sizeof address;
    if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 16) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("silent server: cannot listen on 127.0.0.1:" +
                                 std::to_string(port) + ": " + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_port is set and the socket listens, so accept_loop never sees
    // a half-built object.
    m_thread = std::thread([this] { accept_loop(); });
}

SilentServer::~SilentServer() {
    // Any write to the eventfd makes it readable and wakes poll in accept_loop; join then waits
    // for the loop to return, so the thread is gone before members are destroyed.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

std::string SilentServer::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void SilentServer::accept_loop() {
    pthread_setname_np(pthread_self(), "silent-server");
    while (true) {
        // No time-out (-1): the loop sleeps until a client connects or the destructor writes to
        // m_wake.
        pollfd fds[2] = {{m_listener.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        // A signal interrupting poll is retried; any other poll error ends the thread, and no more
        // connections are accepted.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake descriptor is checked first, so a connection pending at shutdown is left in the
        // backlog rather than accepted.
        if (fds[1].revents != 0)
            return;
        ov::platform::UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A failed accept (for example, a client that reset before being taken) is skipped and
        // counted nowhere.
        if (!client.valid())
            continue;
        std::lock_guard lock(m_mutex);
        // Keeping the descriptor open without touching it is what makes the client hang; it closes
        // only through let_go or destruction.
        m_held.push_back(std::move(client));
        ++m_accepted;
        m_changed.notify_all();
    }
}

size_t SilentServer::accepted() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

bool SilentServer::wait_for_accepted(size_t count, int timeout_ms) const {
    std::unique_lock lock(m_mutex);
    // Returns the predicate's value, so false means the time ran out with fewer than count
    // accepted.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [&] { return m_accepted >= count; });
}

void SilentServer::let_go() {
    std::lock_guard lock(m_mutex);
    // Clearing closes every held socket; m_accepted stays as is, so accepted() keeps counting all
    // connections ever taken.
    m_held.clear();
}

}  // namespace ov::test
