// The budgets of nested loads: a load opened inside another starts with the
// smaller of its own limits and what the enclosing load has left, and gives
// its spending back when it ends; an overdraft passes on only where the
// limit was the enclosing load's. The nesting level and the count of
// embedded decodes follow the loads.
#include "document/load_budgets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

namespace vornel {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

TEST(LoadBudgetScope, NestedLoadsStartWithWhatIsLeftAndGiveTheirSpendingBack) {
    struct Case {
        const char* name;
        std::uint64_t own_execution;
        std::uint64_t own_decoding;
        std::uint64_t parser_decoded;
        std::uint64_t spent;    // by the nested load's execution
        std::uint64_t decoded;  // by its inspectors, after the parser
        // Expected: the nested load's limits, then the outer load's
        // spending and overdrafts once it ends.
        std::uint64_t execution_limit;
        std::uint64_t decoding_limit;
        std::uint64_t outer_spent;
        std::uint64_t outer_used;
        bool outer_execution_overdrawn;
        bool outer_decoding_overdrawn;
    };
    // The outer load: execution 1000 of which 200 are spent, decoding 500
    // of which 100 are used.
    const Case cases[] = {
        {"within both", 5000, 5000, 10, 300, 40, 800, 400, 500, 150, false, false},
        {"own limits smaller", 50, 60, 10, 30, 20, 50, 60, 230, 130, false, false},
        {"running out of what was left", 5000, 5000, 0, 801, 401, 800, 400, 1001, 501, true, true},
        {"running out of smaller limits of its own", 50, 60, 0, 90, 70, 50, 60, 250, 160, false, false},
        {"a parser that decoded more than was left", 5000, 5000, 450, 0, 0, 800, 400, 200, 550, false, true},
        {"running out of own limits equal to what was left", 800, 400, 0, 900, 500, 800, 400, 1000, 500, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadBudgetScope outer(1000, kUnlimited, 500, 100);
        outer.budgets().execution.spend(200);
        EXPECT_FALSE(outer.nested());
        {
            LoadBudgetScope nested(c.own_execution, kUnlimited, c.own_decoding, c.parser_decoded);
            EXPECT_TRUE(nested.nested());
            EXPECT_EQ(LoadBudgetScope::current(), &nested.budgets());
            EXPECT_EQ(nested.budgets().execution.limit, c.execution_limit);
            EXPECT_EQ(nested.budgets().decoding.limit(), c.decoding_limit);
            nested.budgets().execution.spend(c.spent);
            nested.budgets().decoding.draw(c.decoded);
        }
        EXPECT_EQ(LoadBudgetScope::current(), &outer.budgets());
        EXPECT_EQ(outer.budgets().execution.spent, c.outer_spent);
        EXPECT_EQ(outer.budgets().decoding.used(), c.outer_used);
        EXPECT_EQ(outer.budgets().execution.overdrawn(), c.outer_execution_overdrawn);
        EXPECT_EQ(outer.budgets().decoding.overdrawn(), c.outer_decoding_overdrawn);
        const auto checked = check_budgets(outer.budgets(), 77);
        if (c.outer_execution_overdrawn) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().kind(), PdfError::Kind::ContentBudgetExceeded);
        } else if (c.outer_decoding_overdrawn) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().display(),
                      "PDF parser rejected the input: decoded streams exceed the total limit of 500 bytes");
        } else {
            EXPECT_TRUE(checked);
        }
    }
    EXPECT_EQ(LoadBudgetScope::current(), nullptr);
}

// A decode that ran out of what was left leaves the enclosing decoding
// budget run out, though the bytes counted stay within it.
TEST(LoadBudgetScope, RunningOutOfADecodePassesOn) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        LoadBudgetScope outer(1000, kUnlimited, 500, 0);
        {
            LoadBudgetScope nested(1000, kUnlimited, shared ? 5000 : 100, 0);
            nested.budgets().decoding.draw(10, true);
        }
        EXPECT_EQ(outer.budgets().decoding.overdrawn(), shared);
        EXPECT_EQ(outer.budgets().decoding.used(), shared ? 10u : 100u);
    }
}

// The decoded content that execution may run is shared the same way.
TEST(LoadBudgetScope, DecodedContentIsShared) {
    struct Case {
        const char* name;
        std::uint64_t decoded;  // by the nested load's content
        std::uint64_t outer_bytes;
        bool outer_overdrawn;
    };
    const Case cases[] = {
        {"within what was left", 250, 350, false},
        {"running out of what was left", 301, 401, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadBudgetScope outer(kUnlimited, 400, kUnlimited, 0);
        outer.budgets().execution.count_content(100);
        {
            LoadBudgetScope nested(kUnlimited, 400, kUnlimited, 0);
            EXPECT_EQ(nested.budgets().execution.content_limit, 300u);
            nested.budgets().execution.count_content(c.decoded);
        }
        EXPECT_EQ(outer.budgets().execution.content_bytes, c.outer_bytes);
        EXPECT_EQ(outer.budgets().execution.overdrawn(), c.outer_overdrawn);
    }
}

// The font inspector's totals (the charstring steps of glyph widths, the
// font program parts checked, the facts kept of programs, FreeType's
// allocations) are shared the
// same way: copies of a file embedded many times spend the totals of the
// file that embeds them, and a nested load that ran out of what was left
// ends the enclosing one with that total's error.
TEST(LoadBudgetScope, TheFontTotalsAreShared) {
    struct Total {
        WorkBudget LoadBudgets::*budget;
        std::uint64_t FontWorkLimits::*limit;
        const char* error;
    };
    const Total totals[] = {
        {&LoadBudgets::charstrings, &FontWorkLimits::charstrings,
         "the charstring work of the fonts' glyph widths exceeds the limit of 400 steps"},
        {&LoadBudgets::font_parts, &FontWorkLimits::font_parts,
         "the checking of the font programs' parts exceeds the limit of 400 bytes"},
        {&LoadBudgets::kept_font_facts, &FontWorkLimits::kept_font_facts,
         "the memory kept of the font programs' facts exceeds the limit of 400 bytes"},
        {&LoadBudgets::freetype_allocations, &FontWorkLimits::freetype_allocations,
         "the memory FreeType allocated while opening the font programs exceeds the limit of 400 bytes"},
    };
    struct Case {
        const char* name;
        std::uint64_t own_limit;  // the nested file's own total
        std::uint64_t spent;      // by the nested load
        std::uint64_t limit;      // the nested load's total
        std::uint64_t outer_spent;
        bool outer_overdrawn;
    };
    const Case cases[] = {
        {"within what was left", 5000, 250, 300, 350, false},
        {"running out of what was left", 5000, 301, 300, 401, true},
        {"running out of a smaller total of its own", 200, 201, 200, 300, false},
    };
    for (const Total& total : totals) {
        SCOPED_TRACE(total.error);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FontWorkLimits outer_limits;
            outer_limits.*total.limit = 400;
            LoadBudgetScope outer(kUnlimited, kUnlimited, kUnlimited, 0, outer_limits);
            (outer.budgets().*total.budget).spend(100);
            {
                FontWorkLimits own;
                own.*total.limit = c.own_limit;
                LoadBudgetScope nested(kUnlimited, kUnlimited, kUnlimited, 0, own);
                EXPECT_EQ((nested.budgets().*total.budget).limit, c.limit);
                (nested.budgets().*total.budget).spend(c.spent);
            }
            const WorkBudget& spent = outer.budgets().*total.budget;
            EXPECT_EQ(spent.spent, c.outer_spent);
            EXPECT_EQ(spent.overdrawn(), c.outer_overdrawn);
            const Status checked = check_budgets(outer.budgets(), 0);
            EXPECT_EQ(checked.has_value(), !c.outer_overdrawn);
            if (!checked) {
                EXPECT_EQ(checked.error().display(), total.error);
            }
        }
    }
}

// Each load opened inside another is one embedded level deeper and carries
// on the enclosing load's count of embedded decodes, which it hands back.
TEST(LoadBudgetScope, NestedLoadsKeepTheEmbeddedLevelAndDecodeCount) {
    {
        LoadBudgetScope outer(kUnlimited, kUnlimited, kUnlimited, 0);
        EXPECT_EQ(outer.budgets().embedded_level, 0u);
        EXPECT_EQ(outer.budgets().embedded_validations, 0u);
        outer.budgets().embedded_validations = 3;
        {
            LoadBudgetScope first(kUnlimited, kUnlimited, kUnlimited, 0);
            EXPECT_EQ(first.budgets().embedded_level, 1u);
            EXPECT_EQ(first.budgets().embedded_validations, 3u);
            first.budgets().embedded_validations = 5;
            {
                LoadBudgetScope second(kUnlimited, kUnlimited, kUnlimited, 0);
                EXPECT_EQ(second.budgets().embedded_level, 2u);
                EXPECT_EQ(second.budgets().embedded_validations, 5u);
                second.budgets().embedded_validations = 9;
            }
            EXPECT_EQ(first.budgets().embedded_validations, 9u);
        }
        EXPECT_EQ(outer.budgets().embedded_level, 0u);
        EXPECT_EQ(outer.budgets().embedded_validations, 9u);
    }
    // The next validation on the thread starts afresh.
    LoadBudgetScope next(kUnlimited, kUnlimited, kUnlimited, 0);
    EXPECT_EQ(next.budgets().embedded_level, 0u);
    EXPECT_EQ(next.budgets().embedded_validations, 0u);
}

// Each thread has loads of its own: a load on another thread is never the
// enclosing one.
TEST(LoadBudgetScope, ThreadsDoNotShareLoads) {
    LoadBudgetScope outer(1000, kUnlimited, 500, 0);
    bool nested_elsewhere = true;
    std::thread other([&] {
        LoadBudgetScope scope(40, kUnlimited, 50, 0);
        nested_elsewhere = scope.nested() || scope.budgets().execution.limit != 40;
        scope.budgets().execution.spend(30);
    });
    other.join();
    EXPECT_FALSE(nested_elsewhere);
    EXPECT_EQ(outer.budgets().execution.spent, 0u);
    EXPECT_EQ(LoadBudgetScope::current(), &outer.budgets());
}

}  // namespace
}  // namespace vornel
