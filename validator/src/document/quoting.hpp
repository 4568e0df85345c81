// The quoted form of a text, as failure messages, error messages and the
// Python reprs write it. It lives here, below the inspectors, because
// inspectors quote values in their own messages too; report/rendering.hpp
// offers it under the same names. All results are valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vornel::rendering {

// Whether the quoted form writes a code point as an escape \u{...}: control
// and format characters, surrogates, private-use and unassigned code points,
// line and paragraph separators, space separators other than U+0020, and
// combining marks (general categories Mn, Mc, Me). Letters, digits,
// punctuation, symbols and the space stand as they are. Tab, CR, LF and NUL
// are among these but have short escapes of their own.
bool is_escaped_in_quoted_form(char32_t code_point);

// Appends the text enclosed in double quotation marks: '"' and '\' get a
// backslash; tab, CR, LF and NUL become \t, \r, \n and \0; every other code
// point that is_escaped_in_quoted_form becomes \u{hex}, in lower-case
// hexadecimal without leading zeros. A byte sequence that is not valid UTF-8
// is written as one U+FFFD per maximal ill-formed subsequence.
void append_quoted(std::string& out, std::string_view text);
std::string quoted_form(std::string_view text);

}  // namespace vornel::rendering
