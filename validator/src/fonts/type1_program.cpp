#include "fonts/type1_program.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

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

// What FreeType's driver decrypts beside our reader: its plaintext, as a
// part of ours or as its own.
struct FreeTypeDecryption {
    // FreeType's plaintext, where it is not the first bytes of ours.
    std::optional<std::string> own;
    // Whether `own` is another section than ours (not ours with the last
    // digit of an odd count, which FreeType pads and we drop).
    bool another = false;
    // Where FreeType's plaintext is the first bytes of ours: how many.
    std::optional<std::size_t> of_ours;
};

// FreeType's decryption, given where the first "eexec" of the payload lies
// (npos for none) and our plaintext; neither a plaintext nor a part of ours
// where FreeType finds no section.
FreeTypeDecryption freetype_decryption(std::string_view program, std::string_view payload, std::size_t first,
                                       std::optional<std::string_view> plaintext) {
    FreeTypeDecryption decryption;
    const std::optional<Type1FreeTypeSection> section = type1_freetype_section(program, payload, first);
    if (!section) return decryption;
    // Where our section starts at the same byte and is binary too, FreeType
    // decrypts the first bytes of ours: all of them, or, in a PFB program,
    // its binary segments without the text after them, which we decrypt as
    // well.
    const std::optional<std::size_t> ours = eexec_section_start(payload, first);
    if (ours && *ours == section->start && !section->hexadecimal && !hexadecimal_section(payload.substr(*ours))) {
        decryption.of_ours = section->size - std::min<std::size_t>(section->size, 4);
        return decryption;
    }
    decryption.own = type1_freetype_section_plaintext(payload, *section);
    // Hexadecimal digits read from the same byte give the same plaintext, but
    // for the last digit of an odd count, which FreeType pads and we drop.
    decryption.another = !(ours && *ours == section->start && plaintext && decryption.own->starts_with(*plaintext) &&
                           decryption.own->size() - plaintext->size() <= 1);
    return decryption;
}

// The plaintext our reader decrypts and FreeType's, made once for the
// readings that need both.
struct Sections {
    std::optional<std::string> ours;
    FreeTypeDecryption freetype_decrypted;

    Sections(std::string_view program, std::string_view payload, std::size_t first)
        : ours(eexec_plaintext(payload, first)),
          freetype_decrypted(freetype_decryption(
              program, payload, first, ours ? std::optional<std::string_view>(*ours) : std::nullopt)) {}

    // The private dictionary FreeType reads; none where it finds no section.
    std::optional<std::string_view> freetype() const {
        if (freetype_decrypted.own) return std::string_view(*freetype_decrypted.own);
        if (freetype_decrypted.of_ours && ours) return std::string_view(*ours).substr(0, *freetype_decrypted.of_ours);
        return std::nullopt;
    }

    // FreeType's plaintext where it is another section than ours.
    std::optional<std::string_view> another() const {
        if (freetype_decrypted.own && freetype_decrypted.another) return std::string_view(*freetype_decrypted.own);
        return std::nullopt;
    }
};

}  // namespace

std::optional<std::string> type1_freetype_plaintext(std::string_view program, std::string_view payload,
                                                    std::optional<std::string_view> plaintext) {
    FreeTypeDecryption decryption = freetype_decryption(program, payload, payload.find("eexec"), plaintext);
    if (!decryption.another) return std::nullopt;
    return std::move(decryption.own);
}

Type1FreeTypeEncodingReading type1_freetype_encoding_reading(std::string_view program) {
    const Payload payload(program);
    const Sections sections(program, payload.view(), payload.view().find("eexec"));
    const std::optional<std::string_view> private_dict = sections.freetype();
    if (!private_dict) return {};
    return type1_freetype_dictionaries_reading(program, *private_dict);
}

std::uint64_t type1_freetype_encoding_work(std::string_view program) {
    const Payload payload(program);
    const Sections sections(program, payload.view(), payload.view().find("eexec"));
    return type1_freetype_encoding_charge(program, sections.freetype());
}

Type1ProgramFacts type1_program_facts(std::string_view program) {
    Type1ProgramFacts facts;
    const Payload payload(program);
    // The first "eexec" of the text, looked for once: the text before it may
    // be long.
    const std::size_t first = payload.view().find("eexec");
    const std::string_view clear = payload.view().substr(0, std::min(payload.view().size(), first));
    facts.encoding = encoding_of_clear_text(clear);
    const Sections sections(program, payload.view(), first);
    const std::optional<std::string>& plain = sections.ours;
    if (plain) {
        CharNames found = char_names_of_plaintext(*plain);
        facts.char_names = std::move(found.names);
        facts.charstrings = found.charstrings;
        facts.widths = scaled(widths_of_plaintext(*plain), em_thousandths_per_unit(clear));
    }
    facts.freetype_open_work = type1_open_work_estimate(
        payload.view(), plain ? std::optional<std::string_view>(*plain) : std::nullopt, sections.another());
    // The inspector asks FreeType's driver to open only the programs our
    // reader finds no charstring in; the reading of FreeType's dictionaries
    // is made for those alone.
    if (facts.charstrings == 0) {
        facts.freetype_encoding_work = type1_freetype_encoding_charge(program, sections.freetype());
        facts.freetype_open_work = saturating_add(facts.freetype_open_work, facts.freetype_encoding_work);
    }
    return facts;
}

}  // namespace vornel::font_embedding
