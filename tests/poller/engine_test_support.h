#pragma once
// Helpers for the engine's tests: a fake clock, a device reader fed with values by the
// test, and a fixture with an engine driven cycle by cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model/config.h"
#include "poller/config_reader.h"
#include "poller/device_reader.h"
#include "poller/engine_host.h"
#include "poller/engine_queries.h"
#include "poller/engine_test_config.h"
#include "poller/process_probe.h"
#include "poller/time_source.h"

namespace ov::test {

// Time that moves only when the test moves it.
class FakeTimeSource final : public ov::poller::TimeSource {
  public:
    ov::poller::MonotonicTime monotonicTime() const override {
        std::lock_guard lock(m_mutex);
        return m_monotonic;
    }
    ov::poller::SystemTime systemTime() const override {
        std::lock_guard lock(m_mutex);
        return m_system;
    }
    void advance(std::chrono::milliseconds step) {
        std::lock_guard lock(m_mutex);
        m_monotonic += step;
        m_system += step;
    }

  private:
    mutable std::mutex m_mutex;
    ov::poller::MonotonicTime m_monotonic{std::chrono::hours(1000)};
    ov::poller::SystemTime m_system{std::chrono::seconds(1'700'000'000)};
};

// A reader whose "answers" are the values the test feeds: each due poll takes the fed
// values at once, publishes and evaluates the checks as an SNMP publication does.
class StubDeviceReader final : public qlm_snmp_device_reader {
  public:
    using qlm_snmp_device_reader::qlm_snmp_device_reader;

    std::map<int, snmp_value> feed;  // position -> value of the next polls
    bool throw_on_poll = false;
    int polls = 0;
    int steps = 0;
    std::vector<std::string>* trace = nullptr;  // "poll <device id>", "step <device id>"

    void poll(const ov::poller::CycleTime& now, std::stop_token) override {
        note("poll");
        if (throw_on_poll)
            throw std::runtime_error("stub reader failure");
        if (!take_due(now))
            return;
        ++polls;
        for (const auto& [position, value] : feed)
            take_value(position, value, now.wall);
        update_derived_measures();
        publish(now.wall);
        evaluate_published_checks(now.wall);
    }
    void step(bool, const ov::poller::CycleTime&) override {
        note("step");
        ++steps;
    }
    void drop_replies() override {}
    void reset() override { poll_at_once(); }

  private:
    void note(const char* what) {
        if (trace)
            trace->push_back(std::string(what) + " " + std::to_string(device().id()));
    }
};

// The readers a stub factory made, by device id.
struct StubReaders {
    std::map<int32_t, StubDeviceReader*> by_device;

    ov::poller::ReaderFactory factory() {
        return [this](qlm_snmp_device& device, const ReaderEnvironment& environment) {
            auto reader = std::make_unique<StubDeviceReader>(device, environment);
            by_device[device.id()] = reader.get();
            return reader;
        };
    }
    StubDeviceReader& operator[](int32_t device_id) { return *by_device.at(device_id); }
};

// An engine without trap session, driven by the test: a fake clock, stub readers, the
// recording callbacks and a snapshot board.
class EngineTest : public ::testing::Test {
  protected:
    void make_engine(int devices, Thresholds thresholds = {}, bool with_profile = true) {
        ov::poller::EngineOptions options;
        options.time = &clock;
        options.reader_factory = stubs.factory();
        options.board = board;
        options.open_trap_session = false;
        options.pause = std::chrono::milliseconds(2);
        options.spread_first_polls = spread_first_polls;
        engine = std::make_unique<qlm_snmp_config_reader>(std::move(options));
        fill_test_config(*engine, devices, thresholds, with_profile);
        engine->set_callbacks(CallbackRecorder::callbacks());
    }
    // Creates the readers and feeds every device's measure (position 0) with the value.
    void create_readers(double value) {
        engine->create_device_readers();
        feed_all(value);
    }
    void feed_all(double value) {
        for (auto& [id, reader] : stubs.by_device)
            reader->feed[0] = int_answer(static_cast<int32_t>(value));
    }
    StubDeviceReader& stub(int n) { return stubs[device_id_base + 10 * n]; }
    // One read period later, one cycle.
    void next_poll() {
        clock.advance(std::chrono::seconds(60));
        engine->run_cycle();
    }
    std::shared_ptr<const ov::poller::EngineSnapshot> snapshot() const { return board->current(); }
    int32_t listed() const { return ov::poller::alarm_count(snapshot().get()); }

    FakeTimeSource clock;
    StubReaders stubs;
    std::shared_ptr<ov::poller::SnapshotBoard> board =
        std::make_shared<ov::poller::SnapshotBoard>();
    CallbackRecorder recorder;
    std::unique_ptr<qlm_snmp_config_reader> engine;
    bool spread_first_polls = false;  // of the next make_engine()
};

}  // namespace ov::test
