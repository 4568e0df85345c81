/*
 * Tests the text helpers used in messages. One group checks the PDFDocEncoding table and
 * decode_pdf_text_string, which picks UTF-16BE, UTF-8 or PDFDocEncoding from a leading mark and
 * always yields valid UTF-8. Another checks object_message_string, which renders any object as one
 * line. A last group checks decode_ascii_hex_stream, which answers only for a stream whose filter
 * is the direct name ASCIIHexDecode, under a size limit.
 */
#include "document/text_strings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornel {
namespace {

using pdf::Object;

// UTF-8 bytes of the replacement character U+FFFD, which the decoders emit for each piece of input
// they cannot map.
const std::string kFffd = "\xEF\xBF\xBD";

// Encodes one code point through append_utf8, so expected texts are built the same way the
// decoders build output.
std::string utf8(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

TEST(TextStringsPdfDocEncoding, TableMatchesIso32000AnnexD) {
    // Only the bytes listed here map to something other than the code point of the same value;
    // every other byte maps to itself.
    const std::map<int, char32_t> differences = {
        {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
        {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x7F, 0xFFFD}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021},
        {0x83, 0x2026}, {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039},
        {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D},
        {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02},
        {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131},
        {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0x9F, 0xFFFD}, {0xA0, 0x20AC},
    };
    std::string all_bytes;
    std::string expected_text;
    // Builds all 256 bytes in order, together with the UTF-8 their table entries should give. This
    // lets one call below check the whole string path against the per-byte lookup.
    for (int byte = 0; byte < 256; ++byte) {
        auto it = differences.find(byte);
        char32_t expected = it != differences.end() ? it->second : static_cast<char32_t>(byte);
        EXPECT_EQ(pdf_doc_encoding_to_unicode(static_cast<std::uint8_t>(byte)), expected) << byte;
        all_bytes += static_cast<char>(byte);
        expected_text += utf8(expected);
    }
    // A text string without a mark goes through the same table byte by byte
    // (the whole 256-byte string starts 00 01, so no mark applies).
    EXPECT_EQ(decode_pdf_text_string(all_bytes), expected_text);
}

// Each case pairs raw bytes with the exact UTF-8 expected. A mark is dropped from the output, and
// an unpaired or cut-off unit becomes one replacement each. In UTF-8 text, a valid but truncated
// prefix such as E2 82 gives one replacement. Bytes that cannot continue a sequence, as in F0 80
// 80, give one replacement per byte. Without a full mark, the bytes are read as PDFDocEncoding.
TEST(TextStringsDecode, MarksAndBrokenEncodings) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        // UTF-16BE
        {"mark alone", "\xFE\xFF", ""},
        {"odd byte after the mark", std::string("\xFE\xFF\x00", 3), kFffd},
        {"plain unit", std::string("\xFE\xFF\x00\x41", 4), "A"},
        {"lone high surrogate", std::string("\xFE\xFF\xD8\x00", 4), kFffd},
        {"surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
        {"high surrogate before a plain unit", std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), kFffd + "A"},
        {"lone low surrogate", std::string("\xFE\xFF\xDC\x00\x00\x42", 6), kFffd + "B"},
        {"high surrogate before the odd byte", std::string("\xFE\xFF\xD8\x3D\x00", 5), kFffd + kFffd},
        {"a second mark is a character", "\xFE\xFF\xFE\xFF", "\xEF\xBB\xBF"},
        {"reversed mark is PDFDocEncoding", "\xFF\xFE", "\xC3\xBF\xC3\xBE"},
        // UTF-8
        {"UTF-8 mark with a valid text", "\xEF\xBB\xBFh\xC3\xA9", "h\xC3\xA9"},
        {"UTF-8 mark with FF", "\xEF\xBB\xBF\xFF", kFffd},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"truncated three-byte sequence is one replacement", "\xEF\xBB\xBF\xE2\x82" "A", kFffd + "A"},
        {"overlong lead F0 80 80", "\xEF\xBB\xBF\xF0\x80\x80", kFffd + kFffd + kFffd},
        {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"C0 AF", "\xEF\xBB\xBF\xC0\xAF", kFffd + kFffd},
        {"above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"truncated four-byte sequence at the end", "\xEF\xBB\xBF\xF1\x80\x80", kFffd},
        {"largest code point", "\xEF\xBB\xBF\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"first two mark bytes only", "\xEF\xBB", "\xC3\xAF\xC2\xBB"},
        // PDFDocEncoding
        {"empty", "", ""},
        {"9F", "\x9F", kFffd},
        {"A0", "\xA0", "\xE2\x82\xAC"},
        {"AD", "\xAD", "\xC2\xAD"},
        {"tab", "\x09", "\t"},
        {"NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"breve", "\x18", "\xCB\x98"},
    };
    // SCOPED_TRACE names the failing case, since the cases share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_pdf_text_string(c.bytes), c.text);
    }
}

// Three-byte strings a, b, a^0x80 under no mark, the UTF-16BE mark and the UTF-8 mark. b steps by
// 3, so each mark gives 256 × 86 strings. Output counts as valid when decode_utf8_lossy leaves it
// unchanged, since that decoder replaces any invalid byte.
TEST(TextStringsDecode, EveryByteStringGivesValidUtf8) {
    // All two-byte strings under each mark, plus a sample of longer ones.
    for (const std::string mark : {"", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; b += 3) {
                std::string bytes = mark;
                bytes += static_cast<char>(a);
                bytes += static_cast<char>(b);
                bytes += static_cast<char>(a ^ 0x80);
                std::string text = decode_pdf_text_string(bytes);
                // Valid UTF-8 re-decodes to itself.
                ASSERT_EQ(decode_utf8_lossy(text), text) << a << ' ' << b;
            }
        }
    }
}

// Reals print rounded to six decimals, with trailing zeros trimmed but one decimal kept (100.0,
// 0.333333). NaN and infinities print as NaN, inf and -inf. Names keep their bytes after a slash,
// with invalid UTF-8 replaced. Strings go through decode_pdf_text_string. Arrays nest with ", ". A
// dictionary or stream shows only its size: for a stream this is the data length (3), not its
// /Length of 99.
TEST(TextStringsMessage, RendersEveryKind) {
    pdf::Stream stream;
    stream.dictionary = pdf::Dictionary({{"Length", Object::integer(99)}});
    stream.data = "abc";
    struct Case {
        Object object;
        std::string text;
    };
    const Case cases[] = {
        {Object::null(), "null"},
        {Object::boolean(true), "true"},
        {Object::boolean(false), "false"},
        {Object::integer(0), "0"},
        {Object::integer(-42), "-42"},
        {Object::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Object::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Object::real(1.25f), "1.25"},
        {Object::real(-2.0f), "-2.0"},
        {Object::real(100.0f), "100.0"},
        {Object::real(0.5f), "0.5"},
        {Object::real(3.0f), "3.0"},
        {Object::real(0.0000001f), "0.0"},
        {Object::real(0.1f), "0.1"},           // 0.100000001490116...
        {Object::real(0.333333343f), "0.333333"},
        {Object::real(0.0000005f), "0.0"},     // 4.99999987e-7: below the rounding point
        {Object::real(0.0000015f), "0.000002"},
        {Object::real(123456.789f), "123456.789062"},  // exactly ...7890625: the tie goes to even
        {Object::real(1e10f), "10000000000.0"},
        {Object::real(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440.0"},
        {Object::real(std::numeric_limits<float>::quiet_NaN()), "NaN"},
        {Object::real(std::numeric_limits<float>::infinity()), "inf"},
        {Object::real(-std::numeric_limits<float>::infinity()), "-inf"},
        {Object::name("Type"), "/Type"},
        {Object::name("A B#20"), "/A B#20"},
        {Object::name("caf\xC3\xA9"), "/caf\xC3\xA9"},
        {Object::name("bad\xFF"), "/bad" + kFffd},
        {Object::name(""), "/"},
        {Object::string(std::string("\xFE\xFF\x00\x41", 4)), "A"},
        {Object::string("(x)\\", true), "(x)\\"},
        {Object::string("\x80"), "\xE2\x80\xA2"},
        {Object::array({}), "[]"},
        {Object::array({Object::reference({12, 0}), Object::name("A")}), "[12 0 R, /A]"},
        {Object::array({Object::array({Object::integer(1), Object::array({})}), Object::integer(2), Object::array({})}),
         "[[1, []], 2, []]"},
        {Object::array({Object::dictionary(pdf::Dictionary({{"A", Object::null()}})), Object::stream(stream)}),
         "[dictionary(size = 1), stream(size = 3)]"},
        {Object::dictionary({}), "dictionary(size = 0)"},
        {Object::stream(stream), "stream(size = 3)"},
        {Object::reference({12, 3}), "12 3 R"},
        {Object::reference({4294967295u, 65535}), "4294967295 65535 R"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object_message_string(c.object), c.text);
        // Every rendering, including the NaN and the invalid name byte, must already be valid
        // UTF-8.
        EXPECT_TRUE(decode_utf8_lossy(c.text) == c.text);
    }
}

// Each pass wraps the previous root in a new array, so the result nests kDepth + 1 arrays,
// counting the innermost empty one. A renderer that used a stack frame per level would face this
// depth on the call stack.
TEST(TextStringsMessage, HundredThousandNestedArraysRenderWithoutRecursion) {
    constexpr int kDepth = 100000;
    Object root = Object::array({});
    for (int i = 0; i < kDepth; ++i) {
        std::vector<pdf::Object> items;
        items.push_back(std::move(root));
        root = Object::array(std::move(items));
    }
    EXPECT_EQ(object_message_string(root), std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
}

// Builds a stream whose /Filter defaults to the name ASCIIHexDecode, with the given raw data.
pdf::Stream hex_stream(std::string data, Object filter = Object::name("ASCIIHexDecode")) {
    pdf::Stream stream;
    stream.dictionary.set("Filter", std::move(filter));
    stream.data = std::move(data);
    return stream;
}

// The outer optional is empty whenever the filter is not that direct name. This covers no filter,
// the AHx abbreviation, an array holding the name, a reference, a string, a longer name and
// another filter.
TEST(TextStringsAsciiHex, OnlyADirectASCIIHexDecodeNameCounts) {
    pdf::Stream unfiltered;
    unfiltered.data = "41";
    EXPECT_EQ(decode_ascii_hex_stream(unfiltered, 100), std::nullopt);
    for (Object filter : {Object::name("AHx"), Object::array({Object::name("ASCIIHexDecode")}),
                          Object::reference({3, 0}), Object::string("ASCIIHexDecode"), Object::name("ASCIIHexDecodeX"),
                          Object::name("FlateDecode")}) {
        EXPECT_EQ(decode_ascii_hex_stream(hex_stream("41", filter), 100), std::nullopt)
            << object_message_string(filter);
    }
}

// A result that has a value holds either the decoded bytes or an error message. White space (tab,
// LF, FF, CR, space) is skipped. > ends the data, and what follows it is ignored. An odd last
// digit is padded with 0, so "ABC" gives AB C0. NUL and VT are invalid. Exceeding the limit is
// reported as soon as it happens, so "4142G" under a limit of 1 fails on size before reaching the
// bad G.
TEST(TextStringsAsciiHex, DecodesDigitsWhiteSpaceEndMarkerAndLimit) {
    const std::string invalid = "invalid ASCII hexadecimal stream";
    struct Case {
        std::string data;
        std::uint64_t limit;
        bool ok;
        std::string result;  // the bytes, or the message
    };
    const Case cases[] = {
        {"4 1>zz", 100, true, "A"},
        {"4G", 100, false, invalid},
        {"", 100, true, ""},
        {"", 0, true, ""},
        {"ABC", 100, true, "\xAB\xC0"},
        {"abcdef", 100, true, "\xAB\xCD\xEF"},
        {"4>", 100, true, "\x40"},
        {">41", 100, true, ""},
        {"41\t\n\f\r 42", 100, true, "AB"},
        {std::string("4\0" "1", 3), 100, false, invalid},  // NUL is not white space here
        {"41\v42", 100, false, invalid},
        {"4", 0, false, "decoded stream exceeds configured limit of 0 bytes"},
        {"4142", 2, true, "AB"},  // exactly the limit
        {"414243", 2, false, "decoded stream exceeds configured limit of 2 bytes"},
        {"41 4", 1, false, "decoded stream exceeds configured limit of 1 bytes"},  // the completed digit counts
        {"4142G", 1, false, "decoded stream exceeds configured limit of 1 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.data << "\" limit " << c.limit);
        // The outer optional must hold a value, since every case uses the direct ASCIIHexDecode
        // filter.
        AsciiHexDecoding decoded = decode_ascii_hex_stream(hex_stream(c.data), c.limit);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->has_value(), c.ok);
        EXPECT_EQ(c.ok ? decoded->value() : decoded->error(), c.result);
    }
}

}  // namespace
}  // namespace vornel
