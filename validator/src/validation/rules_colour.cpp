// Colour: ICC-based profiles, DeviceN and Separation colour spaces, and the
// device colour spaces judged against the PDF/A output colour space.
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "loading/inspection_summary.hpp"
#include "report/rendering.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// Shorthand for the ICC-based colour summary that every rule in the table below reads.
const IccBasedSummary& colour(const RuleInputs& in) { return in.inspection.icc_based; }

// True only when an output colour space was found and equals the given four-character ICC
// colour-space signature; an absent output space compares unequal.
bool output_colour_space_is(const RuleInputs& in, std::string_view colour_space) {
    // Because absence is unequal, the RGB and CMYK rules also fail when the document has no
    // qualifying output intent.
    return in.output_colour_space && *in.output_colour_space == colour_space;
}

// The messages name the first use of the device space and the output colour
// space as an optional value; they say PDF/A-1 whatever the part.
std::string device_space_message(std::string_view space, const std::optional<std::string>& location,
                                 const RuleInputs& in) {
    // An absent location renders as empty text instead of failing; the output colour space goes
    // through quoted_optional, which takes the optional as it is.
    return fmt::format("{} is selected in {}, but the PDF/A-1 output colour space is {}", space,
                       location.value_or(std::string()), rendering::quoted_optional(in.output_colour_space));
}

// Rows run in this order, which failures sharing an identifier keep. ICCBASED-001 and
// DEVICEN-COMPONENTS-001 switch to separate PDF/A-1 findings lists through read_part_1; the other
// findings rows read the same list under every part.
constexpr std::array kColourSpaceRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-ICCBASED-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return colour(in).iccbased_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return colour(in).iccbased_pdfa1_failures; },
        .aggregation = Aggregation::Located,
        .label = "direct profile",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ICCBASED-COMPONENTS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return colour(in).iccbased_component_failures; },
        .aggregation = Aggregation::Located,
        .label = "direct profile",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-DEVICEN-COMPONENTS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return colour(in).devicen_component_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return colour(in).devicen_component_pdfa1_failures; },
        .aggregation = Aggregation::Located,
        .label = "direct DeviceN space",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-DEVICEN-COLORANTS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return colour(in).devicen_colorant_failures; },
        .aggregation = Aggregation::Located,
        .label = "direct DeviceN space",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-SEPARATION-CONSISTENCY-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return colour(in).separation_consistency_failures; },
        .aggregation = Aggregation::Located,
    },
    // Device colour needs an output intent of the same colour model; gray
    // may be painted under any of them.
    RuleDescriptor{
        .rule_id = "PDFA1B-DEVICE-RGB-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) {
            // "RGB " carries a trailing space so it matches the four-byte ICC signature; with no
            // DeviceRGB use the rule never fails, whatever the output intent.
            return colour(in).first_device_rgb_use.has_value() && !output_colour_space_is(in, "RGB ");
        },
        .write_message = [](const RuleInputs& in) {
            // The first use is passed as the optional it is, so the message shows empty text if it
            // were absent.
            return device_space_message("DeviceRGB", colour(in).first_device_rgb_use, in);
        },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-DEVICE-CMYK-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) {
            // "CMYK" already fills the four bytes, so it needs no padding.
            return colour(in).first_device_cmyk_use.has_value() && !output_colour_space_is(in, "CMYK");
        },
        .write_message = [](const RuleInputs& in) {
            // Same wording as the RGB rule, with the CMYK first use as the location.
            return device_space_message("DeviceCMYK", colour(in).first_device_cmyk_use, in);
        },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-DEVICE-GRAY-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) {
            // Gray fails only when no output colour space was found at all; any found value, RGB,
            // CMYK or another, satisfies it.
            return colour(in).first_device_gray_use.has_value() && !in.output_colour_space.has_value();
        },
        .write_message = [](const RuleInputs& in) {
            // Unlike the RGB and CMYK messages this one names no output space, since it fails only
            // when none exists.
            return fmt::format("DeviceGray is selected in {}, but no PDF/A-1 output colour space is defined",
                               colour(in).first_device_gray_use.value_or(std::string()));
        },
    },
};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole program.
std::span<const RuleDescriptor> colour_space_rules() { return kColourSpaceRules; }

}  // namespace vornel::validation
