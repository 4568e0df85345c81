// Whole validations of built files for the rules fed by the document-features
// inspector: the level-A structure group, the catalog-level rules of PDF/A-1
// and PDF/A-2, and the catalog, role-map and language rules of PDF/UA-1.
// Each case looks only at the rules of its group, since a small built file
// breaks many others (metadata, output intents) on purpose or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/validation_files.hpp"
#include "support/xmp_packet.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::failures_among;
using test::one_page_document;
using test::sorted;

// A tagged document whose structure tree root is object 4 and whose one
// element, object 5, is /S /Custom mapped to P.
const std::string kTaggedCatalog = "/MarkInfo << /Marked true >> /StructTreeRoot 4 0 R /Lang (en)";
// Object 4 is the structure tree root, with element 5 as its only kid and a RoleMap sending
// /Custom to /P. Element 5 points back to 4 as its parent and refers to object 3 as its page.
// Cases build variants of this tree through with() and leave it unchanged.
const std::map<std::uint32_t, std::string> kTaggedTree = {
    {4, "<< /Type /StructTreeRoot /K [5 0 R] /RoleMap << /Custom /P >> >>"},
    {5, "<< /Type /StructElem /S /Custom /P 4 0 R /Pg 3 0 R /K 0 >>"},
};

// Takes the object map by value, so the shared constant is never edited. Each change either
// replaces the body at an existing number or adds a new number. For example, with(kTaggedTree,
// {{6, ...}}) yields objects 4, 5 and 6, while {{4, ...}} swaps the root and keeps 5.
std::map<std::uint32_t, std::string> with(std::map<std::uint32_t, std::string> objects,
                                          const std::map<std::uint32_t, std::string>& changes) {
    for (const auto& [number, body] : changes) objects[number] = body;
    return objects;
}

// Each case builds a one-page file from catalog entries and extra objects, then validates it under
// PDF/A-1a. Only failures of the six level-A rules are kept, and they are compared with the sorted
// expectations. A failure reads "rule | message | object generation | category", with "-" where no
// single object is named.
TEST(StructureRules, LevelAGroupUnderPdfA1a) {
    const std::set<std::string> level_a = {
        "PDFA1A-TAGGED-DOCUMENT-001",         "PDFA1A-STRUCT-TREE-ROOT-001",
        "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
        "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", "PDFA1A-LANG-001"};
    // The two messages are shared by several expectations, so the wording is kept in one place.
    const std::string tagged_message = "the document catalog MarkInfo dictionary must contain boolean /Marked true";
    const std::string root_message =
        "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy";
    // Expectations may be listed in any order, since both sides are compared after sorting.
    struct Case {
        const char* name;
        std::string catalog;
        std::map<std::uint32_t, std::string> objects;
        std::vector<std::string> expected;
    };
    // A failure names the object that holds the offending data. Here that is 6 0 for an indirect
    // MarkInfo and the dangling 9 0 for a root that resolves to nothing. With a direct root, the
    // cycle rule (tripped by /A /A) names the catalog, 1 0, and the remap rule names no object.
    // Both bad language tags share one failure, element first, and neither en-1 (a digit subtag)
    // nor x-y- (an empty last subtag) passes.
    const std::vector<Case> cases = {
        {"a tagged document passes", kTaggedCatalog, kTaggedTree, {}},
        {"untagged: both name the catalog", "", {},
         {"PDFA1A-TAGGED-DOCUMENT-001 | " + tagged_message + " | 1 0 | Conformance",
          "PDFA1A-STRUCT-TREE-ROOT-001 | " + root_message + " | 1 0 | Conformance"}},
        {"/Marked absent, MarkInfo indirect", "/MarkInfo 6 0 R /StructTreeRoot 4 0 R",
         with(kTaggedTree, {{6, "<< /Suspects false >>"}}),
         {"PDFA1A-TAGGED-DOCUMENT-001 | " + tagged_message + " | 6 0 | Conformance"}},
        {"a structure tree root referring to a missing object", "/MarkInfo << /Marked true >> /StructTreeRoot 9 0 R",
         {}, {"PDFA1A-STRUCT-TREE-ROOT-001 | " + root_message + " | 9 0 | Conformance"}},
        {"role map in a circle", kTaggedCatalog,
         with(kTaggedTree, {{4, "<< /Type /StructTreeRoot /K [5 0 R] /RoleMap << /Custom /Other /Other /Custom >> >>"}}),
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001 | the StructTreeRoot RoleMap must not contain a circular mapping | "
          "4 0 | Conformance"}},
        {"a type that resolves to no standard type", kTaggedCatalog,
         with(kTaggedTree, {{5, "<< /S /Aside /P 4 0 R >>"}}),
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-001 | every non-standard structure type must resolve through RoleMap to a "
          "standard structure type | 4 0 | Conformance"}},
        {"a remapped standard type in a direct root names no object",
         "/MarkInfo << /Marked true >> /StructTreeRoot << /RoleMap << /P /Span /A /A >> >>", {},
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001 | the StructTreeRoot RoleMap must not contain a circular mapping | "
          "1 0 | Conformance",
          "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001 | a standard structure type must not be remapped | - | "
          "Conformance"}},
        {"language tags of the catalog and an element", "/MarkInfo << /Marked true >> /StructTreeRoot 4 0 R /Lang (en-1)",
         with(kTaggedTree, {{5, "<< /S /P /P 4 0 R /Lang (x-y-) >>"}}),
         {"PDFA1A-LANG-001 | 5 0: structure element /Lang is not an RFC 1766 language identifier; 1 0: document "
          "catalog /Lang is not an RFC 1766 language identifier | - | Conformance"}},
    };
    for (const Case& c : cases) {
        // Attaches the case name to any expectation that fails during this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failures_among(one_page_document(c.catalog, c.objects), PdfA1a, level_a), sorted(c.expected));
    }
    // None of the group under PDF/A-1b.
    EXPECT_EQ(failures_among(one_page_document(""), PdfA1b, level_a), std::vector<std::string>{});
}

// One file carrying many catalog features is checked against two filters. The first holds the
// PDF/A-2b catalog rules and the second a set of PDF/A-1b rules, showing that the same entries
// trip different rules per part.
TEST(StructureRules, CatalogRulesOfPdfA2b) {
    // Embedded files and optional content are in the filter but absent from the expected list
    // below. So an /EmbeddedFiles entry and /OCProperties must not fail these PDF/A-2b rules.
    const std::set<std::string> catalog_rules = {
        "PDFA2B-CATALOG-REQUIREMENTS-001", "PDFA2B-ALTERNATE-PRESENTATIONS-001", "PDFA2B-CATALOG-NEEDS-RENDERING-001",
        "PDFA2B-PERMS-ENTRIES-001",        "PDFA2B-ACROFORM-XFA-001",            "PDFA2B-SIGNATURE-REFERENCE-001",
        "PDFA2B-NAMES-EMBEDDED-FILES-001", "PDFA2B-OPTIONAL-CONTENT-001"};
    // /Perms carries /UR beside /DocMDP, which trips the permissions rule. The signature at object
    // 4 has a reference with a /DigestMethod, so its failure names 4 0 rather than the catalog.
    // Object 5 is an empty array serving as the /XFA target.
    const std::string pdf = one_page_document(
        "/Requirements [] /Names << /AlternatePresentations << >> /EmbeddedFiles << /Names [] >> >> "
        "/NeedsRendering true /Perms << /DocMDP 4 0 R /UR << >> >> /AcroForm << /Fields [] /XFA 5 0 R >> "
        "/OCProperties << /OCGs [] /D << >> >>",
        {{4, "<< /Type /Sig /Reference [<< /TransformMethod /DocMDP /DigestMethod /MD5 >>] >>"}, {5, "[]"}});
    EXPECT_EQ(failures_among(pdf, PdfA2b, catalog_rules),
              sorted({
                  "PDFA2B-CATALOG-REQUIREMENTS-001 | document catalog contains /Requirements | 1 0 | Conformance",
                  "PDFA2B-ALTERNATE-PRESENTATIONS-001 | document name dictionary contains /AlternatePresentations | 1 0 "
                  "| Conformance",
                  "PDFA2B-CATALOG-NEEDS-RENDERING-001 | document catalog contains a non-false /NeedsRendering value | 1 "
                  "0 | Conformance",
                  "PDFA2B-PERMS-ENTRIES-001 | permissions dictionary contains a key other than /UR3 or /DocMDP | 1 0 | "
                  "Conformance",
                  "PDFA2B-ACROFORM-XFA-001 | the catalog AcroForm contains /XFA | 1 0 | Conformance",
                  "PDFA2B-SIGNATURE-REFERENCE-001 | signature reference contains a forbidden digest key in the "
                  "presence of DocMDP | 4 0 | Conformance",
              }));
    // The same features are none of these rules' business under PDF/A-1b,
    // which reports the embedded files and optional content instead.
    const std::set<std::string> part1_rules = {"PDFA1B-NAMES-EMBEDDED-FILES-001", "PDFA1B-OPTIONAL-CONTENT-001",
                                               "PDFA1B-CATALOG-REQUIREMENTS-001", "PDFA1B-ACROFORM-XFA-001",
                                               "PDFA1B-PERMS-ENTRIES-001"};
    // Three of the five rules in this filter, requirements, XFA and permissions, stay silent even
    // though the file carries those entries.
    EXPECT_EQ(failures_among(pdf, PdfA1b, part1_rules),
              sorted({
                  "PDFA1B-NAMES-EMBEDDED-FILES-001 | the catalog Names dictionary contains an EmbeddedFiles entry | 1 "
                  "0 | Conformance",
                  "PDFA1B-OPTIONAL-CONTENT-001 | the document catalog contains an OCProperties entry | 1 0 | "
                  "Conformance",
              }));
    // Null entries are absent.
    EXPECT_EQ(failures_among(one_page_document("/Names << /EmbeddedFiles null >> /OCProperties null /NeedsRendering false"),
                             PdfA1b, part1_rules),
              std::vector<std::string>{});
}

// Builds an XMP packet whose description claims PDF/UA part 1 and declares the pdfuaid and dc
// namespaces. The argument is inserted raw inside the title's rdf:Alt, so callers pass whole
// rdf:li elements.
std::string metadata_packet(const std::string& title) {
    return test::xmp_packet(
        test::xmp_description("<pdfuaid:part>1</pdfuaid:part><dc:title><rdf:Alt>" + title + "</rdf:Alt></dc:title>",
                              test::kDeclarePdfuaid + test::kDeclareDc));
}

// /Length is the packet's byte count alone, excluding the newlines after "stream" and before
// "endstream". A 300-byte packet gives /Length 300.
std::string metadata_stream(const std::string& packet) {
    return "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) + " >>\nstream\n" + packet +
           "\nendstream";
}

// The same table-driven pattern as the PDF/A-1a test, validated under PDF/UA-1 with nine catalog,
// role-map and language rules as the filter.
TEST(StructureRules, CatalogRoleMapAndLanguageRulesOfPdfUa1) {
    const std::set<std::string> ua_rules = {
        "PDFUA1-METADATA-LANGUAGE-001",        "PDFUA1-VIEWER-PREFERENCES-001",       "PDFUA1-TAGGED-DOCUMENT-001",
        "PDFUA1-SUSPECTS-001",                 "PDFUA1-STRUCT-TREE-ROOT-001",         "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
        "PDFUA1-STRUCT-TREE-ROLE-MAP-001",     "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", "PDFUA1-LANGUAGE-TAG-001"};
    // The only title alternative is tagged en, so the metadata language comes from no x-default
    // entry.
    const std::string english_only = metadata_packet("<rdf:li xml:lang='en'>Title</rdf:li>");
    const std::string with_default = metadata_packet("<rdf:li xml:lang='x-default'>Title</rdf:li>");
    // Has no /Lang, so the metadata language rule passes only when the title offers an x-default
    // alternative.
    const std::string good_catalog =
        "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /StructTreeRoot 4 0 R "
        "/Metadata 6 0 R";
    const std::string viewer_message =
        "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true";
    const std::string metadata_language_message =
        "natural language for document metadata must be determinable from an x-default language alternative or "
        "the catalog /Lang";
    struct Case {
        const char* name;
        std::string catalog;
        std::map<std::uint32_t, std::string> objects;
        std::vector<std::string> expected;
    };
    // A catalog /Lang that is the integer 7 still satisfies the metadata language rule. In the
    // missing-dictionaries case, /DisplayDocTitle is the name /true rather than a boolean, so it
    // fails. /Suspects true is reported at the indirect MarkInfo 7 0, and the tagged-document rule
    // stays quiet because that dictionary holds /Marked true. In the role-map case, /Div /Sect
    // remaps a standard type and /Loop /Loop is a cycle. The replaced element's /Custom no longer
    // resolves, and all three failures name the root, 4 0. Among the language tags, the empty
    // catalog /Lang fails, and abcdefghi has nine letters, above the eight RFC 1766 allows for a
    // subtag.
    const std::vector<Case> cases = {
        {"a tagged document with a default title passes", good_catalog,
         with(kTaggedTree, {{6, metadata_stream(with_default)}}), {}},
        {"a title without x-default and no catalog /Lang", good_catalog,
         with(kTaggedTree, {{6, metadata_stream(english_only)}}),
         {"PDFUA1-METADATA-LANGUAGE-001 | " + metadata_language_message + " | 6 0 | Metadata"}},
        {"a catalog /Lang of any kind supplies the language", good_catalog + " /Lang 7",
         with(kTaggedTree, {{6, metadata_stream(english_only)}}), {}},
        {"catalog dictionaries missing or wrong",
         "/MarkInfo 7 0 R /ViewerPreferences << /DisplayDocTitle /true >> /Metadata 6 0 R",
         {{6, metadata_stream(with_default)}, {7, "<< /Marked true /Suspects true >>"}},
         {"PDFUA1-VIEWER-PREFERENCES-001 | " + viewer_message + " | 1 0 | Conformance",
          "PDFUA1-SUSPECTS-001 | the document catalog MarkInfo dictionary must not contain boolean /Suspects true | "
          "7 0 | Conformance",
          "PDFUA1-STRUCT-TREE-ROOT-001 | the document catalog must contain a StructTreeRoot entry describing the "
          "logical structure hierarchy | 1 0 | Conformance"}},
        {"a structure tree root referring to a missing object fails",
         "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /StructTreeRoot 9 0 R "
         "/Metadata 6 0 R",
         {{6, metadata_stream(with_default)}},
         {"PDFUA1-STRUCT-TREE-ROOT-001 | the document catalog must contain a StructTreeRoot entry describing the "
          "logical structure hierarchy | 9 0 | Conformance"}},
        {"role-map rules", good_catalog,
         with(kTaggedTree,
              {{6, metadata_stream(with_default)},
               {4, "<< /Type /StructTreeRoot /K [5 0 R] /RoleMap << /Div /Sect /Loop /Loop >> >>"},
               {5, "<< /S /Custom /P 4 0 R >>"}}),
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001 | the StructTreeRoot RoleMap must not contain a circular mapping | "
          "4 0 | Conformance",
          "PDFUA1-STRUCT-TREE-ROLE-MAP-001 | every non-standard structure type must resolve through RoleMap to a "
          "standard structure type | 4 0 | Conformance",
          "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001 | a standard structure type must not be remapped | 4 0 | "
          "Conformance"}},
        {"language tags: the empty catalog tag and an element's", good_catalog + " /Lang ()",
         with(kTaggedTree, {{6, metadata_stream(with_default)}, {5, "<< /S /P /P 4 0 R /Lang (en-abcdefghi) >>"}}),
         {"PDFUA1-LANGUAGE-TAG-001 | 5 0: structure element /Lang is not an RFC 1766 language identifier; 1 0: "
          "document catalog /Lang is not an RFC 1766 language identifier | - | Conformance"}},
    };
    for (const Case& c : cases) {
        // Attaches the case name to any expectation that fails during this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failures_among(one_page_document(c.catalog, c.objects), PdfUa1, ua_rules), sorted(c.expected));
    }
}

}  // namespace
}  // namespace vornel::validation
