// The XObject inspector: the image and form XObjects that content reached,
// and the JPEG 2000 data of JPXDecode images.
#pragma once

#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/stream_decoding.hpp"
#include "platform/expected.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the XObject inspector found: at most one finding per XObject in each
// list, in the order of the XObjects' resource keys. A finding names the
// XObject's object when it was reached through a reference.
struct XObjectSummary {
    std::vector<RuleFailure> image_alternates_failures;
    std::vector<RuleFailure> image_opi_failures;
    std::vector<RuleFailure> image_interpolate_failures;
    std::vector<RuleFailure> image_bpc_pdfa1_failures;
    std::vector<RuleFailure> image_bpc_pdfa2_failures;
    std::vector<RuleFailure> jpeg2000_channel_failures;
    std::vector<RuleFailure> jpeg2000_colour_spec_failures;
    std::vector<RuleFailure> jpeg2000_colour_method_failures;
    std::vector<RuleFailure> jpeg2000_colour_space_failures;
    std::vector<RuleFailure> jpeg2000_bit_depth_failures;
    std::vector<RuleFailure> image_mask_bpc_failures;
    std::vector<RuleFailure> form_opi_failures;
    std::vector<RuleFailure> form_postscript_failures;
    std::vector<RuleFailure> form_reference_failures;
    std::vector<RuleFailure> postscript_xobject_failures;

    friend bool operator==(const XObjectSummary&, const XObjectSummary&) = default;
};

namespace xobject {

// Inspects every XObject that content execution recorded. The JPEG 2000
// data of a JPXDecode image are read without a size limit (only their
// headers are looked at); a filter before JPXDecode that cannot be decoded
// fails with ParserRejected. Fails otherwise only with
// ReferenceDepthExceeded.
Expected<XObjectSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                           const SafetyLimits& limits);
// The same, decoding what comes before JPXDecode under the load's budget of
// decoded bytes (passing it ends the load with the parser's decoded-size
// error).
Expected<XObjectSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                           const SafetyLimits& limits, StreamDecoding& decoding);

}  // namespace xobject

}  // namespace vornel
