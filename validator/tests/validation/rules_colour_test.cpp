// Colour rules on built files. DeviceN arrays are found by the pass over
// every object of the file, so their rules show whether content uses them or
// not; the other colour rules follow the colour spaces the page content
// selects, judged against the output intent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// The eight PDF/A profiles the colour tests loop over; PdfA4 and the PDF/UA profiles are left out,
// as these tests expect lines only for PDF/A-1, -2 and -3 rules.
constexpr std::array kPdfaProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u};

// Keeps only the two DeviceN rules, in report order. Each identifier is passed through written_for
// with the report's profile first, so the part-1 names below also match the names the report
// writes for parts 2 and 3.
std::vector<std::string> colour_lines(const ValidationReport& report) {
    std::set<std::string> wanted;
    for (std::string_view id : {"PDFA1B-DEVICEN-COMPONENTS-001", "PDFA1B-DEVICEN-COLORANTS-001"})
        wanted.insert(test::written_for(id, report.profile));
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (wanted.contains(f.rule_id)) out.push_back(test::line(f));
    return out;
}

// Builds a DeviceN array of `count` colorants named /Spot0 to /Spot{count-1}, with a DeviceCMYK
// alternate and tint transform object 7. For example, devicen(2, false) gives "[/DeviceN [ /Spot0
// /Spot1] /DeviceCMYK 7 0 R]". With `with_colorants` it adds an attributes dictionary whose
// /Colorants maps every name to a Separation of that name.
std::string devicen(int count, bool with_colorants) {
    std::string names, colorants;
    for (int i = 0; i < count; ++i) {
        names += " /Spot" + std::to_string(i);
        colorants += " /Spot" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) + " /DeviceCMYK 7 0 R]";
    }
    std::string out = "[/DeviceN [" + names + "] /DeviceCMYK 7 0 R";
    if (with_colorants) out += " << /Colorants <<" + colorants + " >> >>";
    return out + "]";
}

// The page has no content stream, so nothing selects these spaces; objects 5 and 6 are reported
// only because the pass walks every object in the file.
TEST(RulesColour, DeviceNOnBuiltFiles) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>");
    // CS2 is a direct two-colorant DeviceN of process names, and no expected line below mentions
    // it.
    builder.add("<< /ColorSpace << /CS0 5 0 R /CS1 6 0 R /CS2 [/DeviceN [/Cyan /Black] /DeviceCMYK 7 0 R] >> >>");
    // Object 5: nine colorants and no /Colorants dictionary.
    builder.add(devicen(9, false));
    // Object 6: 33 colorants, each listed in /Colorants.
    builder.add(devicen(33, true));
    builder.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>");
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    const std::string file = builder.build();

    const std::string nine = "an object uses a DeviceN colour space with 9 components";
    const std::string many = "an object uses a DeviceN colour space with 33 components";
    const std::string spot = "a DeviceN colour space has a spot colour without a matching /Colorants entry";
    for (ValidationProfile profile : kPdfaProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
        // If the file did not load there is no document, and the first failure shows why.
        ASSERT_TRUE(report.document.has_value()) << test::line(report.failures.front());
        // Builds a line the way the report writes it: the rule identifier for this profile,
        // Conformance, and the given object or none.
        auto expected = [&](std::string_view rule, std::string message, std::optional<PdfObjectId> object) {
            return test::line(ValidationFailure{test::written_for(rule, profile), std::move(message), object,
                                                FailureCategory::Conformance});
        };
        std::vector<std::string> lines;
        // Under parts 2 and 3, nine components pass but the missing /Colorants fails object 5,
        // while 33 components fail object 6. Each rule has exactly one finding here, so each line
        // keeps its object.
        if (is_parts_2_and_3(profile)) {
            lines = {expected("PDFA1B-DEVICEN-COLORANTS-001", "5 0: " + spot, PdfObjectId{5, 0}),
                     expected("PDFA1B-DEVICEN-COMPONENTS-001", "6 0: " + many, PdfObjectId{6, 0})};
        } else {
            // Under part 1, nine components already fail the count rule, and the colorants rule
            // does not appear. The two findings join into one message with "; ", so the line names
            // no object.
            lines = {expected("PDFA1B-DEVICEN-COMPONENTS-001", "5 0: " + nine + "; 6 0: " + many, std::nullopt)};
        }
        EXPECT_EQ(colour_lines(report), lines);
    }
}

// The output intent of a file: none, or one PDF/A intent whose profile has
// this data colour space.
struct Intent {
    // Label used only in the test trace.
    const char* name;
    // The four-character ICC data colour space written into the output profile; for RGB this
    // includes a trailing space. Empty means the catalog has no output intent.
    std::optional<std::string> space;  // "RGB ", "CMYK", "GRAY"
    // Written as /N of the output profile stream; 0 for the intent-less file.
    int components = 0;
};
// Every test below runs each file once with no intent and once with each of these three data
// colour spaces.
const std::array kIntents = {Intent{"none", std::nullopt}, Intent{"RGB", "RGB ", 3}, Intent{"CMYK", "CMYK", 4},
                             Intent{"GRAY", "GRAY", 1}};

// Catalog 1, page tree 2, page 3 with `resources`, its content 4, the
// output profile 5 (named by the catalog's intent only when there is one);
// `extra` objects follow from 6.
std::string colour_page(const Intent& intent, const std::string& content, const std::string& resources,
                        const std::vector<std::string>& extra = {}) {
    // Object 5 is added even without an intent, so the `extra` objects always start at 6. In that
    // case it defaults to a CMYK header with /N 0 and nothing refers to it.
    test::PdfBuilder builder;
    builder.add(intent.space ? "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"
                               " /OutputConditionIdentifier (x) /DestOutputProfile 5 0 R >>] >>"
                             : "<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " + resources + " >>");
    // Object 4: the page content with an empty stream dictionary.
    builder.add_stream("", content);
    // A printer-class profile with version arguments 2 and 1, unlike the monitor-class, version 4
    // profiles made from "profile:" entries.
    builder.add_stream("/N " + std::to_string(intent.components),
                       test::icc_profile_bytes("prtr", intent.space.value_or("CMYK"), 2, 1));
    for (const std::string& body : extra) {
        // The eight characters of "profile:" are dropped, so "profile:/N 4" gives a stream
        // dictionary of "/N 4". That stream holds an RGB, monitor-class, version 4.0 profile,
        // whatever /N says.
        if (body.starts_with("profile:")) {
            builder.add_stream(body.substr(8), test::icc_profile_bytes("mntr", "RGB ", 4, 0));
        } else {
            builder.add(body);
        }
    }
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    return builder.build();
}

// Written in part-1 form; all_colour_lines converts them for the report's profile.
constexpr std::array<std::string_view, 8> kColourRules = {
    "PDFA1B-ICCBASED-001",          "PDFA1B-ICCBASED-COMPONENTS-001",   "PDFA1B-DEVICEN-COMPONENTS-001",
    "PDFA1B-DEVICEN-COLORANTS-001", "PDFA1B-SEPARATION-CONSISTENCY-001", "PDFA1B-DEVICE-RGB-001",
    "PDFA1B-DEVICE-CMYK-001",       "PDFA1B-DEVICE-GRAY-001"};

// The failures of the colour rules in report order, as lines.
std::vector<std::string> all_colour_lines(const ValidationReport& report) {
    // Works like colour_lines, but over all eight colour rules.
    std::set<std::string> wanted;
    for (std::string_view id : kColourRules) wanted.insert(test::written_for(id, report.profile));
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (wanted.contains(f.rule_id)) out.push_back(test::line(f));
    return out;
}

std::string expected_line(std::string_view rule, const std::string& message, std::optional<PdfObjectId> object,
                          ValidationProfile profile) {
    return test::line(
        ValidationFailure{test::written_for(rule, profile), message, object, FailureCategory::Conformance});
}

// The messages of the device rules for the first uses given, under an intent.
std::vector<std::string> device_lines(const Intent& intent, ValidationProfile profile,
                                      std::optional<std::string> rgb, std::optional<std::string> cmyk,
                                      std::optional<std::string> gray) {
    // The output space is written as the rule messages print it, for example Some("CMYK") or None.
    const std::string output = intent.space ? "Some(\"" + *intent.space + "\")" : "None";
    std::vector<std::string> out;
    // DeviceRGB use fails unless the output profile is RGB. A CMYK or GRAY intent still fails,
    // with that space named in the message.
    if (rgb && intent.space != "RGB ") {
        out.push_back(expected_line("PDFA1B-DEVICE-RGB-001",
                                    "DeviceRGB is selected in " + *rgb + ", but the PDF/A-1 output colour space is " +
                                        output,
                                    std::nullopt, profile));
    }
    // In the same way, DeviceCMYK use fails unless the output profile is CMYK.
    if (cmyk && intent.space != "CMYK") {
        out.push_back(expected_line("PDFA1B-DEVICE-CMYK-001",
                                    "DeviceCMYK is selected in " + *cmyk +
                                        ", but the PDF/A-1 output colour space is " + output,
                                    std::nullopt, profile));
    }
    // DeviceGray is looser: any output intent covers it, so a line is expected only when there is
    // none.
    if (gray && !intent.space) {
        out.push_back(expected_line("PDFA1B-DEVICE-GRAY-001",
                                    "DeviceGray is selected in " + *gray +
                                        ", but no PDF/A-1 output colour space is defined",
                                    std::nullopt, profile));
    }
    // Lines come out in RGB, CMYK, Gray order; callers sort them to match the report's order by
    // rule.
    return out;
}

// One page selecting an ICCBased space whose version 4 RGB profile declares
// four components, a DeviceN of 33 colorants with a CMYK alternate and no
// /Colorants, two Separations of one colorant with different alternates (the
// second selected twice in a row), then DeviceRGB and DeviceGray.
TEST(RulesColour, SelectedColourSpacesUnderEveryIntentAndProfile) {
    std::string names;
    for (int i = 0; i < 33; ++i) names += " /Spot" + std::to_string(i);
    // CS0 is the ICCBased profile object 6 and CS1 is DeviceN object 7. CS2 and CS3 are the same
    // Separation /Ink with CMYK and RGB alternates, sharing tint transform 8.
    const std::string resources =
        "<< /ColorSpace << /CS0 [/ICCBased 6 0 R] /CS1 7 0 R /CS2 [/Separation /Ink /DeviceCMYK 8 0 R]"
        " /CS3 [/Separation /Ink /DeviceRGB 8 0 R] >> >>";
    // These become objects 6, 7 and 8, in this order.
    const std::vector<std::string> extra = {
        "profile:/N 4", "[/DeviceN [" + names + "] /DeviceCMYK 8 0 R]",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>"};
    // CS3 is selected for stroking before CS2. Each of the two following CS2 selections then
    // differs from the /Ink seen before, which gives the doubled inconsistency message. The rg and
    // g operators come after the first RGB and CMYK uses, so only the gray use is located at g.
    const std::string content = "/CS0 cs /CS1 cs /CS3 CS /CS2 cs /CS2 cs 1 0 0 rg 0 g 0 0 5 5 re B";

    // Object 6 is reported on its class and version only under part 1.
    const std::string profile_class =
        R"(6 0: ICCBased profile has class "mntr", colour space "RGB ", and version 4.0)";
    // An RGB profile whose stream says /N 4; this fails under every profile.
    const std::string profile_components = R"(6 0: ICCBased profile has /N Some(4) and data colour space "RGB ")";
    // Findings of a use carry no object, so they take the rule's label.
    const std::string components = "direct DeviceN space: page 1/cs uses a DeviceN colour space with 33 components; "
                                   "7 0: an object uses a DeviceN colour space with 33 components";
    const std::string colorants =
        "direct DeviceN space: page 1/cs uses a spot colour without a matching DeviceN /Colorants entry; "
        "7 0: a DeviceN colour space has a spot colour without a matching /Colorants entry";
    const std::string inconsistent = "Separation /Ink has inconsistent alternate space or tint transform";

    // The file is built once per intent and validated under each PDF/A profile.
    for (const Intent& intent : kIntents) {
        const std::string file = colour_page(intent, content, resources, extra);
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(intent.name) + " " + std::string(display_name(profile)));
            const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
            ASSERT_TRUE(report.document.has_value()) << test::line(report.failures.front());
            std::vector<std::string> expected;
            // The profile-class rule applies only to part 1.
            if (is_part_1(profile)) {
                expected.push_back(expected_line("PDFA1B-ICCBASED-001", profile_class, PdfObjectId{6, 0}, profile));
            }
            expected.push_back(
                expected_line("PDFA1B-ICCBASED-COMPONENTS-001", profile_components, PdfObjectId{6, 0}, profile));
            expected.push_back(expected_line("PDFA1B-DEVICEN-COMPONENTS-001", components, std::nullopt, profile));
            // The /Colorants and Separation consistency rules apply only outside part 1; CS1's
            // missing /Colorants goes unreported under part 1.
            if (!is_part_1(profile)) {
                expected.push_back(expected_line("PDFA1B-DEVICEN-COLORANTS-001", colorants, std::nullopt, profile));
                expected.push_back(expected_line("PDFA1B-SEPARATION-CONSISTENCY-001",
                                                 inconsistent + "; " + inconsistent, std::nullopt, profile));
            }
            // RGB is first used as the stroking Separation's alternate and CMYK as the filling
            // DeviceN's alternate. Gray is first used by the g operator.
            for (std::string& line :
                 device_lines(intent, profile, "page 1/CS/alternate or base", "page 1/cs/alternate or base",
                              "page 1/DefaultGray"))
                expected.push_back(std::move(line));
            std::ranges::sort(expected);  // the report lists failures by rule
            EXPECT_EQ(all_colour_lines(report), expected);
        }
    }
}

// Where the first use of a device space comes from: painting before any
// colour is set, the base of an Indexed space, the alternate of a
// Separation, and a selection made through a Default space.
TEST(RulesColour, FirstDeviceUsesFromContent) {
    // Each location names where the first use of that device space is expected; an empty optional
    // means no line for that space.
    struct Case {
        const char* content;
        std::optional<std::string> rgb, cmyk, gray;
    };
    // CS0 has an RGB base, CS1 a CMYK alternate, and CS2 an Indexed space over a Separation with a
    // /G alternate. DefaultCMYK maps DeviceCMYK to ICCBased object 7.
    const std::string resources =
        "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <000000>] /CS1 [/Separation /Ink /DeviceCMYK 6 0 R]"
        " /CS2 [/Indexed [/Separation /Ink /G 6 0 R] 0 <00>] /DefaultCMYK [/ICCBased 7 0 R] >> >>";
    // Painting with no colour set uses the initial DeviceGray, and the later g does not move the
    // first location.
    const std::vector<Case> cases = {
        {"0 0 5 5 re f 0 g", std::nullopt, std::nullopt, "content default DeviceGray"},
        {"1 g 0 0 5 5 re f", std::nullopt, std::nullopt, "page 1/DefaultGray"},
        {"/CS0 cs 0 0 5 5 re S", "page 1/cs/alternate or base", std::nullopt, "content default DeviceGray"},
        // The Default space stands in for a device alternate as well.
        {"/CS1 CS /CS0 CS", "page 1/CS/alternate or base", std::nullopt, std::nullopt},
        {"/CS2 cs", std::nullopt, std::nullopt, "page 1/cs/alternate or base/alternate or base"},
        // DeviceCMYK stands for its Default space, which is not a device space.
        {"0 0 0 1 k", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    // Object 6 is the one-output tint transform; object 7 is the DefaultCMYK profile.
    const std::vector<std::string> extra = {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                                            "profile:/N 4"};
    for (const Case& c : cases) {
        for (const Intent& intent : kIntents) {
            const std::string file = colour_page(intent, c.content, resources, extra);
            // Only the b level of each part; these cases do not need the other conformance levels.
            for (ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3b}) {
                SCOPED_TRACE(std::string(c.content) + " | " + intent.name + " " + std::string(display_name(profile)));
                const ValidationReport report =
                    validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
                std::vector<std::string> lines = all_colour_lines(report);
                // Object 7 is an RGB profile declaring four components, which the ICCBased rules
                // report. Those lines are dropped so that only the device rules are compared.
                std::erase_if(lines, [](const std::string& line) { return line.find("ICCBASED") != std::string::npos; });
                std::vector<std::string> expected = device_lines(intent, profile, c.rgb, c.cmyk, c.gray);
                std::ranges::sort(expected);
                EXPECT_EQ(lines, expected);
            }
        }
    }
}

}  // namespace
}  // namespace vornel::validation
