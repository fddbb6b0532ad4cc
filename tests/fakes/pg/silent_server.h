#pragma once
// A database server that hangs: a TCP listener on 127.0.0.1 that accepts connections and
// never answers them. A client's connect then waits for its own time-out, as it does with a
// server that is overloaded, stopped in a debugger or behind a network that drops replies.
// The listener counts the connections it accepted and holds them until the test lets them
// go (the client then sees the server close the connection) or the listener ends.
//
// One thread ("silent-server") accepts; it ends with the object.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::test {

class SilentServer {
  public:
    // port 0: a free port. Throws std::runtime_error when it cannot listen.
    explicit SilentServer(uint16_t port = 0);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t port() const { return m_port; }
    // "127.0.0.1:<port>", as the storage's host setting takes it.
    std::string host() const;

    // Connections accepted so far.
    size_t accepted() const;
    // Waits (at most timeout_ms) until at least count connections were accepted.
    bool wait_for_accepted(size_t count, int timeout_ms) const;
    // Closes the connections held: their clients see the server go away at once.
    void let_go();

  private:
    void accept_loop();

    ov::platform::UniqueFd m_listener;
    ov::platform::UniqueFd m_wake;  // an eventfd that ends the accept loop
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ov::platform::UniqueFd> m_held;  // guarded by m_mutex
    size_t m_accepted = 0;                       // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace ov::test
