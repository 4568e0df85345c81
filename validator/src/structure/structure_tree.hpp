// The walk of the logical structure tree: every /K value below the
// /StructTreeRoot, depth first in pre-order, each dictionary met handed to the
// structure-element rules, and the marked content that elements with a
// language in force cover.
//
// The walk keeps its pending /K values on an explicit stack, so that a tree as
// deep as the limits allow never deepens the native stack. It is bounded by
// max_reference_depth in depth, by max_object_count in kid objects visited,
// and by the path of structure elements from the root, on which an element
// met inside its own subtree is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/language.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/shared_facts.hpp"
#include "document/string_numbers.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"
#include "structure/document_features.hpp"
#include "structure/role_map.hpp"
#include "structure/tables.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace document_features {

// The result of a step that gives nothing but may end the inspection.

// The working record of one walk: the findings that move into the
// DocumentFeatureSummary when the walk is done, and what carries state from
// element to element in walk order.
struct StructureTreeSummary : StructureFindings {
    // One finding per element whose role is H, kept only when some element
    // has a numbered heading role (then they become heading_structure_failures).
    std::vector<RuleFailure> plain_heading_failures;

    // The numbers of the Notes' /ID strings; a number to the first Note
    // element seen with an ID of its bytes.
    StringNumbers note_id_numbers;
    std::unordered_map<std::uint64_t, std::optional<PdfObjectId>> note_ids;
    // IDs whose first Note has already been reported as shared.
    std::unordered_set<std::uint64_t> reported_note_ids;
    // Every /S name of every element inspected, as written.
    std::set<std::string, std::less<>> structure_types;

    // Set by the document-features inspector before the walk and not read by
    // it: the walk takes the root's id as an argument, and the summary keeps
    // its own copies of these.
    std::optional<PdfObjectId> struct_tree_root_id;
    bool has_struct_tree_root = false;
    bool struct_tree_root_flag_b = false;

    // What the findings of the walk hold, under the load's bound.
    FindingBytes finding_bytes;

    // The level (1 to 6) of the last numbered heading met in walk order.
    std::optional<std::uint8_t> last_heading_level;
    bool has_numbered_heading = false;
};

// What an element's kids are walked with: the role map and the role of the
// element whose /K is walked (none for the kids of the root and of an element
// without a role).
struct WalkContext {
    const RoleMap* role_map = nullptr;
    std::optional<std::string_view> parent_role;
};

// The state shared by one whole walk.
struct WalkState {
    StructureTreeSummary& summary;
    // Kid objects visited so far, arrays, elements and integers alike.
    std::uint64_t visits = 0;
    // The indirect structure elements from the root down to the node being
    // visited (the root itself first, when it is indirect).
    std::set<PdfObjectId> path;
    // The table rules' cells read and work spent in this load.
    TableLoadState tables;
    // The language tags judged in this walk, and whether each long /S name
    // met is valid UTF-8 (by name object).
    language::TagChecks languages;
    SharedFacts<bool> type_names;
};

// The /K value an element hands back to the walk, to be walked at `depth`
// with the language flag and context given.
struct PendingKids {
    const pdf::Object* kids = nullptr;
    std::uint64_t depth = 0;
    bool lang_in_force = false;
    WalkContext context;
};

// The structure-tree step of the document-features inspector: builds the role
// map of `root` and its flags, walks root /K, judges the structure types the
// walk met against the map, and settles the heading findings. `summary`
// arrives with the root's id and flags set, the bound of its findings, and
// everything else empty. Fails with ReferenceDepthExceeded or
// ObjectCountExceeded, and with WorkBudgetExceeded past that bound.
Status inspect_structure_tree(const pdf::Document& document, const pdf::Dictionary& root,
                              std::optional<PdfObjectId> root_id, const SafetyLimits& limits,
                              StructureTreeSummary& summary);

// The /Lang of `dictionary` (a structure element or the catalog, `object`)
// under the three grammars: a finding labelled `label` in the language list
// of each grammar its tag fails, each counted in `held` when given.
void inspect_language(const pdf::Document& document, std::uint64_t max_reference_depth,
                      const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object, std::string_view label,
                      language::TagChecks& checks, StructureFindings& findings, FindingBytes* held = nullptr);

// Walks one /K value and everything below it, at `depth` (0 for root /K).
Status inspect_structure_kids(const pdf::Document& document, const pdf::Object& kids,
                              const SafetyLimits& limits, WalkState& walk, std::uint64_t depth,
                              bool lang_in_force, const WalkContext& context);

// The rules of one structure element (or any other dictionary the walk
// meets). Gives the element's own /K when the walk is to continue below it.
Expected<std::optional<PendingKids>, PdfError> inspect_structure_element(
    const pdf::Document& document, const pdf::Dictionary& element, std::optional<PdfObjectId> id,
    const SafetyLimits& limits, WalkState& walk, std::uint64_t depth, bool lang_in_force,
    const WalkContext& context);

// The helpers of the element rules. Each resolves what it reads with
// resolve_optional, so only a chain too deep is an error.

// `key` is present and its value resolves to a string, possibly empty.
Expected<bool, PdfError> has_text_attribute(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                            const SafetyLimits& limits, std::string_view key);
// /Alt resolves to a string of at least one byte.
Expected<bool, PdfError> has_non_empty_text_attribute(const pdf::Document& document,
                                                      const pdf::Dictionary& dictionary, const SafetyLimits& limits);
// The string object `key` resolves to; null when it is absent or resolves
// to anything else.
Expected<const pdf::Object*, PdfError> resolved_string(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                                       std::string_view key, const SafetyLimits& limits);

// One direct structure kid: a kid of /K that resolves to a dictionary whose
// /S, as written, is a name.
struct StructureKid {
    const pdf::Dictionary* element = nullptr;
    std::string_view type;               // the /S name as written
    std::optional<std::string_view> role;  // its resolution through the role map
};

// The items of a resolved value: the elements of an array, or the one
// object; none for null. An array of more than max_object_count elements is
// not read in part: it ends the load with the object-count error, carrying
// its length.
Expected<std::span<const pdf::Object>, PdfError> capped_items(const pdf::Object* resolved,
                                                              const SafetyLimits& limits);

// The direct structure kid that one item of /K gives; nullopt when the item
// resolves to no dictionary or its /S is not a name.
Expected<std::optional<StructureKid>, PdfError> structure_kid_of(const pdf::Document& document,
                                                                 const pdf::Object& item, const RoleMap& role_map,
                                                                 const SafetyLimits& limits);

// Applies `predicate` to the direct structure kids of `element` in order (the
// items of a /K array, or the one object /K resolves to) and gives true at
// the first kid for which it holds; false when none does or /K is absent or
// resolves to nothing. A /K array longer than max_object_count fails with
// the object-count error (capped_items).
Expected<bool, PdfError> any_direct_structure_kid(const pdf::Document& document, const pdf::Dictionary& element,
                                                  const RoleMap& role_map, const SafetyLimits& limits,
                                                  const std::function<bool(const StructureKid&)>& predicate);
// A direct structure kid after the first has role Caption.
Expected<bool, PdfError> contains_caption_not_first(const pdf::Document& document, const pdf::Dictionary& element,
                                                    const RoleMap& role_map, const SafetyLimits& limits);
// Two or more direct structure kids have role H.
Expected<bool, PdfError> contains_multiple_h_children(const pdf::Document& document,
                                                      const pdf::Dictionary& element, const RoleMap& role_map,
                                                      const SafetyLimits& limits);

// Adds the id of every reference among `elements`, and among the elements of
// arrays nested in them at any depth, to `ids`; references are not followed
// and other objects are passed over.
void collect_object_references(std::span<const pdf::Object> elements, std::set<PdfObjectId>& ids);


}  // namespace document_features
}  // namespace vornel
