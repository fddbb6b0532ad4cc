// Measure types: value conversions per type, the counter record across wraps and resets,
// comparisons, stored value forms and check evaluation.
#include "model/measure_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>

#include "blob_builder.h"
#include "model/config.h"

namespace {

constexpr int64_t two32 = int64_t{1} << 32;
constexpr int64_t two53 = int64_t{1} << 53;

// Builds one type of each listed kind with fixed ids and names. A kind not listed gives nullptr,
// so the tests pass only the seven kinds handled here.
std::unique_ptr<qlm_snmp_measure_type> make_type(int32_t kind) {
    switch (kind) {
        case kind_measure_type:
            return std::make_unique<qlm_snmp_measure_type>(1, "base", 0);
        case kind_measure_type_float:
            return std::make_unique<qlm_snmp_measure_type_float>(1, "float", 0, "C");
        case kind_measure_type_array: {
            auto type = std::make_unique<qlm_snmp_measure_type_array>(1, "array", 0);
            int32_t id = 2;
            // Names get ids 2 to 5 in order, but the conversion cases look names up by position
            // from 0. An index of 3 yields the fourth name and 1 yields the second, which a lookup
            // by id would not.
            for (const char* name : {"Открыто", "Закрыто", "Авария", "Три"}) {
                type->append_value_name(std::make_unique<qlm_snmp_named_object>(id++, name, 0));
            }
            return type;
        }
        case kind_measure_type_Counter:
            return std::make_unique<qlm_snmp_measure_type_Counter>(1, "counter", 0, "", 2, 3, 4);
        case kind_measure_type_CounterCalc:
            return std::make_unique<qlm_snmp_measure_type_CounterCalc>(1, "calc", 0, "");
        case kind_measure_type_CounterVolume:
            return std::make_unique<qlm_snmp_measure_type_CounterVolume>(1, "volume", 0, "");
        case kind_measure_type_CounterSpeed:
            return std::make_unique<qlm_snmp_measure_type_CounterSpeed>(1, "speed", 0, "");
        default:
            return nullptr;
    }
}

// Every measure gets id 10 and a default oid. Here m and a are the multiplier and adder applied
// when the kept SNMP value is converted, as the conversion cases show with 5 x 2 + 1 = 11.
std::unique_ptr<qlm_snmp_measure> make_measure(qlm_snmp_measure_type* type, double m = 1.0,
                                               double a = 0.0) {
    return std::make_unique<qlm_snmp_measure>(10, "m", 0, nullptr, snmp_oid{}, m, type, a);
}

// One row of the conversion table. The kept SNMP value and its scaling go in; the text, double,
// SNMP value and scaled value are what the type must report afterwards.
struct ConversionCase {
    const char* what;
    int32_t kind;
    snmp_value kept;
    double multiplier;
    double adder;
    const char* text;
    double as_double;
    snmp_value snmp;
    double scaled;
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, FromTheKeptValue) {
    const ConversionCase& c = GetParam();
    auto type = make_type(c.kind);
    auto measure = make_measure(type.get(), c.multiplier, c.adder);
    measure->set_kept_snmp_value(c.kept);
    // The conversion reads the value kept on the measure and stamps the result with the given
    // time, which value_time must then return.
    type->set_from_snmp(*measure, 1700000000);
    EXPECT_EQ(measure->value_time(), 1700000000);
    EXPECT_EQ(type->value_to_text(measure->value()), c.text);
    EXPECT_EQ(type->value_to_double(measure->value()), c.as_double);
    EXPECT_EQ(type->get_snmp_value(*measure), c.snmp);
    EXPECT_EQ(type->get_scaled_value(*measure), c.scaled);
    // The scaled SNMP form must carry the same number as get_scaled_value, always in double
    // syntax, including the missing_value that an overflow gives.
    const snmp_value scaled = type->get_scaled_snmp_value(*measure);
    EXPECT_EQ(scaled.syntax, snmp_syntax_double);
    EXPECT_EQ(scaled.dNumber, c.scaled);
}

// In the float rows, 5 x 2 + 1 gives 11, shown as "11.". Text that is not a number counts as 0, so
// "n/a" with adder 4 gives 4, and null with adder -3 gives -3. A float's scaled value is its
// stored value and is not scaled again. A counter stores the scaled reading truncated to an
// integer, and get_scaled_value scales that again: 3 x 0.5 = 1.5 stores 1, which scales to 0.5. In
// the array row, 4e9 x 1e6 saturates the index at the int32 maximum, past the four names, so its
// text is empty.
INSTANTIATE_TEST_SUITE_P(
    Types, Conversion,
    ::testing::Values(
        ConversionCase{"float_scaled_int", kind_measure_type_float, snmp_value::integer(5), 2, 1,
                       "11.", 11, snmp_value::integer(5), 11},
        ConversionCase{"float_number_text", kind_measure_type_float, snmp_value::octets("23.5"), 1,
                       0, "23.5", 23.5, snmp_value::octets("23.5"), 23.5},
        ConversionCase{"float_other_text", kind_measure_type_float, snmp_value::octets("n/a"), 1, 4,
                       "4.", 4, snmp_value::octets("n/a"), 4},
        ConversionCase{"float_null", kind_measure_type_float, snmp_value::null(), 1, -3, "-3.", -3,
                       snmp_value::null(), -3},
        ConversionCase{"base_has_no_text_or_value", kind_measure_type, snmp_value::integer(7), 1, 0,
                       "", missing_value, snmp_value::integer(7), 7},
        ConversionCase{"array_rounds_up_within_tolerance", kind_measure_type_array,
                       snmp_value::octets("2.9999999"), 1, 0, "Три", 3,
                       snmp_value::octets("2.9999999"), 3},
        ConversionCase{"array_rounds_toward_zero", kind_measure_type_array,
                       snmp_value::octets("-2.5"), 1, 0, "", -2, snmp_value::octets("-2.5"), -2},
        ConversionCase{"array_scaled", kind_measure_type_array, snmp_value::integer(3), 0.5, 0,
                       "Закрыто", 1, snmp_value::integer(3), 1},
        ConversionCase{"array_index_beyond_names", kind_measure_type_array,
                       snmp_value::unsigned32(SNMP_SYNTAX_GAUGE32, 4000000000u), 1e6, 0, "",
                       2147483647.0, snmp_value::unsigned32(SNMP_SYNTAX_GAUGE32, 4000000000u),
                       4e15},
        ConversionCase{"counter64_above_2_53_stays_exact", kind_measure_type_Counter,
                       snmp_value::counter64(uint64_t(two53 + 1)), 1, 0, "9007199254740993",
                       9007199254740992.0, snmp_value::counter64(uint64_t(two53 + 1)),
                       9007199254740992.0},
        ConversionCase{"counter_scaled_truncates", kind_measure_type_Counter,
                       snmp_value::unsigned32(SNMP_SYNTAX_CNTR32, 3), 0.5, 0, "1", 1,
                       snmp_value::counter64(uint64_t(1)), 0.5},
        ConversionCase{"counter_negative", kind_measure_type_Counter, snmp_value::integer(-7), 2.0,
                       0.5, "-13", -13, snmp_value::counter64(static_cast<uint64_t>(int64_t{-13})),
                       // CNTR64 of -13 reads back as 2^64 - 13, then x 2 + 0.5
                       18446744073709551603.0 * 2 + 0.5},
        ConversionCase{"counter_saturates", kind_measure_type_Counter,
                       snmp_value::unsigned32(SNMP_SYNTAX_CNTR32, 5), 1e300, 0,
                       "9223372036854775807", 9223372036854775807.0,
                       snmp_value::counter64(uint64_t(std::numeric_limits<int64_t>::max())),
                       missing_value}),  // the scaled value overflows
    [](const ::testing::TestParamInfo<ConversionCase>& param_info) {
        // The case name becomes the gtest test name, so each what must be unique and made of
        // letters, digits and underscores.
        return std::string(param_info.param.what);
    });

// Value, threshold and check state sizes per kind, in bytes. The calc record is 56 bytes, seven
// int64 fields. Only the volume type carries a 24-byte threshold and check state, the period
// record that le_period builds.
TEST(MeasureTypes, StorageThresholdAndCheckStateSizes) {
    struct Sizes {
        int32_t kind;
        size_t value, threshold, check_state;
    };
    for (const Sizes& s :
         {Sizes{kind_measure_type, 8, 8, 0}, Sizes{kind_measure_type_float, 8, 8, 0},
          Sizes{kind_measure_type_array, 4, 4, 0}, Sizes{kind_measure_type_Counter, 8, 8, 0},
          Sizes{kind_measure_type_CounterCalc, 56, 56, 0},
          Sizes{kind_measure_type_CounterVolume, 8, 24, 24},
          Sizes{kind_measure_type_CounterSpeed, 8, 8, 0}}) {
        SCOPED_TRACE(s.kind);
        auto type = make_type(s.kind);
        EXPECT_EQ(type->kind(), s.kind);
        EXPECT_EQ(type->value_size(), s.value);
        // A new value is all zero bytes of the type's value size.
        EXPECT_EQ(type->new_value(), std::vector<uint8_t>(s.value, 0));
        EXPECT_EQ(type->threshold_size(), s.threshold);
        EXPECT_EQ(type->new_threshold().size(), s.threshold);
        EXPECT_EQ(type->check_state_size(), s.check_state);
        EXPECT_EQ(type->new_check_state().size(), s.check_state);
    }
    // A new volume threshold and check state is the period record with unit code 2.
    qlm_snmp_measure_type_CounterVolume volume;
    EXPECT_EQ(volume.new_threshold(), le_period(2, 0, 0));
    EXPECT_EQ(volume.new_check_state(), le_period(2, 0, 0));
}

TEST(MeasureTypes, VolumeAndSpeedValues) {
    // Volume and speed measures store a double, and their SNMP form is a Counter64. A volume of
    // 3.0 is sent as 3, while a speed of 1.5 is sent as 15000, ten thousand times the stored
    // value.
    qlm_snmp_measure_type_CounterVolume volume;
    auto v = make_measure(&volume);
    v->value() = le_double(3.0);
    EXPECT_EQ(volume.get_snmp_value(*v), snmp_value::counter64(uint64_t(3)));
    EXPECT_EQ(volume.value_to_text(v->value()), "3.");
    EXPECT_EQ(volume.value_to_double(v->value()), 3.0);
    // A threshold block shows its amount.
    EXPECT_EQ(volume.value_to_text(le_period(2, 0, 750)), "750");
    EXPECT_EQ(volume.value_to_double(le_period(2, 0, 750)), 750.0);

    qlm_snmp_measure_type_CounterSpeed speed;
    auto s = make_measure(&speed);
    s->value() = le_double(1.5);
    EXPECT_EQ(speed.get_snmp_value(*s), snmp_value::counter64(uint64_t(15000)));
    EXPECT_EQ(speed.value_to_text(s->value()), "1.5");
    // A missing speed has no Counter64 form and is sent as SNMP null.
    s->value() = le_double(missing_value);
    EXPECT_EQ(speed.get_snmp_value(*s).syntax, SNMP_SYNTAX_NULL);
}

// A counter measure feeding a calc measure that feeds volume and speed measures.
class CounterChain : public ::testing::Test {
  protected:
    // Runs one poll through the chain in source order. Each set_from_source reads the value its
    // source has just received, so another order would use the previous poll's values.
    void poll(int64_t reading, int64_t time) {
        m_counter->set_kept_snmp_value(snmp_value::counter64(static_cast<uint64_t>(reading)));
        m_counter_type.set_from_snmp(*m_counter, time);
        m_calc_type.set_from_source(*m_calc, *m_counter);
        m_volume_type.set_from_source(*m_volume, *m_calc);
        m_speed_type.set_from_source(*m_speed, *m_calc);
    }
    // Decodes the calc measure's stored bytes back into the seven-field record.
    qlm_snmp_counter_calc_value record() const {
        return qlm_snmp_counter_calc_value::from_bytes(m_calc->value());
    }
    double volume() const { return m_volume_type.value_to_double(m_volume->value()); }
    double speed() const { return m_speed_type.value_to_double(m_speed->value()); }

    // The counter type's last three arguments equal the ids given to the calc, speed and volume
    // types below: 23, 24 and 25.
    qlm_snmp_measure_type_Counter m_counter_type{26, "Counter", 33, "", 23, 24, 25};
    qlm_snmp_measure_type_CounterCalc m_calc_type{23, "Calc", 33, ""};
    qlm_snmp_measure_type_CounterVolume m_volume_type{25, "Volume", 33, ""};
    qlm_snmp_measure_type_CounterSpeed m_speed_type{24, "Speed", 33, ""};
    // Members are initialised in declaration order, so the four types exist before the measures
    // that point at them are made.
    std::unique_ptr<qlm_snmp_measure> m_counter = make_measure(&m_counter_type);
    std::unique_ptr<qlm_snmp_measure> m_calc = make_measure(&m_calc_type);
    std::unique_ptr<qlm_snmp_measure> m_volume = make_measure(&m_volume_type);
    std::unique_ptr<qlm_snmp_measure> m_speed = make_measure(&m_speed_type);
};

// The first reading sets the total with no previous reading to subtract from, so the delta, volume
// and speed are all zero.
TEST_F(CounterChain, TheFirstReadingIsTheBase) {
    poll(5'000'000'000, 100);
    EXPECT_EQ(record().total, 5'000'000'000);
    EXPECT_EQ(record().delta(), 0);
    EXPECT_EQ(volume(), 0.0);
    EXPECT_EQ(speed(), 0.0);  // equal times
    EXPECT_EQ(m_calc->value_time(), 100);
}

TEST_F(CounterChain, VolumeAndSpeedOfAnInterval) {
    poll(1000, 100);
    poll(1000 + 100 * 131072 + 7, 110);  // 100 megabits in 10 s, and a few bytes
    // 131072 bytes is 2^20 bits, so the delta is 13107207 bytes. Volume keeps whole 1048576-byte
    // megabytes, so 12.5 and a little gives 12. Speed comes to 100 megabits over the 10 s between
    // polls, and the seven extra bytes do not show in the 10.0 expected.
    EXPECT_EQ(record().delta(), 100 * 131072 + 7);
    EXPECT_EQ(volume(), 12.0);  // whole megabytes
    EXPECT_EQ(speed(), 10.0);   // megabits per second
    // The calc type reports the running total, 1000 + 13107207 = 13108207, as text and as
    // Counter64, not the delta.
    EXPECT_EQ(m_calc_type.value_to_text(m_calc->value()), "13108207");
    EXPECT_EQ(m_calc_type.get_snmp_value(*m_calc), snmp_value::counter64(uint64_t(13108207)));
}

TEST_F(CounterChain, A32BitWrapKeepsTheTotalRising) {
    // The drop from 2^32 - 6 to 5 is taken as a 32-bit wrap. The wrap offset becomes 2^32 and the
    // total 5 + 2^32. The delta is 6 up to the wrap plus 5 after it, which makes 11.
    poll(two32 - 6, 100);
    poll(5, 110);
    const auto r = record();
    EXPECT_EQ(r.wrap_offset, two32);
    EXPECT_EQ(r.previous_reading, two32 - 6);
    EXPECT_EQ(r.current_reading, 5);
    EXPECT_EQ(r.total, two32 + 5);
    EXPECT_EQ(r.delta(), 11);
    // The offset stays for later readings, so going from 5 to 25 gives a plain delta of 20.
    poll(25, 120);
    EXPECT_EQ(record().delta(), 20);
    EXPECT_EQ(record().wrap_offset, two32);
}

TEST_F(CounterChain, ADropAbove32BitsIsAReset) {
    // A drop from a reading above 2^32 cannot be a 32-bit wrap, so it is treated as a reset. The
    // delta and volume are zero, and counting restarts from the new reading, so 3 x 1048576 bytes
    // later the volume is 3.
    poll(int64_t{1} << 40, 100);
    poll((int64_t{1} << 40) + 4096, 110);
    EXPECT_EQ(record().delta(), 4096);
    poll(1000, 120);  // the device restarted its 64-bit counter
    EXPECT_EQ(record().delta(), 0);
    EXPECT_EQ(volume(), 0.0);
    poll(1000 + 3 * 1048576, 130);
    EXPECT_EQ(record().delta(), 3 * 1048576);
    EXPECT_EQ(volume(), 3.0);
}

TEST_F(CounterChain, Counter64AboveTwoTo53IsExact) {
    // Readings past 2^53 would lose their low bits as doubles. The record keeps them as int64, so
    // differences of 2 and of 5 x 1048576 come out exact.
    poll(two53 + 1, 100);
    poll(two53 + 3, 101);
    EXPECT_EQ(record().delta(), 2);
    poll((int64_t{1} << 62) + 1, 102);
    poll((int64_t{1} << 62) + 1 + 5 * 1048576, 103);
    EXPECT_EQ(record().delta(), 5 * 1048576);
    EXPECT_EQ(volume(), 5.0);
}

TEST_F(CounterChain, ASecondReadingForTheSameTimeChangesOnlyTheTotal) {
    // A second reading with the same time as the last one replaces only the total. The previous
    // and current readings and times stay as they were, so the interval is still measured from the
    // earlier poll.
    poll(100, 100);
    poll(300, 110);
    const auto before = record();
    poll(350, 110);
    const auto after = record();
    EXPECT_EQ(after.total, 350);
    EXPECT_EQ(after.previous_total, before.previous_total);
    EXPECT_EQ(after.previous_reading, before.previous_reading);
    EXPECT_EQ(after.current_reading, before.current_reading);
    EXPECT_EQ(after.previous_time, before.previous_time);
    EXPECT_EQ(after.current_time, 110);
    // A lower 32-bit reading at the same time counts as a wrap.
    poll(10, 110);
    // 10 is below the readings kept, so 2^32 is added even though no time has passed.
    EXPECT_EQ(record().total, 10 + two32);
}

// The stored record is the seven int64 fields in this order with nothing else: current and
// previous reading, current and previous time, wrap offset, total and previous total. A negative
// field reads back unchanged.
TEST(CounterCalcRecord, StoredFormIsSevenLittleEndianInt64) {
    qlm_snmp_counter_calc_value r;
    r.current_reading = 1;
    r.previous_reading = 2;
    r.current_time = 3;
    r.previous_time = 4;
    r.wrap_offset = 5;
    r.total = 6;
    r.previous_total = -7;
    BlobBuilder b;
    for (int64_t v : {1, 2, 3, 4, 5, 6, -7})
        b.i64(v);
    EXPECT_EQ(r.to_bytes(), b.data());
    EXPECT_EQ(qlm_snmp_counter_calc_value::from_bytes(b.data()).previous_total, -7);
}

// One comparison: threshold bytes in the type's own form, a comparer code and a measured value,
// with holds the expected result, 0 or 1.
struct CompareCase {
    const char* what;
    int32_t kind;
    std::vector<uint8_t> threshold;
    int32_t comparer;
    double value;
    int holds;
};

// Lets gtest print a failing case by its fields instead of as raw bytes.
void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.what << " (kind " << c.kind << ", comparer " << c.comparer << ", value " << c.value
        << ")";
}

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, MeasuredValueAgainstThreshold) {
    const CompareCase& c = GetParam();
    auto type = make_type(c.kind);
    // The first argument is nullptr and the fourth is 0 in every case, so these cases exercise
    // only the threshold, the comparer and the value.
    EXPECT_EQ(type->compare(nullptr, c.threshold, c.comparer, 0, c.value), c.holds);
}

std::vector<CompareCase> compare_cases() {
    std::vector<CompareCase> cases;
    // The six relations, measured value left: {x = t, x > t, x < t}.
    const int table[3][6] = {{1, 0, 0, 0, 1, 1}, {0, 1, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1}};
    // Measured values for the rows x = t, x > t and x < t against a threshold of 10. The columns
    // follow codes 0 to 5: equal, not equal, greater, less, greater or equal, less or equal,
    // matching the display names tested below.
    const double float_x[3] = {10.0, 10.5, 9.5};
    const double counter_x[3] = {10.9, 11.0, 9.99};  // floor: 10, 11, 9
    // Array values are rounded with a tolerance before comparing, so 9.9999999 counts as 10 and
    // 11.2 as 11.
    const double array_x[3] = {9.9999999, 11.2, 9.0};
    for (int row = 0; row < 3; ++row) {
        for (int code = 0; code < 6; ++code) {
            const int holds = table[row][code];
            cases.push_back(
                {"float", kind_measure_type_float, le_double(10), code, float_x[row], holds});
            cases.push_back(
                {"counter", kind_measure_type_Counter, le_i64(10), code, counter_x[row], holds});
            cases.push_back(
                {"array", kind_measure_type_array, le_i32(10), code, array_x[row], holds});
            cases.push_back({"speed", kind_measure_type_CounterSpeed, le_double(10), code,
                             float_x[row], holds});
            // A volume threshold is a period record whose third field, the amount, is 10.
            cases.push_back({"volume", kind_measure_type_CounterVolume, le_period(2, 0, 10), code,
                             float_x[row], holds});
            // The calc threshold has its full 56-byte size, with the double 10 in the first eight
            // bytes and zeros after. The float_x values serve for it because it compares as a
            // double.
            std::vector<uint8_t> calc(56, 0);
            blob_le::put_double(calc.data(), 10.0);
            cases.push_back(
                {"calc", kind_measure_type_CounterCalc, calc, code, float_x[row], holds});
        }
    }
    // Counter values are floored before comparing: 10.7 becomes 10, which is greater than 9, while
    // 9.9 becomes 9, which is not.
    cases.push_back(
        {"counter greater 9 holds for 10.7", kind_measure_type_Counter, le_i64(9), 2, 10.7, 1});
    cases.push_back(
        {"counter greater 9 fails for 9.9", kind_measure_type_Counter, le_i64(9), 2, 9.9, 0});
    // Array rounding goes toward zero here, so -2.5 equals a threshold of -2.
    cases.push_back({"array -2.5 is -2", kind_measure_type_array, le_i32(-2), 0, -2.5, 1});
    // The volume threshold is the amount, not the unit code in the first bytes.
    cases.push_back(
        {"volume below amount", kind_measure_type_CounterVolume, le_period(2, 0, 500), 2, 100, 0});
    cases.push_back(
        {"volume above amount", kind_measure_type_CounterVolume, le_period(2, 0, 500), 2, 501, 1});
    // Codes outside 0 to 5 never hold, whatever the values.
    for (int32_t code : {6, -1, 100}) {
        cases.push_back({"unknown code", kind_measure_type_float, le_double(10), code, 10, 0});
        cases.push_back({"unknown code", kind_measure_type_array, le_i32(10), code, 10, 0});
    }
    // A missing or NaN measured value fails every code, including not equal, which a plain NaN
    // comparison in C++ would make true.
    for (int32_t code : {0, 1, 2, 3, 4, 5}) {
        cases.push_back({"missing never holds", kind_measure_type_float, le_double(10), code,
                         missing_value, 0});
        cases.push_back(
            {"missing never holds", kind_measure_type_Counter, le_i64(10), code, missing_value, 0});
        cases.push_back(
            {"missing never holds", kind_measure_type_array, le_i32(10), code, missing_value, 0});
        cases.push_back(
            {"NaN never holds", kind_measure_type_float, le_double(10), code, std::nan(""), 0});
        cases.push_back(
            {"NaN never holds", kind_measure_type_array, le_i32(0), code, std::nan(""), 0});
    }
    // A threshold whose size differs from the type's threshold size fails rather than being read:
    // 4 bytes for float or counter, 8 bytes for volume.
    cases.push_back({"threshold of another size", kind_measure_type_float, le_i32(10), 1, 5, 0});
    cases.push_back({"threshold of another size", kind_measure_type_Counter, le_i32(10), 1, 5, 0});
    cases.push_back(
        {"threshold of another size", kind_measure_type_CounterVolume, le_double(10), 1, 5, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Compare, ::testing::ValuesIn(compare_cases()));

// Codes outside 0 to 5 get the name of code 1.
TEST(Comparer, DisplayNames) {
    const char* names[] = {"равно",  "неравно",          "больше",
                           "меньше", "больше или равно", "меньше или равно"};
    for (int32_t code = 0; code < 6; ++code)
        EXPECT_STREQ(comparer_name(code), names[code]);
    EXPECT_STREQ(comparer_name(6), "неравно");
    EXPECT_STREQ(comparer_name(-1), "неравно");
}

// For each kind, write_value must produce the stored bytes and read_value must restore the same
// value. A stored form one byte short must fail with config_error_truncated and leave the value
// untouched. Float, base and array values are stored as their raw bytes, while the four counter
// kinds wrap theirs in a BlobBuilder bytes block.
TEST(MeasureTypes, StoredValueForms) {
    struct Case {
        int32_t kind;
        std::vector<uint8_t> value;
        std::vector<uint8_t> stored;
    };
    // Every field differs, so any reordering of the seven fields in storage would show.
    std::vector<uint8_t> calc = qlm_snmp_counter_calc_value{1, 2, 3, 4, 5, 6, 7}.to_bytes();
    const Case cases[] = {
        {kind_measure_type_float, le_double(1.5), le_double(1.5)},
        {kind_measure_type, le_double(-2), le_double(-2)},
        {kind_measure_type_array, le_i32(3), le_i32(3)},
        {kind_measure_type_Counter, le_i64(two53 + 1),
         BlobBuilder().bytes(le_i64(two53 + 1)).data()},
        {kind_measure_type_CounterCalc, calc, BlobBuilder().bytes(calc).data()},
        {kind_measure_type_CounterVolume, le_double(3), BlobBuilder().bytes(le_double(3)).data()},
        {kind_measure_type_CounterSpeed, le_double(1.5),
         BlobBuilder().bytes(le_double(1.5)).data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto type = make_type(c.kind);
        auto measure = make_measure(type.get());
        measure->value() = c.value;
        config_blob out;
        // ASSERT returns from the whole test on failure, not just this iteration, since the read
        // checks depend on the written bytes.
        ASSERT_EQ(type->write_value(out, *measure), 0);
        EXPECT_EQ(out.written(), c.stored);

        auto back = make_measure(type.get());
        config_blob in = config_blob::for_reading(c.stored);
        ASSERT_EQ(type->read_value(in, *back), 0);
        EXPECT_EQ(back->value(), c.value);

        std::vector<uint8_t> cut = c.stored;
        cut.pop_back();
        config_blob short_in = config_blob::for_reading(cut);
        EXPECT_EQ(type->read_value(short_in, *back), config_error_truncated);
        EXPECT_EQ(back->value(), c.value);
    }
    // A counted block of another size than the type's storage is refused.
    for (int32_t kind : {kind_measure_type_Counter, kind_measure_type_CounterCalc,
                         kind_measure_type_CounterVolume, kind_measure_type_CounterSpeed}) {
        SCOPED_TRACE(kind);
        auto type = make_type(kind);
        auto measure = make_measure(type.get());
        const std::vector<uint8_t> before = measure->value();
        // A well-formed block of 16 bytes, a size none of these four kinds uses, must be refused
        // with config_error_block_size and leave the value as it was.
        config_blob in =
            config_blob::for_reading(BlobBuilder().bytes(std::vector<uint8_t>(16, 1)).data());
        EXPECT_EQ(type->read_value(in, *measure), config_error_block_size);
        EXPECT_EQ(measure->value(), before);
    }
}

// Double to integer conversions clamp at the target's limits. Values at or beyond the range give
// the maximum or minimum, missing_value gives the int64 maximum, NaN gives 0, and values in range
// truncate toward zero, so -1.9 gives -1.
TEST(MeasureTypes, SaturatingConversions) {
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(saturate_to_int64(1e300), max64);
    // 9223372036854775808.0 is 2^63, one past the int64 maximum, so it must clamp rather than
    // overflow.
    EXPECT_EQ(saturate_to_int64(9223372036854775808.0), max64);
    EXPECT_EQ(saturate_to_int64(-1e300), min64);
    EXPECT_EQ(saturate_to_int64(-9223372036854775808.0), min64);
    EXPECT_EQ(saturate_to_int64(missing_value), max64);
    EXPECT_EQ(saturate_to_int64(std::nan("")), 0);
    EXPECT_EQ(saturate_to_int64(-1.9), -1);
    EXPECT_EQ(saturate_to_int32(3e9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturate_to_int32(-3e9), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(saturate_to_int32(std::numeric_limits<double>::infinity()),
              std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturate_to_int32(std::nan("")), 0);
    // array_round snaps a value within a small tolerance of an integer to that integer, so
    // 2.9999999 gives 3 and -2.9999999 gives -3. Otherwise it truncates toward zero, so 2.5 and
    // -2.5 give 2 and -2.
    EXPECT_EQ(array_round(2.9999999), 3);
    EXPECT_EQ(array_round(2.5), 2);
    EXPECT_EQ(array_round(-2.5), -2);
    EXPECT_EQ(array_round(-2.9999999), -3);
    EXPECT_EQ(array_round(0.0), 0);
    // NaN counts as missing too, but a large finite value such as 1e307 does not.
    EXPECT_TRUE(is_missing_value(missing_value));
    EXPECT_TRUE(is_missing_value(std::nan("")));
    EXPECT_FALSE(is_missing_value(1e307));
}

// A scaling that gives infinity is not stored, so the value and its time stay at those of the last
// good reading. The first reading, 1 x 1e308, fits no int32 and saturates instead.
TEST(MeasureTypes, AnArrayValueThatCannotBeReadKeepsTheLastIndex) {
    auto type = make_type(kind_measure_type_array);
    auto measure = make_measure(type.get(), 1e308, 0);
    measure->set_kept_snmp_value(snmp_value::integer(1));
    type->set_from_snmp(*measure, 5);
    EXPECT_EQ(type->value_to_double(measure->value()), 2147483647.0);  // 1e308 saturates
    measure->set_multiplier(1e308 * 10);                               // infinity
    measure->set_kept_snmp_value(snmp_value::integer(2));
    type->set_from_snmp(*measure, 6);
    EXPECT_EQ(type->value_to_double(measure->value()), 2147483647.0);
    // The unchanged time proves the second reading was skipped, since the saturated value alone
    // would look the same either way.
    EXPECT_EQ(measure->value_time(), 5);
}

// The check alarms above 30 and releases below 25. Between them, at 27, neither holds, and a
// missing value triggers neither.
TEST(Checks, AlarmAndReleaseConditions) {
    qlm_snmp_measure_type_float type(10, "T", 0, "C");
    qlm_snmp_control_value cv(1, "hot", 0, &type);
    cv.set_comparer(comparer_greater);
    cv.alarm_value() = le_double(30);
    cv.set_release_comparer(comparer_less);
    cv.release_value() = le_double(25);
    auto measure = make_measure(&type);
    qlm_snmp_measure_control_value check(2, "check", 0, measure.get(), &cv);
    // A float type's check state has size 0.
    EXPECT_TRUE(check.check_state().empty());

    struct Row {
        double value;
        int alarm, release;
    };
    for (const Row& row : {Row{31, 1, 0}, Row{27, 0, 0}, Row{20, 0, 1}, Row{missing_value, 0, 0}}) {
        SCOPED_TRACE(row.value);
        measure->value() = le_double(row.value);
        EXPECT_EQ(check.measured_value(), row.value);
        EXPECT_EQ(check.alarm_condition(), row.alarm);
        EXPECT_EQ(check.release_condition(), row.release);
    }
    // The overload with an argument compares the given value instead of reading the measure.
    EXPECT_EQ(check.alarm_condition(40.0), 1);
    // A check with no measure and no control value measures missing and never alarms.
    qlm_snmp_measure_control_value orphan(3, "orphan", 0, nullptr, nullptr);
    EXPECT_EQ(orphan.measured_value(), missing_value);
    EXPECT_EQ(orphan.alarm_condition(40.0), 0);

    // A volume check carries a period record and compares with its amount.
    qlm_snmp_measure_type_CounterVolume volume_type(25, "Volume", 0, "");
    qlm_snmp_control_value much(4, "much", 0, &volume_type);
    much.set_comparer(comparer_greater_or_equal);
    much.alarm_value() = le_period(2, 0, 100);
    auto volume = make_measure(&volume_type);
    qlm_snmp_measure_control_value vcheck(5, "v", 0, volume.get(), &much);
    // A volume check starts with the period record for unit code 2 and an amount of zero as its
    // state.
    EXPECT_EQ(vcheck.check_state(), le_period(2, 0, 0));
    volume->value() = le_double(100);
    // Greater or equal against the amount 100: 100 alarms and 99 does not.
    EXPECT_EQ(vcheck.alarm_condition(), 1);
    volume->value() = le_double(99);
    EXPECT_EQ(vcheck.alarm_condition(), 0);
}

}  // namespace
