#pragma once
// Number formatting and parsing that do not depend on the process locale (the Qt programs
// switch it).
#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace ov::platform {

// printf-style formatting in the "C" locale.
std::string c_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string c_vformat(const char* fmt, va_list args);

// "%.<decimals>E" with the three-digit exponent of the stored formats
// (0.1 -> "1.000000000000000E-001" for 15 decimals).
std::string format_exponent3(double value, int decimals);

// The double with `digits` significant digits, as the stored value texts show it
// (10 digits: 1.5 -> "1.5", 3.0 -> "3.", 1234567.0 -> "1234567."), the form of the
// C run time's _gcvt.
std::string format_gcvt(double value, int digits);

// The whole text as a number, or nothing.
std::optional<double> parse_double(std::string_view text);
std::optional<long long> parse_integer(std::string_view text);

// atof: the longest leading number (after blanks), 0 when there is none.
double leading_double(std::string_view text);

}  // namespace ov::platform
