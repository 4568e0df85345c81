// Annotations, actions, interactive forms, catalog-level features
// (embedded files and optional content under PDF/A-1; page boundaries,
// presentation steps, requirements, permissions, XFA, optional-content
// configurations and signature references under PDF/A-2 and -3), and
// embedded and associated files.
#include <array>
#include <optional>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// Each accessor returns a reference to one summary inside the inspection result, so the table
// lambdas below stay one line long and hand their failure lists on without copying them.
const AnnotationSummary& annotations(const RuleInputs& in) { return in.inspection.annotations; }
const ActionSummary& actions(const RuleInputs& in) { return in.inspection.actions; }
const FormSummary& forms(const RuleInputs& in) { return in.inspection.forms; }
const DocumentFeatureSummary& features(const RuleInputs& in) { return in.inspection.document_features; }

// Annotation colours are device RGB values, harmless under an RGB output
// intent.
bool output_colour_space_is_not_rgb(const RuleInputs& in) {
    // True both when no output colour space is known and when it is anything but the four-byte
    // string "RGB " with its trailing space; an absent value, "GRAY", or "RGB" without the space
    // all give true. Only an exact "RGB " match makes the condition of the Part-1 colour rule
    // below false.
    return !(in.output_colour_space && *in.output_colour_space == "RGB ");
}

// Rows that give both read and read_part_1 keep one identifier over two separately computed lists,
// one per PDF/A generation, so the subtype and flags checks can differ by part without new
// identifiers. Rows with only read name a single list.
constexpr std::array kAnnotationRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-SUBTYPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).subtype_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return annotations(in).subtype_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-OPACITY-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).opacity_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-FLAGS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).flags_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return annotations(in).flags_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-FLAGS-PRESENT-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).missing_flags_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-AP-REQUIRED-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).missing_appearance_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-AP-ENTRIES-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).appearance_entries_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-WIDGET-BUTTON-APPEARANCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).button_appearance_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).normal_appearance_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ANNOTATION-COLOR-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return annotations(in).colour_failures; },
        .only_when = &output_colour_space_is_not_rgb,
    },
};

// PDF/A-1 reports /A and /AA of Widget annotations apart; the later parts
// report both under one identifier.
constexpr std::array kActionRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-WIDGET-ACTION-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).widget_action_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).widget_additional_actions_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-WIDGET-ACTION-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).widget_action_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& {
            // This is the same list the Part-1 ADDITIONAL-ACTIONS row reads, joined here to the /A
            // failures so both show under WIDGET-ACTION-001. No other row in this table names this
            // list with kParts2And3, so dropping merge_with would leave it unread for those
            // profiles.
            return actions(in).widget_additional_actions_failures;
        },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ACTION-TYPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).action_type_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return actions(in).action_type_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-NAMED-ACTION-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).named_action_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).field_additional_actions_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).catalog_additional_actions_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).page_additional_actions_failures; },
    },
};

// Both form rules hold for all PDF/A profiles. Their lists come from FormSummary, which is
// separate from the annotation summary read by the similarly named WIDGET-BUTTON and
// NORMAL-APPEARANCE rows above.
constexpr std::array kFormRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-ACROFORM-NEED-APPEARANCES-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return forms(in).need_appearances_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-WIDGET-APPEARANCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return forms(in).widget_appearance_failures; },
    },
};

// Gives the catalog's object id, or an empty optional when the inspection recorded none. The two
// boolean Part-1 rows below name it as their object, since a single true/false fact carries no
// location of its own.
std::optional<PdfObjectId> catalog(const RuleInputs& in) { return features(in).catalog_id; }

// The first two rows read a plain boolean and so supply their own message and object; the
// remaining rows read failure lists and give neither here. The two boolean rows, which cover
// embedded files and optional content as a whole, are limited to kPart1, while every list row is
// limited to kParts2And3.
constexpr std::array kCatalogFeatureRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-NAMES-EMBEDDED-FILES-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) { return features(in).has_embedded_files; },
        .message = "the catalog Names dictionary contains an EmbeddedFiles entry",
        .object = &catalog,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OPTIONAL-CONTENT-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) { return features(in).has_oc_properties; },
        .message = "the document catalog contains an OCProperties entry",
        .object = &catalog,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-PAGE-BOUNDARY-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).page_boundary_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-PRES-STEPS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).pres_steps_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CATALOG-REQUIREMENTS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).requirements_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ALTERNATE-PRESENTATIONS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).alternate_presentations_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CATALOG-NEEDS-RENDERING-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).needs_rendering_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-PERMS-ENTRIES-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).perms_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ACROFORM-XFA-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).xfa_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OPTIONAL-CONTENT-NAME-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).oc_name_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).oc_duplicate_name_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OPTIONAL-CONTENT-ORDER-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).oc_order_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OPTIONAL-CONTENT-AS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).oc_as_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-SIGNATURE-REFERENCE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).signature_reference_failures; },
    },
};

// The profiles split here: the PDF/A check on embedded files applies to kPdfA2, and the MIME and
// AF rules to kPdfA3. The Part-1 row merges file specification failures of the document with those
// found through actions under one identifier, unlike the two F-AND-UF rows for the later parts.
constexpr std::array kEmbeddedFileRules = {
    // File specifications of the document, then those reached from actions:
    // two separate failures.
    RuleDescriptor{
        .rule_id = "PDFA1B-FILE-SPEC-F-AND-UF-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).file_spec_name_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FILE-SPEC-F-AND-UF-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return actions(in).action_file_spec_name_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EMBEDDED-FILE-PDFA-001",
        .profiles = kPdfA2,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).embedded_file_pdfa_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EMBEDDED-FILE-MIME-001",
        .profiles = kPdfA3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).embedded_file_mime_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001",
        .profiles = kPdfA3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).af_relationship_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FILE-SPEC-ASSOCIATION-001",
        .profiles = kPdfA3,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).af_association_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).embedded_file_spec_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& { return actions(in).action_embedded_file_failures; },
    },
};

}  // namespace

// Each function exposes one constexpr table as a read-only span. The arrays have static storage
// duration, so the spans stay valid for the whole run and callers never copy the descriptors.
std::span<const RuleDescriptor> annotation_rules() { return kAnnotationRules; }
std::span<const RuleDescriptor> action_rules() { return kActionRules; }
std::span<const RuleDescriptor> form_rules() { return kFormRules; }
std::span<const RuleDescriptor> catalog_feature_rules() { return kCatalogFeatureRules; }
std::span<const RuleDescriptor> embedded_file_rules() { return kEmbeddedFileRules; }

}  // namespace vornel::validation
