// libFuzzer target over the ToUnicode CMap parser. The input is the decoded
// text of a ToUnicode stream. Besides crashes, it checks the range form
// against a literal reading kept here, which expands every bfrange code by
// code into a map: both agree on being malformed, on the disallowed-value
// flag and on the destination of every mapped code and of codes next to them.
// The tests a font check makes without reading a destination (it maps to
// text, it maps to the Private Use Area) agree with the destination looked
// up and read.
// Inputs whose expansion would pass 262,144 codes are only run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cmap_parser.hpp"
#include "fonts/unicode_cmap.hpp"

namespace {

using vornel::font_embedding::parse_cmap_bytes;
using vornel::font_embedding::parse_cmap_integer;

// The reference reading kept here: whether it refused the text, every source code expanded to its
// destination bytes, and whether any destination holds a U+0000, U+FEFF or U+FFFE unit.
struct Literal {
    bool malformed = false;
    std::map<std::string, std::string> mappings;
    bool flag = false;
};

// Reads at most the last four bytes as a big-endian number, so "\x01\x02\x03\x04\x05" gives
// 0x02030405, a shorter string uses all its bytes, and an empty one gives 0.
std::uint32_t last_four(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 4); i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Overwrites only the last min(size, 4) bytes with the low bytes of value; earlier bytes stay, and
// on a short string the value wraps, so a one-byte code 0xFF plus one becomes 0x00.
void put_last_four(std::string& bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i)
        bytes[bytes.size() - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// True only for nonempty, even-length UTF-16BE in which every high surrogate is followed by a low
// one and no low surrogate stands alone.
bool utf16(const std::string& bytes) {
    if (bytes.empty() || bytes.size() % 2) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs a whole unit after it; one in the last unit fails.
            if (i + 3 >= bytes.size()) return false;
            const unsigned next =
                (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (next < 0xDC00 || next > 0xDFFF) return false;
            i += 2;
        }
    }
    return true;
}

// None when the expansion passes the budget.
std::optional<Literal> literal(std::string_view text) {
    // Returned on every refusal; fewer than two tokens cannot hold a count and its keyword.
    Literal malformed;
    malformed.malformed = true;
    const auto all = vornel::font_embedding::cmap_tokens(text);
    if (all.size() < 2) return malformed;
    std::deque<std::string_view> tokens(all.begin(), all.end());
    const auto take = [&]() -> std::optional<std::string_view> {
        if (tokens.empty()) return std::nullopt;
        const auto token = tokens.front();
        tokens.pop_front();
        return token;
    };
    Literal out;
    // 1 << 18 is the 262,144 codes all bfranges together may expand to; passing it gives none, and
    // the caller then only runs the parser.
    std::uint64_t budget = 1u << 18;
    // Any token that is not a count followed by beginbfchar or beginbfrange is dropped one at a
    // time, so end keywords and other operators are passed over; the count alone says how many
    // entries follow.
    while (tokens.size() >= 2) {
        const auto count = parse_cmap_integer(tokens[0]);
        const std::string_view keyword = tokens[1];
        if (!count || (keyword != "beginbfchar" && keyword != "beginbfrange")) {
            tokens.pop_front();
            continue;
        }
        tokens.pop_front();
        tokens.pop_front();
        for (std::uint32_t n = 0; n < *count; ++n) {
            const auto first = take();
            const auto second = take();
            if (!first || !second) return malformed;
            const auto source = parse_cmap_bytes(*first);
            const auto other = parse_cmap_bytes(*second);
            if (!source || !other) return malformed;
            if (keyword == "beginbfchar") {
                out.mappings[*source] = *other;
                continue;
            }
            const auto third = take();
            if (!third) return malformed;
            // Both ends must have the same length and the low end must not sort after the high
            // end; span is one less than the number of codes, taken from the last four bytes.
            if (source->size() != other->size() || *source > *other) return malformed;
            const std::uint32_t low = last_four(*source);
            const std::uint32_t span = last_four(*other) - low;
            if (span > 65535) return malformed;
            if (span + 1 > budget) return std::nullopt;
            budget -= span + 1;
            std::vector<std::string> array;
            std::optional<std::string> destination;
            // An array destination may arrive glued to its bracket or split over several tokens;
            // it is walked string by string, pulling further tokens as needed, and whatever
            // follows the closing bracket is pushed back as a token.
            if (third->front() == '[') {
                // Split the brackets and strings apart.
                std::string_view rest = third->substr(1);
                while (true) {
                    if (rest.empty()) {
                        const auto next = take();
                        if (!next) return malformed;
                        rest = *next;
                        continue;
                    }
                    if (rest.front() == ']') {
                        if (rest.size() > 1) tokens.push_front(rest.substr(1));
                        break;
                    }
                    const std::size_t close = rest.find('>');
                    if (rest.front() != '<' || close == std::string_view::npos) return malformed;
                    const auto element = parse_cmap_bytes(rest.substr(0, close + 1));
                    if (!element) return malformed;
                    array.push_back(*element);
                    rest.remove_prefix(close + 1);
                }
                // An array must give exactly one destination per code of the range.
                if (array.size() != std::size_t{span} + 1) return malformed;
            } else {
                destination = parse_cmap_bytes(*third);
                if (!destination) return malformed;
            }
            // Maps span + 1 codes, leaving the loop by the test at its end; with a string
            // destination its last four bytes grow with k, so <0041> at k = 2 becomes <0043>.
            for (std::uint32_t k = 0;; ++k) {
                std::string code(source->size(), '\0');
                put_last_four(code, low + k);
                std::string target = destination ? *destination : array[k];
                if (destination) put_last_four(target, last_four(*destination) + k);
                out.mappings[code] = target;
                if (k == span) break;
            }
        }
    }
    // A text with no mappings at all counts as malformed, as does any destination that is not
    // whole UTF-16BE.
    if (out.mappings.empty()) return malformed;
    for (const auto& [code, target] : out.mappings) {
        if (!utf16(target)) return malformed;
        for (std::size_t i = 0; i + 1 < target.size(); i += 2) {
            const unsigned unit = (static_cast<unsigned char>(target[i]) << 8) | static_cast<unsigned char>(target[i + 1]);
            if (unit == 0 || unit == 0xFEFF || unit == 0xFFFE) out.flag = true;
        }
    }
    return out;
}

// Whether a destination decodes whole as UTF-16BE (a lone last byte passed
// over) and holds a Private Use Area character.
bool destination_maps_pua(std::string_view target) {
    bool pua = false;
    std::uint32_t high = 0;
    // Pairs surrogates before testing the ranges: DB80 DC00 gives 0x10000 + (0x380 << 10) =
    // 0xF0000, the first plane-15 Private Use character.
    for (std::size_t at = 0; at + 1 < target.size(); at += 2) {
        const std::uint32_t unit = (std::uint32_t{static_cast<unsigned char>(target[at])} << 8) |
                                   static_cast<unsigned char>(target[at + 1]);
        std::uint32_t c = unit;
        if (high != 0) {
            if (unit < 0xDC00 || unit > 0xDFFF) return false;
            c = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
            high = 0;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
            continue;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
            pua = true;
    }
    // A high surrogate left open at the end makes the whole destination fail, even after a Private
    // Use character.
    return pua && high == 0;
}

// Absence in the literal map must match an absent lookup, so a missing code gives none.
std::optional<std::string> expected(const Literal& literal, const std::string& code) {
    const auto found = literal.mappings.find(code);
    if (found == literal.mappings.end()) return std::nullopt;
    return found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = vornel::UnicodeCmap::parse(text);
    if (parsed) {
        std::vector<std::string> codes;
        // Every seventh byte starts a probe code of 1 to 5 bytes, at most 64 of them; substr cuts
        // a code short at the end of the input.
        for (std::size_t at = 0; at < size && codes.size() < 64; at += 7)
            codes.emplace_back(text.substr(at, 1 + data[at] % 5));
        (void)parsed->maps_pua(codes);
        for (const std::string& code : codes) {
            const auto found = parsed->lookup(code);
            if (parsed->maps_to_text(code) != (found && vornel::font_embedding::valid_unicode_bytes(*found)))
                __builtin_trap();
            if (parsed->maps_pua(std::vector<std::string>{code}) != (found && destination_maps_pua(*found)))
                __builtin_trap();
        }
    }
    const auto reference = literal(text);
    if (!reference) return 0;
    // The parser must succeed exactly when the literal reading does not refuse.
    if (parsed.has_value() == reference->malformed) __builtin_trap();
    if (!parsed) return 0;
    if (parsed->has_disallowed_value() != reference->flag) __builtin_trap();
    for (const auto& [code, target] : reference->mappings) {
        if (parsed->lookup(code) != target) __builtin_trap();
        std::string next = code;
        put_last_four(next, last_four(code) + 1);
        // Neighbours of each mapped code: the next code with its last four bytes incremented
        // (wrapping), the code with a zero byte appended, and the code without its first byte;
        // each must map as the literal map says or not at all.
        for (const std::string& probe : {next, code + std::string(1, '\0'), code.substr(1)}) {
            if (parsed->lookup(probe) != expected(*reference, probe)) __builtin_trap();
        }
    }
    return 0;
}
