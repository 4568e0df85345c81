#include "structure/document_features.hpp"

#include <unordered_set>
#include <variant>

#include "document/catalog.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"
#include "structure/file_spec.hpp"
#include "structure/structure_tree.hpp"

namespace vornel::document_features {

namespace {

using object_resolution::contains_key;

// The dictionary of a dictionary object or of a stream.
const pdf::Dictionary* dictionary_or_stream_dictionary(const pdf::Object& object) {
    if (const pdf::Dictionary* dictionary = object.as_dictionary()) return dictionary;
    if (const pdf::Stream* stream = object.as_stream()) return &stream->dictionary;
    return nullptr;
}

// A resolution that reads every failure, a chain too deep included, as
// absent.
const pdf::Object* resolve_forgiving(const pdf::Document& document, const pdf::Object& object,
                                     const SafetyLimits& limits) {
    auto resolved = object_resolution::resolve_optional(document, object, limits.max_reference_depth);
    return resolved ? *resolved : nullptr;
}

// /MarkInfo and /ViewerPreferences: the entry's id when written as a
// reference and, when it resolves to a dictionary, two of its booleans.
struct CatalogDictionary {
    std::optional<PdfObjectId> id;
    bool is_dictionary = false;
    std::optional<bool> first;
    std::optional<bool> second;
};

Expected<CatalogDictionary, PdfError> read_catalog_dictionary(const pdf::Document& document,
                                                             const pdf::Dictionary& catalog, std::string_view key,
                                                             std::string_view first_key,
                                                             std::optional<std::string_view> second_key,
                                                             const SafetyLimits& limits) {
    CatalogDictionary result;
    const pdf::Object* value = catalog.find(key);
    if (value == nullptr) return result;
    result.id = value->as_reference();
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* dictionary = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (dictionary == nullptr) return result;
    auto first = object_resolution::resolved_bool(document, *dictionary, first_key, limits.max_reference_depth);
    if (!first) return unexpected(std::move(first).error());
    result.first = *first;
    if (second_key) {
        auto second =
            object_resolution::resolved_bool(document, *dictionary, *second_key, limits.max_reference_depth);
        if (!second) return unexpected(std::move(second).error());
        result.second = *second;
    }
    result.is_dictionary = true;
    return result;
}

// /StructTreeRoot: present and not null as written sets the flag whatever it
// resolves to; only a dictionary is walked.
Done inspect_structure_tree_root(const pdf::Document& document, const pdf::Dictionary& catalog,
                                 const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    const pdf::Object* value = catalog.find("StructTreeRoot");
    if (value == nullptr || value->is_null()) return std::monostate{};
    summary.struct_tree_root_id = value->as_reference();
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    summary.has_struct_tree_root = true;
    const pdf::Dictionary* root = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (root == nullptr) return std::monostate{};
    summary.struct_tree_root_flag_b = true;

    StructureTreeSummary tree;
    tree.struct_tree_root_id = summary.struct_tree_root_id;
    tree.has_struct_tree_root = true;
    tree.struct_tree_root_flag_b = true;
    auto walked = inspect_structure_tree(document, *root, summary.struct_tree_root_id, limits, tree);
    if (!walked) return walked;
    hand_over(std::move(tree), summary);
    return std::monostate{};
}

// The catalog's /Lang: whether one is declared at all, and its tag under the
// three grammars, after the structure elements' findings.
void inspect_catalog_language(const pdf::Document& document, const pdf::Dictionary& catalog,
                              const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    summary.catalog_has_lang = contains_key(catalog, "Lang");
    constexpr std::string_view kLabel = "document catalog";
    const struct {
        language::Grammar grammar;
        std::vector<RuleFailure>* list;
    } checks[] = {
        {&language::is_language_tag, &summary.lang_pdfa1_failures},
        {&language::is_language_tag_pdfa23, &summary.lang_pdfa2_failures},
        {&language::is_language_tag_pdfua1, &summary.lang_pdfua1_failures},
    };
    for (const auto& check : checks) {
        if (auto finding = language::inspect_dictionary_with(document, limits.max_reference_depth, catalog,
                                                             summary.catalog_id, kLabel, check.grammar))
            check.list->push_back(std::move(*finding));
    }
}

// Call points of the checks that come with the optional-content, page-level
// and embedded-file inspections; they find nothing yet.

// The EmbeddedFiles name tree of the name dictionary.
Done walk_embedded_files_tree(const pdf::Document& document, const pdf::Dictionary& names,
                              const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    file_spec::NameTreeWalk walk;
    return file_spec::inspect_name_tree(document, *names.find("EmbeddedFiles"), limits,
                                        summary.embedded_file_spec_failures, walk, 0);
}
// The optional-content configurations of /OCProperties.
Done inspect_optional_content(const pdf::Document&, const pdf::Dictionary& /*catalog*/, const SafetyLimits&,
                              DocumentFeatureSummary&) {
    return std::monostate{};
}
// Page boundaries and presentation steps of every page.
Done inspect_pages(const pdf::Document&, std::span<const PageEntry>, const SafetyLimits&, DocumentFeatureSummary&) {
    return std::monostate{};
}
// The /AF associations and every file specification with /EF.
Done inspect_associated_files(const pdf::Document& document, const pdf::Dictionary& catalog,
                              std::span<const PageEntry> pages, const SafetyLimits& limits,
                              file_spec::EmbeddedPdfCheck embedded_pdf_check, DocumentFeatureSummary& summary) {
    auto associations = file_spec::collect_associations(document, catalog, pages, limits);
    if (!associations) return unexpected(std::move(associations).error());
    return file_spec::inspect_file_specifications(document, *associations, limits, embedded_pdf_check, summary);
}

// Under DocMDP, signature references must not carry digests. Every indirect
// dictionary with /Reference is a holder; an array read for one holder adds
// nothing when a later holder shares it, so that a shared array is not
// reported once per holder.
Done inspect_signature_references(const pdf::Document& document, const pdf::Dictionary& catalog,
                                  const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    const pdf::Object* perms_value = catalog.find("Perms");
    if (perms_value == nullptr) return std::monostate{};
    const pdf::Object* perms = resolve_forgiving(document, *perms_value, limits);
    const pdf::Dictionary* perms_dictionary = perms != nullptr ? perms->as_dictionary() : nullptr;
    if (perms_dictionary == nullptr || !perms_dictionary->contains("DocMDP")) return std::monostate{};

    std::unordered_set<const pdf::Array*> arrays_read;  // membership only
    for (const auto& [holder_id, object] : document.objects()) {
        const pdf::Dictionary* holder = object.as_dictionary();
        if (holder == nullptr) continue;
        const pdf::Object* reference_value = holder->find("Reference");
        if (reference_value == nullptr) continue;
        const pdf::Object* references = resolve_forgiving(document, *reference_value, limits);
        const pdf::Array* array = references != nullptr ? references->as_array() : nullptr;
        if (array == nullptr || !arrays_read.insert(array).second) continue;
        for (const pdf::Object& element : *array) {
            auto resolved = object_resolution::resolve_optional(document, element, limits.max_reference_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            const pdf::Dictionary* reference = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
            if (reference == nullptr) continue;
            if (reference->contains("DigestLocation") || reference->contains("DigestMethod") ||
                reference->contains("DigestValue")) {
                summary.signature_reference_failures.push_back(RuleFailure{
                    "signature reference contains a forbidden digest key in the presence of DocMDP", holder_id});
            }
        }
    }
    return std::monostate{};
}

// The permissions dictionary may hold only /UR3 and /DocMDP.
Done inspect_permissions(const pdf::Document& document, const pdf::Dictionary& catalog, const SafetyLimits& limits,
                         DocumentFeatureSummary& summary) {
    const pdf::Object* value = catalog.find("Perms");
    if (value == nullptr) return std::monostate{};
    const std::optional<PdfObjectId> object = value->as_reference() ? value->as_reference() : summary.catalog_id;
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* perms = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
    if (perms == nullptr) return std::monostate{};
    for (const auto& [key, entry] : perms->entries()) {
        if (key != "UR3" && key != "DocMDP") {
            summary.perms_failures.push_back(
                RuleFailure{"permissions dictionary contains a key other than /UR3 or /DocMDP", object});
            break;
        }
    }
    return std::monostate{};
}

Done inspect_xfa(const pdf::Document& document, const pdf::Dictionary& catalog, const SafetyLimits& limits,
                 DocumentFeatureSummary& summary) {
    const pdf::Object* value = catalog.find("AcroForm");
    if (value == nullptr) return std::monostate{};
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* form = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
    if (form != nullptr && contains_key(*form, "XFA"))
        summary.xfa_failures.push_back(RuleFailure{"the catalog AcroForm contains /XFA", summary.catalog_id});
    return std::monostate{};
}

}  // namespace

Expected<DocumentFeatureSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                   const SafetyLimits& limits,
                                                   file_spec::EmbeddedPdfCheck embedded_pdf_check) {
    DocumentFeatureSummary summary;
    summary.catalog_id = catalog::root_reference_id(document);
    auto resolved_catalog = catalog::resolve_catalog(document, limits);
    if (!resolved_catalog) return unexpected(std::move(resolved_catalog).error());
    if (!*resolved_catalog) return summary;
    const pdf::Dictionary& catalog = *(*resolved_catalog)->dictionary;

    auto mark_info = read_catalog_dictionary(document, catalog, "MarkInfo", "Marked", "Suspects", limits);
    if (!mark_info) return unexpected(std::move(mark_info).error());
    summary.mark_info_id = mark_info->id;
    summary.mark_info_is_dictionary = mark_info->is_dictionary;
    summary.marked = mark_info->first;
    summary.suspects = mark_info->second;

    auto viewer = read_catalog_dictionary(document, catalog, "ViewerPreferences", "DisplayDocTitle", std::nullopt,
                                          limits);
    if (!viewer) return unexpected(std::move(viewer).error());
    summary.viewer_preferences_id = viewer->id;
    summary.viewer_preferences_is_dictionary = viewer->is_dictionary;
    summary.display_doc_title = viewer->first;

    if (auto step = inspect_structure_tree_root(document, catalog, limits, summary); !step)
        return unexpected(std::move(step).error());

    inspect_catalog_language(document, catalog, limits, summary);

    // The name dictionary: embedded files now, alternate presentations below.
    const pdf::Dictionary* names = nullptr;
    if (const pdf::Object* names_value = catalog.find("Names")) {
        auto resolved = object_resolution::resolve_optional(document, *names_value, limits.max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        names = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    }
    if (names != nullptr) {
        summary.has_embedded_files = contains_key(*names, "EmbeddedFiles");
        if (names->contains("EmbeddedFiles")) {
            if (auto step = walk_embedded_files_tree(document, *names, limits, summary); !step)
                return unexpected(std::move(step).error());
        }
    }

    summary.has_oc_properties = contains_key(catalog, "OCProperties");
    if (summary.has_oc_properties) {
        if (auto step = inspect_optional_content(document, catalog, limits, summary); !step)
            return unexpected(std::move(step).error());
    }

    if (auto step = inspect_pages(document, pages, limits, summary); !step)
        return unexpected(std::move(step).error());

    if (contains_key(catalog, "Requirements"))
        summary.requirements_failures.push_back(
            RuleFailure{"document catalog contains /Requirements", summary.catalog_id});

    if (names != nullptr && contains_key(*names, "AlternatePresentations"))
        summary.alternate_presentations_failures.push_back(
            RuleFailure{"document name dictionary contains /AlternatePresentations", summary.catalog_id});

    // Judged as written: a reference, even to false, is reported.
    if (const pdf::Object* needs_rendering = catalog.find("NeedsRendering")) {
        if (!needs_rendering->is_null() && needs_rendering->as_bool() != false)
            summary.needs_rendering_failures.push_back(
                RuleFailure{"document catalog contains a non-false /NeedsRendering value", summary.catalog_id});
    }

    if (auto step = inspect_signature_references(document, catalog, limits, summary); !step)
        return unexpected(std::move(step).error());
    if (auto step = inspect_permissions(document, catalog, limits, summary); !step)
        return unexpected(std::move(step).error());
    if (auto step = inspect_xfa(document, catalog, limits, summary); !step)
        return unexpected(std::move(step).error());
    if (auto step = inspect_associated_files(document, catalog, pages, limits, embedded_pdf_check, summary); !step)
        return unexpected(std::move(step).error());
    return summary;
}

}  // namespace vornel::document_features
