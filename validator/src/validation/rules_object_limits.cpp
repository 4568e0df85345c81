// Implementation limits of values, stream layout and filters, signatures,
// and the raw syntax of the file.
#include <array>

#include <fmt/format.h>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// Each accessor returns a reference into the inspection summary held by `in`, so the rows below
// read findings without copying them.
const ObjectLimitsSummary& limits(const RuleInputs& in) { return in.inspection.object_limits; }
const StreamSafetySummary& streams(const RuleInputs& in) { return in.inspection.stream_safety; }
const ContentExecutionSummary& content(const RuleInputs& in) { return in.inspection.content; }

// One failure for all streams that name external data: each rendered as
// "stream object {} {} contains {keys}", joined with "; ".
void external_stream_data(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    // The inspector records one StreamFailure per stream that names external data; this function
    // turns them all into a single failure.
    const std::vector<StreamFailure>& failures = streams(in).external_data_failures;
    // With no such streams, nothing is pushed and the rule passes.
    if (failures.empty()) return;
    std::string message;
    // For example, streams 12 0 with keys F and FFilter, and 15 0 with key F, give "stream object
    // 12 0 contains F, FFilter; stream object 15 0 contains F".
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // The separator goes before every entry except the first, so the message never starts or
        // ends with "; ".
        if (i != 0) message += "; ";
        // Writing through a back_inserter appends to `message` in place instead of building and
        // concatenating temporary strings.
        fmt::format_to(std::back_inserter(message), "stream object {} {} contains {}", failures[i].object.number,
                       failures[i].object.generation, fmt::join(failures[i].keys, ", "));
    }
    // The failure is tied to an object only when exactly one stream failed; with several, no
    // single object identifies them, so `object` stays empty.
    std::optional<PdfObjectId> object;
    if (failures.size() == 1) object = failures.front().object;
    // Whatever the number of streams, exactly one Conformance failure is pushed under this rule
    // id.
    out.push_back(failure(rule_id, message, object, FailureCategory::Conformance));
}

// The array size is deduced from the initializer. Rows with a `message` read lists of object ids.
// The content-stream rows carry no message and use Aggregation::Located instead. The
// integer-range, real-range and string-length ids each appear twice: once for object values and
// once for content-stream operands. The real-range pair applies to different profiles: kAllPdfA
// for objects, kPart1 for operands. Rows with both `read` and `read_part_1` supply separate pdfa1
// and pdfa2 lists for the same rule.
constexpr std::array kObjectLimitRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-INTEGER-RANGE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).integer_range_ids; },
        .message = "an integer is outside the inclusive PDF/A-1 range",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-REAL-RANGE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).real_range_pdfa2_ids; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return limits(in).real_range_pdfa1_ids; },
        .message = "a real number is outside the inclusive PDF/A range",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STRING-LENGTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).string_length_pdfa2_ids; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return limits(in).string_length_pdfa1_ids; },
        .message = "a string exceeds the PDF/A string-length limit",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-NAME-LENGTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).name_length_ids; },
        .message = "a name exceeds the 127-byte PDF/A-1 limit",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ARRAY-LENGTH-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).array_length_ids; },
        .message = "an array exceeds the 8,191-entry PDF/A-1 limit",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-DICTIONARY-LENGTH-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).dictionary_length_ids; },
        .message = "a dictionary exceeds the 4,095-entry PDF/A-1 limit",
    },
    // Values in content streams, reported apart from values in objects.
    RuleDescriptor{
        .rule_id = "PDFA1B-INTEGER-RANGE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).operand_integer_range_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-REAL-RANGE-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).operand_real_range_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STRING-LENGTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).string_length_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return content(in).string_length_pdfa1_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-REAL-MINIMUM-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return limits(in).real_minimum_ids; },
        .message = "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
    },
};

// The first row names a function that pushes its own failure, rather than a list plus message. The
// inline-image row reads first_disallowed_filter_inline_image rather than an id list, and its
// message carries a "{}" placeholder. The LZW and general filter rows are split by profile: kPart1
// and kParts2And3.
constexpr std::array kStreamSafetyRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-STREAM-EXTERNAL-DATA-001",
        .profiles = kAllPdfA,
        .read = &external_stream_data,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STREAM-LZW-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).lzw_stream_ids; },
        .message = "a parsed stream declares the forbidden LZWDecode filter",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STREAM-FILTER-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).invalid_filter_stream_ids; },
        .message = "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-SIGNATURE-BYTERANGE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).signature_byte_range_ids; },
        .message = "a signature /ByteRange does not cover the complete PDF except for its signature contents",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-SIGNATURE-CERTIFICATE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).signature_certificate_ids; },
        .message = "a parsed PKCS#7 signature does not contain a signing certificate",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).signature_signer_count_ids; },
        .message = "a parsed PKCS#7 signature does not contain exactly one signer",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-INLINE-IMAGE-FILTER-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).first_disallowed_filter_inline_image; },
        .message = "{} declares a filter that PDF/A-2 and PDF/A-3 do not permit",
    },
};

// Boolean rows fire when their reader returns true; the stream-length and stream-EOL rows read id
// lists like the rows above.
constexpr std::array kRawSyntaxRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-XREF-STREAM-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) { return streams(in).xref_is_stream || !streams(in).xref_stream_ids.empty(); },
        .message = "the document contains an xref stream",
        .object = [](const RuleInputs& in) -> std::optional<PdfObjectId> {
            // The xref row fires when the trailer is an xref stream or when any xref stream ids
            // were recorded, so `ids` may be empty even though the rule failed.
            const std::vector<PdfObjectId>& ids = streams(in).xref_stream_ids;
            // A single id names the stream; zero or several ids leave the failure without an
            // object.
            if (ids.size() == 1) return ids.front();
            return std::nullopt;
        },
    },
    // The raw-file flags and the content-stream flags together: one failure
    // however many strings are wrong and wherever they are.
    RuleDescriptor{
        .rule_id = "PDFA1B-HEX-STRING-LENGTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return streams(in).hex_string_odd_length || content(in).odd_hex_string; },
        .message = "a hexadecimal string contains an odd number of non-whitespace characters",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HEX-STRING-CHARACTERS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) {
            // A flag from the raw file or from content streams each raises this rule, but the OR
            // yields one boolean, so at most one failure results.
            return streams(in).hex_string_invalid_character || content(in).invalid_hex_string_character;
        },
        .message = "a hexadecimal string contains a non-hexadecimal character",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XREF-SUBSECTION-SPACING-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) { return streams(in).xref_subsection_spacing_invalid; },
        .message = "an xref subsection header does not separate its numbers with one SPACE character",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XREF-EOL-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return streams(in).xref_eol_invalid; },
        .message = "the xref keyword is not followed by exactly one EOL marker",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return streams(in).object_syntax_invalid; },
        .message = "an indirect object header or endobj keyword has invalid PDF/A-1 spacing",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STREAM-LENGTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).stream_length_ids; },
        .message = "a stream /Length does not match its raw content length",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-STREAM-EOL-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return streams(in).stream_eol_ids; },
        .message = "a stream has invalid EOL markers around stream data",
    },
};

}  // namespace

// The arrays have static storage, so the returned spans stay valid for the whole program.
std::span<const RuleDescriptor> object_limit_rules() { return kObjectLimitRules; }
std::span<const RuleDescriptor> stream_safety_rules() { return kStreamSafetyRules; }
std::span<const RuleDescriptor> raw_syntax_rules() { return kRawSyntaxRules; }

}  // namespace vornel::validation
