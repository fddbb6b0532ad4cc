// Texts on their way into the columns: valid UTF-8, cut at a character boundary to the
// column's width; recipient lists joined and split as the Alarms table holds them.
#include "sqlstore/column_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace ov::sqlstore {
namespace {

// One case: input is cut to width characters, and a width of 0 leaves it uncut, as the unlimited
// case shows.
struct TextCase {
    const char* label;
    std::string input;
    size_t width;
    std::string expected;
};

// Test names and failure messages show the case by its label.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// Each TextCase from the instantiation below runs once through the test, named by its label.
class ColumnText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ColumnText, IsValidUtf8CutToWidth) {
    EXPECT_EQ(column_text(GetParam().input, GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnText,
    ::testing::Values(TextCase{"ascii_fits", "abc", 255, "abc"},
                      TextCase{"cut_counts_characters_not_bytes", "ЖЖЖЖ", 3, "ЖЖЖ"},
                      TextCase{"unlimited", std::string(300, 'x'), 0, std::string(300, 'x')},
                      TextCase{"width_exactly", std::string(255, 'y'), 255, std::string(255, 'y')},
                      TextCase{"four_byte_character_whole",
                               "a\xF0\x9F\x98\x80"
                               "b",
                               2, "a\xF0\x9F\x98\x80"},
                      TextCase{"stray_continuation_byte", "a\x80z", 0, "a?z"},
                      TextCase{"truncated_sequence_at_end", "ok\xD0", 0, "ok?"},
                      TextCase{"overlong_slash", "\xC0\xAF", 0, "??"},
                      TextCase{"surrogate", "\xED\xA0\x80", 0, "???"},
                      TextCase{"nul_inside", std::string("a\0b", 3), 0, "a?b"},
                      TextCase{"cp1251_bytes_are_not_utf8", "\xCF\xF0\xE8", 0, "???"}),
    [](const ::testing::TestParamInfo<TextCase>& param_info) { return param_info.param.label; });

// One case: the stored recipient text and the list it must split into.
struct SplitCase {
    const char* label;
    std::string text;
    std::vector<std::string> expected;
};

// Test names and failure messages show the case by its label.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.label;
}

class SplitRecipients : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRecipients, StopsAtTheEndOrTheFirstEmptyLine) {
    EXPECT_EQ(split_recipients(GetParam().text), GetParam().expected);
}

// Splitting stops at the first empty line, so a leading newline gives an empty list, and
// "a@x\n\nb@x" loses b@x. A trailing newline adds no empty entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRecipients,
    ::testing::Values(SplitCase{"two_lines", "a@x\nb@x", {"a@x", "b@x"}},
                      SplitCase{"empty_line_ends_the_list", "a@x\n\nb@x", {"a@x"}},
                      SplitCase{"empty_text", "", {}},
                      SplitCase{"trailing_newline", "a@x\n", {"a@x"}},
                      SplitCase{"leading_newline", "\na@x", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& param_info) { return param_info.param.label; });

// join_lines puts no line end after the last entry, so the joined text splits back to the same
// three entries. An empty list joins to "".
TEST(JoinLines, PutsOneLineEndBetweenEntriesAndSplitsBack) {
    const std::vector<std::string> three = {"a@x", "b@x", "c@x"};
    EXPECT_EQ(join_lines(three), "a@x\nb@x\nc@x");
    EXPECT_EQ(split_recipients(join_lines(three)), three);
    EXPECT_EQ(join_lines({}), "");
}

}  // namespace
}  // namespace ov::sqlstore
