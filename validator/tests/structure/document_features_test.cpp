// The document-features inspector on the catalog: the empty summary without
// a usable catalog, marking and viewer preferences, the structure tree root
// flags, the catalog language, and the catalog-level findings (requirements,
// alternate presentations, NeedsRendering, DocMDP signature references,
// permissions, XFA).
#include "structure/document_features.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::document_features {
namespace {

// Every document built by features uses object 1 as the catalog, so findings attributed to the
// catalog carry this id.
constexpr PdfObjectId kCatalog{1, 0};

// The summary of a document whose catalog is object 1, written as
// "<< /Type /Catalog {entries} >>", with further objects as given.
DocumentFeatureSummary features(const std::string& catalog_entries,
                                const std::map<std::uint32_t, std::string>& objects = {}) {
    // The catalog is object 1, written as "<< /Type /Catalog {entries} >>", and the other objects
    // are given by number.
    const pdf::Document document = test::catalog_document(catalog_entries, objects);
    // Both further arguments to inspect are left empty in every test here.
    auto result = inspect(document, {}, {});
    // A failed inspection fails the test but still returns a default summary, so the field checks
    // that follow run and report too.
    EXPECT_TRUE(result.has_value()) << result.error().display();
    return result ? std::move(*result) : DocumentFeatureSummary{};
}

TEST(DocumentFeatures, NoUsableCatalogGivesTheEmptySummary) {
    struct Case {
        const char* name;
        std::string trailer;
        std::optional<PdfObjectId> catalog_id;
    };
    const std::vector<Case> cases = {
        {"direct /Root", "/Root << /Type /Catalog /Lang (en) /MarkInfo << /Marked true >> >>", std::nullopt},
        {"catalog without /Type", "/Root 1 0 R", kCatalog},
        {"/Root to a missing object", "/Root 7 0 R", PdfObjectId{7, 0}},
        {"no /Root", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PdfBuilder builder;
        // Object 1 has entries that would set marking, language and structure flags, but no /Type,
        // so these cases show that nothing is read without a usable catalog.
        builder.set(1, "<< /Lang (en) /MarkInfo << /Marked true >> /StructTreeRoot << >> >>");
        builder.trailer(c.trailer);
        const pdf::Document document = test::load_document(builder.build());
        auto result = inspect(document, {}, {});
        ASSERT_TRUE(result.has_value());
        // Only catalog_id may differ from the default. A direct /Root leaves it empty, and a
        // reference to a missing object still records that object's id.
        DocumentFeatureSummary expected;
        expected.catalog_id = c.catalog_id;
        EXPECT_EQ(*result, expected);
        EXPECT_FALSE(result->marked.has_value());
        EXPECT_FALSE(result->suspects.has_value());
        EXPECT_FALSE(result->display_doc_title.has_value());
    }
}

TEST(DocumentFeatures, MarkingAndViewerPreferences) {
    struct Case {
        const char* name;
        std::string entries;
        std::map<std::uint32_t, std::string> objects;
        std::optional<PdfObjectId> mark_info_id;
        bool mark_info_is_dictionary;
        std::optional<bool> marked;
        std::optional<bool> suspects;
        std::optional<PdfObjectId> viewer_preferences_id;
        bool viewer_preferences_is_dictionary;
        std::optional<bool> display_doc_title;
    };
    // Ids are recorded only for references, while is_dictionary follows the resolved value. An
    // array holding a dictionary is still not a dictionary. A name, a string or an integer never
    // counts as a boolean. /Marked through the reference to 5 resolves to true. A reference to a
    // missing object keeps its id but reports no dictionary.
    const std::vector<Case> cases = {
        {"absent", "", {}, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
        {"direct dictionaries",
         "/MarkInfo << /Marked true /Suspects false >> /ViewerPreferences << /DisplayDocTitle true >>",
         {}, std::nullopt, true, true, false, std::nullopt, true, true},
        {"references, values through references",
         "/MarkInfo 3 0 R /ViewerPreferences 4 0 R",
         {{3, "<< /Marked 5 0 R >>"}, {4, "<< /DisplayDocTitle false >>"}, {5, "true"}},
         PdfObjectId{3, 0}, true, true, std::nullopt, PdfObjectId{4, 0}, true, false},
        {"references to arrays", "/MarkInfo 3 0 R /ViewerPreferences 4 0 R",
         {{3, "[<< /Marked true >>]"}, {4, "[]"}}, PdfObjectId{3, 0}, false, std::nullopt, std::nullopt,
         PdfObjectId{4, 0}, false, std::nullopt},
        {"a name for a boolean", "/MarkInfo << /Marked /true /Suspects (true) >> /ViewerPreferences << /DisplayDocTitle 1 >>",
         {}, std::nullopt, true, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt},
        {"references to missing objects", "/MarkInfo 8 0 R /ViewerPreferences 9 0 R", {}, PdfObjectId{8, 0}, false,
         std::nullopt, std::nullopt, PdfObjectId{9, 0}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = features(c.entries, c.objects);
        EXPECT_EQ(s.catalog_id, kCatalog);
        EXPECT_EQ(s.mark_info_id, c.mark_info_id);
        EXPECT_EQ(s.mark_info_is_dictionary, c.mark_info_is_dictionary);
        EXPECT_EQ(s.marked, c.marked);
        EXPECT_EQ(s.suspects, c.suspects);
        EXPECT_EQ(s.viewer_preferences_id, c.viewer_preferences_id);
        EXPECT_EQ(s.viewer_preferences_is_dictionary, c.viewer_preferences_is_dictionary);
        EXPECT_EQ(s.display_doc_title, c.display_doc_title);
    }
}

TEST(DocumentFeatures, StructureTreeRootFlags) {
    struct Case {
        const char* name;
        std::string entries;
        std::map<std::uint32_t, std::string> objects;
        std::optional<PdfObjectId> id;
        bool present;
        bool walked;
    };
    // Absence or a direct null clears presence. Any other value, including a reference to a
    // missing object or to null, counts as present. Flag b is set only when the value resolves to
    // a dictionary, and the id only when the entry is a reference.
    const std::vector<Case> cases = {
        {"missing", "", {}, std::nullopt, false, false},
        {"null", "/StructTreeRoot null", {}, std::nullopt, false, false},
        {"reference to a missing object", "/StructTreeRoot 3 0 R", {}, PdfObjectId{3, 0}, true, false},
        {"reference to null", "/StructTreeRoot 3 0 R", {{3, "null"}}, PdfObjectId{3, 0}, true, false},
        {"not a dictionary", "/StructTreeRoot [<< /Type /StructTreeRoot >>]", {}, std::nullopt, true, false},
        {"direct dictionary", "/StructTreeRoot << /Type /StructTreeRoot >>", {}, std::nullopt, true, true},
        {"indirect dictionary", "/StructTreeRoot 3 0 R", {{3, "<< /K [] >>"}}, PdfObjectId{3, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = features(c.entries, c.objects);
        EXPECT_EQ(s.struct_tree_root_id, c.id);
        EXPECT_EQ(s.has_struct_tree_root, c.present);
        EXPECT_EQ(s.struct_tree_root_flag_b, c.walked);
    }
}

TEST(DocumentFeatures, CatalogLanguage) {
    // The catalog finding always names object 1; a structure element's finding may carry no id.
    const RuleFailure catalog_finding{"document catalog /Lang is not an RFC 1766 language identifier", kCatalog};
    using Lists = std::vector<RuleFailure>;
    struct Case {
        const char* name;
        std::string entries;
        bool has_lang;
        Lists pdfa1;
        Lists pdfa2;
        Lists pdfua1;
    };
    // The three lists judge the tag differently: "en-1" fails only PDF/A-1, and an empty string
    // fails only PDF/UA-1. A null /Lang is the only case shown where has_lang is false. An
    // integer, or a reference to a null object, still counts as present and is not judged.
    const std::vector<Case> cases = {
        {"a valid tag", "/Lang (en-US)", true, {}, {}, {}},
        {"empty", "/Lang ()", true, {}, {}, {catalog_finding}},
        {"null", "/Lang null", false, {}, {}, {}},
        {"an integer is not judged", "/Lang 5", true, {}, {}, {}},
        {"a reference to null", "/Lang 3 0 R", true, {}, {}, {}},
        {"digits rejected by the first grammar only", "/Lang (en-1)", true, {catalog_finding}, {}, {}},
        {"a first subtag with a digit", "/Lang (e1)", true, {catalog_finding}, {catalog_finding}, {catalog_finding}},
        {"a subtag of nine letters", "/Lang (en-abcdefghi)", true, {catalog_finding}, {catalog_finding},
         {catalog_finding}},
        {"UTF-16 text", "/Lang <FEFF0065006E>", true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 3 is supplied as null in every case, so the reference case resolves to null
        // rather than to a missing object.
        const DocumentFeatureSummary s = features(c.entries, {{3, "null"}});
        EXPECT_EQ(s.catalog_has_lang, c.has_lang);
        EXPECT_EQ(s.lang_pdfa1_failures, c.pdfa1);
        EXPECT_EQ(s.lang_pdfa2_failures, c.pdfa2);
        EXPECT_EQ(s.lang_pdfua1_failures, c.pdfua1);
    }

    // Structure elements' findings come first, the catalog's last.
    const DocumentFeatureSummary both =
        features("/Lang (e1) /StructTreeRoot << /K << /S /P /Lang (x1) >> >>");
    // The element sits directly under /K, so its finding has no object id. It is listed before the
    // catalog's finding in the same list.
    EXPECT_EQ(both.lang_pdfa2_failures,
              (Lists{RuleFailure{"structure element /Lang is not an RFC 1766 language identifier", std::nullopt},
                     catalog_finding}));
}

TEST(DocumentFeatures, CatalogLevelFindings) {
    using Lists = std::vector<RuleFailure>;
    struct Case {
        const char* name;
        std::string entries;
        std::map<std::uint32_t, std::string> objects;
        Lists requirements;
        Lists alternate_presentations;
        Lists needs_rendering;
        Lists perms;
        Lists xfa;
        bool embedded_files;
        bool oc_properties;
    };
    // Each of these lists holds at most one finding per document, attributed to the catalog.
    const Lists requirements = {RuleFailure{"document catalog contains /Requirements", kCatalog}};
    const Lists alternate = {RuleFailure{"document name dictionary contains /AlternatePresentations", kCatalog}};
    const Lists rendering = {RuleFailure{"document catalog contains a non-false /NeedsRendering value", kCatalog}};
    const std::string perms_message = "permissions dictionary contains a key other than /UR3 or /DocMDP";
    const Lists xfa = {RuleFailure{"the catalog AcroForm contains /XFA", kCatalog}};
    // Null values count as absent throughout. A /Names that is an array is ignored.
    // /NeedsRendering is flagged for anything but a direct false, including 0 and a reference to
    // false. /Perms findings name the /Perms object itself when it is a reference, stream or not.
    // An /XFA reference to a missing object still counts.
    const std::vector<Case> cases = {
        {"nothing", "", {}, {}, {}, {}, {}, {}, false, false},
        {"requirements", "/Requirements [<< /Type /Requirement >>]", {}, requirements, {}, {}, {}, {}, false, false},
        {"requirements null", "/Requirements null", {}, {}, {}, {}, {}, {}, false, false},
        {"names with alternate presentations and embedded files",
         "/Names 3 0 R", {{3, "<< /AlternatePresentations << >> /EmbeddedFiles << /Names [] >> >>"}}, {}, alternate,
         {}, {}, {}, true, false},
        {"names with null entries", "/Names << /AlternatePresentations null /EmbeddedFiles null >>", {}, {}, {}, {}, {},
         {}, false, false},
        {"names that is no dictionary", "/Names [/AlternatePresentations 1]", {}, {}, {}, {}, {}, {}, false, false},
        {"needs rendering false", "/NeedsRendering false", {}, {}, {}, {}, {}, {}, false, false},
        {"needs rendering true", "/NeedsRendering true", {}, {}, {}, rendering, {}, {}, false, false},
        {"needs rendering 0", "/NeedsRendering 0", {}, {}, {}, rendering, {}, {}, false, false},
        {"needs rendering as a reference to false", "/NeedsRendering 3 0 R", {{3, "false"}}, {}, {}, rendering, {},
         {}, false, false},
        {"perms with UR3 and DocMDP", "/Perms << /UR3 << >> /DocMDP << >> >>", {}, {}, {}, {}, {}, {}, false, false},
        {"perms with UR", "/Perms << /UR3 << >> /DocMDP << >> /UR << >> >>", {}, {}, {}, {},
         {RuleFailure{perms_message, kCatalog}}, {}, false, false},
        {"perms by reference names its own object", "/Perms 3 0 R", {{3, "<< /UR << >> /Other 1 >>"}}, {}, {}, {},
         {RuleFailure{perms_message, PdfObjectId{3, 0}}}, {}, false, false},
        {"perms as a stream", "/Perms 3 0 R", {{3, "<< /UR 1 /Length 0 >>\nstream\n\nendstream"}}, {}, {}, {},
         {RuleFailure{perms_message, PdfObjectId{3, 0}}}, {}, false, false},
        {"acroform with XFA", "/AcroForm << /Fields [] /XFA [] >>", {}, {}, {}, {}, {}, xfa, false, false},
        {"acroform with XFA null", "/AcroForm << /Fields [] /XFA null >>", {}, {}, {}, {}, {}, {}, false, false},
        {"acroform through a reference", "/AcroForm 3 0 R", {{3, "<< /XFA 4 0 R >>"}}, {}, {}, {}, {}, xfa, false,
         false},
        {"optional content", "/OCProperties << /OCGs [] >>", {}, {}, {}, {}, {}, {}, false, true},
        {"optional content null", "/OCProperties null", {}, {}, {}, {}, {}, {}, false, false},
    };
    // Every list and flag is checked in every case, so a case that expects none also proves no
    // stray finding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = features(c.entries, c.objects);
        EXPECT_EQ(s.requirements_failures, c.requirements);
        EXPECT_EQ(s.alternate_presentations_failures, c.alternate_presentations);
        EXPECT_EQ(s.needs_rendering_failures, c.needs_rendering);
        EXPECT_EQ(s.perms_failures, c.perms);
        EXPECT_EQ(s.xfa_failures, c.xfa);
        EXPECT_EQ(s.has_embedded_files, c.embedded_files);
        EXPECT_EQ(s.has_oc_properties, c.oc_properties);
    }
}

TEST(DocumentFeatures, SignatureReferencesUnderDocMdp) {
    // Each offending dictionary inside a /Reference array gives its own finding, attributed to the
    // object that holds the array.
    const std::string message = "signature reference contains a forbidden digest key in the presence of DocMDP";
    struct Case {
        const char* name;
        std::string entries;
        std::map<std::uint32_t, std::string> objects;
        std::vector<RuleFailure> expected;
    };
    // One digest dictionary, reused so that counts of findings map to counts of copies.
    const std::string digest = "<< /Type /SigRef /TransformMethod /DocMDP /DigestMethod /MD5 >>";
    // Any /DocMDP key in /Perms, even null, switches the check on. Holders are any dictionary
    // objects with a /Reference array, scanned in object-number order. Elements may be references
    // or direct dictionaries; non-dictionaries such as 7 are skipped. A shared array is read once,
    // for its first holder. Stream holders, non-array /Reference values, and a /Perms stream do
    // not count.
    const std::vector<Case> cases = {
        {"two digest dictionaries in one /Reference", "/Perms << /DocMDP 3 0 R >>",
         {{3, "<< /Type /Sig /Reference [" + digest + " " + digest + "] >>"}},
         {RuleFailure{message, PdfObjectId{3, 0}}, RuleFailure{message, PdfObjectId{3, 0}}}},
        {"/DocMDP without any /Reference", "/Perms << /DocMDP 3 0 R >>", {{3, "<< /Type /Sig >>"}}, {}},
        {"no DocMDP", "/Perms << /UR3 3 0 R >>", {{3, "<< /Reference [" + digest + "] >>"}}, {}},
        {"every digest key, reference elements, holders in object order", "/Perms 9 0 R",
         {{9, "<< /DocMDP null >>"},
          {3, "<< /Reference [5 0 R << /DigestLocation [0 1] >> << /Other 1 >> 7] >>"},
          {4, "<< /Reference [<< /DigestValue (x) >>] >>"},
          {5, "<< /DigestMethod /SHA1 >>"}},
         {RuleFailure{message, PdfObjectId{3, 0}}, RuleFailure{message, PdfObjectId{3, 0}},
          RuleFailure{message, PdfObjectId{4, 0}}}},
        {"two signatures sharing one /Reference array are read once", "/Perms << /DocMDP 3 0 R >>",
         {{3, "<< /Type /Sig /Reference 5 0 R >>"},
          {4, "<< /Type /Sig /Reference 5 0 R >>"},
          {5, "[" + digest + "]"}},
         {RuleFailure{message, PdfObjectId{3, 0}}}},
        {"equal but separate arrays are each read", "/Perms << /DocMDP 3 0 R >>",
         {{3, "<< /Reference [" + digest + "] >>"}, {4, "<< /Reference [" + digest + "] >>"}},
         {RuleFailure{message, PdfObjectId{3, 0}}, RuleFailure{message, PdfObjectId{4, 0}}}},
        {"a stream holder does not count, nor a /Reference that is no array", "/Perms << /DocMDP 3 0 R >>",
         {{3, "<< /Reference [" + digest + "] /Length 0 >>\nstream\n\nendstream"}, {4, "<< /Reference 6 0 R >>"},
          {6, "<< /DigestMethod /MD5 >>"}},
         {}},
        {"perms as a stream is no DocMDP holder", "/Perms 3 0 R",
         {{3, "<< /DocMDP 1 /Length 0 >>\nstream\n\nendstream"}, {4, "<< /Reference [" + digest + "] >>"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(features(c.entries, c.objects).signature_reference_failures, c.expected);
    }
}

TEST(DocumentFeatures, ResolutionErrorsEndTheInspection) {
    // With default limits every circular chain stops at a depth of 256, so each failing case
    // shares this text.
    const std::string depth_error = "reference chain exceeds the configured depth of 256";
    struct Case {
        const char* name;
        std::string entries;
        std::map<std::uint32_t, std::string> objects;
        bool fails;
    };
    // Cycles in catalog entries, and in a /Reference element under DocMDP, end the inspection with
    // an error. A cycle in the /Reference value itself, in /Lang or in /RoleMap leaves it to
    // succeed.
    const std::vector<Case> cases = {
        {"/MarkInfo circular", "/MarkInfo 3 0 R", {{3, "4 0 R"}, {4, "3 0 R"}}, true},
        {"/Marked circular", "/MarkInfo << /Marked 3 0 R >>", {{3, "3 0 R"}}, true},
        {"/StructTreeRoot circular", "/StructTreeRoot 3 0 R", {{3, "3 0 R"}}, true},
        {"/Names circular", "/Names 3 0 R", {{3, "3 0 R"}}, true},
        {"/AcroForm circular", "/AcroForm 3 0 R", {{3, "3 0 R"}}, true},
        {"/Perms circular", "/Perms 3 0 R", {{3, "3 0 R"}}, true},
        {"a circular /Reference element under DocMDP", "/Perms << /DocMDP 1 >>",
         {{3, "<< /Reference [4 0 R] >>"}, {4, "4 0 R"}}, true},
        {"a circular /Reference value is forgiven", "/Perms << /DocMDP 1 >>", {{3, "<< /Reference 4 0 R >>"}, {4, "4 0 R"}},
         false},
        {"a circular /Lang is not judged", "/Lang 3 0 R", {{3, "3 0 R"}}, false},
        {"a circular /RoleMap is swallowed", "/StructTreeRoot << /RoleMap 3 0 R >>", {{3, "3 0 R"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog " + c.entries + " >>");
        for (const auto& [number, body] : c.objects) builder.set(number, body);
        builder.trailer("/Root 1 0 R");
        const pdf::Document document = test::load_document(builder.build());
        auto result = inspect(document, {}, {});
        // ASSERT stops before reading error() on a result that succeeded when it was expected to
        // fail.
        ASSERT_EQ(!result.has_value(), c.fails);
        if (c.fails) {
            EXPECT_EQ(result.error().display(), depth_error);
        }
    }
}

}  // namespace
}  // namespace vornel::document_features
