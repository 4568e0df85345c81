// libFuzzer target over the readers of Type 1 and CFF font programs (CFF
// widths with their subroutines followed) and the bare-CFF face. The input is
// one font program as a /FontFile or /FontFile3 stream would hold it. Besides
// crashes, it checks that the readers agree:
// the facts read once equal the single readers, borrowed names and INDEX
// elements lie within the input, the glyph-to-font-DICT table of a CID-keyed
// program equals the range by range FDSelect lookup while a name-keyed one
// gives every glyph font DICT 0 or none, the face's name and CID maps keep
// the lowest glyph, and the subset prefixes of a name are counted as
// FreeType's stripping moves them; the estimate of FreeType's open runs
// under every charmap question. Inputs that once broke a check are kept in
// fuzz/regressions/type1_cff_fuzzer/. The seeds in fuzz/seeds/type1_cff_fuzzer/ were written with the
// tests' font builder (validator/tests/support/font_builder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/load_budgets.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/type1_program.hpp"
#include "platform/font/cff_face.hpp"
#include "platform/font/font_acceptance.hpp"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_type1(std::string_view bytes) {
    using namespace vornel::font_embedding;
    const Type1ProgramFacts facts = type1_program_facts(bytes);
    if (facts.char_names != type1_program_char_names(bytes)) __builtin_trap();
    if (!(facts.encoding == type1_program_encoding(bytes))) __builtin_trap();
    if (facts.widths != type1_charstring_widths(bytes)) __builtin_trap();
    for (const auto& name : facts.char_names) {
        if (name.empty()) __builtin_trap();
    }
    for (const std::string_view name : type1_charset_names(bytes)) {
        if (name.empty() || !inside(name, bytes)) __builtin_trap();
    }
    if (type1_pfb_payload(bytes).size() > bytes.size()) __builtin_trap();
    if (type1_eexec_ciphertext(bytes).size() > bytes.size()) __builtin_trap();
}

// The charstring steps one input's widths may read.
constexpr std::uint64_t kFuzzCharstringSteps = std::uint64_t{1} << 20;

void check_cff(std::string_view bytes) {
    using namespace vornel::font_embedding;
    for (const std::size_t offset : {std::size_t{0}, std::size_t{4}}) {
        if (const auto index = cff_index(bytes, offset)) {
            if (index->end > bytes.size()) __builtin_trap();
            for (const auto element : index->elements) {
                if (!inside(element, bytes)) __builtin_trap();
            }
        }
    }
    const CffDict dict = cff_dict(bytes);
    (void)cff_dict_offset(dict);
    (void)cff_charstring_width(bytes, 0, 0, {}, nullptr, kFuzzCharstringSteps);
    (void)type3_charproc_width(bytes);
    (void)cff_glyph_indexes_intact(bytes);
    for (const CffUnicodeCharmap charmap :
         {CffUnicodeCharmap::WhenNameKeyed, CffUnicodeCharmap::Made, CffUnicodeCharmap::NotMade})
        (void)cff_open_work_estimate(bytes, charmap);
    // The prefixes and moves counted in one pass are those of FreeType's
    // stripping made move by move (on short names, whose moves are few).
    if (bytes.size() <= 4096) {
        const std::string_view name = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
        std::string moved(name);
        moved.push_back('\0');
        std::uint64_t prefixes = 0;
        std::uint64_t moves = 0;
        for (std::size_t length = moved.size(); length >= 7 && moved[6] == '+';) {
            if (!std::all_of(moved.begin(), moved.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) break;
            for (std::size_t i = 7; i < length; ++i, ++moves) moved[i - 7] = moved[i];
            length -= 7;
            ++prefixes;
        }
        if (!(cff_subset_prefixes(name) == CffSubsetPrefixes{.prefixes = prefixes, .moves = moves})) __builtin_trap();
    }
    // The subroutine-following reader over INDEXes taken from the input: the
    // INDEX at its start as local Subrs, the one after it as Global Subrs,
    // what follows as the charstring. Its steps are bounded, and under the
    // sanitizers a read outside the input fails.
    if (const auto local = cff_index(bytes, 0)) {
        const auto global = cff_index(bytes, local->end);
        const std::size_t rest = global ? global->end : local->end;
        const CffSubroutines subroutines{.global = global ? &global->elements : nullptr,
                                         .local = &local->elements};
        (void)cff_charstring_width(bytes.substr(rest), 0, 0, subroutines, nullptr, kFuzzCharstringSteps);
    }

    const auto parsed = CffCidProgram::parse(bytes);
    if (!parsed) return;
    // The glyph widths read from a charstring total of their own, as a load
    // reads them from its total: a width may take what the total has left.
    vornel::WorkBudget charstrings{.limit = kFuzzCharstringSteps, .spent = 0};
    const std::size_t glyphs = std::min<std::size_t>(parsed->glyph_count() + 2, 1024);
    // The Name INDEX at the header size the header declares, which a
    // program that parsed has.
    const auto names = cff_index(bytes, *cff_name_index_at(bytes));
    const auto tops = names ? cff_index(bytes, names->end) : std::nullopt;
    if (!tops || tops->elements.empty()) __builtin_trap();
    const CffDict top = cff_dict(tops->elements.front());
    // Only a program with ROS is CID-keyed. In any other program FDSelect and
    // FDArray mean nothing, even when present: the Top DICT stands for font
    // DICT 0 of every glyph when its Private DICT reads, and for none when it
    // does not.
    const bool cid_keyed = top.find(kCffRos) != nullptr;
    const auto select = cff_dict_offset(top);
    const auto array_at = cff_operator_offset(top, kCffFdArray);
    const bool table =
        cid_keyed && select && array_at && *array_at <= bytes.size() && cff_index(bytes, *array_at);
    const auto first_fd = parsed->font_dict_for(0);
    for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
        const auto fd = parsed->font_dict_for(static_cast<std::uint32_t>(glyph));
        if (fd && glyph >= parsed->glyph_count()) __builtin_trap();
        // Where the table was built, it agrees with the range-by-range lookup.
        if (table && glyph < parsed->glyph_count() &&
            fd != cff_fd_select(bytes, *select, static_cast<std::uint32_t>(glyph)))
            __builtin_trap();
        if (cid_keyed && !table && fd) __builtin_trap();
        if (!cid_keyed && glyph < parsed->glyph_count() && (fd != first_fd || (fd && *fd != 0))) __builtin_trap();
        std::uint64_t steps = 0;
        const auto width = parsed->glyph_width(static_cast<std::uint32_t>(glyph), &steps, charstrings.remaining());
        if (steps > charstrings.remaining() + 1) __builtin_trap();
        charstrings.spend(steps);
        if (width && !fd) __builtin_trap();
    }
    if (parsed->glyph_count() > 0 &&
        parsed->glyph_width(0, nullptr, kFuzzCharstringSteps) != cff_cid_glyph_width(bytes, 0, kFuzzCharstringSteps)) {
        const auto a = parsed->glyph_width(0, nullptr, kFuzzCharstringSteps);
        const auto b = cff_cid_glyph_width(bytes, 0, kFuzzCharstringSteps);
        // NaN widths compare unequal to themselves.
        if (!(a && b && *a != *a && *b != *b)) __builtin_trap();
    }
}

void check_face(std::string_view bytes) {
    vornel::font_files::FontAcceptance fonts;
    const auto face = vornel::font_files::CffFace::open(fonts, bytes);
    if (!face) return;
    const std::uint32_t glyphs = std::min<std::uint32_t>(face->glyph_count(), 512);
    const auto glyphs_by_cid = face->cid_glyphs();
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        if (const auto name = face->glyph_name(glyph)) {
            const auto first = face->glyph_by_name(*name);
            if (!first || *first > glyph) __builtin_trap();
        }
        if (const auto cid = face->glyph_cid(glyph)) {
            const auto found = glyphs_by_cid.find(*cid);
            if (found == glyphs_by_cid.end() || found->second > glyph) __builtin_trap();
        }
    }
    // The glyph of each CID read from the charset is that of FreeType's map.
    if (face->cid_keyed()) {
        const auto lookup = vornel::font_embedding::cff_face_cid_glyphs(*face, bytes);
        for (std::uint32_t cid = 0; cid <= 65536; ++cid) {
            const auto found = glyphs_by_cid.find(cid);
            const auto glyph = lookup.glyph_of(cid);
            if (found == glyphs_by_cid.end() ? glyph.has_value() : glyph != found->second) __builtin_trap();
        }
    }
    for (unsigned code = 0; code < 256; ++code) {
        const auto glyph = face->glyph_by_code(static_cast<std::uint8_t>(code));
        if (glyph && *glyph > 0 && *glyph >= face->glyph_count() && !face->cid_keyed()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_type1(bytes);
    check_cff(bytes);
    check_face(bytes);
    return 0;
}
