// What the font inspector takes from content execution so far: the bytes a
// text operator shows and the graphics-state nesting findings.
#include <gtest/gtest.h>

#include <vector>

#include "fonts/font_embedding.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {
namespace {

TEST(ShownTextBytes, StringsInOrderAtAnyDepth) {
    std::vector<pdf::Object> operands{
        pdf::Object::integer(3), pdf::Object::string("ab"),
        pdf::Object::array({pdf::Object::string("c", true), pdf::Object::real(-20.0f),
                            pdf::Object::array({pdf::Object::string("d"), pdf::Object::name("e")})}),
        pdf::Object::string("")};
    EXPECT_EQ(shown_text_bytes(operands), "abcd");

    // 10^5 nested arrays are read without recursion.
    pdf::Object nested = pdf::Object::string("x");
    for (int i = 0; i < 100000; ++i) {
        std::vector<pdf::Object> items;
        items.push_back(pdf::Object::string("y"));
        items.push_back(std::move(nested));
        nested = pdf::Object::array(std::move(items));
    }
    std::vector<pdf::Object> deep{std::move(nested)};
    std::string bytes = shown_text_bytes(deep);
    EXPECT_EQ(bytes.size(), 100001u);
    EXPECT_EQ(bytes.back(), 'x');
}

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
