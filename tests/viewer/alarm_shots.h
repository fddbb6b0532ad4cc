#pragma once
#include <QString>

namespace ov::viewer::testing {

// Writes the alarm bar's PNGs into the folder; the number of pictures that failed.
int saveAlarmShots(const QString& folder);

}  // namespace ov::viewer::testing
