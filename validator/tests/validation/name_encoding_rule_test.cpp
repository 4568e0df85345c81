// A whole validation of a file whose font and Separation colorant names are
// not valid UTF-8: the name rule reads the name-encoding findings under
// PDF/A-2 and PDF/A-3 only, and makes one failure of both.
#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

TEST(NameEncodingRule, FailsOnceUnderPdfA2AndA3AndNotUnderPdfA1) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 4 0 R >> "
        "/ColorSpace << /CS1 [/Separation /Cyan#FF /DeviceCMYK 5 0 R] >> >> >>");
    builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >>");
    builder.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>");
    builder.add_stream("", "/CS1 cs 1 scn BT /F1 12 Tf (Hi) Tj ET");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    const std::string pdf = builder.build();

    using enum ValidationProfile;
    for (ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3b}) {
        const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(pdf), profile, {});
        ASSERT_TRUE(report.document.has_value());
        int name_failures = 0;
        for (const ValidationFailure& failure : report.failures) {
            if (failure.rule_id.ends_with("-UNICODE-NAME-001")) {
                ++name_failures;
                EXPECT_NE(failure.message.find("a font /BaseFont name is not valid UTF-8"), std::string::npos);
                EXPECT_NE(failure.message.find("a Separation colourant name is not valid UTF-8"), std::string::npos);
            }
        }
        EXPECT_EQ(name_failures, profile == PdfA1b ? 0 : 1) << static_cast<int>(profile);
    }
}

}  // namespace
}  // namespace vornel::validation
