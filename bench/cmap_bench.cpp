// CMap parsing and decoding at growing sizes, to show near-linear time:
// an embedded CMap of N overlapping two-byte cidranges decoding 10 N codes,
// and N Type0 fonts naming UniJIS-UCS2-H through one inspection's memo.
// Usage: cmap_bench [MAX_N] (default 100000; sizes double up to MAX_N).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "fonts/cmap_parser.hpp"

namespace {

using bench_support::Clock;
using bench_support::seconds_since;

// N cidranges <lo> <lo + 4095> over 16-bit codes, each starting 7 codes after
// the previous one, so that most codes are covered by hundreds of ranges.
std::string overlapping_cmap(std::uint32_t ranges) {
    std::string text = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    text += fmt::format("{} begincidrange\n", ranges);
    for (std::uint32_t i = 0; i < ranges; ++i) {
        std::uint32_t low = (i * 7) % 0xF000;
        text += fmt::format("<{:04X}> <{:04X}> {}\n", low, low + 4095, i % 1000);
    }
    text += "endcidrange\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t max_n = 100000;
    if (argc > 1) {
        std::string_view arg = argv[1];
        max_n = 0;
        for (char c : arg) max_n = max_n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (std::uint64_t n = max_n / 8 == 0 ? 1 : max_n / 8; n <= max_n; n *= 2) {
        std::string text = overlapping_cmap(static_cast<std::uint32_t>(n));
        std::string shown;
        for (std::uint64_t i = 0; i < 10 * n; ++i) {
            std::uint32_t code = static_cast<std::uint32_t>((i * 40503u) % 0xFFFF);  // every code a range covers
            shown.push_back(static_cast<char>(code >> 8));
            shown.push_back(static_cast<char>(code & 0xFF));
        }
        auto start = Clock::now();
        vornel::CmapDecoder decoder = vornel::font_embedding::embedded_cmap_decoder(text);
        double build = seconds_since(start);
        start = Clock::now();
        auto cids = decoder.decode(shown);
        double decode = seconds_since(start);

        start = Clock::now();
        vornel::CmapMemo memo;
        std::size_t decoded = 0;
        for (std::uint64_t font = 0; font < n / 10; ++font) {
            auto named = memo.named_decoder("UniJIS-UCS2-H");
            decoded += named->decode(std::string("\x30\x42", 2)).has_value();
        }
        double named = seconds_since(start);
        std::printf("ranges=%llu build_s=%.4f codes=%llu decode_s=%.4f decoded=%zu named_fonts=%llu named_s=%.4f (%zu)\n",
                    static_cast<unsigned long long>(n), build, static_cast<unsigned long long>(10 * n), decode,
                    cids ? cids->size() : 0, static_cast<unsigned long long>(n / 10), named, decoded);
    }
    return 0;
}
