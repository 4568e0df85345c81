// Colour rules on built files. DeviceN arrays are found by the pass over
// every object of the file, so their rules show whether content uses them or
// not.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

constexpr std::array kPdfaProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u};

std::vector<std::string> colour_lines(const ValidationReport& report) {
    std::set<std::string> wanted;
    for (std::string_view id : {"PDFA1B-DEVICEN-COMPONENTS-001", "PDFA1B-DEVICEN-COLORANTS-001"})
        wanted.insert(test::written_for(id, report.profile));
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (wanted.contains(f.rule_id)) out.push_back(test::line(f));
    return out;
}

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

TEST(RulesColour, DeviceNOnBuiltFiles) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>");
    builder.add("<< /ColorSpace << /CS0 5 0 R /CS1 6 0 R /CS2 [/DeviceN [/Cyan /Black] /DeviceCMYK 7 0 R] >> >>");
    builder.add(devicen(9, false));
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
        ASSERT_TRUE(report.document.has_value()) << test::line(report.failures.front());
        auto expected = [&](std::string_view rule, std::string message, std::optional<PdfObjectId> object) {
            return test::line(ValidationFailure{test::written_for(rule, profile), std::move(message), object,
                                                FailureCategory::Conformance});
        };
        std::vector<std::string> lines;
        if (is_parts_2_and_3(profile)) {
            lines = {expected("PDFA1B-DEVICEN-COLORANTS-001", "5 0: " + spot, PdfObjectId{5, 0}),
                     expected("PDFA1B-DEVICEN-COMPONENTS-001", "6 0: " + many, PdfObjectId{6, 0})};
        } else {
            lines = {expected("PDFA1B-DEVICEN-COMPONENTS-001", "5 0: " + nine + "; 6 0: " + many, std::nullopt)};
        }
        EXPECT_EQ(colour_lines(report), lines);
    }
}

}  // namespace
}  // namespace vornel::validation
