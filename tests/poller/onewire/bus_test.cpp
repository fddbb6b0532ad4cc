/*
 * Tests of the 1-Wire bus code against an emulated serial adapter, covering reset answers, ROM
 * search, temperature reads, echo faults at each step of a reading, stop requests, exclusive
 * sessions and the registry of buses. Each test takes a BusSession from a OneWireBus with
 * acquire() and drives operations through it. Outcomes come back as codes or ResetAnswer values,
 * plus the session's last_error text, which the tests check by substring. The OneWireBusTest
 * fixture's TearDown also requires that the emulator logged no line-speed errors. Parameterized
 * suites name each case from its name field.
 */
#include "poller/onewire/bus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "onewire_fixture.h"
#include "platform/serial_port.h"

namespace ov::onewire {
namespace {

using fakes::OneWireEmulator;
using EchoFault = OneWireEmulator::EchoFault;
using namespace std::chrono_literals;

// Substring test; an empty part always matches, so the "presence" reset case, whose message is "",
// passes only when reset() succeeds.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- reset and presence ------------------------------------------------------------------

struct ResetCase {
    const char* name;
    // Prepares the emulator before the session is acquired, so the first reset already meets the
    // faulty or empty bus.
    std::function<void(OneWireEmulator&)> setup;
    ResetAnswer expected;
    const char* message;  // part of last_error, empty on presence
};

// Lets gtest print a failing case by its name instead of as raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ResetCase& c) { return os << c.name; }

class BusReset : public OneWireBusTest, public ::testing::WithParamInterface<ResetCase> {};

// Exactly one reset is counted by the emulator in every case, so reset() sends a single pulse and
// does not retry after a fault.
TEST_P(BusReset, TellsWhatAnsweredThePulse) {
    GetParam().setup(m_emulator);
    BusSession session = m_bus.acquire();
    ASSERT_EQ(session.open_result(), 0) << session.last_error();
    EXPECT_EQ(session.reset(), GetParam().expected);
    EXPECT_TRUE(contains(session.last_error(), GetParam().message)) << session.last_error();
    EXPECT_EQ(m_emulator.resets(), 1u);
}

// The ROM used by most tests, built by the emulator from a family code and a serial number.
const Rom kSensor = OneWireEmulator::make_rom(family_ds18b20, 0x000001020304);

// The name generator makes each case's name the test's suffix, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Answers, BusReset,
    ::testing::Values(
        ResetCase{"presence", [](OneWireEmulator& e) { e.add_sensor(kSensor); },
                  ResetAnswer::presence, ""},
        ResetCase{"empty_bus", [](OneWireEmulator&) {}, ResetAnswer::empty, "no device"},
        ResetCase{"only_sensor_missing",
                  [](OneWireEmulator& e) {
                      e.add_sensor(kSensor);
                      // A sensor marked missing stays in the emulator but does not answer, so the
                      // bus reads as empty, just as when no sensor was added.
                      e.set_missing(kSensor, true);
                  },
                  ResetAnswer::empty, "no device"},
        ResetCase{"shorted",
                  [](OneWireEmulator& e) {
                      e.add_sensor(kSensor);
                      e.set_shorted(true);
                  },
                  ResetAnswer::shorted, "held low"},
        ResetCase{"no_echo",
                  [](OneWireEmulator& e) {
                      e.add_sensor(kSensor);
                      e.set_echo_fault(EchoFault::no_echo);
                  },
                  ResetAnswer::no_echo, "no answer to a reset pulse"},
        ResetCase{"wrong_echo",
                  [](OneWireEmulator& e) {
                      e.add_sensor(kSensor);
                      e.set_echo_fault(EchoFault::wrong_echo);
                  },
                  ResetAnswer::wrong_echo, "came back as"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---- search ------------------------------------------------------------------------------

// Serial numbers chosen so that the ROMs part at several bit positions, early and late.
std::vector<Rom> mixed_sensors() {
    // The first two ROMs share serial 1 and differ only in family, and the third and fifth differ
    // from the first in a high and a low serial bit, so the search has to branch at several
    // points.
    return {OneWireEmulator::make_rom(family_ds18b20, 0x000000000001),
            OneWireEmulator::make_rom(family_ds18s20, 0x000000000001),
            OneWireEmulator::make_rom(family_ds18b20, 0x800000000001),
            OneWireEmulator::make_rom(family_ds18s20, 0x00F000000000),
            OneWireEmulator::make_rom(family_ds18b20, 0x000000000003)};
}

// Search order is not part of the contract, so results are compared as sorted copies; the argument
// is taken by value for that reason.
std::vector<Rom> sorted(std::vector<Rom> roms) {
    std::sort(roms.begin(), roms.end());
    return roms;
}

TEST_F(OneWireBusTest, SearchFindsEverySensorOfBothFamilies) {
    for (const Rom& rom : mixed_sensors()) m_emulator.add_sensor(rom);
    BusSession session = m_bus.acquire();
    SearchResult result = session.search_all();
    EXPECT_EQ(result.code, 0) << session.last_error();
    EXPECT_EQ(sorted(result.roms), sorted(mixed_sensors()));
}

TEST_F(OneWireBusTest, SearchGivesOneSensorPerCallThenReportsTheEnd) {
    const std::vector<Rom> all = mixed_sensors();
    const std::vector<Rom> three(all.begin(), all.begin() + 3);
    for (const Rom& rom : three) m_emulator.add_sensor(rom);
    BusSession session = m_bus.acquire();
    // The state carries the enumeration's position from one search_next() call to the next; only
    // the fourth call, after three ROMs, reports no_more_devices.
    SearchState state;
    std::vector<Rom> found;
    for (int i = 0; i < 3; ++i) {
        Rom rom{};
        ASSERT_EQ(session.search_next(state, rom), code::ok) << i << session.last_error();
        found.push_back(rom);
    }
    Rom rom{};
    EXPECT_EQ(session.search_next(state, rom), code::no_more_devices);
    EXPECT_EQ(sorted(found), sorted(three));

    // A new enumeration starts over.
    SearchState again;
    // A fresh SearchState starts the enumeration over, so a ROM is found again on the same
    // session.
    EXPECT_EQ(session.search_next(again, rom), code::ok);
}

TEST_F(OneWireBusTest, SearchSkipsAMissingSensorAndEndsCleanlyOnAnEmptyBus) {
    std::vector<Rom> all = mixed_sensors();
    for (const Rom& rom : all) m_emulator.add_sensor(rom);
    m_emulator.set_missing(all[2], true);
    BusSession session = m_bus.acquire();
    SearchResult result = session.search_all();
    EXPECT_EQ(result.code, 0) << session.last_error();
    all.erase(all.begin() + 2);
    EXPECT_EQ(sorted(result.roms), sorted(all));

    // With every sensor silent the search still returns code 0 and an empty list: an empty bus is
    // not a fault for search_all().
    for (const Rom& rom : all) m_emulator.set_missing(rom, true);
    SearchResult none = session.search_all();
    EXPECT_EQ(none.code, 0) << session.last_error();
    EXPECT_TRUE(none.roms.empty());
}

// A shorted line fails the search with search_command and no ROMs, and the error names the device
// path so the failing port can be found.
TEST_F(OneWireBusTest, SearchOnAFaultyBusReportsTheFault) {
    m_emulator.add_sensor(kSensor);
    m_emulator.set_shorted(true);
    BusSession session = m_bus.acquire();
    SearchResult result = session.search_all();
    EXPECT_EQ(result.code, code::search_command);
    EXPECT_TRUE(result.roms.empty());
    EXPECT_TRUE(contains(session.last_error(), m_emulator.device_path())) << session.last_error();
}

// ---- reading sensors ---------------------------------------------------------------------

TEST_F(OneWireBusTest, ReadsEachSensorOfABusByItsRom) {
    std::vector<Rom> all = mixed_sensors();
    for (const Rom& rom : all) m_emulator.add_sensor(rom);
    for (size_t i = 0; i < all.size(); ++i) {
        // Each sensor gets its own value: for i = 0..4 the temperatures are -20, -10, 0, 10 and
        // 20, which proves each reading is addressed to one ROM.
        m_emulator.set_temperature(all[i], 10.0 * static_cast<double>(i) - 20.0);
    }
    BusSession session = m_bus.acquire();
    for (size_t i = 0; i < all.size(); ++i) {
        TemperatureResult r = session.read_temperature(all[i]);
        ASSERT_EQ(r.code, code::ok) << session.last_error();
        EXPECT_DOUBLE_EQ(r.value, 10.0 * static_cast<double>(i) - 20.0);
        // One read_temperature() triggers exactly one conversion on the addressed sensor.
        EXPECT_EQ(m_emulator.conversions(all[i]), 1u);
    }
}

TEST_F(OneWireBusTest, BadCrcGivesNoValueAndSparesTheOtherSensors) {
    const Rom bad = mixed_sensors()[0];
    const Rom good = mixed_sensors()[1];
    m_emulator.add_sensor(bad);
    m_emulator.add_sensor(good);
    m_emulator.set_temperature(bad, 21.0);
    m_emulator.set_temperature(good, 22.0);
    m_emulator.set_bad_crc(bad, true);

    BusSession session = m_bus.acquire();
    TemperatureResult r = session.read_temperature(bad);
    EXPECT_EQ(r.code, code::scratchpad);
    EXPECT_EQ(r.value, no_value);
    // The error text names both the cause (CRC) and the sensor's ROM as rom_text() prints it.
    EXPECT_TRUE(contains(session.last_error(), "CRC")) << session.last_error();
    EXPECT_TRUE(contains(session.last_error(), rom_text(bad))) << session.last_error();

    // The failed reading leaves the session usable; the next sensor on the same session still
    // reads correctly.
    TemperatureResult other = session.read_temperature(good);
    EXPECT_EQ(other.code, code::ok) << session.last_error();
    EXPECT_DOUBLE_EQ(other.value, 22.0);
}

TEST_F(OneWireBusTest, MissingSensorGivesNoValue) {
    const Rom gone = mixed_sensors()[0];
    m_emulator.add_sensor(gone);
    m_emulator.add_sensor(mixed_sensors()[1]);
    m_emulator.set_missing(gone, true);
    BusSession session = m_bus.acquire();
    TemperatureResult r = session.read_temperature(gone);
    // Nobody answers the scratchpad read: all ones, which fail the CRC.
    EXPECT_EQ(r.code, code::scratchpad);
    EXPECT_EQ(r.value, no_value);
}

TEST_F(OneWireBusTest, ScratchpadOfZerosIsRefusedThoughItsCrcMatches) {
    m_emulator.add_sensor(kSensor);
    // An all-zero scratchpad whose CRC still matches must be refused all the same, giving the
    // scratchpad code and no value.
    m_emulator.set_reading(kSensor, {0, 0, 0, 0, 0, 0, 0, 0});
    BusSession session = m_bus.acquire();
    TemperatureResult r = session.read_temperature(kSensor);
    EXPECT_EQ(r.code, code::scratchpad);
    EXPECT_EQ(r.value, no_value);
}

// A fault of the adapter's echo, starting at a given byte of the reading's traffic, fails the
// reading at the step that byte belongs to. The traffic: reset (byte 0), MATCH ROM (1-8),
// the ROM (9-72), CONVERT T (73-80), reset (81), MATCH ROM (82-89), the ROM (90-153),
// READ SCRATCHPAD (154-161), the scratchpad (162-233).
struct EchoCase {
    const char* name;
    EchoFault fault;
    // The index of the traffic byte at which the echo fault starts, counted as in the table above.
    unsigned after_bytes;
    // The code read_temperature() must return for a fault starting at that byte.
    int expected;
};

std::ostream& operator<<(std::ostream& os, const EchoCase& c) { return os << c.name; }

class EchoFaults : public OneWireBusTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoFaults, AreBusFaultsOfTheStepTheyHit) {
    m_emulator.add_sensor(kSensor);
    m_emulator.set_temperature(kSensor, 20.0);
    m_emulator.set_echo_fault(GetParam().fault, GetParam().after_bytes);
    BusSession session = m_bus.acquire();
    TemperatureResult r = session.read_temperature(kSensor);
    EXPECT_EQ(r.code, GetParam().expected) << session.last_error();
    EXPECT_EQ(r.value, no_value);
    // Every echo failure names the port and the sensor's ROM in last_error.
    EXPECT_TRUE(contains(session.last_error(), m_emulator.device_path())) << session.last_error();
    EXPECT_TRUE(contains(session.last_error(), rom_text(kSensor))) << session.last_error();
}

// Traced cases: byte 40 lies in the first ROM (9-72) and gives rom_bytes; byte 81 is the second
// reset and gives match_rom_again; byte 0, the first reset, is reported as match_rom; bytes 80,
// 153 and 154 test the edges of convert, the second ROM and the scratchpad command.
INSTANTIATE_TEST_SUITE_P(
    Steps, EchoFaults,
    ::testing::Values(EchoCase{"no_echo_reset", EchoFault::no_echo, 0, code::match_rom},
                      EchoCase{"no_echo_match", EchoFault::no_echo, 3, code::match_rom},
                      EchoCase{"no_echo_rom", EchoFault::no_echo, 40, code::rom_bytes},
                      EchoCase{"no_echo_convert", EchoFault::no_echo, 73, code::convert},
                      EchoCase{"no_echo_second_reset", EchoFault::no_echo, 81,
                               code::match_rom_again},
                      EchoCase{"no_echo_second_rom", EchoFault::no_echo, 100,
                               code::rom_bytes_again},
                      EchoCase{"no_echo_scratchpad", EchoFault::no_echo, 200, code::scratchpad},
                      EchoCase{"wrong_echo_reset", EchoFault::wrong_echo, 0, code::match_rom},
                      EchoCase{"wrong_echo_match", EchoFault::wrong_echo, 1, code::match_rom},
                      EchoCase{"wrong_echo_rom", EchoFault::wrong_echo, 9, code::rom_bytes},
                      EchoCase{"wrong_echo_convert", EchoFault::wrong_echo, 80, code::convert},
                      EchoCase{"wrong_echo_second_rom", EchoFault::wrong_echo, 153,
                               code::rom_bytes_again},
                      EchoCase{"wrong_echo_scratchpad_command", EchoFault::wrong_echo, 154,
                               code::scratchpad}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---- stopping ----------------------------------------------------------------------------

TEST(OneWireBusStop, ConversionWaitEndsAtOnceOnStop) {
    OneWireEmulator emulator;
    emulator.add_sensor(kSensor);
    BusTimings timings = test_timings();
    // A 20 s conversion far beyond the 10 s polling bound below, so only the stop can end the
    // reader's wait in time.
    timings.conversion = std::chrono::seconds(20);
    OneWireBus bus(emulator.device_path(), timings);

    std::stop_source stop;
    TemperatureResult result;
    std::string error;
    std::thread reader([&] {
        BusSession session = bus.acquire(stop.get_token());
        result = session.read_temperature(kSensor);
        error = session.last_error();
    });
    // Stop once the sensor has been told to convert, so the reader is in its wait.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls until the emulator has counted the conversion, so the stop lands while the reader
    // waits rather than before it began.
    while (emulator.conversions(kSensor) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Counted before the stop, so the check below shows the reader had reached its conversion
    // wait.
    const unsigned conversions = emulator.conversions(kSensor);
    stop.request_stop();
    reader.join();  // without the stop: a full conversion, and a reading
    ASSERT_EQ(conversions, 1u) << error;
    EXPECT_EQ(result.code, code::stopped);
    EXPECT_EQ(result.value, no_value);
    // A stopped reading gives the stopped code, no value and an error saying it was stopped.
    EXPECT_TRUE(contains(error, "stopped")) << error;
}

TEST(OneWireBusStop, WaitForAHeldBusEndsOnStop) {
    OneWireEmulator emulator;
    OneWireBus bus(emulator.device_path(), test_timings());
    // The bus stays held for the whole test, so the waiter's acquire() cannot get it and can end
    // only through the stop.
    BusSession holder = bus.acquire();

    std::stop_source stop;
    int open_result = 0;
    std::thread waiter([&] {
        BusSession session = bus.acquire(stop.get_token());
        open_result = session.open_result();
        Rom rom{};
        SearchState state;
        EXPECT_EQ(session.search_next(state, rom), code::stopped);
    });
    // Whether the stop comes before or during the waiter's acquire(), the test expects the session
    // to report stopped and its search to refuse with stopped.
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(open_result, code::stopped);
}

// ---- sharing a bus -----------------------------------------------------------------------

TEST_F(OneWireBusTest, SessionsOnOneBusNeverInterleave) {
    m_emulator.add_sensor(kSensor);
    // Counts sessions currently inside; fetch_add returns the prior count, so any non-zero value
    // means two sessions overlapped.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto work = [&] {
        for (int i = 0; i < 5; ++i) {
            BusSession session = m_bus.acquire();
            if (inside.fetch_add(1) != 0) overlapped = true;
            // Real traffic while holding the bus, so an overlap would show.
            EXPECT_EQ(session.reset(), ResetAnswer::presence) << session.last_error();
            EXPECT_EQ(session.write_byte(0xCC), code::ok) << session.last_error();
            inside.fetch_sub(1);
        }
    };
    std::thread poller(work);
    std::thread detection(work);
    poller.join();
    detection.join();
    EXPECT_FALSE(overlapped);
}

// Same path gives the same bus, a symlink to the device shares it, another path gets its own bus,
// and shared() is one instance.
TEST(OneWireBusRegistry, GivesOneBusPerDevice) {
    OneWireEmulator emulator;
    BusRegistry registry;
    auto first = registry.bus(emulator.device_path());
    EXPECT_EQ(registry.bus(emulator.device_path()), first);

    // Another name of the same device shares the bus.
    std::string link = ::testing::TempDir() + "onewire_link_" + std::to_string(::getpid());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(emulator.device_path().c_str(), link.c_str()), 0);
    EXPECT_EQ(registry.bus(link), first);
    ::unlink(link.c_str());

    EXPECT_NE(registry.bus("/dev/ttyS7"), first);
    EXPECT_EQ(&BusRegistry::shared(), &BusRegistry::shared());
}

TEST(OneWireBusOpen, PortThatCannotOpenFailsEveryOperation) {
    OneWireBus bus("/nonexistent/ttyS3", test_timings());
    {
        BusSession session = bus.acquire();
        // A port that cannot open gives a session whose every operation fails at once: open_failed
        // for reads and searches, no_echo for reset, failed for byte I/O.
        EXPECT_EQ(session.open_result(), code::open_failed);
        EXPECT_TRUE(contains(session.last_error(), "/nonexistent/ttyS3")) << session.last_error();
        EXPECT_EQ(session.read_temperature(kSensor).code, code::open_failed);
        EXPECT_EQ(session.search_all().code, code::open_failed);
        EXPECT_EQ(session.reset(), ResetAnswer::no_echo);
        uint8_t byte = 0;
        EXPECT_EQ(session.read_byte(byte), code::failed);
    }
    // The failed session gave the bus back: a caller that will not wait still gets it.
    std::stop_source stop;
    // The token is stopped before acquire(), yet the free bus is still handed out and reports
    // open_failed rather than stopped, showing the failed session released it.
    stop.request_stop();
    BusSession again = bus.acquire(stop.get_token());
    EXPECT_EQ(again.open_result(), code::open_failed);
}

// ---- the emulator's line-speed check -----------------------------------------------------

TEST(OneWireEmulatorSpeed, CatchesAResetSentAtSlotSpeedAndASlotAtResetSpeed) {
    OneWireEmulator emulator;
    emulator.add_sensor(kSensor);
    platform::SerialPort port(emulator.device_path(), 115200);
    const uint8_t reset_pulse = 0xF0;
    // The reset byte sent at 115200 baud is echoed back unchanged and not counted as a reset,
    // because resets must be sent at 9600.
    port.write(&reset_pulse, 1);
    uint8_t echo = 0;
    ASSERT_EQ(port.read(&echo, 1, 2000ms), 1u);
    EXPECT_EQ(echo, reset_pulse);  // echoed as a UART would, not answered as a reset
    EXPECT_EQ(emulator.resets(), 0u);

    port.set_speed(9600);
    const uint8_t slot = 0xFF;
    // A slot byte sent at the reset speed, the opposite mistake; the emulator logs both mistakes
    // in order.
    port.write(&slot, 1);
    ASSERT_EQ(port.read(&echo, 1, 2000ms), 1u);

    std::vector<std::string> errors = emulator.protocol_errors();
    ASSERT_EQ(errors.size(), 2u);
    // The messages name the byte, the speed it was sent at and the speed it must be sent at.
    EXPECT_TRUE(contains(errors[0], "0xF0 at 115200 baud")) << errors[0];
    EXPECT_TRUE(contains(errors[0], "must be sent at 9600")) << errors[0];
    EXPECT_TRUE(contains(errors[1], "0xFF at 9600 baud")) << errors[1];
}

}  // namespace
}  // namespace ov::onewire
