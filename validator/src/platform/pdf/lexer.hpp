// Tokens and direct objects of the PDF syntax (ISO 32000-1, 7.2 and 7.3):
// the lexer splits bytes into tokens, and parse_object builds one object from
// them with an explicit stack, so that no input can make it recurse. Arrays
// and dictionaries may nest as deep as the input holds: the stack grows with
// the input, by a few words per open container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.hpp"
#include "platform/pdf/byte_classes.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::pdf {

enum class TokenKind : std::uint8_t {
    End,  // no more bytes
    Integer,
    Real,
    Name,
    String,
    HexString,
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    Keyword,  // any other run of regular characters: true, obj, stream, R, ...
    Invalid,  // bytes that form no token (unterminated string, bad hex digit, ...)
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t start = 0;
    std::size_t end = 0;
    std::int64_t integer = 0;
    float real = 0;
    // Integer written with digits only (no sign): a possible object number.
    bool plain_digits = false;
    // Name bytes after #-decoding, or string bytes after decoding.
    std::string bytes;
    // Keyword text, a view into the lexer's input.
    std::string_view text;
};

// Reads tokens from `data`, which is the whole input or a window that ends
// early; positions are offsets into `data`. Nothing past data.size() is read.
class Lexer {
public:
    Lexer(std::string_view data, std::size_t position);

    std::string_view data() const { return data_; }
    std::size_t position() const { return position_; }
    void seek(std::size_t position) {
        position_ = position < data_.size() ? position : data_.size();
        touch(position_);
    }
    // Records that bytes up to `position` were examined outside the lexer.
    void touch(std::size_t position) {
        if (position > furthest_) furthest_ = position;
    }
    // The furthest position examined so far (token reads and look-aheads).
    std::size_t furthest() const { return furthest_; }

    void skip_whitespace_and_comments();
    // Skips white space and comments, then reads one token.
    Token next();

    // What follows a run of plain digits, without moving: "G R" with G plain
    // digits (its value, or too large for a generation), or anything else.
    struct ReferenceTail {
        enum class Kind : std::uint8_t { None, Reference, GenerationTooLarge };
        Kind kind = Kind::None;
        std::uint16_t generation = 0;
        std::size_t end = 0;  // the position after the "R"
    };
    ReferenceTail peek_reference_tail();

private:
    Token read_literal_string(std::size_t start);
    Token read_hex_string(std::size_t start);
    Token read_name(std::size_t start);
    Token read_regular(std::size_t start);

    std::string_view data_;
    std::size_t position_;
    std::size_t furthest_;
};

// Reads one PDF number from the text of a run of regular characters (no sign
// other than one leading + or -, at most one decimal point, no exponent).
// Integers outside the signed 64-bit range become reals; reals outside single
// precision become +/-infinity (overflow) or +/-0 (underflow). Gives Invalid
// for text that is not a number.
Token classify_number(std::string_view text);

// Why parse_object gave no object.
enum class ValueError : std::uint8_t {
    // Bytes that form no token (a stray ")", a malformed number such as
    // 1e400, a non-hexadecimal byte in <...>), or a keyword other than true,
    // false and null where a value is expected.
    Syntax,
    // A "]" or ">>" that closes no container or the wrong one, or a
    // dictionary key that is not a name or has no value.
    Unbalanced,
    // The data end inside a value (an unclosed string, array or
    // dictionary), or the keywords that end an object (endobj, stream,
    // endstream, obj) stand where an array or dictionary is still open.
    Truncated,
    // An indirect reference whose object number does not fit 32 bits or
    // whose generation does not fit 16 bits.
    NumberOutOfRange,
    // The value would hold more memory than the caller's budget has left.
    MemoryLimit,
};

struct ValueFailure {
    ValueError error = ValueError::Syntax;
    // Where the token at which reading stopped starts (an offset into the
    // lexer's data).
    std::size_t position = 0;

    friend bool operator==(const ValueFailure&, const ValueFailure&) = default;
};

// Parses one object at the lexer's position: a direct object, or an
// indirect reference "N G R". Gives why it failed on a syntax error or on a
// keyword other than true, false and null; the lexer then stands somewhere
// after the start. With `names`, name objects share the bytes of equal names
// through it.
//
// With `memory`, the heap bytes the value holds are counted against it as
// they are allocated (value_memory's counts: what the object owns, not its
// own slot, which is its holder's), and so is the growth of `names`, which
// stays counted; the work lists of the containers still open count while
// they are held. A read that would pass the budget fails with MemoryLimit.
// A failed read gives back what it counted, except the names kept.
Expected<Object, ValueFailure> read_object(Lexer& lexer, NameTable* names = nullptr, MemoryBudget* memory = nullptr);

// read_object without the reason: nothing when it fails.
std::optional<Object> parse_object(Lexer& lexer, NameTable* names = nullptr);

// The object a keyword token stands for inside a value: true, false or null;
// nothing for any other keyword.
std::optional<Object> keyword_object(std::string_view keyword);

}  // namespace vornel::pdf
