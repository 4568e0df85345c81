// The metadata rules of PDF/A: the catalog's metadata stream, the XMP packet
// and its schemas, the PDF/A extension schemas, the PDF/A identification
// schema, and for PDF/A-1 the agreement of the Info dictionary with the XMP
// metadata. All of them read the document facts only, and all carry the
// Metadata category.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "document/rule_failure.hpp"
#include "metadata/identification.hpp"
#include "metadata/namespaces.hpp"
#include "report/rendering.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// Every metadata table below stamps this category on its rows, either through with_metadata_object
// or, for the Info rows, directly.
constexpr FailureCategory kMetadata = FailureCategory::Metadata;

// These locators return the id the document recorded for the catalog's Metadata entry and for the
// Info dictionary; an empty optional means none was recorded. Packet, extension and identification
// rows point at the metadata object, and the Info text rows at the Info dictionary.
std::optional<PdfObjectId> metadata_object(const RuleInputs& in) { return in.document.metadata_id; }
std::optional<PdfObjectId> info_object(const RuleInputs& in) { return in.document.info_id; }

// Returns nullptr when the document holds no packet, so each read below starts with xmp(in) && and
// yields false in that case. The message writers dereference the result unchecked, so a packet
// must be present whenever they are called.
const XmpMetadata* xmp(const RuleInputs& in) { return in.document.xmp ? &*in.document.xmp : nullptr; }

// `lead` and then the keys in order, separated by ", ", up to the
// finding-text cap: once the list holds kFindingTextCap bytes it takes no
// further key (the rule has failed already; its message stays bounded). The
// keys that fit are counted first, so the message is written into one block
// of its exact size, without copies of the keys (which may be long).
std::string joined(std::string_view lead, const XmpPropertyKeys& keys) {
    // First pass: count how many keys fit and how many bytes they take with their separators. With
    // a cap of 10 and three 6-byte keys, the first key makes size 6, and the second adds 2 + 6 for
    // 14 and count 2. The third is refused because 14 is at least 10, so the list ends past the
    // cap by at most one key and its separator.
    std::size_t size = 0;
    std::size_t count = 0;
    for (const XmpPropertyKey& key : keys) {
        if (size >= kFindingTextCap) break;
        if (size != 0) size += 2;
        size += key.size();
        ++count;
    }
    std::string out;
    // The reservation equals the final length, so the appends below do not reallocate.
    out.reserve(lead.size() + size);
    out.append(lead);
    // Second pass: append exactly the count keys the first pass admitted, in the same order. A
    // separator goes before each key once the string has grown past the lead.
    for (const XmpPropertyKey& key : keys) {
        if (count == 0) break;
        --count;
        if (out.size() != lead.size()) out.append(", ");
        key.append_to(out);
    }
    return out;
}

template <std::size_t N>
constexpr std::array<RuleDescriptor, N> with_metadata_object(std::array<RuleDescriptor, N> rules) {
    // Sets the category and object on every row of a table taken by value, and returns the edited
    // copy. Being constexpr, it runs at compile time for the constexpr tables, so the rows written
    // below need neither field.
    for (RuleDescriptor& rule : rules) {
        rule.category = kMetadata;
        rule.object = &metadata_object;
    }
    return rules;
}

template <std::size_t... N>
constexpr auto concatenated(const std::array<RuleDescriptor, N>&... tables) {
    // Copies each table in turn into one array whose size is the sum of the table sizes, advancing
    // at by each table's N. The fold over the comma operator fixes the order from left to right.
    // The array is value-initialised first, so RuleDescriptor must have a default state.
    std::array<RuleDescriptor, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(tables.begin(), tables.end(), all.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return all;
}

// ---------------------------------------------------------------------------
// The metadata stream and the XMP packet. Without a usable packet only the
// first three are evaluated.

bool metadata_stream_malformed(const RuleInputs& in) {
    // True unless all four facts hold. For example, a Metadata entry that resolves to a dictionary
    // rather than a stream, or a stream without /Subtype /XML, fails this single rule.
    const PdfDocument& d = in.document;
    return !(d.metadata_present && d.metadata_is_stream && d.metadata_type_is_metadata && d.metadata_subtype_is_xml);
}

std::string xmp_unusable_message(const RuleInputs& in) {
    // value_or supplies an empty text, so an empty optional produces a message that simply ends
    // after the colon.
    return "XMP metadata cannot be parsed: " + in.document.xmp_error.value_or("");
}

std::string undefined_predefined_message(const RuleInputs& in) {
    // The four writers differ only in their lead and their list. Each list passes through joined
    // with its cap, so a packet with hundreds of offending properties still gives a bounded
    // message.
    return joined("XMP uses undefined predefined-schema properties: ", xmp(in)->undefined_predefined_properties);
}

std::string predefined_mismatch_message(const RuleInputs& in) {
    return joined("XMP predefined-schema properties use incompatible value shapes: ",
                  xmp(in)->predefined_value_type_mismatches);
}

std::string undefined_extension_message(const RuleInputs& in) {
    return joined("XMP extension properties are absent from the current extension schemas: ",
                  xmp(in)->undefined_extension_properties);
}

std::string extension_mismatch_message(const RuleInputs& in) {
    return joined("XMP extension properties use incompatible declared value shapes: ",
                  xmp(in)->extension_value_type_mismatches);
}

// Only the structure, filter and XMP-001 rows read facts that exist apart from a packet. Every
// later row begins with xmp(in) && and stays false when no packet is present.
constexpr auto kPacketRules = with_metadata_object(std::array{
    RuleDescriptor{
        .rule_id = "PDFA1B-METADATA-STRUCTURE-001",
        .profiles = kAllPdfA,
        .read = &metadata_stream_malformed,
        .message = "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-METADATA-FILTER-001",
        // ISO 19005-1 forbids a Filter on the catalog's metadata stream;
        // ISO 19005-2 and -3 dropped the ban (the XMP rules read the decoded packet).
        .profiles = kPart1,
        .read = [](const RuleInputs& in) { return in.document.metadata_is_stream && in.document.metadata_has_filter; },
        .message = "the catalog metadata stream dictionary contains a Filter key",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return in.document.xmp_error.has_value(); },
        .write_message = &xmp_unusable_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-PACKET-BYTES-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && xmp(in)->packet_has_bytes_attribute; },
        .message = "the XMP packet header contains the forbidden bytes attribute",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-PACKET-ENCODING-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && xmp(in)->packet_has_encoding_attribute; },
        .message = "the XMP packet header contains the forbidden encoding attribute",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-ENCODING-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) { return xmp(in) && !xmp(in)->packet_is_utf8; },
        .message = "the XMP package must be encoded as UTF-8",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-PREDEFINED-PROPERTY-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && !xmp(in)->undefined_predefined_properties.empty(); },
        .write_message = &undefined_predefined_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && !xmp(in)->predefined_value_type_mismatches.empty(); },
        .write_message = &predefined_mismatch_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && !xmp(in)->undefined_extension_properties.empty(); },
        .write_message = &undefined_extension_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-PROPERTY-DEFINITION-001",
        .profiles = kParts2And3,
        .read =
            [](const RuleInputs& in) {
                // Fires when either list is non-empty, so one undefined property also fails
                // PREDEFINED-PROPERTY or EXTENSION-PROPERTY-DEFINITION above. This row adds one
                // summary failure with a fixed message for the later parts.
                return xmp(in) && (!xmp(in)->undefined_predefined_properties.empty() ||
                                   !xmp(in)->undefined_extension_properties.empty());
            },
        .message = "XMP contains a property not defined by a predefined or declared extension schema",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return xmp(in) && !xmp(in)->extension_value_type_mismatches.empty(); },
        .write_message = &extension_mismatch_message,
    },
});

// ---------------------------------------------------------------------------
// PDF/A extension schema issues: code n of extension_schema_issues is the
// n-th row, reported in ascending order of codes.

struct CodedRule {
    // rule_id and message become the fields of the same names in the generated descriptor.
    std::string_view rule_id;
    std::string_view message;
};

// The issue code is the row's position plus one, so the first row answers to code 1 and the last
// to code 19. Inserting or reordering rows changes which code each identifier reports, and the
// declared size 19 must equal the number of rows.
constexpr std::array<CodedRule, 19> kExtensionIssueRules = {{
    {"PDFA1B-XMP-EXTENSION-FIELDS-001", "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001", "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", "an extension schema definition has an invalid pdfaSchema:schema field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", "an extension schema definition has an invalid property sequence"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", "an extension-schema property has an invalid pdfaProperty:name field"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", "an extension-schema property has an invalid category"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", "an extension-schema property has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", "an extension-schema value type has an invalid pdfaType:type field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", "an extension-schema value type has an invalid namespace URI"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", "an extension-schema value type has an invalid prefix field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", "an extension-schema value type has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", "an extension-schema value type has an invalid field sequence"},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", "an extension-schema field has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description"},
}};

template <std::uint8_t Code>
bool has_extension_issue(const RuleInputs& in) {
    // A template parameter rather than an argument gives each code its own plain function, whose
    // address can sit in a constexpr descriptor. contains tests whether the packet recorded that
    // code.
    return xmp(in) && xmp(in)->extension_schema_issues.contains(Code);
}

template <std::size_t... I>
constexpr auto extension_issue_rules(std::index_sequence<I...>) {
    return with_metadata_object(std::array{RuleDescriptor{
        .rule_id = kExtensionIssueRules[I].rule_id,
        .profiles = kAllPdfA,
        .read = &has_extension_issue<static_cast<std::uint8_t>(I + 1)>,
        .message = kExtensionIssueRules[I].message,
    }...});
}

// make_index_sequence over the table size yields indices 0 to 18, so the generated rules follow
// the order of kExtensionIssueRules.
constexpr auto kExtensionRules = extension_issue_rules(std::make_index_sequence<kExtensionIssueRules.size()>());

// ---------------------------------------------------------------------------
// PDF/A identification.

template <std::uint8_t Code>
bool has_prefix_issue(const RuleInputs& in) {
    // Same scheme as the extension issues, but the codes are named constants from the
    // identification header rather than positions.
    return xmp(in) && xmp(in)->pdfaid_prefix_issues.contains(Code);
}

// Later identification checks return false when this is false, so that case is reported by
// ID-SCHEMA-001 alone.
bool identification_present(const RuleInputs& in) { return xmp(in) && xmp(in)->has_pdfaid_namespace; }

std::int32_t profile_part(ValidationProfile profile) {
    // Maps a profile to the part number it demands: part-1 profiles give 1 and PDF/A-2 profiles
    // give 2. Any profile that is neither counts as part 3.
    if (is_part_1(profile)) return 1;
    return is_pdfa_2(profile) ? 2 : 3;
}

// The conformance letter the profile accepts, and the one its message names.
struct ConformanceLetters {
    // accepted holds every letter that passes; expected is the single letter the message names.
    std::string_view accepted;
    char expected;
};

ConformanceLetters conformance_letters(ValidationProfile profile) {
    using enum ValidationProfile;
    // PdfA1b accepts A or B but its message asks for B. The level-A profiles accept only A and the
    // u profiles only U, and default gives B for every remaining profile.
    switch (profile) {
        case PdfA1b:
            return {"AB", 'B'};  // a level-A document is also a level-B one
        case PdfA1a:
        case PdfA2a:
        case PdfA3a:
            return {"A", 'A'};
        case PdfA2u:
        case PdfA3u:
            return {"U", 'U'};
        default:
            return {"B", 'B'};
    }
}

std::string declares_message(std::string_view what, const std::vector<std::string>& values,
                             std::string_view expected) {
    // For values {"1","2"} and expected "one value 2", this gives the what text, the quoted value
    // list from the rendering helper, and then "expected exactly one value 2".
    return fmt::format("XMP declares {} values {}, expected exactly {}", what, rendering::quoted_list(values),
                       expected);
}

bool part_mismatch(const RuleInputs& in) {
    // Exactly one value must convert to the profile's part. On a PDF/A-2 profile, {"2"} passes,
    // {"2","2"} fails on count, and {"3"} fails on value.
    if (!identification_present(in)) return false;
    const std::vector<std::string>& values = xmp(in)->pdfaid_part_values;
    return values.size() != 1 || metadata::xmp_integer_value(values.front()) != profile_part(in.profile);
}

std::string part_message(const RuleInputs& in) {
    // The expected text names the profile's own part, so a PDF/A-3 run says "one value 3".
    return declares_message("PDF/A part", xmp(in)->pdfaid_part_values,
                            fmt::format("one value {}", profile_part(in.profile)));
}

bool conformance_mismatch(const RuleInputs& in) {
    // The value must be a single character found among the accepted letters. On PdfA1b, "A" and
    // "B" pass, "AB" fails on length, and an empty list fails on count. The search is
    // case-sensitive.
    if (!identification_present(in)) return false;
    const std::vector<std::string>& values = xmp(in)->pdfaid_conformance_values;
    if (values.size() != 1 || values.front().size() != 1) return true;
    return conformance_letters(in.profile).accepted.find(values.front().front()) == std::string_view::npos;
}

std::string conformance_message(const RuleInputs& in) {
    // Names only the expected letter, so on PdfA1b a wrong value is reported as not "one B",
    // though A would also pass.
    return declares_message("PDF/A conformance", xmp(in)->pdfaid_conformance_values,
                            fmt::format("one {}", conformance_letters(in.profile).expected));
}

// The conformance check appears twice under different identifiers: the PDFA1B row lists the b and
// u profiles one by one, and the PDFA1A row uses kLevelA. Both share conformance_mismatch, whose
// accepted letters depend on the profile.
constexpr auto kIdentificationRules = with_metadata_object(std::array{
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-PART-PREFIX-001",
        .profiles = kAllPdfA,
        .read = &has_prefix_issue<metadata::kPdfaidPartPrefixIssue>,
        .message = "the PDF/A identification part property uses a lexical prefix other than pdfaid",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-CONFORMANCE-PREFIX-001",
        .profiles = kAllPdfA,
        .read = &has_prefix_issue<metadata::kPdfaidConformancePrefixIssue>,
        .message = "the PDF/A identification conformance property uses a lexical prefix other than pdfaid",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-AMD-PREFIX-001",
        .profiles = kAllPdfA,
        .read = &has_prefix_issue<metadata::kPdfaidAmdPrefixIssue>,
        .message = "the PDF/A identification amd property uses a lexical prefix other than pdfaid",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-CORR-PREFIX-001",
        .profiles = kParts2And3,
        .read = &has_prefix_issue<metadata::kPdfaidCorrPrefixIssue>,
        .message = "the PDF/A identification corr property uses a lexical prefix other than pdfaid",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-SCHEMA-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return !identification_present(in); },
        .message = "XMP does not contain the PDF/A Identification schema",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-PART-001",
        .profiles = kAllPdfA,
        .read = &part_mismatch,
        .write_message = &part_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-ID-CONFORMANCE-001",
        .profiles = {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b, ValidationProfile::PdfA2u,
                     ValidationProfile::PdfA3b, ValidationProfile::PdfA3u},
        .read = &conformance_mismatch,
        .write_message = &conformance_message,
    },
    RuleDescriptor{
        .rule_id = "PDFA1A-ID-CONFORMANCE-001",
        .profiles = kLevelA,
        .read = &conformance_mismatch,
        .write_message = &conformance_message,
    },
});

// The packet, extension and identification rows stay in this order in the combined table that
// metadata_rules exposes.
constexpr auto kMetadataRules = concatenated(kPacketRules, kExtensionRules, kIdentificationRules);

// ---------------------------------------------------------------------------
// Info against XMP (PDF/A-1). An absent Info entry passes; without a packet
// the XMP values are an empty list.

struct InfoField {
    // key is the Info dictionary key, xmp_label is the name used in messages, and values is a
    // member pointer selecting the matching list in XmpMetadata.
    std::string_view key;
    std::string_view xmp_label;
    std::vector<std::string> XmpMetadata::*values;
};

// Each row's position is the template index passed to info_text_rule below, running from 0 for
// Title to 4 for Producer. Reordering rows here changes which field each rule checks.
constexpr std::array kInfoTextFields = {
    InfoField{"Title", "dc:title['x-default']", &XmpMetadata::dc_title_values},
    InfoField{"Subject", "dc:description['x-default']", &XmpMetadata::dc_description_values},
    InfoField{"Keywords", "pdf:Keywords", &XmpMetadata::pdf_keywords_values},
    InfoField{"Creator", "xmp:CreatorTool", &XmpMetadata::xmp_creator_tool_values},
    InfoField{"Producer", "pdf:Producer", &XmpMetadata::pdf_producer_values},
};

// Index 0 is CreationDate and 1 is ModDate, matching both kDateProperties and the
// compare_info_date instantiations in kInfoRules.
constexpr std::array kInfoDateFields = {
    InfoField{"CreationDate", "xmp:CreateDate", &XmpMetadata::xmp_create_date_values},
    InfoField{"ModDate", "xmp:ModifyDate", &XmpMetadata::xmp_modify_date_values},
};

// The property names of the date fields, for their value-type keys.
constexpr std::array<std::string_view, 2> kDateProperties = {"CreateDate", "ModifyDate"};

// Builds a std::string from the key for find, and returns a pointer into the document's map, or
// nullptr when the entry is absent.
const std::string* info_entry(const RuleInputs& in, std::string_view key) {
    const auto& entries = in.document.info_entries;
    const auto entry = entries.find(std::string(key));
    return entry == entries.end() ? nullptr : &entry->second;
}

const std::vector<std::string>& xmp_values(const RuleInputs& in, const InfoField& field) {
    // A function-local static empty list lets the function return a reference even without a
    // packet; it is initialised only once.
    static const std::vector<std::string> kNone;
    return xmp(in) ? xmp(in)->*field.values : kNone;
}

template <std::size_t I>
bool info_text_differs(const RuleInputs& in) {
    // An absent Info entry passes. Otherwise the XMP side must hold exactly one value equal byte
    // for byte: Info Title "Report" passes against {"Report"}, but fails against {} (as when no
    // packet exists) and against {"Report","Draft"}.
    const std::string* info = info_entry(in, kInfoTextFields[I].key);
    if (info == nullptr) return false;
    const std::vector<std::string>& values = xmp_values(in, kInfoTextFields[I]);
    return values.size() != 1 || values.front() != *info;
}

template <std::size_t I>
std::string info_text_message(const RuleInputs& in) {
    const InfoField& field = kInfoTextFields[I];
    // Dereferences info_entry unchecked, so the entry must exist; info_text_differs returns true
    // only when it does.
    return fmt::format("Info {} {} is not equivalent to {} {}", field.key,
                       rendering::quoted_form(*info_entry(in, field.key)), field.xmp_label,
                       rendering::quoted_list(xmp_values(in, field)));
}

// Author needs exactly one dc:creator property holding exactly one name.
bool info_author_differs(const RuleInputs& in) {
    // Besides holding one value equal to the entry, the packet must hold exactly one dc:creator
    // node. Two dc:creator nodes fail even when the value list holds one matching name.
    const std::string* info = info_entry(in, "Author");
    if (info == nullptr) return false;
    const XmpMetadata* metadata = xmp(in);
    return !(metadata != nullptr && metadata->dc_creator_node_count == 1 && metadata->dc_creator_values.size() == 1 &&
             metadata->dc_creator_values.front() == *info);
}

std::string info_author_message(const RuleInputs& in) {
    // creators stays empty without a packet, so optional_form can show a missing packet apart from
    // an empty list of names.
    std::optional<std::vector<std::string>> creators;
    if (xmp(in)) creators = xmp(in)->dc_creator_values;
    return fmt::format("Info Author {} does not equal the sole dc:creator entry {}",
                       rendering::quoted_form(*info_entry(in, "Author")),
                       rendering::optional_form(creators, [](const auto& v) { return rendering::quoted_list(v); }));
}

// The dates are compared only when the packet holds the property and its
// value has the date type; a value that is not a date is reported by the
// value-type rule instead.
template <std::size_t I>
void compare_info_date(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    // Unlike the text fields, a missing packet or an empty value list reports nothing here,
    // because this rule writes its own failures only after these checks.
    const XmpMetadata* metadata = xmp(in);
    if (metadata == nullptr) return;
    const InfoField& field = kInfoDateFields[I];
    const std::vector<std::string>& values = metadata->*field.values;
    if (values.empty()) return;
    // In fmt, {{ and }} print literal braces, so the key is the XMP namespace in braces, then the
    // property name, then " (date)". This matches the form in which a date-type mismatch is looked
    // up in the set.
    const std::string key = fmt::format("{{{}}}{} (date)", metadata::ns::xmp, kDateProperties[I]);
    if (metadata->predefined_value_type_mismatches.contains(std::string_view(key))) return;
    // compare_field receives the Info id so any failure it adds can point at the Info dictionary,
    // since these rows set no object.
    compare_field(in.document.info_entries, field.key, values, rule_id, field.xmp_label, in.document.info_id, out);
}

template <std::size_t I>
constexpr RuleDescriptor info_text_rule(std::string_view rule_id) {
    // Builds the Part-1 rule for text field I, with its message writer and the Info dictionary as
    // its object.
    return RuleDescriptor{
        .rule_id = rule_id,
        .profiles = kPart1,
        .read = &info_text_differs<I>,
        .write_message = &info_text_message<I>,
        .category = kMetadata,
        .object = &info_object,
    };
}

// Author sits between Title and Subject and has its own functions because of the node count. The
// two date rows wrap compare_info_date, which returns void and appends to the failure list itself,
// in RuleFunction.
constexpr std::array kInfoRules = {
    info_text_rule<0>("PDFA1B-INFO-TITLE-001"),
    RuleDescriptor{
        .rule_id = "PDFA1B-INFO-AUTHOR-001",
        .profiles = kPart1,
        .read = &info_author_differs,
        .write_message = &info_author_message,
        .category = kMetadata,
        .object = &info_object,
    },
    info_text_rule<1>("PDFA1B-INFO-SUBJECT-001"),
    info_text_rule<2>("PDFA1B-INFO-KEYWORDS-001"),
    info_text_rule<3>("PDFA1B-INFO-CREATOR-001"),
    info_text_rule<4>("PDFA1B-INFO-PRODUCER-001"),
    RuleDescriptor{
        .rule_id = "PDFA1B-INFO-CREATIONDATE-001",
        .profiles = kPart1,
        .read = RuleFunction{&compare_info_date<0>},
        .category = kMetadata,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-INFO-MODDATE-001",
        .profiles = kPart1,
        .read = RuleFunction{&compare_info_date<1>},
        .category = kMetadata,
    },
};

}  // namespace

// Both return views over static tables that stay valid for the whole run. The Info rules are kept
// apart from metadata_rules rather than joined into it.
std::span<const RuleDescriptor> metadata_rules() { return kMetadataRules; }
std::span<const RuleDescriptor> info_rules() { return kInfoRules; }

}  // namespace vornel::validation
