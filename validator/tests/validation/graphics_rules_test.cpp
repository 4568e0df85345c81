// Whole validations of built files whose graphics state breaks the rules on
// transfer functions, halftones, soft masks, blend modes, alpha,
// transparency groups and rendering intents, under PDF/A-1, -2 and -3.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// Written with the PDF/A-1b prefix and rewritten per profile by graphics_lines, so one list serves
// every part. Rules that appear in no expected list, such as image interpolation and OPI, are
// still collected, so any line they produce makes a comparison fail.
constexpr std::array<std::string_view, 16> kGraphicsRules = {
    "PDFA1B-EXTGSTATE-TR-001",           "PDFA1B-EXTGSTATE-TR2-001",           "PDFA1B-RENDERING-INTENT-001",
    "PDFA1B-EXTGSTATE-SMASK-001",        "PDFA1B-XOBJECT-SMASK-001",           "PDFA1B-TRANSPARENCY-GROUP-001",
    "PDFA1B-EXTGSTATE-BLEND-MODE-001",   "PDFA1B-EXTGSTATE-STROKE-ALPHA-001",  "PDFA1B-EXTGSTATE-FILL-ALPHA-001",
    "PDFA1B-TRANSPARENCY-GROUP-CS-001",  "PDFA1B-EXTGSTATE-HTP-001",           "PDFA1B-HALFTONE-TYPE-001",
    "PDFA1B-HALFTONE-NAME-001",          "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", "PDFA1B-IMAGE-INTERPOLATE-001",
    "PDFA1B-XOBJECT-OPI-001"};

// The failures of the graphics rules, in report order, as lines.
std::vector<std::string> graphics_lines(const std::string& file, ValidationProfile profile) {
    // Gathers the ids as written for `profile` into a set, then keeps the failures of those rules
    // in report order, each turned by test::line into the pipe-separated form of the expected
    // lines.
    const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, SafetyLimits{});
    std::set<std::string> wanted;
    for (std::string_view id : kGraphicsRules) wanted.insert(test::written_for(id, profile));
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (wanted.contains(f.rule_id)) out.push_back(test::line(f));
    return out;
}

// Catalog 1 (with a PDF/A output intent whose profile is 5 when
// `output_intent`), page tree 2, page 3 with `page_entries` and
// `resources`, its content 4; `extra` objects follow from 6.
std::string graphics_page(const std::string& content, const std::string& resources, const std::string& page_entries,
                          const std::vector<std::string>& extra, bool output_intent) {
    // ICC stream 5 is added whether or not the output intent refers to it, so `extra` always
    // starts at object 6 and the expected lines can name 6 0, 7 0 and 8 0.
    test::PdfBuilder builder;
    builder.add(output_intent ? "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"
                                " /OutputConditionIdentifier (x) /DestOutputProfile 5 0 R >>] >>"
                              : "<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " + resources + " " +
                page_entries + " >>");
    builder.add_stream("", content);
    // An RGB profile of the monitor class ("mntr", "RGB "), matching the /N 3 components of the
    // stream.
    builder.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
    for (const std::string& body : extra) builder.add(body);
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    return builder.build();
}

// The lines of the later parts, written for PDF/A-2b.
const std::vector<std::string> kParts2And3Lines = {
    "PDFA2B-EXTGSTATE-BLEND-MODE-001 | used ExtGState dictionary has unsupported blend mode /Foo | - | Conformance",
    "PDFA2B-EXTGSTATE-HTP-001 | a used ExtGState dictionary contains /HTP | - | Conformance",
    "PDFA2B-EXTGSTATE-TR-001 | 6 0: used ExtGState dictionary contains /TR | 6 0 | Conformance",
    "PDFA2B-EXTGSTATE-TR2-001 | 6 0: used ExtGState dictionary has /TR2 other than /Default | 6 0 | Conformance",
    "PDFA2B-HALFTONE-NAME-001 | 6 0: a halftone dictionary contains /HalftoneName; "
    "7 0: a halftone dictionary contains /HalftoneName | - | Conformance",
    "PDFA2B-HALFTONE-TRANSFER-FUNCTION-001 | 6 0: a /Cyan halftone has an invalid /TransferFunction entry; "
    "6 0: a /Spot halftone has an invalid /TransferFunction entry | - | Conformance",
    "PDFA2B-HALFTONE-TYPE-001 | 8 0: a halftone dictionary has /HalftoneType 2 instead of 1 or 5 | 8 0 | Conformance",
    "PDFA2B-RENDERING-INTENT-001 | content in page 1 uses rendering intent /Custom; "
    "6 0: used ExtGState uses rendering intent /Foo | - | Conformance",
};
// Expected from parts 2 and 3 only for a page that uses transparency with no group /CS and no
// PDF/A output intent in the catalog.
const std::string kGroupColourSpaceLine =
    "PDFA2B-TRANSPARENCY-GROUP-CS-001 | 3 0: page contains transparency without a /Group /CS blending colour space "
    "| 3 0 | Conformance";

// The lines written for `profile` instead of PDF/A-2b, inserted in report
// order.
std::vector<std::string> written_for(std::vector<std::string> lines, ValidationProfile profile) {
    // Replaces the six-character prefix PDFA2B with PDFA1B so test::written_for can rewrite each
    // whole line for `profile`, then sorts to match the sorted actual lines.
    for (std::string& line : lines) line = test::written_for("PDFA1B" + line.substr(6), profile);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Both sides are sorted before comparing, so the tests check which lines appear and their text,
// not their order.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(GraphicsRules, EachGraphicsStateRuleUnderEachPart) {
    // ExtGState 6 breaks most rules and selects halftone 7, whose /Cyan and
    // /Spot components break the transfer-function rule; halftone 8 is found
    // only by the pass over every object; the direct /G2 has /HTP and an
    // unknown blend mode, and /G3 breaks nothing. The page has a
    // transparency group without a blending colour space.
    const std::string resources =
        "<< /ExtGState << /G1 6 0 R /G2 << /BM /Foo /HTP [1 2] /ca 1 >> "
        "/G3 << /TR2 /Default /SMask /None /BM /Normal /CA 1.0 >> >> >>";
    // Object 6 is /G1, 7 the type 5 halftone it selects through /HT, 8 a type 2 halftone no
    // ExtGState names, and 9 the soft mask named by /SMask.
    const std::vector<std::string> extra = {
        "<< /Type /ExtGState /TR /Identity /TR2 /Identity /SMask 9 0 R /BM /Multiply /CA 0.5 /ca 0.25 /RI /Foo "
        "/HT 7 0 R >>",
        "<< /Type /Halftone /HalftoneType 5 /HalftoneName (x) /Default << /HalftoneType 1 /TransferFunction /Identity >> "
        "/Cyan << /HalftoneType 1 /TransferFunction /Identity >> /Spot << /HalftoneType 6 >> >>",
        "<< /Type /Halftone /HalftoneType 2 >>",
        "<< /S /Luminosity >>",
    };
    // Part 1 reports /Multiply, the non-/None /SMask, both alphas and the group itself, but no
    // halftone or /HTP rule; parts 2 and 3 report none of those and add the halftone, /HTP and,
    // without an intent, group colour-space lines.
    const std::vector<std::string> part_1 = {
        "PDFA1B-EXTGSTATE-TR-001 | 6 0: used ExtGState dictionary contains /TR | 6 0 | Conformance",
        "PDFA1B-EXTGSTATE-TR2-001 | 6 0: used ExtGState dictionary has /TR2 other than /Default | 6 0 | Conformance",
        "PDFA1B-RENDERING-INTENT-001 | content in page 1 uses rendering intent /Custom; "
        "6 0: used ExtGState uses rendering intent /Foo | - | Conformance",
        "PDFA1B-EXTGSTATE-SMASK-001 | 6 0: used ExtGState dictionary has /SMask other than /None | 6 0 | Conformance",
        "PDFA1B-TRANSPARENCY-GROUP-001 | 3 0: page contains a transparency group | 3 0 | Conformance",
        "PDFA1B-EXTGSTATE-BLEND-MODE-001 | 6 0: used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed "
        "set; used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set | - | Conformance",
        "PDFA1B-EXTGSTATE-STROKE-ALPHA-001 | 6 0: used ExtGState dictionary has stroke alpha 0.5 instead of 1 | 6 0 "
        "| Conformance",
        "PDFA1B-EXTGSTATE-FILL-ALPHA-001 | 6 0: used ExtGState dictionary has fill alpha 0.25 instead of 1 | 6 0 "
        "| Conformance",
    };
    // Without an output intent the page's transparency also needs a group /CS; with one, that line
    // is not expected.
    std::vector<std::string> without_intent = kParts2And3Lines;
    without_intent.push_back(kGroupColourSpaceLine);
    for (bool intent : {false, true}) {
        SCOPED_TRACE(intent ? "with a PDF/A output intent" : "without an output intent");
        const std::string file = graphics_page("/G1 gs /G2 gs /G3 gs /Custom ri 0 0 1 1 re f", resources,
                                               "/Group << /S /Transparency >>", extra, intent);
        EXPECT_EQ(sorted(graphics_lines(file, PdfA1b)), sorted(part_1));
        for (ValidationProfile p : {PdfA2b, PdfA3b})
            EXPECT_EQ(sorted(graphics_lines(file, p)), written_for(intent ? kParts2And3Lines : without_intent, p));
        // PDF/UA-1 reports none of the graphics rules, so the list is empty with or without the
        // intent.
        EXPECT_EQ(graphics_lines(file, PdfUa1), std::vector<std::string>{});
    }
}

TEST(GraphicsRules, TransparencyOfThePageAndItsGroup) {
    struct Case {
        const char* name;
        std::string content;
        std::string page_entries;
        std::vector<std::string> part_1;
        std::vector<std::string> part_2;
    };
    const std::string group_line = "PDFA1B-TRANSPARENCY-GROUP-001 | 3 0: page contains a transparency group | 3 0 | Conformance";
    const std::string alpha_line =
        "PDFA1B-EXTGSTATE-FILL-ALPHA-001 | used ExtGState dictionary has fill alpha 0.5 instead of 1 | - | Conformance";
    // /A sets fill alpha 0.5 and /B fill alpha 1. Part 1 reports any transparency group and the
    // alpha; part 2 reports the missing /CS whenever the alpha or a group lacking /CS is present,
    // and nothing once /CS is given or no transparency is used.
    const std::vector<Case> cases = {
        {"alpha, group without /CS", "/A gs", "/Group << /S /Transparency >>", {group_line, alpha_line},
         {kGroupColourSpaceLine}},
        {"alpha, group with /CS", "/A gs", "/Group << /S /Transparency /CS /DeviceRGB >>", {group_line, alpha_line}, {}},
        {"alpha, no group", "/A gs", "", {alpha_line}, {kGroupColourSpaceLine}},
        {"only the group, without /CS", "", "/Group << /S /Transparency >>", {group_line}, {kGroupColourSpaceLine}},
        {"only the group, with /CS", "", "/Group << /S /Transparency /CS /DeviceRGB >>", {group_line}, {}},
        {"no transparency", "/B gs", "", {}, {}},
    };
    for (const Case& c : cases) {
        const std::string file =
            graphics_page(c.content, "<< /ExtGState << /A << /ca 0.5 >> /B << /ca 1 >> >> >>", c.page_entries, {}, false);
        EXPECT_EQ(sorted(graphics_lines(file, PdfA1b)), sorted(c.part_1)) << c.name;
        EXPECT_EQ(sorted(graphics_lines(file, PdfA2b)), sorted(c.part_2)) << c.name;
    }
}

}  // namespace
}  // namespace vornel::validation
