// Whole validations of built files whose page content breaks one content
// rule: the failure appears under the profiles that read it, and every limit
// of content execution ends the load with a resource-limit report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// A one-page file: the catalog is 1, the page tree 2, the page 3, its
// content 4; `resources` is written on the page (or, with `inherit`, on the
// page tree); extra objects follow from 5.
std::string page_file(const std::string& content, const std::string& resources = "<< >>", bool inherit = false,
                      const std::vector<std::string>& extra = {}) {
    // Objects are numbered in the order they are added, which is what lets the page tree and the
    // page refer to 2, 3 and 4 before those objects are written.
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    // With `inherit` the resources sit only on the page tree and the page carries none, so any
    // resource the content names can only be found by inheritance.
    builder.add(inherit ? "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources " + resources + " >>"
                        : "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add(inherit ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>"
                        : "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " +
                              resources + " >>");
    // The content stream becomes object 4, with no extra dictionary entries, matching the
    // /Contents 4 0 R on the page.
    builder.add_stream("", content);
    for (const std::string& body : extra) {
        // Any extra beginning with "stream:" becomes an empty stream whose dictionary is /N 4,
        // whatever follows the prefix. The overprint case uses it as object 5, the ICCBased
        // profile its colour space names, with four components for CMYK.
        if (body.starts_with("stream:")) {
            builder.add_stream("/N 4", "");
        } else {
            builder.add(body);
        }
    }
    // Both halves of the /ID array carry the same value.
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// Concatenates `count` copies of `text`: repeat("q ", 3) gives "q q q ".
std::string repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

using test::first_message;

// Each case holds a built file, a rule id, two profiles and the expected first message, and
// check_rule_cases judges every case with first_message.
TEST(ContentRules, EachRuleUnderTheProfilesThatReadIt) {
    // Overprint needs three pieces together: an ICCBased colour space on object 5, an ExtGState
    // with /op true and /OPM 1, and content that selects both before painting with k and f.
    const std::string overprint_resources =
        "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> /ExtGState << /GS0 << /op true /OPM 1 >> >> >>";
    // The values sit just past each limit. 2147483648 is one above the largest 32-bit signed
    // integer, 32767.5 exceeds 32767 by a half, 40000 bytes exceed 32767, "<414>" has three
    // digits, and 29 unmatched q operators reach depth 29.
    const std::vector<test::RuleCase> cases = {
        {page_file("0 g foo 0 0 m bar"), "PDFA1B-CONTENT-OPERATOR-001", PdfA1b, PdfUa1,
         "content uses operators not defined by PDF 1.4: bar: page 1; foo: page 1"},
        {page_file("BI /W 1 /F /LZW ID x EI"), "PDFA1B-INLINE-IMAGE-LZW-001", PdfA2b, PdfUa1,
         "page 1/inline image declares the forbidden LZW inline-image filter"},
        {page_file("BI /W 1 /F /JPX ID x EI"), "PDFA1B-INLINE-IMAGE-FILTER-001", PdfA3b, PdfA1b,
         "page 1/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit"},
        {page_file("BI /W 1 /I true ID x EI"), "PDFA1B-IMAGE-INTERPOLATE-001", PdfA1b, PdfUa1,
         "page 1/inline image sets the forbidden true inline-image interpolation flag"},
        {page_file("<414> Tj"), "PDFA1B-HEX-STRING-LENGTH-001", PdfA1b, PdfUa1,
         "a hexadecimal string contains an odd number of non-whitespace characters"},
        {page_file("<4X> Tj"), "PDFA1B-HEX-STRING-CHARACTERS-001", PdfA2b, PdfUa1,
         "a hexadecimal string contains a non-hexadecimal character"},
        {page_file("2147483648 w"), "PDFA1B-INTEGER-RANGE-001", PdfA1b, PdfUa1,
         "4 0: page 1/w contains integer value 2147483648 outside the PDF/A range"},
        {page_file("32767.5 w"), "PDFA1B-REAL-RANGE-001", PdfA1b, PdfA2b,
         "4 0: page 1/w contains real value 32767.5 outside the PDF/A-1 range"},
        {page_file("(" + std::string(40000, 'a') + ") Tj"), "PDFA1B-STRING-LENGTH-001", PdfA2b, PdfA1b,
         "4 0: page 1 contains a literal string longer than 32767 bytes; "
         "4 0: page 1/Tj contains a string of 40000 bytes"},
        {page_file("/CS0 cs /GS0 gs 0 0 0 1 k f", overprint_resources, false, {"stream:"}),
         "PDFA1B-ICCBased-CMYK-OVERPRINT-001", PdfA2b, PdfA1b,
         "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"},
        {page_file("/GS0 gs", "<< /ExtGState << /GS0 << /LW 1 >> >> >>", true), "PDFA1B-CONTENT-RESOURCES-001",
         PdfA3b, PdfA1b, "4 0: page 1 refers to resources inherited from its page: /GS0"},
        {page_file(repeat("q ", 29)),
         "PDFA1B-GRAPHICS-STATE-NESTING-001", PdfA1b, PdfUa1, "page 1 reaches graphics-state nesting depth 29"},
    };
    test::check_rule_cases(cases, first_message);
}

// The content has balanced q/Q, a rectangle fill and a text block whose font is defined in the
// page's own resources, so no operator, nesting, inheritance or string-length rule should fire
// under PDF/A-2b.
TEST(ContentRules, ValidContentReportsNoContentRule) {
    std::string file = page_file("q 0 0 1 rg 0 0 10 10 re f Q BT /F1 12 Tf (abc) Tj ET",
                                 "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    for (const char* rule : {"PDFA1B-CONTENT-OPERATOR-001", "PDFA1B-GRAPHICS-STATE-NESTING-001",
                             "PDFA1B-CONTENT-RESOURCES-001", "PDFA1B-STRING-LENGTH-001"}) {
        // first_message is expected to answer "absent" for a rule the report does not carry; the
        // rule is streamed so that a failure shows which one it was.
        EXPECT_EQ(first_message(file, rule, PdfA2b), "absent") << rule;
    }
}

TEST(ContentRules, EveryLimitOfContentExecutionEndsTheLoad) {
    // Validates under PdfA1b with the given limits and returns the only failure line. When there
    // is not exactly one failure it returns a count such as "3 failures", so any extra report
    // makes the comparison fail.
    auto limit_report = [](const std::string& file, const SafetyLimits& limits) {
        ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), PdfA1b, limits);
        std::vector<std::string> lines = test::lines(report.failures);
        return lines.size() == 1 ? lines[0] : fmt::format("{} failures", lines.size());
    };
    // 101 spaces of content are one byte over the per-stream limit of 100.
    SafetyLimits stream_limit;
    stream_limit.max_decoded_stream_size = 100;
    EXPECT_EQ(limit_report(page_file(std::string(101, ' ')), stream_limit),
              "RESOURCE-LIMIT-001 | a content stream exceeds the decoded-size limit of 100 bytes | - | Operational");

    // Only the total is lowered here: 11 bytes of content stay within the default per-stream limit
    // but exceed a total of 10.
    SafetyLimits total_limit;
    total_limit.max_total_content_size = 10;
    EXPECT_EQ(limit_report(page_file(std::string(11, ' ')), total_limit),
              "RESOURCE-LIMIT-001 | content streams exceed the total decoded-size limit of 10 bytes | - | Operational");

    // With default limits, 257 nested q operators pass the depth of 256, and the load stops with
    // the same report used for reference chains.
    EXPECT_EQ(limit_report(page_file(repeat("q ", 257)), SafetyLimits{}),
              "RESOURCE-LIMIT-001 | reference chain exceeds the configured depth of 256 | - | Operational");

    // A /Contents tree that names each level twice runs into the budget.
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    // Objects 4 to 43 are arrays, each naming the next object twice, and object 44 is the
    // three-byte stream "0 g", so the tree reaches it by 2^40 paths. Counting three bytes per
    // visit, the 1000-byte total is passed at visit 334 (1002 bytes), long before the tree could
    // be walked out.
    for (int level = 0; level < 40; ++level) builder.add(fmt::format("[{0} 0 R {0} 0 R]", 5 + level));
    builder.add_stream("", "0 g");
    builder.trailer("/Root 1 0 R");
    SafetyLimits budget;
    budget.max_total_content_size = 1000;
    EXPECT_EQ(limit_report(builder.build(), budget),
              "RESOURCE-LIMIT-001 | content streams exceed the total decoded-size limit of 1000 bytes | - | "
              "Operational");
}

}  // namespace
}  // namespace vornel::validation
