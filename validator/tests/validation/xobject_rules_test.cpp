// The XObject rules, first over the findings of the XObject and
// graphics-state inspectors on XObjects recorded as used, then in whole
// validations of built files: each rule under the parts that read it, the
// form /OPI rule of PDF/A-1 reported apart from the image one and merged
// into the PostScript rule of PDF/A-2 and -3, the checks chosen by how
// content reached the XObject, and JPEG 2000 data over the decoded-stream
// limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/graphics.hpp"
#include "content/icc_based_support.hpp"
#include "content/xobject.hpp"
#include "loading/inspection_summary.hpp"
#include "support/jpeg2000_builder.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using namespace test::jp2;

// A JP2 header box holding two colour specifications of method 4 with
// APPROX 0, the second one enumerated as CIEJab.
std::string jp2_header() { return box("jp2h", ihdr(3, 0xFF) + colr(4, 0) + colr(1, 0, 19)); }

// A codestream of two 8-bit components.
const std::string kTwoChannels = codestream(2, {7, 7});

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
        .add(15, "<< /Subtype /Image /Filter /JPXDecode >>", false, kTwoChannels)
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

using test::Extra;

// Whole validations of built files. A one-page file: catalog 1, page tree 2,
// page 3 (with `page_entries`) whose resources name XObject 5 as /X and
// XObject 6 as /Y, content 4 `content`; `extra` are objects 5, 6, ... (a
// body, or a stream's dictionary entries and data).
std::string xobject_file(const std::string& content, const std::vector<Extra>& extra,
                         const std::string& page_entries = "") {
    return test::one_page_file("/Resources << /XObject << /X 5 0 R /Y 6 0 R >> >> " + page_entries, content, extra);
}

// A file whose page paints XObject 5, a stream with `entries` and `data`;
// `extra` are objects 6, 7, ...
std::string painted(const std::string& entries, std::string data = "", std::vector<Extra> extra = {}) {
    extra.insert(extra.begin(), Extra(entries, std::move(data)));
    return xobject_file("/X Do", extra);
}

const std::string kImage = "/Type /XObject /Subtype /Image /Width 1 /Height 1 ";
const std::string kJpx = kImage + "/Filter /JPXDecode";
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] ";

// The failures of `rule` (written for the profile) as "number generation:
// message" (the message alone without an object), joined with " | ", or
// "absent".
std::string failure(const std::string& file, std::string_view rule, ValidationProfile profile,
                    const SafetyLimits& limits = {}) {
    ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, limits);
    // The file loads and is validated, so that an absent failure means
    // something.
    EXPECT_TRUE(report.document.has_value());
    for (const ValidationFailure& f : report.failures)
        EXPECT_TRUE(f.category != FailureCategory::Operational && f.category != FailureCategory::Parser)
            << test::line(f);
    return test::rule_failures(report, rule, profile);
}

void check(const std::vector<test::RuleCase>& cases) { test::check_rule_cases(cases, failure); }

TEST(XObjectRules, EachRuleInABuiltFile) {
    const std::string with_opi = "5 0: Form dictionary contains /OPI";
    check({
        // Forms: /OPI under its own rule in PDF/A-1, under the PostScript
        // rule in PDF/A-2 and -3.
        {painted(kForm + "/OPI << >>", "0 0 m"), "PDFA1B-XOBJECT-OPI-001", PdfA1b, PdfA2b, with_opi},
        {painted(kForm + "/OPI << >>", "0 0 m"), "PDFA1B-FORM-POSTSCRIPT-001", PdfA2b, PdfA1b, with_opi},
        {painted(kForm + "/OPI 6 0 R", "", {"null"}), "PDFA1B-FORM-POSTSCRIPT-001", PdfA3b, PdfA1b, with_opi},
        {painted(kForm + "/Subtype2 /PS"), "PDFA1B-FORM-POSTSCRIPT-001", PdfA1b, PdfUa1,
         "5 0: Form dictionary contains /PS or /Subtype2 /PS"},
        {painted(kForm + "/PS 6 0 R", "", {{"", "0 0 moveto"}}), "PDFA1B-FORM-POSTSCRIPT-001", PdfA3b, PdfUa1,
         "5 0: Form dictionary contains /PS or /Subtype2 /PS"},
        // /PS counts only as a stream.
        {painted(kForm + "/PS << >>"), "PDFA1B-FORM-POSTSCRIPT-001", PdfUa1, PdfA2b, "absent"},
        {painted(kForm + "/Ref << /F (a.pdf) /Page 0 >>"), "PDFA1B-FORM-REFERENCE-001", PdfA2u, PdfUa1,
         "5 0: 5 0: Form dictionary contains /Ref"},
        {painted("/Type /XObject /Subtype /PS"), "PDFA1B-XOBJECT-POSTSCRIPT-001", PdfA1a, PdfUa1,
         "5 0: 5 0: XObject has /Subtype /PS"},
        // Images.
        {painted(kImage + "/Alternates []"), "PDFA1B-IMAGE-ALTERNATES-001", PdfA1b, PdfUa1,
         "5 0: 5 0: image dictionary contains /Alternates"},
        {painted(kImage + "/OPI << >>"), "PDFA1B-XOBJECT-OPI-001", PdfA2b, PdfUa1,
         "5 0: 5 0: image dictionary contains /OPI"},
        {painted(kImage + "/Interpolate true"), "PDFA1B-IMAGE-INTERPOLATE-001", PdfA3b, PdfUa1,
         "5 0: 5 0: image dictionary /Interpolate is not false"},
        {painted(kImage + "/Interpolate /Yes"), "PDFA1B-IMAGE-INTERPOLATE-001", PdfA1b, PdfUa1,
         "5 0: 5 0: image dictionary /Interpolate is not false"},
        {painted(kImage + "/Interpolate false"), "PDFA1B-IMAGE-INTERPOLATE-001", PdfUa1, PdfA1b, "absent"},
        {painted(kImage + "/BitsPerComponent 16"), "PDFA1B-IMAGE-BPC-001", PdfA1b, PdfA2b,
         "5 0: 5 0: image dictionary has /BitsPerComponent Some(16)"},
        {painted(kImage + "/BitsPerComponent 3"), "PDFA1B-IMAGE-BPC-001", PdfA3b, PdfUa1,
         "5 0: 5 0: image dictionary has /BitsPerComponent Some(3)"},
        {painted(kImage + "/BitsPerComponent 0"), "PDFA1B-IMAGE-BPC-001", PdfA2b, PdfUa1,
         "5 0: 5 0: image dictionary has /BitsPerComponent Some(0)"},
        {painted(kImage + "/Mask 6 0 R", "", {{kImage + "/BitsPerComponent 4", ""}}), "PDFA1B-IMAGE-MASK-BPC-001", PdfA1b,
         PdfUa1, "6 0: 6 0: image mask dictionary has /BitsPerComponent Some(4)"},
        // A soft mask on an invoked XObject: PDF/A-1 only.
        {painted(kImage + "/SMask 6 0 R", "", {{kImage + "/BitsPerComponent 8", ""}}), "PDFA1B-XOBJECT-SMASK-001", PdfA1b,
         PdfA2b, "5 0: 5 0: invoked XObject dictionary contains /SMask"},
        {painted(kImage + "/SMask /None"), "PDFA1B-XOBJECT-SMASK-001", PdfA1b, PdfA3b,
         "5 0: 5 0: invoked XObject dictionary contains /SMask"},
        // JPEG 2000 data, PDF/A-2 and -3 only.
        {painted(kJpx, kTwoChannels), "PDFA1B-JPEG2000-CHANNELS-001", PdfA2b, PdfA1b, "5 0: has 2 colour channels"},
        {painted(kJpx, box("jp2h", ihdr(5, 7))), "PDFA1B-JPEG2000-CHANNELS-001", PdfA3b, PdfA1b,
         "5 0: has 5 colour channels"},
        {painted(kJpx, box("jp2h", ihdr(3, 7) + colr(1, 0) + colr(2, 0))), "PDFA1B-JPEG2000-COLOR-SPECS-001", PdfA2b,
         PdfA1b, "5 0: has an invalid number of APPROX=1 colour specifications"},
        {painted(kJpx, box("jp2h", ihdr(3, 7) + colr(1, 1) + colr(2, 0))), "PDFA1B-JPEG2000-COLOR-SPECS-001", PdfUa1,
         PdfA2b, "absent"},
        {painted(kJpx, box("jp2h", ihdr(3, 7) + colr(4, 1))), "PDFA1B-JPEG2000-COLOR-METHOD-001", PdfA3b, PdfA1b,
         "5 0: has an invalid JPEG2000 colour method"},
        {painted(kJpx, box("jp2h", ihdr(3, 7) + colr(1, 0, 19))), "PDFA1B-JPEG2000-COLOR-SPACE-001", PdfA2b, PdfA1b,
         "5 0: uses enumerated colour space 19 (CIEJab)"},
        {painted(kJpx, box("jp2h", ihdr(3, 0xFF) + colr(1, 0))), "PDFA1B-JPEG2000-BIT-DEPTH-001", PdfA3b, PdfA1b,
         "5 0: has an invalid or inconsistent bit depth"},
        {painted(kImage + "/Filter [/FlateDecode /JPXDecode]", test::flate(box("jp2h", ihdr(3, 0xFF)))),
         "PDFA1B-JPEG2000-BIT-DEPTH-001", PdfA2b, PdfA1b, "5 0: has an invalid or inconsistent bit depth"},
    });
}

TEST(XObjectRules, FormAndImageOpiUnderEachPart) {
    // PDF/A-1 reports /OPI twice under one identifier, the forms' failure
    // first; PDF/A-2 and -3 report the form under the PostScript rule.
    const std::string file = xobject_file("/X Do /Y Do", {{kForm + "/OPI << >>", ""}, {kImage + "/OPI << >>", ""}});
    const std::string form = "5 0: Form dictionary contains /OPI";
    const std::string image = "6 0: 6 0: image dictionary contains /OPI";
    EXPECT_EQ(failure(file, "PDFA1B-XOBJECT-OPI-001", PdfA1b), form + " | " + image);
    EXPECT_EQ(failure(file, "PDFA1B-FORM-POSTSCRIPT-001", PdfA1b), "absent");
    for (ValidationProfile profile : {PdfA2b, PdfA3u}) {
        EXPECT_EQ(failure(file, "PDFA1B-XOBJECT-OPI-001", profile), image);
        EXPECT_EQ(failure(file, "PDFA1B-FORM-POSTSCRIPT-001", profile), form);
    }
    // Two forms: one plain failure of the merged rule without an object.
    const std::string two = xobject_file("/X Do /Y Do", {{kForm + "/OPI << >>", ""}, {kForm + "/Subtype2 /PS", ""}});
    EXPECT_EQ(failure(two, "PDFA1B-FORM-POSTSCRIPT-001", PdfA2b),
              "Form dictionary contains /OPI; Form dictionary contains /PS or /Subtype2 /PS");
}

// How content reached an XObject decides which checks run.
TEST(XObjectRules, ChecksFollowHowContentReachedTheXObject) {
    const std::string jpx_mask = kJpx + " /BitsPerComponent 16 /OPI << >>";
    const std::string annotation = "/Annots [7 0 R]";
    const std::vector<Extra> appearance = {{kImage, ""}, {kImage, ""}, {"<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] "
                                                                "/F 4 /AP << /N 8 0 R >> >>"},
                                           {"/Subtype /PS /Ref << >> /BBox [0 0 1 1]", ""}};
    check({
        // An image painted by a form's content.
        {painted(kForm + "/Resources << /XObject << /I 6 0 R >> >>", "/I Do", {{kImage + "/Interpolate true", ""}}),
         "PDFA1B-IMAGE-INTERPOLATE-001", PdfA2b, PdfUa1, "6 0: 6 0: image dictionary /Interpolate is not false"},
        // An image painted by a tiling pattern that a form fills with.
        {painted(kForm + "/Resources << /Pattern << /P 6 0 R >> >>", "/Pattern cs /P scn 0 0 1 1 re f",
                 {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                   "/Resources << /XObject << /I 7 0 R >> >>",
                   "/I Do"},
                  {kImage + "/Interpolate true", ""}}),
         "PDFA1B-IMAGE-INTERPOLATE-001", PdfA1b, PdfUa1, "7 0: 7 0: image dictionary /Interpolate is not false"},
        // An image painted by an annotation's appearance stream.
        {xobject_file("", {{kImage + "/BitsPerComponent 16", ""}, "null",
                           {"<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP << /N 8 0 R >> >>"},
                           {kForm + "/Resources << /XObject << /I 5 0 R >> >>", "/I Do"}},
                      annotation),
         "PDFA1B-IMAGE-BPC-001", PdfA1b, PdfA2b, "5 0: 5 0: image dictionary has /BitsPerComponent Some(16)"},
        // An image reached as a soft mask gets every check.
        {painted(kImage + "/SMask 6 0 R", "", {{kImage + "/BitsPerComponent 5", ""}}), "PDFA1B-IMAGE-BPC-001", PdfA2b,
         PdfUa1, "6 0: 6 0: image dictionary has /BitsPerComponent Some(5)"},
        {painted(kImage + "/SMask 6 0 R", "", {{kJpx, kTwoChannels}}), "PDFA1B-JPEG2000-CHANNELS-001", PdfA3b,
         PdfA1b, "6 0: has 2 colour channels"},
        // An alternate image, likewise.
        {painted(kImage + "/Alternates [<< /Image 6 0 R >>]", "", {{kImage + "/OPI << >>", ""}}), "PDFA1B-XOBJECT-OPI-001",
         PdfA1b, PdfUa1, "6 0: 6 0: image dictionary contains /OPI"},
        // An image reached only as a /Mask: no JPEG 2000 or
        // /BitsPerComponent check, but the mask and /OPI checks.
        {painted(kImage + "/Mask 6 0 R", "", {{jpx_mask, kTwoChannels}}), "PDFA1B-IMAGE-MASK-BPC-001", PdfA2b,
         PdfUa1, "6 0: 6 0: image mask dictionary has /BitsPerComponent Some(16)"},
        {painted(kImage + "/Mask 6 0 R", "", {{jpx_mask, kTwoChannels}}), "PDFA1B-XOBJECT-OPI-001", PdfA2b, PdfUa1,
         "6 0: 6 0: image dictionary contains /OPI"},
        {painted(kImage + "/Mask 6 0 R", "", {{jpx_mask, kTwoChannels}}), "PDFA1B-JPEG2000-CHANNELS-001", PdfUa1,
         PdfA2b, "absent"},
        {painted(kImage + "/Mask 6 0 R", "", {{jpx_mask, kTwoChannels}}), "PDFA1B-IMAGE-BPC-001", PdfUa1, PdfA1b,
         "absent"},
        // An image mask painted by Do is held to neither /BitsPerComponent rule.
        {painted(kImage + "/ImageMask true /BitsPerComponent 2"), "PDFA1B-IMAGE-MASK-BPC-001", PdfUa1, PdfA1b,
         "absent"},
        {painted(kImage + "/ImageMask true /BitsPerComponent 3"), "PDFA1B-IMAGE-BPC-001", PdfUa1, PdfA1b, "absent"},
        // An appearance stream gets the form checks whatever its subtype,
        // and is no PostScript XObject.
        {xobject_file("", appearance, annotation), "PDFA1B-FORM-REFERENCE-001", PdfA1b, PdfUa1,
         "8 0: 8 0: Form dictionary contains /Ref"},
        {xobject_file("", appearance, annotation), "PDFA1B-XOBJECT-POSTSCRIPT-001", PdfUa1, PdfA1b, "absent"},
        // XObjects that no content reaches are not inspected.
        {xobject_file("", {{kImage + "/OPI << >>", ""}, {kForm + "/Ref << >>", ""}}), "PDFA1B-XOBJECT-OPI-001", PdfUa1,
         PdfA1b, "absent"},
        {xobject_file("", {{kImage + "/OPI << >>", ""}, {kForm + "/Ref << >>", ""}}), "PDFA1B-FORM-REFERENCE-001",
         PdfUa1, PdfA1b, "absent"},
        // Painted twice: one failure.
        {xobject_file("/X Do /X Do", {{kImage + "/Interpolate true", ""}, "null"}),
         "PDFA1B-IMAGE-INTERPOLATE-001", PdfA1b, PdfUa1, "5 0: 5 0: image dictionary /Interpolate is not false"},
    });
}

// JPEG 2000 data longer than the decoded-stream limit load, stored or behind
// /FlateDecode, and their headers are checked.
TEST(XObjectRules, Jpeg2000DataOverTheDecodedStreamLimitAreChecked) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1024;
    const std::string data = box("jp2h", ihdr(2, 7) + colr(1, 0, 19)) + box("jp2c", std::string(8192, '\x5A'));
    for (const auto& [filter, stored] : {std::pair{std::string("/JPXDecode"), data},
                                         std::pair{std::string("[/FlateDecode /JPXDecode]"), test::flate(data)}}) {
        SCOPED_TRACE(filter);
        const std::string file = painted(kImage + "/Filter " + filter, stored);
        EXPECT_EQ(failure(file, "PDFA1B-JPEG2000-CHANNELS-001", PdfA2b, limits), "5 0: has 2 colour channels");
        EXPECT_EQ(failure(file, "PDFA1B-JPEG2000-COLOR-SPACE-001", PdfA3b, limits),
                  "5 0: uses enumerated colour space 19 (CIEJab)");
    }
}

}  // namespace
}  // namespace vornel::validation
