// A page dictionary listed as several pages (one indirect page under several
// parents, a Pages node with a direct page listed several times) gives every
// listing the findings a distinct copy of that dictionary would get: the
// passes that judge a page dictionary once and give the result again to its
// later listings change nothing in the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// Objects shared by both files: 5 a content stream using /F1, 6 an
// annotation without /F or /AP, 7 a font that is not embedded. Node 3 holds
// an invalid /CropBox and the font resources for its kids; node 4 neither.
// Pages inherit along their own /Parent, whatever node lists them.
constexpr const char* kIndirectPage =
    "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Annots [6 0 R] /AA << /O << /S /JavaScript /JS (x) >> >> >>";
constexpr const char* kDirectPageUnderA = "<< /Type /Page /Parent 3 0 R /ArtBox [0 0 1 1] /Contents 5 0 R >>";
constexpr const char* kDirectPageUnderB =
    "<< /Type /Page /Parent 4 0 R /PresSteps 1 0 R /TrimBox [0 0 2 2] /Contents 5 0 R /Group << /S /Transparency "
    ">> >>";

std::string node(const std::string& parent_entries, const std::string& kids) {
    return "<< /Type /Pages " + parent_entries + " /Count 1 /Kids [" + kids + "] >>";
}

// With `shared`, the root lists node 3 twice and the indirect page 8 under
// nodes 2, 3 and 4; node 3's direct page is one dictionary however often node
// 3 is listed. Without, every listing is its own object or dictionary: the
// copies of page 8 are objects 10, 11, ... and the second listing of node 3 is
// object 9. Both files list the same pages in the same order.
std::string file(bool shared) {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const std::string node_a = "/Parent 2 0 R /CropBox [0 0 1 1] /Resources << /Font << /F1 7 0 R >> >>";
    const std::string node_b = "/Parent 2 0 R /CropBox [0 0 100 100]";
    builder.set_stream(5, "", "BT /F1 12 Tf (A) Tj ET");
    builder.set(6, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
    builder.set(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (shared) {
        builder.set(2, node("/MediaBox [0 0 612 792]", "3 0 R 4 0 R 3 0 R 8 0 R"));
        builder.set(3, node(node_a, "8 0 R " + std::string(kDirectPageUnderA) + " 8 0 R"));
        builder.set(4, node(node_b, "8 0 R " + std::string(kDirectPageUnderB) + " " + kDirectPageUnderB));
        builder.set(8, kIndirectPage);
    } else {
        builder.set(2, node("/MediaBox [0 0 612 792]", "3 0 R 4 0 R 9 0 R 15 0 R"));
        builder.set(3, node(node_a, "10 0 R " + std::string(kDirectPageUnderA) + " 11 0 R"));
        builder.set(4, node(node_b, "12 0 R " + std::string(kDirectPageUnderB) + " " + kDirectPageUnderB));
        builder.set(8, "<< /Type /Page /Parent 3 0 R /Comment (never listed) >>");
        builder.set(9, node(node_a, "13 0 R " + std::string(kDirectPageUnderA) + " 14 0 R"));
        for (std::uint32_t copy = 10; copy <= 15; ++copy) builder.set(copy, kIndirectPage);
    }
    builder.trailer("/Root 1 0 R /ID [<00> <00>]");
    return builder.build();
}

// The report's failures as lines, the copies of page 8 named as page 8 and
// the page count left out of any message.
std::vector<std::string> failure_lines(const std::string& bytes, ValidationProfile profile) {
    ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(bytes), profile, SafetyLimits{});
    std::vector<std::string> out;
    for (ValidationFailure failure : report.failures) {
        if (failure.object && failure.object->number >= 10 && failure.object->number <= 15)
            failure.object->number = 8;
        out.push_back(test::line(failure));
    }
    return out;
}

TEST(SharedPageDictionaries, ListingsGiveTheFindingsOfDistinctCopies) {
    const std::string shared = file(true);
    const std::string distinct = file(false);
    for (ValidationProfile profile : {PdfA2b, PdfA1a, PdfUa1}) {
        SCOPED_TRACE(static_cast<int>(profile));
        const std::vector<std::string> expected = failure_lines(distinct, profile);
        EXPECT_EQ(failure_lines(shared, profile), expected);
        // The file reaches the per-page findings this compares.
        if (profile == PdfA2b) {
            const auto has = [&](const std::string& text) {
                return std::any_of(expected.begin(), expected.end(),
                                   [&](const std::string& line) { return line.find(text) != std::string::npos; });
            };
            EXPECT_TRUE(has("page 9 has an invalid /CropBox size"));
            EXPECT_TRUE(has("page 6 has an invalid /TrimBox size"));
            EXPECT_TRUE(has("page 6 contains /PresSteps"));
            EXPECT_TRUE(has("page 8 has an invalid /ArtBox size"));
            EXPECT_TRUE(has("page 10 contains /AA"));
        }
    }
}

}  // namespace
}  // namespace vornel::validation
