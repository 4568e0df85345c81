// Marked content: the stack of open BMC/BDC sequences and the tagging
// findings made about it (untagged content, artifacts and tagged content
// nested in each other, text and Span alternate texts without a language,
// language tags of property lists).
#include <array>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"

namespace vornel {

void MarkedContentStack::push(const MarkedContent& entry, bool language_from_structure) {
    std::uint8_t flags = 0;
    if (entry.is_tagged) {
        flags |= kTagged;
        ++tagged_;
    }
    if (entry.is_artifact) {
        flags |= kArtifact;
        ++artifacts_;
    }
    if (entry.has_lang) {
        flags |= kLang;
        ++with_lang_;
    }
    if (entry.has_actual_text) {
        flags |= kActualText;
        ++with_actual_text_;
    }
    if (entry.mcid && language_from_structure) {
        flags |= kStructureLang;
        ++with_structure_lang_;
    }
    if (entry.mcid) {
        flags |= kHasMcid;
        mcids_.push_back(*entry.mcid);
    }
    entries_.push_back(flags);
}

void MarkedContentStack::pop() {
    if (entries_.empty()) return;
    const std::uint8_t flags = entries_.back();
    entries_.pop_back();
    if (flags & kTagged) --tagged_;
    if (flags & kArtifact) --artifacts_;
    if (flags & kLang) --with_lang_;
    if (flags & kActualText) --with_actual_text_;
    if (flags & kStructureLang) --with_structure_lang_;
    if (flags & kHasMcid) mcids_.pop_back();
}

namespace content_support {

bool ContentExecutor::structure_covers_language(std::optional<std::int64_t> mcid) const {
    return page_id_ && mcid && referenced_mcids_.find({*page_id_, *mcid}) != referenced_mcids_.end();
}

void ContentExecutor::record_untagged_content(std::optional<PdfObjectId> content_id,
                                              const MarkedContentStack& marked_content, const LocationRef& location,
                                              std::string_view kind) {
    if (marked_content.any_artifact() || marked_content.any_tagged() ||
        list_full(summary_.untagged_content_failures))
        return;
    add_finding(summary_.untagged_content_failures,
                {fmt::format("{} contains {} that is neither /Artifact nor tagged real content", location_text(location), kind),
                 content_id});
}

void ContentExecutor::record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> content_id,
                                                const MarkedContentStack& marked_content,
                                                const LocationRef& location) {
    if (!is_artifact || !marked_content.any_tagged() || list_full(summary_.nested_artifact_failures)) return;
    add_finding(summary_.nested_artifact_failures,
                {fmt::format("{} contains /Artifact marked content inside tagged content", location_text(location)), content_id});
}

void ContentExecutor::record_tagged_content_if_nested_in_artifact(bool has_mcid,
                                                                  std::optional<PdfObjectId> content_id,
                                                                  const MarkedContentStack& marked_content,
                                                                  const LocationRef& location) {
    if (!has_mcid || !marked_content.any_artifact() || list_full(summary_.tagged_content_in_artifact_failures))
        return;
    add_finding(summary_.tagged_content_in_artifact_failures,
                {fmt::format("{} contains tagged content inside /Artifact marked content", location_text(location)), content_id});
}

void ContentExecutor::record_text_without_language(std::optional<PdfObjectId> content_id,
                                                   const MarkedContentStack& marked_content,
                                                   const LocationRef& location) {
    if (marked_content.any_lang()) return;
    // The structure tree gives the marked content around the text a language.
    if (page_id_ && marked_content.any_structure_lang()) return;
    if (list_full(summary_.text_language_failures)) return;
    add_finding(summary_.text_language_failures,
                {fmt::format("{} text has no local, inherited, or catalog /Lang", location_text(location)), content_id});
}

ContentExecutor::Void ContentExecutor::marked_content_operator(std::string_view op,
                                                               const std::vector<pdf::Object>& operands,
                                                               std::optional<PdfObjectId> content_id,
                                                               const ResourceScope& scope,
                                                               MarkedContentStack& marked_content,
                                                               const LocationRef& location,
                                                               InheritedNames& inherited_names) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    if (op == "EMC") {
        marked_content.pop();
        return kDone;
    }
    std::optional<std::string_view> tag = operands.empty() ? std::nullopt : operands.front().as_name();
    const bool is_artifact = tag && *tag == "Artifact";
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
    if (auto name = candidate->as_name()) {
        auto found = resource(document_, max_depth, scope.resources, scope.page_resources, scope.inherited,
                              "Properties", *name, &inherited_names);
        if (!found) return unexpected(std::move(found).error());
        candidate = *found;
    }
    const pdf::Dictionary* properties = nullptr;
    if (candidate != nullptr) {
        auto resolved = object_resolution::resolve_optional(document_, *candidate, max_depth);
        if (resolved && *resolved != nullptr) properties = (*resolved)->as_dictionary();
    }

    record_artifact_if_nested(is_artifact, content_id, marked_content, location);

    if (op == "BDC") {
        if (properties != nullptr && tag && *tag == "Span" && !object_resolution::contains_key(*properties, "Lang") &&
            !marked_content.any_lang()) {
            // A string, following references; failing resolution reads as absent.
            auto is_string = [&](std::string_view key) {
                const pdf::Object* value = properties->find(key);
                if (value == nullptr) return false;
                auto resolved = object_resolution::resolve_optional(document_, *value, max_depth);
                return resolved && *resolved != nullptr && (*resolved)->kind() == pdf::ObjectKind::String;
            };
            if (object_resolution::contains_key(*properties, "ActualText") &&
                !list_full(summary_.span_actual_text_language_failures)) {
                add_finding(summary_.span_actual_text_language_failures,
                            {fmt::format("{} Span marked content /ActualText has no local, inherited, or catalog /Lang",
                                         location_text(location)),
                             content_id});
            }
            if (is_string("Alt") && !list_full(summary_.span_alt_text_language_failures)) {
                add_finding(summary_.span_alt_text_language_failures,
                            {fmt::format("{} Span marked content /Alt has no local, inherited, or catalog /Lang",
                                         location_text(location)),
                             content_id});
            }
            if (is_string("E") && !list_full(summary_.span_e_text_language_failures)) {
                add_finding(summary_.span_e_text_language_failures,
                            {fmt::format("{} Span marked content /E has no local, inherited, or catalog /Lang",
                                         location_text(location)),
                             content_id});
            }
        }
        MarkedContent entry;
        entry.is_artifact = is_artifact;
        if (properties != nullptr) {
            if (const pdf::Object* mcid = properties->find("MCID")) entry.mcid = mcid->as_integer();
            const pdf::Object* actual_text = properties->find("ActualText");
            entry.has_actual_text = actual_text != nullptr && actual_text->kind() == pdf::ObjectKind::String;
            entry.has_lang = object_resolution::contains_key(*properties, "Lang");
        }
        entry.is_tagged = entry.mcid.has_value();
        record_tagged_content_if_nested_in_artifact(entry.is_tagged, content_id, marked_content, location);
        marked_content.push(entry, structure_covers_language(entry.mcid));
    }

    if (properties == nullptr) return kDone;
    struct LanguageTest {
        std::vector<RuleFailure>* list;
        language::Grammar grammar;
    };
    const std::array<LanguageTest, 3> tests = {{
        {&summary_.marked_content_lang_pdfa1_failures, &language::is_language_tag},
        {&summary_.marked_content_lang_pdfa2_failures, &language::is_language_tag_pdfa23},
        {&summary_.marked_content_lang_pdfua1_failures, &language::is_language_tag_pdfua1},
    }};
    // Nothing to test without a /Lang entry; the label is built only then.
    if (properties->find("Lang") == nullptr) return kDone;
    const std::string label = fmt::format("{} marked-content property list", location_text(location));
    for (const LanguageTest& test : tests) {
        if (list_full(*test.list)) continue;
        if (auto failure = language::inspect_dictionary_with(document_, max_depth, *properties, std::nullopt, label,
                                                             test.grammar))
            add_finding(*test.list, std::move(*failure));
    }
    return kDone;
}

}  // namespace content_support

}  // namespace vornel
