// The name-encoding walk on documents built in memory: many pages that share
// one resources dictionary of many direct entries (each entry a font whose
// /BaseFont is not valid UTF-8), so that walking the dictionary once per page
// would cost pages x entries. Prints the time per page for growing page
// counts; linear work keeps it flat.
//
// usage: name_encoding_bench [ENTRIES [MAX_PAGES]]   (defaults 10000, 100000)
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench_support.hpp"
#include "document/page_tree.hpp"
#include "fonts/unicode_names.hpp"
#include "platform/pdf/document.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using namespace vornel;
using pdf::Object;

// Object 2 is the page tree root holding the shared resources; pages are
// objects 3 onward.
pdf::Document shared_resources(std::uint64_t entries, std::uint64_t pages, std::vector<PageEntry>& list) {
    std::vector<pdf::Dictionary::Entry> fonts;
    fonts.reserve(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
        fonts.emplace_back("F" + std::to_string(i),
                           Object::dictionary(pdf::Dictionary(
                               {{"Type", Object::name("Font")}, {"BaseFont", Object::name("Caf\xE9")}})));
    }
    pdf::Document document;
    document.add_object(
        {2, 0}, Object::dictionary(pdf::Dictionary(
                    {{"Type", Object::name("Pages")},
                     {"Resources", Object::dictionary(pdf::Dictionary(
                                       {{"Font", Object::dictionary(pdf::Dictionary(std::move(fonts)))}}))}})));
    std::vector<std::pair<PdfObjectId, Object>> objects;
    for (std::uint64_t p = 0; p < pages; ++p) {
        const PdfObjectId id{static_cast<std::uint32_t>(3 + p), 0};
        objects.emplace_back(id, Object::dictionary(pdf::Dictionary(
                                     {{"Type", Object::name("Page")}, {"Parent", Object::reference({2, 0})}})));
        list.push_back(PageEntry::reference(id));
    }
    objects.emplace_back(PdfObjectId{2, 0}, *document.find({2, 0}));
    document.set_objects(std::move(objects));
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t entries = argument(argc, argv, 1, 10000);
    const std::uint64_t max_pages = argument(argc, argv, 2, 100000);
    fmt::print("{} direct font entries in one resources dictionary shared by every page\n", entries);
    for (std::uint64_t pages = 1000; pages <= max_pages; pages *= 10) {
        std::vector<PageEntry> list;
        const pdf::Document document = shared_resources(entries, pages, list);
        const auto start = std::chrono::steady_clock::now();
        auto findings = unicode_names::inspect(document, list, SafetyLimits{});
        const double seconds = seconds_since(start);
        if (!findings) {
            fmt::print("pages={} error: {}\n", pages, findings.error().display());
            return 1;
        }
        fmt::print("pages={} findings={} seconds={:.4f} microseconds_per_page={:.3f}\n", pages, findings->size(),
                   seconds, seconds * 1e6 / static_cast<double>(pages));
    }
    return 0;
}
