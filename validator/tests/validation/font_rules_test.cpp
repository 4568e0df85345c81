// Whole validations of built files whose font breaks one font dictionary,
// font program or TrueType rule: the failure appears under the profiles that
// read its list; files written by Ghostscript as PDF/A report none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::Extra;
using test::failure;
using test::font_file;

// An embedded TrueType font with descriptor flags, font entries and program.
std::string truetype_file(int flags, const std::string& entries, const std::string& program) {
    // The three bodies become objects 5, 6 and 7, which the font's /FontDescriptor 6 0 R and the
    // descriptor's /FontFile2 7 0 R point at; the last entry pairs empty dictionary entries with
    // the program as stream data. The font covers only code 65 with width 500, so `entries`
    // (usually an /Encoding), the flags and the program's cmap decide which TrueType rule fires.
    return font_file({{"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 65 "
                       "/Widths [500] /FontDescriptor 6 0 R " + entries + " >>"},
                      {"<< /Type /FontDescriptor /FontName /ABCDEF+T /Flags " + std::to_string(flags) +
                       " /FontFile2 7 0 R >>"},
                      {"", program}});
}

// Builds a TrueType program whose cmap table holds the given subtables in order, every other table
// keeping the defaults of TrueTypeSpec; the TrueType rows vary only this cmap, the descriptor
// flags and the /Encoding.
std::string program_with(const std::vector<test::CmapEncoding>& subtables) {
    test::TrueTypeSpec layout;
    layout.cmap = test::cmap_table(subtables);
    return test::truetype_font(layout);
}

TEST(FontRules, EachRuleUnderTheProfilesThatReadIt) {
    // Each subtable maps the letter A to glyph 1: platform 1 encoding 0 is the Macintosh Roman
    // cmap in format 0, platform 3 encoding 1 the Windows Unicode cmap in format 4, and platform 3
    // encoding 0 the Windows Symbol cmap, which keys the same glyph at 0xF041 in the private-use
    // range symbol fonts use.
    const test::CmapEncoding mac{1, 0, test::cmap_format0({{0x41, 1}})};
    const test::CmapEncoding unicode{3, 1, test::cmap_format4({{0x41, 1}})};
    const test::CmapEncoding symbol{3, 0, test::cmap_format4({{0xF041, 1}})};
    // Left unclosed so each row can append its own entries, such as /FontDescriptor, and close the
    // dictionary itself.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
    // Each row holds a file, one rule id, two profiles and the expected failure line. The
    // dictionary rows break one entry each: /Type spelt /Fnt, /BaseFont, /FirstChar or /LastChar
    // dropped, or a one-element /Widths where 2 - 1 + 1 = 2 are needed. The two FILE-SUBTYPE rows
    // share an id, an /OpenType /FontFile3 named under PdfA1b and a /Type1 one under PdfA3b. Flags
    // 32 mark the TrueType font non-symbolic and 4 symbolic, and the symbolic cmap message counts
    // the 2 subtables given.
    const std::vector<test::RuleCase> cases = {
        {font_file({{"<< /Type /Fnt /Subtype /Type1 /BaseFont /Helvetica >>"}}), "PDFA1B-FONT-TYPE-001", PdfA1b,
         PdfUa1, "5 0: font object 5 0 has a missing or invalid /Type instead of /Font"},
        {font_file({{"<< /Type /Font /Subtype /Type1 >>"}}), "PDFA1B-FONT-BASEFONT-001", PdfA2b, PdfUa1,
         "5 0: font object 5 0 has a missing or invalid /BaseFont"},
        {font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /Arial /LastChar 1 /Widths [1 2] >>"}}),
         "PDFA1B-FONT-FIRSTCHAR-001", PdfA3b, PdfUa1, "5 0: font object 5 0 has a missing or invalid /FirstChar"},
        {font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /Arial /FirstChar 1 /Widths [1] >>"}}),
         "PDFA1B-FONT-LASTCHAR-001", PdfA1b, PdfUa1, "5 0: font object 5 0 has a missing or invalid /LastChar"},
        {font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /Arial /FirstChar 1 /LastChar 2 /Widths [1] >>"}}),
         "PDFA1B-FONT-WIDTHS-001", PdfA1b, PdfUa1,
         "5 0: font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"},
        {font_file({{helvetica + " /FontDescriptor 6 0 R >>"},
                    {"<< /Type /FontDescriptor /FontFile3 7 0 R >>"},
                    {"/Subtype /OpenType", test::opentype_cff_font()}}),
         "PDFA1B-FONT-FILE-SUBTYPE-001", PdfA1b, PdfA2b,
         "5 0: font object 5 0 uses unsupported embedded font subtype /OpenType"},
        {font_file({{helvetica + " /FontDescriptor 6 0 R >>"},
                    {"<< /Type /FontDescriptor /FontFile3 7 0 R >>"},
                    {"/Subtype /Type1", test::type1_pfb()}}),
         "PDFA1B-FONT-FILE-SUBTYPE-001", PdfA3b, PdfUa1,
         "5 0: font object 5 0 uses unsupported embedded font subtype /Type1"},
        {font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /FirstChar 65 /LastChar 65 "
                     "/Widths [500] /FontDescriptor 6 0 R >>"},
                    {"<< /Type /FontDescriptor /FontFile 7 0 R >>"},
                    {"", test::type1_pfb()}}),
         "PDFA1B-TYPE1-SUBSET-CHARSET-001", PdfA1b, PdfA2b,
         "5 0: font object 5 0 is a Type1 subset without a descriptor /CharSet string"},
        {truetype_file(32, "", program_with({mac, unicode})), "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", PdfA2u,
         PdfUa1, "5 0: font object 5 0 is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding"},
        // Differences that map to Unicode fail PDF/A-1 only.
        {truetype_file(32, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>",
                       program_with({mac, unicode})),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", PdfA1b, PdfA2b,
         "5 0: font object 5 0 is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding"},
        // A lone Symbol cmap of a non-symbolic font: its own rule from PDF/A-2 on ...
        {truetype_file(32, "/Encoding /WinAnsiEncoding", program_with({symbol})),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", PdfA2b, PdfA1b,
         "5 0: font object 5 0 is non-symbolic but its embedded TrueType program has 1 cmap subtables including a "
         "Microsoft Symbol cmap"},
        // ... and the encoding rule under PDF/A-1.
        {truetype_file(32, "/Encoding /WinAnsiEncoding", program_with({symbol})),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", PdfA1b, PdfA3b,
         "5 0: font object 5 0 is non-symbolic but its embedded TrueType program has 1 cmap subtables including a "
         "Microsoft Symbol cmap"},
        {truetype_file(4, "/Encoding /WinAnsiEncoding", program_with({symbol})),
         "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", PdfA1b, PdfUa1,
         "5 0: font object 5 0 is symbolic but specifies an /Encoding"},
        {truetype_file(4, "", program_with({mac, unicode})), "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", PdfA3a, PdfUa1,
         "5 0: font object 5 0 is symbolic but its embedded TrueType program contains 2 cmap subtables and no "
         "Microsoft Symbol cmap"},
        {font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}), "PDFA1B-FONT-EMBEDDING-001",
         PdfA1a, PdfUa1, "5 0: font program is not embedded for font object 5 0"},
    };
    // Builds and validates every row, so a new case needs only a new row in the table above.
    test::check_rule_cases(cases);
}

// A Type 1 font 5 showing "A" with the font entries `entries`, descriptor 6
// and a program 7 of the glyphs .notdef (width 250) and B (width 700).
std::string type1_glyph_file(const std::string& entries) {
    // The program has no glyph A, so whatever code 65 maps to through /Encoding decides the glyph
    // rule: .notdef, a name the program lacks, or B with its width 700 set against the font's
    // /Widths.
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"B", test::type1_hsbw(0, 700)}};
    return font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /T /FirstChar 65 /LastChar 65 " + entries +
                       " /FontDescriptor 6 0 R >>"},
                      {"<< /Type /FontDescriptor /FontName /T /Flags 32 /FontFile 7 0 R >>"},
                      {"", test::type1_program(spec)}});
}

// A Type 1 subset 5 showing "A" through WinAnsiEncoding, with descriptor 6
// (entries `descriptor`) and a program 7 of .notdef, A and B.
std::string type1_subset_file(const std::string& descriptor) {
    // Unlike type1_glyph_file, this program holds A with width 600, matching /Widths [600], and
    // code 65 reaches it through WinAnsiEncoding, so only the /CharSet entry passed in
    // `descriptor` varies between cases.
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"A", test::type1_hsbw(0, 600)},
                   {"B", test::type1_hsbw(0, 700)}};
    return font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 65 /Widths [600] "
                       "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"},
                      {"<< /Type /FontDescriptor /FontName /ABCDEF+T /Flags 32 /FontFile 7 0 R " + descriptor + " >>"},
                      {"", test::type1_program(spec)}});
}

TEST(FontRules, OnlyPdfA1RequiresTheCharSetOfAType1Subset) {
    const std::string where = "5 0: font object 5 0 ";
    struct Case {
        const char* what;
        std::string file;
        std::string pdfa1, later;  // the failures under PDF/A-1b and under -2b and -3b
    };
    // A missing /CharSet fails PDF/A-1b only; a /CharSet listing /B but not the shown /A fails all
    // three parts under the same rule with a different message; listing both /A and /B fails none.
    const std::vector<Case> cases = {
        {"no /CharSet", type1_subset_file(""),
         where + "is a Type1 subset without a descriptor /CharSet string", "absent"},
        {"a /CharSet without the glyph shown", type1_subset_file("/CharSet (/B)"),
         where + "has a rendered Type1 glyph absent from its descriptor /CharSet",
         where + "has a rendered Type1 glyph absent from its descriptor /CharSet"},
        {"a complete /CharSet", type1_subset_file("/CharSet (/A/B)"), "absent", "absent"},
    };
    for (const Case& c : cases) {
        // Labels any mismatch with the case's description, since the three expectations look alike
        // from case to case.
        SCOPED_TRACE(c.what);
        // failure returns the message this rule reports for the file under the profile, or the
        // word absent when the rule reports nothing.
        EXPECT_EQ(failure(c.file, "PDFA1B-TYPE1-SUBSET-CHARSET-001", PdfA1b), c.pdfa1);
        EXPECT_EQ(failure(c.file, "PDFA1B-TYPE1-SUBSET-CHARSET-001", PdfA2b), c.later);
        EXPECT_EQ(failure(c.file, "PDFA1B-TYPE1-SUBSET-CHARSET-001", PdfA3b), c.later);
    }
}

TEST(FontRules, FontsThatContentCannotShowTextWith) {
    // Font 5 as page 1's /F1, or page resources without it: a font type
    // content may not select fails the font-type rule, naming the /Subtype;
    // text shown with a name that resolves to no font dictionary fails the
    // embedding rule, naming the resource.
    const std::string font = "/Resources << /Font << /F1 5 0 R >> >>";
    // Every case but the last three shows the letter A after selecting /F1, so whatever /F1
    // resolves to is a used font.
    const std::string text = "BT /F1 12 Tf (A) Tj ET";
    // Appended to each font-type message, which lists the subtypes content may select.
    const std::string instead = " instead of /Type0, /Type1, /MMType1, /Type3 or /TrueType";
    struct Case {
        const char* what;
        std::string resources;
        std::string content;
        // The bodies placed after the page from object 5 on, so /F1 5 0 R refers to the first of
        // them.
        std::vector<Extra> objects;
        std::string type, embedding;
    };
    // A string /Subtype is printed without a slash. When /F1 cannot be looked up (no /Font, no
    // /Resources, or /Font as an array) the resource and page are named; a reference to an absent
    // object or to an array names that object instead. Both undefined names of the two-name row
    // end up in one failure, joined by a semicolon.
    const std::vector<Case> cases = {
        {"/Subtype /Type42", font, text, {{"<< /Type /Font /Subtype /Type42 /BaseFont /A >>"}},
         "5 0: font object 5 0 has /Subtype /Type42" + instead, "absent"},
        {"/Subtype as a string", font, text, {{"<< /Type /Font /Subtype (Type1) /BaseFont /A >>"}},
         "5 0: font object 5 0 has /Subtype Type1" + instead, "absent"},
        {"no /Subtype", font, text, {{"<< /Type /Font /BaseFont /Helvetica >>"}},
         "5 0: font object 5 0 has a missing /Subtype" + instead, "absent"},
        {"page without /Font", "/Resources << >>", text, {},
         "absent", "font program is not embedded for undefined font /F1 in page 1"},
        {"page without /Resources", "", text, {},
         "absent", "font program is not embedded for undefined font /F1 in page 1"},
        {"/Font as an array", "/Resources << /Font [5 0 R] >>", text,
         {{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}},
         "absent", "font program is not embedded for undefined font /F1 in page 1"},
        {"/F1 names a missing object", "/Resources << /Font << /F1 9 0 R >> >>", text, {},
         "absent", "9 0: font program is not embedded for font object 9 0"},
        {"/F1 names an array", font, text, {{"[/Font]"}},
         "absent", "5 0: font program is not embedded for font object 5 0"},
        {"two names, one shown", "/Resources << >>", "BT /F1 12 Tf (A) Tj /F2 1 Tf (B) ' /F1 1 Tf [(C)] TJ ET", {},
         "absent",
         "font program is not embedded for undefined font /F1 in page 1; undefined font /F2 in page 1"},
        // Nothing is shown: an empty string, invisible text, no Tf name.
        {"empty string", "/Resources << >>", "BT /F1 12 Tf () Tj [()] TJ ET", {}, "absent", "absent"},
        {"invisible text", "/Resources << >>", "BT 3 Tr /F1 12 Tf (A) Tj ET", {}, "absent", "absent"},
        {"Tf without a name", "/Resources << >>", "BT 12 Tf (A) Tj ET", {}, "absent", "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = test::one_page_file(c.resources, c.content, c.objects);
        // The expectations are the same under PDF/A-1b, -2b and -3b, so both rules are checked
        // under each of them.
        for (const ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3b}) {
            EXPECT_EQ(failure(file, "PDFA1B-FONT-TYPE-001", profile), c.type);
            EXPECT_EQ(failure(file, "PDFA1B-FONT-EMBEDDING-001", profile), c.embedding);
        }
    }
}

TEST(FontRules, RenderedGlyphRulesUnderTheProfilesThatReadThem) {
    // /Differences maps 65 to .notdef, whose program width 250 matches /Widths [250], so no width
    // failure joins the .notdef one.
    const std::string notdef = type1_glyph_file("/Widths [250] /Encoding << /Differences [65 /.notdef] >>");
    // Maps 65 to /C, a name the program does not contain.
    const std::string missing = type1_glyph_file("/Widths [0] /Encoding << /Differences [65 /C] >>");
    // Maps 65 to B, whose program width 700 differs from the 690 in /Widths, so only the width
    // rule should fire.
    const std::string wide = type1_glyph_file("/Widths [690] /Encoding << /Differences [65 /B] >>");
    // The last two rows give the TrueType program a Windows Unicode cmap: mapping only 0x42 leaves
    // code 65 without a glyph, while mapping 0x41 reaches glyph 1, whose program width 600
    // disagrees with the /Widths [500] set by truetype_file. Type1 width mismatches are reported
    // under the TRUETYPE width rule id too, the message naming the program type.
    const std::vector<test::RuleCase> cases = {
        // Found by the .notdef and Type 1 passes, reported once.
        {notdef, "PDFA1B-NOTDEF-GLYPH-001", PdfA2b, PdfA1b,
         "5 0: font object 5 0 references the .notdef glyph for a rendered byte"},
        {notdef, "PDFA1B-TYPE1-GLYPH-PRESENCE-001", PdfA1b, PdfA2b, "absent"},
        {missing, "PDFA1B-TYPE1-GLYPH-PRESENCE-001", PdfA1b, PdfUa1,
         "5 0: font object 5 0 has no embedded Type1 glyph for rendered byte 65"},
        {wide, "PDFA1B-TRUETYPE-GLYPH-WIDTH-001", PdfA3b, PdfUa1,
         "5 0: font object 5 0 has rendered byte 65 width 700.000 in its embedded Type1 program but 690.000 in "
         "/Widths"},
        {truetype_file(32, "/Encoding /WinAnsiEncoding", program_with({{3, 1, test::cmap_format4({{0x42, 1}})}})),
         "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", PdfA2u, PdfUa1,
         "5 0: font object 5 0 has no embedded TrueType glyph for rendered byte 65"},
        {truetype_file(32, "/Encoding /WinAnsiEncoding", program_with({{3, 1, test::cmap_format4({{0x41, 1}})}})),
         "PDFA1B-TRUETYPE-GLYPH-WIDTH-001", PdfA1a, PdfUa1,
         "5 0: font object 5 0 has rendered byte 65 width 600.000 in its embedded TrueType program but 500.000 in "
         "/Widths"},
    };
    test::check_rule_cases(cases);
}

// A Type0 font 5 with /Encoding `encoding` and a CIDFontType2 descendant 6
// (entries `descendant`, descriptor 7 with a TrueType program 8); `extra`
// are objects 9, 10, ...
std::string type0_file(const std::string& encoding, const std::string& descendant,
                       const std::vector<Extra>& extra = {}) {
    // Objects 5 to 8 come first so the references 6 0 R, 7 0 R and 8 0 R inside them resolve, and
    // /Flags 4 marks the descendant symbolic; `extra` follows, so a CMap stream given first
    // becomes object 9, the one /Encoding 9 0 R points at.
    std::vector<Extra> objects = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /A " + encoding + " /DescendantFonts [6 0 R] >>"},
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 7 0 R " + descendant + " >>"},
        {"<< /Type /FontDescriptor /FontName /A /Flags 4 /FontFile2 8 0 R >>"},
        {"", test::truetype_font()}};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return font_file(objects);
}

TEST(FontRules, CompositeFontRulesUnderTheProfilesThatReadThem) {
    // The font's CIDSystemInfo is Adobe-Japan1 supplement 2; the embedded CMaps copy it, except
    // the CID-system row, which lowers the CMap to supplement 1 so the two no longer match.
    const std::string japan = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>";
    const std::string map = "/CIDToGIDMap /Identity " + japan;
    // A one-byte code space from 00 to FF, so the code <01> in the cidchar rows falls inside it.
    const std::string space = "1 begincodespacerange <00> <FF> endcodespacerange\n";
    const std::string where = "5 0: font object 5 0 ";
    // /Custom-H is neither predefined nor embedded and is reported under PdfA2b; the predefined
    // /UniJIS-UCS2-H is reported under PdfA1b. The embedded CMap 9 sets /WMode 1 against a font
    // with no /WMode, maps code 01 to CID 70000 (found per font and per stream, the stream rule
    // naming 9 0), or uses /UseCMap /Mine. The last row's descendant is a subset, ABCDEF+A, whose
    // descriptor lacks /CIDSet.
    const std::vector<test::RuleCase> cases = {
        {type0_file("/Encoding /Custom-H", map), "PDFA1B-CMAP-EMBEDDING-001", PdfA2b, PdfUa1,
         where + "uses a non-Identity CMap that is not embedded"},
        {type0_file("/Encoding /UniJIS-UCS2-H", map), "PDFA1B-CMAP-EMBEDDING-001", PdfA1b, PdfA2b,
         where + "uses a non-Identity CMap that is not embedded"},
        {type0_file("/Encoding 9 0 R", map, {{"/CMapName /C " + japan, space + "/WMode 1 def"}}),
         "PDFA1B-CMAP-WMODE-001", PdfA1b, PdfUa1, where + "has embedded CMap WMode 1 but dictionary /WMode 0"},
        {type0_file("/Encoding 9 0 R", map, {{"/CMapName /C " + japan, space + "1 begincidchar <01> 70000 endcidchar"}}),
         "PDFA1B-CMAP-CID-RANGE-001", PdfA3b, PdfUa1, where + "uses an embedded CMap with a CID greater than 65,535"},
        {type0_file("/Encoding 9 0 R", map, {{"/CMapName /C " + japan, space + "1 begincidchar <01> 70000 endcidchar"}}),
         "PDFA1B-CMAP-MAX-CID-001", PdfA1b, PdfUa1, "9 0: embedded CMap stream 9 0 contains a CID greater than 65,535"},
        {type0_file("/Encoding 9 0 R", map, {{"/CMapName /C /UseCMap /Mine " + japan, space}}),
         "PDFA1B-CMAP-REFERENCE-001", PdfA2b, PdfA1b,
         where + "references a CMap outside the PDF/A-2 and PDF/A-3 predefined CMap set"},
        {type0_file("/Encoding /Identity-H", "/CIDToGIDMap /Foo"), "PDFA1B-CIDTOGIDMAP-001", PdfA1b, PdfUa1,
         where + "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap"},
        {type0_file("/Encoding 9 0 R", map,
                    {{"/CMapName /C /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 1 >>", space}}),
         "PDFA1B-TYPE0-CID-SYSTEM-INFO-001", PdfA2b, PdfA1b,
         where + "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap"},
        {font_file({{"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
                    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+A /CIDToGIDMap /Identity "
                     "/FontDescriptor 7 0 R >>"},
                    {"<< /Type /FontDescriptor /FontName /ABCDEF+A /Flags 4 /FontFile2 8 0 R >>"},
                    {"", test::truetype_font()}}),
         "PDFA1B-CID-SUBSET-CIDSET-001", PdfA1b, PdfA2b,
         where + "has a CIDFont subset without a descriptor /CIDSet stream"},
    };
    test::check_rule_cases(cases);
}

// Under PDF/A-1 a CMap that is neither embedded nor predefined fails the
// embedding rule too, in the same single failure as a predefined CMap that
// PDF/A-1 does not allow, whose finding comes first.
TEST(FontRules, PdfA1CmapEmbeddingJoinsPredefinedAndCustomCmaps) {
    const std::string map = "/CIDToGIDMap /Identity /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                            "/Supplement 2 >>";
    EXPECT_EQ(failure(type0_file("/Encoding /Custom-H", map), "PDFA1B-CMAP-EMBEDDING-001", PdfA1b),
              "5 0: font object 5 0 uses a non-Identity CMap that is not embedded");

    // Objects are numbered in add order: catalog 1, pages 2, page 3, content 4, the /UniJIS-UCS2-H
    // font 5 with descendant 6, descriptor 7 and program 8, then the /Custom-H font 9, which
    // shares descendant 6.
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 9 0 R >> >> >>");
    // Both fonts are selected and shown, /F1 with the two-byte code <0041> and /F2 with the
    // one-byte <41>, so each counts as used.
    builder.add_stream("", "BT /F1 12 Tf <0041> Tj /F2 12 Tf <41> Tj ET");
    builder.add("<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /UniJIS-UCS2-H /DescendantFonts [6 0 R] >>");
    builder.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /FontDescriptor 7 0 R " + map + " >>");
    builder.add("<< /Type /FontDescriptor /FontName /A /Flags 4 /FontFile2 8 0 R >>");
    builder.add_stream("", test::truetype_font());
    builder.add("<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Custom-H /DescendantFonts [6 0 R] >>");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    ValidationReport report =
        validate_bytes_with_profile(test::PdfBuilder::bytes(builder.build()), PdfA1b, SafetyLimits{});
    // Only this rule's lines are gathered; exactly one is expected, naming both fonts, with font
    // 5's predefined finding ahead of font 9's custom one.
    std::vector<std::string> embedding;
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id == "PDFA1B-CMAP-EMBEDDING-001") embedding.push_back(test::line(f));
    ASSERT_EQ(embedding.size(), 1u);
    const std::string& text = embedding.front();
    const auto predefined = text.find("font object 5 0");
    const auto custom = text.find("font object 9 0");
    ASSERT_NE(predefined, std::string::npos) << text;
    ASSERT_NE(custom, std::string::npos) << text;
    EXPECT_LT(predefined, custom) << text;
}

TEST(FontRules, GhostscriptPdfaFilesReportNoFontRule) {
    for (const char* name : {"gs-pdfa-1b.pdf", "gs-pdfa-2b.pdf"}) {
        SCOPED_TRACE(name);
        // validate_file returns a result holding either the report or an error; the assertion
        // stops this file's checks and prints the error when no report came back.
        auto report = validate_file(std::string(VORNEL_TEST_DATA_DIR) + "/" + name, SafetyLimits{});
        ASSERT_TRUE(report) << report.error().display();
        for (const ValidationFailure& f : report->failures) {
            // A rule id holding any of these words counts as a font rule here, and
            // GRAPHICS-STATE-NESTING is matched as well; each offending failure is printed with
            // its message.
            for (const char* word : {"FONT", "TRUETYPE", "TYPE1", "TYPE0", "CMAP", "CID", "NOTDEF", "GRAPHICS-STATE-NESTING"})
                EXPECT_EQ(f.rule_id.find(word), std::string::npos) << f.rule_id << ": " << f.message;
        }
    }
}

}  // namespace
}  // namespace vornel::validation
