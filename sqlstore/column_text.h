#pragma once
// Texts of the model as column values and back. The database is UTF-8 and its varchar
// columns count characters, so a text is made valid UTF-8 and cut at a character boundary
// to its column's width before it is bound.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov::sqlstore {

// Column widths of the tables, in characters.
inline constexpr size_t width_name = 255;
inline constexpr size_t width_icq_number = 20;
inline constexpr size_t width_modem_pin = 10;
// text columns: no width.
inline constexpr size_t width_unlimited = 0;

// The text as a column value: every byte that does not start a valid UTF-8 character, and
// every NUL (the server takes none), becomes "?"; then at most max_chars characters are
// kept (0: all).
std::string column_text(std::string_view text, size_t max_chars);

// A recipient list as its column holds it: the entries joined with "\n" between them.
std::string join_lines(const std::vector<std::string>& lines);
// The reverse: each piece up to the next "\n" or the end is one entry, in order; the list
// ends at the end of the text or at the first empty piece.
std::vector<std::string> split_recipients(std::string_view text);

}  // namespace ov::sqlstore
