#include "poller/onewire/rom.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::onewire {
namespace {

TEST(OneWireCrc, MatchesTheKnownRomOfTheCrcExample) {
    // Family 0x02, serial 00 00 00 01 B8 1C: CRC 0xA2.
    const Rom rom = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    EXPECT_EQ(crc8(std::span(rom.data(), 7)), 0xA2);
    EXPECT_TRUE(rom_valid(rom));
    // The CRC over the data and its own CRC byte is zero.
    EXPECT_EQ(crc8(rom), 0x00);

    Rom damaged = rom;
    damaged[3] ^= 0x10;
    EXPECT_FALSE(rom_valid(damaged));
}

TEST(OneWireCrc, AllZeroRomIsNotADevice) {
    // Its CRC matches trivially; a bus held low reads like this.
    EXPECT_FALSE(rom_valid(Rom{}));
}

TEST(OneWireRom, TravelsInTheLowBytesOfAnEightPartOid) {
    const Rom rom = {0x28, 0x5E, 0x01, 0x00, 0x00, 0x00, 0x00, 0x9A};
    std::vector<uint32_t> oid = rom_to_oid(rom);
    ASSERT_EQ(oid.size(), 8u);
    EXPECT_EQ(oid[0], 0x28u);
    EXPECT_EQ(oid[7], 0x9Au);
    EXPECT_EQ(rom_from_oid(oid), rom);

    // Only the low byte of each sub-identifier counts; parts beyond the eighth are ignored.
    std::vector<uint32_t> wide = {0x128, 0x5E, 0x01, 0, 0, 0, 0, 0xFF9A, 7, 7};
    EXPECT_EQ(rom_from_oid(wide), rom);

    EXPECT_EQ(rom_text(rom), "28.5E.01.00.00.00.00.9A");
}

TEST(OneWireRom, ShortOidCarriesNoRom) {
    std::vector<uint32_t> oid = {0x28, 0x5E, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(rom_from_oid(oid), std::nullopt);
    EXPECT_EQ(rom_from_oid(std::span<const uint32_t>()), std::nullopt);
}

struct AddressCase {
    std::string address;
    std::string path;  // empty: refused
};

class OneWireDevicePath : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OneWireDevicePath, NamesTheSerialDevice) {
    EXPECT_EQ(onewire_device_path(GetParam().address), GetParam().path) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OneWireDevicePath,
    ::testing::Values(AddressCase{"COM3", "/dev/ttyS2"}, AddressCase{"3", "/dev/ttyS2"},
                      AddressCase{"COM1", "/dev/ttyS0"}, AddressCase{"com12", "/dev/ttyS11"},
                      AddressCase{"/dev/pts/5", "/dev/pts/5"},
                      AddressCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                      AddressCase{"COM256", "/dev/ttyS255"}, AddressCase{"COM257", ""},
                      AddressCase{"COM0", ""}, AddressCase{"foo", ""}, AddressCase{"", ""},
                      AddressCase{"COM99999999999999999999", ""}));

}  // namespace
}  // namespace ov::onewire
