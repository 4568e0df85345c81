// Whole validations of files written by another PDF producer (see
// data/README.md): their declared profile is found, and no metadata, stream
// or syntax rule fails on them.
#include <gtest/gtest.h>

#include <string>

#include "report/report.hpp"
#include "validation/validation.hpp"

namespace vornel {
namespace {

TEST(ProducerFiles, GhostscriptPdfaFilesAreDetectedAndTheirMetadataPasses) {
    struct Case {
        const char* file;
        ValidationProfile profile;
    };
    const Case cases[] = {
        {"gs-pdfa-1b.pdf", ValidationProfile::PdfA1b},
        {"gs-pdfa-2b.pdf", ValidationProfile::PdfA2b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto report = validation::validate_file(std::string(VORNEL_TEST_DATA_DIR) + "/" + c.file, SafetyLimits{});
        ASSERT_TRUE(report) << report.error().display();
        EXPECT_EQ(report->profile, c.profile);
        for (const ValidationFailure& failure : report->failures) {
            EXPECT_EQ(failure.category, FailureCategory::Conformance) << failure.rule_id << ": " << failure.message;
            EXPECT_EQ(failure.rule_id.find("STREAM"), std::string::npos) << failure.rule_id;
            EXPECT_EQ(failure.rule_id.find("SYNTAX"), std::string::npos) << failure.rule_id;
        }
        ASSERT_TRUE(report->document);
        EXPECT_EQ(report->document->page_count, 3u);
        EXPECT_TRUE(report->document->xmp.has_value());
        EXPECT_TRUE(report->document->output_intents.intents.empty());
    }
}

}  // namespace
}  // namespace vornel
