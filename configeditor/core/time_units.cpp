/*
 * Converts between the forms' unit list positions and the model's period unit codes by mirroring
 * each around the year code. The static_assert ties that code to the last list position.
 */
#include "configeditor/core/time_units.h"

#include "configeditor/core/editor_strings.h"
#include "model/period_arithmetic.h"

namespace ov::editor {

static_assert(period_unit_year == kTimeUnitCount - 1, "the unit lists end at the year");

QStringList timeUnitNames() {
    QStringList names;
    for (const char* name : {text::kUnitYear, text::kUnitMonth, text::kUnitWeek, text::kUnitDay,
                             text::kUnitHour, text::kUnitMinute, text::kUnitSecond})
        names << QString::fromUtf8(name);
    return names;
}

int timeUnitPosition(int32_t code) {
    if (!is_period_unit(code))
        return -1;
    // Code 0 (seconds) gives position 6, and the year code gives position 0.
    return period_unit_year - code;
}

int32_t timeUnitCode(int position) {
    if (position < 0 || position >= kTimeUnitCount)
        return -1;
    return period_unit_year - position;
}

}  // namespace ov::editor
