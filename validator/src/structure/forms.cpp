/*
 * Checks a document's interactive form in three parts: whether the catalog's /AcroForm sets
 * /NeedAppearances to anything but false or null, whether fields carrying /TU sit in a document
 * whose catalog has no /Lang, and whether each page Widget annotation has an appearance
 * dictionary. inspect sets the order: catalog, then form dictionary, then a field walk through
 * for_each_form_field and visit_form_field, then the per-page annotation walk that hands each
 * annotation to inspect_page_widgets. Findings collect in one FormSummary, and any resolution
 * error ends the whole inspection, so an error in the form part also skips the page part.
 */
#include "structure/forms.hpp"

#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::forms {
namespace {

using object_resolution::resolve_optional;

using object_resolution::dictionary_or_stream_dictionary;

// A field waiting on the walk's stack: its /Kids and the next one to visit.
struct PendingKids {
    const pdf::Array* kids = nullptr;
    std::size_t next = 0;
};

}  // namespace

std::string FieldLabel::text() const {
    // Built on demand from the root and the positions: root "AcroForm field 2" with positions {0,
    // 3} gives "AcroForm field 2 child 0 child 3"; with no positions the text is the root alone.
    std::string text(root_);
    for (std::size_t position : child_positions_) fmt::format_to(std::back_inserter(text), " child {}", position);
    return text;
}

const pdf::Array* object_array(const pdf::Object& object) { return object.as_array(); }

const pdf::Array* kids_array(const pdf::Object& object) { return object_array(object); }

bool is_dictionary_object(const pdf::Object& object) { return object.as_dictionary() != nullptr; }

std::optional<double> object_number(const pdf::Object& object) {
    if (auto integer = object.as_integer()) return static_cast<double>(*integer);
    if (auto real = object.as_real()) return static_cast<double>(*real);
    return std::nullopt;
}

// Zero size means both corners coincide, not just one side: [5 5 5 5] is zero-size, while [0 0 0
// 10], a zero-width strip, is not. Any count other than four, or any element that is neither
// integer nor real, gives false.
bool is_zero_size_rect(std::span<const pdf::Object> elements) {
    if (elements.size() != 4) return false;
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto number = object_number(elements[i]);
        if (!number) return false;
        values[i] = *number;
    }
    return values[0] == values[2] && values[1] == values[3];
}

Status visit_form_field(const pdf::Document& document, const pdf::Object& field,
                        std::string_view label, std::uint64_t depth, bool fields_entry,
                        std::uint64_t max_depth, const FieldVisitor& visitor,
                        FieldWalkState& state) {
    // The fields whose /Kids are being visited, outermost first, and the
    // position of the kid being visited in each: together with `label` they
    // spell the label of the field at hand.
    std::vector<PendingKids> stack;
    // One entry per frame on `stack`, kept in step by every push and pop. FieldLabel only views
    // this vector, so a label is good only during the visitor call that receives it, before a
    // later push can move the storage.
    std::vector<std::size_t> positions;

    // Visits one field object and, when it has /Kids not yet walked, puts
    // them on the stack.
    auto visit_one = [&](const pdf::Object& object, std::uint64_t field_depth,
                         bool is_fields_entry) -> Status {
        // Depth is checked before resolution, so a field too deep fails the walk even if it would
        // resolve to nothing.
        if (field_depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        const std::optional<PdfObjectId> id = object.as_reference();
        auto resolved = resolve_optional(document, object, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved == nullptr) return std::monostate{};
        const pdf::Dictionary* dictionary = dictionary_or_stream_dictionary(**resolved);
        if (dictionary == nullptr) return std::monostate{};
        // Below /Fields, an entry without /T is a widget annotation.
        if (!is_fields_entry && !object_resolution::contains_key(*dictionary, "T")) return std::monostate{};
        // Only fields reached through a reference are deduplicated, and only after the /T test, so
        // a widget skipped below /Fields never marks its id as seen; a direct field dictionary has
        // no id and is visited wherever it occurs.
        if (id && !state.visited.insert(*id).second) return std::monostate{};
        // The visitor runs before /Kids is read, so a parent is always reported before its
        // descendants, and a visitor error stops the walk with the kids unvisited.
        auto visited = visitor(*dictionary, FieldLabel(label, positions), id);
        if (!visited) return visited;
        const pdf::Object* kids = dictionary->find("Kids");
        if (kids == nullptr) return std::monostate{};
        auto resolved_kids = resolve_optional(document, *kids, max_depth);
        if (!resolved_kids) return unexpected(std::move(resolved_kids).error());
        if (*resolved_kids == nullptr) return std::monostate{};
        const pdf::Array* array = kids_array(**resolved_kids);
        // The array's address identifies it: two fields whose /Kids resolve to the same array
        // queue it once, which also ends a /Kids loop that leads back to an array already queued.
        if (array == nullptr || !state.walked_kids.insert(array).second) return std::monostate{};
        stack.push_back(PendingKids{array, 0});
        positions.push_back(0);
        return std::monostate{};
    };

    auto first = visit_one(field, depth, fields_entry);
    if (!first) return first;
    while (!stack.empty()) {
        PendingKids& pending = stack.back();
        if (pending.next == pending.kids->size()) {
            stack.pop_back();
            positions.pop_back();
            continue;
        }
        const std::size_t position = pending.next++;
        positions.back() = position;
        // A kid's depth is the entry's depth plus the number of open frames: an entry at depth 0
        // has kids at 1 and grandchildren at 2. `pending` is not used after this call, since
        // visit_one may push and reallocate the stack.
        auto visited = visit_one((*pending.kids)[position], depth + stack.size(), false);
        if (!visited) return visited;
    }
    return std::monostate{};
}

Status for_each_form_field(const pdf::Document& document, const pdf::Dictionary& form,
                           std::uint64_t max_depth, const FieldVisitor& visitor) {
    const pdf::Object* fields = form.find("Fields");
    if (fields == nullptr) return std::monostate{};
    auto resolved = resolve_optional(document, *fields, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    const pdf::Array* entries = object_array(**resolved);
    if (entries == nullptr) return std::monostate{};
    // One state serves every entry, so a field listed twice in /Fields, or reachable by reference
    // from two entries, is visited once, under the label of the first entry that reaches it.
    FieldWalkState state;
    std::string label;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        label.clear();
        fmt::format_to(std::back_inserter(label), "AcroForm field {}", i);
        auto visited = visit_form_field(document, (*entries)[i], label, 0, true, max_depth, visitor, state);
        if (!visited) return visited;
    }
    return std::monostate{};
}

Status inspect_page_widgets(const pdf::Document& document, const pdf::Dictionary& annotation,
                            std::optional<PdfObjectId> id, std::size_t position,
                            std::uint32_t page_number, const SafetyLimits& limits,
                            FormSummary& summary) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    auto subtype = object_resolution::resolved_name(document, annotation, "Subtype", max_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    // An annotation whose resolved /Subtype is not the name Widget is ignored; an error resolving
    // /Subtype fails the whole inspection.
    if (*subtype != "Widget") return std::monostate{};
    bool zero_sized = false;
    // A /Rect that is absent, resolves to nothing, or is not an array leaves zero_sized false, so
    // such a widget still needs an appearance dictionary.
    if (const pdf::Object* rect = annotation.find("Rect")) {
        auto resolved = resolve_optional(document, *rect, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved != nullptr) {
            if (const pdf::Array* elements = object_array(**resolved)) zero_sized = is_zero_size_rect(*elements);
        }
    }
    bool has_dictionary = false;
    if (const pdf::Object* appearance = annotation.find("AP")) {
        auto resolved = resolve_optional(document, *appearance, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        // Only a dictionary passes: an /AP that resolves to a stream or to nothing leaves
        // has_dictionary false.
        has_dictionary = *resolved != nullptr && is_dictionary_object(**resolved);
    }
    // Example: a widget with /Rect [10 10 10 10] and no /AP gets no finding; one with /Rect [0 0
    // 100 20] and no /AP gets a finding naming its /Annots position and page.
    if (!has_dictionary && !zero_sized)
        summary.widget_appearance_failures.push_back(RuleFailure{
            fmt::format("Widget annotation {} on page {} has no appearance dictionary", position, page_number), id});
    return std::monostate{};
}

Expected<FormSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                        const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    FormSummary summary;
    auto catalog = catalog::resolve_catalog(document, limits);
    if (!catalog) return unexpected(std::move(catalog).error());
    const pdf::Object* form_entry = *catalog ? (*catalog)->dictionary->find("AcroForm") : nullptr;
    if (form_entry != nullptr) {
        const std::optional<PdfObjectId> form_id = form_entry->as_reference();
        auto resolved_form = resolve_optional(document, *form_entry, max_depth);
        if (!resolved_form) return unexpected(std::move(resolved_form).error());
        const pdf::Dictionary* form =
            *resolved_form != nullptr ? dictionary_or_stream_dictionary(**resolved_form) : nullptr;
        if (form != nullptr) {
            if (const pdf::Object* need_appearances = form->find("NeedAppearances")) {
                auto resolved = resolve_optional(document, *need_appearances, max_depth);
                if (!resolved) return unexpected(std::move(resolved).error());
                // Only an absent value, null, or the boolean false is harmless: true fails, and so
                // does any non-boolean such as the integer 0.
                const bool harmless = *resolved == nullptr || (*resolved)->is_null() ||
                                      (*resolved)->as_bool() == std::optional<bool>(false);
                if (!harmless)
                    summary.need_appearances_failures.push_back(RuleFailure{
                        "the catalog AcroForm has /NeedAppearances true or a non-boolean value", form_id});
            }
            // Read once for the whole walk. When /Lang is present no field can yield a finding,
            // yet each /TU is still resolved first, so its resolution errors still surface.
            const bool catalog_has_lang = object_resolution::contains_key(*(*catalog)->dictionary, "Lang");
            // One finding per field with /TU; a label spells the field's whole
            // path, so the list is held to the finding-text cap and a label is
            // spelt only while the list still takes entries.
            FindingTextBudget budget;
            auto describe = [&](const pdf::Dictionary& field, const FieldLabel& label,
                                std::optional<PdfObjectId> id) -> Status {
                const pdf::Object* description = field.find("TU");
                if (description == nullptr) return std::monostate{};
                auto resolved = resolve_optional(document, *description, max_depth);
                if (!resolved) return unexpected(std::move(resolved).error());
                // A /TU resolving to nothing or to null counts as absent; any other value, string
                // or not, counts as a description.
                if (*resolved == nullptr || (*resolved)->is_null() || catalog_has_lang || budget.exhausted())
                    return std::monostate{};
                push_capped(summary.field_tu_language_failures, budget,
                            RuleFailure{label.text() + " has /TU without a catalog /Lang", id});
                return std::monostate{};
            };
            auto walked = for_each_form_field(document, *form, max_depth, describe);
            if (!walked) return unexpected(std::move(walked).error());
        }
    }
    std::set<PdfObjectId> visited;
    auto widgets = content_support::for_each_page_annotation(
        document, pages, limits, visited,
        [&](const pdf::Dictionary& annotation, std::optional<PdfObjectId> id, std::string_view,
            content_support::AnnotationPlace place) {
            return inspect_page_widgets(document, annotation, id, place.position, place.page_number, limits,
                                        summary);
        });
    if (!widgets) return unexpected(std::move(widgets).error());
    return summary;
}

}  // namespace vornel::forms
