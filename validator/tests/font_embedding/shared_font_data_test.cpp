// Font data that several fonts share (an embedded CMap, a /W array, a
// /Differences array, a CIDToGIDMap) is read once per inspection: the
// findings are those that distinct copies give, the shared streams are
// decoded once, and the decodes draw on the load's budget of decoded bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "font_embedding/composite_fonts.hpp"
#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "support/font_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::font_embedding {
namespace {

const std::string kJapan = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>";
const std::string kSpace = "1 begincodespacerange <00> <FF> endcodespacerange\n";

// Three fonts (objects 1 to 3) and what they read of the shared data, which
// is written once (object 7) or once per font (objects 7, 10 and 11).
struct SharingCase {
    const char* name;
    // The font's entries given the number of its own descendant (or 0 for a
    // simple font) and of the data it reads.
    std::string (*font)(std::uint32_t descendant, std::uint32_t data);
    // The descendant's entries given the number of the data it reads; none
    // for simple fonts.
    std::string (*descendant)(std::uint32_t data);
    FixtureObject data;
    // Objects after the data (a font descriptor and its program).
    std::vector<FixtureObject> tail;
    std::string shown;
};

std::string type0(std::uint32_t descendant, std::uint32_t encoding) {
    return fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding {} /DescendantFonts [{} 0 R] >>",
                       encoding == 0 ? "/Identity-H" : fmt::format("{} 0 R", encoding), descendant);
}

const std::vector<SharingCase>& sharing_cases() {
    static const std::vector<SharingCase> cases = {
        {"embedded CMap",
         [](std::uint32_t descendant, std::uint32_t data) { return type0(descendant, data); },
         [](std::uint32_t) { return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A " + kJapan + " >>"; },
         stream_object("/CMapName /Custom /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 0 >>",
                       kSpace + "/WMode 1 def\n/Foo usecmap\n1 begincidchar <41> 70000 endcidchar\n"
                                "1 begincidrange <42> <44> 0 endcidrange\n"),
         {},
         "BC"},
        {"/W array",
         [](std::uint32_t descendant, std::uint32_t) { return type0(descendant, 0); },
         [](std::uint32_t data) {
             return fmt::format("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 8 0 R "
                                "/CIDToGIDMap /Identity /DW 1000 /W {} 0 R >>",
                                data);
         },
         {"[1 [400 600] 3 5 700]"},
         {{"<< /FontFile2 9 0 R >>"}, stream_object("", test::truetype_font())},
         std::string("\x00\x01\x00\x02\x00\x03\x00\x07", 8)},
        {"CIDToGIDMap",
         [](std::uint32_t descendant, std::uint32_t) { return type0(descendant, 0); },
         [](std::uint32_t data) {
             return fmt::format("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 8 0 R "
                                "/CIDToGIDMap {} 0 R >>",
                                data);
         },
         stream_object("/Filter /FlateDecode", test::flate(std::string("\x00\x00\x00\x03\x00\x09", 6))),
         {{"<< /FontFile2 9 0 R >>"}, stream_object("", test::truetype_font())},
         std::string("\x00\x01\x00\x02", 4)},
        {"/Differences array",
         [](std::uint32_t descendant, std::uint32_t data) {
             // Type1, TrueType and Type3 fonts in turn.
             const char* subtype = descendant == 4 ? "Type1" : descendant == 5 ? "TrueType" : "Type3";
             return fmt::format("<< /Type /Font /Subtype /{} /BaseFont /A /FirstChar 65 /LastChar 66 "
                                "/Widths [500 500] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                                "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences {} 0 R >> >>",
                                subtype, data);
         },
         nullptr,
         {"[65 /A /.notdef 97 /uni0041 /Euro]"},
         {},
         "ABab"},
    };
    return cases;
}

// How the three fonts reach the data.
enum class Reach {
    Shared,             // all three refer to object 7
    Distinct,           // to objects 7, 10 and 11: a copy each
    ThroughReferences,  // to objects 10, 11 and 12, whose values are "7 0 R"
};

// The inspection of the three fonts, the data written once at object 7 when
// `shared`, else at objects 7, 10 and 11 (one per font, after the tail).
FontInspection sharing_inspection(const SharingCase& c, Reach reach) {
    const bool shared = reach != Reach::Distinct;
    std::uint32_t copies[3] = {7, shared ? 7u : 10u, shared ? 7u : 11u};
    if (reach == Reach::ThroughReferences) copies[0] = 10, copies[1] = 11, copies[2] = 12;
    std::vector<FixtureObject> objects;
    for (std::uint32_t i = 0; i < 3; ++i)
        objects.push_back({c.font(4 + i, copies[i])});
    for (std::uint32_t i = 0; i < 3; ++i) objects.push_back({c.descendant ? c.descendant(copies[i]) : "<< >>"});
    objects.push_back(c.data);
    objects.insert(objects.end(), c.tail.begin(), c.tail.end());
    while (objects.size() < 9) objects.push_back({"<< >>"});
    if (!shared) {
        objects.push_back(c.data);
        objects.push_back(c.data);
    }
    if (reach == Reach::ThroughReferences) objects.insert(objects.end(), 3, {"7 0 R"});
    FontInspection inspection(objects);
    for (std::uint32_t font = 1; font <= 3; ++font) inspection.use(font, 0, c.shown);
    return inspection;
}

FontInspection sharing_inspection(const SharingCase& c, bool shared) {
    return sharing_inspection(c, shared ? Reach::Shared : Reach::Distinct);
}

TEST(SharedFontData, SharedAndDistinctCopiesGiveTheSameFindings) {
    for (const SharingCase& c : sharing_cases()) {
        SCOPED_TRACE(c.name);
        FontEmbeddingSummary shared = sharing_inspection(c, true).summary();
        FontEmbeddingSummary distinct = sharing_inspection(c, false).summary();
        // The scan of every CMap stream names each copy.
        EXPECT_EQ(distinct.embedded_cmap_max_cid_failures.size(), 3 * shared.embedded_cmap_max_cid_failures.size());
        shared.embedded_cmap_max_cid_failures.clear();
        distinct.embedded_cmap_max_cid_failures.clear();
        EXPECT_EQ(shared, distinct);
        // The cases make findings of the kinds the shared data drive.
        std::size_t findings = 0;
        for (const auto* list : {&shared.cmap_wmode_failures, &shared.cmap_reference_failures,
                                 &shared.cmap_cid_range_failures, &shared.cid_system_info_pdfa1_failures,
                                 &shared.glyph_width_failures, &shared.glyph_presence_failures,
                                 &shared.notdef_glyph_failures, &shared.unicode_mapping_failures})
            findings += list->size();
        EXPECT_GE(findings, 3u);
    }
}

// Each kind of shared data gives every font what it gives one.
TEST(SharedFontData, EveryFontGetsTheFindingsOfTheSharedData) {
    const FontEmbeddingSummary cmap = sharing_inspection(sharing_cases()[0], true).summary();
    EXPECT_EQ(cmap.cmap_wmode_failures.size(), 3u);
    EXPECT_EQ(cmap.cmap_reference_failures.size(), 3u);
    EXPECT_EQ(cmap.cmap_cid_range_failures.size(), 3u);
    EXPECT_EQ(cmap.notdef_glyph_failures.size(), 3u);  // code 42 maps to CID 0
    const FontEmbeddingSummary widths = sharing_inspection(sharing_cases()[1], true).summary();
    // CIDs 1 to 3 are 600, 700 and 800 wide in the program and 400, 600 and
    // 700 in /W; CID 7 has no glyph.
    EXPECT_EQ(widths.glyph_width_failures.size(), 9u);
    EXPECT_EQ(widths.glyph_presence_failures.size(), 3u);
    const FontEmbeddingSummary map = sharing_inspection(sharing_cases()[2], true).summary();
    EXPECT_EQ(messages(map.glyph_presence_failures)[2],
              "3 0: font object 3 0 has no embedded CIDFontType2 glyph for rendered CID 2");
}

// Fonts that share one program but differ in what they make of it (their
// encoding, /Differences, /Widths and symbolic flag) each get the findings
// they get with a copy of the program of their own: what is kept of the
// program serves every font without hiding what each font says.
TEST(SharedFontData, FontsSharingAProgramKeepWhatEachSaysOfIt) {
    struct Font {
        const char* name;
        int flags;
        const char* encoding;
        const char* widths;
    };
    // The program's cmap maps A and B to glyphs 1 and 2, 600 and 700 wide.
    const Font fonts[] = {
        {"as the program says", 32, "/Encoding /WinAnsiEncoding ", "[600 700]"},
        {"a width of its own", 32, "/Encoding /WinAnsiEncoding ", "[600 600]"},
        {"codes swapped by /Differences", 32,
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /A] >> ", "[600 700]"},
        {"symbolic", 4, "", "[600 700]"},
        {"a glyph the program lacks", 32, "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [66 /Euro] >> ",
         "[600 700]"},
    };
    const std::uint32_t count = std::size(fonts);
    const std::string program = test::truetype_font();
    const auto inspection = [&](bool shared) {
        std::vector<FixtureObject> objects;
        for (std::uint32_t i = 0; i < count; ++i) {
            objects.push_back({fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 65 /LastChar 66 "
                                           "/Widths {} {}/FontDescriptor {} 0 R >>",
                                           fonts[i].widths, fonts[i].encoding, count + 1 + i)});
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            objects.push_back({fmt::format("<< /Type /FontDescriptor /FontName /A /Flags {} /FontFile2 {} 0 R >>",
                                           fonts[i].flags, 2 * count + 1 + (shared ? 0 : i))});
        }
        for (std::uint32_t i = 0; i < (shared ? 1 : count); ++i) objects.push_back(stream_object("", program));
        FontInspection built(objects);
        for (std::uint32_t font = 1; font <= count; ++font) built.use(font, 0, "AB");
        return built.summary();
    };
    const FontEmbeddingSummary shared = inspection(true);
    EXPECT_EQ(shared, inspection(false));
    // The fonts differ in their findings: some have none, some have some.
    std::set<std::uint32_t> named;
    for (const auto* list : {&shared.glyph_width_failures, &shared.glyph_presence_failures,
                             &shared.notdef_glyph_failures, &shared.truetype_nonsymbolic_encoding_failures,
                             &shared.truetype_symbolic_encoding_failures, &shared.truetype_symbolic_cmap_failures,
                             &shared.unicode_mapping_failures}) {
        for (const RuleFailure& finding : *list) {
            if (finding.object) named.insert(finding.object->number);
        }
    }
    EXPECT_FALSE(named.empty());
    EXPECT_FALSE(named.contains(1));
    EXPECT_TRUE(named.contains(2));
}

// A Scanner over the three fonts of a case, with every font recorded.
struct RecordedScanner {
    FontInspection inspection;
    SafetyLimits limits;
    Scanner scanner;

    RecordedScanner(const SharingCase& c, std::uint64_t max_decoded_stream_size, Reach reach = Reach::Shared)
        : inspection(sharing_inspection(c, reach)), limits(small(max_decoded_stream_size)),
          scanner(inspection.document, limits) {
        for (const content_support::FontUse& use : inspection.content.font_uses) {
            const SelectedFont selected{&use.font.get(), use.location, use.key};
            EXPECT_TRUE(scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs));
        }
    }
    static SafetyLimits small(std::uint64_t max_decoded_stream_size) {
        SafetyLimits limits;
        limits.max_decoded_stream_size = max_decoded_stream_size;
        return limits;
    }
};

TEST(SharedFontData, SharedStreamsAreDecodedOnce) {
    // The memo of decoded streams holds one stream at a time here (its
    // capacity is the decoded-size limit): a shared CMap and CIDToGIDMap are
    // still decoded once for every font, their facts being kept.
    const std::uint64_t limit = test::truetype_font().size();
    RecordedScanner cmap(sharing_cases()[0], 4096);
    ASSERT_TRUE(cmap.scanner.inspect_rendered_notdef_codes());
    ASSERT_TRUE(cmap.scanner.inspect_rendered_cid_glyphs());
    ASSERT_TRUE(cmap.scanner.inspect_rendered_unicode_mappings());
    EXPECT_EQ(cmap.scanner.streams.decode_count(), 1u);

    RecordedScanner map(sharing_cases()[2], limit);
    ASSERT_TRUE(map.scanner.inspect_rendered_cid_glyphs());
    ASSERT_TRUE(map.scanner.inspect_rendered_cid_glyphs());
    EXPECT_EQ(map.scanner.streams.decode_count(), 2u);  // the program and the map
}

// Objects whose values are references to the shared data reach it under
// identifiers of their own: each kind of data gives the findings it gives
// the fonts that refer to it directly, and an embedded CMap's text is read
// once, whether or not its data decode (its stored bytes are read then).
TEST(SharedFontData, DataReachedThroughReferencesIsReadOnce) {
    std::vector<SharingCase> cases = sharing_cases();
    SharingCase undecodable = cases[0];
    undecodable.name = "embedded CMap whose data do not decode";
    undecodable.data = stream_object("/Filter /FlateDecode /CMapName /Custom",
                                     test::flate_then_invalid_block(kSpace + "1 begincidrange <41> <44> 1 endcidrange\n"));
    cases.push_back(undecodable);
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FontEmbeddingSummary through = sharing_inspection(c, Reach::ThroughReferences).summary();
        FontEmbeddingSummary shared = sharing_inspection(c, Reach::Shared).summary();
        // A stream whose data do not decode is listed under each identifier
        // that reached it.
        std::vector<std::string> listed;
        for (const UnreadableStream& stream : through.unreadable_streams)
            listed.push_back(fmt::format("{} {}", stream.id.number, stream.id.generation));
        if (&c == &cases.back()) {
            EXPECT_EQ(listed, (std::vector<std::string>{"10 0", "11 0", "12 0"}));
            ASSERT_EQ(shared.unreadable_streams.size(), 1u);
            EXPECT_EQ(through.unreadable_streams[2].reason, shared.unreadable_streams[0].reason);
        } else {
            EXPECT_TRUE(listed.empty());
        }
        through.unreadable_streams.clear();
        shared.unreadable_streams.clear();
        EXPECT_EQ(through, shared);
    }
    for (const SharingCase* c : {&cases[0], &cases.back()}) {
        SCOPED_TRACE(c->name);
        for (Reach reach : {Reach::Shared, Reach::Distinct, Reach::ThroughReferences}) {
            RecordedScanner cmap(*c, 4096, reach);
            ASSERT_TRUE(cmap.scanner.inspect_rendered_notdef_codes());
            ASSERT_TRUE(cmap.scanner.inspect_rendered_cid_glyphs());
            EXPECT_EQ(cmap.scanner.cmaps.embedded_read_count(), reach == Reach::Distinct ? 3u : 1u);
            EXPECT_EQ(cmap.scanner.streams.decode_count(), reach == Reach::Distinct ? 3u : 1u);
        }
    }
}

TEST(SharedFontData, SharedArraysAreReadOnce) {
    RecordedScanner widths(sharing_cases()[1], 1 << 20);
    const pdf::Document& document = widths.inspection.document;
    auto first = widths.scanner.parse_cid_widths(document, 100, *document.find({4, 0})->as_dictionary());
    auto second = widths.scanner.parse_cid_widths(document, 100, *document.find({5, 0})->as_dictionary());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->w, second->w);
    EXPECT_EQ(first->width_for(2), 600);
    EXPECT_EQ(first->width_for(9), 1000);

    RecordedScanner differences(sharing_cases()[3], 1 << 20);
    const pdf::Document& simple = differences.inspection.document;
    const pdf::Array& array = *simple.find({7, 0})->as_array();
    auto encoding = differences.scanner.simple_font_encoding(simple, *simple.find({1, 0})->as_dictionary(), 100);
    ASSERT_TRUE(encoding);
    const auto kept = differences.scanner.streams.differences().facts(array).checked_names;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(&encoding->differences.map(), kept.get());
    EXPECT_EQ(encoding->differences,
              (std::map<std::uint8_t, std::string>{{65, "A"}, {66, ".notdef"}, {97, "uni0041"}, {98, "Euro"}}));
    // The reading of the object parser's encoding, in both forms, from the same memo.
    auto lenient = font_encodings::read_font_encoding(simple, *simple.find({2, 0})->as_dictionary(), 100,
                                                      font_encodings::GlyphNameCheck::Lenient,
                                                      &differences.scanner.streams.differences());
    ASSERT_TRUE(lenient && *lenient);
    EXPECT_EQ((*lenient)->glyph_names[97], "uni0041");
    EXPECT_EQ((*lenient)->glyph_names[67], "C");
    auto strict = font_encodings::read_font_encoding(simple, *simple.find({2, 0})->as_dictionary(), 100,
                                                     font_encodings::GlyphNameCheck::Strict,
                                                     &differences.scanner.streams.differences());
    ASSERT_TRUE(strict);
    EXPECT_FALSE(*strict);
    EXPECT_TRUE(differences.scanner.streams.differences().facts(array).table[0]);
    EXPECT_TRUE(differences.scanner.streams.differences().facts(array).table[1]);
}

TEST(SharedFontData, CidToGidMapsKeepThePartCidsReach) {
    // 100,000 entries, entry n giving n + 1 (mod 2^16); only 65,536 of them
    // can be reached.
    std::string table;
    for (std::uint32_t n = 0; n < 100000; ++n) table += test::be16((n + 1) & 0xFFFF);
    const std::string damaged = test::flate_then_invalid_block(table);
    FontInspection inspection({stream_object("/Filter /FlateDecode", test::flate(table)),
                               stream_object("/Filter /FlateDecode", damaged)});
    FontStreamMemo memo(1 << 20);
    auto map = resolve_cid_to_gid_map(inspection.document, pdf::Object::reference({1, 0}), 1 << 20, 100, memo);
    ASSERT_TRUE(map && *map);
    EXPECT_EQ((*map)->glyph_for(0), 1);
    EXPECT_EQ((*map)->glyph_for(65535), 0);
    EXPECT_EQ(memo.facts(*inspection.document.find({1, 0})->as_stream()).cid_to_gid_table->size(),
              kCidToGidTableBytes);
    // Data that cannot be decoded is read as stored, as before.
    auto stored = resolve_cid_to_gid_map(inspection.document, pdf::Object::reference({2, 0}), 1 << 20, 100, memo);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->glyph_for(0), (static_cast<unsigned char>(damaged[0]) << 8) |
                                           static_cast<unsigned char>(damaged[1]));
    // A map over the decoded-size limit ends the load, as a font program does.
    FontStreamMemo small(1000);
    EXPECT_EQ(resolve_cid_to_gid_map(inspection.document, pdf::Object::reference({1, 0}), 1000, 100, small).error(),
              PdfError::font_program_too_large(1000));
}

// A file whose three TrueType fonts each embed a program that inflates to
// 60,000 bytes, all shown on one page.
std::string three_programs_file() {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>");
    builder.set_stream(4, "", "BT /F1 1 Tf (A) Tj /F2 1 Tf (A) Tj /F3 1 Tf (A) Tj ET");
    for (std::uint32_t font = 5; font <= 7; ++font) {
        builder.set(font, fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 65 /LastChar 65 "
                                      "/Widths [600] /Encoding /WinAnsiEncoding /FontDescriptor {} 0 R >>",
                                      font + 3));
        builder.set(font + 3, fmt::format("<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile2 {} 0 R >>",
                                          font + 6));
        std::string program = test::truetype_font();
        program.resize(60000, '\0');
        builder.set_stream(font + 6, "/Filter /FlateDecode", test::flate(program));
    }
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

TEST(SharedFontData, FontStreamsDrawOnTheLoadsBudget) {
    const std::string file = three_programs_file();
    ASSERT_LT(file.size(), 10000u);
    SafetyLimits limits;
    // 4 x 40,000 bytes hold two programs, not three.
    limits.max_input_size = 40000;
    const std::vector<std::string> ended = test::lines(
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits)
            .failures);
    EXPECT_EQ(ended, std::vector<std::string>{"RESOURCE-LIMIT-001 | PDF parser rejected the input: decoded streams "
                                              "exceed the total limit of 160000 bytes | - | Operational"});
    limits.max_input_size = 50000;
    const ValidationReport within =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
    for (const std::string& line : test::lines(within.failures))
        EXPECT_FALSE(line.starts_with("RESOURCE-LIMIT-001")) << line;
    EXPECT_GT(within.counts().total, 1u);
}

// A CID-keyed program of four glyphs in `font_dicts` font DICTs that share
// one Private DICT, whose Subrs INDEX holds `subrs` empty subroutines.
std::string cid_program_with_subrs(std::size_t font_dicts, std::size_t subrs, std::uint16_t first_cid = 5) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.glyphs = {{"", 0, 0, "\x0E"},
                   {"", first_cid, 0, test::cff_integer(600) + "\x0E"},
                   {"", static_cast<std::uint16_t>(first_cid + 2), 0, "\x0E"},
                   {"", static_cast<std::uint16_t>(first_cid + 4), 0, "\x0E"}};
    spec.private_dicts = {test::cff_integer(100) + "\x15"};
    spec.local_subrs = {std::vector<std::string>(subrs, "\x0B")};
    spec.font_dict_privates.assign(font_dicts, 0);
    return test::cff_program(spec);
}

// What a reader of a kept stream holds counts against the memo's capacity
// with the stream's bytes: a memo whose capacity holds the bytes of three
// programs but not their readers keeps fewer of them.
TEST(SharedFontData, ReadersOfKeptStreamsCountInTheMemosCapacity) {
    std::vector<FixtureObject> objects;
    for (std::uint16_t k = 0; k < 3; ++k)
        objects.push_back(stream_object("/Subtype /CIDFontType0C", cid_program_with_subrs(2, 100, 5 + k)));
    FontInspection inspection(objects);
    const auto stream = [&](std::uint32_t number) -> const pdf::Stream& {
        return *inspection.document.find({number, 0})->as_stream();
    };
    FontStreamMemo roomy(1 << 20);
    auto first = roomy.decoded(inspection.document, stream(1), 1 << 20);
    ASSERT_TRUE(first);
    const std::uint64_t bytes = (*first)->bytes().size();
    EXPECT_EQ(roomy.held_bytes(), bytes);
    const CffCidProgram* reader = (*first)->cff_cid_program();
    ASSERT_NE(reader, nullptr);
    EXPECT_GT(reader->kept_bytes(), bytes);
    EXPECT_EQ(roomy.held_bytes(), bytes + reader->kept_bytes());

    const std::uint64_t capacity = 3 * bytes + reader->kept_bytes();
    for (const std::uint64_t memo_capacity : {capacity, std::uint64_t{1} << 20}) {
        FontStreamMemo memo(memo_capacity);
        for (std::uint32_t round = 0; round < 2; ++round) {
            for (std::uint32_t number = 1; number <= 3; ++number) {
                auto entry = memo.decoded(inspection.document, stream(number), 1 << 20);
                ASSERT_TRUE(entry);
                ASSERT_NE((*entry)->cff_cid_program(), nullptr);
                EXPECT_LE(memo.held_bytes(), memo_capacity);
            }
        }
        // Only one program and its reader fit: each is decoded again in the
        // second round.
        EXPECT_EQ(memo.decode_count(), memo_capacity == capacity ? 6u : 3u);
    }
}

// A program's glyph lookup counts what it keeps against the bound of kept
// facts, and FreeType's open of it spends its estimate from the font part
// total before the program is opened: totals exactly at what is spent
// hold, one less ends the inspection with the total's error.
TEST(SharedFontData, CffGlyphLookupsCountWhatTheyKeepAndWhatTheirOpensTake) {
    test::CffSpec named;
    named.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, "\x0E"}, {"germandbls", 0, 0, "\x0E"}};
    const std::string programs[] = {cid_program_with_subrs(3, 50), test::cff_program(named)};
    for (const std::string& program : programs) {
        FontInspection inspection({stream_object("/Subtype /CIDFontType0C", program)});
        const pdf::Stream& stream = *inspection.document.find({1, 0})->as_stream();
        std::uint64_t freetype_peak = 0;
        const auto lookup_with = [&](std::uint64_t parts_limit, std::uint64_t kept_limit, WorkBudget& parts,
                                     WorkBudget& kept) {
            FontStreamMemo memo(1 << 20);
            WorkBudget charstrings;
            parts = WorkBudget{.limit = parts_limit, .spent = 0};
            kept = WorkBudget{.limit = kept_limit, .spent = 0};
            memo.spend_from(charstrings, parts, kept);
            auto found = memo.cff_glyph_lookup(inspection.document, stream, 1 << 20);
            freetype_peak = memo.acceptance().memory().peak();
            return found;
        };
        WorkBudget parts;
        WorkBudget kept;
        const std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
        const auto lookup = lookup_with(unbounded, unbounded, parts, kept);
        ASSERT_TRUE(lookup && *lookup && **lookup);
        EXPECT_EQ(parts.spent, cff_open_work_estimate(program));
        EXPECT_EQ(kept.spent, (**lookup)->kept_bytes());
        const std::uint64_t spent_parts = parts.spent;
        // What FreeType holds while the face is open is bounded by what is
        // left of the bound of kept facts: the bound must hold the larger
        // of the two.
        ASSERT_GT(freetype_peak, 0u);
        const std::uint64_t spent_kept = std::max(kept.spent, freetype_peak);
        EXPECT_TRUE(lookup_with(spent_parts, spent_kept, parts, kept));
        const auto short_of_parts = lookup_with(spent_parts - 1, unbounded, parts, kept);
        ASSERT_FALSE(short_of_parts);
        EXPECT_EQ(short_of_parts.error(), font_part_work_exceeded(spent_parts - 1));
        EXPECT_EQ(kept.spent, 0u);  // ended before the program was opened
        const auto short_of_kept = lookup_with(unbounded, spent_kept - 1, parts, kept);
        ASSERT_FALSE(short_of_kept);
        EXPECT_EQ(short_of_kept.error(), kept_font_facts_exceeded(spent_kept - 1));
    }

    // Each width kept counts as well, once per program and glyph.
    FontInspection inspection({stream_object("/Subtype /CIDFontType0C", programs[0])});
    const pdf::Stream& stream = *inspection.document.find({1, 0})->as_stream();
    FontStreamMemo memo(1 << 20);
    WorkBudget charstrings;
    WorkBudget parts;
    WorkBudget kept;
    memo.spend_from(charstrings, parts, kept);
    std::vector<std::uint64_t> spent;
    for (const std::uint32_t glyph : {1u, 2u, 1u, 3u}) {
        const auto width = memo.cff_glyph_width(inspection.document, stream, 1 << 20, glyph);
        ASSERT_TRUE(width);
        spent.push_back(kept.spent);
    }
    EXPECT_GT(spent[0], 0u);
    EXPECT_EQ(spent[1], 2 * spent[0]);
    EXPECT_EQ(spent[2], spent[1]);
    EXPECT_EQ(spent[3], 3 * spent[0]);
}

// Reading a Type 1 program spends a few passes over its bytes from the
// font part total, once per program however often its facts are asked for;
// a total one byte short ends the reading before it is made.
TEST(SharedFontData, Type1ReadingsSpendTheirBytesOnce) {
    const std::string program = test::type1_plain();
    FontInspection inspection({stream_object("", program)});
    const pdf::Stream& stream = *inspection.document.find({1, 0})->as_stream();
    const std::uint64_t expected = kType1ReadingBytesPerProgramByte * program.size();
    for (const std::uint64_t limit : {expected, expected - 1}) {
        FontStreamMemo memo(1 << 20);
        WorkBudget charstrings;
        WorkBudget parts{.limit = limit, .spent = 0};
        WorkBudget kept;
        memo.spend_from(charstrings, parts, kept);
        const auto first = type1_stream_facts(inspection.document, stream, 1 << 20, memo);
        EXPECT_EQ(parts.spent, expected);
        if (limit < expected) {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error(), font_part_work_exceeded(limit));
            continue;
        }
        ASSERT_TRUE(first);
        const auto again = type1_stream_facts(inspection.document, stream, 1 << 20, memo);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *first);
        EXPECT_EQ(parts.spent, expected);
    }
}

// The whole validation: a program whose 256 font DICTs share a Subrs INDEX
// of 65,535 subroutines, which FreeType would read once per font DICT,
// declares more than the font part total of a small file: the validation
// ends before it is opened, with the one resource-limit finding that names
// the total.
TEST(SharedFontData, AProgramDeclaringMoreThanThePartTotalEndsTheValidation) {
    const std::string program = cid_program_with_subrs(256, 65535);
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /Font << /F 5 "
                   "0 R >> >> >>");
    builder.set_stream(4, "", "BT /F 12 Tf <0005> Tj ET");
    builder.set(5, "<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
    builder.set(6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) /Ordering "
                   "(Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 500 >>");
    builder.set(7, "<< /Type /FontDescriptor /FontName /T /Flags 4 /FontFile3 8 0 R >>");
    builder.set_stream(8, "/Subtype /CIDFontType0C /Filter /FlateDecode", test::flate(program));
    builder.trailer("/Root 1 0 R");
    const std::string file = builder.build();
    ASSERT_GT(cff_open_work_estimate(program), font_part_work_total(file.size()));
    for (const ValidationProfile profile : {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
        const ValidationReport ended =
            validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
        ASSERT_EQ(ended.failures.size(), 1u);
        EXPECT_EQ(ended.failures[0].rule_id, "RESOURCE-LIMIT-001");
        EXPECT_EQ(ended.failures[0].message, font_part_work_exceeded(font_part_work_total(file.size())).display());
    }
}

// A program as a glyph-id-keeping subsetter writes it: 65,535 glyphs, of
// which three are drawn (glyph 36 "A", glyph 68 "a" and the last); every
// other one has an empty charstring and is named .notdef or has CID 0.
// `variant` changes a width, so that programs differ.
std::string retained_ids_program(bool cid_keyed, std::int32_t variant) {
    test::CffSpec spec;
    spec.cid_keyed = cid_keyed;
    constexpr std::size_t kGlyphs = 65535;
    spec.glyphs.assign(kGlyphs, test::CffGlyph{".notdef", 0, 0, ""});
    spec.glyphs[0].charstring = "\x0E";
    spec.glyphs[36] = {"A", 36, 0, test::cff_integer(600 + variant) + "\x0E"};
    spec.glyphs[68] = {"a", 68, 0, test::cff_integer(500) + "\x0E"};
    spec.glyphs[kGlyphs - 1] = {"uni4E00", kGlyphs - 1, 0, test::cff_integer(1000) + "\x0E"};
    return test::cff_program(spec);
}

// A one-page document showing glyph 36 of each of `programs` distinct
// subset programs, name-keyed (simple Type 1 fonts under /Type1C) or
// CID-keyed (Type 0 fonts under /CIDFontType0C).
std::string retained_ids_document(std::size_t programs, bool cid_keyed) {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string fonts;
    std::string content = "BT";
    for (std::size_t k = 0; k < programs; ++k) {
        const auto at = static_cast<std::uint32_t>(10 + 4 * k);
        const std::string name = "/F" + std::to_string(k);
        const std::string ref = std::to_string(at) + " 0 R";
        fonts += name + " " + ref + " ";
        content += " " + name + " 12 Tf " + (cid_keyed ? "<0024>" : "(A)") + " Tj";
        const std::string width = std::to_string(600 + k);
        const std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+T /Flags 4 /FontBBox [0 0 1000 1000] "
                                       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " +
                                       std::to_string(at + 3) + " 0 R >>";
        if (cid_keyed) {
            builder.set(at, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+T /Encoding /Identity-H /DescendantFonts [" +
                                std::to_string(at + 1) + " 0 R] >>");
            builder.set(at + 1, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+T /CIDSystemInfo << /Registry "
                                "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                                    std::to_string(at + 2) + " 0 R /DW 1000 /W [36 [" + width + "]] >>");
        } else {
            builder.set(at, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 65 /Widths [" +
                                width + "] /FontDescriptor " + std::to_string(at + 2) + " 0 R >>");
            builder.set(at + 1, "<< >>");
        }
        builder.set(at + 2, descriptor);
        builder.set_stream(at + 3,
                           std::string("/Subtype ") + (cid_keyed ? "/CIDFontType0C" : "/Type1C") + " /Filter /FlateDecode",
                           test::flate(retained_ids_program(cid_keyed, static_cast<std::int32_t>(k))));
    }
    content += " ET";
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /Font << " +
                       fonts + ">> >> >>");
    builder.set_stream(4, "", content);
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

// Subsets that keep their glyph ids declare 65,535 glyphs each, nearly all
// empty; FreeType's open walks them but does little for each. A document of
// many distinct such programs (whose per-glyph charges would once pass the
// part total) gives the report of a document of one: none reaches a total.
TEST(SharedFontData, SubsetsKeepingGlyphIdsStayWithinThePartTotal) {
    for (const bool cid_keyed : {false, true}) {
        for (const ValidationProfile profile : {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
            SCOPED_TRACE(cid_keyed ? "CID-keyed" : "name-keyed");
            const auto rules = [&](std::size_t programs) {
                const ValidationReport report = validation::validate_bytes_with_profile(
                    test::PdfBuilder::bytes(retained_ids_document(programs, cid_keyed)), profile, {});
                std::set<std::string> failed;
                for (const auto& failure : report.failures) failed.insert(failure.rule_id);
                return failed;
            };
            const std::set<std::string> one = rules(1);
            EXPECT_FALSE(one.contains("RESOURCE-LIMIT-001"));
            // A hundred CID-keyed programs passed the total at 4 bytes a
            // glyph; a name-keyed program's names are looked up, and cost
            // that, glyph by glyph.
            EXPECT_EQ(rules(cid_keyed ? 100 : 4), one);
        }
    }
}

}  // namespace
}  // namespace vornel::font_embedding
