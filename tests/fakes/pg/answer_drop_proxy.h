#pragma once
// A TCP proxy on 127.0.0.1 in front of a database server that loses one answer on demand:
// armed, it passes the client's next CopyDone (the end of a COPY's rows) or COMMIT on to the
// server, waits for the server's answer to it, throws that away and closes both sides. The
// server has then done what it was asked (stored the rows of an autocommitted COPY,
// committed a transaction) while the client knows only that its connection broke, as with a
// network that fails at the worst moment.
//
// One thread ("answer-drop") accepts and forwards; it ends with the object.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::test {

class AnswerDropProxy {
  public:
    enum class Trigger { none, copy_done, commit };

    // Forwards to 127.0.0.1:target_port. Throws std::runtime_error when it cannot listen.
    explicit AnswerDropProxy(int target_port);
    ~AnswerDropProxy();
    AnswerDropProxy(const AnswerDropProxy&) = delete;
    AnswerDropProxy& operator=(const AnswerDropProxy&) = delete;

    // "127.0.0.1:<port>", as the storage's host setting takes it.
    std::string host() const;
    // The next message of that kind loses its answer (once).
    void arm(Trigger trigger);
    // Answers thrown away so far.
    size_t dropped() const;

  private:
    struct Pair {
        ov::platform::UniqueFd client;
        ov::platform::UniqueFd server;
        std::string tail;  // the last bytes the client sent
        bool cut = false;  // the server's next answer is thrown away, then both close
    };
    void loop();

    ov::platform::UniqueFd m_listener;
    ov::platform::UniqueFd m_wake;  // an eventfd that ends the loop
    int m_target_port = 0;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    Trigger m_armed = Trigger::none;  // guarded by m_mutex
    size_t m_dropped = 0;             // guarded by m_mutex
    std::vector<Pair> m_pairs;        // the proxy's thread only
    std::thread m_thread;
};

}  // namespace ov::test
