#pragma once
// The placeholders a notification text may hold (the service replaces them when it sends),
// as the placeholder menu of the profile form offers them, and how one goes into a text.
#include <QString>
#include <span>

namespace ov::editor {

struct PlaceholderEntry {
    int command;              // the menu command's id
    const char* menuText;     // UTF-8, from editor_strings.h
    const char* placeholder;  // what goes into the text
};

// The menu's entries in menu order.
std::span<const PlaceholderEntry> placeholderMenu();
// The entry of a menu command; nullptr for any other command.
const PlaceholderEntry* findPlaceholder(int command);

// A text with its selection (start <= end), as a field holds it.
struct TextWithSelection {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const TextWithSelection&) const = default;
};

// The text after the placeholder replaced the selection (start and end in either order,
// clamped to the text). A single-line field selects the inserted placeholder, so a second
// choice replaces it; a multi-line text leaves the caret after it, as typing would.
TextWithSelection insertPlaceholder(const TextWithSelection& before, const QString& placeholder,
                                    bool selectInserted);

}  // namespace ov::editor
