#include "platform/xpath/expression.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vornel::xpath {
namespace {

TEST(XPathRecogniser, AcceptsExpressionsOfTheGrammar) {
    const char* const valid[] = {
        // Location paths, abbreviated and unabbreviated.
        "a", "/", "//a", "a/b", "a//b", ".", "..", "./a", "../a", "a//.", "@a", "@*", "//@*", "*", "a:*", "a:b",
        "child::a", "attribute::a:b", "descendant-or-self::node()", "self::text()", "comment()", "node ( )",
        "processing-instruction()", "processing-instruction('x')", "child :: a", "/descendant::a[1]", "@ *",
        // Predicates and filter expressions.
        "a[1]", "a[1][@b='c']", "a[position() = last()]", "a[b[c[d]]]", "(a)", "(a)[1]", "(a)/b", "$x/a",
        "$x//a", "$a:b", "f(a)[1]", "id('x')/a", "'lit'/a",
        // Function calls.
        "f()", "f(1)", "f(1, 'a', $x)", "ns:f(a)", "count(//a) > 0", "string-length(normalize-space(.))",
        // Literals and numbers.
        "'lit'", "\"li't\"", "1", "1.", ".5", "1.5", "007",
        // Operators, with the unary minus that "|" does not take.
        "-1", "--1", "- - a", "-a | b", "a | b | c", "a | /", "/ | /", "a or b and c", "a = b != c",
        "a < b <= c > d >= e", "a + b - c", "a - -b", "a * b div c mod d", "a - b", "a -b", "2*3",
        // Names that are operators or node types only in their place.
        "a-b", "div div div", "* * *", "a * *", "1div 2", "text", "node", "comment", "and", "child::and", "/and",
        "/or | and", "processing-instruction",
        // White space of XPath around tokens.
        " a ", "\ta\r\n", "f( 1 ,2 )",
        // Non-ASCII names.
        "\xC3\xA9t\xC3\xA9", "a\xC2\xB7" "b",
    };
    for (const char* text : valid) {
        auto result = check_expression(text);
        EXPECT_TRUE(result.has_value()) << '"' << text << "\" at " << (result ? 0 : result.error().offset);
    }
}

TEST(XPathRecogniser, RefusesTextsOutsideTheGrammar) {
    const char* const invalid[] = {
        // No expression.
        "", "   ",
        // Unbalanced or empty groups.
        "(", ")", "()", "a[", "a]", "[1]", "a[]", "f(", "f(,)", "f(a,)", "f(,a)", "a,b", "a)",
        // Incomplete paths and operators.
        "a/", "//", "a//", "/a/", "a |", "a | -b", "a and", "and and", "- ", "a = = b", "a/[1]", "child::",
        // Adjacent operands.
        "1 2", "a b", "1.2.3", "..5", "(1)(2)", "f()()",
        // Predicates that XPath 1.0 refuses.
        ".[1]", "..[1]", "/[1]",
        // Steps that are not steps.
        "a/f()", "a/$x", "a/'x'", "a/(b)", "@child::a", "@..", "child::f()", "child::$x",
        // Node types.
        "processing-instruction(1)", "node(1)", "text(", "comment('x')",
        // Lexical errors.
        "a::b", "foo::bar", "a:", "a: b", ":a", "*:a", "a !b", "!", "$", "$ x", "$1", "'unterminated",
        "\"a'", "1e3", "#", "a{b}", "a\xC3", "a\xFF" "b", "'\xC3'",
        // The longest token wins: these names swallow what follows them.
        "1or1", ". and.", "a- b", "1div.5",
    };
    for (const char* text : invalid) {
        EXPECT_FALSE(check_expression(text).has_value()) << '"' << text << '"';
    }
}

TEST(XPathRecogniser, ReportsWhereTheExpressionFails) {
    auto early = check_expression("a and");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error().offset, 5u);
    auto misplaced = check_expression("a/f()");
    ASSERT_FALSE(misplaced.has_value());
    EXPECT_EQ(misplaced.error().offset, 2u);
}

TEST(XPathRecogniser, DeepNestingIsAnsweredExactly) {
    constexpr std::size_t depth = 100000;
    const std::string open(depth, '(');
    const std::string close(depth, ')');
    EXPECT_TRUE(is_expression(open + "1" + close));
    EXPECT_FALSE(is_expression(open + "1" + close.substr(1)));
    EXPECT_FALSE(is_expression(open + "1" + close + ")"));
    EXPECT_FALSE(is_expression(open + close));

    std::string predicates;
    std::string functions;
    for (std::size_t i = 0; i < depth; ++i) {
        predicates += "a[";
        functions += "f(";
    }
    EXPECT_TRUE(is_expression(predicates + "b" + std::string(depth, ']')));
    EXPECT_FALSE(is_expression(predicates + "b" + std::string(depth - 1, ']') + ")"));
    EXPECT_TRUE(is_expression(functions + close));
    EXPECT_FALSE(is_expression(functions + std::string(depth - 1, ')') + "]"));
}

}  // namespace
}  // namespace vornel::xpath
