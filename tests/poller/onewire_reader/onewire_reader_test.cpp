// The 1-Wire device reader in the engine's cycle, on the bus emulator: the readings of both
// sensor families as published values, a bus without sensors, a scratchpad with a bad CRC,
// an adapter that stops echoing, measures that name no sensor, the checks of the 1-Wire
// path, a stop during a conversion, and the reader the engine's factory makes for a port.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <thread>

#include "fakes/onewire/onewire_emulator.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "poller/config_reader.h"
#include "poller/device_reader_factory.h"
#include "poller/engine_test_support.h"
#include "poller/onewire/bus.h"
#include "poller/onewire/onewire_fixture.h"
#include "poller/onewire/rom.h"
#include "poller/onewire_device_reader.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;
using fakes::OneWireEmulator;
using ov::onewire::Rom;

// One sensor of each family, so both decoders are exercised on a single bus.
const Rom kWarm = OneWireEmulator::make_rom(ov::onewire::family_ds18b20, 0x00000A0B0C0D);
const Rom kCool = OneWireEmulator::make_rom(ov::onewire::family_ds18s20, 0x000001020304);

// The id the data reports must carry; data_of callers compare against it.
constexpr int32_t kDeviceId = 100;

// A running configuration with one 1-Wire device on the emulator's port and a control
// value "above 30, released below 25"; the engine's readers come from a registry of test
// buses (wide echo limits, a short conversion).
class OneWireReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { make_engine(ov::onewire::test_timings()); }

    // Rebuilds the whole engine, so a test can change the bus timings or the device address; an
    // empty address puts the device on the emulator's own port.
    void make_engine(ov::onewire::BusTimings timings, const std::string& address = {}) {
        // The registry is created before the factory that captures this, and each reader made
        // later takes it by reference.
        buses = std::make_unique<ov::onewire::BusRegistry>(timings);
        ov::poller::EngineOptions options;
        options.time = &clock;
        options.reader_factory =
            [this](
                qlm_snmp_device& polled,
                const ReaderEnvironment& environment) -> std::unique_ptr<qlm_snmp_device_reader> {
            // Every device gets a 1-Wire reader here, regardless of its type's detection function.
            return std::make_unique<qlm_snmp_device_reader_OneWire>(polled, environment, *buses);
        };
        // The tests need no trap listener, so no UDP port is bound.
        options.open_trap_session = false;
        engine = std::make_unique<qlm_snmp_config_reader>(std::move(options));
        type = engine->add_measure_type(
            std::make_unique<qlm_snmp_measure_type_float>(10, "Температура", 0, "C"));
        control = engine->add_control_value(
            std::make_unique<qlm_snmp_control_value>(60, "Перегрев", 0, type));
        // Raise when the value exceeds 30; release only once it falls below 25, so readings
        // between the two leave the alarm state as it is.
        control->set_comparer(comparer_greater);
        control->alarm_value() = double_block(30.0);
        control->set_release_comparer(comparer_less);
        control->release_value() = double_block(25.0);
        auto* device_type =
            engine->add_device_type(std::make_unique<qlm_snmp_device_type>(70, "Датчики", 0));
        device_type->set_detection_function_code(detection_function_one_wire);
        device = engine->add_device(std::make_unique<qlm_snmp_device>(
            kDeviceId, "Серверная", 0, 60, address.empty() ? emulator.device_path() : address, ""));
        device->link_device_type(device_type);
        engine->set_callbacks(CallbackRecorder::callbacks());
    }

    // Measure ids count up from 1000; a checked measure takes one more id for its control-value
    // check.
    qlm_snmp_measure* add_measure(snmp_oid oid, bool active = true, bool checked = false) {
        const int32_t id = next_id++;
        auto* measure = device->add_measure(
            std::make_unique<qlm_snmp_measure>(id, "t" + std::to_string(id), 0, nullptr,
                                               std::move(oid), 1.0, type, 0.0),
            *engine);
        measure->set_active(active ? 1 : 0);
        if (checked) {
            measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
                next_id++, "Перегрев " + std::to_string(id), 0, measure, control));
        }
        return measure;
    }
    qlm_snmp_measure* add_sensor(const Rom& rom, bool active = true, bool checked = false) {
        // The ROM travels as the measure's OID, as rom_to_oid lays it out.
        return add_measure(ov::onewire::rom_to_oid(rom), active, checked);
    }

    // One cycle; what it reported.
    std::vector<Recorded> cycle() {
        // Readers are recreated before each cycle so measures added since the last one are picked
        // up; the recorder is cleared so only this cycle's events come back.
        engine->create_device_readers();
        recorder.clear();
        engine->run_cycle();
        return recorder.events();
    }
    // A read period later, one cycle.
    std::vector<Recorded> next_cycle() {
        clock.advance(60s);
        return cycle();
    }

    // The value one data report gives a measure; nothing when it carries no double.
    static std::optional<double> value_of(const Recorded& data, const qlm_snmp_measure* m) {
        // Matches by measure id and double syntax, so a measure absent from the report and one
        // carrying a non-double value both give nullopt, while a polled measure without a reading
        // gives missing_value.
        for (size_t i = 0; i < data.measure_ids.size(); ++i) {
            if (data.measure_ids[i] == m->id() && data.values[i].syntax == snmp_syntax_double)
                return data.values[i].dNumber;
        }
        return std::nullopt;
    }
    static std::vector<Recorded> of_kind(const std::vector<Recorded>& events, Recorded::Kind kind) {
        std::vector<Recorded> result;
        for (const auto& event : events) {
            if (event.kind == kind)
                result.push_back(event);
        }
        return result;
    }
    // The single data report of a cycle.
    static Recorded data_of(const std::vector<Recorded>& events) {
        const auto data = of_kind(events, Recorded::data);
        // Each cycle that polls must produce exactly one data report; an empty Recorded is
        // returned after the failure so the caller can continue.
        EXPECT_EQ(data.size(), 1u);
        return data.empty() ? Recorded{} : data.front();
    }

    void TearDown() override {
        // The engine and its readers are destroyed first, so all bus traffic has ended before the
        // emulator's protocol errors are checked.
        engine.reset();
        EXPECT_EQ(emulator.protocol_errors(), std::vector<std::string>());
    }

    OneWireEmulator emulator;
    FakeTimeSource clock;
    CallbackRecorder recorder;
    // Members are destroyed in reverse order: the engine goes before the registry that its readers
    // refer to, and both go before the emulator whose port they use.
    std::unique_ptr<ov::onewire::BusRegistry> buses;
    std::unique_ptr<qlm_snmp_config_reader> engine;
    qlm_snmp_measure_type* type = nullptr;
    qlm_snmp_control_value* control = nullptr;
    qlm_snmp_device* device = nullptr;
    int32_t next_id = 1000;
};

// ---- readings -----------------------------------------------------------------------------

struct ReadingCase {
    const char* name;
    uint8_t family;
    // The emulator receives only s0 to s7, as in set_reading.
    std::array<uint8_t, 8> scratchpad;  // s0 ... s7
    std::optional<double> expected;     // nothing: the no-value marker
};

std::ostream& operator<<(std::ostream& os, const ReadingCase& c) {
    return os << c.name;
}

class Readings : public OneWireReaderTest, public ::testing::WithParamInterface<ReadingCase> {};

// The measure is always in the report, so a refused reading shows as missing_value rather than as
// an absent value.
TEST_P(Readings, ArePublishedByFamily) {
    const ReadingCase& c = GetParam();
    const Rom rom = OneWireEmulator::make_rom(c.family, 0x0000C0FFEE01);
    emulator.add_sensor(rom);
    emulator.set_reading(rom, c.scratchpad);
    const qlm_snmp_measure* measure = add_sensor(rom);

    const Recorded data = data_of(cycle());
    const std::optional<double> value = value_of(data, measure);
    ASSERT_TRUE(value.has_value());
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*value, *c.expected);
    } else {
        EXPECT_EQ(*value, missing_value);
    }
    // Exactly one conversion per sensor per cycle.
    EXPECT_EQ(emulator.conversions(rom), 1u);
}

// For example, 0x5E, 0xFF reads as 0xFF5E = -162 sixteenths = -10.125; 0x38, 0xFF reads as -200
// half degrees = -100, and the count fields 0x0C and 0x10 add -0.25 + 4/16 = 0, giving -100.0.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Readings,
    ::testing::Values(
        ReadingCase{"ds18b20_negative", 0x28, {0x5E, 0xFF, 0, 0, 0x7F, 0xFF, 0x0C, 0x10}, -10.125},
        ReadingCase{"ds18b20_far_below_range",
                    0x28,
                    {0x00, 0x08, 0, 0, 0x7F, 0xFF, 0x0C, 0x10},
                    std::nullopt},
        ReadingCase{
            "ds18b20_lowest_value", 0x28, {0xC0, 0xF9, 0, 0, 0x7F, 0xFF, 0x0C, 0x10}, -100.0},
        ReadingCase{"ds18s20_refined", 0x10, {0x32, 0x00, 0, 0, 0xFF, 0xFF, 0x0C, 0x10}, 25.0},
        ReadingCase{"ds18s20_negative", 0x10, {0xEC, 0xFF, 0, 0, 0xFF, 0xFF, 0x0C, 0x10}, -10.0},
        ReadingCase{
            "ds18s20_lowest_value", 0x10, {0x38, 0xFF, 0, 0, 0xFF, 0xFF, 0x0C, 0x10}, -100.0},
        // A count per degree of 0 would divide by zero: no value, no crash.
        ReadingCase{"ds18s20_zero_count_per_degree",
                    0x10,
                    {0x32, 0x00, 0, 0, 0xFF, 0xFF, 0x0C, 0x00},
                    std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---- the bus ------------------------------------------------------------------------------

TEST_F(OneWireReaderTest, BothFamiliesOnOneBusArePublishedInOneReport) {
    emulator.add_sensor(kWarm);
    emulator.add_sensor(kCool);
    emulator.set_temperature(kWarm, 21.5);
    emulator.set_temperature(kCool, -5.5);
    const qlm_snmp_measure* warm = add_sensor(kWarm);
    const qlm_snmp_measure* cool = add_sensor(kCool);

    // Both sensors are published in one data report, in the order their measures were added.
    const Recorded data = data_of(cycle());
    EXPECT_EQ(data.device_id, kDeviceId);
    EXPECT_EQ(data.measure_ids, (std::vector<int32_t>{warm->id(), cool->id()}));
    // Exact equality holds because these values are whole halves.
    EXPECT_EQ(value_of(data, warm), 21.5);
    EXPECT_EQ(value_of(data, cool), -5.5);
    // Clients read the value the poll left in the measure.
    EXPECT_DOUBLE_EQ(type->get_scaled_value(*warm), 21.5);

    // The next pass comes one read period later, and not before.
    clock.advance(59s);
    // At 59 s the read period has not elapsed, so the cycle sends no data; one more second makes
    // the device due again.
    EXPECT_TRUE(of_kind(cycle(), Recorded::data).empty());
    clock.advance(1s);
    EXPECT_EQ(of_kind(cycle(), Recorded::data).size(), 1u);
    // The cycle at 59 s did not touch the bus: only the first pass and the one at 60 s converted.
    EXPECT_EQ(emulator.conversions(kWarm), 2u);
}

TEST_F(OneWireReaderTest, EmptyBusGivesNoValue) {
    const qlm_snmp_measure* measure = add_sensor(kWarm);
    // With no sensor on the bus, the measure is still reported, with missing_value.
    EXPECT_EQ(value_of(data_of(cycle()), measure), missing_value);
}

TEST_F(OneWireReaderTest, SensorThatLeftTheBusGivesNoValueAndComesBack) {
    emulator.add_sensor(kWarm);
    emulator.add_sensor(kCool);
    emulator.set_temperature(kWarm, 20.0);
    emulator.set_temperature(kCool, 10.0);
    const qlm_snmp_measure* warm = add_sensor(kWarm);
    const qlm_snmp_measure* cool = add_sensor(kCool);

    // A sensor that has left the bus affects only its own measure, and it is read again once it
    // answers.
    emulator.set_missing(kCool, true);
    Recorded data = data_of(cycle());
    EXPECT_EQ(value_of(data, warm), 20.0);
    EXPECT_EQ(value_of(data, cool), missing_value);

    emulator.set_missing(kCool, false);
    data = data_of(next_cycle());
    EXPECT_EQ(value_of(data, cool), 10.0);
}

TEST_F(OneWireReaderTest, BadScratchpadCrcGivesNoValueForThatSensorOnly) {
    emulator.add_sensor(kWarm);
    emulator.add_sensor(kCool);
    emulator.set_temperature(kWarm, 22.0);
    emulator.set_temperature(kCool, 12.0);
    // Only the warm sensor's scratchpad fails its CRC; the other sensor on the same bus is still
    // read.
    emulator.set_bad_crc(kWarm, true);
    const qlm_snmp_measure* warm = add_sensor(kWarm);
    const qlm_snmp_measure* cool = add_sensor(kCool);

    const Recorded data = data_of(cycle());
    EXPECT_EQ(value_of(data, warm), missing_value);
    EXPECT_EQ(value_of(data, cool), 12.0);
}

TEST_F(OneWireReaderTest, MissingEchoGivesNoValueAndTheNextPollReadsAgain) {
    emulator.add_sensor(kWarm);
    emulator.set_temperature(kWarm, 23.0);
    const qlm_snmp_measure* warm = add_sensor(kWarm);

    // When the adapter stops echoing, the pass gives no value; once echoes return, the next pass
    // reads normally.
    emulator.set_echo_fault(OneWireEmulator::EchoFault::no_echo);
    EXPECT_EQ(value_of(data_of(cycle()), warm), missing_value);

    emulator.set_echo_fault(OneWireEmulator::EchoFault::none);
    EXPECT_EQ(value_of(data_of(next_cycle()), warm), 23.0);
}

// ---- measures -----------------------------------------------------------------------------

TEST_F(OneWireReaderTest, OnlyActiveMeasuresWithARomCodeAreRead) {
    emulator.add_sensor(kWarm);
    emulator.add_sensor(kCool);
    emulator.set_temperature(kWarm, 19.0);
    emulator.set_temperature(kCool, 9.0);
    const qlm_snmp_measure* warm = add_sensor(kWarm);
    // An inactive measure is not polled: its slot in the report holds -1 and carries no value.
    const qlm_snmp_measure* idle = add_sensor(kCool, /*active=*/false);
    // An OID too short to carry a ROM code names no sensor.
    const qlm_snmp_measure* short_oid = add_measure(snmp_oid{0x28, 1, 2, 3, 4, 5, 6});
    qlm_snmp_measure* unread = add_sensor(kCool);
    // An unreadable measure keeps its id in the report but carries no double value.
    unread->set_readable(0);

    const Recorded data = data_of(cycle());
    EXPECT_EQ(data.measure_ids,
              (std::vector<int32_t>{warm->id(), -1, short_oid->id(), unread->id()}));
    EXPECT_EQ(value_of(data, warm), 19.0);
    EXPECT_EQ(value_of(data, idle), std::nullopt);
    EXPECT_EQ(value_of(data, short_oid), missing_value);
    EXPECT_EQ(value_of(data, unread), std::nullopt);
    // kCool is named only by the inactive measure and the unreadable one, so it is never
    // converted.
    EXPECT_EQ(emulator.conversions(kCool), 0u);
}

// ---- checks -------------------------------------------------------------------------------

TEST_F(OneWireReaderTest, ChecksRaiseAtTheFirstReadingAndSkipPollsWithoutOne) {
    emulator.add_sensor(kWarm);
    const qlm_snmp_measure* warm = add_sensor(kWarm, true, /*checked=*/true);

    // No gate: the first reading above the threshold raises, in the same cycle.
    emulator.set_temperature(kWarm, 35.0);
    // With no gate, the reading of 35 exceeds the threshold of 30 and raises in the same cycle,
    // and the record carries that raise value.
    auto events = cycle();
    auto raised = of_kind(events, Recorded::raise);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised.front().record->raise_value(), 35.0);
    EXPECT_EQ(raised.front().record->device_id(), kDeviceId);

    // A pass without a reading neither raises nor releases.
    emulator.set_missing(kWarm, true);
    // A pass with missing_value leaves the alarm state as it is.
    events = next_cycle();
    EXPECT_EQ(value_of(data_of(events), warm), missing_value);
    EXPECT_TRUE(of_kind(events, Recorded::raise).empty());
    EXPECT_TRUE(of_kind(events, Recorded::release).empty());

    // Between the thresholds the alarm stays; below the release threshold it goes.
    emulator.set_missing(kWarm, false);
    // 27 lies between release (25) and alarm (30), so the alarm stays; 20 releases it, and the
    // record carries 20.
    emulator.set_temperature(kWarm, 27.0);
    EXPECT_TRUE(of_kind(next_cycle(), Recorded::release).empty());
    emulator.set_temperature(kWarm, 20.0);
    const auto released = of_kind(next_cycle(), Recorded::release);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released.front().record->release_value(), 20.0);
}

// ---- stop ---------------------------------------------------------------------------------

TEST_F(OneWireReaderTest, StopEndsAConversionWaitAndDropsThePass) {
    ov::onewire::BusTimings slow = ov::onewire::test_timings();
    // The conversion wait is set long enough that the test can only finish within its limit if a
    // stop cuts it short.
    slow.conversion = 60s;
    make_engine(slow);
    emulator.add_sensor(kWarm);
    add_sensor(kWarm);
    ov::poller::CallbackSlots slots;
    slots.set(CallbackRecorder::callbacks());
    ReaderEnvironment environment;
    environment.callbacks = &slots;
    // The reader is built by hand so that its poll can run on a thread of the test's own, with a
    // stop token the test controls.
    qlm_snmp_device_reader_OneWire reader(*device, environment, *buses);
    reader.reset();
    reader.schedule(0, 1);

    std::stop_source stop;
    const auto started = std::chrono::steady_clock::now();
    std::thread polling([&] { reader.poll(ov::poller::CycleTime::now(clock), stop.get_token()); });
    const auto deadline = started + 20s;
    // Waits until the conversion has started, up to 20 s, so the stop lands during the conversion
    // wait.
    while (emulator.conversions(kWarm) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    stop.request_stop();
    polling.join();

    EXPECT_EQ(emulator.conversions(kWarm), 1u);
    // The whole run must take well under the 60 s conversion, so the stop cannot have waited it
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s)
        << "the stop waited for the conversion";
    // A stopped pass sends no data report.
    EXPECT_TRUE(recorder.events_of(Recorded::data).empty());
    // The dropped pass is made up at once after a restart.
    EXPECT_FALSE(reader.is_scheduled());
}

TEST_F(OneWireReaderTest, StopWhileAnotherHoldsTheBusEndsTheWait) {
    emulator.add_sensor(kWarm);
    add_sensor(kWarm);
    ov::poller::CallbackSlots slots;
    slots.set(CallbackRecorder::callbacks());
    ReaderEnvironment environment;
    environment.callbacks = &slots;
    qlm_snmp_device_reader_OneWire reader(*device, environment, *buses);

    std::stop_source stop;
    // The stop is requested before the poll, while the test still holds the port.
    stop.request_stop();
    {
        // A detection holds the port meanwhile.
        ov::onewire::BusSession held = buses->bus(emulator.device_path())->acquire();
        reader.poll(ov::poller::CycleTime::now(clock), stop.get_token());
    }
    // Nothing reached the sensor, no data was sent, and the reader is left unscheduled.
    EXPECT_EQ(emulator.conversions(kWarm), 0u);
    EXPECT_TRUE(recorder.events_of(Recorded::data).empty());
    EXPECT_FALSE(reader.is_scheduled());
}

// ---- the reader of a port -----------------------------------------------------------------

TEST_F(OneWireReaderTest, AddressWithoutPortGivesNoValueWithoutTouchingAnyPort) {
    // "COM" names no port number, so it maps to an empty device path and no port is opened; the
    // measure is still reported with missing_value.
    make_engine(ov::onewire::test_timings(), "COM");
    const qlm_snmp_measure* measure = add_sensor(kWarm);
    const Recorded data = data_of(cycle());
    EXPECT_EQ(value_of(data, measure), missing_value);
    const auto* reader =
        dynamic_cast<const qlm_snmp_device_reader_OneWire*>(engine->device_readers().at(0).get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->device_path(), "");
}

struct PortCase {
    std::string address;
    std::string device_path;
};

// Uses the real factory: COMn and a bare n map to /dev/ttyS(n-1), and /dev paths pass through
// unchanged.
TEST(OneWireReaderFactory, MakesA1WireReaderOnThePortTheAddressNames) {
    qlm_snmp_config config;
    auto* one_wire = config.add_device_type(std::make_unique<qlm_snmp_device_type>(1, "1-W", 0));
    one_wire->set_detection_function_code(detection_function_one_wire);
    ov::poller::CallbackSlots slots;
    ReaderEnvironment environment;
    environment.callbacks = &slots;
    for (const PortCase& c :
         {PortCase{"COM3", "/dev/ttyS2"}, PortCase{"3", "/dev/ttyS2"},
          PortCase{"COM12", "/dev/ttyS11"}, PortCase{"/dev/ttyUSB7", "/dev/ttyUSB7"}}) {
        qlm_snmp_device device(5, "d", 0, 60, c.address, "");
        device.link_device_type(one_wire);
        const auto reader = ov::poller::make_device_reader(device, environment);
        const auto* one_wire_reader = dynamic_cast<qlm_snmp_device_reader_OneWire*>(reader.get());
        ASSERT_NE(one_wire_reader, nullptr) << c.address;
        EXPECT_EQ(one_wire_reader->device_path(), c.device_path) << c.address;
    }

    // A type without the 1-Wire detection function gets some other reader, never the 1-Wire one.
    auto* snmp = config.add_device_type(std::make_unique<qlm_snmp_device_type>(2, "SNMP", 0));
    qlm_snmp_device device(6, "d", 0, 60, "127.0.0.1", "public");
    device.link_device_type(snmp);
    const auto reader = ov::poller::make_device_reader(device, environment);
    EXPECT_EQ(dynamic_cast<qlm_snmp_device_reader_OneWire*>(reader.get()), nullptr);
}

}  // namespace
}  // namespace ov::test
