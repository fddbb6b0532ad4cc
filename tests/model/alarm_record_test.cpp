/*
 * Tests the 1120-byte list record that stores a raised alarm (field offsets, caption cutting and
 * the unknown record) and the reference-counted alarm record built from a check or a trap. Records
 * come from for_check, for_trap or create. alarm_list_record_of turns them into list records,
 * release closes them once, and AlarmRecordPtr shares them with a count that must stay exact
 * across threads. A fixture config supplies the sources: a float measure type, an alarm profile, a
 * control value with raise and release thresholds, a device, a measure with one check, and a trap.
 */
#include "model/alarm_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "model/config.h"
#include "model/measure_types.h"

namespace {

// Assembles size bytes from offset as a little-endian unsigned value, reading the stored layout
// independently of the record's getters.
uint64_t le_at(const qlm_snmp_alarm_list_record::Bytes& bytes, size_t offset, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= uint64_t{bytes[offset + i]} << (8 * i);
    return v;
}

// Encodes a threshold the way a control value holds it: the double's bit pattern as 8
// little-endian bytes, so 30.0 (0x403E000000000000) becomes seven zero bytes followed by 0x3E and
// 0x40.
std::vector<uint8_t> threshold(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    std::vector<uint8_t> block(8);
    for (size_t i = 0; i < 8; ++i)
        block[i] = static_cast<uint8_t>(bits >> (8 * i));
    return block;
}

// Every field at its offset, in its little-endian form, and nothing else written.
TEST(AlarmListRecord, FieldsSitAtTheirOffsets) {
    qlm_snmp_alarm_list_record record;
    // Each field gets a distinct byte pattern so a swapped or shifted field shows up; fill does
    // not set offset 8, which is why it reads zero, and the set_release_* calls land from 824 on.
    fill_alarm_list_record(0x0102030405060708, 0x11121314, 0x21222324, 0x31323334, 5, 2.5,
                           0x41424344, -7.25, "dev", "meas", "alarm", alarm_type_check, record);
    record.set_release_comparer(3);
    record.set_release_border_value(1.5);
    record.set_release_alarm_id(0x51525354);
    record.set_release_value(4.0);
    record.set_release_alarm_name("back");
    const auto& b = record.bytes();

    EXPECT_EQ(le_at(b, 0, 8), 0x0102030405060708u);
    EXPECT_EQ(le_at(b, 8, 8), 0u);
    EXPECT_EQ(le_at(b, 16, 4), 0x11121314u);
    EXPECT_EQ(le_at(b, 20, 4), 0x21222324u);
    EXPECT_EQ(le_at(b, 24, 4), 0x31323334u);
    EXPECT_EQ(le_at(b, 28, 4), 5u);
    EXPECT_EQ(le_at(b, 32, 8), std::bit_cast<uint64_t>(2.5));
    EXPECT_EQ(le_at(b, 40, 4), 0x41424344u);
    EXPECT_EQ(le_at(b, 44, 4), 0u);
    EXPECT_EQ(le_at(b, 48, 8), std::bit_cast<uint64_t>(-7.25));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[56])), "dev");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[312])), "meas");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[568])), "alarm");
    EXPECT_EQ(le_at(b, 824, 4), 3u);
    EXPECT_EQ(le_at(b, 828, 4), 0u);
    EXPECT_EQ(le_at(b, 832, 8), std::bit_cast<uint64_t>(1.5));
    EXPECT_EQ(le_at(b, 840, 4), 0x51525354u);
    EXPECT_EQ(le_at(b, 844, 4), 0u);
    EXPECT_EQ(le_at(b, 848, 8), std::bit_cast<uint64_t>(4.0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[856])), "back");
    EXPECT_EQ(le_at(b, 1112, 4), 2u);
    EXPECT_EQ(le_at(b, 1116, 4), 0u);
    // The record is exactly 1120 bytes, ending with the zero word at 1116.
    EXPECT_EQ(b.size(), 1120u);

    // Past each text, its field is zero to the end.
    const std::pair<size_t, size_t> texts[] = {{56, 3}, {312, 4}, {568, 5}, {856, 4}};
    // Each text field is 256 bytes, and every byte after the text up to the field's end must be
    // zero; for example, "dev" at 56 leaves 59 through 311 zero.
    for (const auto& [start, length] : texts) {
        for (size_t i = start + length; i < start + 256; ++i)
            ASSERT_EQ(b[i], 0) << "byte " << i;
    }
}

// fill_alarm_list_record rewrites the raise part and resets the release time at 8 but keeps the
// release comparer and value set beforehand, so the release fields may be set before the fill.
TEST(AlarmListRecord, FillLeavesTheReleasePartAndUnsetWords) {
    qlm_snmp_alarm_list_record record;
    record.set_release_comparer(4);
    record.set_release_value(9.0);
    record.set_release_time(77);
    fill_alarm_list_record(1, 2, 3, 4, 0, 0.0, -1, 0.0, "", "", "", alarm_type_trap, record);
    EXPECT_EQ(record.release_time(), 0);  // the raise part's release time is reset
    EXPECT_EQ(record.release_comparer(), 4);
    EXPECT_EQ(record.release_value(), 9.0);
    EXPECT_EQ(record.alarm_type(), alarm_type_trap);
}

// unknown() holds -1 for every id, missing_value for both numbers, "Unknow" for the three captions
// and zero throughout the release region 824 to 1111.
TEST(AlarmListRecord, UnknownRecord) {
    const auto record = qlm_snmp_alarm_list_record::unknown();
    EXPECT_EQ(record.raise_time(), 0);
    EXPECT_EQ(record.release_time(), 0);
    EXPECT_EQ(record.device_id(), -1);
    EXPECT_EQ(record.measure_id(), -1);
    EXPECT_EQ(record.check_id(), -1);
    EXPECT_EQ(record.comparer(), 0);
    EXPECT_EQ(record.border_value(), missing_value);
    EXPECT_EQ(record.alarm_id(), -1);
    EXPECT_EQ(record.value(), missing_value);
    EXPECT_EQ(record.device_caption(), "Unknow");
    EXPECT_EQ(record.measure_caption(), "Unknow");
    EXPECT_EQ(record.alarm_name(), "Unknow");
    EXPECT_EQ(record.alarm_type(), 0);
    for (size_t i = 824; i < 1112; ++i)
        ASSERT_EQ(record.bytes()[i], 0) << "byte " << i;
}

// expected_bytes is the stored byte length after cutting, not a count of characters.
struct CaptionCase {
    std::string text;
    size_t expected_bytes;
};

class CaptionCut : public ::testing::TestWithParam<CaptionCase> {};

// 255 bytes of text at most, never half a character, always a terminator.
TEST_P(CaptionCut, CutsAtACharacterBoundary) {
    const CaptionCase& c = GetParam();
    qlm_snmp_alarm_list_record record;
    record.set_device_caption(c.text);
    EXPECT_EQ(record.device_caption().size(), c.expected_bytes);
    EXPECT_EQ(record.device_caption(), c.text.substr(0, c.expected_bytes));
    // Byte 255 of the field is the terminator slot and stays zero even when 300 bytes were
    // offered.
    EXPECT_EQ(record.bytes()[56 + 255], 0);
    // An empty measure caption at 312 shows the cut did not spill into the next field.
    EXPECT_EQ(record.measure_caption(), "");  // the next field is untouched
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaptionCut,
    ::testing::Values(CaptionCase{"", 0}, CaptionCase{std::string(255, 'a'), 255},
                      CaptionCase{std::string(300, 'a'), 255},
                      // 127 two-byte letters are 254 bytes; the 128th would end at 256.
                      CaptionCase{[] {
                                      // 140 letters of two bytes each make 280 bytes, past the
                                      // limit, so the cut falls back to 254.
                                      std::string s;
                                      for (int i = 0; i < 140; ++i)
                                          s += "Ж";
                                      return s;
                                  }(),
                                  254},
                      // 254 ASCII bytes, then a three-byte character that does not fit.
                      CaptionCase{std::string(254, 'b') + "€", 254},
                      // A NUL ends the text as every reader of the record sees it.
                      CaptionCase{std::string("ab\0cd", 5), 2}));

// --- The alarm record ------------------------------------------------------------------

class AlarmRecordTest : public ::testing::Test {
  protected:
    // Builds the sources: raise above 30.0, release below 25.0, profile 50 linked to the control
    // value, device 100 with measure 101, check 102 and trap 103; the fixture's raw pointers refer
    // to objects whose unique_ptrs were handed to config or device.
    void SetUp() override {
        type = config.add_measure_type(
            std::make_unique<qlm_snmp_measure_type_float>(1, "Температура", 0, "°C"));
        profile = config.add_alarm(std::make_unique<qlm_snmp_alarm>(50, "Дежурный", 0));
        control = config.add_control_value(
            std::make_unique<qlm_snmp_control_value>(60, "Перегрев", 0, type));
        control->set_comparer(comparer_greater);
        control->set_release_comparer(comparer_less);
        control->alarm_value() = threshold(30.0);
        control->release_value() = threshold(25.0);
        control->set_alarm(profile);
        device = config.add_device(
            std::make_unique<qlm_snmp_device>(100, "Шкаф 1", 0, 60, "10.0.0.5", "public"));
        measure = device->add_measure(std::make_unique<qlm_snmp_measure>(
                                          101, "t", 0, nullptr, snmp_oid{1, 3, 6}, 1.0, type, 0.0),
                                      config);
        check = measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
            102, "Перегрев t", 0, measure, control));
        auto owned_trap =
            std::make_unique<qlm_snmp_trap>(103, "Дверь", 0, nullptr, snmp_oid{1, 3, 6, 9});
        // The raw pointer is taken before the move, because owned_trap is empty afterwards.
        trap = owned_trap.get();
        device->append_trap_item(std::move(owned_trap));
    }

    qlm_snmp_config config;
    qlm_snmp_measure_type* type = nullptr;
    qlm_snmp_alarm* profile = nullptr;
    qlm_snmp_control_value* control = nullptr;
    qlm_snmp_device* device = nullptr;
    qlm_snmp_measure* measure = nullptr;
    qlm_snmp_measure_control_value* check = nullptr;
    qlm_snmp_trap* trap = nullptr;
};

// A receiver may keep a record after the configuration that raised it is gone: the record
// holds copies, not pointers into it.
TEST_F(AlarmRecordTest, CheckAlarmCarriesCopiesThatOutliveTheConfiguration) {
    // The inner config is destroyed when the block ends, so every field checked after it must come
    // from copies held by the record.
    AlarmRecordPtr record;
    {
        auto owned = std::make_unique<qlm_snmp_config>();
        qlm_snmp_config& c = *owned;
        auto* t = c.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(1, "T", 0, ""));
        auto* cv = c.add_control_value(std::make_unique<qlm_snmp_control_value>(60, "CV", 0, t));
        cv->alarm_value() = threshold(30.0);
        cv->release_value() = threshold(25.0);
        cv->set_comparer(comparer_greater_or_equal);
        cv->set_release_comparer(comparer_less_or_equal);
        auto* d = c.add_device(std::make_unique<qlm_snmp_device>(7, "Dev", 0, 60, "h", "p"));
        auto* m = d->add_measure(
            std::make_unique<qlm_snmp_measure>(8, "M", 0, nullptr, snmp_oid{1}, 1.0, t, 0.0), c);
        auto* k =
            m->append_check(std::make_unique<qlm_snmp_measure_control_value>(9, "K", 0, m, cv));
        // Raise time 1234 and value 31.5 come from the call, while the thresholds 30.0 and 25.0
        // are decoded from the control value's 8-byte blocks.
        record = qlm_snmp_alarm_record::for_check(*d, *k, 1234, 31.5);
    }
    const AlarmOrigin& o = record->origin();
    EXPECT_EQ(o.device_id, 7);
    EXPECT_EQ(o.device_name, "Dev");
    EXPECT_EQ(o.device_address, "h");
    EXPECT_EQ(o.source_id, 9);
    EXPECT_EQ(o.source_kind, kind_measure_control_value);
    EXPECT_EQ(o.measure_id, 8);
    EXPECT_EQ(o.measure_name, "M");
    EXPECT_EQ(o.control_value_id, 60);
    EXPECT_EQ(o.comparer, comparer_greater_or_equal);
    EXPECT_EQ(o.border_value, 30.0);
    EXPECT_EQ(o.release_comparer, comparer_less_or_equal);
    EXPECT_EQ(o.release_border_value, 25.0);
    // No profile was set on this control value, so alarm_id is -1.
    EXPECT_EQ(o.alarm_id, -1);
    // The record's name is the check's name, not the control value's.
    EXPECT_EQ(record->name(), "K");
    EXPECT_EQ(record->type(), alarm_type_check);
    EXPECT_EQ(record->raise_time(), 1234);
    EXPECT_EQ(record->raise_value(), 31.5);
    EXPECT_EQ(record->hold_seconds(), 0);
    EXPECT_EQ(record->written(), 0);
    EXPECT_EQ(record->release_time(), 0);
}

TEST_F(AlarmRecordTest, ListRecordOfACheckAlarm) {
    // Through the list record, the ids come out as 100, 101 and 102, the comparer and the 30.0
    // border come from the control value, and id 50 and the alarm name come from the profile.
    const AlarmRecordPtr record = qlm_snmp_alarm_record::for_check(*device, *check, 500, 31.0);
    const qlm_snmp_alarm_list_record list = alarm_list_record_of(*record);
    EXPECT_EQ(list.raise_time(), 500);
    EXPECT_EQ(list.release_time(), 0);
    EXPECT_EQ(list.device_id(), 100);
    EXPECT_EQ(list.measure_id(), 101);
    EXPECT_EQ(list.check_id(), 102);
    EXPECT_EQ(list.comparer(), comparer_greater);
    EXPECT_EQ(list.border_value(), 30.0);
    EXPECT_EQ(list.alarm_id(), 50);
    EXPECT_EQ(list.value(), 31.0);
    EXPECT_EQ(list.device_caption(), "Шкаф 1");
    EXPECT_EQ(list.measure_caption(), "t");
    EXPECT_EQ(list.alarm_name(), "Дежурный");
    EXPECT_EQ(list.alarm_type(), alarm_type_check);
    // The engine leaves the release part unset, even for a released record.
    record->release(600, 20.0);
    const qlm_snmp_alarm_list_record released = alarm_list_record_of(*record);
    EXPECT_EQ(released.release_time(), 0);
    EXPECT_EQ(released.release_value(), 0.0);
}

// Without a profile the list record falls back to id -1 and the "Unknow" name, while the other
// fields stay filled.
TEST_F(AlarmRecordTest, ListRecordWithoutProfileSaysUnknow) {
    control->set_alarm(nullptr);
    const AlarmRecordPtr record = qlm_snmp_alarm_record::for_check(*device, *check, 500, 31.0);
    const qlm_snmp_alarm_list_record list = alarm_list_record_of(*record);
    EXPECT_EQ(list.alarm_id(), -1);
    EXPECT_EQ(list.alarm_name(), "Unknow");
}

// A trap has no measure or check, so its id 103 fills both slots, comparer, border and value are
// zero, and the record's own name, set after creation, replaces the measure caption.
TEST_F(AlarmRecordTest, ListRecordOfATrapAlarmUsesTheTrapAndTheRecordsText) {
    trap->set_alarm(profile);
    const AlarmRecordPtr record = qlm_snmp_alarm_record::for_trap(*device, *trap, 700);
    record->set_name("Дверь 1.3.6.1.4.1.9.2.1 открыта");
    const qlm_snmp_alarm_list_record list = alarm_list_record_of(*record);
    EXPECT_EQ(list.device_id(), 100);
    EXPECT_EQ(list.measure_id(), 103);
    EXPECT_EQ(list.check_id(), 103);
    EXPECT_EQ(list.comparer(), 0);
    EXPECT_EQ(list.border_value(), 0.0);
    EXPECT_EQ(list.alarm_id(), 50);
    EXPECT_EQ(list.alarm_name(), "Дежурный");
    EXPECT_EQ(list.value(), 0.0);
    EXPECT_EQ(list.measure_caption(), "Дверь 1.3.6.1.4.1.9.2.1 открыта");
    EXPECT_EQ(list.alarm_type(), alarm_type_trap);
}

// A record from create() has no device or source, so alarm_list_record_of yields exactly the
// unknown() bytes even though type and raise time were set.
TEST_F(AlarmRecordTest, RecordWithoutSourceGivesTheUnknownRecord) {
    const AlarmRecordPtr record = qlm_snmp_alarm_record::create();
    record->set_type(alarm_type_check);
    record->set_raise_time(99);
    EXPECT_EQ(alarm_list_record_of(*record), qlm_snmp_alarm_list_record::unknown());
}

// release returns true only on its first call, when it stores time and value and resets written to
// 0; a later call returns false and leaves written, time and value as they were.
TEST_F(AlarmRecordTest, OnlyTheFirstReleaseCountsAndClearsTheWrittenFlag) {
    const AlarmRecordPtr record = qlm_snmp_alarm_record::for_check(*device, *check, 500, 31.0);
    record->set_written(1);
    EXPECT_TRUE(record->release(600, 20.0));
    EXPECT_EQ(record->written(), 0);
    EXPECT_EQ(record->release_time(), 600);
    EXPECT_EQ(record->release_value(), 20.0);
    record->set_written(1);
    EXPECT_FALSE(record->release(700, 10.0));
    EXPECT_EQ(record->written(), 1);
    EXPECT_EQ(record->release_time(), 600);
}

// The engine, the writer and the dispatcher each hold the record; the last one frees it.
TEST_F(AlarmRecordTest, SharedByReferenceCount) {
    // for_check starts the count at 1; hold adds one for the raw pointer and the copy adds
    // another, giving 3, and reset and assignment of an empty pointer each drop one.
    AlarmRecordPtr engine = qlm_snmp_alarm_record::for_check(*device, *check, 1, 31.0);
    EXPECT_EQ(engine->reference_count(), 1);
    AlarmRecordPtr writer = AlarmRecordPtr::hold(engine.get());
    AlarmRecordPtr dispatcher = writer;
    EXPECT_EQ(engine->reference_count(), 3);
    engine.reset();
    writer = AlarmRecordPtr();
    EXPECT_EQ(dispatcher->reference_count(), 1);
    // The last holder still reads valid data after the other two let go.
    EXPECT_EQ(dispatcher->name(), "Перегрев t");

    // Many threads taking and dropping references leave the count exact.
    std::vector<std::thread> threads;
    // Four threads make 40000 short-lived copies; the count returns to 1 only if every increment
    // and decrement is applied without loss.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&dispatcher] {
            for (int i = 0; i < 10000; ++i)
                AlarmRecordPtr copy = dispatcher;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(dispatcher->reference_count(), 1);
}

}  // namespace
