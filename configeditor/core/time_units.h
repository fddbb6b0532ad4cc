#pragma once
// The one mapping between the period unit lists of the forms and the model's unit codes
// (period_unit_code: 0 seconds up to 6 years). The lists show the longest unit first, so a
// list position is 6 minus the code; the time-unit combo and the control-value form's unit
// lists both go through here, so a stored code always shows and writes the same unit.
#include <QStringList>
#include <cstdint>

namespace ov::editor {

inline constexpr int kTimeUnitCount = 7;

// The unit names in list order: "Год" (position 0) to "Секунда" (position 6).
QStringList timeUnitNames();
// The list position of a unit code; -1 for a code outside 0 to 6 (the list then shows no
// choice rather than a wrong unit).
int timeUnitPosition(int32_t code);
// The unit code of a list position; -1 for a position outside the list.
int32_t timeUnitCode(int position);

}  // namespace ov::editor
