/*
 * Exercises the validation report model end to end: how profiles and failure categories map to
 * numeric values and names, how validation::finish_report rewrites and orders rule identifiers and
 * derives counts, how ValidationReport::single_failure builds a one-check report, which exit code
 * a set of failures yields, and the exact text that text_form and the stream operator produce.
 * Most tests build failures through the conformance helper and then inspect the finished report.
 * Table-driven tests use SCOPED_TRACE so that a failing row names itself. The last test shows that
 * copying a report copies its failures and its document.
 */
#include "report/report.hpp"
#include "validation/finish_report.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vornel {
namespace {

// Builds a Conformance failure with the placeholder message "m" and no object by default, so
// ordering cases compare on the identifier alone.
ValidationFailure conformance(std::string rule_id, std::string message = "m",
                              std::optional<PdfObjectId> object = std::nullopt) {
    return {std::move(rule_id), std::move(message), object, FailureCategory::Conformance};
}

// Its version, page count and object count are what the text form prints as "Document: PDF 1.7, 1
// page(s), 12 object(s)".
PdfDocument sample_document() {
    PdfDocument document;
    document.version = "1.7";
    document.page_count = 1;
    document.object_count = 12;
    return document;
}

// Lists identifiers in report order, so a whole sorted order can be checked with one vector
// comparison.
std::vector<std::string> rule_ids(const ValidationReport& report) {
    std::vector<std::string> ids;
    for (const ValidationFailure& failure : report.failures) ids.push_back(failure.rule_id);
    return ids;
}

TEST(ReportProfiles, NamesValuesAndImplementation) {
    struct Row {
        ValidationProfile profile;
        int value;
        const char* display;
        const char* serialised;
        const char* debug;
        bool implemented;
        // Empty exactly for the rows marked unimplemented, where check_total has no total to give.
        std::optional<std::uint64_t> total;
    };
    const Row rows[] = {
        {ValidationProfile::PdfA1b, 0, "PDF/A-1b", "a-1b", "PdfA1b", true, 135},
        {ValidationProfile::PdfA1a, 1, "PDF/A-1a", "a-1a", "PdfA1a", true, 141},
        {ValidationProfile::PdfA2b, 2, "PDF/A-2b", "a-2b", "PdfA2b", true, 145},
        {ValidationProfile::PdfA2a, 3, "PDF/A-2a", "a-2a", "PdfA2a", true, 155},
        {ValidationProfile::PdfA2u, 4, "PDF/A-2u", "a-2u", "PdfA2u", true, 147},
        {ValidationProfile::PdfA3b, 5, "PDF/A-3b", "a-3b", "PdfA3b", true, 147},
        {ValidationProfile::PdfA3a, 6, "PDF/A-3a", "a-3a", "PdfA3a", true, 157},
        {ValidationProfile::PdfA3u, 7, "PDF/A-3u", "a-3u", "PdfA3u", true, 149},
        {ValidationProfile::PdfA4, 8, "PDF/A-4", "a-4", "PdfA4", false, std::nullopt},
        {ValidationProfile::PdfA4e, 9, "PDF/A-4e", "a-4e", "PdfA4e", false, std::nullopt},
        {ValidationProfile::PdfA4f, 10, "PDF/A-4f", "a-4f", "PdfA4f", false, std::nullopt},
        {ValidationProfile::PdfUa1, 11, "PDF/UA-1", "ua-1", "PdfUa1", true, 48},
        {ValidationProfile::PdfUa2, 12, "PDF/UA-2", "ua-2", "PdfUa2", false, std::nullopt},
    };
    // Every profile must have a row, so a profile added without one fails here instead of going
    // untested.
    ASSERT_EQ(std::size(rows), kAllValidationProfiles.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(static_cast<int>(row.profile), row.value);
        // Indexing kAllValidationProfiles by the numeric value only works because the array holds
        // the profiles in value order, 0 through 12.
        EXPECT_EQ(kAllValidationProfiles[row.value], row.profile);
        EXPECT_EQ(validation_profile_from_value(row.value), row.profile);
        EXPECT_EQ(display_name(row.profile), row.display);
        EXPECT_EQ(serialised_name(row.profile), row.serialised);
        EXPECT_EQ(debug_name(row.profile), row.debug);
        EXPECT_EQ(is_implemented(row.profile), row.implemented);
        EXPECT_EQ(check_total(row.profile), row.total);
    }
    // 13 is one past the last profile. 256 would become 0 if it were narrowed to the one-byte enum
    // before the range check, so it must also be rejected.
    EXPECT_EQ(validation_profile_from_value(13), std::nullopt);
    EXPECT_EQ(validation_profile_from_value(256), std::nullopt);
    // The value is used as the total in PassedNeverGoesBelowZero below.
    EXPECT_EQ(kEncryptedStopCheckTotal, 2u);
}

TEST(ReportProfiles, CategoryValuesAndDebugNames) {
    EXPECT_EQ(static_cast<int>(FailureCategory::Operational), 0);
    EXPECT_EQ(static_cast<int>(FailureCategory::Parser), 1);
    EXPECT_EQ(static_cast<int>(FailureCategory::Metadata), 2);
    EXPECT_EQ(static_cast<int>(FailureCategory::Conformance), 3);
    EXPECT_EQ(debug_name(FailureCategory::Operational), "Operational");
    EXPECT_EQ(debug_name(FailureCategory::Parser), "Parser");
    EXPECT_EQ(debug_name(FailureCategory::Metadata), "Metadata");
    EXPECT_EQ(debug_name(FailureCategory::Conformance), "Conformance");
    // Both enums occupy one byte, which is the width the 256 case above relies on.
    static_assert(sizeof(FailureCategory) == 1 && sizeof(ValidationProfile) == 1);
}

TEST(ReportFinish, EmptyListPassesWithTheWholeTotal) {
    // The total is taken as given: 146 here, even though check_total(PdfA2u) is 147, and with no
    // failures all 146 checks count as passed.
    ValidationReport report = validation::finish_report(sample_document(), ValidationProfile::PdfA2u, {}, 146);
    EXPECT_TRUE(report.checks_passed);
    EXPECT_FALSE(report.preliminary);
    EXPECT_EQ(report.counts(), (ValidationCounts{146, 146, 0}));
    EXPECT_EQ(report.profile, ValidationProfile::PdfA2u);
    ASSERT_TRUE(report.document.has_value());
    EXPECT_EQ(report.document->version, "1.7");
    EXPECT_FALSE(report.path.has_value());
    // A report with no failures exits with 0.
    EXPECT_EQ(report.exit_code(), 0);
}

TEST(ReportFinish, RewritesTheFirstWordForPartsTwoAndThreeThenSortsBytewise) {
    struct Case {
        const char* name;
        ValidationProfile profile;
        std::vector<std::string> emitted;
        std::vector<std::string> expected;
    };
    // Under parts 2 and 3, a leading seven-byte word PDFA1A- or PDFA1B- becomes PDFA followed by
    // the profile's part and level, e.g. PDFA1A-LANG-001 under PDF/A-2u gives PDFA2U-LANG-001.
    // Sorting happens after the rewrite and compares raw bytes: ICC- comes before ICCBASED because
    // '-' is 0x2D and 'B' is 0x42, and ICCBASED comes before ICCBased because 'A' is 0x41 and 'a'
    // is 0x61. A proper prefix sorts first. Byte 0xC3 sorts after '~' (0x7E) only when bytes
    // compare unsigned; a signed char would put it first.
    const Case cases[] = {
        {"level-A identifiers sort first under PDF/A-1a", ValidationProfile::PdfA1a,
         {"PDFA1B-HEADER-001", "PDFA1A-LANG-001", "PDFA1B-ENCRYPTION-001"},
         {"PDFA1A-LANG-001", "PDFA1B-ENCRYPTION-001", "PDFA1B-HEADER-001"}},
        {"both words merge and interleave under PDF/A-3a", ValidationProfile::PdfA3a,
         {"PDFA1A-TAGGED-DOCUMENT-001", "PDFA1B-HEADER-001"},
         {"PDFA3A-HEADER-001", "PDFA3A-TAGGED-DOCUMENT-001"}},
        {"level-A rules take the u word under PDF/A-2u", ValidationProfile::PdfA2u,
         {"PDFA1A-LANG-001"},
         {"PDFA2U-LANG-001"}},
        {"upper case sorts before lower case", ValidationProfile::PdfA2b,
         {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", "PDFA1B-ICCBASED-001"},
         {"PDFA2B-ICCBASED-001", "PDFA2B-ICCBased-CMYK-OVERPRINT-001"}},
        {"the mixed-case identifier under PDF/A-1b", ValidationProfile::PdfA1b,
         {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", "PDFA1B-ICCBASED-001", "PDFA1B-ICC-001"},
         {"PDFA1B-ICC-001", "PDFA1B-ICCBASED-001", "PDFA1B-ICCBased-CMYK-OVERPRINT-001"}},
        {"only a leading word of seven bytes is rewritten", ValidationProfile::PdfA3u,
         {"XPDFA1B-HEADER-001", "PDFA1B", "PDFA1B_HEADER-001", "pdfa1b-header-001", "PDFUA1-TABLE-001",
          "PDF-PARSE-001", "PDFA1B-"},
         {"PDF-PARSE-001", "PDFA1B", "PDFA1B_HEADER-001", "PDFA3U-", "PDFUA1-TABLE-001", "XPDFA1B-HEADER-001",
          "pdfa1b-header-001"}},
        {"identifiers stay under PDF/UA-1", ValidationProfile::PdfUa1,
         {"PDFUA1-TABLE-KIDS-001", "PDFA1A-LANG-001", "PDFA1B-HEADER-001"},
         {"PDFA1A-LANG-001", "PDFA1B-HEADER-001", "PDFUA1-TABLE-KIDS-001"}},
        {"identifiers stay under an unimplemented profile", ValidationProfile::PdfA4,
         {"PDFA1B-HEADER-001"},
         {"PDFA1B-HEADER-001"}},
        {"a proper prefix sorts first; bytes compare unsigned", ValidationProfile::PdfA1b,
         {"PDFA1B-\xC3\x89-001", "PDFA1B-FONT-0011", "PDFA1B-FONT-001", "PDFA1B-~-001"},
         {"PDFA1B-FONT-001", "PDFA1B-FONT-0011", "PDFA1B-~-001", "PDFA1B-\xC3\x89-001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ValidationFailure> failures;
        for (const std::string& id : c.emitted) failures.push_back(conformance(id));
        // The total of 200 is arbitrary here; only the order and the failure count are checked.
        const ValidationReport report = validation::finish_report(PdfDocument{}, c.profile, std::move(failures), 200);
        EXPECT_EQ(rule_ids(report), c.expected);
        // failed counts every failure, including ones that share an identifier.
        EXPECT_EQ(report.failed, c.expected.size());
    }
}

TEST(ReportFinish, EqualIdentifiersStayInEmissionOrderAndCountTwice) {
    std::vector<ValidationFailure> failures = {
        conformance("PDFA1B-STRING-LENGTH-001", "objects"),
        conformance("PDFA1B-HEADER-001", "header"),
        conformance("PDFA1B-STRING-LENGTH-001", "content", PdfObjectId{3, 0}),
        conformance("PDFA1A-LANG-001", "lang"),
    };
    const ValidationReport report =
        validation::finish_report(sample_document(), ValidationProfile::PdfA2a, std::move(failures), 154);
    ASSERT_EQ(report.failures.size(), 4u);
    // HEADER sorts before LANG, then the two STRING-LENGTH failures keep their emission order,
    // "objects" before "content".
    EXPECT_EQ(report.failures[0], conformance("PDFA2A-HEADER-001", "header"));
    EXPECT_EQ(report.failures[1], conformance("PDFA2A-LANG-001", "lang"));
    EXPECT_EQ(report.failures[2], conformance("PDFA2A-STRING-LENGTH-001", "objects"));
    EXPECT_EQ(report.failures[3], conformance("PDFA2A-STRING-LENGTH-001", "content", PdfObjectId{3, 0}));
    EXPECT_EQ(report.counts(), (ValidationCounts{154, 150, 4}));
    EXPECT_FALSE(report.checks_passed);

    // Long enough that an unstable sort would reorder equal identifiers.
    std::vector<ValidationFailure> many;
    // Every i divisible by 3 gets the B identifier and the rest get A, so both groups are
    // interleaved throughout the input.
    for (int i = 0; i < 64; ++i) {
        many.push_back(conformance(i % 3 == 0 ? "PDFA1B-B-001" : "PDFA1B-A-001", std::to_string(i)));
    }
    const ValidationReport sorted =
        validation::finish_report(PdfDocument{}, ValidationProfile::PdfA1b, std::move(many), 135);
    std::vector<std::string> expected;
    // The A identifiers sort first ('A' < 'B'), each group in emission order: A holds 1, 2, 4, 5,
    // and so on, then B holds 0, 3, up to 63.
    for (int i = 1; i < 64; ++i) {
        if (i % 3 != 0) expected.push_back(std::to_string(i));
    }
    for (int i = 0; i < 64; i += 3) expected.push_back(std::to_string(i));
    std::vector<std::string> messages;
    for (const ValidationFailure& failure : sorted.failures) messages.push_back(failure.message);
    EXPECT_EQ(messages, expected);
}

TEST(ReportFinish, PassedNeverGoesBelowZero) {
    const ValidationReport report = validation::finish_report(
        PdfDocument{}, ValidationProfile::PdfA1b,
        {conformance("PDFA1B-ENCRYPTION-001"), conformance("PDFA1B-A-001"), conformance("PDFA1B-B-001")},
        kEncryptedStopCheckTotal);
    // Three failures against a total of 2 give 0 passed rather than a wrapped unsigned 2 - 3. The
    // total stays 2 even though failed exceeds it.
    EXPECT_EQ(report.counts(), (ValidationCounts{2, 0, 3}));
    const ValidationReport zero =
        validation::finish_report(PdfDocument{}, ValidationProfile::PdfA1b, {conformance("PDFA1B-A-001")}, 0);
    // A zero total with one failure still reports that failure and clamps passed at 0.
    EXPECT_EQ(zero.counts(), (ValidationCounts{0, 0, 1}));
}

TEST(ReportSingleFailure, HoldsOneFailureAndOneCheckWithTheIdentifierAsGiven) {
    // Unlike finish_report, the PDFA1B- identifier is kept as given under PDF/A-2b.
    const ValidationReport report =
        ValidationReport::single_failure(ValidationProfile::PdfA2b, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
                                         "the document contains 8388608 indirect objects, exceeding the PDF/A-1 "
                                         "limit of 8388607",
                                         FailureCategory::Conformance);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].rule_id, "PDFA1B-INDIRECT-OBJECT-COUNT-001");
    EXPECT_EQ(report.failures[0].object, std::nullopt);
    EXPECT_EQ(report.failures[0].category, FailureCategory::Conformance);
    // A one-failure report counts exactly one check in total, and that check is failed.
    EXPECT_EQ(report.counts(), (ValidationCounts{1, 0, 1}));
    EXPECT_FALSE(report.checks_passed);
    EXPECT_FALSE(report.preliminary);
    // single_failure attaches no document and no path.
    EXPECT_FALSE(report.document.has_value());
    EXPECT_FALSE(report.path.has_value());
    EXPECT_EQ(report.profile, ValidationProfile::PdfA2b);
}

// An Operational failure anywhere gives exit code 1 and has_operational_failure. Otherwise no
// failures gives 0, and any other failure gives 2.
TEST(ReportExitCode, OperationalWinsThenPassThenFailures) {
    struct Case {
        std::vector<FailureCategory> categories;
        std::int32_t exit_code;
        bool operational;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{FailureCategory::Parser}, 2, false},
        {{FailureCategory::Operational}, 1, true},
        {{FailureCategory::Metadata}, 2, false},
        {{FailureCategory::Conformance, FailureCategory::Metadata}, 2, false},
        {{FailureCategory::Conformance, FailureCategory::Operational, FailureCategory::Conformance}, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<ValidationFailure> failures;
        for (FailureCategory category : c.categories) failures.push_back({"R-001", "m", std::nullopt, category});
        const ValidationReport report =
            validation::finish_report(PdfDocument{}, ValidationProfile::PdfA1b, std::move(failures), 135);
        SCOPED_TRACE(c.categories.size());
        EXPECT_EQ(report.exit_code(), c.exit_code);
        EXPECT_EQ(report.has_operational_failure(), c.operational);
    }
    // single_failure reports follow the same exit-code rule.
    EXPECT_EQ(ValidationReport::single_failure(ValidationProfile::PdfA1b, "PDF-PARSE-001", "x", FailureCategory::Parser)
                  .exit_code(),
              2);
    EXPECT_EQ(ValidationReport::single_failure(ValidationProfile::PdfA1b, "INPUT-IO-001", "x",
                                               FailureCategory::Operational)
                  .exit_code(),
              1);
}

TEST(ReportText, PassingReportHasFiveLines) {
    const ValidationReport report = validation::finish_report(sample_document(), ValidationProfile::PdfA1b, {}, 135);
    // Five lines: the heading, the profile's display name, the result, the counts in the order
    // passed, failed, total, and the document summary.
    EXPECT_EQ(report.text_form(),
              "Preliminary PDF/A validation\n"
              "Profile: PDF/A-1b\n"
              "Result: no failures in implemented checks\n"
              "Checks: 135 passed, 0 failed, 135 total\n"
              "Document: PDF 1.7, 1 page(s), 12 object(s)\n");
}

TEST(ReportText, FailingReportListsFailuresWithCategoriesAndObjects) {
    PdfDocument document = sample_document();
    document.page_count = 3;
    document.object_count = 40;
    std::vector<ValidationFailure> failures = {
        conformance("PDFA1B-HEADER-001", "file header is not %PDF-1.n"),
        {"PDFA1B-METADATA-STRUCTURE-001", "catalog has no /Metadata", PdfObjectId{12, 0}, FailureCategory::Metadata},
        conformance("PDFA1B-FONT-EMBEDDING-001", "font /F1 is not embedded\nsecond line",
                    PdfObjectId{4294967295u, 65535}),
    };
    std::ostringstream stream;
    const ValidationReport report =
        validation::finish_report(std::move(document), ValidationProfile::PdfUa1, std::move(failures), 48);
    // The stream operator writes its output separately from text_form, so both must be compared
    // against the same expected text.
    stream << report;
    // Failures appear in identifier order (FONT, HEADER, METADATA) as "[id] Category: message",
    // followed by " (object N G)" when an object is attached. A newline inside a message is
    // printed as is, and the maximum object number and generation are printed in full decimal.
    // Counts: 48 - 3 = 45 passed.
    const std::string expected =
        "Preliminary PDF/A validation\n"
        "Profile: PDF/UA-1\n"
        "Result: failed\n"
        "Checks: 45 passed, 3 failed, 48 total\n"
        "Document: PDF 1.7, 3 page(s), 40 object(s)\n"
        "[PDFA1B-FONT-EMBEDDING-001] Conformance: font /F1 is not embedded\nsecond line (object 4294967295 65535)\n"
        "[PDFA1B-HEADER-001] Conformance: file header is not %PDF-1.n\n"
        "[PDFA1B-METADATA-STRUCTURE-001] Metadata: catalog has no /Metadata (object 12 0)\n";
    EXPECT_EQ(report.text_form(), expected);
    EXPECT_EQ(stream.str(), expected);
}

TEST(ReportText, OneFailureReportsHaveNoDocumentLineAndNoPath) {
    struct Case {
        ValidationProfile profile;
        const char* rule_id;
        const char* message;
        FailureCategory category;
        const char* expected;
    };
    // Each expected text has four header lines and one failure line: there is no Document line
    // because there is no document, and the counts are always 0 passed, 1 failed, 1 total.
    const Case cases[] = {
        {ValidationProfile::PdfUa2, "PROFILE-001", "validation profile PDF/UA-2 is not implemented yet",
         FailureCategory::Operational,
         "Preliminary PDF/A validation\nProfile: PDF/UA-2\nResult: failed\nChecks: 0 passed, 1 failed, 1 total\n"
         "[PROFILE-001] Operational: validation profile PDF/UA-2 is not implemented yet\n"},
        {ValidationProfile::PdfA1b, "INPUT-IO-001", "No such file or directory (os error 2)",
         FailureCategory::Operational,
         "Preliminary PDF/A validation\nProfile: PDF/A-1b\nResult: failed\nChecks: 0 passed, 1 failed, 1 total\n"
         "[INPUT-IO-001] Operational: No such file or directory (os error 2)\n"},
        {ValidationProfile::PdfA2b, "RESOURCE-LIMIT-001", "input is 2049 bytes, exceeding the 2048-byte limit",
         FailureCategory::Operational,
         "Preliminary PDF/A validation\nProfile: PDF/A-2b\nResult: failed\nChecks: 0 passed, 1 failed, 1 total\n"
         "[RESOURCE-LIMIT-001] Operational: input is 2049 bytes, exceeding the 2048-byte limit\n"},
        {ValidationProfile::PdfA3u, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
         "the document contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607",
         FailureCategory::Conformance,
         "Preliminary PDF/A validation\nProfile: PDF/A-3u\nResult: failed\nChecks: 0 passed, 1 failed, 1 total\n"
         "[PDFA1B-INDIRECT-OBJECT-COUNT-001] Conformance: the document contains 8388608 indirect objects, exceeding "
         "the PDF/A-1 limit of 8388607\n"},
        {ValidationProfile::PdfUa1, "PDF-PARSE-001", "could not parse PDF", FailureCategory::Parser,
         "Preliminary PDF/A validation\nProfile: PDF/UA-1\nResult: failed\nChecks: 0 passed, 1 failed, 1 total\n"
         "[PDF-PARSE-001] Parser: could not parse PDF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule_id);
        ValidationReport report = ValidationReport::single_failure(c.profile, c.rule_id, c.message, c.category);
        // The path is set only to show that the text form does not print it.
        report.path = "/data/in.pdf";
        EXPECT_EQ(report.text_form(), c.expected);
    }
}

TEST(ReportText, IllFormedBytesLeaveAsReplacementCharacters) {
    // The stream form is written piece by piece; it must read as the text
    // form, wherever an ill-formed byte falls.
    const std::string run(40, 'a');
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"bad \xFF byte, \xC3\xA9 kept", "bad \xEF\xBF\xBD byte, \xC3\xA9 kept"},
        {run + "\xFF" + run, run + "\xEF\xBF\xBD" + run},
        {run + "\xC3\xA9" + run + "\xC3", run + "\xC3\xA9" + run + "\xEF\xBF\xBD"},
        {run + "\xC3\xA9", run + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        ValidationReport report = ValidationReport::single_failure(ValidationProfile::PdfA1b, "PDF-PARSE-001",
                                                                   c.message, FailureCategory::Parser);
        const std::string text = report.text_form();
        // find is used instead of equality because the failure line follows the header lines;
        // streaming text prints the whole output when the check fails.
        EXPECT_NE(text.find("[PDF-PARSE-001] Parser: " + c.shown + "\n"), std::string::npos) << text;
        std::ostringstream stream;
        stream << report;
        EXPECT_EQ(stream.str(), text);
    }
}

TEST(ReportModel, CopiesAreDeepAndIndependent) {
    ValidationReport original = validation::finish_report(sample_document(), ValidationProfile::PdfA1b,
                                                          {conformance("PDFA1B-A-001", "x")}, 135);
    // The copy must own its own failures and its own document, so the edits below must not reach
    // the original.
    ValidationReport copy = original;
    copy.failures[0].message = "changed";
    copy.document->version = "2.0";
    EXPECT_EQ(original.failures[0].message, "x");
    EXPECT_EQ(original.document->version, "1.7");
}

}  // namespace
}  // namespace vornel
