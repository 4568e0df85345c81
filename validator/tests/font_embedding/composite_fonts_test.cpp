// Composite fonts: the CIDSet, CIDToGIDMap and CMap findings of Type0 fonts,
// the scan of every CMap stream of the file, and the readers of CID widths
// and CIDToGIDMaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font_embedding/composite_fonts.hpp"
#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

// A CIDSystemInfo entry for the descendant font: registry Adobe, ordering Japan1, supplement 4.
const std::string kJapan = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>";

// Type0 font 1 with /Encoding `encoding` and descendant 2 (entries
// `descendant`); `extra` are objects 3, 4, ...
FontEmbeddingSummary inspect_type0(const std::string& encoding, const std::string& descendant,
                                   const std::vector<FixtureObject>& extra = {}, std::int64_t mode = 0) {
    // Object 1 is the Type0 font and object 2 is its descendant. Extra objects get the numbers 3
    // onward, so a test's "3 0 R" names the first of them. mode is passed unchanged to use.
    std::vector<FixtureObject> objects = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /A " + encoding + " /DescendantFonts [2 0 R] >>"},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A " + descendant + " >>"}};
    objects.insert(objects.end(), extra.begin(), extra.end());
    FontInspection inspection(objects);
    return inspection.use(1, mode).summary();
}

// The message for a non-Identity CMap that is not embedded, after the per-font prefix kWhere.
const std::string kUnembedded = kWhere + "uses a non-Identity CMap that is not embedded";

TEST(CompositeFonts, NamedCMaps) {
    // Identity: nothing, even without CIDSystemInfo.
    FontEmbeddingSummary s = inspect_type0("/Encoding /Identity-H", "");
    EXPECT_TRUE(s.unembedded_cmap_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa1_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa2_failures.empty());
    // A predefined name goes to its own list and is compared with the CMap text.
    s = inspect_type0("/Encoding /B5pc-H", "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >>");
    EXPECT_EQ(messages(s.unembedded_predefined_cmap_failures), Strings{kUnembedded});
    EXPECT_TRUE(s.unembedded_cmap_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa1_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa2_failures.empty());
    s = inspect_type0("/Encoding /B5pc-H", kJapan);
    EXPECT_EQ(s.cid_system_info_pdfa1_failures.size(), 1u);
    // Custom-H is not a predefined name, so it goes to the general unembedded list, and no
    // system-info comparison is made.
    s = inspect_type0("/Encoding /Custom-H", kJapan);
    EXPECT_EQ(messages(s.unembedded_cmap_failures), Strings{kUnembedded});
    EXPECT_TRUE(s.unembedded_predefined_cmap_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa1_failures.empty());
    // A missing object and a number are not embedded CMaps either; no /Encoding is silence.
    EXPECT_EQ(messages(inspect_type0("/Encoding 9 0 R", "").unembedded_cmap_failures), Strings{kUnembedded});
    EXPECT_EQ(messages(inspect_type0("/Encoding 5", "").unembedded_cmap_failures), Strings{kUnembedded});
    EXPECT_TRUE(inspect_type0("", "").unembedded_cmap_failures.empty());
}

// Cases compare the CIDFont's system info with that of an embedded CMap. A CIDFont supplement
// below the CMap's passes both checks. A higher supplement, or no supplement on either side, fails
// only the PDF/A-2 check. A different ordering, or a registry given as a name rather than a
// string, fails both checks.
TEST(CompositeFonts, SystemInfoComparison) {
    const auto info = [](const char* supplement) {
        return std::string("<< /Registry (Adobe) /Ordering (Japan1)") + supplement + " >>";
    };
    struct Case {
        std::string cid_font, cmap;
        std::size_t pdfa1, pdfa2;
    };
    const std::vector<Case> cases = {
        {info(" /Supplement 2"), info(" /Supplement 4"), 0, 0},
        {info(" /Supplement 4"), info(" /Supplement 2"), 0, 1},
        {info(""), info(""), 0, 1},
        {info(" /Supplement 2"), "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >>", 1, 1},
        {"<< /Registry /Adobe /Ordering (Japan1) >>", info(" /Supplement 2"), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cid_font + " " + c.cmap);
        // The Type0 /Encoding points at stream 3, the embedded CMap under test.
        const FontEmbeddingSummary s =
            inspect_type0("/Encoding 3 0 R", "/CIDSystemInfo " + c.cid_font,
                          {stream_object("/Type /CMap /CMapName /Custom /CIDSystemInfo " + c.cmap,
                                         "1 begincodespacerange <00> <FF> endcodespacerange")});
        EXPECT_EQ(s.cid_system_info_pdfa1_failures.size(), c.pdfa1);
        EXPECT_EQ(s.cid_system_info_pdfa2_failures.size(), c.pdfa2);
    }
}

TEST(CompositeFonts, EmbeddedCMapStreams) {
    const std::string info = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>";
    const std::string space = "1 begincodespacerange <00> <FF> endcodespacerange\n";
    // /Identity-V as /CMapName: no finding at all, whatever the text.
    FontEmbeddingSummary s = inspect_type0(
        "/Encoding 3 0 R", "", {stream_object("/CMapName /Identity-V /UseCMap /Foo", "/WMode 1 def")});
    // Because /CMapName is /Identity-V, none of these checks fire, even though the text sets
    // /WMode 1 and the dictionary names /UseCMap /Foo.
    EXPECT_TRUE(s.cmap_wmode_failures.empty());
    EXPECT_TRUE(s.cmap_reference_failures.empty());
    EXPECT_TRUE(s.cid_system_info_pdfa1_failures.empty());

    // This dictionary has no /WMode, so it counts as 0 against the text's /WMode 1. The text's
    // usecmap names /Foo, which is not predefined. CID 70000 is above 65,535, giving one finding
    // for the font and one for stream 3 itself, the latter prefixed by its object number.
    s = inspect_type0("/Encoding 3 0 R", kJapan,
                      {stream_object("/CMapName /Custom " + info, space + "/WMode 1 def\n/Foo usecmap\n"
                                                                          "1 begincidchar <01> 70000 endcidchar")});
    EXPECT_EQ(messages(s.cmap_wmode_failures), Strings{kWhere + "has embedded CMap WMode 1 but dictionary /WMode 0"});
    EXPECT_EQ(messages(s.cmap_reference_failures),
              Strings{kWhere + "references a CMap outside the PDF/A-2 and PDF/A-3 predefined CMap set"});
    EXPECT_EQ(messages(s.cmap_cid_range_failures),
              Strings{kWhere + "uses an embedded CMap with a CID greater than 65,535"});
    EXPECT_EQ(messages(s.embedded_cmap_max_cid_failures),
              Strings{"3 0: embedded CMap stream 3 0 contains a CID greater than 65,535"});
    EXPECT_TRUE(s.unembedded_cmap_failures.empty());

    // A predefined base named by /UseCMap is fine; a /UseCMap stream is read by its /CMapName.
    s = inspect_type0("/Encoding 3 0 R", "",
                      {stream_object("/CMapName /Custom /WMode 1 /UseCMap /UniJIS-UCS2-H", space + "/WMode 1 def")});
    EXPECT_TRUE(s.cmap_wmode_failures.empty());
    EXPECT_TRUE(s.cmap_reference_failures.empty());
    // /UseCMap 4 0 R is judged by stream 4's /CMapName /Mine, which is not predefined, so one
    // reference finding appears.
    s = inspect_type0("/Encoding 3 0 R", "",
                      {stream_object("/CMapName /Custom /UseCMap 4 0 R", space), stream_object("/CMapName /Mine", space)});
    EXPECT_EQ(s.cmap_reference_failures.size(), 1u);
}

// The file-wide scan needs no font. The range in object 1 starts at 69999 and reaches 70000, so it
// is reported. Object 2's 65535 is the largest allowed CID. Object 3 is a dictionary, not a
// stream, and is skipped. Object 4 is read through its filter and reported for 65536.
TEST(CompositeFonts, EveryCMapStreamOfTheFileIsScanned) {
    // Streams 1 (CID 70000), 2 (exactly 65535) and a dictionary with /CMapName; no font uses them.
    FontInspection inspection({stream_object("/CMapName /A", "1 begincidrange <00> <01> 69999 endcidrange"),
                               stream_object("/CMapName /B", "1 begincidchar <00> 65535 endcidchar"),
                               {"<< /CMapName /C >>"},
                               stream_object("/CMapName /D /Filter /FlateDecode", "1 begincidchar <00> 65536 endcidchar")});
    EXPECT_EQ(messages(inspection.summary().embedded_cmap_max_cid_failures),
              (Strings{"1 0: embedded CMap stream 1 0 contains a CID greater than 65,535",
                       "4 0: embedded CMap stream 4 0 contains a CID greater than 65,535"}));
    // With a decoded-stream limit of 4 bytes, the 14 decoded bytes of the CMap text end the whole
    // inspection with font_program_too_large(4) rather than a finding.
    SafetyLimits limits;
    limits.max_decoded_stream_size = 4;
    FontInspection large({stream_object("/CMapName /A /Filter /FlateDecode", test::flate("1 begincidchar"))});
    EXPECT_EQ(large.inspect(limits).error(), PdfError::font_program_too_large(4));
}

// A base font name with a six-letter tag and + is treated as a subset. Its descriptor must have a
// /CIDSet that resolves to a stream. An absent /CIDSet and one that names a dictionary both give
// the finding; a stream of any content clears it.
TEST(CompositeFonts, CidSetsOfSubsets) {
    const std::string subset = "/BaseFont /ABCDEF+A /FontDescriptor 3 0 R";
    const std::string text = kWhere + "has a CIDFont subset without a descriptor /CIDSet stream";
    EXPECT_EQ(messages(inspect_type0("/Encoding /Identity-H", subset, {{"<< >>"}}).missing_cidset_failures),
              Strings{text});
    EXPECT_EQ(messages(inspect_type0("/Encoding /Identity-H", subset, {{"<< /CIDSet 4 0 R >>"}, {"<< >>"}})
                           .missing_cidset_failures),
              Strings{text});
    EXPECT_TRUE(inspect_type0("/Encoding /Identity-H", subset,
                              {{"<< /CIDSet 4 0 R >>"}, stream_object("", "\xFF")})
                    .missing_cidset_failures.empty());
}

// Object 3 is the descriptor, and object 4 is a TrueType program that it embeds only when embedded
// is set. The pair counts the PDF/A-1 and PDF/A-2 findings.
TEST(CompositeFonts, CidToGidMapsOfEmbeddedType2Descendants) {
    const std::string ttf = test::truetype_font();
    const auto findings = [&](const std::string& map, bool embedded, std::int64_t mode) {
        std::vector<FixtureObject> objects = {
            {"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [2 0 R] >>"},
            {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 3 0 R " + map + " >>"},
            {embedded ? "<< /FontFile2 4 0 R >>" : "<< >>"},
            stream_object("", ttf)};
        FontInspection inspection(objects);
        const FontEmbeddingSummary s = inspection.use(1, mode).summary();
        return std::make_pair(s.cid_to_gid_map_pdfa1_failures.size(), s.cid_to_gid_map_pdfa2_failures.size());
    };
    using Pair = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(findings("/CIDToGIDMap /Identity", true, 0), (Pair{0, 0}));
    EXPECT_EQ(findings("/CIDToGIDMap 4 0 R", true, 0), (Pair{0, 0}));
    // Besides /Identity or a stream, any name, or no /CIDToGIDMap at all, fails both checks. With
    // mode 3 only the PDF/A-2 check fails, and an unembedded program is not checked.
    EXPECT_EQ(findings("/CIDToGIDMap /Foo", true, 0), (Pair{1, 1}));
    EXPECT_EQ(findings("", true, 0), (Pair{1, 1}));
    EXPECT_EQ(findings("/CIDToGIDMap /Foo", true, 3), (Pair{0, 1}));
    EXPECT_EQ(findings("/CIDToGIDMap /Foo", false, 0), (Pair{0, 0}));
}

// In /W, c [w1 w2 ...] gives consecutive CIDs from c, and c1 c2 w gives every CID from c1 to c2.
// The first group covering a CID decides, and a non-number entry gives no width. /DW covers CIDs
// outside every group. A trailing lone number or a non-array after a CID marks the widths
// malformed, and then CID 5 gets no default width even with /DW set.
TEST(CompositeFonts, CidWidths) {
    struct Case {
        std::string entries;
        std::vector<std::pair<std::uint16_t, std::optional<double>>> widths;
        bool malformed;
    };
    const std::vector<Case> cases = {
        {"/W [1 [500 600] 10 20 700]", {{1, 500}, {2, 600}, {3, std::nullopt}, {10, 700}, {20, 700}, {21, std::nullopt}}, false},
        {"/DW 1000 /W [1 [500] 65536]", {{1, 500}, {5, std::nullopt}}, true},
        {"/DW 1000 /W [1 [500]]", {{1, 500}, {5, 1000}}, false},
        // The first group covering a CID decides; a non-number is an empty entry.
        {"/DW 1 /W [0 [/x 7] 0 5 9 3 2 4]", {{0, std::nullopt}, {1, 7}, {2, 9}, {5, 9}, {6, 1}}, false},
        {"/DW 2.5 /W [5 (x)]", {{5, std::nullopt}}, true},
        {"/DW 2.5", {{5, 2.5}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        FontInspection inspection(std::vector<FixtureObject>{"<< " + c.entries + " >>"});
        // Object 1 holds each case's /DW and /W entries. The document and 100 are passed through
        // to parse_cid_widths unchanged.
        auto widths = parse_cid_widths(inspection.document, 100, *inspection.document.find({1, 0})->as_dictionary());
        ASSERT_TRUE(widths);
        EXPECT_EQ(widths->malformed(), c.malformed);
        for (const auto& [cid, width] : c.widths) EXPECT_EQ(widths->width_for(cid), width) << cid;
    }
}

// A list of widths that many groups and /W arrays name by reference is read
// once, and every group that names it gives its widths.
TEST(CompositeFonts, WidthListsNamedByManyGroupsAreReadOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> w;  // the /W of CIDFonts 3, 4, ...
        std::uint64_t arrays;
        std::uint64_t lists;
        std::vector<std::pair<std::uint16_t, std::optional<double>>> widths;  // of the first CIDFont
    };
    const std::vector<Case> cases = {
        {"one /W, 50 groups naming one list",
         {[] {
             std::string w = "[";
             for (int i = 0; i < 50; ++i) w += fmt::format("{} 1 0 R ", 10 * i);
             return w + "]";
         }()},
         1,
         1,
         {{0, 500}, {2, std::nullopt}, {3, 700}, {491, 600}, {494, 1}}},
        {"three /W arrays naming one list and a second one",
         {"[0 1 0 R]", "[5 1 0 R 9 2 0 R]", "[7 2 0 R]"},
         3,
         2,
         {{0, 500}, {1, 600}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects 1 and 2 are the shared width lists, and the CIDFonts take numbers from 3 on.
        std::vector<FixtureObject> objects = {{"[500 600 /x 700]"}, {"[1 2]"}};
        for (const std::string& w : c.w) objects.push_back({"<< /DW 1 /W " + w + " >>"});
        FontInspection inspection(objects);
        CidWidthsMemo memo;
        std::vector<CidWidths> read;
        for (std::uint32_t font = 3; font < 3 + c.w.size(); ++font) {
            auto widths = parse_cid_widths(inspection.document, 100,
                                           *inspection.document.find({font, 0})->as_dictionary(), &memo);
            ASSERT_TRUE(widths);
            read.push_back(*widths);
        }
        // arrays counts the /W arrays read, one per CIDFont here. lists.derivations counts width
        // lists, each read once however many groups name it.
        EXPECT_EQ(memo.arrays.size(), c.arrays);
        EXPECT_EQ(memo.lists.derivations(), c.lists);
        for (const auto& [cid, width] : c.widths) EXPECT_EQ(read[0].width_for(cid), width) << cid;
        // Without a memo, the same widths.
        auto alone = parse_cid_widths(inspection.document, 100, *inspection.document.find({3, 0})->as_dictionary());
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->groups(), read[0].groups());
    }
}

TEST(CompositeFonts, CidToGidMapTables) {
    // Object 1 is a CIDToGIDMap stream of two big-endian bytes per CID: 00 05 gives 5, 00 00 gives
    // 0 and 01 02 gives 0x0102. CID 3 lies past its six bytes and has no glyph. Object 2 is the
    // name Identity.
    FontInspection inspection({stream_object("", std::string("\x00\x05\x00\x00\x01\x02", 6)), {"/Identity"}});
    FontStreamMemo memo(1000);
    auto table = resolve_cid_to_gid_map(inspection.document, pdf::Object::reference({1, 0}), 1000, 100, memo);
    ASSERT_TRUE(table && *table);
    EXPECT_EQ((*table)->glyph_for(0), 5);
    EXPECT_EQ((*table)->glyph_for(1), 0);
    EXPECT_EQ((*table)->glyph_for(2), 0x0102);
    EXPECT_EQ((*table)->glyph_for(3), std::nullopt);
    // Reached through a reference, the name Identity maps every CID to itself, as 40000 shows.
    auto identity = resolve_cid_to_gid_map(inspection.document, pdf::Object::reference({2, 0}), 1000, 100, memo);
    ASSERT_TRUE(identity && *identity);
    EXPECT_EQ((*identity)->glyph_for(40000), 40000);
    // Any other name gives an empty table rather than an error.
    EXPECT_FALSE(*resolve_cid_to_gid_map(inspection.document, pdf::Object::name("Foo"), 1000, 100, memo));
}

TEST(CompositeFonts, CidsOfRenderedBytesThroughTheEncoding) {
    FontInspection inspection(
        {stream_object("/CMapName /C", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                       "1 begincidrange <41> <42> 100 endcidrange")});
    const SafetyLimits limits;
    Scanner scanner(inspection.document, limits);
    const pdf::Object reference = pdf::Object::reference({1, 0});
    // The second pass must give the same CIDs from the scanner's cache.
    for (int i = 0; i < 2; ++i) {
        auto cids = scanner.cached_cids_for_rendered_bytes(reference, "AB");
        ASSERT_TRUE(cids && *cids);
        EXPECT_EQ(**cids, (std::vector<std::uint16_t>{100, 101}));
    }
    // The scan for the largest CID reads the same decoded stream.
    ASSERT_TRUE(scanner.embedded_cmap_maximal_cid(*inspection.document.find({1, 0})->as_stream()));
    // One decode serves both CID lookups and the scan for the largest CID, so the stream is
    // decoded only once.
    EXPECT_EQ(scanner.streams.decode_count(), 1u);
    // A code without a mapping gives nothing; Identity-H reads two-byte codes.
    EXPECT_FALSE(*scanner.cached_cids_for_rendered_bytes(reference, "C"));
    // Identity-H reads the two bytes 01 02 as one big-endian code, giving CID 0x0102.
    auto identity = scanner.cached_cids_for_rendered_bytes(pdf::Object::name("Identity-H"), std::string("\x01\x02", 2));
    ASSERT_TRUE(identity && *identity);
    EXPECT_EQ(**identity, (std::vector<std::uint16_t>{0x0102}));
}

}  // namespace
}  // namespace vornel::font_embedding
