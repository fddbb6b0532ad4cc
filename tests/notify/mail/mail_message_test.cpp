/*
 * Tests the e-mail helpers: address checking, recipient qualification, UTF-8 repair, RFC 2047
 * subject encoding, RFC 5322 dates, whole-message composition and Message-ID generation. Composed
 * messages are read back with parse, header and decode_subject, so each header and body is checked
 * as a receiver would see it. Date and compose tests pin the zone with ScopedTimeZone because
 * rfc5322_date prints local time with its offset.
 */
#include "notify/mail/mail_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "scoped_time_zone.h"
#include "tests/fakes/smtp/sasl_check.h"
#include "tests/notify/mail/parsed_message.h"

namespace ov::notify::mail {
namespace {

// One table row: input text, expected verdict, and the cleaned address, which is empty whenever
// the verdict is not ok.
struct AddressCase {
    std::string text;
    AddressCheck check;
    std::string address;
};

class CheckAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CheckAddress, RefusesWhatCouldEndACommandOrAHeader) {
    CheckedAddress result = check_address(GetParam().text);
    EXPECT_EQ(result.check, GetParam().check);
    EXPECT_EQ(result.address, GetParam().address);
}

// CR, LF and NUL give line_break since they could end an SMTP command; "&gt;", spaces, commas,
// control bytes, cut-off UTF-8 and empty results give invalid. Surrounding whitespace and angle
// brackets are stripped and non-ASCII letters pass. The length-5 string constructor keeps the
// embedded NUL that a bare literal would end at.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CheckAddress,
    ::testing::Values(AddressCase{"ops@example.org", AddressCheck::ok, "ops@example.org"},
                      AddressCase{"  <ops@example.org>\t", AddressCheck::ok, "ops@example.org"},
                      AddressCase{"дежурный@пример.рф", AddressCheck::ok, "дежурный@пример.рф"},
                      AddressCase{"a@b\r\nRCPT TO:<x@y>", AddressCheck::line_break, ""},
                      AddressCase{"a@b\n", AddressCheck::line_break, ""},
                      AddressCase{std::string("a@b\0c", 5), AddressCheck::line_break, ""},
                      AddressCase{"a@b> NOTIFY=NEVER", AddressCheck::invalid, ""},
                      AddressCase{"a b@c", AddressCheck::invalid, ""},
                      AddressCase{"a@b,c@d", AddressCheck::invalid, ""},
                      AddressCase{"a@b\x01", AddressCheck::invalid, ""},
                      AddressCase{"a@\xC3", AddressCheck::invalid, ""},
                      AddressCase{"   ", AddressCheck::invalid, ""},
                      AddressCase{"<>", AddressCheck::invalid, ""}));

TEST(Recipients, OnlyTextsLongerThanThreeCharactersQualify) {
    EXPECT_FALSE(qualifies_as_recipient(""));
    EXPECT_FALSE(qualifies_as_recipient("a@b"));
    EXPECT_TRUE(qualifies_as_recipient("a@bc"));
    // Characters, not bytes: three Cyrillic letters are six bytes.
    EXPECT_FALSE(qualifies_as_recipient("абв"));
    EXPECT_TRUE(qualifies_as_recipient("абвг"));
}

TEST(Utf8, InvalidSequencesAndNulBecomeReplacementCharacters) {
    // Valid text, including a four-byte emoji, passes unchanged.
    EXPECT_EQ(valid_utf8("Ёж 😀"), "Ёж 😀");
    // Each byte of a rejected sequence becomes its own U+FFFD: two for the overlong pair, three
    // for the surrogate.
    EXPECT_EQ(valid_utf8("a\xC0\xAF"
                         "b"),
              "a\uFFFD\uFFFD"
              "b");                                               // overlong '/'
    EXPECT_EQ(valid_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate
    EXPECT_EQ(valid_utf8("\xD0"), "\uFFFD");                      // cut short
    // NUL is replaced although it is valid UTF-8.
    EXPECT_EQ(valid_utf8(std::string("x\0y", 3)), "x\uFFFDy");
    EXPECT_EQ(valid_utf8("\xCF\xF2"), "\uFFFD\uFFFD");  // code page 1251 bytes
}

TEST(Subject, EncodedWordsRoundTripAndStayWithinTheirLength) {
    // Cases: Cyrillic with punctuation, a long ASCII run, CR LF that would otherwise inject
    // headers, four-byte emoji that must not be split across words, and short mixed text.
    const std::vector<std::string> subjects = {
        "Авария: температура в серверной 42,5 °C превысила порог, Ёлка и ёж",
        std::string(200, 'x'),
        "Alarm\r\nBcc: victim@example.org\r\n\r\nInjected body",
        "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
        "Это тест Orvane",
    };
    for (const std::string& subject : subjects) {
        std::vector<std::string> words;
        const std::string value = encode_subject(subject);
        // Passing words collects each encoded word so its length and contents can be checked on
        // their own.
        EXPECT_EQ(decode_subject(value, &words), subject) << subject;
        // The first CR or LF must start a CR LF space fold, so a raw break from the subject would
        // be found earlier; with no breaks both finds give npos and match.
        EXPECT_EQ(value.find_first_of("\r\n"), value.find("\r\n "));  // only folding breaks
        for (const std::string& w : words) {
            // 75 characters is the RFC 2047 limit for one encoded word.
            EXPECT_LE(w.size(), 75u);
            // Every word decodes to whole characters on its own.
            auto decoded = ov::fakes::base64_decode(w.substr(10, w.size() - 12));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(valid_utf8(*decoded), *decoded) << subject;
        }
    }
    // An empty subject yields no encoded word at all.
    EXPECT_EQ(encode_subject(""), "");
}

using ZoneGuard = ov::test::ScopedTimeZone;

TEST(Date, LocalTimeWithItsNumericOffset) {
    const auto when = std::chrono::system_clock::from_time_t(1797220968);  // 2026-12-14 04:02:48Z
    {
        // POSIX TZ names the offset west of UTC, so MSK-3 is three hours ahead and prints +0300.
        ZoneGuard zone("MSK-3");
        EXPECT_EQ(rfc5322_date(when), "Mon, 14 Dec 2026 07:02:48 +0300");
    }
    {
        // A half-hour zone checks the minutes: NST+3:30 is behind UTC and prints -0330.
        ZoneGuard zone("NST+3:30");
        EXPECT_EQ(rfc5322_date(when), "Mon, 14 Dec 2026 00:32:48 -0330");
    }
    {
        ZoneGuard zone("UTC0");
        // The day of month prints without a leading zero.
        EXPECT_EQ(rfc5322_date(std::chrono::system_clock::from_time_t(0)),
                  "Thu, 1 Jan 1970 00:00:00 +0000");
    }
}

// Fixed sender, two recipients, date and Message-ID, so only text and subject vary between tests.
MailContent content(std::string text, std::string subject = "s") {
    MailContent c;
    c.sender = "orvane@example.org";
    c.recipients = {"a@example.org", "b@example.org"};
    c.subject = std::move(subject);
    c.text = std::move(text);
    c.date = std::chrono::system_clock::from_time_t(1797220968);
    c.message_id = "1234@example.org";
    return c;
}

TEST(Compose, HeadersOfAMessage) {
    ZoneGuard zone("MSK-3");
    Parsed parsed = parse(compose_message(content("Тест", "Это тест Orvane")));
    EXPECT_EQ(header(parsed, "Date"), "Mon, 14 Dec 2026 07:02:48 +0300");
    EXPECT_EQ(header(parsed, "From"), "orvane@example.org");
    // Recipients are joined by a comma and folded; parse keeps the fold as CR LF space.
    EXPECT_EQ(header(parsed, "To"), "a@example.org,\r\n b@example.org");
    EXPECT_EQ(decode_subject(header(parsed, "Subject")), "Это тест Orvane");
    // The stored id gets angle brackets.
    EXPECT_EQ(header(parsed, "Message-ID"), "<1234@example.org>");
    EXPECT_EQ(header(parsed, "MIME-Version"), "1.0");
    EXPECT_EQ(header(parsed, "Content-Type"), "text/plain; charset=UTF-8");
    // Cyrillic makes the body 8bit; ASCII-only text gives 7bit in the ComposeBody cases.
    EXPECT_EQ(header(parsed, "Content-Transfer-Encoding"), "8bit");
    // A final CR LF is added to text that lacks one.
    EXPECT_EQ(parsed.body, "Тест\r\n");
}

struct BodyCase {
    std::string name;
    std::string text;
    std::string encoding;
    std::string body;  // as sent; empty: not compared
};

class ComposeBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ComposeBody, DeclaresItsEncodingAndUsesCrLf) {
    Parsed parsed = parse(compose_message(content(GetParam().text)));
    EXPECT_EQ(header(parsed, "Content-Transfer-Encoding"), GetParam().encoding);
    if (!GetParam().body.empty()) {
        EXPECT_EQ(parsed.body, GetParam().body);
    }
    // No bare CR or LF leaves the composer.
    for (size_t i = 0; i < parsed.body.size(); ++i) {
        if (parsed.body[i] == '\n') {
            EXPECT_TRUE(i > 0 && parsed.body[i - 1] == '\r');
        }
        if (parsed.body[i] == '\r') {
            EXPECT_TRUE(i + 1 < parsed.body.size() && parsed.body[i + 1] == '\n');
        }
    }
}

// Bare CR and lone LF both become CR LF while existing CR LF stays, so "a\rb\r\n\nc" gives three
// breaks. Leading dots are left alone, non-UTF-8 bytes become U+FFFD and make the body 8bit, a
// 1200-character line forces base64, and empty text gives one CR LF.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ComposeBody,
    ::testing::Values(BodyCase{"Ascii", "line 1\nline 2", "7bit", "line 1\r\nline 2\r\n"},
                      BodyCase{"Cyrillic", "Ёлка\r\n", "8bit", "Ёлка\r\n"},
                      BodyCase{"BareCr", "a\rb\r\n\nc", "7bit", "a\r\nb\r\n\r\nc\r\n"},
                      BodyCase{"DotLine", ".\n..x", "7bit", ".\r\n..x\r\n"},
                      BodyCase{"Cp1251Bytes", "\xD2\xE5\xF1\xF2", "8bit",
                               "\uFFFD\uFFFD\uFFFD\uFFFD\r\n"},
                      BodyCase{"LongLine", std::string(1200, 'y'), "base64", ""},
                      BodyCase{"Empty", "", "7bit", "\r\n"}),
    [](const auto& p) { return p.param.name; });

TEST(Compose, LongLinesGoAsBase64ThatDecodesToTheText) {
    // One overlong line sends the whole body as base64, the short Cyrillic line included.
    const std::string text = std::string(1200, 'y') + "\nЁ";
    Parsed parsed = parse(compose_message(content(text)));
    std::string joined;
    size_t start = 0;
    // Each base64 line must end in CR LF and hold at most 76 characters; a missing final CR LF
    // fails the assertion.
    while (start < parsed.body.size()) {
        size_t end = parsed.body.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 76u);
        joined += parsed.body.substr(start, end - start);
        start = end + 2;
    }
    // The decoded text already has CR LF endings and a trailing CR LF, so line endings are fixed
    // before encoding.
    EXPECT_EQ(ov::fakes::base64_decode(joined), std::string(1200, 'y') + "\r\nЁ\r\n");
}

TEST(MessageId, RandomHexAtTheSendersDomain) {
    std::string a = new_message_id("orvane@example.org");
    std::string b = new_message_id("orvane@example.org");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.find('@')), "@example.org");
    // The random hex part is 32 characters before "@".
    EXPECT_EQ(a.find('@'), 32u);
    // A sender without "@" falls back to the localhost domain.
    EXPECT_EQ(new_message_id("root").substr(32), "@localhost");
}

}  // namespace
}  // namespace ov::notify::mail
