/*
 * Checks two helpers for rule findings. sort_and_deduplicate_findings orders a list and drops
 * exact repeats. push_capped and append_capped stop a finding list or a message from growing once
 * its text reaches kFindingTextCap.
 */
#include "document/rule_failure.hpp"

#include <gtest/gtest.h>

namespace vornel {
namespace {

// Builds a finding with no object unless one is given.
RuleFailure finding(std::string message, std::optional<PdfObjectId> object = std::nullopt) {
    return RuleFailure{std::move(message), object};
}

// Findings without an object come first. The rest sort by object number (so 10 comes after 2, not
// before it as text would), then by generation, then by message. The second ("b", 2 0) and the
// extra "z" entries are dropped.
TEST(FindingOrder, SortsWithoutObjectFirstThenByObjectThenMessageAndDropsRepeats) {
    std::vector<RuleFailure> findings = {
        finding("b", PdfObjectId{2, 0}),  finding("z"),
        finding("a", PdfObjectId{2, 1}),  finding("ab", PdfObjectId{2, 0}),
        finding("a", PdfObjectId{2, 0}),  finding("b", PdfObjectId{2, 0}),
        finding("\xC3\xA9", PdfObjectId{10, 0}), finding("z", PdfObjectId{10, 0}),
        finding("a"),                     finding("z"),
    };
    sort_and_deduplicate_findings(findings);
    const std::vector<RuleFailure> expected = {
        finding("a"),
        finding("z"),
        finding("a", PdfObjectId{2, 0}),
        finding("ab", PdfObjectId{2, 0}),
        finding("b", PdfObjectId{2, 0}),
        finding("a", PdfObjectId{2, 1}),
        finding("z", PdfObjectId{10, 0}),
        finding("\xC3\xA9", PdfObjectId{10, 0}),  // bytes compare unsigned
    };
    EXPECT_EQ(findings, expected);
}

TEST(FindingCap, ListTakesNoEntryOnceItsTextReachesTheCap) {
    std::vector<RuleFailure> list;
    FindingTextBudget budget;
    const std::string big(kFindingTextCap - 1, 'x');
    EXPECT_TRUE(push_capped(list, budget, finding(big)));
    EXPECT_TRUE(push_capped(list, budget, finding("y")));  // reaches the cap exactly
    // The budget already stood at the cap after "y", so even a one-byte message is refused and the
    // list keeps two entries.
    EXPECT_FALSE(push_capped(list, budget, finding("z")));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].message, "y");

    // The check comes before appending. At cap minus 2, "; a" still fits and leaves the text at
    // cap plus 1; only the next append is refused.
    std::string text(kFindingTextCap - 2, 'x');
    EXPECT_TRUE(append_capped(text, "; ", "a"));
    EXPECT_EQ(text.size(), kFindingTextCap + 1);
    EXPECT_FALSE(append_capped(text, "; ", "b"));
    std::string empty;
    // An empty text takes no separator.
    EXPECT_TRUE(append_capped(empty, "; ", "first"));
    EXPECT_EQ(empty, "first");
}

}  // namespace
}  // namespace vornel
