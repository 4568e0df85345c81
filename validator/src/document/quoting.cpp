/*
 * Writes texts in their quoted form. append_quoted walks the text one UTF-8 sequence at a time and
 * gives the quotation mark, backslash, tab, CR, LF and NUL their short escapes. It asks
 * is_escaped_in_quoted_form about every other code point and copies the rest as the bytes they
 * were read from. quoted_form does the same into a fresh string.
 */
#include "document/quoting.hpp"

#include <charconv>
#include <cstdint>

#include <utf8proc.h>

#include "platform/unicode/utf8.hpp"

namespace vornel::rendering {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool is_escaped_in_quoted_form(char32_t code_point) {
    // The space is tested first because it falls among the space separators, which are escaped
    // below.
    if (code_point == U' ') return false;
    // There is no code point above U+10FFFF to classify, so such a value is always escaped.
    if (code_point > 0x10FFFF) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
        case UTF8PROC_CATEGORY_CC:  // control
        case UTF8PROC_CATEGORY_CF:  // format
        case UTF8PROC_CATEGORY_CS:  // surrogate
        case UTF8PROC_CATEGORY_CO:  // private use
        case UTF8PROC_CATEGORY_CN:  // unassigned
        case UTF8PROC_CATEGORY_ZS:  // space separators other than U+0020
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_MN:  // combining marks
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
            return true;
        default:
            return false;
    }
}

void append_quoted(std::string& out, std::string_view text) {
    // Two bytes for the quotation marks; escapes may still grow the string past this.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> decoded = utf8::decode_next(text, pos);
        // The loop relies on decode_next moving pos past ill-formed bytes too, so each failed step
        // writes one U+FFFD and goes on.
        if (!decoded) {
            out += kReplacementCharacter;
            continue;
        }
        const char32_t code_point = *decoded;
        switch (code_point) {
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        if (is_escaped_in_quoted_form(code_point)) {
            char digits[8];
            const auto result =
                std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(code_point), 16);
            out += "\\u{";
            out.append(digits, result.ptr);
            out += '}';
        } else {
            // A code point that stands as it is is copied as the bytes it was read from, not
            // re-encoded.
            out.append(text.substr(start, pos - start));
        }
    }
    out += '"';
}

std::string quoted_form(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace vornel::rendering
