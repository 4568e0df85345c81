// The profile that the entry points without a profile take from the XMP
// identification: every declaration error, the table of parts and
// conformance letters, and whole files whose packet names the profile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/xmp_packet.hpp"
#include "validation/entry_points.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;
using Values = std::vector<std::string>;

// Every invalid-declaration error begins with this prefix; `invalid` and the whole-file cases put
// it before the specific reason.
constexpr std::string_view kInvalid = "document has an invalid validation profile declaration: ";

// The facts of a document whose packet carries the given identification.
struct Identification {
    // The namespace flags and the value lists are set independently, so a case can declare a
    // schema with no values, or list several values to reach the count errors.
    bool pdfaid = false;
    bool pdfuaid = false;
    Values parts;
    Values conformances;
    Values ua_parts;
};

// Only the XMP facts are filled; emplace makes the packet present even for an empty
// Identification, which separates "no identification" (a packet without a schema) from "no
// packet", though both give "missing".
PdfDocument with_identification(const Identification& id) {
    PdfDocument document;
    XmpMetadata& xmp = document.xmp.emplace();
    xmp.has_pdfaid_namespace = id.pdfaid;
    xmp.has_pdfuaid_namespace = id.pdfuaid;
    xmp.pdfaid_part_values = id.parts;
    xmp.pdfaid_conformance_values = id.conformances;
    xmp.pdfuaid_part_values = id.ua_parts;
    return document;
}

// An empty `conformances` means no pdfaid:conformance value at all, which the error text shows as
// None; {""} is one empty value, shown as Some("").
Identification pdfa(Values parts, Values conformances = {}) {
    Identification id;
    id.pdfaid = true;
    id.parts = std::move(parts);
    id.conformances = std::move(conformances);
    return id;
}

Identification pdfua(Values parts) {
    Identification id;
    id.pdfuaid = true;
    id.ua_parts = std::move(parts);
    return id;
}

// "profile" or "kind: display text".
std::string outcome(const PdfDocument& document) {
    // The error kind picks the prefix, so a case can tell a missing declaration from an invalid
    // one without matching the full text.
    auto result = declared_profile(document);
    if (result) return std::string(display_name(*result));
    const ValidationError& error = result.error();
    switch (error.kind()) {
        case ValidationError::Kind::MissingProfile:
            return "missing";
        case ValidationError::Kind::InvalidProfileDeclaration:
            return "invalid: " + error.display();
        // Any other kind still shows its text, so an unexpected error fails with a readable
        // comparison.
        default:
            return "other: " + error.display();
    }
}

// Expected text for the invalid branch of `outcome`: "invalid: ", then kInvalid, then the reason.
std::string invalid(std::string_view message) { return "invalid: " + std::string(kInvalid) + std::string(message); }

TEST(ProfileDetection, DeclarationErrors) {
    struct Case {
        const char* name;
        // A factory rather than a document, so each case builds its own document when the loop
        // runs it.
        std::function<PdfDocument()> document;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no packet", [] { return PdfDocument{}; }, "missing"},
        {"unusable packet",
         [] {
             PdfDocument d;
             // A parse error with no packet makes the declaration invalid rather than missing.
             d.xmp_error = "unterminated XML tag";
             return d;
         },
         invalid("XMP metadata could not be parsed: unterminated XML tag")},
        {"no identification", [] { return with_identification({}); }, "missing"},
        {"both schemas, one without values",
         [] {
             Identification both = pdfua({"1"});
             // The PDF/A namespace is declared with no values, yet the both-schemas error is the
             // one reported, not a value-count error.
             both.pdfaid = true;
             return with_identification(both);
         },
         invalid("both PDF/A and PDF/UA identification schemas are present")},
        {"no pdfuaid:part", [] { return with_identification(pdfua({})); },
         invalid("expected exactly one pdfuaid:part value, found []")},
        {"two pdfuaid:part", [] { return with_identification(pdfua({"1", "1"})); },
         invalid(R"(expected exactly one pdfuaid:part value, found ["1", "1"])")},
        {"pdfuaid:part not an integer", [] { return with_identification(pdfua({"one"})); },
         invalid(R"(pdfuaid:part value "one" is not an integer)")},
        {"pdfuaid:part 3", [] { return with_identification(pdfua({"3"})); },
         invalid("pdfuaid:part 3 does not identify a known PDF/UA profile")},
        {"pdfuaid:part -1", [] { return with_identification(pdfua({"-1"})); },
         invalid("pdfuaid:part -1 does not identify a known PDF/UA profile")},
        {"no pdfaid:part", [] { return with_identification(pdfa({}, {"B"})); },
         invalid("expected exactly one pdfaid:part value, found []")},
        {"two pdfaid:part", [] { return with_identification(pdfa({"1", "2"}, {"B"})); },
         invalid(R"(expected exactly one pdfaid:part value, found ["1", "2"])")},
        {"pdfaid:part not an integer", [] { return with_identification(pdfa({"x"}, {"B"})); },
         invalid(R"(pdfaid:part value "x" is not an integer)")},
        {"pdfaid:part with a space", [] { return with_identification(pdfa({" 1"}, {"B"})); },
         invalid(R"(pdfaid:part value " 1" is not an integer)")},
        {"pdfaid:part with a control character", [] { return with_identification(pdfa({"1\t"}, {"B"})); },
         invalid(R"(pdfaid:part value "1\t" is not an integer)")},
        {"two conformance values", [] { return with_identification(pdfa({"2"}, {"A", "B"})); },
         invalid(R"(expected at most one pdfaid:conformance value, found ["A", "B"])")},
        {"lower-case conformance", [] { return with_identification(pdfa({"1"}, {"b"})); },
         invalid(R"(pdfaid:part 1 and pdfaid:conformance Some("b") do not identify a known PDF/A profile)")},
        {"part 1 without conformance", [] { return with_identification(pdfa({"1"})); },
         invalid("pdfaid:part 1 and pdfaid:conformance None do not identify a known PDF/A profile")},
        {"conformance U for part 1", [] { return with_identification(pdfa({"1"}, {"U"})); },
         invalid(R"(pdfaid:part 1 and pdfaid:conformance Some("U") do not identify a known PDF/A profile)")},
        {"two letters", [] { return with_identification(pdfa({"2"}, {"BB"})); },
         invalid(R"(pdfaid:part 2 and pdfaid:conformance Some("BB") do not identify a known PDF/A profile)")},
        {"empty conformance", [] { return with_identification(pdfa({"2"}, {""})); },
         invalid(R"(pdfaid:part 2 and pdfaid:conformance Some("") do not identify a known PDF/A profile)")},
        {"part 5", [] { return with_identification(pdfa({"+05"}, {"B"})); },
         invalid(R"(pdfaid:part 5 and pdfaid:conformance Some("B") do not identify a known PDF/A profile)")},
        {"part 4 with A", [] { return with_identification(pdfa({"4"}, {"A"})); },
         invalid(R"(pdfaid:part 4 and pdfaid:conformance Some("A") do not identify a known PDF/A profile)")},
        {"part 0", [] { return with_identification(pdfa({"0"}, {"B"})); },
         invalid(R"(pdfaid:part 0 and pdfaid:conformance Some("B") do not identify a known PDF/A profile)")},
    };
    // From the cases, part values read as signed integers: "+05" reads as 5 and "-1" as -1, both
    // then unknown, while a leading space or a trailing tab is not an integer at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.document()), c.expected);
    }
}

// Each part and conformance letter maps to its profile, including PDF/A-4 and PDF/UA-2; "4" with
// no letter gives PdfA4, and "002" and "+1" show that leading zeros and a plus sign are read as
// the plain number.
TEST(ProfileDetection, PartAndConformanceTable) {
    struct Case {
        Identification id;
        ValidationProfile profile;
    };
    const std::vector<Case> cases = {
        {pdfa({"1"}, {"B"}), PdfA1b},  {pdfa({"1"}, {"A"}), PdfA1a},    {pdfa({"2"}, {"B"}), PdfA2b},
        {pdfa({"2"}, {"A"}), PdfA2a},  {pdfa({"2"}, {"U"}), PdfA2u},    {pdfa({"3"}, {"B"}), PdfA3b},
        {pdfa({"3"}, {"A"}), PdfA3a},  {pdfa({"3"}, {"U"}), PdfA3u},    {pdfa({"4"}), PdfA4},
        {pdfa({"4"}, {"E"}), PdfA4e},  {pdfa({"4"}, {"F"}), PdfA4f},    {pdfua({"1"}), PdfUa1},
        {pdfua({"2"}), PdfUa2},        {pdfa({"002"}, {"U"}), PdfA2u},  {pdfa({"\xEF\xBC\x93"}, {"A"}), PdfA3a},
        {pdfua({"+1"}), PdfUa1},
    };
    for (const Case& c : cases) {
        auto result = declared_profile(with_identification(c.id));
        // On an error the case stops and prints the error text instead of comparing a profile.
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(*result, c.profile) << display_name(c.profile);
    }
}

// ---------------------------------------------------------------------------
// Whole files.

std::string packet(const std::string& properties) {
    // Every packet declares both identification prefixes, so what counts as a schema comes from
    // the properties written: packet("") yields the missing-profile message.
    return test::xmp_packet(test::xmp_description(properties, test::kDeclarePdfaid + test::kDeclarePdfuaid));
}

// A one-page file whose catalog's /Metadata stream holds `xmp`.
std::string pdf_with_metadata(const std::string& xmp) {
    test::PdfBuilder builder;
    // Object 4 is the metadata stream; the page has no content stream, so only the packet decides
    // the outcome.
    builder.add("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    builder.add_stream(" /Type /Metadata /Subtype /XML", xmp);
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// Success gives the profile's display name and failure the error text, so both kinds of case
// compare as one string.
std::string validate_outcome(const std::string& pdf) {
    auto result = validate_bytes(test::PdfBuilder::bytes(pdf), {});
    if (result) return std::string(display_name(result->profile));
    return result.error().display();
}

TEST(ProfileDetection, WholeFilesTakeTheirProfileFromThePacket) {
    struct Case {
        const char* name;
        std::string xmp;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"PDF/A-2b", packet("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"), "PDF/A-2b"},
        {"PDF/UA-1", packet("<pdfuaid:part>1</pdfuaid:part>"), "PDF/UA-1"},
        {"PDF/A-4 is not implemented", packet("<pdfaid:part>4</pdfaid:part>"),
         "validation profile PDF/A-4 is not implemented yet"},
        {"PDF/UA-2 is not implemented", packet("<pdfuaid:part>2</pdfuaid:part>"),
         "validation profile PDF/UA-2 is not implemented yet"},
        {"both schemas", packet("<pdfaid:part>2</pdfaid:part><pdfuaid:amd>1</pdfuaid:amd>"),
         std::string(kInvalid) + "both PDF/A and PDF/UA identification schemas are present"},
        {"an unusable packet", "<", std::string(kInvalid) + "XMP metadata could not be parsed: unterminated XML tag"},
        {"no identification", packet(""),
         "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile"},
    };
    // Detection succeeds for PDF/A-4 and PDF/UA-2, but validation then stops as not implemented; a
    // pdfuaid:amd property next to pdfaid:part is enough to raise the both-schemas error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_outcome(pdf_with_metadata(c.xmp)), c.expected);
    }

    // Identification written as attributes counts the same.
    const std::string attributes =
        test::xmp_packet(test::xmp_description("", test::kDeclarePdfaid + " pdfaid:part='1' pdfaid:conformance='A'"));
    // The part and conformance are written as attributes of the description, in single quotes, and
    // give PDF/A-1a.
    EXPECT_EQ(validate_outcome(pdf_with_metadata(attributes)), "PDF/A-1a");

    // The report of a detected profile is that of the profile named directly.
    const std::string pdf =
        pdf_with_metadata(packet("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"));
    // validate_bytes detects the profile while validate_bytes_with_profile is given it; equal
    // failures and totals show detection changes nothing in the findings.
    auto detected = validate_bytes(test::PdfBuilder::bytes(pdf), {});
    ASSERT_TRUE(detected.has_value());
    const ValidationReport named = validate_bytes_with_profile(test::PdfBuilder::bytes(pdf), PdfA2b, {});
    EXPECT_EQ(detected->failures, named.failures);
    EXPECT_EQ(detected->total, named.total);
}

}  // namespace
}  // namespace vornel::validation
