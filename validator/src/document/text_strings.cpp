/*
 * Turns PDF values into UTF-8 text for messages. Text strings are decoded by their byte-order
 * mark: UTF-16BE, UTF-8, or otherwise PDFDocEncoding through a 256-entry table built at compile
 * time. object_message_string renders any object, writing nested arrays through an explicit stack
 * and dictionaries and streams only as their sizes. decode_ascii_hex_stream decodes a stream whose
 * only filter is ASCIIHexDecode, under a byte limit.
 */
#include "document/text_strings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/pdf/byte_classes.hpp"

namespace vornel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// PDFDocEncoding differs from ISO Latin-1 only in 0x18-0x1F and 0x7F-0xA0.
constexpr std::array<char32_t, 256> make_pdf_doc_encoding() {
    // The table starts as the identity, which is Latin-1. Two ranges are then overwritten: the
    // eight entries 0x18-0x1F and the 33 entries 0x80-0xA0 inclusive.
    std::array<char32_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char32_t>(i);
    constexpr char32_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (std::size_t i = 0; i < 8; ++i) table[0x18 + i] = low[i];
    table[0x7F] = kReplacement;
    constexpr char32_t high[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 0x80-0x87
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 0x88-0x8F
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 0x90-0x97
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 0x98-0x9F
        0x20AC,                                                          // 0xA0
    };
    for (std::size_t i = 0; i < 33; ++i) table[0x80 + i] = high[i];
    return table;
}

constexpr std::array<char32_t, 256> kPdfDocEncoding = make_pdf_doc_encoding();

// Every unit becomes at most three bytes, and a pair of units becomes four, so the reserve below
// is enough.
std::string decode_utf16be(std::string_view bytes) {
    std::vector<char16_t> units;
    units.reserve(bytes.size() / 2 + 1);
    // The test i + 1 < size stops before a lone last byte, which is handled after the loop; 5
    // bytes give two units and one replacement.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                              static_cast<unsigned char>(bytes[i + 1])));
    }
    // A byte left over stands for one replacement unit.
    if (bytes.size() % 2 != 0) units.push_back(static_cast<char16_t>(kReplacement));

    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, unit);  // an unpaired surrogate becomes U+FFFD
        }
    }
    return out;
}

std::string decode_pdf_doc_encoding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) append_utf8(out, kPdfDocEncoding[static_cast<unsigned char>(byte)]);
    return out;
}

// Six decimals, trailing zeros trimmed but the first decimal kept.
void append_real(std::string& out, float value) {
    // NaN and infinities are caught first so that they get these spellings rather than what
    // to_chars would write.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    // 64 bytes hold the widest float in fixed notation: 39 integer digits, sign, point and six
    // decimals.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t point = text.find('.');
    if (point != std::string_view::npos) {
        std::size_t end = text.size();
        while (end > point + 2 && text[end - 1] == '0') --end;
        text = text.substr(0, end);
    }
    out += text;
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
    // 24 bytes hold any 64-bit integer with its sign.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}


}  // namespace

// Each byte is a valid index, so any byte has an entry, including the replacement.
char32_t pdf_doc_encoding_to_unicode(std::uint8_t byte) { return kPdfDocEncoding[byte]; }

std::string decode_pdf_text_string(std::string_view bytes) {
    // FE FF selects UTF-16BE and EF BB BF selects UTF-8, each with the mark dropped; a one-byte FE
    // falls through to PDFDocEncoding.
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return decode_utf16be(bytes.substr(2));
    if (bytes.size() >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF')
        return decode_utf8_lossy(bytes.substr(3));
    return decode_pdf_doc_encoding(bytes);
}

// Strings are written decoded, without quotation marks, and references are written as number,
// generation and R. For example, [1 [2] /A] is written "[1, [2], /A]": the outer array is pushed,
// then 1 is rendered, then the inner array is pushed, closed and popped, then /A is rendered and
// the outer array is closed. Nesting depth therefore costs heap, not call stack.
std::string object_message_string(const pdf::Object& object) {
    std::string out;
    // Arrays still being rendered, innermost last, with the next item to
    // render: an explicit stack in place of recursion.
    struct OpenArray {
        const pdf::Array* items;
        std::size_t next;
    };
    std::vector<OpenArray> open;

    auto render = [&out, &open](const pdf::Object& item) {
        switch (item.kind()) {
            case pdf::ObjectKind::Null: out += "null"; break;
            case pdf::ObjectKind::Boolean: out += *item.as_bool() ? "true" : "false"; break;
            case pdf::ObjectKind::Integer: append_integer(out, *item.as_integer()); break;
            case pdf::ObjectKind::Real: append_real(out, *item.as_real()); break;
            case pdf::ObjectKind::Name:
                out += '/';
                out += decode_utf8_lossy(*item.as_name());
                break;
            case pdf::ObjectKind::String: out += decode_pdf_text_string(item.as_string()->bytes); break;
            case pdf::ObjectKind::Array:
                out += '[';
                open.push_back(OpenArray{item.as_array(), 0});
                break;
            case pdf::ObjectKind::Dictionary:
                out += "dictionary(size = ";
                append_integer(out, item.as_dictionary()->size());
                out += ')';
                break;
            case pdf::ObjectKind::Stream:
                out += "stream(size = ";
                append_integer(out, item.as_stream()->data.size());
                out += ')';
                break;
            case pdf::ObjectKind::Reference: {
                PdfObjectId id = *item.as_reference();
                append_integer(out, id.number);
                out += ' ';
                append_integer(out, id.generation);
                out += " R";
                break;
            }
        }
    };

    render(object);
    while (!open.empty()) {
        OpenArray& top = open.back();
        // An empty array pushed here is closed at once, giving [].
        if (top.next == top.items->size()) {
            out += ']';
            open.pop_back();
            continue;
        }
        if (top.next > 0) out += ", ";
        // next is advanced before render, because a push may move the vector and leave top
        // dangling.
        const pdf::Object& item = (*top.items)[top.next++];
        render(item);  // may push, so `top` is not used past this point
    }
    return out;
}

AsciiHexDecoding decode_ascii_hex_stream(const pdf::Stream& stream, std::uint64_t limit) {
    // Only a /Filter that is the name itself is taken here; for anything else, such as an array of
    // filters, the stream is not decoded and nullopt is returned.
    const pdf::Object* filter = stream.dictionary.find("Filter");
    const std::optional<std::string_view> filter_name = filter != nullptr ? filter->as_name() : std::nullopt;
    if (!filter_name || *filter_name != "ASCIIHexDecode") return std::nullopt;

    std::string_view data = stream.data;
    std::string decoded;
    // Room for half the input, but never more than the limit allows.
    decoded.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(data.size() / 2, limit)));
    auto append = [&decoded, limit](unsigned char byte) -> bool {
        // With a limit of 0, the first complete pair already fails.
        if (decoded.size() >= limit) return false;
        decoded += static_cast<char>(byte);
        return true;
    };
    auto limit_message = [limit]() {
        std::string message = "decoded stream exceeds configured limit of ";
        append_integer(message, limit);
        message += " bytes";
        return message;
    };

    auto failure = [](std::string message) -> AsciiHexDecoding {
        return Expected<std::string, std::string>(unexpected(std::move(message)));
    };

    int pending_high = -1;  // the first digit of a pair, when one is waiting
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        // Whitespace may separate digits anywhere, even inside a pair, and > ends the data even if
        // bytes follow it.
        if (pdf::is_pdf_whitespace_other_than_nul(byte)) continue;
        if (byte == '>') break;
        const int digit = pdf::hex_digit_value(byte);
        if (digit < 0) return failure("invalid ASCII hexadecimal stream");
        if (pending_high < 0) {
            pending_high = digit;
            continue;
        }
        if (!append(static_cast<unsigned char>((pending_high << 4) | digit)))
            return failure(limit_message());
        pending_high = -1;
    }
    // An odd digit at the end is completed with 0.
    if (pending_high >= 0 && !append(static_cast<unsigned char>(pending_high << 4)))
        return failure(limit_message());
    return Expected<std::string, std::string>(std::move(decoded));
}

}  // namespace vornel
