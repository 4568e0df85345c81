#include "platform/unicode/utf8.hpp"

#include <gtest/gtest.h>

namespace vornel::utf8 {
namespace {

TEST(Utf8, MaximalSubpartsBecomeOneReplacementEach) {
    // The example of the Unicode Standard, section 3.9 (table 3-8): eight
    // replacement characters and one "A".
    const std::string input("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", 13);
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(decode_lossy(input), "a" + r + r + r + "b" + r + "c" + r + r + "d");
    EXPECT_FALSE(is_valid(input));
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98", r},                  // truncated at the end
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},     // well formed
    };
    for (const auto& c : cases) EXPECT_EQ(decode_lossy(c.bytes), c.expected);
}

TEST(Utf8, ValidityDoesNotDependOnWhereAsciiRunsEnd) {
    // Runs of ASCII are passed over in blocks: a sequence that starts,
    // breaks or ends just before, at or after a block's end is still read.
    const std::string bad[] = {"\xFF", "\xC3", "\xE2\x82", "\x80", "\xED\xA0\x80"};
    for (std::size_t ascii : {0u, 1u, 7u, 8u, 9u, 30u, 31u, 32u, 33u, 63u, 64u, 65u}) {
        const std::string run(ascii, 'a');
        EXPECT_TRUE(is_valid(run)) << ascii;
        EXPECT_TRUE(is_valid(run + "\xE2\x82\xAC" + run)) << ascii;
        for (const std::string& b : bad) {
            EXPECT_FALSE(is_valid(run + b)) << ascii;
            EXPECT_FALSE(is_valid(run + b + run + run)) << ascii;
        }
    }
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
    for (char32_t c : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
        std::string text;
        append(text, c);
        std::size_t position = 0;
        EXPECT_EQ(decode_next(text, position), c);
        EXPECT_EQ(position, text.size());
    }
    std::string surrogate;
    append(surrogate, 0xD800);
    EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
    std::size_t position = 0;
    EXPECT_EQ(decode_next("\xE2\x82", position), std::nullopt);
    EXPECT_EQ(position, 2u);
}

TEST(Utf8, PerByteDecodingReplacesEachIllFormedByte) {
    // Well-formed sequences read as decode_next reads them; each byte of an
    // ill-formed subsequence becomes a U+FFFD of its own.
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    const Case cases[] = {
        {"a\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u20AC\U0001F600"},
        {"\xE2\x82" "b", U"\uFFFD\uFFFDb"},            // truncated: two bytes, two replacements
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                 // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},         // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98", U"\uFFFD\uFFFD\uFFFD"},         // truncated at the end
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        for (std::size_t position = 0; position < c.bytes.size();)
            decoded.push_back(decode_next_per_byte(c.bytes, position));
        EXPECT_EQ(decoded, c.expected) << c.bytes;
    }
}

}  // namespace
}  // namespace vornel::utf8
