#include "report/rendering.hpp"

#include <charconv>
#include <cstdint>

#include <utf8proc.h>

namespace vornel::rendering {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Decodes the code point at `pos` and moves past it. For an ill-formed
// sequence it moves past the maximal subpart (the longest prefix of a
// well-formed sequence, at least one byte, as Unicode defines it for U+FFFD
// substitution) and gives nothing.
std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& pos) {
    const auto byte_at = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t lead = byte_at(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    char32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) second_low = 0x90;   // no overlong forms
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        ++pos;  // a continuation byte or a byte that never starts a sequence
        return std::nullopt;
    }
    std::size_t taken = 1;
    for (; taken < length; ++taken) {
        if (pos + taken >= bytes.size()) break;
        const std::uint8_t byte = byte_at(pos + taken);
        const std::uint8_t low = taken == 1 ? second_low : 0x80;
        const std::uint8_t high = taken == 1 ? second_high : 0xBF;
        if (byte < low || byte > high) break;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    pos += taken;
    if (taken < length) return std::nullopt;
    return code_point;
}

}  // namespace

bool is_escaped_in_quoted_form(char32_t code_point) {
    if (code_point == U' ') return false;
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
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> decoded = decode_next(text, pos);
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
