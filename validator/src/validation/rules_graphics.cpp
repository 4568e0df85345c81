// Image, form and PostScript XObjects; graphics-state parameters, halftones
// and transparency; content operators and inline images.
#include <array>
#include <string>

#include <fmt/format.h>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// Builds three constant rule tables: one for image, form and PostScript XObjects, one for
// graphics-state parameters and transparency, and one for content-stream operators and inline
// images. The accessors here shorten the paths into the inspection summary. Each RuleDescriptor
// pairs an identifier with the PDF/A parts it applies to and a reader of one inspector finding: a
// failure list, a flag or a first occurrence. Entries may add a separate Part 1 reader, a list
// merged under the same identifier, a Located aggregation or an only_when gate. The tables are
// exposed as spans at the end of the file.
const XObjectSummary& xobjects(const RuleInputs& in) { return in.inspection.xobjects; }
// Graphics-state, halftone and transparency findings. Most of these are read as lists by the
// graphics-state table below.
const GraphicsSummary& graphics(const RuleInputs& in) { return in.inspection.graphics; }
// Content-execution findings. These are read by the content table, and also by the overprint and
// inherited-resources entries in the graphics-state table.
const ContentExecutionSummary& content(const RuleInputs& in) { return in.inspection.content; }

// PDF/A-1 reports forms with /OPI together with images with /OPI; the later
// parts count /OPI on a form as PostScript and report it with /PS.
constexpr std::array kXObjectRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-XOBJECT-OPI-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).form_opi_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FORM-POSTSCRIPT-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).form_postscript_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FORM-POSTSCRIPT-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).form_opi_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& { return xobjects(in).form_postscript_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-IMAGE-ALTERNATES-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_alternates_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XOBJECT-OPI-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_opi_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-IMAGE-INTERPOLATE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_interpolate_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-IMAGE-BPC-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_bpc_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_bpc_pdfa1_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-IMAGE-MASK-BPC-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).image_mask_bpc_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FORM-REFERENCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).form_reference_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XOBJECT-POSTSCRIPT-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).postscript_xobject_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-JPEG2000-CHANNELS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).jpeg2000_channel_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-JPEG2000-COLOR-SPECS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).jpeg2000_colour_spec_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-JPEG2000-COLOR-METHOD-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).jpeg2000_colour_method_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-JPEG2000-COLOR-SPACE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).jpeg2000_colour_space_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-JPEG2000-BIT-DEPTH-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return xobjects(in).jpeg2000_bit_depth_failures; },
    },
};

// A page group needs its own blending colour space only when no PDF/A output
// intent supplies one.
bool no_output_colour_space(const RuleInputs& in) { return !in.output_colour_space.has_value(); }

// Part 1 alone gets the soft-mask, transparency-group and stroke/fill alpha rules. Parts 2 and 3
// alone get the halftone, HTP, overprint, inherited-resources and page-group colour-space rules.
// Blend modes apply to every part, but Part 1 reads its own list. The page-group colour-space rule
// is also gated by only_when: when an output colour space is present, that rule is skipped
// whatever its list holds.
constexpr std::array kGraphicsStateRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-TR-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).extgstate_transfer_function_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-TR2-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).extgstate_tr2_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-RENDERING-INTENT-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).rendering_intent_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-SMASK-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).extgstate_soft_mask_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XOBJECT-SMASK-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).xobject_soft_mask_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRANSPARENCY-GROUP-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).transparency_group_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-BLEND-MODE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).blend_mode_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return graphics(in).blend_mode_pdfa1_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-STROKE-ALPHA-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).stroke_alpha_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-FILL-ALPHA-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).fill_alpha_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRANSPARENCY-GROUP-CS-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).page_group_colour_space_failures; },
        .aggregation = Aggregation::Located,
        .only_when = &no_output_colour_space,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-EXTGSTATE-HTP-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).extgstate_htp_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HALFTONE-TYPE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).halftone_type_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HALFTONE-NAME-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).halftone_name_failures; },
        .aggregation = Aggregation::Located,
    },
    // The one identifier written in mixed case.
    RuleDescriptor{
        .rule_id = "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).icc_cmyk_overprint_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CONTENT-RESOURCES-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).inherited_resources_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return graphics(in).halftone_transfer_function_failures; },
        .aggregation = Aggregation::Located,
    },
};

// "{operator}: {location}" for each operator in ascending byte order (the
// map's order), joined with "; ".
std::string undefined_operators_message(const RuleInputs& in) {
    // The fixed prefix comes first, and each operator is appended after it. An empty map would
    // leave the bare prefix, but the rule's read only reports when the map is non-empty.
    std::string message = "content uses operators not defined by PDF 1.4: ";
    // The flag puts the "; " separator between entries only. This means the message has no leading
    // separator and no trailing separator.
    bool first = true;
    // Entries come in the container's own order, so the output is stable across runs. For example,
    // operators "a" at "p1" and "b" at "p2" give the prefix followed by "a: p1; b: p2".
    for (const auto& [op, location] : content(in).undefined_operators) {
        if (!first) message += "; ";
        first = false;
        // format_to writes through a back_inserter straight onto the end of message. No temporary
        // string is built for each entry.
        fmt::format_to(std::back_inserter(message), "{}: {}", op, location);
    }
    // The whole string is returned and becomes the failure text. This message is set by
    // write_message instead of the fixed message field.
    return message;
}

// The first rule reads a boolean and builds its text with undefined_operators_message. The other
// two read the first offending inline image and carry a message with a {} placeholder for that
// location. The interpolation rule reuses the identifier of the image XObject rule in the table
// above, so inline and XObject findings share one identifier.
constexpr std::array kContentRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-CONTENT-OPERATOR-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return !content(in).undefined_operators.empty(); },
        .write_message = &undefined_operators_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-INLINE-IMAGE-LZW-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).first_lzw_inline_image; },
        .message = "{} declares the forbidden LZW inline-image filter",
    },
    // Inline images, reported apart from image XObjects.
    RuleDescriptor{
        .rule_id = "PDFA1B-IMAGE-INTERPOLATE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).first_interpolated_inline_image; },
        .message = "{} sets the forbidden true inline-image interpolation flag",
    },
};

}  // namespace

// The arrays have static storage duration, so these spans stay valid for the whole run of the
// program. Callers must not outlive nothing here, since the data is never freed.
std::span<const RuleDescriptor> xobject_rules() { return kXObjectRules; }
// Returns the graphics-state table in its declared order. That order includes the Part-specific
// entries and the gated page-group colour-space entry.
std::span<const RuleDescriptor> graphics_state_rules() { return kGraphicsStateRules; }
// Returns the content table. Its first entry builds its message from the undefined-operator map;
// its other two use the {} message form.
std::span<const RuleDescriptor> content_rules() { return kContentRules; }

}  // namespace vornel::validation
