// Whole validations of built files with annotations and form fields: the
// annotation and form rules under PDF/A-1b and PDF/A-2b, and the PDF/UA-1
// language rules of annotation contents and field descriptions.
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
// listing the annotations 5 on, an empty content stream 4, an appearance
// stream 100 and an interactive form 101 whose one field is object 102.
std::string annotated_file(const std::vector<std::string>& annotations, const std::string& catalog_entries,
                           const std::string& form_entries, const std::string& field) {
    test::PdfBuilder builder;
    // /AcroForm 101 is fixed in every file, and `catalog_entries` is spliced into the catalog
    // dictionary.
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 101 0 R " + catalog_entries + " >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        // Annotation i becomes object 5 + i and takes position i in /Annots. The numbers stay
        // below the appearance stream 100 only while there are at most 95 annotations.
        builder.set(static_cast<std::uint32_t>(5 + i), annotations[i]);
        annots += std::to_string(5 + i) + " 0 R ";
    }
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> /Annots [" +
                       annots + "] >>");
    builder.set_stream(4, "", "");
    // Stream 100 is an empty form XObject with a /BBox; annotations give it as their normal
    // appearance through /AP << /N 100 0 R >>.
    builder.set_stream(100, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");
    // `form_entries` goes into the AcroForm dictionary, e.g. /NeedAppearances true.
    builder.set(101, "<< /Fields [102 0 R] " + form_entries + " >>");
    builder.set(102, field);
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

using test::first_message;

TEST(AnnotationRules, PdfAAnnotationAndFormRules) {
    // Annotation 0 (object 5) has /F 260, that is Print (4) plus ToggleNoView (256), and has an
    // appearance. Annotation 1 (object 6) has /CA 0.5 and no /AP. Annotation 2 (object 7) is the
    // widget: its /Parent is field 102, whose /Kids lists object 7.
    const std::string file = annotated_file(
        {
            "<< /Type /Annot /Subtype /Text /F 260 /Rect [0 0 10 10] /AP << /N 100 0 R >> >>",
            "<< /Type /Annot /Subtype /Square /F 4 /CA 0.5 /Rect [0 0 10 10] >>",
            "<< /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 10 10] /Parent 102 0 R >>",
        },
        "", "/NeedAppearances true", "<< /T (name) /FT /Tx /Kids [7 0 R] >>");
    struct Case {
        const char* rule;
        ValidationProfile profile;
        std::string message;
    };
    // Each row pairs a rule with a profile. The PDF/A-1b and PDF/A-2b rows show which rules fire
    // under one profile only, e.g. /CA 0.5 only under PDF/A-1b and the flags only under PDF/A-2b.
    const std::vector<Case> cases = {
        {"PDFA1B-ANNOTATION-FLAGS-001", PdfA1b, "absent"},
        {"PDFA1B-ANNOTATION-FLAGS-001", PdfA2b, "annotation 0 on page 1 has invalid PDF/A-2/3 annotation flags"},
        {"PDFA1B-ANNOTATION-OPACITY-001", PdfA1b, "annotation 1 on page 1 has /CA other than 1"},
        {"PDFA1B-ANNOTATION-OPACITY-001", PdfA2b, "absent"},
        {"PDFA1B-ANNOTATION-AP-REQUIRED-001", PdfA1b, "absent"},
        {"PDFA1B-ANNOTATION-AP-REQUIRED-001", PdfA2b,
         "annotation 1 on page 1 has no required /AP appearance dictionary; "
         "annotation 2 on page 1 has no required /AP appearance dictionary"},
        {"PDFA1B-ANNOTATION-SUBTYPE-001", PdfA1b, "absent"},
        {"PDFA1B-WIDGET-APPEARANCE-001", PdfA1b, "Widget annotation 2 on page 1 has no appearance dictionary"},
        {"PDFA1B-WIDGET-APPEARANCE-001", PdfA2b, "Widget annotation 2 on page 1 has no appearance dictionary"},
        {"PDFA1B-ACROFORM-NEED-APPEARANCES-001", PdfA1b,
         "the catalog AcroForm has /NeedAppearances true or a non-boolean value"},
        {"PDFA1B-ACROFORM-NEED-APPEARANCES-001", PdfA2b,
         "the catalog AcroForm has /NeedAppearances true or a non-boolean value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::written_for(c.rule, c.profile));
        // Only the first failure's message is compared; the AP-required row still names two
        // annotations because that one failure joins them with "; ".
        EXPECT_EQ(first_message(file, c.rule, c.profile), c.message);
    }
}

TEST(AnnotationRules, PdfUaLanguageOfContentsAndDescriptions) {
    const std::vector<std::string> annotations = {
        "<< /Type /Annot /Subtype /Text /F 4 /Rect [0 0 10 10] /Contents (note) /AP << /N 100 0 R >> >>"};
    const std::string field = "<< /T (name) /TU (Your name) >>";
    const std::string without = annotated_file(annotations, "", "", field);
    const std::string with = annotated_file(annotations, "/Lang (en)", "", field);
    // The message is prefixed with the annotation's object number, 5 0, the first number
    // annotated_file gives.
    EXPECT_EQ(first_message(without, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", PdfUa1),
              "5 0: annotation 0 on page 1 has /Contents without a tagged-structure or catalog /Lang");
    // The field's /TU is reported under object 102 0, the one field of form 101.
    EXPECT_EQ(first_message(without, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001", PdfUa1),
              "102 0: AcroForm field 0 has /TU without a catalog /Lang");
    // Adding the catalog /Lang (en) alone makes both rules report "absent".
    EXPECT_EQ(first_message(with, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", PdfUa1), "absent");
    EXPECT_EQ(first_message(with, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001", PdfUa1), "absent");
}

}  // namespace
}  // namespace vornel::validation
