/*
 * Checks each annotation reached by the page walk against PDF/A rules on subtype, contents
 * language, opacity, flags, colours and appearance, and appends one text finding per failed rule
 * to an AnnotationSummary. inspect drives content_support::for_each_page_annotation and hands each
 * annotation to Inspector::inspect_annotation, which runs the checks in a fixed order and returns
 * at the first error. The Inspector holds state shared across annotations: a ParentTree index
 * built on the first contents-language lookup, a memo of which /N dictionaries hold a stream, and
 * a memo of inherited /FT values. Number trees are either searched for one key by
 * find_number_tree_entry or indexed whole by NumberTreeIndex::build; both walk explicit stacks
 * bounded by the depth and object-count limits.
 */
#include "structure/annotations.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::annotations {
namespace {

using object_resolution::resolve_optional;

// The subtypes accepted for PDF/A-1; in_pdfa2_set accepts these together with kPdfA2AddedSubtypes,
// so the PDF/A-2 list holds only the additions.
constexpr std::array<std::string_view, 16> kPdfA1Subtypes = {
    "Text",      "Link",     "FreeText",  "Line",  "Square", "Circle", "Highlight", "Underline",
    "Squiggly",  "StrikeOut", "Stamp",    "Ink",   "Popup",  "Widget", "PrinterMark", "TrapNet",
};
constexpr std::array<std::string_view, 6> kPdfA2AddedSubtypes = {
    "Polygon", "PolyLine", "Caret", "FileAttachment", "Watermark", "Redact",
};

// Annotation flag bits (ISO 32000-1, 12.5.3).
constexpr std::int64_t kInvisible = 1;
constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kPrint = 4;
constexpr std::int64_t kNoView = 32;
constexpr std::int64_t kToggleNoView = 256;

// PDF 1.4 knows no ToggleNoView, so the PDF/A-1 test leaves that bit alone;
// the later parts require it clear together with Invisible, Hidden and NoView.
constexpr std::int64_t kPdfA1FlagMask = kInvisible | kHidden | kPrint | kNoView;
constexpr std::int64_t kPdfA2FlagMask = kPdfA1FlagMask | kToggleNoView;

bool in_pdfa1_set(std::string_view subtype) {
    return std::find(kPdfA1Subtypes.begin(), kPdfA1Subtypes.end(), subtype) != kPdfA1Subtypes.end();
}

bool in_pdfa2_set(std::string_view subtype) {
    return in_pdfa1_set(subtype) ||
           std::find(kPdfA2AddedSubtypes.begin(), kPdfA2AddedSubtypes.end(), subtype) != kPdfA2AddedSubtypes.end();
}

using object_resolution::dictionary_or_stream_dictionary;

// The inherited /FT of a field or Widget, as a name. The lookups go through
// the load's memo, so Widgets under one deep field chain do not each climb it.
Expected<std::optional<std::string_view>, PdfError> field_type(object_resolution::InheritedLookupMemo& memo,
                                                               const pdf::Dictionary& annotation) {
    // memo.find gives the inherited /FT value, or null when no dictionary on the chain has one; a
    // value that is not a name gives no type through as_name.
    auto found = memo.find(annotation, "FT");
    if (!found) return unexpected(std::move(found).error());
    if (*found == nullptr) return std::optional<std::string_view>{};
    return (*found)->as_name();
}

// The finding text is the label, one space, then the rule text: label "L" with text "contains /C
// or /IC" gives "L contains /C or /IC".
RuleFailure annotation_failure(std::optional<PdfObjectId> id, std::string_view label, std::string_view text) {
    return RuleFailure{fmt::format("{} {}", label, text), id};
}

// Whether `key` is present and resolves to an array.
Expected<bool, PdfError> contains_array(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                        std::string_view key, const SafetyLimits& limits) {
    // An absent key, a value resolving to nothing, or any value other than an array gives false;
    // only a resolution error fails.
    const pdf::Object* value = dictionary.find(key);
    if (value == nullptr) return false;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved != nullptr && (*resolved)->as_array() != nullptr;
}

// Whether /Lang is present and resolves to an object other than null.
Expected<bool, PdfError> has_non_null_entry(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                            const SafetyLimits& limits) {
    // Only /Lang is read; a /Lang that resolves to nothing or to explicit null counts as absent.
    const pdf::Object* value = dictionary.find("Lang");
    if (value == nullptr) return false;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved != nullptr && !(*resolved)->is_null();
}

// Whether some entry of `entries` resolves to a stream; the first stream
// found answers.
Expected<bool, PdfError> contains_appearance_stream(const pdf::Document& document,
                                                    std::span<const pdf::Dictionary::Entry> entries,
                                                    const SafetyLimits& limits) {
    // Keys are ignored; an entry resolving to nothing or to a dictionary does not count, so an /N
    // holding only subdictionaries gives false. An error on any entry ends the scan, even when a
    // later entry is a stream.
    for (const auto& [key, value] : entries) {
        auto resolved = resolve_optional(document, value, limits.max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved != nullptr && (*resolved)->as_stream() != nullptr) return true;
    }
    return false;
}

// The annotation under inspection: its dictionary, its object id and label
// (which the failure texts name) and its /Subtype when it names one.
struct AnnotationInView {
    const pdf::Dictionary& dictionary;
    std::optional<PdfObjectId> id;
    // A view onto the caller's text, so an AnnotationInView must not outlive the label handed to
    // inspect_annotation.
    std::string_view label;
    std::optional<std::string_view> subtype;

    // False when /Subtype was absent or not a name, so such an annotation gets none of the Popup,
    // Link or Widget cases below.
    bool is(std::string_view name) const { return subtype && *subtype == name; }
};

// The working state of one inspection.
struct Inspector {
    const pdf::Document& document;
    const SafetyLimits& limits;
    // Set by the caller; when true, contents-language findings are not added, though the
    // ParentTree is still consulted.
    bool catalog_has_lang = false;
    AnnotationSummary summary;

    // The ParentTree, indexed at the first lookup: the catalog, its
    // /StructTreeRoot and /ParentTree are resolved once, and their error, if
    // any, is the answer of every lookup.
    bool parent_tree_ready = false;
    std::optional<PdfError> parent_tree_error;
    std::optional<NumberTreeIndex> parent_tree;

    // contains_appearance_stream answered once per /N dictionary: Widgets
    // sharing one large /N would otherwise each scan all of it.
    std::unordered_map<const pdf::Dictionary*, bool> appearance_stream_memo;

    // The inherited /FT of Widgets, climbed once per field chain.
    object_resolution::InheritedLookupMemo field_types{document, limits};

    // Runs once, on the first structure_element_entry call; field_types below is built from
    // document and limits, so those members must stay declared before it.
    void prepare_parent_tree();
    Expected<const pdf::Object*, PdfError> structure_element_entry(std::int64_t key);
    Expected<bool, PdfError> normal_dictionary_has_stream(const pdf::Dictionary& normal);
    Status inspect_annotation(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                              std::string_view label);

    // The steps of inspect_annotation, each adding its findings to `summary`.
    Expected<bool, PdfError> structure_element_has_lang(const pdf::Dictionary& annotation);
    Status check_contents_language(const AnnotationInView& annotation);
    Status check_opacity(const AnnotationInView& annotation);
    Status check_flags(const AnnotationInView& annotation);
    Status check_colours(const AnnotationInView& annotation);
    Status check_appearance(const AnnotationInView& annotation);

    // Only formats and appends, so the check methods can record findings through a const view.
    static void add(const AnnotationInView& annotation, std::vector<RuleFailure>& list, std::string_view text) {
        list.push_back(annotation_failure(annotation.id, annotation.label, text));
    }
};

// A dictionary entry resolved as a dictionary (a stream's dictionary serves);
// null when absent, unresolvable or of another kind.
Expected<const pdf::Dictionary*, PdfError> resolved_dictionary_entry(const pdf::Document& document,
                                                                     const pdf::Dictionary& dictionary,
                                                                     std::string_view key,
                                                                     const SafetyLimits& limits) {
    // A stream serves through its dictionary, so a /StructTreeRoot or /ParentTree stored as a
    // stream is still read.
    const pdf::Object* value = dictionary.find(key);
    if (value == nullptr) return static_cast<const pdf::Dictionary*>(nullptr);
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return static_cast<const pdf::Dictionary*>(nullptr);
    return dictionary_or_stream_dictionary(**resolved);
}

void Inspector::prepare_parent_tree() {
    // Set before any step can fail, so a failure is recorded once and preparation is never
    // retried. A missing catalog, /StructTreeRoot or /ParentTree leaves both optionals empty, and
    // every lookup then gives null.
    parent_tree_ready = true;
    auto catalog = catalog::resolve_catalog(document, limits);
    if (!catalog) {
        parent_tree_error = std::move(catalog).error();
        return;
    }
    if (!*catalog) return;
    auto root = resolved_dictionary_entry(document, *(*catalog)->dictionary, "StructTreeRoot", limits);
    if (!root) {
        parent_tree_error = std::move(root).error();
        return;
    }
    if (*root == nullptr) return;
    auto tree = resolved_dictionary_entry(document, **root, "ParentTree", limits);
    if (!tree) {
        parent_tree_error = std::move(tree).error();
        return;
    }
    if (*tree == nullptr) return;
    // build keeps its own error inside the index, so a tree broken partway still answers the keys
    // indexed before the break (see NumberTreeIndex::find).
    parent_tree = NumberTreeIndex::build(document, **tree, limits);
}

// The unresolved ParentTree value stored under `key`, or null.
Expected<const pdf::Object*, PdfError> Inspector::structure_element_entry(std::int64_t key) {
    if (!parent_tree_ready) prepare_parent_tree();
    // A stored preparation error is returned for every key, so each annotation reaching this
    // lookup fails with the same error.
    if (parent_tree_error) return unexpected(*parent_tree_error);
    if (!parent_tree) return static_cast<const pdf::Object*>(nullptr);
    return parent_tree->find(key);
}

Expected<bool, PdfError> Inspector::normal_dictionary_has_stream(const pdf::Dictionary& normal) {
    // Keyed by address: two distinct /N objects with equal content are scanned separately. An
    // error is returned without being memoised.
    if (auto known = appearance_stream_memo.find(&normal); known != appearance_stream_memo.end()) return known->second;
    auto answer = contains_appearance_stream(document, normal.entries(), limits);
    if (!answer) return answer;
    appearance_stream_memo.emplace(&normal, *answer);
    return answer;
}

// The structure element that an annotation's /StructParent names in the
// ParentTree has a non-null /Lang. False when any link of that chain is
// absent or not of its kind.
Expected<bool, PdfError> Inspector::structure_element_has_lang(const pdf::Dictionary& annotation) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    // A /StructParent that gives no integer ends the chain with false; the integer is used
    // unchanged as the ParentTree key.
    auto struct_parent = object_resolution::resolved_integer(document, annotation, "StructParent", max_depth);
    if (!struct_parent) return unexpected(std::move(struct_parent).error());
    if (!*struct_parent) return false;
    auto entry = structure_element_entry(**struct_parent);
    if (!entry) return unexpected(std::move(entry).error());
    if (*entry == nullptr) return false;
    auto element = resolve_optional(document, **entry, max_depth);
    if (!element) return unexpected(std::move(element).error());
    if (*element == nullptr) return false;
    // Only a plain dictionary counts here: a structure element resolving to a stream gives false,
    // unlike in resolved_dictionary_entry.
    const pdf::Dictionary* dictionary = (*element)->as_dictionary();
    if (dictionary == nullptr) return false;
    return has_non_null_entry(document, *dictionary, limits);
}

// Contents language: the structure element is looked up even when the
// catalog has a language, so that a broken ParentTree ends every load.
Status Inspector::check_contents_language(const AnnotationInView& annotation) {
    const pdf::Object* contents = annotation.dictionary.find("Contents");
    if (contents == nullptr) return std::monostate{};
    auto resolved_contents = resolve_optional(document, *contents, limits.max_reference_depth);
    if (!resolved_contents) return unexpected(std::move(resolved_contents).error());
    // A /Contents that is absent, resolves to nothing or is explicit null needs no language; a
    // value of any other type does.
    if (*resolved_contents == nullptr || (*resolved_contents)->is_null()) return std::monostate{};
    // Looked up before catalog_has_lang is tested: with a catalog /Lang the answer is unused, but
    // a lookup error still fails the annotation.
    auto element_has_lang = structure_element_has_lang(annotation.dictionary);
    if (!element_has_lang) return unexpected(std::move(element_has_lang).error());
    if (!catalog_has_lang && !*element_has_lang)
        add(annotation, summary.contents_language_failures, "has /Contents without a tagged-structure or catalog /Lang");
    return std::monostate{};
}

Status Inspector::check_opacity(const AnnotationInView& annotation) {
    const pdf::Object* opacity = annotation.dictionary.find("CA");
    if (opacity == nullptr) return std::monostate{};
    auto resolved_opacity = resolve_optional(document, *opacity, limits.max_reference_depth);
    if (!resolved_opacity) return unexpected(std::move(resolved_opacity).error());
    if (*resolved_opacity == nullptr) return std::monostate{};
    // Integers and reals are both read; a /CA of any other type sets no value and adds no finding.
    // Example: /CA 1 and /CA 1.0 pass, while /CA 0.5 and /CA 0 are findings.
    std::optional<float> value;
    if (auto integer = (*resolved_opacity)->as_integer()) value = static_cast<float>(*integer);
    if (auto real = (*resolved_opacity)->as_real()) value = *real;
    if (value && *value != 1.0F) add(annotation, summary.opacity_failures, "has /CA other than 1");
    return std::monostate{};
}

Status Inspector::check_flags(const AnnotationInView& annotation) {
    auto flags = object_resolution::resolved_integer(document, annotation.dictionary, "F", limits.max_reference_depth);
    if (!flags) return unexpected(std::move(flags).error());
    constexpr std::string_view kPdfA1FlagsText = "is not printable or is hidden, invisible, or not viewable";
    // Without an integer /F no flag is set, so Print is clear and the PDF/A-1 flags finding is
    // added; only the missing-flags finding exempts Popup, and this branch adds no PDF/A-2 flags
    // finding.
    if (!*flags) {
        if (!annotation.is("Popup"))
            add(annotation, summary.missing_flags_failures, "has no required /F annotation flags");
        add(annotation, summary.flags_pdfa1_failures, kPdfA1FlagsText);
    } else {
        // Each mask test requires Print set and every other masked bit clear. Example: /F 4 gives
        // 4 under both masks and passes; /F 6 (Print and Hidden) gives 6 and fails both; /F 260
        // (Print and ToggleNoView) gives 4 under the PDF/A-1 mask but 260 under the PDF/A-2 mask,
        // so only the PDF/A-2 list gets it.
        if ((**flags & kPdfA1FlagMask) != kPrint) add(annotation, summary.flags_pdfa1_failures, kPdfA1FlagsText);
        if ((**flags & kPdfA2FlagMask) != kPrint)
            add(annotation, summary.flags_pdfa2_failures, "has invalid PDF/A-2/3 annotation flags");
    }
    return std::monostate{};
}

Status Inspector::check_colours(const AnnotationInView& annotation) {
    // /IC is resolved only when /C is not an array; either one being an array gives a single
    // finding.
    auto has_c = contains_array(document, annotation.dictionary, "C", limits);
    if (!has_c) return unexpected(std::move(has_c).error());
    bool has_colour = *has_c;
    if (!has_colour) {
        auto has_ic = contains_array(document, annotation.dictionary, "IC", limits);
        if (!has_ic) return unexpected(std::move(has_ic).error());
        has_colour = *has_ic;
    }
    if (has_colour) add(annotation, summary.colour_failures, "contains /C or /IC");
    return std::monostate{};
}

Status Inspector::check_appearance(const AnnotationInView& annotation) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    const pdf::Object* appearance = annotation.dictionary.find("AP");
    if (appearance == nullptr) {
        // Without /AP, Link and Popup are exempt, and so is any annotation whose /Rect has zero
        // width and zero height.
        if (annotation.is("Link") || annotation.is("Popup")) return std::monostate{};
        auto zero_rect = zero_annotation_rect(document, annotation.dictionary, limits);
        if (!zero_rect) return unexpected(std::move(zero_rect).error());
        if (!*zero_rect)
            add(annotation, summary.missing_appearance_failures, "has no required /AP appearance dictionary");
        return std::monostate{};
    }
    auto resolved_appearance = resolve_optional(document, *appearance, max_depth);
    if (!resolved_appearance) return unexpected(std::move(resolved_appearance).error());
    // An /AP resolving to nothing, or to anything but a plain dictionary (a stream included), adds
    // no finding and skips the remaining appearance checks.
    if (*resolved_appearance == nullptr) return std::monostate{};
    const pdf::Dictionary* appearance_dictionary = (*resolved_appearance)->as_dictionary();
    if (appearance_dictionary == nullptr) return std::monostate{};
    // /AP must hold exactly one entry, keyed N: an /AP with /N and /D, or with only /D, is
    // reported here and its normal appearance is not examined.
    if (appearance_dictionary->size() != 1 || appearance_dictionary->entries().front().first != "N") {
        add(annotation, summary.appearance_entries_failures, "has an /AP dictionary with entries other than only /N");
        return std::monostate{};
    }
    auto normal = resolve_optional(document, appearance_dictionary->entries().front().second, max_depth);
    if (!normal) return unexpected(std::move(normal).error());
    // /FT is looked up for every annotation reaching this point, Widget or not, so an error in the
    // inherited lookup fails non-Widget annotations too.
    auto type = field_type(field_types, annotation.dictionary);
    if (!type) return unexpected(std::move(type).error());
    // A button Widget passes only when /N is a plain dictionary holding at least one entry that
    // resolves to a stream; every other annotation passes only when /N itself resolves to a
    // stream.
    if (annotation.is("Widget") && *type && **type == "Btn") {
        bool passes = false;
        if (*normal != nullptr) {
            if (const pdf::Dictionary* states = (*normal)->as_dictionary()) {
                auto has_stream = normal_dictionary_has_stream(*states);
                if (!has_stream) return unexpected(std::move(has_stream).error());
                passes = *has_stream;
            }
        }
        if (!passes)
            add(annotation, summary.button_appearance_failures,
                "is a button Widget whose normal appearance is not a nonempty subdictionary");
    } else if (*normal == nullptr || (*normal)->as_stream() == nullptr) {
        add(annotation, summary.normal_appearance_failures, "has a normal appearance that is not a stream");
    }
    return std::monostate{};
}

// The checks of one annotation, in the order their findings are listed; the
// first error ends the inspection.
Status Inspector::inspect_annotation(const pdf::Dictionary& annotation,
                                     std::optional<PdfObjectId> id, std::string_view label) {
    // /Subtype is resolved once and shared with every check through the view; an absent or
    // non-name subtype fails both subtype lists.
    auto subtype = object_resolution::resolved_name(document, annotation, "Subtype", limits.max_reference_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    const AnnotationInView in_view{annotation, id, label, *subtype};
    if (!*subtype || !in_pdfa1_set(**subtype))
        add(in_view, summary.subtype_pdfa1_failures, "has a missing or forbidden /Subtype");
    if (!*subtype || !in_pdfa2_set(**subtype))
        add(in_view, summary.subtype_pdfa2_failures, "has a missing or forbidden /Subtype");
    using Check = Status (Inspector::*)(const AnnotationInView&);
    // The checks run in this order and append their findings in it; the first failing Status is
    // returned, leaving the later checks unrun while findings already added stay in the summary.
    for (const Check check : {&Inspector::check_contents_language, &Inspector::check_opacity, &Inspector::check_flags,
                              &Inspector::check_colours, &Inspector::check_appearance}) {
        auto checked = (this->*check)(in_view);
        if (!checked) return checked;
    }
    return std::monostate{};
}

// One node of a number tree as the index has read it. A leaf's pairs are read
// at its first entry; the kids of an inner node are resolved in order as the
// traversal first needs them, and those that can be descended into are kept.
struct NodeMemo {
    bool read = false;
    const pdf::Array* kids = nullptr;  // null for a leaf or a node without kids
    // Only grows, so kids resolved on one visit of a node are not resolved again when the node is
    // reached through another parent.
    std::size_t scanned = 0;           // kids resolved so far
    struct Kid {
        PdfObjectId id;
        const pdf::Dictionary* node;
    };
    // Kids that resolved to a dictionary through a reference; direct kids and non-dictionaries are
    // dropped.
    std::vector<Kid> usable;
};

}  // namespace

Expected<AnnotationSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                              bool catalog_has_lang, const SafetyLimits& limits) {
    // Aggregate initialisation follows member order; field_types is left to its default member
    // initialiser.
    Inspector inspector{document, limits, catalog_has_lang, {}, false, std::nullopt, std::nullopt, {}};
    std::set<PdfObjectId> visited;
    auto walked = content_support::for_each_page_annotation(
        document, pages, limits, visited,
        [&](const pdf::Dictionary& annotation, std::optional<PdfObjectId> id, std::string_view label,
            content_support::AnnotationPlace) { return inspector.inspect_annotation(annotation, id, label); });
    if (!walked) return unexpected(std::move(walked).error());
    return std::move(inspector.summary);
}

Expected<const pdf::Object*, PdfError> find_number_tree_entry(const pdf::Document& document,
                                                              const pdf::Dictionary& root, std::int64_t key,
                                                              const SafetyLimits& limits) {
    struct Frame {
        const pdf::Array* kids;
        std::size_t next;
        std::uint64_t depth;           // of the node whose kids these are
        std::optional<PdfObjectId> id;  // leaves the path when the kids are done
    };
    const std::uint64_t max_depth = limits.max_reference_depth;
    // path holds the referenced nodes on the current descent; counter counts every node entry,
    // including a node entered again through another parent.
    std::set<PdfObjectId> path;
    std::uint64_t counter = 0;
    std::vector<Frame> stack;

    // Enters one node: gives its value for `key` when it is a leaf holding
    // it, and otherwise queues its kids.
    auto enter = [&](const pdf::Dictionary& node, std::uint64_t depth,
                     std::optional<PdfObjectId> id) -> Expected<const pdf::Object*, PdfError> {
        if (depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        ++counter;
        if (counter > limits.max_object_count)
            return unexpected(PdfError::object_count_exceeded(counter, limits.max_object_count));
        // A node whose /Nums resolves to an array is a leaf and its /Kids is not read. Pairs are
        // read two at a time, so a trailing odd key is ignored and a non-integer key never
        // matches; the first matching pair answers, e.g. /Nums [1 a 3 b 3 c] for key 3 gives b.
        if (const pdf::Object* nums = node.find("Nums")) {
            auto resolved = resolve_optional(document, *nums, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved != nullptr) {
                if (const pdf::Array* pairs = (*resolved)->as_array()) {
                    for (std::size_t i = 0; i + 1 < pairs->size(); i += 2)
                        if ((*pairs)[i].as_integer() == key) return &(*pairs)[i + 1];
                    // A leaf is finished at once and leaves the path here; a node with kids leaves
                    // it when its frame is popped.
                    if (id) path.erase(*id);
                    return static_cast<const pdf::Object*>(nullptr);
                }
            }
        }
        if (const pdf::Object* kids = node.find("Kids")) {
            auto resolved = resolve_optional(document, *kids, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved != nullptr) {
                if (const pdf::Array* array = (*resolved)->as_array()) {
                    stack.push_back(Frame{array, 0, depth, id});
                    return static_cast<const pdf::Object*>(nullptr);
                }
            }
        }
        if (id) path.erase(*id);
        return static_cast<const pdf::Object*>(nullptr);
    };

    // The root is entered at depth 0 with no id, so it never joins path.
    auto found = enter(root, 0, std::nullopt);
    if (!found || *found != nullptr) return found;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.kids->size()) {
            if (frame.id) path.erase(*frame.id);
            stack.pop_back();
            continue;
        }
        const pdf::Object& kid = (*frame.kids)[frame.next++];
        const std::uint64_t depth = frame.depth + 1;
        auto resolved = resolve_optional(document, kid, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        // Kids that resolve to nothing, are not dictionaries, or are direct objects with no
        // reference to record in path are skipped.
        if (*resolved == nullptr) continue;
        const pdf::Dictionary* node = (*resolved)->as_dictionary();
        const std::optional<PdfObjectId> id = kid.as_reference();
        if (node == nullptr || !id) continue;
        // A kid already on the current path closes a cycle and is reported as depth exceeded; a
        // node reached again through a different branch is not on the path and is walked again.
        if (!path.insert(*id).second) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        found = enter(*node, depth, id);  // `frame` may dangle from here on
        if (!found || *found != nullptr) return found;
    }
    return static_cast<const pdf::Object*>(nullptr);
}

NumberTreeIndex NumberTreeIndex::build(const pdf::Document& document, const pdf::Dictionary& root,
                                       const SafetyLimits& limits) {
    struct Frame {
        NodeMemo* memo;
        std::size_t next_usable;
        std::uint64_t depth;
        std::optional<PdfObjectId> id;
    };
    const std::uint64_t max_depth = limits.max_reference_depth;
    NumberTreeIndex index;
    // Keyed by the node's dictionary; element addresses stay put as the map
    // grows. Used for lookup only.
    std::unordered_map<const pdf::Dictionary*, NodeMemo> memos;
    std::set<PdfObjectId> path;
    std::uint64_t counter = 0;
    std::vector<Frame> stack;

    // Enters one node as find_number_tree_entry does; reads its arrays only
    // the first time. Gives false after recording an error.
    auto enter = [&](const pdf::Dictionary& node, std::uint64_t depth, std::optional<PdfObjectId> id) -> bool {
        if (depth > max_depth) {
            index.error_ = PdfError::reference_depth_exceeded(max_depth);
            return false;
        }
        ++counter;
        if (counter > limits.max_object_count) {
            index.error_ = PdfError::object_count_exceeded(counter, limits.max_object_count);
            return false;
        }
        // operator[] creates the memo on first entry; a node reached through several parents
        // shares one memo, so its arrays are resolved once although each entry is counted.
        NodeMemo& memo = memos[&node];
        if (!memo.read) {
            memo.read = true;
            bool leaf = false;
            if (const pdf::Object* nums = node.find("Nums")) {
                auto resolved = resolve_optional(document, *nums, max_depth);
                if (!resolved) {
                    index.error_ = std::move(resolved).error();
                    return false;
                }
                if (*resolved != nullptr) {
                    if (const pdf::Array* pairs = (*resolved)->as_array()) {
                        leaf = true;
                        // try_emplace keeps the first value met for a key, so in walk order the
                        // earliest pair wins, as in find_number_tree_entry.
                        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2)
                            if (auto number = (*pairs)[i].as_integer())
                                index.values_.try_emplace(*number, &(*pairs)[i + 1]);
                    }
                }
            }
            if (!leaf) {
                if (const pdf::Object* kids = node.find("Kids")) {
                    auto resolved = resolve_optional(document, *kids, max_depth);
                    if (!resolved) {
                        index.error_ = std::move(resolved).error();
                        return false;
                    }
                    // A /Kids that is not an array leaves kids null, and the node is treated as
                    // having no kids.
                    if (*resolved != nullptr) memo.kids = (*resolved)->as_array();
                }
            }
        }
        if (memo.kids != nullptr) {
            stack.push_back(Frame{&memo, 0, depth, id});
        } else if (id) {
            path.erase(*id);
        }
        return true;
    };

    if (!enter(root, 0, std::nullopt)) return index;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        NodeMemo& memo = *frame.memo;
        // The next kid to descend into: one already found usable, or the next
        // one the scan of this node's kids turns up.
        while (frame.next_usable == memo.usable.size() && memo.scanned < memo.kids->size()) {
            const pdf::Object& kid = (*memo.kids)[memo.scanned++];
            auto resolved = resolve_optional(document, kid, max_depth);
            if (!resolved) {
                index.error_ = std::move(resolved).error();
                return index;
            }
            if (*resolved == nullptr) continue;
            const pdf::Dictionary* node = (*resolved)->as_dictionary();
            const std::optional<PdfObjectId> id = kid.as_reference();
            if (node != nullptr && id) memo.usable.push_back(NodeMemo::Kid{*id, node});
        }
        if (frame.next_usable == memo.usable.size()) {
            if (frame.id) path.erase(*frame.id);
            stack.pop_back();
            continue;
        }
        // Copied before enter runs, since enter may push onto the stack and leave `frame`
        // dangling.
        const NodeMemo::Kid kid = memo.usable[frame.next_usable++];
        const std::uint64_t depth = frame.depth + 1;
        // The same cycle rule as in find_number_tree_entry: a kid already on the path is reported
        // as depth exceeded.
        if (!path.insert(kid.id).second) {
            index.error_ = PdfError::reference_depth_exceeded(max_depth);
            return index;
        }
        if (!enter(*kid.node, depth, kid.id)) return index;  // `frame` may dangle from here on
    }
    return index;
}

Expected<const pdf::Object*, PdfError> NumberTreeIndex::find(std::int64_t key) const {
    // Indexed values are answered before the error is looked at. Example: if building failed after
    // key 3 was indexed, find(3) gives its value while find(7) gives the error.
    if (auto found = values_.find(key); found != values_.end()) return found->second;
    if (error_) return unexpected(*error_);
    return static_cast<const pdf::Object*>(nullptr);
}

Expected<bool, PdfError> zero_annotation_rect(const pdf::Document& document, const pdf::Dictionary& annotation,
                                              const SafetyLimits& limits) {
    const pdf::Object* rect = annotation.find("Rect");
    if (rect == nullptr) return false;
    auto resolved = resolve_optional(document, *rect, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return false;
    const pdf::Array* corners = (*resolved)->as_array();
    // Only a four-element array counts; any other shape, or any corner that is not a number, gives
    // false.
    if (corners == nullptr || corners->size() != 4) return false;
    std::array<float, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        const pdf::Object& corner = (*corners)[i];
        if (auto integer = corner.as_integer()) {
            values[i] = static_cast<float>(*integer);
        } else if (auto real = corner.as_real()) {
            values[i] = *real;
        } else {
            return false;
        }
    }
    // Zero area here means both corners coincide: [10 20 10 20] gives true, while [0 0 10 0], flat
    // but ten wide, gives false.
    return values[0] == values[2] && values[1] == values[3];
}

}  // namespace vornel::annotations
