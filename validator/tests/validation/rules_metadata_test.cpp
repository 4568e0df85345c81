// The metadata rules of PDF/A: metadata stream and XMP packet, schema
// findings, extension schema issues, PDF/A identification, and under PDF/A-1
// the Info dictionary against the XMP values. First on hand-made facts for
// every PDF/A profile, then on PDF files built by the tests and loaded whole.
// Only failures of category Metadata are compared: every rule here carries
// it, and no other PDF/A rule does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "document/rule_failure.hpp"
#include "loading/inspection_summary.hpp"
#include "support/pdf_builder.hpp"
#include "support/quiet_facts.hpp"
#include "support/xmp_packet.hpp"
#include "validation/rules_engine.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;
using namespace profiles;
using Values = std::vector<std::string>;

constexpr std::array kPdfaProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u};
constexpr PdfObjectId kMetadataId{4, 0};
constexpr PdfObjectId kInfoId{5, 0};

// The identifier as a report of the profile writes it.
std::string written_for(std::string_view rule_id, ValidationProfile profile) {
    // Indexed by the profile's enumerator value, so the order of this table must follow the order
    // of the enumerators; part 1 ids pass through unchanged, so the first two entries are only
    // there to keep the positions.
    static constexpr std::array<std::string_view, 8> kWords = {"PDFA1B", "PDFA1A", "PDFA2B", "PDFA2A",
                                                               "PDFA2U", "PDFA3B", "PDFA3A", "PDFA3U"};
    std::string id(rule_id);
    // Only the six-character profile word is replaced and the rest of the id is kept. For example,
    // under PDF/A-2u "PDFA1B-ID-PART-001" becomes "PDFA2U-ID-PART-001". Under PDF/A-1a a
    // "PDFA1B-..." id stays as written, because part 1 reports keep the PDFA1B or PDFA1A word the
    // rule was written with.
    if (is_parts_2_and_3(profile)) id.replace(0, 6, kWords[static_cast<std::size_t>(profile)]);
    return id;
}

// Gives one comparable text per failure: rule id, message and object joined by " | ", with "-"
// when the failure names no object. An example is "PDFA1B-XMP-001 | XMP metadata cannot be parsed:
// unterminated XML tag | 4 0".
std::string line(const ValidationFailure& f) {
    std::string text = f.rule_id + " | " + f.message + " | ";
    text += f.object ? std::to_string(f.object->number) + " " + std::to_string(f.object->generation) : "-";
    return text;
}

// Keeps the report's own order, so the comparisons also check the order in which the engine lists
// its failures, not only which failures it lists.
std::vector<std::string> metadata_lines(const ValidationReport& report) {
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures) {
        if (f.category == FailureCategory::Metadata) out.push_back(line(f));
    }
    return out;
}

// One expected failure, written once for all profiles with the id under its part 1 word.
// expected_lines keeps only the entries whose profile set holds the profile under test and
// rewrites the id for it.
struct Expected {
    std::string_view rule_id;  // as the engine writes it
    std::string message;
    std::optional<PdfObjectId> object;
    ProfileSet profiles;  // where it is reported
};

// What a report of `profile` lists of `expected`, in report order.
std::vector<std::string> expected_lines(const std::vector<Expected>& expected, ValidationProfile profile) {
    // Rebuilt as ValidationFailure values, so that line() formats expected and actual failures in
    // exactly the same way.
    std::vector<ValidationFailure> failures;
    for (const Expected& e : expected) {
        if (!e.profiles.contains(profile)) continue;
        failures.push_back(
            ValidationFailure{written_for(e.rule_id, profile), e.message, e.object, FailureCategory::Metadata});
    }
    // The report is expected in rule-id order, so each case may list its entries in any order of
    // ids. The stable sort keeps entries with equal ids in the order written. For example,
    // "PDFA1B-ID-SCHEMA-001" sorts before "PDFA1B-METADATA-STRUCTURE-001" even when it is listed
    // after it.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) { return a.rule_id < b.rule_id; });
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures) out.push_back(line(f));
    return out;
}

// The pdfaid:part value that a clean packet declares for the profile: "1", "2" or "3".
std::string_view part_text(ValidationProfile profile) {
    if (is_part_1(profile)) return "1";
    return is_pdfa_2(profile) ? "2" : "3";
}

// The pdfaid:conformance letter for the profile. Every profile not named in a case is a level-b
// profile and falls to "B".
std::string_view conformance_text(ValidationProfile profile) {
    switch (profile) {
        case PdfA1a:
        case PdfA2a:
        case PdfA3a:
            return "A";
        case PdfA2u:
        case PdfA3u:
            return "U";
        default:
            return "B";
    }
}

// Facts that break none of the metadata rules under `profile`.
struct Facts {
    PdfDocument document;
    InspectionSummary inspection;

    // Sets up a catalog at 1 0, the metadata stream at 4 0, the Info dictionary at 5 0, and a
    // UTF-8 packet with the identification schema and exactly one part value and one conformance
    // value matching the profile. Cases change one fact at a time, so any Metadata failure comes
    // from that change alone.
    explicit Facts(ValidationProfile profile) {
        document.catalog_present = true;
        inspection.document_features.catalog_id = PdfObjectId{1, 0};
        document.metadata_id = kMetadataId;
        document.info_id = kInfoId;
        // The packet returned here is the one cases later reach through document.xmp; resetting
        // that optional models a packet that is missing or could not be read.
        XmpMetadata& xmp = test::metadata_stream(document);
        xmp.packet_is_utf8 = true;
        xmp.has_pdfaid_namespace = true;
        xmp.pdfaid_part_values = {std::string(part_text(profile))};
        xmp.pdfaid_conformance_values = {std::string(conformance_text(profile))};
    }
};

// A named change to the clean facts, and the failures it must produce, each tagged with the
// profiles that report it.
struct Case {
    const char* name;
    std::function<void(Facts&)> apply;
    std::vector<Expected> expected;
};

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            // Fresh facts for each profile, because apply mutates them and validate_document takes
            // the document and inspection by move.
            Facts facts(profile);
            c.apply(facts);
            const ValidationReport report =
                validate_document(std::move(facts.document), std::move(facts.inspection), profile);
            // Only Metadata lines are compared, so failures of other categories that these sparse
            // facts may raise do not disturb the result.
            EXPECT_EQ(metadata_lines(report), expected_lines(c.expected, profile));
        }
    }
}

TEST(RulesMetadata, MetadataStreamAndPacket) {
    const std::string structure = "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML";
    const std::string no_schema = "XMP does not contain the PDF/A Identification schema";
    const std::vector<Case> cases = {
        {"clean", [](Facts&) {}, {}},
        {"no /Metadata",
         [](Facts& f) {
             // Clears every metadata fact, including metadata_id, so both expected failures name
             // no object and print "-".
             f.document.metadata_present = f.document.metadata_is_stream = false;
             f.document.metadata_type_is_metadata = f.document.metadata_subtype_is_xml = false;
             f.document.metadata_id.reset();
             f.document.xmp.reset();
         },
         {{"PDFA1B-METADATA-STRUCTURE-001", structure, std::nullopt, kAllPdfA},
          {"PDFA1B-ID-SCHEMA-001", no_schema, std::nullopt, kAllPdfA}}},
        {"/Metadata is not a stream",
         [](Facts& f) {
             f.document.metadata_is_stream = f.document.metadata_type_is_metadata = false;
             f.document.metadata_subtype_is_xml = false;
             f.document.xmp.reset();
             // The error text follows the fixed prefix "XMP metadata cannot be parsed: " in the
             // XMP-001 message. The schema failure still names 4 0, because metadata_id is kept.
             f.document.xmp_error = "required object has an unexpected type: Metadata is not a stream";
         },
         {{"PDFA1B-METADATA-STRUCTURE-001", structure, kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-001",
           "XMP metadata cannot be parsed: required object has an unexpected type: Metadata is not a stream",
           kMetadataId, kAllPdfA},
          {"PDFA1B-ID-SCHEMA-001", no_schema, kMetadataId, kAllPdfA}}},
        {"no /Subtype /XML", [](Facts& f) { f.document.metadata_subtype_is_xml = false; },
         {{"PDFA1B-METADATA-STRUCTURE-001", structure, kMetadataId, kAllPdfA}}},
        {"a /Filter",
         [](Facts& f) { f.document.metadata_has_filter = true; },
         {{"PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key",
           kMetadataId, kPart1}}},
        {"packet flags",
         [](Facts& f) {
             // The bytes and encoding header attributes fail under every part. A packet that is
             // not UTF-8 is reported only under parts 2 and 3.
             f.document.xmp->packet_has_bytes_attribute = true;
             f.document.xmp->packet_has_encoding_attribute = true;
             f.document.xmp->packet_is_utf8 = false;
         },
         {{"PDFA1B-XMP-PACKET-BYTES-001", "the XMP packet header contains the forbidden bytes attribute",
           kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-PACKET-ENCODING-001", "the XMP packet header contains the forbidden encoding attribute",
           kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8", kMetadataId, kParts2And3}}},
        {"undefined predefined properties",
         [](Facts& f) {
             // The keys are written Zed first, yet the expected message lists Alpha first, so the
             // listing is sorted. Under parts 2 and 3 the general property-definition rule fails
             // alongside the predefined one.
             f.document.xmp->undefined_predefined_properties = {"{http://ns.adobe.com/pdf/1.3/}Zed",
                                                                "{http://ns.adobe.com/pdf/1.3/}Alpha"};
         },
         {{"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
           "XMP uses undefined predefined-schema properties: {http://ns.adobe.com/pdf/1.3/}Alpha, "
           "{http://ns.adobe.com/pdf/1.3/}Zed",
           kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-PROPERTY-DEFINITION-001",
           "XMP contains a property not defined by a predefined or declared extension schema", kMetadataId,
           kParts2And3}}},
        {"predefined value-type mismatches",
         [](Facts& f) { f.document.xmp->predefined_value_type_mismatches = {"{urn:a}b (integer)", "{urn:a}c (date)"}; },
         {{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
           "XMP predefined-schema properties use incompatible value shapes: {urn:a}b (integer), {urn:a}c (date)",
           kMetadataId, kAllPdfA}}},
        {"undefined extension properties",
         [](Facts& f) { f.document.xmp->undefined_extension_properties = {"{urn:e}p"}; },
         {{"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
           "XMP extension properties are absent from the current extension schemas: {urn:e}p", kMetadataId,
           kAllPdfA},
          {"PDFA1B-XMP-PROPERTY-DEFINITION-001",
           "XMP contains a property not defined by a predefined or declared extension schema", kMetadataId,
           kParts2And3}}},
        {"extension value-type mismatches",
         [](Facts& f) { f.document.xmp->extension_value_type_mismatches = {"{urn:e}p (undefined)"}; },
         {{"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
           "XMP extension properties use incompatible declared value shapes: {urn:e}p (undefined)", kMetadataId,
           kAllPdfA}}},
    };
    check_cases(cases);
}

TEST(RulesMetadata, PropertyListingsStopAtTheFindingTextCap) {
    // A listing that already holds kFindingTextCap bytes takes no further
    // key; one a byte short takes the next whole key. The rule fails either way.
    const std::string prefix = "XMP extension properties are absent from the current extension schemas: ";
    // Two lengths for the first key: exactly kFindingTextCap and one byte less. The expression
    // first_length - 7 needs a cap of at least 7.
    for (const std::size_t first_length : {kFindingTextCap, kFindingTextCap - 1}) {
        SCOPED_TRACE(first_length);
        // "{urn:e}" is seven bytes, so the key is first_length bytes long. It begins with "a", so
        // it sorts before "{urn:e}b" and comes first whether or not the listing is sorted.
        const std::string first = "{urn:e}" + std::string(first_length - 7, 'a');
        Facts facts(PdfA2b);
        facts.document.xmp->undefined_extension_properties = {first, "{urn:e}b", "{urn:e}c"};
        const ValidationReport report =
            validate_document(std::move(facts.document), std::move(facts.inspection), PdfA2b);
        const auto found = std::find_if(report.failures.begin(), report.failures.end(), [](const auto& f) {
            return f.rule_id == "PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001";
        });
        ASSERT_NE(found, report.failures.end());
        // At the cap, nothing follows the first key. One byte short, ", {urn:e}b" is added whole
        // even though it runs past the cap, and "{urn:e}c" is then left out.
        EXPECT_EQ(found->message, prefix + first + (first_length < kFindingTextCap ? ", {urn:e}b" : ""));
    }
}

TEST(RulesMetadata, ExtensionSchemaIssues) {
    const std::vector<Case> cases = {
        {"first, middle and last codes",
         [](Facts& f) { f.document.xmp->extension_schema_issues = {1, 7, 19}; },
         {{"PDFA1B-XMP-EXTENSION-FIELDS-001",
           "an XMP extension-schema object contains a field not defined by PDF/A-1", kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
           "an extension schema definition has an invalid value-type sequence", kMetadataId, kAllPdfA},
          {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description",
           kMetadataId, kAllPdfA}}},
        {"codes outside the table are passed over",
         [](Facts& f) { f.document.xmp->extension_schema_issues = {0, 20, 255}; },
         {}},
    };
    check_cases(cases);

    // Every code has its own rule.
    Facts facts(PdfA1b);
    // All codes 1 to 19 at once. Nineteen distinct ids show that no two codes share a rule.
    for (std::uint8_t code = 1; code <= 19; ++code) facts.document.xmp->extension_schema_issues.insert(code);
    const ValidationReport report =
        validate_document(std::move(facts.document), std::move(facts.inspection), PdfA1b);
    std::set<std::string> ids;
    for (const ValidationFailure& f : report.failures) {
        // Only ids with the extension prefix are counted; the clean facts raise no other extension
        // rule, so the count stays 19.
        if (f.rule_id.starts_with("PDFA1B-XMP-EXTENSION-")) ids.insert(f.rule_id);
    }
    EXPECT_EQ(ids.size(), 19u);
}

TEST(RulesMetadata, Identification) {
    // The {} placeholder receives the property name, for example "the PDF/A identification part
    // property ...".
    const std::string prefix = "the PDF/A identification {} property uses a lexical prefix other than pdfaid";
    const auto prefix_message = [&](std::string_view name) {
        std::string m = prefix;
        m.replace(m.find("{}"), 2, name);
        return m;
    };
    // Prefix issue codes 4 to 7 name part, conformance, amd and corr, and the corr rule is
    // reported only under parts 2 and 3. With the namespace removed but matching values kept, only
    // the schema rule fails. Prefixing "+0" turns "1" into "+01", which still passes because the
    // part is compared as an integer.
    const std::vector<Case> cases = {
        {"every prefix issue",
         [](Facts& f) { f.document.xmp->pdfaid_prefix_issues = {4, 5, 6, 7}; },
         {{"PDFA1B-ID-PART-PREFIX-001", prefix_message("part"), kMetadataId, kAllPdfA},
          {"PDFA1B-ID-CONFORMANCE-PREFIX-001", prefix_message("conformance"), kMetadataId, kAllPdfA},
          {"PDFA1B-ID-AMD-PREFIX-001", prefix_message("amd"), kMetadataId, kAllPdfA},
          {"PDFA1B-ID-CORR-PREFIX-001", prefix_message("corr"), kMetadataId, kParts2And3}}},
        {"no identification schema, values left over",
         [](Facts& f) { f.document.xmp->has_pdfaid_namespace = false; },
         {{"PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema", kMetadataId,
           kAllPdfA}}},
        {"part written twice",
         [](Facts& f) {
             // Repeats the clean value, so even two equal values break the exactly-one rule. The
             // message quotes each value and names the part the profile expects.
             const std::string part = f.document.xmp->pdfaid_part_values.front();
             f.document.xmp->pdfaid_part_values = {part, part};
         },
         {{"PDFA1B-ID-PART-001", R"(XMP declares PDF/A part values ["1", "1"], expected exactly one value 1)",
           kMetadataId, kPart1},
          {"PDFA1B-ID-PART-001", R"(XMP declares PDF/A part values ["2", "2"], expected exactly one value 2)",
           kMetadataId, kPdfA2},
          {"PDFA1B-ID-PART-001", R"(XMP declares PDF/A part values ["3", "3"], expected exactly one value 3)",
           kMetadataId, kPdfA3}}},
        {"part read as an integer",
         [](Facts& f) { f.document.xmp->pdfaid_part_values.front().insert(0, "+0"); },
         {}},
        {"no part, no conformance",
         [](Facts& f) {
             // Each profile reports one part entry and one conformance entry from the list below.
             // Level-A profiles report under the PDFA1A id, the others under PDFA1B, and each
             // message names the profile's own letter.
             f.document.xmp->pdfaid_part_values.clear();
             f.document.xmp->pdfaid_conformance_values.clear();
         },
         {{"PDFA1B-ID-PART-001", "XMP declares PDF/A part values [], expected exactly one value 1", kMetadataId,
           kPart1},
          {"PDFA1B-ID-PART-001", "XMP declares PDF/A part values [], expected exactly one value 2", kMetadataId,
           kPdfA2},
          {"PDFA1B-ID-PART-001", "XMP declares PDF/A part values [], expected exactly one value 3", kMetadataId,
           kPdfA3},
          {"PDFA1B-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [], expected exactly one B",
           kMetadataId, {PdfA1b, PdfA2b, PdfA3b}},
          {"PDFA1B-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [], expected exactly one U",
           kMetadataId, {PdfA2u, PdfA3u}},
          {"PDFA1A-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [], expected exactly one A",
           kMetadataId, kLevelA}}},
    };
    check_cases(cases);
}

TEST(RulesMetadata, ConformanceLettersPerProfile) {
    // A local Case that shadows the outer one: a declared letter and the profiles that accept it.
    struct Case {
        std::string value;
        ProfileSet accepted;
    };
    // "A" passes under PDF/A-1b as well as under every level-A profile. Under parts 2 and 3 only
    // the profile's own letter passes. Lowercase, a leading space, two letters and the empty
    // string are rejected everywhere.
    const std::vector<Case> cases = {
        {"A", {PdfA1b, PdfA1a, PdfA2a, PdfA3a}},
        {"B", {PdfA1b, PdfA2b, PdfA3b}},
        {"U", {PdfA2u, PdfA3u}},
        {"b", {}},
        {" B", {}},
        {"AB", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(c.value + " under " + std::string(display_name(profile)));
            Facts facts(profile);
            facts.document.xmp->pdfaid_conformance_values = {c.value};
            const ValidationReport report =
                validate_document(std::move(facts.document), std::move(facts.inspection), profile);
            const std::vector<std::string> lines = metadata_lines(report);
            if (c.accepted.contains(profile)) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            // The rule id depends on whether the profile is level A, not on the declared value.
            const std::string id = written_for(is_level_a(profile) ? "PDFA1A-ID-CONFORMANCE-001"
                                                                   : "PDFA1B-ID-CONFORMANCE-001",
                                               profile);
            ASSERT_EQ(lines.size(), 1u);
            // Only the start and end of the line are checked, leaving out how the engine quotes
            // the declared value. The end must name the profile's letter and object 4 0.
            EXPECT_TRUE(lines.front().starts_with(id + " | XMP declares PDF/A conformance values [")) << lines.front();
            EXPECT_TRUE(lines.front().ends_with(std::string("], expected exactly one ") +
                                                std::string(conformance_text(profile)) + " | 4 0"))
                << lines.front();
        }
    }
}

TEST(RulesMetadata, InfoAgainstXmp) {
    // Builds an apply function that sets the Info entries. The map is moved into the closure, and
    // each call copies the same entries into the facts.
    const auto with_info = [](std::map<std::string, std::string> entries) {
        return [entries = std::move(entries)](Facts& f) { f.document.info_entries = entries; };
    };
    const std::vector<Case> cases = {
        {"matching texts",
         [](Facts& f) {
             // Author passes because there is one creator node holding one equal name. Trapped has
             // no XMP value set here and raises no failure.
             f.document.info_entries = {{"Title", "T"}, {"Author", "A"}, {"Subject", "S"}, {"Keywords", "K"},
                                        {"Creator", "C"}, {"Producer", "P"}, {"Trapped", "/True"}};
             XmpMetadata& x = *f.document.xmp;
             x.dc_title_values = {"T"};
             x.dc_creator_node_count = 1;
             x.dc_creator_values = {"A"};
             x.dc_description_values = {"S"};
             x.pdf_keywords_values = {"K"};
             x.xmp_creator_tool_values = {"C"};
             x.pdf_producer_values = {"P"};
         },
         {}},
        {"differing texts",
         [](Facts& f) {
             // The quote in Title appears escaped as \" in the message. Subject fails against two
             // equal values, Keywords fails against "K " because spaces are not trimmed, and
             // Creator and Producer fail against empty lists. Author is absent, so no author rule
             // runs.
             f.document.info_entries = {{"Title", "T\"itle"}, {"Subject", "S"}, {"Keywords", "K"},
                                        {"Creator", "C"}, {"Producer", "P"}};
             XmpMetadata& x = *f.document.xmp;
             x.dc_title_values = {"Title"};
             x.dc_description_values = {"S", "S"};
             x.pdf_keywords_values = {"K "};
         },
         {{"PDFA1B-INFO-TITLE-001",
           R"(Info Title "T\"itle" is not equivalent to dc:title['x-default'] ["Title"])", kInfoId, kPart1},
          {"PDFA1B-INFO-SUBJECT-001",
           R"(Info Subject "S" is not equivalent to dc:description['x-default'] ["S", "S"])", kInfoId, kPart1},
          {"PDFA1B-INFO-KEYWORDS-001", R"(Info Keywords "K" is not equivalent to pdf:Keywords ["K "])", kInfoId,
           kPart1},
          {"PDFA1B-INFO-CREATOR-001", R"(Info Creator "C" is not equivalent to xmp:CreatorTool [])", kInfoId,
           kPart1},
          {"PDFA1B-INFO-PRODUCER-001", R"(Info Producer "P" is not equivalent to pdf:Producer [])", kInfoId,
           kPart1}}},
        {"XMP values without Info entries", [](Facts& f) { f.document.xmp->dc_title_values = {"T"}; }, {}},
        {"Title and Author without a packet",
         [](Facts& f) {
             // The previous case shows that XMP values alone raise nothing, because only Info
             // entries start these comparisons. Without a packet, Title compares against [] and
             // Author against None, while CreationDate raises nothing. The schema failure still
             // names 4 0, because metadata_id is kept.
             f.document.xmp.reset();
             f.document.info_entries = {{"Title", "T"}, {"Author", "A"}, {"CreationDate", "D:2024"}};
         },
         {{"PDFA1B-INFO-TITLE-001", R"(Info Title "T" is not equivalent to dc:title['x-default'] [])", kInfoId,
           kPart1},
          {"PDFA1B-INFO-AUTHOR-001", R"(Info Author "A" does not equal the sole dc:creator entry None)", kInfoId,
           kPart1},
          {"PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema", kMetadataId,
           kAllPdfA}}},
        {"Author against two creator properties",
         [](Facts& f) {
             // Two dc:creator properties fail even though the name matches, because Author must
             // equal the sole entry; the message prints Some(["A"]).
             f.document.info_entries = {{"Author", "A"}};
             f.document.xmp->dc_creator_node_count = 2;
             f.document.xmp->dc_creator_values = {"A"};
         },
         {{"PDFA1B-INFO-AUTHOR-001", R"(Info Author "A" does not equal the sole dc:creator entry Some(["A"]))",
           kInfoId, kPart1}}},
        {"Author against a creator property without names",
         [](Facts& f) {
             // One creator node with no names prints Some([]) and fails.
             f.document.info_entries = {{"Author", "A"}};
             f.document.xmp->dc_creator_node_count = 1;
         },
         {{"PDFA1B-INFO-AUTHOR-001", R"(Info Author "A" does not equal the sole dc:creator entry Some([]))",
           kInfoId, kPart1}}},
        {"equivalent dates",
         [](Facts& f) {
             // 03:04:05+01:00 is 02:04:05Z, and 03:04:05Z is 04:04:05+01:00, so each pair names
             // the same instant and passes.
             f.document.info_entries = {{"CreationDate", "D:20240102030405+01'00'"},
                                        {"ModDate", "D:20240102030405Z"}};
             f.document.xmp->xmp_create_date_values = {"2024-01-02T02:04:05Z"};
             f.document.xmp->xmp_modify_date_values = {"2024-01-02T04:04:05+01:00"};
         },
         {}},
        {"differing dates",
         [](Facts& f) {
             // A CreateDate one second later fails, and two equal ModifyDate values fail as well,
             // because one value is required.
             f.document.info_entries = {{"CreationDate", "D:20240102030405Z"}, {"ModDate", "D:20240102030405Z"}};
             f.document.xmp->xmp_create_date_values = {"2024-01-02T03:04:06Z"};
             f.document.xmp->xmp_modify_date_values = {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z"};
         },
         {{"PDFA1B-INFO-CREATIONDATE-001",
           R"(Info CreationDate "D:20240102030405Z" is not equivalent to xmp:CreateDate ["2024-01-02T03:04:06Z"])",
           kInfoId, kPart1},
          {"PDFA1B-INFO-MODDATE-001",
           R"(Info ModDate "D:20240102030405Z" is not equivalent to xmp:ModifyDate ["2024-01-02T03:04:05Z", )"
           R"("2024-01-02T03:04:05Z"])",
           kInfoId, kPart1}}},
        {"dates absent from the packet, or not of the date type",
         [](Facts& f) {
             // CreationDate has no XMP value, and ModifyDate is listed as a date-type mismatch, so
             // neither Info date rule fires; only the value-type rule is reported.
             f.document.info_entries = {{"CreationDate", "D:20240102030405Z"}, {"ModDate", "D:20240102030405Z"}};
             f.document.xmp->xmp_modify_date_values = {"yesterday"};
             f.document.xmp->predefined_value_type_mismatches = {"{http://ns.adobe.com/xap/1.0/}ModifyDate (date)"};
         },
         {{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
           "XMP predefined-schema properties use incompatible value shapes: "
           "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)",
           kMetadataId, kAllPdfA}}},
        {"a mismatch of another property does not silence the dates",
         [](Facts& f) {
             // Here the mismatch names CreateDate, so ModDate is still compared with "yesterday"
             // and fails.
             f.document.info_entries = {{"ModDate", "D:20240102030405Z"}};
             f.document.xmp->xmp_modify_date_values = {"yesterday"};
             f.document.xmp->predefined_value_type_mismatches = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
         },
         {{"PDFA1B-INFO-MODDATE-001", R"(Info ModDate "D:20240102030405Z" is not equivalent to xmp:ModifyDate )"
                                      R"(["yesterday"])",
           kInfoId, kPart1},
          {"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
           "XMP predefined-schema properties use incompatible value shapes: "
           "{http://ns.adobe.com/xap/1.0/}CreateDate (date)",
           kMetadataId, kAllPdfA}}},
        {"an Info dictionary written directly names no object",
         [&](Facts& f) {
             // Reuses with_info. Removing info_id makes the failure name no object, so its line
             // ends in "-".
             with_info({{"Producer", "P"}})(f);
             f.document.info_id.reset();
         },
         {{"PDFA1B-INFO-PRODUCER-001", R"(Info Producer "P" is not equivalent to pdf:Producer [])", std::nullopt,
           kPart1}}},
    };
    check_cases(cases);
}

// ---------------------------------------------------------------------------
// Whole files.

const std::string kDeclarations = test::kDeclareDc +
                                  " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'" +
                                  test::kDeclarePdfaid;

// Wraps the properties with the dc, pdf, xmp and pdfaid namespace declarations under the given
// xpacket header; tests pass their own header to add attributes.
std::string packet(const std::string& properties, const std::string& header = test::kXpacketBegin) {
    return test::xmp_packet(test::xmp_description(properties), kDeclarations, header);
}

using test::pdfa_identification;

// A one-page file; with `metadata`, the catalog's /Metadata is object 4 with
// those dictionary entries and data; with `info`, the trailer's /Info is
// object 5 with those entries.
std::string pdf(std::optional<std::pair<std::string, std::string>> metadata, std::optional<std::string> info = {}) {
    // Objects are added as catalog, pages tree and one page, matching the 2 0 R and 3 0 R
    // references inside them. The catalog names 4 0 R only when a metadata stream is given.
    test::PdfBuilder builder;
    builder.add(metadata ? "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>" : "<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    if (metadata) {
        builder.set_stream(4, metadata->first, metadata->second);
    } else {
        // Without metadata, object 4 is still written, as null, and nothing refers to it.
        builder.set(4, "null");
    }
    // Both /ID strings are equal. /Info 5 0 R is appended only when entries are given.
    std::string trailer = "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    if (info) {
        builder.set(5, "<< " + *info + " >>");
        trailer += " /Info 5 0 R";
    }
    builder.trailer(trailer);
    return builder.build();
}

// Dictionary entries for a well-formed metadata stream. The data is stored as given, with no
// filter.
std::pair<std::string, std::string> xml_stream(std::string data) {
    return {" /Type /Metadata /Subtype /XML", std::move(data)};
}

// Loads and validates the whole file with empty options, then keeps its Metadata lines in report
// order.
std::vector<std::string> metadata_lines_of(const std::string& file, ValidationProfile profile) {
    return metadata_lines(validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {}));
}

// Expects the same two failures as the hand-made "no /Metadata" case, now from a loaded file;
// neither failure names an object.
TEST(RulesMetadataFiles, WithoutMetadata) {
    const std::string file = pdf(std::nullopt);
    for (ValidationProfile profile : kPdfaProfiles) {
        SCOPED_TRACE(display_name(profile));
        EXPECT_EQ(metadata_lines_of(file, profile),
                  expected_lines({{"PDFA1B-METADATA-STRUCTURE-001",
                                   "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
                                   std::nullopt, kAllPdfA},
                                  {"PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema",
                                   std::nullopt, kAllPdfA}},
                                 profile));
    }
}

TEST(RulesMetadataFiles, ConformanceLettersPerPart) {
    // Each declared part and letter, validated under every PDF/A profile:
    // which identification rules fail.
    struct Case {
        std::string_view part;
        std::string_view conformance;
        ProfileSet part_fails;
        ProfileSet conformance_fails;
    };
    // A packet declaring part 1 fails the part rule under parts 2 and 3, and so on for the other
    // parts. Letters follow the rules of ConformanceLettersPerProfile: "A" also passes under
    // PDF/A-1b, and "U" passes only under 2u and 3u.
    const std::vector<Case> cases = {
        {"1", "B", kParts2And3, {PdfA1a, PdfA2a, PdfA2u, PdfA3a, PdfA3u}},
        {"1", "A", kParts2And3, {PdfA2b, PdfA2u, PdfA3b, PdfA3u}},
        {"2", "B", kPart1 | kPdfA3, {PdfA1a, PdfA2a, PdfA2u, PdfA3a, PdfA3u}},
        {"2", "U", kPart1 | kPdfA3, {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA3b, PdfA3a}},
        {"3", "A", kPart1 | kPdfA2, {PdfA2b, PdfA2u, PdfA3b, PdfA3u}},
    };
    for (const Case& c : cases) {
        const std::string file = pdf(xml_stream(packet(pdfa_identification(c.part, c.conformance))));
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.part) + std::string(c.conformance) + " under " +
                         std::string(display_name(profile)));
            std::vector<std::string> ids;
            // Only ids are compared: the text before the first " | ".
            for (const std::string& l : metadata_lines_of(file, profile)) ids.push_back(l.substr(0, l.find(" | ")));
            std::vector<std::string> expected;
            if (c.conformance_fails.contains(profile)) {
                expected.push_back(written_for(
                    is_level_a(profile) ? "PDFA1A-ID-CONFORMANCE-001" : "PDFA1B-ID-CONFORMANCE-001", profile));
            }
            if (c.part_fails.contains(profile)) expected.push_back(written_for("PDFA1B-ID-PART-001", profile));
            // The report is in id order, and a conformance id sorts before the part id of the same
            // profile, since C comes before P.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ids, expected);
        }
    }
}

TEST(RulesMetadataFiles, PacketHeaderEncodingAndFilter) {
    // Carries the bytes and encoding attributes that the packet rules forbid.
    const std::string header = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d' bytes='1024' encoding='UTF-8'?>";
    const std::string xmp = packet(pdfa_identification("1", "B"), header);
    // The same packet in UTF-16LE with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // A zero byte follows each byte after the FF FE mark, which is UTF-16LE for packet text in
    // ASCII.
    for (const char c : xmp) utf16 += std::string{c, '\0'};

    // Under PDF/A-1b the UTF-8 packet fails only the two header rules, since it declares 1 and B.
    const std::vector<std::string> plain = metadata_lines_of(pdf(xml_stream(xmp)), PdfA1b);
    EXPECT_EQ(plain, (std::vector<std::string>{
                         "PDFA1B-XMP-PACKET-BYTES-001 | the XMP packet header contains the forbidden bytes attribute "
                         "| 4 0",
                         "PDFA1B-XMP-PACKET-ENCODING-001 | the XMP packet header contains the forbidden encoding "
                         "attribute | 4 0"}));

    std::vector<std::string> ids;
    for (const std::string& l : metadata_lines_of(pdf(xml_stream(utf16)), PdfA2b)) {
        ids.push_back(l.substr(0, l.find(" | ")));
    }
    // The UTF-16 packet is still read: its header attributes are found, its part 1 fails under
    // PDF/A-2b, and the encoding rule adds the non-UTF-8 failure.
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFA2B-ID-PART-001", "PDFA2B-XMP-ENCODING-001",
                                             "PDFA2B-XMP-PACKET-BYTES-001", "PDFA2B-XMP-PACKET-ENCODING-001"}));

    const std::string filtered =
        pdf(std::pair<std::string, std::string>{" /Type /Metadata /Subtype /XML /Filter /FlateDecode",
                                                test::flate(packet(pdfa_identification("1", "B")))});
    // PDF/A-1a needs an "A" declaration, so a separate packet keeps the conformance rule from
    // failing under that profile.
    const std::string filtered_level_a =
        pdf(std::pair<std::string, std::string>{" /Type /Metadata /Subtype /XML /Filter /FlateDecode",
                                                test::flate(packet(pdfa_identification("1", "A")))});
    // Under part 1 the filtered stream fails only the filter rule; the identification in the
    // decoded packet passes.
    for (const ValidationProfile profile : {PdfA1b, PdfA1a}) {
        EXPECT_EQ(metadata_lines_of(profile == PdfA1a ? filtered_level_a : filtered, profile),
                  (std::vector<std::string>{written_for("PDFA1B-METADATA-FILTER-001", profile) +
                                            " | the catalog metadata stream dictionary contains a Filter key | 4 0"}));
    }
    // Parts 2 and 3 accept a compressed packet and hold the decoded packet to the XMP rules.
    for (const ValidationProfile profile : {PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u}) {
        // Part and letter are taken from the profile, so the identification passes and any failure
        // comes from the packet header.
        const std::string part = profile == PdfA2b || profile == PdfA2a || profile == PdfA2u ? "2" : "3";
        const std::string conformance = profile == PdfA2b || profile == PdfA3b   ? "B"
                                        : profile == PdfA2a || profile == PdfA3a ? "A"
                                                                                 : "U";
        const std::string compressed =
            pdf(std::pair<std::string, std::string>{" /Type /Metadata /Subtype /XML /Filter /FlateDecode",
                                                    test::flate(packet(pdfa_identification(part, conformance)))});
        EXPECT_EQ(metadata_lines_of(compressed, profile), std::vector<std::string>{}) << part << conformance;
        // The same compressed packet with the forbidden header: after decoding, the bytes and
        // encoding rules still fail.
        const std::string compressed_with_bytes = pdf(std::pair<std::string, std::string>{
            " /Type /Metadata /Subtype /XML /Filter /FlateDecode",
            test::flate(packet(pdfa_identification(part, conformance), header))});
        std::vector<std::string> ids;
        for (const std::string& l : metadata_lines_of(compressed_with_bytes, profile)) {
            ids.push_back(l.substr(0, l.find(" | ")));
        }
        EXPECT_EQ(ids, (std::vector<std::string>{written_for("PDFA1B-XMP-PACKET-BYTES-001", profile),
                                                 written_for("PDFA1B-XMP-PACKET-ENCODING-001", profile)}))
            << part << conformance;
    }

    // A start tag that is never closed: the parse fails, and since no packet is read the schema
    // rule fails too; both failures name 4 0.
    const std::string broken = pdf(xml_stream("<x:xmpmeta"));
    EXPECT_EQ(metadata_lines_of(broken, PdfA1b),
              (std::vector<std::string>{
                  "PDFA1B-ID-SCHEMA-001 | XMP does not contain the PDF/A Identification schema | 4 0",
                  "PDFA1B-XMP-001 | XMP metadata cannot be parsed: unterminated XML tag | 4 0"}));
}

TEST(RulesMetadataFiles, InfoAgainstXmpUnderPdfA1) {
    // The XMP holds title Report, creator Ann, CreateDate 03:04:05+01:00, ModifyDate 03:04:05Z,
    // and the producer.
    const std::string xmp =
        packet(pdfa_identification("1", "B") +
               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Report</rdf:li></rdf:Alt></dc:title>"
               "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"
               "<xmp:CreateDate>2024-01-02T03:04:05+01:00</xmp:CreateDate>"
               "<xmp:ModifyDate>2024-01-02T03:04:05Z</xmp:ModifyDate>"
               "<pdf:Producer>vornel</pdf:Producer>");
    // Title and Producer are equal, and Author Bob differs from Ann. CreationDate 02:04:05Z is the
    // same instant as 03:04:05+01:00, while ModDate is one second later and fails.
    const std::string info =
        "/Title (Report) /Author (Bob) /Producer (vornel) /CreationDate (D:20240102020405Z) "
        "/ModDate (D:20240102030406Z)";
    const std::string file = pdf(xml_stream(xmp), info);
    EXPECT_EQ(metadata_lines_of(file, PdfA1b),
              (std::vector<std::string>{
                  R"(PDFA1B-INFO-AUTHOR-001 | Info Author "Bob" does not equal the sole dc:creator entry )"
                  R"(Some(["Ann"]) | 5 0)",
                  R"(PDFA1B-INFO-MODDATE-001 | Info ModDate "D:20240102030406Z" is not equivalent to )"
                  R"(xmp:ModifyDate ["2024-01-02T03:04:05Z"] | 5 0)"}));
    // The Info rules belong to PDF/A-1.
    EXPECT_EQ(metadata_lines_of(file, PdfA2b).size(), 1u);  // the part only

    // A date that is not a date is reported by the value-type rule, not
    // compared with the Info date.
    const std::string not_a_date = pdf(
        xml_stream(packet(pdfa_identification("1", "B") + "<xmp:CreateDate>soon</xmp:CreateDate>")),
        "/CreationDate (D:20240102)");
    // "soon" fails the predefined value type, so CreationDate is not compared with it and no Info
    // date rule fires.
    std::vector<std::string> ids;
    for (const std::string& l : metadata_lines_of(not_a_date, PdfA1b)) ids.push_back(l.substr(0, l.find(" | ")));
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001"}));
}

}  // namespace
}  // namespace vornel::validation
