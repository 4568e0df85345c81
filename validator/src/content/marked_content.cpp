// Marked content: the stack of open BMC/BDC sequences and the tagging
// findings made about it (untagged content, artifacts and tagged content
// nested in each other, text and Span alternate texts without a language,
// language tags of property lists).
#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"

namespace vornel {

// Packs the entry into flag bits. kStructureLang is set only together with an MCID, so content
// without an MCID never gets its language from the structure tree.
void MarkedContentStack::push(const MarkedContent& entry, bool language_from_structure) {
    Entry pushed;
    if (entry.is_tagged) pushed.flags |= kTagged;
    if (entry.is_artifact) pushed.flags |= kArtifact;
    if (entry.has_lang) pushed.flags |= kLang;
    if (entry.has_actual_text) pushed.flags |= kActualText;
    if (entry.mcid) {
        pushed.flags |= kHasMcid;
        pushed.mcid = *entry.mcid;
        if (language_from_structure) pushed.flags |= kStructureLang;
    }
    push_entry(pushed);
}

// Keeps one running count per flag, so the any_* queries need no walk of the stack.
// mcid_positions_ stays ascending because each position is the stack size at its push.
void MarkedContentStack::push_entry(const Entry& entry) {
    if (entry.flags & kTagged) ++tagged_;
    if (entry.flags & kArtifact) ++artifacts_;
    if (entry.flags & kLang) ++with_lang_;
    if (entry.flags & kActualText) ++with_actual_text_;
    if (entry.flags & kStructureLang) ++with_structure_lang_;
    if (entry.flags & kHasMcid) mcid_positions_.push_back(entries_.size());
    entries_.push_back(entry);
}

// An EMC with nothing open does not underflow. It marks the innermost watch as bottomed and
// returns.
void MarkedContentStack::pop() {
    if (entries_.empty()) {
        if (!watches_.empty()) watches_.back().bottomed = true;
        return;
    }
    const Entry entry = entries_.back();
    // low is the fewest entries the watch has seen. Popping at exactly that size closes an entry
    // that was open when the watch began. It goes into `closed` innermost first: a watch begun at
    // 3 entries stores position 2 at index 0 and then position 1 at index 1.
    if (!watches_.empty() && entries_.size() == watches_.back().low) {
        Watch& watch = watches_.back();
        watch.closed.push_back(entry);
        --watch.low;
    }
    // The top entry is the only one removed, so the last MCID position is the one to drop when the
    // entry had an MCID.
    entries_.pop_back();
    if (entry.flags & kTagged) --tagged_;
    if (entry.flags & kArtifact) --artifacts_;
    if (entry.flags & kLang) --with_lang_;
    if (entry.flags & kActualText) --with_actual_text_;
    if (entry.flags & kStructureLang) --with_structure_lang_;
    if (entry.flags & kHasMcid) mcid_positions_.pop_back();
}

// Both marks start at the current size. Until the first pop below that size, `closed` stays empty.
void MarkedContentStack::begin_watch() {
    Watch watch;
    watch.entry = entries_.size();
    watch.low = entries_.size();
    watches_.push_back(std::move(watch));
}

// Watches nest. The inner watch's asked and bottomed marks carry over to the outer watch, and so
// do the entries the inner watch closed below the outer watch's own low.
MarkedContentStack::Watch MarkedContentStack::end_watch() {
    Watch watch = std::move(watches_.back());
    watches_.pop_back();
    if (!watches_.empty()) {
        Watch& outer = watches_.back();
        outer.asked |= watch.asked;
        outer.bottomed = outer.bottomed || watch.bottomed;
        // The entries closed below the outer watch's fewest, innermost first;
        // `closed` holds the entry at position p at index entry - 1 - p.
        for (std::size_t position = outer.low; position > watch.low; --position)
            outer.closed.push_back(watch.closed[watch.entry - position]);
        // For example, the outer watch begins at 5 entries and closes one (low 4). Its inner watch
        // begins at 6, pops to 2 and stores positions 5..2. The loop hands over positions 3 and 2
        // from indices 2 and 3, and outer.low becomes 2. Positions 5 and 4 were opened inside the
        // outer watch, so they are not handed over.
        if (watch.low < outer.low) outer.low = watch.low;
    }
    return watch;
}

// Gives the flags of the entries at positions below `count`. It takes the totals and subtracts
// each entry at `count` or above, so the cost grows only with the entries above `count`.
MarkedContentStack::Below MarkedContentStack::below(std::size_t count) const {
    std::size_t tagged = tagged_, artifacts = artifacts_, lang = with_lang_, actual_text = with_actual_text_,
                structure_lang = with_structure_lang_;
    for (std::size_t position = count; position < entries_.size(); ++position) {
        const std::uint8_t flags = entries_[position].flags;
        if (flags & kTagged) --tagged;
        if (flags & kArtifact) --artifacts;
        if (flags & kLang) --lang;
        if (flags & kActualText) --actual_text;
        if (flags & kStructureLang) --structure_lang;
    }
    Below result;
    if (tagged != 0) result.flags |= kTagged;
    if (artifacts != 0) result.flags |= kArtifact;
    if (lang != 0) result.flags |= kLang;
    if (actual_text != 0) result.flags |= kActualText;
    if (structure_lang != 0) result.flags |= kStructureLang;
    // This is the first MCID position at or above `count`; the one before it is the innermost MCID
    // below. With MCIDs at positions {1, 4} and count 4, the result is the MCID at position 1.
    auto end = std::lower_bound(mcid_positions_.begin(), mcid_positions_.end(), count);
    if (end != mcid_positions_.begin()) result.innermost_mcid = entries_[*(end - 1)].mcid;
    return result;
}

namespace content_support {

// True only when the executor has a page id, the entry has an MCID and page_fact(0, mcid) holds.
bool ContentExecutor::structure_covers_language(std::optional<std::int64_t> mcid) {
    return page_id_ && mcid && page_fact(0, *mcid);
}

void ContentExecutor::record_untagged_content(std::optional<PdfObjectId> content_id,
                                              const MarkedContentStack& marked_content, const Location& location,
                                              std::string_view kind) {
    // Content inside any open artifact or tagged sequence, at any depth, is not untagged. A full
    // list also ends the check.
    if (marked_content.any_artifact() || marked_content.any_tagged() ||
        list_full(summary_.untagged_content_failures))
        return;
    add_finding_at(summary_.untagged_content_failures, location,
                   fmt::format(" contains {} that is neither /Artifact nor tagged real content", kind), content_id);
}

void ContentExecutor::record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> content_id,
                                                const MarkedContentStack& marked_content,
                                                const Location& location) {
    // Needs an open tagged sequence around the artifact. An artifact inside an artifact makes no
    // finding here.
    if (!is_artifact || !marked_content.any_tagged() || list_full(summary_.nested_artifact_failures)) return;
    add_finding_at(summary_.nested_artifact_failures, location, " contains /Artifact marked content inside tagged content",
                   content_id);
}

void ContentExecutor::record_tagged_content_if_nested_in_artifact(bool has_mcid,
                                                                  std::optional<PdfObjectId> content_id,
                                                                  const MarkedContentStack& marked_content,
                                                                  const Location& location) {
    if (!has_mcid || !marked_content.any_artifact() || list_full(summary_.tagged_content_in_artifact_failures))
        return;
    add_finding_at(summary_.tagged_content_in_artifact_failures, location,
                   " contains tagged content inside /Artifact marked content", content_id);
}

void ContentExecutor::record_text_without_language(std::optional<PdfObjectId> content_id,
                                                   const MarkedContentStack& marked_content,
                                                   const Location& location) {
    // A /Lang on any open entry is enough. A language from the structure tree counts only when a
    // page id is set.
    if (marked_content.any_lang()) return;
    // The structure tree gives the marked content around the text a language.
    if (page_id_ && marked_content.any_structure_lang()) return;
    if (list_full(summary_.text_language_failures)) return;
    add_finding_at(summary_.text_language_failures, location, " text has no local, inherited, or catalog /Lang", content_id);
}

Status ContentExecutor::marked_content_operator(std::string_view op,
                                                const std::vector<pdf::Object>& operands,
                                                std::optional<PdfObjectId> content_id,
                                                const ResourceScope& scope,
                                                MarkedContentStack& marked_content,
                                                const Location& location,
                                                InheritedNames& inherited_names) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    // EMC goes straight to pop, which also copes with an empty stack.
    if (op == "EMC") {
        marked_content.pop();
        return kDone;
    }
    // The tag is the first operand only when that operand is a name. Otherwise no tag is known,
    // and neither the Artifact nor the Span checks apply.
    std::optional<std::string_view> tag = operands.empty() ? std::nullopt : operands.front().as_name();
    const bool is_artifact = tag && *tag == "Artifact";
    // BMC carries no properties, so its entry can never hold an MCID or be tagged.
    if (op == "BMC") {
        record_artifact_if_nested(is_artifact, content_id, marked_content, location);
        MarkedContent entry;
        entry.is_artifact = is_artifact;
        marked_content.push(entry, false);
        return kDone;
    }
    // BDC and DP: without operands, nothing at all.
    if (operands.empty()) return kDone;

    // The property list: a named one from the resources, or the operand
    // itself. Failing resolution reads as no property list.
    const pdf::Object* candidate = &operands.back();
    // A name is looked up under /Properties in the scope's resources. A lookup error ends the
    // operator with that error, and a null result means no property list.
    if (auto name = candidate->as_name()) {
        auto found = resource(document_, max_depth, scope.resources, scope.page_resources, scope.inherited,
                              "Properties", *name, &inherited_names);
        if (!found) return unexpected(std::move(found).error());
        candidate = *found;
    }
    const pdf::Dictionary* properties = nullptr;
    if (candidate != nullptr) {
        auto resolved = object_resolution::resolve_optional(document_, *candidate, max_depth);
        // A failed resolution, or a resolved object that is not a dictionary, leaves properties
        // null.
        if (resolved && *resolved != nullptr) properties = (*resolved)->as_dictionary();
    }

    // This runs for both BDC and DP, and before the language checks.
    record_artifact_if_nested(is_artifact, content_id, marked_content, location);

    if (op == "BDC") {
        // Span findings need a property list with no /Lang key of its own and no /Lang on any open
        // entry.
        if (properties != nullptr && tag && *tag == "Span" && !object_resolution::contains_key(*properties, "Lang") &&
            !marked_content.any_lang()) {
            // A string, following references; failing resolution reads as absent.
            auto is_string = [&](std::string_view key) {
                const pdf::Object* value = properties->find(key);
                if (value == nullptr) return false;
                auto resolved = object_resolution::resolve_optional(document_, *value, max_depth);
                return resolved && *resolved != nullptr && (*resolved)->kind() == pdf::ObjectKind::String;
            };
            // For /ActualText the key being present is enough. /Alt and /E must also resolve to
            // strings.
            if (object_resolution::contains_key(*properties, "ActualText") &&
                !list_full(summary_.span_actual_text_language_failures)) {
                add_finding_at(summary_.span_actual_text_language_failures, location,
                               " Span marked content /ActualText has no local, inherited, or catalog /Lang", content_id);
            }
            if (is_string("Alt") && !list_full(summary_.span_alt_text_language_failures)) {
                add_finding_at(summary_.span_alt_text_language_failures, location,
                               " Span marked content /Alt has no local, inherited, or catalog /Lang", content_id);
            }
            if (is_string("E") && !list_full(summary_.span_e_text_language_failures)) {
                add_finding_at(summary_.span_e_text_language_failures, location,
                               " Span marked content /E has no local, inherited, or catalog /Lang", content_id);
            }
        }
        MarkedContent entry;
        entry.is_artifact = is_artifact;
        if (properties != nullptr) {
            // Only an integer MCID makes the entry tagged.
            if (const pdf::Object* mcid = properties->find("MCID")) entry.mcid = mcid->as_integer();
            const pdf::Object* actual_text = properties->find("ActualText");
            // /ActualText counts only as a direct string; a reference is not followed here.
            entry.has_actual_text = actual_text != nullptr && actual_text->kind() == pdf::ObjectKind::String;
            entry.has_lang = object_resolution::contains_key(*properties, "Lang");
        }
        entry.is_tagged = entry.mcid.has_value();
        // The check runs before the push, so the new entry is not among the open sequences it
        // tests.
        record_tagged_content_if_nested_in_artifact(entry.is_tagged, content_id, marked_content, location);
        marked_content.push(entry, structure_covers_language(entry.mcid));
    }

    // DP returns here too when it has a property list, so its /Lang is checked just like BDC's.
    if (properties == nullptr) return kDone;
    // In the order of language::Verdicts.
    const std::array<std::vector<RuleFailure>*, 3> lists = {&summary_.marked_content_lang_pdfa1_failures,
                                                            &summary_.marked_content_lang_pdfa2_failures,
                                                            &summary_.marked_content_lang_pdfua1_failures};
    // Nothing to test without a /Lang entry; the label is built only for a
    // finding.
    if (properties->find("Lang") == nullptr) return kDone;
    // When all three lists are full, no finding could be added, so the tags are not parsed at all.
    if (std::all_of(lists.begin(), lists.end(), [this](const auto* list) { return list_full(*list); })) return kDone;
    // A property list of the resources lives in the document; one written in
    // the content is parsed anew each time.
    const bool kept = candidate != &operands.back();
    const std::optional<language::Verdicts> verdicts = language_tags_.lang(document_, max_depth, *properties, kept);
    // No verdicts, or a pass for every grammar, means there is nothing to report.
    if (!verdicts || std::all_of(verdicts->begin(), verdicts->end(), [](bool passes) { return passes; }))
        return kDone;
    const std::string text = location_text(location);
    const std::string label = text + " marked-content property list";
    for (std::size_t grammar = 0; grammar < lists.size(); ++grammar) {
        std::vector<RuleFailure>& list = *lists[grammar];
        // Each grammar's list gets its own finding, built only when that list has room and that
        // grammar failed.
        if (list_full(list) || (*verdicts)[grammar]) continue;
        RuleFailure failure = language::failure(label, std::nullopt);
        // The message starts with the label.
        std::string rest = failure.message.substr(text.size());
        // A finding is recorded only when the list took it and a recording is active.
        if (add_finding(list, std::move(failure)) && recording() != nullptr)
            record_finding(list, location, std::move(rest), std::nullopt);
    }
    return kDone;
}

}  // namespace content_support

}  // namespace vornel
