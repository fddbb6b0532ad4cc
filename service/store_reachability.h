#pragma once
// Whether the client calls may use the database store now. A connect that failed (the
// server away, not answering in time, refusing the login) or a read that got no answer
// makes the store unreachable for a back-off by the injected clock: 2 s, doubling with every
// attempt that fails, up to 30 s. Meanwhile the calls leave the store alone and answer at
// once as they do while it is away: queries under the running configuration's rights,
// S_FALSE where only the store can answer. The service tries the store by itself, on a
// thread of its own ("store-probe"), each time the back-off is over, one attempt at a time,
// until an attempt reaches it: a database that came back is usable again for the next call,
// not only after a call that found it away once more. No client waits for a connect that
// may hang. The attempts' failures are reported by the store itself (once per database and
// server, then as counts).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace ov::service {

class store_reachability {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Tries the store once; true when it could be reached. Runs on the probe's thread.
    using Attempt = std::function<bool()>;

    static constexpr std::chrono::seconds first_backoff{2};
    static constexpr std::chrono::seconds longest_backoff{30};
    // The probe reads the clock again at least this often while it waits: a clock a test
    // moves tells no one that it moved.
    static constexpr std::chrono::seconds clock_reading{1};

    // clock: monotonic time; the steady clock when empty.
    store_reachability(Clock clock, Attempt attempt);
    // Stops the probe; waits for an attempt under way (bounded by the store's own limits).
    ~store_reachability();
    store_reachability(const store_reachability&) = delete;
    store_reachability& operator=(const store_reachability&) = delete;

    // True when the calls may use the store now. False while it is unreachable: *why then
    // says so and when it is tried again.
    bool usable(std::string* why = nullptr);
    // A call could not reach the store: the probe starts.
    void unreachable();
    // A call reached the store.
    void reached();

    // True while an attempt runs (for tests, which wait for it).
    bool attempting() const;

  private:
    std::chrono::steady_clock::time_point now() const;
    // The probe's thread: waits for each back-off to end, tries, and ends once the store is
    // reachable again.
    void probe(std::stop_token stop);

    const Clock m_clock;
    const Attempt m_attempt;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_unreachable = false;                          // guarded by m_mutex
    bool m_attempting = false;                           // guarded by m_mutex
    bool m_probing = false;                              // guarded by m_mutex
    std::chrono::seconds m_backoff{first_backoff};       // guarded by m_mutex
    std::chrono::steady_clock::time_point m_retry_at{};  // guarded by m_mutex
    // The probe's thread: started by the call that finds the store unreachable while no
    // probe runs, joined by the next such call (it has ended) and by the destructor. Started
    // and moved under m_mutex.
    std::jthread m_thread;
};

}  // namespace ov::service
