// The font inspector spends FreeType's propagation of a Type 1 program's
// custom encoding from the font part total before FreeType's Type 1 driver
// opens the program, which it does only where our reader finds no
// charstring: the whole charge fits the total exactly, one byte less ends
// the inspection before the open; a program whose charstrings our reader
// finds is not opened and spends nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "document/load_budgets.hpp"
#include "document/stream_decoding.hpp"
#include "font_embedding/inspection_fixture.hpp"
#include "fonts/type1_program.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

// 300 glyphs and an encoding of 256 names none of them has, all sharing a
// beginning of 24 bytes: each comparison of the propagation goes over it.
std::string hostile_program(const std::string& marker) {
    const std::string shared(24, 'x');
    test::Type1Spec layout;
    layout.glyphs.push_back({".notdef", test::type1_hsbw(0, 500)});
    for (int glyph = 0; glyph < 300; ++glyph)
        layout.glyphs.push_back({shared + "g" + std::to_string(glyph), test::type1_hsbw(0, 500)});
    layout.encoding = "/Encoding 256 array\n";
    for (int code = 0; code < 256; ++code)
        layout.encoding += "dup " + std::to_string(code) + " /" + shared + "n" + std::to_string(code) + " put\n";
    layout.encoding += "readonly def";
    layout.marker = marker;
    return test::type1_program(layout);
}

// The inspection of a font with `program` as its /FontFile under a font
// part total of `font_parts`, and what it spent of it.
struct Inspected {
    Expected<FontEmbeddingSummary, PdfError> result;
    std::uint64_t spent = 0;
};
Inspected inspect_within(const std::string& program, std::uint64_t font_parts) {
    FontInspection inspection({{"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FontDescriptor 2 0 R >>"},
                               {"<< /Type /FontDescriptor /FontFile 3 0 R >>"},
                               stream_object("", program)});
    inspection.use(1);
    LoadBudgets budgets;
    budgets.font_parts.limit = font_parts;
    StreamDecoding decoding;
    auto result = inspect(inspection.document, inspection.content, SafetyLimits{}, decoding, {}, &budgets);
    return {std::move(result), budgets.font_parts.spent};
}

TEST(Type1EncodingCharge, IsSpentFromTheFontPartTotalBeforeFreeTypeOpensTheProgram) {
    const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    const std::string missed = hostile_program("XX");
    const Type1ProgramFacts facts = type1_program_facts(missed);
    ASSERT_EQ(facts.charstrings, 0u);
    // 256 elements over 301 glyphs: one byte against /.notdef, 25 against
    // each other glyph.
    EXPECT_EQ(facts.freetype_encoding_work, 256u * (1u + 300u * 25u));

    const Inspected whole = inspect_within(missed, unlimited);
    ASSERT_TRUE(whole.result.has_value()) << whole.result.error().display();
    // FreeType opened it and found its glyphs: the font is embedded.
    EXPECT_TRUE(whole.result->unembedded_font_failures.empty());
    EXPECT_GE(whole.spent, facts.freetype_open_work);
    EXPECT_TRUE(inspect_within(missed, whole.spent).result.has_value());
    const Inspected short_by_one = inspect_within(missed, whole.spent - 1);
    ASSERT_FALSE(short_by_one.result.has_value());
    EXPECT_EQ(short_by_one.result.error(), font_part_work_exceeded(whole.spent - 1));

    // Our reader finds the charstrings: FreeType is not asked, and the open
    // and its encoding are not spent.
    const Inspected found = inspect_within(hostile_program("RD"), unlimited);
    ASSERT_TRUE(found.result.has_value()) << found.result.error().display();
    EXPECT_TRUE(found.result->unembedded_font_failures.empty());
    EXPECT_LE(found.spent + facts.freetype_open_work, whole.spent);
}

}  // namespace
}  // namespace vornel::font_embedding
