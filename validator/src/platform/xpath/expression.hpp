// A recogniser for XPath 1.0 expressions: it decides whether a text is an
// Expr of the XPath 1.0 grammar, tokenised by the lexical rules of XPath 1.0
// (the longest token first, then the disambiguation of "*", operator names,
// node types, function names and axis names by the token before and the
// characters after). Nothing is evaluated and no tree is built.
//
// Names (NCName, QName) follow the XML 1.0 fifth-edition name characters,
// as the XML parser that reads the packet does. The nesting of parentheses,
// predicates and function arguments is tracked on an explicit stack, so any
// depth gets its exact answer in time and memory linear in the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/expected.hpp"

namespace vornel::xpath {

struct SyntaxError {
    // Byte offset of the token (or character) that cannot stand where it
    // does; the length of the text for an expression that ends too early.
    std::size_t offset = 0;
    std::string reason;
};

// Nothing when `text` (UTF-8) is one complete XPath 1.0 expression. The
// empty text and a text of white space only hold no expression.
Expected<void, SyntaxError> check_expression(std::string_view text);

inline bool is_expression(std::string_view text) { return check_expression(text).has_value(); }

}  // namespace vornel::xpath
