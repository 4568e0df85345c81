// Times the page checks of the document-features inspector (presentation
// steps and the five boundary boxes of every page) on a deep page tree: a
// chain of `levels` Pages nodes, the MediaBox on the top one only, and
// `pages` pages hanging from nodes spread over the chain. Every box of every
// page is looked up along /Parent; with the lookups memoised per node and
// key, the chain is climbed once per key rather than once per page and key.
// For comparison, the same lookups are also timed through the plain walk.
//
// The document is built in memory (no parsing).
//
// Usage: page_checks_bench [pages] [levels]
#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "document/object_resolution.hpp"
#include "document/page_tree.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using bench_support::set_root_trailer;
using vornel::pdf::Object;

constexpr std::uint32_t kFirstNode = 10;

// Nodes kFirstNode .. kFirstNode + levels - 1, each the parent of the next;
// pages after them, page i under node (i mod levels) counted from the
// bottom, so most pages sit deep.
vornel::pdf::Document make_document(std::uint32_t pages, std::uint32_t levels, std::vector<vornel::PageEntry>& list) {
    std::vector<std::pair<vornel::PdfObjectId, Object>> objects;
    vornel::pdf::Dictionary catalog;
    catalog.set("Type", Object::name("Catalog"));
    objects.emplace_back(vornel::PdfObjectId{1, 0}, Object::dictionary(std::move(catalog)));
    for (std::uint32_t level = 0; level < levels; ++level) {
        vornel::pdf::Dictionary node;
        node.set("Type", Object::name("Pages"));
        if (level == 0) {
            node.set("MediaBox", Object::array({Object::integer(0), Object::integer(0), Object::integer(612),
                                                Object::integer(792)}));
        } else {
            node.set("Parent", Object::reference({kFirstNode + level - 1, 0}));
        }
        objects.emplace_back(vornel::PdfObjectId{kFirstNode + level, 0}, Object::dictionary(std::move(node)));
    }
    const std::uint32_t first_page = kFirstNode + levels;
    for (std::uint32_t i = 0; i < pages; ++i) {
        vornel::pdf::Dictionary page;
        page.set("Type", Object::name("Page"));
        page.set("Parent", Object::reference({kFirstNode + levels - 1 - i % levels, 0}));
        objects.emplace_back(vornel::PdfObjectId{first_page + i, 0}, Object::dictionary(std::move(page)));
        list.push_back(vornel::PageEntry::reference({first_page + i, 0}));
    }
    vornel::pdf::Document document;
    document.set_objects(std::move(objects));
    set_root_trailer(document);
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    const auto pages = static_cast<std::uint32_t>(argument(argc, argv, 1, 100000));
    const auto levels = static_cast<std::uint32_t>(argument(argc, argv, 2, 200));

    std::vector<vornel::PageEntry> list;
    const vornel::pdf::Document document = make_document(pages, levels, list);
    vornel::SafetyLimits limits;
    limits.max_reference_depth = levels + 1;

    auto start = std::chrono::steady_clock::now();
    auto summary = vornel::document_features::inspect(document, list, limits);
    const double inspected = seconds_since(start);
    if (!summary) {
        fmt::print("inspection failed: {}\n", summary.error().display());
        return 1;
    }

    // The same lookups through the plain walk, one climb per page and key.
    constexpr std::string_view kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
    std::uint64_t found = 0;
    start = std::chrono::steady_clock::now();
    for (const vornel::PageEntry& entry : list) {
        const vornel::pdf::Dictionary* page = entry.resolve(document);
        for (std::string_view key : kBoxes) {
            auto value = vornel::object_resolution::inherited_page_boundary(document, *page, limits, key);
            if (value && *value != nullptr) ++found;
        }
    }
    const double plain = seconds_since(start);

    fmt::print("pages={} levels={} inspect_s={:.3f} plain_walk_s={:.3f} boxes_found={} findings={}\n", pages, levels,
               inspected, plain, found, summary->page_boundary_failures.size());
    return 0;
}
