// Whole validations of built files whose content is tagged (or not) with
// marked content, shown directly or through forms, patterns, glyph
// procedures and annotation appearances: the tagging, artifact and language
// rules under PDF/UA-1, their suppression by a catalog /Lang, and the
// marked-content language tags under level A.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// A one-page file: the catalog is 1 (with `catalog_entries`), the page tree
// 2, the page 3 (with `resources` and `page_entries`), its content 4; extra
// objects follow from 5, a body starting with "stream:" written as a stream
// with that content and the dictionary entries after the second colon
// ("stream:content:entries").
std::string tagged_file(const std::string& content, const std::string& resources = "<< >>",
                        const std::vector<std::string>& extra = {}, const std::string& catalog_entries = "",
                        const std::string& page_entries = "") {
    // The order of the add calls gives each object its number, so the fixed references below (2 0
    // R, 3 0 R, 4 0 R), the numbers used inside `extra` bodies and the object numbers in expected
    // messages all depend on it.
    test::PdfBuilder builder;
    // /Marked true is always written, so the tagging rules apply to every file built here;
    // `catalog_entries` lands inside the catalog, as with "/Lang (en)" in the catalog-language
    // test.
    builder.add("<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> " + catalog_entries + " >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // `resources` is the whole /Resources value and `page_entries` follows it, as with "/Annots [6
    // 0 R]" in the appearance-stream cases.
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " + resources + " " +
                page_entries + " >>");
    // Entries come first and content second; the page content gets no extra entries.
    builder.add_stream("", content);
    for (const std::string& body : extra) {
        if (body.starts_with("stream:")) {
            // The second colon is the first one after the seven-character "stream:" prefix, so the
            // content may hold no colon. For "stream:0 0 m f:/Subtype /Form" the colon is at index
            // 14, giving content "0 0 m f" and entries "/Subtype /Form"; "stream:bar:" gives
            // content "bar" and no entries.
            const std::size_t split = body.find(':', 7);
            builder.add_stream(body.substr(split + 1), body.substr(7, split - 7));
        } else {
            builder.add(body);
        }
    }
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// The message of the failure of `rule` (written for the profile), or
// "absent". A rule may read two lists; their failures are joined here.
std::string failure(const std::string& file, std::string_view rule, ValidationProfile profile) {
    // The " || " separator keeps both messages of a two-list rule in one string, so a case
    // compares the whole text at once.
    return test::joined_messages(file, rule, profile, " || ");
}

// Each case expects the exact message of one rule under PDF/UA-1; most messages begin with the
// stream holding the finding, 4 0 for the page content and 5 0 for a form.
TEST(MarkedContentRules, PdfUa1RulesOfTaggedContent) {
    // Its only glyph procedure /a is object 6, so a case using this font lists it first in `extra`
    // (object 5) and the glyph stream next (object 6); a pattern after that is object 7, as the
    // resources name it.
    const std::string type3_font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 97"
        " /Widths [1] /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> >>";
    struct Case {
        std::string file;
        const char* rule;
        std::string message;
    };
    // The last two cases put untagged painting only inside a glyph procedure, a pattern or an
    // appearance stream, and expect "absent".
    const std::vector<Case> cases = {
        {tagged_file("0 0 m f"), "PDFUA1-CONTENT-TAGGING-001",
         "4 0: page 1 contains path painting that is neither /Artifact nor tagged real content"},
        // Through a form: the finding names the form's stream.
        {tagged_file("/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", {"stream:0 0 m f:/Subtype /Form"}),
         "PDFUA1-CONTENT-TAGGING-001",
         "5 0: page 1/XObject /Fm contains path painting that is neither /Artifact nor tagged real content"},
        {tagged_file("/P <</MCID 0>> BDC /Artifact BMC EMC EMC"), "PDFUA1-ARTIFACT-NESTED-001",
         "4 0: page 1 contains /Artifact marked content inside tagged content"},
        {tagged_file("/Artifact BMC /Fm Do EMC", "<< /XObject << /Fm 5 0 R >> >>",
                     {"stream:/P <</MCID 0>> BDC EMC:/Subtype /Form"}),
         "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001",
         "5 0: page 1/XObject /Fm contains tagged content inside /Artifact marked content"},
        {tagged_file("/P <</MCID 0>> BDC (x) Tj EMC"), "PDFUA1-TEXT-LANGUAGE-001",
         "4 0: page 1 text has no local, inherited, or catalog /Lang"},
        {tagged_file("/Span <</MCID 0 /ActualText (a)>> BDC EMC"), "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001",
         "4 0: page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang"},
        {tagged_file("/Span <</MCID 0 /Alt (a)>> BDC EMC"), "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001",
         "4 0: page 1 Span marked content /Alt has no local, inherited, or catalog /Lang"},
        {tagged_file("/Span <</MCID 0 /E (a)>> BDC EMC"), "PDFUA1-SPAN-E-TEXT-LANGUAGE-001",
         "4 0: page 1 Span marked content /E has no local, inherited, or catalog /Lang"},
        {tagged_file("/P <</MCID 0 /Lang ()>> BDC EMC"), "PDFUA1-LANGUAGE-TAG-001",
         "page 1 marked-content property list /Lang is not an RFC 1766 language identifier"},
        // Glyph procedures and patterns record no tagging findings, but the
        // text that shows the glyphs does.
        {tagged_file("/T3 1 Tf /Artifact BMC (a) Tj EMC /Pattern cs /P scn", "<< /Font << /T3 5 0 R >> /Pattern << /P 7 0 R >> >>",
                     {type3_font, "stream:0 0 m f:", "stream:0 0 m f:/PatternType 1"}),
         "PDFUA1-CONTENT-TAGGING-001", "absent"},
        // Appearance streams record none either.
        {tagged_file("", "<< >>", {"stream:0 0 m f (x) Tj:", "<< /Subtype /Square /AP << /N 5 0 R >> >>"}, "",
                     "/Annots [6 0 R]"),
         "PDFUA1-CONTENT-TAGGING-001", "absent"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.file, c.rule, PdfUa1), c.message) << c.rule;
}

// Content reached through a form, a pattern, a glyph procedure or an annotation appearance feeds
// the PDF/A-1b content rules, and each message ends with the path taken to that stream.
TEST(MarkedContentRules, NestedContentFeedsTheContentRules) {
    const std::string type3_font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 97"
        " /Widths [1] /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> >>";
    // 29 "q" operators and no "Q" give the depth the expected message reports.
    std::string deep_q;
    for (int i = 0; i < 29; ++i) deep_q += "q ";
    struct Case {
        std::string file;
        const char* rule;
        std::string message;
    };
    const std::vector<Case> cases = {
        {tagged_file("/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", {"stream:foo:/Subtype /Form"}),
         "PDFA1B-CONTENT-OPERATOR-001", "content uses operators not defined by PDF 1.4: foo: page 1/XObject /Fm"},
        {tagged_file("/Pattern cs /P scn", "<< /Pattern << /P 5 0 R >> >>", {"stream:" + deep_q + ":/PatternType 1"}),
         "PDFA1B-GRAPHICS-STATE-NESTING-001", "page 1/Pattern /P reaches graphics-state nesting depth 29"},
        {tagged_file("/T3 1 Tf (a) Tj", "<< /Font << /T3 5 0 R >> >>", {type3_font, "stream:bar:"}),
         "PDFA1B-CONTENT-OPERATOR-001", "content uses operators not defined by PDF 1.4: bar: font object 5 0/CharProc /a"},
        {tagged_file("", "<< >>", {"stream:baz:", "<< /Subtype /Square /AP << /N 5 0 R >> >>"}, "", "/Annots [6 0 R]"),
         "PDFA1B-CONTENT-OPERATOR-001",
         "content uses operators not defined by PDF 1.4: baz: page 1/annotation 0/appearance /N"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.file, c.rule, PdfA1b), c.message) << c.rule;
}

TEST(MarkedContentRules, ACatalogLangSuppressesTheLanguageRulesButNotTheTagRule) {
    // The /Span carries /Alt and shows text, feeding the text-language and Span /Alt rules; the
    // second sequence has an empty /Lang, feeding the language-tag rule.
    const std::string content = "/Span <</MCID 0 /Alt (a)>> BDC (x) Tj EMC /P <</MCID 1 /Lang ()>> BDC EMC";
    const std::string without = tagged_file(content);
    const std::string with = tagged_file(content, "<< >>", {}, "/Lang (en)");
    // Without a catalog /Lang both language rules fail; with one, neither does.
    for (const char* rule : {"PDFUA1-TEXT-LANGUAGE-001", "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001"}) {
        EXPECT_NE(failure(without, rule, PdfUa1), "absent") << rule;
        EXPECT_EQ(failure(with, rule, PdfUa1), "absent") << rule;
    }
    // An empty /Lang is still reported by the tag rule when the catalog has a /Lang.
    EXPECT_EQ(failure(with, "PDFUA1-LANGUAGE-TAG-001", PdfUa1),
              "page 1 marked-content property list /Lang is not an RFC 1766 language identifier");
}

TEST(MarkedContentRules, LevelAReadsTheMarkedContentLanguageTags) {
    struct Case {
        const char* lang;
        ValidationProfile profile;
        bool reported;
    };
    // From the table: "en-1" is reported only under PDF/A-1a, "1en" under all three level-A
    // profiles, "en-US" not under PDF/A-1a, an empty value not under PDF/A-2a, and PDF/A-1b never
    // reports the rule.
    const std::vector<Case> cases = {
        {"en-1", PdfA1a, true}, {"en-1", PdfA2a, false}, {"en-1", PdfA3a, false},
        {"1en", PdfA1a, true},  {"1en", PdfA2a, true},   {"1en", PdfA3a, true},
        {"en-US", PdfA1a, false}, {"", PdfA2a, false},   {"1en", PdfA1b, false},
    };
    for (const Case& c : cases) {
        const std::string file = tagged_file(std::string("/P <</MCID 0 /Lang (") + c.lang + ")>> BDC EMC");
        const std::string expected =
            c.reported ? "page 1 marked-content property list /Lang is not an RFC 1766 language identifier" : "absent";
        EXPECT_EQ(failure(file, "PDFA1A-LANG-001", c.profile), expected) << c.lang << " " << static_cast<int>(c.profile);
    }
}

}  // namespace
}  // namespace vornel::validation
