#pragma once
// The filter of the device list: which devices, groups, measures, checks and traps stay
// visible for a measure type and a name text. Pure functions over any item tree, so the pane
// and its tests run the same code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::gui {

// The narrow texts are compared in code page 1251, upper-cased the way that code page's
// upper-casing does it (Latin and Cyrillic letters, the Cyrillic extras such as ё and ў), and
// cut to their first 255 bytes, so a filter matches what the configuration stores.
inline constexpr size_t filter_text_max = 255;

// UTF-8 in, code page 1251 upper case out (at most filter_text_max bytes).
std::string filterUpperCp1251(std::string_view utf8);

// What the filter knows of a list item.
struct FilterSubject {
    int32_t kind = 0;                        // the model object's kind (object_kind)
    std::string_view name;                   // UTF-8
    std::optional<int32_t> measure_type_id;  // a measure's measure type
};

struct DeviceTreeFilter {
    bool type_on = false;
    bool name_on = false;
    std::optional<int32_t> measure_type_id;  // the chosen measure type; none until chosen
    std::string pattern;                     // code page 1251, upper case

    // Sets the name pattern from the text the user typed (UTF-8).
    void setNameText(std::string_view utf8) { pattern = filterUpperCp1251(utf8); }
};

// True when neither filter is on; otherwise only a device, a measure or a trap can match: a
// measure of the chosen type (when the type filter is on) whose name contains the pattern
// (when the name filter is on). Devices and traps never match the type filter by themselves.
bool ItemMatchesFilter(const DeviceTreeFilter& filter, const FilterSubject& item);

// Shows the item when it or anything below it matches, hides it otherwise (never the root)
// and returns whether it is shown. Every child is visited, so hidden branches come back when
// the filter widens. Access provides:
//   childCount(node), child(node, i), subject(node) -> FilterSubject, setHidden(node, bool).
template <class Node, class Access>
bool FilterItems(const DeviceTreeFilter& filter, Node node, Access& access, bool is_root = true) {
    bool child_shown = false;
    const int count = access.childCount(node);
    for (int i = 0; i < count; ++i) {
        if (FilterItems(filter, access.child(node, i), access, false))
            child_shown = true;
    }
    if (child_shown || (!is_root && ItemMatchesFilter(filter, access.subject(node)))) {
        if (!is_root)
            access.setHidden(node, false);
        return true;
    }
    if (is_root)
        return ItemMatchesFilter(filter, FilterSubject{});
    access.setHidden(node, true);
    return false;
}

}  // namespace ov::gui
