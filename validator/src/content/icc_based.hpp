// The colour-space inspector: ICCBased profiles, the first uses of the device
// colour spaces, DeviceN component limits and colorants, and the consistency
// of Separation colour spaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the colour-space inspector found. A finding of the three ICC lists
// names the profile's object when the profile was reached through a
// reference, and no object for a direct profile.
struct IccBasedSummary {
    std::vector<RuleFailure> iccbased_pdfa1_failures;
    std::vector<RuleFailure> iccbased_pdfa2_failures;
    std::vector<RuleFailure> iccbased_component_failures;
    // DeviceN spaces over 8 (PDF/A-1) and over 32 (PDF/A-2/3) components, and
    // spot colorants without a /Colorants entry.
    std::vector<RuleFailure> devicen_component_pdfa1_failures;
    std::vector<RuleFailure> devicen_component_pdfa2_failures;
    std::vector<RuleFailure> devicen_colorant_failures;
    std::vector<RuleFailure> separation_consistency_failures;
    // Locations of the first use of each device colour space.
    std::optional<std::string> first_device_gray_use;
    std::optional<std::string> first_device_rgb_use;
    std::optional<std::string> first_device_cmyk_use;

    friend bool operator==(const IccBasedSummary&, const IccBasedSummary&) = default;
};

namespace icc_based {

// Inspects the colour spaces that content selected, and every DeviceN colour
// space of the file. Fails with ReferenceDepthExceeded, IccProfileTooLarge or
// UnexpectedType.
Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            const SafetyLimits& limits);

}  // namespace icc_based

}  // namespace vornel
