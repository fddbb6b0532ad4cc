#pragma once
// The rules of the measure, trap and control-value forms without their widgets: which
// threshold controls a control value's measure type has, how a typed number, a chosen value
// name or a chosen period unit is written into an alarm or release threshold block, what the
// rows of a control-value list show, and how a measure's activity and its contact type change.
//
// Numbers are read as the user types them (the user's locale, the C locale as a fallback for
// a typed decimal point) and stored in the model's binary blocks, which no locale touches.
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "configeditor/core/editor_document.h"
#include "model/config_items.h"

class qlm_snmp_measure_type;

namespace ov::editor {

// The controls of one threshold row (alarm or release) that a measure type shows.
struct ThresholdControls {
    bool unit = false;      // the period unit list (volume)
    bool comparer = false;  // the condition list
    bool number = false;    // the value edit
    bool numberEditable = false;
    bool valueName = false;  // the value-name list (array)
    bool profile = false;    // the notification profile list
    bool operator==(const ThresholdControls&) const = default;
};

// By the kind of the control value's measure type: float and speed a number, array a value
// name, volume a unit and a whole number of megabytes. A counter or calc control value stores
// no threshold of its own: its value shows read-only. A type without thresholds (or none)
// shows nothing.
ThresholdControls thresholdControls(const qlm_snmp_measure_type* type);

// What a typed text did to a threshold or a measure's number.
struct NumberResult {
    bool ok = false;
    QString error;  // why the text was refused, for the user
};

// A double as typed: the user's locale first, then the C locale (a decimal point typed where
// the locale writes a comma). Refuses what is not a finite number the model can keep.
std::optional<double> parseTypedDouble(const QString& text, const QLocale& locale);
// A whole number as typed, same locales; refuses fractions and what int64 cannot hold.
std::optional<int64_t> parseTypedInteger(const QString& text, const QLocale& locale);
// The shortest text that reads back as the same double, in the user's locale.
QString formatTypedDouble(double value, const QLocale& locale);

// The value edit's text for a threshold block; empty when the type shows no number.
QString thresholdNumberText(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block,
                            const QLocale& locale);
// Writes a typed number into a threshold block by the type's kind: float and speed the 8-byte
// double, volume the amount in whole megabytes (a non-negative integer; the unit and period
// start stay). A refused text, or a type whose number is not editable, leaves the block as it
// was.
NumberResult writeThresholdNumber(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                                  const QString& text, const QLocale& locale);

// The value-name index an array threshold holds; -1 for another type or block.
int thresholdValueIndex(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block);
// An array threshold becomes a fresh 4-byte block holding `index`; false (block unchanged)
// for another type or an index outside its value names.
bool writeThresholdValueIndex(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                              int index);

// The period unit code a volume threshold holds; -1 for another type or block.
int32_t thresholdUnitCode(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block);
// Sets the unit code of a volume threshold (the amount and period start stay); false (block
// unchanged) for another type or a code outside 0 to 6.
bool writeThresholdUnitCode(const qlm_snmp_measure_type& type, std::vector<uint8_t>& block,
                            int32_t code);

// The threshold as the lists show it: float kinds in the user's locale with 10 significant
// digits, every other kind as its type writes it.
QString thresholdText(const qlm_snmp_measure_type& type, const std::vector<uint8_t>& block,
                      const QLocale& locale);

// --- control-value lists -------------------------------------------------------------------

inline constexpr int kControlValueColumns = 10;
using ControlValueRow = std::array<QString, kControlValueColumns>;

// The column titles: "Наименование", "Единица измерения", ... "Оповещение возврата".
std::array<QString, kControlValueColumns> controlValueColumnTitles();

// One row: the name, "Активно" in the two activity columns for an enabled check (none without
// a check), the comparer names, the thresholds as text and the names of the profiles the
// configuration still has (a deleted profile is no profile). The unit column stays empty.
ControlValueRow controlValueRow(const qlm_snmp_config& config,
                                const qlm_snmp_control_value& controlValue,
                                const qlm_snmp_measure_control_value* check, const QLocale& locale);

enum class ControlValueListMode {
    MeasureChecks = 0,         // the checks of the selected measure
    MeasureTypeValues = 1,     // the control values of the selected measure type
    MeasureTypeOfMeasure = 2,  // the control values of the selected measure's type
};

struct ControlValueListRow {
    // What the row stands for: the check (checks of a measure) or the control value.
    qlm_snmp_named_object* object = nullptr;
    qlm_snmp_control_value* controlValue = nullptr;
    qlm_snmp_measure_control_value* check = nullptr;
};

// The rows of a list in list order; none when the selection the mode needs is empty. A check
// without its control value has no row.
std::vector<ControlValueListRow> controlValueListRows(ControlValueListMode mode,
                                                      const qlm_snmp_config* config,
                                                      const Selection& selection);

// --- measures and traps --------------------------------------------------------------------

// The contact types a contact measure may switch between, in list order.
inline constexpr std::array<int32_t, 3> kContactTypeIds{16, 30, 33};
bool isContactType(const qlm_snmp_measure_type* type);
// The measure takes the type and the type's icon; false (nothing changed) for a type that is
// not one of the contact types or already the measure's.
bool setContactType(qlm_snmp_measure& measure, qlm_snmp_measure_type& type);

// Text typed into a measure's multiplier or adder: the double, or the refusal.
NumberResult writeTypedDouble(double& field, const QString& text, const QLocale& locale);

// The profile at a list position (0 none, k the k-th profile of the configuration).
qlm_snmp_alarm* profileAtPosition(const qlm_snmp_config& config, int position);
// The position of a profile in such a list; 0 for none or one the configuration lost.
int profilePosition(const qlm_snmp_config& config, const qlm_snmp_alarm* profile);

}  // namespace ov::editor
