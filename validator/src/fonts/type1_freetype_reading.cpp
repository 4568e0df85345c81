#include "fonts/type1_freetype_reading.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "fonts/type1_program.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/byte_classes.hpp"

namespace vornel::font_embedding {

namespace {

constexpr std::uint16_t kEexecKey = 55665;

using pdf::hex_digit_value;
using pdf::is_hex_digit;

// ---------------------------------------------------------------------------
// The section FreeType's Type 1 driver decrypts, which need not be ours: our
// readers decrypt after the first "eexec" of the text, while FreeType takes
// the first "eexec" that its tokenizer meets as a token, passing over those
// in comments, strings and procedures, and in a PFB program decrypts the
// binary segments whatever the text says.

// FreeType's whitespace (NUL among it) and its other delimiters, by byte: a
// table, as the tokenizer asks of every byte of texts of up to 32 MiB.
constexpr std::uint8_t kPsSpace = 1;
constexpr std::uint8_t kPsDelimiter = 2;
constexpr std::array<std::uint8_t, 256> kPsByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (const char c : std::string_view(" \t\n\f\r\0", 6)) classes[static_cast<unsigned char>(c)] = kPsSpace;
    for (const char c : std::string_view("/()<>[]{}%")) classes[static_cast<unsigned char>(c)] = kPsDelimiter;
    return classes;
}();
bool is_ps_space(char c) { return kPsByteClasses[static_cast<unsigned char>(c)] == kPsSpace; }
bool is_ps_delimiter(char c) { return kPsByteClasses[static_cast<unsigned char>(c)] != 0; }

// FreeType's tokenizer of Type 1 text, one token at a time, with its quirks:
// a comment runs to the end of its line; strings nest and take escapes; a
// procedure is one token, and the byte after a string or comment in it is
// passed over unread; a closing delimiter out of place is an error.
class FreeTypeTokens {
public:
    explicit FreeTypeTokens(std::string_view text) : text_(text) {}

    std::size_t at() const { return at_; }
    void seek(std::size_t at) { at_ = std::min(at, size()); }

    void skip_spaces() { at_ = spaces_end(at_); }

    // From a "(" or a "{" at `cur` to after its closing byte; false when it
    // does not close.
    bool literal_string_end(std::size_t& cur) const { return skip_literal_string(cur); }
    bool procedure_end(std::size_t& cur) const { return skip_procedure(cur); }

    // Passes over the token at the cursor; false at an error of the
    // tokenizer, after which FreeType reads no further.
    bool skip_token() {
        const std::size_t entry = at_;
        std::size_t cur = spaces_end(at_);
        bool ok = true;
        if (cur < size()) {
            const char c = text_[cur];
            if (c == '[' || c == ']') {
                ++cur;
            } else if (c == '{') {
                ok = skip_procedure(cur);
            } else if (c == '(') {
                ok = skip_literal_string(cur);
            } else if (c == '<') {
                if (cur + 1 < size() && text_[cur + 1] == '<') cur += 2;
                else ok = skip_hex_string(cur);
            } else if (c == '>') {
                ++cur;
                if (cur >= size() || text_[cur] != '>') ok = false;
                else ++cur;
            } else {
                if (c == '/') ++cur;
                while (cur < size() && !is_ps_delimiter(text_[cur])) ++cur;
            }
        }
        if (cur < size() && cur == entry) ok = false;
        at_ = std::min(cur, size());
        return ok;
    }

private:
    std::size_t size() const { return text_.size(); }

    std::size_t comment_end(std::size_t cur) const {
        while (cur < size() && text_[cur] != '\r' && text_[cur] != '\n') ++cur;
        return cur;
    }

    std::size_t spaces_end(std::size_t cur) const {
        for (; cur < size(); ++cur) {
            if (is_ps_space(text_[cur])) continue;
            if (text_[cur] != '%') break;
            cur = comment_end(cur);
            if (cur >= size()) break;
        }
        return cur;
    }

    // From a "(" to after its closing ")".
    bool skip_literal_string(std::size_t& cur) const {
        int depth = 0;
        while (cur < size()) {
            const char c = text_[cur++];
            if (c == '\\') {
                if (cur == size()) break;
                const char escaped = text_[cur];
                if (escaped == 'n' || escaped == 'r' || escaped == 't' || escaped == 'b' || escaped == 'f' ||
                    escaped == '\\' || escaped == '(' || escaped == ')') {
                    ++cur;
                } else {
                    for (int i = 0; i < 3 && cur < size() && text_[cur] >= '0' && text_[cur] <= '7'; ++i) ++cur;
                }
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    // From a "<" to after its closing ">".
    bool skip_hex_string(std::size_t& cur) const {
        while (++cur < size()) {
            cur = spaces_end(cur);
            if (cur >= size() || !is_hex_digit(static_cast<unsigned char>(text_[cur]))) break;
        }
        if (cur < size() && text_[cur] != '>') return false;
        ++cur;
        return true;
    }

    // From a "{" to after its closing "}".
    bool skip_procedure(std::size_t& cur) const {
        int depth = 0;
        bool ok = true;
        for (; cur < size() && ok; ++cur) {
            const char c = text_[cur];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) {
                    ++cur;
                    return true;
                }
            } else if (c == '(') {
                ok = skip_literal_string(cur);
            } else if (c == '<') {
                ok = skip_hex_string(cur);
            } else if (c == '%') {
                cur = comment_end(cur);
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Where FreeType finds the eexec keyword of a PFA program: it looks for the
// next "eexec" with at least nine bytes after its "e" (a candidate), then
// tokenizes the text from its start up to ten bytes past the candidate; the
// first token that begins "eexec" within five bytes of the candidate's end
// is the keyword, else the search goes on ten bytes past the candidate.
// One tokenization of the whole text gives the first token beginning
// "eexec", the only one any candidate can find (a token before it and an
// error of the tokenizer stand between the start and every later token).
// `first` is where the first "eexec" of the text lies.
std::optional<std::size_t> freetype_eexec_keyword(std::string_view text, std::size_t first) {
    constexpr std::string_view kKeyword = "eexec";
    std::optional<std::size_t> first_token;
    FreeTypeTokens tokens(text);
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, kKeyword.size()) == kKeyword) {
            first_token = at;
            break;
        }
        if (!tokens.skip_token()) break;
        tokens.skip_spaces();
        at = tokens.at();
    }
    if (!first_token) return std::nullopt;
    for (std::size_t candidate = first; candidate != std::string_view::npos;
         candidate = text.find(kKeyword, candidate + 10)) {
        if (text.size() - candidate <= 9) return std::nullopt;
        if (*first_token < candidate + 5) return first_token;
    }
    return std::nullopt;
}

// The section of a PFB program: its binary segments that follow the first
// segment, which is text. They lie together in the payload after that text.
std::optional<Type1FreeTypeSection> freetype_pfb_section(std::string_view program) {
    const auto segment = [&](std::size_t at) -> std::optional<std::pair<char, std::uint64_t>> {
        if (program.size() - at < 6 || static_cast<unsigned char>(program[at]) != 0x80) return std::nullopt;
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length |= std::uint64_t{static_cast<unsigned char>(program[at + 2 + i])} << (8 * i);
        if (length > program.size() - at - 6) return std::nullopt;
        return std::pair{program[at + 1], length};
    };
    const auto text = segment(0);
    if (!text || text->first != 0x01) return std::nullopt;
    Type1FreeTypeSection section;
    section.start = static_cast<std::size_t>(text->second);
    std::size_t at = 6 + section.start;
    for (auto binary = segment(at); binary && binary->first == 0x02; binary = segment(at)) {
        section.size += static_cast<std::size_t>(binary->second);
        at += 6 + static_cast<std::size_t>(binary->second);
    }
    if (section.size == 0) return std::nullopt;
    return section;
}

// The section of a PFA program: after the keyword's token and the spaces,
// tabs and line feeds that follow it (carriage returns too, unless the text
// after the keyword has a line feed before its first carriage return), to
// the end; hexadecimal when its first four bytes are hexadecimal digits.
std::optional<Type1FreeTypeSection> freetype_pfa_section(std::string_view payload, std::size_t first) {
    if (first == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> keyword = freetype_eexec_keyword(payload, first);
    if (!keyword) return std::nullopt;
    FreeTypeTokens tokens(payload.substr(*keyword));
    tokens.skip_token();
    std::size_t at = *keyword + tokens.at();
    const std::size_t line_feed = payload.find('\n', at);
    const std::size_t carriage_return = payload.find('\r', at);
    const bool skip_carriage_returns = line_feed == std::string_view::npos ||
                                       carriage_return == std::string_view::npos || line_feed > carriage_return;
    while (at < payload.size() && (payload[at] == ' ' || payload[at] == '\t' || payload[at] == '\n' ||
                                   (skip_carriage_returns && payload[at] == '\r')))
        ++at;
    if (at >= payload.size()) return std::nullopt;
    Type1FreeTypeSection section{at, payload.size() - at, false};
    section.hexadecimal = payload.size() - at > 3 && std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                                                 payload.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                                 [](char c) {
                                                                     return is_hex_digit(static_cast<unsigned char>(c));
                                                                 });
    return section;
}

// ---------------------------------------------------------------------------
// FreeType's reading of a program's dictionaries (parse_dict of its Type 1
// driver, over the clear text and then the decrypted section), followed as
// far as the propagation of a custom encoding needs: which /Encoding it ends
// up with and the elements it sets, and the glyph names of /CharStrings in
// the order it keeps them. Where the open makes each element's glyph (the
// first glyph of the element's name), it compares the element's name with
// every glyph name until one matches; an encoding of 256 names over a
// million glyphs is 256 million comparisons.

// The value of a byte as a digit of a PostScript number of any radix (0-9,
// then letters from 10 to 35), or -1.
int ps_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// FreeType's PS_Conv_Strtol: a sign, then digits of `base` up to the first
// other byte; 0x7FFFFFFF past its range. The cursor stays where there is no
// number to read.
std::int64_t ps_strtol(std::string_view text, std::size_t& cursor, std::int64_t base) {
    std::size_t p = cursor;
    if (p >= text.size() || base < 2 || base > 36) return 0;
    bool negative = false;
    if (text[p] == '-' || text[p] == '+') {
        negative = text[p] == '-';
        if (++p == text.size() || text[p] == '-' || text[p] == '+') return 0;
    }
    constexpr std::int64_t kMost = 0x7FFFFFFF;
    const std::int64_t most_before = kMost / base;
    const std::int64_t last_digit = kMost % base;
    std::int64_t value = 0;
    bool overflow = false;
    for (; p < text.size(); ++p) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (is_ps_space(text[p]) || c >= 0x80) break;
        const int digit = ps_digit_value(c);
        if (digit < 0 || digit >= base) break;
        if (value > most_before || (value == most_before && digit > last_digit)) overflow = true;
        else value = value * base + digit;
    }
    cursor = p;
    if (overflow) value = kMost;
    return negative ? -value : value;
}

// FreeType's PS_Conv_ToInt: a decimal number, or "radix#digits".
std::int64_t ps_to_int(std::string_view text, std::size_t& cursor) {
    std::size_t p = cursor;
    std::size_t start = p;
    std::int64_t value = ps_strtol(text, p, 10);
    if (p == start) return 0;
    if (p < text.size() && text[p] == '#') {
        start = ++p;
        value = ps_strtol(text, p, value);
        if (p == start) return 0;
    }
    cursor = p;
    return value;
}

// A plain decimal number token of a FontMatrix array: an optional sign,
// digits with at most one point, an optional exponent.
bool plain_number(std::string_view token) {
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    std::size_t digits = 0;
    bool point = false;
    for (; at < token.size(); ++at) {
        if (is_ascii_digit(token[at])) ++digits;
        else if (token[at] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
        const std::size_t exponent = at;
        while (at < token.size() && is_ascii_digit(token[at])) ++at;
        if (at == exponent) return false;
    }
    return at == token.size();
}

enum class FreeTypeEncodingType { None, Standard, Expert, IsoLatin1, Array };

constexpr std::string_view kNotdef = ".notdef";

// The keywords FreeType's Type 1 driver acts on, with the dictionary each
// belongs to (t1tokens.h and the driver's callbacks).
// A Field is loaded from one token (ps_parser_load_field), which fails the
// open where none reads; a FieldTable from an array of numbers
// (ps_parser_load_field_table), which passes over a token that does not
// read as an array, whatever it is.
enum class KeywordKind { Field, FieldTable, DesignVector, FontMatrix, Encoding, Subrs, CharStrings, Private, Blend };
constexpr unsigned kFontDict = 1;
constexpr unsigned kPrivateDict = 2;
struct Keyword {
    std::string_view name;
    unsigned dictionaries;
    KeywordKind kind;
};
constexpr Keyword kKeywords[] = {
    {"version", kFontDict, KeywordKind::Field},
    {"Notice", kFontDict, KeywordKind::Field},
    {"FullName", kFontDict, KeywordKind::Field},
    {"FamilyName", kFontDict, KeywordKind::Field},
    {"Weight", kFontDict, KeywordKind::Field},
    {"ItalicAngle", kFontDict, KeywordKind::Field},
    {"isFixedPitch", kFontDict, KeywordKind::Field},
    {"UnderlinePosition", kFontDict, KeywordKind::Field},
    {"UnderlineThickness", kFontDict, KeywordKind::Field},
    {"FSType", kFontDict, KeywordKind::Field},
    {"UniqueID", kFontDict | kPrivateDict, KeywordKind::Field},
    {"lenIV", kPrivateDict, KeywordKind::Field},
    {"LanguageGroup", kPrivateDict, KeywordKind::Field},
    {"password", kPrivateDict, KeywordKind::Field},
    {"BlueScale", kPrivateDict, KeywordKind::Field},
    {"BlueShift", kPrivateDict, KeywordKind::Field},
    {"BlueFuzz", kPrivateDict, KeywordKind::Field},
    {"BlueValues", kPrivateDict, KeywordKind::FieldTable},
    {"OtherBlues", kPrivateDict, KeywordKind::FieldTable},
    {"FamilyBlues", kPrivateDict, KeywordKind::FieldTable},
    {"FamilyOtherBlues", kPrivateDict, KeywordKind::FieldTable},
    {"StdHW", kPrivateDict, KeywordKind::FieldTable},
    {"StdVW", kPrivateDict, KeywordKind::FieldTable},
    {"MinFeature", kPrivateDict, KeywordKind::FieldTable},
    {"StemSnapH", kPrivateDict, KeywordKind::FieldTable},
    {"StemSnapV", kPrivateDict, KeywordKind::FieldTable},
    {"ExpansionFactor", kPrivateDict, KeywordKind::Field},
    {"ForceBold", kPrivateDict, KeywordKind::Field},
    {"FontName", kFontDict, KeywordKind::Field},
    {"PaintType", kFontDict, KeywordKind::Field},
    {"FontType", kFontDict, KeywordKind::Field},
    {"StrokeWidth", kFontDict, KeywordKind::Field},
    {"FontBBox", kFontDict, KeywordKind::Field},
    {"NDV", kPrivateDict, KeywordKind::Field},
    {"CDV", kPrivateDict, KeywordKind::Field},
    {"DesignVector", kFontDict, KeywordKind::DesignVector},
    {"FontMatrix", kFontDict, KeywordKind::FontMatrix},
    {"Encoding", kFontDict, KeywordKind::Encoding},
    {"Subrs", kPrivateDict, KeywordKind::Subrs},
    {"CharStrings", kPrivateDict, KeywordKind::CharStrings},
    {"Private", kFontDict, KeywordKind::Private},
    {"BlendDesignPositions", kFontDict, KeywordKind::Blend},
    {"BlendDesignMap", kFontDict, KeywordKind::Blend},
    {"BlendAxisTypes", kFontDict, KeywordKind::Blend},
    {"WeightVector", kFontDict, KeywordKind::Blend},
    {"BuildCharArray", kPrivateDict, KeywordKind::Blend},
};

// The keyword of a name, looked up among the keywords sorted by name: the
// names of a dictionary may be millions.
const Keyword* find_keyword(std::string_view name) {
    static const std::array<Keyword, std::size(kKeywords)> sorted = [] {
        std::array<Keyword, std::size(kKeywords)> keywords{};
        std::copy(std::begin(kKeywords), std::end(kKeywords), keywords.begin());
        std::ranges::sort(keywords, {}, &Keyword::name);
        return keywords;
    }();
    const auto found = std::ranges::lower_bound(sorted, name, {}, &Keyword::name);
    return found != sorted.end() && found->name == name ? &*found : nullptr;
}

// What FreeType's reading of the dictionaries leaves for the propagation.
class FreeTypeDictionaries {
public:
    enum class Outcome {
        Read,        // followed to its end
        // FreeType's open fails before the propagation: the reading stops
        // only where FreeType's parse returns an error. Where FreeType may
        // fail beside (a field's value of the wrong type, a Subrs index past
        // its table, memory), the reading goes on as if it did not.
        Failed,
        NotFollowed  // the text holds what this reading does not follow
    };

    // Reads one dictionary, the clear text and then the decrypted section;
    // nothing more once the outcome is not Read.
    void read(std::string_view dictionary) {
        if (outcome_ != Outcome::Read) return;
        Reader reader{*this, dictionary, FreeTypeTokens(dictionary)};
        if (!reader.dictionary()) outcome_ = outcome_ == Outcome::Read ? Outcome::Failed : outcome_;
    }

    Outcome outcome() const { return outcome_; }

    // The elements of the encoding the propagation goes over: those of the
    // array FreeType ends with, when its encoding is an array; else none.
    std::vector<std::string_view> encoding() const {
        if (encoding_type_ != FreeTypeEncodingType::Array) return {};
        return encoding_;
    }

    // The glyph names as FreeType keeps them: /.notdef moved to glyph 0, or
    // added there (glyph 0 moving to the end) when the program has none.
    std::vector<std::string_view> glyph_names() && {
        std::vector<std::string_view> names = std::move(glyphs_);
        if (names.empty()) return names;
        if (notdef_) {
            if (names[0] != kNotdef) std::swap(names[0], names[*notdef_]);
        } else {
            names.push_back(names[0]);
            names[0] = kNotdef;
        }
        return names;
    }

private:
    struct Reader {
        FreeTypeDictionaries& state;
        std::string_view text;
        FreeTypeTokens tokens;

        std::size_t limit() const { return text.size(); }
        std::size_t cursor() const { return tokens.at(); }

        // IS_PS_TOKEN: `word` at `at`, followed by a delimiter, or by
        // exactly one byte before the end.
        bool token_at(std::size_t at, std::string_view word) const {
            if (text.size() - at < word.size() || text.substr(at, word.size()) != word) return false;
            const std::size_t after = at + word.size() + 1;
            return after == limit() || (after < limit() && is_ps_delimiter(text[at + word.size()]));
        }

        std::int64_t to_int() {
            tokens.skip_spaces();
            std::size_t at = cursor();
            const std::int64_t value = ps_to_int(text, at);
            tokens.seek(at);
            return value;
        }

        // read_binary_data: "size token " and the size's bytes; false at
        // an error.
        bool binary_data(std::uint64_t* size = nullptr) {
            tokens.skip_spaces();
            if (cursor() >= limit() || !is_ascii_digit(text[cursor()])) return false;
            const std::int64_t bytes = to_int();
            if (!tokens.skip_token()) return false;
            const std::size_t base = cursor() + 1;
            if (bytes < 0 || base > limit() || static_cast<std::uint64_t>(bytes) >= limit() - base) return false;
            tokens.seek(cursor() + static_cast<std::size_t>(bytes) + 1);
            if (size) *size = static_cast<std::uint64_t>(bytes);
            return true;
        }

        // ps_parser_to_token: one token, an array "[ ... ]" whole; false
        // when none reads.
        bool to_token() {
            tokens.skip_spaces();
            std::size_t at = cursor();
            if (at >= limit()) return false;
            if (text[at] == '(' || text[at] == '{') {
                const bool closed = text[at] == '(' ? tokens.literal_string_end(at) : tokens.procedure_end(at);
                tokens.seek(at);
                return closed;
            }
            if (text[at] != '[') return tokens.skip_token();
            int depth = 1;
            tokens.seek(at + 1);
            tokens.skip_spaces();
            at = cursor();
            while (at < limit()) {
                if (text[at] == '[') {
                    ++depth;
                } else if (text[at] == ']' && --depth <= 0) {
                    tokens.seek(at + 1);
                    return true;
                }
                tokens.seek(at);
                if (!tokens.skip_token()) {
                    // The cursor goes on over the spaces after the error.
                    tokens.skip_spaces();
                    return false;
                }
                tokens.skip_spaces();
                at = cursor();
            }
            return false;
        }

        // The dictionary loop of parse_dict; false where the open fails or
        // the reading is not followed.
        bool dictionary() {
            bool have_integer = false;
            std::size_t start_binary = 0;
            tokens.skip_spaces();
            while (cursor() < limit()) {
                const std::size_t cur = cursor();
                const char c = text[cur];
                if (token_at(cur, "eexec") || token_at(cur, "closefile")) break;
                if (token_at(cur, "FontDirectory")) {
                    if (state.private_) state.font_directory_after_private_ = true;
                    tokens.seek(cur + 13);
                } else if (is_ascii_digit(c)) {
                    start_binary = cur;
                    if (!tokens.skip_token()) return false;
                    have_integer = true;
                } else if (have_integer && cur + 6 < limit() &&
                           ((c == 'R' && text[cur + 1] == 'D') || (c == '-' && text[cur + 1] == '|'))) {
                    tokens.seek(start_binary);
                    if (!binary_data()) return false;
                    have_integer = false;
                } else if (c == '/' && cur + 2 < limit()) {
                    tokens.seek(cur + 1);
                    if (!tokens.skip_token()) return false;
                    const std::size_t length = cursor() - (cur + 1);
                    if (length > 0 && length < 22 && cursor() < limit() &&
                        !keyword(text.substr(cur + 1, length)))
                        return false;
                    have_integer = false;
                } else {
                    if (!tokens.skip_token()) return false;
                    have_integer = false;
                }
                tokens.skip_spaces();
            }
            return true;
        }

        bool keyword(std::string_view name) {
            const Keyword* found = find_keyword(name);
            if (found == nullptr) return true;
            const unsigned dictionary = state.private_ ? kPrivateDict : kFontDict;
            if ((dictionary & found->dictionaries) == 0) return true;
            if (state.font_directory_after_private_ && found->kind != KeywordKind::CharStrings) return true;
            switch (found->kind) {
            case KeywordKind::Field:
                if (name == "lenIV") {
                    tokens.skip_spaces();
                    std::size_t at = cursor();
                    state.len_iv_ = ps_to_int(text, at);
                }
                return to_token();
            case KeywordKind::FieldTable:
                // No array: the keyword is passed over from where the
                // token's reading stopped (Ignore).
                to_token();
                return true;
            case KeywordKind::DesignVector:
                return true;  // no blend: the keyword is passed over
            case KeywordKind::FontMatrix:
                return font_matrix();
            case KeywordKind::Encoding:
                return encoding();
            case KeywordKind::Subrs:
                return subrs();
            case KeywordKind::CharStrings:
                return charstrings();
            case KeywordKind::Private:
                state.private_ = true;
                return true;
            case KeywordKind::Blend:
                state.outcome_ = Outcome::NotFollowed;
                return false;
            }
            return true;
        }

        // t1_parse_font_matrix over "[a b c d e f]" or "{...}" of six plain
        // numbers, the fourth not zero; any other form is not followed.
        bool font_matrix() {
            tokens.skip_spaces();
            std::size_t at = cursor();
            if (at >= limit() || (text[at] != '[' && text[at] != '{')) {
                state.outcome_ = Outcome::NotFollowed;
                return false;
            }
            const char ender = text[at] == '[' ? ']' : '}';
            ++at;
            for (int value = 0; value < 6; ++value) {
                while (at < limit() && is_ps_space(text[at])) ++at;
                std::size_t end = at;
                while (end < limit() && !is_ps_delimiter(text[end])) ++end;
                const std::string_view number = text.substr(at, end - at);
                if (!plain_number(number) || (value == 3 && number.find_first_not_of("+-0.eE") == std::string_view::npos)) {
                    state.outcome_ = Outcome::NotFollowed;
                    return false;
                }
                at = end;
            }
            while (at < limit() && is_ps_space(text[at])) ++at;
            if (at >= limit() || text[at] != ender) {
                state.outcome_ = Outcome::NotFollowed;
                return false;
            }
            tokens.seek(at + 1);
            return true;
        }

        // parse_encoding.
        bool encoding() {
            tokens.skip_spaces();
            std::size_t cur = cursor();
            if (cur >= limit()) return false;
            if (!is_ascii_digit(text[cur]) && text[cur] != '[') {
                // The predefined encodings by name; the cursor stays.
                const std::string_view rest = text.substr(cur);
                if (limit() - cur > 17 && rest.starts_with("StandardEncoding"))
                    state.encoding_type_ = FreeTypeEncodingType::Standard;
                else if (limit() - cur > 15 && rest.starts_with("ExpertEncoding"))
                    state.encoding_type_ = FreeTypeEncodingType::Expert;
                else if (limit() - cur > 18 && rest.starts_with("ISOLatin1Encoding"))
                    state.encoding_type_ = FreeTypeEncodingType::IsoLatin1;
                return true;
            }
            const bool only_immediates = text[cur] == '[';
            std::int64_t count = 256;
            if (only_immediates) tokens.seek(cur + 1);
            else count = to_int();
            const std::int64_t array_size = std::min<std::int64_t>(count, 256);
            tokens.skip_spaces();
            if (cursor() >= limit()) return true;
            if (array_size < 0) return false;
            state.encoding_.assign(static_cast<std::size_t>(array_size), kNotdef);
            std::int64_t n = 0;
            tokens.skip_spaces();
            while (cursor() < limit()) {
                cur = cursor();
                if (text[cur] == 'd' && cur + 3 < limit() && text[cur + 1] == 'e' && text[cur + 2] == 'f' &&
                    is_ps_delimiter(text[cur + 3])) {
                    cur += 3;
                    break;
                }
                if (text[cur] == ']') {
                    ++cur;
                    break;
                }
                if (is_ascii_digit(text[cur]) || only_immediates) {
                    std::int64_t code = n;
                    if (!only_immediates) {
                        code = to_int();
                        tokens.skip_spaces();
                        if (cur == cursor()) return false;
                    }
                    cur = cursor();
                    if (cur + 2 < limit() && text[cur] == '/' && n < count) {
                        ++cur;
                        tokens.seek(cur);
                        if (!tokens.skip_token()) return false;
                        // The names so far are kept; the encoding's type is
                        // left as it was.
                        if (cursor() >= limit()) return true;
                        if (n < array_size) {
                            if (code < 0 || code >= array_size) return false;
                            state.encoding_[static_cast<std::size_t>(code)] = text.substr(cur, cursor() - cur);
                        }
                        ++n;
                    } else if (only_immediates) {
                        return false;
                    }
                } else if (!tokens.skip_token()) {
                    return false;
                }
                tokens.skip_spaces();
            }
            state.encoding_type_ = FreeTypeEncodingType::Array;
            tokens.seek(cur);
            return true;
        }

        // parse_subrs: "[ ]", or a count, "array" and "dup index data"
        // entries, each followed by one token (and "put").
        bool subrs() {
            tokens.skip_spaces();
            if (cursor() < limit() && text[cursor()] == '[') {
                tokens.skip_token();
                tokens.skip_spaces();
                return cursor() < limit() && text[cursor()] == ']';
            }
            const std::int64_t count = to_int();
            if (count < 0) return false;
            if (!tokens.skip_token()) return false;
            tokens.skip_spaces();
            while (limit() - cursor() > 4 && text.substr(cursor(), 3) == "dup") {
                tokens.skip_token();
                const std::int64_t index = to_int();
                std::uint64_t size = 0;
                if (!binary_data(&size)) return false;
                if (!tokens.skip_token()) return false;
                tokens.skip_spaces();
                if (limit() - cursor() > 4 && text.substr(cursor(), 3) == "put") {
                    tokens.skip_token();
                    tokens.skip_spaces();
                }
                // The table's bounds and the sizes decide whether the open
                // fails; a failing open makes no propagation, so the charge
                // stays the one of a successful open.
                static_cast<void>(index);
            }
            return true;
        }

        // parse_charstrings: the glyph names, in order, the first time.
        bool charstrings() {
            const std::size_t start = cursor();
            std::int64_t declared = to_int();
            if (declared < 0) return false;
            declared = std::min<std::int64_t>(declared, static_cast<std::int64_t>((limit() - start) >> 3));
            if (declared == 0) return true;
            const bool first = !state.charstrings_read_;
            if (first) state.table_size_ = static_cast<std::size_t>(declared) + 1 + 5;
            std::size_t n = 0;
            std::optional<std::size_t> notdef;
            while (true) {
                tokens.skip_spaces();
                const std::size_t cur = cursor();
                if (cur >= limit()) break;
                if (cur + 3 < limit() && is_ps_delimiter(text[cur + 3])) {
                    const std::string_view word = text.substr(cur, 3);
                    if (word == "def" && n != 0) break;
                    if (word == "end") break;
                }
                if (!tokens.skip_token() || cursor() >= limit()) return false;
                if (text[cur] != '/') continue;
                if (cur + 2 >= limit()) return false;
                const std::string_view name = text.substr(cur + 1, cursor() - cur - 1);
                std::uint64_t size = 0;
                if (!binary_data(&size)) return false;
                if (!first) continue;
                if (n >= state.table_size_) return false;
                if (name == kNotdef) notdef = n;
                if (state.len_iv_ >= 0 && n < static_cast<std::size_t>(declared) + 5 &&
                    size <= static_cast<std::uint64_t>(state.len_iv_))
                    return false;
                state.glyphs_.push_back(name);
                ++n;
            }
            // A second /CharStrings adds no name, and a dictionary that
            // adds none fails the open.
            if (n == 0) return false;
            // The added /.notdef takes one more place of the table.
            if (!notdef && n >= state.table_size_) return false;
            state.notdef_ = notdef;
            state.charstrings_read_ = true;
            return true;
        }
    };

    Outcome outcome_ = Outcome::Read;
    bool private_ = false;
    bool font_directory_after_private_ = false;
    std::int64_t len_iv_ = 4;
    FreeTypeEncodingType encoding_type_ = FreeTypeEncodingType::None;
    std::vector<std::string_view> encoding_;
    bool charstrings_read_ = false;
    std::size_t table_size_ = 0;
    std::vector<std::string_view> glyphs_;
    std::optional<std::size_t> notdef_;
};

// A bound of the propagation's work from the counts of the texts: at most
// 256 elements, each compared with every glyph name (each glyph takes a "/"
// of the texts, FreeType keeps at most one glyph for every eight bytes of a
// dictionary and adds a /.notdef), each comparison going over the bytes of
// the longest name and one more.
std::uint64_t encoding_propagation_bound_by_counts(std::string_view base, std::string_view private_dict) {
    std::uint64_t slashes = 0;
    std::uint64_t longest = 0;
    for (const std::string_view text : {base, private_dict}) {
        std::uint64_t run = 0;
        for (const char c : text) {
            if (c == '/') ++slashes;
            run = is_ps_delimiter(c) ? 0 : run + 1;
            longest = std::max(longest, run);
        }
    }
    const std::uint64_t glyphs =
        std::min(saturating_add(slashes, 1), std::max(base.size(), private_dict.size()) / 8 + 7);
    return saturating_multiply(saturating_multiply(256, glyphs), saturating_add(longest, 1));
}

// A bound of the propagation's work by the bytes of the texts, whatever the
// reading leaves out: each of at most 256 elements is compared with each
// glyph name over at most the name's bytes and its terminating zero. The
// names are those of one /CharStrings dictionary, each spelled after its
// own "/" in one of the texts, with the /.notdef FreeType may add (eight
// bytes with its zero): at most the larger text's bytes and eight more for
// every element. The bound by the counts is taken where it is lower.
std::uint64_t encoding_propagation_bound(std::string_view base, std::string_view private_dict) {
    constexpr std::uint64_t kMostElements = 256;
    constexpr std::uint64_t kAddedNotdef = 8;
    const std::uint64_t names = saturating_add(std::max(base.size(), private_dict.size()), kAddedNotdef);
    return std::min(saturating_multiply(kMostElements, names),
                    encoding_propagation_bound_by_counts(base, private_dict));
}

// Whether FreeType's open may end with an /Encoding array: parse_encoding
// reads an array only where, after an /Encoding key and the spaces and
// comments that follow it, a digit or "[" comes. Looked for in both texts
// wherever "/Encoding" stands (in comments and strings too), with a "%"
// after the spaces taken as a comment that may lead to one: each run of
// spaces is passed over once.
bool encoding_array_possible(std::string_view base, std::string_view private_dict) {
    constexpr std::string_view kKey = "/Encoding";
    for (const std::string_view text : {base, private_dict}) {
        for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
            std::size_t value = at + kKey.size();
            while (value < text.size() && is_ps_space(text[value])) ++value;
            if (value < text.size() && (is_ascii_digit(text[value]) || text[value] == '[' || text[value] == '%'))
                return true;
        }
    }
    return false;
}

// The reading of both dictionaries, the clear text first.
FreeTypeDictionaries read_dictionaries(std::string_view program, std::string_view private_dict) {
    FreeTypeDictionaries dictionaries;
    dictionaries.read(type1_freetype_base_dictionary(program));
    dictionaries.read(private_dict);
    return dictionaries;
}

}  // namespace

std::optional<Type1FreeTypeSection> type1_freetype_section(std::string_view program, std::string_view payload,
                                                           std::size_t first_eexec) {
    const bool pfb = program.size() >= 2 && static_cast<unsigned char>(program[0]) == 0x80 && program[1] == 0x01;
    return pfb ? freetype_pfb_section(program) : freetype_pfa_section(payload, first_eexec);
}

std::string type1_freetype_section_plaintext(std::string_view payload, const Type1FreeTypeSection& section) {
    const std::string_view bytes = payload.substr(section.start, section.size);
    if (!section.hexadecimal) return type1_decrypt(bytes, kEexecKey, 4);
    std::string cipher;
    int high = -1;
    for (const char c : bytes) {
        if (is_ps_space(c)) continue;
        if (!is_hex_digit(static_cast<unsigned char>(c))) break;
        const int digit = hex_digit_value(static_cast<unsigned char>(c));
        if (high < 0) {
            high = digit;
        } else {
            cipher.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) cipher.push_back(static_cast<char>(high * 16));
    return type1_decrypt(cipher, kEexecKey, 4);
}

std::string_view type1_freetype_base_dictionary(std::string_view program) {
    if (program.size() < 6 || static_cast<unsigned char>(program[0]) != 0x80 || program[1] != 0x01) return program;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length |= std::uint64_t{static_cast<unsigned char>(program[2 + i])} << (8 * i);
    return program.substr(6, static_cast<std::size_t>(std::min<std::uint64_t>(length, program.size() - 6)));
}

Type1FreeTypeEncodingReading type1_freetype_dictionaries_reading(std::string_view program,
                                                                 std::string_view private_dict) {
    using Outcome = Type1FreeTypeEncodingReading::Outcome;
    FreeTypeDictionaries dictionaries = read_dictionaries(program, private_dict);
    Type1FreeTypeEncodingReading reading;
    switch (dictionaries.outcome()) {
    case FreeTypeDictionaries::Outcome::Read:
        reading.outcome = Outcome::Read;
        break;
    case FreeTypeDictionaries::Outcome::Failed:
        reading.outcome = Outcome::Failed;
        break;
    case FreeTypeDictionaries::Outcome::NotFollowed:
        reading.outcome = Outcome::NotFollowed;
        break;
    }
    for (const std::string_view name : dictionaries.encoding()) reading.encoding.emplace_back(name);
    for (const std::string_view name : std::move(dictionaries).glyph_names()) reading.glyph_names.emplace_back(name);
    return reading;
}

std::uint64_t type1_freetype_encoding_charge(std::string_view program, std::optional<std::string_view> private_dict) {
    // No section to decrypt: the open fails before it reads the second
    // dictionary.
    if (!private_dict) return 0;
    FreeTypeDictionaries dictionaries = read_dictionaries(program, *private_dict);
    const std::string_view base = type1_freetype_base_dictionary(program);
    switch (dictionaries.outcome()) {
    case FreeTypeDictionaries::Outcome::Read:
        return type1_encoding_propagation_work(dictionaries.encoding(), std::move(dictionaries).glyph_names());
    case FreeTypeDictionaries::Outcome::Failed:
        // parse_dict returns an error and T1_Open_Face leaves before the
        // propagation: a damaged section, decrypting to noise, ends here.
        return 0;
    case FreeTypeDictionaries::Outcome::NotFollowed:
        break;
    }
    if (!encoding_array_possible(base, *private_dict)) return 0;
    return encoding_propagation_bound(base, *private_dict);
}

std::uint64_t type1_encoding_propagation_work(std::span<const std::string_view> encoding,
                                              std::span<const std::string_view> glyph_names) {
    if (encoding.empty() || glyph_names.empty()) return 0;
    // The elements' distinct names in byte order, each with how many
    // elements still compare (those whose first glyph is not yet met).
    std::vector<std::string_view> sorted(encoding.begin(), encoding.end());
    std::ranges::sort(sorted);
    std::vector<std::string_view> names;
    std::vector<std::uint64_t> comparing;
    for (const std::string_view name : sorted) {
        if (names.empty() || names.back() != name) {
            names.push_back(name);
            comparing.push_back(0);
        }
        ++comparing.back();
    }
    // Sums of `comparing` over the names before each place.
    std::vector<std::uint64_t> before(names.size() + 1, 0);
    const auto sum = [&]() {
        for (std::size_t i = 0; i < names.size(); ++i) before[i + 1] = before[i] + comparing[i];
    };
    sum();
    // Each glyph name in turn: every element still comparing costs one byte,
    // and one more for each byte its name shares with the glyph name from
    // the start (strcmp's bytes, the terminating zero of a match included).
    // The names sharing the glyph name's first d bytes are a range of the
    // sorted names, narrowed one byte at a time.
    std::uint64_t work = 0;
    for (const std::string_view glyph : glyph_names) {
        if (before.back() == 0) break;
        work = saturating_add(work, before.back());
        std::size_t low = 0;
        std::size_t high = names.size();
        std::size_t depth = 0;
        for (; depth < glyph.size() && low < high; ++depth) {
            const int byte = static_cast<unsigned char>(glyph[depth]);
            const auto key = [depth](std::string_view name) {
                return name.size() > depth ? static_cast<int>(static_cast<unsigned char>(name[depth])) : -1;
            };
            const auto first = names.begin() + static_cast<std::ptrdiff_t>(low);
            const auto last = names.begin() + static_cast<std::ptrdiff_t>(high);
            low = static_cast<std::size_t>(
                std::partition_point(first, last, [&](std::string_view name) { return key(name) < byte; }) -
                names.begin());
            high = static_cast<std::size_t>(
                std::partition_point(first, last, [&](std::string_view name) { return key(name) <= byte; }) -
                names.begin());
            work = saturating_add(work, before[high] - before[low]);
        }
        // The glyph's own name, first among those sharing all its bytes,
        // is the first glyph of its elements: they compare no further.
        if (depth == glyph.size() && low < high && names[low].size() == glyph.size() && comparing[low] != 0) {
            comparing[low] = 0;
            sum();
        }
    }
    return work;
}

}  // namespace vornel::font_embedding
