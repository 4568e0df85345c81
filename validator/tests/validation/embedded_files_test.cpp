// Embedded files end to end: embedded PDF documents validated in turn (as
// PDF/A-1b, then PDF/A-2b), the bounds on their nesting and number and the
// limits that end them, the embedded- and associated-file rules in whole
// reports, and one load judged under every profile.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "content/content_support.hpp"
#include "document/load_budgets.hpp"
#include "document/stream_decoding.hpp"
#include "loading/inspection_summary.hpp"
#include "loading/pdf_document.hpp"
#include "support/conforming_files.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/xmp_packet.hpp"
#include "validation/entry_points.hpp"
#include "validation/validation.hpp"
#include "validation/finish_report.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;
using test::PdfBuilder;

std::span<const std::uint8_t> bytes_of(const std::string& s) { return PdfBuilder::bytes(s); }

std::string packet(int part) {
    return test::xmp_packet(
        test::xmp_description(test::pdfa_identification(std::to_string(part), "B"), test::kDeclarePdfaid));
}

// One file to embed: its bytes and the /Subtype of its stream.
struct Attachment {
    std::string bytes;
    std::string subtype = "/application#2Fpdf";
};

// A one-page file declaring PDF/A-`part`b that breaks no rule of that part,
// embedding each attachment in a stream of its own (FlateDecode, so that
// the embedded file's bytes never meet the outer parser) with a complete
// file specification naming it under /F and /UF, listed in the
// EmbeddedFiles name tree and associated from the catalog. A non-empty
// `content` is the page's content (FlateDecode); a non-empty `padding` is
// held by an unreferenced stream (without a filter).
std::string pdfa_file(int part, const std::vector<Attachment>& attachments = {}, const std::string& content = "",
                      const std::string& padding = "") {
    PdfBuilder builder;
    builder.header(part == 1 ? "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set_stream(4, " /Type /Metadata /Subtype /XML", packet(part));
    std::string names;
    std::string associated;
    std::uint32_t next = 5;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const std::uint32_t stream = next++;
        const std::uint32_t spec = next++;
        builder.set_stream(stream, " /Type /EmbeddedFile /Subtype " + attachments[i].subtype + " /Filter /FlateDecode",
                           test::flate(attachments[i].bytes));
        const std::string file = "(file" + std::to_string(i) + ")";
        builder.set(spec, "<< /Type /Filespec /F " + file + " /UF " + file + " /AFRelationship /Source /EF << /F " +
                              std::to_string(stream) + " 0 R /UF " + std::to_string(stream) + " 0 R >> >>");
        names += file + " " + std::to_string(spec) + " 0 R ";
        associated += std::to_string(spec) + " 0 R ";
    }
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>";
    if (!content.empty()) {
        page += " /Contents " + std::to_string(next) + " 0 R";
        builder.set_stream(next++, " /Filter /FlateDecode", test::flate(content));
    }
    builder.set(3, page + " >>");
    if (!padding.empty()) builder.set_stream(next++, "", padding);
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R";
    if (!attachments.empty()) {
        catalog += " /Names << /EmbeddedFiles << /Names [" + names + "] >> >> /AF [" + associated + "]";
    }
    builder.set(1, catalog + " >>");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

std::vector<Attachment> pdfs(const std::string& file, std::size_t count) {
    return std::vector<Attachment>(count, Attachment{file});
}

// A chain of `levels` files, each but the last embedding the next; the
// first is the returned file (level 0).
std::string nested_chain(int levels) {
    std::string file = pdfa_file(2);
    for (int level = levels - 1; level > 0; --level) file = pdfa_file(2, {Attachment{file}});
    return file;
}

std::vector<std::string> report_lines(const ValidationReport& report) { return test::lines(report.failures); }

// Whether embedded_pdf_passes accepts `file`; a limit's error fails the test.
bool passes(const std::string& file, const SafetyLimits& limits = {}) {
    auto judged = embedded_pdf_passes(bytes_of(file), limits);
    EXPECT_TRUE(judged.has_value()) << judged.error().display();
    return judged.has_value() && *judged;
}

// The findings of the embedded-PDF list, each as "number: message".
std::vector<std::string> pdfa_findings(const std::string& file) {
    auto loaded = PdfDocument::from_bytes_with_inspections(bytes_of(file), SafetyLimits{}, &embedded_pdf_passes);
    EXPECT_TRUE(loaded.has_value());
    std::vector<std::string> out;
    if (!loaded) return out;
    for (const RuleFailure& finding : loaded->second.document_features.embedded_file_pdfa_failures)
        out.push_back(std::to_string(finding.object ? finding.object->number : 0) + ": " + finding.message);
    return out;
}

const std::string kPdfA1b = pdfa_file(1);
const std::string kPdfA2bOnly = pdfa_file(2);

TEST(EmbeddedPdf, TheBuiltFilesPassTheirParts) {
    EXPECT_EQ(report_lines(validate_bytes_with_profile(bytes_of(kPdfA1b), PdfA1b, {})), std::vector<std::string>{});
    EXPECT_TRUE(validate_bytes_with_profile(bytes_of(kPdfA1b), PdfA1b, {}).checks_passed);
    EXPECT_TRUE(validate_bytes_with_profile(bytes_of(kPdfA2bOnly), PdfA2b, {}).checks_passed);
    EXPECT_FALSE(validate_bytes_with_profile(bytes_of(kPdfA2bOnly), PdfA1b, {}).checks_passed);

    EXPECT_TRUE(passes(kPdfA1b));
    EXPECT_TRUE(passes(kPdfA2bOnly));
    EXPECT_FALSE(passes(kPdfA2bOnly.substr(0, kPdfA2bOnly.size() / 2)));
}

TEST(EmbeddedPdf, EachEmbeddedFileIsJudged) {
    const std::string truncated = kPdfA1b.substr(0, kPdfA1b.size() / 2);
    struct Case {
        const char* name;
        std::vector<Attachment> attachments;
        std::vector<std::string> findings;
    };
    const std::string f_of_6 = "6: embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document";
    const std::string uf_of_6 = "6: embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document";
    const std::vector<Case> cases = {
        {"a PDF/A-1b file", {Attachment{kPdfA1b}}, {}},
        {"a PDF/A-2b file that is not PDF/A-1b", {Attachment{kPdfA2bOnly}}, {}},
        {"an XML file", {Attachment{"<a>%PDF-</a>", "/text#2Fxml"}}, {f_of_6, uf_of_6}},
        {"a truncated PDF/A file", {Attachment{truncated}}, {f_of_6, uf_of_6}},
        {"four bytes of a header", {Attachment{"%PDF"}}, {f_of_6, uf_of_6}},
        {"a PDF that is neither", {Attachment{pdfa_file(3)}}, {f_of_6, uf_of_6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pdfa_file(2, c.attachments);
        EXPECT_EQ(pdfa_findings(file), c.findings);
        const ValidationReport report = validate_bytes_with_profile(bytes_of(file), PdfA2b, {});
        std::vector<std::string> expected;
        if (!c.findings.empty()) {
            expected.push_back(
                "PDFA2B-EMBEDDED-FILE-PDFA-001 | embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 "
                "document; embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document | - | Conformance");
        }
        EXPECT_EQ(report_lines(report), expected);
    }
}

// Embedded files are validated one after another, each as a load of its
// own: two files whose objects have the same numbers but whose fonts differ
// (one program usable, the other under a key it cannot serve) are each
// judged on their own, in either order, whatever the first left behind.
TEST(EmbeddedPdf, FilesWithTheSameObjectNumbersAreJudgedEachOnItsOwn) {
    using test::part::kFontDescriptor;
    const std::string usable = test::conforming_file(test::Conforming::PdfA2b);
    test::ConformingParts parts = test::conforming_parts(test::Conforming::PdfA2b);
    const std::string unusable = parts.edit(kFontDescriptor, "/FontFile2", "/FontFile").build();
    ASSERT_TRUE(passes(usable));
    ASSERT_FALSE(passes(unusable));
    // The first attachment's /Filespec is object 6, the second's 8.
    const auto failing = [](std::uint32_t spec) {
        const std::string number = std::to_string(spec);
        return std::vector<std::string>{
            number + ": embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document",
            number + ": embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document"};
    };
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> findings;
    };
    std::vector<std::string> both = failing(6);
    for (const std::string& finding : failing(8)) both.push_back(finding);
    const std::vector<Case> cases = {
        {"usable, then unusable", {usable, unusable}, failing(8)},
        {"unusable, then usable", {unusable, usable}, failing(6)},
        {"usable twice", {usable, usable}, {}},
        {"unusable twice", {unusable, unusable}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Attachment> attachments;
        for (const std::string& file : c.files) attachments.push_back(Attachment{file});
        EXPECT_EQ(pdfa_findings(pdfa_file(2, attachments)), c.findings);
    }
}

// The report of a limit that ended a validation.
std::vector<std::string> limit_lines(const PdfError& error) {
    return report_lines(load_error_report(error, PdfA2b));
}

// A PDF/A-1b file whose page tree's /Kids names the tree itself: its own
// validation ends at the reference-depth limit.
std::string self_kids_file() {
    PdfBuilder builder;
    builder.header("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
    builder.set_stream(3, " /Type /Metadata /Subtype /XML", packet(1));
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// A file whose embedded-file specifications (`count` of them, each naming
// it under /F and /UF) all name one stream holding `embedded`.
std::string shared_stream_file(const std::string& embedded, std::uint32_t count) {
    PdfBuilder builder;
    builder.header("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>");
    builder.set_stream(4, " /Type /Metadata /Subtype /XML", packet(2));
    builder.set_stream(5, " /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode",
                       test::flate(embedded));
    std::string names;
    std::string associated;
    for (std::uint32_t spec = 6; spec < 6 + count; ++spec) {
        const std::string file = "(f" + std::to_string(spec) + ")";
        builder.set(spec, "<< /Type /Filespec /F " + file + " /UF " + file +
                              " /AFRelationship /Source /EF << /F 5 0 R /UF 5 0 R >> >>");
        names += file + " " + std::to_string(spec) + " 0 R ";
        associated += std::to_string(spec) + " 0 R ";
    }
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /Names << /EmbeddedFiles << /Names [" + names +
                       "] >> >> /AF [" + associated + "] >>");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// A file embedding `copies` copies of kPdfA1b, each in a stream of its own,
// and whether they are within the count of embedded validations, which
// grows with the file.
std::pair<std::string, bool> copies_file(std::size_t copies) {
    std::string file = pdfa_file(2, pdfs(kPdfA1b, copies));
    const bool within = copies <= file_spec::embedded_validation_limit(file.size());
    return {std::move(file), within};
}

// Each case as the report under PDF/A-2b gives it: the limits of the
// validator's own end the validation as exceeded limits naming them, never
// as findings about the embedded files; files within them pass.
TEST(EmbeddedPdfLimits, Cases) {
    constexpr std::uint64_t kStreamLimit = SafetyLimits{}.max_decoded_stream_size;
    // An embedded PDF/A-1b file of just over the per-stream limit (spaces
    // after its end, which Flate keeps to a few dozen kilobytes).
    const std::string oversized = kPdfA1b + std::string(kStreamLimit + 1 - kPdfA1b.size(), ' ');
    // Under a small object-count limit an embedded file of many objects runs
    // out of it while the file that embeds it does not.
    PdfBuilder many_objects;
    many_objects.header("%PDF-1.4\n");
    many_objects.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    many_objects.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t number = 3; number < 60; ++number) many_objects.set(number, "null");
    many_objects.trailer("/Root 1 0 R");
    SafetyLimits few_objects;
    few_objects.max_object_count = 40;

    const auto [many_copies, many_within] = copies_file(600);
    const auto [some_copies, some_within] = copies_file(260);
    ASSERT_FALSE(many_within);
    ASSERT_TRUE(some_within);

    struct Case {
        const char* name;
        std::string file;
        SafetyLimits limits;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"20 conforming attachments", pdfa_file(2, pdfs(kPdfA1b, 20)), {}, {}},
        {"44 conforming attachments", pdfa_file(2, pdfs(kPdfA2bOnly, 44)), {}, {}},
        {"200 conforming attachments", pdfa_file(2, pdfs(kPdfA1b, 200)), {}, {}},
        {"260 tiny attachments, within the count", some_copies, {}, {}},
        {"600 tiny attachments, past the count", many_copies, {},
         limit_lines(file_spec::embedded_validations_exceeded(file_spec::embedded_validation_limit(many_copies.size())))},
        {"one stream named by 300 specifications, validated once", shared_stream_file(kPdfA1b, 300), {}, {}},
        {"nested 4 levels deep", nested_chain(5), {}, {}},
        // The level-4 file meets the nesting bound; the files around it say
        // where.
        {"nested 5 levels deep", nested_chain(6), {},
         limit_lines(PdfError::in_embedded_file(file_spec::embedded_nesting_exceeded()))},
        {"an attachment decoding past max_decoded_stream_size", pdfa_file(2, {Attachment{oversized}}), {},
         {"RESOURCE-LIMIT-001 | in an embedded file: decoded stream exceeds the limit of " +
          std::to_string(kStreamLimit) + " bytes | - | Operational"}},
        {"an attachment whose validation ends at the reference-depth limit",
         pdfa_file(2, {Attachment{self_kids_file()}}), {},
         limit_lines(
             PdfError::in_embedded_file(PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth)))},
        {"an attachment whose validation ends at the object-count limit",
         pdfa_file(2, {Attachment{many_objects.build()}}), few_objects,
         {"RESOURCE-LIMIT-001 | in an embedded file: PDF contains 59 objects, exceeding the 40-object limit | - | "
          "Operational"}},
        {"an attachment that is not PDF/A stays a finding", pdfa_file(2, {Attachment{pdfa_file(3)}}), {},
         {"PDFA2B-EMBEDDED-FILE-PDFA-001 | embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document; "
          "embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document | - | Conformance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_lines(validate_bytes_with_profile(bytes_of(c.file), PdfA2b, c.limits)), c.expected);
    }
    EXPECT_EQ(limit_lines(file_spec::embedded_nesting_exceeded()),
              std::vector<std::string>{
                  "RESOURCE-LIMIT-001 | the nesting of embedded files exceeds the limit of 4 levels | - | Operational"});
}

// The count of embedded validations belongs to one validation, all levels
// together, under the bound of the outermost load.
TEST(EmbeddedPdfLimits, TheCountFollowsTheOutermostFile) {
    EXPECT_EQ(file_spec::embedded_validation_limit(0), file_spec::kEmbeddedValidationFloor);
    EXPECT_EQ(file_spec::embedded_validation_limit(10 * file_spec::kInputBytesPerEmbeddedValidation),
              file_spec::kEmbeddedValidationFloor + 10);
    const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    LoadBudgetScope outer(unlimited, unlimited, unlimited, 0);
    outer.budgets().embedded_validation_limit = 3;
    const std::string two = pdfa_file(2, pdfs(kPdfA1b, 2));
    // Its two attachments take two validations (the file itself was handed
    // to the check, not found by a scan); the next validation of it passes
    // the count at its second attachment.
    EXPECT_TRUE(passes(two));
    EXPECT_EQ(outer.budgets().embedded_validations, 2u);
    auto past = embedded_pdf_passes(bytes_of(two), {});
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error(), file_spec::embedded_validations_exceeded(3));
}

TEST(EmbeddedPdf, ValidationsOnTwoThreadsKeepTheirOwnBounds) {
    const std::string wide = copies_file(600).first;
    const std::string deep = nested_chain(6);
    const ValidationReport wide_alone = validate_bytes_with_profile(bytes_of(wide), PdfA2b, {});
    const ValidationReport deep_alone = validate_bytes_with_profile(bytes_of(deep), PdfA2b, {});
    ASSERT_FALSE(wide_alone.checks_passed);
    ASSERT_FALSE(deep_alone.checks_passed);

    ValidationReport wide_threaded;
    ValidationReport deep_threaded;
    std::thread first([&] { wide_threaded = validate_bytes_with_profile(bytes_of(wide), PdfA2b, {}); });
    std::thread second([&] { deep_threaded = validate_bytes_with_profile(bytes_of(deep), PdfA2b, {}); });
    first.join();
    second.join();
    EXPECT_EQ(wide_threaded.failures, wide_alone.failures);
    EXPECT_EQ(deep_threaded.failures, deep_alone.failures);
    EXPECT_EQ(wide_threaded.passed, wide_alone.passed);
}

// Budgets shared with embedded files. Under these limits a load's
// execution budget is 256 KiB and sixteen times its file, and a load
// decodes at most 64 KiB of content; a heavy file's page executes 30,000
// bytes of content, which Flate keeps to a few dozen bytes.
SafetyLimits small_content_limits() {
    SafetyLimits limits;
    limits.max_total_content_size = 64 * 1024;
    return limits;
}

std::string heavy_content() {
    std::string content;
    for (int i = 0; i < 7500; ++i) content += "q Q\n";
    return content;
}

const std::string kHeavyPdfA1b = pdfa_file(1, {}, heavy_content());

std::vector<std::string> report_lines(const std::string& file, const SafetyLimits& limits) {
    return report_lines(validate_bytes_with_profile(bytes_of(file), PdfA2b, limits));
}

// What running out of a budget gives for one file.
std::vector<std::string> exceeded_lines(const PdfError& error) {
    return report_lines(load_error_report(error, PdfA2b));
}

// The validations of embedded files draw on the content budgets of the
// validation that found them: copies that each fit budgets of their own run
// out of the outer file's, which ends the outer load as running out of its
// own content would.
TEST(EmbeddedPdfBudgets, CopiesDrawOnTheOuterContentBudgets) {
    const SafetyLimits limits = small_content_limits();
    ASSERT_TRUE(passes(kHeavyPdfA1b, limits));
    const std::vector<std::string> ran_out = exceeded_lines(
        PdfError::in_embedded_file(PdfError::content_budget_exceeded(limits.max_total_content_size)));
    struct Case {
        std::size_t copies;
        bool within;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{32, false}}) {
        SCOPED_TRACE(c.copies);
        const std::string file = pdfa_file(2, pdfs(kHeavyPdfA1b, c.copies));
        EXPECT_EQ(report_lines(file, limits), c.within ? std::vector<std::string>{} : ran_out);
        // With the default budgets every copy fits.
        EXPECT_EQ(report_lines(file, SafetyLimits{}), std::vector<std::string>{});
    }
}

// What the embedded files spent is spent for the outer file too: its own
// content, which fits its budget alone, and embedded copies, which fit it
// alone, do not fit it together.
TEST(EmbeddedPdfBudgets, OuterContentRunsOnWhatTheEmbeddedFilesLeft) {
    const SafetyLimits limits = small_content_limits();
    const std::string ran_out_message =
        exceeded_lines(PdfError::content_budget_exceeded(limits.max_total_content_size)).front();
    const std::string own_content_only = pdfa_file(2, {}, heavy_content());
    const std::string copies_only = pdfa_file(2, pdfs(kHeavyPdfA1b, 2));
    const std::string both = pdfa_file(2, pdfs(kHeavyPdfA1b, 2), heavy_content());
    EXPECT_EQ(report_lines(own_content_only, limits), std::vector<std::string>{});
    EXPECT_EQ(report_lines(copies_only, limits), std::vector<std::string>{});
    EXPECT_EQ(report_lines(both, limits), std::vector<std::string>{ran_out_message});
    EXPECT_EQ(report_lines(both, SafetyLimits{}), std::vector<std::string>{});
}

// Decoding likewise: the embedded streams and what the validations of the
// files in them decode count against the decoding budget of the outer load
// (four times max_input_size, or more for a large outer file), and running
// out of it ends the outer load with the decoded-size error.
TEST(EmbeddedPdfBudgets, CopiesDrawOnTheOuterDecodingBudget) {
    SafetyLimits limits;
    limits.max_input_size = 64 * 1024;
    // A file of about 60 KB, which Flate keeps to about 1 KB in the files
    // that embed it: each copy decodes far more than the outer file's budget
    // grows with its size.
    const std::string padded = pdfa_file(1, {}, "", std::string(58000, ' '));
    ASSERT_LE(padded.size(), limits.max_input_size);
    ASSERT_TRUE(passes(padded, limits));
    const std::string many = pdfa_file(2, pdfs(padded, 12));
    const std::string ran_out =
        "RESOURCE-LIMIT-001 | in an embedded file: decoded streams exceed the total limit of " +
        std::to_string(stream_decoding_limit(limits.max_input_size, many.size())) + " bytes | - | Operational";
    EXPECT_EQ(report_lines(pdfa_file(2, pdfs(padded, 2)), limits), std::vector<std::string>{});
    EXPECT_EQ(report_lines(many, limits), std::vector<std::string>{ran_out});
    EXPECT_EQ(report_lines(many, SafetyLimits{}), std::vector<std::string>{});
}

// The budgets of one load as the loads of embedded files see them.
TEST(EmbeddedPdfBudgets, NestedLoadsGiveTheirSpendingBack) {
    const SafetyLimits limits = small_content_limits();
    const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t once = 0;
    std::uint64_t decoded_once = 0;
    {
        LoadBudgetScope outer(unlimited, unlimited, unlimited, 0);
        EXPECT_EQ(LoadBudgetScope::current(), &outer.budgets());
        ASSERT_TRUE(passes(kHeavyPdfA1b, limits));
        EXPECT_EQ(LoadBudgetScope::current(), &outer.budgets());
        once = outer.budgets().execution.spent;
        decoded_once = outer.budgets().decoding.used();
        EXPECT_GT(once, heavy_content().size());
        ASSERT_TRUE(passes(kHeavyPdfA1b, limits));
        EXPECT_EQ(outer.budgets().execution.spent, 2 * once);
        EXPECT_EQ(outer.budgets().decoding.used(), 2 * decoded_once);
    }
    EXPECT_EQ(LoadBudgetScope::current(), nullptr);
    {
        // Two copies fit what the outer load has; the third runs out of
        // it, which leaves the outer budget overdrawn.
        LoadBudgetScope outer(2 * once + once / 2, unlimited, unlimited, 0);
        EXPECT_TRUE(passes(kHeavyPdfA1b, limits));
        EXPECT_TRUE(passes(kHeavyPdfA1b, limits));
        EXPECT_FALSE(outer.budgets().execution.overdrawn());
        // Running out of it is the content budget's limit, not a verdict.
        auto third = embedded_pdf_passes(bytes_of(kHeavyPdfA1b), limits);
        ASSERT_FALSE(third.has_value());
        EXPECT_EQ(third.error(), PdfError::content_budget_exceeded(limits.max_total_content_size));
        EXPECT_TRUE(outer.budgets().execution.overdrawn());
    }
}

// The embedded- and associated-file rules as whole reports name them.
TEST(EmbeddedFileRules, Reports) {
    PdfBuilder builder;
    builder.header("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R "
                   "/Names << /EmbeddedFiles << /Names [(a) 6 0 R] >> >> >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>");
    builder.set_stream(5, " /Type /EmbeddedFile /Subtype /text", "<a/>");
    builder.set(6, "<< /Type /Filespec /F (a.xml) /EF << /F 5 0 R >> >>");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");

    struct Case {
        ValidationProfile profile;
        std::vector<std::string> expected;  // the failures whose rules concern files
    };
    const std::string spec = " | 6 0 | Conformance";
    const std::vector<Case> cases = {
        {PdfA1b,
         {"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001 | file specification in the EmbeddedFiles name tree contains an EF "
          "entry" + spec,
          "PDFA1B-NAMES-EMBEDDED-FILES-001 | the catalog Names dictionary contains an EmbeddedFiles entry | 1 0 | "
          "Conformance"}},
        {PdfA2b,
         {"PDFA2B-EMBEDDED-FILE-PDFA-001 | embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document" + spec,
          "PDFA2B-FILE-SPEC-F-AND-UF-001 | embedded-file specification is missing /F or /UF" + spec}},
        {PdfA3b,
         {"PDFA3B-EMBEDDED-FILE-MIME-001 | embedded-file stream /F has no valid MIME /Subtype" + spec,
          "PDFA3B-FILE-SPEC-AF-RELATIONSHIP-001 | associated-file specification is missing /AFRelationship" + spec,
          "PDFA3B-FILE-SPEC-ASSOCIATION-001 | embedded-file specification is not referenced by an /AF association" +
              spec,
          "PDFA3B-FILE-SPEC-F-AND-UF-001 | embedded-file specification is missing /F or /UF" + spec}},
    };
    for (const Case& c : cases) {
        builder.set_stream(4, " /Type /Metadata /Subtype /XML",
                           packet(is_part_1(c.profile) ? 1 : is_pdfa_2(c.profile) ? 2 : 3));
        const std::string file = builder.build();
        SCOPED_TRACE(display_name(c.profile));
        std::vector<std::string> files;
        for (const std::string& line : report_lines(validate_bytes_with_profile(bytes_of(file), c.profile, {}))) {
            if (line.find("FILE") != std::string::npos) files.push_back(line);
        }
        EXPECT_EQ(files, c.expected);
    }
}

// One load judged under each implemented profile gives the failures of a
// whole validation under that profile.
TEST(EvaluateProfile, OneLoadUnderEveryProfile) {
    const std::vector<std::string> files = {
        pdfa_file(2, {Attachment{"<a/>", "/text"}, Attachment{kPdfA1b}}),
        pdfa_file(1),
        nested_chain(5),
    };
    const ValidationProfile implemented[] = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1};
    for (const std::string& file : files) {
        auto loaded = PdfDocument::from_bytes_with_inspections(bytes_of(file), SafetyLimits{}, &embedded_pdf_passes);
        ASSERT_TRUE(loaded.has_value());
        for (ValidationProfile profile : implemented) {
            SCOPED_TRACE(display_name(profile));
            const ValidationReport whole = validate_bytes_with_profile(bytes_of(file), profile, {});
            std::vector<ValidationFailure> failures = evaluate_profile(loaded->first, loaded->second, profile);
            EXPECT_EQ(failures.empty(), whole.checks_passed);
            const ValidationReport finished = finish_report(loaded->first, profile, std::move(failures), whole.total);
            EXPECT_EQ(finished.failures, whole.failures);
            EXPECT_EQ(finished.checks_passed, whole.checks_passed);
        }
    }
}

}  // namespace
}  // namespace vornel::validation
