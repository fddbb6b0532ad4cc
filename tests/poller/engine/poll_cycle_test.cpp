// The poll cycle: its order, one failing device among others, the read schedule, what
// the data callback and the snapshot carry, and the poll thread's life.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#include "platform/event_log.h"
#include "poller/engine_events.h"
#include "poller/engine_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

TEST_F(EngineTest, CycleStepsPollsAndStepsAgainInDeviceOrder) {
    make_engine(2);
    create_readers(1);
    std::vector<std::string> trace;
    stub(0).trace = &trace;
    stub(1).trace = &trace;
    engine->run_cycle();
    EXPECT_EQ(trace, (std::vector<std::string>{"step 100", "step 110", "poll 100", "poll 110",
                                               "step 100", "step 110"}));
}

TEST_F(EngineTest, AThrowingReaderIsReportedOnceAndTheOthersGoOn) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    make_engine(3);
    create_readers(7);
    stub(0).throw_on_poll = true;

    engine->run_cycle();
    clock.advance(1s);
    engine->run_cycle();
    const auto data = recorder.events_of(Recorded::data);
    ASSERT_EQ(data.size(), 2u);  // devices 1 and 2
    EXPECT_EQ(data[0].device_id, 110);
    EXPECT_EQ(data[1].device_id, 120);

    auto failures = [&] {
        std::vector<ov::platform::LogEvent> found;
        for (const auto& event : sink->events()) {
            if (event.event_id == ov::poller::event_poll_failed)
                found.push_back(event);
        }
        return found;
    };
    // Reported the first time, naming the device and the cause; the repeat is held back.
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_NE(failures()[0].text.find("'Шкаф 0' (id 100"), std::string::npos);
    EXPECT_NE(failures()[0].text.find("stub reader failure"), std::string::npos);
    EXPECT_EQ(failures()[0].type, ov::platform::event_type_error);

    // The recovery is reported once.
    stub(0).throw_on_poll = false;
    next_poll();
    next_poll();
    int recoveries = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_recovered)
            ++recoveries;
    }
    EXPECT_EQ(recoveries, 1);
    EXPECT_EQ(stub(0).polls, 2);
}

struct DueCase {
    const char* name;
    std::vector<int> cycle_seconds;  // times of the cycles after the first (at 0)
    std::vector<bool> due;           // whether each cycle, the first included, polls
};

class ReadSchedule : public ::testing::TestWithParam<DueCase> {};

// The schedule keeps its phase: a late cycle does not shift it, and a reader that fell
// several periods behind (the process was stopped) polls once and goes on at the next
// period of its phase, instead of polling the missed periods at once with this moment's
// time.
TEST_P(ReadSchedule, KeepsItsPhase) {
    const DueCase& c = GetParam();
    qlm_snmp_config config;
    fill_test_config(config, 1);
    StubDeviceReader reader(*config.device_at(0), ReaderEnvironment{});
    const ov::poller::MonotonicTime start{std::chrono::hours(5)};
    std::vector<bool> due{reader.take_due({start, 0})};
    for (int seconds : c.cycle_seconds) {
        due.push_back(reader.take_due({start + std::chrono::milliseconds(seconds * 1000 + 1), 0}));
    }
    EXPECT_EQ(due, c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSchedule,
    ::testing::Values(DueCase{"OnePeriod", {59, 60, 119, 120}, {true, false, true, false, true}},
                      DueCase{"LateCycleKeepsPhase", {75, 119, 120}, {true, true, false, true}},
                      DueCase{"FarBehindSkipsMissedPeriods",
                              {185, 185, 239, 240},
                              {true, true, false, false, true}},
                      DueCase{"FarBehindOnThePhase", {180, 180, 240}, {true, true, false, true}}),
    [](const auto& row) { return std::string(row.param.name); });

// A large configuration does not poll every device in its first cycle: the first polls
// spread over the read period in list order, each schedule keeps that phase, and a trap's
// immediate poll does not wait for it.
TEST_F(EngineTest, FirstPollsSpreadOverTheReadPeriod) {
    spread_first_polls = true;
    make_engine(4);  // read period 60 s: first polls at 0, 15, 30 and 45 s
    create_readers(1);
    stub(3).poll_at_once();
    const auto polls = [this] {
        std::vector<int> counts;
        for (int n = 0; n < 4; ++n)
            counts.push_back(stub(n).polls);
        return counts;
    };
    std::vector<std::vector<int>> seen;
    for (int second : {0, 14, 1, 15, 15, 15, 15}) {
        clock.advance(std::chrono::seconds(second));
        engine->run_cycle();
        seen.push_back(polls());
    }
    const std::vector<std::vector<int>> expected{{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1},
                                                 {1, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 2},
                                                 {2, 2, 1, 2}};
    EXPECT_EQ(seen, expected);
}

// Counts the writes of the counter state.
class CountingStateStore final : public ov::poller::CounterStateStore {
  public:
    explicit CountingStateStore(std::atomic<int>& writes) : m_writes(writes) {}
    int32_t read_state(const ov::poller::EngineState&) override { return 0; }
    int32_t write_state(const ov::poller::EngineState&) override {
        ++m_writes;
        return 0;
    }

  private:
    std::atomic<int>& m_writes;
};

// Cycles several times a second write the counter state at most once a second, and the end
// of the poll thread writes what the last cycles changed.
TEST_F(EngineTest, CounterStateIsWrittenOnceASecondAndAtStop) {
    std::atomic<int> writes{0};
    make_engine(1);
    engine->set_state_store(std::make_unique<CountingStateStore>(writes));
    create_readers(1);
    for (int i = 0; i < 25; ++i) {  // 2.5 s in steps of 100 ms: at 0, 1.0 and 2.0 s
        engine->run_cycle();
        clock.advance(100ms);
    }
    EXPECT_EQ(writes.load(), 3);

    // The thread's cycles (the clock stands still) write nothing more until it ends; each
    // cycle publishes a new snapshot.
    engine->start();
    auto seen = snapshot();
    int cycles = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (cycles < 3 && std::chrono::steady_clock::now() < deadline) {
        if (auto now = snapshot(); now != seen) {
            seen = now;
            ++cycles;
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(cycles, 3);
    EXPECT_EQ(writes.load(), 3);
    engine->stop_and_join();
    EXPECT_EQ(writes.load(), 4);
}

TEST_F(EngineTest, ResetMakesTheNextPollImmediate) {
    make_engine(1);
    create_readers(1);
    engine->run_cycle();
    clock.advance(10s);
    engine->run_cycle();
    EXPECT_EQ(stub(0).polls, 1);
    stub(0).poll_at_once();
    clock.advance(1s);
    engine->run_cycle();
    EXPECT_EQ(stub(0).polls, 2);
}

TEST_F(EngineTest, DataCallbackCarriesTimeIdsAndScaledValues) {
    make_engine(1);
    create_readers(12);
    engine->run_cycle();
    const auto data = recorder.events_of(Recorded::data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].device_id, 100);
    EXPECT_EQ(data[0].time, clock.wallSeconds());
    ASSERT_EQ(data[0].measure_ids.size(), 1u);
    EXPECT_EQ(data[0].measure_ids[0], 101);
    EXPECT_EQ(data[0].values[0].syntax, snmp_syntax_double);
    EXPECT_EQ(data[0].values[0].dNumber, 12.0);
}

TEST_F(EngineTest, ReplacedCallbacksTakeEffectWithTheNextCall) {
    make_engine(1);
    create_readers(12);
    engine->run_cycle();
    engine->set_callbacks(CallbackRecorder::second_callbacks());
    next_poll();
    const auto data = recorder.events_of(Recorded::data);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_FALSE(data[0].second);
    EXPECT_TRUE(data[1].second);
}

// noSuchObject, noSuchInstance, endOfMibView and NULL are no answer: the missing value,
// never 0, and no check fires on them.
class NoAnswer : public EngineTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(NoAnswer, IsTheMissingValue) {
    make_engine(1, Thresholds{comparer_less, 1.0, comparer_greater, 5.0});
    create_readers(12);
    engine->run_cycle();
    ASSERT_EQ(ov::poller::measure_double(snapshot().get(), 100, 101), 12.0);

    stub(0).feed[0] = snmp_value::exception(GetParam());
    for (int i = 0; i < 3; ++i)
        next_poll();  // a "value < 1" check would fire on a 0
    const auto data = recorder.events_of(Recorded::data);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data.back().values[0].syntax, snmp_syntax_double);
    EXPECT_EQ(data.back().values[0].dNumber, missing_value);
    EXPECT_TRUE(recorder.events_of(Recorded::raise).empty());
    EXPECT_EQ(ov::poller::measure_double(snapshot().get(), 100, 101), missing_value);
    uint8_t buffer[8];
    EXPECT_EQ(ov::poller::copy_measure_data(snapshot().get(), 100, 101, buffer, 8), 0);

    // An answer brings the value back.
    stub(0).feed[0] = int_answer(3);
    next_poll();
    EXPECT_EQ(ov::poller::measure_double(snapshot().get(), 100, 101), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, NoAnswer,
                         ::testing::Values(SNMP_SYNTAX_NOSUCHOBJECT, SNMP_SYNTAX_NOSUCHINSTANCE,
                                           SNMP_SYNTAX_ENDOFMIBVIEW, SNMP_SYNTAX_NULL));

TEST_F(EngineTest, SnapshotAnswersTheValueQueries) {
    make_engine(2);
    // Before Start the values are the loaded configuration's (zero storage).
    engine->publish_snapshot(true);
    EXPECT_EQ(ov::poller::measure_double(snapshot().get(), 100, 101), 0.0);

    create_readers(12);
    engine->run_cycle();
    const auto held = snapshot();  // what a client holds
    const auto* current = held.get();
    EXPECT_EQ(ov::poller::measure_double(current, 100, 101), 12.0);
    EXPECT_EQ(ov::poller::measure_double(current, 100, 999), missing_value);  // unknown measure
    EXPECT_EQ(ov::poller::measure_double(current, 999, 101), missing_value);  // unknown device
    EXPECT_EQ(ov::poller::measure_double(current, 110, 101), missing_value);  // another device's
    EXPECT_EQ(ov::poller::measure_double(nullptr, 100, 101), missing_value);  // nothing prepared

    uint8_t buffer[16] = {};
    EXPECT_EQ(ov::poller::copy_measure_data(current, 100, 101, buffer, 4), -8);
    EXPECT_EQ(ov::poller::copy_measure_data(current, 100, 101, nullptr, 16), -8);
    EXPECT_EQ(ov::poller::copy_measure_data(current, 100, 101, buffer, 16), 8);
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= uint64_t{buffer[i]} << (8 * i);
    EXPECT_EQ(std::bit_cast<double>(bits), 12.0);
    EXPECT_EQ(ov::poller::copy_measure_data(current, 100, 999, buffer, 16), 0);

    // The snapshot a client holds does not change under it.
    feed_all(20);
    next_poll();
    EXPECT_EQ(ov::poller::measure_double(current, 100, 101), 12.0);
    EXPECT_EQ(ov::poller::measure_double(snapshot().get(), 100, 101), 20.0);
}

// --- The poll thread -------------------------------------------------------------------

TEST_F(EngineTest, StartTwiceRunsOnePollThread) {
    make_engine(1);
    feed_all(1);
    engine->start();
    engine->start();
    EXPECT_TRUE(engine->running());
    EXPECT_EQ(settled_poll_thread_count(1), 1);
    EXPECT_EQ(engine->device_readers().size(), 1u);

    engine->stop_and_join();
    EXPECT_TRUE(engine->thread_ended());
    EXPECT_EQ(settled_poll_thread_count(0), 0);

    // Start after Stop polls again with the same readers.
    engine->start();
    EXPECT_EQ(settled_poll_thread_count(1), 1);
    EXPECT_EQ(engine->device_readers().size(), 1u);
    engine.reset();  // joins the thread before anything is freed
    EXPECT_EQ(settled_poll_thread_count(0), 0);
}

// Start, polls on the poll thread, Stop: data, the raise at the third publication, the
// release, in this order; nothing after the engine is gone.
TEST_F(EngineTest, CallbacksArriveInOrderFromThePollThread) {
    make_engine(1);
    engine->create_device_readers();
    feed_all(12);
    engine->start();
    const auto count_of = [](Recorded::Kind kind) {
        return [kind](const std::vector<Recorded>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [kind](const Recorded& e) { return e.kind == kind; });
        };
    };
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(
            recorder.wait_for([&](const auto& e) { return count_of(Recorded::data)(e) >= n; }));
        if (n < 3)
            clock.advance(60s);
    }
    ASSERT_TRUE(
        recorder.wait_for([&](const auto& e) { return count_of(Recorded::raise)(e) == 1; }));
    // The feed belongs to the poll thread while it runs; the cycle reads it only when a
    // poll is due, which the test controls through the clock.
    feed_all(3);
    clock.advance(60s);
    ASSERT_TRUE(
        recorder.wait_for([&](const auto& e) { return count_of(Recorded::release)(e) == 1; }));
    engine->stop();
    engine.reset();

    std::vector<std::string> kinds;
    for (const auto& event : recorder.events())
        kinds.push_back(kind_name(event.kind));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"data", "data", "data", "raise", "data", "release"}));
    const auto raise = recorder.events_of(Recorded::raise);
    EXPECT_EQ(raise[0].record->raise_value(), 12.0);
    EXPECT_EQ(raise[0].record->release_value(), 3.0);
}

}  // namespace
}  // namespace ov::test
