// Placeholders go into a notification text where its selection is.
#include "configeditor/core/placeholders.h"

#include <gtest/gtest.h>

#include "desktop/common/qt_text.h"

namespace ov::editor {
namespace {

// One table row: the text and selection before, whether the inserted placeholder should end up
// selected or leave a caret after it, and the expected result.
struct InsertCase {
    const char* name;
    TextWithSelection before;
    bool selectInserted;
    TextWithSelection after;
};

// Lets gtest print a row by its name alone in failure messages.
void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceholderInsertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(PlaceholderInsertion, ReplacesTheSelection) {
    const InsertCase& c = GetParam();
    // %DEVICE% is eight characters, so a selected result starting at s ends at s + 8; for example,
    // caret 6 in a six-letter word gives 6..14.
    EXPECT_EQ(insertPlaceholder(c.before, QStringLiteral("%DEVICE%"), c.selectInserted), c.after);
}

TextWithSelection tws(const char* text, int start, int end) {
    return {gui::toQString(text), start, end};
}

// A selection past the end is clamped first: in "ab" with 1..40 only "b" is replaced, giving 1..9,
// and a reversed selection 13..10 is treated as 10..13.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceholderInsertion,
    ::testing::Values(
        // The caret at the end of a subject: appended, exactly the placeholder selected.
        InsertCase{"CaretAtEnd", tws("Авария", 6, 6), true, tws("Авария%DEVICE%", 6, 14)},
        InsertCase{"CaretAtStart", tws("Авария", 0, 0), true, tws("%DEVICE%Авария", 0, 8)},
        InsertCase{"ReplacesSelection", tws("Авария на XXX!", 10, 13), true,
                   tws("Авария на %DEVICE%!", 10, 18)},
        InsertCase{"SelectionMadeBackwards", tws("Авария на XXX!", 13, 10), true,
                   tws("Авария на %DEVICE%!", 10, 18)},
        InsertCase{"EmptyText", tws("", 0, 0), true, tws("%DEVICE%", 0, 8)},
        InsertCase{"SelectionBeyondTheText", tws("ab", 1, 40), true, tws("a%DEVICE%", 1, 9)},
        // A multi-line text leaves the caret after the placeholder.
        InsertCase{"TextFieldCaretAfter", tws("Строка 1\nСтрока 2", 9, 15), false,
                   tws("Строка 1\n%DEVICE% 2", 17, 17)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PlaceholderMenu, EveryEntryInsertsItsOwnPlaceholder) {
    ASSERT_EQ(placeholderMenu().size(), 11u);
    EXPECT_STREQ(findPlaceholder(32849)->placeholder, "%DEVICE%");
    EXPECT_STREQ(findPlaceholder(32857)->placeholder, "%ALARM_TYPE%");
    EXPECT_STREQ(findPlaceholder(32860)->placeholder, "%RTIME%");
    // A lookup by menu id yields that entry's placeholder, or null for an id outside the menu.
    EXPECT_EQ(findPlaceholder(32852), nullptr);  // no entry between MEASURE and CV
    EXPECT_EQ(findPlaceholder(57634), nullptr);
}

}  // namespace
}  // namespace ov::editor
