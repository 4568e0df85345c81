#include "platform/pdf/content_parser.hpp"

#include <deque>
#include <iterator>
#include <string>
#include <utility>

#include "platform/pdf/byte_classes.hpp"
#include "platform/pdf/lexer.hpp"

namespace vornel::pdf {

namespace {

enum class Step { Operation, End, Refused };

// Reads the hexadecimal string that starts with the < at `start`: every byte
// that is no hexadecimal digit is skipped, an odd last digit is padded with 0.
// Gives the position after the closing >, or nothing when it never closes.
std::optional<std::size_t> read_content_hex_string(std::string_view data, std::size_t start, std::string& bytes) {
    int pending = -1;
    for (std::size_t i = start + 1; i < data.size(); ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c == '>') {
            if (pending >= 0) bytes += static_cast<char>(pending << 4);
            return i + 1;
        }
        int value = hex_digit_value(c);
        if (value < 0) continue;
        if (pending < 0) {
            pending = value;
        } else {
            bytes += static_cast<char>((pending << 4) | value);
            pending = -1;
        }
    }
    return std::nullopt;
}

bool is_regular(unsigned char c) { return !is_pdf_delimiter(c); }

std::size_t skip_space(std::string_view data, std::size_t i) {
    while (i < data.size()) {
        auto c = static_cast<unsigned char>(data[i]);
        if (is_pdf_whitespace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < data.size() && data[i] != '\r' && data[i] != '\n') ++i;
        } else {
            break;
        }
    }
    return i;
}

// The open containers of an operation being read: one frame each, their
// items and entries on two stacks, each container's after those of the
// containers around it. Kept per thread between operations (and emptied after
// each), so that the arrays of operands, most of all those of TJ, are built
// without growing storage of their own each time.
struct Containers {
    struct Frame {
        bool dictionary = false;
        std::size_t start = 0;  // where its items or entries begin
        std::optional<Name> key;
    };
    std::vector<Frame> frames;
    std::deque<Object> items;
    std::deque<Dictionary::Entry> entries;
};

Containers& thread_containers() {
    thread_local Containers containers;
    return containers;
}

// Empties the containers, whatever ended the read.
struct EmptiedOnExit {
    Containers& containers;
    ~EmptiedOnExit() {
        containers.frames.clear();
        containers.items.clear();
        containers.entries.clear();
    }
};

// Reads operands up to and including the next operator. Containers are built
// on an explicit stack, so no input can make this recurse.
Step read_operation(std::string_view data, std::size_t& position, ContentOperation& out) {
    out.op = {};
    out.operands.clear();
    Lexer lexer(data, 0);
    Containers& containers = thread_containers();
    const EmptiedOnExit emptied{containers};
    std::vector<Containers::Frame>& stack = containers.frames;
    std::size_t cursor = position;
    while (true) {
        const std::size_t start = skip_space(data, cursor);
        if (start >= data.size()) {
            position = data.size();
            return stack.empty() ? Step::End : Step::Refused;
        }
        const auto first = static_cast<unsigned char>(data[start]);
        Object value;
        if (is_regular(first)) {
            // Numbers, operators and the keywords, read here without the
            // general tokeniser: they make up most of any content.
            std::size_t end = start + 1;
            while (end < data.size() && is_regular(static_cast<unsigned char>(data[end]))) ++end;
            cursor = end;
            std::string_view text = data.substr(start, end - start);
            bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
            Token number = numeric ? classify_number(text) : Token{};
            if (numeric && number.kind == TokenKind::Integer) {
                value = Object::integer(number.integer);
            } else if (numeric && number.kind == TokenKind::Real) {
                value = Object::real(number.real);
            } else if (text == "true") {
                value = Object::boolean(true);
            } else if (text == "false") {
                value = Object::boolean(false);
            } else if (text == "null") {
                value = Object::null();
            } else {
                // Any other run of regular characters is an operator outside
                // containers (also one that looks like a malformed number).
                if (!stack.empty()) return Step::Refused;
                out.op = text;
                position = end;
                return Step::Operation;
            }
        } else if (first == '<' && (start + 1 >= data.size() || data[start + 1] != '<')) {
            std::string bytes;
            auto end = read_content_hex_string(data, start, bytes);
            if (!end) return Step::Refused;
            cursor = *end;
            value = Object::string(std::move(bytes), true);
        } else {
            lexer.seek(start);
            Token token = lexer.next();
            cursor = lexer.position();
            switch (token.kind) {
                case TokenKind::Integer: value = Object::integer(token.integer); break;
                case TokenKind::Real: value = Object::real(token.real); break;
                case TokenKind::Name: value = Object::name(std::move(token.bytes)); break;
                case TokenKind::String: value = Object::string(std::move(token.bytes), false); break;
                case TokenKind::HexString: value = Object::string(std::move(token.bytes), true); break;
                case TokenKind::ArrayOpen:
                case TokenKind::DictOpen:
                    if (stack.size() >= kMaxContentNesting) return Step::Refused;
                    if (!stack.empty() && stack.back().dictionary && !stack.back().key) return Step::Refused;
                    stack.emplace_back();
                    stack.back().dictionary = token.kind == TokenKind::DictOpen;
                    stack.back().start = stack.back().dictionary ? containers.entries.size() : containers.items.size();
                    continue;
                case TokenKind::ArrayClose: {
                    if (stack.empty() || stack.back().dictionary) return Step::Refused;
                    value = Object::array_from_tail(containers.items, stack.back().start);
                    stack.pop_back();
                    break;
                }
                case TokenKind::DictClose:
                    if (stack.empty() || !stack.back().dictionary || stack.back().key) return Step::Refused;
                    value = Object::dictionary(Dictionary::from_tail(containers.entries, stack.back().start));
                    stack.pop_back();
                    break;
                case TokenKind::Keyword: {
                    std::optional<Object> keyword = keyword_object(token.text);
                    if (!keyword) return Step::Refused;
                    value = std::move(*keyword);
                    break;
                }
                case TokenKind::Invalid:
                    // A stray delimiter or an unclosed string.
                    return Step::Refused;
                case TokenKind::End: return stack.empty() ? Step::End : Step::Refused;
            }
        }
        if (stack.empty()) {
            out.operands.push_back(std::move(value));
            continue;
        }
        Containers::Frame& top = stack.back();
        if (!top.dictionary) {
            containers.items.push_back(std::move(value));
        } else if (!top.key) {
            auto key = value.as_name();
            if (!key) return Step::Refused;
            top.key = *key;
        } else {
            containers.entries.emplace_back(std::move(*top.key), std::move(value));
            top.key.reset();
        }
    }
}

// The end of the literal string whose ( is at `start` (after its closing
// parenthesis), read as the lexer reads it, or nothing when it never closes.
std::optional<std::size_t> literal_string_end(std::string_view data, std::size_t start) {
    std::size_t depth = 1;
    std::size_t i = start + 1;
    const std::size_t n = data.size();
    while (i < n) {
        const char c = data[i];
        if (c == '\\') {
            // An escape: the byte after the backslash never opens or closes.
            if (i + 1 >= n) break;
            i += 2;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return std::nullopt;
}

}  // namespace

// The same decisions as reading every operation with read_operation, without
// building a single operand: only what can refuse the stream is kept, that is
// the open containers (whether each is a dictionary and holds a key without
// its value yet) and whether the last value read was a name.
bool content_is_parsable(std::string_view data) {
    constexpr unsigned char dictionary = 1;
    constexpr unsigned char has_key = 2;
    unsigned char open[kMaxContentNesting];
    std::size_t depth = 0;
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (true) {
        i = skip_space(data, i);
        if (i >= n) return depth == 0;
        const auto first = static_cast<unsigned char>(data[i]);
        bool name = false;
        if (is_regular(first)) {
            const std::size_t start = i;
            while (i < n && is_regular(static_cast<unsigned char>(data[i]))) ++i;
            // Outside containers a run of regular bytes is an operand or an
            // operator, and neither refuses the stream.
            if (depth == 0) continue;
            const std::string_view text = data.substr(start, i - start);
            const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
            const bool number = numeric && classify_number(text).kind != TokenKind::Invalid;
            if (!number && text != "true" && text != "false" && text != "null") return false;
        } else if (first == '<' && (i + 1 >= n || data[i + 1] != '<')) {
            const std::size_t close = data.find('>', i + 1);
            if (close == std::string_view::npos) return false;
            i = close + 1;
        } else {
            switch (first) {
                case '(': {
                    const auto end = literal_string_end(data, i);
                    if (!end) return false;
                    i = *end;
                    break;
                }
                case '/':
                    ++i;
                    while (i < n && is_regular(static_cast<unsigned char>(data[i]))) ++i;
                    name = true;
                    break;
                case '[':
                case '<':  // <<
                    if (depth >= kMaxContentNesting) return false;
                    if (depth > 0 && open[depth - 1] == dictionary) return false;  // a container as a key
                    open[depth++] = first == '<' ? dictionary : 0;
                    i += first == '<' ? 2 : 1;
                    continue;
                case ']':
                    if (depth == 0 || (open[depth - 1] & dictionary) != 0) return false;
                    --depth;
                    ++i;
                    break;
                case '>':
                    if (i + 1 >= n || data[i + 1] != '>') return false;  // a stray >
                    if (depth == 0 || open[depth - 1] != dictionary) return false;
                    --depth;
                    i += 2;
                    break;
                default:  // ) { }
                    return false;
            }
        }
        // The value just read goes to the innermost container.
        if (depth == 0) continue;
        unsigned char& top = open[depth - 1];
        if ((top & dictionary) == 0) continue;
        if ((top & has_key) == 0) {
            if (!name) return false;
            top |= has_key;
        } else {
            top &= static_cast<unsigned char>(~has_key);
        }
    }
}

std::optional<ContentParser> ContentParser::open(std::string_view data) {
    if (!content_is_parsable(data)) return std::nullopt;
    return ContentParser(data);
}

bool ContentParser::next(ContentOperation& operation) {
    // A stream checked whole when the parser was opened can only end in an
    // operation or at the end.
    const Step step = read_operation(data_, position_, operation);
    if (step == Step::Refused) refused_ = true;
    return step == Step::Operation;
}

}  // namespace vornel::pdf
