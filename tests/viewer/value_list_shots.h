#pragma once
// The current-value page's screens, written as PNGs into `folder`; returns how many failed.
#include <QString>

namespace ov::viewer::testing {

int shootValueLists(const QString& folder);

}  // namespace ov::viewer::testing
