// The rules engine's frame: aggregation of findings, the Info date
// comparison, the PDF/A output colour space, the profile sets, the rule
// descriptors of every kind, and the order of evaluation with its stop at an
// encrypted document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"
#include "validation/validation.hpp"
#include "support/quiet_facts.hpp"
#include "support/report_lines.hpp"

namespace vornel::validation {
namespace {

using test::lines;

using enum ValidationProfile;

// One line per failure, so that a mismatch shows every field.
RuleFailure finding(std::string message, std::optional<PdfObjectId> object = std::nullopt) {
    // A rule finding with its message and, when known, the object it concerns.
    return RuleFailure{std::move(message), object};
}

// ---------------------------------------------------------------------------
// Aggregation helpers

TEST(RulesEngineAggregation, JoinedFailureCarriesTheObjectOnlyOfASingleFinding) {
    // A single finding keeps its object on the joined failure.
    EXPECT_EQ(joined_failure(std::vector{finding("a", PdfObjectId{4, 1})}), (JoinedFailure{PdfObjectId{4, 1}, "a"}));
    // Two findings on the same object still name no object.
    EXPECT_EQ(joined_failure(std::vector{finding("a", PdfObjectId{4, 0}), finding("b", PdfObjectId{4, 0})}),
              (JoinedFailure{std::nullopt, "a; b"}));
    // Messages join with "; " in order, and an empty one still leaves its empty segment.
    EXPECT_EQ(joined_failure(std::vector{finding("a"), finding(""), finding("c")}),
              (JoinedFailure{std::nullopt, "a; ; c"}));
}

// Each call appends at most one failure, in call order. Lines read "rule | message | object or - |
// category", and an empty list adds nothing.
TEST(RulesEngineAggregation, PlainAggregation) {
    FailureList out;
    aggregate_failures({}, "X-001", out);
    EXPECT_TRUE(out.empty());
    // Two findings join, and the object of the first is dropped.
    aggregate_failures(std::vector{finding("first", PdfObjectId{7, 0}), finding("second")}, "X-001", out);
    aggregate_failures(std::vector{finding("only", PdfObjectId{7, 2})}, "Y-001", out);
    EXPECT_EQ(lines(out), (std::vector<std::string>{"X-001 | first; second | - | Conformance",
                                                    "Y-001 | only | 7 2 | Conformance"}));
}

// Located aggregation prefixes each message with its object as "N G: " or, if it has none, with
// the label. The line keeps an object only when there is a single finding.
TEST(RulesEngineAggregation, LocatedAggregationPrefixesObjectsOrTheLabel) {
    struct Case {
        const char* name;
        std::vector<RuleFailure> findings;
        std::optional<std::string_view> label;
        std::string expected;
    };
    // In the mixed case, two findings share object 3 1, yet three findings still give no object on
    // the line.
    const std::vector<Case> cases = {
        {"object prefix", {finding("bad", PdfObjectId{12, 0})}, "ignored", "X-001 | 12 0: bad | 12 0 | Conformance"},
        {"label without object", {finding("bad")}, "page 1", "X-001 | page 1: bad | - | Conformance"},
        {"no object no label", {finding("a"), finding("b")}, std::nullopt, "X-001 | a; b | - | Conformance"},
        {"mixed",
         {finding("a", PdfObjectId{3, 1}), finding("b"), finding("c", PdfObjectId{3, 1})},
         "doc",
         "X-001 | 3 1: a; doc: b; 3 1: c | - | Conformance"},
    };
    for (const Case& c : cases) {
        FailureList out;
        aggregate_failures_with_location(c.findings, "X-001", c.label, out);
        EXPECT_EQ(lines(out), std::vector<std::string>{c.expected}) << c.name;
    }
    // An empty list adds nothing, even with a label.
    FailureList out;
    aggregate_failures_with_location({}, "X-001", "label", out);
    EXPECT_TRUE(out.empty());
}

// Changing the source strings after the call leaves the failure unchanged, so it holds its own
// copies.
TEST(RulesEngineAggregation, FailureCopiesItsTexts) {
    std::string id = "R-001";
    std::string message = "text";
    const ValidationFailure f = failure(id, message, PdfObjectId{1, 0}, FailureCategory::Metadata);
    id[0] = 'Z';
    message[0] = 'Z';
    EXPECT_EQ(lines({f}), std::vector<std::string>{"R-001 | text | 1 0 | Metadata"});
}

// The Info value is compared with the XMP values given, and any failure is filed under Metadata
// with the object passed in.
TEST(RulesEngineAggregation, CompareFieldOfInfoDates) {
    const std::map<std::string, std::string> info = {{"CreationDate", "D:2020\"x"}, {"ModDate", "D:20210101000000Z"}};
    FailureList out;
    // No Info entry: nothing, whatever the XMP holds.
    compare_field(info, "Title", std::vector<std::string>{}, "R-001", "xmp:CreateDate", PdfObjectId{2, 0}, out);
    // Exactly one XMP value denoting the same date.
    compare_field(info, "ModDate", std::vector<std::string>{"2021-01-01T00:00:00Z"}, "R-002", "xmp:ModifyDate", PdfObjectId{2, 0},
                  out);
    EXPECT_TRUE(out.empty());

    // Two XMP values fail even if one matched, since only exactly one equivalent value passes. The
    // message quotes the Info value with its inner quote escaped.
    compare_field(info, "CreationDate", std::vector<std::string>{"a", "b"}, "R-003", "xmp:CreateDate",
                  PdfObjectId{2, 0}, out);
    // An Info entry with no XMP value fails, and with no object given the line shows "-".
    compare_field(info, "ModDate", std::vector<std::string>{}, "R-004", "xmp:ModifyDate", std::nullopt, out);
    EXPECT_EQ(lines(out),
              (std::vector<std::string>{
                  R"(R-003 | Info CreationDate "D:2020\"x" is not equivalent to xmp:CreateDate ["a", "b"] | 2 0 | Metadata)",
                  R"(R-004 | Info ModDate "D:20210101000000Z" is not equivalent to xmp:ModifyDate [] | - | Metadata)"}));
}

// ---------------------------------------------------------------------------
// The PDF/A output colour space

OutputIntentSummary intent(std::optional<std::string> subtype, std::optional<std::string> colour_space,
                           bool is_dictionary = true, bool profile_is_stream = true) {
    // Builds a summary whose ICC header, when a space is given, is monitor class with version 2.1.
    OutputIntentSummary result;
    result.subtype = std::move(subtype);
    if (colour_space) result.icc_header = IccHeader{"mntr", *colour_space, 2, 1};
    result.is_dictionary = is_dictionary;
    result.profile_is_stream = profile_is_stream;
    return result;
}

// An intent qualifies only with a subtype of exactly GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3, where case
// and trailing spaces count. It must also be a dictionary with a stream profile. The last
// qualifying intent decides, even when its profile has no header.
TEST(RulesEngineOutputColourSpace, LastQualifyingIntentDecides) {
    struct Case {
        const char* name;
        std::vector<OutputIntentSummary> intents;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"last of two", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", "CMYK")}, "CMYK"},
        {"any PDF/A subtype", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA3", "GRAY")}, "GRAY"},
        {"last qualifying has no header", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA2", std::nullopt)},
         std::nullopt},
        {"other subtypes skipped",
         {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFX", "CMYK"), intent("gts_pdfa1", "CMYK"),
          intent("GTS_PDFA1 ", "CMYK"), intent(std::nullopt, "CMYK")},
         "RGB "},
        {"not a dictionary or no stream skipped",
         {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", "CMYK", false, true),
          intent("GTS_PDFA1", "CMYK", true, false)},
         "RGB "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdfa_output_colour_space(OutputIntentsSummary{c.intents}), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Profile sets

TEST(RulesEngineProfiles, PredicatesSelectTheirProfiles) {
    struct Row {
        ValidationProfile profile;
        // One expected result per predicate, in the order checked below.
        bool pdfa, part_1, parts_2_3, pdfa_2, pdfa_3, level_a, unicode_mapping, unicode_value, actual_text;
    };
    // PdfA4 is not counted as PDF/A by these predicates. Level A covers 1a, 2a and 3a. The
    // unicode-mapping profiles add 2u and 3u to level A, and the unicode-value set is the same
    // without 1a.
    const std::vector<Row> rows = {
        {PdfA1b, true, true, false, false, false, false, false, false, false},
        {PdfA1a, true, true, false, false, false, true, true, false, false},
        {PdfA2b, true, false, true, true, false, false, false, false, false},
        {PdfA2a, true, false, true, true, false, true, true, true, true},
        {PdfA2u, true, false, true, true, false, false, true, true, false},
        {PdfA3b, true, false, true, false, true, false, false, false, false},
        {PdfA3a, true, false, true, false, true, true, true, true, true},
        {PdfA3u, true, false, true, false, true, false, true, true, false},
        {PdfA4, false, false, false, false, false, false, false, false, false},
        {PdfUa1, false, false, false, false, false, false, false, false, false},
        {PdfUa2, false, false, false, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(display_name(r.profile)));
        EXPECT_EQ(is_pdfa(r.profile), r.pdfa);
        EXPECT_EQ(is_part_1(r.profile), r.part_1);
        EXPECT_EQ(is_parts_2_and_3(r.profile), r.parts_2_3);
        EXPECT_EQ(is_pdfa_2(r.profile), r.pdfa_2);
        EXPECT_EQ(is_pdfa_3(r.profile), r.pdfa_3);
        EXPECT_EQ(is_level_a(r.profile), r.level_a);
        EXPECT_EQ(is_unicode_mapping_profile(r.profile), r.unicode_mapping);
        EXPECT_EQ(is_unicode_value_profile(r.profile), r.unicode_value);
        EXPECT_EQ(is_actual_text_profile(r.profile), r.actual_text);
    }
    // The profile sets are also checked directly by membership.
    EXPECT_TRUE(profiles::kPdfUa1.contains(PdfUa1));
    EXPECT_FALSE(profiles::kPdfUa1.contains(PdfA1b));
}

// ---------------------------------------------------------------------------
// Rule descriptors

// Findings kept in fields of a real summary so that the descriptors below
// read them the way the rule tables do.
struct DescriptorFixture {
    // A default-built document and summary; each test fills only the fields its rule reads.
    PdfDocument document;
    InspectionSummary inspection;

    FailureList run(const RuleDescriptor& rule, ValidationProfile profile) const {
        // Runs one rule under `profile`, with the fourth input left empty, and returns only that
        // rule's failures.
        const RuleInputs inputs{document, inspection, profile, std::nullopt};
        FailureList out;
        evaluate_rule(rule, inputs, out);
        return out;
    }
};

// Parts 2 and 3 read `read`; part 1 reads `read_part_1` instead. The failure takes the catalog's
// object and the Metadata category.
constexpr RuleDescriptor kFlagRule{
    .rule_id = "T-FLAG-001",
    .profiles = profiles::kAllPdfA,
    .read = [](const RuleInputs& in) { return in.inspection.header.has_data_after_eof; },
    .read_part_1 = [](const RuleInputs& in) { return in.inspection.header.is_linearized; },
    .message = "flag message",
    .category = FailureCategory::Metadata,
    .object = [](const RuleInputs& in) { return in.inspection.document_features.catalog_id; },
};

TEST(RulesEngineDescriptors, FlagRuleReadsThePartOneFactUnderPartOne) {
    DescriptorFixture f;
    f.inspection.document_features.catalog_id = PdfObjectId{1, 0};
    f.inspection.header.has_data_after_eof = true;
    // Data after EOF is ignored under part 1, because that part reads the linearized flag.
    EXPECT_TRUE(f.run(kFlagRule, PdfA1b).empty());
    EXPECT_EQ(lines(f.run(kFlagRule, PdfA2b)), std::vector<std::string>{"T-FLAG-001 | flag message | 1 0 | Metadata"});
    f.inspection.header.has_data_after_eof = false;
    f.inspection.header.is_linearized = true;
    EXPECT_EQ(lines(f.run(kFlagRule, PdfA1a)), std::vector<std::string>{"T-FLAG-001 | flag message | 1 0 | Metadata"});
    // The linearized flag alone does not fail part 3.
    EXPECT_TRUE(f.run(kFlagRule, PdfA3u).empty());
    // Outside its profiles a rule reads nothing.
    f.inspection.header.has_data_after_eof = true;
    EXPECT_TRUE(f.run(kFlagRule, PdfUa1).empty());
}

// The message is built from the inputs when the rule fails. Without an object the line shows "-",
// and the category defaults to Conformance.
TEST(RulesEngineDescriptors, WrittenMessage) {
    constexpr RuleDescriptor rule{
        .rule_id = "T-MSG-001",
        .profiles = profiles::kAllPdfA,
        .read = [](const RuleInputs&) { return true; },
        .write_message = [](const RuleInputs& in) { return "version " + in.document.version; },
    };
    DescriptorFixture f;
    f.document.version = "1.4";
    EXPECT_EQ(lines(f.run(rule, PdfA1b)), std::vector<std::string>{"T-MSG-001 | version 1.4 | - | Conformance"});
}

// An empty id list passes, and a single id becomes the failure's object.
TEST(RulesEngineDescriptors, IdListRuleNamesTheOnlyId) {
    constexpr RuleDescriptor rule{
        .rule_id = "T-IDS-001",
        .profiles = profiles::kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return in.inspection.object_limits.name_length_ids; },
        .message = "ids",
    };
    DescriptorFixture f;
    EXPECT_TRUE(f.run(rule, PdfA1b).empty());
    f.inspection.object_limits.name_length_ids = {{5, 0}};
    EXPECT_EQ(lines(f.run(rule, PdfA1b)), std::vector<std::string>{"T-IDS-001 | ids | 5 0 | Conformance"});
    // An object listed twice makes two entries and thus no object.
    f.inspection.object_limits.name_length_ids = {{5, 0}, {5, 0}};
    EXPECT_EQ(lines(f.run(rule, PdfA1b)), std::vector<std::string>{"T-IDS-001 | ids | - | Conformance"});
}

// A located rule prefixes its label to findings without an object. A merged rule reads a second
// list after the first.
TEST(RulesEngineDescriptors, FindingsRulesPlainLocatedAndMerged) {
    constexpr RuleDescriptor located{
        .rule_id = "T-LOC-001",
        .profiles = profiles::kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return in.inspection.content.operand_integer_range_failures; },
        .aggregation = Aggregation::Located,
        .label = "content",
    };
    constexpr RuleDescriptor merged{
        .rule_id = "T-MRG-001",
        .profiles = profiles::kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return in.inspection.content.operand_integer_range_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& { return in.inspection.unicode_name_failures; },
    };
    DescriptorFixture f;
    EXPECT_TRUE(f.run(located, PdfA2b).empty());
    EXPECT_TRUE(f.run(merged, PdfA2b).empty());

    // Only the second list is filled here, and it alone fails the merged rule.
    f.inspection.unicode_name_failures = {finding("u", PdfObjectId{9, 0})};
    // The second list alone still fails a merged rule, with its object.
    EXPECT_EQ(lines(f.run(merged, PdfA2b)), std::vector<std::string>{"T-MRG-001 | u | 9 0 | Conformance"});

    f.inspection.content.operand_integer_range_failures = {finding("c")};
    EXPECT_EQ(lines(f.run(located, PdfA2b)), std::vector<std::string>{"T-LOC-001 | content: c | - | Conformance"});
    // Findings from the first list come before those of the merged one, and two findings drop the
    // object.
    EXPECT_EQ(lines(f.run(merged, PdfA2b)), std::vector<std::string>{"T-MRG-001 | c; u | - | Conformance"});
}

// A location rule fails when its location is set, putting the location where "{}" stands in the
// message. A function rule writes its failures itself.
TEST(RulesEngineDescriptors, FirstLocationAndFunctionRules) {
    constexpr RuleDescriptor location{
        .rule_id = "T-FIRST-001",
        .profiles = profiles::kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& {
            return in.inspection.content.first_disallowed_filter_inline_image;
        },
        .message = "{} is where it happened",
    };
    constexpr RuleDescriptor function{
        .rule_id = "T-FUNC-001",
        .profiles = profiles::kAllPdfA,
        .read = [](const RuleInputs& in, std::string_view rule_id, FailureList& out) {
            out.push_back(failure(rule_id, std::string(display_name(in.profile)), std::nullopt,
                                  FailureCategory::Conformance));
        },
    };
    DescriptorFixture f;
    // An unset location passes.
    EXPECT_TRUE(f.run(location, PdfA2b).empty());
    f.inspection.content.first_disallowed_filter_inline_image = "page 2/inline image";
    // PdfA1b lies outside kParts2And3, so the location is not read.
    EXPECT_TRUE(f.run(location, PdfA1b).empty());
    EXPECT_EQ(lines(f.run(location, PdfA3a)),
              std::vector<std::string>{"T-FIRST-001 | page 2/inline image is where it happened | - | Conformance"});
    // The function rule's message here is the profile's display name.
    EXPECT_EQ(lines(f.run(function, PdfA2u)), std::vector<std::string>{"T-FUNC-001 | PDF/A-2u | - | Conformance"});
}

// ---------------------------------------------------------------------------
// validate_document: the encrypted stop and the totals

// What the loader records for an encrypted file: the flags, no summaries.
PdfDocument encrypted_document() {
    // Version, encrypted flag and skipped inspections; every summary is left at its default.
    PdfDocument document;
    document.version = "1.6";
    document.encrypted = true;
    document.inspections_skipped = true;
    return document;
}

// For an encrypted file whose inspections were skipped, each PDF/A profile counts two checks: one
// passes and the encryption check fails. The message names PDF/A-1b whatever the profile, while
// the identifier follows the table below, with 1a writing the 1b form. The report still carries
// the document.
TEST(RulesEngineValidateDocument, EncryptedPdfaStopsAfterTwoChecks) {
    // The report writes the identifier for the part.
    const std::vector<std::pair<ValidationProfile, std::string>> ids = {
        {PdfA1b, "PDFA1B-ENCRYPTION-001"}, {PdfA1a, "PDFA1B-ENCRYPTION-001"}, {PdfA2b, "PDFA2B-ENCRYPTION-001"},
        {PdfA2a, "PDFA2A-ENCRYPTION-001"}, {PdfA2u, "PDFA2U-ENCRYPTION-001"}, {PdfA3b, "PDFA3B-ENCRYPTION-001"},
        {PdfA3a, "PDFA3A-ENCRYPTION-001"}, {PdfA3u, "PDFA3U-ENCRYPTION-001"},
    };
    for (const auto& [profile, id] : ids) {
        SCOPED_TRACE(std::string(display_name(profile)));
        const ValidationReport report = validate_document(encrypted_document(), InspectionSummary{}, profile);
        EXPECT_EQ(lines(report.failures),
                  std::vector<std::string>{id + " | PDF/A-1b does not permit encryption | - | Conformance"});
        EXPECT_EQ(report.total, 2u);
        EXPECT_EQ(report.passed, 1u);
        EXPECT_EQ(report.failed, 1u);
        EXPECT_FALSE(report.checks_passed);
        ASSERT_TRUE(report.document.has_value());
        EXPECT_EQ(report.document->version, "1.6");
    }
}

// PDF/UA-1 has no such stop: all 48 of its checks run on the empty summaries, and none fails under
// the part-1 encryption identifier.
TEST(RulesEngineValidateDocument, EncryptedPdfUa1RunsItsRulesOnEmptySummaries) {
    const ValidationReport report = validate_document(encrypted_document(), InspectionSummary{}, PdfUa1);
    EXPECT_EQ(report.total, 48u);
    for (const ValidationFailure& f : report.failures) EXPECT_NE(f.rule_id, "PDFA1B-ENCRYPTION-001");
}

// Without the skipped flag the stop does not apply. All 135 PDF/A-1b checks run, the encryption
// check fails once, and other rules fail too on the empty summaries.
TEST(RulesEngineValidateDocument, EncryptedWithoutTheStopGoesOnToTheOtherRules) {
    PdfDocument document = encrypted_document();
    document.inspections_skipped = false;
    const ValidationReport report = validate_document(std::move(document), InspectionSummary{}, PdfA1b);
    EXPECT_EQ(report.total, 135u);
    ASSERT_GT(report.failures.size(), 1u);
    EXPECT_EQ(std::count_if(report.failures.begin(), report.failures.end(),
                            [](const ValidationFailure& f) { return f.rule_id == "PDFA1B-ENCRYPTION-001"; }),
              1);
}

TEST(RulesEngineValidateDocument, TotalsArePerProfile) {
    // A document that breaks no rule written so far.
    PdfDocument document;
    // A catalog and quiet header facts, so the structure and header rules pass.
    document.catalog_present = true;
    InspectionSummary inspection;
    test::quiet_header(inspection.header);
    // Tagged, with the catalog entries and the metadata that PDF/UA-1 asks for.
    DocumentFeatureSummary& features = inspection.document_features;
    // Tagged, with viewer preferences showing the document title, and XMP declaring the pdfaid and
    // pdfuaid schemas, pdfuaid part 1 and a dc:title.
    test::mark_tagged(features);
    features.viewer_preferences_is_dictionary = true;
    features.display_doc_title = true;
    test::metadata_stream(document);
    document.xmp->packet_is_utf8 = true;
    document.xmp->has_pdfaid_namespace = true;
    document.xmp->has_pdfuaid_namespace = true;
    document.xmp->pdfuaid_part_values = {"1"};
    document.xmp->has_dc_title = true;

    // The profile and the PDF/A part and conformance its XMP declares.
    struct Row {
        ValidationProfile profile;
        std::uint64_t total;
        const char* part;
        const char* conformance;
    };
    // The count of checks each profile runs. The part and conformance are written into the XMP, so
    // the identification rules pass for each row.
    const std::vector<Row> totals = {
        {PdfA1b, 135, "1", "B"}, {PdfA1a, 141, "1", "A"}, {PdfA2b, 145, "2", "B"},
        {PdfA2a, 155, "2", "A"}, {PdfA2u, 147, "2", "U"}, {PdfA3b, 147, "3", "B"},
        {PdfA3a, 157, "3", "A"}, {PdfA3u, 149, "3", "U"}, {PdfUa1, 48, "1", "B"},
    };
    for (const auto& [profile, total, part, conformance] : totals) {
        SCOPED_TRACE(std::string(display_name(profile)));
        // These overwrite the previous row's values before each run.
        document.xmp->pdfaid_part_values = {part};
        document.xmp->pdfaid_conformance_values = {conformance};
        const ValidationReport report = validate_document(document, inspection, profile);
        EXPECT_EQ(lines(report.failures), std::vector<std::string>{});
        EXPECT_EQ(report.total, total);
        EXPECT_EQ(report.passed, total);
        EXPECT_TRUE(report.checks_passed);
        EXPECT_EQ(report.profile, profile);
        // validate_document is given no file path, so the report has none.
        EXPECT_FALSE(report.path.has_value());
    }
}

}  // namespace
}  // namespace vornel::validation
