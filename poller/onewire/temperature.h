#pragma once
// The temperature a sensor's scratchpad holds, by the sensor's family.
#include <array>
#include <cstdint>
#include <optional>

namespace ov::onewire {

// The nine scratchpad bytes s0 ... s8; s8 is the CRC of s0 ... s7.
using Scratchpad = std::array<uint8_t, 9>;

// Readings outside -100 <= t < 200 are no value.
inline constexpr double lowest_temperature = -100.0;
inline constexpr double temperature_limit = 200.0;

// Family 0x10: half degrees in s0 with s1 as the sign byte, refined by the count remaining
// (s6) and the count per degree (s7), rounded to one decimal. Every other family: a signed
// sixteenth-degree count in s1:s0. No value when the reading is out of range, or when a
// family-0x10 count per degree is 0.
std::optional<double> scratchpad_temperature(uint8_t family, const Scratchpad& scratchpad);

}  // namespace ov::onewire
