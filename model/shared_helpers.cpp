/*
 * Provides three shared helpers: the data folder, taken straight from the platform layer; the four
 * version words, computed at compile time from the OV_VERSION_* macros the build must define; and
 * the unit text for a measure type id.
 */
#include "model/shared_helpers.h"

#include "platform/data_folder.h"

#ifndef OV_VERSION_MAJOR
#error "the build defines OV_VERSION_MAJOR, OV_VERSION_MINOR and OV_VERSION_PATCH"
#endif

std::string module_folder() {
    return ov::platform::data_folder();
}

void get_module_version(const char* /*module*/, uint32_t& file_version_high,
                        uint32_t& file_version_low, uint32_t& product_version_high,
                        uint32_t& product_version_low) {
    // For a version of 3.1.4, high is 3 << 16 | 1 = 196609 and low is 4 << 16 = 262144, so the
    // lower 16 bits of low stay 0.
    constexpr uint32_t high = (uint32_t{OV_VERSION_MAJOR} << 16) | uint32_t{OV_VERSION_MINOR};
    constexpr uint32_t low = uint32_t{OV_VERSION_PATCH} << 16;
    file_version_high = product_version_high = high;
    file_version_low = product_version_low = low;
}

std::string unit_name(int32_t measure_type_id) {
    switch (measure_type_id) {
        case 10:
            return "°C";
        case 11:
        case 15:
        case 21:
            return "%";
        case 13:
            return "V";
        case 14:
            return "A";
        case 19:
            return "Hz";
        case 20:
            return "B";
        case 22:
            return "ms";
        default:
            return {};
    }
}
