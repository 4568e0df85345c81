#include "report/rendering.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

namespace vornel::rendering {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(RenderingQuoted, EscapesAndPassThrough) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text 1.7", R"("plain text 1.7")"},
        {"a\"b\\c'd", R"("a\"b\\c'd")"},
        {std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
        {"\x01\x1B\x7F", R"("\u{1}\u{1b}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")"},                 // NEL, a C1 control
        {"\xC2\xA0|\xE3\x80\x80", R"("\u{a0}|\u{3000}")"},  // space separators other than the space
        {"\xE2\x80\x8B\xEF\xBB\xBF", R"("\u{200b}\u{feff}")"},  // format characters
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},  // line and paragraph separators
        {"e\xCC\x81", R"("e\u{301}")"},               // Mn
        {"\xE0\xA4\x83", R"("\u{903}")"},             // Mc
        {"\xE2\x83\x9D", R"("\u{20dd}")"},            // Me
        {"\xEE\x80\x80", R"("\u{e000}")"},            // private use
        {"\xCD\xB8|\xF4\x8F\xBF\xBF", R"("\u{378}|\u{10ffff}")"},  // unassigned
        // Letters, digits, punctuation and symbols of any script stand as they are.
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD9\xA3 \xE2\x80\x94 \xE2\x82\xAC \xC2\xA9 \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD9\xA3 \xE2\x80\x94 \xE2\x82\xAC \xC2\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted_form(c.text), c.expected);
        std::string appended = "x=";
        append_quoted(appended, c.text);
        EXPECT_EQ(appended, "x=" + c.expected);
    }
}

// The contract of the escaped set over all of Unicode: control characters are
// always escaped, letters, digits, punctuation, symbols and the space never.
TEST(RenderingQuoted, EscapedSetKeepsEveryLetterDigitPunctuationAndSymbol) {
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        const auto value = static_cast<std::uint32_t>(code_point);
        switch (utf8proc_category(static_cast<utf8proc_int32_t>(value))) {
            case UTF8PROC_CATEGORY_CC:
                ASSERT_TRUE(is_escaped_in_quoted_form(code_point)) << std::hex << value;
                break;
            case UTF8PROC_CATEGORY_ZS:
                ASSERT_EQ(is_escaped_in_quoted_form(code_point), code_point != U' ') << std::hex << value;
                break;
            case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
            case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
            case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
            case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
            case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
            case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
            case UTF8PROC_CATEGORY_SO:
                ASSERT_FALSE(is_escaped_in_quoted_form(code_point)) << std::hex << value;
                break;
            default:
                ASSERT_TRUE(is_escaped_in_quoted_form(code_point)) << std::hex << value;
                break;
        }
    }
    EXPECT_TRUE(is_escaped_in_quoted_form(0x110000));
}

TEST(RenderingLists, QuotedItemsSeparatedByCommaAndSpace) {
    EXPECT_EQ(quoted_list(std::vector<std::string>{}), "[]");
    EXPECT_EQ(quoted_list(std::vector<std::string>{""}), R"([""])");
    EXPECT_EQ(quoted_list(std::vector<std::string>{"1", "a\"b", "x\ny"}), R"(["1", "a\"b", "x\ny"])");
    EXPECT_EQ(quoted_list(std::array<std::string_view, 2>{"A", "B"}), R"(["A", "B"])");
}

TEST(RenderingOptional, NoneOrSomeOfTheRendering) {
    EXPECT_EQ(quoted_optional(std::nullopt), "None");
    EXPECT_EQ(quoted_optional(std::string("B")), R"(Some("B"))");
    EXPECT_EQ(quoted_optional(std::string("")), R"(Some(""))");
    EXPECT_EQ(quoted_optional(std::string("\xCC\x81")), R"(Some("\u{301}"))");
    const auto decimal = [](int value) { return std::to_string(value); };
    EXPECT_EQ(optional_form(std::optional<int>(4), decimal), "Some(4)");
    EXPECT_EQ(optional_form(std::optional<int>(), decimal), "None");
    EXPECT_EQ(bool_text(true), "true");
    EXPECT_EQ(bool_text(false), "false");
}

// Ill-formed bytes never leave as they are: each maximal subpart of an
// ill-formed sequence is written as one U+FFFD, which stands unescaped.
TEST(RenderingQuoted, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string bytes;
        std::string body;
    };
    const std::string& r = kFffd;
    const Case cases[] = {
        // The example of the Unicode Standard, section 3.9.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
        {"\xC0\xAF", r + r},                  // overlong two-byte form
        {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"x\xF0\x9F\x98", "x" + r},           // truncated at the end
        {"\xF0\x9F\xE2\x82\xAC", r + "\xE2\x82\xAC"},
        // Well-formed four-byte sequences: U+10FFFF (unassigned), U+10000 (a letter).
        {"\xF4\x8F\xBF\xBF\xF0\x90\x80\x80", "\\u{10ffff}\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_form(c.bytes), "\"" + c.body + "\"");
}

}  // namespace
}  // namespace vornel::rendering
