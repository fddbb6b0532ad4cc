// Access entries: which SID texts are kept, the measures an entry lists and the lookup of
// an entry by SID.
#include <gtest/gtest.h>

#include "config_fixtures.h"
#include "model/config.h"

namespace {

// Returns the device's i-th item as a qlm_snmp_measure; dynamic_cast yields nullptr when that item
// is of another type, so the entry would then be handed a null measure.
qlm_snmp_measure* measure_at(const qlm_snmp_device_common& device, int i) {
    return dynamic_cast<qlm_snmp_measure*>(device.measure_at(i));
}

// One parameter row: the text passed to set_sid and the text sid() must return afterwards, which
// for accepted input is the canonical form with leading zeros of a sub-authority dropped ("007"
// becomes "7").
struct SidCase {
    const char* text;
    const char* stored;  // "" when refused
};

class AccessEntrySid : public ::testing::TestWithParam<SidCase> {};

// Acceptance is inferred from the expected text: a row with a stored text demands set_sid return
// 1, sid() equal it and has_sid() be true, while a refused row demands 0, an unchanged sid() and
// has_sid() false.
TEST_P(AccessEntrySid, OnlyWellFormedSidsAreKept) {
    qlm_snmp_access_entry entry;
    const bool ok = *GetParam().stored != 0;
    EXPECT_EQ(entry.set_sid(GetParam().text), ok ? 1 : 0);
    EXPECT_EQ(entry.sid(), GetParam().stored);
    EXPECT_EQ(entry.has_sid(), ok);
}

// Accepted rows include a bare authority ("S-1-5"), a 4294967295 sub-authority and fifteen
// sub-authorities. Refused rows include sixteen sub-authorities, a sub-authority of 4294967296
// (one past 32 bits) and an authority of 281474976710656 (one past 48 bits). Also refused are a
// lowercase prefix, revision 2, empty parts, a sign, a dot and a trailing space.
INSTANTIATE_TEST_SUITE_P(
    Texts, AccessEntrySid,
    ::testing::Values(SidCase{"S-1-22-1-1000", "S-1-22-1-1000"},
                      SidCase{"S-1-22-2-0", "S-1-22-2-0"}, SidCase{"S-1-1-0", "S-1-1-0"},
                      SidCase{"S-1-5-11", "S-1-5-11"}, SidCase{"S-1-5", "S-1-5"},
                      SidCase{"S-1-22-1-007", "S-1-22-1-7"},
                      SidCase{"S-1-5-21-4294967295-1-2-3-4-5-6-7-8-9-10-11-12-13",
                              "S-1-5-21-4294967295-1-2-3-4-5-6-7-8-9-10-11-12-13"},
                      SidCase{"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", ""},  // 16 subs
                      SidCase{"S-1-22-1-4294967296", ""}, SidCase{"S-1-281474976710656", ""},
                      SidCase{"S-1-", ""}, SidCase{"S-1", ""}, SidCase{"S-2-5-11", ""},
                      SidCase{"s-1-5-11", ""}, SidCase{"S-1-5-", ""}, SidCase{"S-1--5", ""},
                      SidCase{"S-1-5.1", ""}, SidCase{"S-1-+5", ""}, SidCase{"S-1-5-11 ", ""},
                      SidCase{"", ""}));

// The standard measure types plus a switch type give the device measures at indexes 2 and 8, which
// feed an entry's measure list and the config's lookups.
TEST(AccessEntry, MeasuresAndLookupBySid) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    auto* device =
        config.add_device(std::make_unique<qlm_snmp_device>(config.new_id(), "D", 0, 60, "a", "c"));
    device->set_device_type(add_switch_type(config), config);
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    // A freshly built entry starts with admin() equal to 1.
    EXPECT_EQ(entry->admin(), 1);
    // Stored as "S-1-22-1-42", which is why the lookups below with "42" and "042" both find it.
    entry->set_sid("S-1-22-1-0042");
    entry->add_measure(measure_at(*device, 2));
    entry->add_measure(measure_at(*device, 8));
    // Measures keep insertion order, so the second one added sits at index 1; an unknown id gives
    // -1, and index 2 with only two measures gives nullptr.
    EXPECT_EQ(entry->index_of_measure(device->measure_at(8)->id()), 1);
    EXPECT_EQ(entry->index_of_measure(-1), -1);
    EXPECT_EQ(entry->measure_at(2), nullptr);
    const qlm_snmp_access_entry* raw = entry.get();
    // The SID-less entry is added first so the SID entry lands at index 1 and the lookup must pass
    // over an entry whose has_sid() is false.
    config.add_access_entry(std::make_unique<qlm_snmp_access_entry>());  // no SID
    config.add_access_entry(std::move(entry));
    // The lookup normalizes its argument like set_sid, so differing leading zeros still match,
    // while another number or an empty text gives -1.
    EXPECT_EQ(config.find_access_entry_by_sid("S-1-22-1-42"), 1);
    EXPECT_EQ(config.find_access_entry_by_sid("S-1-22-1-042"), 1);
    EXPECT_EQ(config.find_access_entry_by_sid("S-1-22-1-43"), -1);
    EXPECT_EQ(config.find_access_entry_by_sid(""), -1);
    // The pointer taken before the move still finds the entry at index 1, while a separate default
    // entry that was never added gives -1.
    EXPECT_EQ(config.index_of_access_entry(raw), 1);
    qlm_snmp_access_entry stranger;
    EXPECT_EQ(config.index_of_access_entry(&stranger), -1);
}

}  // namespace
