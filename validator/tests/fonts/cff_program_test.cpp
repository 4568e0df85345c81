#include "fonts/cff_program.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fonts/font_streams.hpp"
#include "platform/font/cff_face.hpp"
#include "platform/font/font_acceptance.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

using test::be16;
using test::cff_integer;
using test::cff_real;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// "width endchar" as a Type 2 charstring.
std::string width_charstring(std::int32_t width) { return cff_integer(width) + "\x0E"; }

std::string font_matrix(const std::string& scale) {
    return cff_real(scale) + cff_integer(0) + cff_integer(0) + cff_real(scale) + cff_integer(0) + cff_integer(0);
}

TEST(CffNumber, DecodesEveryForm) {
    struct Case {
        std::string bytes;
        std::optional<std::pair<double, std::size_t>> expected;
    };
    const Case cases[] = {
        {bytes({139}), std::pair{0.0, 1}},
        {bytes({32}), std::pair{-107.0, 1}},
        {bytes({246, 99}), std::pair{107.0, 1}},
        {bytes({247, 0}), std::pair{108.0, 2}},
        {bytes({250, 255}), std::pair{1131.0, 2}},
        {bytes({251, 0}), std::pair{-108.0, 2}},
        {bytes({254, 255}), std::pair{-1131.0, 2}},
        {bytes({28, 0x01, 0x00}), std::pair{256.0, 3}},
        {bytes({28, 0xFF, 0xFF}), std::pair{-1.0, 3}},
        {bytes({29, 0x00, 0x01, 0x00, 0x00}), std::pair{65536.0, 5}},
        {bytes({29, 0xFF, 0xFF, 0xFF, 0xFE}), std::pair{-2.0, 5}},
        {bytes({255, 0x00, 0x01, 0x80, 0x00}), std::pair{1.5, 5}},
        {bytes({30, 0x1F}), std::nullopt},
        {bytes({31}), std::nullopt},
        {bytes({0}), std::nullopt},
        {bytes({28, 0x01}), std::nullopt},
        {bytes({247}), std::nullopt},
        {bytes({255, 0, 0, 0}), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cff_number(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(CffDict, ReadsOperatorsOperandsAndReals) {
    EXPECT_EQ(cff_dict(bytes({139, 17})).entries, (std::map<std::uint16_t, std::vector<double>>{{17, {0}}}));
    EXPECT_EQ(cff_dict(bytes({28, 0x01, 0x00, 17})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{17, {256}}}));
    // Two-byte operators, a later entry replacing an earlier one, operands
    // left at the end dropped, a trailing 12 ending the walk.
    EXPECT_EQ(cff_dict(bytes({140, 12, 7, 141, 142, 17, 143, 17, 150, 12})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{1207, {1}}, {17, {4}}}));
    // A number form cut short at the end is a one-byte operator.
    EXPECT_EQ(cff_dict(bytes({140, 28, 1})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{28, {1}}, {1, {}}}));

    const CffDict matrix = cff_dict(font_matrix("0.0005") + "\x0C\x07");
    ASSERT_TRUE(matrix.find(kCffFontMatrix));
    EXPECT_EQ(*matrix.find(kCffFontMatrix), (std::vector<double>{0.0005, 0, 0, 0.0005, 0, 0}));
    const CffDict reals = cff_dict(cff_real("-1.5E-3") + cff_real("2E2") + cff_real(".25") + "\x0C\x07");
    EXPECT_EQ(*reals.find(1207), (std::vector<double>{-0.0015, 200, 0.25}));
    // A real cut short is operator 30; a reserved nibble reads as 0.
    EXPECT_EQ(cff_dict(bytes({140, 30, 0x12})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{30, {1}}, {18, {}}}));
    EXPECT_EQ(*cff_dict(bytes({30, 0x1D, 0xFF, 17})).find(17), (std::vector<double>{0}));
}

TEST(CffDict, ARealBlueScaleKeepsTheWidthDefaultsOfAPrivateDict) {
    const std::string private_dict = cff_real("0.039625") + "\x0C\x09" + cff_integer(500) + "\x14" +
                                     cff_integer(-100) + "\x15";
    const CffDict dict = cff_dict(private_dict);
    EXPECT_EQ(*dict.find(kCffDefaultWidthX), (std::vector<double>{500}));
    EXPECT_EQ(*dict.find(kCffNominalWidthX), (std::vector<double>{-100}));
}

TEST(CffOperatorOffset, TruncatesAndRefusesNegativeValues) {
    CffDict dict;
    dict.entries = {{1237, {12.9}}, {17, {-0.5}}, {18, {-3}}, {20, {}}, {21, {std::nan("")}}, {1236, {1e30}}};
    EXPECT_EQ(cff_dict_offset(dict), 12u);
    EXPECT_EQ(cff_operator_offset(dict, 17), 0u);
    EXPECT_EQ(cff_operator_offset(dict, 18), std::nullopt);
    EXPECT_EQ(cff_operator_offset(dict, 20), std::nullopt);
    EXPECT_EQ(cff_operator_offset(dict, 21), 0u);
    EXPECT_EQ(cff_operator_offset(dict, 1236), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(cff_operator_offset(dict, 99), std::nullopt);
}

TEST(CffIndex, ReadsElementsAndRefusesMalformedIndexes) {
    const auto one_empty = cff_index(bytes({0, 1, 1, 1, 1}), 0);
    ASSERT_TRUE(one_empty);
    EXPECT_EQ(one_empty->elements, (std::vector<std::string_view>{""}));
    EXPECT_EQ(one_empty->end, 5u);

    const std::string two = "xx" + bytes({0, 2, 2, 0, 1, 0, 3, 0, 4}) + "abc" + "tail";
    const auto read = cff_index(two, 2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->elements, (std::vector<std::string_view>{"ab", "c"}));
    EXPECT_EQ(read->end, 14u);

    const auto empty = cff_index(bytes({0, 0}), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->elements.empty());
    EXPECT_EQ(empty->end, 2u);

    for (const std::string& bad : {bytes({0}), bytes({0, 1}), bytes({0, 1, 0, 1, 1}), bytes({0, 1, 5, 1, 1}),
                                   bytes({0, 1, 1, 0, 1}), bytes({0, 2, 1, 1, 3, 2, 0, 0}), bytes({0, 1, 1, 1, 9}),
                                   bytes({0, 3, 1, 1, 1})}) {
        EXPECT_FALSE(cff_index(bad, 0)) << testing::PrintToString(bad);
    }
    EXPECT_FALSE(cff_index(bytes({0, 0}), 3));
}

TEST(CffFdSelect, ReadsFormatsZeroAndThree) {
    const std::string format3 = "pad" + bytes({3}) + be16(2) + be16(0) + bytes({0}) + be16(100) + bytes({1}) + be16(200);
    EXPECT_EQ(cff_fd_select(format3, 3, 50), 0);
    EXPECT_EQ(cff_fd_select(format3, 3, 150), 1);
    EXPECT_EQ(cff_fd_select(format3, 3, 200), std::nullopt);
    // Records running past the end, another format, an offset outside.
    EXPECT_EQ(cff_fd_select(format3.substr(0, format3.size() - 1), 3, 50), std::nullopt);
    EXPECT_EQ(cff_fd_select(bytes({4, 0, 0}), 0, 0), std::nullopt);
    EXPECT_EQ(cff_fd_select(format3, format3.size(), 0), std::nullopt);

    const std::string format0 = bytes({0, 2, 7, 1});
    EXPECT_EQ(cff_fd_select(format0, 0, 1), 7);
    EXPECT_EQ(cff_fd_select(format0, 0, 3), std::nullopt);
}

TEST(CffCharstringWidth, TakesTheWidthFromTheOperandsBeforeTheFirstOperator) {
    const double nominal = 1000;
    const double fallback = 7;
    struct Case {
        const char* what;
        std::string charstring;
        std::optional<double> expected;
    };
    const std::string n500 = cff_integer(500);
    const std::string n100 = cff_integer(100);
    const Case cases[] = {
        {"500 100 hmoveto", n500 + n100 + "\x16", nominal + 500},
        {"100 hmoveto", n100 + "\x16", fallback},
        {"500 100 vmoveto", n500 + n100 + "\x04", nominal + 500},
        {"500 10 20 rmoveto", n500 + cff_integer(10) + cff_integer(20) + "\x15", nominal + 500},
        {"10 20 rmoveto", cff_integer(10) + cff_integer(20) + "\x15", fallback},
        {"endchar", "\x0E", fallback},
        {"500 endchar", n500 + "\x0E", nominal + 500},
        {"1 2 3 4 endchar", cff_integer(1) + cff_integer(2) + cff_integer(3) + cff_integer(4) + "\x0E", fallback},
        // The accented-character form of endchar after a width.
        {"500 1 2 3 4 endchar", n500 + cff_integer(1) + cff_integer(2) + cff_integer(3) + cff_integer(4) + "\x0E",
         nominal + 500},
        {"500 1 2 endchar", n500 + cff_integer(1) + cff_integer(2) + "\x0E", nominal + 500},
        {"500 hstem-ish escape", n500 + "\x0C\x22", nominal + 500},
        {"number cut short", n500 + bytes({28, 1}), nominal + 500},
        {"16.16 operand", bytes({255, 0, 1, 0x80, 0}) + "\x0E", nominal + 1.5},
        {"numbers only", n500 + n100, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cff_charstring_width(c.charstring, nominal, fallback), c.expected) << c.what;
}

// A charstring of numbers and one-byte operators: each int an integer, each
// string an operator byte (or bytes) written as they stand.
struct Token {
    Token(std::int32_t number) : bytes(cff_integer(number)) {}
    Token(const char* op) : bytes(op) {}
    std::string bytes;
};
std::string charstring(std::initializer_list<Token> tokens) {
    std::string out;
    for (const Token& token : tokens) out += token.bytes;
    return out;
}

const char* const kCallSubr = "\x0A";
const char* const kReturn = "\x0B";
const char* const kEndchar = "\x0E";
const char* const kHstemhm = "\x12";
const char* const kRmoveto = "\x15";
const char* const kHmoveto = "\x16";
const char* const kCallGSubr = "\x1D";

// Subroutine number n of an INDEX of `count` subroutines, before the bias.
std::int32_t unbiased(std::int32_t n, std::size_t count) {
    return n - (count < 1240 ? 107 : count < 33900 ? 1131 : 32768);
}

// Where an INDEX of a built program begins.
std::size_t top_dict_offset(std::string_view program, std::uint16_t op) {
    const auto names = cff_index(program, *cff_name_index_at(program));
    const auto tops = cff_index(program, names->end);
    return static_cast<std::size_t>(*cff_operator_offset(cff_dict(tops->elements.front()), op));
}
std::size_t global_subrs_offset(std::string_view program) {
    const auto names = cff_index(program, *cff_name_index_at(program));
    const auto tops = cff_index(program, names->end);
    return cff_index(program, tops->end)->end;
}

// The program with offset `which` (0 is the first) of the INDEX at `at` set
// to `value`.
std::string with_index_offset(std::string program, std::size_t at, std::size_t which, std::uint32_t value) {
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(program[at + 2]));
    for (std::size_t i = 0; i < size; ++i)
        program[at + 3 + which * size + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
    return program;
}

TEST(CffCharstringWidth, FollowsSubroutinesToTheFirstStackClearingOperator) {
    const double nominal = 615;
    const double fallback = 1000;
    // Global subroutine 12 draws from a moveto; 13 holds the hints of a
    // glyph; 14 pushes one operand and returns; 15 ends without return; 16
    // calls the local subroutine 0.
    std::vector<std::string> global(17, std::string(kEndchar));
    global[12] = charstring({10, 20, kRmoveto, 30, "\x06", kEndchar});
    global[13] = charstring({kHstemhm, 40, kHmoveto, kEndchar});
    global[14] = charstring({7, kReturn, 99, 99, kEndchar});
    global[15] = charstring({7});
    global[16] = charstring({unbiased(0, 3), kCallSubr, kReturn});
    const std::vector<std::string> local = {charstring({5, 6, kRmoveto}), charstring({kReturn}),
                                            charstring({unbiased(2, 3), kCallSubr})};
    const std::vector<std::string_view> global_views(global.begin(), global.end());
    const std::vector<std::string_view> local_views(local.begin(), local.end());
    const CffSubroutines both{.global = &global_views, .local = &local_views};
    struct Case {
        const char* what;
        std::string charstring;
        CffSubroutines subroutines;
        std::optional<double> expected;
    };
    const std::vector<std::string_view> none;
    const CffSubroutines empty_local{.global = &global_views, .local = &none};
    const Case cases[] = {
        // "-393 -95 callgsubr endchar": the moveto inside the subroutine
        // clears the stack with the width under its two operands.
        {"width then a moveto in a global subroutine", charstring({-393, unbiased(12, 17), kCallGSubr, kEndchar}),
         both, nominal - 393},
        {"no width before the subroutine's moveto", charstring({unbiased(12, 17), kCallGSubr}), both, fallback},
        // Hints in the subroutine: seven operands at hstemhm, the first the width.
        {"hints in a global subroutine",
         charstring({-80, -13, 76, 340, 69, 183, 79, unbiased(13, 17), kCallGSubr}),
         both, nominal - 80},
        {"a returned operand completes the moveto",
         charstring({300, 8, unbiased(14, 17), kCallGSubr, kRmoveto}), both, nominal + 300},
        {"a subroutine's end returns as return does", charstring({300, 8, unbiased(15, 17), kCallGSubr, kRmoveto}),
         both, nominal + 300},
        {"a local subroutine", charstring({200, unbiased(0, 3), kCallSubr}), both, nominal + 200},
        {"global calls local calls local", charstring({200, unbiased(16, 17), kCallGSubr}), both, nominal + 200},
        {"an empty subroutine that returns", charstring({200, unbiased(1, 3), kCallSubr, kHmoveto}), both,
         fallback},
        {"return outside a subroutine is an operator", charstring({200, kReturn}), both, nominal + 200},
        {"no subroutine call reads as before", charstring({500, 100, kHmoveto}), both, nominal + 500},
        // No width: a number out of range, Subrs missing or empty, nothing to
        // pop, the charstring ending inside its subroutines' work.
        {"subroutine number past the INDEX", charstring({200, unbiased(17, 17), kCallGSubr}), both, std::nullopt},
        {"subroutine number below the INDEX", charstring({200, -108, kCallGSubr}), both, std::nullopt},
        {"no local Subrs", charstring({200, unbiased(0, 3), kCallSubr}), CffSubroutines{.global = &global_views},
         std::nullopt},
        {"an empty local Subrs", charstring({200, -107, kCallSubr}), empty_local, std::nullopt},
        {"no global Subrs", charstring({200, unbiased(12, 17), kCallGSubr}), CffSubroutines{}, std::nullopt},
        {"nothing to pop", charstring({kCallGSubr}), both, std::nullopt},
        {"ends after the call", charstring({200, unbiased(14, 17), kCallGSubr}), both, std::nullopt},
        {"a local subroutine that calls itself", charstring({200, unbiased(2, 3), kCallSubr}), both, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cff_charstring_width(c.charstring, nominal, fallback, c.subroutines), c.expected) << c.what;
}

TEST(CffCharstringWidth, NestingAndStepsAreBounded) {
    // Subroutine i calls subroutine i + 1; the last holds the moveto. A
    // chain of ten nested calls is followed, eleven are refused.
    const auto chain = [](std::size_t calls) {
        std::vector<std::string> subrs;
        for (std::size_t i = 0; i + 1 < calls; ++i)
            subrs.push_back(charstring({unbiased(static_cast<std::int32_t>(i + 1), calls), kCallGSubr}));
        subrs.push_back(charstring({1, 2, kRmoveto}));
        return subrs;
    };
    for (const std::size_t calls : {std::size_t{10}, std::size_t{11}}) {
        const std::vector<std::string> subrs = chain(calls);
        const std::vector<std::string_view> views(subrs.begin(), subrs.end());
        const auto width = cff_charstring_width(charstring({400, unbiased(0, calls), kCallGSubr}), 0, 1,
                                                CffSubroutines{.global = &views});
        EXPECT_EQ(width, calls <= kCffSubroutineNestingMax ? std::optional<double>(400) : std::nullopt) << calls;
    }
    // A subroutine of 30,000 numbers: called twice the glyph stays within a
    // limit of 60,008 steps, three times it does not.
    const std::string numbers(30000, '\x8B');
    const std::vector<std::string_view> long_subr = {numbers};
    const std::string call = charstring({-107, kCallGSubr});
    const CffSubroutines subroutines{.global = &long_subr};
    EXPECT_EQ(cff_charstring_width(charstring({400}) + call + call + kEndchar, 0, 1, subroutines, nullptr, 60008),
              400.0);
    EXPECT_EQ(cff_charstring_width(charstring({400}) + call + call + call + kEndchar, 0, 1, subroutines, nullptr,
                                   60008),
              std::nullopt);
    // Without a limit of its own the reading may take the total's floor:
    // three calls, and far more, are read whole.
    EXPECT_EQ(cff_charstring_width(charstring({400}) + call + call + call + kEndchar, 0, 1, subroutines), 400.0);
}

// The steps a width reads, which the load's charstring total counts: every
// number, operator, call, return and subroutine end, up to the one that
// ends the reading; a reading that needs more than its limit, or an operand
// its stack no longer keeps, counts one step more than the limit.
TEST(CffCharstringWidth, CountsTheStepsItReads) {
    const std::string numbers(30000, '\x8B');
    const std::string zero = charstring({-107});  // the biased index of subroutine 0
    // Subroutine 0 pushes 30,000 numbers; subroutine 1 is empty.
    const std::vector<std::string_view> subrs = {numbers, ""};
    const std::string call = zero + kCallGSubr;
    const CffSubroutines subroutines{.global = &subrs};
    // Pushes the index of the empty subroutine 70,000 times, then calls it
    // as often: the last 4,464 calls pop operands past the kept top of the
    // stack.
    std::string deep = charstring({400});
    for (int i = 0; i < 70000; ++i) deep += charstring({-106});
    const std::string deep_calls = deep + std::string(70000, '\x1D') + kEndchar;
    const std::string deep_kept = deep + std::string(65536, '\x1D') + kEndchar;
    struct Case {
        const char* what;
        std::string charstring;
        std::uint64_t limit;
        std::optional<double> width;
        std::uint64_t steps;
    };
    const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"width endchar", charstring({400}) + kEndchar, unlimited, 400.0, 2},
        {"an endchar alone", std::string(kEndchar), unlimited, 1.0, 1},
        {"a number and the end of the charstring", charstring({400}), unlimited, std::nullopt, 2},
        // 400, then per call: the number, callgsubr, 30,000 numbers and the
        // subroutine's end; then endchar.
        {"two calls of 30,000 numbers", charstring({400}) + call + call + kEndchar, 60008, 400.0, 60008},
        {"three calls need more than the limit", charstring({400}) + call + call + call + kEndchar, 60008,
         std::nullopt, 60009},
        {"three calls and no limit", charstring({400}) + call + call + call + kEndchar, unlimited, 400.0, 90011},
        // 70,001 numbers, then per call: callgsubr and the subroutine's end;
        // 4,465 operands are left, an odd number, so the width is 400.
        {"a stack deeper than it keeps", deep_kept, unlimited, 400.0, 70001 + 2 * 65536 + 1},
        {"popping past what the stack keeps", deep_calls, 1000000, std::nullopt, 1000001},
    };
    for (const Case& c : cases) {
        std::uint64_t steps = 7;  // added to, not replaced
        EXPECT_EQ(cff_charstring_width(c.charstring, 0, 1, subroutines, &steps, c.limit), c.width) << c.what;
        EXPECT_EQ(steps, 7 + c.steps) << c.what;
    }
    EXPECT_EQ(cff_charstring_total(0), kCffCharstringTotalFloor);
    EXPECT_EQ(cff_charstring_total(1000), kCffCharstringTotalFloor + 1000 * kCffCharstringStepsPerInputByte);
    EXPECT_EQ(cff_charstring_total(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(CffCidProgram, FollowsTheSubroutinesOfEachGlyphsPrivateDict) {
    // Each font DICT's local subroutine 0 draws with a moveto; the global
    // subroutine 0 holds hints. nominalWidthX: 100 under font DICT 0, 400
    // under font DICT 1.
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.glyphs = {{"", 0, 0, kEndchar},
                   {"", 1, 0, charstring({50, -107, kCallSubr})},
                   {"", 2, 1, charstring({60, -107, kCallSubr})},
                   {"", 3, 1, charstring({70, 1, 2, -107, kCallGSubr})},
                   {"", 4, 0, charstring({-107, kCallSubr})}};
    spec.private_dicts = {cff_integer(100) + "\x15", cff_integer(400) + "\x15" + cff_integer(9) + "\x14"};
    spec.local_subrs = {{charstring({1, 2, kRmoveto})}, {charstring({3, kHmoveto})}};
    spec.global_subrs = {charstring({3, 4, kHstemhm})};
    const std::string program = test::cff_program(spec);
    const auto parsed = CffCidProgram::parse(program);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyph_width(1), 150.0);
    // 60 3 hmoveto: the second operand is the width.
    EXPECT_EQ(parsed->glyph_width(2), 460.0);
    EXPECT_EQ(parsed->glyph_width(3), 470.0);
    EXPECT_EQ(parsed->glyph_width(4), 0.0);  // defaultWidthX of font DICT 0
    EXPECT_TRUE(cff_glyph_indexes_intact(program));
    // Font DICT 1's Subrs INDEX (one element of two bytes, four-byte
    // offsets) ends the program.
    const std::size_t last_subrs = program.size() - 13;
    ASSERT_TRUE(cff_index(program, last_subrs));
    EXPECT_FALSE(cff_glyph_indexes_intact(with_index_offset(program, last_subrs, 1, 250)));

    // A name-keyed program takes the Subrs of its Top DICT's Private DICT.
    test::CffSpec plain;
    plain.glyphs = {{".notdef", 0, 0, kEndchar}, {"A", 0, 0, charstring({-393, -107, kCallGSubr, kEndchar})},
                    {"B", 0, 0, charstring({-200, -107, kCallSubr})}};
    plain.private_dicts = {cff_integer(1000) + "\x14" + cff_integer(615) + "\x15"};
    plain.global_subrs = {charstring({10, 20, kRmoveto})};
    plain.local_subrs = {{charstring({kHmoveto})}};
    const std::string name_keyed = test::cff_program(plain);
    EXPECT_EQ(cff_cid_glyph_width(name_keyed, 1), 222.0);
    EXPECT_EQ(cff_cid_glyph_width(name_keyed, 2), 1000.0);  // -200 hmoveto: no width
    EXPECT_TRUE(cff_glyph_indexes_intact(name_keyed));
}

// Wherever the header puts the Name INDEX (header sizes 4 and 7).
TEST(CffGlyphIndexesIntact, RefusesOffsetsThatDecreaseOrRunPastTheData) {
    for (const std::uint8_t header_size : {std::uint8_t{4}, std::uint8_t{7}}) {
        SCOPED_TRACE(static_cast<int>(header_size));
        test::CffSpec spec;
        spec.header_size = header_size;
        spec.glyphs = {{".notdef", 0, 0, kEndchar}, {"A", 0, 0, charstring({500, kEndchar})},
                       {"B", 0, 0, charstring({600, kEndchar})}};
        spec.global_subrs = {charstring({1, kReturn}), charstring({2, kReturn})};
        spec.local_subrs = {{charstring({3, kReturn}), charstring({4, kReturn})}};
        const std::string program = test::cff_program(spec);
        const std::size_t charstrings = top_dict_offset(program, kCffCharStrings);
        const std::size_t global = global_subrs_offset(program);
        const auto private_entry = cff_dict(cff_index(program, cff_index(program, header_size)->end)->elements.front());
        const auto private_at = static_cast<std::size_t>((*private_entry.find(kCffPrivate))[1]);
        const auto private_size = static_cast<std::size_t>((*private_entry.find(kCffPrivate))[0]);
        const std::size_t local = private_at + private_size;
        ASSERT_TRUE(cff_index(program, local));

        struct Case {
            const char* what;
            std::string program;
            bool intact;
        };
        const Case cases[] = {
            {"intact", program, true},
            {"CharStrings offsets that decrease", with_index_offset(program, charstrings, 2, 1), false},
            {"CharStrings offset past the data", with_index_offset(program, charstrings, 3, 250), false},
            {"Global Subrs offsets that decrease", with_index_offset(program, global, 2, 2), false},
            {"Global Subrs offset past the data", with_index_offset(program, global, 2, 250), false},
            {"Subrs offsets that decrease", with_index_offset(program, local, 2, 2), false},
            {"Subrs offset past the data", with_index_offset(program, local, 2, 250), false},
            {"a Subrs operator past the program", program.substr(0, local + 2), false},
            // What the font reader decides: no Top DICT, no CharStrings operator,
            // a header FreeType refuses.
            {"no Top DICT", "garbage", true},
            {"CharStrings offsets that decrease, a header size of 3",
             with_index_offset(program, charstrings, 2, 1).replace(2, 1, "\x03"), true},
            {"empty", "", true},
        };
        for (const Case& c : cases) EXPECT_EQ(cff_glyph_indexes_intact(c.program), c.intact) << c.what;
    }
}

test::CffSpec cid_program(const std::string& matrix) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.font_matrix = matrix.empty() ? "" : font_matrix(matrix);
    spec.glyphs = {{"", 0, 0, "\x0E"}, {"", 5, 0, width_charstring(600)}, {"", 7, 1, width_charstring(100)},
                   {"", 9, 1, "\x0E"}};
    spec.private_dicts = {std::string(),
                          cff_real("0.039625") + "\x0C\x09" + cff_integer(321) + "\x14" + cff_integer(400) + "\x15"};
    return spec;
}

TEST(CffCidGlyphWidth, ScalesTheCharstringWidthByTheFontMatrix) {
    for (const bool format3 : {false, true}) {
        auto spec = cid_program("");
        spec.fd_select_format3 = format3;
        const std::string program = test::cff_program(spec);
        EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0) << format3;
        // Font DICT 1: nominalWidthX 400 and defaultWidthX 321 past a real BlueScale.
        EXPECT_EQ(cff_cid_glyph_width(program, 2), 500.0) << format3;
        EXPECT_EQ(cff_cid_glyph_width(program, 3), 321.0) << format3;
        EXPECT_EQ(cff_cid_glyph_width(program, 4), std::nullopt) << format3;
    }
    auto spec = cid_program("0.0005");
    const std::string scaled = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(scaled, 1), 300.0);
    EXPECT_EQ(CffCidProgram::parse(scaled)->font_matrix_scale(), 0.0005);
    EXPECT_EQ(CffCidProgram::parse(test::cff_program(cid_program("")))->font_matrix_scale(), 0.001);
}

TEST(CffCidGlyphWidth, IsAbsentWhenAStepFails) {
    auto spec = cid_program("");
    // Glyph 3 selects font DICT 2, which the FDArray does not have.
    spec.glyphs[3].fd = 2;
    const std::string program = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(program, 3), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0);
    // A Private DICT that runs past the end of the program.
    const std::string cut = program.substr(0, program.size() - 2);
    EXPECT_EQ(cff_cid_glyph_width(cut, 2), std::nullopt);
    // A name-keyed program whose Private DICT runs past the end.
    test::CffSpec plain;
    plain.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, width_charstring(600)}};
    plain.private_dicts = {cff_integer(300) + "\x14"};
    const std::string name_keyed = test::cff_program(plain);
    EXPECT_EQ(cff_cid_glyph_width(name_keyed.substr(0, name_keyed.size() - 1), 1), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width("", 0), std::nullopt);
}

TEST(CffCidGlyphWidth, ANameKeyedProgramTakesTheWidthDefaultsOfItsTopDict) {
    // Without ROS the Top DICT's Private DICT holds defaultWidthX and
    // nominalWidthX for every glyph, as in a simple font's program.
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, width_charstring(500)}, {"B", 0, 0, "\x0E"}};
    spec.private_dicts = {cff_integer(321) + "\x14" + cff_integer(100) + "\x15"};
    const std::string program = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0);
    EXPECT_EQ(cff_cid_glyph_width(program, 2), 321.0);
    EXPECT_EQ(cff_cid_glyph_width(program, 3), std::nullopt);
    // Without width operators in the Private DICT both are 0.
    spec.private_dicts = {std::string()};
    EXPECT_EQ(cff_cid_glyph_width(test::cff_program(spec), 1), 500.0);
    // The FontMatrix scales them as it does a CID-keyed program's.
    spec.font_matrix = font_matrix("0.0005");
    EXPECT_EQ(cff_cid_glyph_width(test::cff_program(spec), 1), 250.0);
}

std::uint64_t fd_select_offset(std::string_view program) {
    const auto names = cff_index(program, *cff_name_index_at(program));
    const auto tops = cff_index(program, names->end);
    return *cff_dict_offset(cff_dict(tops->elements.front()));
}

TEST(CffCidProgram, ReadsFdSelectAsTheRangeByRangeLookupDoes) {
    // Font DICTs 0, 1, 0, 1 give four format 3 ranges; they are rewritten as
    // (0 -> 0), (2 -> 1), (1 -> 1), (3 -> 0) with sentinel 4: the second is
    // empty and the third overlaps the first, which wins for glyph 1.
    auto spec = cid_program("0.002");
    spec.glyphs[1].fd = 1;
    spec.glyphs[2].fd = 0;
    spec.fd_select_format3 = true;
    std::string program = test::cff_program(spec);
    const auto at = static_cast<std::size_t>(fd_select_offset(program));
    const std::string written = bytes({3}) + be16(4) + be16(0) + bytes({0}) + be16(1) + bytes({1}) + be16(2) +
                                bytes({0}) + be16(3) + bytes({1}) + be16(4);
    ASSERT_EQ(program.substr(at, written.size()), written);
    program.replace(at, written.size(),
                    bytes({3}) + be16(4) + be16(0) + bytes({0}) + be16(2) + bytes({1}) + be16(1) + bytes({1}) +
                        be16(3) + bytes({0}) + be16(4));
    const auto parsed = CffCidProgram::parse(program);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyph_count(), 4u);
    EXPECT_EQ(parsed->font_matrix_scale(), 0.002);
    for (std::uint32_t glyph = 0; glyph < 6; ++glyph)
        EXPECT_EQ(parsed->font_dict_for(glyph), glyph < 4 ? cff_fd_select(program, at, glyph) : std::nullopt) << glyph;
    EXPECT_EQ(parsed->font_dict_for(1), 0);
    EXPECT_EQ(parsed->font_dict_for(2), 1);
    // Glyph 1 (600 units) under font DICT 0, glyph 2 (100 + 400) under font DICT 1, at scale 0.002.
    EXPECT_EQ(parsed->glyph_width(1), 1200.0);
    EXPECT_EQ(parsed->glyph_width(2), 1000.0);
    EXPECT_EQ(parsed->glyph_width(3), 0.0);  // font DICT 0 has no defaults
}

TEST(Type3CharprocWidth, ReadsTheWidthOfD0AndD1) {
    struct Case {
        std::string procedure;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"500 0 d0\n0 0 m", 500},
        {"% glyph A\n500 0 d0", 500},
        {"0.5 0 0 0 1 1 d1", 0.5},
        {"750 0 0 0 700 700 d1 q", 750},
        {"750 0%\n d0", 750},
        {"+12.5 0 d0", 12.5},
        {"-3 0 d0", -3},
        {"q 0 0 0 1 1 d1", std::nullopt},
        {"q 0.5 0 0 0 1 1 d1", std::nullopt},
        {"750 d0", std::nullopt},
        {"750 0 0 d0", std::nullopt},
        {"abc 0 d0", std::nullopt},
        {"nan 0 d0", std::nullopt},
        {"\xFF 0 d0", std::nullopt},
        // A delimiter ends d0 or d1 as white space does.
        {"2550 0 d0/x0 Do", 2550},
        {"500 0 d0[]0 d", 500},
        {"500 0 d0%c\n", 500},
        {"500 0 d0(x)Tj", 500},
        {"500 0 d0<<>>BDC", 500},
        {"0.5 0 0 0 1 1 d1/x Do", 0.5},
        {"500 0 d0/x0 Do", 500},
        {"500/x d0", 500},
        {"q 500 0 d0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(type3_charproc_width(c.procedure), c.expected) << c.procedure;
}

// A CID-keyed program of `glyphs` empty glyphs whose charset is `charset`,
// written at the program's end (so that a charset cut short runs past it).
std::string program_with_charset(std::uint32_t glyphs, const std::string& charset, bool predefined = false) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph)
        spec.glyphs.push_back({"", static_cast<std::uint16_t>(glyph), 0, kEndchar});
    std::string program = test::cff_program(spec);
    // The builder writes every offset of the Top DICT in five bytes.
    const std::size_t charset_at = top_dict_offset(program, 15);
    const std::string written = "\x1D" + test::be32(static_cast<std::uint32_t>(charset_at)) + "\x0F";
    const std::size_t entry = program.find(written);
    EXPECT_NE(entry, std::string::npos);
    const std::uint32_t moved = predefined ? 0 : static_cast<std::uint32_t>(program.size());
    program.replace(entry, written.size(), "\x1D" + test::be32(moved) + "\x0F");
    return program + charset;
}

std::string ranges(char format, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> first_and_left) {
    std::string out(1, format);
    for (const auto& [first, left] : first_and_left)
        out += be16(first) + (format == 1 ? std::string(1, static_cast<char>(left)) : be16(left));
    return out;
}

std::string format0(std::initializer_list<std::uint32_t> cids) {
    std::string out(1, '\0');
    for (const std::uint32_t cid : cids) out += be16(cid);
    return out;
}

// The glyph of every CID read from the charset is the glyph of FreeType's
// map, glyph by glyph, whatever the charset's format and order; a charset
// FreeType cannot read opens no face and reads no runs.
TEST(CffCidGlyphs, AgreesWithFreeTypesMapOverCharsets) {
    struct Case {
        const char* what;
        std::string program;
        bool opens;
        bool runs_read;
    };
    const Case cases[] = {
        {"format 0, ascending", program_with_charset(8, format0({1, 2, 3, 4, 5, 6, 7})), true, true},
        {"format 0, unsorted and repeated", program_with_charset(8, format0({5, 3, 5, 9, 3, 1, 0})), true, true},
        {"format 0, descending", program_with_charset(6, format0({50, 40, 30, 20, 10})), true, true},
        {"format 1, sorted ranges", program_with_charset(8, ranges(1, {{1, 2}, {10, 3}})), true, true},
        {"format 1, overlapping ranges", program_with_charset(8, ranges(1, {{20, 3}, {18, 5}})), true, true},
        {"format 2, a range past the glyph count", program_with_charset(8, ranges(2, {{1, 60000}})), true, true},
        {"format 2, a range past CID 65535", program_with_charset(9, ranges(2, {{65530, 100}, {7, 5}})), true, true},
        {"format 2, CID 0 again", program_with_charset(8, ranges(2, {{0, 3}, {2, 9}})), true, true},
        {"format 2, ranges of one glyph, unsorted",
         program_with_charset(7, ranges(2, {{9, 0}, {4, 0}, {12, 0}, {4, 0}, {1, 0}, {2, 0}})), true, true},
        {"format 2, 65,535 glyphs", program_with_charset(65535, ranges(2, {{1, 65533}})), true, true},
        {"the predefined charset", program_with_charset(8, "", true), true, false},
        {"format 0 cut short", program_with_charset(8, format0({1, 2, 3})), false, false},
        {"format 1 cut short", program_with_charset(8, ranges(1, {{1, 2}})), false, false},
        {"format 2 cut in a range", program_with_charset(8, ranges(2, {{1, 2}}) + "\x00"), false, false},
        {"an unknown format", program_with_charset(8, ranges(3, {{1, 9}})), false, false},
    };
    font_files::FontAcceptance fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto face = font_files::CffFace::open(fonts, c.program);
        ASSERT_EQ(face.has_value(), c.opens);
        if (!face) {
            EXPECT_FALSE(cff_charset_cid_runs(c.program, 8));
            continue;
        }
        ASSERT_TRUE(face->cid_keyed());
        EXPECT_EQ(cff_charset_cid_runs(c.program, face->glyph_count()).has_value(), c.runs_read);
        const std::map<std::uint32_t, std::uint32_t> map = face->cid_glyphs();
        bool walked = false;
        const CffCidGlyphs lookup = cff_face_cid_glyphs(*face, c.program, &walked);
        // FreeType is asked glyph by glyph only where the charset was not
        // read.
        EXPECT_EQ(walked, !c.runs_read);
        for (std::uint32_t cid = 0; cid <= 65536; ++cid) {
            const auto found = map.find(cid);
            const std::optional<std::uint32_t> expected =
                found == map.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
            ASSERT_EQ(lookup.glyph_of(cid), expected) << "CID " << cid;
        }
        // Runs, not CIDs: the lookup's size follows the charset.
        EXPECT_LE(lookup.run_count(), 2 * c.program.size());
    }
}

TEST(CffCidGlyphs, KeepsRunsNotCids) {
    // 65,535 glyphs of consecutive CIDs are one run.
    const std::string program = program_with_charset(65535, ranges(2, {{1, 65533}}));
    const auto runs = cff_charset_cid_runs(program, 65535);
    ASSERT_TRUE(runs);
    EXPECT_EQ(*runs, (std::vector<CffCidRun>{{.first_glyph = 0, .first_cid = 0, .count = 65535}}));
    const CffCidGlyphs lookup(*runs);
    EXPECT_EQ(lookup.run_count(), 1u);
    EXPECT_LT(lookup.kept_bytes(), 64u);
    EXPECT_EQ(lookup.glyph_of(65534), 65534u);
    EXPECT_EQ(lookup.glyph_of(65535), std::nullopt);
    // Overlapping runs: the lowest glyph of each CID, as disjoint runs.
    const CffCidGlyphs overlapping(std::vector<CffCidRun>{{0, 0, 1}, {1, 10, 5}, {6, 8, 4}, {10, 12, 1}});
    const std::pair<std::uint32_t, std::optional<std::uint32_t>> expected[] = {
        {0, 0}, {7, std::nullopt}, {8, 6}, {9, 7}, {10, 1}, {11, 2}, {12, 3}, {14, 5}, {15, std::nullopt}};
    for (const auto& [cid, glyph] : expected) EXPECT_EQ(overlapping.glyph_of(cid), glyph) << cid;
    EXPECT_EQ(overlapping.run_count(), 3u);
}

// A CID-keyed program whose `font_dicts` font DICTs all name one Private
// DICT, whose Subrs INDEX holds one subroutine: glyph g of font DICT g
// (the last glyph's font DICT is the last one FDSelect can give).
std::string shared_subrs_program(std::size_t font_dicts) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    const auto last = static_cast<std::uint8_t>(std::min<std::size_t>(font_dicts, 256) - 1);
    spec.glyphs = {{"", 0, 0, kEndchar},
                   {"", 1, 0, charstring({50, -107, kCallSubr})},
                   {"", 2, 1, charstring({60, -107, kCallSubr})},
                   {"", 3, last, charstring({-107, kCallSubr})}};
    spec.private_dicts = {cff_integer(100) + "\x15" + cff_integer(7) + "\x14"};
    spec.local_subrs = {{charstring({1, 2, kRmoveto})}};
    spec.font_dict_privates.assign(font_dicts, 0);
    return test::cff_program(spec);
}

// However many font DICTs share a Private DICT and its Subrs INDEX, the
// readers read it once and give the same widths; FreeType's open reads it
// once per font DICT (of at most 256), which its estimate counts.
TEST(CffSubrs, ASharedSubrsIndexIsReadOnce) {
    const std::string two = shared_subrs_program(2);
    // The font DICT, parsed (its Private operator after two five-byte
    // operands, 11 bytes), the Private DICT, parsed whole (nominalWidthX,
    // defaultWidthX and Subrs, 2 + 2 + 6 bytes), each operator weighing 16
    // bytes more, and a Subrs INDEX of one element with four-byte offsets:
    // two offsets, each read and kept as an offset and a pointer.
    const std::uint64_t per_font_dict = (11 + 16) + (10 + 3 * 16) + 2 * (4 + 2 * sizeof(void*));
    const auto fixed = [](const std::string& program) { return cff_open_work_estimate(program) - program.size(); };
    for (const std::size_t font_dicts : {std::size_t{2}, std::size_t{256}, std::size_t{300}}) {
        SCOPED_TRACE(font_dicts);
        const std::string program = shared_subrs_program(font_dicts);
        std::uint64_t read = 0;
        EXPECT_TRUE(cff_glyph_indexes_intact(program, &read));
        EXPECT_EQ(read, 1u);
        const auto parsed = CffCidProgram::parse(program);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->subrs_indexes_read(), 1u);
        EXPECT_EQ(parsed->glyph_width(1), 150.0);
        EXPECT_EQ(parsed->glyph_width(2), 160.0);
        EXPECT_EQ(parsed->glyph_width(3), 7.0);
        const std::size_t counted = font_dicts <= 256 ? font_dicts : 0;
        EXPECT_EQ(fixed(program), fixed(two) - 2 * per_font_dict + counted * per_font_dict);
    }
    // A Subrs INDEX whose offsets run past the data is found however many
    // font DICTs share it.
    std::string broken = shared_subrs_program(300);
    broken.resize(broken.size() - 1);
    std::uint64_t read = 0;
    EXPECT_FALSE(cff_glyph_indexes_intact(broken, &read));
    EXPECT_EQ(read, 1u);
}

// A CID-keyed program of `font_dicts` font DICTs that all name one Private
// DICT: `private_dict` followed by a Subrs INDEX of `subrs` subroutines.
std::string shared_private_program(std::size_t font_dicts, const std::string& private_dict, std::size_t subrs) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.glyphs = {{"", 0, 0, kEndchar}, {"", 1, 0, width_charstring(500)}};
    spec.private_dicts = {private_dict};
    if (subrs > 0) spec.local_subrs = {std::vector<std::string>(subrs, "\x0B")};
    spec.font_dict_privates.assign(font_dicts, 0);
    return test::cff_program(spec);
}

// A program as a glyph-id-keeping subsetter writes it: `glyphs` glyphs of
// which only a few are drawn; every other one has an empty charstring and is
// named .notdef (name-keyed) or has CID 0 (CID-keyed).
std::string retained_ids_program(std::size_t glyphs, bool cid_keyed) {
    test::CffSpec spec;
    spec.cid_keyed = cid_keyed;
    spec.glyphs.assign(glyphs, test::CffGlyph{".notdef", 0, 0, ""});
    spec.glyphs[0].charstring = kEndchar;
    for (std::size_t g : {std::size_t{36}, std::size_t{68}, glyphs - 1}) {
        spec.glyphs[g] = test::CffGlyph{g == 36 ? "A" : g == 68 ? "a" : "uni4E00", static_cast<std::uint16_t>(g), 0,
                                        width_charstring(500 + static_cast<std::int32_t>(g))};
    }
    return test::cff_program(spec);
}

// An OpenType file of a 'CFF ' table whose directory length is cut to
// `length`: the rest of the program lies past it, before the next table.
// `cmap_subtable`, when given, is the (3,1) subtable of a 'cmap' table.
std::string opentype_with_cff_length(const std::string& cff, std::uint32_t length,
                                     const std::string& cmap_subtable = "") {
    std::vector<test::SfntTable> tables = {{"CFF ", cff}, {"head", std::string(54, '\0')}};
    if (!cmap_subtable.empty()) tables.push_back({"cmap", test::cmap_table({{3, 1, cmap_subtable}})});
    std::string file = test::sfnt(tables, 0x4F54544F);
    const std::size_t records = (static_cast<unsigned char>(file[4]) << 8) | static_cast<unsigned char>(file[5]);
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (file.compare(record, 4, "CFF ") == 0) file.replace(record + 12, 4, test::be32(length));
    }
    return file;
}

// What FreeType's open of each program does, and the charge that must not
// fall below it; and programs of glyph-id-keeping subsetters, of mostly
// empty glyphs, whose charge stays a few bytes per byte of the program.
TEST(CffOpenWork, TheChargeFollowsTheWorkOfTheOpen) {
    // A Subrs INDEX as FreeType reads it: an offset and a pointer per
    // element and the offsets (one byte each here, 65,536 of them).
    const std::uint64_t subrs_work = 65536 * (2 + 2 * sizeof(void*));
    std::string operands;
    for (int i = 0; i < 200'000; ++i) operands += '\x8b';
    std::string pairs;
    for (int i = 0; i < 100'000; ++i) pairs += "\x8b\x06";
    const std::string long_name(5'000, 'x');
    test::CffSpec named;
    named.glyphs = {{".notdef", 0, 0, kEndchar}};
    for (int g = 1; g < 200; ++g) named.glyphs.push_back({long_name, 0, 0, width_charstring(500)});
    const std::string long_names = test::cff_program(named);
    named.header_size = 7;
    const std::string long_names_header_7 = test::cff_program(named);
    const std::string hidden = shared_private_program(256, cff_integer(100) + "\x15", 65535);

    struct Case {
        const char* what;
        std::string program;  // bare, or an OpenType file
        std::uint64_t work;   // at least this is charged
        std::uint64_t most_per_byte;  // the charge per byte of the program, at most (0: no bound)
    };
    const Case cases[] = {
        // FreeType's parser stops at the 97th operand, and the open with it.
        {"256 font DICTs naming a Private DICT of operands", shared_private_program(256, operands, 0), 96, 2},
        // Parsed whole once per font DICT.
        {"256 font DICTs naming a Private DICT of operators", shared_private_program(256, pairs, 0),
         256 * pairs.size(), 0},
        {"256 font DICTs naming a Subrs INDEX of 65,535", hidden, 256 * subrs_work, 0},
        {"a 'CFF ' length that hides the FDArray", opentype_with_cff_length(hidden, 64), 256 * subrs_work, 0},
        // The Unicode charmap scans each glyph's name to its end.
        {"199 glyphs named by one 5,000-byte string", long_names, 199 * long_name.size(), 0},
        {"the same in an OpenType file", opentype_with_cff_length(long_names, 64), 199 * long_name.size(), 0},
        // The Name INDEX and all that follows it at the header size the
        // header declares.
        {"the same at header size 7", long_names_header_7, 199 * long_name.size(), 0},
        {"the same at header size 7 in an OpenType file", opentype_with_cff_length(long_names_header_7, 64),
         199 * long_name.size(), 0},
        // A Unicode subtable that FreeType keeps: no charmap is made from
        // the names; one that it rejects (a format 4 header too short for
        // its segments) leaves the names' charmap to be made.
        {"the same beside a Unicode 'cmap'",
         opentype_with_cff_length(long_names, 64, test::cmap_format4({{65, 1}, {66, 2}})), 0, 3},
        {"the same beside a Unicode 'cmap' that FreeType rejects",
         opentype_with_cff_length(long_names, 64, test::be16(4) + test::be16(16) + test::be16(0) + test::be16(40) +
                                                      std::string(8, '\0')),
         199 * long_name.size(), 0},
        // Bare and name-keyed: the names are scanned and looked up.
        {"a name-keyed subset of 65,535 glyph ids", retained_ids_program(65535, false),
         65535 * (8 + kCffOpenBytesPerNamedGlyph), 0},
        // Beside a Unicode 'cmap' no charmap is made from the names.
        {"a name-keyed subset of 65,535 glyph ids in an OpenType file",
         opentype_with_cff_length(retained_ids_program(65535, false),
                                  static_cast<std::uint32_t>(retained_ids_program(65535, false).size()),
                                  test::cmap_format4({{65, 36}, {97, 68}})),
         65535, 3},
        {"a CID-keyed subset of 65,535 glyph ids", retained_ids_program(65535, true), 65535, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontStreamMemo memo(1 << 20);
        WorkBudget charstrings;
        WorkBudget parts{.limit = std::numeric_limits<std::uint64_t>::max(), .spent = 0};
        WorkBudget kept;
        memo.spend_from(charstrings, parts, kept);
        ASSERT_TRUE(memo.spend_freetype_open(c.program));
        EXPECT_GE(parts.spent, c.work);
        if (c.most_per_byte != 0) {
            EXPECT_LE(parts.spent, c.most_per_byte * c.program.size());
        }
    }
    // No estimate is made unless the total has the program's bytes left:
    // short of one byte, the open ends the load having spent those bytes
    // alone; with them left, the whole estimate is spent.
    for (const std::uint64_t left : {std::uint64_t{hidden.size()} - 1, std::uint64_t{hidden.size()}}) {
        FontStreamMemo memo(1 << 20);
        WorkBudget charstrings;
        WorkBudget parts{.limit = left, .spent = 0};
        WorkBudget kept;
        memo.spend_from(charstrings, parts, kept);
        EXPECT_FALSE(memo.spend_freetype_open(hidden));
        EXPECT_EQ(parts.spent == hidden.size(), left < hidden.size());
        EXPECT_GE(parts.spent, left < hidden.size() ? hidden.size() : 256 * subrs_work);
    }
    // The subsets open, every glyph counted.
    font_files::FontAcceptance fonts;
    for (const bool cid_keyed : {false, true}) {
        const std::string program = retained_ids_program(65535, cid_keyed);
        EXPECT_TRUE(fonts.accepts_bare_cff(program));
        const auto face = font_files::CffFace::open(fonts, program);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->glyph_count(), 65535u);
    }
}

// FreeType reads an OpenType file's CFF program from the table's offset to
// the end of the file, not to the table's length; a table of length 0 is
// one it does not have.
TEST(CffOpenWork, FreeTypeReadsTheCffTableToTheEndOfTheFile) {
    const std::string cff = test::bare_cff();
    const std::string file = opentype_with_cff_length(cff, 8);
    const auto from = freetype_cff_table_on(file);
    ASSERT_TRUE(from);
    EXPECT_TRUE(from->starts_with(cff));
    EXPECT_EQ(from->data() + from->size(), file.data() + file.size());
    const auto none = freetype_cff_table_on(opentype_with_cff_length(cff, 0));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(freetype_cff_table_on(cff));
}

}  // namespace
}  // namespace vornel::font_embedding
