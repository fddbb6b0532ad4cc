// The counter state file: counters that continue across a stop and a start, open alarms
// that come back, a restore that stops at the first block it cannot apply with certainty,
// truncated and damaged files, counts beyond the bytes left, and the file replaced whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/event_log.h"
#include "poller/counter_state_file.h"
#include "poller/engine_events.h"
#include "poller/snmpreader/reader_test_support.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ov::poller::CounterStateFile;
using ov::poller::StateRestore;

constexpr uint64_t mib = 1024 * 1024;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value of a measure of an engine's configuration, as its type reads it.
double stored_value(const qlm_snmp_config& config, int32_t measure_id) {
    const qlm_snmp_measure* measure = config.find_measure(measure_id);
    if (!measure || !measure->measure_type())
        return -1.0;
    return measure->measure_type()->value_to_double(measure->value());
}

using Fill = std::function<void(qlm_snmp_config&)>;

// Device 100 with a counter measure 101 (and its calc, volume and speed measures).
void counter_device(qlm_snmp_config& config) {
    ConfigBuilder builder(config);
    builder.measure(builder.device(100, "127.0.0.1"), 101, test_oid(1), builder.counter_type);
}

// Devices 100, 110, 120, each with a checked float measure (id + 1, check id + 2).
void three_devices(qlm_snmp_config& config) {
    fill_test_config(config, 3);
}

class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
        folder = fs::temp_directory_path() / ("ov_state_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "Orvane.dat").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A new engine over the configuration with stub readers; with the file as its store
    // unless without_store. The readers are created (and the state read).
    std::unique_ptr<qlm_snmp_config_reader> make_engine(const Fill& fill,
                                                        bool without_store = false) {
        ov::poller::EngineOptions options;
        options.time = &clock;
        options.reader_factory = stubs.factory();
        options.board = board;
        options.open_trap_session = false;
        auto engine = std::make_unique<qlm_snmp_config_reader>(std::move(options));
        fill(*engine);
        engine->set_callbacks(CallbackRecorder::callbacks());
        if (!without_store) {
            auto store = std::make_unique<CounterStateFile>(path);
            last_store = store.get();
            engine->set_state_store(std::move(store));
        }
        engine->create_device_readers();
        return engine;
    }

    // One poll of every device with the fed values, then the file written.
    void poll(qlm_snmp_config_reader& engine, const std::map<int32_t, snmp_value>& values) {
        for (const auto& [device, value] : values)
            stubs[device].feed[0] = value;
        clock.advance(60s);
        engine.run_cycle();
    }

    FakeTimeSource clock;
    StubReaders stubs;
    std::shared_ptr<ov::poller::SnapshotBoard> board =
        std::make_shared<ov::poller::SnapshotBoard>();
    CallbackRecorder recorder;
    fs::path folder;
    std::string path;
    CounterStateFile* last_store = nullptr;
};

class CounterContinues : public StateFileTest, public ::testing::WithParamInterface<bool> {};

// Stop, change nothing, start again: the counter continues from its stored reading. A
// fresh start has no previous reading, so its first reading gives no volume at all (never
// the whole counter as one spike).
TEST_P(CounterContinues, AcrossAStopAndAStart) {
    const bool with_state = GetParam();
    {
        auto engine = make_engine(counter_device);
        poll(*engine, {{100, snmp_value::counter64(10 * mib)}});
        poll(*engine, {{100, snmp_value::counter64(30 * mib)}});
        const int32_t volume = engine->device_at(0)->measure_at(2)->id();
        ASSERT_EQ(ov::poller::measure_double(board->current().get(), 100, volume), 20.0);
    }
    if (!with_state)
        fs::remove(path);
    auto engine = make_engine(counter_device);
    poll(*engine, {{100, snmp_value::counter64(35 * mib)}});
    const int32_t volume = engine->device_at(0)->measure_at(2)->id();
    EXPECT_EQ(ov::poller::measure_double(board->current().get(), 100, volume),
              with_state ? 5.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterContinues, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Restored" : "FreshStart"; });

class OpenAlarmsAtAStop : public StateFileTest, public ::testing::WithParamInterface<bool> {};

// Open check alarms come back and are announced again at the first cycle, with their
// check's name and the stored raise, marked as announced before: stored by the writer when
// it had not stored them (its database was away), notified to nobody again.
TEST_P(OpenAlarmsAtAStop, AreAnnouncedAgainAfterAStart) {
    const bool stored = GetParam();
    int64_t raised_at = 0;
    {
        recorder.set_auto_write(stored);
        auto engine = make_engine(three_devices);
        for (int i = 0; i < 3; ++i)
            poll(*engine, {{100, int_answer(12)}});
        const auto raised = recorder.events_of(Recorded::raise);
        ASSERT_EQ(raised.size(), 1u);
        raised_at = raised[0].record->raise_time();
    }
    recorder.clear();
    auto engine = make_engine(three_devices);
    EXPECT_EQ(last_store->last_restore().restored_alarms, 1);
    engine->run_cycle();
    const auto raised = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].record->name(), "Перегрев t0");
    EXPECT_EQ(raised[0].record->raise_time(), raised_at);
    EXPECT_EQ(raised[0].record->raise_value(), 12.0);
    EXPECT_EQ(raised[0].record->source_id(), 102);
    EXPECT_EQ(raised[0].record->written(), stored ? 1 : 0);
    EXPECT_TRUE(raised[0].record->announced_before());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenAlarmsAtAStop, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Stored" : "NotStored"; });

// An open alarm whose check is gone is not restored; its device block still is.
TEST_F(StateFileTest, AnAlarmWhoseCheckIsGoneIsSkipped) {
    {
        auto engine = make_engine(three_devices);
        for (int i = 0; i < 3; ++i)
            poll(*engine, {{100, int_answer(12)}});
    }
    recorder.clear();
    auto engine = make_engine([](qlm_snmp_config& config) {
        three_devices(config);
        static_cast<qlm_snmp_measure*>(config.device_at(0)->measure_at(0))->remove_check_at(0);
    });
    EXPECT_EQ(last_store->last_restore().skipped_alarms, 1);
    EXPECT_EQ(last_store->last_restore().restored_devices, 3);
    engine->run_cycle();
    EXPECT_TRUE(recorder.events_of(Recorded::raise).empty());
}

struct ChangeCase {
    const char* name;
    Fill changed;
    int32_t restored;     // device blocks restored
    const char* problem;  // a part of the reason, "" when all were restored
};

// A trap alarm of the device at index, raised now.
AlarmRecordPtr trap_alarm(qlm_snmp_config_reader& engine, int index, const FakeTimeSource& clock) {
    const qlm_snmp_device& device = *engine.device_at(index);
    const auto* trap = dynamic_cast<const qlm_snmp_trap*>(device.trap_at(0));
    AlarmRecordPtr record = qlm_snmp_alarm_record::for_trap(device, *trap, clock.wallSeconds());
    record->set_name("Дверь открыта 1.3.6.1.4.1.9.2.1 \"шкаф 3\"");
    return record;
}

struct TrapRestartCase {
    const char* name;
    // From the raise to the stop, and from the stop to the next start.
    std::chrono::seconds open_before_stop;
    std::chrono::seconds stopped;
    // The writer stored the raise before the stop.
    bool raise_stored;
};

class TrapAlarmsOpenAtAStop : public StateFileTest,
                              public ::testing::WithParamInterface<TrapRestartCase> {
  protected:
    // The releases of trap alarms recorded so far.
    std::vector<AlarmRecordPtr> trap_releases() const {
        std::vector<AlarmRecordPtr> out;
        for (const auto& e : recorder.events_of(Recorded::release))
            if (e.record->type() == alarm_type_trap)
                out.push_back(e.record);
        return out;
    }
};

// A trap alarm open when polling stops comes back at the next start and is released when its
// hold time is up, once: at once (with the end of its hold time as release time) when that
// passed while polling was stopped, else when it passes. A raise the writer had not stored
// yet is handed over again first; one it had stored is known by its written flag.
TEST_P(TrapAlarmsOpenAtAStop, AreRestoredAndReleasedOnceWhenTheirTimeIsUp) {
    const TrapRestartCase& c = GetParam();
    int64_t raised_at = 0;
    std::string text;
    {
        auto engine = make_engine(three_devices);
        poll(*engine, {{100, int_answer(1)}});
        recorder.set_auto_write(c.raise_stored);
        AlarmRecordPtr record = trap_alarm(*engine, 1, clock);
        raised_at = record->raise_time();
        text = record->name();
        engine->announce_trap_alarm(record, ov::poller::CycleTime::now(clock));
        clock.advance(c.open_before_stop);
        engine->run_cycle();
        ASSERT_TRUE(trap_releases().empty());
    }
    recorder.set_auto_write(true);
    recorder.clear();
    clock.advance(c.stopped);
    auto engine = make_engine(three_devices);
    ASSERT_EQ(engine->restored_trap_alarms().size(), 1u);
    EXPECT_EQ(last_store->last_restore().restored_trap_alarms, 1);

    engine->run_cycle();
    const auto raised = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raised.size(), 1u);
    const qlm_snmp_alarm_record& restored = *raised[0].record;
    EXPECT_EQ(restored.type(), alarm_type_trap);
    EXPECT_EQ(restored.raise_time(), raised_at);
    EXPECT_EQ(restored.device_id(), device_id_base + 10);
    EXPECT_EQ(restored.source_id(), device_id_base + 10 + trap_offset);
    EXPECT_EQ(restored.origin().alarm_id, profile_id);
    EXPECT_EQ(restored.origin().alarm_name, "Дежурный");
    EXPECT_EQ(restored.name(), text);

    const int64_t hold_ends = raised_at + trap_alarm_hold_seconds;
    const bool overdue = c.open_before_stop + c.stopped > std::chrono::seconds(30);
    if (!overdue) {
        // Stored, not notified again (an overdue one is released at once, which is news).
        EXPECT_TRUE(restored.announced_before());
        EXPECT_TRUE(trap_releases().empty());
        EXPECT_EQ(engine->alarm_list().size(), 1u);
        // Its hold time counts from its raise, not from the restart.
        while (clock.wallSeconds() < hold_ends) {
            clock.advance(1s);
            engine->run_cycle();
            if (clock.wallSeconds() <= hold_ends) {
                EXPECT_TRUE(trap_releases().empty()) << clock.wallSeconds() - raised_at;
            }
        }
        clock.advance(1s);
        engine->run_cycle();
    }
    auto released = trap_releases();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0]->release_time(), overdue ? hold_ends : clock.wallSeconds());
    EXPECT_TRUE(engine->alarm_list().empty());

    // Never released a second time, in this run or the next.
    for (int i = 0; i < 40; ++i) {
        clock.advance(1s);
        engine->run_cycle();
    }
    engine.reset();
    engine = make_engine(three_devices);
    EXPECT_TRUE(engine->restored_trap_alarms().empty());
    engine->run_cycle();
    EXPECT_EQ(trap_releases().size(), 1u);
    EXPECT_EQ(recorder.events_of(Recorded::raise).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapAlarmsOpenAtAStop,
    ::testing::Values(TrapRestartCase{"StartedAfterItsHoldTime", 10s, 60s, true},
                      TrapRestartCase{"StartedWithinItsHoldTime", 10s, 5s, true},
                      TrapRestartCase{"RaiseNotStoredBeforeTheStop", 3s, 60s, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The trap alarms a start restores reach the receivers before the start returns, on its
// caller's thread: a writer then knows every alarm the run holds before it first looks at
// its store (and finds there the open ones no run holds).
TEST_F(StateFileTest, AStartHandsOverTheTrapAlarmsItRestoredBeforeItReturns) {
    {
        auto engine = make_engine(three_devices);
        poll(*engine, {{100, int_answer(1)}});
        engine->announce_trap_alarm(trap_alarm(*engine, 1, clock),
                                    ov::poller::CycleTime::now(clock));
        engine->run_cycle();
    }
    recorder.clear();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> raised_by_start{0};
    recorder.set_printer([&](const Recorded& event) {
        if (event.kind == Recorded::raise && std::this_thread::get_id() == caller)
            ++raised_by_start;
    });
    auto engine = make_engine(three_devices);
    engine->start();
    EXPECT_EQ(raised_by_start.load(), 1);
    engine->stop_and_join();
    recorder.set_printer(nullptr);
    EXPECT_EQ(recorder.events_of(Recorded::raise).size(), 1u);
}

// A trap alarm is whole in the file: it is restored and released even when its device is no
// longer configured, so its history is closed.
TEST_F(StateFileTest, ATrapAlarmOfADeviceNoLongerConfiguredIsStillReleased) {
    {
        auto engine = make_engine(three_devices);
        poll(*engine, {{100, int_answer(1)}});
        engine->announce_trap_alarm(trap_alarm(*engine, 1, clock),
                                    ov::poller::CycleTime::now(clock));
        clock.advance(2s);
        engine->run_cycle();
    }
    clock.advance(60s);
    auto engine = make_engine([](qlm_snmp_config& config) {
        three_devices(config);
        config.remove_device(1);
    });
    engine->run_cycle();
    const auto released = recorder.events_of(Recorded::release);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].record->device_id(), device_id_base + 10);
    EXPECT_EQ(released[0].record->origin().device_name, "Шкаф 1");
}

class ConfigurationChanged : public StateFileTest,
                             public ::testing::WithParamInterface<ChangeCase> {};

// Reading stops at the first block that cannot be applied with certainty; the blocks
// before it are restored whole, the rest keep their initial state.
TEST_P(ConfigurationChanged, RestoresTheBlocksBeforeTheFirstItCannotApply) {
    const ChangeCase& c = GetParam();
    {
        auto engine = make_engine(three_devices);
        poll(*engine, {{100, int_answer(12)}, {110, int_answer(13)}, {120, int_answer(14)}});
    }
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    auto engine = make_engine(c.changed);
    const StateRestore& restore = last_store->last_restore();
    EXPECT_EQ(restore.stored_devices, 3);
    EXPECT_EQ(restore.restored_devices, c.restored);
    EXPECT_NE(restore.problem.find(c.problem), std::string::npos) << restore.problem;
    EXPECT_EQ(stored_value(*engine, 101), 12.0);
    EXPECT_EQ(stored_value(*engine, 121), c.restored == 3 ? 14.0 : 0.0);
    if (c.restored < 3) {
        ASSERT_FALSE(sink->events().empty());
        EXPECT_NE(sink->events().back().text.find(path), std::string::npos)
            << "the report names the file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationChanged,
    ::testing::Values(ChangeCase{"Unchanged", three_devices, 3, ""},
                      ChangeCase{"DeviceRemoved",
                                 [](qlm_snmp_config& config) {
                                     three_devices(config);
                                     config.remove_device(1);
                                 },
                                 1, "device 110 is no longer configured"},
                      ChangeCase{"MeasureRemoved",
                                 [](qlm_snmp_config& config) {
                                     three_devices(config);
                                     config.device_at(1)->remove_measure_at(0);
                                 },
                                 1, "item 111 is no longer configured"},
                      ChangeCase{"MeasureTypeChanged",
                                 [](qlm_snmp_config& config) {
                                     three_devices(config);
                                     auto* other = config.add_measure_type(
                                         std::make_unique<qlm_snmp_measure_type_float>(
                                             other_float_type_id, "Влажность", 0, "%"));
                                     static_cast<qlm_snmp_measure*>(
                                         config.device_at(1)->measure_at(0))
                                         ->set_measure_type(other);
                                 },
                                 1, "measure 111 had measure type 1, now 2"},
                      ChangeCase{"MeasureAdded",
                                 [](qlm_snmp_config& config) {
                                     three_devices(config);
                                     auto* measure = config.device_at(1)->add_measure(
                                         std::make_unique<qlm_snmp_measure>(
                                             119, "новая", 0, nullptr, test_oid(9), 1.0,
                                             config.find_measure_type(float_type_id), 0.0),
                                         config);
                                     measure->set_active(1);
                                 },
                                 3, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A file cut anywhere restores the complete blocks before the cut and nothing of the
// block it cuts.
TEST_F(StateFileTest, ATruncatedFileRestoresOnlyWholeBlocks) {
    {
        auto engine = make_engine(three_devices);
        poll(*engine, {{100, int_answer(12)}, {110, int_answer(13)}, {120, int_answer(14)}});
        poll(*engine, {{110, int_answer(13)}});
        poll(*engine, {{110, int_answer(13)}});  // device 110 has an open alarm
    }
    const std::vector<uint8_t> whole = read_bytes(path);
    ASSERT_GT(whole.size(), 100u);
    const double values[] = {12.0, 13.0, 14.0};
    for (size_t length = 0; length < whole.size(); ++length) {
        auto engine = make_engine(three_devices, true);
        const std::vector<uint8_t> cut(whole.begin(),
                                       whole.begin() + static_cast<std::ptrdiff_t>(length));
        const StateRestore restore = ov::poller::restore_counter_state(cut, engine->state());
        ASSERT_LT(restore.restored_devices, 3) << length;
        ASSERT_FALSE(restore.problem.empty()) << length;
        for (int i = 0; i < 3; ++i) {
            const int32_t measure = device_id_base + 10 * i + measure_offset;
            ASSERT_EQ(stored_value(*engine, measure),
                      i < restore.restored_devices ? values[i] : 0.0)
                << "length " << length << ", device " << i;
        }
        const size_t alarms = engine->reader_of_device(110)->open_alarms().size();
        ASSERT_EQ(alarms, restore.restored_devices >= 2 ? 1u : 0u) << length;
    }
}

// Writes the head of a state file and one device block of device 100 (one float measure)
// up to the part the case damages.
struct CountCase {
    const char* name;
    std::function<void(config_blob&)> write;
    const char* problem;
};

void head(config_blob& blob, int32_t devices) {
    write_int(blob, ov::poller::state_file_tag);
    write_int(blob, ov::poller::state_file_version);
    write_int(blob, 0);  // trap alarms
    write_int(blob, devices);
}

void device_100_items(config_blob& blob) {
    write_int(blob, 100);
    write_int(blob, 1);
    write_int(blob, 101);
    write_int(blob, float_type_id);
    write_double(blob, 12.0);
}

// A file of the form before trap alarms were kept is read as it was.
TEST_F(StateFileTest, AFileWithoutTrapAlarmsIsStillRead) {
    auto engine = make_engine(three_devices, true);
    config_blob blob;
    write_int(blob, ov::poller::state_file_tag);
    write_int(blob, ov::poller::state_file_version_without_traps);
    write_int(blob, 1);
    device_100_items(blob);
    write_int(blob, 0);  // open alarms
    const StateRestore restore = ov::poller::restore_counter_state(blob.written(), engine->state());
    EXPECT_EQ(restore.problem, "");
    EXPECT_EQ(restore.restored_devices, 1);
    EXPECT_EQ(stored_value(*engine, 101), 12.0);
    EXPECT_TRUE(engine->restored_trap_alarms().empty());
}

class DamagedCounts : public StateFileTest, public ::testing::WithParamInterface<CountCase> {};

// Counts and lengths are checked against the bytes left before anything is read for them.
TEST_P(DamagedCounts, AreRefusedWithoutHarm) {
    auto engine = make_engine(three_devices, true);
    config_blob blob;
    GetParam().write(blob);
    const StateRestore restore = ov::poller::restore_counter_state(blob.written(), engine->state());
    EXPECT_EQ(restore.restored_devices, 0);
    EXPECT_NE(restore.problem.find(GetParam().problem), std::string::npos) << restore.problem;
    EXPECT_EQ(stored_value(*engine, 101), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCounts,
    ::testing::Values(CountCase{"HugeDeviceCount", [](config_blob& b) { head(b, 0x7FFFFFFF); },
                                "device count 2147483647 does not fit"},
                      CountCase{"NegativeDeviceCount", [](config_blob& b) { head(b, -1); },
                                "device count -1 does not fit"},
                      CountCase{"HugeItemCount",
                                [](config_blob& b) {
                                    head(b, 1);
                                    write_int(b, 100);
                                    write_int(b, 0x40000000);
                                    write_int(b, 101);
                                    write_int(b, float_type_id);
                                },
                                "item count 1073741824 does not fit"},
                      CountCase{"HugeAlarmCount",
                                [](config_blob& b) {
                                    head(b, 1);
                                    device_100_items(b);
                                    write_int(b, 0x7FFFFFFF);
                                },
                                "alarm count 2147483647 does not fit"},
                      CountCase{"HugeTimeLength",
                                [](config_blob& b) {
                                    head(b, 1);
                                    device_100_items(b);
                                    write_int(b, 1);
                                    write_int(b, 0x7FFFFFFF);
                                    for (int i = 0; i < 20; ++i)
                                        write_int(b, 0);
                                },
                                "the file ends in the raise time"},
                      CountCase{"ShortTime",
                                [](config_blob& b) {
                                    head(b, 1);
                                    device_100_items(b);
                                    write_int(b, 1);
                                    write_int(b, 4);
                                    for (int i = 0; i < 20; ++i)
                                        write_int(b, 0);
                                },
                                "the raise time has 4 bytes instead of 8"},
                      CountCase{"ForeignFile", [](config_blob& b) { write_int(b, 3); },
                                "not a counter state file"},
                      CountCase{"UnknownVersion",
                                [](config_blob& b) {
                                    write_int(b, ov::poller::state_file_tag);
                                    write_int(b, 99);
                                },
                                "format version 99"}),
    [](const auto& row) { return std::string(row.param.name); });

// Damage anywhere in a real file (fixed seed): never a crash, never more than the file
// holds.
TEST_F(StateFileTest, RandomDamageIsHandledWithoutHarm) {
    {
        auto engine = make_engine(three_devices);
        for (int i = 0; i < 3; ++i)
            poll(*engine, {{100, int_answer(12)}, {110, int_answer(13)}, {120, int_answer(14)}});
        engine->announce_trap_alarm(trap_alarm(*engine, 2, clock),
                                    ov::poller::CycleTime::now(clock));
        clock.advance(2s);
        engine->run_cycle();
    }
    const std::vector<uint8_t> whole = read_bytes(path);
    std::mt19937 random(20240517);
    auto engine = make_engine(three_devices, true);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = whole;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % damaged.size();
            switch (random() % 3) {
                case 0:
                    damaged[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    damaged.resize(at);
                    break;
                default:
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                                   static_cast<uint8_t>(random()));
                    break;
            }
            if (damaged.empty())
                break;
        }
        const size_t trap_alarms_before = engine->restored_trap_alarms().size();
        const StateRestore restore = ov::poller::restore_counter_state(damaged, engine->state());
        ASSERT_LE(restore.restored_devices, 3);
        // One open alarm per check; released ones may pile up over the rounds.
        for (int i = 0; i < 3; ++i) {
            size_t open = 0;
            for (const auto& record :
                 engine->reader_of_device(device_id_base + 10 * i)->open_alarms())
                open += record->is_released() ? 0 : 1;
            ASSERT_LE(open, 1u);
        }
        const auto& trap_alarms = engine->restored_trap_alarms();
        ASSERT_EQ(trap_alarms.size() - trap_alarms_before,
                  static_cast<size_t>(restore.restored_trap_alarms));
        for (size_t k = trap_alarms_before; k < trap_alarms.size(); ++k) {
            ASSERT_EQ(trap_alarms[k]->type(), alarm_type_trap);
            ASSERT_LE(trap_alarms[k]->name().size(), ov::poller::state_text_limit);
        }
    }
}

// The file is replaced whole (temporary file and rename), readable by the service alone; a
// missing file restores nothing and is no failure; an empty one restores nothing and is
// reported as damaged, since the next cycle replaces it.
TEST_F(StateFileTest, TheFileIsReplacedWhole) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    {
        auto engine = make_engine(three_devices);
        EXPECT_EQ(last_store->read_state(engine->state()), ENOENT);
        EXPECT_EQ(last_store->write_state(engine->state()), 0);
        EXPECT_EQ(last_store->write_state(engine->state()), 0);
    }
    EXPECT_TRUE(sink->events().empty()) << sink->events().front().text;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::ofstream(path, std::ios::trunc).close();
    auto engine = make_engine(three_devices);
    EXPECT_EQ(last_store->last_restore().restored_devices, 0);
    EXPECT_EQ(last_store->last_restore().problem, "the file is empty");
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].event_id, ov::poller::event_poll_failed);
    EXPECT_NE(sink->events()[0].text.find("Counter state '" + path + "' is empty"),
              std::string::npos)
        << sink->events()[0].text;
}

// A file that cannot be written is reported with its path, repeats held back; the engine
// goes on.
TEST_F(StateFileTest, AFolderThatIsGoneIsReportedOnce) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    path = (folder / "gone" / "Orvane.dat").string();
    auto engine = make_engine(three_devices);
    EXPECT_EQ(last_store->write_state(engine->state()), ENOENT);
    EXPECT_EQ(last_store->write_state(engine->state()), ENOENT);
    int reports = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_failed &&
            event.text.find(path) != std::string::npos)
            ++reports;
    }
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace ov::test
