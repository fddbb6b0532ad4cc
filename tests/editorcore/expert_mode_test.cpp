/*
 * Checks parseExpertMode against tables of command lines. Expert mode comes on only when both
 * switch words appear, each at the very start of its own argument, in any order and any case, and
 * a tail after a word still counts. The second test passes an ExpertSwitches pair in place of the
 * built-in words; the built-in words then no longer match, and an empty word turns the mode off.
 */
#include "configeditor/core/expert_mode.h"

#include <gtest/gtest.h>

namespace ov::editor {
namespace {

// Builds a QStringList from UTF-8 literals so each table row can spell its command line inline.
QStringList args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

TEST(ExpertModeTest, DefaultWords) {
    struct Case {
        const char* what;
        QStringList arguments;
        bool expert;
    };
    const Case cases[] = {
        {"none", args({}), false},
        {"both", args({"/Pavlexumidarkobent", "/quillomarvetus"}), true},
        {"either order, other arguments between",
         args({"/quillomarvetus", "config.cfg", "/Pavlexumidarkobent"}), true},
        {"only the first", args({"/Pavlexumidarkobent"}), false},
        {"only the second", args({"/quillomarvetus"}), false},
        {"one word twice", args({"/quillomarvetus", "/quillomarvetus"}), false},
        {"upper case", args({"/PAVLEXUMIDARKOBENT", "/QUILLOMARVETUS"}), true},
        {"a word with a tail", args({"/Pavlexumidarkobentxyz", "/quillomarvetus=1"}), true},
        {"a word cut short", args({"/Pavlexumidarkoben", "/quillomarvetus"}), false},
        {"both words in one argument", args({"/Pavlexumidarkobent/quillomarvetus"}), false},
        {"without the slash", args({"Pavlexumidarkobent", "quillomarvetus"}), false},
        {"the word inside an argument", args({"x/Pavlexumidarkobent", "/quillomarvetus"}), false},
    };
    // The row's label goes into the failure message, so a broken case is named.
    for (const Case& c : cases) {
        EXPECT_EQ(parseExpertMode(c.arguments), c.expert) << c.what;
    }
}

TEST(ExpertModeTest, WordsFromSettings) {
    const ExpertSwitches mine{QStringLiteral("-alpha"), QStringLiteral("-бета")};
    EXPECT_TRUE(parseExpertMode(args({"-БЕТА", "-Alpha"}), mine));
    EXPECT_FALSE(parseExpertMode(args({"/Pavlexumidarkobent", "/quillomarvetus"}), mine));
    // A cleared word turns expert mode off, it does not let every argument match.
    const ExpertSwitches cleared{QString(), QStringLiteral("-alpha")};
    EXPECT_FALSE(parseExpertMode(args({"-alpha", "anything"}), cleared));
}

}  // namespace
}  // namespace ov::editor
