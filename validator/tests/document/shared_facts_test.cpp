/*
 * Tests SharedFacts, a memo keyed by address. get derives a value once per key and returns a
 * reference to the kept copy. try_get keeps only results that succeed. derivations counts every
 * call of a derive function, failed calls included. A last test checks the wording of the
 * work-budget error.
 */
#include "document/shared_facts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "document/error.hpp"

namespace vornel {
namespace {

TEST(SharedFactsTest, EachKeyIsDerivedOnceAndKeptInPlace) {
    SharedFacts<std::string> memo;
    // Keys are addresses, so a and b are two keys even though both hold 0.
    const int a = 0, b = 0;
    int calls = 0;
    // The value's length is the call number, so "x" and "xx" show which call built each value.
    auto derive = [&] { ++calls; return std::string(calls, 'x'); };
    const std::string& first = memo.get(&a, derive);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(&memo.get(&a, derive), &first);
    EXPECT_EQ(memo.get(&b, derive), "xx");
    // Adding key b left the first reference valid and unchanged.
    EXPECT_EQ(first, "x");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(memo.derivations(), 2u);
    EXPECT_EQ(memo.find(&b), &memo.get(&b, derive));
}

TEST(SharedFactsTest, AFailedDerivationKeepsNothing) {
    SharedFacts<int> memo;
    const int key = 0;
    auto failing = [] { return Expected<int, PdfError>(unexpected(PdfError::reference_depth_exceeded(3))); };
    auto working = [] { return Expected<int, PdfError>(7); };
    auto failed = memo.try_get(&key, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
    EXPECT_EQ(memo.find(&key), nullptr);
    auto kept = memo.try_get(&key, working);
    ASSERT_TRUE(kept);
    EXPECT_EQ(**kept, 7);
    // The kept value comes back without calling failing again, so derivations stays at 2: one
    // failed call and one successful call.
    EXPECT_EQ(*memo.try_get(&key, failing), *kept);
    EXPECT_EQ(memo.derivations(), 2u);
}

TEST(SharedFactsTest, AnExhaustedWorkBudgetNamesItself) {
    const PdfError error = PdfError::work_budget_exceeded("the charstring work of the fonts", 42, "steps");
    EXPECT_EQ(error.kind(), PdfError::Kind::WorkBudgetExceeded);
    EXPECT_EQ(error.display(), "the charstring work of the fonts exceeds the limit of 42 steps");
}

}  // namespace
}  // namespace vornel
