// The form inspector: the interactive form dictionary, the descriptions of
// form fields, and the appearance dictionaries of the pages' Widget
// annotations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the form inspector found.
struct FormSummary {
    std::vector<RuleFailure> need_appearances_failures;
    std::vector<RuleFailure> widget_appearance_failures;
    std::vector<RuleFailure> field_tu_language_failures;

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

namespace forms {

// Inspects /NeedAppearances, walks the form fields and checks every Widget
// annotation of the pages. Fails with ReferenceDepthExceeded.
Expected<FormSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                        const SafetyLimits& limits);

// The label of a field in the field walk: the label of its /Fields entry
// ("AcroForm field {}") followed by one " child {}" per level below it, the
// position in the parent's /Kids. The text is built only when asked for, so
// that a deep walk does not spell every path.
class FieldLabel {
public:
    FieldLabel(std::string_view root, std::span<const std::size_t> child_positions)
        : root_(root), child_positions_(child_positions) {}

    std::string text() const;
    // The field's level below its /Fields entry: the number of /Kids steps.
    std::size_t depth() const { return child_positions_.size(); }

private:
    std::string_view root_;
    std::span<const std::size_t> child_positions_;
};

// Called with each field the walk reaches: its dictionary, its label and its
// object id when it was reached through a reference. An error ends the walk.
using FieldVisitor = std::function<Status(const pdf::Dictionary& field, const FieldLabel& label,
                                                            std::optional<PdfObjectId> id)>;

// What one field walk remembers: the field objects already visited, and the
// /Kids arrays already walked (one parsed array listed by several fields is
// walked once). The second set is used for membership only.
struct FieldWalkState {
    std::set<PdfObjectId> visited;
    std::unordered_set<const pdf::Array*> walked_kids;
};

// Visits every field reached from the /Fields of the interactive form
// dictionary `form`, each /Fields entry at depth 0 labelled
// "AcroForm field {}". Fails with ReferenceDepthExceeded (a reference chain
// too deep, or a field deeper than `max_depth`) or the visitor's error.
Status for_each_form_field(const pdf::Document& document, const pdf::Dictionary& form,
                           std::uint64_t max_depth, const FieldVisitor& visitor);

// Visits `field` and its descendants, on an explicit stack. A field below the
// /Fields entries without /T is a widget annotation and is neither visited
// nor descended into; a field reached through a reference is visited once per
// walk; /Kids are visited in order, one level deeper.
Status visit_form_field(const pdf::Document& document, const pdf::Object& field,
                        std::string_view label, std::uint64_t depth, bool fields_entry,
                        std::uint64_t max_depth, const FieldVisitor& visitor,
                        FieldWalkState& state);

// The widget check of one annotation that the per-page annotation walk hands
// over: a Widget needs an appearance dictionary unless its /Rect is
// zero-size. `position` is the annotation's place in its page's /Annots and
// `page_number` the 1-based number of the page.
Status inspect_page_widgets(const pdf::Document& document, const pdf::Dictionary& annotation,
                            std::optional<PdfObjectId> id, std::size_t position,
                            std::uint32_t page_number, const SafetyLimits& limits,
                            FormSummary& summary);

// The elements of an array object; null for any other object.
const pdf::Array* object_array(const pdf::Object& object);
// The same, for the value of a field's /Kids.
const pdf::Array* kids_array(const pdf::Object& object);
// True for a dictionary; a stream is not one.
bool is_dictionary_object(const pdf::Object& object);
// The value of an integer, or of a real widened from single precision; none
// for any other object.
std::optional<double> object_number(const pdf::Object& object);
// True for exactly four numbers written directly whose first equals the
// third and whose second equals the fourth.
bool is_zero_size_rect(std::span<const pdf::Object> elements);

}  // namespace forms

}  // namespace vornel
