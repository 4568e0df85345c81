// Whole validations of built files whose fonts break a Unicode mapping or
// subset coverage rule: each failure appears under the profiles that read
// it, and the files Ghostscript writes as PDF/A report none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::failure;
using test::font_file;

// A bfchar body that maps the one code the fonts use, <41> (65, their /FirstChar and /LastChar),
// to `destination`.
std::string to_unicode(const std::string& destination) {
    // The count 1 matches the single mapping.
    return "1 beginbfchar <41> " + destination + " endbfchar";
}

TEST(UnicodeFontRules, EachRuleUnderTheProfilesThatReadIt) {
    // The start of every expected message. The objects given to font_file are numbered from 5 in
    // order, as the references 6 0 R to 9 0 R in the cases show, so the font is object 5.
    const std::string where = "5 0: font object 5 0 ";
    // Left open so that each case closes it itself, with or without a /ToUnicode entry.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 "
                                  "/Widths [500]";
    // The /Differences array maps code 65 to /g1, whose glyph procedure is the second object of
    // its case (6 0 R).
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs << /g1 6 0 R >> /FirstChar 65 /LastChar 65 /Widths [500] /Resources << >> "
                              "/Encoding << /Type /Encoding /Differences [65 /g1] >> >>";
    // The Type 1 program defines .notdef, A and B. The descriptor in its case lists only /B in
    // /CharSet, which gives the finding for a rendered glyph missing from /CharSet.
    test::Type1Spec program;
    program.glyphs = {{".notdef", test::type1_hsbw(0, 0)}, {"A", test::type1_hsbw(0, 500)},
                      {"B", test::type1_hsbw(0, 500)}};
    const std::string type1_subset =
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 65 /Widths [500] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
    // The descendant font's entries. /CIDToGIDMap /Identity, and its descriptor is object 7. The
    // Type 0 case below shows two-byte Identity-H codes and checks them against the one-byte
    // /CIDSet stream, object 9.
    const std::string cid_font_entries =
        "/Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+A /CIDToGIDMap /Identity "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        "/FontDescriptor 7 0 R";
    // Each case gives the file, the rule, a profile that reports the failure, a profile that does
    // not, and the expected message. For example, Helvetica without /ToUnicode fails under
    // PDF/A-1a but not under PDF/A-1b, and a /ToUnicode value <0000> fails under PDF/A-2u but not
    // under PDF/A-1a.
    const std::vector<test::RuleCase> cases = {
        // A Type 3 font with differences needs a ToUnicode CMap under PDF/A-2u, not PDF/A-1a.
        {font_file({{type3}, {"", "0 0 d0"}}), "PDFA1A-UNICODE-MAPPING-001", PdfA2u, PdfA1a,
         where + "does not define a ToUnicode CMap for rendered text"},
        {font_file({{helvetica + " >>"}}), "PDFA1A-UNICODE-MAPPING-001", PdfA1a, PdfA1b,
         where + "does not define a ToUnicode CMap for rendered text"},
        {font_file({{helvetica + " /ToUnicode 6 0 R >>"}, {"", to_unicode("<0000>")}}), "PDFA1B-UNICODE-VALUE-001",
         PdfA2u, PdfA1a, where + "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"},
        {font_file({{helvetica + " /ToUnicode 6 0 R >>"}, {"", to_unicode("<E000>")}}),
         "PDFA1A-UNICODE-PUA-ACTUALTEXT-001", PdfA2a, PdfA2u,
         where + "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"},
        {font_file({{type1_subset},
                    {"<< /Type /FontDescriptor /FontName /ABCDEF+T /CharSet (/B) /FontFile 7 0 R >>"},
                    {"", test::type1_program(program)}}),
         "PDFA1B-TYPE1-SUBSET-CHARSET-001", PdfA2b, PdfUa1,
         where + "has a rendered Type1 glyph absent from its descriptor /CharSet"},
        {font_file({{"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
                    {"<< " + cid_font_entries + " >>"},
                    {"<< /Type /FontDescriptor /FontName /ABCDEF+A /Flags 4 /FontFile2 8 0 R /CIDSet 9 0 R >>"},
                    {"", test::truetype_font()},
                    {"", "\x80"}},
                   "BT /F1 12 Tf <00000001> Tj ET"),
         "PDFA1B-CID-SUBSET-CIDSET-001", PdfA1b, PdfUa1,
         where + "has a rendered CID absent from its descriptor /CIDSet"},
    };
    test::check_rule_cases(cases);
}

// Files from the test data directory are validated under the Unicode-level profiles PDF/A-1a,
// PDF/A-2a and PDF/A-3u. Other findings are allowed. Only the mapping and subset-coverage rules
// must not appear.
TEST(UnicodeFontRules, GhostscriptPdfaFilesReportNone) {
    for (const char* name : {"gs-pdfa-1b.pdf", "gs-pdfa-2b.pdf"}) {
        for (ValidationProfile profile : {PdfA1a, PdfA2a, PdfA3u}) {
            SCOPED_TRACE(name);
            ValidationReport report =
                validate_file_with_profile(std::string(VORNEL_TEST_DATA_DIR) + "/" + name, profile, SafetyLimits{});
            for (const ValidationFailure& f : report.failures) {
                // A substring match on the rule identifier. Both PDFA1A-UNICODE-MAPPING-001 and
                // PDFA1B-TYPE1-SUBSET-CHARSET-001 are caught by their words, whatever profile
                // prefix they carry.
                for (const char* word : {"UNICODE-MAPPING", "UNICODE-VALUE", "UNICODE-PUA", "SUBSET-CHARSET",
                                         "SUBSET-CIDSET"})
                    EXPECT_EQ(f.rule_id.find(word), std::string::npos) << f.rule_id << ": " << f.message;
            }
        }
    }
}

}  // namespace
}  // namespace vornel::validation
