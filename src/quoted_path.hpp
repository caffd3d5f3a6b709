#pragma once
// How a path that may hold any bytes is shown inside a message: between double quotes,
// with quotes, backslashes, control and invisible characters escaped.

#include <string>
#include <string_view>

namespace torvex {

// `"` + the escaped path + `"`. Quotes and backslashes get a backslash; tab, carriage
// return, line feed and NUL become \t \r \n \0; other characters that are not printable,
// and combining marks, become \u{hex}; bytes that are not valid UTF-8 become \xHH.
std::string quote_path(std::string_view path);

// Printable: not a control, format, private-use, surrogate or unassigned code point,
// and no separator other than U+0020.
bool is_printable(char32_t code_point) noexcept;
bool is_combining_mark(char32_t code_point) noexcept;

// The Unicode version of the tables behind the two functions above.
std::string_view unicode_table_version_text() noexcept;

}  // namespace torvex
