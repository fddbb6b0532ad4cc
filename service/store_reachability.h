#pragma once
// Whether the client calls may use the database store now. A connect that failed (the
// server away, not answering in time, refusing the login) or a read that got no answer
// makes the store unreachable for a back-off by the injected clock: 2 s, doubling with every
// attempt that fails, up to 30 s. Meanwhile the calls leave the store alone and answer at
// once as they do while it is away: queries under the running configuration's rights,
// S_FALSE where only the store can answer. Once the back-off is over, the next call starts
// one attempt on a thread of its own ("store-probe") and still answers at once, so no client
// waits for a connect that may hang; the store is usable again when an attempt reaches it.
// The attempts' failures are reported by the store itself (once per database and server,
// then as counts).
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ov::service {

class store_reachability {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Tries the store once; true when it could be reached. Runs on the attempt's thread.
    using Attempt = std::function<bool()>;

    static constexpr std::chrono::seconds first_backoff{2};
    static constexpr std::chrono::seconds longest_backoff{30};

    // clock: monotonic time; the steady clock when empty.
    store_reachability(Clock clock, Attempt attempt);
    // Waits for an attempt under way (bounded by the store's connect time-out).
    ~store_reachability();
    store_reachability(const store_reachability&) = delete;
    store_reachability& operator=(const store_reachability&) = delete;

    // True when the calls may use the store now. False while it is unreachable: *why then
    // says so and when it is tried again; an attempt starts when the back-off is over.
    bool usable(std::string* why = nullptr);
    // A call could not reach the store.
    void unreachable();
    // A call reached the store.
    void reached();

    // True while an attempt runs (for tests, which wait for it).
    bool attempting() const;

  private:
    std::chrono::steady_clock::time_point now() const;
    void attempt_once();

    const Clock m_clock;
    const Attempt m_attempt;
    mutable std::mutex m_mutex;
    bool m_unreachable = false;                          // guarded by m_mutex
    bool m_attempting = false;                           // guarded by m_mutex
    std::chrono::seconds m_backoff{first_backoff};       // guarded by m_mutex
    std::chrono::steady_clock::time_point m_retry_at{};  // guarded by m_mutex
    // The last attempt's thread; started and joined under m_mutex, by the callers' thread.
    std::jthread m_thread;
};

}  // namespace ov::service
