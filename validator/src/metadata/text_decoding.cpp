/*
 * Turns the raw bytes of an XMP packet into UTF-8 text, and checks the nesting depth of its XML
 * before a full parse. decode_xmp_text picks an encoding from a byte-order mark or from where zero
 * bytes fall in the first four bytes. It then hands off to decode_utf32 or decode_utf16_lossy, or
 * for 8-bit input returns the body unchanged when is_valid_utf8 accepts it. Otherwise
 * decode_invalid_utf8 maps stray high bytes through Windows-1252, applies a lossy UTF-8 decode,
 * and has repair_xml_controls replace control characters, raw or as short character references,
 * with spaces. preflight_xml_depth walks the tags with find_xml_tag_end and fails once open
 * elements exceed kMaxXmlDepth.
 */
#include "metadata/text_decoding.hpp"

#include <array>

#include <fmt/format.h>

#include "platform/pdf/byte_classes.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::metadata {

namespace {

// Excludes the surrogates D800-DFFF and anything above 10FFFF, so 0x110000 or 0xD800 decodes to
// the replacement character.
bool is_scalar_value(std::uint32_t v) { return v < 0xD800 || (v > 0xDFFF && v <= 0x10FFFF); }

// Windows-1252 characters for bytes 80-9F; 0 marks the five undefined ones.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes 80-9F go through the table, and its undefined entries become a space: 0x80 gives U+20AC,
// 0x81 gives ' '. Every other byte is already its own code point, as in Latin-1.
char32_t windows_1252(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        const char16_t c = kWindows1252High[b - 0x80];
        return c == 0 ? U' ' : c;
    }
    return b;
}

// Counts set bits from the top, which is the sequence length a lead byte announces: 0xE3 gives 3.
// 0xFF gives 8, and then 7 continuation bytes would be needed.
int leading_ones(unsigned char b) {
    int k = 0;
    while (k < 8 && (b & (0x80u >> k)) != 0) ++k;
    return k;
}

// Bytes that are not valid UTF-8: multi-byte sequences of the right shape
// are kept as written (the lossy conversion afterwards decides whether they
// are well formed); every other high byte is a Windows-1252 character.
std::string decode_invalid_utf8(std::string_view bytes) {
    std::string buffer;
    buffer.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            buffer.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // A lead byte followed by k-1 continuation bytes (80-BF) is copied whole, so E2 82 AC
        // stays the euro sign. In C3 41 the C3 is not shaped and becomes U+00C3 via Windows-1252.
        // A sequence that would run past the end is not shaped either.
        if (b >= 0xC0) {
            const auto k = static_cast<std::size_t>(leading_ones(b));
            bool shaped = i + k <= bytes.size();
            for (std::size_t j = 1; shaped && j < k; ++j) {
                const auto c = static_cast<unsigned char>(bytes[i + j]);
                shaped = c >= 0x80 && c <= 0xBF;
            }
            if (shaped) {
                buffer.append(bytes.substr(i, k));
                i += k;
                continue;
            }
        }
        utf8::append(buffer, windows_1252(b));
        ++i;
    }
    // Controls are repaired after the lossy decode, so the spaces go into text that has already
    // been converted.
    std::string text = utf8::decode_lossy(buffer);
    repair_xml_controls(text);
    return text;
}

// C0 controls other than tab, LF and CR, plus DEL; NUL is included.
bool is_repaired_control(std::uint32_t c) {
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The length of a short character reference "&#d;" (1-5 digits) or "&#xh;"
// (1-4 hex digits) at `i` whose value is a repaired control, or 0.
std::size_t control_reference_length(std::string_view text, std::size_t i) {
    // Each digit loop reads one digit more than allowed, so a longer number is refused rather than
    // cut short: "&#x00001;" gives 0. Only a lowercase x marks hex. "&#x1F;" gives 31 and returns
    // 6, while "&#9;" is a tab, not repaired, and gives 0.
    if (text.compare(i, 2, "&#") != 0) return 0;
    std::size_t p = i + 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    if (p < text.size() && text[p] == 'x') {
        ++p;
        while (p < text.size() && digits < 5 && pdf::is_hex_digit(static_cast<unsigned char>(text[p]))) {
            value = value * 16 + static_cast<std::uint32_t>(pdf::hex_digit_value(static_cast<unsigned char>(text[p])));
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 4) return 0;
    } else {
        while (p < text.size() && digits < 6 && is_decimal_digit(text[p])) {
            value = value * 10 + static_cast<std::uint32_t>(text[p] - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 5) return 0;
    }
    if (p >= text.size() || text[p] != ';') return 0;
    return is_repaired_control(value) ? p + 1 - i : 0;
}

// The blanks that may sit between '/' and '>' in a self-closing tag.
bool is_tag_blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::string xml_depth_message() { return fmt::format("XMP XML nesting depth exceeds {}", kMaxXmlDepth); }

// The UTF-32 tests come first because FF FE 00 00 would also match the UTF-16LE mark FF FE. Input
// shorter than two bytes falls through to the UTF-8 path.
std::string decode_xmp_text(std::string_view bytes) {
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF)
        return decode_utf32(bytes.substr(4), true);
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00) return decode_utf32(bytes, true);
    if (n >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00)
        return decode_utf32(bytes.substr(4), false);
    if (n >= 4 && at(0) != 0x00 && at(1) == 0x00 && at(2) == 0x00) return decode_utf32(bytes, false);
    if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) return decode_utf16_lossy(bytes.substr(2), read_utf16_big_endian);
    // 00 xx and xx 00 without a mark are an ASCII character in UTF-16BE or UTF-16LE.
    if (n >= 2 && at(0) == 0x00 && at(1) != 0x00) return decode_utf16_lossy(bytes, read_utf16_big_endian);
    if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) return decode_utf16_lossy(bytes.substr(2), read_utf16_little_endian);
    if (n >= 2 && at(0) != 0x00 && at(1) == 0x00) return decode_utf16_lossy(bytes, read_utf16_little_endian);
    std::string_view body = bytes;
    // A UTF-8 byte-order mark is dropped before checking validity.
    if (n >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) body = bytes.substr(3);
    if (is_valid_utf8(body)) return std::string(body);
    return decode_invalid_utf8(body);
}

// Each 4-byte group is assembled in the given byte order, so big-endian 00 00 00 3C gives U+003C.
// A trailing group of 1-3 bytes gives one replacement character.
std::string decode_utf32(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + (big_endian ? k : 3 - k)]);
            v = (v << 8) | b;
        }
        utf8::append(out, is_scalar_value(v) ? static_cast<char32_t>(v) : utf8::kReplacement);
    }
    if (i < bytes.size()) utf8::append(out, utf8::kReplacement);
    return out;
}

std::uint16_t read_utf16_big_endian(unsigned char first, unsigned char second) {
    return static_cast<std::uint16_t>((first << 8) | second);
}

std::uint16_t read_utf16_little_endian(unsigned char first, unsigned char second) {
    return static_cast<std::uint16_t>((second << 8) | first);
}

std::string decode_utf16_lossy(std::string_view bytes, Utf16UnitReader read_unit) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // Rounding up gives an odd last byte its own unit, which unit() reads as 0xFFFD.
    const std::size_t units = (bytes.size() + 1) / 2;
    auto unit = [&](std::size_t u) -> std::uint16_t {
        if (2 * u + 1 >= bytes.size()) return 0xFFFD;  // an odd last byte
        return read_unit(static_cast<unsigned char>(bytes[2 * u]), static_cast<unsigned char>(bytes[2 * u + 1]));
    };
    for (std::size_t u = 0; u < units; ++u) {
        const std::uint16_t c = unit(u);
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && u + 1 < units) {
            const std::uint16_t d = unit(u + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (d - 0xDC00));
                ++u;
                continue;
            }
        }
        // An unpaired surrogate becomes the replacement character, and the unit after it is read
        // on its own.
        utf8::append(out, (c >= 0xD800 && c <= 0xDFFF) ? utf8::kReplacement : static_cast<char32_t>(c));
    }
    return out;
}

void repair_xml_controls(std::string& text) {
    // Every character concerned is ASCII, and in UTF-8 no byte of a longer
    // sequence is below 0x80, so the text can be rebuilt byte by byte.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (is_repaired_control(b)) {
            out.push_back(' ');
            ++i;
        } else if (b == '&') {
            // A reference to a repaired control becomes a single space, so "&#x0B;" becomes " ".
            // Any other '&' is copied and scanning resumes just after it.
            const std::size_t length = control_reference_length(text, i);
            if (length > 0) {
                out.push_back(' ');
                i += length;
            } else {
                out.push_back('&');
                ++i;
            }
        } else {
            out.push_back(static_cast<char>(b));
            ++i;
        }
    }
    text = std::move(out);
}

// Quotes hide '>', so `<a b="x>y" />` ends at the last '>'. A '/' before that '>', with blanks
// allowed between, marks the tag self-closing. With no '>' outside quotes the tag is unterminated.
Expected<XmlTagEnd, std::string> find_xml_tag_end(std::string_view text, std::size_t start) {
    char quote = 0;
    for (std::size_t p = start; p < text.size(); ++p) {
        const char c = text[p];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            std::size_t q = p;
            while (q > start && is_tag_blank(text[q - 1])) --q;
            const bool self_closing = q > start && text[q - 1] == '/';
            return XmlTagEnd{p + 1, self_closing};
        }
    }
    return unexpected(std::string("unterminated XML tag"));
}

std::optional<std::string> preflight_xml_depth(std::string_view text) {
    std::size_t p = 0;
    std::size_t open = 0;
    while (true) {
        const std::size_t lt = text.find('<', p);
        if (lt == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(lt);
        // Comments, CDATA sections and processing instructions are skipped whole, so markup inside
        // them is never counted.
        if (rest.size() >= 4 && rest.substr(0, 4) == "<!--") {
            const std::size_t close = text.find("-->", lt + 4);
            if (close == std::string_view::npos) return "unterminated XML construct";
            p = close + 3;
        } else if (rest.size() >= 9 && rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t close = text.find("]]>", lt + 9);
            if (close == std::string_view::npos) return "unterminated XML construct";
            p = close + 3;
        } else if (rest.substr(0, 2) == "<?") {
            const std::size_t close = text.find("?>", lt + 2);
            if (close == std::string_view::npos) return "unterminated XML construct";
            p = close + 2;
        } else if (rest.substr(0, 2) == "<!") {
            // Any other "<!" construct, such as a DOCTYPE, is refused outright.
            return "DTD and XML declarations other than comments or CDATA are disabled";
        } else {
            auto tag = find_xml_tag_end(text, lt + 1);
            if (!tag) return std::move(tag).error();
            // Names are not matched: an end tag only lowers the count, and never below zero. A
            // start tag that is not self-closing raises it.
            if (rest.substr(0, 2) == "</") {
                if (open > 0) --open;
            } else if (!tag->self_closing) {
                ++open;
                if (open > kMaxXmlDepth) return xml_depth_message();
            }
            p = tag->end;
        }
    }
}

}  // namespace vornel::metadata
