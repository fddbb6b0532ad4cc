/*
 * Checks the number helpers that must read and write numbers the same way whatever the process
 * locale is. The helpers cover several formats: a gcvt-style form with a three-digit exponent, a
 * scientific form with a fixed three-digit exponent, printf-style formatting into a string of any
 * length, strict whole-text parsing to a double or a 64-bit integer, and an atof-like parse of a
 * leading number. The UnderCommaLocale fixture switches the process to a decimal-comma locale,
 * building one with localedef when none is installed, and restores the old one afterwards. The
 * same calls then show they ignore it.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

using namespace ov::platform;

namespace {

// The stream operator prints the expected text, so a failing parameter is named by its text in the
// test output rather than by raw bytes.
struct GcvtCase {
    double value;
    const char* text;
    friend std::ostream& operator<<(std::ostream& os, const GcvtCase& c) { return os << c.text; }
};

class FormatGcvt : public testing::TestWithParam<GcvtCase> {};

TEST_P(FormatGcvt, MatchesTheStoredForm) {
    // Ten significant digits. For example, 12345678901 has eleven integer digits, so it goes to
    // exponent form "1.23456789e+010". 9999999999.7 rounds up to 1e10 and becomes "1.e+010".
    EXPECT_EQ(format_gcvt(GetParam().value, 10), GetParam().text);
}

// The cases show trailing zeros dropped, a whole number keeping its point ("3."), 0.5 written
// plainly but 0.05 in exponent form, and every exponent padded to three digits with its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatGcvt,
    testing::Values(GcvtCase{1.5, "1.5"}, GcvtCase{3.0, "3."}, GcvtCase{0.0, "0."},
                    GcvtCase{-2.25, "-2.25"}, GcvtCase{1234567.0, "1234567."},
                    GcvtCase{1234567890.0, "1234567890."},
                    GcvtCase{12345678901.0, "1.23456789e+010"}, GcvtCase{1e20, "1.e+020"},
                    GcvtCase{1.5e-5, "1.5e-005"}, GcvtCase{0.5, "0.5"}, GcvtCase{0.05, "5.e-002"},
                    GcvtCase{0.123456789012, "0.123456789"}, GcvtCase{1.0 / 3.0, "0.3333333333"},
                    GcvtCase{23.45, "23.45"}, GcvtCase{9999999999.7, "1.e+010"},
                    GcvtCase{1.7e308, "1.7e+308"}, GcvtCase{-1e-300, "-1.e-300"}));

TEST(FormatExponent3, ThreeDigitExponent) {
    // The second argument counts digits after the point; the exponent has a capital E, a sign and
    // at least three digits, even for zero.
    EXPECT_EQ(format_exponent3(0.1, 15), "1.000000000000000E-001");
    EXPECT_EQ(format_exponent3(-2.5, 2), "-2.50E+000");
    EXPECT_EQ(format_exponent3(1.7e308, 15), "1.700000000000000E+308");
    EXPECT_EQ(format_exponent3(0.0, 3), "0.000E+000");
}

TEST(CFormat, LongOutputIsNotCut) {
    // A 1000-character argument checks that the result grows to fit the output rather than being
    // truncated.
    std::string big(1000, 'x');
    EXPECT_EQ(c_format("%s|%d", big.c_str(), 7), big + "|7");
}

// Only the exact whole text is a number. Surrounding blanks, a decimal comma, trailing characters,
// doubled signs, nan, inf, hex and an out-of-range 1e999 all give an empty result; one leading
// plus sign is allowed.
TEST(ParseNumbers, WholeTextOnly) {
    EXPECT_EQ(parse_double("1.5"), 1.5);
    EXPECT_EQ(parse_double("-1e3"), -1000.0);
    EXPECT_EQ(parse_double("+2"), 2.0);
    for (const char* bad :
         {"", " 1", "1 ", "1,5", "abc", "1.5x", "+-1", "++1", "+", "nan", "inf", "1e999", "0x10"}) {
        EXPECT_FALSE(parse_double(bad)) << bad;
    }
    // INT64_MIN parses exactly, while one past INT64_MAX is refused, so range is checked rather
    // than wrapped.
    EXPECT_EQ(parse_integer("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_integer("+42"), 42);
    for (const char* bad : {"", "9223372036854775808", "1.0", " 1", "1 ", "+-1", "0x1"}) {
        EXPECT_FALSE(parse_integer(bad)) << bad;
    }
}

TEST(LeadingDouble, ReadsLikeAtof) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"23.5", 23.5},      {"  -7.25 V", -7.25}, {"\t+3e2x", 300.0}, {"1e", 1.0},  {"1e+", 1.0},
        {".5", 0.5},         {"5.", 5.0},          {".", 0.0},         {"-", 0.0},   {"", 0.0},
        {"NULL VALUE", 0.0}, {"10.0.0.1", 10.0},   {"0x1A", 0.0},      {"nan", 0.0}, {"inf", 0.0},
        {"1,5", 1.0},        {"1e-400", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leading_double(c.text), c.value) << c.text;
    EXPECT_EQ(leading_double("1e999"), HUGE_VAL);
    // Only the two characters of the view may be read, so the view's length, not a terminating
    // NUL, bounds the parse.
    EXPECT_EQ(leading_double(std::string_view("12345", 2)), 12.0);  // no NUL needed
}

// Numbers must not follow the process locale: the Qt programs set one with a decimal comma.
class UnderCommaLocale : public testing::Test {
  protected:
    void SetUp() override {
        // Passing nullptr queries the locale without changing it; the name is copied because a
        // later setlocale call may overwrite the returned string.
        m_saved = setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE.utf8", "ru_RU.utf8"}) {
            if (setlocale(LC_ALL, name))
                return;
        }
        // No such locale installed: build one for this test only, when the tools are there.
        m_dir = std::filesystem::temp_directory_path() / ("ov_locale_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // Compiles a German UTF-8 locale into the temporary directory, with its output discarded.
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + (m_dir / "de_DE.UTF-8").string() +
                          "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            // LOCPATH makes glibc look for locales in the directory just built, so it has to be
            // set before the setlocale call below.
            setenv("LOCPATH", m_dir.c_str(), 1);
            if (setlocale(LC_ALL, "de_DE.UTF-8"))
                return;
        }
        // With neither an installed nor a built locale, the test is skipped rather than failed;
        // TearDown still runs and restores m_saved.
        GTEST_SKIP() << "no locale with a decimal comma is available";
    }
    void TearDown() override {
        setlocale(LC_ALL, m_saved.c_str());
        // m_dir is set only when SetUp built a locale. The error_code overload keeps a cleanup
        // failure from throwing out of TearDown.
        if (!m_dir.empty()) {
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }

  private:
    std::string m_saved;
    std::filesystem::path m_dir;
};

TEST_F(UnderCommaLocale, FormattingAndParsingIgnoreIt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // Proves the comma locale really governs printf-family output; without it, the checks below
    // would prove nothing.
    ASSERT_STREQ(buf, "1,5") << "the locale is not in effect";
    EXPECT_EQ(c_format("%.2f", 1.5), "1.50");
    EXPECT_EQ(format_exponent3(0.1, 15), "1.000000000000000E-001");
    EXPECT_EQ(format_gcvt(1.5, 10), "1.5");
    EXPECT_EQ(format_gcvt(1.5e-5, 10), "1.5e-005");
    EXPECT_EQ(parse_double("1.5"), 1.5);
    EXPECT_EQ(leading_double("23.5"), 23.5);
    // And the process locale is back afterwards.
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    // The helpers must not leave the process locale changed behind them.
    EXPECT_STREQ(buf, "2,5");
}

}  // namespace
