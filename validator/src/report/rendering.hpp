// How values are written inside failure messages, error messages and the
// Python reprs: the quoted form of a text, a list of texts, an optional value
// and a boolean. All results are valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/quoting.hpp"

namespace vornel::rendering {

// is_escaped_in_quoted_form, append_quoted and quoted_form come from
// document/quoting.hpp.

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
