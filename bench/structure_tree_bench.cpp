// Times the document-features inspector on a structure tree whose role map
// is one long chain: custom types T0 -> T1 -> ... -> T(n-1) -> P, and
// `elements` structure elements whose /S names enter the chain at evenly
// spread points. Every element resolves its role through the map, the map is
// judged for circles, and every type met is judged for reaching a standard
// type; all of it from the index built once for the walk.
//
// The document is built in memory (no parsing). max_object_count is raised
// above the chain length so that the chain resolves.
//
// Usage: structure_tree_bench [elements] [chain length]
#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using bench_support::struct_tree_document;
using vornel::pdf::Object;

std::string type_name(std::uint64_t i) { return fmt::format("T{}", i); }

vornel::pdf::Document make_document(std::uint64_t elements, std::uint64_t chain) {
    std::vector<vornel::pdf::Dictionary::Entry> role_map;
    role_map.reserve(chain);
    for (std::uint64_t i = 0; i < chain; ++i) {
        role_map.emplace_back(type_name(i), Object::name(i + 1 < chain ? type_name(i + 1) : std::string("P")));
    }

    std::vector<vornel::pdf::Object> kids;
    kids.reserve(elements);
    const std::uint64_t stride = elements != 0 ? chain / elements : 0;
    for (std::uint64_t i = 0; i < elements; ++i) {
        vornel::pdf::Dictionary element;
        element.set("S", Object::name(type_name(i * stride)));
        element.set("P", Object::reference({2, 0}));
        kids.push_back(Object::dictionary(std::move(element)));
    }

    vornel::pdf::Dictionary root;
    root.set("Type", Object::name("StructTreeRoot"));
    root.set("RoleMap", Object::dictionary(vornel::pdf::Dictionary(std::move(role_map))));
    root.set("K", Object::array(std::move(kids)));
    return struct_tree_document(std::move(root));
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t elements = argument(argc, argv, 1, 100000);
    const std::uint64_t chain = argument(argc, argv, 2, 1000000);

    auto start = std::chrono::steady_clock::now();
    const vornel::pdf::Document document = make_document(elements, chain);
    const double built = seconds_since(start);

    vornel::SafetyLimits limits;
    limits.max_object_count = 2 * chain + 2 * elements + 2;
    start = std::chrono::steady_clock::now();
    auto summary = vornel::document_features::inspect(document, {}, limits);
    const double inspected = seconds_since(start);
    if (!summary) {
        fmt::print("inspection failed: {}\n", summary.error().display());
        return 1;
    }
    fmt::print("elements={} chain={} build_s={:.3f} inspect_s={:.3f} cycle={} unmapped={} remaps={}\n", elements,
               chain, built, inspected, summary->role_map_has_cycle, summary->role_map_has_unmapped_type,
               summary->role_map_remaps_standard_type);
    return 0;
}
