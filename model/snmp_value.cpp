/*
 * Builds SNMP values with named factories that set the syntax code and fill only the matching
 * payload field, leaving every other field at its default. It also converts values to text, 64-bit
 * integers and doubles. All text goes through full_text, which picks a rendering for each syntax.
 * snmp_value_to_text and snmp_value_text cut that text at a UTF-8 boundary, and
 * snmp_value_to_double reads a number back from it. OIDs convert both ways between vectors and
 * dotted text.
 */
#include "model/snmp_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cp1251.h"
#include "platform/numbers.h"

snmp_value snmp_value::integer(int32_t v) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_INT;
    value.sNumber = v;
    return value;
}

snmp_value snmp_value::unsigned32(uint32_t syntax, uint32_t v) {
    snmp_value value;
    value.syntax = syntax;
    value.uNumber = v;
    return value;
}

snmp_value snmp_value::counter64(uint32_t high, uint32_t low) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_CNTR64;
    value.hipart = high;
    value.lopart = low;
    return value;
}

// Splits the 64 bits into halves: 0x100000002 gives high 1 and low 2, and counter64_of joins them
// back.
snmp_value snmp_value::counter64(uint64_t v) {
    return counter64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v));
}

snmp_value snmp_value::from_double(double v) {
    snmp_value value;
    value.syntax = snmp_syntax_double;
    value.dNumber = v;
    return value;
}

snmp_value snmp_value::octets(uint32_t syntax, std::vector<uint8_t> data) {
    snmp_value value;
    value.syntax = syntax;
    value.bytes = std::move(data);
    return value;
}

// The text's bytes are stored as they stand, with no terminating NUL added.
snmp_value snmp_value::octets(std::string_view text) {
    return octets(SNMP_SYNTAX_OCTETS, std::vector<uint8_t>(text.begin(), text.end()));
}

snmp_value snmp_value::object_id(snmp_oid id) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_OID;
    value.oid = std::move(id);
    return value;
}

// All payload fields stay at their defaults, so two exceptions of one syntax compare equal.
snmp_value snmp_value::exception(uint32_t syntax) {
    snmp_value value;
    value.syntax = syntax;
    return value;
}

std::string oid_to_text(const snmp_oid& oid) {
    std::string text;
    for (size_t i = 0; i < oid.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(oid[i]);
    }
    return text;
}

// Parses one dot-separated part at a time and writes out only after every part has parsed, so on
// false out keeps its old contents. ".1.3.6" gives {1, 3, 6}, while "1..3", "1." and "+1" fail.
bool oid_from_text(std::string_view text, snmp_oid& out) {
    if (text.starts_with('.'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    snmp_oid oid;
    for (;;) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        uint32_t n = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // Rejects an empty part, a part with a non-digit, and a number above 4294967295, which
        // from_chars reports as out of range.
        if (part.empty() || ec != std::errc{} || end != part.data() + part.size())
            return false;
        oid.push_back(n);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    out = std::move(oid);
    return true;
}

namespace {

// Writes two uppercase hex digits and a space for each byte, including a trailing space: {0x0A,
// 0xFF} gives "0A FF ", which is why three bytes per input byte are reserved.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
        text += ' ';
    }
    return text;
}

// The address from the bytes the value has: a short value from a broken agent is printed
// as far as it goes, never read past its end.
std::string ip_address(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

uint64_t counter64_of(const snmp_value& value) {
    return (static_cast<uint64_t>(value.hipart) << 32) | value.lopart;
}

// The whole text of a value, before any cut.
std::string full_text(const snmp_value& value) {
    switch (value.syntax) {
        case SNMP_SYNTAX_INT:
            return std::to_string(value.sNumber);
        case SNMP_SYNTAX_BITS:
        case SNMP_SYNTAX_OPAQUE:
        case SNMP_SYNTAX_NSAPADDR:
            return hex_bytes(value.bytes);
        case SNMP_SYNTAX_OCTETS: {
            // A C text: it ends at the first NUL of the bytes. An empty string has no data
            // pointer to measure.
            if (value.bytes.empty())
                return std::string();
            const auto* data = reinterpret_cast<const char*>(value.bytes.data());
            // strnlen stops at the vector's end when there is no NUL, so an unterminated string is
            // read whole and no further.
            return std::string(data, ::strnlen(data, value.bytes.size()));
        }
        case SNMP_SYNTAX_NULL:
            return "NULL VALUE";
        case SNMP_SYNTAX_OID:
            return oid_to_text(value.oid);
        case SNMP_SYNTAX_IPADDR:
            return ip_address(value.bytes);
        case SNMP_SYNTAX_CNTR32:
        case SNMP_SYNTAX_GAUGE32:
        case SNMP_SYNTAX_TIMETICKS:
        case SNMP_SYNTAX_UINT32:
            return std::to_string(value.uNumber);
        case SNMP_SYNTAX_CNTR64:
            return std::to_string(counter64_of(value));
        case SNMP_SYNTAX_NOSUCHOBJECT:
            return "NO SUCH OBJECT";
        case SNMP_SYNTAX_NOSUCHINSTANCE:
            return "NO SUCH INSTANCE";
        case SNMP_SYNTAX_ENDOFMIBVIEW:
            return "END OF MIBVIEW";
        case snmp_syntax_double:
            return ov::platform::format_exponent3(value.dNumber, 15);
        default:
            return {};
    }
}

}  // namespace

int64_t saturate_to_int64(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    // -2^63 itself is representable and converts exactly, so only values strictly below it are
    // clamped.
    if (value < -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int32_t saturate_to_int32(double value) {
    if (std::isnan(value))
        return 0;
    // Both bounds are exact doubles, so the inclusive comparisons give the same limits a direct
    // conversion would, and infinities clamp as well.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int snmp_value_to_text(const snmp_value& value, char* out, size_t room) {
    if (out == nullptr || room == 0)
        return 0;
    std::string text = full_text(value);
    // Cut between characters: an octet string may hold UTF-8 text.
    std::string_view cut = ov::platform::utf8_prefix(text, room - 1);
    std::memcpy(out, cut.data(), cut.size());
    out[cut.size()] = '\0';
    return 0;
}

std::string snmp_value_text(const snmp_value& value, size_t room) {
    if (room == 0)
        return {};
    std::string text = full_text(value);
    // The prefix views the start of text, so shrinking text to its length keeps exactly the cut.
    text.resize(ov::platform::utf8_prefix(text, room - 1).size());
    return text;
}

int64_t snmp_value_to_int64(const snmp_value& value) {
    switch (value.syntax) {
        case SNMP_SYNTAX_INT:
            return value.sNumber;
        case SNMP_SYNTAX_CNTR32:
        case SNMP_SYNTAX_GAUGE32:
        case SNMP_SYNTAX_TIMETICKS:
        case SNMP_SYNTAX_UINT32:
            // Unsigned 32-bit values always fit in int64_t, so they widen without a change of
            // sign.
            return value.uNumber;
        // A Counter64 above 2^63 - 1 wraps into the negative range of the 64-bit integer.
        case SNMP_SYNTAX_CNTR64:
            return static_cast<int64_t>(counter64_of(value));
        case snmp_syntax_double:
            return saturate_to_int64(value.dNumber);
        // Texts, addresses, OIDs, opaque data and the exceptions carry no integer.
        default:
            return 0;
    }
}

double snmp_value_to_double(const snmp_value& value) {
    // A NaN or infinite double is caught before it is formatted, so its text is never read back.
    if (value.syntax == snmp_syntax_double && !std::isfinite(value.dNumber))
        return missing_value;
    // The number comes from the same text the value displays, so integers, counters and doubles
    // all pass through their decimal form, cut to 1407 bytes first.
    double d = ov::platform::leading_double(snmp_value_text(value, 1408));
    // A text such as "1e999" overflows: no value rather than an infinity.
    return std::isfinite(d) ? d : missing_value;
}
