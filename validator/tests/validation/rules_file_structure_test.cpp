// The file-structure rules (unreadable objects, header, binary comment, data
// after %%EOF, trailer identifiers, catalog) and the object-limit, stream,
// signature and raw-syntax rules, profile by profile: first on hand-made summaries, each
// case naming the profiles under which it fails; then on PDF files built by
// the tests and loaded whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "loading/inspection_summary.hpp"
#include "support/pdf_builder.hpp"
#include "support/quiet_facts.hpp"
#include "validation/rules_engine.hpp"
#include "validation/validation.hpp"
#include "support/report_lines.hpp"

namespace vornel::validation {
namespace {

using test::written_for;
using test::line;
using test::lines;

using enum ValidationProfile;
using namespace profiles;

// The eight PDF/A profiles that check_cases and check_files run every case under. PdfUa1 is not
// among them, so PDF/UA identifiers appear only in the unreadable-object tests at the end.
constexpr std::array kPdfaProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u};

// A document and inspection that break none of the rules written so far.
struct Facts {
    // The parsed-document side of the input. Every case starts from a fresh Facts, so a change
    // made by one case's apply never carries over into the next case or profile.
    PdfDocument document;
    // The loader's summary. Most of the cases below change one field in it to trigger exactly one
    // rule.
    InspectionSummary inspection;

    // Sets up the baseline that the "clean" case expects to produce no failures under any PDF/A
    // profile. Every other case is read as a change from this state. Anything that makes the
    // baseline fail would therefore show up as an extra line in every case.
    Facts() {
        document.version = "1.7";
        document.catalog_present = true;
        // The catalog identifier comes from the inspection, not the document. The "no catalog"
        // case replaces it with 5 2 and expects that same identifier on the failure.
        inspection.document_features.catalog_id = PdfObjectId{1, 0};
        // The cases that reset last_trailer_id expect a trailer-ID failure, and "linearized, equal
        // IDs" copies it. So the quiet header carries a last trailer ID, while
        // has_first_page_trailer_id stays unset until a case sets it.
        test::quiet_header(inspection.header);
        // Tagged, so that the level-A profiles see no structure failures.
        test::mark_tagged(inspection.document_features);
    }

    // A metadata stream whose XMP identifies `profile`, so that the metadata
    // and identification rules stay quiet.
    void identify(ValidationProfile profile) {
        // The metadata stream is object 2 0, separate from the catalog's 1 0, so the two never
        // share an identifier.
        document.metadata_id = PdfObjectId{2, 0};
        XmpMetadata& xmp = test::metadata_stream(document);
        xmp.packet_is_utf8 = true;
        xmp.has_pdfaid_namespace = true;
        const std::string_view serialised = serialised_name(profile);  // "a-2u"
        // Worked example for the PDF/A-2u form "a-2u": index 2 gives the part "2". This relies on
        // the serialised form having its part digit at index 2 and a lowercase conformance letter
        // at index 3.
        xmp.pdfaid_part_values = {std::string(1, serialised[2])};
        // Shifts the lowercase letter to uppercase by offset. For "a-2u": 'u' - 'a' + 'A' gives
        // 'U', so the XMP states conformance U.
        xmp.pdfaid_conformance_values = {std::string(1, static_cast<char>(serialised[3] - 'a' + 'A'))};
    }
};

// One failure line that a case expects, together with the profiles under which it must appear.
// Under any other profile, the entry contributes nothing.
struct Expected {
    // Given in its PDF/A-1b spelling. check_cases passes it through written_for with the profile
    // under test before comparing.
    std::string_view rule_id;  // as the engine writes it
    std::string message;
    // Empty when the failure names no single object. This happens when the rule merges findings
    // from several objects, or when there is no object to name.
    std::optional<PdfObjectId> object;
    // kAllPdfA, kPart1 or kParts2And3 in the cases below. For example, kPart1 restricts a line to
    // PDF/A-1a and PDF/A-1b.
    ProfileSet profiles;  // where this failure is reported
};

struct Case {
    const char* name;
    std::function<void(Facts&)> apply;
    std::vector<Expected> expected;  // in report order (sorted by identifier)
};

// Runs each case under all eight PDF/A profiles. For each one it builds fresh facts, identifies
// the profile, applies the case's change, validates, and compares the formatted failure lines with
// the expected ones. Because the whole report is compared, any extra, missing or reordered failure
// fails the case, not just the rule under test.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (ValidationProfile profile : kPdfaProfiles) {
            // Names the case and profile in any mismatch, since one case runs eight times.
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            Facts facts;
            // identify runs before apply, so a case can still override the metadata that identify
            // wrote.
            facts.identify(profile);
            c.apply(facts);
            const ValidationReport report =
                validate_document(std::move(facts.document), std::move(facts.inspection), profile);
            std::vector<std::string> expected;
            for (const Expected& e : c.expected) {
                // Filters out expectations that don't apply to this profile. If none apply, the
                // profile must produce no failures at all.
                if (!e.profiles.contains(profile)) continue;
                // Every failure these rules emit is expected in the Conformance category. Any
                // other category makes the line differ.
                expected.push_back(line(ValidationFailure{written_for(e.rule_id, profile), e.message, e.object,
                                                          FailureCategory::Conformance}));
            }
            // Compares formatted lines, so the rule identifier, message, object and category must
            // all match, in report order.
            EXPECT_EQ(lines(report.failures), expected);
        }
    }
}

// Shared by several cases, which differ only in the profiles where the failure appears.
constexpr std::string_view kHeaderMessage = "the file must start with a PDF header in the form %PDF-n.m";
constexpr std::string_view kTrailerIdMessage = "the applicable document trailer does not contain an ID entry";
constexpr std::string_view kLinearizedMessage = "the first-page and last trailer ID values differ in a linearized PDF";

TEST(RulesFileStructure, HandMadeFacts) {
    // Copied into std::string because Expected::message is a std::string, not a view.
    const std::string header(kHeaderMessage), trailer_id(kTrailerIdMessage), linearized(kLinearizedMessage);
    const std::vector<Case> cases = {
        {"clean", [](Facts&) {}, {}},
        {"no header",
         [](Facts& f) {
             // Clearing both flags describes a file with no %PDF-n.m form at all, which fails
             // under every profile. The next case clears only the range flag and fails only under
             // parts 2 and 3, so PDF/A-1 accepts a well-formed header outside 1.0 to 1.7.
             f.inspection.header.header_has_version_form = false;
             f.inspection.header.header_is_pdf_1_0_to_1_7 = false;
         },
         {{"PDFA1B-HEADER-001", header, std::nullopt, kAllPdfA}}},
        {"header of PDF 2.0",
         [](Facts& f) { f.inspection.header.header_is_pdf_1_0_to_1_7 = false; },
         {{"PDFA1B-HEADER-001", header, std::nullopt, kParts2And3}}},
        {"no binary comment",
         [](Facts& f) { f.inspection.header.has_binary_comment = false; },
         {{"PDFA1B-HEADER-BINARY-COMMENT-001",
           "the PDF header must be immediately followed by a comment with four bytes above 127", std::nullopt,
           kAllPdfA}}},
        {"data after EOF",
         [](Facts& f) { f.inspection.header.has_data_after_eof = true; },
         {{"PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker", std::nullopt, kAllPdfA}}},
        {"last trailer ID empty, document ID present",
         [](Facts& f) {
             // An empty last trailer ID with a document-level ID pair fails only under parts 2 and
             // 3. By these expectations, part 1 is satisfied by the document's ID, while parts 2
             // and 3 judge the last trailer itself.
             f.inspection.header.last_trailer_id = "";
             f.document.trailer_id = std::pair<std::string, std::string>{"a", "b"};
         },
         {{"PDFA1B-TRAILER-ID-001", trailer_id, std::nullopt, kParts2And3}}},
        {"last trailer ID absent, document ID present",
         [](Facts& f) {
             // Absent instead of empty gives the same outcome as the previous case. Without the
             // document ID as well, the next case fails under all eight profiles.
             f.inspection.header.last_trailer_id.reset();
             f.document.trailer_id = std::pair<std::string, std::string>{"a", "b"};
         },
         {{"PDFA1B-TRAILER-ID-001", trailer_id, std::nullopt, kParts2And3}}},
        {"no trailer ID at all",
         [](Facts& f) { f.inspection.header.last_trailer_id.reset(); },
         {{"PDFA1B-TRAILER-ID-001", trailer_id, std::nullopt, kAllPdfA}}},
        {"linearized, first-page trailer without ID",
         [](Facts& f) { f.inspection.header.is_linearized = true; },
         {{"PDFA1B-LINEARIZED-TRAILER-ID-001", linearized, std::nullopt, kPart1},
          {"PDFA1B-TRAILER-ID-001", trailer_id, std::nullopt, kAllPdfA}}},
        {"linearized, equal IDs",
         [](Facts& f) {
             HeaderSummary& h = f.inspection.header;
             // The case just above leaves has_first_page_trailer_id unset. There, part 1 reports
             // the linearized mismatch and every profile reports the trailer ID. Here, equal IDs
             // clear both failures.
             h.is_linearized = true;
             h.has_first_page_trailer_id = true;
             // Copies the quiet header's last ID, so the two compare equal byte for byte.
             h.first_page_trailer_id = h.last_trailer_id;
         },
         {}},
        {"linearized, IDs differ in a byte",
         [](Facts& f) {
             HeaderSummary& h = f.inspection.header;
             h.is_linearized = true;
             h.has_first_page_trailer_id = true;
             h.first_page_trailer_id = "ab";
             // "ab" against "ac" differ only in the last byte and still fail, only under part 1.
             // Parts 2 and 3 report nothing for linearized files here.
             h.last_trailer_id = "ac";
         },
         {{"PDFA1B-LINEARIZED-TRAILER-ID-001", linearized, std::nullopt, kPart1}}},
        {"linearized, IDs differ in length",
         [](Facts& f) {
             HeaderSummary& h = f.inspection.header;
             h.is_linearized = true;
             h.has_first_page_trailer_id = true;
             h.first_page_trailer_id = "ab";
             // "ab" is a prefix of "abc" yet counts as different. The comparison covers the whole
             // value, length included.
             h.last_trailer_id = "abc";
         },
         {{"PDFA1B-LINEARIZED-TRAILER-ID-001", linearized, std::nullopt, kPart1}}},
        {"linearized, no last trailer ID",
         [](Facts& f) {
             HeaderSummary& h = f.inspection.header;
             h.is_linearized = true;
             h.has_first_page_trailer_id = true;
             h.first_page_trailer_id = "ab";
             // With a first-page ID and no last ID, no profile reports anything. There is nothing
             // to compare the first-page ID with, and the trailer-ID rule accepts the first-page
             // ID of a linearized file.
             h.last_trailer_id.reset();
         },
         {}},
        {"linearized, empty first-page ID recorded",
         [](Facts& f) {
             HeaderSummary& h = f.inspection.header;
             h.is_linearized = true;
             h.has_first_page_trailer_id = true;
             // An empty but recorded first-page ID differs from the last ID under part 1. Under
             // parts 2 and 3, it counts as no applicable ID. Part 1 reports no trailer-ID failure
             // here, since the last trailer still has one.
             h.first_page_trailer_id = "";
         },
         {{"PDFA1B-LINEARIZED-TRAILER-ID-001", linearized, std::nullopt, kPart1},
          {"PDFA1B-TRAILER-ID-001", trailer_id, std::nullopt, kParts2And3}}},
        {"no catalog",
         [](Facts& f) {
             f.document.catalog_present = false;
             // The failure carries the inspection's catalog identifier, 5 2, even though the
             // document has no catalog.
             f.inspection.document_features.catalog_id = PdfObjectId{5, 2};
         },
         {{"PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary", PdfObjectId{5, 2},
           kAllPdfA}}},
        {"no catalog, no root",
         [](Facts& f) {
             f.document.catalog_present = false;
             // With no root identifier either, the same message is reported with no object.
             f.inspection.document_features.catalog_id.reset();
         },
         {{"PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary", std::nullopt,
           kAllPdfA}}},
    };
    check_cases(cases);
}

// Limit rules fed directly through the inspection's object_limits and content lists.
TEST(RulesObjectLimits, HandMadeFacts) {
    // Two distinct identifiers, so cases can put the same finding in one object or in two.
    const PdfObjectId a{3, 0}, b{4, 1};
    const std::string integer = "an integer is outside the inclusive PDF/A-1 range";
    const std::string real = "a real number is outside the inclusive PDF/A range";
    const std::string string = "a string exceeds the PDF/A string-length limit";
    const std::vector<Case> cases = {
        {"one integer",
         [&](Facts& f) { f.inspection.object_limits.integer_range_ids = {a}; },
         {{"PDFA1B-INTEGER-RANGE-001", integer, a, kAllPdfA}}},
        {"integers in two objects",
         [&](Facts& f) { f.inspection.object_limits.integer_range_ids = {a, b}; },
         {{"PDFA1B-INTEGER-RANGE-001", integer, std::nullopt, kAllPdfA}}},
        {"integer in an object and in content, object failure first",
         [&](Facts& f) {
             // An object finding and a content finding for the same rule stay two failures. The
             // object one comes first, and an unlocated content finding keeps its text unchanged
             // as the message.
             f.inspection.object_limits.integer_range_ids = {a};
             f.inspection.content.operand_integer_range_failures = {RuleFailure{"page 1: 4294967296", std::nullopt}};
         },
         {{"PDFA1B-INTEGER-RANGE-001", integer, a, kAllPdfA},
          {"PDFA1B-INTEGER-RANGE-001", "page 1: 4294967296", std::nullopt, kAllPdfA}}},
        {"content integers, located",
         [&](Facts& f) {
             // Two content findings merge into one failure with no object. A located one gets its
             // object number and generation prefixed, and the parts are joined with "; ". Here
             // that gives "4 1: x; y". A single located finding, as in the content-real case,
             // becomes "3 0: r" and keeps its object.
             f.inspection.content.operand_integer_range_failures = {RuleFailure{"x", b}, RuleFailure{"y", std::nullopt}};
         },
         {{"PDFA1B-INTEGER-RANGE-001", "4 1: x; y", std::nullopt, kAllPdfA}}},
        {"real beyond the PDF/A-1 range",
         [&](Facts& f) { f.inspection.object_limits.real_range_pdfa1_ids = {a}; },
         {{"PDFA1B-REAL-RANGE-001", real, a, kPart1}}},
        {"real beyond the PDF/A-2 range",
         [&](Facts& f) {
             // The PDF/A-1 and PDF/A-2 real-range lists are judged separately. The part 1 profiles
             // report b, and the part 2 and 3 profiles report a, each with the same message.
             f.inspection.object_limits.real_range_pdfa1_ids = {b};
             f.inspection.object_limits.real_range_pdfa2_ids = {a};
         },
         {{"PDFA1B-REAL-RANGE-001", real, b, kPart1}, {"PDFA1B-REAL-RANGE-001", real, a, kParts2And3}}},
        {"content real, judged only under PDF/A-1",
         [&](Facts& f) { f.inspection.content.operand_real_range_failures = {RuleFailure{"r", a}}; },
         {{"PDFA1B-REAL-RANGE-001", "3 0: r", a, kPart1}}},
        {"string of 40000 bytes",
         [&](Facts& f) { f.inspection.object_limits.string_length_pdfa2_ids = {a}; },
         {{"PDFA1B-STRING-LENGTH-001", string, a, kParts2And3}}},
        {"string of 70000 bytes",
         [&](Facts& f) {
             // The same object in both lists produces one failure per profile, so a single
             // expectation over all profiles covers it.
             f.inspection.object_limits.string_length_pdfa1_ids = {a};
             f.inspection.object_limits.string_length_pdfa2_ids = {a};
         },
         {{"PDFA1B-STRING-LENGTH-001", string, a, kAllPdfA}}},
        {"strings in content",
         [&](Facts& f) {
             // Content string findings are also split by part. Each unlocated text becomes the
             // message unchanged under its own profiles.
             f.inspection.content.string_length_pdfa1_failures = {RuleFailure{"long", std::nullopt}};
             f.inspection.content.string_length_pdfa2_failures = {RuleFailure{"longer", std::nullopt}};
         },
         {{"PDFA1B-STRING-LENGTH-001", "long", std::nullopt, kPart1},
          {"PDFA1B-STRING-LENGTH-001", "longer", std::nullopt, kParts2And3}}},
        {"name",
         [&](Facts& f) { f.inspection.object_limits.name_length_ids = {b}; },
         {{"PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit", b, kAllPdfA}}},
        {"array and dictionary",
         [&](Facts& f) {
             // Array and dictionary entry limits are checked only under part 1. Parts 2 and 3
             // report neither.
             f.inspection.object_limits.array_length_ids = {a};
             f.inspection.object_limits.dictionary_length_ids = {b};
         },
         {{"PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit", a, kPart1},
          {"PDFA1B-DICTIONARY-LENGTH-001", "a dictionary exceeds the 4,095-entry PDF/A-1 limit", b, kPart1}}},
        {"real too close to zero",
         [&](Facts& f) { f.inspection.object_limits.real_minimum_ids = {a}; },
         {{"PDFA1B-REAL-MINIMUM-001", "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", a,
           kParts2And3}}},
    };
    check_cases(cases);
}

TEST(RulesStreamSafety, HandMadeFacts) {
    // Stream-safety rules, including the signature checks, fed through the inspection's
    // stream_safety lists.
    const PdfObjectId a{9, 0}, b{10, 0};
    const std::vector<Case> cases = {
        {"one stream with external data",
         [&](Facts& f) { f.inspection.stream_safety.external_data_failures = {StreamFailure{{"F", "FFilter"}, a}}; },
         {{"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 9 0 contains F, FFilter", a, kAllPdfA}}},
        {"two streams with external data",
         [&](Facts& f) {
             // Two streams with external-data keys merge into one failure with no object. Each
             // stream's text reads "stream object N G contains" followed by its keys, and the
             // first case shows several keys joined by ", ".
             f.inspection.stream_safety.external_data_failures = {StreamFailure{{"F"}, a},
                                                                  StreamFailure{{"FDecodeParms"}, b}};
         },
         {{"PDFA1B-STREAM-EXTERNAL-DATA-001",
           "stream object 9 0 contains F; stream object 10 0 contains FDecodeParms", std::nullopt, kAllPdfA}}},
        {"LZW stream",
         [&](Facts& f) {
             // The same stream sits in both lists, which map to profile-specific rules. Part 1
             // reports the LZW rule, and parts 2 and 3 report the broader filter rule, so each
             // profile sees one failure.
             f.inspection.stream_safety.lzw_stream_ids = {a};
             f.inspection.stream_safety.invalid_filter_stream_ids = {a};
         },
         {{"PDFA1B-STREAM-FILTER-001",
           "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode", a,
           kParts2And3},
          {"PDFA1B-STREAM-LZW-001", "a parsed stream declares the forbidden LZWDecode filter", a, kPart1}}},
        {"signatures",
         [&](Facts& f) {
             // Three signature rules, all for parts 2 and 3 only. The certificate list has two
             // objects, so that failure names none. The byte-range and signer-count failures each
             // name their single object.
             f.inspection.stream_safety.signature_byte_range_ids = {a};
             f.inspection.stream_safety.signature_certificate_ids = {a, b};
             f.inspection.stream_safety.signature_signer_count_ids = {b};
         },
         {{"PDFA1B-SIGNATURE-BYTERANGE-001",
           "a signature /ByteRange does not cover the complete PDF except for its signature contents", a,
           kParts2And3},
          {"PDFA1B-SIGNATURE-CERTIFICATE-001", "a parsed PKCS#7 signature does not contain a signing certificate",
           std::nullopt, kParts2And3},
          {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", "a parsed PKCS#7 signature does not contain exactly one signer", b,
           kParts2And3}}},
        {"inline image filter",
         [&](Facts& f) { f.inspection.content.first_disallowed_filter_inline_image = "page 3/inline image"; },
         {{"PDFA1B-INLINE-IMAGE-FILTER-001",
           "page 3/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit", std::nullopt,
           kParts2And3}}},
    };
    check_cases(cases);
}

TEST(RulesRawSyntax, HandMadeFacts) {
    // Raw-syntax rules, driven by the parser's flags and identifier lists in stream_safety and by
    // flags from content parsing.
    const PdfObjectId a{12, 0}, b{13, 0};
    const std::string xref = "the document contains an xref stream";
    const std::string odd = "a hexadecimal string contains an odd number of non-whitespace characters";
    const std::string chars = "a hexadecimal string contains a non-hexadecimal character";
    const std::vector<Case> cases = {
        {"cross-reference stream read by the parser",
         [&](Facts& f) { f.inspection.stream_safety.xref_is_stream = true; },
         {{"PDFA1B-XREF-STREAM-001", xref, std::nullopt, kPart1}}},
        {"one /Type /XRef stream",
         [&](Facts& f) { f.inspection.stream_safety.xref_stream_ids = {a}; },
         {{"PDFA1B-XREF-STREAM-001", xref, a, kPart1}}},
        {"two /Type /XRef streams",
         [&](Facts& f) {
             // The parser's flag plus two /Type /XRef identifiers give a single part 1 failure
             // with no object. Only a lone identifier, with no flag, names its object.
             f.inspection.stream_safety.xref_is_stream = true;
             f.inspection.stream_safety.xref_stream_ids = {a, b};
         },
         {{"PDFA1B-XREF-STREAM-001", xref, std::nullopt, kPart1}}},
        {"odd hex string in the file", [&](Facts& f) { f.inspection.stream_safety.hex_string_odd_length = true; },
         {{"PDFA1B-HEX-STRING-LENGTH-001", odd, std::nullopt, kAllPdfA}}},
        {"odd hex strings in the file and in content",
         [&](Facts& f) {
             // An odd hex string in the file and one in content share a single failure rather than
             // giving two.
             f.inspection.stream_safety.hex_string_odd_length = true;
             f.inspection.content.odd_hex_string = true;
         },
         {{"PDFA1B-HEX-STRING-LENGTH-001", odd, std::nullopt, kAllPdfA}}},
        {"bad hex character in content", [&](Facts& f) { f.inspection.content.invalid_hex_string_character = true; },
         {{"PDFA1B-HEX-STRING-CHARACTERS-001", chars, std::nullopt, kAllPdfA}}},
        {"bad hex character in the file",
         [&](Facts& f) { f.inspection.stream_safety.hex_string_invalid_character = true; },
         {{"PDFA1B-HEX-STRING-CHARACTERS-001", chars, std::nullopt, kAllPdfA}}},
        {"xref layout and object syntax",
         [&](Facts& f) {
             // Three independent flags give three failures, sorted by identifier: INDIRECT, then
             // XREF-EOL, then XREF-SUBSECTION. Only the subsection spacing is limited to part 1.
             f.inspection.stream_safety.xref_subsection_spacing_invalid = true;
             f.inspection.stream_safety.xref_eol_invalid = true;
             f.inspection.stream_safety.object_syntax_invalid = true;
         },
         {{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
           "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", std::nullopt, kAllPdfA},
          {"PDFA1B-XREF-EOL-001", "the xref keyword is not followed by exactly one EOL marker", std::nullopt,
           kAllPdfA},
          {"PDFA1B-XREF-SUBSECTION-SPACING-001",
           "an xref subsection header does not separate its numbers with one SPACE character", std::nullopt,
           kPart1}}},
        {"stream length and EOL",
         [&](Facts& f) {
             // The length finding names its single stream, a. The EOL finding covers two streams
             // and names none. EOL sorts before LENGTH in the report.
             f.inspection.stream_safety.stream_length_ids = {a};
             f.inspection.stream_safety.stream_eol_ids = {a, b};
         },
         {{"PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data", std::nullopt, kAllPdfA},
          {"PDFA1B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length", a, kAllPdfA}}},
    };
    check_cases(cases);
}

// ---------------------------------------------------------------------------
// Built files, loaded whole.

// A minimal file: catalog, one empty page, an /ID in the trailer.
test::PdfBuilder minimal_file() {
    // The references 2 0 R and 3 0 R match the order of the three add calls. Cases that replace an
    // object with set or set_raw rely on this numbering.
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // Both halves of /ID are the same value, so the trailer-ID rules have an ID to find in the
    // only trailer.
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    return builder;
}

// The minimal file whose page has the /Contents given, and whose object 4 is
// a content stream with "endstream" right after its three bytes of data.
test::PdfBuilder endstream_after_content_data(std::string_view contents) {
    test::PdfBuilder builder = minimal_file();
    // Replaces the page so its /Contents points at the stream, or streams, that the caller names.
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::string(contents) + " >>");
    // /Length 3 covers "q Q", and "endstream" follows it with no EOL in between. The built cases
    // expect both the stream-length and stream-EOL failures for this object.
    builder.set_raw(4, "4 0 obj\n<< /Length 3 >>\nstream\nq Qendstream\nendobj\n");
    return builder;
}

// The identifier without its first word ("HEADER-001" of "PDFA2B-HEADER-001").
std::string_view without_first_word(std::string_view id) {
    // Example: "PDFA2B-HEADER-001" has its first hyphen at index 6 and yields "HEADER-001". An
    // identifier with no hyphen is returned whole.
    const std::size_t hyphen = id.find('-');
    return hyphen == std::string_view::npos ? id : id.substr(hyphen + 1);
}

// The failures of a built file under a profile that come from the rules of
// this file, each identifier written for PDF/A-1b; every failure when the
// file did not load.
std::vector<std::string> structure_failures(const std::string& file, ValidationProfile profile) {
    // Identifiers of every rule in the four tables, with the profile prefix removed. A
    // profile-specific identifier from the report can then be matched whatever prefix it carries.
    std::set<std::string_view> watched;
    for (auto table : {file_structure_rules(), object_limit_rules(), stream_safety_rules(), raw_syntax_rules()}) {
        for (const RuleDescriptor& rule : table) watched.insert(without_first_word(rule.rule_id));
    }
    // Loads and validates the raw bytes under the profile with default options, the same way a
    // real file goes through the loader.
    const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures) {
        // If the file did not load, every failure is passed through with its message. A load error
        // then shows in the mismatch instead of looking like an empty, passing result.
        if (!report.document) {
            out.push_back(f.rule_id + ": " + f.message);
        } else if (watched.contains(without_first_word(f.rule_id))) {
            // Rewrites every watched failure to the PDF/A-1b spelling, so expectations read the
            // same under all eight profiles. Failures from other rules are dropped.
            out.push_back("PDFA1B-" + std::string(without_first_word(f.rule_id)));
        }
    }
    return out;
}

struct FileCase {
    const char* name;
    std::function<std::string()> build;
    // Each pair is an identifier and the profiles under which the built file must produce it.
    std::vector<std::pair<std::string, ProfileSet>> fails;  // identifier written as "PDFA1B-...", profiles
};

void check_files(const std::vector<FileCase>& cases) {
    for (const FileCase& c : cases) {
        // Each file is built once and then validated under every profile.
        const std::string file = c.build();
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            std::vector<std::string> expected;
            for (const auto& [id, where] : c.fails) {
                if (where.contains(profile)) expected.push_back(id);
            }
            // The report lists failures sorted by identifier, and all rewritten identifiers share
            // one prefix. Sorting the expectations therefore lets a case list them in any order,
            // as the LZW case does.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(structure_failures(file, profile), expected);
        }
    }
}

TEST(RulesFileStructureBuilt, HeaderTrailerAndCatalog) {
    const std::vector<FileCase> cases = {
        {"minimal", [] { return minimal_file().build(); }, {}},
        {"PDF 2.0 header", [] { return minimal_file().header("%PDF-2.0\n%\xE2\xE3\xCF\xD3\n").build(); },
         {{"PDFA1B-HEADER-001", kParts2And3}}},
        {"no binary comment", [] { return minimal_file().header("%PDF-1.7\n").build(); },
         {{"PDFA1B-HEADER-BINARY-COMMENT-001", kAllPdfA}}},
        {"data after %%EOF", [] { return minimal_file().after_eof("\ngarbage after the end\n").build(); },
         {{"PDFA1B-POST-EOF-DATA-001", kAllPdfA}}},
        {"no /ID",
         [] {
             test::PdfBuilder builder = minimal_file();
             // Replacing the trailer drops /ID while keeping /Root, and every profile then reports
             // the trailer-ID failure.
             builder.trailer("/Root 1 0 R");
             return builder.build();
         },
         {{"PDFA1B-TRAILER-ID-001", kAllPdfA}}},
        {"root is not a catalog",
         [] {
             test::PdfBuilder builder = minimal_file();
             // Object 1 becomes a page tree node, so /Root resolves to a dictionary that is not a
             // catalog.
             builder.set(1, "<< /Type /Pages /Kids [] /Count 0 >>");
             return builder.build();
         },
         {{"PDFA1B-CATALOG-001", kAllPdfA}}},
    };
    check_files(cases);
}

TEST(RulesObjectLimitsBuilt, ValuesStreamsAndSyntax) {
    const std::vector<FileCase> cases = {
        {"integer out of range",
         [] {
             test::PdfBuilder builder = minimal_file();
             // One above 2147483647, the largest signed 32-bit integer, and it fails under every
             // profile.
             builder.add("<< /Big 2147483648 >>");
             return builder.build();
         },
         {{"PDFA1B-INTEGER-RANGE-001", kAllPdfA}}},
        {"string of 40000 bytes",
         [] {
             test::PdfBuilder builder = minimal_file();
             // A literal string of 40000 bytes fails only under parts 2 and 3, matching the
             // hand-made case that lists it only for PDF/A-2.
             builder.add("(" + std::string(40000, 'x') + ")");
             return builder.build();
         },
         {{"PDFA1B-STRING-LENGTH-001", kParts2And3}}},
        {"name of 128 bytes",
         [] {
             test::PdfBuilder builder = minimal_file();
             // The slash plus 128 bytes gives a name one byte over the 127-byte limit named in the
             // rule's message.
             builder.add("/" + std::string(128, 'n'));
             return builder.build();
         },
         {{"PDFA1B-NAME-LENGTH-001", kAllPdfA}}},
        {"LZW stream",
         [] {
             test::PdfBuilder builder = minimal_file();
             // The stream names the LZWDecode filter, and the expectation splits by part as in the
             // hand-made LZW case.
             builder.add_stream("/Filter /LZWDecode", "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01");
             return builder.build();
         },
         {{"PDFA1B-STREAM-LZW-001", kPart1}, {"PDFA1B-STREAM-FILTER-001", kParts2And3}}},
        {"external stream data",
         [] {
             test::PdfBuilder builder = minimal_file();
             // The /F key alone marks external data, and the empty stream body doesn't matter.
             builder.add_stream("/F (data.bin)", "");
             return builder.build();
         },
         {{"PDFA1B-STREAM-EXTERNAL-DATA-001", kAllPdfA}}},
        {"odd hexadecimal string",
         [] {
             test::PdfBuilder builder = minimal_file();
             // Three hexadecimal digits, an odd count, in a string that is otherwise valid.
             builder.add("<ABC>");
             return builder.build();
         },
         {{"PDFA1B-HEX-STRING-LENGTH-001", kAllPdfA}}},
        {"real beyond 32767",
         [] {
             test::PdfBuilder builder = minimal_file();
             // Outside the PDF/A-1 real range named in the case, and reported only under part 1.
             builder.add("[40000.5]");
             return builder.build();
         },
         {{"PDFA1B-REAL-RANGE-001", kPart1}}},
        {"string of 70000 bytes",
         [] {
             test::PdfBuilder builder = minimal_file();
             builder.add("(" + std::string(70000, 'x') + ")");
             return builder.build();
         },
         {{"PDFA1B-STRING-LENGTH-001", kAllPdfA}}},
        {"stream /Length wrong",
         [] {
             test::PdfBuilder builder = minimal_file();
             // /Length 10 declares more bytes than "abc" and its EOL, so only the length rule
             // fires.
             builder.set_raw(4, "4 0 obj\n<< /Length 10 >>\nstream\nabc\nendstream\nendobj\n");
             return builder.build();
         },
         {{"PDFA1B-STREAM-LENGTH-001", kAllPdfA}}},
        // "endstream" right after the data (no EOL): both findings, whether
        // the stream is the file's last or another stream follows it.
        {"endstream right after the data of the last stream",
         [] { return endstream_after_content_data("4 0 R").build(); },
         {{"PDFA1B-STREAM-LENGTH-001", kAllPdfA}, {"PDFA1B-STREAM-EOL-001", kAllPdfA}}},
        {"endstream right after the data, another content stream after it",
         [] {
             test::PdfBuilder builder = endstream_after_content_data("[4 0 R 5 0 R]");
             // A second content stream follows the faulty one, which shows that both findings
             // don't depend on the faulty stream being the file's last object.
             builder.set_stream(5, "", "q Q");
             return builder.build();
         },
         {{"PDFA1B-STREAM-LENGTH-001", kAllPdfA}, {"PDFA1B-STREAM-EOL-001", kAllPdfA}}},
        {"endstream right after the data, a cross-reference stream after it",
         [] { return endstream_after_content_data("4 0 R").build_with_xref_stream(); },
         {{"PDFA1B-STREAM-LENGTH-001", kAllPdfA},
          {"PDFA1B-STREAM-EOL-001", kAllPdfA},
          {"PDFA1B-XREF-STREAM-001", kPart1}}},
        {"object header spacing",
         [] {
             test::PdfBuilder builder = minimal_file();
             // Two spaces between the generation number and "obj" break the indirect-object
             // spacing under every profile.
             builder.set_raw(4, "4 0  obj\n(x)\nendobj\n");
             return builder.build();
         },
         {{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", kAllPdfA}}},
        {"cross-reference stream", [] { return minimal_file().build_with_xref_stream(); },
         {{"PDFA1B-XREF-STREAM-001", kPart1}}},
    };
    check_files(cases);
}

// The unreadable-object rule, in both branches: one failure listing every
// object, naming the object when there is exactly one.
TEST(UnreadableObjectsRule, OneFailureListingEveryObject) {
    using pdf::UnreadableObjects;
    using pdf::UnreadableReason;
    // A syntax error in object 7, generation 2, at byte 1234.
    const UnreadableObjects syntax{.first = 7, .count = 1, .generation = 2, .reason = UnreadableReason::Syntax,
                                   .position = 1234};
    // A run of two objects, 20 and 21, whose offset 15 holds object 1 0. Each object in the run is
    // listed separately with the same reason.
    const UnreadableObjects shared_offset{.first = 20, .count = 2, .reason = UnreadableReason::OtherObject,
                                          .position = 15, .other = PdfObjectId{1, 0}};
    // With count and generation left at their defaults, the message lists only object 40 0.
    const UnreadableObjects member{.first = 40, .reason = UnreadableReason::MissingFromObjectStream,
                                   .object_stream = 12};
    struct Case {
        std::vector<UnreadableObjects> unreadable;
        std::string expected;  // "rule | message | object" after the rule's first word
    };
    // Empty input gives no failure, one entry names its object, and several objects give "-" in
    // place of an object.
    const std::vector<Case> cases = {
        {{}, ""},
        {{syntax}, "OBJECT-UNREADABLE-001 | object 7 2 cannot be read: syntax error at byte 1234 | 7 2 | Conformance"},
        {{member}, "OBJECT-UNREADABLE-001 | object 40 0 cannot be read: object stream 12 does not hold it | 40 0 | "
                   "Conformance"},
        {{syntax, shared_offset, member},
         "OBJECT-UNREADABLE-001 | object 7 2 cannot be read: syntax error at byte 1234; object 20 0 cannot be read: "
         "offset 15 holds object 1 0; object 21 0 cannot be read: offset 15 holds object 1 0; object 40 0 cannot be "
         "read: object stream 12 does not hold it | - | Conformance"},
    };
    for (const Case& c : cases) {
        // PdfUa1 is included because the rule is reported under PDF/UA as well, with its own
        // prefix.
        for (ValidationProfile profile : {PdfA1b, PdfA2u, PdfA3a, PdfUa1}) {
            SCOPED_TRACE(std::string(display_name(profile)));
            InspectionSummary inspection;
            inspection.unreadable_objects = c.unreadable;
            // An empty document yields other failures too. Only lines whose identifier contains
            // OBJECT-UNREADABLE are kept.
            const ValidationReport report = validate_document(PdfDocument{}, inspection, profile);
            std::vector<std::string> found;
            for (const ValidationFailure& f : report.failures)
                if (f.rule_id.find("OBJECT-UNREADABLE") != std::string::npos) found.push_back(line(f));
            // PDF/UA identifiers take the "PDFUA1-" prefix directly. PDF/A ones are written as
            // PDF/A-1b and converted for the profile.
            const std::string rule = profile == PdfUa1 ? "PDFUA1-" + c.expected : written_for("PDFA1B-" + c.expected, profile);
            EXPECT_EQ(found, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{rule});
        }
    }
}

// Streams that content execution and the font inspection could not read
// follow the parser's objects in the same failure: content's first, then
// the fonts' that content did not list already.
TEST(UnreadableObjectsRule, StreamsTheInspectionsCouldNotReadFollowTheParsersObjects) {
    using pdf::UnreadableObjects;
    // One parser entry and three streams. Content gives 4 0 and 9 1, and the font inspection gives
    // 5 0.
    const UnreadableObjects syntax{.first = 7, .count = 1, .generation = 2,
                                   .reason = pdf::UnreadableReason::Syntax, .position = 1234};
    // The text after "cannot be read: " in the message is this reason, unchanged.
    const UnreadableStream content{{4, 0}, "its content is cut inside a string begun at byte 12"};
    const UnreadableStream form{{9, 1}, "its FlateDecode data cannot be decoded: corrupt FlateDecode data"};
    const UnreadableStream cmap{{5, 0}, "its FlateDecode data cannot be decoded: truncated FlateDecode data"};
    struct Case {
        std::vector<UnreadableObjects> parser;
        std::vector<UnreadableStream> content;
        std::vector<UnreadableStream> fonts;
        std::string expected;  // "rule | message | object" after the rule's first word
    };
    // Each case expects exactly one failure: parser objects first, then content's streams, then
    // the fonts' streams.
    const std::vector<Case> cases = {
        {{}, {content}, {},
         "OBJECT-UNREADABLE-001 | object 4 0 cannot be read: its content is cut inside a string begun at byte 12 | "
         "4 0 | Conformance"},
        {{}, {}, {cmap},
         "OBJECT-UNREADABLE-001 | object 5 0 cannot be read: its FlateDecode data cannot be decoded: truncated "
         "FlateDecode data | 5 0 | Conformance"},
        {{syntax}, {content, form}, {cmap},
         "OBJECT-UNREADABLE-001 | object 7 2 cannot be read: syntax error at byte 1234; object 4 0 cannot be read: "
         "its content is cut inside a string begun at byte 12; object 9 1 cannot be read: its FlateDecode data "
         "cannot be decoded: corrupt FlateDecode data; object 5 0 cannot be read: its FlateDecode data cannot be "
         "decoded: truncated FlateDecode data | - | Conformance"},
        // One stream both inspections list is one object.
        {{}, {content}, {{{4, 0}, "another reason"}},
         "OBJECT-UNREADABLE-001 | object 4 0 cannot be read: its content is cut inside a string begun at byte 12 | "
         "4 0 | Conformance"},
    };
    for (const Case& c : cases) {
        for (ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3u, PdfUa1}) {
            SCOPED_TRACE(std::string(display_name(profile)));
            InspectionSummary inspection;
            inspection.unreadable_objects = c.parser;
            inspection.content.unreadable_streams = c.content;
            inspection.fonts.unreadable_streams = c.fonts;
            const ValidationReport report = validate_document(PdfDocument{}, inspection, profile);
            std::vector<std::string> found;
            for (const ValidationFailure& f : report.failures)
                if (f.rule_id.find("OBJECT-UNREADABLE") != std::string::npos) found.push_back(line(f));
            const std::string rule =
                profile == PdfUa1 ? "PDFUA1-" + c.expected : written_for("PDFA1B-" + c.expected, profile);
            // Unlike the first unreadable test, no case here is empty, so one line is always
            // expected.
            EXPECT_EQ(found, std::vector<std::string>{rule});
        }
    }
}

TEST(UnreadableObjectsRule, TheMessageIsCappedWhateverTheCount) {
    // Every number of the table at one offset that holds another object:
    // the message stops at the finding-text cap.
    InspectionSummary inspection;
    // Starting at 0 with count UINT32_MAX, every number of the table is listed. A message spelling
    // out each one would be far longer than the cap.
    inspection.unreadable_objects = {pdf::UnreadableObjects{.first = 0, .count = UINT32_MAX,
                                                            .reason = pdf::UnreadableReason::NoObjectHeader}};
    // Only the PDF/UA identifier is looked up here, and the cap is checked once.
    const ValidationReport report = validate_document(PdfDocument{}, inspection, PdfUa1);
    auto f = std::find_if(report.failures.begin(), report.failures.end(),
                          [](const ValidationFailure& x) { return x.rule_id == "PDFUA1-OBJECT-UNREADABLE-001"; });
    ASSERT_NE(f, report.failures.end());
    // More than one object, so the failure names none.
    EXPECT_FALSE(f->object.has_value());
    // The message reaches the cap and runs at most under 100 bytes past it.
    EXPECT_GE(f->message.size(), kFindingTextCap);
    EXPECT_LT(f->message.size(), kFindingTextCap + 100);
    // Objects are listed in number order from 0. With no position given, the offset reads 0.
    EXPECT_TRUE(f->message.starts_with("object 0 0 cannot be read: no object header at offset 0; object 1 0 "));
}

}  // namespace
}  // namespace vornel::validation
