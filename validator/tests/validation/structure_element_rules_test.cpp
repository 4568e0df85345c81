// Whole validations of built files for the structure-element rules of
// PDF/UA-1 (placement, captions, alternative texts, Note IDs, headings and
// the languages of alternative texts), and for the page-boundary,
// presentation-step, optional-content and structure-type name rules of
// PDF/A-2b. Each case looks only at the rules it is about.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::failures_among;
using test::one_page_document;
using test::sorted;

// One tree breaking each structure-element rule once (or twice, where a rule
// reports a pair): root 4, a Document element 5 and its parts.
const std::map<std::uint32_t, std::string> kTree = {
    {4, "<< /Type /StructTreeRoot /K [5 0 R] >>"},
    {5, "<< /S /Document /P 4 0 R /K [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 22 0 R] >>"},
    {7, "<< /S /TOCI >>"},
    {8, "<< /S /TR /P 5 0 R >>"},
    {9, "<< /S /TOC /P 5 0 R /K [<< /S /TOCI /P 9 0 R >> 17 0 R << /S /Caption /P 9 0 R >>] >>"},
    {10, "<< /S /L /P 5 0 R /K [<< /S /LI /P 10 0 R >> << /S /Caption /P 10 0 R >>] >>"},
    {11, "<< /S /Figure /P 5 0 R >>"},
    {12, "<< /S /Formula /P 5 0 R /Alt () >>"},
    {13, "<< /S /Note /P 5 0 R >>"},
    {14, "<< /S /Note /P 5 0 R /ID (n) >>"},
    {15, "<< /S /Note /P 5 0 R /ID (n) >>"},
    {16, "<< /S /Div /P 5 0 R /K [18 0 R 19 0 R 20 0 R 21 0 R] >>"},
    {17, "<< /S /P /P 9 0 R >>"},
    {18, "<< /S /H1 /P 16 0 R >>"},
    {19, "<< /S /H3 /P 16 0 R >>"},
    {20, "<< /S /H /P 16 0 R >>"},
    {21, "<< /S /H /P 16 0 R >>"},
    {22, "<< /S /Span /P 5 0 R /ActualText (x) /E (y) >>"},
};

// Runs one file built from kTree three times and compares only the findings of the rules below.
// Each expected list goes through sorted, so the comparison does not depend on the order in which
// the passes report.
TEST(StructureElementRules, PdfUa1ReportsTheStructureAndLanguageRules) {
    // The sixteen rule identifiers that are compared. Any other finding the one-page file produces
    // is dropped before comparing, so the case stays about these rules alone.
    const std::set<std::string> rules = {
        "PDFUA1-STRUCT-ELEMENT-PARENT-001",   "PDFUA1-TOCI-PARENT-001",          "PDFUA1-TR-PARENT-001",
        "PDFUA1-TOC-KIDS-001",                "PDFUA1-TOC-CAPTION-001",          "PDFUA1-L-CAPTION-001",
        "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", "PDFUA1-NOTE-ID-001",
        "PDFUA1-NOTE-ID-UNIQUE-001",          "PDFUA1-HEADING-NESTING-001",      "PDFUA1-HEADING-CHILD-COUNT-001",
        "PDFUA1-HEADING-STRUCTURE-001",       "PDFUA1-ACTUAL-TEXT-LANGUAGE-001", "PDFUA1-ALT-TEXT-LANGUAGE-001",
        "PDFUA1-E-TEXT-LANGUAGE-001"};
    // Lines take the form "rule | object: message | object | category". Each element in kTree
    // breaks one rule. 7 has no /P and is a TOCI under a Document, not a TOC. 17 is a P inside TOC
    // 9. The Caption is 9's third child and 10's second. 19 is an H3 after an H1 with no H2
    // between them. Div 16 holds two H kids next to H1 and H3. A rule that reports a pair (Notes
    // 14 and 15 share ID (n)) gives one line naming both, with "-" as its object.
    const std::vector<std::string> structure = {
        "PDFUA1-STRUCT-ELEMENT-PARENT-001 | 7 0: a structure element dictionary does not contain the /P parent "
        "entry | 7 0 | Conformance",
        "PDFUA1-TOCI-PARENT-001 | 7 0: a TOCI structure element is not contained in a TOC structure element | 7 0 | "
        "Conformance",
        "PDFUA1-TR-PARENT-001 | 8 0: a TR structure element is not contained in a Table, THead, TBody, or TFoot "
        "structure element | 8 0 | Conformance",
        "PDFUA1-TOC-KIDS-001 | 17 0: a TOC structure element contains a child other than TOC, TOCI, or Caption | "
        "17 0 | Conformance",
        "PDFUA1-TOC-CAPTION-001 | 9 0: a TOC structure element contains a Caption child after its first child | 9 0 "
        "| Conformance",
        "PDFUA1-L-CAPTION-001 | 10 0: an L structure element contains a Caption child after its first child | 10 0 "
        "| Conformance",
        "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001 | 11 0: a Figure structure element has neither a non-empty /Alt nor an "
        "/ActualText string | 11 0 | Conformance",
        "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001 | 12 0: a Formula structure element has neither a non-empty /Alt nor "
        "an /ActualText string | 12 0 | Conformance",
        "PDFUA1-NOTE-ID-001 | 13 0: a Note structure element does not contain a non-empty /ID string | 13 0 | "
        "Conformance",
        "PDFUA1-NOTE-ID-UNIQUE-001 | 14 0: a Note structure element has an ID shared with another Note; 15 0: a "
        "Note structure element has an ID shared with another Note | - | Conformance",
        "PDFUA1-HEADING-NESTING-001 | 19 0: heading level H3 skips an intervening heading level | 19 0 | "
        "Conformance",
        "PDFUA1-HEADING-CHILD-COUNT-001 | 16 0: a structure element contains more than one H child | 16 0 | "
        "Conformance",
        "PDFUA1-HEADING-STRUCTURE-001 | 20 0: an H structure element is present together with H1-H6 structure "
        "elements; 21 0: an H structure element is present together with H1-H6 structure elements | - | "
        "Conformance",
    };
    // These findings appear only while no /Lang can be found. 22 carries /ActualText and /E. 12
    // carries /Alt (), which gets a language finding even though the Formula rule treats that
    // empty string as no alternative text. Figure 11 has no /Alt, so it gets no language finding.
    std::vector<std::string> with_languages = structure;
    with_languages.insert(
        with_languages.end(),
        {"PDFUA1-ACTUAL-TEXT-LANGUAGE-001 | 22 0: a structure element /ActualText string has no local, inherited, "
         "or catalog /Lang | 22 0 | Conformance",
         "PDFUA1-ALT-TEXT-LANGUAGE-001 | 12 0: a structure element /Alt string has no local, inherited, or catalog "
         "/Lang | 12 0 | Conformance",
         "PDFUA1-E-TEXT-LANGUAGE-001 | 22 0: a structure element /E string has no local, inherited, or catalog /Lang "
         "| 22 0 | Conformance"});
    // Marks the content and points at structure root 4. There is no /Lang here, so the first run
    // also reports the three language rules.
    const std::string catalog = "/MarkInfo << /Marked true >> /StructTreeRoot 4 0 R";
    // The first run expects both the structure findings and the language findings.
    EXPECT_EQ(failures_among(one_page_document(catalog, kTree), PdfUa1, rules), sorted(with_languages));
    // A catalog /Lang gives every text a language.
    EXPECT_EQ(failures_among(one_page_document(catalog + " /Lang (en)", kTree), PdfUa1, rules), sorted(structure));
    // None of these rules belongs to PDF/A-2b.
    EXPECT_EQ(failures_among(one_page_document(catalog, kTree), PdfA2b, rules), std::vector<std::string>{});
}

// Page, optional-content and structure-name findings under PDF/A-2b. The page entries come in
// through the third argument of one_page_document, and the expected lines show them on page object
// 3.
TEST(StructureElementRules, PdfA2bReportsPagesOptionalContentAndStructureTypeNames) {
    // Seven PDF/A-2b rule identifiers. Only failures with these identifiers are compared, as in
    // the PDF/UA-1 case.
    const std::set<std::string> rules = {
        "PDFA2B-PAGE-BOUNDARY-001",          "PDFA2B-PRES-STEPS-001",
        "PDFA2B-OPTIONAL-CONTENT-NAME-001",  "PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
        "PDFA2B-OPTIONAL-CONTENT-ORDER-001", "PDFA2B-OPTIONAL-CONTENT-AS-001",
        "PDFA2B-UNICODE-NAME-001"};
    // Configuration 0 is /D: it has no /Name, and its /Order lists OCG 5 but not 6. Configurations
    // 1 and 2 come from /Configs and are both named "Layer", so the duplicate is reported on 2.
    // Configuration 2 also contains /AS, and its /AS is reported even though the array is empty.
    // Neither /Configs entry gets an /Order finding: 1 lists both OCGs in reverse order, and 2
    // lists them inside a nested array.
    const std::string catalog =
        "/StructTreeRoot 4 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R] >> "
        "/Configs [ << /Name (Layer) /Order [6 0 R 5 0 R] >> << /Name (Layer) /AS [] /Order [[5 0 R 6 0 R]] >> ] >>";
    // Object 7's /S name is written with #-escaped bytes. The expected line reports these bytes as
    // not valid UTF-8.
    const std::map<std::uint32_t, std::string> objects = {
        {4, "<< /Type /StructTreeRoot /K [7 0 R] >>"},
        {5, "<< /Type /OCG /Name (one) >>"},
        {6, "<< /Type /OCG /Name (two) >>"},
        {7, "<< /S /#C3#28 /P 4 0 R >>"},
    };
    // The 2 by 2 /CropBox and the empty /PresSteps dictionary on the page each give one page
    // finding. The other five findings come from the catalog and from object 7.
    EXPECT_EQ(
        failures_among(one_page_document(catalog, objects, "/MediaBox [0 0 612 792] /CropBox [0 0 2 2] /PresSteps << >>"),
                       PdfA2b, rules),
        sorted({
            "PDFA2B-PAGE-BOUNDARY-001 | page 1 has an invalid /CropBox size | 3 0 | Conformance",
            "PDFA2B-PRES-STEPS-001 | page 1 contains /PresSteps | 3 0 | Conformance",
            "PDFA2B-OPTIONAL-CONTENT-NAME-001 | optional-content configuration 0 has no nonempty /Name | - | "
            "Conformance",
            "PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001 | optional-content configuration 2 duplicates /Name \"Layer\" "
            "| - | Conformance",
            "PDFA2B-OPTIONAL-CONTENT-ORDER-001 | optional-content configuration 0 /Order omits an OCG | - | "
            "Conformance",
            "PDFA2B-OPTIONAL-CONTENT-AS-001 | optional-content configuration 2 contains /AS | - | Conformance",
            "PDFA2B-UNICODE-NAME-001 | a structure element /S name is not valid UTF-8 | 7 0 | Conformance",
        }));
    // A valid document of the same shape reports none of them.
    const std::string valid_catalog =
        "/StructTreeRoot 4 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Name (A) /Order [5 0 R 6 0 R] >> >>";
    // The same shape passes. /D is named and its /Order lists both OCGs, there is no /Configs
    // array, and 7 uses the plain name /P.
    EXPECT_EQ(failures_among(one_page_document(valid_catalog, {{4, "<< /Type /StructTreeRoot /K [7 0 R] >>"},
                                                      {5, "<< /Type /OCG /Name (one) >>"},
                                                      {6, "<< /Type /OCG /Name (two) >>"},
                                                      {7, "<< /S /P /P 4 0 R >>"}}),
                             PdfA2b, rules),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace vornel::validation
