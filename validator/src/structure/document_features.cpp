#include "structure/document_features.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>

#include "document/catalog.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "document/quoting.hpp"
#include "document/text_strings.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/document.hpp"
#include "platform/unicode/utf8.hpp"
#include "structure/embedded_files.hpp"
#include "structure/structure_tree.hpp"

namespace vornel::document_features {

namespace {

using object_resolution::contains_key;

using object_resolution::dictionary_or_stream_dictionary;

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
Status inspect_structure_tree_root(const pdf::Document& document, const pdf::Dictionary& catalog,
                                   const SafetyLimits& limits, std::optional<std::uint64_t> input_size,
                                   DocumentFeatureSummary& summary) {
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
    if (input_size) tree.finding_bytes = FindingBytes(structure_findings_limit(*input_size));
    auto walked = inspect_structure_tree(document, *root, summary.struct_tree_root_id, limits, tree);
    if (!walked) return walked;
    // The walk's findings move into the summary whole. Nothing before the
    // walk has filled any of them; the catalog's language findings come
    // after the structure elements'.
    static_cast<StructureFindings&>(summary) = std::move(static_cast<StructureFindings&>(tree));
    return std::monostate{};
}

// The catalog's /Lang: whether one is declared at all, and its tag under the
// three grammars, after the structure elements' findings.
void inspect_catalog_language(const pdf::Document& document, const pdf::Dictionary& catalog,
                              const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    summary.catalog_has_lang = contains_key(catalog, "Lang");
    language::TagChecks checks;
    inspect_language(document, limits.max_reference_depth, catalog, summary.catalog_id, "document catalog", checks,
                     summary);
}

// The embedded-file, optional-content and page-level checks of the walk.

// The EmbeddedFiles name tree of the name dictionary.
Status walk_embedded_files_tree(const pdf::Document& document, const pdf::Dictionary& names,
                                const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    file_spec::NameTreeWalk walk;
    return file_spec::inspect_name_tree(document, *names.find("EmbeddedFiles"), limits,
                                        summary.embedded_file_spec_failures, walk, 0);
}
// A resolved value as a dictionary: a dictionary, or a stream's dictionary;
// null for anything else and for nothing.
Expected<const pdf::Dictionary*, PdfError> resolved_dictionary(const pdf::Document& document,
                                                               const pdf::Object& value, const SafetyLimits& limits) {
    auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
}

// The most characters of a configuration name that a duplicate finding
// quotes; a longer name is cut and "..." follows the quoted part.
constexpr std::size_t kQuotedNameCharacters = 1000;

// The quoted form of the lossy UTF-8 decoding of `raw`, cut after its first
// kQuotedNameCharacters characters. Only a prefix is decoded: no character
// takes more than four bytes, and the decoding of a prefix agrees with the
// whole decoding on every character that ends well before the cut.
std::string quoted_configuration_name(std::string_view raw) {
    constexpr std::size_t kPrefixBytes = 4 * kQuotedNameCharacters + 4;
    const std::string decoded = decode_utf8_lossy(raw.substr(0, kPrefixBytes));
    std::size_t position = 0;
    std::size_t characters = 0;
    while (position < decoded.size() && characters < kQuotedNameCharacters) {
        position += static_cast<std::size_t>(std::max(1, utf8::sequence_length(decoded, position)));
        ++characters;
    }
    std::string quoted = rendering::quoted_form(std::string_view(decoded).substr(0, position));
    if (position < decoded.size()) quoted += "...";
    return quoted;
}

std::string configuration_message(std::size_t index, std::string_view what) {
    return fmt::format("optional-content configuration {} {}", index, what);
}

// Whether an /Order array leaves out some OCG: the OCGs are taken in id
// order up to the first that the array's references (nested arrays written
// inside it included) do not name.
bool order_omits_an_ocg(const pdf::Array& order, const std::set<PdfObjectId>& ocgs) {
    std::set<PdfObjectId> gathered;
    collect_object_references(std::span<const pdf::Object>(order), gathered);
    for (const PdfObjectId& ocg : ocgs) {
        if (gathered.count(ocg) == 0) return true;
    }
    return false;
}

// The optional-content configurations of /OCProperties: the default /D, then
// /Configs, each judged on its /Name, /AS and /Order.
Status inspect_optional_content(const pdf::Document& document, const pdf::Dictionary& catalog,
                                const SafetyLimits& limits, DocumentFeatureSummary& summary) {
    const pdf::Object* value = catalog.find("OCProperties");
    if (value == nullptr) return std::monostate{};
    auto properties = resolved_dictionary(document, *value, limits);
    if (!properties) return unexpected(std::move(properties).error());
    if (*properties == nullptr) return std::monostate{};
    const pdf::Dictionary& oc_properties = **properties;

    std::vector<const pdf::Dictionary*> configurations;
    if (const pdf::Object* default_value = oc_properties.find("D")) {
        auto configuration = resolved_dictionary(document, *default_value, limits);
        if (!configuration) return unexpected(std::move(configuration).error());
        if (*configuration != nullptr) configurations.push_back(*configuration);
    }
    if (const pdf::Object* configs_value = oc_properties.find("Configs")) {
        auto configs = object_resolution::resolve_optional(document, *configs_value, limits.max_reference_depth);
        if (!configs) return unexpected(std::move(configs).error());
        const pdf::Array* array = *configs != nullptr ? (*configs)->as_array() : nullptr;
        if (array != nullptr) {
            // A list longer than max_object_count is not read in part.
            if (array->size() > limits.max_object_count)
                return unexpected(PdfError::object_count_exceeded(array->size(), limits.max_object_count));
            for (std::size_t i = 0; i < array->size(); ++i) {
                auto configuration = resolved_dictionary(document, (*array)[i], limits);
                if (!configuration) return unexpected(std::move(configuration).error());
                if (*configuration != nullptr) configurations.push_back(*configuration);
            }
        }
    }
    std::set<PdfObjectId> ocgs;
    if (const pdf::Object* ocgs_value = oc_properties.find("OCGs")) {
        auto resolved = object_resolution::resolve_optional(document, *ocgs_value, limits.max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (const pdf::Array* array = *resolved != nullptr ? (*resolved)->as_array() : nullptr) {
            for (const pdf::Object& element : *array) {
                if (auto id = element.as_reference()) ocgs.insert(*id);
            }
        }
    }

    // Names are compared as their raw bytes: distinct names whose invalid
    // bytes decode alike are not duplicates. The views borrow from the
    // document. A name whose stored bytes were met before (one string object
    // named by many configurations) is known without comparing them again,
    // so a long name costs its length once, not once per reference.
    std::set<std::string_view> names;
    std::set<std::pair<const char*, std::size_t>> stored_names_met;
    // An /Order array shared by several configurations is judged once.
    std::map<const pdf::Array*, bool> order_verdicts;
    FindingTextBudget duplicate_budget;
    for (std::size_t index = 0; index < configurations.size(); ++index) {
        const pdf::Dictionary& configuration = *configurations[index];

        std::optional<std::string_view> name;
        if (const pdf::Object* name_value = configuration.find("Name")) {
            auto resolved = object_resolution::resolve_optional(document, *name_value, limits.max_reference_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved != nullptr) {
                // The decoding is empty exactly when the bytes are.
                if (auto text = (*resolved)->as_string(); text && !text->bytes.empty()) name = text->bytes;
            }
        }
        if (!name) {
            summary.oc_name_failures.push_back(
                RuleFailure{configuration_message(index, "has no nonempty /Name"), std::nullopt});
        } else if (!stored_names_met.emplace(name->data(), name->size()).second || !names.insert(*name).second) {
            if (!duplicate_budget.exhausted()) {
                push_capped(summary.oc_duplicate_name_failures, duplicate_budget,
                            RuleFailure{configuration_message(
                                            index, "duplicates /Name " + quoted_configuration_name(*name)),
                                        std::nullopt});
            }
        }

        if (contains_key(configuration, "AS"))
            summary.oc_as_failures.push_back(
                RuleFailure{configuration_message(index, "contains /AS"), std::nullopt});

        if (const pdf::Object* order_value = configuration.find("Order")) {
            auto resolved = object_resolution::resolve_optional(document, *order_value, limits.max_reference_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (const pdf::Array* order = *resolved != nullptr ? (*resolved)->as_array() : nullptr) {
                auto [verdict, is_new] = order_verdicts.try_emplace(order, false);
                if (is_new) verdict->second = order_omits_an_ocg(*order, ocgs);
                if (verdict->second)
                    summary.oc_order_failures.push_back(
                        RuleFailure{configuration_message(index, "/Order omits an OCG"), std::nullopt});
            }
        }
    }
    return std::monostate{};
}

// The page boundaries, in the order they are judged.
constexpr std::string_view kPageBoundaries[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};

// A number written directly, as a single-precision float (an integer is
// rounded from its 64-bit value).
std::optional<float> box_coordinate(const pdf::Object& value) {
    if (auto integer = value.as_integer()) return static_cast<float>(*integer);
    return value.as_real();
}

// A box is a rectangle whose sides, in single precision, lie between 3 and
// 14400 units inclusive. A four-element array with anything but a direct
// number in it is not judged.
enum class BoxVerdict : std::uint8_t { Valid, Invalid, NotJudged };

BoxVerdict judge_page_boundary(const pdf::Object& value) {
    const pdf::Array* box = value.as_array();
    if (box == nullptr || box->size() != 4) return BoxVerdict::Invalid;
    float corners[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<float> coordinate = box_coordinate((*box)[i]);
        if (!coordinate) return BoxVerdict::NotJudged;
        corners[i] = *coordinate;
    }
    const auto valid_side = [](float from, float to) {
        const float difference = to - from;
        const float side = std::fabs(difference);
        return side >= 3.0F && side <= 14400.0F;  // false for NaN
    };
    return valid_side(corners[0], corners[2]) && valid_side(corners[1], corners[3]) ? BoxVerdict::Valid
                                                                                   : BoxVerdict::Invalid;
}

// Page boundaries and presentation steps of every page. Pages are numbered
// from 1 over the whole page list, unresolvable entries included. Boxes are
// inherited along /Parent; the lookups share one memo, so a deep page tree is
// climbed once per node and key rather than once per page. What a page's
// findings say depends on its dictionary alone (besides its number and id), so
// a dictionary listed as many pages is judged once.
Status inspect_pages(const pdf::Document& document, std::span<const PageEntry> pages, const SafetyLimits& limits,
                     DocumentFeatureSummary& summary) {
    struct Verdicts {
        bool pres_steps = false;
        std::array<bool, std::size(kPageBoundaries)> invalid{};
    };
    object_resolution::InheritedLookupMemo boundaries(document, limits);
    PageDictionaryMemo<Verdicts> judged;
    std::uint64_t number = 0;
    for (const PageEntry& entry : pages) {
        ++number;
        const pdf::Dictionary* page = entry.resolve(document);
        if (page == nullptr) continue;
        auto judgement = judged.find_or_make(*page, [&]() -> Expected<Verdicts, PdfError> {
            Verdicts fresh;
            fresh.pres_steps = contains_key(*page, "PresSteps");
            for (std::size_t i = 0; i < std::size(kPageBoundaries); ++i) {
                auto value = boundaries.find(*page, kPageBoundaries[i]);
                if (!value) return unexpected(std::move(value).error());
                fresh.invalid[i] = *value != nullptr && judge_page_boundary(**value) == BoxVerdict::Invalid;
            }
            return fresh;
        });
        if (!judgement) return unexpected(std::move(judgement).error());
        const Verdicts* verdicts = *judgement;
        const std::optional<PdfObjectId> id = entry.id();
        if (verdicts->pres_steps)
            summary.pres_steps_failures.push_back(RuleFailure{fmt::format("page {} contains /PresSteps", number), id});
        for (std::size_t i = 0; i < std::size(kPageBoundaries); ++i) {
            if (verdicts->invalid[i])
                summary.page_boundary_failures.push_back(
                    RuleFailure{fmt::format("page {} has an invalid /{} size", number, kPageBoundaries[i]), id});
        }
    }
    return std::monostate{};
}
// The /AF associations and every file specification with /EF.
Status inspect_associated_files(const pdf::Document& document, const pdf::Dictionary& catalog,
                                std::span<const PageEntry> pages, const SafetyLimits& limits,
                                file_spec::EmbeddedPdfCheck embedded_pdf_check, LoadBudgets* budgets,
                                DocumentFeatureSummary& summary) {
    auto associations = file_spec::collect_associations(document, catalog, pages, limits);
    if (!associations) return unexpected(std::move(associations).error());
    return file_spec::inspect_file_specifications(document, *associations, limits, embedded_pdf_check, budgets,
                                                  summary);
}

// Under DocMDP, signature references must not carry digests. Every indirect
// dictionary with /Reference is a holder; an array read for one holder adds
// nothing when a later holder shares it, so that a shared array is not
// reported once per holder.
Status inspect_signature_references(const pdf::Document& document, const pdf::Dictionary& catalog,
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
Status inspect_permissions(const pdf::Document& document, const pdf::Dictionary& catalog, const SafetyLimits& limits,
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

Status inspect_xfa(const pdf::Document& document, const pdf::Dictionary& catalog, const SafetyLimits& limits,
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

std::uint64_t structure_findings_limit(std::uint64_t input_size) {
    return saturating_add(saturating_multiply(input_size, 5), std::uint64_t{64} << 20);
}

Expected<DocumentFeatureSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                   const SafetyLimits& limits,
                                                   file_spec::EmbeddedPdfCheck embedded_pdf_check,
                                                   LoadBudgets* budgets, std::optional<std::uint64_t> input_size) {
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

    if (auto step = inspect_structure_tree_root(document, catalog, limits, input_size, summary); !step)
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
    if (auto step = inspect_associated_files(document, catalog, pages, limits, embedded_pdf_check, budgets, summary);
        !step)
        return unexpected(std::move(step).error());
    return summary;
}

}  // namespace vornel::document_features
