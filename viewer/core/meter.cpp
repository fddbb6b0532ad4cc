#include "viewer/core/meter.h"

#include <QDateTime>

#include "model/config_items.h"

namespace ov::viewer {

bool measure_in_alarm(const qlm_snmp_measure& measure, double value, int64_t nowUtc) {
    // The checks compare in the service's local wall-clock seconds, as the poller does.
    const int64_t local = nowUtc + QDateTime::fromSecsSinceEpoch(nowUtc).offsetFromUtc();
    for (const auto& check : measure.checks())
        if (check && check->alarm_condition(value, local) != 0)
            return true;
    return false;
}

// A placeholder until the renderer lands: no picture can be made.
QImage meter_picture(const ViewerDocument&, int, int, int, int64_t) {
    return {};
}

}  // namespace ov::viewer
