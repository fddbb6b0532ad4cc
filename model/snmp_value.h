#pragma once
// An SNMP value as the system keeps it: a syntax code and an owned payload. net-snmp's
// own types are converted to this only inside the polling engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using snmp_oid = std::vector<uint32_t>;

enum snmp_syntax : uint32_t {
    SNMP_SYNTAX_INT = 0x02,
    SNMP_SYNTAX_BITS = 0x03,
    SNMP_SYNTAX_OCTETS = 0x04,
    SNMP_SYNTAX_NULL = 0x05,
    SNMP_SYNTAX_OID = 0x06,
    SNMP_SYNTAX_IPADDR = 0x40,
    SNMP_SYNTAX_CNTR32 = 0x41,
    SNMP_SYNTAX_GAUGE32 = 0x42,
    SNMP_SYNTAX_TIMETICKS = 0x43,
    SNMP_SYNTAX_OPAQUE = 0x44,
    SNMP_SYNTAX_NSAPADDR = 0x45,
    SNMP_SYNTAX_CNTR64 = 0x46,
    SNMP_SYNTAX_UINT32 = 0x47,
    SNMP_SYNTAX_NOSUCHOBJECT = 0x80,
    SNMP_SYNTAX_NOSUCHINSTANCE = 0x81,
    SNMP_SYNTAX_ENDOFMIBVIEW = 0x82,
};

// The system's own syntax for a scaled value that is a double.
inline constexpr uint32_t snmp_syntax_double = 0xFFEEFFEEu;

// The missing value of every data array and table.
inline constexpr double missing_value = 1.7E+308;

struct snmp_value {
    uint32_t syntax = SNMP_SYNTAX_NULL;
    int32_t sNumber = 0;          // INT
    uint32_t uNumber = 0;         // CNTR32, GAUGE32, TIMETICKS, UINT32
    uint32_t hipart = 0;          // CNTR64, high half
    uint32_t lopart = 0;          // CNTR64, low half
    double dNumber = 0.0;         // snmp_syntax_double
    std::vector<uint8_t> bytes;   // OCTETS, BITS, OPAQUE, NSAPADDR, IPADDR
    snmp_oid oid;                 // OID

    static snmp_value null() { return {}; }
    static snmp_value integer(int32_t v);
    static snmp_value unsigned32(uint32_t syntax, uint32_t v);
    static snmp_value counter64(uint32_t high, uint32_t low);
    static snmp_value counter64(uint64_t v);
    static snmp_value from_double(double v);
    static snmp_value octets(uint32_t syntax, std::vector<uint8_t> data);
    static snmp_value octets(std::string_view text);
    static snmp_value object_id(snmp_oid id);
    static snmp_value exception(uint32_t syntax);

    bool operator==(const snmp_value&) const = default;
};

// Saturating conversions that keep NaN and the missing value away from integer casts.
// NaN gives 0.
int64_t saturate_to_int64(double value);
int32_t saturate_to_int32(double value);

// Dotted numeric form of an OID ("1.3.6.1.2.1.1.1.0"); no MIB names are looked up.
std::string oid_to_text(const snmp_oid& oid);
// Parses dotted numeric text (an optional leading dot is accepted); false on anything else.
bool oid_from_text(std::string_view text, snmp_oid& out);

// Writes the text of a value into out (room bytes, NUL included, cut to fit at a character
// boundary) and returns 0, an OID value included; room 0 writes nothing. OCTETS give their
// bytes up to the first NUL; an IPADDR shorter than 4 bytes gives the bytes it has.
int snmp_value_to_text(const snmp_value& value, char* out, size_t room);
// The same text as a string, cut to room - 1 bytes.
std::string snmp_value_text(const snmp_value& value, size_t room = 1408);
int64_t snmp_value_to_int64(const snmp_value& value);
// The value's text read as a number (leading_double); texts that are no number give 0, and
// a result that is not finite (a NaN or infinite double, "1e999") gives missing_value.
double snmp_value_to_double(const snmp_value& value);
