// The rules engine's building blocks: which profiles a rule applies to, the
// helpers that turn findings into failures, and the rule descriptors that the
// rule tables are written in.
//
// A rule is a row of a table: its identifier, the profiles it applies to,
// what it reads (a flag, a list of object ids, a list of findings, a first
// location, or a function for the few rules whose logic does not fit a row),
// how its failure is worded and which object and category it carries. One
// engine walks the tables in a fixed order, so adding rules means adding rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "loading/pdf_document.hpp"
#include "document/rule_failure.hpp"
#include "syntax/object_limits.hpp"
#include "report/report.hpp"

namespace vornel {

struct InspectionSummary;

namespace validation {

using FailureList = std::vector<ValidationFailure>;

// A set of profiles, one bit per profile value.
class ProfileSet {
public:
    constexpr ProfileSet() = default;
    constexpr ProfileSet(std::initializer_list<ValidationProfile> profiles) {
        for (ValidationProfile profile : profiles) bits_ |= bit(profile);
    }

    constexpr bool contains(ValidationProfile profile) const { return (bits_ & bit(profile)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }

    friend constexpr ProfileSet operator|(ProfileSet a, ProfileSet b) { return from_bits(a.bits_ | b.bits_); }
    friend constexpr ProfileSet operator&(ProfileSet a, ProfileSet b) { return from_bits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(ProfileSet, ProfileSet) = default;

private:
    static constexpr std::uint16_t bit(ValidationProfile profile) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(profile));
    }
    static constexpr ProfileSet from_bits(std::uint16_t bits) {
        ProfileSet set;
        set.bits_ = bits;
        return set;
    }

    std::uint16_t bits_ = 0;
};

// The profile sets the rules are written against.
namespace profiles {
using enum ValidationProfile;
inline constexpr ProfileSet kPart1{PdfA1b, PdfA1a};
inline constexpr ProfileSet kPdfA2{PdfA2b, PdfA2a, PdfA2u};
inline constexpr ProfileSet kPdfA3{PdfA3b, PdfA3a, PdfA3u};
inline constexpr ProfileSet kParts2And3 = kPdfA2 | kPdfA3;
inline constexpr ProfileSet kAllPdfA = kPart1 | kParts2And3;
inline constexpr ProfileSet kLevelA{PdfA1a, PdfA2a, PdfA3a};
// Profiles that require a Unicode mapping of every glyph.
inline constexpr ProfileSet kUnicodeMapping{PdfA1a, PdfA2a, PdfA2u, PdfA3a, PdfA3u};
// Profiles that also judge the Unicode values themselves.
inline constexpr ProfileSet kUnicodeValue{PdfA2a, PdfA2u, PdfA3a, PdfA3u};
// Profiles that judge ActualText.
inline constexpr ProfileSet kActualText{PdfA2a, PdfA3a};
inline constexpr ProfileSet kPdfUa1{PdfUa1};
}  // namespace profiles

inline bool is_pdfa(ValidationProfile p) { return profiles::kAllPdfA.contains(p); }
inline bool is_part_1(ValidationProfile p) { return profiles::kPart1.contains(p); }
inline bool is_parts_2_and_3(ValidationProfile p) { return profiles::kParts2And3.contains(p); }
inline bool is_pdfa_2(ValidationProfile p) { return profiles::kPdfA2.contains(p); }
inline bool is_pdfa_3(ValidationProfile p) { return profiles::kPdfA3.contains(p); }
inline bool is_level_a(ValidationProfile p) { return profiles::kLevelA.contains(p); }
inline bool is_unicode_mapping_profile(ValidationProfile p) { return profiles::kUnicodeMapping.contains(p); }
inline bool is_unicode_value_profile(ValidationProfile p) { return profiles::kUnicodeValue.contains(p); }
inline bool is_actual_text_profile(ValidationProfile p) { return profiles::kActualText.contains(p); }

// ---------------------------------------------------------------------------
// Turning findings into failures.

// A failure holding copies of both texts.
ValidationFailure failure(std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object,
                          FailureCategory category);

struct JoinedFailure {
    std::optional<PdfObjectId> object;
    std::string message;

    friend bool operator==(const JoinedFailure&, const JoinedFailure&) = default;
};

// The messages joined with "; " in list order; the object of the only entry
// when there is exactly one entry, else none (even when all entries name the
// same object). `failures` must not be empty.
JoinedFailure joined_failure(std::span<const RuleFailure> failures);

// Nothing for an empty list; otherwise one Conformance failure with the
// joined messages and object.
void aggregate_failures(std::span<const RuleFailure> failures, std::string_view rule_id, FailureList& out);

// Nothing for an empty list; otherwise one Conformance failure whose message
// joins, with "; ", each finding rendered as "{number} {generation}: {message}"
// when it names an object, "{label}: {message}" when it names none and a
// label is given, and its bare message otherwise. The object is that of the
// only finding when there is exactly one.
void aggregate_failures_with_location(std::span<const RuleFailure> failures, std::string_view rule_id,
                                      std::optional<std::string_view> label, FailureList& out);

// The Info-against-XMP comparison of a date entry: nothing when the Info
// dictionary has no `key`, or when there is exactly one XMP value and it
// denotes the same date; otherwise one Metadata failure "Info {key} {quoted
// Info value} is not equivalent to {xmp_label} {XMP values as a list}".
void compare_field(const std::map<std::string, std::string>& info_entries, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id, std::string_view xmp_label,
                   std::optional<PdfObjectId> object, FailureList& out);

// The colour space of the PDF/A output intent: the ICC header's colour space
// of the last output intent that is a dictionary, has a stream as its
// destination profile and has the subtype GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3.
// Absent when no intent qualifies or the last qualifying one has no readable
// ICC header.
std::optional<std::string> pdfa_output_colour_space(const OutputIntentsSummary& output_intents);

// ---------------------------------------------------------------------------
// Rule descriptors.

// Everything a rule may read.
struct RuleInputs {
    const PdfDocument& document;
    const InspectionSummary& inspection;
    ValidationProfile profile;
    // pdfa_output_colour_space of the document, for the PDF/A profiles.
    std::optional<std::string> output_colour_space;
};

// Fails when it returns true.
using FlagReader = bool (*)(const RuleInputs&);
// Fails when the list is not empty.
using IdListReader = const std::vector<PdfObjectId>& (*)(const RuleInputs&);
// Fails when there is a finding; names the object when there is exactly one.
using IdFindingsReader = const ObjectIdFindings& (*)(const RuleInputs&);
// Fails when the list is not empty; the message is made of the findings.
using FindingsReader = const std::vector<RuleFailure>& (*)(const RuleInputs&);
// Fails when a location is present; the message is the rule's template
// filled with it.
using LocationReader = const std::optional<std::string>& (*)(const RuleInputs&);
// A rule whose logic does not fit a row: appends its own failures.
using RuleFunction = void (*)(const RuleInputs&, std::string_view rule_id, FailureList& out);

using RuleReader = std::variant<std::monostate, FlagReader, IdListReader, IdFindingsReader, FindingsReader,
                                LocationReader, RuleFunction>;

using ObjectReader = std::optional<PdfObjectId> (*)(const RuleInputs&);
using MessageWriter = std::string (*)(const RuleInputs&);

enum class Aggregation : std::uint8_t {
    Plain,    // aggregate_failures
    Located,  // aggregate_failures_with_location with the rule's label
};

struct RuleDescriptor {
    std::string_view rule_id;
    ProfileSet profiles;
    // What the rule reads.
    RuleReader read = {};
    // What it reads instead under PDF/A-1, when PDF/A-1 judges the matter
    // from another list or fact than the later parts.
    RuleReader read_part_1 = {};
    // For a findings rule: a second list appended to a copy of the first
    // before aggregating, so that the rule gives at most one failure.
    FindingsReader merge_with = nullptr;
    // The fixed message of a flag or id-list rule; the template, with one
    // "{}", of a first-location rule.
    std::string_view message = {};
    // A flag rule whose message is built from the inputs.
    MessageWriter write_message = nullptr;
    Aggregation aggregation = Aggregation::Plain;
    std::optional<std::string_view> label = {};
    FailureCategory category = FailureCategory::Conformance;
    // The object a flag rule names; none when null.
    ObjectReader object = nullptr;
    // A gate on a document fact the profile does not decide (the output
    // colour space, the catalog /Lang): when set, the rule is evaluated only
    // where it returns true.
    FlagReader only_when = nullptr;
};

// Appends the failures of one rule for the inputs' profile.
void evaluate_rule(const RuleDescriptor& rule, const RuleInputs& inputs, FailureList& out);

// Evaluates every rule of a table in order.
void evaluate_rules(std::span<const RuleDescriptor> rules, const RuleInputs& inputs, FailureList& out);

// A table of rules evaluated only under the given profiles.
struct RuleGroup {
    std::string_view name;
    ProfileSet profiles;
    std::span<const RuleDescriptor> rules;
};

// The rule on objects that cannot be read, in both branches: one failure
// rendering each object as "object {number} {generation} cannot be read:
// {reason}", joined with "; " up to the finding-text cap, naming the object
// when there is exactly one. The objects the parser could not read come
// first, with the parser's reason, then the streams that content execution
// and then the font inspection could not read.
void unreadable_objects_rule(const RuleInputs& inputs, std::string_view rule_id, FailureList& out);

// ---------------------------------------------------------------------------
// The rule tables (rules_*.cpp) and the order in which the engine walks them
// (rule_catalogue.cpp).

// "PDFA1B-ENCRYPTION-001", evaluated before the stop at an encrypted document.
std::span<const RuleDescriptor> encryption_rules();
// Objects the parser could not read, header, binary comment, data after
// %%EOF, trailer identifiers, catalog.
std::span<const RuleDescriptor> file_structure_rules();
// Implementation limits of values.
std::span<const RuleDescriptor> object_limit_rules();
// Stream layout and filters, signatures, the filters of inline images.
std::span<const RuleDescriptor> stream_safety_rules();
// Raw file syntax.
std::span<const RuleDescriptor> raw_syntax_rules();
// Level-A structure and natural language.
std::span<const RuleDescriptor> level_a_rules();
// Output intents and their destination profiles.
std::span<const RuleDescriptor> output_intent_rules();
// ICC-based, DeviceN and Separation colour spaces, then device colour
// against the PDF/A output colour space.
std::span<const RuleDescriptor> colour_space_rules();
// Image, form and PostScript XObjects.
std::span<const RuleDescriptor> xobject_rules();
// Graphics-state parameters, halftones and transparency.
std::span<const RuleDescriptor> graphics_state_rules();
// Content operators and inline images.
std::span<const RuleDescriptor> content_rules();
// Annotations, actions, interactive forms, catalog-level features, and
// embedded and associated files.
std::span<const RuleDescriptor> annotation_rules();
std::span<const RuleDescriptor> action_rules();
std::span<const RuleDescriptor> form_rules();
std::span<const RuleDescriptor> catalog_feature_rules();
std::span<const RuleDescriptor> embedded_file_rules();
// Names that are not valid UTF-8 (after the embedded-file rules).
std::span<const RuleDescriptor> unicode_name_rules();
// Fonts and Unicode mapping, font embedding last.
std::span<const RuleDescriptor> font_rules();

// PDF/UA-1: objects the parser could not read; the identification schema; the header, metadata stream and the
// catalog dictionaries; structure elements and content tagging; natural
// language.
std::span<const RuleDescriptor> pdfua1_object_rules();
std::span<const RuleDescriptor> pdfua1_identification_rules();
std::span<const RuleDescriptor> pdfua1_document_rules();
std::span<const RuleDescriptor> pdfua1_structure_rules();
std::span<const RuleDescriptor> pdfua1_language_rules();

// The PDF/A rule groups after the encryption stop, in evaluation order.
std::span<const RuleGroup> pdfa_rule_groups();
// The PDF/UA-1 rule groups, in evaluation order.
std::span<const RuleGroup> pdfua1_rule_groups();

}  // namespace validation

}  // namespace vornel
