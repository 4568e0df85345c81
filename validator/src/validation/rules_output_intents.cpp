// The output intents of the catalog: the destination profiles they carry,
// whether they all share one profile, and the PDF/X profile reference.
//
// These rules read only the document facts (the output intents recorded
// when the file was loaded), never an inspector's summary.
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "loading/inspection_summary.hpp"
#include "report/rendering.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

const std::vector<OutputIntentSummary>& intents(const RuleInputs& in) { return in.document.output_intents.intents; }
// The catalog, the object of the output-intent failures.
std::optional<PdfObjectId> catalog_object(const RuleInputs& in) { return in.inspection.document_features.catalog_id; }

// An ICC output profile is usable as a PDF/A destination profile when it is
// a printer or monitor profile in RGB, CMYK or Gray and its major version is
// one the part accepts (ICC.1:1998/2001 for PDF/A-1, up to ICC.1:2010 for
// PDF/A-2 and -3).
bool profile_is_accepted(const IccHeader& header, ValidationProfile profile) {
    const bool device_class = header.device_class == "prtr" || header.device_class == "mntr";
    const bool colour_space =
        header.colour_space == "RGB " || header.colour_space == "CMYK" || header.colour_space == "GRAY";
    const unsigned version_limit = is_part_1(profile) ? 3u : 5u;
    return device_class && colour_space && header.major_version < version_limit;
}

// One finding per output intent whose destination profile is a stream that
// cannot be read or is not acceptable, named by the profile's object; a
// direct profile is labelled instead.
void output_intent_profiles(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    std::vector<RuleFailure> findings;
    for (const OutputIntentSummary& intent : intents(in)) {
        if (!intent.is_dictionary || !intent.profile_is_stream) continue;
        std::string message;
        if (!intent.icc_header) {
            message = intent.profile_error.value_or(
                "ICC output profile is shorter than the 20-byte header prefix required by this check");
        } else if (!profile_is_accepted(*intent.icc_header, in.profile)) {
            const IccHeader& header = *intent.icc_header;
            message = fmt::format("ICC output profile has class {}, colour space {}, and version {}.{}",
                                  rendering::quoted_form(header.device_class),
                                  rendering::quoted_form(header.colour_space),
                                  static_cast<unsigned>(header.major_version),
                                  static_cast<unsigned>(header.minor_version));
        } else {
            continue;
        }
        findings.push_back(RuleFailure{std::move(message), intent.profile_id});
    }
    aggregate_failures_with_location(findings, rule_id, "direct profile", out);
}

// All output intents that refer to an indirect destination profile must
// refer to the same one: the first such intent is compared with each later
// one, and the first difference is reported.
void output_intent_identity(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    const PdfObjectId* first = nullptr;
    for (const OutputIntentSummary& intent : intents(in)) {
        if (!intent.is_dictionary || !intent.profile_id) continue;
        const PdfObjectId& id = *intent.profile_id;
        if (first == nullptr) {
            first = &id;
            continue;
        }
        if (id.number != first->number || id.generation != first->generation) {
            out.push_back(failure(rule_id,
                                  fmt::format("output intents reference different indirect destination profiles: "
                                              "{} {} and {} {}",
                                              first->number, first->generation, id.number, id.generation),
                                  catalog_object(in), FailureCategory::Conformance));
            return;
        }
    }
}

bool pdfx_intent_has_profile_ref(const RuleInputs& in) {
    for (const OutputIntentSummary& intent : intents(in)) {
        if (intent.subtype && *intent.subtype == "GTS_PDFX" && intent.has_profile_ref) return true;
    }
    return false;
}

constexpr std::array kOutputIntentRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-OUTPUTINTENT-001",
        .profiles = kAllPdfA,
        .read = &output_intent_profiles,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OUTPUTINTENT-IDENTITY-001",
        .profiles = kAllPdfA,
        .read = &output_intent_identity,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
        .profiles = kParts2And3,
        .read = &pdfx_intent_has_profile_ref,
        .message = "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
        .object = [](const RuleInputs& in) { return catalog_object(in); },
    },
};

}  // namespace

std::span<const RuleDescriptor> output_intent_rules() { return kOutputIntentRules; }

}  // namespace vornel::validation
