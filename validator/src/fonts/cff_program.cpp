#include "fonts/cff_program.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "fonts/cmap_parser.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/font/cff_dict_estimate.hpp"
#include "platform/font/cff_index.hpp"
#include "platform/pdf/content_parser.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::font_embedding {

namespace {

constexpr double kDefaultScale = 0.001;

std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A real operand: 30 and nibbles up to the nibble 0xF. Its value and the
// bytes it takes, or none when the data ends before the closing nibble. A
// nibble string that does not read as a number (a reserved nibble, a lone
// sign, an exponent out of range) reads as 0.
std::optional<std::pair<double, std::size_t>> cff_real(std::string_view bytes) {
    std::string text;
    bool readable = true;
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        const unsigned byte = static_cast<unsigned char>(bytes[at]);
        for (const unsigned nibble : {byte >> 4u, byte & 0xFu}) {
            if (nibble == 0xF) {
                double value = 0;
                if (readable && !text.empty()) {
                    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                    if (error != std::errc() || end != text.data() + text.size()) value = 0;
                }
                return std::pair{value, at + 1};
            }
            if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
            else if (nibble == 0xA) text.push_back('.');
            else if (nibble == 0xB) text.push_back('E');
            else if (nibble == 0xC) text.append("E-");
            else if (nibble == 0xE) text.push_back('-');
            else readable = false;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> offset_of(const std::vector<double>* operands, std::size_t index = 0) {
    if (!operands || operands->size() <= index) return std::nullopt;
    const double value = (*operands)[index];
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    if (truncated < 0) return std::nullopt;
    if (truncated >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::uint64_t>(truncated);
}

// Reads the INDEX at an offset of the program, handing each element to
// `element` in order; the offset of the first byte after it, or none when
// any part of it is malformed or lies outside the program.
template <class Element>
std::optional<std::size_t> walk_index(std::string_view program, std::size_t offset, Element element) {
    if (offset > program.size() || program.size() - offset < 2) return std::nullopt;
    const std::size_t count = big_endian(program, offset, 2);
    if (count == 0) return offset + 2;
    if (program.size() - offset < 3) return std::nullopt;
    const std::size_t off_size = static_cast<unsigned char>(program[offset + 2]);
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::size_t array_at = offset + 3;
    const std::size_t array_size = (count + 1) * off_size;
    if (program.size() - array_at < array_size) return std::nullopt;
    // Offsets count from 1 at the byte before the data area.
    const std::size_t base = array_at + array_size - 1;
    std::uint64_t previous = big_endian(program, array_at, off_size);
    if (previous < 1 || previous > program.size() - base) return std::nullopt;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint64_t next = big_endian(program, array_at + i * off_size, off_size);
        if (next < previous || next > program.size() - base) return std::nullopt;
        element(count, program.substr(base + static_cast<std::size_t>(previous),
                                      static_cast<std::size_t>(next - previous)));
        previous = next;
    }
    return base + static_cast<std::size_t>(previous);
}

// Where the Top DICT INDEX begins: past the Name INDEX at hdrSize, which
// reads whole (cff_index) or, `as_freetype`, as FreeType's open reads it.
std::optional<std::size_t> top_index_at(std::string_view program, bool as_freetype) {
    const auto names_at = cff_name_index_at(program);
    if (!names_at) return std::nullopt;
    if (as_freetype) {
        const auto names = font_files::freetype_cff_index(program, *names_at);
        return names ? std::optional<std::size_t>(names->end) : std::nullopt;
    }
    const auto names = cff_index(program, *names_at);
    return names ? std::optional<std::size_t>(names->end) : std::nullopt;
}

// What follows the header: the Top DICT, the first element of the Top DICT
// INDEX after the Name INDEX, and the Global Subrs INDEX after the String
// INDEX.
struct ProgramHead {
    CffDict top;
    // Whether the String INDEX before the Global Subrs INDEX reads, so that
    // the Global Subrs INDEX has a place; and that INDEX, when it reads.
    bool global_subrs_located = false;
    std::optional<CffIndex> global_subrs;
    // Where the String INDEX and the Global Subrs INDEX begin, when located.
    std::optional<std::size_t> strings_at;
    std::optional<std::size_t> global_subrs_at;
};

// The Name INDEX is read whole, or as FreeType's open reads it
// (`freetype_names`), as the estimate of that open locates what follows it.
std::optional<ProgramHead> program_head(std::string_view program, bool freetype_names = false) {
    const auto tops_at = top_index_at(program, freetype_names);
    if (!tops_at) return std::nullopt;
    const auto tops = cff_index(program, *tops_at);
    if (!tops || tops->elements.empty()) return std::nullopt;
    ProgramHead head{.top = cff_dict(tops->elements.front()),
                     .global_subrs_located = false,
                     .global_subrs = {},
                     .strings_at = tops->end,
                     .global_subrs_at = {}};
    if (const auto strings_end = walk_index(program, tops->end, [](std::size_t, std::string_view) {})) {
        head.global_subrs_located = true;
        head.global_subrs_at = *strings_end;
        head.global_subrs = cff_index(program, *strings_end);
    }
    return head;
}

double font_matrix_scale_of(const CffDict& top) {
    const auto* matrix = top.find(kCffFontMatrix);
    return matrix && !matrix->empty() ? matrix->front() : kDefaultScale;
}

// The scale of the advances of the glyphs that a font DICT with a FontMatrix
// of its own draws, as FreeType renders them: it concatenates that matrix
// with the Top DICT's where the Top DICT has one and takes it alone where the
// Top DICT has none. An advance (w, 0) comes out as w times the product's xx,
// the Top DICT's xx times the font DICT's xx plus the Top DICT's xy times the
// font DICT's yx. A font DICT's matrix counts only with all six operands, as
// FreeType reads one (it fails to open a program whose DICT gives fewer).
// None when the font DICT has no matrix of its own: its glyphs take the Top
// DICT's scale (font_matrix_scale_of).
std::optional<double> font_dict_scale_of(const CffDict& top, const CffDict& font_dict) {
    const auto* own = font_dict.find(kCffFontMatrix);
    if (own == nullptr || own->size() < 6) return std::nullopt;
    const auto* outer = top.find(kCffFontMatrix);
    if (outer == nullptr || outer->empty()) return (*own)[0];
    const double outer_xy = outer->size() > 2 ? (*outer)[2] : 0.0;
    return (*outer)[0] * (*own)[0] + outer_xy * (*own)[1];
}

std::optional<std::size_t> within(std::string_view program, std::optional<std::uint64_t> offset) {
    if (!offset || *offset > program.size()) return std::nullopt;
    return static_cast<std::size_t>(*offset);
}

// A font DICT's Private DICT: where it begins and what it holds; none when
// the font DICT has no Private operator or its data do not lie within the
// program.
std::optional<std::pair<std::size_t, CffDict>> private_dict(std::string_view program, const CffDict& font_dict) {
    // Private: size and offset, the first two operands.
    const auto* private_entry = font_dict.find(kCffPrivate);
    const auto size = offset_of(private_entry, 0);
    const auto offset = offset_of(private_entry, 1);
    if (!size || !offset || *offset > program.size() || *size > program.size() - *offset) return std::nullopt;
    const auto at = static_cast<std::size_t>(*offset);
    return std::pair{at, cff_dict(program.substr(at, static_cast<std::size_t>(*size)))};
}

// Where a Private DICT's Subrs INDEX begins (its offset counts from the
// Private DICT's start); none when it has no Subrs operator. An offset past
// the program is located all the same, at the program's end, where no INDEX
// reads.
std::optional<std::size_t> local_subrs_at(std::string_view program, std::size_t private_at, const CffDict& dict) {
    const auto* entry = dict.find(kCffSubrs);
    if (entry == nullptr) return std::nullopt;
    const auto relative = offset_of(entry);
    if (!relative || *relative > program.size() - private_at) return program.size();
    return private_at + static_cast<std::size_t>(*relative);
}

// The bias added to a subroutine number: it lets the one-byte numbers
// -107..107 reach the first subroutines of a small INDEX.
std::int64_t subroutine_bias(std::size_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// A number of a Type 2 charstring: as in a DICT, except that byte 29 is the
// callgsubr operator there.
std::optional<std::pair<double, std::size_t>> charstring_number(std::string_view bytes) {
    if (!bytes.empty() && bytes.front() == 29) return std::nullopt;
    return cff_number(bytes);
}

std::optional<double> decimal_number(std::string_view token) {
    if (!utf8::is_valid(token)) return std::nullopt;
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const auto allowed = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; };
    if (token.empty() || !std::ranges::all_of(token, allowed)) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace

const std::vector<double>* CffDict::find(std::uint16_t op) const {
    const auto found = entries.find(op);
    return found == entries.end() ? nullptr : &found->second;
}

std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 >= 32 && b0 <= 246) return std::pair{static_cast<double>(b0) - 139, std::size_t{1}};
    if (b0 >= 247 && b0 <= 254) {
        if (bytes.size() < 2) return std::nullopt;
        const int b1 = static_cast<unsigned char>(bytes[1]);
        const int magnitude = (b0 <= 250 ? b0 - 247 : b0 - 251) * 256 + b1 + 108;
        return std::pair{static_cast<double>(b0 <= 250 ? magnitude : -magnitude), std::size_t{2}};
    }
    if (b0 == 28) {
        if (bytes.size() < 3) return std::nullopt;
        return std::pair{static_cast<double>(static_cast<std::int16_t>(big_endian(bytes, 1, 2))), std::size_t{3}};
    }
    if (b0 == 29 || b0 == 255) {
        if (bytes.size() < 5) return std::nullopt;
        const auto value = static_cast<double>(static_cast<std::int32_t>(big_endian(bytes, 1, 4)));
        return std::pair{b0 == 29 ? value : value / 65536.0, std::size_t{5}};
    }
    return std::nullopt;
}

std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset) {
    CffIndex index;
    const auto end = walk_index(program, offset, [&](std::size_t count, std::string_view element) {
        if (index.elements.empty()) index.elements.reserve(count);
        index.elements.push_back(element);
    });
    if (!end) return std::nullopt;
    index.end = *end;
    return index;
}

CffDict cff_dict(std::string_view bytes) {
    CffDict dict;
    std::vector<double> operands;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        const auto b0 = static_cast<unsigned char>(rest[0]);
        std::optional<std::pair<double, std::size_t>> number = b0 == 30 ? cff_real(rest) : cff_number(rest);
        if (number) {
            operands.push_back(number->first);
            at += number->second;
            continue;
        }
        std::uint16_t op = b0;
        if (b0 == 12) {
            if (rest.size() < 2) break;
            op = static_cast<std::uint16_t>(1200 + static_cast<unsigned char>(rest[1]));
            at += 2;
        } else {
            at += 1;
        }
        dict.entries[op] = std::move(operands);
        operands.clear();
    }
    return dict;
}

std::optional<std::uint64_t> cff_operator_offset(const CffDict& dict, std::uint16_t op) {
    return offset_of(dict.find(op));
}

std::optional<std::uint64_t> cff_dict_offset(const CffDict& dict) { return cff_operator_offset(dict, kCffFdSelect); }

std::optional<std::uint8_t> cff_fd_select(std::string_view program, std::uint64_t offset, std::uint32_t glyph) {
    if (offset >= program.size()) return std::nullopt;
    const auto at = static_cast<std::size_t>(offset);
    const auto format = static_cast<unsigned char>(program[at]);
    if (format == 0) {
        const std::uint64_t position = std::uint64_t{at} + 1 + glyph;
        if (position >= program.size()) return std::nullopt;
        return static_cast<std::uint8_t>(program[static_cast<std::size_t>(position)]);
    }
    if (format != 3 || program.size() - at < 3) return std::nullopt;
    const std::size_t ranges = big_endian(program, at + 1, 2);
    if (program.size() - at - 3 < ranges * 3 + 2) return std::nullopt;
    for (std::size_t i = 0; i < ranges; ++i) {
        const std::size_t record = at + 3 + i * 3;
        const std::uint32_t first = big_endian(program, record, 2);
        const std::uint32_t next = big_endian(program, record + 3, 2);
        if (first <= glyph && glyph < next) return static_cast<std::uint8_t>(program[record + 2]);
    }
    return std::nullopt;
}

namespace {

// The operand stack of one charstring: the top kCffOperandStackKept
// operands in a ring, the count of all of them and the bottom one, which is
// the width when there is one.
class OperandStack {
public:
    // Over a ring of kCffOperandStackKept operands, which the stack uses
    // without clearing it.
    explicit OperandStack(double* ring) : ring_(ring) {}
    bool empty() const { return count_ == 0; }
    std::uint64_t size() const { return count_; }
    double bottom() const { return bottom_; }
    // The operand at place n of the stack goes to slot n of the ring, modulo
    // its size, so that a push costs what a push on a plain stack costs.
    void push(double value) {
        if (count_ == 0) bottom_ = value;
        ring_[count_ & kMask] = value;
        ++count_;
    }
    // The top operand, taken off; none when the ring no longer keeps it:
    // when the stack has been a whole ring deeper since it was pushed. The
    // stack only shrinks here, so its greatest depth is taken here too; a
    // pop that finds its operand gone ends the reading, so the greatest
    // depth since the start stands for the one since the push.
    std::optional<double> pop() {
        deepest_ = std::max(deepest_, count_);
        if (count_ == 0 || count_ - 1 + kCffOperandStackKept < deepest_) return std::nullopt;
        --count_;
        return ring_[count_ & kMask];
    }

private:
    static_assert((kCffOperandStackKept & (kCffOperandStackKept - 1)) == 0, "the ring is indexed by a mask");
    static constexpr std::uint64_t kMask = kCffOperandStackKept - 1;
    double* ring_;
    std::uint64_t count_ = 0;
    std::uint64_t deepest_ = 0;
    double bottom_ = 0;
};

// How a charstring reading ended.
struct CharstringReading {
    std::optional<double> width;
    // The steps read, the one that ended the reading included.
    std::uint64_t steps = 0;
    // The reading stopped before its end: it needed more steps than its
    // limit, or an operand the stack no longer kept.
    bool stopped = false;
};

CharstringReading read_charstring_width(std::string_view charstring, double nominal_width_x,
                                        double default_width_x, const CffSubroutines& subroutines,
                                        std::uint64_t step_limit) {
    constexpr unsigned char kCallSubr = 10;
    constexpr unsigned char kReturn = 11;
    constexpr unsigned char kCallGSubr = 29;
    struct Frame {
        std::string_view code;
        std::size_t at = 0;
    };
    // The charstring and the subroutines it is inside, innermost last.
    std::array<Frame, kCffSubroutineNestingMax + 1> frames{};
    std::size_t depth = 0;
    frames[0].code = charstring;
    // The ring is kept per thread between charstrings: a charstring may push
    // tens of thousands of numbers, and a new ring per glyph would cost more
    // than reading them. The stack's own counts are locals of this reading.
    thread_local std::vector<double> ring(kCffOperandStackKept);
    OperandStack stack(ring.data());
    std::uint64_t step = 0;
    const auto ended = [&step](std::optional<double> width) {
        return CharstringReading{.width = width, .steps = step + 1, .stopped = false};
    };
    const auto stopped = [&step] { return CharstringReading{.width = std::nullopt, .steps = step, .stopped = true}; };
    for (; step < step_limit; ++step) {
        Frame& frame = frames[depth];
        if (frame.at >= frame.code.size()) {
            // A subroutine that ends without return goes back all the same;
            // the glyph's own charstring ending here has no width.
            if (depth == 0) return ended(std::nullopt);
            --depth;
            continue;
        }
        const std::string_view rest = frame.code.substr(frame.at);
        if (const auto number = charstring_number(rest)) {
            stack.push(number->first);
            frame.at += number->second;
            continue;
        }
        const auto op = static_cast<unsigned char>(rest.front());
        if (op == kCallSubr || op == kCallGSubr) {
            const std::vector<std::string_view>* subrs = op == kCallSubr ? subroutines.local : subroutines.global;
            if (subrs == nullptr || stack.empty() || depth == kCffSubroutineNestingMax) return ended(std::nullopt);
            const std::optional<double> popped = stack.pop();
            if (!popped) return stopped();
            const double index = std::trunc(*popped) + static_cast<double>(subroutine_bias(subrs->size()));
            if (!(index >= 0 && index < static_cast<double>(subrs->size()))) return ended(std::nullopt);
            frame.at += 1;
            frames[++depth] = Frame{(*subrs)[static_cast<std::size_t>(index)], 0};
            continue;
        }
        if (op == kReturn && depth > 0) {
            --depth;
            continue;
        }
        // hmoveto and vmoveto take one argument: a second operand is the
        // width (an hmoveto without operands has none and reads as the default).
        if (op == 22 || op == 4)
            return ended(stack.size() % 2 == 0 && !stack.empty() ? nominal_width_x + stack.bottom() : default_width_x);
        // Every other operator takes an even number of arguments: endchar
        // none, or four when it draws an accented character (the seac form
        // "adx ady bchar achar endchar" that converted Type 1 fonts keep), so
        // "w adx ady bchar achar endchar" has a width as "w endchar" has.
        return ended(stack.size() % 2 == 1 ? nominal_width_x + stack.bottom() : default_width_x);
    }
    return stopped();
}

}  // namespace

std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width_x,
                                           double default_width_x, const CffSubroutines& subroutines,
                                           std::uint64_t* steps, std::uint64_t step_limit) {
    const CharstringReading reading =
        read_charstring_width(charstring, nominal_width_x, default_width_x, subroutines, step_limit);
    // A reading that stopped counts one step more than its limit: the total
    // the limit was taken from is then overdrawn.
    if (steps != nullptr) *steps = saturating_add(*steps, reading.stopped ? saturating_add(step_limit, 1) : reading.steps);
    return reading.width;
}

std::uint64_t cff_charstring_total(std::uint64_t input_size) {
    return saturating_add(kCffCharstringTotalFloor, saturating_multiply(input_size, kCffCharstringStepsPerInputByte));
}

bool cff_glyph_indexes_intact(std::string_view program, std::uint64_t* indexes_read) {
    const auto head = program_head(program);
    if (!head) return true;
    if (head->global_subrs_located && !head->global_subrs) return false;
    if (const auto charstrings_at = cff_operator_offset(head->top, kCffCharStrings)) {
        if (*charstrings_at > program.size() ||
            !walk_index(program, static_cast<std::size_t>(*charstrings_at), [](std::size_t, std::string_view) {}))
            return false;
    }
    // Font DICTs may share a Private DICT, and Private DICTs a Subrs INDEX:
    // each is read once, by its place in the program.
    std::map<std::size_t, bool> subrs_intact_at;
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> private_intact;
    const auto subrs_intact = [&](const CffDict& font_dict) {
        const auto* private_entry = font_dict.find(kCffPrivate);
        const auto size = offset_of(private_entry, 0);
        const auto offset = offset_of(private_entry, 1);
        if (!size || !offset) return true;
        const auto [kept, fresh] = private_intact.try_emplace({*size, *offset}, true);
        if (!fresh) return kept->second;
        const auto found = private_dict(program, font_dict);
        if (!found) return true;
        const auto at = local_subrs_at(program, found->first, found->second);
        if (!at) return true;
        const auto [subrs, first] = subrs_intact_at.try_emplace(*at, true);
        if (first) {
            if (indexes_read != nullptr) ++*indexes_read;
            subrs->second = walk_index(program, *at, [](std::size_t, std::string_view) {}).has_value();
        }
        kept->second = subrs->second;
        return subrs->second;
    };
    if (head->top.find(kCffRos) == nullptr) return subrs_intact(head->top);
    const auto fd_array_at = within(program, cff_operator_offset(head->top, kCffFdArray));
    const auto fd_array = fd_array_at ? cff_index(program, *fd_array_at) : std::nullopt;
    if (!fd_array) return true;
    return std::ranges::all_of(fd_array->elements,
                               [&](std::string_view font_dict) { return subrs_intact(cff_dict(font_dict)); });
}

namespace {

// What FreeType builds of an INDEX it reads whole (Global Subrs, a String
// INDEX, a font DICT's Subrs): an offset and a pointer per element, after
// reading its offsets; none of an INDEX that does not open.
std::uint64_t index_open_work(std::string_view program, std::optional<std::size_t> at) {
    if (!at || *at > program.size() || program.size() - *at < 3) return 0;
    const std::uint64_t count = big_endian(program, *at, 2);
    const std::uint64_t off_size = static_cast<unsigned char>(program[*at + 2]);
    if (count == 0 || off_size < 1 || off_size > 4) return 0;
    const std::uint64_t fitting = (program.size() - *at - 3) / off_size;
    return std::min(count + 1, fitting) * (off_size + 2 * sizeof(void*));
}

// The INDEX count declared at an offset, capped by the offsets present, and
// the size of each offset (0 when the INDEX has none that reads).
std::pair<std::uint64_t, std::uint64_t> index_count(std::string_view program, std::optional<std::size_t> at) {
    if (!at || *at > program.size() || program.size() - *at < 3) return {0, 0};
    const std::uint64_t count = big_endian(program, *at, 2);
    const std::uint64_t off_size = static_cast<unsigned char>(program[*at + 2]);
    if (off_size < 1 || off_size > 4) return {0, 0};
    return {std::min(count, (program.size() - *at - 3) / off_size), off_size};
}

// The bytes of the INDEX at an offset, from its count to its last element's
// end, by its header and last offset alone; none when they do not read or
// its end lies past the program.
std::optional<std::uint64_t> index_extent(std::string_view program, std::optional<std::size_t> at) {
    if (!at || *at > program.size() || program.size() - *at < 2) return std::nullopt;
    const std::uint64_t count = big_endian(program, *at, 2);
    if (count == 0) return 2;
    if (program.size() - *at < 3) return std::nullopt;
    const std::uint64_t off_size = static_cast<unsigned char>(program[*at + 2]);
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::uint64_t array_size = (count + 1) * off_size;
    if (program.size() - *at - 3 < array_size) return std::nullopt;
    const std::uint64_t last = big_endian(program, *at + 3 + static_cast<std::size_t>(count * off_size),
                                          static_cast<std::size_t>(off_size));
    const std::uint64_t extent = 3 + array_size - 1 + last;
    if (last < 1 || extent > program.size() - *at) return std::nullopt;
    return extent;
}

// The data of the Top DICT, the first element of the Top DICT INDEX, found
// past the Name INDEX as FreeType's open finds it.
std::string_view top_dict_data(std::string_view program) {
    const auto tops_at = top_index_at(program, true);
    if (!tops_at) return {};
    std::string_view top;
    walk_index(program, *tops_at, [&](std::size_t, std::string_view element) {
        if (top.data() == nullptr) top = element;
    });
    return top;
}

// The lengths of the standard strings that SIDs 0 to 390 name.
constexpr std::size_t kStandardStrings = 391;
constexpr std::array<std::uint8_t, kStandardStrings> kStandardStringLengths = {
    7, 5, 6, 8, 10, 6, 7, 9, 10, 9, 10, 8, 4, 5, 6, 6, 5, 4, 3, 3, 5, 4, 4, 3,
    5, 5, 4, 5, 9, 4, 5, 7, 8, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11, 9, 12, 11, 10, 9, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 3, 10, 10,
    10, 4, 8, 8, 3, 6, 7, 8, 11, 12, 13, 13, 14, 2, 2, 6, 6, 9, 14, 9, 6, 14, 12, 13,
    14, 8, 11, 12, 5, 5, 10, 5, 6, 5, 9, 8, 4, 7, 12, 6, 5, 6, 2, 11, 6, 6, 2, 12,
    2, 8, 6, 6, 2, 10, 11, 10, 2, 9, 3, 7, 9, 5, 10, 6, 9, 6, 5, 13, 11, 10, 5, 3,
    8, 13, 9, 6, 11, 9, 6, 5, 6, 8, 6, 11, 9, 6, 6, 11, 9, 6, 6, 6, 11, 9, 6, 6,
    6, 6, 11, 9, 6, 6, 9, 6, 6, 11, 9, 6, 5, 6, 8, 6, 11, 9, 6, 6, 11, 9, 6, 6,
    6, 11, 9, 6, 6, 6, 6, 11, 9, 6, 6, 9, 6, 11, 17, 14, 14, 14, 10, 17, 18, 14, 14, 12,
    11, 11, 13, 12, 12, 11, 13, 13, 12, 13, 19, 14, 13, 9, 9, 12, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 2, 3, 3, 17, 18, 15, 14, 10, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 13, 9, 6, 10, 15, 12, 11, 11, 11, 13, 10, 10,
    14, 11, 10, 14, 11, 9, 12, 17, 9, 12, 11, 12, 8, 9, 12, 12, 12, 11, 13, 13, 12, 12, 11, 11,
    13, 12, 12, 11, 13, 13, 12, 12, 14, 14, 13, 11, 11, 16, 11, 14, 10, 7, 13, 11, 11, 16, 14, 11,
    11, 16, 14, 8, 11, 11, 11, 16, 11, 14, 7, 11, 11, 11, 16, 14, 11, 10, 14, 7, 7, 7, 7, 5,
    4, 4, 5, 6, 7, 5, 8,
};
// The longest of them.
constexpr std::uint64_t kStandardStringLengthMax = 19;

// The bytes that FreeType's Unicode charmap from glyph names scans: the
// name of each glyph to its end (a name string shared by many glyphs is
// scanned once per glyph), as the charset gives each glyph a SID (one of
// the standard strings or of the String INDEX at `strings_at`), and
// kCffOpenBytesPerNamedGlyph per glyph for what is done with each name. The charset is read as FreeType reads it:
// a predefined one (offsets 0 to 2) for at most 229, 166 or 87 glyphs, and
// formats 0, 1 and 2 until the glyph count is reached. None where FreeType's
// reading fails, since its open fails then and no charmap is made. The
// walk is one step per glyph (at most 65,535) and per range read.
std::uint64_t charset_name_bytes(std::string_view program, const CffDict& top, std::optional<std::size_t> strings_at,
                                 std::uint64_t glyphs) {
    if (glyphs == 0) return 0;
    constexpr std::uint16_t kCharset = 15;
    const std::uint64_t offset = offset_of(top.find(kCharset)).value_or(0);
    if (offset <= 2) {
        constexpr std::array<std::uint64_t, 3> kPredefinedGlyphs = {229, 166, 87};
        if (glyphs > kPredefinedGlyphs[static_cast<std::size_t>(offset)]) return 0;
        return glyphs * (kCffOpenBytesPerNamedGlyph + kStandardStringLengthMax);
    }
    if (offset >= program.size()) return 0;
    std::vector<std::uint32_t> string_sizes;
    if (strings_at) {
        walk_index(program, *strings_at, [&](std::size_t count, std::string_view element) {
            if (string_sizes.empty()) string_sizes.reserve(count);
            string_sizes.push_back(static_cast<std::uint32_t>(element.size()));
        });
    }
    const auto name_bytes = [&](std::uint64_t sid) -> std::uint64_t {
        if (sid < kStandardStrings)
            return kCffOpenBytesPerNamedGlyph + kStandardStringLengths[static_cast<std::size_t>(sid)];
        const std::uint64_t string = sid - kStandardStrings;
        return kCffOpenBytesPerNamedGlyph +
               (string < string_sizes.size() ? string_sizes[static_cast<std::size_t>(string)] : 0);
    };
    auto at = static_cast<std::size_t>(offset);
    const auto format = static_cast<unsigned char>(program[at]);
    ++at;
    // Glyph 0 is .notdef.
    std::uint64_t bytes = name_bytes(0);
    if (format == 0) {
        if ((program.size() - at) / 2 < glyphs - 1) return 0;
        for (std::uint64_t glyph = 1; glyph < glyphs; ++glyph, at += 2)
            bytes = saturating_add(bytes, name_bytes(big_endian(program, at, 2)));
        return bytes;
    }
    if (format != 1 && format != 2) return 0;
    const std::size_t left_size = format == 2 ? 2 : 1;
    std::uint64_t glyph = 1;
    while (glyph < glyphs) {
        if (program.size() - at < 2 + left_size) return 0;
        const std::uint64_t first = big_endian(program, at, 2);
        std::uint64_t left = big_endian(program, at + 2, left_size);
        at += 2 + left_size;
        // A range that would pass SID 65535 ends there.
        left = std::min<std::uint64_t>(left, 0xFFFF - first);
        for (std::uint64_t sid = first; sid <= first + left && glyph < glyphs; ++sid, ++glyph)
            bytes = saturating_add(bytes, name_bytes(sid));
    }
    return bytes;
}

// The length of the string that FreeType's open gives a SID: a standard
// string, or string `sid - 391` of the String INDEX as FreeType's pool of
// strings holds it (cffload.c cff_index_get_pointers): the offsets clamped
// to keep the elements in order within the data, each element that is not
// empty copied with a NUL after it, and an empty one read as the next
// element that is not empty (or as the pool's zeros). Its length runs to
// the first NUL. None for SID 65535 (no string) and past the String INDEX.
// The walk is one step per element of the String INDEX at most.
std::optional<std::uint64_t> freetype_sid_string_length(std::string_view program, const font_files::FreeTypeCffIndex& strings,
                                                         std::uint64_t sid) {
    if (sid == 0xFFFF) return std::nullopt;
    if (sid < kStandardStrings) return kStandardStringLengths[static_cast<std::size_t>(sid)];
    const std::uint64_t wanted = sid - kStandardStrings;
    if (wanted >= strings.count) return std::nullopt;
    // Element n spans [start, end) of the data: end is the offset n + 1
    // less 1 (wrapping, as FreeType's unsigned arithmetic does), no lower
    // than start and no higher than the data's size.
    std::uint64_t start = 0;
    for (std::uint64_t n = 0; n < strings.count; ++n) {
        const std::uint64_t raw = strings.offset(program, n + 1) - 1;
        const std::uint64_t end = std::min(std::max(raw, start), strings.data_size);
        if (n >= wanted && end > start) {
            const std::string_view element = program.substr(strings.base + 1 + static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(end - start));
            return std::min<std::uint64_t>(element.find('\0'), element.size());
        }
        start = end;
    }
    return 0;
}

}  // namespace

CffSubsetPrefixes cff_subset_prefixes(std::string_view name) {
    // A prefix is taken while six capital letters and a plus begin what is
    // left; each strip moves what follows it and the NUL.
    std::uint64_t prefixes = 0;
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (std::size_t at = 0; name.size() - at >= 7; at += 7) {
        const std::string_view block = name.substr(at, 7);
        if (block[6] != '+' || !std::all_of(block.begin(), block.begin() + 6, capital)) break;
        ++prefixes;
    }
    if (prefixes == 0) return {};
    // Strip i (from 0) moves the name's length less 6 less 7i bytes: the sum
    // of an arithmetic series, first + last times the count over 2, one of
    // which is even.
    const std::uint64_t first = name.size() - 6;
    const std::uint64_t last = first - 7 * (prefixes - 1);
    const std::uint64_t ends = first + last;
    const std::uint64_t moves = ends % 2 == 0 ? saturating_multiply(prefixes, ends / 2)
                                              : saturating_multiply(prefixes / 2, ends);
    return {.prefixes = prefixes, .moves = moves};
}

namespace {

// What a pure CFF's face does with its names (cffobjs.c cff_face_init):
// the Top DICT's FamilyName string copied (length and bytes) where FreeType
// finds one; otherwise the Name INDEX's first name copied, measured
// (remove_subset_prefix: its length and the seven bytes it checks per
// prefix tried) and stripped of its subset prefixes; and, with a FullName
// string, the comparison of the full name with the family name (a step
// along one of them at a time), the copy of the style name (at most the
// full name, measured and copied) and remove_style (both lengths, the
// style's end compared, the separators before it walked back): at most 5
// bytes per full-name byte and 3 per family-name byte. A face without a
// name (no Name INDEX element) copies its CIDFontName string instead. The
// INDEXes are read as FreeType's open reads them; where that reading fails
// the open fails before the face is made, and nothing is charged.
std::uint64_t pure_cff_name_work(std::string_view program) {
    const auto names_at = cff_name_index_at(program);
    if (!names_at) return 0;
    const auto names = font_files::freetype_cff_index(program, *names_at);
    if (!names) return 0;
    const auto tops = font_files::freetype_cff_index(program, names->end);
    if (!tops) return 0;
    const auto strings = font_files::freetype_cff_index(program, tops->end);
    if (!strings) return 0;
    const std::string_view top = font_files::freetype_cff_first_element(program, *tops).value_or(std::string_view{});
    // The SID FreeType keeps of a string operator of the Top DICT: its first
    // operand in 32 bits, 65535 (none) without one.
    const auto sid_of = [&](std::uint16_t op) -> std::uint64_t {
        const auto found = font_files::freetype_dict_operator(top, font_files::kFreeTypeCffDictStack, op);
        if (!found || found->operands == 0) return 0xFFFF;
        return static_cast<std::uint32_t>(found->values[0]);
    };
    constexpr std::uint16_t kFullName = 2;
    constexpr std::uint16_t kFamilyName = 3;
    constexpr std::uint16_t kCidFontName = 1238;
    std::uint64_t work = 0;
    std::uint64_t family_length = 0;
    const std::uint64_t family_sid = sid_of(kFamilyName);
    // FreeType asks for the FamilyName string only for a SID other than 0.
    const auto family = family_sid == 0 ? std::nullopt : freetype_sid_string_length(program, *strings, family_sid);
    if (family) {
        work = saturating_add(work, 2 * *family);
        family_length = *family;
    } else if (const auto name = font_files::freetype_cff_first_element(program, *names)) {
        const std::string_view measured = name->substr(0, std::min(name->find('\0'), name->size()));
        const CffSubsetPrefixes stripped = cff_subset_prefixes(measured);
        work = saturating_add(work, name->size() + measured.size() + 1 + 7 * (stripped.prefixes + 1));
        work = saturating_add(work, cff_subset_prefix_move_bytes(stripped.moves));
        family_length = measured.size() - 7 * stripped.prefixes;
    } else {
        const auto cid_font_name = freetype_sid_string_length(program, *strings, sid_of(kCidFontName));
        return cid_font_name ? 2 * *cid_font_name : 0;
    }
    if (const auto full = freetype_sid_string_length(program, *strings, sid_of(kFullName)))
        work = saturating_add(work, 5 * *full + 3 * family_length);
    return work;
}

// What FreeType reads and keeps of a local Subrs INDEX whose place it
// cannot be told (its offset lands before the program's bytes, or the
// Private DICT was not followed): the most a CFF INDEX of 65,535 elements
// costs, 4-byte offsets and a pointer per element.
constexpr std::uint64_t kCostliestSubrsWork = 65536 * (4 + 2 * sizeof(void*));

}  // namespace

std::uint64_t cff_open_work_estimate(std::string_view program, CffUnicodeCharmap charmap) {
    // FreeType reads the header, Name and Top DICT INDEXes whatever they
    // declare: the program's bytes count once.
    std::uint64_t work = program.size();
    // A pure CFF's face takes its names from the program.
    if (charmap == CffUnicodeCharmap::WhenNameKeyed) work = saturating_add(work, pure_cff_name_work(program));
    const auto head = program_head(program, true);
    if (!head) return work;
    work = saturating_add(work, index_open_work(program, head->strings_at));
    work = saturating_add(work, index_open_work(program, head->global_subrs_at));
    const auto charstrings_at = within(program, cff_operator_offset(head->top, kCffCharStrings));
    const std::uint64_t glyphs = index_count(program, charstrings_at).first;
    // Of the CharStrings INDEX the open reads the count alone (a glyph's
    // offsets and charstring are read when it is drawn): its bytes are not
    // the open's.
    if (const auto extent = index_extent(program, charstrings_at)) work -= *extent;
    // FreeType takes the program for CID-keyed by the registry its Top DICT's
    // ROS gives, not by ROS being there.
    const std::string_view top_data = top_dict_data(program);
    const bool cid_keyed = font_files::freetype_cff_cid_keyed(top_data);
    // The charset as a table by glyph, and its inverse (made for a
    // CID-keyed program, and for a name-keyed one with a predefined
    // encoding): a step per glyph, whether it is drawn or empty, less than
    // the glyph's entry in the CharStrings INDEX takes.
    work = saturating_add(work, glyphs * kCffOpenBytesPerGlyph);
    // The Unicode charmap from glyph names, where FreeType makes it: the
    // names' bytes as it scans them.
    if (charmap == CffUnicodeCharmap::Made || (charmap == CffUnicodeCharmap::WhenNameKeyed && !cid_keyed))
        work = saturating_add(work, charset_name_bytes(program, head->top, head->strings_at, glyphs));

    // The Top DICT's parse, its operators looked up as a Private DICT's are.
    work = saturating_add(work, font_files::freetype_dict_parse(top_data, font_files::kFreeTypeCffDictStack).work);

    // FreeType parses each font DICT (of a CID-keyed program; the Top DICT
    // of a name-keyed one), then the Private DICT it names and that DICT's
    // Subrs INDEX, once per font DICT, shared or not, and its open fails at
    // the first of them whose parse fails. The Private DICTs are located
    // first and parsed together (each run of their bytes walked once), and
    // each Subrs INDEX estimated once by its place; each is then charged for
    // every font DICT that names it.
    font_files::FreeTypePrivateDicts privates(program, font_files::kFreeTypeCffPrivateStack);
    std::vector<font_files::FreeTypeFontDict> font_dicts;
    // The Top DICT's own parse is charged above; a name-keyed program's
    // Private DICT is the Top DICT's.
    if (!cid_keyed) {
        font_dicts.push_back(font_files::freetype_font_dict(top_data, false, privates));
        font_dicts.back().parse.work = 0;
    } else if (const auto fd_array_at = within(program, cff_operator_offset(head->top, kCffFdArray))) {
        // FreeType reads none of an FDArray of more than 256 font DICTs.
        walk_index(program, *fd_array_at, [&](std::size_t count, std::string_view font_dict) {
            if (count > 256 || (!font_dicts.empty() && font_dicts.back().fails)) return;
            font_dicts.push_back(font_files::freetype_font_dict(font_dict, false, privates));
        });
    }
    privates.parse();
    return saturating_add(work, font_files::freetype_font_dicts_work(
                                    font_dicts, privates, program.size(), kCostliestSubrsWork,
                                    [&](std::size_t at) { return index_open_work(program, at); }));
}

namespace {

// A two-byte value of the program at `at`, none past its end.
std::optional<std::uint32_t> read16(std::string_view program, std::size_t at) {
    if (at > program.size() || program.size() - at < 2) return std::nullopt;
    return big_endian(program, at, 2);
}

}  // namespace

std::optional<std::vector<CffCidRun>> cff_charset_cid_runs(std::string_view program, std::uint32_t glyph_count) {
    const auto head = program_head(program);
    if (!head) return std::nullopt;
    constexpr std::uint16_t kCharset = 15;
    const auto* entry = head->top.find(kCharset);
    const auto offset = offset_of(entry);
    // A predefined charset (offsets 0 to 2, the default) is not read here.
    if (!offset || *offset <= 2 || *offset >= program.size()) return std::nullopt;
    std::vector<CffCidRun> runs;
    if (glyph_count == 0) return runs;
    // Appends glyph `glyph` of CID `cid`, extending the last run when both
    // follow it.
    const auto add = [&](std::uint32_t glyph, std::uint32_t cid, std::uint32_t count) {
        if (!runs.empty()) {
            CffCidRun& last = runs.back();
            if (last.first_glyph + last.count == glyph && last.first_cid + last.count == cid) {
                last.count += count;
                return;
            }
        }
        runs.push_back(CffCidRun{.first_glyph = glyph, .first_cid = cid, .count = count});
    };
    add(0, 0, 1);
    auto at = static_cast<std::size_t>(*offset);
    const auto format = static_cast<unsigned char>(program[at]);
    ++at;
    if (format == 0) {
        if ((program.size() - at) / 2 < glyph_count - 1) return std::nullopt;
        for (std::uint32_t glyph = 1; glyph < glyph_count; ++glyph, at += 2) add(glyph, big_endian(program, at, 2), 1);
        return runs;
    }
    if (format != 1 && format != 2) return std::nullopt;
    std::uint32_t glyph = 1;
    while (glyph < glyph_count) {
        const auto first = read16(program, at);
        if (!first) return std::nullopt;
        at += 2;
        std::uint32_t left = 0;
        if (format == 2) {
            const auto read = read16(program, at);
            if (!read) return std::nullopt;
            left = *read;
            at += 2;
        } else {
            if (at >= program.size()) return std::nullopt;
            left = static_cast<unsigned char>(program[at]);
            at += 1;
        }
        // A range that would pass CID 65535 ends there.
        left = std::min(left, 0xFFFFu - *first);
        const std::uint32_t count = std::min(left + 1, glyph_count - glyph);
        add(glyph, *first, count);
        glyph += count;
    }
    return runs;
}

CffCidGlyphs::CffCidGlyphs(const std::vector<CffCidRun>& runs) {
    // Runs whose CIDs ascend without overlap in glyph order are the pieces
    // themselves; otherwise a sweep over CIDs keeps, between two run ends,
    // the run that gives the lowest glyph (the one of the least glyph minus
    // CID, the same for every CID of a run).
    const auto push = [&](std::uint32_t first_cid, std::uint32_t last_cid, std::int64_t glyph_minus_cid) {
        if (!pieces_.empty()) {
            Piece& last = pieces_.back();
            if (last.last_cid + 1 == first_cid && last.glyph_minus_cid == glyph_minus_cid) {
                last.last_cid = last_cid;
                return;
            }
        }
        pieces_.push_back(Piece{.first_cid = first_cid, .last_cid = last_cid, .glyph_minus_cid = glyph_minus_cid});
    };
    const auto offset_of_run = [](const CffCidRun& run) {
        return static_cast<std::int64_t>(run.first_glyph) - static_cast<std::int64_t>(run.first_cid);
    };
    bool ascending = true;
    for (std::size_t i = 1; i < runs.size() && ascending; ++i)
        ascending = runs[i].first_cid >= runs[i - 1].first_cid + runs[i - 1].count;
    if (ascending) {
        for (const CffCidRun& run : runs) {
            if (run.count != 0) push(run.first_cid, run.first_cid + run.count - 1, offset_of_run(run));
        }
        pieces_.shrink_to_fit();
        return;
    }
    // Each run starts at its first CID and ends after its last one.
    struct Event {
        std::uint32_t cid = 0;
        bool start = false;
        std::int64_t glyph_minus_cid = 0;
    };
    std::vector<Event> events;
    events.reserve(runs.size() * 2);
    for (const CffCidRun& run : runs) {
        if (run.count == 0) continue;
        events.push_back(Event{.cid = run.first_cid, .start = true, .glyph_minus_cid = offset_of_run(run)});
        events.push_back(Event{.cid = run.first_cid + run.count, .start = false, .glyph_minus_cid = offset_of_run(run)});
    }
    std::ranges::sort(events, [](const Event& a, const Event& b) { return a.cid < b.cid; });
    std::multiset<std::int64_t> active;
    for (std::size_t i = 0; i < events.size();) {
        const std::uint32_t cid = events[i].cid;
        for (; i < events.size() && events[i].cid == cid; ++i) {
            if (events[i].start) active.insert(events[i].glyph_minus_cid);
            else active.erase(active.find(events[i].glyph_minus_cid));
        }
        if (active.empty() || i == events.size()) continue;
        push(cid, events[i].cid - 1, *active.begin());
    }
    pieces_.shrink_to_fit();
}

std::optional<std::uint32_t> CffCidGlyphs::glyph_of(std::uint32_t cid) const {
    const auto found =
        std::upper_bound(pieces_.begin(), pieces_.end(), cid, [](std::uint32_t wanted, const Piece& piece) {
            return wanted < piece.first_cid;
        });
    if (found == pieces_.begin()) return std::nullopt;
    const Piece& piece = *std::prev(found);
    if (cid > piece.last_cid) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(cid) + piece.glyph_minus_cid);
}

std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph,
                                          std::uint64_t step_limit) {
    const auto parsed = CffCidProgram::parse(program);
    if (!parsed) return std::nullopt;
    return parsed->glyph_width(glyph, nullptr, step_limit);
}

std::optional<double> type3_charproc_width(std::string_view procedure) {
    // The first operation, read as content execution reads it: a delimiter
    // ends the operator as white space does ("2550 0 d0/x0 Do").
    pdf::ContentOperation operation;
    pdf::ContentParser parser = pdf::ContentParser::over_checked(procedure);
    if (!parser.next(operation)) return std::nullopt;
    const std::size_t operands = operation.op == "d0" ? 2 : operation.op == "d1" ? 6 : 0;
    if (operands == 0 || operation.operands.size() != operands) return std::nullopt;
    // wx as written, in double precision (the parser keeps a real as a float).
    pdf::Lexer lexer(procedure, 0);
    const pdf::Token wx = lexer.next();
    if (wx.kind != pdf::TokenKind::Integer && wx.kind != pdf::TokenKind::Real) return std::nullopt;
    return decimal_number(procedure.substr(wx.start, wx.end - wx.start));
}

// The Private DICTs (by size and offset) and Subrs INDEXes (by offset) read
// so far while a program is parsed.
struct CffCidProgram::SharedParts {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<WidthDefaults>> privates;
    // The place in subrs_tables_ of each Subrs INDEX read, none when it
    // did not read.
    std::map<std::size_t, std::optional<std::size_t>> subrs;
};

std::optional<CffCidProgram> CffCidProgram::parse(std::string_view program) {
    auto head = program_head(program);
    if (!head) return std::nullopt;
    const CffDict* top = &head->top;
    const auto charstrings_at = within(program, cff_operator_offset(*top, kCffCharStrings));
    if (!charstrings_at) return std::nullopt;
    auto charstrings = cff_index(program, *charstrings_at);
    if (!charstrings) return std::nullopt;

    CffCidProgram parsed;
    parsed.charstrings_ = std::move(charstrings->elements);
    parsed.scale_ = font_matrix_scale_of(*top);
    if (head->global_subrs) parsed.global_subrs_ = std::move(head->global_subrs->elements);
    const std::size_t glyphs = parsed.charstrings_.size();
    parsed.font_dicts_.assign(glyphs, 0);

    // A program without ROS is not CID-keyed: its Top DICT is the one font
    // DICT of every glyph, with the Private DICT of the whole font.
    SharedParts shared;
    if (top->find(kCffRos) == nullptr) {
        parsed.defaults_.assign(1, parsed.width_defaults(program, *top, shared));
        if (parsed.defaults_.front()) parsed.font_dicts_.assign(glyphs, 1);
        return parsed;
    }

    const auto fd_array_at = within(program, cff_operator_offset(*top, kCffFdArray));
    const auto fd_select_at = cff_dict_offset(*top);
    if (!fd_array_at || !fd_select_at || *fd_select_at >= program.size()) return parsed;

    // FDSelect as a table by glyph. Format 3 ranges may overlap when their
    // first glyphs do not ascend; the first range in record order that holds
    // a glyph decides, as a lookup range by range would.
    const auto select_at = static_cast<std::size_t>(*fd_select_at);
    const auto format = static_cast<unsigned char>(program[select_at]);
    if (format == 0) {
        for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
            if (const auto fd = cff_fd_select(program, select_at, static_cast<std::uint32_t>(glyph)))
                parsed.font_dicts_[glyph] = static_cast<std::uint16_t>(*fd + 1);
        }
    } else if (format == 3 && program.size() - select_at >= 3) {
        const std::size_t ranges = big_endian(program, select_at + 1, 2);
        if (program.size() - select_at - 3 >= ranges * 3 + 2) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
            std::vector<std::uint8_t> owners;
            for (std::size_t i = 0; i < ranges; ++i) {
                const std::size_t record = select_at + 3 + i * 3;
                const std::uint32_t first = big_endian(program, record, 2);
                const std::uint32_t next = big_endian(program, record + 3, 2);
                if (first >= next) continue;
                intervals.emplace_back(first, next - 1);
                owners.push_back(static_cast<std::uint8_t>(program[record + 2]));
            }
            const IntervalIndex index(intervals);
            for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
                if (const auto position = index.first_covering(static_cast<std::uint32_t>(glyph)))
                    parsed.font_dicts_[glyph] = static_cast<std::uint16_t>(owners[*position] + 1);
            }
        }
    }

    const auto fd_array = cff_index(program, *fd_array_at);
    if (!fd_array) {
        std::ranges::fill(parsed.font_dicts_, std::uint16_t{0});
        return parsed;
    }
    // The width defaults of each font DICT that some glyph selects: at most
    // 256, each read once.
    std::array<bool, 256> used{};
    for (const std::uint16_t fd : parsed.font_dicts_) {
        if (fd != 0) used[fd - 1] = true;
    }
    parsed.defaults_.assign(256, std::nullopt);
    // The scales of the font DICTs with a FontMatrix of their own, in
    // ascending order of font DICT.
    std::vector<std::pair<std::size_t, double>> own_scales;
    for (std::size_t fd = 0; fd < 256; ++fd) {
        if (!used[fd] || fd >= fd_array->elements.size()) continue;
        const CffDict font_dict = cff_dict(fd_array->elements[fd]);
        parsed.defaults_[fd] = parsed.width_defaults(program, font_dict, shared);
        if (const auto scale = font_dict_scale_of(*top, font_dict)) own_scales.emplace_back(fd, *scale);
    }
    // A table by font DICT up to the last such font DICT, made only for a
    // program that has one.
    if (!own_scales.empty()) {
        parsed.font_dict_scales_.assign(own_scales.back().first + 1, parsed.scale_);
        for (const auto& [fd, scale] : own_scales) parsed.font_dict_scales_[fd] = scale;
    }
    return parsed;
}

std::optional<CffCidProgram::WidthDefaults> CffCidProgram::width_defaults(std::string_view program,
                                                                          const CffDict& font_dict,
                                                                          SharedParts& shared) {
    const auto* private_entry = font_dict.find(kCffPrivate);
    const auto size = offset_of(private_entry, 0);
    const auto offset = offset_of(private_entry, 1);
    if (!size || !offset) return std::nullopt;
    const auto [kept, fresh] = shared.privates.try_emplace({*size, *offset});
    if (!fresh) return kept->second;
    const auto found = private_dict(program, font_dict);
    if (!found) return std::nullopt;
    const CffDict& dict = found->second;
    WidthDefaults defaults;
    if (const auto* value = dict.find(kCffDefaultWidthX); value && !value->empty())
        defaults.default_width_x = value->front();
    if (const auto* value = dict.find(kCffNominalWidthX); value && !value->empty())
        defaults.nominal_width_x = value->front();
    if (const auto at = local_subrs_at(program, found->first, dict)) {
        const auto [subrs, first] = shared.subrs.try_emplace(*at);
        if (first) {
            if (auto read = cff_index(program, *at)) {
                subrs->second = subrs_tables_.size();
                subrs_tables_.push_back(std::move(read->elements));
            }
        }
        defaults.subrs = subrs->second;
    }
    kept->second = defaults;
    return defaults;
}

std::uint64_t CffCidProgram::kept_bytes() const {
    std::uint64_t bytes = sizeof(CffCidProgram);
    bytes += charstrings_.capacity() * sizeof(std::string_view);
    if (global_subrs_) bytes += global_subrs_->capacity() * sizeof(std::string_view);
    bytes += font_dicts_.capacity() * sizeof(std::uint16_t);
    bytes += defaults_.capacity() * sizeof(std::optional<WidthDefaults>);
    bytes += font_dict_scales_.capacity() * sizeof(double);
    for (const auto& table : subrs_tables_)
        bytes += sizeof(table) + table.capacity() * sizeof(std::string_view);
    return bytes;
}

std::optional<std::uint8_t> CffCidProgram::font_dict_for(std::uint32_t glyph) const {
    if (glyph >= font_dicts_.size() || font_dicts_[glyph] == 0) return std::nullopt;
    return static_cast<std::uint8_t>(font_dicts_[glyph] - 1);
}

std::optional<double> CffCidProgram::glyph_width(std::uint32_t glyph, std::uint64_t* steps,
                                                 std::uint64_t step_limit) const {
    const auto fd = font_dict_for(glyph);
    if (!fd || *fd >= defaults_.size() || !defaults_[*fd]) return std::nullopt;
    const WidthDefaults& defaults = *defaults_[*fd];
    const CffSubroutines subroutines{.global = global_subrs_ ? &*global_subrs_ : nullptr,
                                     .local = defaults.subrs ? &subrs_tables_[*defaults.subrs] : nullptr};
    const auto width = cff_charstring_width(charstrings_[glyph], defaults.nominal_width_x, defaults.default_width_x,
                                            subroutines, steps, step_limit);
    if (!width) return std::nullopt;
    const double scale = font_dict_scale(*fd);
    // The factor first: FontMatrix 0.001 then gives exactly 1, and a width
    // of 2800 units stays 2800 rather than 2800 plus a rounding error.
    return *width * (scale * 1000.0);
}

}  // namespace vornel::font_embedding
