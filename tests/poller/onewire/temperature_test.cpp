/*
 * Checks how a nine-byte scratchpad becomes a temperature for the two sensor families, first by
 * calling scratchpad_temperature directly and then by reading the same bytes through a BusSession
 * over the bus emulator. Both checks share one parameter table, so each row is also checked on the
 * bus. A second parameterised suite lets the emulator encode a temperature itself and expects the
 * bus read to give it back. The no-value case is nullopt from the direct decoder but the no_value
 * marker in the bus result, whose code is still ok.
 */
#include "poller/onewire/temperature.h"

#include <gtest/gtest.h>

#include <optional>

#include "onewire_fixture.h"

namespace ov::onewire {
namespace {

// One scratchpad row: only bytes 0, 1, 6 and 7 vary, and expected is nullopt when the decoder must
// refuse the bytes.
struct TemperatureCase {
    const char* name;
    uint8_t family;
    uint8_t s0, s1, s6, s7;
    std::optional<double> expected;  // nullopt: no value
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const TemperatureCase& c) { return os << c.name; }

Scratchpad scratchpad_of(const TemperatureCase& c) {
    // The middle bytes are fixed filler that no row varies.
    Scratchpad s = {c.s0, c.s1, 0x4B, 0x46, 0xFF, 0xFF, c.s6, c.s7, 0x00};
    // Byte 8 is the CRC of the first eight bytes, so every row passes the CRC check and only the
    // temperature decoding decides the outcome.
    s[8] = crc8(std::span(s.data(), 8));
    return s;
}

class ScratchpadTemperature : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(ScratchpadTemperature, DecodesByFamily) {
    const TemperatureCase& c = GetParam();
    std::optional<double> t = scratchpad_temperature(c.family, scratchpad_of(c));
    // On a mismatch the decoded value is printed, or 0.0 when there is none.
    ASSERT_EQ(t.has_value(), c.expected.has_value()) << (t ? *t : 0.0);
    if (t) {
        EXPECT_DOUBLE_EQ(*t, *c.expected);
    }
}

// The same bytes, sent by a sensor of the family over the emulated bus, give the same value.
TEST_P(ScratchpadTemperature, ReadsTheSameOverTheBus) {
    const TemperatureCase& c = GetParam();
    fakes::OneWireEmulator emulator;
    // The same serial is used for each row; only the family byte decides how the sensor encodes
    // its reading.
    const Rom rom = fakes::OneWireEmulator::make_rom(c.family, 0x0000A1B2C3D4);
    emulator.add_sensor(rom);
    Scratchpad s = scratchpad_of(c);
    // Only bytes 0 to 7 are handed over, the CRC byte of scratchpad_of is left out.
    emulator.set_reading(rom, {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]});

    OneWireBus bus(emulator.device_path(), test_timings());
    BusSession session = bus.acquire();
    // An open_result of zero means the port opened; otherwise the session's error text explains
    // why.
    ASSERT_EQ(session.open_result(), 0) << session.last_error();
    TemperatureResult r = session.read_temperature(rom);
    // A refused reading is still a successful bus transaction: the code stays ok and only the
    // value is the no_value marker.
    EXPECT_EQ(r.code, code::ok) << session.last_error();
    if (c.expected) {
        EXPECT_DOUBLE_EQ(r.value, *c.expected);
    } else {
        EXPECT_EQ(r.value, no_value);
    }
    // Each read_temperature starts exactly one conversion on the sensor it names.
    EXPECT_EQ(emulator.conversions(rom), 1u);
    EXPECT_EQ(emulator.protocol_errors(), std::vector<std::string>());
}

// One-letter aliases keep the rows of the table below on one line.
constexpr uint8_t S = family_ds18s20;
constexpr uint8_t B = family_ds18b20;

INSTANTIATE_TEST_SUITE_P(
    Readings, ScratchpadTemperature,
    ::testing::Values(
        // Sixteenths of a degree, signed by s1.
        TemperatureCase{"b20_minus_10_125", B, 0x5E, 0xFF, 0x0C, 0x10, -10.125},
        TemperatureCase{"b20_sign_byte_8_far_below_range", B, 0x00, 0x08, 0x0C, 0x10,
                        std::nullopt},
        TemperatureCase{"b20_25_0625", B, 0x91, 0x01, 0x0C, 0x10, 25.0625},
        TemperatureCase{"b20_125", B, 0xD0, 0x07, 0x0C, 0x10, 125.0},
        TemperatureCase{"b20_power_on_85", B, 0x50, 0x05, 0x0C, 0x10, 85.0},
        TemperatureCase{"b20_minus_100_is_a_value", B, 0xC0, 0xF9, 0x0C, 0x10, -100.0},
        TemperatureCase{"b20_below_minus_100", B, 0xBF, 0xF9, 0x0C, 0x10, std::nullopt},
        TemperatureCase{"b20_minus_0_0625", B, 0xFF, 0xFF, 0x0C, 0x10, -0.0625},
        // Half degrees refined by the count remaining, rounded to one decimal.
        TemperatureCase{"s20_25", S, 0x32, 0x00, 0x0C, 0x10, 25.0},
        TemperatureCase{"s20_minus_10", S, 0xEC, 0xFF, 0x0C, 0x10, -10.0},
        TemperatureCase{"s20_half_bit_dropped_minus_11_25_rounds_away", S, 0xEB, 0xFF, 0x10, 0x10, -11.3},
        TemperatureCase{"s20_half_bit_dropped_24_75_rounds_away", S, 0x33, 0x00, 0x10, 0x10, 24.8},
        TemperatureCase{"s20_21_6875", S, 0x2A, 0x00, 0x01, 0x10, 21.7},
        TemperatureCase{"s20_no_count_per_degree", S, 0x32, 0x00, 0x0C, 0x00, std::nullopt},
        TemperatureCase{"s20_minus_128_out_of_range", S, 0x00, 0xFF, 0x0C, 0x10,
                        std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A temperature the emulator encodes the way each family does comes back as set.
struct RoundTripCase {
    // The family whose encoding the emulator uses for this case.
    uint8_t family;
    // Temperature given to the emulator; expected is what the read must return, and every case
    // here expects the value it set.
    double set;
    double expected;
};

// OneWireBusTest supplies the emulator and a bus on its port, as m_emulator and m_bus.
class EncodedTemperature : public OneWireBusTest,
                           public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(EncodedTemperature, ReadsBack) {
    const Rom rom = fakes::OneWireEmulator::make_rom(GetParam().family, 0x42);
    m_emulator.add_sensor(rom);
    m_emulator.set_temperature(rom, GetParam().set);
    BusSession session = m_bus.acquire();
    TemperatureResult r = session.read_temperature(rom);
    ASSERT_EQ(r.code, code::ok) << session.last_error();
    EXPECT_DOUBLE_EQ(r.value, GetParam().expected);
}

// The B values are whole sixteenths, so they come back exactly; the S values such as -17.3 and
// 99.9 come back as set because that family's result is rounded to one decimal.
INSTANTIATE_TEST_SUITE_P(Families, EncodedTemperature,
                         ::testing::Values(RoundTripCase{B, 23.5, 23.5},
                                           RoundTripCase{B, -55.0, -55.0},
                                           RoundTripCase{B, -0.5, -0.5},
                                           RoundTripCase{S, 23.5, 23.5},
                                           RoundTripCase{S, -17.3, -17.3},
                                           RoundTripCase{S, 0.0, 0.0},
                                           RoundTripCase{S, 99.9, 99.9}));

}  // namespace
}  // namespace ov::onewire
