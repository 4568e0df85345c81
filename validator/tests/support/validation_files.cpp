/*
 * Builds small one-page PDF files with PdfBuilder, validates them through
 * validate_bytes_with_profile and reduces the report to strings a test can compare against. Every
 * reader converts the requested rule through written_for first, so a PDF/A-1 identifier also
 * matches the reworded identifier that PDF/A-2 and -3 reports carry. A match is written as "number
 * generation: message" or as a full report line, and a missing match as "absent". Both file
 * builders share one trailer, whose /Root names object 1.
 */
#include "support/validation_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"

namespace vornel::test {

namespace {

// Both /ID strings are the same value, so any file built here has a trailer /ID.
constexpr const char* kTrailer =
    "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

}  // namespace

// Objects are numbered in the order they are added, so the catalog is 1, the page tree 2, the page
// 3 and the content stream 4. The page refers to 4 0 R before that stream exists, which holds only
// while these four calls keep their order.
std::string one_page_file(const std::string& page_entries, const std::string& content,
                          const std::vector<Extra>& extra) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R " + page_entries + " >>");
    builder.add_stream("", content);
    for (const Extra& e : extra) add_object(builder, e);
    builder.trailer(kTrailer);
    return builder.build();
}

std::string font_file(const std::vector<Extra>& fonts, const std::string& content) {
    // /F1 5 0 R names the first entry of `fonts`, because the extras start at object 5.
    return one_page_file("/Resources << /Font << /F1 5 0 R >> >>", content, fonts);
}

// Under a PDF/A-2 or -3 profile, "PDFA1B-x" is looked up as the profile's word followed by "-x".
std::string rule_failures(const ValidationReport& report, std::string_view rule, ValidationProfile profile) {
    const std::string id = written_for(rule, profile);
    std::string found;
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id == id) {
            // For two matches, the second on object 5 0, this gives "m1 | 5 0: m2".
            if (!found.empty()) found += " | ";
            if (f.object) found += std::to_string(f.object->number) + " " + std::to_string(f.object->generation) + ": ";
            found += f.message;
        }
    return found.empty() ? "absent" : found;
}

std::string failure(const std::string& file, std::string_view rule, ValidationProfile profile,
                    const SafetyLimits& limits) {
    return rule_failures(validation::validate_bytes_with_profile(PdfBuilder::bytes(file), profile, limits), rule,
                         profile);
}

std::string first_message(const std::string& file, std::string_view rule, ValidationProfile profile,
                          const SafetyLimits& limits) {
    const ValidationReport report = validation::validate_bytes_with_profile(PdfBuilder::bytes(file), profile, limits);
    const std::string id = written_for(rule, profile);
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id == id) return f.message;
    return "absent";
}

std::string joined_messages(const std::string& file, std::string_view rule, ValidationProfile profile,
                            std::string_view separator) {
    // Here the validation always runs with default limits. `any` records that some failure
    // matched, so a separator goes only between matched messages.
    const ValidationReport report = validation::validate_bytes_with_profile(PdfBuilder::bytes(file), profile, {});
    const std::string id = written_for(rule, profile);
    std::string out;
    bool any = false;
    for (const ValidationFailure& f : report.failures) {
        if (f.rule_id != id) continue;
        if (any) out += separator;
        out += f.message;
        any = true;
    }
    return any ? out : "absent";
}

// Each case is validated twice: under `reported` it must give `message`, and under `not_reported`
// it must give "absent".
void check_rule_cases(const std::vector<RuleCase>& cases, FailureReader failure_of) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failure_of(c.file, c.rule, c.reported, {}), c.message) << c.rule;
        EXPECT_EQ(failure_of(c.file, c.rule, c.not_reported, {}), "absent") << c.rule;
    }
}

std::string one_page_document(const std::string& catalog_entries, const std::map<std::uint32_t, std::string>& objects,
                              const std::string& page_entries) {
    PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
    // A map iterates in ascending key order, so these objects are set by increasing number.
    for (const auto& [number, body] : objects) builder.set(number, body);
    builder.trailer(kTrailer);
    return builder.build();
}

std::vector<std::string> failures_among(const std::string& pdf, ValidationProfile profile,
                                        const std::set<std::string>& rules) {
    const ValidationReport report = validation::validate_bytes_with_profile(PdfBuilder::bytes(pdf), profile, {});
    // The check does not stop the test. When loading fails, the first failure message explains
    // why.
    EXPECT_TRUE(report.document.has_value()) << (report.failures.empty() ? "" : report.failures.front().message);
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures) {
        if (rules.count(f.rule_id) != 0) out.push_back(line(f));
    }
    // Within a rule the report's order can vary, so sorting makes the comparison independent of
    // it.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace vornel::test
