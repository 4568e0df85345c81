// The rules for simple TrueType fonts: the encoding and cmap findings of
// symbolic and non-symbolic fonts, and the reading of their /Encoding.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "platform/font/cmap.hpp"
#include "platform/font/sfnt.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

using test::cmap_format4;
using test::cmap_table;

std::string program_with(const std::vector<test::CmapEncoding>& subtables, int declared = -1) {
    test::TrueTypeSpec layout;
    layout.cmap = cmap_table(subtables, declared);
    return test::truetype_font(layout);
}

const test::CmapEncoding kMac{1, 0, test::cmap_format0({{0x41, 1}})};
const test::CmapEncoding kUnicode{3, 1, cmap_format4({{0x41, 1}})};
const test::CmapEncoding kSymbol{3, 0, cmap_format4({{0xF041, 1}})};

struct Findings {
    Strings symbolic_encoding, symbolic_cmap, nonsymbolic_cmap, encoding_pdfa1, encoding_pdfa2;
    friend bool operator==(const Findings&, const Findings&) = default;
};

std::ostream& operator<<(std::ostream& out, const Findings& f) {
    for (const Strings* list :
         {&f.symbolic_encoding, &f.symbolic_cmap, &f.nonsymbolic_cmap, &f.encoding_pdfa1, &f.encoding_pdfa2}) {
        out << "[";
        for (const std::string& m : *list) out << m << ";";
        out << "] ";
    }
    return out;
}

// A TrueType font 1 with descriptor 2 (/Flags `flags`, /FontFile2 3 when
// `program` is given) and the font entries `encoding` (e.g. "/Encoding ...").
Findings inspect_truetype(int flags, const std::string& encoding, const std::optional<std::string>& program,
                          const std::vector<test::FixtureObject>& extra = {}) {
    std::vector<test::FixtureObject> objects = {
        {"<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 65 /LastChar 65 /Widths [500] " + encoding +
         " /FontDescriptor 2 0 R >>"},
        {"<< /Type /FontDescriptor /Flags " + std::to_string(flags) + (program ? " /FontFile2 3 0 R" : "") + " >>"}};
    objects.push_back(program ? stream_object("", *program) : test::FixtureObject{"null"});
    objects.insert(objects.end(), extra.begin(), extra.end());
    FontInspection inspection(objects);
    const FontEmbeddingSummary s = inspection.use(1).summary();
    return {messages(s.truetype_symbolic_encoding_failures), messages(s.truetype_symbolic_cmap_failures),
            messages(s.truetype_nonsymbolic_cmap_failures), messages(s.truetype_nonsymbolic_encoding_failures),
            messages(s.truetype_nonsymbolic_encoding_pdfa2_failures)};
}

const std::string kSymbolicEncoding = kWhere + "is symbolic but specifies an /Encoding";
const std::string kEncoding = kWhere + "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";

std::string symbolic_cmap(int count) {
    return kWhere + "is symbolic but its embedded TrueType program contains " + std::to_string(count) +
           " cmap subtables and no Microsoft Symbol cmap";
}

TEST(TrueTypeRules, SymbolicFonts) {
    EXPECT_EQ(inspect_truetype(4, "/Encoding /WinAnsiEncoding", program_with({kMac, kUnicode})),
              (Findings{{kSymbolicEncoding}, {symbolic_cmap(2)}, {}, {}, {}}));
    // One subtable, or a Symbol one among several, passes.
    EXPECT_EQ(inspect_truetype(4, "", program_with({kMac})), Findings{});
    EXPECT_EQ(inspect_truetype(4, "", program_with({kMac, kUnicode, kSymbol})), Findings{});
    EXPECT_EQ(inspect_truetype(4, "", program_with({}, 0)), (Findings{{}, {symbolic_cmap(0)}, {}, {}, {}}));
    // An encoding dictionary without /BaseEncoding is an encoding too.
    EXPECT_EQ(inspect_truetype(4, "/Encoding << /Differences [65 /A] >>", program_with({kSymbol})),
              (Findings{{kSymbolicEncoding}, {}, {}, {}, {}}));
    EXPECT_EQ(inspect_truetype(4, "/Encoding 4 0 R", program_with({kSymbol}), {{"/WinAnsiEncoding"}}),
              (Findings{{kSymbolicEncoding}, {}, {}, {}, {}}));
    EXPECT_EQ(inspect_truetype(4, "/Encoding (WinAnsiEncoding)", program_with({kSymbol})), Findings{});
    // Without a program there is no cmap to judge; /Flags 36 is symbolic.
    EXPECT_EQ(inspect_truetype(36, "", std::nullopt), Findings{});
}

TEST(TrueTypeRules, NonSymbolicCmaps) {
    const std::string has = kWhere + "is non-symbolic but its embedded TrueType program has ";
    EXPECT_EQ(inspect_truetype(32, "/Encoding /WinAnsiEncoding", program_with({kSymbol})),
              (Findings{{}, {}, {has + "1 cmap subtables including a Microsoft Symbol cmap"}, {}, {}}));
    EXPECT_EQ(inspect_truetype(32, "/Encoding /WinAnsiEncoding", program_with({}, 0)),
              (Findings{{}, {}, {has + "0 cmap subtables and no Microsoft Symbol cmap"}, {}, {}}));
    EXPECT_EQ(inspect_truetype(32, "/Encoding /WinAnsiEncoding", program_with({kSymbol, kUnicode})), Findings{});
    // A program that is not embedded (not an sfnt) is not judged.
    EXPECT_EQ(inspect_truetype(32, "/Encoding /MacRomanEncoding", "garbage"), Findings{});
}

TEST(TrueTypeRules, NonSymbolicEncodings) {
    const std::string unicode_program = program_with({kMac, kUnicode});
    const Findings both{{}, {}, {}, {kEncoding}, {kEncoding}};
    const Findings pdfa1_only{{}, {}, {}, {kEncoding}, {}};
    EXPECT_EQ(inspect_truetype(32, "", unicode_program), both);
    EXPECT_EQ(inspect_truetype(32, "/Encoding /StandardEncoding", unicode_program), both);
    EXPECT_EQ(inspect_truetype(32, "/Encoding (WinAnsiEncoding)", unicode_program), both);
    EXPECT_EQ(inspect_truetype(0, "/Encoding << /BaseEncoding /MacRomanEncoding >>", unicode_program), Findings{});
    EXPECT_EQ(inspect_truetype(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >>",
                               unicode_program),
              pdfa1_only);
    EXPECT_EQ(inspect_truetype(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /notAGlyph] >>",
                               unicode_program),
              both);
    EXPECT_EQ(inspect_truetype(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >>",
                               program_with({kMac})),
              both);
    EXPECT_EQ(inspect_truetype(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences null >>",
                               unicode_program),
              Findings{});
    // Differences without a program to contradict them are accepted.
    EXPECT_EQ(inspect_truetype(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >>",
                               std::nullopt),
              pdfa1_only);
}

TEST(TrueTypeRules, OversizedProgramEndsTheLoadForEitherKind) {
    const std::string program = program_with({kMac});
    for (int flags : {4, 32}) {
        FontInspection inspection({{"<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 65 /LastChar 65 "
                                    "/Widths [500] /FontDescriptor 2 0 R >>"},
                                   {"<< /Flags " + std::to_string(flags) + " /FontFile2 3 0 R >>"},
                                   stream_object("", program)});
        inspection.use(1, 3);
        SafetyLimits limits;
        limits.max_decoded_stream_size = 100;
        auto result = inspection.inspect(limits);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), "embedded font program exceeds the decoded-size limit of 100 bytes");
    }
}

TEST(FontStreams, SharedProgramIsDecodedOnceAndTheLeastRecentlyUsedIsDropped) {
    FontInspection inspection({stream_object("/Filter /FlateDecode", test::flate(std::string(100, 'a'))),
                               stream_object("/Filter /FlateDecode", test::flate(std::string(100, 'b'))),
                               stream_object("/Filter /FlateDecode", "not zlib")});
    const auto& stream = [&](std::uint32_t n) -> const pdf::Stream& {
        return *inspection.document.find({n, 0})->as_stream();
    };
    FontStreamMemo memo(150);
    for (int i = 0; i < 3; ++i) ASSERT_EQ((*memo.decoded(inspection.document, stream(1), 1000))->bytes(), std::string(100, 'a'));
    EXPECT_EQ(memo.decode_count(), 1u);
    // The second stream pushes the first out.
    ASSERT_TRUE(memo.decoded(inspection.document, stream(2), 1000));
    ASSERT_TRUE(memo.decoded(inspection.document, stream(1), 1000));
    EXPECT_EQ(memo.decode_count(), 3u);
    // An undecodable stream gives its stored bytes.
    auto stored = memo.decoded(inspection.document, stream(3), 1000);
    ASSERT_TRUE(stored);
    EXPECT_FALSE((*stored)->decoded());
    EXPECT_EQ((*stored)->bytes(), "not zlib");
    EXPECT_EQ(*decode_font_stream(inspection.document, stream(3), 1000), "not zlib");
    EXPECT_EQ(decode_font_stream(inspection.document, stream(1), 99).error(), PdfError::font_program_too_large(99));
}

// Fonts that take in turn two programs, which the memo of decoded streams
// cannot hold together, read whether each maps Unicode once per program.
TEST(TrueTypeRules, ProgramsTakenInTurnAreReadOnceForTheirUnicodeSubtable) {
    const std::string unicode = program_with({kUnicode});
    const std::string mac = program_with({kMac});
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /A /Encoding << /BaseEncoding "
                             "/WinAnsiEncoding /Differences [65 /A] >> /FontDescriptor {} 0 R >>";
    FontInspection inspection({stream_object("", unicode), stream_object("", mac),
                               {"<< /Flags 32 /FontFile2 1 0 R >>"}, {"<< /Flags 32 /FontFile2 2 0 R >>"},
                               {fmt::format(fmt::runtime(font), 3)}, {fmt::format(fmt::runtime(font), 4)}});
    const std::uint64_t larger = std::max(unicode.size(), mac.size());
    FontStreamMemo memo(larger);
    for (std::uint32_t use = 0; use < 8; ++use) {
        const pdf::Dictionary& dictionary = *inspection.document.find({5 + use % 2, 0})->as_dictionary();
        auto compliant = differences_are_unicode_compliant(inspection.document, dictionary,
                                                           *dictionary.find("Encoding")->as_dictionary(), larger,
                                                           100, memo);
        ASSERT_TRUE(compliant);
        EXPECT_EQ(*compliant, use % 2 == 0);
    }
    EXPECT_EQ(memo.decode_count(), 2u);
}

// A 'cmap' table of `records` (platform, encoding, offset) records over
// `body`, which starts right after them (offsets count from the table).
std::string cmap_over(const std::vector<std::array<std::uint32_t, 3>>& records, const std::string& body) {
    std::string table = test::be16(0) + test::be16(static_cast<std::uint32_t>(records.size()));
    for (const auto& [platform, encoding, offset] : records)
        table += test::be16(platform) + test::be16(encoding) + test::be32(offset);
    return table + body;
}

// Programs whose cmap checks spend the font part total: many records over
// one subtable with the cmap first and after 'head', a record among the
// records, and records at distinct offsets over one region. Each program's
// open and its reading spend once however many fonts and passes reach it,
// and the total ends the inspection exactly past its limit.
TEST(TrueTypeRules, CmapChecksSpendTheFontPartTotalOnceAProgram) {
    std::map<std::uint32_t, std::uint16_t> codes;
    for (std::uint32_t code = 0; code < 60; ++code) codes[0xF000 + 2 * code] = 1;
    const std::string subtable = cmap_format4(codes);
    const std::uint32_t after_200 = 4 + 8 * 200;
    const std::vector<std::array<std::uint32_t, 3>> repeated(200, {3, 0, after_200});
    std::vector<std::array<std::uint32_t, 3>> among = repeated;
    for (auto& record : among) record[2] += 8;
    among.push_back({3, 0, 12});
    std::vector<std::array<std::uint32_t, 3>> distinct;
    for (std::uint32_t i = 0; i < 30; ++i) distinct.push_back({3, 0, 4 + 8 * 30 + 2 * i});
    std::string padded = subtable + std::string(60, '\0');
    const std::vector<std::string> cmaps = {cmap_over(repeated, subtable), cmap_over(among, subtable),
                                            cmap_over(distinct, padded)};
    std::vector<std::string> programs;
    for (const std::string& cmap : cmaps) {
        test::TrueTypeSpec spec;
        spec.cmap = cmap;
        programs.push_back(test::truetype_font(spec));
        // The same with the cmap after 'head'.
        std::vector<test::SfntTable> tables = test::truetype_tables(spec);
        std::swap(tables[0], tables[2]);
        programs.push_back(test::sfnt(tables));
    }
    // Two fonts per program, symbolic and non-symbolic, each showing codes.
    std::vector<test::FixtureObject> objects;
    const std::uint32_t fonts = 2 * static_cast<std::uint32_t>(programs.size());
    for (std::uint32_t font = 0; font < fonts; ++font) {
        objects.push_back({fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 65 /LastChar 66 "
                                       "/Widths [500 500] {}/FontDescriptor {} 0 R >>",
                                       font % 2 ? "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >> "
                                                : "",
                                       fonts + 1 + 2 * (font / 2))});
    }
    std::uint64_t spend = 0;
    std::uint64_t most_lookups = 0;
    for (std::size_t k = 0; k < programs.size(); ++k) {
        objects.push_back({fmt::format("<< /Type /FontDescriptor /Flags 4 /FontFile2 {} 0 R >>", fonts + 2 + 2 * k)});
        objects.push_back(stream_object("", programs[k]));
        const std::uint64_t directory = font_files::sfnt_directory_bytes(programs[k]);
        // Beside the directory and the records read and sorted.
        const auto table = font_files::CmapTable::parse(*font_files::SfntFont::parse(programs[k])->table("cmap"));
        const std::uint64_t records = std::min<std::uint64_t>(table->declared_count(), table->records_that_fit());
        const std::uint64_t open = font_files::sfnt_open_check_bytes(programs[k]) - directory -
                                   font_files::sfnt_open_record_bytes(records);
        const std::uint64_t reading = truetype_cmap_check_bytes(programs[k]);
        // FreeType opens the repeated records' copy (one record checked);
        // our reader checks each distinct subtable once.
        EXPECT_LT(open, k < 4 ? 3000u : 30 * 600u) << k;
        EXPECT_LT(reading, k < 4 ? 3000u : 30 * 600u) << k;
        spend += font_files::sfnt_open_check_bytes(programs[k]) + font_files::sfnt_open_glyph_bytes(programs[k]) +
                 reading;
        // Each of the program's two fonts looks up at most its two codes,
        // each lookup spending a step per subtable it may ask.
        const std::optional<RawTrueType> truetype = RawTrueType::parse(programs[k]);
        ASSERT_TRUE(truetype);
        most_lookups += 2 * (truetype->lookup_steps() + truetype->symbolic_lookup_steps()) *
                        FontStreamMemo::kCmapLookupBytesPerStep;
    }
    EXPECT_EQ(font_files::sfnt_open_check_bytes(programs[0]),
              font_files::sfnt_directory_bytes(programs[0]) + font_files::sfnt_name_table_bytes(programs[0]) +
                  font_files::sfnt_open_record_bytes(200) +
                  font_files::cmap_subtable_check_bytes(cmaps[0], after_200) +
                  font_files::kSfntOpenBytesPerCharmap);
    EXPECT_EQ(truetype_cmap_check_bytes(programs[0]),
              8 * 200 + font_files::cmap_subtable_check_bytes(cmaps[0], after_200));
    EXPECT_EQ(truetype_cmap_check_bytes(programs[2]),
              8 * 201 + font_files::cmap_subtable_check_bytes(cmaps[1], after_200 + 8) +
                  font_files::cmap_subtable_check_bytes(cmaps[1], 12));
    FontInspection inspection(objects);
    for (std::uint32_t font = 1; font <= fonts; ++font) inspection.use(font, 0, "AB");
    const FontEmbeddingSummary unbounded = inspection.summary();
    {
        // The lookups of the codes shown spend on top of the checks, a
        // step at a time and at most as the programs' steps allow.
        StreamDecoding decoding;
        LoadBudgets budgets;
        ASSERT_TRUE(font_embedding::inspect(inspection.document, inspection.content, {}, decoding, {}, &budgets));
        const std::uint64_t lookups = budgets.font_parts.spent - spend;
        EXPECT_GT(lookups, 0u);
        EXPECT_EQ(lookups % FontStreamMemo::kCmapLookupBytesPerStep, 0u);
        EXPECT_LE(lookups, most_lookups);
        spend += lookups;
    }
    for (const std::uint64_t limit : {spend, spend - 1}) {
        SCOPED_TRACE(limit);
        StreamDecoding decoding;
        LoadBudgets budgets;
        budgets.font_parts.limit = limit;
        auto inspected = font_embedding::inspect(inspection.document, inspection.content, {}, decoding, {}, &budgets);
        EXPECT_EQ(budgets.font_parts.spent, spend);
        if (limit == spend) {
            ASSERT_TRUE(inspected);
            EXPECT_EQ(*inspected, unbounded);
            continue;
        }
        ASSERT_FALSE(inspected);
        EXPECT_EQ(inspected.error().kind(), PdfError::Kind::WorkBudgetExceeded);
        EXPECT_EQ(inspected.error().display(), font_part_work_exceeded(limit).display());
    }
}

// What FreeType holds while it opens a program is bounded by what is left
// of the bound of kept facts: past it, the inspection ends with the bound's
// error rather than finding the program unusable. A bound that holds the
// open gives the report of an unbounded one.
TEST(TrueTypeRules, FreeTypeMemoryPastTheKeptFactsBoundEndsTheInspection) {
    const struct {
        const char* name;
        std::string font;
        std::string program_entries;
        std::string program;
    } cases[] = {
        {"TrueType", "/Subtype /TrueType /FirstChar 65 /LastChar 65 /Widths [500] ", "", test::truetype_font()},
        {"bare CFF", "/Subtype /Type1 /FirstChar 65 /LastChar 65 /Widths [500] ", "/Subtype /Type1C ",
         test::bare_cff()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = c.program_entries.empty() ? "FontFile2" : "FontFile3";
        FontInspection inspection({{"<< /Type /Font " + c.font + "/BaseFont /A /FontDescriptor 2 0 R >>"},
                                   {fmt::format("<< /Type /FontDescriptor /Flags 32 /{} 3 0 R >>", key)},
                                   stream_object(c.program_entries, c.program)});
        inspection.use(1, 0, "A");
        const auto inspect_with = [&](std::uint64_t kept_limit) {
            StreamDecoding decoding;
            LoadBudgets budgets;
            budgets.kept_font_facts.limit = kept_limit;
            return font_embedding::inspect(inspection.document, inspection.content, {}, decoding, {}, &budgets);
        };
        const auto unbounded = inspect_with(std::numeric_limits<std::uint64_t>::max());
        ASSERT_TRUE(unbounded);
        EXPECT_TRUE(unbounded->unembedded_font_failures.empty());
        const auto roomy = inspect_with(std::uint64_t{1} << 26);
        ASSERT_TRUE(roomy);
        EXPECT_EQ(*roomy, *unbounded);
        const auto short_of_memory = inspect_with(1000);
        ASSERT_FALSE(short_of_memory);
        EXPECT_EQ(short_of_memory.error().display(), kept_font_facts_exceeded(1000).display());
    }
}

}  // namespace
}  // namespace vornel::font_embedding
