// The lists a load keeps for a profile: the table agrees with the rules (a
// list is kept exactly where some rule of the profile reads it), a load for
// a profile gives the report a load keeping everything gives, leaves the
// other lists empty, and spends its execution budget alike.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/finding_demand.hpp"
#include "loading/inspection_summary.hpp"
#include "loading/pdf_document.hpp"
#include "report/json.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "support/quiet_facts.hpp"
#include "support/validation_files.hpp"
#include "validation/entry_points.hpp"
#include "validation/finding_demand_table.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

constexpr std::array kProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1};

std::vector<RuleFailure>& gated(InspectionSummary& s, GatedList list) {
    switch (list) {
#define VORNEL_GATED_LIST(Name, summary, member, readers) \
    case GatedList::Name:                                  \
        return s.summary.member;
#include "document/gated_lists.def"
    }
    return s.content.graphics_state_nesting_failures;
}

void set_list(InspectionSummary& s, GatedList list, std::vector<RuleFailure> findings) {
    gated(s, list) = std::move(findings);
}

// With one finding in every gated list (the same finding, so that the
// PDF/A-1 exemption of a Unicode-mapping finding applies to it), taking one
// list away changes what a profile reports exactly when its demand keeps the
// list.
TEST(FindingDemand, TheTableKeepsExactlyTheListsTheRulesOfEachProfileRead) {
    test::QuietFacts full;
    for (const GatedListReaders& row : gated_list_readers())
        set_list(full.inspection, row.list, {RuleFailure{"finding", PdfObjectId{7, 0}}});
    // One Unicode-mapping finding that PDF/A-1 does not exempt.
    full.inspection.fonts.unicode_mapping_failures.push_back(RuleFailure{"other", PdfObjectId{8, 0}});
    for (ValidationProfile profile : kProfiles) {
        const std::vector<ValidationFailure> with_all = evaluate_profile(full.document, full.inspection, profile);
        for (const GatedListReaders& row : gated_list_readers()) {
            InspectionSummary without = full.inspection;
            set_list(without, row.list, {});
            const bool read = evaluate_profile(full.document, without, profile) != with_all;
            EXPECT_EQ(read, finding_demand(profile).keeps(row.list))
                << row.name << " under " << display_name(profile);
            EXPECT_EQ(read, row.profiles.contains(profile)) << row.name << " under " << display_name(profile);
        }
    }
}

std::string text_and_json(const ValidationReport& report) {
    auto json = report.json_report().serialize();
    return report.text_form() + "\n" + (json ? *json : "json error: " + json.error());
}

// A tagged page: marked-content languages that no profile accepts, content
// neither tagged nor an artifact, artifacts and tagged content nested in
// each other, text and Span texts without a language; a form used twice so
// that its findings are also given as a repeated outcome.
std::string tagged_content_file() {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                "/Resources << /XObject << /Fm 5 0 R /Fu 6 0 R >> >> >>");
    builder.add_stream("",
                       "/P <</MCID 0 /Lang ()>> BDC EMC 0 0 m f /P <</MCID 1>> BDC /Artifact BMC EMC EMC "
                       "/Artifact BMC /Fm Do EMC /P <</MCID 2>> BDC (x) Tj EMC "
                       "/Span <</MCID 3 /ActualText (a)>> BDC EMC /Span <</MCID 4 /Alt (a)>> BDC EMC "
                       "/Span <</MCID 5 /E (a)>> BDC EMC /Fu Do /Fu Do");
    builder.add_stream("/Subtype /Form", "/P <</MCID 9>> BDC EMC");
    builder.add_stream("/Subtype /Form", "0 0 m f (y) Tj /P <</MCID 8 /Lang (-)>> BDC (z) Tj EMC");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// Content values past the limits, deep nesting, ICCBased CMYK painted with
// overprinting, all through resources inherited from the page tree.
std::string content_limits_file() {
    std::string content = "2147483648 w 32767.5 w (" + std::string(70000, 'a') + ") Tj ";
    for (int i = 0; i < 29; ++i) content += "q ";
    content += "/CS0 cs /GS0 gs 0 0 0 1 k f";
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> "
                "/ExtGState << /GS0 << /op true /OPM 1 >> >> >> >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    builder.add_stream("", content);
    builder.add_stream("/N 4", "");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// Fonts without a ToUnicode CMap (one a Type 3 font with differences, which
// PDF/A-1 exempts), one mapping to U+0000 and one into the Private Use Area.
std::vector<std::string> unicode_files() {
    const std::string helvetica =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [500]";
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs << /g1 6 0 R >> /FirstChar 65 /LastChar 65 /Widths [500] /Resources << >> "
                              "/Encoding << /Type /Encoding /Differences [65 /g1] >> >>";
    return {
        test::font_file({{helvetica + " >>"}}),
        test::font_file({{type3}, {"", "0 0 d0"}}),
        test::font_file({{helvetica + " /ToUnicode 6 0 R >>"}, {"", "1 beginbfchar <41> <0000> endbfchar"}}),
        test::font_file({{helvetica + " /ToUnicode 6 0 R >>"}, {"", "1 beginbfchar <41> <E000> endbfchar"}}),
    };
}

std::vector<std::string> fixtures() {
    std::vector<std::string> files = {tagged_content_file(), content_limits_file()};
    for (std::string& file : unicode_files()) files.push_back(std::move(file));
    return files;
}

using Loaded = std::pair<PdfDocument, InspectionSummary>;

Loaded load(const std::string& file, FindingDemand demand, const SafetyLimits& limits = {}) {
    auto loaded = PdfDocument::from_bytes_with_inspections(test::PdfBuilder::bytes(file), limits,
                                                           &embedded_pdf_passes, demand);
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().display());
    if (!loaded) return {};
    return std::move(*loaded);
}

// Every profile gets from a load for it the report of a load keeping every
// list (text and JSON forms), the lists it keeps are those of that load and
// the others are empty. Between them the fixtures fill every gated list.
TEST(FindingDemand, ALoadForAProfileReportsAsALoadKeepingEverything) {
    std::array<bool, kGatedListCount> filled{};
    for (const std::string& file : fixtures()) {
        Loaded all = load(file, FindingDemand::keep_all());
        for (const GatedListReaders& row : gated_list_readers())
            if (!gated(all.second, row.list).empty()) filled[static_cast<std::size_t>(row.list)] = true;
        for (ValidationProfile profile : kProfiles) {
            SCOPED_TRACE(display_name(profile));
            const FindingDemand demand = finding_demand(profile);
            Loaded kept = load(file, demand);
            for (const GatedListReaders& row : gated_list_readers()) {
                if (demand.keeps(row.list)) {
                    EXPECT_EQ(gated(kept.second, row.list), gated(all.second, row.list)) << row.name;
                } else {
                    EXPECT_TRUE(gated(kept.second, row.list).empty()) << row.name;
                }
            }
            const ValidationReport expected = validate_document(all.first, all.second, profile);
            EXPECT_EQ(text_and_json(validate_document(std::move(kept.first), std::move(kept.second), profile)),
                      text_and_json(expected));
            EXPECT_EQ(text_and_json(validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {})),
                      text_and_json(expected));
        }
    }
    for (const GatedListReaders& row : gated_list_readers())
        EXPECT_TRUE(filled[static_cast<std::size_t>(row.list)]) << "no fixture fills " << row.name;
}

// Untagged content in a form reached a thousand times through two levels of
// forms, which the executor gives as repeated outcomes: the texts of the
// findings are most of what the execution spends.
std::string repeated_findings_file() {
    std::string page, middle, inner;
    for (int i = 0; i < 10; ++i) {
        page += "/Fa Do ";
        middle += "/Fb Do ";
        inner += "/Fu Do ";
    }
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                "/Resources << /XObject << /Fa 5 0 R /Fb 6 0 R /Fu 7 0 R >> >> >>");
    builder.add_stream("", page);
    builder.add_stream("/Subtype /Form", middle);
    builder.add_stream("/Subtype /Form", inner);
    builder.add_stream("/Subtype /Form", "0 0 m f (y) Tj");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// A list that is not kept still counts its findings' texts against the
// execution budget: the smallest content limit under which the file loads is
// the same whether its lists are kept or not, and below it the load fails
// alike.
TEST(FindingDemand, ListsNotKeptSpendTheExecutionBudgetAlike) {
    const std::string file = repeated_findings_file();
    auto outcome = [&](FindingDemand demand, std::uint64_t limit) {
        SafetyLimits limits;
        limits.max_total_content_size = limit;
        auto loaded =
            PdfDocument::from_bytes_with_inspections(test::PdfBuilder::bytes(file), limits, nullptr, demand);
        if (loaded) return std::string("loaded");
        const bool budget = loaded.error().kind() == PdfError::Kind::ContentBudgetExceeded;
        return (budget ? "budget: " : "other: ") + loaded.error().display();
    };
    const FindingDemand none = finding_demand(PdfA2b);
    ASSERT_FALSE(none.keeps(GatedList::UntaggedContent));
    // The smallest limit at which everything kept loads.
    std::uint64_t low = 1;
    std::uint64_t high = std::uint64_t{1} << 20;
    ASSERT_EQ(outcome(FindingDemand::keep_all(), high), "loaded");
    ASSERT_NE(outcome(FindingDemand::keep_all(), low), "loaded");
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (outcome(FindingDemand::keep_all(), middle) == "loaded" ? high : low) = middle;
    }
    ASSERT_TRUE(outcome(FindingDemand::keep_all(), low).starts_with("budget: "));
    EXPECT_EQ(outcome(none, high), "loaded");
    EXPECT_EQ(outcome(none, low), outcome(FindingDemand::keep_all(), low));
}

}  // namespace
}  // namespace vornel::validation
