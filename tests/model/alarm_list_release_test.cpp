// The release part of a listed alarm, at its byte offsets.
#include "model/alarm_list_release.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace {

// Assembles four bytes from offset as a little-endian word and reinterprets it as signed, so bytes
// FF FF FF FF read back as -1 on any host byte order.
int32_t int32_at(const qlm_snmp_alarm_list_record& r, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t{r.bytes()[offset + i]} << (8 * i);
    return static_cast<int32_t>(v);
}

// The same little-endian assembly over eight bytes.
int64_t int64_at(const qlm_snmp_alarm_list_record& r, size_t offset) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= uint64_t{r.bytes()[offset + i]} << (8 * i);
    return static_cast<int64_t>(v);
}

// Reinterprets the 8 little-endian bytes as an IEEE double, matching how the record's doubles are
// laid out.
double double_at(const qlm_snmp_alarm_list_record& r, size_t offset) {
    return std::bit_cast<double>(int64_at(r, offset));
}

// Text fields are 256 bytes wide; strnlen stops there, so an unterminated field yields at most 256
// bytes instead of reading into the next one.
std::string text_at(const qlm_snmp_alarm_list_record& r, size_t offset) {
    const auto* p = reinterpret_cast<const char*>(r.bytes().data() + offset);
    return std::string(p, strnlen(p, 256));
}

// Arguments map to offsets in order: 1710074096 to 0, the ids to 16, 20 and 24, the comparer 2 to
// 28, and the three texts to 56, 312 and 568. The 2 after the texts lands at 1112 and the release
// time 1710075600 at 8, beside the raise time, not in the release block. Words 44, 828, 844 and
// 1116 are filled by no argument and must stay zero.
TEST(AlarmListRelease, BothPartsAtTheirOffsetsAndTheUnsetWordsZero) {
    qlm_snmp_alarm_list_record r;
    fill_alarm_list_record_released(r, 1710074096, 163, 5, 12, 2, 40.5, 3, 41.25, "Сервер",
                                    "Температура", "Перегрев", 2, 1710075600, 5, 38.0, 4, 37.5,
                                    "Норма");
    EXPECT_EQ(int64_at(r, 0), 1710074096);
    EXPECT_EQ(int64_at(r, 8), 1710075600);
    EXPECT_EQ(int32_at(r, 16), 163);
    EXPECT_EQ(int32_at(r, 20), 5);
    EXPECT_EQ(int32_at(r, 24), 12);
    EXPECT_EQ(int32_at(r, 28), 2);
    EXPECT_EQ(double_at(r, 32), 40.5);
    EXPECT_EQ(int32_at(r, 40), 3);
    EXPECT_EQ(double_at(r, 48), 41.25);
    EXPECT_EQ(text_at(r, 56), "Сервер");
    EXPECT_EQ(text_at(r, 312), "Температура");
    EXPECT_EQ(text_at(r, 568), "Перегрев");
    EXPECT_EQ(int32_at(r, 824), 5);
    EXPECT_EQ(double_at(r, 832), 38.0);
    EXPECT_EQ(int32_at(r, 840), 4);
    EXPECT_EQ(double_at(r, 848), 37.5);
    EXPECT_EQ(text_at(r, 856), "Норма");
    EXPECT_EQ(int32_at(r, 1112), 2);
    for (size_t unset : {44u, 828u, 844u, 1116u})
        EXPECT_EQ(int32_at(r, unset), 0) << unset;
}

TEST(AlarmListRelease, TheReleaseNameIsCutAtACharacterBoundary) {
    // 200 two-byte letters: 255 bytes would split one, so 127 letters (254 bytes) stay.
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "Ж";
    qlm_snmp_alarm_list_record r;
    // Zeros and -1 elsewhere leave only the release name under test.
    fill_alarm_list_record_released(r, 1, 1, 1, 1, 0, 0, -1, 0, "", "", "", 2, 2, 0, 0, -1, 0,
                                    name);
    EXPECT_EQ(text_at(r, 856).size(), 254u);
    EXPECT_EQ(text_at(r, 856), name.substr(0, 254));
    // Both the byte right after the cut and the field's last byte are zero, so no part of the
    // split letter is written.
    EXPECT_EQ(r.bytes()[856 + 254], 0);
    EXPECT_EQ(r.bytes()[856 + 255], 0);
}

}  // namespace
