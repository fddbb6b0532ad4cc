#pragma once
// The chart and meter screens an operator reads at ordinary sizes, written as PNGs into
// `folder`; returns how many failed.
#include <QString>

namespace ov::viewer::testing {

int shootChartsAndMeters(const QString& folder);

}  // namespace ov::viewer::testing
