// Times the annotation and form inspectors on two documents built in memory
// (no parsing):
//
// - "parent tree": `annotations` annotations, 1000 to a page, each with
//   /Contents and its own /StructParent, over a ParentTree of as many leaves
//   of one entry each under one root, so that a search of the tree from its
//   root per annotation would cost annotations times leaves; every second
//   structure element has /Lang.
// - "shared annots": `pages` pages that all list one /Annots array of
//   `per_page` direct Widget annotations without appearances, which a walk of
//   every page's array would visit pages times per_page times.
//
// Usage: annotation_bench [annotations] [pages] [per_page]
#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "document/page_tree.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "structure/annotations.hpp"
#include "structure/forms.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using bench_support::set_root_trailer;
using vornel::PageEntry;
using vornel::PdfObjectId;
using Array = std::vector<vornel::pdf::Object>;  // the items an array is built from
using vornel::pdf::Dictionary;
using vornel::pdf::Object;

void add_catalog(vornel::pdf::Document& document, Dictionary catalog) {
    catalog.set("Type", Object::name("Catalog"));
    document.add_object({1, 0}, Object::dictionary(std::move(catalog)));
    set_root_trailer(document);
}

// Objects: catalog 1, structure tree root 2, ParentTree 3; leaf i is 10 + i,
// its structure element 10 + n + i and annotation 10 + 2n + i; pages follow.
vornel::pdf::Document parent_tree_document(std::uint32_t n, std::vector<PageEntry>& pages) {
    vornel::pdf::Document document;
    // Gathered and set at once: add_object keeps the table sorted per call.
    std::vector<std::pair<PdfObjectId, Object>> objects;
    auto add = [&](PdfObjectId id, Object object) { objects.emplace_back(id, std::move(object)); };
    Array leaves;
    Array annots;
    const std::uint32_t first_page = 10 + 3 * n;
    for (std::uint32_t i = 0; i < n; ++i) {
        Dictionary leaf;
        leaf.set("Nums", Object::array({Object::integer(i), Object::reference({10 + n + i, 0})}));
        add({10 + i, 0}, Object::dictionary(std::move(leaf)));
        leaves.push_back(Object::reference({10 + i, 0}));

        Dictionary element;
        element.set("S", Object::name("Annot"));
        if (i % 2 == 0) element.set("Lang", Object::string("en"));
        add({10 + n + i, 0}, Object::dictionary(std::move(element)));

        Dictionary annotation;
        annotation.set("Subtype", Object::name("Text"));
        annotation.set("F", Object::integer(4));
        annotation.set("Contents", Object::string("note"));
        annotation.set("StructParent", Object::integer(i));
        annotation.set("Rect", Object::array({Object::integer(0), Object::integer(0), Object::integer(0),
                                              Object::integer(0)}));
        add({10 + 2 * n + i, 0}, Object::dictionary(std::move(annotation)));
        annots.push_back(Object::reference({10 + 2 * n + i, 0}));
        if (annots.size() == 1000 || i + 1 == n) {
            const PdfObjectId page_id{first_page + static_cast<std::uint32_t>(pages.size()), 0};
            Dictionary page;
            page.set("Type", Object::name("Page"));
            page.set("Annots", Object::array(std::move(annots)));
            annots.clear();
            add(page_id, Object::dictionary(std::move(page)));
            pages.push_back(PageEntry::reference(page_id));
        }
    }
    Dictionary parent_tree;
    parent_tree.set("Kids", Object::array(std::move(leaves)));
    add({3, 0}, Object::dictionary(std::move(parent_tree)));
    Dictionary root;
    root.set("Type", Object::name("StructTreeRoot"));
    root.set("ParentTree", Object::reference({3, 0}));
    add({2, 0}, Object::dictionary(std::move(root)));
    document.set_objects(std::move(objects));
    Dictionary catalog;
    catalog.set("StructTreeRoot", Object::reference({2, 0}));
    add_catalog(document, std::move(catalog));
    return document;
}

// Objects: catalog 1, the shared /Annots array 2, pages from 10.
vornel::pdf::Document shared_annots_document(std::uint32_t page_count, std::uint32_t per_page,
                                             std::vector<PageEntry>& pages) {
    vornel::pdf::Document document;
    std::vector<std::pair<PdfObjectId, Object>> objects;
    auto add = [&](PdfObjectId id, Object object) { objects.emplace_back(id, std::move(object)); };
    Array annots;
    for (std::uint32_t i = 0; i < per_page; ++i) {
        Dictionary annotation;
        annotation.set("Subtype", Object::name("Widget"));
        annotation.set("F", Object::integer(4));
        annotation.set("Rect", Object::array({Object::integer(0), Object::integer(0), Object::integer(10),
                                              Object::integer(10)}));
        annots.push_back(Object::dictionary(std::move(annotation)));
    }
    add({2, 0}, Object::array(std::move(annots)));
    for (std::uint32_t i = 0; i < page_count; ++i) {
        Dictionary page;
        page.set("Type", Object::name("Page"));
        page.set("Annots", Object::reference({2, 0}));
        add({10 + i, 0}, Object::dictionary(std::move(page)));
        pages.push_back(PageEntry::reference({10 + i, 0}));
    }
    document.set_objects(std::move(objects));
    add_catalog(document, Dictionary{});
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    const auto annotations = static_cast<std::uint32_t>(argument(argc, argv, 1, 100000));
    const auto page_count = static_cast<std::uint32_t>(argument(argc, argv, 2, 10000));
    const auto per_page = static_cast<std::uint32_t>(argument(argc, argv, 3, 1000));
    const vornel::SafetyLimits limits;

    std::vector<PageEntry> pages;
    auto start = std::chrono::steady_clock::now();
    const vornel::pdf::Document tree = parent_tree_document(annotations, pages);
    const double built = seconds_since(start);
    start = std::chrono::steady_clock::now();
    auto summary = vornel::annotations::inspect(tree, pages, false, limits);
    const double inspected = seconds_since(start);
    if (!summary) {
        fmt::print("annotation inspection failed: {}\n", summary.error().display());
        return 1;
    }
    fmt::print("parent tree: annotations={} build_s={:.3f} inspect_s={:.3f} contents_findings={}\n", annotations,
               built, inspected, summary->contents_language_failures.size());

    pages.clear();
    start = std::chrono::steady_clock::now();
    const vornel::pdf::Document shared = shared_annots_document(page_count, per_page, pages);
    const double built_shared = seconds_since(start);
    start = std::chrono::steady_clock::now();
    auto shared_summary = vornel::annotations::inspect(shared, pages, false, limits);
    const double annotations_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    auto forms_summary = vornel::forms::inspect(shared, pages, limits);
    const double forms_s = seconds_since(start);
    if (!shared_summary || !forms_summary) {
        fmt::print("shared annots inspection failed\n");
        return 1;
    }
    fmt::print(
        "shared annots: pages={} per_page={} build_s={:.3f} annotations_s={:.3f} forms_s={:.3f} "
        "appearance_findings={} widget_findings={}\n",
        page_count, per_page, built_shared, annotations_s, forms_s,
        shared_summary->missing_appearance_failures.size(), forms_summary->widget_appearance_failures.size());
    return 0;
}
