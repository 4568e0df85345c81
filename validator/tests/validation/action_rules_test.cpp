// Whole validations of built files with actions: the action rules under
// PDF/A-1b and PDF/A-2b, the file specifications reached from actions, and
// the PDF/UA-1 outline language rule.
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

// A one-page file: catalog 1 (with `catalog_entries`), page tree 2, page 3
// (with `page_entries`) listing the annotations 10 on, an empty content
// stream 4, an interactive form 5 whose one field is object 6, and the
// further objects given from 30 on.
std::string file_with(const std::string& catalog_entries, const std::string& page_entries,
                      const std::vector<std::string>& annotations, const std::string& field,
                      const std::vector<std::string>& more = {}) {
    test::PdfBuilder builder;
    // Every file gets /AcroForm 5 0 R, so the form and its one field 6 are always present;
    // `catalog_entries` is spliced inside the catalog dictionary.
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R " + catalog_entries + " >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    // Annotation i becomes object 10 + i and takes position i in /Annots, so vector order is the
    // page's annotation order. These numbers stay clear of the objects from 30 on only while there
    // are at most 20 annotations.
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        builder.set(static_cast<std::uint32_t>(10 + i), annotations[i]);
        annots += std::to_string(10 + i) + " 0 R ";
    }
    // With no annotations the page still gets an empty "/Annots [] "; `page_entries` goes after
    // it, inside the page dictionary.
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> /Annots [" +
                       annots + "] " + page_entries + " >>");
    builder.set_stream(4, "", "");
    // The form lists only object 6, so "AcroForm field 0" in the expected messages means `field`.
    builder.set(5, "<< /Fields [6 0 R] >>");
    builder.set(6, field);
    for (std::size_t i = 0; i < more.size(); ++i) {
        // An entry beginning "stream " becomes a stream object: the 7 characters of the prefix are
        // dropped and the rest is its dictionary. For example, "stream /Type /EmbeddedFile" at
        // index 3 gives object 33 with that dictionary and the one-byte data "x".
        if (more[i].starts_with("stream ")) {
            builder.set_stream(static_cast<std::uint32_t>(30 + i), more[i].substr(7), "x");
        } else {
            builder.set(static_cast<std::uint32_t>(30 + i), more[i]);
        }
    }
    // Both halves of /ID are the same 16 bytes, so each built file carries a file identifier.
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// The message of the failure of `rule` (written for the profile), or
// "absent"; several failures of the rule are joined with " | ".
std::string failure(const std::string& file, std::string_view rule, ValidationProfile profile) {
    // Several failures of one rule come back as one string joined by " | "; a rule that does not
    // fire gives "absent".
    return test::joined_messages(file, rule, profile, " | ");
}

struct Case {
    const char* rule;
    ValidationProfile profile;
    std::string message;
};

void expect_cases(const std::string& file, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The trace names the rule as written for the profile, so a failing row shows which
        // identifier and profile it was.
        SCOPED_TRACE(test::written_for(c.rule, c.profile));
        EXPECT_EQ(failure(file, c.rule, c.profile), c.message);
    }
}

TEST(ActionRules, ActionRulesPerPart) {
    // Catalog /AA /WC points at object 30 (/S /Launch) and the page's /AA /O at object 31 (/S
    // /JavaScript). /OpenAction is a named Print action whose /Next is /S /GoToE. Under PDF/A-1b
    // the table expects /Next to be reported, but not under PDF/A-2b.
    const std::string file = file_with(
        "/AA << /WC 30 0 R >> /OpenAction << /S /Named /N /Print /Next << /S /GoToE >> >>", "/AA << /O 31 0 R >>",
        {
            "<< /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 0 0] /A << /S /URI /URI (a) >> >>",
            "<< /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 0 0] /AA << /E 31 0 R >> >>",
        },
        "<< /T (f) /AA << /K << /S /GoTo /D [3 0 R /Fit] >> >> >>", {"<< /S /Launch >>", "<< /S /JavaScript >>"});
    const std::string widget_a = "annotation 0 on page 1 is a Widget containing /A";
    const std::string widget_aa = "annotation 1 on page 1 is a Widget containing /AA";
    // The same file is checked under both profiles. Under PDF/A-2b both widgets fall under the
    // widget-action rule, and the widget additional-actions rule gives "absent".
    expect_cases(
        file,
        {
            {"PDFA1B-WIDGET-ACTION-001", PdfA1b, widget_a},
            {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", PdfA1b, widget_aa},
            {"PDFA1B-WIDGET-ACTION-001", PdfA2b,
             "annotation 0 on page 1 is a Widget containing /A; annotation 1 on page 1 is a Widget containing /AA"},
            {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", PdfA2b, "absent"},
            {"PDFA1B-ACTION-TYPE-001", PdfA1b,
             "catalog /OpenAction /Next has a missing or forbidden /S; catalog /AA /WC has a missing or forbidden /S; "
             "page 1 /AA /O has a missing or forbidden /S"},
            {"PDFA1B-ACTION-TYPE-001", PdfA2b,
             "catalog /AA /WC has a missing or forbidden /S; page 1 /AA /O has a missing or forbidden /S"},
            {"PDFA1B-NAMED-ACTION-001", PdfA1b, "catalog /OpenAction has a missing or forbidden named action /N"},
            {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", PdfA1b, "AcroForm field 0 contains /AA"},
            {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", PdfA1b, "document catalog contains /AA"},
            {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", PdfA2b, "document catalog contains /AA"},
            {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", PdfA1b, "absent"},
            {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", PdfA2b, "page 1 contains /AA"},
        });
}

TEST(ActionRules, FileSpecificationsOfActions) {
    // Object 30 is a GoToR action whose /F is specification 32. Object 31, named in the
    // EmbeddedFiles tree, has both /F and /UF. Object 32 has only /F. Both specifications embed
    // stream 33.
    const std::string file =
        file_with("/OpenAction 30 0 R /Names << /EmbeddedFiles << /Names [(a) 31 0 R] >> >>", "", {},
                  "<< /T (f) >>",
                  {"<< /S /GoToR /F 32 0 R /D [0 /Fit] >>",
                   "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 33 0 R >> >>",
                   "<< /Type /Filespec /F (b.pdf) /EF << /F 33 0 R >> >>", "stream /Type /EmbeddedFile"});
    // The /EF finding is expected only under PDF/A-1b, and the /F-and-/UF rule only under
    // PDF/A-2b, where it fails twice.
    expect_cases(file, {
                           {"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", PdfA1b,
                            "file specification in the EmbeddedFiles name tree contains an EF entry; "
                            "catalog /OpenAction /F contains an EF entry"},
                           {"PDFA1B-FILE-SPEC-F-AND-UF-001", PdfA1b, "absent"},
                           {"PDFA1B-FILE-SPEC-F-AND-UF-001", PdfA2b,
                            "embedded-file specification is missing /F or /UF | "
                            "catalog /OpenAction /F embedded-file specification is missing /F or /UF"},
                       });
}

TEST(ActionRules, OutlineLanguageWithoutCatalogLang) {
    // Objects 30, 31 and 32 are the outline root, its /First item and that item's /Next sibling;
    // neither item carries a language.
    const std::vector<std::string> outline = {"<< /First 31 0 R >>", "<< /Title (a) /Next 32 0 R >>",
                                              "<< /Title (b) >>"};
    const std::string without = file_with("/Outlines 30 0 R", "", {}, "<< /T (f) >>", outline);
    // The two files differ only in the catalog /Lang, so any change in the outcome comes from that
    // entry alone.
    const std::string with = file_with("/Outlines 30 0 R /Lang (en)", "", {}, "<< /T (f) >>", outline);
    // Each item is prefixed with its object number ("31 0:", "32 0:") and both sit in one failure
    // joined by "; ".
    EXPECT_EQ(failure(without, "PDFUA1-OUTLINE-LANGUAGE-001", PdfUa1),
              "31 0: outline item is an outline entry; 32 0: outline item sibling is an outline entry");
    EXPECT_EQ(failure(with, "PDFUA1-OUTLINE-LANGUAGE-001", PdfUa1), "absent");
}

}  // namespace
}  // namespace vornel::validation
