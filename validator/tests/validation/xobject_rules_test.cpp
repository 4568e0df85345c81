// The XObject rules over the findings of the XObject and graphics-state
// inspectors on XObjects recorded as used: each rule under the parts that
// read it, the form /OPI rule of PDF/A-1 reported apart from the image one
// and merged into the PostScript rule of PDF/A-2 and -3.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/graphics.hpp"
#include "content/icc_based_support.hpp"
#include "content/xobject.hpp"
#include "loading/inspection_summary.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

std::string u16(std::uint32_t v) { return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)}; }

// A codestream whose SIZ segment announces `csiz` components of `depth`
// bits each.
std::string codestream(std::uint32_t csiz, std::uint8_t depth) {
    std::string components;
    for (std::uint32_t c = 0; c < csiz; ++c) components += std::string{static_cast<char>(depth - 1), '\x01', '\x01'};
    return std::string("\xFF\x4F\xFF\x51", 4) + u16(38 + 3 * csiz) + u16(0) + std::string(32, '\x01') + u16(csiz) +
           components;
}

// A JP2 header box holding two colour specifications of method 4 with
// APPROX 0, the second one enumerated as CIEJab.
std::string jp2_header() {
    auto box = [](std::string_view type, const std::string& payload) {
        return u16(0) + u16(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) + payload;
    };
    const std::string ihdr = box("ihdr", std::string(8, '\x01') + u16(3) + std::string(1, '\xFF') + std::string(3, '\0'));
    return box("jp2h", ihdr + box("colr", std::string("\x04\x00\x00\x00\x00\x00\x00", 7)) +
                           box("colr", std::string("\x01\x00\x00\x00\x00\x00\x13", 7)));
}

struct Uses {
    test::ColourDocument doc;
    ContentExecutionSummary content;

    Uses& add(std::uint32_t number, std::string_view dictionary, bool as_mask = false, std::string data = "") {
        pdf::Object object = test::stream_object(dictionary, std::move(data));
        doc.document.add_object({number, 0}, object);
        XObjectUse use{std::move(object), PdfObjectId{number, 0}};
        (as_mask ? use.used_as_mask : use.used_in_content) = true;
        content.xobject_uses.emplace(use.key, use);
        return *this;
    }
};

// Lines in the order of a report: by rule identifier, the failures of one
// identifier in the order of its rules.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(" | ")) < b.substr(0, b.find(" | "));
    });
    return lines;
}

// The failures of the XObject rules, in report order (by rule), as lines.
std::vector<std::string> xobject_rule_lines(const Uses& uses, ValidationProfile profile) {
    InspectionSummary inspection;
    auto xobjects = xobject::inspect(uses.doc.document, uses.content, SafetyLimits{});
    auto graphics = graphics::inspect(uses.doc.document, uses.content, {}, SafetyLimits{});
    EXPECT_TRUE(xobjects && graphics);
    if (!xobjects || !graphics) return {};
    inspection.xobjects = std::move(xobjects).value();
    inspection.graphics = std::move(graphics).value();
    PdfDocument document;
    document.catalog_present = true;
    const ValidationReport report = validate_document(std::move(document), std::move(inspection), profile);
    std::set<std::string> wanted;
    for (std::string_view id :
         {"PDFA1B-XOBJECT-OPI-001", "PDFA1B-FORM-POSTSCRIPT-001", "PDFA1B-IMAGE-ALTERNATES-001",
          "PDFA1B-IMAGE-INTERPOLATE-001", "PDFA1B-IMAGE-BPC-001", "PDFA1B-IMAGE-MASK-BPC-001",
          "PDFA1B-FORM-REFERENCE-001", "PDFA1B-XOBJECT-POSTSCRIPT-001", "PDFA1B-JPEG2000-CHANNELS-001",
          "PDFA1B-JPEG2000-COLOR-SPECS-001", "PDFA1B-JPEG2000-COLOR-METHOD-001", "PDFA1B-JPEG2000-COLOR-SPACE-001",
          "PDFA1B-JPEG2000-BIT-DEPTH-001", "PDFA1B-XOBJECT-SMASK-001"})
        wanted.insert(test::written_for(id, profile));
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (wanted.contains(f.rule_id)) out.push_back(test::line(f));
    return out;
}

TEST(XObjectRules, EachRuleUnderTheProfilesThatReadIt) {
    Uses uses;
    uses.add(10, "<< /Subtype /Form /OPI << >> >>")
        .add(11, "<< /Subtype /Form /Subtype2 /PS /Ref << >> >>")
        .add(12, "<< /Subtype /Image /OPI << >> /Alternates [] /Interpolate true /BitsPerComponent 16 /SMask 13 0 R >>")
        .add(13, "<< /Subtype /Image /BitsPerComponent 4 >>", true)
        .add(14, "<< /Subtype /PS >>")
        .add(15, "<< /Subtype /Image /Filter /JPXDecode >>", false, codestream(2, 8))
        .add(16, "<< /Subtype /Image /Filter /JPXDecode >>", false, jp2_header());
    // PDF/A-1 reports /OPI of forms and of images under one rule, twice.
    const std::vector<std::string> part_1 = {
        "PDFA1B-XOBJECT-OPI-001 | Form dictionary contains /OPI | 10 0 | Conformance",
        "PDFA1B-FORM-POSTSCRIPT-001 | Form dictionary contains /PS or /Subtype2 /PS | 11 0 | Conformance",
        "PDFA1B-IMAGE-ALTERNATES-001 | 12 0: image dictionary contains /Alternates | 12 0 | Conformance",
        "PDFA1B-XOBJECT-OPI-001 | 12 0: image dictionary contains /OPI | 12 0 | Conformance",
        "PDFA1B-IMAGE-INTERPOLATE-001 | 12 0: image dictionary /Interpolate is not false | 12 0 | Conformance",
        "PDFA1B-IMAGE-BPC-001 | 12 0: image dictionary has /BitsPerComponent Some(16) | 12 0 | Conformance",
        "PDFA1B-IMAGE-MASK-BPC-001 | 13 0: image mask dictionary has /BitsPerComponent Some(4) | 13 0 | Conformance",
        "PDFA1B-FORM-REFERENCE-001 | 11 0: Form dictionary contains /Ref | 11 0 | Conformance",
        "PDFA1B-XOBJECT-POSTSCRIPT-001 | 14 0: XObject has /Subtype /PS | 14 0 | Conformance",
        "PDFA1B-XOBJECT-SMASK-001 | 12 0: invoked XObject dictionary contains /SMask | 12 0 | Conformance",
    };
    EXPECT_EQ(xobject_rule_lines(uses, PdfA1b), sorted(part_1));
    for (ValidationProfile profile : {PdfA2b, PdfA3b}) {
        std::vector<std::string> expected = {
            "PDFA1B-FORM-POSTSCRIPT-001 | Form dictionary contains /OPI; "
            "Form dictionary contains /PS or /Subtype2 /PS | - | Conformance",
            "PDFA1B-IMAGE-ALTERNATES-001 | 12 0: image dictionary contains /Alternates | 12 0 | Conformance",
            "PDFA1B-XOBJECT-OPI-001 | 12 0: image dictionary contains /OPI | 12 0 | Conformance",
            "PDFA1B-IMAGE-INTERPOLATE-001 | 12 0: image dictionary /Interpolate is not false | 12 0 | Conformance",
            "PDFA1B-IMAGE-MASK-BPC-001 | 13 0: image mask dictionary has /BitsPerComponent Some(4) | 13 0 | Conformance",
            "PDFA1B-FORM-REFERENCE-001 | 11 0: Form dictionary contains /Ref | 11 0 | Conformance",
            "PDFA1B-XOBJECT-POSTSCRIPT-001 | 14 0: XObject has /Subtype /PS | 14 0 | Conformance",
            "PDFA1B-JPEG2000-CHANNELS-001 | has 2 colour channels | 15 0 | Conformance",
            "PDFA1B-JPEG2000-COLOR-SPECS-001 | has an invalid number of APPROX=1 colour specifications | 16 0 | Conformance",
            "PDFA1B-JPEG2000-COLOR-METHOD-001 | has an invalid JPEG2000 colour method | 16 0 | Conformance",
            "PDFA1B-JPEG2000-COLOR-SPACE-001 | uses enumerated colour space 19 (CIEJab) | 16 0 | Conformance",
            "PDFA1B-JPEG2000-BIT-DEPTH-001 | has an invalid or inconsistent bit depth | 16 0 | Conformance",
        };
        for (std::string& line : expected) line = test::written_for(line, profile);
        EXPECT_EQ(xobject_rule_lines(uses, profile), sorted(expected));
    }
    EXPECT_EQ(xobject_rule_lines(uses, PdfUa1), std::vector<std::string>{});
}

}  // namespace
}  // namespace vornel::validation
