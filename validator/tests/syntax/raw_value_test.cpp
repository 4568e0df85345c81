/*
 * Checks RawParser, which reads one PDF value starting at an offset in a byte span, within limits
 * on nesting depth and on the number of values read, and reports where it stopped through
 * position(). It also checks RawValue, the tree the parser builds. The tests cover each kind of
 * value and where reading ends, 128-bit integers, doubles, name and string decoding, both limits,
 * repeated dictionary keys, consume_keyword, and very deep trees. A randomized test also compares
 * strings read through a syntax::StringIndex with the byte-by-byte reader.
 */
#include "syntax/raw_value.hpp"

#include "syntax/string_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vornel {
namespace {

using Kind = RawValue::Kind;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Parsed {
    std::optional<RawValue> value;
    std::uint64_t position = 0;
};

// The value is read at depth 0. The defaults give a nesting limit of 256 and a value limit of one
// million, unless a test passes its own.
Parsed parse(const std::string& text, std::uint64_t max_depth = 256, std::uint64_t max_values = 1000000) {
    RawParser parser(bytes_of(text), 0, max_depth, max_values);
    Parsed result;
    result.value = parser.parse_value(0);
    result.position = parser.position();
    return result;
}

std::string nested_arrays(std::size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct KindCase {
    std::string text;
    std::optional<Kind> kind;  // nothing: no value
    std::uint64_t position;    // where the parser stops
};

TEST(RawParserTest, ReadsEachKindAndStopsWhereTheReaderStops) {
    // A failed read still leaves position() where reading stopped: "+" consumes its sign and "[1
    // 2" stops at the end. A reference needs the R to be followed by a delimiter; "12 0 RG" and
    // "12 0 obj" instead give the integer 12, and position() goes back to just after it. A token
    // starting with a delimiter consumes nothing.
    const std::vector<KindCase> cases = {
        {"null", Kind::Null, 4},
        {"  % comment\r\n true", Kind::Boolean, 18},
        {"false]", Kind::Boolean, 5},
        {"trueX (a)", Kind::Other, 5},  // runs to the next delimiter
        {"nul", Kind::Other, 3},
        {"42", Kind::Integer, 2},
        {"-17 ", Kind::Integer, 3},
        {"+.5", Kind::Real, 3},
        {"5.", Kind::Real, 2},
        {"1.2.3", Kind::Real, 3},  // one "." per number
        {"+", std::nullopt, 1},    // the sign stays consumed
        {"-.x", std::nullopt, 2},
        {"12 0 R", Kind::Reference, 6},
        {"12 0 %c\n R/", Kind::Reference, 10},
        {"12 0 obj", Kind::Integer, 2},
        {"12 0 RG", Kind::Integer, 2},
        {"12 R", Kind::Integer, 2},
        {"/Name", Kind::Name, 5},
        {"/", Kind::Name, 1},
        {"(a)", Kind::String, 3},
        {"<41>", Kind::String, 4},
        {"<<>>", Kind::Dictionary, 4},
        {"[]", Kind::Array, 2},
        {")", Kind::Other, 0},  // a delimiter: nothing consumed
        {"{", Kind::Other, 0},
        {"#x y", Kind::Other, 2},
        {"", std::nullopt, 0},
        {"  % only a comment", std::nullopt, 18},
        {"[1 2", std::nullopt, 4},
        {"<</A 1", std::nullopt, 6},
        {"<</A>>", Kind::Dictionary, 6},  // /A holds an Other token that takes no byte
        {"<<1 2>>", std::nullopt, 2},  // a key must be a name
        {"<414", std::nullopt, 4},
        {"(abc", std::nullopt, 4},
        {"(ab\\", std::nullopt, 4},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed parsed = parse(c.text);
        // ASSERT is used so that kind() is never read from an absent value.
        ASSERT_EQ(parsed.value.has_value(), c.kind.has_value());
        if (c.kind) {
            EXPECT_EQ(parsed.value->kind(), *c.kind);
        }
        EXPECT_EQ(parsed.position, c.position);
    }
}

TEST(RawParserTest, IntegersAreSigned128BitAndRefusedBeyond) {
    // These are the two ends of the signed 128-bit RawInteger range. One step beyond either end
    // becomes an Other token instead of wrapping.
    const std::string max = "170141183460469231731687303715884105727";
    const std::string min = "-170141183460469231731687303715884105728";
    Parsed top = parse(max);
    ASSERT_EQ(top.value->kind(), Kind::Integer);
    EXPECT_TRUE(top.value->integer_value() == std::numeric_limits<RawInteger>::max());
    Parsed bottom = parse(min);
    ASSERT_EQ(bottom.value->kind(), Kind::Integer);
    EXPECT_TRUE(bottom.value->integer_value() == std::numeric_limits<RawInteger>::min());

    EXPECT_EQ(parse("170141183460469231731687303715884105728").value->kind(), Kind::Other);
    EXPECT_EQ(parse("-170141183460469231731687303715884105729").value->kind(), Kind::Other);
    Parsed forty = parse(std::string(40, '9') + " ");
    EXPECT_EQ(forty.value->kind(), Kind::Other);
    // An integer that is too long is still consumed whole, so the next read starts after its
    // digits.
    EXPECT_EQ(forty.position, 40u);  // consumed
    Parsed twenty = parse("12345678901234567890");
    ASSERT_EQ(twenty.value->kind(), Kind::Integer);
    // Twenty digits exceed the signed 64-bit range but still fit the 128-bit type.
    EXPECT_TRUE(twenty.value->integer_value() == RawInteger{12345678901234567890ull});
    EXPECT_TRUE(parse("+007").value->integer_value() == 7);
    EXPECT_TRUE(parse("-0").value->integer_value() == 0);
}

TEST(RawParserTest, RealsAreDoublesReadWithoutTheLocale) {
    EXPECT_EQ(parse("-.5").value->real_value(), -0.5);
    EXPECT_EQ(parse("+1.25").value->real_value(), 1.25);
    EXPECT_EQ(parse("32767.5").value->real_value(), 32767.5);
    // One times ten to the power -39 is a normal double.
    EXPECT_EQ(parse("0." + std::string(38, '0') + "1").value->real_value(), 1e-39);
    // Beyond the double range: an infinity, below it: zero, with the sign.
    double huge = parse("-1" + std::string(400, '0') + ".0").value->real_value();
    EXPECT_TRUE(std::isinf(huge) && huge < 0);
    double tiny = parse("-0." + std::string(400, '0') + "1").value->real_value();
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
}

TEST(RawParserTest, NamesDecodeHashEscapes) {
    // #hh is decoded only when two hex digits follow, in either case. Otherwise the # and the
    // bytes after it stay as written.
    EXPECT_EQ(parse("/A#41B").value->bytes(), "AAB");
    EXPECT_EQ(parse("/A#4x").value->bytes(), "A#4x");
    EXPECT_EQ(parse("/A#").value->bytes(), "A#");
    EXPECT_EQ(parse("/A#4").value->bytes(), "A#4");
    EXPECT_EQ(parse("/a#2F#2fb(").value->bytes(), "a//b");
    Parsed stops = parse("/Type/Page");
    EXPECT_EQ(stops.value->bytes(), "Type");
    // The name ends at the next "/" because it is a delimiter, which leaves position() at 5.
    EXPECT_EQ(stops.position, 5u);
}

TEST(RawParserTest, HexStringsCountDigitsAndFlagInvalidOnes) {
    Parsed odd = parse("<41 42\n4>");
    ASSERT_EQ(odd.value->kind(), Kind::String);
    EXPECT_TRUE(odd.value->is_hex());
    // Whitespace between digits is skipped. The fifth, unpaired digit 4 is completed with 0,
    // giving 0x40 ("@").
    EXPECT_EQ(odd.value->hex_digit_count(), 5u);
    EXPECT_EQ(odd.value->bytes(), "AB@");
    EXPECT_TRUE(odd.value->hex_digits_valid());

    Parsed invalid = parse("<4x>");
    EXPECT_FALSE(invalid.value->hex_digits_valid());
    // The invalid digit x is read as 0, so "4x" gives 0x40 and clears the validity flag.
    EXPECT_EQ(invalid.value->bytes(), std::string("\x40", 1));  // x counts as 0

    Parsed empty = parse("< >");
    EXPECT_TRUE(empty.value->hex_digits_valid());
    EXPECT_EQ(empty.value->hex_digit_count(), 0u);
    EXPECT_EQ(empty.value->bytes(), "");
}

TEST(RawParserTest, LiteralStringsDecodeEscapesAndLineEnds) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    // CR LF and a lone CR both become LF, and a backslash before a line end removes both. An octal
    // escape takes at most three digits: \0053 is byte 5 followed by "3", and \777 is 511, of
    // which only the low byte 0xFF is kept. An unknown escape drops the backslash, and balanced
    // inner parentheses are kept.
    const std::vector<Case> cases = {
        {"(a\r\nb)", "a\nb"},
        {"(a\rb\nc)", "a\nb\nc"},
        {"(a\\\r\nb)", "ab"},
        {"(a\\\rb\\\nc)", "abc"},
        {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
        {"(\\777)", "\xFF"},
        {"(\\0053)", "\x05" "3"},
        {"(\\1a)", "\x01" "a"},
        {"(\\q\\(\\)\\\\)", "q()\\"},
        {"(a(b)c)", "a(b)c"},
        {"(a\\)b)", "a)b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed parsed = parse(c.text);
        ASSERT_TRUE(parsed.value);
        EXPECT_EQ(parsed.value->bytes(), c.decoded);
        // A literal string always reports itself as not hex, valid, with zero digits, and the
        // reader ends just after its closing parenthesis.
        EXPECT_FALSE(parsed.value->is_hex());
        EXPECT_TRUE(parsed.value->hex_digits_valid());
        EXPECT_EQ(parsed.value->hex_digit_count(), 0u);
        EXPECT_EQ(parsed.position, c.text.size());
    }
}

TEST(RawParserTest, NestingLimitCountsContainersAndStringParentheses) {
    // A value inside 256 arrays parses with max_depth 256; inside 257 it does not.
    EXPECT_TRUE(parse(nested_arrays(256, "1")).value);
    EXPECT_FALSE(parse(nested_arrays(257, "1")).value);
    // An empty innermost array reads no value at its own depth.
    EXPECT_TRUE(parse(nested_arrays(257, "")).value);
    // Inside 128 arrays, the dictionary's value sits at depth 129, one over the limit of 128. With
    // 127 arrays it sits at 128.
    EXPECT_FALSE(parse(std::string(128, '[') + "<</A 1>>" + std::string(128, ']'), 128).value);
    EXPECT_TRUE(parse(std::string(127, '[') + "<</A 1>>" + std::string(127, ']'), 128).value);

    // 255 inner parentheses parse, 256 reach the limit.
    EXPECT_TRUE(parse("(" + std::string(255, '(') + std::string(255, ')') + ")").value);
    EXPECT_FALSE(parse("(" + std::string(256, '(') + std::string(256, ')') + ")").value);

    // max_depth 0: top-level values and empty containers only.
    EXPECT_TRUE(parse("7", 0).value);
    EXPECT_TRUE(parse("[]", 0).value);
    EXPECT_FALSE(parse("[7]", 0).value);
    EXPECT_FALSE(parse("<</A 7>>", 0).value);
    EXPECT_TRUE(parse("(a)", 0).value);
    EXPECT_FALSE(parse("(a(b))", 0).value);

    RawParser parser(bytes_of("7"), 0, 3, 100);
    // A start depth already above the limit fails before anything is read, so no value is counted.
    EXPECT_FALSE(parser.parse_value(4));
    EXPECT_EQ(parser.values_read(), 0u);
}

TEST(RawParserTest, ValueCountLimitCountsValuesButNotKeys) {
    // The array itself counts as a value alongside its items, so "[1 2 3]" needs 4. In the
    // dictionary, the keys are not counted: 1 dictionary plus 2 values is 3.
    EXPECT_TRUE(parse("[1 2 3]", 256, 4).value);
    EXPECT_FALSE(parse("[1 2 3]", 256, 3).value);
    EXPECT_TRUE(parse("<</A 1 /B 2>>", 256, 3).value);
    EXPECT_FALSE(parse("<</A 1 /B 2>>", 256, 2).value);
    EXPECT_FALSE(parse("1", 256, 0).value);

    // A stray ")" in an array never advances: the read ends with no value
    // where it stands, with the default limit as with a small one.
    for (std::uint64_t max_values : {std::uint64_t{5}, std::uint64_t{1000000}}) {
        // The stray ")" is an Other token that takes no byte. The array read fails at offset 3
        // under either limit, instead of looping or counting values until the limit runs out.
        Parsed stray = parse("[1 ) 2]", 256, max_values);
        EXPECT_FALSE(stray.value);
        EXPECT_EQ(stray.position, 3u);
    }
    Parsed dictionary = parse("<</A )>>");
    EXPECT_FALSE(dictionary.value);
}

TEST(RawParserTest, DictionariesKeepRepeatedKeysAndTheLastWins) {
    Parsed parsed = parse("<</Type /A /Type /B /N null>>");
    ASSERT_EQ(parsed.value->kind(), Kind::Dictionary);
    // Both /Type entries are kept in their written order, but the lookup returns the last one.
    ASSERT_EQ(parsed.value->entries().size(), 3u);
    EXPECT_EQ(parsed.value->entries()[0].key, "Type");
    EXPECT_EQ(parsed.value->entries()[1].key, "Type");
    EXPECT_EQ(parsed.value->dictionary_value("Type")->bytes(), "B");
    EXPECT_EQ(parsed.value->dictionary_value("N")->kind(), Kind::Null);
    EXPECT_EQ(parsed.value->dictionary_value("Missing"), nullptr);
    // Looking up a key in a value that is not a dictionary gives nullptr.
    EXPECT_EQ(parse("[/Type]").value->dictionary_value("Type"), nullptr);
}

TEST(RawParserTest, ConsumeKeywordNeedsADelimiterAfterAndSkipsNothing) {
    std::string text = "obj<< objx obj";
    RawParser parser(bytes_of(text), 0, 1, 1);
    // The keyword must start exactly at position() and be followed by a delimiter, whitespace, or
    // the end of input. Here the following "<" is enough.
    EXPECT_TRUE(parser.consume_keyword("obj"));
    EXPECT_EQ(parser.position(), 3u);
    EXPECT_TRUE(parser.consume_keyword("<<"));
    EXPECT_EQ(parser.position(), 5u);
    EXPECT_FALSE(parser.consume_keyword("obj"));  // a space first: nothing is skipped
    parser.set_position(6);
    EXPECT_FALSE(parser.consume_keyword("obj"));  // followed by "x"
    // A failed match leaves position() unchanged.
    EXPECT_EQ(parser.position(), 6u);
    parser.set_position(11);
    EXPECT_TRUE(parser.consume_keyword("obj"));  // the end of input bounds it
}

TEST(RawParserTest, DeepTreesParseCopyCompareAndDropWithoutRecursion) {
    const std::size_t depth = 100000;
    std::string text = nested_arrays(depth, "<</K [1 (s)]>>");
    // A depth limit of uint64 max lets all 100000 arrays parse. The test then copies, assigns,
    // compares and destroys the tree, each without running out of stack.
    Parsed parsed = parse(text, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(parsed.value);
    EXPECT_EQ(parsed.position, text.size());
    RawValue copy = *parsed.value;
    EXPECT_TRUE(copy == *parsed.value);
    RawValue assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
    // Walk down to the innermost dictionary.
    const RawValue* node = &copy;
    for (std::size_t i = 0; i < depth; ++i) node = &node->items().front();
    ASSERT_EQ(node->kind(), Kind::Dictionary);
    EXPECT_EQ(node->dictionary_value("K")->items()[1].bytes(), "s");

    // A read that fails deep inside drops its partial tree as well.
    std::string unclosed = nested_arrays(depth, "1").substr(0, depth + 1);
    EXPECT_FALSE(parse(unclosed, std::numeric_limits<std::uint64_t>::max()).value);
    // The default limit stops the same text long before.
    EXPECT_FALSE(parse(text).value);
}

// Long strings answered from the string index must read exactly as the byte
// by byte reader reads them: same failure, same end, same decoded size and
// hexadecimal facts, and the same bytes where the index leaves them to the
// reader. Every '(' and '<' of random soups of the bytes that matter
// (nesting, backslash runs, octal escapes, line continuations, CR LF) is a
// start, under several nesting limits.
TEST(RawParserTest, StringIndexReadsLikeTheReader) {
    std::mt19937 rng(7);
    const std::vector<std::string> pieces = {"(", ")", "\\", "\\\\", "\\(", "\\)", "\r", "\n", "\r\n", "\\\r\n",
                                             "\\\n", "\\12", "\\0777", "\\9", "x", "ab", "<", ">", " ", "F0",
                                             "g", "\\n"};
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const std::size_t length = 100 + rng() % 3000;
        // Mostly escapes and plain bytes, so that strings run long.
        while (text.size() < length) {
            std::size_t pick = rng() % pieces.size();
            // Seven times in eight a closing ")" or ">" is replaced by "x" (pieces[14]), so most
            // strings run long before they close.
            if ((pieces[pick] == ")" || pieces[pick] == ">") && rng() % 8 != 0) pick = 14;
            text += pieces[pick];
        }
        // Both indexes are built before any parse uses them, and the same index is shared by every
        // start and depth limit.
        syntax::StringIndex index(bytes_of(text));
        index.build_literal();
        index.build_hex();
        for (std::uint64_t max_depth : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5},
                                        std::numeric_limits<std::uint64_t>::max()}) {
            for (std::uint64_t start = 0; start < text.size(); ++start) {
                if (text[start] != '(' && text[start] != '<') continue;
                // Each start gets two fresh parsers with the same settings, and only one of them
                // has the index, so any difference comes from the index alone.
                RawParser plain(bytes_of(text), start, max_depth, 10);
                RawParser indexed(bytes_of(text), start, max_depth, 10);
                indexed.set_string_index(&index);
                const bool hex = text[start] == '<';
                std::optional<RawValue> expected = hex ? plain.parse_hex_string() : plain.parse_literal_string();
                std::optional<RawValue> actual = hex ? indexed.parse_hex_string() : indexed.parse_literal_string();
                SCOPED_TRACE(testing::Message() << "round " << round << " start " << start << " depth " << max_depth);
                ASSERT_EQ(actual.has_value(), expected.has_value());
                ASSERT_EQ(indexed.position(), plain.position());
                if (!expected) continue;
                // string_size() is compared with the reader's decoded length, because an indexed
                // string may not carry its bytes.
                EXPECT_EQ(actual->string_size(), expected->bytes().size());
                EXPECT_EQ(actual->is_hex(), expected->is_hex());
                EXPECT_EQ(actual->hex_digit_count(), expected->hex_digit_count());
                EXPECT_EQ(actual->hex_digits_valid(), expected->hex_digits_valid());
                // An unread string keeps its start offset in place of its bytes. The test expects
                // this only for strings spanning more than 256 bytes of text; shorter ones must
                // equal the reader's value field for field.
                if (actual->bytes_unread()) {
                    EXPECT_EQ(actual->source(), start);
                    EXPECT_GT(plain.position() - start, 256u);
                } else {
                    EXPECT_TRUE(*actual == *expected);
                }
            }
        }
    }
}

TEST(RawValueTest, EqualityLooksAtEveryField) {
    // Hex and literal strings with the same bytes differ, and so do hex strings that differ only
    // in their validity flag.
    EXPECT_FALSE(RawValue::hex_string("A", 2, true) == RawValue::literal_string("A"));
    EXPECT_FALSE(RawValue::hex_string("A", 2, true) == RawValue::hex_string("A", 2, false));
    EXPECT_FALSE(RawValue::name("A") == RawValue::literal_string("A"));
    EXPECT_TRUE(RawValue::array({RawValue::integer(1)}) == RawValue::array({RawValue::integer(1)}));
    EXPECT_FALSE(RawValue::array({RawValue::integer(1)}) == RawValue::array({RawValue::integer(2)}));
    EXPECT_FALSE(RawValue::dictionary({{"A", RawValue::null()}}) == RawValue::dictionary({{"B", RawValue::null()}}));
    // Unread strings: the size and the source count; copies keep both.
    const RawValue unread = RawValue::unread_string(4, 300, false, 0, true);
    EXPECT_FALSE(unread == RawValue::literal_string(""));
    EXPECT_FALSE(unread == RawValue::unread_string(5, 300, false, 0, true));
    EXPECT_FALSE(unread == RawValue::unread_string(4, 301, false, 0, true));
    const RawValue copy = RawValue::array({unread});
    // Copying an array keeps its unread item's size and unread state.
    EXPECT_TRUE(RawValue(copy) == RawValue::array({unread}));
    EXPECT_EQ(copy.items()[0].string_size(), 300u);
    EXPECT_TRUE(copy.items()[0].bytes_unread());
}

}  // namespace
}  // namespace vornel
