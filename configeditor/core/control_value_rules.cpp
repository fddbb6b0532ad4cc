/*
 * Translates a control value's threshold blocks, the raw byte vectors stored on it, to and from
 * the text, list index and unit code an editor shows, choosing the encoding from the kind of the
 * measure type. thresholdControls tells a form which widgets apply to a kind, and each of the
 * three readers has a writer that replaces the whole block only on success. Typed numbers pass
 * through parseTypedDouble or parseTypedInteger, which try a C-locale reading before the user's
 * locale. The rest builds control-value list rows, switches a measure between contact types and
 * maps alarm profiles to 1-based positions, with 0 meaning none.
 */
#include "configeditor/core/control_value_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "model/period_arithmetic.h"

namespace ov::editor {

namespace {

using Volume = qlm_snmp_measure_type_CounterVolume;

int32_t kindOf(const qlm_snmp_measure_type& type) {
    return type.kind();
}

// Float and CounterSpeed thresholds hold one double, read with value_to_double and written as 8
// little-endian bytes.
bool isDoubleKind(int32_t kind) {
    return kind == kind_measure_type_float || kind == kind_measure_type_CounterSpeed;
}

// A volume block counts only at exactly period_record_size bytes, so an empty or foreign block
// reads as no record instead of being decoded.
bool isVolume(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block) {
    return kindOf(type) == kind_measure_type_CounterVolume &&
           block.size() == Volume::period_record_size;
}

// The static_cast rests only on the kind tag; every other kind gives nullptr.
const qlm_snmp_measure_type_array* asArray(const qlm_snmp_measure_type& type) {
    return kindOf(type) == kind_measure_type_array
               ? static_cast<const qlm_snmp_measure_type_array*>(&type)
               : nullptr;
}

QString refused(const char* pattern, const QString& text) {
    return QString::fromUtf8(pattern).arg(text.trimmed());
}

}  // namespace

// A null type, and any kind not listed, returns a default-constructed ThresholdControls; the array
// kind is the only one edited through a value name instead of a number, and only CounterVolume
// shows a unit.
ThresholdControls thresholdControls(const qlm_snmp_measure_type* type) {
    ThresholdControls c;
    if (!type)
        return c;
    switch (type->kind()) {
        case kind_measure_type_float:
        case kind_measure_type_CounterSpeed:
            c.comparer = c.number = c.numberEditable = c.profile = true;
            break;
        case kind_measure_type_array:
            c.comparer = c.valueName = c.profile = true;
            break;
        case kind_measure_type_CounterVolume:
            c.unit = c.comparer = c.number = c.numberEditable = c.profile = true;
            break;
        case kind_measure_type_Counter:
        case kind_measure_type_CounterCalc:
            // The comparison still runs against the stored block, so it is shown, not edited.
            c.comparer = c.number = c.profile = true;
            break;
        default:
            break;
    }
    return c;
}

namespace {

// A locale whose digit groups are separated by "," or "." would read a decimal sign as a
// group separator; only other separators (the Russian space) are read from a locale.
bool groupsReadable(const QLocale& locale) {
    const QString group = locale.groupSeparator();
    return group != QStringLiteral(",") && group != QStringLiteral(".");
}

}  // namespace

// Example with a German locale, whose group separator is ".": "1.500,5" becomes "1.500.5", which
// the C locale rejects, and the German reading is skipped because groupsReadable is false, so the
// result is nullopt.
std::optional<double> parseTypedDouble(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // "," and "." are both the decimal sign, whatever the locale: a digit group separator
    // is never read from it, so "1,500" is one and a half. A number in the locale's own form
    // with groups ("1 500,5") is read after that.
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    QString dotted = trimmed;
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double value = plain.toDouble(dotted, &ok);
    // The locale gets the untouched text, so its own decimal comma and group separators still
    // apply.
    if (!ok && groupsReadable(locale))
        value = locale.toDouble(trimmed, &ok);
    // The model keeps 1.7E+308 and above as "no value"; such a threshold would never hold.
    if (!ok || is_missing_value(value))
        return std::nullopt;
    return value;
}

// No decimal sign is replaced here, so "2.5" and "1,500" fail the C reading, and with a locale
// whose group separator is "," or "." there is no second try. A value outside qlonglong's range
// also fails.
std::optional<int64_t> parseTypedInteger(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    qlonglong value = plain.toLongLong(trimmed, &ok);
    if (!ok && groupsReadable(locale))
        value = locale.toLongLong(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

// The shortest form gives the fewest digits that read back to the same double, and the locale's
// decimal sign stays, so 1.5 shows as "1,5" under a Russian locale.
QString formatTypedDouble(double value, const QLocale& locale) {
    QLocale plain = locale;
    // A typed "1500" should not come back as "1 500".
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
}

// Returns an empty string for a missing double, a volume block of the wrong size or a kind with no
// number. The volume amount goes through QString::number, so it never gets locale group
// separators.
QString thresholdNumberText(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block,
                            const QLocale& locale) {
    const int32_t kind = kindOf(type);
    if (isDoubleKind(kind)) {
        const double value = type.value_to_double(block);
        return is_missing_value(value) ? QString() : formatTypedDouble(value, locale);
    }
    if (kind == kind_measure_type_CounterVolume) {
        if (!isVolume(type, block))
            return {};
        return QString::number(Volume::period_record::from_bytes(block).amount);
    }
    if (kind == kind_measure_type_Counter || kind == kind_measure_type_CounterCalc)
        return gui::toQString(type.value_to_text(block));
    return {};
}

// ok stays false with an empty error for a kind that takes no typed number and for a double kind
// whose threshold_size is under 8 bytes; only unparsable text gets a message. On any failure block
// is left as it was.
NumberResult writeThresholdNumber(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                                  const QString& text, const QLocale& locale) {
    NumberResult result;
    const int32_t kind = kindOf(type);
    if (isDoubleKind(kind)) {
        const std::optional<double> value = parseTypedDouble(text, locale);
        if (!value) {
            result.error = refused(text::kNotANumber, text);
            return result;
        }
        // The double fills the first 8 bytes of a zeroed block of the type's threshold size,
        // dropping whatever the old block held.
        std::vector<uint8_t> fresh(type.threshold_size(), 0);
        if (fresh.size() < 8)
            return result;
        blob_le::put_double(fresh.data(), *value);
        block = std::move(fresh);
        result.ok = true;
        return result;
    }
    if (kind == kind_measure_type_CounterVolume) {
        const std::optional<int64_t> amount = parseTypedInteger(text, locale);
        // A negative amount gets the same message as text that is not a whole number.
        if (!amount || *amount < 0) {
            result.error = refused(text::kNotWholeMegabytes, text);
            return result;
        }
        // Starting from the old record keeps its unit code when only the amount is typed; a block
        // of the wrong size starts from a default record.
        Volume::period_record record = isVolume(type, block)
                                           ? Volume::period_record::from_bytes(block)
                                           : Volume::period_record{};
        record.amount = *amount;
        block = record.to_bytes();
        result.ok = true;
        return result;
    }
    return result;
}

// An array threshold is a 4-byte little-endian index into the type's value names; any other kind
// or block size gives -1.
int thresholdValueIndex(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block) {
    if (!asArray(type) || block.size() != 4)
        return -1;
    return blob_le::get_i32(block.data());
}

// Accepts only 0 to value_name_count()-1; with three names, index 3 returns false and leaves block
// untouched.
bool writeThresholdValueIndex(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                              int index) {
    const qlm_snmp_measure_type_array* array = asArray(type);
    if (!array || index < 0 || index >= array->value_name_count())
        return false;
    std::vector<uint8_t> fresh(4, 0);
    blob_le::put_i32(fresh.data(), index);
    block = std::move(fresh);
    return true;
}

int32_t thresholdUnitCode(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block) {
    if (!isVolume(type, block))
        return -1;
    return Volume::period_record::from_bytes(block).unit_code;
}

// Refuses codes is_period_unit rejects; the amount of an existing record is kept, and a
// wrong-sized block starts from a default record.
bool writeThresholdUnitCode(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                            int32_t code) {
    if (kindOf(type) != kind_measure_type_CounterVolume || !is_period_unit(code))
        return false;
    Volume::period_record record =
        isVolume(type, block) ? Volume::period_record::from_bytes(block) : Volume::period_record{};
    record.unit_code = code;
    block = record.to_bytes();
    return true;
}

// Unlike the editor text, the list prints doubles with at most 10 significant digits, so 1.0/3
// shows as "0.3333333333"; other kinds, arrays and volumes included, use the type's own text.
QString thresholdText(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block,
                      const QLocale& locale) {
    if (isDoubleKind(kindOf(type))) {
        const double value = type.value_to_double(block);
        if (is_missing_value(value))
            return {};
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value, 'g', 10);
    }
    return gui::toQString(type.value_to_text(block));
}

// --- control-value lists -------------------------------------------------------------------

std::array<QString, kControlValueColumns> controlValueColumnTitles() {
    using namespace text;
    // This order fixes the column indices controlValueRow fills: 0 name, 1 unit, 2 to 5 activity,
    // comparer, value and profile, 6 to 9 the same for release.
    const std::array<const char*, kControlValueColumns> titles{
        kColumnName,         kColumnUnit,          kColumnActivity,        kColumnComparer,
        kColumnValue,        kColumnProfile,       kColumnReleaseActivity, kColumnReleaseComparer,
        kColumnReleaseValue, kColumnReleaseProfile};
    std::array<QString, kControlValueColumns> out;
    for (int i = 0; i < kControlValueColumns; ++i)
        out[static_cast<size_t>(i)] = QString::fromUtf8(titles[static_cast<size_t>(i)]);
    return out;
}

// Column 1, the unit, is left empty. Activity shows only when a check is given with its flag on,
// so rows listed by measure type, which pass no check, never show it.
ControlValueRow controlValueRow(const qlm_snmp_config& config,
                                const qlm_snmp_control_value& controlValue,
                                const qlm_snmp_measure_control_value* check,
                                const QLocale& locale) {
    ControlValueRow row;
    row[0] = gui::toQString(controlValue.name());
    if (check) {
        if (check->enabled())
            row[2] = QString::fromUtf8(text::kActive);
        if (check->release_enabled())
            row[6] = QString::fromUtf8(text::kActive);
    }
    row[3] = QString::fromUtf8(comparer_name(controlValue.comparer()));
    row[7] = QString::fromUtf8(comparer_name(controlValue.release_comparer()));
    if (const qlm_snmp_measure_type* type = controlValue.measure_type()) {
        row[4] = thresholdText(*type, controlValue.alarm_value(), locale);
        row[8] = thresholdText(*type, controlValue.release_value(), locale);
    }
    // A profile name shows only when the profile is found in the config's list, at position 1 or
    // more.
    if (profilePosition(config, controlValue.alarm()) > 0)
        row[5] = gui::toQString(controlValue.alarm()->name());
    if (profilePosition(config, controlValue.release_alarm()) > 0)
        row[9] = gui::toQString(controlValue.release_alarm()->name());
    return row;
}

// MeasureChecks lists the selected measure's checks, skipping those without a control value; the
// other two modes list every control value of the config whose measure type is the chosen one, in
// config order, with no check. No config, measure or type gives an empty list.
std::vector<ControlValueListRow> controlValueListRows(ControlValueListMode mode,
                                                      const qlm_snmp_config* config,
                                                      const Selection& selection) {
    std::vector<ControlValueListRow> rows;
    if (!config)
        return rows;
    if (mode == ControlValueListMode::MeasureChecks) {
        if (!selection.measure)
            return rows;
        for (qlm_snmp_measure_control_value* check : selection.measure->checks())
            if (check->control_value())
                rows.push_back({check, check->control_value(), check});
        return rows;
    }
    const qlm_snmp_measure_type* type =
        mode == ControlValueListMode::MeasureTypeValues
            ? selection.measureType
            : (selection.measure ? selection.measure->measure_type() : nullptr);
    if (!type)
        return rows;
    for (qlm_snmp_control_value* controlValue : config->control_values())
        if (controlValue->measure_type() == type)
            rows.push_back({controlValue, controlValue, nullptr});
    return rows;
}

// --- measures and traps --------------------------------------------------------------------

bool isContactType(const qlm_snmp_measure_type* type) {
    // A null type is never a contact type; membership is by type id.
    return type && std::find(kContactTypeIds.begin(), kContactTypeIds.end(), type->id()) !=
                       kContactTypeIds.end();
}

// Both the current and the new type must be contact types and differ, so this never moves a
// measure between a contact type and another kind; the measure also takes the new type's icon
// index.
bool setContactType(qlm_snmp_measure& measure, qlm_snmp_measure_type& type) {
    if (!isContactType(&type) || !isContactType(measure.measure_type()) ||
        measure.measure_type() == &type) {
        return false;
    }
    measure.set_measure_type(&type);
    measure.set_icon_index(type.icon_index());
    return true;
}

// On refused text the field keeps its old value.
NumberResult writeTypedDouble(double& field, const QString& text, const QLocale& locale) {
    NumberResult result;
    const std::optional<double> value = parseTypedDouble(text, locale);
    if (!value) {
        result.error = refused(text::kNotANumber, text);
        return result;
    }
    field = *value;
    result.ok = true;
    return result;
}

// Positions are 1-based: position 1 gives alarm_at(0), and 0, negatives or anything past
// alarm_count() give nullptr.
qlm_snmp_alarm* profileAtPosition(const qlm_snmp_config& config, int position) {
    if (position < 1 || position > config.alarm_count())
        return nullptr;
    return config.alarm_at(position - 1);
}

// Inverse of profileAtPosition: 0 for a null profile or one not in the config's list, else its
// index plus one.
int profilePosition(const qlm_snmp_config& config, const qlm_snmp_alarm* profile) {
    if (!profile)
        return 0;
    const int index = config.alarms().index_of(profile);
    return index < 0 ? 0 : index + 1;
}

}  // namespace ov::editor
