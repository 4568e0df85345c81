// Decoding content bytes into operations: what each stream yields, written as
// "op(operands)" lines, and every kind of stream that is refused whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/pdf/content_parser.hpp"
#include "platform/pdf/lexer.hpp"

namespace vornel::pdf {
namespace {

// A compact text of an object for comparisons.
std::string show(const Object& object) {
    switch (object.kind()) {
        case ObjectKind::Null: return "null";
        case ObjectKind::Boolean: return *object.as_bool() ? "true" : "false";
        case ObjectKind::Integer: return std::to_string(*object.as_integer());
        case ObjectKind::Real: return "r" + std::to_string(*object.as_real()).substr(0, 4);
        case ObjectKind::Name: return "/" + std::string(*object.as_name());
        case ObjectKind::String: return (object.as_string()->hexadecimal ? "h'" : "'") + std::string(object.as_string()->bytes) + "'";
        case ObjectKind::Array: {
            std::string text = "[";
            for (const Object& item : *object.as_array()) text += show(item) + " ";
            return text + "]";
        }
        case ObjectKind::Dictionary: {
            std::string text = "<<";
            for (const auto& [key, value] : object.as_dictionary()->entries()) text += "/" + key + " " + show(value) + " ";
            return text + ">>";
        }
        default: return "?";
    }
}

std::string operations(std::string_view data) {
    auto parser = ContentParser::open(data);
    if (!parser) return "refused";
    std::string text;
    ContentOperation operation;
    while (parser->next(operation)) {
        text += std::string(operation.op) + "(";
        for (std::size_t i = 0; i < operation.operands.size(); ++i)
            text += (i ? " " : "") + show(operation.operands[i]);
        text += ");";
    }
    return text;
}

struct Case {
    const char* data;
    const char* expected;
};

TEST(ContentParser, YieldsOperationsWithTheirOperands) {
    const Case cases[] = {
        {"", ""},
        {"q 1 0 0 1 0 0 cm Q", "q();cm(1 0 0 1 0 0);Q();"},
        // References do not exist in content: R is an operator.
        {"1 0 R", "R(1 0);"},
        // A malformed number outside containers is an operator.
        {"1.2.3 5 1.2.3", "1.2.3();1.2.3(5);"},
        {"/F#31 12 Tf", "Tf(/F1 12);"},
        {"[(a) -20 <4142>] TJ", "TJ(['a' -20 h'AB' ]);"},
        // Hexadecimal strings skip bytes that are no digits and pad an odd digit.
        {"<4 1G41> Tj <414> Tj", "Tj(h'AA');Tj(h'A@');"},
        {"/P << /MCID 3 /A [true null] >> BDC", "BDC(/P <</MCID 3 /A [true null ] >>);"},
        {"true false null foo", "foo(true false null);"},
        // Operands after the last operator are dropped.
        {"n 1 2 3", "n();"},
        {"% comment\nS", "S();"},
        {"(a(b)c\\)) Tj", "Tj('a(b)c)');"},
        // Containers inside containers, and one operation's containers after another's.
        {"[[1 [2]] << /A [<< /B 1 >>] /C 2 >>] x [(a) 1] TJ [(b)] TJ",
         "x([[1 [2 ] ] <</A [<</B 1 >> ] /C 2 >> ]);TJ(['a' 1 ]);TJ(['b' ]);"},
        {"<< /A << /B [3] >> /A 4 >> y", "y(<</A 4 >>);"},
    };
    for (const Case& c : cases) EXPECT_EQ(operations(c.data), c.expected) << c.data;
}

TEST(ContentParser, RefusesAWholeStreamForEachMalformedConstruct) {
    const char* refused[] = {
        "q ] Q",              // ] closing nothing
        "[1 2>> f",           // >> closing an array
        "<< /A 1 ] f",        // ] closing a dictionary
        "<< 1 2 >> f",        // a key that is no name
        "<< /A >> f",         // a key without its value
        "[1 foo] f",          // an operator inside a container
        "[1 1.2.3] f",        // a malformed number inside a container
        "q ) Q",              // stray )
        "q > Q",              // stray >
        "{ f",                // stray {
        "} f",                // stray }
        "(open f",            // unclosed literal string
        "<41 f",              // unclosed hexadecimal string
        "[1 2 f",             // unclosed array
    };
    for (const char* data : refused) {
        EXPECT_EQ(operations(data), "refused") << data;
        EXPECT_FALSE(content_is_parsable(data)) << data;
    }
}

TEST(ContentParser, NestingIsBoundedWithoutRecursion) {
    std::string at_limit = std::string(kMaxContentNesting, '[') + std::string(kMaxContentNesting, ']') + " f";
    EXPECT_TRUE(content_is_parsable(at_limit));
    std::string past_limit = std::string(kMaxContentNesting + 1, '[') + std::string(kMaxContentNesting + 1, ']') + " f";
    EXPECT_FALSE(content_is_parsable(past_limit));
    std::string hostile(200000, '[');
    EXPECT_FALSE(content_is_parsable(hostile));
}

// The check made when a parser is opened builds no operands; it must refuse
// exactly the streams on which reading every operation meets a refusal.
TEST(ContentParser, TheCheckAgreesWithReadingEveryOperation) {
    const std::vector<std::string> fragments = {
        "[", "]", "<<", ">>", ">", "<", "<41", "<4 1>", "/A", "/", "/B#20", "(a", ")", "(x\\)y)", "(a(b)c)",
        "\\", "(\\", "1", "-2.5", "+.5", "1.2.3", "-", "foo", "true", "false", "null", "{", "}", "%c\n",
        "%]", " ", "\n", "\r", "(", "q", "Tj",
    };
    std::mt19937 generator(7);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string data;
        const std::size_t count = 1 + generator() % 12;
        for (std::size_t k = 0; k < count; ++k) {
            data += fragments[generator() % fragments.size()];
            if (generator() % 3 != 0) data += ' ';
        }
        ContentParser parser = ContentParser::over_checked(data);
        ContentOperation operation;
        while (parser.next(operation)) {
        }
        const bool checked = content_is_parsable(data);
        ASSERT_EQ(checked, !parser.refused()) << data;
        (checked ? accepted : refused) += 1;
    }
    // Both outcomes are well represented.
    EXPECT_GT(accepted, 2000);
    EXPECT_GT(refused, 2000);
}

}  // namespace
}  // namespace vornel::pdf
