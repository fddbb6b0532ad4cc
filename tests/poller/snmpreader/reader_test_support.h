#pragma once
// Helpers for the tests of the SNMP device reader, trap handling and the counter state
// file: a configuration builder, a pinger whose answers the test decides, and an engine
// driven cycle by cycle with a fake clock and the real device readers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/measure_types.h"
#include "platform/unique_fd.h"
#include "poller/config_reader.h"
#include "poller/device_reader_factory.h"
#include "poller/engine_host.h"
#include "poller/engine_queries.h"
#include "poller/engine_test_config.h"
#include "poller/engine_test_support.h"
#include "poller/pinger.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/snmp_device_reader.h"

namespace ov::test {

inline constexpr int32_t counter_type_id = 30;  // with calc 31, volume 32, speed 33
inline constexpr int32_t counter_calc_type_id = 31;
inline constexpr int32_t counter_volume_type_id = 32;
inline constexpr int32_t counter_speed_type_id = 33;
inline constexpr int32_t other_float_type_id = 2;

inline snmp_oid test_oid(uint32_t last) {
    return snmp_oid{1, 3, 6, 1, 4, 1, 99999, 1, last, 0};
}

// Builds configurations item by item.
class ConfigBuilder {
  public:
    explicit ConfigBuilder(qlm_snmp_config& config) : m_config(&config) {
        float_type = add_type(
            std::make_unique<qlm_snmp_measure_type_float>(float_type_id, "Температура", 0, "°C"));
        other_float_type = add_type(std::make_unique<qlm_snmp_measure_type_float>(
            other_float_type_id, "Влажность", 0, "%"));
        ping_type = add_type(std::make_unique<qlm_snmp_measure_type_float>(ping_measure_type_id,
                                                                           "Активность", 0, "ms"));
        counter_type = add_type(std::make_unique<qlm_snmp_measure_type_Counter>(
            counter_type_id, "Счётчик", 0, "B", counter_calc_type_id, counter_volume_type_id,
            counter_speed_type_id));
        add_type(std::make_unique<qlm_snmp_measure_type_CounterCalc>(counter_calc_type_id, "Расчёт",
                                                                     0, "B"));
        add_type(std::make_unique<qlm_snmp_measure_type_CounterVolume>(counter_volume_type_id,
                                                                       "Объём", 0, "MB"));
        add_type(std::make_unique<qlm_snmp_measure_type_CounterSpeed>(counter_speed_type_id,
                                                                      "Скорость", 0, "Mbit/s"));
        profile = config.add_alarm(std::make_unique<qlm_snmp_alarm>(profile_id, "Дежурный", 0));
        // A device without a type is not read back from a configuration file.
        device_type = config.add_device_type(
            std::make_unique<qlm_snmp_device_type>(device_type_id, "Узел", 0));
    }

    qlm_snmp_measure_type* add_type(std::unique_ptr<qlm_snmp_measure_type> type) {
        return m_config->add_measure_type(std::move(type));
    }

    qlm_snmp_control_value* control(int32_t id, Thresholds t) {
        auto* control = m_config->add_control_value(std::make_unique<qlm_snmp_control_value>(
            id, "Порог " + std::to_string(id), 0, float_type));
        control->set_comparer(t.comparer);
        control->set_release_comparer(t.release_comparer);
        control->alarm_value() = double_block(t.alarm);
        control->release_value() = double_block(t.release);
        control->set_alarm(profile);
        control->set_release_alarm(profile);
        return control;
    }

    qlm_snmp_device* device(int32_t id, const std::string& address, int32_t read_period = 60) {
        auto* device = m_config->add_device(std::make_unique<qlm_snmp_device>(
            id, "Узел " + std::to_string(id), 0, read_period, address, "public"));
        device->link_device_type(device_type);
        return device;
    }

    qlm_snmp_measure* measure(qlm_snmp_device* device, int32_t id, snmp_oid oid,
                              qlm_snmp_measure_type* type, double multiplier = 1.0,
                              double adder = 0.0) {
        auto* measure = device->add_measure(
            std::make_unique<qlm_snmp_measure>(id, "m" + std::to_string(id), 0, nullptr,
                                               std::move(oid), multiplier, type, adder),
            *m_config);
        measure->set_active(1);
        return measure;
    }

    qlm_snmp_measure_control_value* check(qlm_snmp_measure* measure, int32_t id,
                                          qlm_snmp_control_value* control) {
        return measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
            id, "Проверка " + std::to_string(id), 0, measure, control));
    }

    qlm_snmp_trap* trap(qlm_snmp_device* device, int32_t id, const std::string& name, snmp_oid oid,
                        bool active = true) {
        auto trap = std::make_unique<qlm_snmp_trap>(id, name, 0, nullptr, std::move(oid));
        trap->set_active(active ? 1 : 0);
        trap->set_alarm(profile);
        return static_cast<qlm_snmp_trap*>(device->append_trap_item(std::move(trap)));
    }

    qlm_snmp_measure_type* float_type = nullptr;
    qlm_snmp_measure_type* other_float_type = nullptr;
    qlm_snmp_measure_type* ping_type = nullptr;
    qlm_snmp_measure_type* counter_type = nullptr;
    qlm_snmp_alarm* profile = nullptr;
    qlm_snmp_device_type* device_type = nullptr;

  private:
    qlm_snmp_config* m_config;
};

// A pinger whose answers the test decides: silent, answering every request at once with a
// round-trip time, or refusing to send.
class FakePinger final : public ov::poller::Pinger {
  public:
    std::optional<uint32_t> answer_every_ping;  // round-trip time of every answer
    bool refuse = false;
    std::vector<std::string> sent;
    std::vector<ov::poller::PingTicket> forgotten;

    ov::poller::PingSent send(const std::string& address) override {
        sent.push_back(address);
        if (refuse)
            return {0, "Ping of '" + address + "' not sent: refused by the test"};
        const ov::poller::PingTicket ticket = m_next++;
        if (answer_every_ping)
            m_answers[ticket] = *answer_every_ping;
        return {ticket, {}};
    }
    std::optional<uint32_t> answer(ov::poller::PingTicket ticket) override {
        const auto it = m_answers.find(ticket);
        if (it == m_answers.end())
            return std::nullopt;
        return it->second;
    }
    void forget(ov::poller::PingTicket ticket) override {
        forgotten.push_back(ticket);
        m_answers.erase(ticket);
    }

  private:
    ov::poller::PingTicket m_next = 1;
    std::map<ov::poller::PingTicket, uint32_t> m_answers;
};

// The published value at a position of a data event; -1 when it is no double.
inline double published_value(const Recorded& event, size_t position) {
    if (position >= event.values.size() || event.values[position].syntax != snmp_syntax_double)
        return -1.0;
    return event.values[position].dNumber;
}

// True when this process may open a raw ICMP socket.
inline bool raw_icmp_allowed() {
    ov::platform::UniqueFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    return fd.valid();
}

// An engine with the real device readers (the factory of the plug-in), a fake clock and the
// recording callbacks, driven cycle by cycle by the test.
class ReaderEngineTest : public ::testing::Test {
  protected:
    // Makes the engine; the test then fills engine->... through builder() and calls
    // create_readers().
    void make_engine(std::shared_ptr<ov::poller::Pinger> pinger = nullptr,
                     std::optional<uint16_t> trap_port = std::nullopt) {
        ov::poller::EngineOptions options;
        options.time = &clock;
        options.reader_factory = [](qlm_snmp_device& device, const ReaderEnvironment& environment) {
            return ov::poller::make_device_reader(device, environment);
        };
        options.board = board;
        options.open_trap_session = trap_port.has_value();
        options.trap_address = "127.0.0.1";
        options.trap_port = trap_port.value_or(0);
        options.pause = std::chrono::milliseconds(2);
        options.pinger = std::move(pinger);
        options.request_variables = request_variables;
        engine = std::make_unique<qlm_snmp_config_reader>(std::move(options));
        m_builder = std::make_unique<ConfigBuilder>(*engine);
        engine->set_callbacks(CallbackRecorder::callbacks());
    }
    ConfigBuilder& builder() { return *m_builder; }
    void create_readers() { engine->create_device_readers(); }

    qlm_snmp_device_reader_SNMP& snmp_reader(int32_t device_id) {
        auto* reader =
            dynamic_cast<qlm_snmp_device_reader_SNMP*>(engine->reader_of_device(device_id));
        if (!reader)
            throw std::runtime_error("no SNMP reader for device " + std::to_string(device_id));
        return *reader;
    }
    void cycle() { engine->run_cycle(); }
    // Runs cycles, waiting for the device's answers between them, until done() holds after
    // a cycle (bounded); done()'s last result. The fake clock does not move.
    bool cycle_until(int32_t device_id, const std::function<bool()>& done,
                     std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            cycle();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            snmp_reader(device_id).session().pump(20);
        }
    }
    // Cycles until the device has published `count` times in all.
    bool cycle_until_published(int32_t device_id, size_t count) {
        return cycle_until(device_id, [&] { return data_of(device_id).size() >= count; });
    }
    void advance(std::chrono::seconds step) { clock.advance(step); }

    std::vector<Recorded> data_of(int32_t device_id) const {
        std::vector<Recorded> found;
        for (auto& event : recorder.events_of(Recorded::data)) {
            if (event.device_id == device_id)
                found.push_back(event);
        }
        return found;
    }

    FakeTimeSource clock;
    std::shared_ptr<ov::poller::SnapshotBoard> board =
        std::make_shared<ov::poller::SnapshotBoard>();
    CallbackRecorder recorder;
    std::unique_ptr<qlm_snmp_config_reader> engine;
    size_t request_variables = 50;  // of the next make_engine()

  private:
    std::unique_ptr<ConfigBuilder> m_builder;
};

}  // namespace ov::test
