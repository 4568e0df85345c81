// The action inspector. Every action the document can trigger is reached from
// a handful of sources (the catalog's /OpenAction and /AA, each page's /AA,
// each annotation's /A and /AA, each form field's /AA, each outline item's
// /A) and followed through /Next. Chains and the outline are walked on
// explicit stacks, since their depth is the input's to choose.
//
// Labels name where an object was met ("page 2 /AA /O /Next[1]"). A label
// spelt out for every object of a deep chain would cost the square of the
// chain's length, so labels are kept as a tree of pieces, one per object,
// and spelt only for a finding.
#include "structure/actions.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"
#include "structure/embedded_files.hpp"
#include "structure/forms.hpp"

namespace vornel::actions {

namespace {


// Action types allowed by PDF/A-1, and by PDF/A-2 and PDF/A-3.
constexpr std::array<std::string_view, 6> kPdfa1ActionTypes = {"GoTo", "GoToR", "Thread", "URI", "Named", "SubmitForm"};
constexpr std::array<std::string_view, 7> kPdfa2ActionTypes = {"GoTo",  "GoToR",      "Thread", "URI",
                                                               "Named", "SubmitForm", "GoToE"};
// The named actions allowed: page navigation only.
constexpr std::array<std::string_view, 4> kAllowedNamedActions = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// The trigger keys read from the additional-actions dictionary of each kind
// of owner, in the order they are inspected.
constexpr std::array<std::string_view, 5> kCatalogTriggers = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::array<std::string_view, 2> kPageTriggers = {"O", "C"};
constexpr std::array<std::string_view, 10> kAnnotationTriggers = {"E", "X", "D", "U", "Fo",
                                                                  "Bl", "PO", "PC", "PV", "PI"};
constexpr std::array<std::string_view, 4> kFieldTriggers = {"K", "F", "V", "C"};

template <std::size_t N>
bool is_member(const std::array<std::string_view, N>& set, std::optional<std::string_view> name) {
    if (!name) return false;
    for (std::string_view member : set)
        if (member == *name) return true;
    return false;
}

using object_resolution::dictionary_or_stream_dictionary;

// The dictionary of a resolved object: a dictionary, or, when allowed, a
// stream's dictionary; null otherwise.
const pdf::Dictionary* dictionary_of(const pdf::Object& object, bool stream_allowed) {
    return stream_allowed ? dictionary_or_stream_dictionary(object) : object.as_dictionary();
}

constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

// One piece of a label: the piece it extends and what it adds.
struct LabelPiece {
    enum class Kind : std::uint8_t {
        Text,             // `text` (a root, or a suffix of its parent)
        Field,            // the label of the field being visited
        NextPosition,     // " /Next[{number}]"
        OutlineFirst,     // "outline item"
        OutlineChild,     // " child"
        OutlineSiblings,  // `number` sibling steps
    };
    Kind kind = Kind::Text;
    std::size_t parent = kNoPiece;
    std::string text;
    std::uint64_t number = 0;
    // For outline pieces: the child and sibling steps from the first item.
    std::uint64_t steps = 0;
    const forms::FieldLabel* field = nullptr;
};

}  // namespace

// The working state of one run of the inspector.
class Inspector {
public:
    Inspector(const pdf::Document& document, std::span<const PageEntry> pages, const SafetyLimits& limits)
        : document_(document), pages_(pages), limits_(limits), max_depth_(limits.max_reference_depth) {}

    Expected<ActionSummary, PdfError> run();

    // Inspects the action `value` and the chain it starts through /Next.
    Status inspect_action_value_with_shape(const pdf::Object& value, std::size_t label, std::uint64_t depth,
                                           bool stream_allowed);
    // Inspects the listed triggers of one additional-actions dictionary.
    template <std::size_t N>
    Status inspect_additional_actions(const pdf::Object* value, const std::array<std::string_view, N>& keys,
                                      std::size_t label, std::uint64_t depth, bool stream_allowed);
    // Inspects the outline item `first`, its descendants and its following
    // siblings.
    Status inspect_outline(const pdf::Object& first);

private:
    // An action waiting on the chain stack.
    struct PendingAction {
        const pdf::Object* value;
        std::size_t label;
        std::uint64_t depth;
        bool stream_allowed;
    };
    // A run of outline siblings in progress: the next item to visit, the
    // label piece of the run's first item, the run's depth and the number of
    // sibling steps from the first item to the next one.
    struct PendingSiblings {
        const pdf::Object* item;
        std::size_t first_label;
        std::uint64_t depth;
        std::uint64_t sibling;
    };

    std::size_t add_piece(LabelPiece piece) {
        pieces_.push_back(std::move(piece));
        return pieces_.size() - 1;
    }
    std::size_t add_text(std::size_t parent, std::string text) {
        LabelPiece piece;
        piece.parent = parent;
        piece.text = std::move(text);
        return add_piece(std::move(piece));
    }
    std::string spell(std::size_t label) const;
    void add_finding(std::vector<RuleFailure>& list, FindingTextBudget& budget, std::optional<std::string>& label,
                     std::size_t piece, std::string_view suffix, std::optional<PdfObjectId> id);
    Status inspect_one_action(const PendingAction& action, std::vector<PendingAction>& stack);
    Status inspect_pages_additional_actions(std::uint32_t through_page);

    const pdf::Document& document_;
    std::span<const PageEntry> pages_;
    const SafetyLimits& limits_;
    std::uint64_t max_depth_;

    ActionSummary summary_;
    FindingTextBudget action_type_pdfa1_budget_;
    FindingTextBudget action_type_pdfa2_budget_;
    FindingTextBudget named_action_budget_;
    FindingTextBudget widget_action_budget_;
    FindingTextBudget widget_additional_actions_budget_;
    FindingTextBudget field_additional_actions_budget_;
    FindingTextBudget outline_budget_;
    FindingTextBudget embedded_file_budget_;
    FindingTextBudget file_spec_name_budget_;

    // The action dictionaries, annotations and outline items already
    // inspected, across the whole run.
    std::set<PdfObjectId> inspected_actions_;
    std::set<PdfObjectId> inspected_annotations_;
    std::set<PdfObjectId> visited_outline_items_;
    // /Next arrays already walked (one parsed array shared by several
    // actions is walked once); membership only.
    std::unordered_set<const pdf::Array*> walked_next_arrays_;

    std::vector<LabelPiece> pieces_;
    // Pages whose /AA has been inspected, counted from the first.
    std::uint32_t pages_done_ = 0;
};

std::string Inspector::spell(std::size_t label) const {
    std::vector<std::size_t> chain;
    for (std::size_t piece = label; piece != kNoPiece; piece = pieces_[piece].parent) chain.push_back(piece);
    // Within the outline, a label of more steps than the depth limit writes
    // each run of sibling steps as one count; the item nearest the end of the
    // label holds the steps of the whole outline part.
    bool count_siblings = false;
    for (std::size_t piece : chain) {
        const LabelPiece& p = pieces_[piece];
        if (p.kind == LabelPiece::Kind::OutlineFirst || p.kind == LabelPiece::Kind::OutlineChild ||
            p.kind == LabelPiece::Kind::OutlineSiblings) {
            count_siblings = p.steps > max_depth_;
            break;
        }
    }
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const LabelPiece& p = pieces_[*it];
        switch (p.kind) {
            case LabelPiece::Kind::Text:
                text += p.text;
                break;
            case LabelPiece::Kind::Field:
                text += p.field->text();
                break;
            case LabelPiece::Kind::NextPosition:
                fmt::format_to(std::back_inserter(text), " /Next[{}]", p.number);
                break;
            case LabelPiece::Kind::OutlineFirst:
                text += "outline item";
                break;
            case LabelPiece::Kind::OutlineChild:
                text += " child";
                break;
            case LabelPiece::Kind::OutlineSiblings:
                if (count_siblings) {
                    fmt::format_to(std::back_inserter(text), " sibling {}", p.number);
                } else {
                    for (std::uint64_t i = 0; i < p.number; ++i) text += " sibling";
                }
                break;
        }
    }
    return text;
}

void Inspector::add_finding(std::vector<RuleFailure>& list, FindingTextBudget& budget,
                            std::optional<std::string>& label, std::size_t piece, std::string_view suffix,
                            std::optional<PdfObjectId> id) {
    if (budget.exhausted()) return;
    if (!label) label = spell(piece);
    std::string message;
    message.reserve(label->size() + suffix.size());
    message += *label;
    message += suffix;
    push_capped(list, budget, RuleFailure{std::move(message), id});
}

Status Inspector::inspect_one_action(const PendingAction& action, std::vector<PendingAction>& stack) {
    if (action.depth > max_depth_) return unexpected(PdfError::reference_depth_exceeded(max_depth_));
    const std::optional<PdfObjectId> id = action.value->as_reference();
    auto resolved = object_resolution::resolve_optional(document_, *action.value, max_depth_);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    const pdf::Dictionary* dictionary = dictionary_of(**resolved, action.stream_allowed);
    if (dictionary == nullptr) return std::monostate{};
    if (id && !inspected_actions_.insert(*id).second) return std::monostate{};

    std::optional<std::string> label;  // spelt for the first finding
    auto type = object_resolution::resolved_name(document_, *dictionary, "S", max_depth_);
    if (!type) return unexpected(std::move(type).error());
    constexpr std::string_view kTypeFinding = " has a missing or forbidden /S";
    if (!is_member(kPdfa1ActionTypes, *type))
        add_finding(summary_.action_type_pdfa1_failures, action_type_pdfa1_budget_, label, action.label, kTypeFinding,
                    id);
    if (!is_member(kPdfa2ActionTypes, *type))
        add_finding(summary_.action_type_pdfa2_failures, action_type_pdfa2_budget_, label, action.label, kTypeFinding,
                    id);

    if (*type == std::optional<std::string_view>("Named")) {
        auto name = object_resolution::resolved_name(document_, *dictionary, "N", max_depth_);
        if (!name) return unexpected(std::move(name).error());
        if (!is_member(kAllowedNamedActions, *name))
            add_finding(summary_.named_action_failures, named_action_budget_, label, action.label,
                        " has a missing or forbidden named action /N", id);
    }

    if (*type == std::optional<std::string_view>("GoToR") || *type == std::optional<std::string_view>("SubmitForm")) {
        if (const pdf::Object* file = dictionary->find("F")) {
            auto specification = object_resolution::resolve_optional(document_, *file, max_depth_);
            if (!specification) return unexpected(std::move(specification).error());
            const pdf::Dictionary* spec_dictionary =
                *specification != nullptr ? dictionary_or_stream_dictionary(**specification) : nullptr;
            // file_spec::inspect reports exactly the specifications that
            // resolve, as here, to a dictionary with /EF present; only those
            // need the label spelt.
            if (spec_dictionary != nullptr && object_resolution::contains_key(*spec_dictionary, "EF")) {
                if (!object_resolution::contains_key(*spec_dictionary, "F") ||
                    !object_resolution::contains_key(*spec_dictionary, "UF"))
                    add_finding(summary_.action_file_spec_name_failures, file_spec_name_budget_, label, action.label,
                                " /F embedded-file specification is missing /F or /UF", id);
                if (!label) label = spell(action.label);
                auto finding = file_spec::inspect(document_, *file, limits_, *label + " /F");
                if (!finding) return unexpected(std::move(finding).error());
                if (*finding)
                    push_capped(summary_.action_embedded_file_failures, embedded_file_budget_, std::move(**finding));
            }
        }
    }

    if (const pdf::Object* next = dictionary->find("Next")) {
        auto chained = object_resolution::resolve_optional(document_, *next, max_depth_);
        if (!chained) return unexpected(std::move(chained).error());
        if (*chained == nullptr) return std::monostate{};
        if ((*chained)->as_dictionary() != nullptr) {
            stack.push_back(PendingAction{next, add_text(action.label, " /Next"), action.depth + 1, false});
        } else if (const pdf::Array* elements = (*chained)->as_array()) {
            if (!walked_next_arrays_.insert(elements).second) return std::monostate{};
            // Pushed last to first, so that the first is inspected first.
            for (std::size_t i = elements->size(); i-- > 0;) {
                LabelPiece piece;
                piece.kind = LabelPiece::Kind::NextPosition;
                piece.parent = action.label;
                piece.number = i;
                stack.push_back(PendingAction{&(*elements)[i], add_piece(std::move(piece)), action.depth + 1, false});
            }
        }
    }
    return std::monostate{};
}

Status Inspector::inspect_action_value_with_shape(const pdf::Object& value, std::size_t label, std::uint64_t depth,
                                                  bool stream_allowed) {
    // The pieces added for this chain are not referred to once it is done.
    const std::size_t pieces_before = pieces_.size();
    std::vector<PendingAction> stack{PendingAction{&value, label, depth, stream_allowed}};
    while (!stack.empty()) {
        const PendingAction action = stack.back();
        stack.pop_back();
        auto inspected = inspect_one_action(action, stack);
        if (!inspected) return inspected;
    }
    pieces_.resize(pieces_before);
    return std::monostate{};
}

template <std::size_t N>
Status Inspector::inspect_additional_actions(const pdf::Object* value, const std::array<std::string_view, N>& keys,
                                             std::size_t label, std::uint64_t depth, bool stream_allowed) {
    if (value == nullptr) return std::monostate{};
    auto resolved = object_resolution::resolve_optional(document_, *value, max_depth_);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    const pdf::Dictionary* dictionary = dictionary_of(**resolved, stream_allowed);
    if (dictionary == nullptr) return std::monostate{};
    for (std::string_view key : keys) {
        const pdf::Object* trigger = dictionary->find(key);
        if (trigger == nullptr) continue;
        const std::size_t pieces_before = pieces_.size();
        std::string suffix = " /";
        suffix += key;
        auto inspected = inspect_action_value_with_shape(*trigger, add_text(label, std::move(suffix)), depth, false);
        if (!inspected) return inspected;
        pieces_.resize(pieces_before);
    }
    return std::monostate{};
}

Status Inspector::inspect_outline(const pdf::Object& first) {
    const std::size_t pieces_before = pieces_.size();
    LabelPiece first_piece;
    first_piece.kind = LabelPiece::Kind::OutlineFirst;
    std::vector<PendingSiblings> stack{PendingSiblings{&first, add_piece(std::move(first_piece)), 0, 0}};
    while (!stack.empty()) {
        const PendingSiblings run = stack.back();
        if (run.item == nullptr) {
            stack.pop_back();
            continue;
        }
        if (run.depth > max_depth_) return unexpected(PdfError::reference_depth_exceeded(max_depth_));
        auto resolved = object_resolution::resolve_optional(document_, *run.item, max_depth_);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* item = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
        const std::optional<PdfObjectId> id = run.item->as_reference();
        // An item that is not a dictionary, or was visited before, ends its
        // run of siblings.
        if (item == nullptr || (id && !visited_outline_items_.insert(*id).second)) {
            stack.pop_back();
            continue;
        }
        std::size_t label = run.first_label;
        if (run.sibling > 0) {
            LabelPiece piece;
            piece.kind = LabelPiece::Kind::OutlineSiblings;
            piece.parent = run.first_label;
            piece.number = run.sibling;
            piece.steps = pieces_[run.first_label].steps + run.sibling;
            label = add_piece(std::move(piece));
        }
        std::optional<std::string> spelt;
        add_finding(summary_.outline_entries, outline_budget_, spelt, label, " is an outline entry", id);
        if (const pdf::Object* action = item->find("A")) {
            auto inspected = inspect_action_value_with_shape(*action, add_text(label, " /A"), run.depth, true);
            if (!inspected) return inspected;
        }
        // The run goes on with the next sibling once this item's children
        // are done.
        stack.back().item = item->find("Next");
        ++stack.back().sibling;
        if (const pdf::Object* child = item->find("First")) {
            LabelPiece piece;
            piece.kind = LabelPiece::Kind::OutlineChild;
            piece.parent = label;
            piece.steps = pieces_[label].steps + 1;
            stack.push_back(PendingSiblings{child, add_piece(std::move(piece)), run.depth + 1, 0});
        }
    }
    pieces_.resize(pieces_before);
    return std::monostate{};
}

// The /AA of every page up to `through_page` (1-based) not yet inspected.
Status Inspector::inspect_pages_additional_actions(std::uint32_t through_page) {
    while (pages_done_ < through_page && pages_done_ < pages_.size()) {
        const PageEntry& entry = pages_[pages_done_];
        const std::uint32_t page_number = ++pages_done_;
        const pdf::Dictionary* page = entry.resolve(document_);
        if (page == nullptr) continue;
        // A page without /AA has nothing here; its label is not written.
        const pdf::Object* additional = page->find("AA");
        if (additional == nullptr) continue;
        if (!additional->is_null())
            summary_.page_additional_actions_failures.push_back(
                RuleFailure{fmt::format("page {} contains /AA", page_number), entry.id()});
        const std::size_t pieces_before = pieces_.size();
        auto inspected = inspect_additional_actions(additional, kPageTriggers,
                                                    add_text(kNoPiece, fmt::format("page {} /AA", page_number)), 0,
                                                    false);
        if (!inspected) return inspected;
        pieces_.resize(pieces_before);
    }
    return std::monostate{};
}

Expected<ActionSummary, PdfError> Inspector::run() {
    auto catalog = catalog::resolve_catalog(document_, limits_);
    if (!catalog) return unexpected(std::move(catalog).error());
    if (!*catalog) return ActionSummary{};
    const pdf::Dictionary& root = *(*catalog)->dictionary;

    if (object_resolution::contains_key(root, "AA"))
        summary_.catalog_additional_actions_failures.push_back(
            RuleFailure{"document catalog contains /AA", (*catalog)->id});
    if (const pdf::Object* open_action = root.find("OpenAction")) {
        auto inspected = inspect_action_value_with_shape(*open_action, add_text(kNoPiece, "catalog /OpenAction"), 0,
                                                         false);
        if (!inspected) return unexpected(std::move(inspected).error());
    }
    {
        auto inspected =
            inspect_additional_actions(root.find("AA"), kCatalogTriggers, add_text(kNoPiece, "catalog /AA"), 0, false);
        if (!inspected) return unexpected(std::move(inspected).error());
    }
    pieces_.clear();

    if (const pdf::Object* outlines = root.find("Outlines")) {
        auto resolved = object_resolution::resolve_optional(document_, *outlines, max_depth_);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* dictionary = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
        if (dictionary != nullptr)
            if (const pdf::Object* first = dictionary->find("First")) {
                auto inspected = inspect_outline(*first);
                if (!inspected) return unexpected(std::move(inspected).error());
            }
    }

    // Each page's /AA comes before its annotations: the annotation walk
    // catches up on the pages up to the one it is on.
    auto annotations = content_support::for_each_page_annotation(
        document_, pages_, limits_, inspected_annotations_,
        [&](const pdf::Dictionary& annotation, std::optional<PdfObjectId> id, std::string_view annotation_label,
            content_support::AnnotationPlace place) -> Status {
            auto pages_inspected = inspect_pages_additional_actions(place.page_number);
            if (!pages_inspected) return pages_inspected;
            auto subtype = object_resolution::resolved_name(document_, annotation, "Subtype", max_depth_);
            if (!subtype) return unexpected(std::move(subtype).error());
            const std::size_t pieces_before = pieces_.size();
            const std::size_t label = add_text(kNoPiece, std::string(annotation_label));
            if (*subtype == std::optional<std::string_view>("Widget")) {
                std::optional<std::string> spelt;
                if (object_resolution::contains_key(annotation, "A"))
                    add_finding(summary_.widget_action_failures, widget_action_budget_, spelt, label,
                                " is a Widget containing /A", id);
                if (object_resolution::contains_key(annotation, "AA"))
                    add_finding(summary_.widget_additional_actions_failures, widget_additional_actions_budget_,
                                spelt, label, " is a Widget containing /AA", id);
            }
            if (const pdf::Object* action = annotation.find("A")) {
                auto inspected = inspect_action_value_with_shape(*action, add_text(label, " /A"), 0, false);
                if (!inspected) return inspected;
            }
            auto inspected =
                inspect_additional_actions(annotation.find("AA"), kAnnotationTriggers, add_text(label, " /AA"), 0, false);
            if (!inspected) return inspected;
            pieces_.resize(pieces_before);
            return std::monostate{};
        });
    if (!annotations) return unexpected(std::move(annotations).error());
    {
        auto inspected = inspect_pages_additional_actions(static_cast<std::uint32_t>(-1));
        if (!inspected) return unexpected(std::move(inspected).error());
    }

    if (const pdf::Object* form_entry = root.find("AcroForm")) {
        auto resolved = object_resolution::resolve_optional(document_, *form_entry, max_depth_);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* form = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
        if (form != nullptr) {
            auto visit_field = [&](const pdf::Dictionary& field, const forms::FieldLabel& field_label,
                                   std::optional<PdfObjectId> id) -> Status {
                const pdf::Object* additional = field.find("AA");
                if (additional == nullptr) return std::monostate{};
                const std::size_t pieces_before = pieces_.size();
                LabelPiece piece;
                piece.kind = LabelPiece::Kind::Field;
                piece.field = &field_label;
                const std::size_t label = add_piece(std::move(piece));
                if (object_resolution::contains_key(field, "AA")) {
                    std::optional<std::string> spelt;
                    add_finding(summary_.field_additional_actions_failures, field_additional_actions_budget_, spelt,
                                label, " contains /AA", id);
                }
                auto inspected = inspect_additional_actions(additional, kFieldTriggers, add_text(label, " /AA"),
                                                            field_label.depth(), true);
                if (!inspected) return inspected;
                // The field's label lives only while it is visited.
                pieces_.resize(pieces_before);
                return std::monostate{};
            };
            auto walked = forms::for_each_form_field(document_, *form, max_depth_, visit_field);
            if (!walked) return unexpected(std::move(walked).error());
        }
    }
    return std::move(summary_);
}

Expected<ActionSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                          const SafetyLimits& limits) {
    Inspector inspector(document, pages, limits);
    return inspector.run();
}

}  // namespace vornel::actions
