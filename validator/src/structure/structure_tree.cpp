/*
 * Checks a tagged document's structure tree and gathers findings in a StructureTreeSummary.
 * inspect_structure_tree builds the role map, then inspect_structure_kids walks /K depth first on
 * an explicit stack of Frames: visit resolves each kid, queues arrays and element /K values as
 * frames, and passes dictionaries to inspect_structure_element, which runs the element, table,
 * note, heading and language rules. All share one WalkState: the visit count held to
 * max_object_count, the ids on the current path for cycle detection, memos, and the summary with
 * its finding byte count. Afterwards, type names met are judged against the role map and held
 * plain-H findings kept or dropped.
 */
#include "structure/structure_tree.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::document_features {

namespace {

// One /K value or array still being walked. The frame of an element's own /K
// keeps the element's id on the path until everything below it is done.
struct Frame {
    const pdf::Array* array = nullptr;    // the kids of an array, in order
    const pdf::Object* single = nullptr;  // or one kid object
    std::size_t next = 0;
    // Array frames yield kids one level below the frame that queued them; an element's /K frame
    // uses the depth the element handed on.
    std::uint64_t depth = 0;  // the depth of the kids this frame yields
    // Whether the owning element or an ancestor had /Lang; copied to every kid the frame yields.
    bool lang_in_force = false;
    WalkContext context;
    // Empty for array frames and for elements written directly, which have no id to take off the
    // path.
    std::optional<PdfObjectId> leaves_path;
};

// A marked-content reference that names its page and identifier directly.
void record_marked_content_reference(const pdf::Dictionary& dictionary, MarkedContentRefSet& pairs) {
    // Nothing here is resolved: /Type must be the name MCR as written, /Pg a reference as written
    // and /MCID an integer as written; if any is missing or of another kind, no pair is recorded.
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
Status visit(const pdf::Document& document, const pdf::Object& kid, const SafetyLimits& limits,
             WalkState& walk, std::uint64_t depth, bool lang_in_force, const WalkContext& context,
             std::vector<Frame>& stack) {
    // Depth is checked before counting, so a kid too deep fails without using up the visit budget.
    if (depth > limits.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    // Every kid counts, including ones that resolve to nothing, integers and arrays: with
    // max_object_count 100, the 101st kid fails the walk with the count error.
    ++walk.visits;
    if (walk.visits > limits.max_object_count)
        return unexpected(PdfError::object_count_exceeded(walk.visits, limits.max_object_count));
    auto resolved = object_resolution::resolve_optional(document, kid, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};

    if (const pdf::Array* array = (*resolved)->as_array()) {
        // An array keeps its owner's language and parent role and adds one level. It is not put on
        // the path, so a loop through arrays alone is ended by the depth check above.
        stack.push_back(Frame{array, nullptr, 0, depth + 1, lang_in_force, context, std::nullopt});
        return std::monostate{};
    }
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (dictionary == nullptr) return std::monostate{};  // integers are recorded by their element

    // Recorded before the element test, since an MCR dictionary has no /S and stops early in
    // inspect_structure_element.
    if (lang_in_force) record_marked_content_reference(*dictionary, walk.summary.structure_lang_mcids);
    const std::optional<PdfObjectId> id = kid.as_reference();
    // An id already on the path means the element contains itself, reported with the
    // reference-depth error instead of walked forever. The same element reached along two separate
    // branches is not on the path the second time and is inspected again.
    if (id && !walk.path.insert(*id).second)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    auto pending = inspect_structure_element(document, *dictionary, id, limits, walk, depth, lang_in_force, context);
    // Checked after each element that was inspected without error: once the findings' bytes pass
    // their limit the walk ends with that error.
    if (pending && walk.summary.finding_bytes.exceeded()) return unexpected(walk.summary.finding_bytes.error());
    if (pending && *pending) {
        const PendingKids& kids = **pending;
        // The element's /K becomes a single-object frame that carries the id, so the id leaves the
        // path only when that frame is popped after its whole subtree.
        stack.push_back(Frame{nullptr, kids.kids, 0, kids.depth, kids.lang_in_force, kids.context, id});
        return std::monostate{};
    }
    // With no kids to walk the id leaves the path at once; this also happens when inspection
    // failed, before its error is passed on.
    if (id) walk.path.erase(*id);
    if (!pending) return unexpected(std::move(pending).error());
    return std::monostate{};
}

// The integers among an element's kids, with the element's own /Pg.
Status record_marked_content_identifiers(const pdf::Document& document,
                                         const pdf::Dictionary& element,
                                         const SafetyLimits& limits, MarkedContentRefSet& pairs) {
    // The element's /Pg must be written as a reference; without it, or without /K, nothing is
    // recorded. Example: with /Pg pointing to page object 12, /K [3 <<...>> 5] records (12, 3) and
    // (12, 5), and /K 7 records (12, 7).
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
    // Moving the whole list into an empty target avoids moving its findings one by one; otherwise
    // they are moved onto the end in their order.
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// A finding about one element, counted against the walk's findings.
void report(StructureTreeSummary& summary, std::vector<RuleFailure>& list, RuleFailure finding) {
    // Every finding adds to the walk's byte count before it is stored, so visit can end the walk
    // once the total passes its limit.
    summary.finding_bytes.add(finding);
    list.push_back(std::move(finding));
}
void report(StructureTreeSummary& summary, std::vector<RuleFailure>& list, std::string_view message,
            std::optional<PdfObjectId> id) {
    report(summary, list, RuleFailure{std::string(message), id});
}

bool is_one_of(std::optional<std::string_view> role, std::initializer_list<std::string_view> types) {
    if (!role) return false;
    for (std::string_view type : types) {
        if (*role == type) return true;
    }
    return false;
}

// The level of a numbered heading role, H1 to H6.
std::optional<std::uint8_t> heading_level(std::string_view role) {
    // Only the two bytes H1 to H6 qualify: H, H0, H7 and H10 give none, H4 gives 4.
    if (role.size() != 2 || role[0] != 'H' || role[1] < '1' || role[1] > '6') return std::nullopt;
    return static_cast<std::uint8_t>(role[1] - '0');
}

// The table rules of a Table (children, caption, span grid, header cells)
// or of a THead, TBody or TFoot (children). The rows and cells a table reads
// count against what the walk may still visit, so shared rows cannot
// multiply the work before the walk would reject them.
Status inspect_table_rules(const pdf::Document& document, const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                           std::string_view role, const RoleMap& role_map, const SafetyLimits& limits,
                           WalkState& walk) {
    StructureTreeSummary& summary = walk.summary;
    // Only the four table roles reach here, so any role but Table is THead, TBody or TFoot, and
    // each reports into its own list.
    if (role != "Table") {
        auto invalid = table_section_contains_invalid_child(document, element, role_map, limits);
        if (!invalid) return unexpected(std::move(invalid).error());
        if (!*invalid) return std::monostate{};
        if (role == "THead")
            report(summary, summary.thead_kids_failures,
                   "a THead structure element contains a child other than TR", id);
        else if (role == "TBody")
            report(summary, summary.tbody_kids_failures,
                   "a TBody structure element contains a child other than TR", id);
        else
            report(summary, summary.tfoot_kids_failures,
                   "a TFoot structure element contains a child other than TR", id);
        return std::monostate{};
    }
    auto invalid = table_contains_invalid_child(document, element, role_map, limits);
    if (!invalid) return unexpected(std::move(invalid).error());
    if (*invalid)
        report(summary, summary.table_kids_failures,
               "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption", id);
    auto captions = table_contains_multiple_captions(document, element, role_map, limits);
    if (!captions) return unexpected(std::move(captions).error());
    if (*captions)
        report(summary, summary.table_caption_count_failures,
               "a Table structure element contains more than one Caption child", id);

    // One gathering serves the span grid and the header grid alike.
    const std::uint64_t allowance = limits.max_object_count - std::min(walk.visits, limits.max_object_count);
    auto rows = table_rows(document, element, role_map, limits, allowance, walk.tables);
    if (!rows) return unexpected(std::move(rows).error());
    // One set of spans feeds both span checks.
    const TableGridSpans spans = table_grid_spans(*rows);
    if (table_has_unequal_column_row_spans(spans))
        report(summary, summary.table_column_rowspan_failures,
               "a Table structure element has columns spanning different numbers of rows", id);
    if (table_has_unequal_row_column_spans(spans))
        report(summary, summary.table_row_colspan_failures,
               "a Table structure element has rows spanning different numbers of columns", id);
    auto headers = table_header_failures(*rows, limits, walk.tables, summary.finding_bytes);
    if (!headers) return unexpected(std::move(headers).error());
    // Counted as they were made.
    append(summary.table_headers_scope_failures, std::move(headers->scope_failures));
    append(summary.table_headers_undefined_failures, std::move(headers->undefined_failures));
    return std::monostate{};
}

// A Note's /ID: a missing or empty one is a finding; one seen before makes
// the first Note with it (once) and this Note findings.
Status inspect_note_id(const pdf::Document& document, const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                       const SafetyLimits& limits, StructureTreeSummary& summary) {
    // resolved_string gives null for an absent /ID and for a non-string one, so both share the
    // message with an empty string.
    auto note_id = resolved_string(document, element, "ID", limits);
    if (!note_id) return unexpected(std::move(note_id).error());
    if (*note_id == nullptr || (*note_id)->as_string()->bytes.empty()) {
        report(summary, summary.note_id_failures,
               "a Note structure element does not contain a non-empty /ID string", id);
        return std::monostate{};
    }
    constexpr std::string_view kShared = "a Note structure element has an ID shared with another Note";
    // IDs are compared by their interned number. With three Notes sharing an ID, the first is only
    // recorded, the second reports the first and itself, and the third reports itself: three
    // findings, each Note once.
    const std::uint64_t number = summary.note_id_numbers.number(**note_id);
    auto [first, added] = summary.note_ids.try_emplace(number, id);
    if (added) return std::monostate{};
    if (summary.reported_note_ids.insert(number).second)
        report(summary, summary.note_id_unique_failures, kShared, first->second);
    report(summary, summary.note_id_unique_failures, kShared, id);
    return std::monostate{};
}

// /Alt first, then /ActualText: an element with neither a non-empty /Alt nor
// an /ActualText string (an empty one counts) has no alternative text.
Expected<bool, PdfError> has_alternative_text(const pdf::Document& document, const pdf::Dictionary& element,
                                              const SafetyLimits& limits) {
    // Example: /Alt () with no /ActualText gives false; /Alt () with /ActualText () gives true;
    // /Alt (x) gives true without reading /ActualText. An error reading /Alt is returned as it is.
    auto alt = has_non_empty_text_attribute(document, element, limits);
    if (!alt || *alt) return alt;
    return has_text_attribute(document, element, limits, "ActualText");
}

// The headings: a plain H is held back until the walk knows whether numbered
// headings exist; a numbered one may not skip a level below the last one.
void inspect_heading(std::string_view role, std::optional<PdfObjectId> id, StructureTreeSummary& summary) {
    // Each plain H goes into the held list at once; inspect_structure_tree later keeps or drops
    // that list whole. A plain H leaves last_heading_level unchanged.
    if (role == "H") {
        report(summary, summary.plain_heading_failures,
               "an H structure element is present together with H1-H6 structure elements", id);
        return;
    }
    const std::optional<std::uint8_t> level = heading_level(role);
    if (!level) return;
    // Going deeper may add one level only, going shallower any number, and the first numbered
    // heading must be H1. Example: H1, H3 flags H3; H2, H1 flags the opening H2; the level is
    // stored even after a skip, so H1, H3, H4 flags only H3.
    const bool skips = summary.last_heading_level ? *level > *summary.last_heading_level + 1 : *level != 1;
    if (skips) {
        std::string message = "heading level H";
        message += static_cast<char>('0' + *level);
        message += " skips an intervening heading level";
        report(summary, summary.heading_nesting_failures, RuleFailure{std::move(message), id});
    }
    summary.last_heading_level = *level;
    summary.has_numbered_heading = true;
}

// /ActualText, /Alt and /E strings need a language in force: the element's
// own /Lang or an ancestor's. The catalog's /Lang is weighed by the rules.
Status inspect_alternative_text_languages(const pdf::Document& document, const pdf::Dictionary& element,
                                          std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                          bool language_in_force, StructureTreeSummary& summary) {
    // Each key is judged on its own, so an element with /Alt and /E strings and no language in
    // force gets two findings.
    const struct {
        std::string_view key;
        std::vector<RuleFailure>* list;
        std::string_view message;
    } texts[] = {
        {"ActualText", &summary.actual_text_language_failures,
         "a structure element /ActualText string has no local, inherited, or catalog /Lang"},
        {"Alt", &summary.alt_text_language_failures,
         "a structure element /Alt string has no local, inherited, or catalog /Lang"},
        {"E", &summary.e_text_language_failures,
         "a structure element /E string has no local, inherited, or catalog /Lang"},
    };
    for (const auto& text : texts) {
        auto present = has_text_attribute(document, element, limits, text.key);
        if (!present) return unexpected(std::move(present).error());
        if (*present && !language_in_force) report(summary, *text.list, text.message, id);
    }
    return std::monostate{};
}

}  // namespace

Expected<bool, PdfError> has_text_attribute(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                            const SafetyLimits& limits, std::string_view key) {
    // False when the key is absent, resolves to nothing or holds anything but a string; an empty
    // string is true. Only resolution errors fail.
    const pdf::Object* value = dictionary.find(key);
    if (value == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved != nullptr && (*resolved)->as_string().has_value();
}

Expected<bool, PdfError> has_non_empty_text_attribute(const pdf::Document& document,
                                                      const pdf::Dictionary& dictionary, const SafetyLimits& limits) {
    // Reads /Alt only; unlike has_text_attribute, an empty string gives false.
    const pdf::Object* value = dictionary.find("Alt");
    if (value == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return false;
    auto text = (*resolved)->as_string();
    return text.has_value() && !text->bytes.empty();
}

Expected<const pdf::Object*, PdfError> resolved_string(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                                       std::string_view key, const SafetyLimits& limits) {
    // Hands back the resolved string object so callers can read its bytes; null when the key is
    // absent, resolves to nothing or is not a string.
    const pdf::Object* value = dictionary.find(key);
    if (value == nullptr) return nullptr;
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr || !(*resolved)->as_string()) return nullptr;
    return *resolved;
}

Expected<std::span<const pdf::Object>, PdfError> capped_items(const pdf::Object* resolved,
                                                              const SafetyLimits& limits) {
    // Turns a /K value into a list: empty for nothing, the items of an array, and otherwise a
    // one-item list over the object itself, so /K 5 or a single dictionary is iterated like a
    // one-element array. An array longer than max_object_count fails instead of being read in
    // part.
    if (resolved == nullptr) return std::span<const pdf::Object>{};
    if (const pdf::Array* array = resolved->as_array()) {
        std::span<const pdf::Object> items(*array);
        if (items.size() > limits.max_object_count)
            return unexpected(PdfError::object_count_exceeded(items.size(), limits.max_object_count));
        return items;
    }
    return std::span<const pdf::Object>(resolved, 1);
}

Expected<std::optional<StructureKid>, PdfError> structure_kid_of(const pdf::Document& document,
                                                                 const pdf::Object& item, const RoleMap& role_map,
                                                                 const SafetyLimits& limits) {
    using Result = std::optional<StructureKid>;
    // The kid must resolve to a dictionary with a name /S as written; integers, dictionaries
    // without /S and anything else give none without error. The role uses the walk's
    // max_object_count bound, so helpers and walk agree on roles.
    auto kid = object_resolution::resolve_optional(document, item, limits.max_reference_depth);
    if (!kid) return unexpected(std::move(kid).error());
    const pdf::Dictionary* dictionary = *kid != nullptr ? (*kid)->as_dictionary() : nullptr;
    if (dictionary == nullptr) return Result{};
    const pdf::Object* type = dictionary->find("S");
    const std::optional<std::string_view> type_name = type != nullptr ? type->as_name() : std::nullopt;
    if (!type_name) return Result{};
    return Result{StructureKid{dictionary, *type_name,
                               resolved_standard_type(*type, *type_name, role_map, limits.max_object_count)}};
}

Expected<bool, PdfError> any_direct_structure_kid(const pdf::Document& document, const pdf::Dictionary& element,
                                                  const RoleMap& role_map, const SafetyLimits& limits,
                                                  const std::function<bool(const StructureKid&)>& predicate) {
    // Stops at the first kid the predicate accepts. Kids that are not structure elements never
    // reach the predicate, and arrays nested in /K are not entered, since structure_kid_of wants a
    // dictionary.
    const pdf::Object* kids = element.find("K");
    if (kids == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *kids, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    auto items = capped_items(*resolved, limits);
    if (!items) return unexpected(std::move(items).error());
    for (const pdf::Object& item : *items) {
        auto kid = structure_kid_of(document, item, role_map, limits);
        if (!kid) return unexpected(std::move(kid).error());
        if (*kid && predicate(**kid)) return true;
    }
    return false;
}

Expected<bool, PdfError> contains_caption_not_first(const pdf::Document& document, const pdf::Dictionary& element,
                                                    const RoleMap& role_map, const SafetyLimits& limits) {
    // The count runs over structure kids only, so marked content before a Caption does not make it
    // later than first. Example: kids P, Caption give true at the second; Caption, P give false.
    std::uint64_t number = 0;
    return any_direct_structure_kid(document, element, role_map, limits, [&number](const StructureKid& kid) {
        ++number;
        return number >= 2 && kid.role == "Caption";
    });
}

Expected<bool, PdfError> contains_multiple_h_children(const pdf::Document& document,
                                                      const pdf::Dictionary& element, const RoleMap& role_map,
                                                      const SafetyLimits& limits) {
    // Only kids whose role resolves to plain H count, not H1 to H6; the scan stops at the second.
    std::uint64_t headings = 0;
    return any_direct_structure_kid(document, element, role_map, limits, [&headings](const StructureKid& kid) {
        if (kid.role == "H") ++headings;
        return headings >= 2;
    });
}

namespace {

// Whether the /S name `type` of an element is valid UTF-8, with the name
// added to the structure types the walk met: a long name once per object,
// however many elements reach it.
bool note_structure_type(const pdf::Object& type, std::string_view name, WalkState& walk) {
    // Adds the name to the walk's structure types and reports its UTF-8 validity. Short names are
    // worked out each time; long ones are memoized by the address of their /S object, so the set
    // lookup and UTF-8 scan run once per object.
    auto derive = [&] {
        auto& types = walk.summary.structure_types;
        if (types.find(name) == types.end()) types.emplace(name);
        return utf8::is_valid(name);
    };
    if (name.size() <= kShortTextBytes) return derive();
    return walk.type_names.get(&type, derive);
}

}  // namespace

void inspect_language(const pdf::Document& document, std::uint64_t max_reference_depth,
                      const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object, std::string_view label,
                      language::TagChecks& checks, StructureFindings& findings, FindingBytes* held) {
    // With no verdicts nothing is reported. Verdict 0 feeds lang_pdfa1_failures, 1
    // lang_pdfa2_failures and 2 lang_pdfua1_failures; each false verdict gives one finding, added
    // to `held` when given so the byte limit sees it.
    const auto verdicts = checks.lang(document, max_reference_depth, dictionary, true);
    if (!verdicts) return;
    const std::array<std::vector<RuleFailure>*, 3> lists = {
        &findings.lang_pdfa1_failures, &findings.lang_pdfa2_failures, &findings.lang_pdfua1_failures};
    for (std::size_t grammar = 0; grammar < lists.size(); ++grammar) {
        if ((*verdicts)[grammar]) continue;
        lists[grammar]->push_back(language::failure(label, object));
        if (held != nullptr) held->add(lists[grammar]->back());
    }
}

Status inspect_structure_kids(const pdf::Document& document, const pdf::Object& kids,
                              const SafetyLimits& limits, WalkState& walk, std::uint64_t depth,
                              bool lang_in_force, const WalkContext& context) {
    // Depth first: always continue with the innermost /K value that still has
    // kids, the order a recursive walk would take.
    std::vector<Frame> stack;
    // The walk starts with one single-object frame for the whole /K value, owned by no element, so
    // nothing leaves the path when it finishes.
    stack.push_back(Frame{nullptr, &kids, 0, depth, lang_in_force, context, std::nullopt});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::size_t count = top.array != nullptr ? top.array->size() : 1;
        if (top.next == count) {
            if (top.leaves_path) walk.path.erase(*top.leaves_path);
            stack.pop_back();
            continue;
        }
        // `kid` refers into the document's array or object, not into `stack`, so it stays valid
        // while visit pushes frames.
        const pdf::Object& kid = top.array != nullptr ? (*top.array)[top.next] : *top.single;
        // Advanced before visiting, so a frame pushed by the kid is served first and this frame
        // resumes at its next kid afterwards.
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
    inspect_language(document, max_depth, element, id, "structure element", walk.languages, summary,
                     &summary.finding_bytes);

    // Only a dictionary with a name /S is a structure element; anything else
    // ends here and its subtree is not walked.
    const pdf::Object* type = element.find("S");
    auto type_name = type != nullptr ? type->as_name() : std::nullopt;
    if (!type_name) return Result{};
    // Worked out for every element with a name /S, so the unmapped-type check after the walk sees
    // every type met; reported near the end.
    const bool valid_type_name = note_structure_type(*type, *type_name, walk);

    // A /P reference passes even when its object is missing.
    if (!object_resolution::contains_key(element, "P"))
        report(summary, summary.struct_element_parent_failures,
               "a structure element dictionary does not contain the /P parent entry", id);

    // TOCI placement reads /S as written; the parent's role is resolved.
    if (*type_name == "TOCI" && context.parent_role != "TOC")
        report(summary, summary.toci_parent_failures,
               "a TOCI structure element is not contained in a TOC structure element", id);

    const RoleMap& role_map = *context.role_map;
    // No chain of the map is longer than max_object_count, so this bound never stops a name that
    // resolves.
    const std::optional<std::string_view> role =
        resolved_standard_type(*type, *type_name, role_map, limits.max_object_count);

    // A name that resolves to no standard type skips the TR and heading checks.
    if (role) {
        if (*role == "TR" && !is_one_of(context.parent_role, {"Table", "THead", "TBody", "TFoot"}))
            report(summary, summary.tr_parent_failures,
                   "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element", id);
        inspect_heading(*role, id, summary);
    }

    // Two H kids are too many, whatever the element's own role.
    auto multiple_h = contains_multiple_h_children(document, element, role_map, limits);
    if (!multiple_h) return unexpected(std::move(multiple_h).error());
    if (*multiple_h)
        report(summary, summary.heading_child_count_failures, "a structure element contains more than one H child", id);

    if (role == "Figure") {
        auto alternative = has_alternative_text(document, element, limits);
        if (!alternative) return unexpected(std::move(alternative).error());
        if (!*alternative)
            report(summary, summary.figure_alt_text_failures,
                   "a Figure structure element has neither a non-empty /Alt nor an /ActualText string", id);
    }

    // Each structure kid of a TOC judges itself, so marked content and other
    // kids are never reported.
    if (context.parent_role == "TOC" && !is_one_of(role, {"TOC", "TOCI", "Caption"}))
        report(summary, summary.toc_kids_failures,
               "a TOC structure element contains a child other than TOC, TOCI, or Caption", id);

    // One scan serves both roles; the role picks the list.
    if (role == "L" || role == "TOC") {
        auto caption = contains_caption_not_first(document, element, role_map, limits);
        if (!caption) return unexpected(std::move(caption).error());
        if (*caption && role == "L")
            report(summary, summary.l_caption_failures,
                   "an L structure element contains a Caption child after its first child", id);
        if (*caption && role == "TOC")
            report(summary, summary.toc_caption_failures,
                   "a TOC structure element contains a Caption child after its first child", id);
    } else if (role == "Note") {
        if (auto noted = inspect_note_id(document, element, id, limits, summary); !noted)
            return unexpected(std::move(noted).error());
    } else if (role == "Formula") {
        auto alternative = has_alternative_text(document, element, limits);
        if (!alternative) return unexpected(std::move(alternative).error());
        if (!*alternative)
            report(summary, summary.formula_alt_text_failures,
                   "a Formula structure element has neither a non-empty /Alt nor an /ActualText string", id);
    }

    if (!valid_type_name)
        report(summary, summary.structure_type_utf8_failures, "a structure element /S name is not valid UTF-8", id);

    // is_one_of is true only for a present role, so *role holds one of the four table roles here.
    if (is_one_of(role, {"Table", "THead", "TBody", "TFoot"})) {
        if (auto tables = inspect_table_rules(document, element, id, *role, role_map, limits, walk); !tables)
            return unexpected(std::move(tables).error());
    }

    // A local /Lang of any value but null puts a language in force for the
    // element and everything below it.
    const bool language_in_force = object_resolution::contains_key(element, "Lang") || lang_in_force;

    if (auto languages =
            inspect_alternative_text_languages(document, element, id, limits, language_in_force, summary);
        !languages)
        return unexpected(std::move(languages).error());

    // Integer identifiers are recorded only under a language, as visit does for MCR dictionaries.
    if (language_in_force) {
        auto recorded = record_marked_content_identifiers(document, element, limits, summary.structure_lang_mcids);
        if (!recorded) return unexpected(std::move(recorded).error());
    }

    const pdf::Object* kids = element.find("K");
    if (kids == nullptr) return Result{};
    // The element's resolved role, possibly empty, becomes its kids' parent role. The element does
    // not walk its kids itself: visit queues this /K as a new frame.
    return Result{PendingKids{kids, depth + 1, language_in_force, WalkContext{context.role_map, role}}};
}

Status inspect_structure_tree(const pdf::Document& document, const pdf::Dictionary& root,
                              std::optional<PdfObjectId> root_id, const SafetyLimits& limits,
                              StructureTreeSummary& summary) {
    // A role map with too many entries fails the whole inspection before any element is visited;
    // other role map problems leave it empty.
    auto built = RoleMap::from_structure_tree_root(document, root, limits);
    if (!built) return unexpected(std::move(built).error());
    const RoleMap role_map = std::move(*built);
    summary.role_map_remaps_standard_type = role_map.remaps_standard_type();
    // The cycle bound is max_object_count, the same bound role resolution uses.
    summary.role_map_has_cycle = role_map.has_cycle(limits.max_object_count);

    WalkState walk{summary, 0, {}, {}, {}, {}};
    // The root reached again through /K is a cycle like any other.
    if (root_id) walk.path.insert(*root_id);
    if (const pdf::Object* kids = root.find("K")) {
        // The root's kids start at depth 0 with no language in force and no parent role; the
        // catalog's /Lang plays no part here.
        auto walked = inspect_structure_kids(document, *kids, limits, walk, 0, false, WalkContext{&role_map, {}});
        if (!walked) return walked;
    }

    // Only names met as /S values are judged; one unmapped name sets the flag and ends the scan.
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
    // Cleared either way, so held plain-H findings never stay in their own list.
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
        // Only references and arrays written directly count: a reference is recorded, not
        // followed, even when it points to an array, and dictionaries or other values add nothing.
        if (auto id = item.as_reference()) {
            ids.insert(*id);
        } else if (const pdf::Array* nested = item.as_array()) {
            stack.push_back(Pending{std::span<const pdf::Object>(*nested), 0});
        }
    }
}


}  // namespace vornel::document_features
