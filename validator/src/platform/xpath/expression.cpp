/*
 * Checks that a string is a syntactically valid XPath 1.0 expression, without building a tree or
 * evaluating anything. A Lexer reads the text one token at a time. It uses the kind of the
 * previous token to decide whether "*" is a name test or a multiplication, and whether a name must
 * be an operator name. It also rejects ill-formed UTF-8 and names that are not XML names.
 * check_expression feeds each token through a small state machine (State) and keeps a stack of
 * open groups (Group), so that every ")" and "]" must match what was opened. Each error carries
 * the byte offset of the token where checking stopped.
 */
#include "platform/xpath/expression.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vornel::xpath {

namespace {

// The tokens of XPath 1.0 (ExprToken), with the operators last so that
// is_operator can test a range.
enum class Tok : std::uint8_t {
    // Returned once the text is used up, with the text's length as its offset; further calls keep
    // returning it.
    End,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Dot,
    DotDot,
    At,
    Comma,
    ColonColon,
    NameTest,            // "*", "prefix:*" or a QName
    NodeType,            // comment, text or node, followed by "("
    ProcessingInstruction,  // processing-instruction, followed by "("
    FunctionName,        // any other QName followed by "("
    AxisName,            // followed by "::"
    Literal,
    Number,
    Variable,
    // Operators.
    And,
    Or,
    Mod,
    Div,
    Multiply,
    Slash,
    SlashSlash,
    Pipe,
    Plus,
    Minus,
    Eq,
    Neq,
    Lt,
    Le,
    Gt,
    Ge,
};

// Depends on the enumerator order, so Slash, SlashSlash and Pipe count as operators here;
// is_binary_operator removes those three again.
bool is_operator(Tok t) { return t >= Tok::And; }

// Only the kind and starting byte are kept: the checker never needs a token's text, and the offset
// goes into error messages.
struct Token {
    Tok kind = Tok::End;
    std::size_t offset = 0;
};

// Builds the error that every failing Expected in this file carries.
Unexpected<SyntaxError> fail(std::size_t offset, std::string reason) {
    return unexpected(SyntaxError{offset, std::move(reason)});
}

// XPath's ExprWhitespace is only these four ASCII bytes; any other space character starts no token
// and fails in scan_name.
bool is_expr_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// NameStartChar of XML 1.0 (fifth edition) without ":".
bool is_name_start(char32_t c) {
    // The colon is left out because the lexer splits a QName at ":" itself.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// NameChar of XML 1.0 (fifth edition) without ":".
bool is_name_char(char32_t c) {
    // Adds digits, "-", "." and a few marks to the start set, so "a-b.c1" is one name while "-a"
    // or "1a" does not start one.
    return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes one UTF-8 character at `pos`; none for an ill-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view text, std::size_t pos) {
    // The cast keeps bytes of 0x80 and above positive where char is signed, so the range tests
    // below work.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return std::pair<char32_t, std::size_t>{b0, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 only values
    // past U+10FFFF, so both are refused here.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Requires pos < text.size(), which every caller ensures; a sequence cut off by the end of the
    // text is ill-formed.
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        // Every byte after the lead must have the form 10xxxxxx.
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below the three-byte minimum of 0x800. ED A0 80 gives
    // 0xD800, a surrogate. F4 90 80 80 gives 0x110000, above the limit. All three are refused.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return std::pair<char32_t, std::size_t>{c, length};
}

// The thirteen axis names of XPath 1.0.
constexpr std::array<std::string_view, 13> kAxisNames = {
    "ancestor", "ancestor-or-self", "attribute", "child",     "descendant",        "descendant-or-self", "following",
    "following-sibling", "namespace", "parent", "preceding", "preceding-sibling", "self",
};

bool is_axis_name(std::string_view name) {
    for (std::string_view axis : kAxisNames) {
        if (axis == name) return true;
    }
    return false;
}

// pos_ is the first unread byte and previous_ is the kind of the last token produced; scan and
// scan_name read previous_ to tell the meanings of "*" and of names apart.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // previous_ changes only on success, so the rules for telling tokens apart always see a token
    // that was actually produced.
    Expected<Token, SyntaxError> next() {
        auto token = scan();
        if (token) previous_ = token->kind;
        return token;
    }

private:
    // Where "*" is a name test and a name is not an operator name: at the
    // start, and after "@", "::", "(", "[", "," and every operator.
    bool operand_position() const {
        // Nothing has been read yet, and the start of an expression is an operand position.
        if (!previous_) return true;
        const Tok p = *previous_;
        return p == Tok::At || p == Tok::ColonColon || p == Tok::LParen || p == Tok::LBracket || p == Tok::Comma ||
               is_operator(p);
    }

    bool at(std::size_t pos, char c) const { return pos < text_.size() && text_[pos] == c; }

    // The end of the NCName starting at `pos`, or none when no NCName
    // starts there.
    Expected<std::optional<std::size_t>, SyntaxError> ncname_end(std::size_t pos) const {
        // The end of the text is "no name" rather than an error.
        if (pos >= text_.size()) return std::optional<std::size_t>{};
        auto first = decode_at(text_, pos);
        if (!first) return fail(pos, "the text is not valid UTF-8");
        // A digit, "-" or punctuation here means no NCName starts, which is not an error; only bad
        // UTF-8 is.
        if (!is_name_start(first->first)) return std::optional<std::size_t>{};
        pos += first->second;
        while (pos < text_.size()) {
            auto c = decode_at(text_, pos);
            if (!c) return fail(pos, "the text is not valid UTF-8");
            if (!is_name_char(c->first)) break;
            pos += c->second;
        }
        return std::optional<std::size_t>{pos};
    }

    std::size_t skip_whitespace(std::size_t pos) const {
        while (pos < text_.size() && is_expr_whitespace(text_[pos])) ++pos;
        return pos;
    }

    // Skips whitespace, then tries punctuation, then numbers, then names; each branch sets pos_
    // past the token and returns the token's start.
    Expected<Token, SyntaxError> scan() {
        pos_ = skip_whitespace(pos_);
        const std::size_t start = pos_;
        if (start == text_.size()) return Token{Tok::End, start};
        const auto token = [&](Tok kind, std::size_t length) {
            pos_ = start + length;
            return Token{kind, start};
        };
        const char c = text_[start];
        switch (c) {
            case '(':
                return token(Tok::LParen, 1);
            case ')':
                return token(Tok::RParen, 1);
            case '[':
                return token(Tok::LBracket, 1);
            case ']':
                return token(Tok::RBracket, 1);
            case '@':
                return token(Tok::At, 1);
            case ',':
                return token(Tok::Comma, 1);
            case '|':
                return token(Tok::Pipe, 1);
            case '+':
                return token(Tok::Plus, 1);
            case '-':
                return token(Tok::Minus, 1);
            case '=':
                return token(Tok::Eq, 1);
            case '/':
                // Longest match: "//" wins over two "/" tokens, and likewise "<=" and ">=".
                return at(start + 1, '/') ? token(Tok::SlashSlash, 2) : token(Tok::Slash, 1);
            case '<':
                return at(start + 1, '=') ? token(Tok::Le, 2) : token(Tok::Lt, 1);
            case '>':
                return at(start + 1, '=') ? token(Tok::Ge, 2) : token(Tok::Gt, 1);
            case '!':
                if (at(start + 1, '=')) return token(Tok::Neq, 2);
                return fail(start, "\"!\" without \"=\"");
            case ':':
                if (at(start + 1, ':')) return token(Tok::ColonColon, 2);
                return fail(start, "a lone \":\"");
            case '*':
                // In "a * b", "*" follows the name test a and is Multiply; in "@*" or at the start
                // it is a name test.
                return token(operand_position() ? Tok::NameTest : Tok::Multiply, 1);
            case '"':
            case '\'': {
                // XPath 1.0 literals have no escapes, so the literal ends at the next quote of the
                // same kind.
                const std::size_t close = text_.find(c, start + 1);
                if (close == std::string_view::npos) return fail(start, "an unterminated literal");
                // A literal may hold any characters, but they must be text.
                for (std::size_t p = start + 1; p < close;) {
                    auto decoded = decode_at(text_, p);
                    if (!decoded) return fail(p, "the text is not valid UTF-8");
                    p += decoded->second;
                }
                // The length covers both quotes.
                return token(Tok::Literal, close + 1 - start);
            }
            case '$': {
                // No whitespace is skipped after "$", so "$ x" fails as a "$" without a name.
                auto end = qname_end(start + 1);
                if (!end) return unexpected(std::move(end).error());
                if (!*end) return fail(start, "\"$\" without a variable name");
                return token(Tok::Variable, **end - start);
            }
            case '.':
                if (at(start + 1, '.')) return token(Tok::DotDot, 2);
                // ".." is checked first, then ".5" is a number, and a lone "." is the self step.
                if (start + 1 < text_.size() && is_digit(text_[start + 1])) {
                    return token(Tok::Number, digits_end(start + 1) - start);
                }
                return token(Tok::Dot, 1);
            default:
                break;
        }
        // "12", "12." and "12.5" are each one Number token.
        if (is_digit(c)) {
            std::size_t end = digits_end(start);
            if (at(end, '.')) end = digits_end(end + 1);
            return token(Tok::Number, end - start);
        }
        // Every other byte must start a name; scan_name reports it when it does not.
        return scan_name(start);
    }

    std::size_t digits_end(std::size_t pos) const {
        while (pos < text_.size() && is_digit(text_[pos])) ++pos;
        return pos;
    }

    // The end of a QName (NCName, optionally ":" and a second NCName)
    // starting at `pos`, or none when no NCName starts there.
    Expected<std::optional<std::size_t>, SyntaxError> qname_end(std::size_t pos) const {
        auto end = ncname_end(pos);
        if (!end || !*end) return end;
        // When no NCName follows the colon, the QName ends before it, and the ":" becomes the next
        // token. For "$a:" that gives Variable "$a" followed by the lone-colon error.
        if (at(**end, ':')) {
            auto local = ncname_end(**end + 1);
            if (!local) return local;
            if (*local) return local;
        }
        return end;
    }

    // Reads an NCName and then classifies it by the previous token and by what follows it.
    Expected<Token, SyntaxError> scan_name(std::size_t start) {
        auto prefix_end = ncname_end(start);
        if (!prefix_end) return unexpected(std::move(prefix_end).error());
        // Reached by bytes such as "#" or "~".
        if (!*prefix_end) return fail(start, "a character that starts no token");
        std::size_t end = **prefix_end;
        const std::string_view ncname = text_.substr(start, end - start);

        // Only the NCName is consumed here, so "a and b" yields And, and "a b" fails at b.
        if (!operand_position()) {
            // After an operand only an operator name may follow.
            pos_ = end;
            if (ncname == "and") return Token{Tok::And, start};
            if (ncname == "or") return Token{Tok::Or, start};
            if (ncname == "mod") return Token{Tok::Mod, start};
            if (ncname == "div") return Token{Tok::Div, start};
            return fail(start, "a name where an operator is expected");
        }

        bool qualified = false;
        bool wildcard = false;
        // A single ":" joins a prefix to a local part; "::" is left in place for the axis check
        // below.
        if (at(end, ':') && !at(end + 1, ':')) {
            if (at(end + 1, '*')) {
                end += 2;
                wildcard = true;
            } else {
                auto local_end = ncname_end(end + 1);
                if (!local_end) return unexpected(std::move(local_end).error());
                // When no local part follows, end stays at the prefix, and the ":" later fails as
                // a lone colon.
                if (*local_end) {
                    end = **local_end;
                    qualified = true;
                }
            }
        }
        // pos_ is set before looking ahead, so whitespace, "(" and "::" stay unread and become the
        // next tokens.
        pos_ = end;
        const std::size_t after = skip_whitespace(end);
        // A name before "(" (whitespace allowed) is a node type or a function name; "text ()" is a
        // node type, but "p:text(" is a function, because node types are never prefixed.
        if (!wildcard && at(after, '(')) {
            if (!qualified) {
                if (ncname == "comment" || ncname == "text" || ncname == "node") return Token{Tok::NodeType, start};
                if (ncname == "processing-instruction") return Token{Tok::ProcessingInstruction, start};
            }
            return Token{Tok::FunctionName, start};
        }
        // A name before "::" must be one of the thirteen axes; an unknown one is refused here
        // rather than read as a name test.
        if (!wildcard && !qualified && at(after, ':') && at(after + 1, ':')) {
            if (!is_axis_name(ncname)) return fail(start, "an unknown axis name");
            return Token{Tok::AxisName, start};
        }
        // Anything else is a name test, so "child" written alone tests for elements named child.
        return Token{Tok::NameTest, start};
    }

    // A view: the caller's text must outlive the Lexer.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<Tok> previous_;
};

// Where the recogniser stands between two tokens.
enum class State : std::uint8_t {
    Operand,          // a UnaryExpr begins: "-" may come
    PathOperand,      // after "|": a PathExpr must follow, without "-"
    ArgumentOrClose,  // after "name(": an argument or ")"
    FunctionOpen,     // after a function name: "("
    StepRequired,     // after "/" or "//" inside a path, or a leading "//"
    StepOptional,     // after a leading "/": a step may follow
    AxisSeparator,    // after an axis name: "::"
    NodeTest,         // after "axis::" or "@"
    NodeTypeOpen,     // after comment, text or node: "("
    NodeTypeClose,    // after "node(": ")"
    PiOpen,           // after processing-instruction: "("
    PiLiteralOrClose, // after "processing-instruction(": a literal or ")"
    PiClose,          // after the literal: ")"
    AfterFilter,      // after a primary expression or one of its predicates
    AfterStep,        // after a node test or one of its predicates
    AfterAbbreviatedStep,  // after "." or "..", which take no predicate
    AfterRoot,        // after a "/" that stands alone
};

// Records which bracket is open, so ")" and "]" close only their own kind and "," is accepted only
// between function arguments.
enum class Group : std::uint8_t { Parenthesis, Function, PredicateOfFilter, PredicateOfStep };

// After one of these a new UnaryExpr begins; "/", "//" and "|" lead to different states and are
// handled separately.
bool is_binary_operator(Tok t) { return is_operator(t) && t != Tok::Slash && t != Tok::SlashSlash && t != Tok::Pipe; }

// The state after a token that begins a Step, or none.
std::optional<State> step_start(Tok t) {
    switch (t) {
        case Tok::NameTest:
            return State::AfterStep;
        case Tok::NodeType:
            return State::NodeTypeOpen;
        case Tok::ProcessingInstruction:
            return State::PiOpen;
        case Tok::AxisName:
            return State::AxisSeparator;
        // "@" abbreviates the attribute axis, so a node test must follow.
        case Tok::At:
            return State::NodeTest;
        case Tok::Dot:
        case Tok::DotDot:
            // XPath 1.0 allows no predicate after "." or "..", hence their own state.
            return State::AfterAbbreviatedStep;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Loops until End, accepting only when End arrives after a complete operand with no group open.
// For example, "a/b" goes Operand, then AfterStep on a, StepRequired on "/", AfterStep on b, and
// is accepted at End.
Expected<void, SyntaxError> check_expression(std::string_view text) {
    Lexer lexer(text);
    std::vector<Group> groups;
    State state = State::Operand;
    for (;;) {
        auto next = lexer.next();
        // A lexer error ends the check at once with the lexer's offset.
        if (!next) return unexpected(std::move(next).error());
        const Token token = *next;
        const Tok t = token.kind;
        // The message depends only on whether the text ran out.
        const auto unexpected_token = [&] {
            return fail(token.offset,
                        t == Tok::End ? "the expression ends too early" : "a token that cannot stand here");
        };

        // A leading "/" may stand alone: "/a" continues with a step, while "/" followed by End or
        // an operator goes on as a finished path (AfterRoot).
        if (state == State::StepOptional) {
            // A lone "/" is a whole location path.
            if (auto after = step_start(t)) {
                state = *after;
                continue;
            }
            state = State::AfterRoot;
        }

        switch (state) {
            // "f()" closes at once; the Function group is the one pushed when "(" followed the
            // name.
            case State::ArgumentOrClose:
                if (t == Tok::RParen) {
                    groups.pop_back();
                    state = State::AfterFilter;
                    continue;
                }
                // Otherwise the first argument is read like any other operand.
                [[fallthrough]];
            case State::Operand:
            case State::PathOperand:
                // Unary minus may repeat, as in "--1", but an operand of "|" must be a path, so "a
                // | -b" fails.
                if (t == Tok::Minus && state != State::PathOperand) {
                    state = State::Operand;
                } else if (t == Tok::Slash) {
                    state = State::StepOptional;
                } else if (t == Tok::SlashSlash) {
                    state = State::StepRequired;
                } else if (t == Tok::LParen) {
                    groups.push_back(Group::Parenthesis);
                    state = State::Operand;
                } else if (t == Tok::Literal || t == Tok::Number || t == Tok::Variable) {
                    state = State::AfterFilter;
                } else if (t == Tok::FunctionName) {
                    state = State::FunctionOpen;
                } else if (auto after = step_start(t)) {
                    state = *after;
                } else {
                    // For example ")", "]" or a binary operator where an operand is needed.
                    return unexpected_token();
                }
                continue;
            case State::FunctionOpen:
                // The lexer names a function only before "(".
                if (t != Tok::LParen) return unexpected_token();
                groups.push_back(Group::Function);
                state = State::ArgumentOrClose;
                continue;
            // After "/" or "//" inside a path, only a step may follow.
            case State::StepRequired:
                if (auto after = step_start(t)) {
                    state = *after;
                    continue;
                }
                return unexpected_token();
            case State::AxisSeparator:
                if (t != Tok::ColonColon) return unexpected_token();
                state = State::NodeTest;
                continue;
            // "@." and "child::.." fail here, because an abbreviated step cannot follow an axis.
            case State::NodeTest:
                if (t == Tok::NameTest) {
                    state = State::AfterStep;
                } else if (t == Tok::NodeType) {
                    state = State::NodeTypeOpen;
                } else if (t == Tok::ProcessingInstruction) {
                    state = State::PiOpen;
                } else {
                    return unexpected_token();
                }
                continue;
            case State::NodeTypeOpen:
            case State::PiOpen:
                if (t != Tok::LParen) return unexpected_token();
                state = state == State::PiOpen ? State::PiLiteralOrClose : State::NodeTypeClose;
                continue;
            case State::PiLiteralOrClose:
                // processing-instruction() takes an optional literal, as in
                // processing-instruction('x').
                if (t == Tok::Literal) {
                    state = State::PiClose;
                    continue;
                }
                [[fallthrough]];
            case State::NodeTypeClose:
            case State::PiClose:
                if (t != Tok::RParen) return unexpected_token();
                // A completed node-type test acts like a name test, so predicates and "/" may
                // follow it.
                state = State::AfterStep;
                continue;
            // StepOptional never gets here, because it was rewritten before the switch; the other
            // four states mean a complete operand has been read.
            case State::StepOptional:
            case State::AfterFilter:
            case State::AfterStep:
            case State::AfterAbbreviatedStep:
            case State::AfterRoot:
                break;
        }

        // A complete operand stands before this token.
        if (t == Tok::LBracket && (state == State::AfterFilter || state == State::AfterStep)) {
            groups.push_back(state == State::AfterFilter ? Group::PredicateOfFilter : Group::PredicateOfStep);
            state = State::Operand;
        } else if ((t == Tok::Slash || t == Tok::SlashSlash) && state != State::AfterRoot) {
            state = State::StepRequired;
        } else if (is_binary_operator(t)) {
            state = State::Operand;
        } else if (t == Tok::Pipe) {
            state = State::PathOperand;
        } else if (t == Tok::RParen && !groups.empty() &&
                   (groups.back() == Group::Parenthesis || groups.back() == Group::Function)) {
            groups.pop_back();
            state = State::AfterFilter;
        } else if (t == Tok::RBracket && !groups.empty() &&
                   (groups.back() == Group::PredicateOfFilter || groups.back() == Group::PredicateOfStep)) {
            // The state is read before the pop because it depends on which kind of predicate was
            // open.
            state = groups.back() == Group::PredicateOfFilter ? State::AfterFilter : State::AfterStep;
            groups.pop_back();
        } else if (t == Tok::Comma && !groups.empty() && groups.back() == Group::Function) {
            state = State::Operand;
        } else if (t == Tok::End && groups.empty()) {
            return {};
        } else {
            return unexpected_token();
        }
    }
}

}  // namespace vornel::xpath
