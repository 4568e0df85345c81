// The page list: the page tree flattened into pages in page-tree order, built
// once per load and lent read-only to every page-based inspector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

// One page of the page list: the id of the reference through which the page
// was reached (the reference in its parent's /Kids, or the catalog's /Pages
// when the root is itself a page), or, when the page dictionary is written
// directly inside /Kids, that dictionary as the document holds it. The list
// borrows from the document and lives no longer than it; a page reached many
// times costs one entry each time, never a copy of its dictionary.
struct PageEntry {
    std::variant<PdfObjectId, const pdf::Dictionary*> page;

    static PageEntry reference(PdfObjectId id) { return PageEntry{id}; }
    static PageEntry direct(const pdf::Dictionary& dictionary) { return PageEntry{&dictionary}; }
    static PageEntry direct(pdf::Dictionary&&) = delete;  // would borrow from a temporary

    std::optional<PdfObjectId> id() const {
        if (auto id = std::get_if<PdfObjectId>(&page)) return *id;
        return std::nullopt;
    }
    // The page dictionary written directly in /Kids, or null for a page
    // reached through a reference.
    const pdf::Dictionary* direct_dictionary() const {
        auto dictionary = std::get_if<const pdf::Dictionary*>(&page);
        return dictionary != nullptr ? *dictionary : nullptr;
    }

    // The page dictionary: the direct one, or the object the id names when
    // that is a dictionary. The id is looked up once; a reference chain is
    // not followed, so an id naming a reference, a stream or nothing gives
    // null.
    const pdf::Dictionary* resolve(const pdf::Document& document) const;

    // Equal ids, or direct dictionaries of equal contents.
    friend bool operator==(const PageEntry& a, const PageEntry& b) {
        const pdf::Dictionary* x = a.direct_dictionary();
        const pdf::Dictionary* y = b.direct_dictionary();
        if (x == nullptr || y == nullptr) return x == y && a.id() == b.id();
        return x == y || *x == *y;
    }
};

// The results of a per-page check that depend on the page dictionary alone
// (its own entries and what its /Parent chain gives), worked out once per
// distinct dictionary: a page tree may list one dictionary many times, and
// each listing is a page. Keyed by the dictionary's address (the dictionaries
// are the document's own and stay put while it lives); used for lookups only,
// never iterated, so no result depends on the table's order. At most one
// result per page of the list.
template <class Result>
class PageDictionaryMemo {
public:
    // The result for `page`: worked out by `make` (which gives an
    // Expected<Result, PdfError>) the first time the dictionary is met, and
    // kept; an error is passed on and nothing is kept.
    template <class Make>
    Expected<const Result*, PdfError> find_or_make(const pdf::Dictionary& page, Make&& make) {
        if (auto known = results_.find(&page); known != results_.end()) return &known->second;
        auto made = make();
        if (!made) return unexpected(std::move(made).error());
        return &results_.emplace(&page, std::move(*made)).first->second;
    }

private:
    std::unordered_map<const pdf::Dictionary*, Result> results_;
};

namespace page_tree {

using vornel::PageEntry;

// A Pages node whose /Kids are still being walked. The walk keeps these on an
// explicit stack instead of recursing, so that no page tree, however deep,
// can exhaust the native stack.
struct PendingKids {
    const pdf::Array* kids = nullptr;  // borrowed from the document
    std::size_t next = 0;              // the next kid to walk
    std::uint64_t depth = 0;           // the level of the Pages node itself
    std::optional<PdfObjectId> id;     // leaves the path when the kids are done
    // What the walk below the node has done so far, for WalkedNode: the first
    // of its pages in the list, the node count with the node itself counted,
    // and the deepest level entered.
    std::size_t first_page = 0;
    std::uint64_t node_count = 0;
    std::uint64_t deepest = 0;
};

// A Pages node reached through a reference whose kids were all walked: the
// pages it gave (a stretch of the list), how many nodes below it were entered
// and how many levels below it the deepest of them lay. Walking the node again
// enters the same nodes in the same order and gives the same pages, failing
// only where those counts pass the limits; a node inside it cannot be on the
// path above it, since the node would then lie under itself and its first walk
// would have failed.
struct WalkedNode {
    std::size_t first_page = 0;
    std::size_t page_count = 0;
    std::uint64_t nodes_below = 0;
    std::uint64_t levels_below = 0;
};

// The working state of one walk.
struct WalkState {
    std::vector<PageEntry> pages;
    // Ids of the references on the path from the root to the node being
    // walked; a node met again on its own path is a cycle.
    std::set<PdfObjectId> path;
    std::uint64_t node_count = 0;
    std::vector<PendingKids> pending;
    // Pages nodes walked to the end, by the id they were reached through;
    // one that is met again within the limits gives its pages again without
    // being walked.
    std::map<PdfObjectId, WalkedNode> walked;
};


// Enters one node at level `depth` (the /Pages root is level 0): fails past
// `max_reference_depth` levels or `max_object_count` nodes, or when a
// reference node is its own ancestor; otherwise hands the node to walk_node.
Status walk(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
            std::uint64_t depth, WalkState& state);

// Handles one node: a Page is appended to the list, the /Kids of a Pages node
// are queued on the pending stack, a null or a reference to a missing object
// is skipped, and anything else that is not a dictionary, or a dictionary
// without a recognised /Type, ends the walk. `id` is the reference through
// which the node was reached, when it was.
Status walk_node(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
                 std::uint64_t depth, std::optional<PdfObjectId> id, WalkState& state);

// The pages under the catalog's /Pages, depth first, each /Kids array in
// order; a page reached through two parents is listed twice. Fails with
// ReferenceDepthExceeded, ObjectCountExceeded or UnexpectedType; no partial
// list survives an error. The list borrows pages written directly in /Kids
// from the document (or from `catalog`, for a root that is itself a page).
Expected<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& document,
                                                         const pdf::Dictionary& catalog,
                                                         const SafetyLimits& limits);

}  // namespace page_tree
}  // namespace vornel
