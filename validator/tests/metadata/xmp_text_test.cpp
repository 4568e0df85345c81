#include "metadata/text_decoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornel::metadata {
namespace {

using namespace std::string_literals;

TEST(XmpTextDecoding, DetectsTheEncodingFromTheFirstBytes) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        // UTF-32 big-endian, with and without a mark.
        {"\x00\x00\xFE\xFF\x00\x00\x00\x3C"s, "<"},
        {"\x00\x00\x00\x3C\x00\x01\xF6\x00"s, "<\xF0\x9F\x98\x80"},
        // UTF-32 little-endian, with and without a mark; the fourth byte of
        // the unmarked form is not looked at.
        {"\xFF\xFE\x00\x00\x3C\x00\x00\x00"s, "<"},
        {"\x3C\x00\x00\x00\x3E\x00\x00\x00"s, "<>"},
        // UTF-32 values that are not scalar values, and a short tail.
        {"\x00\x00\x00\x3C\x00\x00\xD8\x00\x00\x11\x00\x00\x00\x00"s, "<\uFFFD\uFFFD\uFFFD"},
        // UTF-16, with and without a mark.
        {"\xFE\xFF\x00\x3C"s, "<"},
        {"\x00\x3C"s, "<"},
        {"\xFF\xFE\x3C\x00"s, "<"},
        {"\x3C\x00\x3F\x00"s, "<?"},
        // UTF-16: a surrogate pair, a lone high surrogate, an odd last byte.
        {"\xFE\xFF\xD8\x3D\xDE\x00\xD8\x3D\x00\x41\x00"s, "\xF0\x9F\x98\x80\uFFFD" "A\uFFFD"},
        // Not UTF-16 or UTF-32: UTF-8, with the mark skipped.
        {"\x00\x00\x3C\x3F"s, "\x00\x00<?"s},
        {"\xEF\xBB\xBF<a/>"s, "<a/>"},
        {"<a>\xC3\xA9</a>"s, "<a>\xC3\xA9</a>"},
        {"\x00"s, "\x00"s},
        {""s, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_xmp_text(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(XmpTextDecoding, RepairsInvalidUtf8) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\xE9z", "a\xC3\xA9z"},                     // Windows-1252 / Latin-1 letter
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
        {"a\x81\x8D\x8F\x90\x9D" "b", "a     b"},       // the five undefined bytes
        {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},         // a valid sequence stays as written
        {"\xC0\x80\xE9", "\uFFFD\uFFFD\xC3\xA9"},     // an overlong form: one U+FFFD per byte
        {"\xED\xA0\x80\xE9", "\uFFFD\uFFFD\uFFFD\xC3\xA9"},  // an encoded surrogate
        {"\xF4\x90\x80\x80\xE9", "\uFFFD\uFFFD\uFFFD\uFFFD\xC3\xA9"},  // beyond U+10FFFF
        {"\xE9\x07", "\xC3\xA9 "},                    // raw controls are repaired at once
        {"\xE9&#1;&#9;", "\xC3\xA9 &#9;"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_xmp_text(c.bytes), c.text) << testing::PrintToString(c.bytes);
    // Valid UTF-8 is left alone, controls included: only the retry repairs it.
    EXPECT_EQ(decode_xmp_text("a\x07"), "a\x07");
}

TEST(XmpTextDecoding, RepairsControlsAndTheirReferencesIdempotently) {
    const struct {
        std::string text;
        std::string repaired;
    } cases[] = {
        {"a\x01\x08\x0B\x0C\x0E\x1F\x7F" "b", "a       b"},
        {"\t\n\r\xC2\x85", "\t\n\r\xC2\x85"},  // TAB, LF, CR and C1 controls stay
        {"\x00"s, " "},
        {"&#1;&#x0B;&#x1f;&#00031;&#127;&#0;", "      "},
        {"&#9;&#x9;&#X1;&#000001;&#x0000B;&#1&#32;&amp;&", "&#9;&#x9;&#X1;&#000001;&#x0000B;&#1&#32;&amp;&"},
        {"&#&#1;", "&# "},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        repair_xml_controls(text);
        EXPECT_EQ(text, c.repaired) << testing::PrintToString(c.text);
        repair_xml_controls(text);
        EXPECT_EQ(text, c.repaired) << "second repair of " << testing::PrintToString(c.text);
    }
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e a='>'>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST(XmpPreflight, RefusesDeclarationsUnterminatedConstructsAndDeepNesting) {
    const std::string depth_message = "XMP XML nesting depth exceeds 128";
    const std::string dtd = "DTD and XML declarations other than comments or CDATA are disabled";
    const struct {
        std::string text;
        std::optional<std::string> message;
    } cases[] = {
        {"", std::nullopt},
        {"plain text", std::nullopt},
        {"<a><!-- <b> --><![CDATA[<c>]]><?pi <d> ?><e/><f /></a>", std::nullopt},
        {"<!DOCTYPE a><a/>", dtd},
        {"<!ENTITY x>", dtd},
        {"<!-", dtd},  // a comment opening cut short
        {"<![CDATA", dtd},
        {"<!-->", "unterminated XML construct"},
        {"<a><!-- x", "unterminated XML construct"},
        {"<a><![CDATA[ x", "unterminated XML construct"},
        {"<?xpacket begin=''", "unterminated XML construct"},
        {"<", "unterminated XML tag"},
        {"<a x='>", "unterminated XML tag"},
        {nested(128), std::nullopt},
        {nested(129), depth_message},
        // Closing tags never take the counter below zero; tags need not match.
        {"</x></x>" + nested(128), std::nullopt},
        {"<a x=\"/\" / >" + nested(128), std::nullopt},
        {"<a/ x>" + nested(128), depth_message},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preflight_xml_depth(c.text), c.message) << c.text.substr(0, 40);
    }
}

TEST(XmpPreflight, FindsTheEndOfATag) {
    const struct {
        std::string text;
        std::size_t start;
        std::size_t end;
        bool self_closing;
    } cases[] = {
        {"<a b='>' c=\"'>\">", 1, 16, false},
        {"<a/>", 1, 4, true},
        {"<a / \t\f>", 1, 8, true},
        {"</a>", 1, 4, false},
        {"< >", 1, 3, false},
        {"<>", 1, 2, false},
        {"</>", 1, 3, true},
    };
    for (const auto& c : cases) {
        auto end = find_xml_tag_end(c.text, c.start);
        ASSERT_TRUE(end) << c.text;
        EXPECT_EQ(end->end, c.end) << c.text;
        EXPECT_EQ(end->self_closing, c.self_closing) << c.text;
    }
    auto unterminated = find_xml_tag_end("<a b='>", 1);
    ASSERT_FALSE(unterminated);
    EXPECT_EQ(unterminated.error(), "unterminated XML tag");
}

}  // namespace
}  // namespace vornel::metadata
