/*
 * Tests phone-number checking and SMS-SUBMIT PDU building. check_phone_number turns free text into
 * a digit string plus an international flag, with a verdict of ok, blank or invalid. The
 * PhoneNumber it returns feeds pdu_build_submit, which writes the PDU as hex text with the message
 * in UCS-2. Some tests compare that hex literally, field by field; others read it back through the
 * fake decoder, which also checks the TPDU length.
 */
#include "notify/modem/pdu.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/modem/sms_pdu_decoder.h"

namespace ov::notify::modem {
namespace {

// One table row: the input text, the expected verdict, and the digits and flag it must yield.
struct NumberCase {
    std::string text;
    NumberCheck check;
    std::string digits;
    bool international;
};

class CheckPhoneNumber : public ::testing::TestWithParam<NumberCase> {};

// All three fields are compared even for rejected input, so a blank or invalid verdict must leave
// the digits empty and the flag false.
TEST_P(CheckPhoneNumber, KeepsOnlyDialCharacters) {
    CheckedNumber result = check_phone_number(GetParam().text);
    EXPECT_EQ(result.check, GetParam().check);
    EXPECT_EQ(result.number.digits, GetParam().digits);
    EXPECT_EQ(result.number.international, GetParam().international);
}

// Spaces, tabs, hyphens and parentheses are dropped, and one leading plus only sets the flag. A
// plus anywhere else or doubled, AT-command characters such as ; \r \n, and * # W are all invalid.
// Twenty digits is the most accepted and twenty-one is invalid. Input with separators but no
// digits is blank.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckPhoneNumber,
    ::testing::Values(NumberCase{"+7 (916) 123-45-67", NumberCheck::ok, "79161234567", true},
                      NumberCase{"8 916 123-45-67", NumberCheck::ok, "89161234567", false},
                      NumberCase{"  +79161234567\t", NumberCheck::ok, "79161234567", true},
                      NumberCase{"112", NumberCheck::ok, "112", false},
                      NumberCase{"", NumberCheck::blank, "", false},
                      NumberCase{" - ", NumberCheck::blank, "", false},
                      NumberCase{"+", NumberCheck::invalid, "", false},
                      NumberCase{"79+161234567", NumberCheck::invalid, "", false},
                      NumberCase{"++79161234567", NumberCheck::invalid, "", false},
                      NumberCase{"7916;\rATH", NumberCheck::invalid, "", false},
                      NumberCase{"7916\r\nAT+CMGS=1", NumberCheck::invalid, "", false},
                      NumberCase{"*100#", NumberCheck::invalid, "", false},
                      NumberCase{"79161234567W1", NumberCheck::invalid, "", false},
                      NumberCase{"12345678901234567890", NumberCheck::ok, "12345678901234567890",
                                 false},
                      NumberCase{"123456789012345678901", NumberCheck::invalid, "", false}));

// Keeps only the number and ignores the verdict; every caller here passes text that checks ok.
PhoneNumber number(const char* text) {
    return check_phone_number(text).number;
}

// The user data length 08 counts octets: four characters at two UCS-2 octets each.
TEST(PduBuildSubmit, InternationalNumberWithCyrillicText) {
    // Eleven digits: length 0B, type 91, swapped pairs, the last digit after the F filler.
    EXPECT_EQ(pdu_build_submit(number("+7 (916) 123-45-67"), "Тест"),
              "000100"
              "0B"
              "91"
              "9761214365F7"
              "0008"
              "08"
              "0422043504410442");
}

// A leading 8 stays a digit and the type becomes 81, the national type. Hyphens are dropped like
// spaces.
TEST(PduBuildSubmit, NationalNumberAsDialled) {
    EXPECT_EQ(pdu_build_submit(number("8-916-123-45-67"), "Ok"),
              "000100"
              "0B"
              "81"
              "9861214365F7"
              "0008"
              "04"
              "004F006B");
    // Four digits fill two octets exactly, so there is no F filler. Empty text gives length 00 and
    // no user data at all.
    EXPECT_EQ(pdu_build_submit(number("1234"), ""),
              "000100"
              "04"
              "81"
              "2143"
              "0008"
              "00");
}

// Even the space and the Latin A go as UCS-2 rather than a 7-bit alphabet. The last 30 hex
// characters are the length 0E plus seven units of four: 14 octets. substr(16) skips 000100, 01,
// 91, 1F and 0008, so the rest starts at the user data length.
TEST(PduBuildSubmit, TheWholeUnicodeTableGoesAsUcs2) {
    const std::string pdu = pdu_build_submit(number("+1"), "ЁёЇ€№ A");
    EXPECT_EQ(pdu.substr(pdu.size() - 30),
              "0E"
              "0401"
              "0451"
              "0407"
              "20AC"
              "2116"
              "0020"
              "0041");
    // Characters beyond the basic plane as surrogate pairs; invalid UTF-8 as U+FFFD.
    EXPECT_EQ(pdu_build_submit(number("+1"), "😀\xD0").substr(16),
              "06"
              "D83DDE00"
              "FFFD");
    // Each byte of an overlong form or an encoded surrogate is one U+FFFD; a NUL is a
    // character like any other.
    EXPECT_EQ(pdu_build_submit(number("+1"), std::string("\xC0\xAF\xED\xA0\x80\0", 6)).substr(16),
              "0C"
              "FFFDFFFD"
              "FFFDFFFDFFFD"
              "0000");
}

// 100 of the two-byte UTF-8 letter are cut to 66 UCS-2 units, which is 132 octets or 0x84. In
// UTF-8 that is the first 132 bytes of the text.
TEST(PduBuildSubmit, LongTextsAreCutToSixtySixUnits) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "Ё";
    const std::string pdu = pdu_build_submit(number("+79161234567"), text);
    ov::fakes::DecodedSubmit decoded = ov::fakes::decode_submit(pdu);
    ASSERT_TRUE(decoded.valid) << decoded.error;
    EXPECT_EQ(decoded.user_data_length, 0x84u);
    EXPECT_EQ(decoded.text, text.substr(0, 66 * 2));

    // A pair that would straddle the cut is left out whole.
    std::string smileys = std::string(65, 'x') + "😀😀";
    // 65 single units leave room for one more unit, but the first surrogate pair needs units 66
    // and 67, so it is dropped and so is the second.
    decoded = ov::fakes::decode_submit(pdu_build_submit(number("+1"), smileys));
    ASSERT_TRUE(decoded.valid) << decoded.error;
    EXPECT_EQ(decoded.text, std::string(65, 'x'));
}

// pdu_tpdu_length of the hex must equal the octet count the decoder finds for the TPDU.
TEST(PduBuildSubmit, ReadsBackAsWritten) {
    const std::string text = "Авария: Ёмкость ИБП 12 % — проверьте ввод №2";
    const std::string pdu = pdu_build_submit(number("+7 916 123 45 67"), text);
    ov::fakes::DecodedSubmit decoded = ov::fakes::decode_submit(pdu);
    ASSERT_TRUE(decoded.valid) << decoded.error;
    EXPECT_EQ(decoded.first_octet, 0x01);
    EXPECT_EQ(decoded.address_type, pdu_type_international);
    EXPECT_EQ(decoded.number, "79161234567");
    EXPECT_EQ(decoded.protocol_id, 0);
    EXPECT_EQ(decoded.data_coding, 0x08);
    EXPECT_EQ(decoded.text, text);
    EXPECT_EQ(pdu_tpdu_length(pdu), decoded.tpdu_octets);
}

}  // namespace
}  // namespace ov::notify::modem
