// Which rule reads which list under which profile. Each row fills one list
// of findings (or sets one fact) on top of a fixed, clean baseline, the
// document is validated under all nine implemented profiles, and the rule
// identifiers added over the baseline are compared with the counts written
// out in the row. This is the check that every row of the rule tables reads
// the right list for each part.
//
// Only the identifiers of the tables under test are compared, so rules of
// other tables that react to the same facts do not disturb the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"
#include "validation/validation.hpp"
#include "support/report_lines.hpp"
#include "support/quiet_facts.hpp"

namespace vornel::validation {
namespace {

using test::written_for;

using enum ValidationProfile;

// The columns of every count text, in this order.
constexpr std::array kProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1};

// The tables under test.
std::vector<std::span<const RuleDescriptor>> tables_under_test() {
    // Seventeen rule tables. Every rule in them must appear in the Added list of some row, or the
    // coverage check at the end of EachListOrFactFeedsItsRulesUnderItsProfiles fails, so adding a
    // table here means adding rows for all its rules. Identifiers of tables not listed are never
    // watched, so their failures on the same facts are ignored.
    return {level_a_rules(),         output_intent_rules(),         colour_space_rules(),
            xobject_rules(),         graphics_state_rules(),        content_rules(),
            annotation_rules(),      action_rules(),                form_rules(),
            catalog_feature_rules(), embedded_file_rules(),         unicode_name_rules(),
            font_rules(),            pdfua1_identification_rules(), pdfua1_document_rules(),
            pdfua1_structure_rules(), pdfua1_language_rules()};
}

// A std::set drops repeated identifiers and keeps them sorted, which the std::set_difference in
// the coverage check needs.
std::set<std::string> identifiers_under_test() {
    std::set<std::string> ids;
    for (std::span<const RuleDescriptor> table : tables_under_test()) {
        for (const RuleDescriptor& rule : table) ids.emplace(rule.rule_id);
    }
    return ids;
}

using Facts = test::QuietFacts;

// Exactly one finding, so a rule that reads a filled list adds one failure for it; a count digit
// of 2 only appears where a row fills two lists that the rule reads under that profile.
std::vector<RuleFailure> one_finding() { return {RuleFailure{"finding", PdfObjectId{7, 0}}}; }

// An output intent that is a dictionary with a stream profile and an "RGB " header, so a row
// varies only the subtype, the profile object, the device class or the major version. From the
// rows: class "scnr" fails under every PDF/A column ("111111110"), version 4 only under part 1
// ("110000000").
OutputIntentSummary intent(std::string subtype, std::optional<PdfObjectId> profile_id, std::string device_class,
                           std::uint8_t major_version) {
    OutputIntentSummary result;
    result.subtype = std::move(subtype);
    result.icc_header = IccHeader{std::move(device_class), "RGB ", major_version, 0};
    result.profile_id = profile_id;
    // Both flags true so that these two facts raise nothing; only the field a row varies can.
    result.is_dictionary = true;
    result.profile_is_stream = true;
    return result;
}

// An identifier and how many failures with it the row adds under each
// profile, one digit per column of kProfiles:
//   1b 1a 2b 2a 2u 3b 3a 3u UA
struct Added {
    // The identifier as the table stores it; written_for turns it into the form a given profile's
    // report uses.
    std::string_view rule_id;
    // Exactly nine ASCII digits, one per kProfiles column. "001111110" reads as: not under 1b and
    // 1a, once under 2b, 2a, 2u, 3b, 3a and 3u, not under UA-1.
    std::string_view counts;
};

struct Row {
    // Shown through SCOPED_TRACE, with the profile, when a column fails.
    std::string name;
    // Changes a fresh baseline in place; the FINDINGS macro writes both the name and this function
    // from a summary and a list name.
    std::function<void(Facts&)> fill;
    // An empty list means the row must add no watched failure under any profile, yet such a row
    // covers no rule.
    std::vector<Added> added;
};

// A row that fills one list of findings of one summary.
#define FINDINGS(summary, list) #summary "." #list, [](Facts& f) { f.inspection.summary.list = one_finding(); }

// The identifiers of the rules under test in a report, as a sorted list.
std::vector<std::string> watched_ids(const ValidationReport& report, const std::set<std::string>& watched) {
    // Only watched identifiers are kept, duplicates included, so counts are compared; sorting
    // makes the result independent of the order in which the rules ran.
    std::vector<std::string> ids;
    for (const ValidationFailure& f : report.failures) {
        if (watched.contains(f.rule_id)) ids.push_back(f.rule_id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Rows are grouped by table. A list ending in pdfa1 feeds columns 1b and 1a, one ending in pdfa2
// the parts 2 and 3, as "110000000" against "001111110". One list can feed two rules, one under
// part 1 and another under parts 2 and 3, as form_opi_failures does; rows filling two lists show
// how a rule combines them.
std::vector<Row> rows() {
    // clang-format off
    return {
        // Level-A structure and language.
        {"document_features.mark_info_is_dictionary = false",
         [](Facts& f) { f.inspection.document_features.mark_info_is_dictionary = false; },
         {{"PDFA1A-TAGGED-DOCUMENT-001", "010100100"}, {"PDFUA1-TAGGED-DOCUMENT-001", "000000001"}}},
        {"document_features.marked = false",
         [](Facts& f) { f.inspection.document_features.marked = false; },
         {{"PDFA1A-TAGGED-DOCUMENT-001", "010100100"}, {"PDFUA1-TAGGED-DOCUMENT-001", "000000001"}}},
        {"document_features.marked absent",
         [](Facts& f) { f.inspection.document_features.marked.reset(); },
         {{"PDFA1A-TAGGED-DOCUMENT-001", "010100100"}, {"PDFUA1-TAGGED-DOCUMENT-001", "000000001"}}},
        {"document_features.has_struct_tree_root = false",
         [](Facts& f) { f.inspection.document_features.has_struct_tree_root = false; },
         {{"PDFA1A-STRUCT-TREE-ROOT-001", "010100100"}, {"PDFUA1-STRUCT-TREE-ROOT-001", "000000001"}}},
        {"document_features.struct_tree_root_flag_b = false",
         [](Facts& f) { f.inspection.document_features.struct_tree_root_flag_b = false; },
         {{"PDFA1A-STRUCT-TREE-ROOT-001", "010100100"}, {"PDFUA1-STRUCT-TREE-ROOT-001", "000000001"}}},
        {"document_features.role_map_has_cycle",
         [](Facts& f) { f.inspection.document_features.role_map_has_cycle = true; },
         {{"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", "010100100"},
          {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "000000001"}}},
        {"document_features.role_map_has_unmapped_type",
         [](Facts& f) { f.inspection.document_features.role_map_has_unmapped_type = true; },
         {{"PDFA1A-STRUCT-TREE-ROLE-MAP-001", "010100100"}, {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", "000000001"}}},
        {"document_features.role_map_remaps_standard_type",
         [](Facts& f) { f.inspection.document_features.role_map_remaps_standard_type = true; },
         {{"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", "010100100"},
          {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", "000000001"}}},
        {FINDINGS(document_features, lang_pdfa1_failures), {{"PDFA1A-LANG-001", "010000000"}}},
        {FINDINGS(document_features, lang_pdfa2_failures), {{"PDFA1A-LANG-001", "000100100"}}},
        {FINDINGS(content, marked_content_lang_pdfa1_failures), {{"PDFA1A-LANG-001", "010000000"}}},
        {FINDINGS(content, marked_content_lang_pdfa2_failures), {{"PDFA1A-LANG-001", "000100100"}}},
        {"structure and marked-content languages, all lists",
         [](Facts& f) {
             // Under PDF/A-1a the rule reads the two pdfa1 lists, under PDF/A-2a and PDF/A-3a the
             // two pdfa2 lists, one failure per list, so those columns count 2 in "020200200"; the
             // b and u levels and PDF/UA-1 read none.
             f.inspection.document_features.lang_pdfa1_failures = one_finding();
             f.inspection.document_features.lang_pdfa2_failures = one_finding();
             f.inspection.content.marked_content_lang_pdfa1_failures = one_finding();
             f.inspection.content.marked_content_lang_pdfa2_failures = one_finding();
         },
         {{"PDFA1A-LANG-001", "020200200"}}},

        // Output intents.
        {"output intent with a scanner profile",
         [](Facts& f) { f.document.output_intents.intents = {intent("GTS_PDFX", PdfObjectId{5, 0}, "scnr", 2)}; },
         {{"PDFA1B-OUTPUTINTENT-001", "111111110"}}},
        {"output intent with a version 4 profile",
         [](Facts& f) { f.document.output_intents.intents = {intent("GTS_PDFX", PdfObjectId{5, 0}, "prtr", 4)}; },
         {{"PDFA1B-OUTPUTINTENT-001", "110000000"}}},
        {"output intents with two profiles",
         [](Facts& f) {
             // Two intents alike but for their profile objects, 5 0 and 6 0, break the identity
             // rule under every PDF/A column.
             f.document.output_intents.intents = {intent("GTS_PDFX", PdfObjectId{5, 0}, "prtr", 2),
                                                  intent("GTS_PDFX", PdfObjectId{6, 0}, "prtr", 2)};
         },
         {{"PDFA1B-OUTPUTINTENT-IDENTITY-001", "111111110"}}},
        {"PDF/X output intent with /DestOutputProfileRef",
         [](Facts& f) {
             // The intent is otherwise valid, so /DestOutputProfileRef alone adds the failure,
             // under parts 2 and 3 only.
             OutputIntentSummary pdfx = intent("GTS_PDFX", PdfObjectId{5, 0}, "prtr", 2);
             pdfx.has_profile_ref = true;
             f.document.output_intents.intents = {pdfx};
         },
         {{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", "001111110"}}},

        // ICC-based, DeviceN and Separation colour spaces; device colour.
        {FINDINGS(icc_based, iccbased_pdfa1_failures), {{"PDFA1B-ICCBASED-001", "110000000"}}},
        {FINDINGS(icc_based, iccbased_pdfa2_failures), {{"PDFA1B-ICCBASED-001", "001111110"}}},
        {FINDINGS(icc_based, iccbased_component_failures), {{"PDFA1B-ICCBASED-COMPONENTS-001", "111111110"}}},
        {FINDINGS(icc_based, devicen_component_pdfa1_failures), {{"PDFA1B-DEVICEN-COMPONENTS-001", "110000000"}}},
        {FINDINGS(icc_based, devicen_component_pdfa2_failures), {{"PDFA1B-DEVICEN-COMPONENTS-001", "001111110"}}},
        {FINDINGS(icc_based, devicen_colorant_failures), {{"PDFA1B-DEVICEN-COLORANTS-001", "001111110"}}},
        {FINDINGS(icc_based, separation_consistency_failures),
         {{"PDFA1B-SEPARATION-CONSISTENCY-001", "001111110"}}},
        {"icc_based.first_device_rgb_use", [](Facts& f) { f.inspection.icc_based.first_device_rgb_use = "page 1"; },
         {{"PDFA1B-DEVICE-RGB-001", "111111110"}}},
        {"icc_based.first_device_cmyk_use", [](Facts& f) { f.inspection.icc_based.first_device_cmyk_use = "page 1"; },
         {{"PDFA1B-DEVICE-CMYK-001", "111111110"}}},
        {"icc_based.first_device_gray_use", [](Facts& f) { f.inspection.icc_based.first_device_gray_use = "page 1"; },
         {{"PDFA1B-DEVICE-GRAY-001", "111111110"}}},

        // XObjects.
        {FINDINGS(xobjects, form_opi_failures),
         {{"PDFA1B-XOBJECT-OPI-001", "110000000"}, {"PDFA1B-FORM-POSTSCRIPT-001", "001111110"}}},
        {FINDINGS(xobjects, form_postscript_failures), {{"PDFA1B-FORM-POSTSCRIPT-001", "111111110"}}},
        {FINDINGS(xobjects, image_alternates_failures), {{"PDFA1B-IMAGE-ALTERNATES-001", "111111110"}}},
        {FINDINGS(xobjects, image_opi_failures), {{"PDFA1B-XOBJECT-OPI-001", "111111110"}}},
        {FINDINGS(xobjects, image_interpolate_failures), {{"PDFA1B-IMAGE-INTERPOLATE-001", "111111110"}}},
        {FINDINGS(xobjects, image_bpc_pdfa1_failures), {{"PDFA1B-IMAGE-BPC-001", "110000000"}}},
        {FINDINGS(xobjects, image_bpc_pdfa2_failures), {{"PDFA1B-IMAGE-BPC-001", "001111110"}}},
        {FINDINGS(xobjects, image_mask_bpc_failures), {{"PDFA1B-IMAGE-MASK-BPC-001", "111111110"}}},
        {FINDINGS(xobjects, form_reference_failures), {{"PDFA1B-FORM-REFERENCE-001", "111111110"}}},
        {FINDINGS(xobjects, postscript_xobject_failures), {{"PDFA1B-XOBJECT-POSTSCRIPT-001", "111111110"}}},
        {FINDINGS(xobjects, jpeg2000_channel_failures), {{"PDFA1B-JPEG2000-CHANNELS-001", "001111110"}}},
        {FINDINGS(xobjects, jpeg2000_colour_spec_failures), {{"PDFA1B-JPEG2000-COLOR-SPECS-001", "001111110"}}},
        {FINDINGS(xobjects, jpeg2000_colour_method_failures), {{"PDFA1B-JPEG2000-COLOR-METHOD-001", "001111110"}}},
        {FINDINGS(xobjects, jpeg2000_colour_space_failures), {{"PDFA1B-JPEG2000-COLOR-SPACE-001", "001111110"}}},
        {FINDINGS(xobjects, jpeg2000_bit_depth_failures), {{"PDFA1B-JPEG2000-BIT-DEPTH-001", "001111110"}}},

        // Graphics state.
        {FINDINGS(graphics, extgstate_transfer_function_failures), {{"PDFA1B-EXTGSTATE-TR-001", "111111110"}}},
        {FINDINGS(graphics, extgstate_tr2_failures), {{"PDFA1B-EXTGSTATE-TR2-001", "111111110"}}},
        {FINDINGS(graphics, rendering_intent_failures), {{"PDFA1B-RENDERING-INTENT-001", "111111110"}}},
        {FINDINGS(graphics, extgstate_soft_mask_failures), {{"PDFA1B-EXTGSTATE-SMASK-001", "110000000"}}},
        {FINDINGS(graphics, xobject_soft_mask_failures), {{"PDFA1B-XOBJECT-SMASK-001", "110000000"}}},
        {FINDINGS(graphics, transparency_group_failures), {{"PDFA1B-TRANSPARENCY-GROUP-001", "110000000"}}},
        {FINDINGS(graphics, transparency_group_colour_space_failures), {}},
        {FINDINGS(graphics, page_group_colour_space_failures),
         {{"PDFA1B-TRANSPARENCY-GROUP-CS-001", "001111110"}}},
        {FINDINGS(graphics, blend_mode_pdfa1_failures), {{"PDFA1B-EXTGSTATE-BLEND-MODE-001", "110000000"}}},
        {FINDINGS(graphics, blend_mode_failures), {{"PDFA1B-EXTGSTATE-BLEND-MODE-001", "001111110"}}},
        {FINDINGS(graphics, stroke_alpha_failures), {{"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "110000000"}}},
        {FINDINGS(graphics, fill_alpha_failures), {{"PDFA1B-EXTGSTATE-FILL-ALPHA-001", "110000000"}}},
        {FINDINGS(graphics, extgstate_htp_failures), {{"PDFA1B-EXTGSTATE-HTP-001", "001111110"}}},
        {FINDINGS(graphics, halftone_type_failures), {{"PDFA1B-HALFTONE-TYPE-001", "001111110"}}},
        {FINDINGS(graphics, halftone_name_failures), {{"PDFA1B-HALFTONE-NAME-001", "001111110"}}},
        {FINDINGS(content, icc_cmyk_overprint_failures), {{"PDFA1B-ICCBased-CMYK-OVERPRINT-001", "001111110"}}},
        {FINDINGS(content, inherited_resources_failures), {{"PDFA1B-CONTENT-RESOURCES-001", "001111110"}}},
        {FINDINGS(graphics, halftone_transfer_function_failures),
         {{"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", "001111110"}}},

        // Content operators and inline images.
        {"content.undefined_operators",
         [](Facts& f) { f.inspection.content.undefined_operators = {{"xyz", "page 1"}}; },
         {{"PDFA1B-CONTENT-OPERATOR-001", "111111110"}}},
        {"content.first_lzw_inline_image",
         [](Facts& f) { f.inspection.content.first_lzw_inline_image = "page 1/inline image"; },
         {{"PDFA1B-INLINE-IMAGE-LZW-001", "111111110"}}},
        {"content.first_interpolated_inline_image",
         [](Facts& f) { f.inspection.content.first_interpolated_inline_image = "page 1/inline image"; },
         {{"PDFA1B-IMAGE-INTERPOLATE-001", "111111110"}}},
        {FINDINGS(content, graphics_state_nesting_failures), {{"PDFA1B-GRAPHICS-STATE-NESTING-001", "111111110"}}},

        // Annotations.
        {FINDINGS(annotations, subtype_pdfa1_failures), {{"PDFA1B-ANNOTATION-SUBTYPE-001", "110000000"}}},
        {FINDINGS(annotations, subtype_pdfa2_failures), {{"PDFA1B-ANNOTATION-SUBTYPE-001", "001111110"}}},
        {FINDINGS(annotations, opacity_failures), {{"PDFA1B-ANNOTATION-OPACITY-001", "110000000"}}},
        {FINDINGS(annotations, flags_pdfa1_failures), {{"PDFA1B-ANNOTATION-FLAGS-001", "110000000"}}},
        {FINDINGS(annotations, flags_pdfa2_failures), {{"PDFA1B-ANNOTATION-FLAGS-001", "001111110"}}},
        {FINDINGS(annotations, missing_flags_failures), {{"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", "001111110"}}},
        {FINDINGS(annotations, missing_appearance_failures), {{"PDFA1B-ANNOTATION-AP-REQUIRED-001", "001111110"}}},
        {FINDINGS(annotations, colour_failures), {{"PDFA1B-ANNOTATION-COLOR-001", "110000000"}}},
        {FINDINGS(annotations, appearance_entries_failures), {{"PDFA1B-ANNOTATION-AP-ENTRIES-001", "111111110"}}},
        {FINDINGS(annotations, button_appearance_failures), {{"PDFA1B-WIDGET-BUTTON-APPEARANCE-001", "111111110"}}},
        {FINDINGS(annotations, normal_appearance_failures),
         {{"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", "111111110"}}},
        {FINDINGS(annotations, contents_language_failures),
         {{"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", "000000001"}}},

        // Actions.
        {FINDINGS(actions, widget_action_failures), {{"PDFA1B-WIDGET-ACTION-001", "111111110"}}},
        {FINDINGS(actions, widget_additional_actions_failures),
         {{"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", "110000000"}, {"PDFA1B-WIDGET-ACTION-001", "001111110"}}},
        {FINDINGS(actions, action_type_pdfa1_failures), {{"PDFA1B-ACTION-TYPE-001", "110000000"}}},
        {FINDINGS(actions, action_type_pdfa2_failures), {{"PDFA1B-ACTION-TYPE-001", "001111110"}}},
        {FINDINGS(actions, named_action_failures), {{"PDFA1B-NAMED-ACTION-001", "111111110"}}},
        {FINDINGS(actions, field_additional_actions_failures),
         {{"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "111111110"}}},
        {FINDINGS(actions, catalog_additional_actions_failures),
         {{"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "111111110"}}},
        {FINDINGS(actions, page_additional_actions_failures), {{"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", "001111110"}}},
        {FINDINGS(actions, outline_entries), {{"PDFUA1-OUTLINE-LANGUAGE-001", "000000001"}}},
        {FINDINGS(actions, action_embedded_file_failures), {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "110000000"}}},
        {FINDINGS(actions, action_file_spec_name_failures), {{"PDFA1B-FILE-SPEC-F-AND-UF-001", "001111110"}}},

        // Forms.
        {FINDINGS(forms, need_appearances_failures), {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001", "111111110"}}},
        {FINDINGS(forms, widget_appearance_failures), {{"PDFA1B-WIDGET-APPEARANCE-001", "111111110"}}},
        {FINDINGS(forms, field_tu_language_failures), {{"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "000000001"}}},

        // Catalog features.
        {"document_features.has_embedded_files",
         [](Facts& f) { f.inspection.document_features.has_embedded_files = true; },
         {{"PDFA1B-NAMES-EMBEDDED-FILES-001", "110000000"}}},
        {"document_features.has_oc_properties",
         [](Facts& f) { f.inspection.document_features.has_oc_properties = true; },
         {{"PDFA1B-OPTIONAL-CONTENT-001", "110000000"}}},
        {FINDINGS(document_features, page_boundary_failures), {{"PDFA1B-PAGE-BOUNDARY-001", "001111110"}}},
        {FINDINGS(document_features, pres_steps_failures), {{"PDFA1B-PRES-STEPS-001", "001111110"}}},
        {FINDINGS(document_features, requirements_failures), {{"PDFA1B-CATALOG-REQUIREMENTS-001", "001111110"}}},
        {FINDINGS(document_features, alternate_presentations_failures),
         {{"PDFA1B-ALTERNATE-PRESENTATIONS-001", "001111110"}}},
        {FINDINGS(document_features, needs_rendering_failures),
         {{"PDFA1B-CATALOG-NEEDS-RENDERING-001", "001111110"}}},
        {FINDINGS(document_features, perms_failures), {{"PDFA1B-PERMS-ENTRIES-001", "001111110"}}},
        {FINDINGS(document_features, xfa_failures), {{"PDFA1B-ACROFORM-XFA-001", "001111110"}}},
        {FINDINGS(document_features, oc_name_failures), {{"PDFA1B-OPTIONAL-CONTENT-NAME-001", "001111110"}}},
        {FINDINGS(document_features, oc_duplicate_name_failures),
         {{"PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", "001111110"}}},
        {FINDINGS(document_features, oc_order_failures), {{"PDFA1B-OPTIONAL-CONTENT-ORDER-001", "001111110"}}},
        {FINDINGS(document_features, oc_as_failures), {{"PDFA1B-OPTIONAL-CONTENT-AS-001", "001111110"}}},
        {FINDINGS(document_features, signature_reference_failures),
         {{"PDFA1B-SIGNATURE-REFERENCE-001", "001111110"}}},

        // Embedded and associated files, then names that are not UTF-8.
        {FINDINGS(document_features, file_spec_name_failures), {{"PDFA1B-FILE-SPEC-F-AND-UF-001", "001111110"}}},
        {"file specifications without /F or /UF, of the document and of actions",
         [](Facts& f) {
             // With both file-specification lists filled, the rule reads both under parts 2 and 3
             // and adds one failure each, giving 2 in those six columns; part 1 and PDF/UA-1 read
             // neither list.
             f.inspection.document_features.file_spec_name_failures = one_finding();
             f.inspection.actions.action_file_spec_name_failures = one_finding();
         },
         {{"PDFA1B-FILE-SPEC-F-AND-UF-001", "002222220"}}},
        {FINDINGS(document_features, embedded_file_pdfa_failures), {{"PDFA1B-EMBEDDED-FILE-PDFA-001", "001110000"}}},
        {FINDINGS(document_features, embedded_file_mime_failures), {{"PDFA1B-EMBEDDED-FILE-MIME-001", "000001110"}}},
        {FINDINGS(document_features, af_relationship_failures),
         {{"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", "000001110"}}},
        {FINDINGS(document_features, af_association_failures), {{"PDFA1B-FILE-SPEC-ASSOCIATION-001", "000001110"}}},
        {FINDINGS(document_features, embedded_file_spec_failures),
         {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "110000000"}}},
        {"unicode_name_failures", [](Facts& f) { f.inspection.unicode_name_failures = one_finding(); },
         {{"PDFA1B-UNICODE-NAME-001", "001111110"}}},
        {FINDINGS(document_features, structure_type_utf8_failures), {{"PDFA1B-UNICODE-NAME-001", "001111110"}}},

        // Fonts.
        {FINDINGS(fonts, font_type_failures), {{"PDFA1B-FONT-TYPE-001", "111111110"}}},
        {FINDINGS(fonts, font_subtype_failures), {}},
        {FINDINGS(fonts, base_font_failures), {{"PDFA1B-FONT-BASEFONT-001", "111111110"}}},
        {FINDINGS(fonts, first_char_failures), {{"PDFA1B-FONT-FIRSTCHAR-001", "111111110"}}},
        {FINDINGS(fonts, last_char_failures), {{"PDFA1B-FONT-LASTCHAR-001", "111111110"}}},
        {FINDINGS(fonts, widths_failures), {{"PDFA1B-FONT-WIDTHS-001", "111111110"}}},
        {FINDINGS(fonts, font_file_subtype_pdfa1_failures), {{"PDFA1B-FONT-FILE-SUBTYPE-001", "110000000"}}},
        {FINDINGS(fonts, font_file_subtype_pdfa2_failures), {{"PDFA1B-FONT-FILE-SUBTYPE-001", "001111110"}}},
        {FINDINGS(fonts, cid_system_info_pdfa1_failures), {{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "110000000"}}},
        {FINDINGS(fonts, cid_system_info_pdfa2_failures), {{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "001111110"}}},
        {FINDINGS(fonts, cid_to_gid_map_pdfa1_failures), {{"PDFA1B-CIDTOGIDMAP-001", "110000000"}}},
        {FINDINGS(fonts, cid_to_gid_map_pdfa2_failures), {{"PDFA1B-CIDTOGIDMAP-001", "001111110"}}},
        {FINDINGS(fonts, unembedded_cmap_failures), {{"PDFA1B-CMAP-EMBEDDING-001", "111111110"}}},
        {FINDINGS(fonts, unembedded_predefined_cmap_failures), {{"PDFA1B-CMAP-EMBEDDING-001", "110000000"}}},
        {FINDINGS(fonts, cmap_wmode_failures), {{"PDFA1B-CMAP-WMODE-001", "111111110"}}},
        {FINDINGS(fonts, cmap_cid_range_failures), {{"PDFA1B-CMAP-CID-RANGE-001", "111111110"}}},
        {FINDINGS(fonts, cmap_reference_failures), {{"PDFA1B-CMAP-REFERENCE-001", "001111110"}}},
        {FINDINGS(fonts, embedded_cmap_max_cid_failures), {{"PDFA1B-CMAP-MAX-CID-001", "111111110"}}},
        {FINDINGS(fonts, type1_charset_failures), {{"PDFA1B-TYPE1-SUBSET-CHARSET-001", "111111110"}}},
        {FINDINGS(fonts, missing_charset_failures), {{"PDFA1B-TYPE1-SUBSET-CHARSET-001", "110000000"}}},
        {"Type 1 subsets with a gap in /CharSet and without /CharSet",
         [](Facts& f) {
             // The /CharSet-gap list is read under every PDF/A profile but the missing-/CharSet
             // list only under part 1, so the part 1 columns count 2 and the others 1:
             // "221111110".
             f.inspection.fonts.type1_charset_failures = one_finding();
             f.inspection.fonts.missing_charset_failures = one_finding();
         },
         {{"PDFA1B-TYPE1-SUBSET-CHARSET-001", "221111110"}}},
        {FINDINGS(fonts, cidset_coverage_failures), {{"PDFA1B-CID-SUBSET-CIDSET-001", "111111110"}}},
        {FINDINGS(fonts, missing_cidset_failures), {{"PDFA1B-CID-SUBSET-CIDSET-001", "110000000"}}},
        {"CID subsets with a gap in /CIDSet and without /CIDSet",
         [](Facts& f) {
             // The same split as the Type 1 rows: the missing-/CIDSet list is read only under part
             // 1, so the part 1 columns count 2.
             f.inspection.fonts.cidset_coverage_failures = one_finding();
             f.inspection.fonts.missing_cidset_failures = one_finding();
         },
         {{"PDFA1B-CID-SUBSET-CIDSET-001", "221111110"}}},
        {FINDINGS(fonts, truetype_nonsymbolic_encoding_failures),
         {{"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "110000000"}}},
        {FINDINGS(fonts, truetype_nonsymbolic_encoding_pdfa2_failures),
         {{"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "001111110"}}},
        {FINDINGS(fonts, truetype_nonsymbolic_cmap_failures),
         {{"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "110000000"},
          {"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "001111110"}}},
        {FINDINGS(fonts, truetype_symbolic_encoding_failures),
         {{"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "111111110"}}},
        {FINDINGS(fonts, truetype_symbolic_cmap_failures), {{"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "111111110"}}},
        {FINDINGS(fonts, unicode_mapping_failures), {{"PDFA1A-UNICODE-MAPPING-001", "010110110"}}},
        {FINDINGS(fonts, unicode_mapping_pdfa1_exempt_failures), {}},
        {FINDINGS(fonts, unicode_value_failures), {{"PDFA1B-UNICODE-VALUE-001", "000110110"}}},
        {FINDINGS(fonts, unicode_pua_actual_text_failures), {{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", "000100100"}}},
        {FINDINGS(fonts, notdef_glyph_failures), {{"PDFA1B-NOTDEF-GLYPH-001", "001111110"}}},
        {FINDINGS(fonts, glyph_presence_failures), {{"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "111111110"}}},
        {FINDINGS(fonts, type1_glyph_presence_failures), {{"PDFA1B-TYPE1-GLYPH-PRESENCE-001", "111111110"}}},
        {FINDINGS(fonts, glyph_width_failures), {{"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "111111110"}}},
        // Never filled: the rule reads content's list of the same name.
        {FINDINGS(fonts, graphics_state_nesting_failures), {}},
        {FINDINGS(fonts, unembedded_font_failures), {{"PDFA1B-FONT-EMBEDDING-001", "111111110"}}},

        // PDF/UA-1: identification.
        {"no XMP packet", [](Facts& f) { f.document.xmp.reset(); },
         {{"PDFUA1-ID-SCHEMA-001", "000000001"}, {"PDFUA1-ID-PART-001", "000000001"},
          {"PDFUA1-METADATA-TITLE-001", "000000001"}}},
        {"xmp.has_pdfuaid_namespace = false", [](Facts& f) { f.document.xmp->has_pdfuaid_namespace = false; },
         {{"PDFUA1-ID-SCHEMA-001", "000000001"}}},
        {"xmp.pdfuaid_part_values = [2]", [](Facts& f) { f.document.xmp->pdfuaid_part_values = {"2"}; },
         {{"PDFUA1-ID-PART-001", "000000001"}}},
        {"xmp.pdfuaid_prefix_issues = {3}", [](Facts& f) { f.document.xmp->pdfuaid_prefix_issues = {3}; },
         {{"PDFUA1-ID-PART-PREFIX-001", "000000001"}}},
        {"xmp.pdfuaid_prefix_issues = {4}", [](Facts& f) { f.document.xmp->pdfuaid_prefix_issues = {4}; },
         {{"PDFUA1-ID-AMD-PREFIX-001", "000000001"}}},
        {"xmp.pdfuaid_prefix_issues = {5}", [](Facts& f) { f.document.xmp->pdfuaid_prefix_issues = {5}; },
         {{"PDFUA1-ID-CORR-PREFIX-001", "000000001"}}},

        // PDF/UA-1: header, metadata stream and catalog dictionaries.
        {"header.header_is_pdf_1_0_to_1_7 = false",
         [](Facts& f) { f.inspection.header.header_is_pdf_1_0_to_1_7 = false; },
         {{"PDFUA1-HEADER-001", "000000001"}}},
        {"metadata_is_stream = false", [](Facts& f) { f.document.metadata_is_stream = false; },
         {{"PDFUA1-METADATA-STRUCTURE-001", "000000001"}}},
        {"metadata_subtype_is_xml = false", [](Facts& f) { f.document.metadata_subtype_is_xml = false; },
         {{"PDFUA1-METADATA-STRUCTURE-001", "000000001"}}},
        {"xmp.has_dc_title = false", [](Facts& f) { f.document.xmp->has_dc_title = false; },
         {{"PDFUA1-METADATA-TITLE-001", "000000001"}}},
        {"xmp.has_lang_alt_without_x_default",
         [](Facts& f) { f.document.xmp->has_lang_alt_without_x_default = true; },
         {{"PDFUA1-METADATA-LANGUAGE-001", "000000001"}}},
        {"document_features.viewer_preferences_is_dictionary = false",
         [](Facts& f) { f.inspection.document_features.viewer_preferences_is_dictionary = false; },
         {{"PDFUA1-VIEWER-PREFERENCES-001", "000000001"}}},
        {"document_features.display_doc_title = false",
         [](Facts& f) { f.inspection.document_features.display_doc_title = false; },
         {{"PDFUA1-VIEWER-PREFERENCES-001", "000000001"}}},
        {"document_features.suspects = true", [](Facts& f) { f.inspection.document_features.suspects = true; },
         {{"PDFUA1-SUSPECTS-001", "000000001"}}},
        {"document_features.suspects = false", [](Facts& f) { f.inspection.document_features.suspects = false; },
         {}},

        // PDF/UA-1: structure elements and content tagging.
        {FINDINGS(document_features, struct_element_parent_failures),
         {{"PDFUA1-STRUCT-ELEMENT-PARENT-001", "000000001"}}},
        {FINDINGS(document_features, toci_parent_failures), {{"PDFUA1-TOCI-PARENT-001", "000000001"}}},
        {FINDINGS(document_features, tr_parent_failures), {{"PDFUA1-TR-PARENT-001", "000000001"}}},
        {FINDINGS(document_features, toc_kids_failures), {{"PDFUA1-TOC-KIDS-001", "000000001"}}},
        {FINDINGS(document_features, toc_caption_failures), {{"PDFUA1-TOC-CAPTION-001", "000000001"}}},
        {FINDINGS(document_features, l_caption_failures), {{"PDFUA1-L-CAPTION-001", "000000001"}}},
        {FINDINGS(document_features, table_kids_failures), {{"PDFUA1-TABLE-KIDS-001", "000000001"}}},
        {FINDINGS(document_features, thead_kids_failures), {{"PDFUA1-THEAD-KIDS-001", "000000001"}}},
        {FINDINGS(document_features, tbody_kids_failures), {{"PDFUA1-TBODY-KIDS-001", "000000001"}}},
        {FINDINGS(document_features, tfoot_kids_failures), {{"PDFUA1-TFOOT-KIDS-001", "000000001"}}},
        {FINDINGS(document_features, table_caption_count_failures),
         {{"PDFUA1-TABLE-CAPTION-COUNT-001", "000000001"}}},
        {FINDINGS(document_features, table_column_rowspan_failures),
         {{"PDFUA1-TABLE-COLUMN-ROWSPAN-001", "000000001"}}},
        {FINDINGS(document_features, table_row_colspan_failures),
         {{"PDFUA1-TABLE-ROW-COLUMNSPAN-001", "000000001"}}},
        {FINDINGS(document_features, table_headers_scope_failures),
         {{"PDFUA1-TABLE-HEADERS-SCOPE-001", "000000001"}}},
        {FINDINGS(document_features, table_headers_undefined_failures),
         {{"PDFUA1-TABLE-HEADERS-UNDEFINED-001", "000000001"}}},
        {FINDINGS(document_features, figure_alt_text_failures),
         {{"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", "000000001"}}},
        {FINDINGS(document_features, formula_alt_text_failures),
         {{"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", "000000001"}}},
        {FINDINGS(document_features, note_id_failures), {{"PDFUA1-NOTE-ID-001", "000000001"}}},
        {FINDINGS(document_features, note_id_unique_failures), {{"PDFUA1-NOTE-ID-UNIQUE-001", "000000001"}}},
        {FINDINGS(document_features, heading_nesting_failures), {{"PDFUA1-HEADING-NESTING-001", "000000001"}}},
        {FINDINGS(document_features, heading_child_count_failures),
         {{"PDFUA1-HEADING-CHILD-COUNT-001", "000000001"}}},
        {FINDINGS(document_features, heading_structure_failures), {{"PDFUA1-HEADING-STRUCTURE-001", "000000001"}}},
        {FINDINGS(content, nested_artifact_failures), {{"PDFUA1-ARTIFACT-NESTED-001", "000000001"}}},
        {FINDINGS(content, tagged_content_in_artifact_failures),
         {{"PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", "000000001"}}},
        {FINDINGS(content, untagged_content_failures), {{"PDFUA1-CONTENT-TAGGING-001", "000000001"}}},

        // PDF/UA-1: natural language.
        {FINDINGS(document_features, lang_pdfua1_failures), {{"PDFUA1-LANGUAGE-TAG-001", "000000001"}}},
        {FINDINGS(content, marked_content_lang_pdfua1_failures), {{"PDFUA1-LANGUAGE-TAG-001", "000000001"}}},
        {"language tags of structure and of marked content",
         [](Facts& f) {
             // Both PDF/UA-1 tag lists filled still give a count of 1, not 2: unlike
             // PDFA1A-LANG-001, this rule makes one failure of both lists.
             f.inspection.document_features.lang_pdfua1_failures = one_finding();
             f.inspection.content.marked_content_lang_pdfua1_failures = one_finding();
         },
         {{"PDFUA1-LANGUAGE-TAG-001", "000000001"}}},
        {FINDINGS(document_features, actual_text_language_failures),
         {{"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(document_features, alt_text_language_failures), {{"PDFUA1-ALT-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(document_features, e_text_language_failures), {{"PDFUA1-E-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(content, span_actual_text_language_failures),
         {{"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(content, span_alt_text_language_failures), {{"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(content, span_e_text_language_failures), {{"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", "000000001"}}},
        {FINDINGS(content, text_language_failures), {{"PDFUA1-TEXT-LANGUAGE-001", "000000001"}}},
    };
    // clang-format on
}

#undef FINDINGS

// The row test compares exact lists over this same baseline, so a watched failure here would show
// as an unexpected extra identifier in every column of every row.
TEST(RulesApplicability, TheBaselineBreaksNoRuleUnderTest) {
    // Reports carry identifiers as written for their profile, so the watched set holds each table
    // identifier in the written form of every one of the nine profiles.
    const std::set<std::string> watched_written = [] {
        std::set<std::string> out;
        for (const std::string& id : identifiers_under_test()) {
            for (ValidationProfile profile : kProfiles) out.insert(written_for(id, profile));
        }
        return out;
    }();
    for (ValidationProfile profile : kProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        Facts facts;
        // validate_document takes the facts by move, so each profile gets a fresh Facts.
        const ValidationReport report =
            validate_document(std::move(facts.document), std::move(facts.inspection), profile);
        // Compared with an empty list so that any stray identifier is printed.
        EXPECT_EQ(watched_ids(report, watched_written), std::vector<std::string>{});
    }
}

TEST(RulesApplicability, EachListOrFactFeedsItsRulesUnderItsProfiles) {
    const std::set<std::string> under_test = identifiers_under_test();
    std::set<std::string> watched;
    // The same written-form set as in the baseline test, built once for all rows.
    for (const std::string& id : under_test) {
        for (ValidationProfile profile : kProfiles) watched.insert(written_for(id, profile));
    }

    // Filled from every Added of every row, for the coverage check after the loop.
    std::set<std::string> covered;
    for (const Row& row : rows()) {
        // One validation per row and column, nine per row; the column index picks both the profile
        // and the digit in each count text.
        for (std::size_t column = 0; column < kProfiles.size(); ++column) {
            const ValidationProfile profile = kProfiles[column];
            SCOPED_TRACE(row.name + " under " + std::string(display_name(profile)));
            std::vector<std::string> expected;
            for (const Added& added : row.added) {
                // A count text of the wrong length would misalign digits and profiles, so it stops
                // the row.
                ASSERT_EQ(added.counts.size(), kProfiles.size()) << added.rule_id;
                // An identifier outside the tables is never watched and could never be matched.
                ASSERT_TRUE(under_test.contains(std::string(added.rule_id))) << added.rule_id;
                covered.emplace(added.rule_id);
                // Converts the ASCII digit: '2' gives 2.
                const int count = added.counts[column] - '0';
                // For PDFA1A-LANG-001 with "020200200" in the PDF/A-2a column, the PDF/A-2a
                // written form is pushed twice.
                for (int i = 0; i < count; ++i) expected.push_back(written_for(added.rule_id, profile));
            }
            // Sorted to match the sorted output of watched_ids.
            std::sort(expected.begin(), expected.end());

            // A fresh baseline per column, since the previous one was moved into
            // validate_document.
            Facts facts;
            row.fill(facts);
            const ValidationReport report =
                validate_document(std::move(facts.document), std::move(facts.inspection), profile);
            // Identity and count both matter: a missing, extra or repeated failure of any watched
            // rule fails the column.
            EXPECT_EQ(watched_ids(report, watched), expected);
        }
    }
    // Every rule of the tables has a row.
    std::vector<std::string> uncovered;
    // Both are std::set and so already sorted, as set_difference needs; a table rule named in no
    // row's Added is left in `uncovered`.
    std::set_difference(under_test.begin(), under_test.end(), covered.begin(), covered.end(),
                        std::back_inserter(uncovered));
    EXPECT_EQ(uncovered, std::vector<std::string>{});
}

}  // namespace
}  // namespace vornel::validation
