// What the font inspector takes from content execution: the graphics-state
// nesting findings stay with content.
#include <gtest/gtest.h>

#include "font_embedding/font_embedding.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {
namespace {

// The nesting findings stay where content execution made them: the rule
// reads them there, and the font inspector keeps no copy.
TEST(FontInspector, LeavesTheGraphicsStateNestingFindingsToContent) {
    ContentExecutionSummary content;
    content.graphics_state_nesting_failures = {{"page 1 reaches graphics-state nesting depth 29", std::nullopt}};
    pdf::Document document;
    auto summary = inspect(document, content, SafetyLimits{});
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->graphics_state_nesting_failures.empty());
}

}  // namespace
}  // namespace vornel::font_embedding
