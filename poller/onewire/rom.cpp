/*
 * Validates 1-Wire ROM codes by their CRC-8, converts a ROM to and from a measure OID and to
 * dotted hex text, and turns a device's network address into a serial device path. crc8 folds
 * crc8_update over the bytes from a start of zero, and rom_valid compares that CRC of bytes 0-6
 * with byte 7.
 */
#include "poller/onewire/rom.h"

#include <charconv>

#include "platform/serial_port.h"

namespace ov::onewire {

// Each of the eight bits goes in least significant first: when the low bits of crc and byte
// differ, the shifted crc is XORed with 0x8C. For crc 0 and byte 0x01, the first bit gives 0x8C.
uint8_t crc8_update(uint8_t crc, uint8_t byte) {
    for (int i = 0; i < 8; ++i) {
        bool mix = ((crc ^ byte) & 0x01) != 0;
        crc = static_cast<uint8_t>(crc >> 1);
        if (mix) crc ^= 0x8C;  // X^8 + X^5 + X^4 + 1, reflected
        byte = static_cast<uint8_t>(byte >> 1);
    }
    return crc;
}

uint8_t crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t b : bytes) crc = crc8_update(crc, b);
    return crc;
}

bool rom_valid(const Rom& rom) {
    bool all_zero = true;
    for (uint8_t b : rom) all_zero = all_zero && b == 0;
    return !all_zero && crc8(std::span(rom.data(), 7)) == rom[7];
}

std::optional<Rom> rom_from_oid(std::span<const uint32_t> oid) {
    if (oid.size() < 8) return std::nullopt;
    Rom rom{};
    // Only the low byte of each sub-identifier is kept, so 0x128 gives 0x28; sub-identifiers past
    // the eighth are ignored.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(oid[i] & 0xFF);
    return rom;
}

std::vector<uint32_t> rom_to_oid(const Rom& rom) {
    return std::vector<uint32_t>(rom.begin(), rom.end());
}

std::string rom_text(const Rom& rom) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < rom.size(); ++i) {
        if (i) text += '.';
        text += digits[rom[i] >> 4];
        text += digits[rom[i] & 0x0F];
    }
    return text;
}

std::string onewire_device_path(const std::string& network_address) {
    if (!network_address.empty() && network_address.front() == '/') return network_address;
    // For "COM12", the first digit is at index 3, and from_chars stops at the first non-digit, so
    // 12 is read and the port is COM12.
    size_t first = network_address.find_first_of("0123456789");
    if (first == std::string::npos) return {};
    const char* begin = network_address.data() + first;
    const char* end = network_address.data() + network_address.size();
    unsigned number = 0;
    auto [stop, ec] = std::from_chars(begin, end, number);
    (void)stop;
    // A number too large for unsigned reports an error code here, so it also yields an empty path.
    if (ec != std::errc() || number == 0 || number > 256) return {};
    return platform::serial_device_path("COM" + std::to_string(number));
}

}  // namespace ov::onewire
