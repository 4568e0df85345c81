#include "platform/pdf/lexer.hpp"

#include <charconv>
#include <deque>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace vornel::pdf {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

Token invalid_token(std::size_t start, std::size_t end) {
    Token token;
    token.kind = TokenKind::Invalid;
    token.start = start;
    token.end = end;
    return token;
}

}  // namespace

Token classify_number(std::string_view text) {
    Token token;
    token.kind = TokenKind::Invalid;
    std::size_t i = 0;
    bool negative = false;
    bool signed_text = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        signed_text = true;
        ++i;
    }
    std::size_t integer_digits = 0;
    bool nonzero_integer_part = false;
    while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) {
        if (text[i] != '0') nonzero_integer_part = true;
        ++integer_digits;
        ++i;
    }
    bool has_point = false;
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        has_point = true;
        ++i;
        while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) {
            ++fraction_digits;
            ++i;
        }
    }
    if (i != text.size() || integer_digits + fraction_digits == 0) return token;

    // Short numbers, most of what content and objects hold, are read here.
    // An integer of up to 18 digits fits 64 bits. A real whose digits make
    // an integer m of at most 2^24 is m / 10^k with both exact in single
    // precision, so the one division is correctly rounded, as reading the
    // decimal text is.
    const std::size_t first_digit = signed_text ? 1 : 0;
    if (!has_point && integer_digits <= 18) {
        std::int64_t value = 0;
        for (std::size_t at = first_digit; at < text.size(); ++at) value = value * 10 + (text[at] - '0');
        token.kind = TokenKind::Integer;
        token.integer = negative ? -value : value;
        token.plain_digits = !signed_text;
        return token;
    }
    if (has_point && integer_digits + fraction_digits <= 8) {
        static constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
        std::uint32_t mantissa = 0;
        for (std::size_t at = first_digit; at < text.size(); ++at)
            if (text[at] != '.') mantissa = mantissa * 10 + static_cast<std::uint32_t>(text[at] - '0');
        if (mantissa <= (std::uint32_t{1} << 24)) {
            const float value = static_cast<float>(mantissa) / powers_of_ten[fraction_digits];
            token.kind = TokenKind::Real;
            token.real = negative ? -value : value;
            return token;
        }
    }

    // std::from_chars takes a leading '-' but not a '+'.
    std::string_view digits = text;
    if (signed_text && !negative) digits.remove_prefix(1);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();

    if (!has_point) {
        std::int64_t value = 0;
        auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc() && result.ptr == last) {
            token.kind = TokenKind::Integer;
            token.integer = value;
            token.plain_digits = !signed_text;
            return token;
        }
        // Outside the signed 64-bit range: read as a real below.
    }

    float value = 0;
    auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset: a magnitude of at least 1 can
        // only have overflowed, a smaller one only underflowed.
        value = nonzero_integer_part ? std::numeric_limits<float>::infinity() : 0.0f;
        if (negative) value = -value;
    } else if (result.ec != std::errc() || result.ptr != last) {
        return token;
    }
    token.kind = TokenKind::Real;
    token.real = value;
    return token;
}

Lexer::Lexer(std::string_view data, std::size_t position)
    : data_(data), position_(position < data.size() ? position : data.size()), furthest_(position_) {}

void Lexer::skip_whitespace_and_comments() {
    while (position_ < data_.size()) {
        auto c = static_cast<unsigned char>(data_[position_]);
        if (is_pdf_whitespace(c)) {
            ++position_;
        } else if (c == '%') {
            while (position_ < data_.size() && data_[position_] != '\r' && data_[position_] != '\n') ++position_;
        } else {
            break;
        }
    }
    touch(position_);
}

Token Lexer::next() {
    skip_whitespace_and_comments();
    Token token;
    token.start = position_;
    if (position_ >= data_.size()) {
        token.end = position_;
        return token;
    }
    std::size_t start = position_;
    auto c = static_cast<unsigned char>(data_[position_]);
    switch (c) {
        case '(': token = read_literal_string(start); break;
        case '/': token = read_name(start); break;
        case '[':
        case ']':
            token.kind = c == '[' ? TokenKind::ArrayOpen : TokenKind::ArrayClose;
            token.start = start;
            token.end = start + 1;
            break;
        case '<':
            if (start + 1 < data_.size() && data_[start + 1] == '<') {
                token.kind = TokenKind::DictOpen;
                token.start = start;
                token.end = start + 2;
            } else {
                token = read_hex_string(start);
            }
            break;
        case '>':
            if (start + 1 < data_.size() && data_[start + 1] == '>') {
                token.kind = TokenKind::DictClose;
                token.start = start;
                token.end = start + 2;
            } else {
                token = invalid_token(start, start + 1);
            }
            break;
        case ')':
        case '{':
        case '}':
            token = invalid_token(start, start + 1);
            break;
        default: token = read_regular(start); break;
    }
    position_ = token.end;
    touch(position_);
    return token;
}

// ISO 32000-1, 7.3.4.2: escapes, balanced parentheses, and end-of-line
// markers inside the string read as a single LF.
Token Lexer::read_literal_string(std::size_t start) {
    std::string bytes;
    std::size_t depth = 1;
    std::size_t i = start + 1;
    const std::size_t n = data_.size();
    while (i < n) {
        // A run of bytes that stand for themselves is copied at once.
        std::size_t plain = i;
        while (plain < n && data_[plain] != '\\' && data_[plain] != '(' && data_[plain] != ')' && data_[plain] != '\r')
            ++plain;
        if (plain > i) {
            bytes.append(data_.data() + i, plain - i);
            i = plain;
            if (i >= n) break;
        }
        auto c = static_cast<unsigned char>(data_[i]);
        if (c == '\\') {
            if (i + 1 >= n) break;
            auto e = static_cast<unsigned char>(data_[i + 1]);
            i += 2;
            switch (e) {
                case 'n': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'b': bytes += '\b'; break;
                case 'f': bytes += '\f'; break;
                case '\r':
                    // Line continuation: the backslash and the EOL vanish.
                    if (i < n && data_[i] == '\n') ++i;
                    break;
                case '\n': break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned value = e - '0';
                        for (int k = 0; k < 2 && i < n && data_[i] >= '0' && data_[i] <= '7'; ++k, ++i)
                            value = value * 8 + static_cast<unsigned>(data_[i] - '0');
                        bytes += static_cast<char>(value & 0xFF);
                    } else {
                        // \( \) \\ and an unknown escape: the byte itself.
                        bytes += static_cast<char>(e);
                    }
                    break;
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                Token token;
                token.kind = TokenKind::String;
                token.start = start;
                token.end = i + 1;
                token.bytes = std::move(bytes);
                return token;
            }
        } else if (c == '\r') {
            bytes += '\n';
            ++i;
            if (i < n && data_[i] == '\n') ++i;
            continue;
        }
        bytes += static_cast<char>(c);
        ++i;
    }
    touch(n);
    return invalid_token(start, n);
}

Token Lexer::read_hex_string(std::size_t start) {
    std::string bytes;
    int pending = -1;
    for (std::size_t i = start + 1; i < data_.size(); ++i) {
        auto c = static_cast<unsigned char>(data_[i]);
        if (c == '>') {
            if (pending >= 0) bytes += static_cast<char>(pending << 4);
            Token token;
            token.kind = TokenKind::HexString;
            token.start = start;
            token.end = i + 1;
            token.bytes = std::move(bytes);
            return token;
        }
        if (is_pdf_whitespace(c)) continue;
        int value = hex_digit_value(c);
        if (value < 0) return invalid_token(start, i + 1);
        if (pending < 0) {
            pending = value;
        } else {
            bytes += static_cast<char>((pending << 4) | value);
            pending = -1;
        }
    }
    return invalid_token(start, data_.size());
}

Token Lexer::read_name(std::size_t start) {
    std::string bytes;
    std::size_t i = start + 1;
    while (i < data_.size() && !is_pdf_delimiter(static_cast<unsigned char>(data_[i]))) {
        auto c = static_cast<unsigned char>(data_[i]);
        if (c == '#' && i + 2 < data_.size() && hex_digit_value(static_cast<unsigned char>(data_[i + 1])) >= 0 &&
            hex_digit_value(static_cast<unsigned char>(data_[i + 2])) >= 0) {
            bytes += static_cast<char>((hex_digit_value(static_cast<unsigned char>(data_[i + 1])) << 4) |
                                       hex_digit_value(static_cast<unsigned char>(data_[i + 2])));
            i += 3;
            continue;
        }
        // A '#' without two hexadecimal digits is kept as written.
        bytes += static_cast<char>(c);
        ++i;
    }
    Token token;
    token.kind = TokenKind::Name;
    token.start = start;
    token.end = i;
    token.bytes = std::move(bytes);
    return token;
}

Token Lexer::read_regular(std::size_t start) {
    std::size_t i = start;
    while (i < data_.size() && !is_pdf_delimiter(static_cast<unsigned char>(data_[i]))) ++i;
    std::string_view text = data_.substr(start, i - start);
    Token token;
    auto first = static_cast<unsigned char>(text[0]);
    if (is_digit(first) || first == '+' || first == '-' || first == '.') {
        token = classify_number(text);
    } else {
        token.kind = TokenKind::Keyword;
        token.text = text;
    }
    token.start = start;
    token.end = i;
    return token;
}

Lexer::ReferenceTail Lexer::peek_reference_tail() {
    const std::size_t saved = position_;
    auto regular_run = [this]() {
        std::size_t begin = position_;
        while (position_ < data_.size() && !is_pdf_delimiter(static_cast<unsigned char>(data_[position_])))
            ++position_;
        touch(position_);
        return data_.substr(begin, position_ - begin);
    };
    skip_whitespace_and_comments();
    std::string_view generation_text = regular_run();
    std::uint32_t generation = 0;
    bool digits = !generation_text.empty();
    bool too_large = false;
    for (char c : generation_text) {
        if (!is_digit(static_cast<unsigned char>(c))) {
            digits = false;
            break;
        }
        if (!too_large) {
            generation = generation * 10 + static_cast<std::uint32_t>(c - '0');
            too_large = generation > 0xFFFF;
        }
    }
    ReferenceTail tail;
    if (digits) {
        skip_whitespace_and_comments();
        if (regular_run() == "R") {
            tail.kind = too_large ? ReferenceTail::Kind::GenerationTooLarge : ReferenceTail::Kind::Reference;
            tail.generation = too_large ? 0 : static_cast<std::uint16_t>(generation);
            tail.end = position_;
        }
    }
    position_ = saved;
    return tail;
}

std::optional<Object> keyword_object(std::string_view keyword) {
    if (keyword == "true") return Object::boolean(true);
    if (keyword == "false") return Object::boolean(false);
    if (keyword == "null") return Object::null();
    return std::nullopt;
}

namespace {

// The keywords that end an object or begin its stream data: met while an
// array or dictionary is open, they mean the value was cut short.
bool ends_object(std::string_view keyword) {
    return keyword == "endobj" || keyword == "stream" || keyword == "endstream" || keyword == "obj";
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_digit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

Expected<Object, ValueFailure> read_object(Lexer& lexer, NameTable* names, MemoryBudget* memory) {
    // One frame per open array or dictionary; the items and entries of all
    // open containers share two stacks of their own, each container's
    // following those of the containers around it. The stacks are gathered
    // in blocks rather than in vectors that double, so that a large
    // container, once moved into storage of its exact size, has needed at
    // most twice its own size while it was built; and an open container
    // costs its frame alone, so the depth an input can reach costs memory
    // in proportion to its bytes (a block-allocated stack of two words per
    // open container, never a doubled copy).
    struct Frame {
        Name key;                       // the key whose value is read next
        std::uint64_t start : 62 = 0;   // where its items or entries begin
        std::uint64_t dictionary : 1 = 0;
        std::uint64_t has_key : 1 = 0;
    };
    static_assert(sizeof(Frame) == 16, "an open container costs two words");
    std::deque<Frame> frames;
    std::deque<Object> items;
    std::deque<Dictionary::Entry> entries;
    // What this read has counted against `memory` and not given back: the
    // values it holds and its work lists, all freed when it fails.
    std::uint64_t counted = 0;
    auto count = [&](std::uint64_t bytes) {
        if (memory == nullptr || bytes == 0) return true;
        if (!memory->charge(bytes)) return false;
        counted += bytes;
        return true;
    };
    auto uncount = [&](std::uint64_t bytes) {
        if (memory == nullptr) return;
        memory->release(bytes);
        counted -= bytes;
    };
    // The names a table keeps stay counted: they outlive the read.
    auto count_names = [&](std::uint64_t held_before) {
        return memory == nullptr || memory->charge(names->held_bytes() - held_before);
    };
    auto fail = [&](ValueError error, std::size_t position) {
        if (memory != nullptr) memory->release(counted);
        return unexpected(ValueFailure{error, position});
    };
    using Tail = Lexer::ReferenceTail::Kind;
    while (true) {
        Token token = lexer.next();
        Object value;
        switch (token.kind) {
            case TokenKind::Integer:
                if (token.plain_digits) {
                    const Lexer::ReferenceTail tail = lexer.peek_reference_tail();
                    if (tail.kind != Tail::None) {
                        if (tail.kind == Tail::GenerationTooLarge || token.integer > std::int64_t{0xFFFFFFFF})
                            return fail(ValueError::NumberOutOfRange, token.start);
                        lexer.seek(tail.end);
                        value = Object::reference({static_cast<std::uint32_t>(token.integer), tail.generation});
                        break;
                    }
                }
                value = Object::integer(token.integer);
                break;
            case TokenKind::Real:
                // Plain digits beyond the 64-bit range before "G R": an object
                // number no reference can hold.
                if (all_digits(lexer.data().substr(token.start, token.end - token.start)) &&
                    lexer.peek_reference_tail().kind != Tail::None)
                    return fail(ValueError::NumberOutOfRange, token.start);
                value = Object::real(token.real);
                break;
            case TokenKind::Name: {
                const bool key = !frames.empty() && frames.back().dictionary && !frames.back().has_key;
                if (names != nullptr) {
                    const std::uint64_t held = names->held_bytes();
                    if (key) {
                        frames.back().key = names->key(std::move(token.bytes));
                    } else {
                        value = names->name(std::move(token.bytes));
                    }
                    if (!count_names(held)) return fail(ValueError::MemoryLimit, token.start);
                } else {
                    const std::size_t inline_capacity = key ? Name::kInlineCapacity : Object::kShortCapacity;
                    if (token.bytes.size() > inline_capacity && !count(value_memory::shared_name(token.bytes.size())))
                        return fail(ValueError::MemoryLimit, token.start);
                    if (key) {
                        frames.back().key = Name(std::move(token.bytes));
                    } else {
                        value = Object::name(std::move(token.bytes));
                    }
                }
                if (key) {
                    // A key: read straight into the compact key form.
                    frames.back().has_key = 1;
                    continue;
                }
                break;
            }
            case TokenKind::String:
            case TokenKind::HexString:
                if (!count(value_memory::string_block(token.bytes.size())))
                    return fail(ValueError::MemoryLimit, token.start);
                value = Object::string(std::move(token.bytes), token.kind == TokenKind::HexString);
                break;
            case TokenKind::Keyword: {
                std::optional<Object> keyword = keyword_object(token.text);
                if (!keyword) {
                    const bool cut = !frames.empty() && ends_object(token.text);
                    return fail(cut ? ValueError::Truncated : ValueError::Syntax, token.start);
                }
                value = std::move(*keyword);
                break;
            }
            case TokenKind::ArrayOpen:
            case TokenKind::DictOpen: {
                // A container where a dictionary expects a key.
                if (!frames.empty() && frames.back().dictionary && !frames.back().has_key)
                    return fail(ValueError::Unbalanced, token.start);
                if (!count(sizeof(Frame))) return fail(ValueError::MemoryLimit, token.start);
                const bool dictionary = token.kind == TokenKind::DictOpen;
                Frame& frame = frames.emplace_back();
                frame.start = dictionary ? entries.size() : items.size();
                frame.dictionary = dictionary ? 1 : 0;
                continue;
            }
            case TokenKind::ArrayClose: {
                if (frames.empty() || frames.back().dictionary) return fail(ValueError::Unbalanced, token.start);
                // The array moves its items into a block of its exact size:
                // the block is counted, then the stack's slots it leaves.
                const std::uint64_t size = items.size() - frames.back().start;
                if (!count(value_memory::array_block(size))) return fail(ValueError::MemoryLimit, token.start);
                value = Object::array_from_tail(items, frames.back().start);
                frames.pop_back();
                uncount(size * sizeof(Object) + sizeof(Frame));
                break;
            }
            case TokenKind::DictClose: {
                if (frames.empty() || !frames.back().dictionary || frames.back().has_key)
                    return fail(ValueError::Unbalanced, token.start);
                // The dictionary moves its entries into storage of its own,
                // of the size the distinct keys need.
                const std::uint64_t size = entries.size() - frames.back().start;
                const std::uint64_t building = value_memory::dictionary_build(size);
                if (!count(value_memory::dictionary_block(size) + building))
                    return fail(ValueError::MemoryLimit, token.start);
                Dictionary dictionary = Dictionary::from_tail(entries, frames.back().start);
                frames.pop_back();
                uncount(building + size * sizeof(Dictionary::Entry) + sizeof(Frame) +
                        value_memory::dictionary_block(size) - value_memory::dictionary_block(dictionary.size()));
                value = Object::dictionary(std::move(dictionary));
                break;
            }
            case TokenKind::End: return fail(ValueError::Truncated, token.start);
            case TokenKind::Invalid:
                // A string still open where the data end is cut short; any
                // other invalid token is a syntax error.
                return fail(token.end >= lexer.data().size() ? ValueError::Truncated : ValueError::Syntax,
                            token.start);
        }
        if (frames.empty()) return value;
        Frame& top = frames.back();
        if (!top.dictionary) {
            if (!count(sizeof(Object))) return fail(ValueError::MemoryLimit, token.start);
            items.push_back(std::move(value));
        } else if (!top.has_key) {
            return fail(ValueError::Unbalanced, token.start);  // a key that is not a name
        } else {
            if (!count(sizeof(Dictionary::Entry))) return fail(ValueError::MemoryLimit, token.start);
            entries.emplace_back(std::move(top.key), std::move(value));
            top.has_key = 0;
        }
    }
}

std::optional<Object> parse_object(Lexer& lexer, NameTable* names) {
    auto object = read_object(lexer, names);
    if (!object) return std::nullopt;
    return std::move(*object);
}

}  // namespace vornel::pdf
