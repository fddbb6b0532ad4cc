#include "poller/onewire/temperature.h"

#include <cmath>

#include "poller/onewire/rom.h"

namespace ov::onewire {

std::optional<double> scratchpad_temperature(uint8_t family, const Scratchpad& s) {
    double t = 0.0;
    if (family == family_ds18s20) {
        // A count per degree of 0 is no sensor's answer; dividing by it would invent one.
        if (s[7] == 0) return std::nullopt;
        // The count remaining refines the whole degree; the half-degree bit of s0 must go
        // first, or every reading with it set comes out half a degree too warm.
        const int whole = s[0] & 0xFE;
        t = s[1] == 0 ? whole * 0.5 : (whole - 256) * 0.5;
        t = t - 0.25 + static_cast<double>(s[7] - s[6]) / s[7];
        // std::round takes an exact half away from zero, for negative values as well.
        t = std::round(t * 10.0) / 10.0;
    } else {
        int raw = s[1] * 256 + s[0];
        if (s[1] > 7) raw -= 65536;
        t = raw * 0.0625;
    }
    if (t < lowest_temperature || t >= temperature_limit) return std::nullopt;
    return t;
}

}  // namespace ov::onewire
