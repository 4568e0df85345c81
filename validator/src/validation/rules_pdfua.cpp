// The rules of PDF/UA-1 (ISO 14289-1): objects the parser could not read,
// the PDF/UA identification schema, the file header, the catalog's metadata
// stream and the catalog dictionaries it requires, the structure elements of the structure tree,
// the tagging of content, and natural language.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "metadata/identification.hpp"
#include "loading/inspection_summary.hpp"
#include "report/rendering.hpp"
#include "validation/rules_engine.hpp"
#include "validation/rules_tagged_structure.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// These accessors are local to this file and mirror the ones in the other rule files.
const DocumentFeatureSummary& features(const RuleInputs& in) { return in.inspection.document_features; }
const ContentExecutionSummary& content(const RuleInputs& in) { return in.inspection.content; }
// `xmp` is empty when the document has no parsed XMP, and every XMP-based check below tests it
// first.
const std::optional<XmpMetadata>& xmp(const RuleInputs& in) { return in.document.xmp; }

// Readers of one list of findings of a summary.
using Features = DocumentFeatureSummary;
using Content = ContentExecutionSummary;
// `List` is a member of DocumentFeatureSummary or of its base,
// StructureFindings.
template <auto List>
const std::vector<RuleFailure>& features_list(const RuleInputs& in) {
    // Each instantiation is a plain function, so its address fits a FindingsReader. The member
    // pointer is applied to the features summary, so any accessible vector<RuleFailure> member
    // reached through it works.
    return features(in).*List;
}
// Unlike features_list, the parameter is typed. Only vector<RuleFailure> members of
// ContentExecutionSummary are accepted.
template <std::vector<RuleFailure> Content::*List>
const std::vector<RuleFailure>& content_list(const RuleInputs& in) {
    return content(in).*List;
}

// ---------------------------------------------------------------------------
// Identification.

std::optional<PdfObjectId> metadata_object(const RuleInputs& in) { return in.document.metadata_id; }

// Returns true when the part rule fails.
bool part_is_not_one(const RuleInputs& in) {
    // A document without XMP has no part declaration, so it fails here as well as under the schema
    // rule.
    if (!xmp(in)) return true;
    const std::vector<std::string>& values = xmp(in)->pdfuaid_part_values;
    // Passes only for exactly one value that xmp_integer_value maps to 1. For example, {"1","1"}
    // fails on count, and {"2"} fails on value.
    return !(values.size() == 1 && metadata::xmp_integer_value(values.front()) == 1);
}

// Follows the same two branches as part_is_not_one, so the message matches the reason the rule
// fired.
std::string part_message(const RuleInputs& in) {
    // Without XMP there are no values to list, so the message names the missing pdfuaid:part
    // property instead.
    if (!xmp(in)) return fmt::format("XMP has no {} declaration", "pdfuaid:part");
    return fmt::format("XMP declares {} values {}, expected exactly {}", "PDF/UA part",
                       rendering::quoted_list(xmp(in)->pdfuaid_part_values), "one value 1");
}

// Returns false without XMP, so the three prefix rules never fire on a document that lacks
// metadata. `code` is one of the metadata prefix-issue constants.
bool has_prefix_issue(const RuleInputs& in, std::uint8_t code) {
    // `contains` checks set membership, so an issue is reported once however many times it occurs.
    return xmp(in) && xmp(in)->pdfuaid_prefix_issues.contains(code);
}

// Objects the parser could not read, first of all.
constexpr std::array kObjectRules = {
    RuleDescriptor{
        .rule_id = "PDFUA1-OBJECT-UNREADABLE-001",
        .profiles = kPdfUa1,
        .read = &unreadable_objects_rule,
    },
};

// Every identification row has Metadata category and names the metadata object, which is empty
// when the catalog has no Metadata reference. The schema row fires both when XMP is absent and
// when it lacks the pdfuaid namespace.
constexpr std::array kIdentificationRules = {
    RuleDescriptor{
        .rule_id = "PDFUA1-ID-SCHEMA-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return !(xmp(in) && xmp(in)->has_pdfuaid_namespace); },
        .message = "XMP does not contain the PDF/UA Identification schema",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-ID-PART-001",
        .profiles = kPdfUa1,
        .read = &part_is_not_one,
        .write_message = &part_message,
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-ID-PART-PREFIX-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return has_prefix_issue(in, metadata::kPdfuaidPartPrefixIssue); },
        .message = "the PDF/UA identification part property uses a lexical prefix other than pdfuaid",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-ID-AMD-PREFIX-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return has_prefix_issue(in, metadata::kPdfuaidAmdPrefixIssue); },
        .message = "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-ID-CORR-PREFIX-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return has_prefix_issue(in, metadata::kPdfuaidCorrPrefixIssue); },
        .message = "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
};

// ---------------------------------------------------------------------------
// Header, metadata stream and catalog dictionaries.

// A dictionary's own object when it is written as a reference, otherwise
// the catalog that holds it.
std::optional<PdfObjectId> viewer_preferences_or_catalog(const RuleInputs& in) {
    // For example, a ViewerPreferences reference to 9 0 names object 9 0. An inline dictionary
    // names the catalog, and nullopt results if neither id is known.
    return features(in).viewer_preferences_id ? features(in).viewer_preferences_id : features(in).catalog_id;
}

// Boolean rows: each fires when its reader returns true, with a fixed message and, where given, an
// object and category.
constexpr std::array kDocumentRows = {
    RuleDescriptor{
        .rule_id = "PDFUA1-HEADER-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return !in.inspection.header.header_is_pdf_1_0_to_1_7; },
        .message = "the file header must match %PDF-1.n with n between 0 and 7",
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-METADATA-STRUCTURE-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) {
            // One row covers all four metadata-stream conditions, so a missing stream and a wrong
            // /Subtype give the same failure.
            const PdfDocument& d = in.document;
            // The failure is raised unless the entry is present, is a stream, and has both /Type
            // /Metadata and /Subtype /XML.
            return !(d.metadata_present && d.metadata_is_stream && d.metadata_type_is_metadata &&
                     d.metadata_subtype_is_xml);
        },
        .message = "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
                   "/Subtype /XML",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-METADATA-TITLE-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return !(xmp(in) && xmp(in)->has_dc_title); },
        .message = "the catalog Metadata stream must contain a dc:title entry",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-METADATA-LANGUAGE-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) {
            // This fires only when XMP exists, the catalog has no /Lang, and a language
            // alternative lacks x-default. A missing XMP raises nothing here.
            return xmp(in) && !features(in).catalog_has_lang && xmp(in)->has_lang_alt_without_x_default;
        },
        .message = "natural language for document metadata must be determinable from an x-default language "
                   "alternative or the catalog /Lang",
        .category = FailureCategory::Metadata,
        .object = &metadata_object,
    },
    RuleDescriptor{
        .rule_id = "PDFUA1-VIEWER-PREFERENCES-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) {
            // Comparing with true makes a missing or false /DisplayDocTitle fail, as does a
            // ViewerPreferences entry that is not a dictionary.
            return !(features(in).viewer_preferences_is_dictionary && features(in).display_doc_title == true);
        },
        .message = "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true",
        .object = &viewer_preferences_or_catalog,
    },
    marked_document_rule("PDFUA1-TAGGED-DOCUMENT-001", kPdfUa1),
    RuleDescriptor{
        .rule_id = "PDFUA1-SUSPECTS-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) { return features(in).suspects == true; },
        .message = "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
        .object = &mark_info_or_catalog,
    },
};

// The structure tree root and its role map, each row naming the root or the
// catalog.
constexpr std::array kStructTreeRootRules = struct_tree_root_rules(
    {
        .struct_tree_root = "PDFUA1-STRUCT-TREE-ROOT-001",
        .role_map_cycle = "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
        .role_map = "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
        .role_map_standard = "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001",
    },
    kPdfUa1, &struct_tree_root_or_catalog);

// joined_rules builds one constexpr array from the document rows followed by the
// structure-tree-root rows, so pdfua1_document_rules returns both sets through one span.
constexpr std::array kDocumentRules = joined_rules(kDocumentRows, kStructTreeRootRules);

// ---------------------------------------------------------------------------
// Structure elements and content tagging.

constexpr RuleDescriptor located(std::string_view rule_id, FindingsReader read) {
    // Located rows carry no message and apply only to PDF/UA-1; the findings in the list supply
    // the text and location.
    return RuleDescriptor{
        .rule_id = rule_id,
        .profiles = kPdfUa1,
        .read = read,
        .aggregation = Aggregation::Located,
    };
}

// All but the last three rows read DocumentFeatureSummary lists; the artifact and content-tagging
// rows read the content-execution summary.
constexpr std::array kStructureRules = {
    located("PDFUA1-STRUCT-ELEMENT-PARENT-001", &features_list<&Features::struct_element_parent_failures>),
    located("PDFUA1-TOCI-PARENT-001", &features_list<&Features::toci_parent_failures>),
    located("PDFUA1-TR-PARENT-001", &features_list<&Features::tr_parent_failures>),
    located("PDFUA1-TOC-KIDS-001", &features_list<&Features::toc_kids_failures>),
    located("PDFUA1-TOC-CAPTION-001", &features_list<&Features::toc_caption_failures>),
    located("PDFUA1-L-CAPTION-001", &features_list<&Features::l_caption_failures>),
    located("PDFUA1-TABLE-KIDS-001", &features_list<&Features::table_kids_failures>),
    located("PDFUA1-THEAD-KIDS-001", &features_list<&Features::thead_kids_failures>),
    located("PDFUA1-TBODY-KIDS-001", &features_list<&Features::tbody_kids_failures>),
    located("PDFUA1-TFOOT-KIDS-001", &features_list<&Features::tfoot_kids_failures>),
    located("PDFUA1-TABLE-CAPTION-COUNT-001", &features_list<&Features::table_caption_count_failures>),
    located("PDFUA1-TABLE-COLUMN-ROWSPAN-001", &features_list<&Features::table_column_rowspan_failures>),
    located("PDFUA1-TABLE-ROW-COLUMNSPAN-001", &features_list<&Features::table_row_colspan_failures>),
    located("PDFUA1-TABLE-HEADERS-SCOPE-001", &features_list<&Features::table_headers_scope_failures>),
    located("PDFUA1-TABLE-HEADERS-UNDEFINED-001", &features_list<&Features::table_headers_undefined_failures>),
    located("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", &features_list<&Features::figure_alt_text_failures>),
    located("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", &features_list<&Features::formula_alt_text_failures>),
    located("PDFUA1-NOTE-ID-001", &features_list<&Features::note_id_failures>),
    located("PDFUA1-NOTE-ID-UNIQUE-001", &features_list<&Features::note_id_unique_failures>),
    located("PDFUA1-HEADING-NESTING-001", &features_list<&Features::heading_nesting_failures>),
    located("PDFUA1-HEADING-CHILD-COUNT-001", &features_list<&Features::heading_child_count_failures>),
    located("PDFUA1-HEADING-STRUCTURE-001", &features_list<&Features::heading_structure_failures>),
    located("PDFUA1-ARTIFACT-NESTED-001", &content_list<&Content::nested_artifact_failures>),
    located("PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", &content_list<&Content::tagged_content_in_artifact_failures>),
    located("PDFUA1-CONTENT-TAGGING-001", &content_list<&Content::untagged_content_failures>),
};

// ---------------------------------------------------------------------------
// Natural language.

// A catalog /Lang gives every text of the document a language, so the rules
// that look for text without one are passed over.
bool no_catalog_lang(const RuleInputs& in) { return !features(in).catalog_has_lang; }

// Built at compile time like `located`, with the addition of an only_when gate.
constexpr RuleDescriptor without_catalog_lang(std::string_view rule_id, FindingsReader read) {
    RuleDescriptor rule = located(rule_id, read);
    // With the gate set, a catalog /Lang suppresses the row whatever its list contains.
    rule.only_when = &no_catalog_lang;
    return rule;
}

// The first row has no only_when gate, because its findings include the catalog's own /Lang
// values, which must be checked even when present. Every other row is skipped when the catalog has
// /Lang. The outline, annotation and form rows read summaries other than features and content.
constexpr std::array kLanguageRules = {
    // Catalog and structure-element /Lang values, then marked-content ones:
    // one failure.
    RuleDescriptor{
        .rule_id = "PDFUA1-LANGUAGE-TAG-001",
        .profiles = kPdfUa1,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).lang_pdfua1_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& {
            // The second list comes from the content summary, while `read` takes the
            // structure-side findings from the features summary.
            return content(in).marked_content_lang_pdfua1_failures;
        },
        .aggregation = Aggregation::Located,
    },
    without_catalog_lang("PDFUA1-OUTLINE-LANGUAGE-001",
                         [](const RuleInputs& in) -> const auto& { return in.inspection.actions.outline_entries; }),
    without_catalog_lang("PDFUA1-ACTUAL-TEXT-LANGUAGE-001", &features_list<&Features::actual_text_language_failures>),
    without_catalog_lang("PDFUA1-ALT-TEXT-LANGUAGE-001", &features_list<&Features::alt_text_language_failures>),
    without_catalog_lang("PDFUA1-E-TEXT-LANGUAGE-001", &features_list<&Features::e_text_language_failures>),
    without_catalog_lang("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001",
                         &content_list<&Content::span_actual_text_language_failures>),
    without_catalog_lang("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", &content_list<&Content::span_alt_text_language_failures>),
    without_catalog_lang("PDFUA1-SPAN-E-TEXT-LANGUAGE-001", &content_list<&Content::span_e_text_language_failures>),
    without_catalog_lang("PDFUA1-TEXT-LANGUAGE-001", &content_list<&Content::text_language_failures>),
    without_catalog_lang(
        "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001",
        [](const RuleInputs& in) -> const auto& { return in.inspection.annotations.contents_language_failures; }),
    without_catalog_lang(
        "PDFUA1-FORM-FIELD-TU-LANGUAGE-001",
        [](const RuleInputs& in) -> const auto& { return in.inspection.forms.field_tu_language_failures; }),
};

}  // namespace

// Each span views a static constexpr array, so it stays valid after the call returns.
std::span<const RuleDescriptor> pdfua1_object_rules() { return kObjectRules; }
std::span<const RuleDescriptor> pdfua1_identification_rules() { return kIdentificationRules; }
std::span<const RuleDescriptor> pdfua1_document_rules() { return kDocumentRules; }
std::span<const RuleDescriptor> pdfua1_structure_rules() { return kStructureRules; }
std::span<const RuleDescriptor> pdfua1_language_rules() { return kLanguageRules; }

}  // namespace vornel::validation
