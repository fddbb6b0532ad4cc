#include "device_tree_filter.h"

#include "model/config_items.h"
#include "platform/cp1251.h"

#include <array>

namespace ov::gui {
namespace {

// Code page 1251's upper-case of every byte: ASCII and the main Cyrillic block by a fixed
// offset, the letters of the other Cyrillic alphabets one by one.
constexpr std::array<unsigned char, 256> makeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    for (int c = 0x61; c <= 0x7A; ++c)
        table[static_cast<size_t>(c)] = static_cast<unsigned char>(c - 0x20);
    for (int c = 0xE0; c <= 0xFF; ++c)
        table[static_cast<size_t>(c)] = static_cast<unsigned char>(c - 0x20);
    constexpr std::array<std::array<unsigned char, 2>, 15> extras{{
        {0x83, 0x81},  // ѓ Ѓ
        {0x90, 0x80},  // ђ Ђ
        {0x9A, 0x8A},  // љ Љ
        {0x9C, 0x8C},  // њ Њ
        {0x9D, 0x8D},  // ќ Ќ
        {0x9E, 0x8E},  // ћ Ћ
        {0x9F, 0x8F},  // џ Џ
        {0xA2, 0xA1},  // ў Ў
        {0xB3, 0xB2},  // і І
        {0xB4, 0xA5},  // ґ Ґ
        {0xB8, 0xA8},  // ё Ё
        {0xBA, 0xAA},  // є Є
        {0xBC, 0xA3},  // ј Ј
        {0xBE, 0xBD},  // ѕ Ѕ
        {0xBF, 0xAF},  // ї Ї
    }};
    for (const auto& pair : extras)
        table[pair[0]] = pair[1];
    return table;
}

constexpr std::array<unsigned char, 256> upper_table = makeUpperTable();

}  // namespace

std::string filterUpperCp1251(std::string_view utf8) {
    std::string text = platform::utf8_to_cp1251(utf8);
    if (text.size() > filter_text_max)
        text.resize(filter_text_max);
    for (char& c : text)
        c = static_cast<char>(upper_table[static_cast<unsigned char>(c)]);
    return text;
}

bool ItemMatchesFilter(const DeviceTreeFilter& filter, const FilterSubject& item) {
    if (!filter.type_on && !filter.name_on)
        return true;
    if (item.kind != kind_device && item.kind != kind_measure && item.kind != kind_trap)
        return false;
    if (filter.type_on) {
        if (item.kind != kind_measure || !filter.measure_type_id || !item.measure_type_id ||
            *item.measure_type_id != *filter.measure_type_id)
            return false;
    }
    if (filter.name_on)
        return filterUpperCp1251(item.name).find(filter.pattern) != std::string::npos;
    return true;
}

}  // namespace ov::gui
