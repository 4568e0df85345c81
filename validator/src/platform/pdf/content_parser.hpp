// Decoding of content-stream bytes into operations (ISO 32000-1, 7.8.2): each
// operation is an operator and the operands written before it. Operands are
// direct objects; content has no indirect references, so "1 0 R" reads as two
// integers and the operator R. Names are #-decoded exactly as dictionary keys
// are, so a content name equals the resource key it refers to.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pdf/object.hpp"

namespace vornel::pdf {

// Operand arrays and dictionaries nested deeper than this refuse the stream.
inline constexpr std::size_t kMaxContentNesting = 256;

struct ContentOperation {
    // A view into the parsed bytes.
    std::string_view op;
    std::vector<Object> operands;
};

// Reads the operations of one content stream. The whole stream is checked
// when the parser is opened; a stream that is refused yields nothing at all.
// After that the parser yields one operation at a time and keeps only its
// position, never a list of operations.
//
// A stream is refused for: a ] or >> that closes the wrong container or
// none; a dictionary key that is not a name or has no value; a regular
// token other than a number, true, false or null inside an array or
// dictionary; a stray ), >, { or }; a literal or hexadecimal string that is
// not closed; containers nested deeper than kMaxContentNesting. Any other regular
// token outside containers is an operator, also one that looks like a
// malformed number (1.2.3). Operands left after the last operator are
// dropped. Hexadecimal strings skip every byte that is not a hexadecimal
// digit and read an odd last digit as if followed by 0.
class ContentParser {
public:
    // Checks `data` and gives a parser positioned at its start, or nothing
    // when the stream is refused. `data` must outlive the parser.
    static std::optional<ContentParser> open(std::string_view data);
    // A parser over data that content_is_parsable has accepted already (the
    // check is not repeated).
    static ContentParser over_checked(std::string_view data) { return ContentParser(data); }

    // Fills `operation` with the next operation and gives true, or gives false
    // at the end of the data. The operand vector is reused between calls.
    bool next(ContentOperation& operation);
    // Whether next() stopped at a construct that refuses the stream, which
    // only a parser over unchecked data can meet.
    bool refused() const { return refused_; }

private:
    explicit ContentParser(std::string_view data) : data_(data) {}

    std::string_view data_;
    std::size_t position_ = 0;
    bool refused_ = false;
};

// Whether `data` decodes into operations (the check ContentParser::open makes):
// the refusals that reading every operation would meet, found without
// building the operands.
bool content_is_parsable(std::string_view data);

}  // namespace vornel::pdf
