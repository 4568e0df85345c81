// The PDF object parser: tokens and objects, cross-reference tables and
// streams, hybrid files, incremental updates, object streams, stream lengths,
// the refusals, and input built to exhaust time, memory or the stack.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

using test::PdfBuilder;
using test::PdfUpdate;
using namespace std::string_literals;

Expected<Document, Error> load(const std::string& file, LoadOptions options = {}) {
    return Document::load(PdfBuilder::bytes(file), options);
}

// Loads a file that must load.
Document must_load(const std::string& file, LoadOptions options = {}) {
    auto document = load(file, options);
    EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message);
    return document ? std::move(*document) : Document();
}

std::optional<Object> parse(std::string_view text) {
    Lexer lexer(text, 0);
    return parse_object(lexer);
}

const Object* object_of(const Document& document, std::uint32_t number, std::uint16_t generation = 0) {
    return document.find({number, generation});
}

std::optional<XrefEntry> entry_of(const Document& document, std::uint32_t number) {
    return document.xref_entry(number);
}

// --- Objects -----------------------------------------------------------------

TEST(PdfParserObjects, ScalarsAndNumbers) {
    struct Case {
        std::string text;
        Object expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"null", Object::null()},
        {"true", Object::boolean(true)},
        {"false", Object::boolean(false)},
        {"0", Object::integer(0)},
        {"-17", Object::integer(-17)},
        {"+5", Object::integer(5)},
        {"007", Object::integer(7)},
        {"9223372036854775807", Object::integer(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", Object::integer(std::numeric_limits<std::int64_t>::min())},
        // Integer literals outside the signed 64-bit range are reals.
        {"9223372036854775808", Object::real(9223372036854775808.0f)},
        {"-99999999999999999999", Object::real(-99999999999999999999.0f)},
        {"1.5", Object::real(1.5f)},
        {"-.5", Object::real(-0.5f)},
        {".25", Object::real(0.25f)},
        {"+.25", Object::real(0.25f)},
        {"4.", Object::real(4.0f)},
        {"-3.", Object::real(-3.0f)},
        {"0.1", Object::real(0.1f)},
        // Out of single-precision range: overflow is infinity, underflow zero.
        {std::string(40, '9') + ".0", Object::real(inf)},
        {"-" + std::string(40, '9') + ".5", Object::real(-inf)},
        {"0." + std::string(60, '0') + "1", Object::real(0.0f)},
        // A subnormal value is representable and kept.
        {"0." + std::string(40, '0') + "1", Object::real(1e-41f)},
    };
    for (const Case& c : cases) {
        auto object = parse(c.text);
        ASSERT_TRUE(object.has_value()) << c.text;
        EXPECT_EQ(*object, c.expected) << c.text;
    }
    // Signs of zero survive.
    auto negative_zero = parse("-0." + std::string(60, '0') + "1");
    ASSERT_TRUE(negative_zero && negative_zero->as_real());
    EXPECT_TRUE(std::signbit(*negative_zero->as_real()));
    EXPECT_TRUE(std::signbit(*parse("-0.0")->as_real()));
}

// Numbers read without the standard library's parser (short integers and
// reals) give what it gives: the same integer, or the same correctly rounded
// single-precision value.
TEST(PdfParserObjects, NumbersAgreeWithTheStandardParser) {
    std::mt19937 generator(40);
    const auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t k = 0; k < count; ++k)
            text += static_cast<char>('0' + (generator() % 4 == 0 ? 0 : generator() % 10));
        return text;
    };
    int reals = 0;
    for (int round = 0; round < 200000; ++round) {
        const unsigned sign = generator() % 3;
        const std::size_t integer_digits = generator() % (round % 2 == 0 ? 10 : 21);
        const bool point = generator() % 2 == 0;
        const std::size_t fraction_digits = point ? generator() % 10 : 0;
        if (integer_digits + fraction_digits == 0) continue;
        std::string body = digits(integer_digits);
        if (point) body += "." + digits(fraction_digits);
        const std::string text = (sign == 0 ? "" : sign == 1 ? "-" : "+") + body;
        const std::string standard = (sign == 1 ? "-" : "") + body;  // from_chars takes no '+'
        const Token token = classify_number(text);
        std::int64_t integer = 0;
        const auto as_integer = std::from_chars(standard.data(), standard.data() + standard.size(), integer);
        if (!point && as_integer.ec == std::errc() && as_integer.ptr == standard.data() + standard.size()) {
            ASSERT_EQ(token.kind, TokenKind::Integer) << text;
            EXPECT_EQ(token.integer, integer) << text;
            EXPECT_EQ(token.plain_digits, sign == 0) << text;
            continue;
        }
        float real = 0;
        const auto as_real =
            std::from_chars(standard.data(), standard.data() + standard.size(), real, std::chars_format::fixed);
        ASSERT_EQ(as_real.ec, std::errc()) << text;
        ASSERT_EQ(token.kind, TokenKind::Real) << text;
        // Bit for bit, so that the sign of zero counts too.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(token.real), std::bit_cast<std::uint32_t>(real)) << text;
        ++reals;
    }
    EXPECT_GT(reals, 50000);
}

TEST(PdfParserObjects, NamesAndStrings) {
    struct Case {
        std::string text;
        Object expected;
    };
    const std::vector<Case> cases = {
        {"/Type", Object::name("Type")},
        {"/A#20B", Object::name("A B")},
        {"/a#41#42", Object::name("aAB")},
        {"/A#2", Object::name("A#2")},  // not two hex digits: kept as written
        {"/A#G0", Object::name("A#G0")},
        {"/", Object::name("")},
        {"/A;B", Object::name("A;B")},
        {"(plain)", Object::string("plain")},
        {"()", Object::string("")},
        {"(a(b)c)", Object::string("a(b)c")},
        {R"((\n\r\t\b\f\(\)\\))", Object::string("\n\r\t\b\f()\\")},
        {R"((\101\1010\0053\7))", Object::string("AA0\x05" "3\x07")},
        {R"((\777))", Object::string("\xFF")},  // high-order overflow ignored
        {R"((\q))", Object::string("q")},       // unknown escape: the byte
        {"(a\\\r\nb)", Object::string("ab")},   // line continuations
        {"(a\\\nb)", Object::string("ab")},
        {"(a\\\rb)", Object::string("ab")},
        {"(a\r\nb\rc\nd)", Object::string("a\nb\nc\nd")},  // EOL markers read as LF
        {"(a\n\rb)", Object::string("a\n\nb")},
        // Long runs of plain bytes between escapes, nested parentheses and EOL markers.
        {"(run of plain bytes\\)then (nested (twice)) more\r\nend\\\\)",
         Object::string("run of plain bytes)then (nested (twice)) more\nend\\")},
        {"(" + std::string(5000, 'x') + "\\101" + std::string(3000, 'y') + ")",
         Object::string(std::string(5000, 'x') + "A" + std::string(3000, 'y'))},
        {"<4142>", Object::string("AB", true)},
        {"< 41\n4 2 >", Object::string("AB", true)},
        {"<414>", Object::string("A@", true)},  // odd digit count: padded with 0
        {"<>", Object::string("", true)},
        {"<aBcD>", Object::string("\xAB\xCD", true)},
    };
    for (const Case& c : cases) {
        auto object = parse(c.text);
        ASSERT_TRUE(object.has_value()) << c.text;
        EXPECT_EQ(*object, c.expected) << c.text;
    }
}

TEST(PdfParserObjects, ContainersAndReferences) {
    auto array = parse("[1 0 R 2 [/A] (s) 3 0 0 R 4294967295 65535 R]");
    ASSERT_TRUE(array.has_value());
    std::vector<Object> expected = {Object::reference({1, 0}), Object::integer(2), Object::array({Object::name("A")}),
                      Object::string("s"), Object::integer(3), Object::reference({0, 0}),
                      Object::reference({4294967295u, 65535})};
    EXPECT_EQ(*array, Object::array(expected));

    auto dictionary = parse("<< /Z 1 /A << /Inner [] >> /Z 2 /R 7 0 R /N null >>");
    ASSERT_TRUE(dictionary && dictionary->as_dictionary());
    const Dictionary& d = *dictionary->as_dictionary();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.entries()[0].first, "Z");  // file order, a repeated key keeps its first place
    EXPECT_EQ(d.entries()[1].first, "A");
    EXPECT_EQ(d.find("Z")->as_integer(), 2);  // and its last value
    EXPECT_EQ(d.find("R")->as_reference(), (PdfObjectId{7, 0}));
    EXPECT_TRUE(d.find("N")->is_null());

    EXPECT_EQ(*parse("12 0 R"), Object::reference({12, 0}));
    EXPECT_EQ(*parse("12 % comment\n 3 R"), Object::reference({12, 3}));
    EXPECT_EQ(*parse("12 0"), Object::integer(12));  // no R: just the first integer
}

TEST(PdfParserObjects, SyntaxErrorsGiveNothing) {
    for (std::string text : {"", "1.2.3", "--1", "-", ".", "+", "(unterminated", "(a\\", "<41", "<4G>", "<41 z>",
                             "<< /A >>", "<< 1 2 >>", "[1 2", "]", ">>", ")", "{", "[ obj ]", "endobj", "R",
                             "[4294967296 0 R]", "[1 65536 R]", "<< /A 1 ]", "[ /A >>"}) {
        EXPECT_FALSE(parse(text).has_value()) << text;
    }
}

TEST(PdfParserObjects, NestingAsDeepAsTheInputHolds) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Arrays and dictionaries nest as deep as written, and the innermost
    // value is where it was written. Deep trees are walked (compared,
    // copied, destroyed) without recursion too.
    for (std::size_t depth : {std::size_t{257}, std::size_t{300}, std::size_t{100000}, std::size_t{1000000}}) {
        std::string text = std::string(depth, '[') + "7" + std::string(depth, ']');
        auto parsed = parse(text);
        ASSERT_TRUE(parsed.has_value()) << depth;
        const Object* inner = &*parsed;
        for (std::size_t level = 0; level < depth; ++level) {
            ASSERT_EQ(inner->as_array()->size(), 1u);
            inner = &(*inner->as_array())[0];
        }
        EXPECT_EQ(inner->as_integer(), 7) << depth;
        Object copy = *parsed;
        EXPECT_EQ(copy, *parsed);
    }
    std::string dictionaries;
    for (std::size_t i = 0; i < 100000; ++i) dictionaries += "<</K ";
    dictionaries += "/Leaf";
    for (std::size_t i = 0; i < 100000; ++i) dictionaries += ">>";
    auto parsed = parse(dictionaries);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->as_dictionary()->find("K")->as_dictionary()->size(), 1u);
    // An unclosed nest fails at its end, an extra bracket where it stands.
    const std::string unclosed(1000000, '[');
    Lexer open(unclosed, 0);
    EXPECT_EQ(read_object(open).error(), (ValueFailure{ValueError::Truncated, 1000000}));
    const std::string closed_twice = nested(1000000) + "]";
    Lexer extra(closed_twice, 0);
    EXPECT_TRUE(read_object(extra).has_value());  // the value ends where its nest closes
    EXPECT_EQ(extra.position(), 2000000u);
}

TEST(PdfParserObjects, FailuresSayWhyAndWhere) {
    struct Case {
        std::string text;
        ValueError error;
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"<< /Type /Page ) >>", ValueError::Syntax, 15},     // a stray ")"
        {"[1 2 1e400]", ValueError::Syntax, 5},              // no exponents in PDF numbers
        {"<< /Type /Pa\0ge >>"s, ValueError::Syntax, 13},  // NUL is white space: "ge" is no key
        {"[1 <4G> 2]", ValueError::Syntax, 3},
        {"[1 2", ValueError::Truncated, 4},
        {"<< /Type /Page\nendobj", ValueError::Truncated, 15},
        {"(never closed", ValueError::Truncated, 0},
        {"[1 2 >>", ValueError::Unbalanced, 5},
        {"<< /A 1 ]", ValueError::Unbalanced, 8},
        {"<< 1 2 >>", ValueError::Unbalanced, 3},
        {"<< /A >>", ValueError::Unbalanced, 6},
        {"[4294967296 0 R]", ValueError::NumberOutOfRange, 1},
        {"[99999999999999999999 0 R]", ValueError::NumberOutOfRange, 1},
        {"[1 65536 R]", ValueError::NumberOutOfRange, 1},
        {"endobj", ValueError::Syntax, 0},
    };
    for (const Case& c : cases) {
        Lexer lexer(c.text, 0);
        auto object = read_object(lexer);
        ASSERT_FALSE(object.has_value()) << c.text;
        EXPECT_EQ(object.error(), (ValueFailure{c.error, c.position})) << c.text;
    }
}

// --- Loading ------------------------------------------------------------------

PdfBuilder small_document() {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    builder.add_stream("", "BT /F1 12 Tf ET");
    builder.trailer("/Root 1 0 R");
    return builder;
}

TEST(PdfParserLoad, ClassicTableFile) {
    PdfBuilder builder = small_document();
    const std::uint32_t missing = builder.reserve();
    builder.set(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Missing " + std::to_string(missing) + " 0 R >>");
    const std::string file = builder.build();
    Document document = must_load(file);

    EXPECT_EQ(document.version(), "1.7");
    EXPECT_FALSE(document.xref_is_stream());
    EXPECT_FALSE(document.decrypted());
    ASSERT_EQ(document.trailer().size(), 2u);
    EXPECT_EQ(document.trailer().entries()[0].first, "Size");
    EXPECT_EQ(document.trailer().find("Root")->as_reference(), (PdfObjectId{1, 0}));

    EXPECT_EQ(document.xref_entry_count(), 6u);
    EXPECT_EQ(*entry_of(document, 0), (XrefEntry{.kind = XrefEntryKind::Free, .generation = 65535}));
    EXPECT_EQ(*entry_of(document, 1), (XrefEntry{.kind = XrefEntryKind::InUse, .offset = builder.offset_of(1)}));
    EXPECT_EQ(entry_of(document, 5)->kind, XrefEntryKind::Free);
    EXPECT_FALSE(entry_of(document, 6));

    ASSERT_EQ(document.object_count(), 4u);
    EXPECT_EQ(*object_of(document, 1)->as_dictionary()->find("Type")->as_name(), "Catalog");
    // A reference to a missing object stays a reference.
    EXPECT_EQ(object_of(document, 3)->as_dictionary()->find("Missing")->as_reference(),
              (PdfObjectId{missing, 0}));
    EXPECT_EQ(object_of(document, missing), nullptr);

    const Stream* stream = object_of(document, 4)->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->data, "BT /F1 12 Tf ET");
    ASSERT_TRUE(stream->data_start.has_value());
    EXPECT_EQ(file.substr(*stream->data_start, 15), "BT /F1 12 Tf ET");
    EXPECT_EQ(stream->dictionary.find("Length")->as_integer(), 15);
}

TEST(PdfParserLoad, OffsetsCountFromTheHeader) {
    PdfBuilder builder = small_document();
    const std::string junk = "garbage before the header\n";
    const std::string file = junk + builder.build();
    Document document = must_load(file);
    EXPECT_EQ(document.object_count(), 4u);
    // Entries are reported as written; stream data positions are absolute.
    EXPECT_EQ(entry_of(document, 4)->offset, builder.offset_of(4));
    const Stream* stream = object_of(document, 4)->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file.substr(*stream->data_start, 2), "BT");
}

TEST(PdfParserLoad, VersionIsTheHeaderTextConvertedLossily) {
    for (auto [header, version] : std::vector<std::pair<std::string, std::string>>{
             {"%PDF-1.4\n", "1.4"}, {"%PDF-2.0 \r\n", "2.0"}, {"%PDF-1.7%\xE2\xE3\n", "1.7"},
             {"%PDF-1.\xFF\n", "1.\xEF\xBF\xBD"}, {"%PDF-\n", ""}}) {
        PdfBuilder builder = small_document();
        builder.header(header);
        EXPECT_EQ(must_load(builder.build()).version(), version);
    }
}

TEST(PdfParserLoad, ObjectBodiesThatAreReferencesStayReferences) {
    PdfBuilder builder = small_document();
    const std::uint32_t alias = builder.add("1 0 R");
    const std::uint32_t dangling = builder.add("999 0 R");
    Document document = must_load(builder.build());
    EXPECT_EQ(*object_of(document, alias), Object::reference({1, 0}));
    EXPECT_EQ(*object_of(document, dangling), Object::reference({999, 0}));
}

// The unreadable objects of a document, each as "number generation: reason".
std::vector<std::string> unreadable_of(const Document& document) {
    std::vector<std::string> out;
    for (const UnreadableObjects& run : document.unreadable_objects()) {
        for (std::uint64_t number = run.first; number < run.end(); ++number)
            out.push_back(fmt::format("{} {}: {}", number, run.generation, describe_unreadable(run)));
    }
    return out;
}

TEST(PdfParserLoad, UnreadableObjectsAreMissingAndListedWithTheirReason) {
    PdfBuilder builder = small_document();
    const std::uint32_t wrong_number = builder.reserve();
    builder.set_raw(wrong_number, "77 0 obj\n(mismatch)\nendobj\n");
    const std::uint32_t syntax = builder.add("<< /A 1 ]");
    const std::uint32_t bad_hex = builder.add("<< /A <41G2> >>");
    const std::uint32_t deep = builder.add(std::string(100000, '[') + std::string(100000, ']'));
    const std::uint32_t trailing_garbage = builder.add("1 2 3");
    const std::uint32_t no_header = builder.reserve();
    builder.set_raw(no_header, "(no header)\n");
    const std::uint32_t empty = builder.add("");  // read as the null object
    const std::uint32_t good = builder.add("(fine)");
    const std::uint32_t other_generation = builder.reserve();
    builder.set_raw(other_generation, fmt::format("{} 5 obj\n(generation from the entry)\nendobj\n", other_generation),
                    3);
    const std::uint32_t unterminated = builder.reserve();
    builder.set_raw(unterminated, fmt::format("{} 0 obj\n<< /Length 99 >>\nstream\nabc\n", unterminated));
    const std::string file = builder.build();
    Document document = must_load(file);
    for (std::uint32_t number : {wrong_number, syntax, bad_hex, trailing_garbage, no_header, unterminated})
        EXPECT_EQ(object_of(document, number), nullptr) << number;
    ASSERT_NE(object_of(document, empty), nullptr);
    EXPECT_TRUE(object_of(document, empty)->is_null());
    EXPECT_NE(object_of(document, good), nullptr);
    EXPECT_NE(object_of(document, deep), nullptr);
    EXPECT_EQ(object_of(document, 77), nullptr);
    // The id is the entry's number and generation, and the header must name
    // both.
    EXPECT_EQ(object_of(document, other_generation, 3), nullptr);
    EXPECT_EQ(object_of(document, other_generation, 5), nullptr);

    auto at = [&](std::uint32_t number, std::string_view text) {
        return std::to_string(file.find(text, builder.offset_of(number)));
    };
    EXPECT_EQ(unreadable_of(document),
              (std::vector<std::string>{
                  fmt::format("{} 0: offset {} holds object 77 0", wrong_number, builder.offset_of(wrong_number)),
                  fmt::format("{} 0: unbalanced brackets at byte {}", syntax, at(syntax, "]")),
                  fmt::format("{} 0: syntax error at byte {}", bad_hex, at(bad_hex, "<41G2>")),
                  fmt::format("{} 0: no endobj after the value at byte {}", trailing_garbage, at(trailing_garbage, "2 3")),
                  fmt::format("{} 0: no object header at offset {}", no_header, builder.offset_of(no_header)),
                  fmt::format("{} 3: offset {} holds object {} 5", other_generation, builder.offset_of(other_generation),
                              other_generation),
                  fmt::format("{} 0: stream without endstream at byte {}", unterminated, at(unterminated, "stream")),
              }));
}

// Nothing but white space and comments between "obj" and "endobj": the
// object reads as null. "endobj" must be the keyword itself.
TEST(PdfParserLoad, EmptyObjectsReadAsNull) {
    struct Case {
        std::string raw;  // object 2
        bool empty;
    };
    const std::vector<Case> cases = {
        {"2 0 obj\nendobj\n", true},
        {"2 0 obj endobj\n", true},
        {"2 0 obj\r\n% placeholder\r\n \t\nendobj\n", true},
        {"2 0 obj\nendobj% a comment right after it\n", true},
        {"2 0 obj\nendobjx\nendobj\n", false},
        {"2 0 obj\nnull\nendobj\n", true},  // not empty, but null all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        PdfBuilder builder;
        builder.add("<< /Type /Catalog >>");
        builder.set_raw(2, c.raw);
        // A stream whose /Length is the empty object: its data run to "endstream".
        builder.set_raw(3, "3 0 obj\n<< /Length 2 0 R >>\nstream\nabcde\nendstream\nendobj\n");
        builder.trailer("/Root 1 0 R");
        Document document = must_load(builder.build());
        if (!c.empty) {
            EXPECT_EQ(object_of(document, 2), nullptr);
            continue;
        }
        ASSERT_NE(object_of(document, 2), nullptr);
        EXPECT_TRUE(object_of(document, 2)->is_null());
        EXPECT_TRUE(document.unreadable_objects().empty());
        ASSERT_NE(object_of(document, 3), nullptr);
        EXPECT_EQ(object_of(document, 3)->as_stream()->data, "abcde");
    }
}

TEST(PdfParserLoad, OffsetsPastTheEndAreMissingObjects) {
    PdfBuilder builder = small_document();
    std::string file = builder.build();
    // Point object 2's entry far past the end.
    const std::string line = fmt::format("{:010} 00000 n", builder.offset_of(2));
    file.replace(file.find(line), line.size(), "9999999999 00000 n");
    Document document = must_load(file);
    EXPECT_EQ(object_of(document, 2), nullptr);
    EXPECT_NE(object_of(document, 3), nullptr);
}

TEST(PdfParserLoad, ToleratedDefects) {
    // A lone CR after "stream", blanks before the EOL, and an object header
    // on the same line as the previous "endobj".
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.set_raw(2, "2 0 obj\n<< /Length 3 >>\nstream\rabc\nendstream\nendobj 3 0 obj (same line) endobj\n");
    builder.set_raw(3, "");
    builder.set_raw(4, "4 0 obj << /Length 3 >> stream \t\r\nxyz\r\nendstream endobj\n");
    builder.set_raw(5, "5 0 obj (no endobj)\n");
    builder.trailer("/Root 1 0 R");
    std::string file = builder.build();
    // Object 3 lives inside object 2's raw text: point its entry there.
    const std::size_t three = file.find("3 0 obj");
    const std::string empty_entry = fmt::format("{:010} 00000 n", builder.offset_of(3));
    file.replace(file.find(empty_entry), empty_entry.size(), fmt::format("{:010} 00000 n", three));
    // Object 1's entry points at the white space before its header.
    const std::string first_entry = fmt::format("{:010} 00000 n", builder.offset_of(1));
    file.replace(file.find(first_entry), first_entry.size(), fmt::format("{:010} 00000 n", builder.offset_of(1) - 1));
    Document document = must_load(file);
    EXPECT_NE(object_of(document, 1), nullptr);
    EXPECT_EQ(object_of(document, 2)->as_stream()->data, "abc");
    EXPECT_EQ(*object_of(document, 3), Object::string("same line"));
    EXPECT_EQ(object_of(document, 4)->as_stream()->data, "xyz");
    EXPECT_EQ(*object_of(document, 5), Object::string("no endobj"));
}

// --- Stream lengths -------------------------------------------------------------

TEST(PdfParserStreams, StoredDataFollowsLengthOrTheNextEndstream) {
    struct Case {
        std::string name;
        std::string length;  // the /Length entry as written
        std::string raw_data;  // bytes between "stream\n" and "endstream"
        std::optional<std::string> expected;  // none: the object is unreadable
    };
    const std::vector<Case> cases = {
        {"exact", "5", "hello\nendstream", "hello"},
        {"exact without EOL", "5", "helloendstream", "hello"},
        {"exact, CR LF and blanks", "5", "hello\r\n  endstream", "hello"},
        {"data ending in EOL bytes", "6", "hello\n\nendstream", "hello\n"},
        {"too short", "3", "hello\nendstream", "hello"},
        {"too long", "9", "hello\nendstream", "hello"},
        {"huge", "99999999999999", "hello\r\nendstream", "hello"},
        {"negative", "-1", "hello\rendstream", "hello"},
        {"real", "5.0", "hello\nendstream", "hello"},
        {"missing object", "99 0 R", "hello\nendstream", "hello"},
        {"indirect", "6 0 R", "hello\nworld\nendstream", "hello\nworld"},
        {"indirect through a reference", "8 0 R", "hi\n\nendstream", "hi\n"},
        {"indirect cycle", "9 0 R", "cycle\nendstream", "cycle"},
        {"endstream inside data, right length", "13", "a endstream b\nendstream", "a endstream b"},
        // The data end at the first "endstream", and " b" is no "endobj".
        {"wrong length, endstream inside data", "3", "a endstream b\nendstream", std::nullopt},
        {"no EOL and wrong length", "1", "dataendstream", "data"},
        {"only the EOL", "0", "\r\nendstream", ""},
    };
    for (const Case& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog >>");
        builder.set_raw(2, "2 0 obj\n<< /Length " + c.length + " >>\nstream\n" + c.raw_data + "\nendobj\n");
        builder.set(6, "11");
        builder.set(7, "3");
        builder.set(8, "7 0 R");
        builder.set(9, "10 0 R");
        builder.set(10, "9 0 R");
        builder.trailer("/Root 1 0 R");
        Document document = must_load(builder.build());
        const Object* object = object_of(document, 2);
        if (!c.expected) {
            EXPECT_EQ(object, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(object, nullptr) << c.name;
        ASSERT_NE(object->as_stream(), nullptr) << c.name;
        EXPECT_EQ(object->as_stream()->data, c.expected) << c.name;
    }
}

// After "endstream" a stream object ends as any object does: with "endobj"
// (after white space and comments), or where the next object's header or
// the cross-reference section begins; anything else makes it unreadable.
TEST(PdfParserStreams, EndobjFollowsEndstream) {
    struct Case {
        const char* name;
        std::string tail;  // written after "endstream"
        std::optional<std::string> reason;  // none: the stream is read
    };
    const std::vector<Case> cases = {
        {"endobj", "\nendobj\n", std::nullopt},
        {"endobj on the same line", " endobj\n", std::nullopt},
        {"a comment before endobj", "\n% written by a tool\r\nendobj\n", std::nullopt},
        {"the next object's header", "\n", std::nullopt},
        {"a damaged endobj", "\nendob\xD2\n", "no endobj after the value at byte {}"},
        {"a stray token before endobj", "\nx endobj\n", "no endobj after the value at byte {}"},
        {"a stray delimiter before endobj", "\n) endobj\n", "syntax error at byte {}"},
    };
    for (const Case& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog >>");
        builder.set_raw(2, "2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream" + c.tail);
        builder.add("(after)");
        builder.trailer("/Root 1 0 R");
        const std::string file = builder.build();
        Document document = must_load(file);
        EXPECT_NE(object_of(document, 3), nullptr) << c.name;
        if (!c.reason) {
            ASSERT_NE(object_of(document, 2), nullptr) << c.name;
            EXPECT_EQ(object_of(document, 2)->as_stream()->data, "abc") << c.name;
            EXPECT_TRUE(document.unreadable_objects().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(object_of(document, 2), nullptr) << c.name;
        const std::size_t at = file.find("endstream") + 9 + 1;  // the token after "endstream\n"
        EXPECT_EQ(unreadable_of(document),
                  std::vector<std::string>{"2 0: " + fmt::format(fmt::runtime(*c.reason), at)})
            << c.name;
    }
    // The last object before the cross-reference table, and a stream at the
    // end of the data, need no endobj.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.set_raw(2, "2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\n");
    builder.trailer("/Root 1 0 R");
    Document document = must_load(builder.build());
    ASSERT_NE(object_of(document, 2), nullptr);
    EXPECT_EQ(object_of(document, 2)->as_stream()->data, "abc");
}

TEST(PdfParserStreams, StreamWithoutEndstreamIsMissing) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.set_raw(2, "2 0 obj\n<< /Length 500 >>\nstream\nno end in sight\n");
    builder.trailer("/Root 1 0 R");
    std::string file = builder.build();
    Document document = must_load(file);
    EXPECT_EQ(object_of(document, 2), nullptr);
    EXPECT_NE(object_of(document, 1), nullptr);
}

// --- Cross-reference sections -------------------------------------------------

TEST(PdfParserXref, CrossReferenceStream) {
    PdfBuilder builder = small_document();
    Document document = must_load(builder.build_with_xref_stream());
    EXPECT_TRUE(document.xref_is_stream());
    EXPECT_EQ(*document.trailer().find("Type")->as_name(), "XRef");
    EXPECT_EQ(document.trailer().find("Root")->as_reference(), (PdfObjectId{1, 0}));
    // The cross-reference stream is an object of the table too.
    ASSERT_EQ(document.object_count(), 5u);
    EXPECT_NE(object_of(document, 5)->as_stream(), nullptr);
    EXPECT_EQ(entry_of(document, 4)->offset, builder.offset_of(4));
    EXPECT_EQ(object_of(document, 4)->as_stream()->data, "BT /F1 12 Tf ET");
}

TEST(PdfParserXref, ObjectStreams) {
    for (bool compress : {false, true}) {
        for (bool hybrid : {false, true}) {
            PdfBuilder builder = small_document();
            const std::uint32_t alias = builder.add("3 0 R");
            const std::string file = builder.build_with_object_stream({2, 1, alias}, hybrid, compress);
            const std::uint32_t stream_number = builder.object_stream_number();
            auto loaded = load(file);
            ASSERT_TRUE(loaded.has_value()) << loaded.error().message << " compress=" << compress;
            const Document& document = *loaded;
            EXPECT_EQ(document.xref_is_stream(), !hybrid);
            if (hybrid) {
                EXPECT_NE(document.trailer().find("XRefStm"), nullptr);
            }
            EXPECT_EQ(*entry_of(document, 1), (XrefEntry{.kind = XrefEntryKind::Compressed, .index = 1, .offset = stream_number}));
            EXPECT_EQ(*entry_of(document, 2), (XrefEntry{.kind = XrefEntryKind::Compressed, .offset = stream_number}));
            ASSERT_NE(object_of(document, 1), nullptr) << "compress=" << compress << " hybrid=" << hybrid;
            EXPECT_EQ(*object_of(document, 1)->as_dictionary()->find("Type")->as_name(), "Catalog");
            EXPECT_EQ(object_of(document, 2)->as_dictionary()->find("Count")->as_integer(), 1);
            EXPECT_EQ(*object_of(document, alias), Object::reference({3, 0}));
            // Object and cross-reference streams are objects too.
            EXPECT_NE(object_of(document, stream_number)->as_stream(), nullptr);
            EXPECT_NE(object_of(document, stream_number + 1)->as_stream(), nullptr);
            EXPECT_EQ(object_of(document, 4)->as_stream()->data, "BT /F1 12 Tf ET");
            EXPECT_EQ(document.object_count(), 7u);
        }
    }
}

TEST(PdfParserXref, IncrementalUpdatesNewestEntryWins) {
    PdfBuilder builder = small_document();
    const std::string base = builder.build();
    PdfUpdate first(base, builder.xref_offset());
    first.set(3, "<< /Type /Page /Revision 1 >>").remove(4).trailer("/Root 1 0 R /Info 5 0 R");
    first.set(5, "<< /Title (first) >>");
    const std::string one = first.build(6);
    PdfUpdate second(one, first.xref_offset());
    second.set(5, "<< /Title (second) >>").set(4, "(revived)", 2).trailer("/Root 1 0 R");
    for (bool stream : {false, true}) {
        const std::string file = stream ? second.build_with_xref_stream(7, 6) : second.build(6);
        Document document = must_load(file);
        EXPECT_EQ(document.xref_is_stream(), stream);
        // The trailer is the newest section's, not merged.
        EXPECT_EQ(document.trailer().find("Info"), nullptr);
        EXPECT_EQ(document.trailer().find("Prev")->as_integer(), static_cast<std::int64_t>(first.xref_offset()));
        EXPECT_EQ(*object_of(document, 3)->as_dictionary()->find("Revision"), Object::integer(1));
        EXPECT_EQ(*object_of(document, 5)->as_dictionary()->find("Title"), Object::string("second"));
        EXPECT_EQ(object_of(document, 4), nullptr);
        EXPECT_EQ(*object_of(document, 4, 2), Object::string("revived"));
        EXPECT_EQ(*entry_of(document, 4), (XrefEntry{.kind = XrefEntryKind::InUse, .generation = 2, .offset = entry_of(document, 4)->offset}));
        EXPECT_NE(object_of(document, 1), nullptr);
    }
    // A free entry in a newer section hides the older object.
    Document deleted = must_load(one);
    EXPECT_EQ(entry_of(deleted, 4)->kind, XrefEntryKind::Free);
    EXPECT_EQ(entry_of(deleted, 4)->generation, 1);
    EXPECT_EQ(object_of(deleted, 4), nullptr);
}

TEST(PdfParserXref, PrevLoopsEndTheChain) {
    PdfBuilder builder = small_document();
    builder.build();
    builder.trailer(fmt::format("/Root 1 0 R /Prev {}", builder.xref_offset()));  // points at itself
    Document self = must_load(builder.build());
    EXPECT_EQ(self.object_count(), 4u);

    // Two sections pointing at each other: the older section's /Prev is a
    // fixed-width placeholder, filled in once the update's offset is known.
    PdfBuilder base = small_document();
    base.trailer("/Root 1 0 R /Prev 0000000000");
    const std::string base_file = base.build();
    PdfUpdate update(base_file, base.xref_offset());
    update.set(2, "(updated)").set(3, "(older objects still load)");
    std::string looped = update.build(5);
    looped.replace(looped.find("/Prev 0000000000"), 16, fmt::format("/Prev {:010}", update.xref_offset()));
    Document document = must_load(looped);
    EXPECT_EQ(*object_of(document, 2), Object::string("updated"));
    EXPECT_NE(object_of(document, 4), nullptr);
}

TEST(PdfParserXref, AcceptedTableForms) {
    PdfBuilder builder = small_document();
    const std::string file = builder.build();
    const std::string header = "xref\n0 5\n";
    struct Case {
        std::string name;
        std::string replacement;
    };
    for (const Case& c : std::vector<Case>{{"leading zeros in count", "xref\n0 005\n"},
                                          {"CR LF", "xref\r\n0 5\r\n"},
                                          {"blanks after xref and after the count", "xref \n0 5 \n"}}) {
        std::string changed = file;
        changed.replace(changed.find(header), header.size(), c.replacement);
        // Keep startxref pointing at "xref": the replacement only moves later bytes.
        auto document = load(changed);
        ASSERT_TRUE(document.has_value()) << c.name << ": " << document.error().message;
        EXPECT_EQ(document->object_count(), 4u) << c.name;
    }
    // Entries with one-byte end-of-line markers (19-byte entries) load.
    std::string short_entries = file;
    for (std::size_t at = short_entries.find(" n\r\n"); at != std::string::npos; at = short_entries.find(" n\r\n"))
        short_entries.replace(at, 4, " n\n");
    EXPECT_EQ(must_load(short_entries).object_count(), 4u);
}

// --- Refusals -------------------------------------------------------------------

TEST(PdfParserRefusals, BrokenStructureRefusesTheLoad) {
    PdfBuilder builder = small_document();
    const std::string good = builder.build();
    const std::uint64_t xref = builder.xref_offset();
    auto replaced = [&](std::string from, std::string to) {
        std::string file = good;
        file.replace(file.find(from), from.size(), to);
        return file;
    };
    auto with_startxref = [&](std::string value) {
        return replaced("startxref\n" + std::to_string(xref), "startxref\n" + value);
    };
    struct Case {
        std::string name;
        std::string file;
    };
    PdfBuilder bad_prev = small_document();
    bad_prev.trailer("/Root 1 0 R /Prev 5");
    PdfBuilder prev_past_end = small_document();
    prev_past_end.trailer("/Root 1 0 R /Prev 99999999");
    PdfBuilder prev_not_integer = small_document();
    prev_not_integer.trailer("/Root 1 0 R /Prev /Name");
    PdfBuilder xref_stm_broken = small_document();
    xref_stm_broken.trailer("/Root 1 0 R /XRefStm 20");
    std::string bad_xref_stream = small_document().build_with_xref_stream();
    bad_xref_stream.replace(bad_xref_stream.find("/W [1 4 2]"), 10, "/W [1 4]  ");
    const std::vector<Case> cases = {
        {"no header", good.substr(1)},
        {"no startxref", replaced("startxref", "startxre_")},
        {"startxref without digits", with_startxref("x")},
        {"startxref past the end", with_startxref("99999999")},
        // The byte before "xref" is the LF that ends the last object.
        {"startxref at white space before xref", with_startxref(std::to_string(xref - 1))},
        {"startxref into an object", with_startxref(std::to_string(builder.offset_of(2) + 2))},
        {"blank line after xref", replaced("xref\n0 5", "xref\n\n0 5")},
        {"blank CR LF line after xref", replaced("xref\n0 5", "xref\r\n\r\n0 5")},
        {"two spaces in a subsection header", replaced("xref\n0 5", "xref\n0  5")},
        {"tab in a subsection header", replaced("xref\n0 5", "xref\n0\t5")},
        {"subsection longer than the table", replaced("xref\n0 5", "xref\n0 6")},
        {"huge subsection count", replaced("xref\n0 5", "xref\n0 99999999999")},
        {"bad entry", replaced("0000000000 65535 f", "000000000x 65535 f")},
        {"missing trailer keyword", replaced("trailer", "trai1er")},
        {"trailer not a dictionary", replaced("trailer\n<<", "trailer\n[<<")},
        {"trailer unterminated", replaced(" >>\nstartxref", " \nstartxref")},
        {"/Prev not a section", bad_prev.build()},
        {"/Prev past the end", prev_past_end.build()},
        {"/Prev not an integer", prev_not_integer.build()},
        {"/XRefStm not a stream", xref_stm_broken.build()},
        {"cross-reference stream without /W", bad_xref_stream},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        auto document = load(c.file);
        ASSERT_FALSE(document.has_value()) << c.name;
        EXPECT_EQ(document.error().kind, ErrorKind::Malformed) << c.name;
        EXPECT_FALSE(document.error().message.empty()) << c.name;
    }
}

TEST(PdfParserRefusals, CrossReferenceStreamFields) {
    PdfBuilder builder = small_document();
    const std::string good = builder.build_with_xref_stream();
    ASSERT_TRUE(load(good).has_value());
    struct Case {
        std::string name;
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"zero widths", "/W [1 4 2]", "/W [0 0 0]"},
        {"huge width", "/W [1 4 2]", "/W [1 9 2]"},
        {"negative width", "/W [1 4 2]", "/W [1 -4 2]"},
        {"huge /Size", "/Size 6", "/Size 9999999999 /Q 0"},
        {"not /XRef", "/Type /XRef", "/Type /XRaf"},
    };
    for (const Case& c : cases) {
        // The cross-reference stream is the last object: changing its
        // dictionary moves nothing that an offset points at.
        std::string file = good;
        file.replace(file.find(c.from), c.from.size(), c.to);
        auto document = load(file);
        ASSERT_FALSE(document.has_value()) << c.name;
        EXPECT_EQ(document.error().kind, ErrorKind::Malformed) << c.name;
    }
    // A huge /Index count is bounded by the rows present.
    std::string index = good;
    index.replace(index.find("/W [1 4 2]"), 10, "/W [1 4 2] /Index [0 4000000000]");
    EXPECT_FALSE(load(index).has_value());
}

// --- Object streams at their limits ------------------------------------------

std::string object_stream_file(const std::string& stream_dictionary, const std::string& stream_data,
                               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& compressed,
                               std::uint32_t stream_number = 2) {
    // Object 1 is the catalog; object `stream_number` the object stream;
    // `compressed` lists (number, index) entries in that stream.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.set(stream_number,
                "<< /Type /ObjStm " + stream_dictionary + " /Length " + std::to_string(stream_data.size()) +
                    " >>\nstream\n" + stream_data + "\nendstream");
    std::string file = builder.build();
    // An update whose cross-reference stream (/W [1 4 4]) lists the
    // compressed objects.
    std::string rows;
    std::string index;
    for (auto [number, at] : compressed) {
        rows += '\x02';
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((stream_number >> shift) & 0xFF);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((at >> shift) & 0xFF);
        index += fmt::format("{} 1 ", number);
    }
    const std::uint64_t offset = file.size();
    file += fmt::format("99 0 obj\n<< /Type /XRef /Size 100 /W [1 4 4] /Index [{}] /Prev {} /Root 1 0 R /Length {} "
                        ">>\nstream\n",
                        index, builder.xref_offset(), rows.size()) +
            rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", offset);
    return file;
}

TEST(PdfParserObjectStreams, BrokenObjectStreamsLoseOnlyTheirObjects) {
    struct Case {
        std::string name;
        std::string dictionary;
        std::string data;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> compressed;
        std::vector<std::uint32_t> present;
        // The objects lost, as "number generation: reason".
        std::vector<std::string> unreadable;
    };
    const std::string missing = "object stream 2 does not hold it";
    const std::string unusable = "object stream 2 cannot be read";
    const std::vector<Case> cases = {
        {"well formed", "/N 2 /First 10", "10 0 11 4 (a) (b)", {{10, 0}, {11, 1}}, {10, 11}, {}},
        {"header names another object", "/N 2 /First 10", "10 0 12 4 (a) (b)", {{10, 0}, {11, 1}}, {10},
         {"11 0: " + missing}},
        {"index past /N", "/N 1 /First 10", "10 0 11 4 (a) (b)", {{10, 0}, {11, 1}}, {10}, {"11 0: " + missing}},
        {"huge /N", "/N 4000000000 /First 10", "10 0 11 4 (a) (b)", {{10, 0}, {11, 1}}, {10, 11}, {}},
        {"/First past the end", "/N 2 /First 9999", "10 0 11 4 (a) (b)", {{10, 0}, {11, 1}}, {},
         {"10 0: " + unusable, "11 0: " + unusable}},
        // Nothing bounds the first member but the end of the data: the
        // second member's value stands after the first one's, which keeps it.
        {"offset past the end", "/N 2 /First 10", "10 0 11 99 (a) (b)", {{10, 0}, {11, 1}}, {10},
         {"11 0: offset 99 lies outside the data of object stream 2"}},
        {"offset past the end, nothing else lost", "/N 2 /First 10", "10 0 11 99 (a)", {{10, 0}, {11, 1}}, {10},
         {"11 0: offset 99 lies outside the data of object stream 2"}},
        {"offset at the end", "/N 2 /First 10", "10 0 11 4 (a)", {{10, 0}, {11, 1}}, {10},
         {"11 0: offset 4 lies outside the data of object stream 2"}},
        // The page's offset three bytes late: its member then holds the
        // bytes "/Type /Page >>", whose ">>" closes nothing, and the member
        // before it the "<< " cut off, which is not its fault.
        {"offset three bytes late", "/N 2 /First 10", "10 0 11 15 << /A 1 >>\n<< /Type /Page >>",
         {{10, 0}, {11, 1}}, {10}, {"11 0: unbalanced brackets at byte 37 of object stream 2"}},
        // The second offset lies inside the first member's value, which reads
        // past it.
        {"value running into the next member", "/N 2 /First 10", "10 0 11 8  << /A 1 >> (b)", {{10, 0}, {11, 1}},
         {10}, {"11 0: offset 8 lies inside the value of object 10 of object stream 2"}},
        // Read on past the next offset the value still does not close: the
        // next member keeps its own value.
        {"value running into the next member and no further", "/N 2 /First 10", "10 0 11 6  [1 2 [3] (b)",
         {{10, 0}, {11, 1}}, {11}, {"10 0: value runs into the next member at byte 16 of object stream 2"}},
        {"white space and comments between members", "/N 2 /First 10", "10 0 11 9 (a) \r\n%c\n (b)\n\n\n",
         {{10, 0}, {11, 1}}, {10, 11}, {}},
        {"pairs past /N bound the members", "/N 1 /First 10", "10 0 11 4 (a) (b)", {{10, 0}}, {10}, {}},
        {"members in another order than their numbers", "/N 3 /First 15", "12 0 10 4 11 8 (c) (a) (b)",
         {{10, 1}, {11, 2}, {12, 0}}, {10, 11, 12}, {}},
        {"syntax error in one object", "/N 2 /First 10", "10 0 11 4 (a) <zz>", {{10, 0}, {11, 1}}, {10},
         {"11 0: syntax error at byte 14 of object stream 2"}},
        // Offsets must increase in the order the pairs are written: of two
        // that do not, the later pair is out of order, or the one whose
        // value does not read from its offset.
        {"offsets in reverse order", "/N 2 /First 10", "10 4 11 0 (b) (a)", {{10, 0}, {11, 1}}, {10},
         {"11 0: offset 0 is out of order in the header of object stream 2"}},
        {"offsets in reverse order, one inside the other's value", "/N 2 /First 10", "10 5 11 0  << /A (x) >>",
         {{10, 0}, {11, 1}}, {11}, {"10 0: offset 5 is out of order in the header of object stream 2"}},
        {"deep nesting left open", "/N 2 /First 10", "10 0 11 4 (a) " + std::string(100000, '['), {{10, 0}, {11, 1}},
         {10}, {"11 0: value cut short at byte 100014 of object stream 2"}},
        {"deep nesting", "/N 2 /First 10", "10 0 11 4 (a) " + std::string(100000, '[') + std::string(100000, ']'),
         {{10, 0}, {11, 1}}, {10, 11}, {}},
        {"not an object stream", "/Type /XObject /N 1 /First 5", "10 0 (a)", {{10, 0}}, {}, {"10 0: " + unusable}},
    };
    for (const Case& c : cases) {
        // In "not an object stream" the second /Type wins.
        auto loaded = load(object_stream_file(c.dictionary, c.data, c.compressed));
        ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().message;
        for (std::uint32_t number : c.present) EXPECT_NE(object_of(*loaded, number), nullptr) << c.name << " " << number;
        for (const UnreadableObjects& run : loaded->unreadable_objects())
            EXPECT_EQ(object_of(*loaded, run.first, run.generation), nullptr) << c.name << " " << run.first;
        EXPECT_EQ(unreadable_of(*loaded), c.unreadable) << c.name;
    }
    // Each object is read no further than the next object's offset: "5 0 R"
    // split over three objects is not one reference.
    Document document = must_load(object_stream_file("/N 3 /First 15", "10 0 11 2 12 4 5 0 R",
                                                      {{10, 0}, {11, 1}, {12, 2}}));
    EXPECT_EQ(*object_of(document, 10), Object::integer(5));
    EXPECT_EQ(*object_of(document, 11), Object::integer(0));
    EXPECT_EQ(object_of(document, 12), nullptr);
    EXPECT_EQ(unreadable_of(document), std::vector<std::string>{"12 0: syntax error at byte 19 of object stream 2"});
}

// Headers whose offsets do not increase in the order the pairs are written:
// the fewest members are out of order (those whose value does not read from
// their offset first, then the later pairs); they read nothing and bound no
// other member, and the others read from their own offsets.
TEST(PdfParserObjectStreams, OffsetsOutOfOrderLoseTheFewestMembers) {
    struct Case {
        std::string name;
        std::uint32_t count;  // /N
        std::string header;
        std::string values;
        std::map<std::uint32_t, Object> present;
        std::vector<std::string> unreadable;
    };
    auto text = [](const char* bytes) { return Object::string(bytes); };
    const std::vector<Case> cases = {
        {"increasing", 3, "10 0 11 5 12 10", "(aa) (bb) (cc)",
         {{10, text("aa")}, {11, text("bb")}, {12, text("cc")}}, {}},
        {"numbers out of order, offsets increasing", 3, "12 0 10 5 11 10", "(aa) (bb) (cc)",
         {{12, text("aa")}, {10, text("bb")}, {11, text("cc")}}, {}},
        {"swapped", 2, "10 5 11 0", "(aa) (bb)", {{10, text("bb")}},
         {"11 0: offset 0 is out of order in the header of object stream 2"}},
        {"repeating the offset before", 3, "10 0 11 0 12 5", "(aa) (bb)", {{10, text("aa")}, {12, text("bb")}},
         {"11 0: offset 0 is out of order in the header of object stream 2"}},
        // 11's offset lies in the middle of "(cc)": 11 reads nothing there,
        // so it is the one out of order, not 12.
        {"moved into the middle of a later value", 4, "10 0 11 12 12 10 13 15", "(aa) (bb) (cc) (dd)",
         {{10, text("aa")}, {12, text("cc")}, {13, text("dd")}},
         {"11 0: offset 12 is out of order in the header of object stream 2"}},
        // Both read a whole value: the later pair goes.
        {"both reading a whole value", 3, "10 0 11 10 12 5", "(aa) (bb) (cc)",
         {{10, text("aa")}, {11, text("cc")}},
         {"12 0: offset 5 is out of order in the header of object stream 2"}},
        {"every offset decreasing", 4, "10 15 11 10 12 5 13 0", "(aa) (bb) (cc) (dd)", {{10, text("dd")}},
         {"11 0: offset 10 is out of order in the header of object stream 2",
          "12 0: offset 5 is out of order in the header of object stream 2",
          "13 0: offset 0 is out of order in the header of object stream 2"}},
        // A member out of order bounds nothing: 10 reads "5 0 R" whole. A
        // pair past /N at the same offset still bounds it.
        {"a member out of order bounds no other", 3, "10 0 11 6 12 2", "5 0 R (x)",
         {{10, Object::reference({5, 0})}, {11, text("x")}},
         {"12 0: offset 2 is out of order in the header of object stream 2"}},
        {"a pair past /N bounds the members", 2, "10 0 11 6 12 2", "5 0 R (x)",
         {{10, Object::integer(5)}, {11, text("x")}}, {}},
        // The rules for the members kept stay: a late offset inside a value
        // before it, once the pair out of order is left out.
        {"out of order, and a kept offset inside the value before it", 3, "10 0 11 2 12 0", "[ (aa) ] (bb)",
         {{10, Object::array({text("aa")})}},
         {"11 0: offset 2 lies inside the value of object 10 of object stream 2",
          "12 0: offset 0 is out of order in the header of object stream 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = c.header + " ";
        std::vector<std::pair<std::uint32_t, std::uint32_t>> compressed;
        std::istringstream pairs(c.header);
        std::uint32_t number = 0;
        std::uint32_t offset = 0;
        for (std::uint32_t index = 0; index < c.count && pairs >> number >> offset; ++index)
            compressed.emplace_back(number, index);
        std::sort(compressed.begin(), compressed.end());
        const Document document = must_load(object_stream_file(
            fmt::format("/N {} /First {}", c.count, header.size()), header + c.values, compressed));
        for (const auto& [id, value] : c.present) {
            const Object* object = object_of(document, id);
            ASSERT_NE(object, nullptr) << id;
            EXPECT_EQ(*object, value) << id;
        }
        EXPECT_EQ(unreadable_of(document), c.unreadable);
    }
}

// An object stream holding an output intent, a page and a font among other
// members, with the offset the header gives one of them moved: only that
// member may be lost, and every other member reads as in the intact stream.
// The dictionaries are written both with a space after "<<" (a late offset
// then lands on a name) and without one (it lands inside a name).
TEST(PdfParserObjectStreams, AMovedMemberOffsetLosesOnlyThatMember) {
    constexpr std::uint32_t kPage = 3;
    constexpr std::uint32_t kOutputIntent = 4;
    constexpr std::uint32_t kFont = 5;
    // The members in header and data order, each moved one between two others.
    const std::vector<std::uint32_t> packed = {1, 2, kOutputIntent, kPage, kFont, 6};
    auto built = [&](bool compact, std::optional<std::pair<std::uint32_t, std::int64_t>> moved) {
        auto dictionary = [compact](std::string body) {
            return compact ? "<</" + body.substr(4) : body;
        };
        PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [4 0 R] >>");
        builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        builder.set(kPage, dictionary("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                      "/Resources << /Font << /F1 5 0 R >> >> >>"));
        builder.set(kOutputIntent, dictionary("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                                              "(sRGB IEC61966-2.1) /DestOutputProfile 7 0 R >>"));
        builder.set(kFont, dictionary("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [500 600] >>"));
        builder.set(6, "<< /Producer (vornel) >>");
        builder.set_stream(7, "/N 3", "profile");
        builder.trailer("/Root 1 0 R /Info 6 0 R");
        PdfBuilder::ObjectStreamLayout layout;
        if (moved) layout.offset_shift[moved->first] = moved->second;
        return builder.build_with_object_stream(packed, layout);
    };
    for (bool compact : {false, true}) {
        const Document intact = must_load(built(compact, std::nullopt));
        ASSERT_TRUE(intact.unreadable_objects().empty());
        for (std::uint32_t number : {kOutputIntent, kPage, kFont}) {
            const auto before = *(std::find(packed.begin(), packed.end(), number) - 1);
            for (std::int64_t shift : {-3, -1, 1, 2, 3}) {
                SCOPED_TRACE(fmt::format("{} object {} moved by {}", compact ? "compact" : "spaced", number, shift));
                const Document document = must_load(built(compact, std::pair{number, shift}));
                // One byte early, the offset stands on the line feed after
                // the member before it: nothing is lost.
                const std::vector<std::uint32_t> lost = shift == -1 ? std::vector<std::uint32_t>{}
                                                                    : std::vector<std::uint32_t>{number};
                std::vector<std::uint32_t> named;
                for (const UnreadableObjects& run : document.unreadable_objects())
                    for (std::uint64_t n = run.first; n < run.end(); ++n) named.push_back(static_cast<std::uint32_t>(n));
                std::string reasons;
                for (const std::string& line : unreadable_of(document)) reasons += "\n  " + line;
                EXPECT_EQ(named, lost) << reasons;
                // Three bytes early, the offset lies inside the value of the
                // member before it, which reads past it.
                if (shift == -3 && !document.unreadable_objects().empty()) {
                    const std::string inside = fmt::format("lies inside the value of object {} ", before);
                    EXPECT_NE(unreadable_of(document)[0].find(inside), std::string::npos) << reasons;
                }
                for (std::uint32_t other : packed) {
                    if (other == number && shift != -1) continue;
                    const Object* object = object_of(document, other);
                    ASSERT_NE(object, nullptr) << other;
                    EXPECT_EQ(*object, *object_of(intact, other)) << other;
                }
            }
        }
    }
}

TEST(PdfParserObjectStreams, SelfContainingAndCyclicObjectStreams) {
    // Object 2 claims to live in itself; 3 and 4 claim to live in each other.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    std::string file = builder.build();
    std::string rows;
    auto row = [&rows](std::uint32_t stream, std::uint32_t index) {
        rows += '\x02';
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((stream >> shift) & 0xFF);
        rows += static_cast<char>(index);
    };
    row(2, 0);
    row(4, 0);
    row(3, 0);
    const std::uint64_t offset = file.size();
    file += fmt::format("9 0 obj\n<< /Type /XRef /Size 10 /W [1 4 1] /Index [2 3] /Prev {} /Root 1 0 R /Length {} "
                        ">>\nstream\n",
                        builder.xref_offset(), rows.size()) +
            rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", offset);
    Document document = must_load(file);
    EXPECT_NE(object_of(document, 1), nullptr);
    for (std::uint32_t number : {2u, 3u, 4u}) EXPECT_EQ(object_of(document, number), nullptr);
}

// --- Decoded-size limits --------------------------------------------------------

TEST(PdfParserLimits, ObjectStreamBombsHitTheLimitExactlyAtAndPast) {
    // An object stream that inflates to exactly `size` bytes.
    const std::size_t size = 200000;
    std::string plain = "10 0\n(";
    plain += std::string(size - plain.size() - 1, 'x');
    plain += ")";
    ASSERT_EQ(plain.size(), size);
    const std::string compressed = test::flate(plain);
    const std::string file = object_stream_file("/N 1 /First 5 /Filter /FlateDecode", compressed, {{10, 0}});
    // The cross-reference stream of the update decodes too (9 bytes, no filter).
    const std::uint64_t xref_bytes = 9;

    LoadOptions at;
    at.max_decoded_stream_size = size;
    at.max_total_decoded_size = std::numeric_limits<std::uint64_t>::max();
    auto document = load(file, at);
    ASSERT_TRUE(document.has_value()) << document.error().message;
    ASSERT_NE(object_of(*document, 10), nullptr);
    EXPECT_EQ(object_of(*document, 10)->as_string()->bytes.size(), size - 7);

    LoadOptions past = at;
    past.max_decoded_stream_size = size - 1;
    auto refused = load(file, past);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::DecodedSizeLimit);

    // The total over all object and cross-reference streams of one load.
    LoadOptions total;
    total.max_total_decoded_size = size + xref_bytes;
    EXPECT_TRUE(load(file, total).has_value());
    total.max_total_decoded_size = size + xref_bytes - 1;
    auto over_total = load(file, total);
    ASSERT_FALSE(over_total.has_value());
    EXPECT_EQ(over_total.error().kind, ErrorKind::DecodedSizeLimit);

}

// By default the total is 2^24 bytes and sixteen times the input length
// more: object streams that decode to many times a small file (as those of
// pdfTeX and qpdf do) load, while one that inflates past the total is
// refused, naming it.
TEST(PdfParserLimits, TheDefaultTotalHasAFloor) {
    EXPECT_EQ(kTotalDecodedFloor, std::uint64_t{1} << 24);
    EXPECT_EQ(default_total_decoded_size(0), kTotalDecodedFloor);
    EXPECT_EQ(default_total_decoded_size(1000), kTotalDecodedFloor + 16000);
    EXPECT_EQ(default_total_decoded_size(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
    struct Case {
        const char* name;
        std::size_t decoded;  // the string's length
        bool loads;
    };
    const Case cases[] = {
        {"hundreds of times the file, under the floor", 4000000, true},
        {"past the floor and sixteen times the file", kTotalDecodedFloor + (1 << 20), false},
    };
    LoadOptions options;
    options.max_decoded_stream_size = 2 * kTotalDecodedFloor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = object_stream_file(
            "/N 1 /First 5 /Filter /FlateDecode", test::flate("10 0\n(" + std::string(c.decoded, 'x') + ")"), {{10, 0}});
        ASSERT_GT(c.decoded, 500 * file.size());
        auto loaded = load(file, options);
        if (c.loads) {
            ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
            EXPECT_EQ(object_of(*loaded, 10)->as_string()->bytes.size(), c.decoded);
            continue;
        }
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, ErrorKind::DecodedSizeLimit);
        EXPECT_EQ(loaded.error().message,
                  fmt::format("decoded object and cross-reference streams exceed the total limit of {} bytes",
                              default_total_decoded_size(file.size())));
    }
}

// --- The memory of values read from object streams ------------------------------

TEST(PdfParserValueMemory, ReadsCountWhatTheirValuesHold) {
    using value_memory::allocation;
    // glibc's chunks: the request and an 8-byte header, in steps of 16, at
    // least 32.
    EXPECT_EQ(allocation(0), 32u);
    EXPECT_EQ(allocation(24), 32u);
    EXPECT_EQ(allocation(25), 48u);
    EXPECT_EQ(allocation(1000), 1008u);
    struct Case {
        std::string text;
        std::uint64_t held;  // what the value holds beyond its own slot
    };
    const std::vector<Case> cases = {
        {"42", 0},
        {"(thirteen byte)", 0},  // held in the object
        {"(fourteen bytes)", allocation(8 + 14)},
        {"[]", allocation(8)},
        {"[1 (x) /y 2 0 R]", allocation(8 + 4 * 16)},
        {"[[] []]", allocation(8 + 2 * 16) + 2 * allocation(8)},
        {"<<>>", 0},
        {"<< /A 1 /B [] >>", allocation(8 + 2 * 24) + allocation(8)},
        {"<< /A 1 /A 2 >>", allocation(8 + 24)},  // a key written twice is kept once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryBudget unbounded;
        Lexer lexer(c.text, 0);
        auto value = read_object(lexer, nullptr, &unbounded);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(unbounded.used(), c.held);
        if (c.held == 0) continue;
        // One byte short fails where the bound is met, and gives back what
        // the read had counted.
        MemoryBudget short_one(c.held - 1);
        Lexer again(c.text, 0);
        auto refused = read_object(again, nullptr, &short_one);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().error, ValueError::MemoryLimit);
        EXPECT_EQ(short_one.used(), 0u);
    }
    // While a container is open its items count in the parser's lists as
    // well: a limit that the finished value fits may still be too small.
    MemoryBudget finished(allocation(8 + 1000 * 16));
    std::string items = "[";
    for (int i = 0; i < 1000; ++i) items += "0 ";
    items += "]";
    Lexer lexer(items, 0);
    EXPECT_EQ(read_object(lexer, nullptr, &finished).error().error, ValueError::MemoryLimit);
    // Names a table keeps stay counted after a failed read: the table holds
    // them for the load.
    NameTable names;
    MemoryBudget tight(16 + value_memory::table_name(19) + 16);  // the frame, the name, its slot
    Lexer named("[/NineteenBytesLongNm (never closed", 0);
    EXPECT_EQ(read_object(named, &names, &tight).error().error, ValueError::Truncated);
    EXPECT_EQ(names.held_bytes(), value_memory::table_name(19));
    EXPECT_EQ(tight.used(), names.held_bytes());
}

// The default bound on the memory of object streams' values is 2^26 bytes
// and sixteen per input byte: a file of values of a few bytes each whose
// object streams inflate a thousandfold ends with the bound named, and the
// values that ordinary producers write (structure elements, links) load at
// decoded ratios of eight.
TEST(PdfParserValueMemory, TheDefaultBoundHasAFloorAndFollowsTheFile) {
    EXPECT_EQ(kObjectStreamMemoryFloor, std::uint64_t{1} << 26);
    EXPECT_EQ(default_object_stream_memory(0), kObjectStreamMemoryFloor);
    EXPECT_EQ(default_object_stream_memory(1000), kObjectStreamMemoryFloor + 16000);
    EXPECT_EQ(default_object_stream_memory(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());

    // An array of 2^23 empty strings: 16 MiB decoded, 128 MiB as values.
    std::string tiny = "10 0\n[";
    tiny.reserve(tiny.size() + (std::size_t{1} << 24) + 1);
    for (std::size_t i = 0; i < (std::size_t{1} << 23); ++i) tiny += "()";
    tiny += "]";
    const std::string bomb = object_stream_file("/N 1 /First 5 /Filter /FlateDecode", test::flate(tiny), {{10, 0}});
    auto refused = load(bomb);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::DecodedSizeLimit);
    EXPECT_EQ(refused.error().message,
              fmt::format("the memory of values read from object streams exceeds the limit of {} bytes",
                          default_object_stream_memory(bomb.size())));

    // The objects of a tagged LibreOffice Writer table, in the proportions
    // of its export (per row of five cells: each cell's two structure
    // elements and three attribute dictionaries of layout, and the row's
    // element), written as qpdf writes object streams.
    std::string header;
    std::string values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;
    auto add = [&](const std::string& value) {
        const auto index = static_cast<std::uint32_t>(members.size());
        header += fmt::format("{} {} ", 200000 + index, values.size());
        values += value + "\n";
        members.emplace_back(200000 + index, index);
    };
    for (int row = 0; row < 100; ++row) {
        const int base = 100000 + 30 * row;
        const int page = 277 + row / 10;
        for (int cell = 0; cell < 5; ++cell) {
            const int at = base + 5 * cell;
            add(fmt::format("<< /A {} 0 R /K [ {} ] /P {} 0 R /Pg {} 0 R /S /Table#20Contents /Type /StructElem >>",
                            at + 1, 5 * row + cell, at + 2, page));
            add(fmt::format("<< /A {} 0 R /K [ {} 0 R ] /P {} 0 R /Pg {} 0 R /S /TD /Type /StructElem >>", at + 3,
                            at + 4, base, page));
            add("<< /Height 0.301 /O /Layout /Placement /Inline /Width 1.927 >>");
            if (cell < 3) add("<< /O /Layout /Placement /Block /TextAlign /End >>");
            if (cell < 3) add("<< /O /Layout /Placement /Block >>");
        }
        add(fmt::format("<< /A {} 0 R /K [ {} 0 R {} 0 R {} 0 R {} 0 R {} 0 R ] /P 99354 0 R /Pg {} 0 R /S /TR "
                        "/Type /StructElem >>",
                        base + 29, base + 2, base + 7, base + 12, base + 17, base + 22, page));
    }
    const std::string ordinary = header + values;
    // The members listed by a Flate cross-reference stream, as qpdf writes
    // it.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    const std::string data = test::flate(ordinary);
    builder.set(2, fmt::format("<< /Type /ObjStm /N {} /First {} /Filter /FlateDecode /Length {} >>\nstream\n",
                               members.size(), header.size(), data.size()) +
                       data + "\nendstream");
    std::string file = builder.build();
    std::string rows;
    for (std::uint32_t index = 0; index < members.size(); ++index)
        rows += std::string("\x02\x00\x00\x00\x02", 5) + static_cast<char>(index >> 24) +
                static_cast<char>((index >> 16) & 0xFF) + static_cast<char>((index >> 8) & 0xFF) +
                static_cast<char>(index & 0xFF);
    rows = test::flate(rows);
    const std::uint64_t xref = file.size();
    file += fmt::format("5000 0 obj\n<< /Type /XRef /Size 300000 /W [1 4 4] /Index [200000 {}] /Prev {} /Root 1 0 R "
                        "/Filter /FlateDecode /Length {} >>\nstream\n",
                        members.size(), builder.xref_offset(), rows.size()) +
            rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", xref);
    ASSERT_GT(ordinary.size(), 6 * file.size());
    Document document = must_load(file);
    ASSERT_TRUE(document.unreadable_objects().empty());
    ASSERT_EQ(document.object_count(), 1 + 1 + members.size() + 1);
    // What these values keep per decoded byte (1.89 in the real export).
    const double per_decoded = static_cast<double>(document.object_stream_memory().used()) /
                               static_cast<double>(ordinary.size());
    EXPECT_GT(per_decoded, 1.8);
    EXPECT_LT(per_decoded, 2.0);
    // At a decoded ratio of eight, the decoded bytes and the memory the
    // values keep fit the bounds' parts per input byte alone, as those of a
    // file of any size would (a stream's data and header, held while it is
    // read, add a few hundred kilobytes at most).
    EXPECT_LT(8, kTotalDecodedPerInputByte);
    EXPECT_LT(8 * per_decoded, static_cast<double>(kObjectStreamMemoryPerInputByte));
}

// Everything reading an object stream holds counts while it is held: its
// decoded bytes and its header's pairs until the stream is done, each
// member's value and place in the object table for the load. A bound one
// byte short of the peak ends the load; at the peak it loads, and what stays
// counted is what the values and their places hold.
TEST(PdfParserValueMemory, ObjectStreamsCountTheirDataHeaderAndMembers) {
    using value_memory::allocation;
    constexpr std::uint64_t kPlace = sizeof(std::pair<PdfObjectId, Object>);
    constexpr std::uint64_t kPair = 48;  // a header pair, with its places in the reading's lists
    std::string items = "[";
    for (int i = 0; i < 2000; ++i) items += "()";
    items += "]";
    std::string pairs;
    std::string nulls;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        pairs += fmt::format("{} {} ", 10 + i, 5 * i);
        nulls += "null ";
    }
    struct Case {
        const char* name;
        std::string data;
        std::size_t first;
        std::uint64_t peak;  // the most counted at once
        std::uint64_t kept;  // what stays counted after the load
    };
    const std::vector<Case> cases = {
        // The data, one pair, the open array's frame and 2000 slots, then
        // its block; the slots and the frame are given back, and the
        // member's place is counted.
        {"a long array", "10 0 " + items, 5,
         allocation(5 + items.size() + 1) + kPair + 16 + 2000 * 16 + value_memory::array_block(2000),
         kPlace + value_memory::array_block(2000)},
        // Every pair counts, also those whose members the table does not
        // list.
        {"a header of many pairs", pairs + nulls, pairs.size(),
         allocation(pairs.size() + nulls.size() + 1) + 2000 * kPair + kPlace, kPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = object_stream_file(fmt::format("/N 2000 /First {}", c.first), c.data, {{10, 0}});
        LoadOptions at;
        at.max_object_stream_memory = c.peak;
        auto loaded = load(file, at);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
        EXPECT_EQ(loaded->object_stream_memory().used(), c.kept);
        ASSERT_NE(object_of(*loaded, 10), nullptr);
        EXPECT_TRUE(loaded->unreadable_objects().empty());
        LoadOptions short_one;
        short_one.max_object_stream_memory = c.peak - 1;
        auto refused = load(file, short_one);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, ErrorKind::DecodedSizeLimit);
        EXPECT_EQ(refused.error().message,
                  fmt::format("the memory of values read from object streams exceeds the limit of {} bytes",
                              c.peak - 1));
    }
}

// Object streams whose data inflate to `inflated` bytes each and then fail
// are charged those bytes against the load's total: many distinct such
// streams run the total out instead of each inflating for nothing.
TEST(PdfParserLimits, ObjectStreamsThatFailToDecodeAreChargedWhatTheyInflated) {
    constexpr std::uint32_t kStreams = 8;
    constexpr std::uint64_t kInflated = 100000;
    const std::string data = test::flate_then_invalid_block(std::string(kInflated, '\0'));
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        builder.set(2 + i, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                               std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string file = builder.build();
    // An update whose cross-reference stream (/W [1 4 4], no filter) puts
    // object 20 + i in object stream 2 + i.
    std::string rows;
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        rows += '\x02';
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>(((2 + i) >> shift) & 0xFF);
        rows += std::string(4, '\0');
    }
    const std::uint64_t offset = file.size();
    file += fmt::format("99 0 obj\n<< /Type /XRef /Size 100 /W [1 4 4] /Index [20 {}] /Prev {} /Root 1 0 R /Length {} "
                        ">>\nstream\n",
                        kStreams, builder.xref_offset(), rows.size()) +
            rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", offset);
    const std::uint64_t xref_bytes = rows.size();

    struct Case {
        const char* name;
        std::uint64_t total;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"every failed decode fits", xref_bytes + kStreams * kInflated, true},
        {"one byte short of them all", xref_bytes + kStreams * kInflated - 1, false},
        {"room for one failed decode", xref_bytes + kInflated, false},
        {"room for none", xref_bytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOptions options;
        options.max_total_decoded_size = c.total;
        auto loaded = load(file, options);
        ASSERT_EQ(loaded.has_value(), c.loads) << (loaded ? "" : loaded.error().message);
        if (loaded) {
            // The failure itself is what it was: each member is lost with
            // its stream, and the budget holds what the decodes inflated.
            const std::vector<std::string> lost = unreadable_of(*loaded);
            ASSERT_EQ(lost.size(), kStreams);
            EXPECT_EQ(lost.front(), "20 0: object stream 2 cannot be read");
            EXPECT_EQ(loaded->decode_budget().used(), c.total);
        } else {
            EXPECT_EQ(loaded.error().kind, ErrorKind::DecodedSizeLimit);
            EXPECT_EQ(loaded.error().message,
                      fmt::format("decoded object and cross-reference streams exceed the total limit of {} bytes",
                                  c.total));
        }
    }
}

TEST(PdfParserLimits, CrossReferenceStreamsObeyTheLimit) {
    PdfBuilder builder = small_document();
    const std::string file = builder.build_with_xref_stream();
    const std::uint64_t rows = 6 * 7;  // six entries of seven bytes
    LoadOptions at;
    at.max_decoded_stream_size = rows;
    EXPECT_TRUE(load(file, at).has_value());
    at.max_decoded_stream_size = rows - 1;
    auto refused = load(file, at);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::DecodedSizeLimit);
}

// --- Hostile input ---------------------------------------------------------------

TEST(PdfParserHostile, TruncatedFilesNeverCrash) {
    PdfBuilder builder = small_document();
    const std::string file = builder.build_with_object_stream({1, 2}, false, true);
    for (std::size_t length = 0; length <= file.size(); length += 7) {
        auto document = load(file.substr(0, length));
        if (!document) {
            EXPECT_FALSE(document.error().message.empty());
        }
    }
}

TEST(PdfParserHostile, CutMembersReadAgainDoNotMultiplyTheWork) {
    // Every member opens an array that no later byte closes: each one, read
    // again past the next offset, would scan the rest of the data. The
    // second reads stop within their own allowance, and the member after
    // them is read.
    const std::size_t count = 20000;
    std::string header;
    std::string body;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> compressed;
    for (std::uint32_t i = 0; i <= count; ++i) {
        header += fmt::format("{} {} ", 10 + i, body.size());
        body += i < count ? "[ " : "(ok)";
        compressed.emplace_back(10 + i, i);
    }
    Document document = must_load(object_stream_file(fmt::format("/N {} /First {}", count + 1, header.size()),
                                                      header + body, compressed));
    EXPECT_EQ(*object_of(document, 10 + count), Object::string("ok"));
    std::size_t cut = 0;
    for (const UnreadableObjects& run : document.unreadable_objects())
        cut += run.reason == UnreadableReason::MemberRunsIntoNext ? run.count : 0;
    EXPECT_EQ(cut, count);
    EXPECT_EQ(document.unreadable_objects().size(), count);
}

TEST(PdfParserHostile, HeadersOutOfOrderKeepTheFirstPair) {
    // Every offset below the one before it, and every pair at one offset:
    // the first pair alone is kept, and each later member is out of order
    // (one record for a run of them at one offset).
    const std::uint32_t count = 20000;
    for (bool one_offset : {false, true}) {
        SCOPED_TRACE(one_offset ? "one offset" : "decreasing");
        std::string body;
        std::vector<std::size_t> offsets;
        for (std::uint32_t i = 0; i < count; ++i) {
            offsets.push_back(body.size());
            body += fmt::format("[{} (member)]\n", i);
        }
        std::string header;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> compressed;
        for (std::uint32_t i = 0; i < count; ++i) {
            header += fmt::format("{} {} ", 10 + i, one_offset ? offsets[0] : offsets[count - 1 - i]);
            compressed.emplace_back(10 + i, i);
        }
        Document document = must_load(object_stream_file(fmt::format("/N {} /First {}", count, header.size()),
                                                          header + body, compressed));
        const Object* first = object_of(document, 10);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, Object::array({Object::integer(one_offset ? 0 : count - 1), Object::string("member")}));
        std::size_t out_of_order = 0;
        for (const UnreadableObjects& run : document.unreadable_objects()) {
            EXPECT_EQ(run.reason, UnreadableReason::MemberOffsetOutOfOrder);
            out_of_order += run.count;
        }
        EXPECT_EQ(out_of_order, count - 1);
        EXPECT_EQ(document.unreadable_objects().size(), one_offset ? 1u : count - 1);
    }
}

TEST(PdfParserHostile, NestedObjectsDoNotMultiplyTheWork) {
    // Every object starts inside the string of the one before it, so that
    // reading each object on its own would copy the rest of the file again:
    // quadratic time and memory without the scan budget.
    const std::size_t count = 20000;
    std::string body;
    std::vector<std::uint64_t> offsets;
    std::string file = "%PDF-1.7\n";
    for (std::size_t i = 1; i <= count; ++i) {
        offsets.push_back(file.size());
        file += fmt::format("{} 0 obj (", i) + std::string(40, 'x');
    }
    file += std::string(count, ')') + " endobj\n";
    const std::uint64_t xref = file.size();
    file += fmt::format("xref\n0 {}\n", count + 1) + "0000000000 65535 f\r\n";
    for (std::uint64_t offset : offsets) file += fmt::format("{:010} 00000 n\r\n", offset);
    file += fmt::format("trailer\n<< /Size {} >>\nstartxref\n{}\n%%EOF\n", count + 1, xref);
    Document document = must_load(file);
    EXPECT_LT(document.object_count(), count);
    std::uint64_t stored = 0;
    for (const auto& [id, object] : document.objects()) stored += object.as_string()->bytes.size();
    EXPECT_LE(stored, 4 * file.size());
}
}  // namespace
}  // namespace vornel::pdf
