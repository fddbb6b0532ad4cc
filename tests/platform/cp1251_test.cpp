/*
 * Tests conversion between UTF-8 and the single-byte Cyrillic code page through utf8_to_cp1251 and
 * cp1251_to_utf8. It also tests fits_cp1251, which tells whether text converts without loss, and
 * utf8_prefix, which cuts text by bytes without splitting a character. Anything that cannot be
 * written becomes '?'.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <string>

using namespace ov::platform;

namespace {

// Builds a byte string from literal values so high bytes need no char casts.
std::string bytes(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

TEST(Cp1251, CyrillicRoundTrip) {
    const std::string text = "Датчик температуры №1: Ёлка, ёж, «Ї» – 5°C";
    std::string stored = utf8_to_cp1251(text);
    EXPECT_EQ(stored.substr(0, 6), bytes({0xC4, 0xE0, 0xF2, 0xF7, 0xE8, 0xEA}));
    EXPECT_EQ(cp1251_to_utf8(stored), text);
    EXPECT_TRUE(fits_cp1251(text));
}

// Byte 0x98 is skipped because it reads as U+FFFD, and U+FFFD writes back as '?' rather than 0x98.
TEST(Cp1251, EveryAssignedByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue;
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(one)), one) << "byte " << b;
    }
}

TEST(Cp1251, HighHalfMapsToTheRightCharacters) {
    EXPECT_EQ(cp1251_to_utf8(bytes({0x88})), "€");
    EXPECT_EQ(cp1251_to_utf8(bytes({0xA8, 0xB8, 0xB9, 0xC0, 0xFF, 0xA5, 0xB4})), "Ёё№АяҐґ");
    EXPECT_EQ(cp1251_to_utf8(bytes({0x80, 0x8F, 0x9F, 0xA0})), "ЂЏџ\u00A0");
    EXPECT_EQ(cp1251_to_utf8(bytes({0x98})), "\uFFFD");
    EXPECT_EQ(utf8_to_cp1251("€"), bytes({0x88}));
}

TEST(Cp1251, OutsideCharactersBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_cp1251("a中b😀c"), "a?b?c");
    EXPECT_EQ(utf8_to_cp1251("\uFFFD"), "?");  // what 0x98 reads as is not written back
    EXPECT_FALSE(fits_cp1251("Привет 中"));
}

// Broken input does not always give one '?' per byte. The overlong two-byte form gives two, while
// the overlong three-byte form, the surrogate and the code point above range each give one.
TEST(Cp1251, InvalidUtf8BecomesQuestionMarks) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {bytes({'a', 0xFF, 'b'}), "a?b"},
        {bytes({'a', 0xD0}), "a?"},              // cut in the middle of a character
        {bytes({0xD0, 'x'}), "?x"},              // broken sequence keeps the next byte
        {bytes({0xC0, 0xAF}), "??"},             // overlong "/"
        {bytes({0xE0, 0x80, 0xAF}), "?"},        // overlong three-byte form
        {bytes({0xED, 0xA0, 0x80}), "?"},        // a surrogate
        {bytes({0x80, 0x80, 'z'}), "??z"},       // stray continuation bytes
        {bytes({0xF4, 0x90, 0x80, 0x80}), "?"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_cp1251(c.in), c.out);
        // Any invalid UTF-8 makes fits_cp1251 false, even where the result happens to be
        // printable.
        EXPECT_FALSE(fits_cp1251(c.in));
    }
}

// The limit is in bytes. With 2, the cut falls inside the two-byte letter, so only "a" is kept;
// with 5, it falls inside the three-byte euro sign.
TEST(Cp1251, PrefixCutsAtCharacterBoundary) {
    const std::string text = "aЖ€b";  // 1 + 2 + 3 + 1 bytes
    EXPECT_EQ(utf8_prefix(text, 0), "");
    EXPECT_EQ(utf8_prefix(text, 1), "a");
    EXPECT_EQ(utf8_prefix(text, 2), "a");
    EXPECT_EQ(utf8_prefix(text, 3), "aЖ");
    EXPECT_EQ(utf8_prefix(text, 5), "aЖ");
    EXPECT_EQ(utf8_prefix(text, 6), "aЖ€");
    EXPECT_EQ(utf8_prefix(text, 7), text);
    EXPECT_EQ(utf8_prefix(text, 100), text);
}

}  // namespace
