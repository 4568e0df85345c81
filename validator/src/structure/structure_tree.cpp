#include "structure/structure_tree.hpp"

#include <iterator>
#include <utility>

#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::document_features {

namespace {

// One /K value or array still being walked. The frame of an element's own /K
// keeps the element's id on the path until everything below it is done.
struct Frame {
    const pdf::Array* array = nullptr;    // the kids of an array, in order
    const pdf::Object* single = nullptr;  // or one kid object
    std::size_t next = 0;
    std::uint64_t depth = 0;  // the depth of the kids this frame yields
    bool lang_in_force = false;
    WalkContext context;
    std::optional<PdfObjectId> leaves_path;
};

// A marked-content reference that names its page and identifier directly.
void record_marked_content_reference(const pdf::Dictionary& dictionary, MarkedContentRefSet& pairs) {
    const pdf::Object* type = dictionary.find("Type");
    auto type_name = type != nullptr ? type->as_name() : std::nullopt;
    if (!type_name || *type_name != "MCR") return;
    const pdf::Object* page = dictionary.find("Pg");
    const std::optional<PdfObjectId> page_id = page != nullptr ? page->as_reference() : std::nullopt;
    if (!page_id) return;
    const pdf::Object* mcid = dictionary.find("MCID");
    const std::optional<std::int64_t> identifier = mcid != nullptr ? mcid->as_integer() : std::nullopt;
    if (!identifier) return;
    pairs.emplace(*page_id, *identifier);
}

// One kid object at `depth`: counted, resolved, and either passed over, or
// its array queued, or its dictionary inspected (and the dictionary's own /K
// queued).
Done visit(const pdf::Document& document, const pdf::Object& kid, const SafetyLimits& limits,
                               WalkState& walk, std::uint64_t depth, bool lang_in_force, const WalkContext& context,
                               std::vector<Frame>& stack) {
    if (depth > limits.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    ++walk.visits;
    if (walk.visits > limits.max_object_count)
        return unexpected(PdfError::object_count_exceeded(walk.visits, limits.max_object_count));
    auto resolved = object_resolution::resolve_optional(document, kid, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};

    if (const pdf::Array* array = (*resolved)->as_array()) {
        stack.push_back(Frame{array, nullptr, 0, depth + 1, lang_in_force, context, std::nullopt});
        return std::monostate{};
    }
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (dictionary == nullptr) return std::monostate{};  // integers are recorded by their element

    if (lang_in_force) record_marked_content_reference(*dictionary, walk.summary.structure_lang_mcids);
    const std::optional<PdfObjectId> id = kid.as_reference();
    if (id && !walk.path.insert(*id).second)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    auto pending = inspect_structure_element(document, *dictionary, id, limits, walk, depth, lang_in_force, context);
    if (pending && *pending) {
        const PendingKids& kids = **pending;
        stack.push_back(Frame{nullptr, kids.kids, 0, kids.depth, kids.lang_in_force, kids.context, id});
        return std::monostate{};
    }
    if (id) walk.path.erase(*id);
    if (!pending) return unexpected(std::move(pending).error());
    return std::monostate{};
}

// The integers among an element's kids, with the element's own /Pg.
Done record_marked_content_identifiers(const pdf::Document& document,
                                                           const pdf::Dictionary& element,
                                                           const SafetyLimits& limits, MarkedContentRefSet& pairs) {
    const pdf::Object* page = element.find("Pg");
    const std::optional<PdfObjectId> page_id = page != nullptr ? page->as_reference() : std::nullopt;
    const pdf::Object* kids = element.find("K");
    if (!page_id || kids == nullptr) return std::monostate{};
    auto resolved = object_resolution::resolve_optional(document, *kids, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    if (auto identifier = (*resolved)->as_integer()) {
        pairs.emplace(*page_id, *identifier);
    } else if (const pdf::Array* array = (*resolved)->as_array()) {
        // Integers as written only; a reference to an integer is not followed.
        for (const pdf::Object& item : *array) {
            if (auto item_identifier = item.as_integer()) pairs.emplace(*page_id, *item_identifier);
        }
    }
    return std::monostate{};
}

template <class List>
void append(List& to, List&& from) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

Done inspect_structure_kids(const pdf::Document& document, const pdf::Object& kids,
                                                const SafetyLimits& limits, WalkState& walk, std::uint64_t depth,
                                                bool lang_in_force, const WalkContext& context) {
    // Depth first: always continue with the innermost /K value that still has
    // kids, the order a recursive walk would take.
    std::vector<Frame> stack;
    stack.push_back(Frame{nullptr, &kids, 0, depth, lang_in_force, context, std::nullopt});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::size_t count = top.array != nullptr ? top.array->size() : 1;
        if (top.next == count) {
            if (top.leaves_path) walk.path.erase(*top.leaves_path);
            stack.pop_back();
            continue;
        }
        const pdf::Object& kid = top.array != nullptr ? (*top.array)[top.next] : *top.single;
        ++top.next;
        // `top` may move once a kid pushes a frame.
        const std::uint64_t kid_depth = top.depth;
        const bool kid_lang = top.lang_in_force;
        const WalkContext kid_context = top.context;
        auto visited = visit(document, kid, limits, walk, kid_depth, kid_lang, kid_context, stack);
        if (!visited) return visited;
    }
    return std::monostate{};
}

Expected<std::optional<PendingKids>, PdfError> inspect_structure_element(
    const pdf::Document& document, const pdf::Dictionary& element, std::optional<PdfObjectId> id,
    const SafetyLimits& limits, WalkState& walk, std::uint64_t depth, bool lang_in_force,
    const WalkContext& context) {
    using Result = std::optional<PendingKids>;
    StructureTreeSummary& summary = walk.summary;
    const std::uint64_t max_depth = limits.max_reference_depth;

    // The language tag, under each profile's grammar, of every dictionary the
    // walk meets, marked-content and object references included.
    constexpr std::string_view kLabel = "structure element";
    if (auto finding = language::inspect_dictionary_with(document, max_depth, element, id, kLabel,
                                                         &language::is_language_tag))
        summary.lang_pdfa1_failures.push_back(std::move(*finding));
    if (auto finding = language::inspect_dictionary_with(document, max_depth, element, id, kLabel,
                                                         &language::is_language_tag_pdfa23))
        summary.lang_pdfa2_failures.push_back(std::move(*finding));
    if (auto finding = language::inspect_dictionary_with(document, max_depth, element, id, kLabel,
                                                         &language::is_language_tag_pdfua1))
        summary.lang_pdfua1_failures.push_back(std::move(*finding));

    // Only a dictionary with a name /S is a structure element; anything else
    // ends here and its subtree is not walked.
    const pdf::Object* type = element.find("S");
    auto type_name = type != nullptr ? type->as_name() : std::nullopt;
    if (!type_name) return Result{};
    if (summary.structure_types.find(*type_name) == summary.structure_types.end())
        summary.structure_types.emplace(*type_name);

    // The element's parent entry and TOCI placement are judged here.

    const std::optional<std::string_view> role =
        resolved_standard_type(*type_name, *context.role_map, limits.max_object_count);

    // The rules that depend on the role (TR placement, headings, kids,
    // captions, alternative texts, Note IDs, the UTF-8 form of /S and the
    // tables) run here.

    // A local /Lang of any value but null puts a language in force for the
    // element and everything below it.
    const bool language_in_force = object_resolution::contains_key(element, "Lang") || lang_in_force;

    // The languages of /ActualText, /Alt and /E are judged here.

    if (language_in_force) {
        auto recorded = record_marked_content_identifiers(document, element, limits, summary.structure_lang_mcids);
        if (!recorded) return unexpected(std::move(recorded).error());
    }

    const pdf::Object* kids = element.find("K");
    if (kids == nullptr) return Result{};
    return Result{PendingKids{kids, depth + 1, language_in_force, WalkContext{context.role_map, role}}};
}

Done inspect_structure_tree(const pdf::Document& document, const pdf::Dictionary& root,
                                                std::optional<PdfObjectId> root_id, const SafetyLimits& limits,
                                                StructureTreeSummary& summary) {
    const RoleMap role_map = RoleMap::from_structure_tree_root(document, root, limits);
    summary.role_map_remaps_standard_type = role_map.remaps_standard_type();
    summary.role_map_has_cycle = role_map.has_cycle(limits.max_object_count);

    WalkState walk{summary, 0, {}};
    // The root reached again through /K is a cycle like any other.
    if (root_id) walk.path.insert(*root_id);
    if (const pdf::Object* kids = root.find("K")) {
        auto walked = inspect_structure_kids(document, *kids, limits, walk, 0, false, WalkContext{&role_map, {}});
        if (!walked) return walked;
    }

    for (const std::string& name : summary.structure_types) {
        if (role_map.is_unmapped_type(name, limits.max_object_count)) {
            summary.role_map_has_unmapped_type = true;
            break;
        }
    }

    // A plain H counts against the document only beside numbered headings.
    if (summary.has_numbered_heading) {
        append(summary.heading_structure_failures, std::move(summary.plain_heading_failures));
    }
    summary.plain_heading_failures.clear();
    return std::monostate{};
}

void collect_object_references(std::span<const pdf::Object> elements, std::set<PdfObjectId>& ids) {
    // Nested arrays are entered on an explicit stack. No depth bound is
    // needed: references are not followed, so only arrays written inside one
    // another are entered, each once.
    struct Pending {
        std::span<const pdf::Object> items;
        std::size_t next = 0;
    };
    std::vector<Pending> stack;
    stack.push_back(Pending{elements, 0});
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next == top.items.size()) {
            stack.pop_back();
            continue;
        }
        const pdf::Object& item = top.items[top.next++];
        if (auto id = item.as_reference()) {
            ids.insert(*id);
        } else if (const pdf::Array* nested = item.as_array()) {
            stack.push_back(Pending{std::span<const pdf::Object>(*nested), 0});
        }
    }
}

void hand_over(StructureTreeSummary&& tree, DocumentFeatureSummary& summary) {
    summary.struct_element_parent_failures = std::move(tree.struct_element_parent_failures);
    summary.toci_parent_failures = std::move(tree.toci_parent_failures);
    summary.tr_parent_failures = std::move(tree.tr_parent_failures);
    summary.toc_kids_failures = std::move(tree.toc_kids_failures);
    summary.toc_caption_failures = std::move(tree.toc_caption_failures);
    summary.l_caption_failures = std::move(tree.l_caption_failures);
    summary.table_kids_failures = std::move(tree.table_kids_failures);
    summary.thead_kids_failures = std::move(tree.thead_kids_failures);
    summary.tbody_kids_failures = std::move(tree.tbody_kids_failures);
    summary.tfoot_kids_failures = std::move(tree.tfoot_kids_failures);
    summary.table_caption_count_failures = std::move(tree.table_caption_count_failures);
    summary.table_column_rowspan_failures = std::move(tree.table_column_rowspan_failures);
    summary.table_row_colspan_failures = std::move(tree.table_row_colspan_failures);
    summary.table_headers_scope_failures = std::move(tree.table_headers_scope_failures);
    summary.table_headers_undefined_failures = std::move(tree.table_headers_undefined_failures);
    summary.figure_alt_text_failures = std::move(tree.figure_alt_text_failures);
    summary.formula_alt_text_failures = std::move(tree.formula_alt_text_failures);
    summary.note_id_failures = std::move(tree.note_id_failures);
    summary.note_id_unique_failures = std::move(tree.note_id_unique_failures);
    summary.heading_nesting_failures = std::move(tree.heading_nesting_failures);
    summary.heading_child_count_failures = std::move(tree.heading_child_count_failures);
    summary.heading_structure_failures = std::move(tree.heading_structure_failures);
    summary.actual_text_language_failures = std::move(tree.actual_text_language_failures);
    summary.alt_text_language_failures = std::move(tree.alt_text_language_failures);
    summary.e_text_language_failures = std::move(tree.e_text_language_failures);
    // The catalog's own language findings come after these.
    append(summary.lang_pdfa1_failures, std::move(tree.lang_pdfa1_failures));
    append(summary.lang_pdfa2_failures, std::move(tree.lang_pdfa2_failures));
    append(summary.lang_pdfua1_failures, std::move(tree.lang_pdfua1_failures));
    summary.structure_type_utf8_failures = std::move(tree.structure_type_utf8_failures);
    summary.structure_lang_mcids = std::move(tree.structure_lang_mcids);
    summary.role_map_has_cycle = tree.role_map_has_cycle;
    summary.role_map_has_unmapped_type = tree.role_map_has_unmapped_type;
    summary.role_map_remaps_standard_type = tree.role_map_remaps_standard_type;
}

}  // namespace vornel::document_features
