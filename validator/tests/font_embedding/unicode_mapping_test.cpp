// The Unicode passes of the font inspector: which fonts need a ToUnicode
// CMap, the codes it must map, the disallowed values, and text mapped into
// the Private Use Area outside /ActualText.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "font_embedding/unicode_mapping.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

// Every expected message begins with kWhere; the tests compare whole message strings, so any
// change to this wording has to be made here as well.
const std::string kNoMap = kWhere + "does not define a ToUnicode CMap for rendered text";
const std::string kMissing = kWhere + "has rendered character codes missing from or invalid in its ToUnicode CMap";
const std::string kPua = kWhere + "maps rendered text to the Unicode Private Use Area without enclosing /ActualText";

// Builds a minimal ToUnicode CMap program whose bfchar block holds `pairs` under the declared
// `count`. Each caller passes a count equal to the number of pairs it gives. For example,
// bfchar("<41> <0041>", 1) maps the one-byte code 41 to U+0041.
std::string bfchar(const std::string& pairs, int count) {
    return "/CIDInit /ProcSet findresource begin begincmap\n" + std::to_string(count) + " beginbfchar\n" + pairs +
           "\nendbfchar\nendcmap\n";
}


// Font 1 (its dictionary entries `font`) showing `bytes`; `extra` are objects 2, 3, ...
FontEmbeddingSummary inspect_font(const std::string& font, const std::vector<FixtureObject>& extra = {},
                                  const std::string& bytes = "A", std::int64_t mode = 0) {
    // The font dictionary is always object 1, and `extra` follows it as objects 2, 3 and so on.
    // That is why font entries such as "/ToUnicode 2 0 R" refer to extra[0].
    std::vector<FixtureObject> objects = {{"<< /Type /Font " + font + " >>"}};
    objects.insert(objects.end(), extra.begin(), extra.end());
    FontInspection inspection(objects);
    // Records font 1 as used by content that shows `bytes` in text rendering mode `mode`, then
    // runs the whole inspection to get the summary.
    return inspection.use(1, mode, bytes).summary();
}

TEST(UnicodeMapping, WhichFontsNeedAToUnicodeCMap) {
    struct Case {
        std::string font;
        std::vector<FixtureObject> extra;
        // `mapping` holds the findings expected in unicode_mapping_failures. `pdfa1_exempt` holds
        // those expected in the summary's separate PDF/A-1 exempt list, which only the Type 3 case
        // with /Differences fills.
        Strings mapping, pdfa1_exempt;
    };
    // Each case below gives its own descriptor as object 2 with a /CharSet. Charsets of A, B and
    // comma, or of alpha and beta, need no map. A charset that adds uni0041 or parenleftbt does
    // need one.
    const std::string type1_charset = "/Subtype /Type1 /BaseFont /F /FontDescriptor 2 0 R";
    const std::vector<Case> cases = {
        {"/Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding", {}, {}, {}},
        {"/Subtype /TrueType /BaseFont /F /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>",
         {},
         {kNoMap},
         {}},
        // An exempt font's malformed ToUnicode is not examined.
        {"/Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding /ToUnicode 2 0 R",
         {stream_object("", "garbage")},
         {},
         {}},
        // A Type 3 font with differences needs one everywhere but PDF/A-1a.
        {"/Subtype /Type3 /Encoding << /Type /Encoding /Differences [65 /g1] >>", {}, {kNoMap}, {kNoMap}},
        {"/Subtype /Type3 /Encoding /WinAnsiEncoding", {}, {}, {}},
        {"/Subtype /Type3", {}, {kNoMap}, {}},
        {type1_charset, {{"<< /Type /FontDescriptor /CharSet (/A/B/comma) >>"}}, {}, {}},
        {type1_charset, {{"<< /Type /FontDescriptor /CharSet (/A/uni0041) >>"}}, {kNoMap}, {}},
        {type1_charset, {{"<< /Type /FontDescriptor /CharSet (/alpha/beta) >>"}}, {}, {}},
        {type1_charset, {{"<< /Type /FontDescriptor /CharSet (/alpha/parenleftbt) >>"}}, {kNoMap}, {}},
        {"/Subtype /Type1 /BaseFont /F /ToUnicode 9 0 R", {}, {kWhere + "has an unresolved ToUnicode entry"}, {}},
        {"/Subtype /Type1 /BaseFont /F /ToUnicode /Identity-H",
         {},
         {kWhere + "has a ToUnicode entry that is not a CMap stream"},
         {}},
        {"/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R",
         {stream_object("", "1 begincodespacerange <00> <FF> endcodespacerange")},
         {kWhere + "has a malformed ToUnicode CMap"},
         {}},
        {"/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R", {stream_object("", bfchar("<41> <0041>", 1))}, {}, {}},
        // The code length counts: 0041 leaves the one-byte code 41 unmapped.
        {"/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R",
         {stream_object("", bfchar("<0041> <0041>", 1))},
         {kMissing},
         {}},
    };
    // SCOPED_TRACE labels any failure with the font entries, because several cases share the same
    // dictionary and differ only in their extra objects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const FontEmbeddingSummary s = inspect_font(c.font, c.extra);
        EXPECT_EQ(messages(s.unicode_mapping_failures), c.mapping);
        EXPECT_EQ(messages(s.unicode_mapping_pdfa1_exempt_failures), c.pdfa1_exempt);
        // None of these maps holds a disallowed destination, so every case must leave the value
        // list empty.
        EXPECT_TRUE(s.unicode_value_failures.empty());
    }
}

// A Type 0 font over a CIDFontType2 descendant with Registry Adobe. Whether a ToUnicode CMap is
// needed depends on /Ordering. Japan1 and Korea1 are exempt, while Identity and the lowercase
// japan1 are not, so the match is case-sensitive.
TEST(UnicodeMapping, Type0Collections) {
    const auto type0 = [](const std::string& ordering, const std::string& encoding = "/Encoding /Identity-H",
                          const std::string& bytes = "AB") {
        // The descendant CIDFont is object 2. The default shown bytes "AB" form one two-byte code
        // under Identity-H.
        return inspect_font("/Subtype /Type0 /BaseFont /F " + encoding + " /DescendantFonts [2 0 R]",
                            {{"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) "
                              "/Ordering (" +
                              ordering + ") /Supplement 9 >> >>"}},
                            bytes);
    };
    EXPECT_TRUE(type0("Japan1").unicode_mapping_failures.empty());
    EXPECT_TRUE(type0("Korea1").unicode_mapping_failures.empty());
    EXPECT_EQ(messages(type0("Identity").unicode_mapping_failures), Strings{kNoMap});
    EXPECT_EQ(messages(type0("japan1").unicode_mapping_failures), Strings{kNoMap});
}

TEST(UnicodeMapping, Type0Codes) {
    const auto type0 = [](const std::string& encoding, const std::string& to_unicode, const std::string& bytes) {
        return inspect_font("/Subtype /Type0 /BaseFont /F " + encoding + " /DescendantFonts [2 0 R] /ToUnicode 3 0 R",
                            {{"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>"}, stream_object("", to_unicode)},
                            bytes);
    };
    // Maps code 0041 to U+0041 and code 0001 to U+0000, a disallowed value. Code 0001 is never
    // shown, so the value check reads every entry of the map and not just the rendered codes.
    const std::string map = bfchar("<0041> <0041>\n<0001> <0000>", 2);
    // Two-byte codes through Identity-H; the disallowed value is reported
    // and the code check goes on.
    FontEmbeddingSummary s = type0("/Encoding /Identity-H", map, std::string("\0A", 2));
    EXPECT_TRUE(s.unicode_mapping_failures.empty());
    EXPECT_EQ(messages(s.unicode_value_failures),
              Strings{kWhere + "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"});
    // The bytes 00 41 00 42 form the codes 0041 and 0042. Code 0042 has no entry, which gives
    // kMissing.
    s = type0("/Encoding /Identity-H", map, std::string("\0A\0B", 4));
    EXPECT_EQ(messages(s.unicode_mapping_failures), Strings{kMissing});
    // Bytes the CMap cannot split; no /Encoding: codes not looked up.
    s = type0("/Encoding /Identity-H", map, "A");
    EXPECT_EQ(messages(s.unicode_mapping_failures), Strings{kWhere + "has rendered codes that cannot be decoded"});
    EXPECT_TRUE(s.unicode_mapping_pdfa1_exempt_failures.empty());
    // Without /Encoding the shown codes are not looked up, so there is no mapping finding. The
    // map's U+0000 entry still yields exactly one value finding.
    s = type0("", map, "ABC");
    EXPECT_TRUE(s.unicode_mapping_failures.empty());
    EXPECT_EQ(s.unicode_value_failures.size(), 1u);
}

TEST(UnicodeMapping, OneFindingPerFontAndInvisibleText) {
    const std::string font = "/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R";
    const std::vector<FixtureObject> extra = {stream_object("", bfchar("<41> <0041>", 1))};
    // Code 42 is unmapped and appears three times in "ABABB", yet the font gets one kMissing
    // finding, not one per occurrence.
    EXPECT_EQ(messages(inspect_font(font, extra, "ABABB").unicode_mapping_failures), Strings{kMissing});
    // Text rendering mode 3 renders nothing.
    EXPECT_TRUE(inspect_font("/Subtype /Type1 /BaseFont /F", {}, "A", 3).unicode_mapping_failures.empty());
}

TEST(UnicodeMapping, Type1ProgramEncodingExemption) {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 0)}, {"alpha", test::type1_hsbw(0, 500)}};
    // The program's encoding first fills all 256 codes with .notdef, then puts alpha at 97, beta
    // at 98 and c at 99. Only .notdef and alpha have charstrings.
    spec.encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 97 /alpha put\n"
                    "dup 98 /beta put\ndup 99 /c put\nreadonly def";
    const std::string font = "/Subtype /Type1 /BaseFont /F /FontDescriptor 2 0 R";
    const std::vector<FixtureObject> extra = {{"<< /Type /FontDescriptor /FontFile 3 0 R >>"},
                                              stream_object("", test::type1_program(spec))};
    // Showing "ab" reaches only alpha and beta and needs no map. Adding "c" (code 99 to /c) turns
    // the result into kNoMap.
    EXPECT_TRUE(inspect_font(font, extra, "ab").unicode_mapping_failures.empty());
    EXPECT_EQ(messages(inspect_font(font, extra, "abc").unicode_mapping_failures), Strings{kNoMap});
}

// Both passes read one parse of a ToUnicode stream that two fonts share.
TEST(UnicodeMapping, SharedToUnicodeStreamDecodedOnce) {
    // Two fonts share stream 3, which maps code 41 to U+E000. U+E000 lies in the Private Use Area,
    // so the second pass has something to report.
    FontInspection inspection({{"<< /Type /Font /Subtype /Type1 /BaseFont /F /ToUnicode 3 0 R >>"},
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /G /ToUnicode 3 0 R >>"},
                               stream_object("", bfchar("<41> <E000>", 1))});
    inspection.use(1).use(2);
    const SafetyLimits limits;
    // The Scanner is driven by hand so that its stream memo and lists can be checked after both
    // passes. record_font must run for every use before either pass starts.
    Scanner scanner(inspection.document, limits);
    for (const content_support::FontUse& use : inspection.content.font_uses) {
        ASSERT_TRUE(scanner.record_font({&use.font.get(), use.location, use.key}, use.text_rendering_mode, use.shown_bytes,
                                        use.runs));
    }
    ASSERT_TRUE(scanner.inspect_rendered_unicode_mappings());
    ASSERT_TRUE(scanner.inspect_unicode_pua_actual_text());
    // One decode across two fonts and two passes shows that the parsed map is shared, not reparsed
    // per font or per pass.
    EXPECT_EQ(scanner.streams.decode_count(), 1u);
    EXPECT_TRUE(scanner.lists.unicode_mapping_failures.empty());
    // Code 41 is mapped, so no mapping finding appears. Each font reports its own Private Use Area
    // finding, giving two entries.
    EXPECT_EQ(scanner.lists.unicode_pua_actual_text_failures.size(), 2u);
}

// A ToUnicode stream over the decoded-size limit ends the inspection, in the
// Private Use Area pass too (text in rendering mode 3).
TEST(UnicodeMapping, ToUnicodeOverTheSizeLimit) {
    SafetyLimits limits;
    // The 16-byte limit is smaller than the map built below, so decoding it must fail.
    limits.max_decoded_stream_size = 16;
    const std::string map = bfchar("<41> <0041>", 1);
    // In mode 3 only the Private Use Area pass reads the map. Both modes must still end with
    // FontProgramTooLarge rather than a finding.
    for (std::int64_t mode : {0, 3}) {
        FontInspection inspection({{"<< /Type /Font /Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R >>"},
                                   stream_object("", map)});
        auto result = inspection.use(1, mode).inspect(limits);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), PdfError::Kind::FontProgramTooLarge);
    }
}

TEST(UnicodeMapping, SymbolGlyphNames) {
    for (const char* name : {"Alpha", "zeta", "weierstrass", "space", "theta1", "bracketrighttp"})
        EXPECT_TRUE(is_symbol_glyph_name(name)) << name;
    // The names must match exactly. A trailing space, a different case ("Zeta1" against "zeta") or
    // the empty string is rejected, and so are several names that are close to accepted ones.
    for (const char* name : {"", "alpha ", "Zeta1", "parenleftbt", "angleright", "integral", "arrowdblleft", "A"})
        EXPECT_FALSE(is_symbol_glyph_name(name)) << name;
}

// Font 1 with a ToUnicode mapping byte 01 to `destination`; the runs are
// given as (bytes, page, mcid, in /ActualText).
FontEmbeddingSummary inspect_runs(const std::string& destination, const std::vector<FontTextRun>& runs,
                                  const std::vector<FixtureObject>& extra = {}) {
    std::vector<FixtureObject> objects = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R >>"},
        stream_object("", bfchar("<01> " + destination + "\n<02> <0041>", 2))};
    objects.insert(objects.end(), extra.begin(), extra.end());
    FontInspection inspection(objects);
    inspection.use(1, 3, "\x01");
    inspection.content.font_uses.back().runs = runs;
    return inspection.summary();
}

TEST(UnicodePrivateUse, Destinations) {
    // A run showing bytes 02 then 01, with neither a marked-content id nor a page, outside
    // /ActualText.
    const FontTextRun run{std::nullopt, "\x02\x01", std::nullopt, false};
    // These are the edges of the Private Use Areas in UTF-16. They cover E000 to F8FF, then the
    // surrogate pairs for U+F0000 and U+FFFFD, and for U+100000 and U+10FFFD. The outside list
    // steps one past each end.
    for (const char* inside : {"<E000>", "<F8FF>", "<DB80DC00>", "<DBBFDFFD>", "<DBC0DC00>", "<DBFFDFFD>"})
        EXPECT_EQ(messages(inspect_runs(inside, {run}).unicode_pua_actual_text_failures), Strings{kPua}) << inside;
    for (const char* outside : {"<F900>", "<DBBFDFFE>", "<DBFFDFFE>", "<0041>"})
        EXPECT_TRUE(inspect_runs(outside, {run}).unicode_pua_actual_text_failures.empty()) << outside;
    // Two runs, one entry; a run inside /ActualText is passed over.
    EXPECT_EQ(inspect_runs("<E000>", {run, run}).unicode_pua_actual_text_failures.size(), 1u);
    // The last field set to true marks the run as inside /ActualText, which keeps it out of the
    // findings.
    EXPECT_TRUE(inspect_runs("<E000>", {{std::nullopt, "\x01", std::nullopt, true}})
                    .unicode_pua_actual_text_failures.empty());
}

TEST(UnicodePrivateUse, StructureElementCoverage) {
    // A run with MCID 3 on page object 5, the third page that `element` adds after font 1 and its
    // ToUnicode stream 2.
    const FontTextRun run{3, "\x01", PdfObjectId{5, 0}, false};
    const auto element = [](const std::string& entries) {
        return std::vector<FixtureObject>{{"<< /Type /Page >>"}, {"<< /Type /Page >>"}, {"<< /Type /Page >>"},
                                          {"<< /Type /StructElem /S /Span " + entries + " >>"}};
    };
    struct Case {
        std::string entries;
        bool covered;
    };
    // A run counts as covered only when the element holds /ActualText as a direct string (even an
    // empty one), has /Pg equal to the run's page, and lists MCID 3 in /K. /K may be a number, an
    // array or a direct MCR dictionary. A reference in either /ActualText or /K does not cover.
    const std::vector<Case> cases = {
        {"/ActualText (x) /Pg 5 0 R /K 3", true},
        {"/ActualText () /Pg 5 0 R /K [1 3]", true},
        {"/ActualText (x) /Pg 5 0 R /K [<< /Type /MCR /MCID 3 >>]", true},
        {"/ActualText (x) /Pg 5 0 R /K 4", false},
        {"/ActualText (x) /Pg 4 0 R /K 3", false},
        {"/ActualText (x) /K 3", false},
        {"/ActualText 3 0 R /Pg 5 0 R /K 3", false},
        {"/ActualText (x) /Pg 5 0 R /K 7 0 R", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<FixtureObject> extra = element(c.entries);
        extra.push_back({"<< /Type /MCR /MCID 3 >>"});
        EXPECT_EQ(inspect_runs("<E000>", {run}, extra).unicode_pua_actual_text_failures.empty(), c.covered);
    }
    // A run without a page is never covered.
    EXPECT_EQ(inspect_runs("<E000>", {{3, "\x01", std::nullopt, false}}, element("/ActualText (x) /Pg 5 0 R /K 3"))
                  .unicode_pua_actual_text_failures.size(),
              1u);
}

// The ToUnicode and embedded CMap streams of the fonts content used whose
// data do not decode: each listed once, whatever the font's need of a
// ToUnicode CMap and whatever the profile reads.
TEST(UnicodeMapping, MapsWhoseDataDoNotDecodeAreListed) {
    // Despite its name, this string holds the stream's /Filter entry. Paired with the plain CMap
    // bytes, it yields the zlib header error named in `undecodable`.
    const std::string garbage = "/Filter /FlateDecode";
    const std::string undecodable =
        "its FlateDecode data cannot be decoded: corrupt FlateDecode data: incorrect header check";
    struct Case {
        std::string name;
        std::vector<FixtureObject> objects;  // font 1, and font 2 when it is a font
        bool second_font = false;
        std::int64_t mode = 0;
        Strings listed;
    };
    const auto font = [](const std::string& entries) { return FixtureObject("<< /Type /Font " + entries + " >>"); };
    const std::string cmap = bfchar("<41> <0041>", 1);
    // An undecodable map is listed whether or not the font needs a map, even for invisible text. A
    // map shared by two fonts is listed once. Each undecodable stream of one font is listed, in
    // object order.
    const std::vector<Case> cases = {
        {"a font that needs its map",
         {font("/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R"), stream_object(garbage, cmap)},
         false, 0, {"2 0: " + undecodable}},
        {"a font exempt from one",
         {font("/Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding /ToUnicode 2 0 R"),
          stream_object(garbage, cmap)},
         false, 0, {"2 0: " + undecodable}},
        {"invisible text",
         {font("/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R"), stream_object(garbage, cmap)},
         false, 3, {"2 0: " + undecodable}},
        {"two fonts sharing the map",
         {font("/Subtype /Type1 /BaseFont /F /ToUnicode 3 0 R"), font("/Subtype /Type1 /BaseFont /G /ToUnicode 3 0 R"),
          stream_object(garbage, cmap)},
         true, 0, {"3 0: " + undecodable}},
        {"a map that decodes", {font("/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R"),
                                stream_object("/Filter /FlateDecode", test::flate(cmap))},
         false, 0, {}},
        {"a map cut short",
         {font("/Subtype /Type1 /BaseFont /F /ToUnicode 2 0 R"),
          stream_object("/Filter /FlateDecode", test::flate_then_invalid_block(cmap))},
         false, 0, {"2 0: its FlateDecode data cannot be decoded: corrupt FlateDecode data: invalid block type"}},
        {"an embedded CMap",
         {font("/Subtype /Type0 /BaseFont /A /Encoding 3 0 R /DescendantFonts [2 0 R]"),
          {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A >>"},
          stream_object("/Type /CMap /CMapName /Custom " + garbage, "1 begincodespacerange <00> <FF> endcodespacerange")},
         false, 0, {"3 0: " + undecodable}},
        {"an embedded CMap and a ToUnicode map",
         {font("/Subtype /Type0 /BaseFont /A /Encoding 3 0 R /DescendantFonts [2 0 R] /ToUnicode 4 0 R"),
          {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A >>"},
          stream_object("/Type /CMap /CMapName /Custom " + garbage, "1 begincodespacerange <00> <FF> endcodespacerange"),
          stream_object(garbage, cmap)},
         false, 0, {"3 0: " + undecodable, "4 0: " + undecodable}},
        // An Identity CMap is not read.
        {"an Identity CMap stream",
         {font("/Subtype /Type0 /BaseFont /A /Encoding 3 0 R /DescendantFonts [2 0 R]"),
          {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A >>"},
          stream_object("/Type /CMap /CMapName /Identity-H " + garbage, "")},
         false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontInspection inspection(c.objects);
        inspection.use(1, c.mode);
        // The second font is registered only when a case flags it; otherwise object 2 is a stream
        // and not a font.
        if (c.second_font) inspection.use(2, c.mode);
        Strings listed;
        for (const UnreadableStream& stream : inspection.summary().unreadable_streams)
            listed.push_back(fmt::format("{} {}: {}", stream.id.number, stream.id.generation, stream.reason));
        EXPECT_EQ(listed, c.listed);
    }
}

}  // namespace
}  // namespace vornel::font_embedding
