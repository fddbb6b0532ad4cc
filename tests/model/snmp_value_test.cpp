/*
 * Tests how snmp_value turns into text and numbers. A table of syntaxes goes through
 * snmp_value_to_text into a buffer, through snmp_value_text and through snmp_value_to_double.
 * Further tests cover cuts into a small buffer, conversion to int64 and parsing of dotted OID
 * text. The buffers start filled with marker bytes, so a missing terminator or a write past the
 * given room shows up.
 */
#include "model/snmp_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace {

struct ConversionCase {
    const char* name;
    snmp_value value;
    std::string text;
    double number;
    // Naming the case lets a failing parameter print its case name instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
        return os << c.name;
    }
};

class ValueConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(ValueConversion, TextAndDouble) {
    const auto& c = GetParam();
    // Filling with 'x' means a missing terminator would show up as extra characters in the string
    // compared below.
    char out[1408];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(snmp_value_to_text(c.value, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(snmp_value_text(c.value), c.text);
    EXPECT_EQ(snmp_value_to_double(c.value), c.number);
}

using B = std::vector<uint8_t>;

// Doubles print with fifteen decimals and a three-digit exponent, and counter64(1, 0) takes the
// high word first. Text-like values take their number from the leading numeric text, so the OID
// reads 1.3 and "47 00 " reads 47. Text that is not numeric gives 0, and the overflowing "1e999"
// gives missing_value. Octet text stops at the first zero byte. Opaque and NSAP bytes print as two
// hex digits and a space each, and an unknown syntax gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, ValueConversion,
    testing::Values(
        ConversionCase{"IntNegative", snmp_value::integer(-5), "-5", -5.0},
        ConversionCase{"IntMin", snmp_value::integer(INT32_MIN), "-2147483648", -2147483648.0},
        ConversionCase{"Gauge32Max", snmp_value::unsigned32(SNMP_SYNTAX_GAUGE32, UINT32_MAX),
                       "4294967295", 4294967295.0},
        ConversionCase{"TimeTicks", snmp_value::unsigned32(SNMP_SYNTAX_TIMETICKS, 12345), "12345",
                       12345.0},
        ConversionCase{"Counter64", snmp_value::counter64(1, 0), "4294967296", 4294967296.0},
        ConversionCase{"Counter64Max", snmp_value::counter64(UINT64_MAX), "18446744073709551615",
                       18446744073709551615.0},
        ConversionCase{"Double", snmp_value::from_double(0.1), "1.000000000000000E-001", 0.1},
        ConversionCase{"DoubleMissing", snmp_value::from_double(missing_value),
                       "1.700000000000000E+308", missing_value},
        ConversionCase{"OctetsNumber", snmp_value::octets("23.5"), "23.5", 23.5},
        ConversionCase{"OctetsText", snmp_value::octets("Температура"), "Температура", 0.0},
        ConversionCase{"OctetsStopAtNul",
                       snmp_value::octets(SNMP_SYNTAX_OCTETS, B{'4', '2', 0, '7'}), "42", 42.0},
        ConversionCase{"OctetsHuge", snmp_value::octets("1e999"), "1e999", missing_value},
        ConversionCase{"OctetsEmpty", snmp_value::octets(SNMP_SYNTAX_OCTETS, B{}), "", 0.0},
        ConversionCase{"Opaque", snmp_value::octets(SNMP_SYNTAX_OPAQUE, B{0x0A, 0xFF}), "0A FF ",
                       0.0},
        ConversionCase{"BitsEmpty", snmp_value::octets(SNMP_SYNTAX_BITS, B{}), "", 0.0},
        ConversionCase{"NsapAddr", snmp_value::octets(SNMP_SYNTAX_NSAPADDR, B{0x47, 0x00}),
                       "47 00 ", 47.0},
        ConversionCase{"IpAddress", snmp_value::octets(SNMP_SYNTAX_IPADDR, B{10, 0, 0, 1}),
                       "10.0.0.1", 10.0},
        ConversionCase{"IpAddressShort", snmp_value::octets(SNMP_SYNTAX_IPADDR, B{192, 168}),
                       "192.168", 192.168},
        ConversionCase{"IpAddressEmpty", snmp_value::octets(SNMP_SYNTAX_IPADDR, B{}), "", 0.0},
        ConversionCase{"Null", snmp_value::null(), "NULL VALUE", 0.0},
        ConversionCase{"Oid", snmp_value::object_id({1, 3, 6, 1, 4294967295u}),
                       "1.3.6.1.4294967295", 1.3},
        ConversionCase{"NoSuchObject", snmp_value::exception(SNMP_SYNTAX_NOSUCHOBJECT),
                       "NO SUCH OBJECT", 0.0},
        ConversionCase{"NoSuchInstance", snmp_value::exception(SNMP_SYNTAX_NOSUCHINSTANCE),
                       "NO SUCH INSTANCE", 0.0},
        ConversionCase{"EndOfMibView", snmp_value::exception(SNMP_SYNTAX_ENDOFMIBVIEW),
                       "END OF MIBVIEW", 0.0},
        ConversionCase{"UnknownSyntax", snmp_value::exception(0x99), "", 0.0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// NaN and infinite doubles become missing_value, but the octet text "nan" gives 0 like any other
// text that is not numeric.
TEST(ValueConversion, NonFiniteDoublesAreNoValue) {
    EXPECT_EQ(snmp_value_to_double(snmp_value::from_double(NAN)), missing_value);
    EXPECT_EQ(snmp_value_to_double(snmp_value::from_double(-INFINITY)), missing_value);
    EXPECT_EQ(snmp_value_to_double(snmp_value::octets("nan")), 0.0);
}

struct CutCase {
    size_t room;
    const char* text;  // what fits, NUL not counted
    friend std::ostream& operator<<(std::ostream& os, const CutCase& c) {
        return os << "room " << c.room;
    }
};

class ValueTextCut : public testing::TestWithParam<CutCase> {};

TEST_P(ValueTextCut, NeverWritesPastTheRoom) {
    // Each value below prints as ten characters. Room counts the terminator, so the text holds
    // min(room - 1, 10) characters, and every byte from room onward must keep its '#'. Room 0
    // writes nothing at all.
    const auto [room, expected] = GetParam();
    for (const auto& value : {snmp_value::null(), snmp_value::octets("NULL VALUE"),
                              snmp_value::object_id({1, 3, 6, 1, 21})}) {  // 10 characters each
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(snmp_value_to_text(value, out, room), 0);
        if (room > 0) {
            // snmp_value_text with the same room must produce the same text as the buffer form.
            EXPECT_STREQ(out, std::string(snmp_value_text(value, room)).c_str());
            EXPECT_EQ(std::strlen(out), std::min<size_t>(room - 1, 10));
        }
        for (size_t i = room; i < sizeof out; ++i)
            ASSERT_EQ(out[i], '#') << "byte " << i;
    }
    char out[16];
    ASSERT_EQ(snmp_value_to_text(snmp_value::null(), out, room), 0);
    if (room > 0) {
        EXPECT_STREQ(out, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ValueTextCut,
                         testing::Values(CutCase{0, ""}, CutCase{1, ""}, CutCase{5, "NULL"},
                                         CutCase{11, "NULL VALUE"}, CutCase{12, "NULL VALUE"}));

// Room 8 leaves 7 bytes for text, which holds three two-byte letters but not a fourth. Room 7
// leaves 6 bytes, which holds two whole "XX " opaque triples. Room 4 keeps "-12".
TEST(ValueTextCut, CutsBetweenCharactersAndOpaqueKeepsWholeTriples) {
    char out[8];
    snmp_value_to_text(snmp_value::octets("абвгд"), out, sizeof out);  // 2 bytes each
    EXPECT_STREQ(out, "абв");
    snmp_value_to_text(snmp_value::octets(SNMP_SYNTAX_OPAQUE, {0x0A, 0xFF, 0x01}), out, 7);
    EXPECT_STREQ(out, "0A FF ");
    EXPECT_EQ(snmp_value_text(snmp_value::integer(-123456), 4), "-12");
    EXPECT_EQ(snmp_value_text(snmp_value::integer(1), 0), "");
}

// counter64(1, 2) takes the high word first and gives 4294967298. 2^53 + 1 comes back exact, which
// a pass through double would round. Doubles truncate toward zero and saturate: missing_value
// gives INT64_MAX, -1e300 gives INT64_MIN and NaN gives 0. Every syntax that is not numeric gives
// 0, the octet text "42" included.
TEST(ValueConversion, ToInt64BySyntax) {
    EXPECT_EQ(snmp_value_to_int64(snmp_value::integer(-5)), -5);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::unsigned32(SNMP_SYNTAX_CNTR32, UINT32_MAX)),
              4294967295);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::counter64(1, 2)), 4294967298);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::counter64((uint64_t{1} << 53) + 1)),
              (int64_t{1} << 53) + 1);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::from_double(-2.9)), -2);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::from_double(2.9)), 2);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::from_double(missing_value)), INT64_MAX);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::from_double(-1e300)), INT64_MIN);
    EXPECT_EQ(snmp_value_to_int64(snmp_value::from_double(NAN)), 0);
    for (const auto& other :
         {snmp_value::octets("42"), snmp_value::null(), snmp_value::object_id({1, 3}),
          snmp_value::octets(SNMP_SYNTAX_IPADDR, {1, 2, 3, 4}),
          snmp_value::octets(SNMP_SYNTAX_BITS, {0xFF}),
          snmp_value::exception(SNMP_SYNTAX_NOSUCHOBJECT)}) {
        EXPECT_EQ(snmp_value_to_int64(other), 0) << snmp_value_text(other);
    }
}

// A leading dot is accepted and dropped, an arc may go up to 4294967295, and the empty OID prints
// as "". Every refused text returns false and leaves the output OID untouched.
TEST(OidText, RoundTripAndRefusals) {
    snmp_oid oid;
    ASSERT_TRUE(oid_from_text(".1.3.6.1.2.1.1.1.0", oid));
    EXPECT_EQ(oid, (snmp_oid{1, 3, 6, 1, 2, 1, 1, 1, 0}));
    EXPECT_EQ(oid_to_text(oid), "1.3.6.1.2.1.1.1.0");
    ASSERT_TRUE(oid_from_text("4294967295", oid));
    EXPECT_EQ(oid, (snmp_oid{4294967295u}));
    EXPECT_EQ(oid_to_text({}), "");
    snmp_oid kept = {9};
    for (const char* bad : {"", ".", "1..3", "1.3.", "..1", "1.x", "1.4294967296", " 1.3", "1.3 ",
                            "-1.3", "+1.3", "1,3"}) {
        EXPECT_FALSE(oid_from_text(bad, kept)) << bad;
        EXPECT_EQ(kept, (snmp_oid{9})) << bad;
    }
}

}  // namespace
