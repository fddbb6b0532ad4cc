/*
 * Tests the rules the control-value form applies to a control value's alarm and release threshold
 * blocks. These rules decide which controls each measure-type kind shows and how typed numbers,
 * value-name positions and time units are written into the byte blocks. They also parse typed text
 * in the user's locale and derive list rows, contact-type changes and profile positions. Each test
 * builds a fresh configuration with makeConfig and edits a control value through the rules. Most
 * tests check the result only after readBack, so what they assert is what survives serialization.
 */
#include "configeditor/core/control_value_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "configeditor/core/default_config.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/time_units.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "model/period_arithmetic.h"

namespace ov::editor::testing {
namespace {

using Volume = qlm_snmp_measure_type_CounterVolume;

constexpr int32_t kFloat = 10;     // "Температура"
constexpr int32_t kContacts = 16;  // array of two names
// Ids 23 to 26 are the standard types of the four counter kinds, in the order the
// clean-configuration test lists them.
constexpr int32_t kCalc = 23;
constexpr int32_t kSpeed = 24;
constexpr int32_t kVolume = 25;
constexpr int32_t kCounter = 26;
// 30 and 33 are standard array types that setContactType may swap a contact measure to.
constexpr int32_t kLpg = 30;
constexpr int32_t kCng = 33;
constexpr int32_t kThreeNames = 900;  // array of three names, so index 2 exists
constexpr int32_t kPlain = 901;       // the plain type: no thresholds

// The standard types, two of the test's own, one control value per type (id = 1000 + type
// id) and two profiles.
std::unique_ptr<qlm_snmp_config> makeConfig() {
    auto c = std::make_unique<qlm_snmp_config>();
    ov::addStandardMeasureTypes(*c);
    // Three names, where the standard contact type has two, so position 2 is a valid choice only
    // on this type.
    auto three = std::make_unique<qlm_snmp_measure_type_array>(kThreeNames, "Состояние", 6);
    for (int32_t i = 0; i < 3; ++i) {
        const char* names[] = {"Норма", "Внимание", "Авария"};
        three->append_value_name(std::make_unique<qlm_snmp_named_object>(910 + i, names[i], 6));
    }
    c->add_measure_type(std::move(three));
    c->add_measure_type(std::make_unique<qlm_snmp_measure_type>(kPlain, "Простой", 0));
    // One control value per listed type, with id 1000 plus the type id; controlValueOf relies on
    // that rule to find it again.
    for (int32_t id : {kFloat, kContacts, kCalc, kSpeed, kVolume, kCounter, kThreeNames, kPlain})
        c->add_control_value(std::make_unique<qlm_snmp_control_value>(
            1000 + id, "КЗ " + std::to_string(id), 24, c->find_measure_type(id)));
    // The two profiles sit at positions 0 and 1, which profilePosition reports as 1 and 2.
    c->add_alarm(std::make_unique<qlm_snmp_alarm>(50, "Дежурная смена", 40));
    c->add_alarm(std::make_unique<qlm_snmp_alarm>(51, "Начальник", 40));
    return c;
}

// The configuration as the service would get it: written to a blob and read back.
std::unique_ptr<qlm_snmp_config> readBack(const qlm_snmp_config& config) {
    config_blob blob;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // value; on failure the copy is still returned and later checks report what is missing.
    EXPECT_EQ(config.serialize(blob), config_ok);
    auto copy = std::make_unique<qlm_snmp_config>();
    // Reads only the bytes actually written, not the whole buffer.
    config_blob reading = config_blob::for_reading(blob.written());
    EXPECT_EQ(copy->deserialize(reading), config_ok);
    return copy;
}

// Linear search by the 1000 plus type id rule; gives nullptr for a type makeConfig added no
// control value for.
qlm_snmp_control_value* controlValueOf(const qlm_snmp_config& c, int32_t typeId) {
    for (qlm_snmp_control_value* cv : c.control_values())
        if (cv->id() == 1000 + typeId)
            return cv;
    return nullptr;
}

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The form's three edits on one row's block: typing 30.0 into the value, choosing position 2
// of the row's list (value names, or the unit list "Год" .. "Секунда" whose position 2 is
// "Неделя", the model's code 4) and entering 1500 into the megabytes.
enum class Edit { Type30, Choose2, Enter1500 };

// One row of the table-driven test. It names the type, the controls the form should show, the edit
// to apply, whether the writer should report success, and a check run on the block read back.
struct KindCase {
    const char* title;
    int32_t typeId;
    ThresholdControls shown;
    Edit edit;
    bool writes;
    // What the threshold holds after the edit, read back through the model's own operations.
    std::function<void(const qlm_snmp_measure_type&, const std::vector<uint8_t>&)> check;
};

// Returns what the chosen writer reports, so a refused edit yields false and leaves the block as
// it was.
bool applyEdit(Edit edit, const qlm_snmp_measure_type& type, std::vector<uint8_t>& block) {
    const QLocale c = QLocale::c();
    switch (edit) {
        case Edit::Type30:
            return writeThresholdNumber(type, block, QStringLiteral("30.0"), c).ok;
        case Edit::Choose2:
            // The unit lists and the time-unit combo share one mapping to the model's codes.
            return type.kind() == kind_measure_type_CounterVolume
                       ? writeThresholdUnitCode(type, block, timeUnitCode(2))
                       : writeThresholdValueIndex(type, block, 2);
        case Edit::Enter1500:
            return writeThresholdNumber(type, block, QStringLiteral("1500"), c).ok;
    }
    // Reached only for a value outside the enum, which the switch does not cover.
    return false;
}

TEST(ControlValueRules, EachKindShowsItsControlsAndWritesItsThresholdBlocks) {
    ThresholdControls number{
        .comparer = true, .number = true, .numberEditable = true, .profile = true};
    ThresholdControls valueName{.comparer = true, .valueName = true, .profile = true};
    ThresholdControls volume{
        .unit = true, .comparer = true, .number = true, .numberEditable = true, .profile = true};
    ThresholdControls readOnly{.comparer = true, .number = true, .profile = true};

    // A float threshold is an 8-byte double. compare with comparer_greater gives 1 for a reading
    // of 30.5 against the threshold 30 and 0 for 29.5.
    const auto isDouble30 = [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
        EXPECT_EQ(b.size(), 8u);
        EXPECT_EQ(t.value_to_double(b), 30.0);
        EXPECT_EQ(t.compare(nullptr, b, comparer_greater, 0, 30.5), 1);
        EXPECT_EQ(t.compare(nullptr, b, comparer_greater, 0, 29.5), 0);
    };
    const std::vector<KindCase> cases{
        {"float", kFloat, number, Edit::Type30, true, isDouble30},
        {"speed", kSpeed, number, Edit::Type30, true, isDouble30},
        {"array, third name", kThreeNames, valueName, Edit::Choose2, true,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             // A value-name threshold is a 4-byte index; index 2 is the third name, and an equal
             // compare against 2.0 matches it.
             EXPECT_EQ(b.size(), 4u);
             EXPECT_EQ(thresholdValueIndex(t, b), 2);
             EXPECT_EQ(t.value_to_text(b), "Авария");
             EXPECT_EQ(t.compare(nullptr, b, comparer_equal, 0, 2.0), 1);
         }},
        {"array, index past its two names", kContacts, valueName, Edit::Choose2, false,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             // The standard contact type has two names, so index 2 is refused and the block keeps
             // its initial index 0.
             EXPECT_EQ(thresholdValueIndex(t, b), 0);
         }},
        {"array, typed number", kThreeNames, valueName, Edit::Type30, false,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             // A typed number is refused on an array type; the writer takes only name positions
             // there.
             EXPECT_EQ(thresholdValueIndex(t, b), 0);
         }},
        {"volume, 1500 MB", kVolume, volume, Edit::Enter1500, true,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             // The volume block is a period record, not a double, and its size must match the
             // record exactly.
             ASSERT_EQ(b.size(), Volume::period_record_size);
             const auto record = Volume::period_record::from_bytes(b);
             EXPECT_EQ(record.amount, 1500);
             EXPECT_EQ(record.unit_code, 2);  // a new block's unit stays
             EXPECT_EQ(thresholdNumberText(t, b, QLocale::c()), QStringLiteral("1500"));
             // The threshold amount is 1500, so a reading of 1501 is greater and gives 1, while
             // 1500 is not greater and gives 0.
             EXPECT_EQ(t.compare(nullptr, b, comparer_greater, 0, 1501.0), 1);
             EXPECT_EQ(t.compare(nullptr, b, comparer_greater, 0, 1500.0), 0);
         }},
        {"volume, unit position 2", kVolume, volume, Edit::Choose2, true,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(thresholdUnitCode(t, b), period_unit_week);
             // Setting the unit alone leaves the amount at the new block's 0.
             EXPECT_EQ(Volume::period_record::from_bytes(b).amount, 0);
         }},
        {"counter stores no threshold", kCounter, readOnly, Edit::Type30, false,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             // Counter kinds show a read-only number; the writer refuses and the block stays byte
             // for byte the type's fresh threshold.
             EXPECT_EQ(b, t.new_threshold());
         }},
        {"calc stores no threshold", kCalc, readOnly, Edit::Type30, false,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(b, t.new_threshold());
         }},
        {"plain type shows nothing", kPlain, ThresholdControls{}, Edit::Type30, false,
         [](const qlm_snmp_measure_type& t, const std::vector<uint8_t>& b) {
             EXPECT_EQ(b, t.new_threshold());
         }},
    };

    // A fresh configuration per case, so no edit from one row can leak into the next.
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.title);
        auto config = makeConfig();
        qlm_snmp_control_value* cv = controlValueOf(*config, k.typeId);
        ASSERT_NE(cv, nullptr);
        const qlm_snmp_measure_type& type = *cv->measure_type();
        // thresholdControls takes the type by pointer; here it is always non-null.
        EXPECT_EQ(thresholdControls(&type), k.shown);

        // The alarm row gets the edit; the release row a different one, to show the two
        // blocks are kept apart.
        EXPECT_EQ(applyEdit(k.edit, type, cv->alarm_value()), k.writes);
        // The release block is copied after the alarm edit, to prove below that this edit did not
        // touch it.
        const std::vector<uint8_t> releaseBefore = cv->release_value();

        auto stored = readBack(*config);
        qlm_snmp_control_value* back = controlValueOf(*stored, k.typeId);
        ASSERT_NE(back, nullptr);
        // The check runs on the measure type read back, so the type's kind must also survive
        // serialization.
        k.check(*back->measure_type(), back->alarm_value());
        EXPECT_EQ(back->release_value(), releaseBefore);

        // The second pass applies the edit to the release block and reads the whole configuration
        // again.
        EXPECT_EQ(applyEdit(k.edit, type, cv->release_value()), k.writes);
        stored = readBack(*config);
        back = controlValueOf(*stored, k.typeId);
        k.check(*back->measure_type(), back->release_value());
    }
}

// The threshold is first set to 7, so "unchanged" differs from a fresh block and a writer that
// reset the block would be caught.
TEST(ControlValueRules, RefusedTextLeavesTheThresholdAsItWas) {
    auto config = makeConfig();
    const QLocale c = QLocale::c();
    struct Case {
        int32_t typeId;
        const char* text;
    };
    // The rejected texts include text that is not a number, empty text, an exponent that
    // overflows, two decimal signs, a fractional or negative amount, an amount too long for the
    // record, and a unit name typed as the value.
    for (const Case& k :
         {Case{kFloat, "abc"}, Case{kFloat, ""}, Case{kFloat, "1e999"}, Case{kFloat, "1.7e308"},
          Case{kSpeed, "12,5,1"}, Case{kVolume, "1500.9"}, Case{kVolume, "-5"},
          Case{kVolume, "99999999999999999999"}, Case{kVolume, "МБ"}}) {
        SCOPED_TRACE(k.text);
        qlm_snmp_control_value* cv = controlValueOf(*config, k.typeId);
        const qlm_snmp_measure_type& type = *cv->measure_type();
        ASSERT_TRUE(writeThresholdNumber(type, cv->alarm_value(), QStringLiteral("7"), c).ok);
        const std::vector<uint8_t> before = cv->alarm_value();
        const NumberResult result =
            writeThresholdNumber(type, cv->alarm_value(), QString::fromUtf8(k.text), c);
        EXPECT_FALSE(result.ok);
        // The error message quotes the refused text, so the user sees what was rejected.
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(k.text)));
        EXPECT_EQ(cv->alarm_value(), before);
    }
}

TEST(ControlValueRules, NumbersAreReadInTheUsersLocaleAndStoredWithout) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(parseTypedDouble(QStringLiteral("30,5"), ru), 30.5);
    // A decimal point typed by habit still means what it says.
    EXPECT_EQ(parseTypedDouble(QStringLiteral("30.5"), ru), 30.5);
    EXPECT_EQ(parseTypedDouble(QStringLiteral(" -0,25 "), ru), -0.25);
    EXPECT_EQ(formatTypedDouble(0.1, ru), QStringLiteral("0,1"));
    EXPECT_EQ(formatTypedDouble(1500, ru), QStringLiteral("1500"));
    // Formatting keeps enough digits that parsing gives back exactly 1/3.
    EXPECT_EQ(parseTypedDouble(formatTypedDouble(1.0 / 3.0, ru), ru), 1.0 / 3.0);
    EXPECT_EQ(parseTypedInteger(QStringLiteral("1500"), ru), 1500);
    // The integer parser refuses a fraction instead of truncating it.
    EXPECT_EQ(parseTypedInteger(QStringLiteral("1500,9"), ru), std::nullopt);

    // "," and "." are the decimal sign whatever the locale the field gets (a C locale under
    // LANG=C.UTF-8 took "," for a digit group separator and refused "1000,5").
    struct Case {
        const char* typed;
        std::optional<double> value;
    };
    // "1,500" reads as 1.5 because the comma is a decimal sign here, never a group separator; a
    // space group and two separators are refused.
    const Case cases[] = {
        {"1000,5", 1000.5},        {"1000.5", 1000.5},      {"1,500", 1.5},     {"-0,25", -0.25},
        {"1 000,5", std::nullopt}, {"1,2,3", std::nullopt}, {"", std::nullopt},
    };
    // The same cases run under the C, US English and Russian locales and must give the same
    // values.
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), ru}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
            const std::optional<double> read = parseTypedDouble(QString::fromUtf8(c.typed), locale);
            if (QString::fromUtf8(c.typed) == QStringLiteral("1 000,5") && locale == ru) {
                // The Russian form with its own digit groups.
                EXPECT_EQ(read, 1000.5);
                continue;
            }
            EXPECT_EQ(read, c.value);
        }
    }
    EXPECT_EQ(parseTypedInteger(QStringLiteral("1500"), QLocale::c()), 1500);
    // Under the C locale, "1,500" means 1.5, so it is not an integer.
    EXPECT_EQ(parseTypedInteger(QStringLiteral("1,500"), QLocale::c()), std::nullopt);

    // What a Russian user typed reads back the same under any locale: the block is binary.
    auto config = makeConfig();
    qlm_snmp_control_value* cv = controlValueOf(*config, kFloat);
    ASSERT_TRUE(
        writeThresholdNumber(*cv->measure_type(), cv->alarm_value(), QStringLiteral("25,5"), ru)
            .ok);
    auto back = readBack(*config);
    const qlm_snmp_control_value* stored = controlValueOf(*back, kFloat);
    // The stored double reads as "25.5" under the C locale and as "25,5" when shown in Russian.
    EXPECT_EQ(thresholdNumberText(*stored->measure_type(), stored->alarm_value(), QLocale::c()),
              QStringLiteral("25.5"));
    EXPECT_EQ(thresholdText(*stored->measure_type(), stored->alarm_value(), ru),
              QStringLiteral("25,5"));
}

TEST(ControlValueRules, VolumeUnitAndAmountAreWrittenApart) {
    auto config = makeConfig();
    qlm_snmp_control_value* cv = controlValueOf(*config, kVolume);
    const qlm_snmp_measure_type& type = *cv->measure_type();
    ASSERT_TRUE(
        writeThresholdNumber(type, cv->alarm_value(), QStringLiteral("1500"), QLocale::c()).ok);
    ASSERT_TRUE(writeThresholdUnitCode(type, cv->alarm_value(), period_unit_day));
    // Code 7 is refused, and the day unit set just before stays.
    EXPECT_FALSE(writeThresholdUnitCode(type, cv->alarm_value(), 7));
    EXPECT_EQ(Volume::period_record::from_bytes(cv->alarm_value()).amount, 1500);
    EXPECT_EQ(thresholdUnitCode(type, cv->alarm_value()), period_unit_day);
    // Only the volume type has a unit.
    qlm_snmp_control_value* floatCv = controlValueOf(*config, kFloat);
    EXPECT_FALSE(writeThresholdUnitCode(*floatCv->measure_type(), floatCv->alarm_value(), 3));
    // -1 is the answer for any type without a unit.
    EXPECT_EQ(thresholdUnitCode(*floatCv->measure_type(), floatCv->alarm_value()), -1);
}

TEST(ControlValueRules, ListRowsShowChecksFlagsComparersThresholdsAndLiveProfiles) {
    auto config = makeConfig();
    qlm_snmp_control_value* cv = controlValueOf(*config, kFloat);
    cv->set_comparer(comparer_greater);
    cv->set_release_comparer(comparer_less_or_equal);
    ASSERT_TRUE(writeThresholdNumber(*cv->measure_type(), cv->alarm_value(), QStringLiteral("25.5"),
                                     QLocale::c())
                    .ok);
    // Alarm and release point at different profiles, so columns 5 and 9 can be told apart.
    cv->set_alarm(config->alarm_at(0));
    cv->set_release_alarm(config->alarm_at(1));

    auto device = std::make_unique<qlm_snmp_device>(60, "Д", 0, 10, "192.0.2.1", "public");
    qlm_snmp_device* d = config->add_device(std::move(device));
    // Measure 61 uses the control value's own type, so that control value applies to it.
    auto* m = d->add_measure(std::make_unique<qlm_snmp_measure>(61, "Т", 0, nullptr, snmp_oid{},
                                                                1.0, cv->measure_type(), 0.0),
                             *config);
    auto* check = m->append_check(
        std::make_unique<qlm_snmp_measure_control_value>(62, "Проверка", 24, m, cv));
    check->set_enabled(1);
    check->set_release_enabled(1);

    const QLocale c = QLocale::c();
    // Columns in order: name, an empty column, alarm activity, comparer, threshold, profile, then
    // the same four for the release. The release threshold is "0" because its block was never
    // written.
    ControlValueRow row = controlValueRow(*config, *cv, check, c);
    EXPECT_EQ(row[0], gui::toQString(cv->name()));
    EXPECT_TRUE(row[1].isEmpty());
    EXPECT_EQ(row[2], q(text::kActive));
    EXPECT_EQ(row[3], q("больше"));
    EXPECT_EQ(row[4], QStringLiteral("25.5"));
    EXPECT_EQ(row[5], q("Дежурная смена"));
    EXPECT_EQ(row[6], q(text::kActive));
    EXPECT_EQ(row[7], q("меньше или равно"));
    EXPECT_EQ(row[8], QStringLiteral("0"));
    EXPECT_EQ(row[9], q("Начальник"));

    // No check: no activity; a disabled release shows none; a deleted profile is none.
    check->set_release_enabled(0);
    // With the release disabled, only column 6 goes blank.
    EXPECT_TRUE(controlValueRow(*config, *cv, check, c)[6].isEmpty());
    config->remove_alarm(0);
    // With no check there is no activity in either direction. The deleted first profile leaves
    // column 5 blank, while column 9 still finds the second profile.
    row = controlValueRow(*config, *cv, nullptr, c);
    EXPECT_TRUE(row[2].isEmpty());
    EXPECT_TRUE(row[5].isEmpty());
    EXPECT_EQ(row[9], q("Начальник"));

    // The three list modes.
    Selection selection;
    // MeasureChecks lists nothing until a measure is selected.
    EXPECT_TRUE(
        controlValueListRows(ControlValueListMode::MeasureChecks, config.get(), selection).empty());
    selection.measure = m;
    auto rows = controlValueListRows(ControlValueListMode::MeasureChecks, config.get(), selection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].object, check);
    EXPECT_EQ(rows[0].controlValue, cv);
    // This mode lists the control values of the selected measure's type without checks; makeConfig
    // gives that type exactly one.
    rows =
        controlValueListRows(ControlValueListMode::MeasureTypeOfMeasure, config.get(), selection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].object, cv);
    EXPECT_EQ(rows[0].check, nullptr);
    selection.measureType = config->find_measure_type(kVolume);
    // This mode follows selection.measureType, not the measure, so it yields the volume type's
    // single control value.
    rows = controlValueListRows(ControlValueListMode::MeasureTypeValues, config.get(), selection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].controlValue, controlValueOf(*config, kVolume));
    // A null configuration gives no rows instead of failing.
    EXPECT_TRUE(
        controlValueListRows(ControlValueListMode::MeasureTypeValues, nullptr, selection).empty());
}

TEST(ControlValueRules, ContactTypeChoiceTakesTheTypeAndItsIcon) {
    auto config = makeConfig();
    auto device = std::make_unique<qlm_snmp_device>(60, "Д", 0, 10, "192.0.2.1", "public");
    qlm_snmp_device* d = config->add_device(std::move(device));
    qlm_snmp_measure_type* contacts = config->find_measure_type(kContacts);
    auto* m = d->add_measure(
        std::make_unique<qlm_snmp_measure>(61, "К", 6, nullptr, snmp_oid{}, 1.0, contacts, 0.0),
        *config);

    // Switching adopts the new type's icon and resizes the value to that type's 4-byte index.
    ASSERT_TRUE(setContactType(*m, *config->find_measure_type(kLpg)));
    EXPECT_EQ(m->measure_type()->id(), kLpg);
    EXPECT_EQ(m->icon_index(), 56);
    EXPECT_EQ(m->value().size(), 4u);
    ASSERT_TRUE(setContactType(*m, *config->find_measure_type(kCng)));
    EXPECT_EQ(m->icon_index(), 57);
    // Switching back takes the contact type's own icon; a second switch to the current type
    // reports false.
    ASSERT_TRUE(setContactType(*m, *contacts));
    EXPECT_EQ(m->measure_type(), contacts);
    EXPECT_EQ(m->icon_index(), contacts->icon_index());
    EXPECT_FALSE(setContactType(*m, *contacts));

    // A measure of another type never becomes a contact measure here.
    auto* t =
        d->add_measure(std::make_unique<qlm_snmp_measure>(63, "Т", 0, nullptr, snmp_oid{}, 1.0,
                                                          config->find_measure_type(kFloat), 0.0),
                       *config);
    // Only a measure already of an array type takes part; the float measure keeps its type.
    EXPECT_FALSE(setContactType(*t, *contacts));
    EXPECT_EQ(t->measure_type()->id(), kFloat);
}

TEST(ControlValueRules, ProfilePositionsCountFromOneAndLoseDeletedProfiles) {
    auto config = makeConfig();
    qlm_snmp_alarm* first = config->alarm_at(0);
    qlm_snmp_alarm* second = config->alarm_at(1);
    // Positions count from 1, so 0 is left to mean "no profile".
    EXPECT_EQ(profilePosition(*config, nullptr), 0);
    EXPECT_EQ(profilePosition(*config, second), 2);
    EXPECT_EQ(profileAtPosition(*config, 0), nullptr);
    EXPECT_EQ(profileAtPosition(*config, 1), first);
    // Position 3 is past the two profiles and -1 is below the range; both give nullptr.
    EXPECT_EQ(profileAtPosition(*config, 3), nullptr);
    EXPECT_EQ(profileAtPosition(*config, -1), nullptr);
    config->remove_alarm(0);
    // Once deleted, a profile's position is 0, and the remaining profile moves up to position 1.
    EXPECT_EQ(profilePosition(*config, first), 0);
    EXPECT_EQ(profilePosition(*config, second), 1);
}

TEST(ControlValueRules, TypedMultiplierIsCheckedBeforeItIsTaken) {
    double field = 1.0;
    // writeTypedDouble writes into a plain double field and reads it in the given locale, here
    // with a comma.
    EXPECT_TRUE(
        writeTypedDouble(field, QStringLiteral("0,001"), QLocale(QLocale::Russian, QLocale::Russia))
            .ok);
    EXPECT_EQ(field, 0.001);
    const NumberResult bad = writeTypedDouble(field, QStringLiteral("x2"), QLocale::c());
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    // A refused text leaves the field at its last good value.
    EXPECT_EQ(field, 0.001);
}

}  // namespace
}  // namespace ov::editor::testing
