// The graphics-state inspector: transfer functions, halftones, soft masks,
// blend modes, constant alpha, transparency groups and rendering intents of
// what content used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "platform/expected.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the graphics-state inspector found. Lists keep the order in which
// findings were made; nothing is sorted or deduplicated.
struct GraphicsSummary {
    std::vector<RuleFailure> extgstate_transfer_function_failures;
    std::vector<RuleFailure> extgstate_tr2_failures;
    std::vector<RuleFailure> rendering_intent_failures;
    std::vector<RuleFailure> extgstate_soft_mask_failures;
    std::vector<RuleFailure> xobject_soft_mask_failures;
    std::vector<RuleFailure> transparency_group_failures;
    // Never filled: the blending colour space is judged for pages that use
    // transparency (page_group_colour_space_failures, which the rule on
    // group colour spaces reads), not for each transparency group.
    std::vector<RuleFailure> transparency_group_colour_space_failures;
    std::vector<RuleFailure> page_group_colour_space_failures;
    std::vector<RuleFailure> blend_mode_pdfa1_failures;
    std::vector<RuleFailure> blend_mode_failures;
    std::vector<RuleFailure> stroke_alpha_failures;
    std::vector<RuleFailure> fill_alpha_failures;
    std::vector<RuleFailure> extgstate_htp_failures;
    std::vector<RuleFailure> halftone_type_failures;
    std::vector<RuleFailure> halftone_name_failures;
    std::vector<RuleFailure> halftone_transfer_function_failures;

    friend bool operator==(const GraphicsSummary&, const GraphicsSummary&) = default;
};

namespace graphics {

// Inspects the rendering intents, ExtGState dictionaries, XObjects and
// transparency that content execution recorded, every page's /Group, and
// every dictionary of the file for halftones and /HTP. Fails with
// ReferenceDepthExceeded.
Expected<GraphicsSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            std::span<const PageEntry> pages, const SafetyLimits& limits);

// The checks that the inspection applies to single dictionaries. `object` is
// the object that findings name. Each fails only with ReferenceDepthExceeded.

// The constant-alpha check of `key` (/CA or /ca): a number not within 1e-6 of
// 1 in single precision adds "used ExtGState dictionary has {label} alpha
// {value} instead of 1" to `findings`.
Status inspect_alpha(const pdf::Document& document, const pdf::Dictionary& dictionary,
                     std::string_view key, std::optional<PdfObjectId> object,
                     std::string_view label, std::uint64_t max_depth,
                     std::vector<RuleFailure>& findings);

// /RI, or /Intent when there is no /RI, naming an intent outside the four
// standard ones.
Status inspect_rendering_intent(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                std::optional<PdfObjectId> object, std::string_view label,
                                std::uint64_t max_depth, GraphicsSummary& summary);

// A /Group that resolves to a dictionary with /S /Transparency.
Status inspect_group(const pdf::Document& document, const pdf::Dictionary& dictionary,
                     std::optional<PdfObjectId> object, std::string_view label,
                     std::uint64_t max_depth, GraphicsSummary& summary);

// The /TransferFunction of a halftone: forbidden on the root halftone
// (`colorant` absent) and on the process colorants, allowed on /Default, and
// required on every other colorant.
Status inspect_halftone_transfer_function(const pdf::Document& document,
                                          const pdf::Dictionary& halftone,
                                          std::optional<PdfObjectId> object,
                                          std::optional<std::string_view> colorant,
                                          std::uint64_t max_depth, GraphicsSummary& summary);

}  // namespace graphics

}  // namespace vornel
