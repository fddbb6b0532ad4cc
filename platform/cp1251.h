#pragma once
// Code page 1251: the stored form of the texts inside the configuration blob. Everything
// else in the system is UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace ov::platform {

// UTF-8 to code page 1251. A character outside the code page, and a byte sequence that is
// not valid UTF-8, becomes "?".
std::string utf8_to_cp1251(std::string_view utf8);

// Code page 1251 to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string cp1251_to_utf8(std::string_view cp1251);

// True when every character of the UTF-8 text has a code page 1251 form (the editor
// refuses other input).
bool fits_cp1251(std::string_view utf8);

// The longest prefix of a UTF-8 text that is at most max_bytes long and ends on a
// character boundary.
std::string_view utf8_prefix(std::string_view utf8, size_t max_bytes);

}  // namespace ov::platform
