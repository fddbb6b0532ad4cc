/*
 * Decides expert mode from the command line: both switch words must each begin some argument,
 * compared without case and in any order.
 */
#include "configeditor/core/expert_mode.h"

#include <algorithm>

namespace ov::editor {
namespace {

bool anyArgumentStartsWith(const QStringList& arguments, const QString& word) {
    // Every argument starts with an empty string, so an empty word is refused here rather than
    // turning the mode on for everyone.
    if (word.isEmpty())
        return false;
    return std::any_of(arguments.begin(), arguments.end(), [&word](const QString& argument) {
        return argument.startsWith(word, Qt::CaseInsensitive);
    });
}

}  // namespace

bool parseExpertMode(const QStringList& arguments, const ExpertSwitches& switches) {
    return anyArgumentStartsWith(arguments, switches.first) &&
           anyArgumentStartsWith(arguments, switches.second);
}

}  // namespace ov::editor
