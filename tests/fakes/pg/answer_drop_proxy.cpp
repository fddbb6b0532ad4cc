/*
 * Forwards bytes both ways between each accepted loopback client and its own new connection to the
 * target port, all on one poll loop thread. arm() sets a one-shot trigger under the mutex. The
 * loop keeps the last 64 bytes each client sent and marks the pair cut when those bytes end with
 * the armed message. The cut pair's next read from the server is counted for dropped(), is not
 * forwarded, and both sockets close. The destructor writes to the eventfd so that poll returns and
 * the loop ends before the join.
 */
#include "fakes/pg/answer_drop_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace ov::test {

namespace {

// The messages as libpq sends them: CopyDone, and the simple query "COMMIT". Each is the
// last thing the client sends before it waits for the answer.
constexpr std::string_view copy_done{"c\0\0\0\x04", 5};
// The sizes are given explicitly because both literals hold zero bytes; a string_view built from
// the bare pointer would stop at the first one.
constexpr std::string_view commit{
    "Q\0\0\0\x0b"
    "COMMIT\0",
    12};

// Keeps sending after partial sends and after EINTR. MSG_NOSIGNAL makes a closed peer give an
// error instead of raising SIGPIPE. Any error, or a send of zero bytes, returns false.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The size check comes first, so substr never gets an offset below zero; an end longer than text
// is never a suffix.
bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The thread
// starts last, once m_port and both descriptors are set.
AnswerDropProxy::AnswerDropProxy(int target_port)
    : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_target_port(target_port) {
    if (!m_listener.valid() || !m_wake.valid())
        throw std::runtime_error(std::string("answer-drop proxy: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 16) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("answer-drop proxy: cannot listen: ") +
                                 std::strerror(errno));
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { loop(); });
}

AnswerDropProxy::~AnswerDropProxy() {
    const uint64_t one = 1;
    // A nonzero eventfd count makes poll report fds[0] readable, and that returns from loop.
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

std::string AnswerDropProxy::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void AnswerDropProxy::arm(Trigger trigger) {
    std::lock_guard lock(m_mutex);
    m_armed = trigger;
}

size_t AnswerDropProxy::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

// Each pass rebuilds the poll set: the eventfd, the listener, then pair p's client at 2+2p and its
// server at 3+2p. This keeps fds and m_pairs in step.
void AnswerDropProxy::loop() {
    pthread_setname_np(pthread_self(), "answer-drop");
    char buffer[1 << 16];
    while (true) {
        std::vector<pollfd> fds{{m_wake.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
        for (const Pair& pair : m_pairs) {
            fds.push_back({pair.client.get(), POLLIN, 0});
            fds.push_back({pair.server.get(), POLLIN, 0});
        }
        // There is no timeout; only the eventfd, a new connection or socket data wakes the loop.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        // A new client is paired by a blocking connect to the target. If accept, socket or connect
        // fails, both UniqueFds close at the end of scope, and the client just sees its connection
        // end.
        if (fds[1].revents != 0) {
            ov::platform::UniqueFd client(
                ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            ov::platform::UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            target.sin_port = htons(static_cast<uint16_t>(m_target_port));
            if (client.valid() && server.valid() &&
                ::connect(server.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
                m_pairs.push_back(Pair{std::move(client), std::move(server), {}, false});
            continue;  // the list of descriptors has changed
        }
        std::vector<size_t> closed;
        for (size_t p = 0; p < m_pairs.size(); ++p) {
            Pair& pair = m_pairs[p];
            const short from_client = fds[2 + 2 * p].revents;
            const short from_server = fds[3 + 2 * p].revents;
            bool end = false;
            // Server data is handled before client data. When the pair ends here, its client bytes
            // are not read in this pass.
            if (from_server != 0) {
                const ssize_t n = ::recv(pair.server.get(), buffer, sizeof buffer, 0);
                // On a cut pair, the first read from the server counts as one dropped answer, is
                // never forwarded, and ends the pair. A read of zero or an error ends the pair
                // without counting.
                if (n <= 0 || pair.cut) {
                    if (pair.cut && n > 0) {
                        std::lock_guard lock(m_mutex);
                        ++m_dropped;
                    }
                    end = true;
                } else if (!write_all(pair.client.get(), buffer, static_cast<size_t>(n))) {
                    end = true;
                }
            }
            if (!end && from_client != 0) {
                const ssize_t n = ::recv(pair.client.get(), buffer, sizeof buffer, 0);
                if (n <= 0 || !write_all(pair.server.get(), buffer, static_cast<size_t>(n))) {
                    end = true;
                } else {
                    // The tail keeps only the last 64 bytes. That is enough to spot either trigger
                    // when it arrives over several reads, such as a 5-byte CopyDone whose first 2
                    // bytes ended the previous read.
                    pair.tail.append(buffer, static_cast<size_t>(n));
                    if (pair.tail.size() > 64)
                        pair.tail.erase(0, pair.tail.size() - 64);
                    std::lock_guard lock(m_mutex);
                    // The trigger is matched at the end of the tail because it is the client's
                    // last message before it waits. It is reset to none on the first match in any
                    // pair, so exactly one answer is lost per arm().
                    if ((m_armed == Trigger::copy_done && ends_with(pair.tail, copy_done)) ||
                        (m_armed == Trigger::commit && ends_with(pair.tail, commit))) {
                        pair.cut = true;
                        m_armed = Trigger::none;
                    }
                }
            }
            if (end)
                closed.push_back(p);
        }
        // Erasing from the back keeps the smaller indexes still in closed valid. The erased pairs'
        // UniqueFds close both sockets.
        for (auto it = closed.rbegin(); it != closed.rend(); ++it)
            m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

}  // namespace ov::test
