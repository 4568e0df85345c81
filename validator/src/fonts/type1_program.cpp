#include "fonts/type1_program.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "fonts/cmap_parser.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/byte_classes.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::font_embedding {

namespace {

constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharstringKey = 4330;
constexpr std::string_view kCharStrings = "/CharStrings";

// The five whitespace bytes of the Type 1 format; 0 and 11 are not among them.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

using pdf::hex_digit_value;
using pdf::is_hex_digit;

// The bytes a glyph name is made of: letters, digits, ".", "_" and "-".
bool is_name_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::size_t name_run(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_name_byte(text[end])) ++end;
    return end - at;
}

std::size_t skip_whitespace(std::string_view text, std::size_t at) {
    while (at < text.size() && is_whitespace(text[at])) ++at;
    return at;
}

// Type 1 decryption of `ciphertext` into `plain` (its bytes replaced), the
// first `drop` plaintext bytes dropped.
void decrypt_into(std::string_view ciphertext, std::uint16_t key, std::size_t drop, std::string& plain) {
    std::uint32_t r = key;
    const std::size_t dropped = std::min(drop, ciphertext.size());
    for (std::size_t at = 0; at < dropped; ++at)
        r = ((static_cast<unsigned char>(ciphertext[at]) + r) * 52845u + 22719u) & 0xFFFFu;
    plain.resize(ciphertext.size() - dropped);
    char* out = plain.data();
    for (std::size_t at = dropped; at < ciphertext.size(); ++at) {
        const auto c = static_cast<unsigned char>(ciphertext[at]);
        *out++ = static_cast<char>(c ^ (r >> 8));
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    }
}

// Whether the section after eexec is hexadecimal: its first four bytes that
// are not whitespace are hexadecimal digits, or it ends among such digits.
bool hexadecimal_section(std::string_view section) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < section.size() && seen < 4; ++at) {
        if (is_whitespace(section[at])) continue;
        if (!is_hex_digit(section[at])) return false;
        ++seen;
    }
    return true;
}

// Where our readers' eexec section starts in the payload: after the first
// "eexec" (at `first`, npos for none) and the whitespace that follows it.
std::optional<std::size_t> eexec_section_start(std::string_view payload, std::size_t first) {
    if (first == std::string_view::npos) return std::nullopt;
    return skip_whitespace(payload, first + 5);
}

// The plaintext of the eexec section whose keyword is the first "eexec" at
// `first`, or none when the payload has none. Binary ciphertext is
// decrypted where it lies, without a copy.
std::optional<std::string> eexec_plaintext(std::string_view payload, std::size_t first) {
    const std::optional<std::size_t> start = eexec_section_start(payload, first);
    if (!start) return std::nullopt;
    const std::string_view section = payload.substr(*start);
    if (!hexadecimal_section(section)) return type1_decrypt(section, kEexecKey, 4);
    return type1_decrypt(type1_eexec_ciphertext(section), kEexecKey, 4);
}

std::optional<std::string> eexec_plaintext(std::string_view payload) {
    return eexec_plaintext(payload, payload.find("eexec"));
}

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

// The bytes FreeType decrypts: where they start in the payload, and how
// many there are, read as hexadecimal digits or as they are.
struct FreeTypeSection {
    std::size_t start = 0;
    std::size_t size = 0;
    bool hexadecimal = false;
};

// The section of a PFB program: its binary segments that follow the first
// segment, which is text. They lie together in the payload after that text.
std::optional<FreeTypeSection> freetype_pfb_section(std::string_view program) {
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
    FreeTypeSection section;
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
std::optional<FreeTypeSection> freetype_pfa_section(std::string_view payload, std::size_t first) {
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
    FreeTypeSection section{at, payload.size() - at, false};
    section.hexadecimal = payload.size() - at > 3 && std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                                                 payload.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                                 [](char c) {
                                                                     return is_hex_digit(static_cast<unsigned char>(c));
                                                                 });
    return section;
}

// FreeType's plaintext of a section: hexadecimal digits read over its
// whitespace up to the first other byte (an odd last digit padded with a
// zero), then decrypted; the first four bytes are dropped.
std::string freetype_plaintext(std::string_view payload, const FreeTypeSection& section) {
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
enum class KeywordKind { Field, DesignVector, FontMatrix, Encoding, Subrs, CharStrings, Private, Blend };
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
    {"BlueValues", kPrivateDict, KeywordKind::Field},
    {"OtherBlues", kPrivateDict, KeywordKind::Field},
    {"FamilyBlues", kPrivateDict, KeywordKind::Field},
    {"FamilyOtherBlues", kPrivateDict, KeywordKind::Field},
    {"StdHW", kPrivateDict, KeywordKind::Field},
    {"StdVW", kPrivateDict, KeywordKind::Field},
    {"MinFeature", kPrivateDict, KeywordKind::Field},
    {"StemSnapH", kPrivateDict, KeywordKind::Field},
    {"StemSnapV", kPrivateDict, KeywordKind::Field},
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
        Failed,      // FreeType's open fails, or may fail, before the propagation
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
                if (!tokens.skip_token()) return false;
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

// A bound of the propagation's work that needs no reading of the program:
// at most 256 elements, each compared with every glyph name (each glyph
// takes a "/" of the texts, FreeType keeps at most one glyph for every
// eight bytes of a dictionary and adds a /.notdef), each comparison going
// over the bytes of the longest name and one more.
std::uint64_t encoding_propagation_bound(std::string_view base, std::string_view private_dict) {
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

// The clear text FreeType reads as its first dictionary: a PFB program's
// first segment, or the whole of any other program.
std::string_view freetype_base_dictionary(std::string_view program) {
    if (program.size() < 6 || static_cast<unsigned char>(program[0]) != 0x80 || program[1] != 0x01) return program;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length |= std::uint64_t{static_cast<unsigned char>(program[2 + i])} << (8 * i);
    return program.substr(6, static_cast<std::size_t>(std::min<std::uint64_t>(length, program.size() - 6)));
}

// The bytes the readers scan: the PFB payload, copied out of its segments
// only when the program is in the PFB form.
class Payload {
public:
    explicit Payload(std::string_view program) {
        if (program.size() >= 2 && static_cast<unsigned char>(program[0]) == 0x80 && program[1] == 0x01) {
            owned_ = type1_pfb_payload(program);
            view_ = owned_;
        } else {
            view_ = program;
        }
    }
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    std::string_view view() const { return view_; }

private:
    std::string owned_;
    std::string_view view_;
};

// The tokens of clear text one at a time: the runs of bytes between
// whitespace, a '%' ending a token and the rest of its line skipped (the
// tokens cmap_tokens lists). Nothing is held but the place in the text, so
// a long clear text costs no token list.
class ClearTokens {
public:
    explicit ClearTokens(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        const std::size_t size = text_.size();
        while (at_ < size) {
            const char c = text_[at_];
            if (is_whitespace(c)) {
                ++at_;
            } else if (c == '%') {
                while (at_ < size && text_[at_] != '\r' && text_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
        if (at_ >= size) return std::nullopt;
        const std::size_t start = at_;
        while (at_ < size && !is_whitespace(text_[at_]) && text_[at_] != '%') ++at_;
        return text_.substr(start, at_ - start);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The encrypted section ends where its text closes the file ("currentfile
// closefile"): what follows (the 512 zeros and cleartomark of the trailer)
// is clear text, and decrypted with the rest it gives random bytes, among
// them "/" and letters that would read as glyph names. The scans stop at the
// first "closefile" outside charstring data.
class SectionEnd {
public:
    explicit SectionEnd(std::string_view plain) : plain_(plain) {}
    // Whether a "closefile" at or after `from` (where the text outside
    // charstring data resumes) lies before `position`.
    bool between(std::size_t from, std::size_t position) {
        if (!searched_ || (close_ != std::string_view::npos && close_ < from)) {
            close_ = plain_.find("closefile", from);
            searched_ = true;
        }
        return close_ != std::string_view::npos && close_ < position;
    }

private:
    std::string_view plain_;
    std::size_t close_ = std::string_view::npos;
    bool searched_ = false;
};

// What follows a glyph name in the /CharStrings dictionary: "n RD " or
// "n -| " and then n bytes of charstring data.
struct CharstringSlot {
    enum class Kind {
        Data,           // the charstring's data lies at [data, data + size)
        NotCharstring,  // no RD or -| after the integer; `resume` is where to go on
        NoInteger,      // no integer, or a negative one, after the name
        PastEnd,        // the declared data runs past the end of the plaintext
    };
    Kind kind = Kind::NoInteger;
    std::size_t data = 0;
    std::size_t size = 0;
    std::size_t resume = 0;
};

CharstringSlot charstring_after_name(std::string_view plain, std::size_t at) {
    CharstringSlot slot;
    std::size_t position = skip_whitespace(plain, at);
    // The integer is read from its own word: over the whitespace after it the
    // reading would take the "-" of a "-|" marker for part of the number.
    // parse_ascii_integer reads a word's leading digits and "-" signs alone,
    // so those are all it is given: the rest of the word is passed over only
    // after a count, as a word without whitespace can run over every later
    // name of the text.
    const auto integer_byte = [](char c) { return (c >= '0' && c <= '9') || c == '-'; };
    std::size_t digits_end = position;
    while (digits_end < plain.size() && integer_byte(plain[digits_end])) ++digits_end;
    if (digits_end == position) return slot;  // no digits: no integer
    const auto count = parse_ascii_integer(plain.substr(position, digits_end - position));
    if (!count || *count < 0) return slot;
    std::size_t word_end = digits_end;
    while (word_end < plain.size() && !is_whitespace(plain[word_end])) ++word_end;
    position = skip_whitespace(plain, word_end);
    const std::string_view marker = plain.substr(position, 2);
    if (marker != "RD" && marker != "-|") {
        slot.kind = CharstringSlot::Kind::NotCharstring;
        slot.resume = position;
        return slot;
    }
    position += 2;
    if (position < plain.size() && is_whitespace(plain[position])) ++position;
    const auto size = static_cast<std::uint64_t>(*count);
    if (size > plain.size() - position) {
        slot.kind = CharstringSlot::Kind::PastEnd;
        return slot;
    }
    slot.kind = CharstringSlot::Kind::Data;
    slot.data = position;
    slot.size = static_cast<std::size_t>(size);
    return slot;
}

// A glyph name of the /CharStrings dictionary: where its bytes (after the
// slash) start in the plaintext, and how many there are.
struct GlyphNameRun {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The next non-empty name at or after `at`, with `at` moved past it; nothing
// when no slash follows before the section ends.
std::optional<GlyphNameRun> next_glyph_name(std::string_view plain, SectionEnd& end, std::size_t& at) {
    while (true) {
        const std::size_t slash = plain.find('/', at);
        if (slash == std::string_view::npos || end.between(at, slash)) return std::nullopt;
        const std::size_t length = name_run(plain, slash + 1);
        at = slash + 1 + length;
        if (length != 0) return GlyphNameRun{slash + 1, length};
    }
}

// The names that "/" introduces from /CharStrings on, and how many of them
// are followed by charstring data that lies whole within the plaintext.
struct CharNames {
    std::set<std::string> names;
    std::size_t charstrings = 0;
};

CharNames char_names_of_plaintext(std::string_view plain) {
    CharNames found;
    std::size_t at = plain.find(kCharStrings);
    if (at == std::string_view::npos) return found;
    SectionEnd end(plain);
    // The name read last: a run of one name costs a comparison, not a lookup.
    std::string_view last;
    while (const std::optional<GlyphNameRun> name = next_glyph_name(plain, end, at)) {
        const std::string_view text = plain.substr(name->start, name->length);
        if (text != last) {
            // Name bytes are ASCII (is_name_byte), so they are their own
            // UTF-8. A name met before costs a lookup; a new one is kept.
            std::string key(text);
            if (found.names.find(key) == found.names.end()) found.names.insert(std::move(key));
            last = text;
        }
        // A charstring's data is binary: a 0x2F among its bytes starts no name.
        const CharstringSlot slot = charstring_after_name(plain, at);
        if (slot.kind == CharstringSlot::Kind::Data) {
            at = slot.data + slot.size;
            ++found.charstrings;
        } else if (slot.kind == CharstringSlot::Kind::PastEnd) {
            break;
        }
    }
    return found;
}

// The width that a decrypted Type 1 charstring's first command gives: hsbw
// (13) its second number, sbw (12 7) its third. Numbers are decoded as the
// Type 1 charstring format defines them (255 starts a 32-bit integer). Before
// that command, div (12 12) may replace the two numbers on top by their
// quotient, any number of times: programs compute a fractional side bearing
// that way ("12682 100 div 525 hsbw"). Any other first command, a div
// without two numbers, by zero or overflowing, and a charstring that ends
// first give no width.
std::optional<double> type1_charstring_width(std::string_view charstring, std::vector<double>& numbers) {
    numbers.clear();
    std::size_t at = 0;
    while (at < charstring.size()) {
        const auto b = static_cast<unsigned char>(charstring[at]);
        if (b < 32) {
            if (b == 13) return numbers.size() >= 2 ? std::optional<double>(numbers[1]) : std::nullopt;
            if (b != 12 || at + 1 >= charstring.size()) return std::nullopt;
            const auto escape = static_cast<unsigned char>(charstring[at + 1]);
            if (escape == 7) return numbers.size() >= 3 ? std::optional<double>(numbers[2]) : std::nullopt;
            if (escape != 12 || numbers.size() < 2 || numbers.back() == 0) return std::nullopt;
            const double divisor = numbers.back();
            numbers.pop_back();
            numbers.back() /= divisor;
            // Quotients of quotients may overflow; such a width is unreadable.
            if (!std::isfinite(numbers.back())) return std::nullopt;
            at += 2;
            continue;
        }
        double value = 0;
        if (b <= 246) {
            value = static_cast<double>(b) - 139;
            at += 1;
        } else if (b <= 254) {
            if (at + 1 >= charstring.size()) return std::nullopt;
            const auto b1 = static_cast<unsigned char>(charstring[at + 1]);
            value = b <= 250 ? static_cast<double>((b - 247) * 256 + b1 + 108)
                             : -static_cast<double>((b - 251) * 256 + b1 + 108);
            at += 2;
        } else {
            if (charstring.size() - at < 5) return std::nullopt;
            std::uint32_t bits = 0;
            for (std::size_t i = 1; i <= 4; ++i) bits = (bits << 8) | static_cast<unsigned char>(charstring[at + i]);
            value = static_cast<double>(static_cast<std::int32_t>(bits));
            at += 5;
        }
        numbers.push_back(value);
    }
    return std::nullopt;
}

std::map<std::string, double> widths_of_plaintext(std::string_view plain) {
    std::map<std::string, double> widths;
    // lenIV: -1 means the charstrings are not encrypted; other negative or
    // unreadable values give the default of 4 leading bytes.
    bool encrypted = true;
    std::size_t len_iv = 4;
    if (const std::size_t at = plain.find("/lenIV"); at != std::string_view::npos) {
        if (const auto value = parse_ascii_integer(plain.substr(at + 6))) {
            if (*value >= 0) len_iv = static_cast<std::size_t>(std::min<std::uint64_t>(
                                 static_cast<std::uint64_t>(*value), std::numeric_limits<std::size_t>::max()));
            else if (*value == -1) encrypted = false;
        }
    }
    std::size_t at = plain.find(kCharStrings);
    if (at == std::string_view::npos) return widths;
    at += kCharStrings.size();
    SectionEnd end(plain);
    // Reused for every charstring: its plaintext and the numbers it pushes.
    std::string decrypted;
    std::vector<double> numbers;
    while (const std::optional<GlyphNameRun> name = next_glyph_name(plain, end, at)) {
        const CharstringSlot slot = charstring_after_name(plain, at);
        if (slot.kind == CharstringSlot::Kind::NoInteger || slot.kind == CharstringSlot::Kind::PastEnd) break;
        if (slot.kind == CharstringSlot::Kind::NotCharstring) {
            at = slot.resume;
            continue;
        }
        const std::string_view data = plain.substr(slot.data, slot.size);
        at = slot.data + slot.size;
        if (encrypted) decrypt_into(data, kCharstringKey, len_iv, decrypted);
        const auto width = type1_charstring_width(encrypted ? std::string_view(decrypted) : data, numbers);
        if (width) widths.insert_or_assign(std::string(plain.substr(name->start, name->length)), *width);
    }
    return widths;
}

std::string_view clear_text(std::string_view payload) {
    return payload.substr(0, std::min(payload.size(), payload.find("eexec")));
}

// A PostScript number at the start of a token (an optional sign, digits, a
// point, an exponent), read up to the end of the token or a closing bracket.
std::optional<double> leading_number(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    if (end != token.data() + token.size() && *end != ']' && *end != '}') return std::nullopt;
    return value;
}

// The factor that turns the charstrings' glyph-space widths into thousandths
// of an em: FontMatrix[0] times 1000, from the clear text's first
// /FontMatrix when its array opens with a number it reads, else from the
// matrix [0.001 0 0 0.001 0 0] that nearly every program declares.
double em_thousandths_per_unit(std::string_view clear) {
    constexpr double kDefault = 1.0;
    constexpr std::string_view kKey = "/FontMatrix";
    ClearTokens tokens(clear);
    while (const std::optional<std::string_view> found = tokens.next()) {
        std::string_view token = *found;
        if (!token.starts_with(kKey)) continue;
        token.remove_prefix(kKey.size());
        // The array may follow the key without a space: "/FontMatrix[0.001".
        if (!token.empty() && token.front() != '[' && token.front() != '{') continue;
        const auto take_next = [&]() {
            const std::optional<std::string_view> next = tokens.next();
            if (!next) return false;
            token = *next;
            return true;
        };
        if (token.empty() && !take_next()) return kDefault;
        if (token.front() != '[' && token.front() != '{') return kDefault;
        token.remove_prefix(1);
        if (token.empty() && !take_next()) return kDefault;
        const auto first = leading_number(token);
        // A factor that overflows would turn a width of 0 into NaN.
        return first && std::isfinite(*first * 1000.0) ? *first * 1000.0 : kDefault;
    }
    return kDefault;
}

std::map<std::string, double> scaled(std::map<std::string, double> widths, double factor) {
    if (factor != 1.0)
        for (auto& [name, width] : widths) width *= factor;
    return widths;
}

// A code of a "dup code /name put" group: decimal 0 to 255, one optional "+".
std::optional<std::uint8_t> encoding_code(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty() || !std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The tokens from the first "/Encoding" up to the first "def" after it (or
// the end of the clear text), read one at a time: StandardEncoding among
// them, and every window of four consecutive ones that reads "dup code
// /name put", in order.
Type1ProgramEncoding encoding_of_clear_text(std::string_view clear) {
    Type1ProgramEncoding encoding;
    ClearTokens tokens(clear);
    std::optional<std::string_view> token;
    while ((token = tokens.next()) && *token != "/Encoding") {
    }
    if (!token) return encoding;
    // The last four tokens read, the newest at window[3].
    std::array<std::string_view, 4> window{};
    std::size_t held = 0;
    while ((token = tokens.next()) && *token != "def") {
        if (*token == "StandardEncoding") encoding.uses_standard_encoding = true;
        window = {window[1], window[2], window[3], *token};
        if (held < 4) ++held;
        if (held < 4 || window[0] != "dup" || window[3] != "put") continue;
        const auto code = encoding_code(window[1]);
        const std::string_view name = window[2];
        if (!code || name.size() < 2 || name.front() != '/') continue;
        encoding.codes[*code] = utf8::decode_lossy(name.substr(1));
    }
    return encoding;
}

}  // namespace

std::string type1_pfb_payload(std::string_view program) {
    if (program.size() < 2 || static_cast<unsigned char>(program[0]) != 0x80 || program[1] != 0x01)
        return std::string(program);
    std::string payload;
    std::size_t at = 0;
    while (at < program.size()) {
        if (static_cast<unsigned char>(program[at]) != 0x80 || program.size() - at < 2) break;
        if (program[at + 1] == 0x03) break;
        if (program.size() - at < 6) break;
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < 4; ++i) length |= std::uint64_t{static_cast<unsigned char>(program[at + 2 + i])} << (8 * i);
        at += 6;
        if (length > program.size() - at) break;
        payload.append(program.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return payload;
}

std::string type1_eexec_ciphertext(std::string_view after_eexec) {
    const std::size_t start = skip_whitespace(after_eexec, 0);
    const std::string_view section = after_eexec.substr(start);
    if (!hexadecimal_section(section)) return std::string(section);
    std::string cipher;
    int high = -1;
    for (const char c : section) {
        if (is_whitespace(c)) continue;
        if (!is_hex_digit(c)) break;
        if (high < 0) {
            high = hex_digit_value(static_cast<unsigned char>(c));
        } else {
            cipher.push_back(static_cast<char>(high * 16 + hex_digit_value(static_cast<unsigned char>(c))));
            high = -1;
        }
    }
    return cipher;
}

std::string type1_decrypt(std::string_view ciphertext, std::uint16_t key, std::size_t drop) {
    std::string plain;
    decrypt_into(ciphertext, key, drop, plain);
    return plain;
}

std::set<std::string> type1_program_char_names(std::string_view program) {
    const Payload payload(program);
    const auto plain = eexec_plaintext(payload.view());
    if (!plain) return {};
    return char_names_of_plaintext(*plain).names;
}

Type1ProgramEncoding type1_program_encoding(std::string_view program) {
    const Payload payload(program);
    return encoding_of_clear_text(clear_text(payload.view()));
}

std::map<std::string, double> type1_charstring_widths(std::string_view program) {
    const Payload payload(program);
    const auto plain = eexec_plaintext(payload.view());
    if (!plain) return {};
    return scaled(widths_of_plaintext(*plain), em_thousandths_per_unit(clear_text(payload.view())));
}

std::vector<std::string_view> type1_charset_names(std::optional<std::string_view> charset) {
    std::vector<std::string_view> names;
    if (charset) for_each_type1_charset_name(*charset, [&](std::string_view name) { names.push_back(name); });
    return names;
}

std::uint64_t type1_open_work_estimate(std::string_view payload, std::optional<std::string_view> plaintext,
                                       std::optional<std::string_view> freetype_plaintext) {
    std::uint64_t work = saturating_add(payload.size(), plaintext ? plaintext->size() : 0);
    if (freetype_plaintext) work = saturating_add(work, freetype_plaintext->size());
    // The search for the eexec keyword: a token "eexec" ends it after the
    // word and a space and four bytes; each other occurrence is tokenized
    // again from the start of the text.
    constexpr std::uint64_t kKeywordReach = 10;
    for (std::size_t at = payload.find("eexec"); at != std::string_view::npos; at = payload.find("eexec", at + 1))
        work = saturating_add(work, at + kKeywordReach);
    // A definition by one of the predefined encodings' names makes no
    // table; any other (an array, a count, or what FreeType may read as
    // one after a comment) is counted.
    const auto encodings = [](std::string_view text) {
        std::uint64_t count = 0;
        for (std::size_t at = text.find("/Encoding"); at != std::string_view::npos;
             at = text.find("/Encoding", at + 9)) {
            const std::string_view value = text.substr(skip_whitespace(text, at + 9));
            if (!value.starts_with("StandardEncoding") && !value.starts_with("ExpertEncoding") &&
                !value.starts_with("ISOLatin1Encoding"))
                ++count;
        }
        return count;
    };
    std::uint64_t definitions = encodings(payload);
    if (plaintext) definitions = saturating_add(definitions, encodings(*plaintext));
    if (freetype_plaintext) definitions = saturating_add(definitions, encodings(*freetype_plaintext));
    return saturating_add(work, saturating_multiply(definitions, kType1EncodingRemakeBytes));
}

namespace {

// type1_freetype_plaintext, given where the first "eexec" of the payload
// lies (npos for none).
std::optional<std::string> freetype_plaintext_if_another(std::string_view program, std::string_view payload,
                                                         std::size_t first,
                                                         std::optional<std::string_view> plaintext) {
    const bool pfb = program.size() >= 2 && static_cast<unsigned char>(program[0]) == 0x80 && program[1] == 0x01;
    const std::optional<FreeTypeSection> section =
        pfb ? freetype_pfb_section(program) : freetype_pfa_section(payload, first);
    if (!section) return std::nullopt;
    // Where our section starts at the same byte and is binary too, FreeType
    // decrypts what we do (a PFB's binary segments without the trailing
    // text, which we decrypt as well).
    const std::optional<std::size_t> ours = eexec_section_start(payload, first);
    if (ours && *ours == section->start && !section->hexadecimal &&
        !hexadecimal_section(payload.substr(*ours)))
        return std::nullopt;
    std::string plain = freetype_plaintext(payload, *section);
    // Hexadecimal digits read from the same byte give the same plaintext, but
    // for the last digit of an odd count, which FreeType pads and we drop.
    if (ours && *ours == section->start && plaintext && plain.starts_with(*plaintext) &&
        plain.size() - plaintext->size() <= 1)
        return std::nullopt;
    return plain;
}

}  // namespace

std::optional<std::string> type1_freetype_plaintext(std::string_view program, std::string_view payload,
                                                    std::optional<std::string_view> plaintext) {
    return freetype_plaintext_if_another(program, payload, payload.find("eexec"), plaintext);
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

namespace {

// The charge of the propagation: its work where the reading follows
// FreeType's to a successful open; the bound where it fails or is not
// followed; nothing without a section FreeType decrypts (the open fails
// before it).
std::uint64_t encoding_propagation_charge(std::string_view program, std::optional<std::string_view> private_dict) {
    if (!private_dict) return 0;
    FreeTypeDictionaries dictionaries;
    dictionaries.read(freetype_base_dictionary(program));
    dictionaries.read(*private_dict);
    if (dictionaries.outcome() != FreeTypeDictionaries::Outcome::Read)
        return encoding_propagation_bound(freetype_base_dictionary(program), *private_dict);
    return type1_encoding_propagation_work(dictionaries.encoding(), std::move(dictionaries).glyph_names());
}

// The section FreeType decrypts: its own where it is another, else ours.
std::optional<std::string_view> freetype_private_dictionary(const std::optional<std::string>& ours,
                                                            const std::optional<std::string>& another) {
    if (another) return std::string_view(*another);
    if (ours) return std::string_view(*ours);
    return std::nullopt;
}

}  // namespace

Type1FreeTypeEncodingReading type1_freetype_encoding_reading(std::string_view program) {
    Type1FreeTypeEncodingReading reading;
    const Payload payload(program);
    const std::size_t first = payload.view().find("eexec");
    const auto plain = eexec_plaintext(payload.view(), first);
    const std::optional<std::string_view> ours = plain ? std::optional<std::string_view>(*plain) : std::nullopt;
    const std::optional<std::string> another = freetype_plaintext_if_another(program, payload.view(), first, ours);
    const std::optional<std::string_view> private_dict = freetype_private_dictionary(plain, another);
    if (!private_dict) return reading;
    FreeTypeDictionaries dictionaries;
    dictionaries.read(freetype_base_dictionary(program));
    dictionaries.read(*private_dict);
    switch (dictionaries.outcome()) {
    case FreeTypeDictionaries::Outcome::Read:
        reading.outcome = Type1FreeTypeEncodingReading::Outcome::Read;
        break;
    case FreeTypeDictionaries::Outcome::Failed:
        reading.outcome = Type1FreeTypeEncodingReading::Outcome::Failed;
        break;
    case FreeTypeDictionaries::Outcome::NotFollowed:
        reading.outcome = Type1FreeTypeEncodingReading::Outcome::NotFollowed;
        break;
    }
    for (const std::string_view name : dictionaries.encoding()) reading.encoding.emplace_back(name);
    for (const std::string_view name : std::move(dictionaries).glyph_names()) reading.glyph_names.emplace_back(name);
    return reading;
}

std::uint64_t type1_freetype_encoding_work(std::string_view program) {
    const Payload payload(program);
    const std::size_t first = payload.view().find("eexec");
    const auto plain = eexec_plaintext(payload.view(), first);
    const std::optional<std::string_view> ours = plain ? std::optional<std::string_view>(*plain) : std::nullopt;
    const std::optional<std::string> another = freetype_plaintext_if_another(program, payload.view(), first, ours);
    return encoding_propagation_charge(program, freetype_private_dictionary(plain, another));
}

Type1ProgramFacts type1_program_facts(std::string_view program) {
    Type1ProgramFacts facts;
    const Payload payload(program);
    // The first "eexec" of the text, looked for once: the text before it may
    // be long.
    const std::size_t first = payload.view().find("eexec");
    const std::string_view clear = payload.view().substr(0, std::min(payload.view().size(), first));
    facts.encoding = encoding_of_clear_text(clear);
    const auto plain = eexec_plaintext(payload.view(), first);
    if (plain) {
        CharNames found = char_names_of_plaintext(*plain);
        facts.char_names = std::move(found.names);
        facts.charstrings = found.charstrings;
        facts.widths = scaled(widths_of_plaintext(*plain), em_thousandths_per_unit(clear));
    }
    const std::optional<std::string_view> ours = plain ? std::optional<std::string_view>(*plain) : std::nullopt;
    const std::optional<std::string> freetype_plain =
        freetype_plaintext_if_another(program, payload.view(), first, ours);
    facts.freetype_open_work = type1_open_work_estimate(
        payload.view(), ours, freetype_plain ? std::optional<std::string_view>(*freetype_plain) : std::nullopt);
    // The inspector asks FreeType's driver to open only the programs our
    // reader finds no charstring in; the reading of FreeType's dictionaries
    // is made for those alone.
    if (facts.charstrings == 0) {
        facts.freetype_encoding_work =
            encoding_propagation_charge(program, freetype_private_dictionary(plain, freetype_plain));
        facts.freetype_open_work = saturating_add(facts.freetype_open_work, facts.freetype_encoding_work);
    }
    return facts;
}

}  // namespace vornel::font_embedding
