// The back-off of a database that cannot be reached, by a clock the test moves: nothing is
// tried while it runs, one attempt at a time is made off the caller's thread once it is
// over, with or without a call, and each attempt that fails doubles it up to its bound; an
// attempt or a call that reaches the database ends it, and the probe's thread with it.
#include "service/store_reachability.h"

#include <gtest/gtest.h>

#include "service_test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;

// Attempts that wait, each, until the test answers them.
class ScriptedAttempts {
  public:
    bool run() {
        std::unique_lock lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait_for(lock, 20s, [this] { return m_answer.has_value(); });
        const bool reached = m_answer.value_or(false);
        m_answer.reset();
        return reached;
    }
    bool wait_started(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_started >= count; });
    }
    size_t started() {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    void answer(bool reached) {
        std::lock_guard lock(m_mutex);
        m_answer = reached;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_started = 0;          // guarded by m_mutex
    std::optional<bool> m_answer;  // guarded by m_mutex
};

class StoreReachability : public ::testing::Test {
  protected:
    // Waits (bounded) until no attempt runs.
    bool settled() {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (m_reachability.attempting() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return !m_reachability.attempting();
    }
    // Answers the running attempt and waits until its result counts.
    void answer(bool reached) {
        m_attempts.answer(reached);
        ASSERT_TRUE(settled());
    }

    std::atomic<int64_t> m_seconds{100};
    ScriptedAttempts m_attempts;
    store_reachability m_reachability{
        [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(m_seconds)); },
        [this] { return m_attempts.run(); }};
};

TEST_F(StoreReachability, EachFailedAttemptDoublesTheBackOffUpToItsBound) {
    EXPECT_TRUE(m_reachability.usable());
    m_reachability.unreachable();
    std::string why;
    for (const int64_t backoff : {2, 4, 8, 16, 30, 30}) {
        SCOPED_TRACE("back-off " + std::to_string(backoff) + " s");
        const size_t before = m_attempts.started();
        m_seconds += backoff - 1;
        EXPECT_FALSE(m_reachability.usable(&why));
        EXPECT_NE(why.find("tried again in 1 s"), std::string::npos) << why;
        EXPECT_FALSE(m_reachability.attempting());
        m_seconds += 1;
        // Over: the call starts the attempt and answers at once; so do the calls meanwhile.
        EXPECT_FALSE(m_reachability.usable());
        ASSERT_TRUE(m_attempts.wait_started(before + 1));
        EXPECT_FALSE(m_reachability.usable(&why));
        EXPECT_NE(why.find("being tried"), std::string::npos) << why;
        m_seconds += 100;
        EXPECT_FALSE(m_reachability.usable());
        m_seconds -= 100;
        EXPECT_EQ(m_attempts.started(), before + 1);
        answer(false);
    }
}

TEST_F(StoreReachability, AnAttemptOrACallThatReachesTheStoreEndsTheBackOff) {
    m_reachability.unreachable();
    m_seconds += 2;
    EXPECT_FALSE(m_reachability.usable());
    ASSERT_TRUE(m_attempts.wait_started(1));
    answer(true);
    EXPECT_TRUE(m_reachability.usable());

    // Unreachable again: the back-off starts from its first length.
    m_reachability.unreachable();
    m_seconds += 1;
    EXPECT_FALSE(m_reachability.usable());
    m_seconds += 1;
    EXPECT_FALSE(m_reachability.usable());
    ASSERT_TRUE(m_attempts.wait_started(2));
    answer(false);

    // A call that reached the store (a save) ends the back-off too.
    m_reachability.reached();
    EXPECT_TRUE(m_reachability.usable());
    EXPECT_EQ(m_attempts.started(), 2u);
}

TEST_F(StoreReachability, TheProbeTriesByItselfAndEndsOnceTheStoreIsBack) {
    EXPECT_EQ(threads_named("store-probe"), 0u);
    m_reachability.unreachable();
    EXPECT_EQ(threads_named("store-probe"), 1u);
    // No call comes: each back-off's end alone starts the next attempt.
    for (const int64_t backoff : {2, 4, 8}) {
        SCOPED_TRACE("back-off " + std::to_string(backoff) + " s");
        const size_t before = m_attempts.started();
        m_seconds += backoff;
        ASSERT_TRUE(m_attempts.wait_started(before + 1));
        answer(false);
    }
    m_seconds += 16;
    ASSERT_TRUE(m_attempts.wait_started(4));
    m_attempts.answer(true);
    // The probe leaves with its result: the first call after it finds the store usable.
    ASSERT_TRUE(within(20s, [] { return threads_named("store-probe") == 0; }));
    EXPECT_TRUE(m_reachability.usable());
    EXPECT_EQ(m_attempts.started(), 4u);
}

}  // namespace
}  // namespace ov::service::test
