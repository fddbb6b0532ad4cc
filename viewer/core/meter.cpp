#include "viewer/core/meter.h"

namespace ov::viewer {

// Placeholders until the renderer lands: nothing is in alarm and no picture can be made.
bool measure_in_alarm(const qlm_snmp_config&, const qlm_snmp_measure&, double, int64_t) {
    return false;
}

QImage meter_picture(const ViewerDocument&, int, int, int, int64_t) {
    return {};
}

}  // namespace ov::viewer
