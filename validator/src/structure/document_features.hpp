// The document-features inspector: the catalog and what hangs from it, the
// structure tree, optional content, page-level entries and embedded files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/error.hpp"
#include "document/marked_content_refs.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"
#include "structure/embedded_files.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the structure-tree walk finds and the document-features summary
// keeps: the findings of the structure elements and tables (the language-tag
// lists only those of structure elements; the catalog's own come after them),
// the marked content that elements with a language in force cover, and the
// role-map flags. The walk's working record and the summary both are one of
// these, so the walk's findings move into the summary whole.
struct StructureFindings {
    std::vector<RuleFailure> struct_element_parent_failures;
    std::vector<RuleFailure> toci_parent_failures;
    std::vector<RuleFailure> tr_parent_failures;
    std::vector<RuleFailure> toc_kids_failures;
    std::vector<RuleFailure> toc_caption_failures;
    std::vector<RuleFailure> l_caption_failures;
    std::vector<RuleFailure> table_kids_failures;
    std::vector<RuleFailure> thead_kids_failures;
    std::vector<RuleFailure> tbody_kids_failures;
    std::vector<RuleFailure> tfoot_kids_failures;
    std::vector<RuleFailure> table_caption_count_failures;
    std::vector<RuleFailure> table_column_rowspan_failures;
    std::vector<RuleFailure> table_row_colspan_failures;
    std::vector<RuleFailure> table_headers_scope_failures;
    std::vector<RuleFailure> table_headers_undefined_failures;
    std::vector<RuleFailure> figure_alt_text_failures;
    std::vector<RuleFailure> formula_alt_text_failures;
    std::vector<RuleFailure> note_id_failures;
    std::vector<RuleFailure> note_id_unique_failures;
    std::vector<RuleFailure> heading_nesting_failures;
    std::vector<RuleFailure> heading_child_count_failures;
    // Filled only when the walk is done (structure_tree.hpp).
    std::vector<RuleFailure> heading_structure_failures;
    std::vector<RuleFailure> actual_text_language_failures;
    std::vector<RuleFailure> alt_text_language_failures;
    std::vector<RuleFailure> e_text_language_failures;
    // /Lang values of structure elements, then of the catalog, rejected by the
    // PDF/A-1, PDF/A-2/3 and PDF/UA-1 language-tag tests.
    std::vector<RuleFailure> lang_pdfa1_failures;
    std::vector<RuleFailure> lang_pdfa2_failures;
    std::vector<RuleFailure> lang_pdfua1_failures;
    std::vector<RuleFailure> structure_type_utf8_failures;

    // The marked content that structure elements with a language in force
    // refer to; handed to content execution.
    MarkedContentRefSet structure_lang_mcids;

    bool role_map_has_cycle = false;
    bool role_map_has_unmapped_type = false;
    bool role_map_remaps_standard_type = false;

    friend bool operator==(const StructureFindings&, const StructureFindings&) = default;
};

// What the document-features inspector found: the structure-tree walk's
// findings, then its own. Each list keeps the order in which its findings
// were made.
struct DocumentFeatureSummary : StructureFindings {
    std::vector<RuleFailure> embedded_file_spec_failures;
    // Pages.
    std::vector<RuleFailure> page_boundary_failures;
    std::vector<RuleFailure> pres_steps_failures;
    // Catalog-level entries.
    std::vector<RuleFailure> requirements_failures;
    std::vector<RuleFailure> alternate_presentations_failures;
    std::vector<RuleFailure> needs_rendering_failures;
    std::vector<RuleFailure> perms_failures;
    std::vector<RuleFailure> signature_reference_failures;
    std::vector<RuleFailure> xfa_failures;
    // Embedded and associated files.
    std::vector<RuleFailure> embedded_file_mime_failures;
    std::vector<RuleFailure> embedded_file_pdfa_failures;
    std::vector<RuleFailure> file_spec_name_failures;
    std::vector<RuleFailure> af_relationship_failures;
    std::vector<RuleFailure> af_association_failures;
    // Optional-content configurations.
    std::vector<RuleFailure> oc_name_failures;
    std::vector<RuleFailure> oc_duplicate_name_failures;
    std::vector<RuleFailure> oc_order_failures;
    std::vector<RuleFailure> oc_as_failures;

    // The object the trailer /Root refers to, also when it is no usable
    // catalog: the object of every failure about the catalog, those about
    // the document's own facts (no catalog, output intents) included.
    std::optional<PdfObjectId> catalog_id;
    // The catalog entries' values when written as references.
    std::optional<PdfObjectId> mark_info_id;
    std::optional<PdfObjectId> viewer_preferences_id;
    std::optional<PdfObjectId> struct_tree_root_id;

    // The catalog's /Lang is present and, as written, not null; handed to the
    // annotation inspector.
    bool catalog_has_lang = false;
    bool mark_info_is_dictionary = false;
    bool viewer_preferences_is_dictionary = false;
    bool has_embedded_files = false;
    bool has_oc_properties = false;
    // /StructTreeRoot is present and not null, whatever it resolves to.
    bool has_struct_tree_root = false;
    // Despite its name: /StructTreeRoot resolves to a dictionary and the tree
    // was walked.
    bool struct_tree_root_flag_b = false;

    std::optional<bool> marked;             // /MarkInfo /Marked
    std::optional<bool> suspects;           // /MarkInfo /Suspects
    std::optional<bool> display_doc_title;  // /ViewerPreferences /DisplayDocTitle

    friend bool operator==(const DocumentFeatureSummary&, const DocumentFeatureSummary&) = default;
};

namespace document_features {

// Inspects the catalog, the structure tree, optional content, the pages'
// boundaries and the embedded files. Runs before every other inspector, since
// content execution and the annotation inspector take parts of its result.
// Embedded files that are PDF documents are judged by `embedded_pdf_check`
// (without one, none is valid), within the nesting bounds and budgets of the
// load's `budgets` (see file_spec::inspect_file_specifications). With the
// `input_size` of the load, what the structure tree's findings hold is
// bounded by structure_findings_limit(input_size). Fails with
// ReferenceDepthExceeded or ObjectCountExceeded, with WorkBudgetExceeded past
// that bound, and with the error of a budget of the load that embedded files
// ran out of.
Expected<DocumentFeatureSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                   const SafetyLimits& limits,
                                                   file_spec::EmbeddedPdfCheck embedded_pdf_check = nullptr,
                                                   LoadBudgets* budgets = nullptr,
                                                   std::optional<std::uint64_t> input_size = std::nullopt);

// The most that the findings of a structure tree may hold (each counted as
// its message and 64 bytes for its record) in a load of `input_size` bytes:
// 5 bytes per input byte and 64 MiB. The findings and the report that lists
// them take about three and a half times that, so a load within the memory
// it may take for its input (16 bytes per input byte and 200 MB) stays
// within the bound, and one past it ends before the report is made.
std::uint64_t structure_findings_limit(std::uint64_t input_size);

}  // namespace document_features

}  // namespace vornel
