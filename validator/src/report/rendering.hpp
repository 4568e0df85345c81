// How values are written inside failure messages, error messages and the
// Python reprs: the quoted form of a text, a list of texts, an optional value
// and a boolean. All results are valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// "[" + the quoted forms of the items separated by ", " + "]"; "[]" when
// empty.
template <class Range>
std::string quoted_list(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        append_quoted(out, std::string_view(item));
    }
    out += ']';
    return out;
}

// "Some(" + the value's rendering + ")", or "None".
template <class T, class Render>
std::string optional_form(const std::optional<T>& value, Render&& render) {
    if (!value) return "None";
    std::string out = "Some(";
    out += std::forward<Render>(render)(*value);
    out += ')';
    return out;
}

// The optional text in quoted form: None or Some("...").
inline std::string quoted_optional(const std::optional<std::string>& value) {
    return optional_form(value, [](const std::string& text) { return quoted_form(text); });
}

// "true" or "false".
inline std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace vornel::rendering
