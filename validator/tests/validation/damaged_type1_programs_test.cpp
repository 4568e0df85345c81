// Whole validations of one-page files whose Type 1 fonts each embed a whole
// program (400 glyphs, about 230 KB) whose encrypted section is damaged at
// its first byte: it decrypts to noise, our reader finds no charstring, and
// FreeType's Type 1 driver refuses the program. The open's charge is spent
// before FreeType is asked; its propagation of a custom encoding never
// runs, and is not charged, so the fonts are reported as not embedded and
// the document gets its full report, whatever the number of such programs.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/type1_program.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

constexpr const char* kEmbeddingRule = "PDFA1B-FONT-EMBEDDING-001";
constexpr std::size_t kGlyphs = 400;

// A glyph's outline: its width, then 120 line segments, closepath and
// endchar, some 600 bytes.
std::string outline(std::size_t glyph) {
    std::string charstring = test::type1_number(0) + test::type1_number(500 + static_cast<std::int32_t>(glyph % 300)) +
                             "\x0D";
    for (std::int32_t segment = 0; segment < 120; ++segment) {
        const auto step = static_cast<std::int32_t>((glyph * 37 + static_cast<std::size_t>(segment) * 101) % 900);
        charstring += test::type1_number(step - 450) + test::type1_number(450 - step / 2) + "\x05";
    }
    return charstring + "\x09\x0E";
}

// The glyph names: .notdef, the letters, then names of the uniXXXX form.
std::string glyph_name(std::size_t glyph) {
    if (glyph == 0) return ".notdef";
    if (glyph <= 26) return std::string(1, static_cast<char>('A' + glyph - 1));
    if (glyph <= 52) return std::string(1, static_cast<char>('a' + glyph - 27));
    return "uni" + std::to_string(1000 + glyph);
}

// A whole program of kGlyphs glyphs, its eexec section binary or
// hexadecimal, with StandardEncoding or an /Encoding array of its own.
std::string whole_program(bool hexadecimal, bool encoding_array) {
    test::Type1Spec spec;
    for (std::size_t glyph = 0; glyph < kGlyphs; ++glyph) spec.glyphs.push_back({glyph_name(glyph), outline(glyph)});
    if (encoding_array) {
        spec.encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
        for (int code = 32; code < 256; ++code)
            spec.encoding += "dup " + std::to_string(code) + " /" + glyph_name(static_cast<std::size_t>(code) + 100) +
                             " put\n";
        spec.encoding += "dup 65 /A put\nreadonly def";
    }
    spec.hexadecimal = hexadecimal;
    return test::type1_program(spec);
}

// The program with the first byte of its eexec section changed (in the
// hexadecimal form, its first digit, to another digit).
std::string damaged(std::string program, bool hexadecimal) {
    char& first = program[program.find("eexec") + 6];
    if (hexadecimal) first = first == '0' ? '1' : '0';
    else first = static_cast<char>(first ^ 0x5A);
    return program;
}

// A one-page file whose page shows "A" in `programs.size()` Type 1 fonts,
// each with a descriptor and a /FontFile of its own.
std::string fonts_file(const std::vector<std::string>& programs) {
    std::string fonts;
    std::string content = "BT";
    std::vector<test::Extra> objects;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::size_t font = 5 + 3 * i;
        fonts += " /F" + std::to_string(i + 1) + " " + std::to_string(font) + " 0 R";
        content += " /F" + std::to_string(i + 1) + " 12 Tf (A) Tj";
        objects.emplace_back("<< /Type /Font /Subtype /Type1 /BaseFont /Whole" + std::to_string(i) +
                             " /FirstChar 65 /LastChar 65 /Widths [501] /FontDescriptor " + std::to_string(font + 1) +
                             " 0 R >>");
        objects.emplace_back("<< /Type /FontDescriptor /FontName /Whole" + std::to_string(i) +
                             " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                             "/CapHeight 700 /StemV 80 /FontFile " + std::to_string(font + 2) + " 0 R >>");
        objects.emplace_back("/Length1 " + std::to_string(programs[i].size()) + " /Length2 0 /Length3 0",
                             programs[i]);
    }
    return test::one_page_file("/Resources << /Font <<" + fonts + " >> >>", content + " ET", objects);
}

bool has_rule(const ValidationReport& report, const std::string& rule) {
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id == rule) return true;
    return false;
}

TEST(DamagedType1Programs, WholeProgramsGiveTheFullReportWithTheirFontsNotEmbedded) {
    for (const bool hexadecimal : {false, true}) {
        for (const bool encoding_array : {false, true}) {
            const std::string program = whole_program(hexadecimal, encoding_array);
            ASSERT_GT(program.size(), (hexadecimal ? 450'000u : 225'000u));
            // The sound program is read, and its font is embedded.
            const std::string sound = fonts_file({program});
            EXPECT_EQ(test::failure(sound, kEmbeddingRule, PdfA2b), "absent");
            const auto checks = [&](ValidationProfile profile) {
                return validate_bytes_with_profile(test::PdfBuilder::bytes(sound), profile, {}).total;
            };
            const std::uint64_t a2b_checks = checks(PdfA2b);
            const std::uint64_t ua1_checks = checks(PdfUa1);
            ASSERT_GT(a2b_checks, 1u);
            ASSERT_GT(ua1_checks, 1u);
            const std::string broken = damaged(program, hexadecimal);
            const font_embedding::Type1ProgramFacts facts = font_embedding::type1_program_facts(broken);
            ASSERT_EQ(facts.charstrings, 0u);
            EXPECT_EQ(facts.freetype_encoding_work, 0u);
            for (const std::size_t count : {1u, 2u, 4u}) {
                SCOPED_TRACE(testing::Message() << (hexadecimal ? "hexadecimal" : "binary") << " section, "
                                                << (encoding_array ? "an /Encoding array" : "StandardEncoding")
                                                << ", " << count << " programs");
                // Each font has a program of its own: the copies differ in
                // a comment of their clear text.
                std::vector<std::string> programs(count, broken);
                for (std::size_t i = 0; i < count; ++i)
                    programs[i].insert(programs[i].find('\n') + 1, "%copy " + std::to_string(i) + "\n");
                const std::string file = fonts_file(programs);
                const ValidationReport a2b = validate_bytes_with_profile(test::PdfBuilder::bytes(file), PdfA2b, {});
                EXPECT_FALSE(has_rule(a2b, "RESOURCE-LIMIT-001"));
                EXPECT_EQ(a2b.total, a2b_checks);
                EXPECT_TRUE(has_rule(a2b, "PDFA2B-FONT-EMBEDDING-001"));
                const ValidationReport ua1 = validate_bytes_with_profile(test::PdfBuilder::bytes(file), PdfUa1, {});
                EXPECT_FALSE(has_rule(ua1, "RESOURCE-LIMIT-001"));
                EXPECT_EQ(ua1.total, ua1_checks);
            }
        }
    }
}

}  // namespace
}  // namespace vornel::validation
