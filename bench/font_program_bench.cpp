// The font-program readers at growing sizes, to show near-linear time and
// bounded memory: a ToUnicode CMap of N overlapping four-byte bfranges of
// 65,536 codes each (kept as ranges, never expanded), the same with ranges of
// 4,096 codes whose destinations are all valid, looked up 10 N times, and a
// CID-keyed CFF program of G glyphs read once for the widths of all of them
// and opened as a bare-CFF face.
// Usage: font_program_bench [MAX_N] (default 100000; sizes double up to MAX_N).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/unicode_cmap.hpp"
#include "platform/font/cff_face.hpp"
#include "platform/font/font_acceptance.hpp"

namespace {

using bench_support::Clock;
using bench_support::seconds_since;

// Builds a ToUnicode CMap of four-byte codes whose range i covers codes i*7 to i*7 + width - 1, so
// with a stride of 7 the ranges overlap heavily. Each destination is the UTF-16 pair 0041 then
// (i*13) % 0x8000; e.g. i = 1, width 4,096 gives <00000007> <00001006> <0041000D>.
std::string to_unicode(std::uint32_t ranges, std::uint32_t width) {
    std::string text = "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n";
    text += fmt::format("{} beginbfrange\n", ranges);
    for (std::uint32_t i = 0; i < ranges; ++i) {
        const std::uint32_t low = i * 7;
        // The second unit starts no higher than 0x7FFF, so stepping it through 4,096 codes stays
        // below the surrogate block at 0xD800, while 65,536 codes always cross it; main reports
        // the wide map as malformed when its parse yields nothing.
        text += fmt::format("<{:08X}> <{:08X}> <0041{:04X}>\n", low, low + width - 1, (i * 13) % 0x8000);
    }
    return text + "endbfrange\n";
}

std::string be16(std::uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
// A DICT integer in the five-byte form (prefix 29, then 32 bits big-endian), so a DICT's length
// never depends on its values and the Top DICT can be measured with zero offsets.
std::string fixed(std::size_t v) { return "\x1D" + be32(static_cast<std::uint32_t>(v)); }

// Writes a CFF INDEX: two-byte count, offset size 4, then count + 1 offsets from 1; e.g. {"Adobe",
// "Identity"} gives offsets 1, 6 and 14, 28 bytes in all.
std::string index_of(const std::vector<std::string>& elements) {
    std::string out = be16(static_cast<std::uint32_t>(elements.size())) + "\x04" + be32(1);
    std::string data;
    std::uint32_t offset = 1;
    for (const auto& element : elements) {
        offset += static_cast<std::uint32_t>(element.size());
        out += be32(offset);
        data += element;
    }
    return out + data;
}

// A CID-keyed CFF program: glyph g has CID g, font DICT g % 2 (FDSelect
// format 3, one range per glyph) and the charstring "g endchar".
std::string cid_program(std::uint32_t glyphs) {
    // Format 0 charset: glyph 0 is implied, and each later glyph lists its own index as its CID.
    std::string charset(1, '\0');
    // FDSelect format 3 whose range count is the glyph count; the closing sentinel, also the glyph
    // count, is appended after the loop.
    std::string fd_select = "\x03" + be16(glyphs);
    std::vector<std::string> charstrings;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        if (g > 0) charset += be16(g);
        fd_select += be16(g) + static_cast<char>(g % 2);
        // Operator 28 with a 16-bit operand, then endchar; in Type 2 charstrings a lone operand
        // before endchar is the width, added to nominalWidthX 0, so glyph g measures g % 1000.
        charstrings.push_back("\x1C" + be16(g % 1000) + "\x0E");
    }
    fd_select += be16(glyphs);
    const std::string strings = index_of({"Adobe", "Identity"});
    const std::string charstrings_index = index_of(charstrings);
    const std::string private_dict = "\x8B\x14\x8B\x15";  // defaultWidthX 0, nominalWidthX 0
    // Top DICT with ROS first (string IDs 391 and 392, the first after the standard strings, here
    // "Adobe" and "Identity"; Supplement 0), marking the font CID-keyed, then charset (15),
    // CharStrings (17), FDArray (12 36) and FDSelect (12 37).
    const auto top = [&](std::size_t charset_at, std::size_t select_at, std::size_t glyphs_at, std::size_t array_at) {
        return fixed(391) + fixed(392) + fixed(0) + "\x0C\x1E" + fixed(charset_at) + "\x0F" + fixed(glyphs_at) +
               "\x11" + fixed(array_at) + "\x0C\x24" + fixed(select_at) + "\x0C\x25";
    };
    const std::string header("\x01\x00\x04\x04", 4);
    const std::string names = index_of({"Bench"});
    // Header, Name INDEX, Top DICT INDEX (same length as the real one), String INDEX and the
    // two-byte empty Global Subr INDEX come first; the offsets below must follow the order of
    // concatenation at the end.
    std::size_t at = header.size() + names.size() + index_of({top(0, 0, 0, 0)}).size() + strings.size() + 2;
    const std::size_t charset_at = at;
    at += charset.size();
    const std::size_t select_at = at;
    at += fd_select.size();
    const std::size_t charstrings_at = at;
    at += charstrings_index.size();
    const std::size_t array_at = at;
    // Each font DICT is two five-byte operands plus the Private operator, 11 bytes, so these
    // placeholders give the FDArray's true size.
    const std::size_t array_size = index_of({std::string(11, ' '), std::string(11, ' ')}).size();
    const std::size_t private_at = array_at + array_size;
    const std::string fd_dict = fixed(private_dict.size()) + fixed(private_at) + "\x12";
    return header + names + index_of({top(charset_at, select_at, charstrings_at, array_at)}) + strings + be16(0) +
           charset + fd_select + charstrings_index + index_of({fd_dict, fd_dict}) + private_dict;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t max_n = 100000;
    if (argc > 1) {
        max_n = 0;
        for (const char c : std::string_view(argv[1])) max_n = max_n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (std::uint64_t n = max_n / 8 == 0 ? 1 : max_n / 8; n <= max_n; n *= 2) {
        const auto ranges = static_cast<std::uint32_t>(n);
        const std::string wide = to_unicode(ranges, 65536);
        auto start = Clock::now();
        const auto wide_cmap = vornel::UnicodeCmap::parse(wide);
        const double wide_s = seconds_since(start);

        const std::string narrow = to_unicode(ranges, 4096);
        start = Clock::now();
        const auto narrow_cmap = vornel::UnicodeCmap::parse(narrow);
        const double narrow_s = seconds_since(start);
        start = Clock::now();
        std::size_t found = 0;
        for (std::uint64_t i = 0; i < 10 * n; ++i) {
            // Scatters lookups over codes 0 to ranges*7 + 4095, the span the narrow ranges cover
            // except its last seven codes.
            const auto code = static_cast<std::uint32_t>((i * 40503u) % (ranges * 7 + 4096));
            found += narrow_cmap && narrow_cmap->lookup(be32(code)).has_value();
        }
        const double lookup_s = seconds_since(start);

        // Glyph count grows with n to 65,535 at n = max_n, the most the 16-bit counts can hold;
        // e.g. max_n 100,000 and n 12,500 give 8,191.
        const auto glyphs = static_cast<std::uint32_t>(std::min<std::uint64_t>(n * 65535 / max_n, 65535));
        const std::string program = cid_program(glyphs);
        start = Clock::now();
        double total = 0;
        if (const auto parsed = vornel::font_embedding::CffCidProgram::parse(program)) {
            for (std::uint32_t g = 0; g < glyphs; ++g) total += parsed->glyph_width(g).value_or(0);
        }
        const double widths_s = seconds_since(start);
        start = Clock::now();
        vornel::font_files::FontAcceptance fonts;
        std::size_t cids = 0;
        if (const auto face = vornel::font_files::CffFace::open(fonts, program)) cids = face->cid_glyphs().size();
        const double face_s = seconds_since(start);
        std::printf(
            "ranges=%llu wide_parse_s=%.4f (%s) narrow_parse_s=%.4f lookups=%llu lookup_s=%.4f found=%zu | glyphs=%u "
            "widths_s=%.4f (sum %.0f) face_s=%.4f cids=%zu\n",
            static_cast<unsigned long long>(n), wide_s, wide_cmap ? "read" : "malformed: surrogate destinations",
            narrow_s, static_cast<unsigned long long>(10 * n), lookup_s, found, glyphs, widths_s, total, face_s, cids);
    }
    return 0;
}
