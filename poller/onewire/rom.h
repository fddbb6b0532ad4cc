#pragma once
// The 64-bit ROM code that addresses one 1-Wire device, its CRC-8, and the conversions
// between a ROM and the measure OID that carries it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov::onewire {

// Byte 0 is the family code, bytes 1-6 the serial number, byte 7 the CRC of bytes 0-6.
using Rom = std::array<uint8_t, 8>;

inline constexpr uint8_t family_ds18s20 = 0x10;
inline constexpr uint8_t family_ds18b20 = 0x28;

// The 1-Wire CRC-8: polynomial X^8 + X^5 + X^4 + 1, bits least significant first.
uint8_t crc8_update(uint8_t crc, uint8_t byte);
uint8_t crc8(std::span<const uint8_t> bytes);

// True when byte 7 is the CRC of bytes 0-6 and the code is not all zero bits (the CRC of
// zeros is zero, so a bus held low would otherwise pass for a device).
bool rom_valid(const Rom& rom);

// The ROM carried by a measure OID: the low byte of each of its first eight sub-identifiers.
// An OID with fewer than eight sub-identifiers carries no ROM.
std::optional<Rom> rom_from_oid(std::span<const uint32_t> oid);

// The measure OID of a sensor: its eight ROM bytes as eight sub-identifiers.
std::vector<uint32_t> rom_to_oid(const Rom& rom);

// "28.5E.01.00.00.00.00.9A": the ROM bytes in bus order, for messages.
std::string rom_text(const Rom& rom);

// The serial device of a 1-Wire bus from a device's network address: an address beginning
// with "/" is a device path as it stands; otherwise every leading character that is not a
// decimal digit is skipped and the number that follows names the port COMn. Empty when no
// port can be formed (no digits, port 0, a number beyond the 256 ports an index byte names).
std::string onewire_device_path(const std::string& network_address);

}  // namespace ov::onewire
