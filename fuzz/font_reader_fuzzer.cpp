// libFuzzer target over the readers of font programs: the sfnt table
// directory, the 'cmap' subtables, RawTrueType, the unwrapping of WOFF,
// WOFF2, resource forks and MacBinary, and the FreeType acceptance test. The
// input is one font program as a /FontFile2 or /FontFile3 stream would hold
// it. Besides crashes, it checks that the readers agree: a
// RawTrueType exists exactly when the table directory reads, its tables lie
// within the input, glyph 0 is never a found glyph (the plain subtable lookup
// gives it, and otherwise the same identifiers), and an advance exists only
// below the glyph count; an unwrapping never decodes more than its limit,
// and gives an sfnt only when it stayed within it. The seeds in
// fuzz/seeds/font_reader_fuzzer/ were written with the tests' font builder
// (validator/tests/support/font_builder), the wrapped ones by
// fuzz/make_seeds.py.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fonts/truetype.hpp"
#include "platform/font/cmap.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/font/sfnt.hpp"
#include "platform/font/sfnt_containers.hpp"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto font = font_files::SfntFont::parse(bytes);
    const auto raw = font_embedding::RawTrueType::parse(bytes);
    if (font.has_value() != raw.has_value()) __builtin_trap();
    if (font) {
        for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf", "CFF "}) {
            if (const auto table = font->table(tag); table && !inside(*table, bytes)) __builtin_trap();
        }
        if (const auto table = font->table("cmap")) {
            if (const auto cmap = font_files::CmapTable::parse(*table)) {
                const std::uint32_t count = std::min<std::uint32_t>(cmap->declared_count(), 64);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const auto subtable = cmap->subtable(static_cast<std::uint16_t>(i));
                    if (!subtable) continue;
                    for (std::uint32_t code : {0u, 0x20u, 0x41u, 0xE9u, 0xFFu, 0x100u, 0x8140u, 0xFFFFu, 0x1F600u,
                                               0xFFFFFFFFu}) {
                        const auto glyph = subtable->glyph(code);
                        if (glyph && *glyph == 0) __builtin_trap();
                        // The plain lookup gives the missing glyph 0 too;
                        // every other identifier is the same.
                        const auto found = subtable->lookup(code);
                        if (glyph != (found && *found != 0 ? found : std::nullopt)) __builtin_trap();
                    }
                }
            }
        }
        const auto summary = font_embedding::program_cmap_summary(bytes);
        if (summary.has_value() != raw->cmap.has_value()) __builtin_trap();
    }
    if (raw) {
        for (std::uint32_t code = 0; code < 0x180; ++code) {
            if (const auto glyph = raw->glyph_index(code); glyph && *glyph == 0) __builtin_trap();
        }
        for (std::uint32_t code : {0x2022u, 0xFB01u, 0x10000u, 0x1F600u, 0xFFFFFFFFu}) raw->glyph_index(code);
        const std::uint32_t glyphs = std::min<std::uint32_t>(raw->glyph_count.value_or(0) + 2, 4096);
        for (std::uint32_t glyph = 0; glyph < glyphs && glyph <= 0xFFFF; ++glyph) {
            const auto advance = raw->glyph_hor_advance(static_cast<std::uint16_t>(glyph));
            if (advance && (!raw->glyph_count || glyph >= *raw->glyph_count)) __builtin_trap();
        }
    }

    // A small limit, so that a bomb meets it.
    constexpr std::uint64_t kMaxDecoded = 1u << 20;
    const auto unwrapped = font_files::unwrap_sfnt_container(bytes, kMaxDecoded);
    if (unwrapped.decoded_bytes > kMaxDecoded) __builtin_trap();
    if (unwrapped.sfnt.size() > unwrapped.decoded_bytes) __builtin_trap();
    if (unwrapped.over_limit && !unwrapped.sfnt.empty()) __builtin_trap();
    if (unwrapped.container == font_files::SfntContainer::None && !unwrapped.sfnt.empty()) __builtin_trap();
    if (!unwrapped.sfnt.empty()) {
        if (const auto inner = font_files::SfntFont::parse(unwrapped.sfnt)) {
            for (const char* tag : {"cmap", "head", "maxp", "name", "post"}) {
                if (const auto table = inner->table(tag); table && !inside(*table, unwrapped.sfnt)) __builtin_trap();
            }
        }
    }

    font_files::FontAcceptance acceptance;
    const bool sfnt = acceptance.accepts_sfnt(bytes);
    const bool bare = acceptance.accepts_bare_cff(bytes);
    if (sfnt && bare) __builtin_trap();
    return 0;
}
