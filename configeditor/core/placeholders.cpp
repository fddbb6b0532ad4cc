/*
 * Holds the placeholder menu as a fixed table, finds an entry by its command id, and splices a
 * placeholder into a text in place of its selection.
 */
#include "configeditor/core/placeholders.h"

#include <algorithm>
#include <array>

#include "configeditor/core/editor_strings.h"

namespace ov::editor {

namespace {

constexpr std::array kPlaceholderMenu{
    PlaceholderEntry{32849, text::kInsertDevice, "%DEVICE%"},
    PlaceholderEntry{32850, text::kInsertDeviceAddress, "%DEVICE_IP%"},
    PlaceholderEntry{32851, text::kInsertMeasure, "%MEASURE%"},
    PlaceholderEntry{32853, text::kInsertControlValueName, "%CV%"},
    PlaceholderEntry{32854, text::kInsertControlValue, "%CVAL%"},
    PlaceholderEntry{32855, text::kInsertReleaseValue, "%RVAL%"},
    PlaceholderEntry{32856, text::kInsertProfileName, "%ALARM%"},
    PlaceholderEntry{32857, text::kInsertAlarmType, "%ALARM_TYPE%"},
    PlaceholderEntry{32858, text::kInsertValue, "%VALUE%"},
    PlaceholderEntry{32859, text::kInsertTime, "%TIME%"},
    PlaceholderEntry{32860, text::kInsertReleaseTime, "%RTIME%"},
};

}  // namespace

std::span<const PlaceholderEntry> placeholderMenu() {
    return kPlaceholderMenu;
}

// Linear search of the table; the first entry with that id wins.
const PlaceholderEntry* findPlaceholder(int command) {
    for (const PlaceholderEntry& entry : kPlaceholderMenu)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

TextWithSelection insertPlaceholder(const TextWithSelection& before, const QString& placeholder,
                                    bool selectInserted) {
    const int size = static_cast<int>(before.text.size());
    // Example: "abcdef" with selection 4 to 1 gives start 1 and end 4; inserting "%CV%" yields
    // "a%CV%ef", selected 1 to 5 when selectInserted, else caret at 5 to 5.
    int start = std::clamp(std::min(before.selectionStart, before.selectionEnd), 0, size);
    // Clamping keeps left and mid in range: a selection of -3 to 99 on a six-character text
    // replaces the whole text.
    int end = std::clamp(std::max(before.selectionStart, before.selectionEnd), 0, size);
    TextWithSelection after;
    after.text = before.text.left(start) + placeholder + before.text.mid(end);
    const int inserted = static_cast<int>(placeholder.size());
    after.selectionStart = selectInserted ? start : start + inserted;
    after.selectionEnd = start + inserted;
    return after;
}

}  // namespace ov::editor
