/*
 * Scans content-stream bytes without running them. A tokenizer feeds the inline-image pass, which
 * cuts each BI…EI image down to " BI " and records where each cut sits, so later positions can be
 * mapped back to the input. A byte walk counts long literal strings and bad hex strings and checks
 * bracket balance. A structural reader repeats the operation parser's container and key checks and
 * reports the first fault with its byte. Further helpers rewrite d0/d1 operators, format reals and
 * turn operands that break PDF/A limits into findings on the executor.
 */
#include "content/content_scanning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "document/pdfa_limits.hpp"
#include "platform/pdf/byte_classes.hpp"
#include "platform/pdf/content_parser.hpp"
#include "platform/pdf/lexer.hpp"

namespace vornel::content_support {

namespace {

using pdf::hex_digit_value;
using pdf::is_pdf_delimiter;
using pdf::is_pdf_whitespace;

// Leaves i at the first byte that is neither white space nor inside a % comment. A comment runs up
// to, but not over, its line end, which the next round skips as white space.
std::size_t skip_whitespace_and_comments(std::string_view data, std::size_t i) {
    while (i < data.size()) {
        auto c = static_cast<unsigned char>(data[i]);
        if (is_pdf_whitespace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
        } else {
            break;
        }
    }
    return i;
}

// The end of the literal string whose ( is at `start`: after the ) that
// closes it, or the end of the data. `closed` tells which.
std::size_t literal_string_end(std::string_view data, std::size_t start, bool& closed) {
    // Depth counts unescaped parentheses, so (a(b)c) closes at its last ) with depth back to 0 and
    // returns 7.
    std::size_t depth = 1;
    std::size_t i = start + 1;
    while (i < data.size()) {
        char c = data[i];
        // A backslash hides the next byte, so \) does not close the string. A trailing backslash
        // steps past the end, and the string counts as unclosed.
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            closed = true;
            return i + 1;
        }
        ++i;
    }
    closed = false;
    return data.size();
}

// The byte a #-escape stands for: two hexadecimal digits, or a + and one
// digit (the way unsigned number parsing reads them).
std::optional<unsigned char> name_escape(unsigned char a, unsigned char b) {
    // For #41 both digits are valid and the byte is 0x41; for #+5 only the second is, giving 5.
    int high = hex_digit_value(a);
    int low = hex_digit_value(b);
    if (high >= 0 && low >= 0) return static_cast<unsigned char>((high << 4) | low);
    if (a == '+' && low >= 0) return static_cast<unsigned char>(low);
    return std::nullopt;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

}  // namespace

// Returns the token starting at or after position, or none at the end of the data. A literal or
// hex string is one token, so bytes inside it are never read as separate tokens. Only Name,
// Regular and the two bracket kinds are set here, and text is filled for Regular only.
std::optional<ContentToken> next_content_token(std::string_view data, std::size_t position) {
    std::size_t i = skip_whitespace_and_comments(data, position);
    if (i >= data.size()) return std::nullopt;
    ContentToken token;
    token.start = i;
    const auto c = static_cast<unsigned char>(data[i]);
    switch (c) {
        case '(': {
            bool closed = false;
            token.end = literal_string_end(data, i, closed);
            break;
        }
        case '<':
            // For << only the first < is taken; the next call starts at the second.
            if (i + 1 < data.size() && data[i + 1] == '<') {
                token.end = i + 1;
            } else {
                std::size_t close = data.find('>', i + 1);
                // A hex string ends after the first >, or at the end of the data when none
                // follows.
                token.end = close == std::string_view::npos ? data.size() : close + 1;
            }
            break;
        case ')':
        case '>':
        case '{':
        case '}': token.end = i + 1; break;
        case '[':
        case ']':
            token.kind = c == '[' ? ContentTokenKind::ArrayStart : ContentTokenKind::ArrayEnd;
            token.end = i + 1;
            break;
        case '/': {
            token.kind = ContentTokenKind::Name;
            std::size_t end = i + 1;
            while (end < data.size() && !is_pdf_delimiter(static_cast<unsigned char>(data[end]))) ++end;
            std::size_t k = i + 1;
            while (k < end) {
                // A # needs two more bytes inside the name to be an escape. Otherwise, or when
                // name_escape refuses them, the # is kept as written. Example: /A#20B gives the
                // name "A B".
                if (data[k] == '#' && k + 2 < end) {
                    if (auto byte = name_escape(static_cast<unsigned char>(data[k + 1]),
                                                static_cast<unsigned char>(data[k + 2]))) {
                        token.name += static_cast<char>(*byte);
                        k += 3;
                        continue;
                    }
                }
                token.name += data[k];
                ++k;
            }
            token.end = end;
            break;
        }
        default: {
            token.kind = ContentTokenKind::Regular;
            std::size_t end = i;
            while (end < data.size() && !is_pdf_delimiter(static_cast<unsigned char>(data[end]))) ++end;
            token.text = data.substr(i, end - i);
            token.end = end;
            break;
        }
    }
    return token;
}

// Both abbreviated and full filter names count; LZW in either form is not in the list.
bool is_pdfa2_inline_filter(std::string_view name) {
    return is_one_of(name, {"AHx", "A85", "Fl", "RL", "CCF", "DCT", "ASCIIHexDecode", "ASCII85Decode", "FlateDecode",
                            "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"});
}

bool is_standard_rendering_intent(std::string_view name) {
    return is_one_of(name, {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"});
}

namespace {

// The key whose value the next token of an inline image dictionary gives.
enum class PendingKey { None, ColorSpace, Filter, Interpolate, Intent };

// The end of the data of an inline image whose ID token ends at `from`:
// after the first EI surrounded by white space or delimiters (or ending the
// data), or, when there is none (`found` false), the end of the data.
std::size_t inline_image_end(std::string_view data, std::size_t from, bool& found) {
    std::size_t search = from;
    found = false;
    while (true) {
        std::size_t at = data.find("EI", search);
        if (at == std::string_view::npos) return data.size();
        // The byte before EI must lie after the ID token and be a delimiter. Example: with from 2
        // in "ID xEI xx EI", the first EI follows x and is passed over, and the second returns 12.
        bool before = at > from && is_pdf_delimiter(static_cast<unsigned char>(data[at - 1]));
        // EI as the last two bytes of the data counts as followed by a delimiter.
        bool after = at + 2 >= data.size() || is_pdf_delimiter(static_cast<unsigned char>(data[at + 2]));
        if (before && after) {
            found = true;
            return at + 2;
        }
        // Searching again from the next byte moves past an EI that does not qualify, such as one
        // inside the image data.
        search = at + 1;
    }
}

// An LZW filter is flagged on its own and, being outside the PDF/A-2 list, is also counted as
// disallowed.
void test_filter(std::string_view name, InlineImage& image) {
    if (name == "LZW" || name == "LZWDecode") image.lzw_filter = true;
    if (!is_pdfa2_inline_filter(name)) image.disallowed_filter = true;
}

}  // namespace

// Only a BI outside any array starts an image. Its dictionary is read up to ID with one pending
// key at a time, and the image data then run to a qualifying EI. The output copies the input up to
// the end of the token before BI, writes " BI " in place of BI through EI, and resumes after EI.
// content and cuts are therefore filled only when changed is true.
InlineImageTokenization tokenize_inline_images(std::string_view data) {
    InlineImageTokenization result;
    // Without the bytes BI anywhere there is no inline image to find.
    if (data.find("BI") == std::string_view::npos) return result;
    std::size_t copied_up_to = 0;
    std::size_t position = 0;
    std::size_t array_depth = 0;
    while (auto token = next_content_token(data, position)) {
        // search_start is the end of the token before BI. Copying stops there, so the white space
        // before BI is replaced along with the image.
        const std::size_t search_start = position;
        position = token->end;
        if (token->kind == ContentTokenKind::ArrayStart) {
            ++array_depth;
            continue;
        }
        if (token->kind == ContentTokenKind::ArrayEnd) {
            // An unmatched ] leaves the depth at 0, since an unsigned count cannot go below it.
            if (array_depth > 0) --array_depth;
            continue;
        }
        if (token->kind != ContentTokenKind::Regular || token->text != "BI" || array_depth != 0) continue;

        // The image dictionary, up to ID.
        InlineImage image;
        PendingKey pending = PendingKey::None;
        std::size_t filter_depth = 0;  // inside a filter array
        std::optional<std::size_t> data_start;
        std::size_t cursor = position;
        // Each key sets pending, and the next token is taken as its value whatever it is. A value
        // of an unexpected kind is dropped but still ends the pending key.
        while (auto entry = next_content_token(data, cursor)) {
            cursor = entry->end;
            if (entry->kind == ContentTokenKind::Regular && entry->text == "ID") {
                data_start = entry->end;
                break;
            }
            // Inside a filter array every name is a filter and nested brackets only change the
            // depth. Other tokens are ignored until the outer ] brings the depth back to 0.
            if (filter_depth > 0) {
                if (entry->kind == ContentTokenKind::ArrayStart) ++filter_depth;
                if (entry->kind == ContentTokenKind::ArrayEnd) --filter_depth;
                if (entry->kind == ContentTokenKind::Name) test_filter(entry->name, image);
                continue;
            }
            if (pending == PendingKey::None) {
                if (entry->kind != ContentTokenKind::Name) continue;
                const std::string& key = entry->name;
                if (key == "CS" || key == "ColorSpace") {
                    pending = PendingKey::ColorSpace;
                } else if (key == "F" || key == "Filter") {
                    pending = PendingKey::Filter;
                } else if (key == "I" || key == "Interpolate") {
                    pending = PendingKey::Interpolate;
                } else if (key == "Intent") {
                    pending = PendingKey::Intent;
                }
                continue;
            }
            switch (pending) {
                case PendingKey::ColorSpace:
                    if (entry->kind == ContentTokenKind::Name) image.color_space = std::move(entry->name);
                    break;
                case PendingKey::Intent:
                    if (entry->kind == ContentTokenKind::Name) image.intent = std::move(entry->name);
                    break;
                case PendingKey::Filter:
                    if (entry->kind == ContentTokenKind::Name) test_filter(entry->name, image);
                    // A filter array is entered here. pending is reset below, so the array's
                    // tokens are handled by the depth branch above.
                    if (entry->kind == ContentTokenKind::ArrayStart) filter_depth = 1;
                    break;
                case PendingKey::Interpolate:
                    // Only the token true sets interpolate; false or anything else leaves it as it
                    // was.
                    if (entry->kind == ContentTokenKind::Regular && entry->text == "true") image.interpolate = true;
                    break;
                case PendingKey::None: break;
            }
            pending = PendingKey::None;
        }
        if (!data_start) {
            // No ID: the image is dropped, its bytes stay.
            result.open_image = token->start;
            // Scanning stops here and no later BI is looked for. If earlier images were cut, the
            // rest from copied_up_to, this BI included, is appended below.
            break;
        }

        result.images.push_back(std::move(image));
        result.content.append(data.substr(copied_up_to, search_start - copied_up_to));
        CutInlineImage cut;
        cut.start = token->start;
        // cut_at is where the four bytes " BI " begin in the output, which input_position relies
        // on.
        cut.cut_at = result.content.size();
        result.content.append(" BI ");
        result.changed = true;
        bool closed = false;
        position = inline_image_end(data, *data_start, closed);
        // An image without a qualifying EI still cuts to the end of the data, and the open image
        // is reported by its BI offset.
        if (!closed) result.open_image = token->start;
        cut.end = position;
        result.cuts.push_back(cut);
        copied_up_to = position;
    }
    if (result.changed) result.content.append(data.substr(copied_up_to));
    return result;
}

namespace {

// One pass over the strings and brackets of content: the facts of the string
// scan and whether everything closes. With `stop_when_unbalanced` the pass
// ends at the first thing that cannot close; its facts then count for
// nothing.
struct SyntaxWalk {
    ContentSyntaxFacts facts;
    bool balanced = false;
};

// The bytes at which the walk below does anything: every other byte is
// passed over in a tight loop.
struct SyntaxBytes {
    bool special[256] = {};
    constexpr SyntaxBytes() {
        for (unsigned char c : {'%', '(', '<', '>', '[', ']'}) special[c] = true;
    }
};
constexpr SyntaxBytes kSyntaxBytes;

// Walks bytes rather than tokens. Literal strings are measured and skipped whole, and hex strings
// are checked for digits. << >> and [ ] are counted, a lone > is passed over, and every other
// byte, ) { } included, is skipped by the default run. Without stop_when_unbalanced, an unclosed
// string or stray closer only clears balanced and the walk goes on, so the facts cover the whole
// data.
SyntaxWalk walk_content_syntax(std::string_view data, bool stop_when_unbalanced) {
    SyntaxWalk walk;
    ContentSyntaxFacts& facts = walk.facts;
    bool balanced = true;
    std::size_t dictionaries = 0;
    std::size_t arrays = 0;
    std::size_t i = 0;
    const std::size_t n = data.size();
    // Records the imbalance and tells the caller whether to return at once.
    const auto unbalanced = [&] {
        balanced = false;
        return stop_when_unbalanced;
    };
    while (i < n) {
        switch (data[i]) {
            case '%':
                while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
                break;
            case '(': {
                bool closed = false;
                const std::size_t end = literal_string_end(data, i, closed);
                if (closed) {
                    // Source bytes between the outer parentheses, as written.
                    const std::size_t count = end - i - 2;
                    // A string over 65535 bytes counts only as very long; one of 32768 to 65535
                    // bytes counts as long.
                    if (count > pdfa_limits::kStringMaxPdfa1) {
                        ++facts.very_long_literal_strings;
                    } else if (count > pdfa_limits::kStringMaxPdfa2) {
                        ++facts.long_literal_strings;
                    }
                } else if (unbalanced()) {
                    return walk;
                }
                // For an unclosed string, end is the data size, so the walk finishes here.
                i = end;
                break;
            }
            case '<': {
                if (i + 1 < n && data[i + 1] == '<') {
                    ++dictionaries;
                    i += 2;
                    break;
                }
                std::size_t digits = 0;
                std::size_t k = i + 1;
                for (; k < n && data[k] != '>'; ++k) {
                    auto b = static_cast<unsigned char>(data[k]);
                    // Every byte not skipped as white space counts toward the digit total, valid
                    // or not, so <A B C> has three digits and is odd.
                    if (pdf::is_pdf_whitespace_other_than_nul(b)) continue;
                    ++digits;
                    if (hex_digit_value(b) < 0) facts.invalid_hex_string_character = true;
                }
                // An unclosed hex string leaves k at the data end. When the walk goes on, its
                // digits are still checked for parity.
                if (k >= n && unbalanced()) return walk;
                if (digits % 2 != 0) facts.odd_hex_string = true;
                i = k < n ? k + 1 : n;
                break;
            }
            case '>':
                if (i + 1 < n && data[i + 1] == '>') {
                    // A >> with no open dictionary is unbalanced; a lone > is just passed over.
                    if (dictionaries == 0) {
                        if (unbalanced()) return walk;
                    } else {
                        --dictionaries;
                    }
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case '[':
                ++arrays;
                ++i;
                break;
            case ']':
                if (arrays == 0) {
                    if (unbalanced()) return walk;
                } else {
                    --arrays;
                }
                ++i;
                break;
            default:
                // Runs to the next byte the table marks, since no other byte changes the walk.
                ++i;
                while (i < n && !kSyntaxBytes.special[static_cast<unsigned char>(data[i])]) ++i;
                break;
        }
    }
    // An << or [ still open at the end also makes the data unbalanced.
    walk.balanced = balanced && dictionaries == 0 && arrays == 0;
    return walk;
}

}  // namespace

bool content_syntax_is_balanced(std::string_view data) { return walk_content_syntax(data, true).balanced; }

ContentSyntaxFacts scan_content_syntax(std::string_view data) { return walk_content_syntax(data, false).facts; }

// Facts are returned only when the whole data balance. A walk that stopped early has partial
// facts, so they are withheld.
std::optional<ContentSyntaxFacts> scan_balanced_content_syntax(std::string_view data) {
    SyntaxWalk walk = walk_content_syntax(data, true);
    if (!walk.balanced) return std::nullopt;
    return walk.facts;
}

void record_content_syntax_facts(const ContentSyntaxFacts& facts, std::optional<PdfObjectId> content_id,
                                 const Location& location, ContentExecutor& executor) {
    // The messages spell out 65535 and 32767, so any change to the limits fails to build until the
    // messages match.
    static_assert(pdfa_limits::kStringMaxPdfa1 == 65535 && pdfa_limits::kStringMaxPdfa2 == 32767,
                  "the messages name the string limits");
    ContentExecutionSummary& summary = executor.summary();
    // One finding per string. A very long string fails both levels, so 1 very long and 2 long
    // strings add 1 PDF/A-1 and 3 PDF/A-2 findings.
    for (std::size_t k = 0; k < facts.very_long_literal_strings; ++k) {
        executor.add_finding_at(summary.string_length_pdfa1_failures, location,
                                " contains a literal string longer than 65535 bytes", content_id);
    }
    for (std::size_t k = 0; k < facts.very_long_literal_strings + facts.long_literal_strings; ++k) {
        executor.add_finding_at(summary.string_length_pdfa2_failures, location,
                                " contains a literal string longer than 32767 bytes", content_id);
    }
    // The hex facts only ever set the summary flags, never clear them.
    if (facts.odd_hex_string) summary.odd_hex_string = true;
    if (facts.invalid_hex_string_character) summary.invalid_hex_string_character = true;
}

// Maps an offset in the rewritten content back to the input. upper_bound finds the first cut
// beginning after position, so the one before it is the last cut at or before it. Cuts are
// appended in output order, which keeps them sorted. Example: q BI /W 1 ID xx EI Q becomes "q BI
// Q" with cut_at 1, start 2 and end 18. The Q at output 6 then maps to 18 + (6 - 1 - 4) = 19.
std::size_t InlineImageTokenization::input_position(std::size_t position) const {
    // The last image cut out at or before the position.
    auto after = std::upper_bound(cuts.begin(), cuts.end(), position,
                                  [](std::size_t at, const CutInlineImage& cut) { return at < cut.cut_at; });
    if (after == cuts.begin()) return position;
    const CutInlineImage& cut = *(after - 1);
    // The four bytes of " BI " all map to the BI in the input.
    if (position < cut.cut_at + 4) return cut.start;
    return cut.end + (position - cut.cut_at - 4);
}

// Cuts inside arrays or dictionaries always count, and an unmatched ] or >> counts only when
// nothing was open at the fault. Every other kind does not count.
bool ContentFault::at_stream_boundary() const {
    switch (kind) {
        case Kind::CutInArray:
        case Kind::CutInDictionary: return true;
        case Kind::UnmatchedArrayEnd:
        case Kind::UnmatchedDictionaryEnd: return nothing_open;
        default: return false;
    }
}

// Unreadable falls through to the general text below.
std::string ContentFault::reason() const {
    switch (kind) {
        case Kind::CutInString: return fmt::format("its content is cut inside a string begun at byte {}", position);
        case Kind::CutInHexString:
            return fmt::format("its content is cut inside a hexadecimal string begun at byte {}", position);
        case Kind::CutInInlineImage:
            return fmt::format("its content is cut inside an inline image begun at byte {}", position);
        case Kind::CutInArray: return fmt::format("its content is cut inside an array begun at byte {}", position);
        case Kind::CutInDictionary:
            return fmt::format("its content is cut inside a dictionary begun at byte {}", position);
        case Kind::UnmatchedArrayEnd:
            return fmt::format("its content has a ] with no array to close at byte {}", position);
        case Kind::UnmatchedDictionaryEnd:
            return fmt::format("its content has a >> with no dictionary to close at byte {}", position);
        case Kind::StrayDelimiter: return fmt::format("its content has a stray {} at byte {}", delimiter, position);
        case Kind::OperatorInContainer:
            return fmt::format("its content has a token that is not a value inside {} at byte {}",
                               in_dictionary ? "a dictionary" : "an array", position);
        case Kind::KeyNotName:
            return fmt::format("its content has a dictionary key that is not a name at byte {}", position);
        case Kind::KeyWithoutValue:
            return fmt::format("its content has a dictionary key without a value at byte {}", position);
        case Kind::NestedTooDeep:
            return fmt::format("its content nests arrays and dictionaries more than {} deep at byte {}",
                               pdf::kMaxContentNesting, position);
        case Kind::Unreadable: break;
    }
    return "its content cannot be read as operations";
}

// Reads containers and dictionary keys, starting from open, the containers left open by earlier
// data. It stops at the first fault, whose position is mapped to the input through images. On
// success reading.open holds what is still open at the end, so later data can continue from it; on
// a fault it is left empty.
ContentReading read_content_structure(std::string_view data, const InlineImageTokenization& images,
                                      std::vector<OpenContainer> open, PdfObjectId stream) {
    // The decisions of the operation parser's check of a whole stream, made
    // in the same order, with the place of the first refusal.
    ContentReading reading;
    const std::size_t n = data.size();
    std::size_t i = 0;
    // Captures the open stack as it is at the fault: whether anything was open and whether the
    // innermost container is a dictionary. at_stream_boundary and reason read these.
    const auto fail = [&](ContentFault::Kind kind, std::size_t at) {
        ContentFault fault;
        fault.kind = kind;
        fault.position = images.input_position(at);
        if (kind == ContentFault::Kind::StrayDelimiter) fault.delimiter = data[at];
        fault.nothing_open = open.empty();
        fault.in_dictionary = !open.empty() && open.back().dictionary;
        reading.fault = fault;
        return reading;
    };
    while (true) {
        i = skip_whitespace_and_comments(data, i);
        if (i >= n) break;
        const std::size_t start = i;
        const auto first = static_cast<unsigned char>(data[i]);
        bool name = false;
        if (!is_pdf_delimiter(first)) {
            while (i < n && !is_pdf_delimiter(static_cast<unsigned char>(data[i]))) ++i;
            // Outside containers a run of regular bytes is an operand or an
            // operator.
            if (open.empty()) continue;
            const std::string_view text = data.substr(start, i - start);
            // Inside a container only numbers, true, false and null are accepted. A number must
            // start like one and classify as valid, so 1.5 passes and Tj fails.
            const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
            const bool number = numeric && pdf::classify_number(text).kind != pdf::TokenKind::Invalid;
            if (!number && text != "true" && text != "false" && text != "null")
                return fail(ContentFault::Kind::OperatorInContainer, start);
        } else if (first == '<' && (i + 1 >= n || data[i + 1] != '<')) {
            const std::size_t close = data.find('>', i + 1);
            if (close == std::string_view::npos) return fail(ContentFault::Kind::CutInHexString, start);
            i = close + 1;
        } else {
            switch (first) {
                case '(': {
                    bool closed = false;
                    const std::size_t end = literal_string_end(data, i, closed);
                    if (!closed) return fail(ContentFault::Kind::CutInString, start);
                    i = end;
                    break;
                }
                case '/':
                    ++i;
                    while (i < n && !is_pdf_delimiter(static_cast<unsigned char>(data[i]))) ++i;
                    name = true;
                    break;
                case '[':
                // A new container is checked first for depth, then for standing where a dictionary
                // expects a key. It is pushed and skips the key/value step, which it takes when
                // its ] or >> closes it.
                case '<': {  // <<
                    if (open.size() >= pdf::kMaxContentNesting) return fail(ContentFault::Kind::NestedTooDeep, start);
                    if (!open.empty() && open.back().dictionary && !open.back().has_key)
                        return fail(ContentFault::Kind::KeyNotName, start);  // a container as a key
                    OpenContainer opened;
                    opened.dictionary = first == '<';
                    opened.position = images.input_position(start);
                    opened.stream = stream;
                    open.push_back(opened);
                    i += first == '<' ? 2 : 1;
                    continue;
                }
                case ']':
                    // A ] while a dictionary is innermost is unmatched too, even with an array
                    // open further out.
                    if (open.empty() || open.back().dictionary)
                        return fail(ContentFault::Kind::UnmatchedArrayEnd, start);
                    open.pop_back();
                    ++i;
                    break;
                case '>':
                    if (i + 1 >= n || data[i + 1] != '>') return fail(ContentFault::Kind::StrayDelimiter, start);
                    if (open.empty() || !open.back().dictionary)
                        return fail(ContentFault::Kind::UnmatchedDictionaryEnd, start);
                    // A >> right after a key fails: << /A 1 /B >> fails at the >>.
                    if (open.back().has_key) return fail(ContentFault::Kind::KeyWithoutValue, start);
                    open.pop_back();
                    i += 2;
                    break;
                default:  // ) { }
                    return fail(ContentFault::Kind::StrayDelimiter, start);
            }
        }
        // The value just read goes to the innermost container.
        if (open.empty() || !open.back().dictionary) continue;
        OpenContainer& top = open.back();
        if (!top.has_key) {
            // Dictionary entries alternate key and value, and a key must be a name. In << /A 1 >>,
            // /A sets has_key and 1 clears it; << 1 /A >> fails at 1.
            if (!name) return fail(ContentFault::Kind::KeyNotName, start);
            top.has_key = true;
        } else {
            top.has_key = false;
        }
    }
    reading.open = std::move(open);
    return reading;
}

PdfError content_nesting_exceeded() {
    return PdfError::work_budget_exceeded("the nesting of arrays and dictionaries in content", pdf::kMaxContentNesting,
                                          "levels");
}

// An inline image left open is reported first, even for content that parses. Otherwise parsable
// content has no damage. Unparsable content is read from an empty stack with a null stream id. Its
// fault is returned, or else an open container, or else a default ContentFault, so unparsable
// content always yields a fault.
std::optional<ContentFault> content_damage(std::string_view content, const InlineImageTokenization& images,
                                           bool parsable) {
    if (images.open_image) {
        ContentFault fault;
        fault.kind = ContentFault::Kind::CutInInlineImage;
        fault.position = *images.open_image;
        return fault;
    }
    if (parsable) return std::nullopt;
    ContentReading reading = read_content_structure(content, images, {}, PdfObjectId{});
    if (reading.fault) return reading.fault;
    ContentFault fault;
    if (!reading.open.empty()) {
        // The outermost container the data end inside.
        const OpenContainer& outermost = reading.open.front();
        fault.kind = outermost.dictionary ? ContentFault::Kind::CutInDictionary : ContentFault::Kind::CutInArray;
        fault.position = outermost.position;
    }
    return fault;
}

// Replaces each regular token d0 or d1 with n and copies everything else as it is. Names such as
// /d0 and strings holding d0 are other tokens and stay. Example: 0 0 d0 becomes 0 0 n. Returns
// none when nothing is replaced; the quick search skips tokenizing when neither d0 nor d1 appears.
std::optional<std::string> normalize_digit_suffixed_operators(std::string_view data) {
    std::optional<std::string> rewritten;
    if (data.find("d0") == std::string_view::npos && data.find("d1") == std::string_view::npos) return rewritten;
    std::size_t copied_up_to = 0;
    std::size_t position = 0;
    while (auto token = next_content_token(data, position)) {
        position = token->end;
        if (token->kind != ContentTokenKind::Regular || token->text.size() != 2 || token->text[0] != 'd' ||
            (token->text[1] != '0' && token->text[1] != '1'))
            continue;
        if (!rewritten) rewritten.emplace();
        rewritten->append(data.substr(copied_up_to, token->start - copied_up_to));
        rewritten->push_back('n');
        copied_up_to = token->end;
    }
    if (rewritten) rewritten->append(data.substr(copied_up_to));
    return rewritten;
}

// Writes the value in fixed notation, so large values come out as plain digits with no exponent.
// NaN and the infinities are spelled out first.
std::string format_content_real(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// Checks an operand and, through arrays and dictionaries, every value inside it against the PDF/A
// limits, adding one finding per value that breaks one. Elements are pushed in reverse so they are
// popped, and reported, in written order. Dictionary keys and other kinds, such as names, are not
// checked.
void collect_content_object_limit_findings(const pdf::Object& operand, std::optional<PdfObjectId> content_id,
                                           const Location& location, ContentExecutor& executor) {
    ContentExecutionSummary& summary = executor.summary();
    // Containers are walked with an explicit stack, elements in order.
    std::vector<const pdf::Object*> pending{&operand};
    while (!pending.empty()) {
        const pdf::Object* object = pending.back();
        pending.pop_back();
        switch (object->kind()) {
            case pdf::ObjectKind::Integer: {
                std::int64_t value = *object->as_integer();
                if (value < pdfa_limits::kIntegerMin || value > pdfa_limits::kIntegerMax) {
                    executor.add_finding_at(summary.operand_integer_range_failures, location,
                                            fmt::format(" contains integer value {} outside the PDF/A range", value),
                                            content_id);
                }
                break;
            }
            case pdf::ObjectKind::Real: {
                float value = *object->as_real();
                // NaN and the infinities fail, as well as values beyond the PDF/A-1 real limit.
                if (!std::isfinite(value) || std::fabs(value) > pdfa_limits::kRealMaxPdfa1) {
                    executor.add_finding_at(summary.operand_real_range_failures, location,
                                            fmt::format(" contains real value {} outside the PDF/A-1 range",
                                                        format_content_real(value)),
                                            content_id);
                }
                break;
            }
            case pdf::ObjectKind::String: {
                // Here the string object's bytes are measured, not the source bytes counted by the
                // syntax walk. Over 65535 bytes gives both findings; 32768 to 65535 gives only the
                // PDF/A-2 one.
                std::size_t length = object->as_string()->bytes.size();
                if (length > pdfa_limits::kStringMaxPdfa2) {
                    const std::string rest = fmt::format(" contains a string of {} bytes", length);
                    if (length > pdfa_limits::kStringMaxPdfa1)
                        executor.add_finding_at(summary.string_length_pdfa1_failures, location, rest, content_id);
                    executor.add_finding_at(summary.string_length_pdfa2_failures, location, rest, content_id);
                }
                break;
            }
            case pdf::ObjectKind::Array: {
                const pdf::Array& items = *object->as_array();
                for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
                break;
            }
            case pdf::ObjectKind::Dictionary: {
                const auto& entries = object->as_dictionary()->entries();
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(&it->second);
                break;
            }
            default: break;
        }
    }
}

}  // namespace vornel::content_support
