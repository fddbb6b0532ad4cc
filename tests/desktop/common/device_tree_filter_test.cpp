// The device list's filter over a small configuration tree: which items stay visible for a
// type and a name filter, with the name compared the way code page 1251 upper-cases.
#include "desktop/common/device_tree_filter.h"
#include "model/config_items.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ov::gui::DeviceTreeFilter;
using ov::gui::FilterSubject;

// A plain tree that FilterItems walks through NodeAccess, so the filter runs without any widget;
// hidden records the outcome.
struct Node {
    int32_t kind = 0;
    std::string name;
    std::optional<int32_t> type;
    std::vector<Node> children;
    bool hidden = false;
};

// What FilterItems is handed to read and mark a Node: its children by count and index, its kind,
// name and type, and its hidden flag.
struct NodeAccess {
    int childCount(Node* n) { return static_cast<int>(n->children.size()); }
    Node* child(Node* n, int i) { return &n->children[static_cast<size_t>(i)]; }
    FilterSubject subject(Node* n) { return FilterSubject{n->kind, n->name, n->type}; }
    void setHidden(Node* n, bool hidden) { n->hidden = hidden; }
};

constexpr int32_t temperature = 10;
// Only the switch's Загрузка has this type, so a filter on it isolates that branch.
constexpr int32_t load = 11;
constexpr int32_t voltage = 13;

// Below the unnamed root, an alarm under a measure and a group with no children cover kinds that
// never match on their own in the cases below.
Node fixture() {
    Node root;
    root.children = {
        Node{kind_device,
             "UPS 1",
             {},
             {Node{kind_group_item,
                   "Батареи",
                   {},
                   {Node{kind_measure,
                         "Температура батареи",
                         temperature,
                         {Node{kind_alarm, "Перегрев", {}, {}}}}}},
              Node{kind_measure, "Напряжение", voltage, {}},
              Node{kind_trap, "Сбой питания", {}, {}}}},
        Node{kind_device,
             "Коммутатор ядра",
             {},
             {Node{kind_measure, "Загрузка", load, {}}, Node{kind_trap, "linkDown", {}, {}}}},
        Node{kind_device, "ёлка сервер", {}, {Node{kind_group_item, "Пустая группа", {}, {}}}},
    };
    return root;
}

// Adds the names of the visible items below n but descends into hidden ones as well, so a visible
// child of a hidden parent would still be counted.
void collectShown(const Node& n, std::set<std::string>& out) {
    for (const Node& c : n.children) {
        if (!c.hidden)
            out.insert(c.name);
        collectShown(c, out);
    }
}

// All eleven names, since a fresh fixture has nothing hidden.
std::set<std::string> allNames() {
    std::set<std::string> names;
    collectShown(fixture(), names);
    return names;
}

// Filtering writes hidden flags into root, so each call needs a tree it may change.
std::set<std::string> shownAfter(Node& root, const DeviceTreeFilter& filter) {
    NodeAccess access;
    ov::gui::FilterItems(filter, &root, access);
    std::set<std::string> shown;
    collectShown(root, shown);
    return shown;
}

// One table row: the filter's four settings and the names expected to stay visible.
struct Case {
    const char* what;
    bool type_on;
    std::optional<int32_t> type;
    bool name_on;
    const char* text;
    std::set<std::string> shown;  // empty set with all == true means every item
    bool all;
};

TEST(DeviceTreeFilter, ShowsWhatMatchesAndTheAncestorsOfWhatMatches) {
    // The empty-text case keeps nine of the eleven names: the alarm and the empty group go, while
    // the batteries group stays only as its measure's ancestor.
    const std::vector<Case> cases = {
        {"both filters off", false, {}, false, "", {}, true},
        {"both off ignores a stale text and type", false, voltage, false, "zzz", {}, true},
        {"lower-case Latin finds upper-case name", false, {}, true, "ups", {"UPS 1"}, false},
        {"name filter on a measure keeps its group and device",
         false,
         {},
         true,
         "темп",
         {"UPS 1", "Батареи", "Температура батареи"},
         false},
        {"Cyrillic upper-case text finds lower-case name",
         false,
         {},
         true,
         "ЯДРА",
         {"Коммутатор ядра"},
         false},
        {"ё folds to Ё", false, {}, true, "ЁЛКА", {"ёлка сервер"}, false},
        {"a trap matches the name",
         false,
         {},
         true,
         "LINK",
         {"Коммутатор ядра", "linkDown"},
         false},
        {"groups and checks never match by name", false, {}, true, "перегрев", {}, false},
        {"type alone: only measures of the type and their ancestors",
         true,
         temperature,
         false,
         "",
         {"UPS 1", "Батареи", "Температура батареи"},
         false},
        {"type with a device name: devices never match alone",
         true,
         temperature,
         true,
         "коммутатор",
         {},
         false},
        {"type and name on the same measure",
         true,
         load,
         true,
         "загр",
         {"Коммутатор ядра", "Загрузка"},
         false},
        {"type on without a chosen type hides everything", true, {}, false, "", {}, false},
        {"empty text with the name filter on keeps every device, measure and trap",
         false,
         {},
         true,
         "",
         {"UPS 1", "Батареи", "Температура батареи", "Напряжение", "Сбой питания",
          "Коммутатор ядра", "Загрузка", "linkDown", "ёлка сервер"},
         false},
    };
    // Each case builds a fresh fixture because shownAfter leaves hidden flags behind; SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceTreeFilter filter;
        filter.type_on = c.type_on;
        filter.measure_type_id = c.type;
        filter.name_on = c.name_on;
        filter.setNameText(c.text);
        Node root = fixture();
        EXPECT_EQ(shownAfter(root, filter), c.all ? allNames() : c.shown);
    }
}

TEST(DeviceTreeFilter, WideningTheFilterBringsHiddenItemsBack) {
    Node root = fixture();
    DeviceTreeFilter filter;
    filter.name_on = true;
    filter.setNameText("ups");
    EXPECT_EQ(shownAfter(root, filter), (std::set<std::string>{"UPS 1"}));
    // The same tree is filtered again, so the hidden flags set earlier must be cleared, not only
    // set.
    filter.name_on = false;
    EXPECT_EQ(shownAfter(root, filter), allNames());
}

TEST(DeviceTreeFilter, UpperCasingFollowsCodePage1251AndCutsAt255Bytes) {
    // Cyrillic is one byte per letter in the code page, so the cut counts letters, not UTF-8.
    EXPECT_EQ(ov::gui::filterUpperCp1251("aбвёўіїґ z"), ov::gui::filterUpperCp1251("AБВЁЎІЇҐ Z"));
    // 300 letters of я take 600 bytes of UTF-8 but 300 in the code page, so upper-casing must cut
    // it down to filter_text_max.
    std::string long_name;
    for (int i = 0; i < 300; ++i)
        long_name += "я";
    EXPECT_EQ(ov::gui::filterUpperCp1251(long_name).size(), ov::gui::filter_text_max);
    // A match that starts past the first 255 bytes is not seen, as the stored name is cut.
    DeviceTreeFilter filter;
    filter.name_on = true;
    filter.setNameText("хвост");
    // The 300-letter prefix puts the match past the cut, so it is missed; placed at the front, the
    // same word is found.
    EXPECT_FALSE(ov::gui::ItemMatchesFilter(filter, {kind_device, long_name + "хвост", {}}));
    EXPECT_TRUE(ov::gui::ItemMatchesFilter(filter, {kind_device, "хвост" + long_name, {}}));
}

}  // namespace
