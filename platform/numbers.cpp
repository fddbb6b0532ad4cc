#include "platform/numbers.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ov::platform {
namespace {

locale_t c_locale() {
    // Made once and kept for the life of the process; newlocale only fails without memory.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t{});
    return loc;
}

// Switches the calling thread to the "C" locale for the life of the object; the process
// locale (which a Qt program changes) is left alone.
class CLocaleScope {
  public:
    CLocaleScope() : m_previous(c_locale() ? uselocale(c_locale()) : locale_t{}) {}
    ~CLocaleScope() {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t m_previous;
};

// Widens the exponent of a printf "e" form ("1.5e-05") to three digits ("1.5e-005").
std::string widen_exponent(std::string text) {
    auto e = text.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= text.size())
        return text;
    size_t digits = e + 2;  // after the sign
    size_t count = text.size() - digits;
    if (count < 3)
        text.insert(digits, 3 - count, '0');
    return text;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string c_vformat(const char* fmt, va_list args) {
    CLocaleScope scope;
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string c_format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = c_vformat(fmt, args);
    va_end(args);
    return out;
}

std::string format_exponent3(double value, int decimals) {
    if (!std::isfinite(value))
        return c_format("%.*E", decimals, value);
    return widen_exponent(c_format("%.*E", decimals, value));
}

std::string format_gcvt(double value, int digits) {
    if (digits < 1)
        digits = 1;
    if (!std::isfinite(value))
        return c_format("%g", value);
    // The exponent after rounding to `digits` significant digits decides the form, as the
    // C run time's Fortran-G rule does: fixed for exponents -1 .. digits-1, else scientific.
    std::string sci = c_format("%.*e", digits - 1, value);
    int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
    std::string text;
    if (exponent < -1 || exponent > digits - 1) {
        text = widen_exponent(sci);
    } else {
        text = c_format("%#.*f", digits - 1 - exponent, value);
    }
    // Trailing zeros of the fraction go, the decimal point stays ("3.", "1.e+020").
    auto point = text.find('.');
    if (point == std::string::npos)
        return text;
    auto e = text.find('e', point);
    size_t end = e == std::string::npos ? text.size() : e;
    size_t keep = end;
    while (keep > point + 1 && text[keep - 1] == '0')
        --keep;
    text.erase(keep, end - keep);
    return text;
}

std::optional<double> parse_double(std::string_view text) {
    // from_chars takes no "+"; one is accepted in front of a digit or a point.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_integer(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-')
            return std::nullopt;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

double leading_double(std::string_view text) {
    // The decimal forms only, as the stored texts and device replies write numbers; no
    // hexadecimal, "inf" or "nan" forms.
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t int_digits = 0;
    while (i < text.size() && is_digit(text[i]))
        ++i, ++int_digits;
    size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (j < text.size() && is_digit(text[j]))
            ++j, ++frac_digits;
        if (int_digits + frac_digits > 0)
            i = j;
    }
    if (int_digits + frac_digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t exp_digits = 0;
        while (j < text.size() && is_digit(text[j]))
            ++j, ++exp_digits;
        if (exp_digits > 0)
            i = j;
    }
    // strtod in the "C" locale gives atof's results at the edges: +-HUGE_VAL on overflow,
    // 0 or a subnormal on underflow.
    std::string number(text.substr(start, i - start));
    locale_t loc = c_locale();
    return loc ? strtod_l(number.c_str(), nullptr, loc) : std::strtod(number.c_str(), nullptr);
}

}  // namespace ov::platform
