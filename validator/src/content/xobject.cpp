/*
 * Checks each XObject that content execution recorded. For every use, the dictionary (a stream's
 * own dictionary when the object is a stream) is found and its /Subtype resolved. The use then
 * leads to the image checks, the form checks, or the PostScript-subtype finding. The image checks
 * call check_jpeg2000 for JPXDecode images reached by painting, and that may decode the filters
 * before JPXDecode through the caller's StreamDecoding. Findings collect in one XObjectSummary;
 * the first resolution or decoding error ends the walk and the summary is dropped.
 */
#include "content/xobject.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "platform/jpeg2000.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::xobject {

namespace {

using object_resolution::contains_key;
using object_resolution::resolve_optional;
using object_resolution::resolved_bool;
using object_resolution::resolved_integer;
using object_resolution::resolved_name;

// `object` is empty when the XObject was reached directly rather than through a reference, so the
// finding then names no object.
void add(std::vector<RuleFailure>& list, std::string message, std::optional<PdfObjectId> object) {
    list.push_back(RuleFailure{std::move(message), object});
}

// The placeholder of the /BitsPerComponent messages.
std::string optional_integer_text(std::int64_t value) { return fmt::format("Some({})", value); }

// Whether /Filter, as written, is the name JPXDecode or an array naming it
// among its elements (elements that are not names are passed over).
bool declares_jpx(const pdf::Dictionary& dictionary) {
    const pdf::Object* filter = dictionary.find("Filter");
    if (filter == nullptr) return false;
    if (filter->as_name() == "JPXDecode") return true;
    // A name that is not JPXDecode falls through to here; any /Filter that is neither a name nor
    // an array gives false.
    const pdf::Array* filters = filter->as_array();
    return filters != nullptr && std::any_of(filters->begin(), filters->end(), [](const pdf::Object& item) {
               return item.as_name() == "JPXDecode";
           });
}

// The JPEG 2000 data check of one image stream: the data are the stored
// bytes with the filters before the first JPXDecode undone; filters after it
// are not applied. With no filter before it, the stored bytes are read in
// place whatever their length, since only their headers are read. With some,
// at most max_decoded_stream_size bytes of their output are read: a cut
// leaves a prefix that ends the header reading early, never a size error.
// Any other decoding failure ends the load with the parser's error.
Status check_jpeg2000(const pdf::Document& document, const pdf::Stream& stream,
                      std::optional<PdfObjectId> object, const SafetyLimits& limits,
                      StreamDecoding& decoding, XObjectSummary& summary) {
    std::string decoded;
    std::string_view data = stream.data.view();
    const pdf::Object* filter = stream.dictionary.find("Filter");
    // `filter` cannot be null here, because inspect_image calls this only after declares_jpx found
    // /Filter.
    const pdf::Array* filters = filter->as_array();
    // For an array, JPXDecode must be its first element. For example, [/FlateDecode /JPXDecode] is
    // not jpx_first and goes through decode_prefix, while a plain /JPXDecode name or [/JPXDecode
    // /FlateDecode] reads the stored bytes.
    const bool jpx_first = filters != nullptr ? !filters->empty() && filters->front().as_name() == "JPXDecode"
                                              : filter->as_name() == "JPXDecode";
    if (!jpx_first) {
        auto decoded_prefix = decoding.decode_prefix(document, stream, "JPXDecode", limits.max_decoded_stream_size);
        // There are two layers of failure: the outer one is the load's own error and is passed on
        // as it is, while the inner one is the parser's decoding failure and is wrapped as
        // ParserRejected.
        if (!decoded_prefix) return unexpected(std::move(decoded_prefix).error());
        DecodedStream& prefix = *decoded_prefix;
        if (!prefix) return unexpected(PdfError::parser_rejected(std::move(prefix).error()));
        decoded = std::move(prefix).value();
        // `data` now views `decoded`, which is declared outside this block so that it still lives
        // when read_facts reads it.
        data = decoded;
    }
    const jpeg2000::Jpeg2000Facts facts = jpeg2000::read_facts(data);
    // The channel count is checked only when the headers gave one; 1, 3 and 4 pass. For example, 2
    // channels gives "has 2 colour channels".
    if (facts.channel_count && *facts.channel_count != 1 && *facts.channel_count != 3 && *facts.channel_count != 4)
        add(summary.jpeg2000_channel_failures, fmt::format("has {} colour channels", *facts.channel_count), object);
    // A single colour specification is not checked. With two or more, exactly one must carry
    // APPROX=1; for example, two specifications with approx_one_count 0 or 2 give a finding.
    if (facts.colour_methods.size() >= 2 && facts.approx_one_count != 1)
        add(summary.jpeg2000_colour_spec_failures, "has an invalid number of APPROX=1 colour specifications", object);
    // Each colour method must lie in 1..3, and one method outside that range is enough for the
    // single finding.
    if (std::any_of(facts.colour_methods.begin(), facts.colour_methods.end(),
                    [](std::uint8_t method) { return method < 1 || method > 3; }))
        add(summary.jpeg2000_colour_method_failures, "has an invalid JPEG2000 colour method", object);
    // Only enumerated colour space 19 is flagged here; no other enumerated value gives a finding.
    if (facts.enumerated_colour_space == 19u)
        add(summary.jpeg2000_colour_space_failures, "uses enumerated colour space 19 (CIEJab)", object);
    // With no bit depths read, nothing is checked. Otherwise each depth must lie in 1..38 and
    // equal the first; for example, {8, 8, 16} fails on inconsistency and {0} fails on range.
    if (!facts.bit_depths.empty()) {
        const std::uint32_t first = facts.bit_depths.front();
        const bool invalid = std::any_of(facts.bit_depths.begin(), facts.bit_depths.end(), [&](std::uint32_t depth) {
            return depth < 1 || depth > 38 || depth != first;
        });
        if (invalid) add(summary.jpeg2000_bit_depth_failures, "has an invalid or inconsistent bit depth", object);
    }
    return std::monostate{};
}

// The checks of an image XObject. `full` runs every check; otherwise (an
// image reached only as a /Mask) the JPEG 2000 and /BitsPerComponent checks
// are left out.
Status inspect_image(const pdf::Document& document, const pdf::Object& xobject,
                     const pdf::Dictionary& dictionary, const XObjectUse& use, bool full,
                     std::optional<PdfObjectId> object, const SafetyLimits& limits,
                     StreamDecoding& decoding, XObjectSummary& summary) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    // A JPXDecode image that is a plain dictionary rather than a stream skips the JPEG 2000 check,
    // since there are no bytes to read.
    if (full && declares_jpx(dictionary))
        if (const pdf::Stream* stream = xobject.as_stream())
            if (auto done = check_jpeg2000(document, *stream, object, limits, decoding, summary); !done) return done;
    if (contains_key(dictionary, "OPI")) add(summary.image_opi_failures, "image dictionary contains /OPI", object);
    if (contains_key(dictionary, "Alternates"))
        add(summary.image_alternates_failures, "image dictionary contains /Alternates", object);
    // The key's presence alone is not a finding; its value is resolved through references and must
    // compare equal to false.
    if (contains_key(dictionary, "Interpolate")) {
        auto interpolate = resolved_bool(document, dictionary, "Interpolate", max_depth);
        if (!interpolate) return unexpected(std::move(interpolate).error());
        if (*interpolate != false)
            add(summary.image_interpolate_failures, "image dictionary /Interpolate is not false", object);
    }
    // /BitsPerComponent is resolved even when neither check below applies, so a reference chain
    // that is too deep still ends the inspection.
    auto bits = resolved_integer(document, dictionary, "BitsPerComponent", max_depth);
    if (!bits) return unexpected(std::move(bits).error());
    // /ImageMask is read as written, without resolving references, unlike the other keys here.
    const pdf::Object* image_mask = dictionary.find("ImageMask");
    const bool is_image_mask = image_mask != nullptr && image_mask->as_bool() == true;
    // This applies only to mask uses with a /BitsPerComponent present. For example, 8 gives "image
    // mask dictionary has /BitsPerComponent Some(8)"; an absent entry gives no finding.
    if (use.used_as_mask && *bits && **bits != 1)
        add(summary.image_mask_bpc_failures,
            fmt::format("image mask dictionary has /BitsPerComponent {}", optional_integer_text(**bits)), object);
    if (full && !is_image_mask && *bits) {
        const std::int64_t value = **bits;
        // PDF/A-1 allows 1, 2, 4 and 8, and the second list also allows 16. So 16 gives only the
        // PDF/A-1 finding, and 12 gives both.
        const bool pdfa1 = value == 1 || value == 2 || value == 4 || value == 8;
        if (!pdfa1)
            add(summary.image_bpc_pdfa1_failures,
                fmt::format("image dictionary has /BitsPerComponent {}", optional_integer_text(value)), object);
        if (!pdfa1 && value != 16)
            add(summary.image_bpc_pdfa2_failures,
                fmt::format("image dictionary has /BitsPerComponent {}", optional_integer_text(value)), object);
    }
    return std::monostate{};
}

// The checks of a form XObject, or of any XObject used as an appearance.
Status inspect_form(const pdf::Document& document, const pdf::Dictionary& dictionary,
                    std::optional<PdfObjectId> object, std::uint64_t max_depth,
                    XObjectSummary& summary) {
    // /Subtype2 is resolved first, so a too-deep chain there fails even when the dictionary has no
    // other key checked here.
    auto subtype2 = resolved_name(document, dictionary, "Subtype2", max_depth);
    if (!subtype2) return unexpected(std::move(subtype2).error());
    bool postscript_stream = false;
    if (contains_key(dictionary, "PS")) {
        // /PS counts only when it resolves to a stream; a /PS that leads nowhere or to a
        // non-stream object is not a finding.
        auto postscript = resolve_optional(document, *dictionary.find("PS"), max_depth);
        if (!postscript) return unexpected(std::move(postscript).error());
        postscript_stream = *postscript != nullptr && (*postscript)->as_stream() != nullptr;
    }
    if (contains_key(dictionary, "OPI")) add(summary.form_opi_failures, "Form dictionary contains /OPI", object);
    if (*subtype2 == "PS" || postscript_stream)
        add(summary.form_postscript_failures, "Form dictionary contains /PS or /Subtype2 /PS", object);
    if (contains_key(dictionary, "Ref")) add(summary.form_reference_failures, "Form dictionary contains /Ref", object);
    return std::monostate{};
}

}  // namespace

// This overload gives a fresh StreamDecoding to this one call, so its decoding is not shared with
// other work of the load.
Expected<XObjectSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                           const SafetyLimits& limits) {
    StreamDecoding decoding;
    return inspect(document, content, limits, decoding);
}

Expected<XObjectSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                           const SafetyLimits& limits, StreamDecoding& decoding) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    XObjectSummary summary;
    // Entries are visited in the iteration order of xobject_uses, which sets the order of the
    // findings in every list.
    for (const auto& [key, use] : content.xobject_uses) {
        const pdf::Dictionary* dictionary = use.object.get().as_dictionary();
        if (const pdf::Stream* stream = use.object.get().as_stream()) dictionary = &stream->dictionary;
        // An XObject that is neither a dictionary nor a stream is passed over without any finding.
        if (dictionary == nullptr) continue;
        const PdfObjectId* id = key.object_id();
        const std::optional<PdfObjectId> object = id != nullptr ? std::optional(*id) : std::nullopt;

        // /Subtype is resolved for every recorded XObject, even one no check below uses, so a
        // too-deep chain on it still fails the whole inspection.
        auto subtype = resolved_name(document, *dictionary, "Subtype", max_depth);
        if (!subtype) return unexpected(std::move(subtype).error());
        // Painting uses get the full image checks; an image reached only as a /Mask gets the
        // reduced set.
        const bool reached_as_painting = use.used_in_content || use.used_as_alternate || use.used_as_soft_mask;
        if (*subtype == "Image" && (reached_as_painting || use.used_as_mask)) {
            auto done = inspect_image(document, use.object, *dictionary, use, reached_as_painting, object, limits,
                                      decoding, summary);
            if (!done) return unexpected(std::move(done).error());
        }
        // An appearance use runs the form checks whatever the subtype, so an Image used as an
        // appearance gets both the image and the form checks.
        if (*subtype == "Form" || use.used_as_appearance) {
            if (auto done = inspect_form(document, *dictionary, object, max_depth, summary); !done)
                return unexpected(std::move(done).error());
        }
        if (*subtype == "PS" && (reached_as_painting || use.used_as_mask))
            add(summary.postscript_xobject_failures, "XObject has /Subtype /PS", object);
    }
    return summary;
}

}  // namespace vornel::xobject
