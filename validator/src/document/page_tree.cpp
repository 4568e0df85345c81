#include "document/page_tree.hpp"

#include <algorithm>
#include <string_view>

#include "document/object_resolution.hpp"

namespace vornel {

const pdf::Dictionary* PageEntry::resolve(const pdf::Document& document) const {
    if (const pdf::Dictionary* dictionary = direct_dictionary()) return dictionary;
    const pdf::Object* object = document.find(std::get<PdfObjectId>(page));
    return object != nullptr ? object->as_dictionary() : nullptr;
}

namespace page_tree {

namespace {

constexpr const char* kUnrecognizedType = "page tree node has a missing or unrecognized /Type";
constexpr const char* kMissingPages = "catalog /Pages is missing or not a dictionary";
constexpr const char* kMissingKids = "page tree node /Kids is missing or not an array";
constexpr const char* kKidNotDictionary = "page tree node /Kids element is not a dictionary";

}  // namespace

Status walk(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
            std::uint64_t depth, WalkState& state) {
    if (depth >= limits.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    ++state.node_count;
    if (state.node_count > limits.max_object_count)
        return unexpected(PdfError::object_count_exceeded(state.node_count, limits.max_object_count));
    std::optional<PdfObjectId> id = node.as_reference();
    if (!id) return walk_node(document, node, limits, depth, std::nullopt, state);
    if (state.path.contains(*id)) return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    if (auto known = state.walked.find(*id); known != state.walked.end()) {
        const WalkedNode& walked = known->second;
        if (walked.levels_below < limits.max_reference_depth - depth &&
            walked.nodes_below <= limits.max_object_count - state.node_count) {
            state.node_count += walked.nodes_below;
            // Room is made first (growing geometrically, as push_back would),
            // so that the stretch copied stays in place.
            const std::size_t needed = state.pages.size() + walked.page_count;
            if (needed > state.pages.capacity()) state.pages.reserve(std::max(needed, 2 * state.pages.capacity()));
            for (std::size_t i = 0; i < walked.page_count; ++i)
                state.pages.push_back(state.pages[walked.first_page + i]);
            if (!state.pending.empty())
                state.pending.back().deepest = std::max(state.pending.back().deepest, depth + walked.levels_below);
            return std::monostate{};
        }
    }
    state.path.insert(*id);
    const std::size_t pending_before = state.pending.size();
    Status step = walk_node(document, node, limits, depth, id, state);
    // A Pages node keeps its id on the path until its kids are done; the
    // pending entry takes it off then.
    if (!step || state.pending.size() == pending_before) state.path.erase(*id);
    return step;
}

Status walk_node(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
                 std::uint64_t depth, std::optional<PdfObjectId> id, WalkState& state) {
    const pdf::Object* target = &node;
    if (id) {
        auto resolved = object_resolution::resolve_optional(document, node, limits.max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved == nullptr) return std::monostate{};  // a reference to a missing object
        target = *resolved;
    }
    // A null kid is skipped; a kid of any other kind (a stream included)
    // leaves a place in the tree that holds no node, and the document's
    // pages are then unknown. (The root is a dictionary: collect_pages
    // checks it before the walk.)
    const pdf::Dictionary* dictionary = target->as_dictionary();
    if (dictionary == nullptr) {
        if (target->is_null()) return std::monostate{};
        return unexpected(PdfError::unexpected_type(kKidNotDictionary));
    }

    std::optional<std::string_view> type;
    const pdf::Object* type_value = dictionary->find("Type");
    if (auto name = type_value != nullptr ? type_value->as_name() : std::nullopt) {
        type = *name;
    } else if (dictionary->contains("Linearized")) {
        type = "Linearized";
    }
    if (!type) return unexpected(PdfError::unexpected_type(kUnrecognizedType));

    if (*type == "Pages") {
        // A Pages node without its kids leaves its pages unknown: the load
        // ends rather than read the document as having none.
        const pdf::Object* kids_value = dictionary->find("Kids");
        if (kids_value == nullptr) return unexpected(PdfError::unexpected_type(kMissingKids));
        auto kids = object_resolution::resolve_optional(document, *kids_value, limits.max_reference_depth);
        if (!kids) return unexpected(std::move(kids).error());
        const pdf::Array* array = *kids != nullptr ? (*kids)->as_array() : nullptr;
        if (array == nullptr) return unexpected(PdfError::unexpected_type(kMissingKids));
        state.pending.push_back(PendingKids{array, 0, depth, id, state.pages.size(), state.node_count, depth});
        return std::monostate{};
    }
    if (*type == "Page") {
        state.pages.push_back(id ? PageEntry::reference(*id) : PageEntry::direct(*dictionary));
        return std::monostate{};
    }
    return unexpected(PdfError::unexpected_type(kUnrecognizedType));
}

Expected<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& document,
                                                         const pdf::Dictionary& catalog,
                                                         const SafetyLimits& limits) {
    WalkState state;
    // The page tree is required: a catalog whose /Pages is absent, dangling or
    // of another type ends the load instead of giving a document of no pages.
    const pdf::Object* root = catalog.find("Pages");
    if (root == nullptr) return unexpected(PdfError::unexpected_type(kMissingPages));
    auto resolved_root = object_resolution::resolve_optional(document, *root, limits.max_reference_depth);
    if (!resolved_root) return unexpected(std::move(resolved_root).error());
    if (*resolved_root == nullptr || (*resolved_root)->as_dictionary() == nullptr)
        return unexpected(PdfError::unexpected_type(kMissingPages));
    Status step = walk(document, *root, limits, 0, state);
    if (!step) return unexpected(std::move(step).error());
    // Depth first: always continue with the innermost Pages node that still
    // has kids, which is the order a recursive walk would take.
    while (!state.pending.empty()) {
        PendingKids& top = state.pending.back();
        if (top.next == top.kids->size()) {
            const PendingKids done = top;
            state.pending.pop_back();
            if (done.id) {
                state.path.erase(*done.id);
                state.walked.insert_or_assign(
                    *done.id, WalkedNode{done.first_page, state.pages.size() - done.first_page,
                                         state.node_count - done.node_count, done.deepest - done.depth});
            }
            if (!state.pending.empty())
                state.pending.back().deepest = std::max(state.pending.back().deepest, done.deepest);
            continue;
        }
        const pdf::Object& kid = (*top.kids)[top.next++];
        const std::uint64_t kid_depth = top.depth + 1;  // `top` may move once a kid is queued
        top.deepest = std::max(top.deepest, kid_depth);
        step = walk(document, kid, limits, kid_depth, state);
        if (!step) return unexpected(std::move(step).error());
    }
    return std::move(state.pages);
}

}  // namespace page_tree
}  // namespace vornel
