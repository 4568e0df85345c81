/*
 * Serves the predefined CMap texts that are linked in as read-only blobs, each bounded by a start
 * and an end symbol, and answers which names ISO 32000-1 Table 118 lists. The list include is
 * expanded twice with different definitions of the same macro: first to declare the symbols, then
 * to build the name-to-blob table. Because both expansions read the one list, the table and the
 * symbols stay in step. get binary-searches that table by name and turns the two symbols into a
 * view, and names copies out the table's names. The Table 118 check is a separate binary search
 * over its own sorted array.
 */
#include "fonts/predefined_cmaps.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// The blobs are emitted by the generated assembler file, one start and one end
// symbol per text.
#define VORNEL_CMAP_TEXT(index, name)                                                         \
    extern "C" __attribute__((visibility("hidden"))) const char vornel_cmap_text_##index##_start[]; \
    extern "C" __attribute__((visibility("hidden"))) const char vornel_cmap_text_##index##_end[];
#include "predefined_cmap_list.inc"
#undef VORNEL_CMAP_TEXT

namespace vornel {

namespace {

struct PredefinedCmapText {
    std::string_view name;
    const char* begin;
    const char* end;
};

constexpr PredefinedCmapText kTexts[] = {
#define VORNEL_CMAP_TEXT(index, name) {name, vornel_cmap_text_##index##_start, vornel_cmap_text_##index##_end},
#include "predefined_cmap_list.inc"
#undef VORNEL_CMAP_TEXT
};

// get searches with lower_bound, which needs this order, so a list entry out of byte order stops
// the build instead of making lookups miss.
static_assert(std::ranges::is_sorted(kTexts, {}, &PredefinedCmapText::name),
              "the predefined CMap names must be in byte order");

// ISO 32000-1, Table 118, in byte order.
constexpr std::array<std::string_view, 61> kPdfa23Predefined = {
    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",   "90pv-RKSJ-H",
    "Add-RKSJ-H",     "Add-RKSJ-V",     "B5pc-H",         "B5pc-V",         "CNS-EUC-H",      "CNS-EUC-V",
    "ETen-B5-H",      "ETen-B5-V",      "ETenms-B5-H",    "ETenms-B5-V",    "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",     "Ext-RKSJ-V",     "GB-EUC-H",       "GB-EUC-V",       "GBK-EUC-H",      "GBK-EUC-V",
    "GBK2K-H",        "GBK2K-V",        "GBKp-EUC-H",     "GBKp-EUC-V",     "GBpc-EUC-H",     "GBpc-EUC-V",
    "H",              "HKscs-B5-H",     "HKscs-B5-V",     "Identity-H",     "Identity-V",     "KSC-EUC-H",
    "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",    "KSCpc-EUC-H",
    "UniCNS-UCS2-H",  "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H",   "UniGB-UCS2-V",
    "UniGB-UTF16-H",  "UniGB-UTF16-V",  "UniJIS-UCS2-H",  "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniKS-UTF16-H",  "UniKS-UTF16-V",
    "V",
};

static_assert(std::ranges::is_sorted(kPdfa23Predefined), "the Table 118 names must be in byte order");

}  // namespace

namespace predefined_cmaps {

std::optional<std::string_view> get(std::string_view name) {
    // lower_bound lands on the first entry whose name is not less than the key; for a missing name
    // that is the next larger name, or the end.
    const auto* found = std::ranges::lower_bound(kTexts, name, {}, &PredefinedCmapText::name);
    if (found == std::end(kTexts) || found->name != name) {
        return std::nullopt;
    }
    // The blob's length is the distance between its end and start symbols.
    return std::string_view(found->begin, static_cast<std::size_t>(found->end - found->begin));
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    // Reserving the table's size means the loop never reallocates.
    out.reserve(std::size(kTexts));
    for (const PredefinedCmapText& text : kTexts) {
        out.push_back(text.name);
    }
    return out;
}

}  // namespace predefined_cmaps

namespace font_embedding {

bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    // Only an exact, case-sensitive match counts, so "identity-h" is false while "Identity-H" is
    // true.
    return std::ranges::binary_search(kPdfa23Predefined, name);
}

}  // namespace font_embedding

}  // namespace vornel
