// Times the action inspector on documents built in memory (no parsing):
//
// - "flat outline": `items` outline items in one run of siblings, under the
//   default limits; the labels of items past the depth limit count their
//   sibling steps, so the walk stays linear.
// - "action chain": `actions` actions, each the /Next of the one before
//   (the reference-depth limit raised to let the chain through), every
//   thousandth a Launch; labels are spelt only for those findings.
// - "action array": `actions` actions in the /Next array of one action.
//
// Usage: action_bench [items] [actions]
#include <fmt/core.h>

#include <span>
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
#include "structure/actions.hpp"

namespace {

using bench_support::argument;
using bench_support::peak_rss_kb;
using bench_support::seconds_since;
using bench_support::set_root_trailer;
using vornel::PageEntry;
using vornel::PdfObjectId;
using Array = std::vector<vornel::pdf::Object>;  // the items an array is built from
using vornel::pdf::Dictionary;
using vornel::pdf::Object;

void finish(vornel::pdf::Document& document, std::vector<std::pair<PdfObjectId, Object>> objects,
            Dictionary catalog) {
    catalog.set("Type", Object::name("Catalog"));
    objects.emplace_back(PdfObjectId{1, 0}, Object::dictionary(std::move(catalog)));
    document.set_objects(std::move(objects));
    set_root_trailer(document);
}

// Outline root 2, items from 10.
vornel::pdf::Document flat_outline(std::uint32_t items) {
    vornel::pdf::Document document;
    std::vector<std::pair<PdfObjectId, Object>> objects;
    for (std::uint32_t i = 0; i < items; ++i) {
        Dictionary item;
        item.set("Title", Object::string("item"));
        if (i + 1 < items) item.set("Next", Object::reference({11 + i, 0}));
        objects.emplace_back(PdfObjectId{10 + i, 0}, Object::dictionary(std::move(item)));
    }
    Dictionary outlines;
    outlines.set("First", Object::reference({10, 0}));
    objects.emplace_back(PdfObjectId{2, 0}, Object::dictionary(std::move(outlines)));
    Dictionary catalog;
    catalog.set("Outlines", Object::reference({2, 0}));
    finish(document, std::move(objects), std::move(catalog));
    return document;
}

Dictionary action(std::uint32_t i) {
    Dictionary dictionary;
    dictionary.set("S", Object::name(i % 1000 == 999 ? "Launch" : "GoTo"));
    return dictionary;
}

// Actions from 10, the first the catalog's /OpenAction.
vornel::pdf::Document action_chain(std::uint32_t count) {
    vornel::pdf::Document document;
    std::vector<std::pair<PdfObjectId, Object>> objects;
    for (std::uint32_t i = 0; i < count; ++i) {
        Dictionary dictionary = action(i);
        if (i + 1 < count) dictionary.set("Next", Object::reference({11 + i, 0}));
        objects.emplace_back(PdfObjectId{10 + i, 0}, Object::dictionary(std::move(dictionary)));
    }
    Dictionary catalog;
    catalog.set("OpenAction", Object::reference({10, 0}));
    finish(document, std::move(objects), std::move(catalog));
    return document;
}

// One /OpenAction whose /Next array lists the actions from 10.
vornel::pdf::Document action_array(std::uint32_t count) {
    vornel::pdf::Document document;
    std::vector<std::pair<PdfObjectId, Object>> objects;
    Array next;
    for (std::uint32_t i = 0; i < count; ++i) {
        objects.emplace_back(PdfObjectId{10 + i, 0}, Object::dictionary(action(i)));
        next.push_back(Object::reference({10 + i, 0}));
    }
    Dictionary first = action(0);
    first.set("Next", Object::array(std::move(next)));
    Dictionary catalog;
    catalog.set("OpenAction", Object::dictionary(std::move(first)));
    finish(document, std::move(objects), std::move(catalog));
    return document;
}

bool run(const char* name, const vornel::pdf::Document& document, const vornel::SafetyLimits& limits,
         double built) {
    const auto start = std::chrono::steady_clock::now();
    auto summary = vornel::actions::inspect(document, std::span<const PageEntry>{}, limits);
    const double inspected = seconds_since(start);
    if (!summary) {
        fmt::print("{}: inspection failed: {}\n", name, summary.error().display());
        return false;
    }
    fmt::print("{}: build_s={:.3f} inspect_s={:.3f} outline_entries={} type_findings={} peak_rss_kb={}\n", name,
               built, inspected, summary->outline_entries.size(), summary->action_type_pdfa1_failures.size(),
               peak_rss_kb());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto items = static_cast<std::uint32_t>(argument(argc, argv, 1, 100000));
    const auto actions = static_cast<std::uint32_t>(argument(argc, argv, 2, 100000));
    const vornel::SafetyLimits limits;
    vornel::SafetyLimits raised;
    raised.max_reference_depth = std::uint64_t{actions} + 1;

    auto start = std::chrono::steady_clock::now();
    bool ok = true;
    {
        const vornel::pdf::Document outline = flat_outline(items);
        ok = run("flat outline", outline, limits, seconds_since(start)) && ok;
    }
    start = std::chrono::steady_clock::now();
    {
        const vornel::pdf::Document chain = action_chain(actions);
        ok = run("action chain", chain, raised, seconds_since(start)) && ok;
    }
    start = std::chrono::steady_clock::now();
    {
        const vornel::pdf::Document array = action_array(actions);
        ok = run("action array", array, limits, seconds_since(start)) && ok;
    }
    return ok ? 0 : 1;
}
