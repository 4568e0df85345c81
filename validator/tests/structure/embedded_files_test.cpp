// Embedded and associated files as the document-features inspector sees
// them: the EmbeddedFiles name tree, the /AF associations, the scan of file
// specifications and the MIME test. No embedded-PDF check is given here, so
// every embedded stream reads as not valid; the validation of embedded PDFs
// is tested with the entry points.
#include "structure/embedded_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::file_spec {
namespace {

// Object 1 is the catalog "<< /Type /Catalog /Pages 2 0 R {entries} >>" and
// object 2 an empty page tree; further objects as given.
std::string document_bytes(const std::string& catalog_entries, const std::map<std::uint32_t, std::string>& objects) {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // std::map iterates in ascending key order, so further objects are added by number; the cases
    // here never reuse numbers 1 or 2.
    for (const auto& [number, body] : objects) builder.set(number, body);
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

// Loads the bytes with default load options and runs the feature inspection over the given pages.
// Pages default to none because most documents here have an empty page tree. A load failure fails
// the test and comes back as an error, so no summary is compared.
Expected<DocumentFeatureSummary, PdfError> inspect_document(const std::string& bytes, const SafetyLimits& limits,
                                                            std::span<const PageEntry> pages = {}) {
    auto loaded = pdf::Document::load(test::PdfBuilder::bytes(bytes), {});
    EXPECT_TRUE(loaded.has_value());
    if (!loaded) return unexpected(PdfError::unexpected_type("not loaded"));
    return document_features::inspect(*loaded, pages, limits);
}

// The six embedded- and associated-file lists as "list: number generation:
// message" lines, in list order.
std::vector<std::string> file_findings(const DocumentFeatureSummary& summary) {
    std::vector<std::string> out;
    // The array order fixes the output order. Every expected list below therefore puts tree
    // findings first and pdfa findings last, and within one list keeps the inspector's own order.
    const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
        {"tree", &summary.embedded_file_spec_failures}, {"names", &summary.file_spec_name_failures},
        {"relationship", &summary.af_relationship_failures}, {"association", &summary.af_association_failures},
        {"mime", &summary.embedded_file_mime_failures},  {"pdfa", &summary.embedded_file_pdfa_failures},
    };
    for (const auto& [name, list] : lists) {
        for (const RuleFailure& finding : *list) {
            std::string text = std::string(name) + ": ";
            // A finding that names no object prints "-", as for a specification written directly
            // in the name tree.
            text += finding.object ? std::to_string(finding.object->number) + " " +
                                         std::to_string(finding.object->generation)
                                   : "-";
            out.push_back(text + ": " + finding.message);
        }
    }
    return out;
}

std::vector<std::string> file_findings(const std::string& catalog_entries,
                                       const std::map<std::uint32_t, std::string>& objects) {
    // Default limits throughout. A failed inspection fails the test and yields an empty list, so a
    // case expecting no findings cannot pass on an error.
    auto summary = inspect_document(document_bytes(catalog_entries, objects), SafetyLimits{});
    EXPECT_TRUE(summary.has_value()) << summary.error().display();
    return summary ? file_findings(*summary) : std::vector<std::string>{};
}

// A complete specification (object 5) that the catalog's /AF names, its
// /EF naming the given value under F.
constexpr const char* kAssociated = "/AF [5 0 R]";
std::string spec_with_ef(const std::string& ef) {
    // Both names and the /Data relationship are present, so findings about this specification can
    // come only from its /EF or from the association.
    return "<< /Type /Filespec /F (a.xml) /UF (a.xml) /AFRelationship /Data /EF " + ef + " >>";
}

// An embedded XML file.
const std::string kXmlStream = "<< /Type /EmbeddedFile /Subtype /text#2Fxml /Length 7 >>\nstream\n<a></a>\nendstream";

// The two findings most cases expect for the stream that object 5 names under /F: its MIME check,
// and the PDF/A check that no stream passes without an embedded-PDF check.
const std::string kPdfaF = "pdfa: 5 0: embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document";
const std::string kMimeF = "mime: 5 0: embedded-file stream /F has no valid MIME /Subtype";

TEST(FileSpecifications, ScanFindings) {
    struct Case {
        const char* name;
        std::string catalog;
        std::map<std::uint32_t, std::string> objects;
        std::vector<std::string> expected;
    };
    // A missing /EF target yields nothing at all, while a direct dictionary under /F is still
    // checked for its MIME type and as a PDF. /EF null with no /AF leaves object 5 unreported. A
    // string /AFRelationship or a /UF of null counts as absent, but a reference to a name counts
    // as present. /AF may be a single reference or sit in any indirect dictionary. A specification
    // written directly in an /AF array held elsewhere is not reported, and object 5 then counts as
    // unreferenced.
    const std::vector<Case> cases = {
        {"complete specification of an XML file", kAssociated, {{5, spec_with_ef("<< /F 9 0 R >>")}, {9, kXmlStream}},
         {kPdfaF}},
        {"/EF to a missing object", kAssociated, {{5, spec_with_ef("<< /F 9 0 R >>")}}, {}},
        {"/EF /F a dictionary", kAssociated, {{5, spec_with_ef("<< /F << /Type /EmbeddedFile >> >>")}},
         {kMimeF, kPdfaF}},
        {"/EF itself missing", kAssociated, {{5, spec_with_ef("8 0 R")}}, {}},
        {"/EF null is no specification", "", {{5, spec_with_ef("null")}}, {}},
        {"/F without /UF",
         kAssociated,
         {{5, "<< /F (a) /AFRelationship /Data /EF << /F 9 0 R >> >>"}, {9, kXmlStream}},
         {"names: 5 0: embedded-file specification is missing /F or /UF", kPdfaF}},
        {"/UF null",
         kAssociated,
         {{5, "<< /F (a) /UF null /AFRelationship /Data /EF << /F 9 0 R >> >>"}, {9, kXmlStream}},
         {"names: 5 0: embedded-file specification is missing /F or /UF", kPdfaF}},
        {"/AFRelationship absent",
         kAssociated,
         {{5, "<< /F (a) /UF (a) /EF << /F 9 0 R >> >>"}, {9, kXmlStream}},
         {"relationship: 5 0: associated-file specification is missing /AFRelationship", kPdfaF}},
        {"/AFRelationship a string",
         kAssociated,
         {{5, "<< /F (a) /UF (a) /AFRelationship (Data) /EF << /F 9 0 R >> >>"}, {9, kXmlStream}},
         {"relationship: 5 0: associated-file specification is missing /AFRelationship", kPdfaF}},
        {"/AFRelationship through a reference",
         kAssociated,
         {{5, "<< /F (a) /UF (a) /AFRelationship 7 0 R /EF << /F 9 0 R >> >>"}, {7, "/Source"}, {9, kXmlStream}},
         {kPdfaF}},
        {"/AF naming the specification itself", "/AF 5 0 R", {{5, spec_with_ef("<< /F 9 0 R >>")}, {9, kXmlStream}},
         {kPdfaF}},
        {"/AF array held elsewhere, specification written directly in it",
         "/AF 6 0 R",
         {{5, spec_with_ef("<< /F 9 0 R >>")}, {6, "[<< /EF << >> >>]"}, {9, kXmlStream}},
         {"association: 5 0: embedded-file specification is not referenced by an /AF association", kPdfaF}},
        {"association through an indirect object's /AF",
         "",
         {{5, spec_with_ef("<< /F 9 0 R >>")}, {6, "<< /AF [5 0 R] >>"}, {9, kXmlStream}},
         {kPdfaF}},
        {"/F and /UF on one stream, no specification names",
         kAssociated,
         {{5, "<< /EF << /F 9 0 R /UF 9 0 R >> >>"}, {9, kXmlStream}},
         {"names: 5 0: embedded-file specification is missing /F or /UF",
          "relationship: 5 0: associated-file specification is missing /AFRelationship", kPdfaF,
          "pdfa: 5 0: embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document"}},
        {"a specification only the name tree names",
         "/Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >>",
         {{5, spec_with_ef("<< /F 9 0 R >>")}, {9, kXmlStream}},
         {"tree: 5 0: file specification in the EmbeddedFiles name tree contains an EF entry",
          "association: 5 0: embedded-file specification is not referenced by an /AF association", kPdfaF}},
        {"/Names [(a) 7 0 R (b)]: the last key alone is ignored",
         "/Names << /EmbeddedFiles << /Names [(a) 7 0 R (b)] >> >>",
         {{7, "<< /EF << >> >>"}},
         {"tree: 7 0: file specification in the EmbeddedFiles name tree contains an EF entry",
          "names: 7 0: embedded-file specification is missing /F or /UF",
          "relationship: 7 0: associated-file specification is missing /AFRelationship",
          "association: 7 0: embedded-file specification is not referenced by an /AF association"}},
        {"a specification written directly in /Names escapes the scan",
         "/Names << /EmbeddedFiles << /Names [(a) << /EF << /F 9 0 R >> >>] >> >>",
         {{9, kXmlStream}},
         {"tree: -: file specification in the EmbeddedFiles name tree contains an EF entry"}},
        {"kids of kids, /Limits not read, a node that is no dictionary passed over",
         "/Names << /EmbeddedFiles 3 0 R >>",
         {{3, "<< /Kids [4 0 R 6 0 R (x)] >>"},
          {4, "<< /Limits 12 /Names [(a) 7 0 R (b) 8 0 R] >>"},
          {6, "<< /Kids [10 0 R] >>"},
          {7, "<< /EF 11 0 R >>"},
          {8, "<< /F (b) >>"},
          {10, "<< /Names [(c) << /EF null >> (d) 7 0 R] >>"}},
         {"tree: 7 0: file specification in the EmbeddedFiles name tree contains an EF entry",
          "tree: 7 0: file specification in the EmbeddedFiles name tree contains an EF entry",
          "names: 7 0: embedded-file specification is missing /F or /UF",
          "relationship: 7 0: associated-file specification is missing /AFRelationship",
          "association: 7 0: embedded-file specification is not referenced by an /AF association"}},
        {"a node shared by two parents reads its names once",
         "/Names << /EmbeddedFiles << /Kids [3 0 R 4 0 R] >> >>",
         {{3, "<< /Kids [6 0 R] >>"}, {4, "<< /Kids [6 0 R] >>"}, {6, "<< /Names [(a) << /EF 1 >>] >>"}},
         {"tree: -: file specification in the EmbeddedFiles name tree contains an EF entry"}},
    };
    // Every case compares the full ordered list. In the name-tree cases an odd trailing key is
    // dropped, and /Limits and kids that are not dictionaries are passed over. Object 7 appears
    // under tree once per leaf entry naming it, but only once in the other lists, and a leaf
    // reached through two parents is read once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_findings(c.catalog, c.objects), c.expected);
    }
}

TEST(FileSpecifications, MimeSubtypes) {
    struct Case {
        const char* subtype;  // as written in the stream dictionary
        bool accepted;
    };
    // In these cases a subtype passes when it is a name holding one slash between a non-empty type
    // and subtype, with no space. A missing, trailing, leading or second slash fails, as do a
    // string, an escaped space and a reference.
    const std::vector<Case> cases = {
        {"/text", false},         {"/text#2F", false},           {"/#2Ftext", false},
        {"/a#2Fb#2Fc", false},    {"(text/plain)", false},       {"/vnd.x_y#2Fz+json", true},
        {"/application#2Fpdf", true}, {"/text#2Fpl#20ain", false}, {"7 0 R", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        const std::vector<std::string> findings = file_findings(
            kAssociated, {{5, spec_with_ef("<< /F 9 0 R >>")},
                          {7, "/text#2Fplain"},
                          {9, std::string("<< /Subtype ") + c.subtype + " /Length 1 >>\nstream\nx\nendstream"}});
        std::vector<std::string> expected;
        // The MIME finding, when there is one, comes before the PDF/A one because of the list
        // order in file_findings.
        if (!c.accepted) expected.push_back(kMimeF);
        expected.push_back(kPdfaF);
        EXPECT_EQ(findings, expected);
    }
    // is_mime_type is given plain text, so the slash here is written unescaped rather than as #2F.
    EXPECT_TRUE(is_mime_type("a/b"));
    EXPECT_FALSE(is_mime_type(""));
    EXPECT_FALSE(is_mime_type("/"));
    EXPECT_FALSE(is_mime_type("a/b c"));
}

TEST(FileSpecifications, AssociationsOfPagesAndAnnotations) {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // The annotation of page 3 is written directly, so only the page walk
    // sees its /AF; page 4 shares the same /Annots array.
    builder.set(3, "<< /Type /Page /Parent 2 0 R /AF [5 0 R] /Annots 8 0 R >>");
    builder.set(4, "<< /Type /Page /Parent 2 0 R /Annots 8 0 R >>");
    // The array holds the direct file-attachment annotation, whose /AF names 6, followed by a
    // reference to a Text annotation without /AF.
    builder.set(8, "[<< /Subtype /FileAttachment /AF [6 0 R] >> 12 0 R]");
    builder.set(12, "<< /Subtype /Text >>");
    // All three specifications are complete with an empty /EF, so no stream findings arise and
    // only the association list can report.
    for (std::uint32_t spec : {5u, 6u, 7u}) builder.set(spec, "<< /F (a) /UF (a) /AFRelationship /Data /EF << >> >>");
    builder.trailer("/Root 1 0 R");
    const std::string bytes = builder.build();
    // The pages are passed in as entries; the page tree above lists the same two pages.
    const std::vector<PageEntry> pages = {PageEntry::reference({3, 0}), PageEntry::reference({4, 0})};
    auto summary = inspect_document(bytes, SafetyLimits{}, pages);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    // Page 3's /AF names 5 and the annotation's /AF names 6, so 7, named by nothing, is the only
    // finding.
    EXPECT_EQ(file_findings(*summary),
              std::vector<std::string>{
                  "association: 7 0: embedded-file specification is not referenced by an /AF association"});
}

TEST(FileSpecifications, NameTreeErrors) {
    struct Case {
        const char* name;
        std::string embedded_files;
        std::map<std::uint32_t, std::string> objects;
        SafetyLimits limits;
        std::string error;
    };
    // three_nodes caps the tree at three nodes and shallow caps it at depth 2. The other cases
    // keep the default limits, whose depth of 256 shows in their messages.
    SafetyLimits three_nodes;
    three_nodes.max_object_count = 3;
    SafetyLimits shallow;
    shallow.max_reference_depth = 2;
    // A cycle through /Kids, including a node listing itself, ends at the depth limit rather than
    // being skipped. Three kid entries for object 4 plus the root make four nodes, so a kid listed
    // again counts again. Four nested levels put the innermost at depth 3, past 2. A leaf value
    // whose reference resolves to itself also ends at the depth limit.
    const std::vector<Case> cases = {
        {"/Kids back to the root", "3 0 R", {{3, "<< /Kids [4 0 R] >>"}, {4, "<< /Kids [3 0 R] >>"}}, {},
         "reference chain exceeds the configured depth of 256"},
        {"a node its own kid", "3 0 R", {{3, "<< /Kids [3 0 R] >>"}}, {},
         "reference chain exceeds the configured depth of 256"},
        {"more nodes than max_object_count", "<< /Kids [4 0 R 4 0 R 4 0 R] >>", {{4, "<< /Names [] >>"}},
         three_nodes, "PDF contains 4 objects, exceeding the 3-object limit"},
        {"deeper than max_reference_depth", "<< /Kids [<< /Kids [<< /Kids [<< >>] >>] >>] >>", {}, shallow,
         "reference chain exceeds the configured depth of 2"},
        {"a /Names entry whose chain is circular", "<< /Names [(a) 6 0 R] >>", {{6, "6 0 R"}}, {},
         "reference chain exceeds the configured depth of 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto summary =
            inspect_document(document_bytes("/Names << /EmbeddedFiles " + c.embedded_files + " >>", c.objects), c.limits);
        // In each case the tree error ends the inspection with no summary, rather than becoming a
        // finding.
        ASSERT_FALSE(summary.has_value());
        EXPECT_EQ(summary.error().display(), c.error);
    }

    // A tree exactly at the limits passes: three nodes, the deepest at depth 2.
    auto at_limits = inspect_document(
        document_bytes("/Names << /EmbeddedFiles << /Kids [<< /Kids [<< >>] >>] >> >>", {}),
        SafetyLimits{.max_object_count = 3, .max_reference_depth = 2});
    EXPECT_TRUE(at_limits.has_value());
}

// A deep tree under a huge depth limit is walked without deepening the
// native stack.
TEST(FileSpecifications, DeepNameTreeOnAnExplicitStack) {
    constexpr std::uint32_t kDepth = 100000;
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>");
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Objects 3 to 100002 each list the next as their only kid; the leaf at 3 + kDepth = 100003
    // names a direct specification.
    for (std::uint32_t n = 3; n < 3 + kDepth; ++n) builder.set(n, "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    builder.set(3 + kDepth, "<< /Names [(a) << /EF 1 >>] >>");
    builder.trailer("/Root 1 0 R");
    SafetyLimits limits;
    // UINT64_MAX puts the depth limit out of reach, so only the walk's own way of descending is
    // exercised.
    limits.max_reference_depth = UINT64_MAX;
    auto summary = inspect_document(builder.build(), limits);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    // The single finding is the tree report for the direct specification in the leaf, whose /EF
    // value is just the number 1.
    EXPECT_EQ(summary->embedded_file_spec_failures.size(), 1u);
}

TEST(FileSpecifications, InspectGivesTheLabelledFinding) {
    // Object 5 has an /EF entry, object 6 has none and object 7 is a reference to itself.
    const std::string bytes = document_bytes("", {{5, "<< /EF << >> >>"}, {6, "<< /F (a) >>"}, {7, "7 0 R"}});
    auto document = pdf::Document::load(test::PdfBuilder::bytes(bytes), {});
    ASSERT_TRUE(document.has_value());
    const auto finding = [&](const pdf::Object& specification) {
        // inspect checks one specification and puts the given label in front of its message.
        return inspect(*document, specification, SafetyLimits{}, "action 0 /F");
    };
    auto referenced = finding(pdf::Object::reference({5, 0}));
    ASSERT_TRUE(referenced.has_value());
    // The message is the label followed by " contains an EF entry", and the finding carries the
    // resolved object's id.
    EXPECT_EQ(*referenced, (RuleFailure{"action 0 /F contains an EF entry", PdfObjectId{5, 0}}));
    auto without_ef = finding(pdf::Object::reference({6, 0}));
    ASSERT_TRUE(without_ef.has_value());
    // Without /EF the call succeeds with no finding: an empty optional inside the result.
    EXPECT_FALSE(without_ef->has_value());
    // A specification that cannot be resolved gives an error rather than no finding.
    EXPECT_FALSE(finding(pdf::Object::reference({7, 0})).has_value());
}

// A check that accepts everything and counts its calls.
int g_checks = 0;
Expected<bool, PdfError> counting_check(std::span<const std::uint8_t>, const SafetyLimits&) {
    ++g_checks;
    return true;
}

// A check whose validation ends at a limit.
Expected<bool, PdfError> limited_check(std::span<const std::uint8_t>, const SafetyLimits&) {
    ++g_checks;
    // The budget of 7 reappears in the expected error text of the test further down.
    return unexpected(PdfError::content_budget_exceeded(7));
}

TEST(FileSpecifications, OnlyBytesThatBeginAsAPdfReachTheCheck) {
    struct Case {
        std::string bytes;
        bool checked;
    };
    // Only bytes that start with exactly "%PDF-" at offset 0, in upper case, reach the check;
    // "%PDF" alone lacks the dash.
    const std::vector<Case> cases = {
        {"", false},      {"%PDF", false},          {"%PDF-", true},
        {"%PDF-1.7", true}, {" %PDF-1.7", false}, {"%pdf-1.7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        g_checks = 0;
        // Bytes that are not a PDF are judged not valid without calling the check; otherwise the
        // result here is what the accepting check returned.
        auto judged = embedded_pdf_is_valid({}, test::PdfBuilder::bytes(c.bytes), &counting_check);
        ASSERT_TRUE(judged.has_value());
        EXPECT_EQ(*judged, c.checked);
        // is_pdf_header agrees, case by case, with whether the check ran.
        EXPECT_EQ(is_pdf_header(test::PdfBuilder::bytes(c.bytes)), c.checked);
        EXPECT_EQ(g_checks, c.checked ? 1 : 0);
    }
    // With no check given, even a PDF header is judged not valid, which is why the scan tests
    // above always expect the pdfa finding.
    auto unchecked = embedded_pdf_is_valid({}, test::PdfBuilder::bytes("%PDF-1.7"), nullptr);
    ASSERT_TRUE(unchecked.has_value());
    EXPECT_FALSE(*unchecked);
}

// A file of `count` embedded-file streams, each of a PDF header alone and
// named by one specification under /F and /UF; with `extra`, one more
// stream of text.
pdf::Document embedded_headers(std::uint32_t count, bool extra = false) {
    std::map<std::uint32_t, std::string> objects;
    std::string associated;
    for (std::uint32_t i = 0; i < count + (extra ? 1 : 0); ++i) {
        // Streams take the even numbers from 10 and each specification the next odd number; for
        // example, i = 1 gives stream 12 and specification 13.
        const std::uint32_t stream = 10 + 2 * i;
        // Both bodies are 8 bytes, "%PDF-1.7" and "plaintxt", matching /Length 8. The extra text
        // stream comes last, at i == count.
        objects[stream] = i < count ? "<< /Subtype /application#2Fpdf /Length 8 >>\nstream\n%PDF-1.7\nendstream"
                                    : "<< /Subtype /text#2Fplain /Length 8 >>\nstream\nplaintxt\nendstream";
        objects[stream + 1] = "<< /F (a) /UF (a) /AFRelationship /Data /EF << /F " + std::to_string(stream) +
                              " 0 R /UF " + std::to_string(stream) + " 0 R >> >>";
        // Every specification goes into the catalog's /AF, so none draws an association finding.
        associated += std::to_string(stream + 1) + " 0 R ";
    }
    auto loaded = pdf::Document::load(test::PdfBuilder::bytes(document_bytes("/AF [" + associated + "]", objects)), {});
    EXPECT_TRUE(loaded.has_value());
    // A load failure fails the test and returns an empty document.
    return loaded ? std::move(*loaded) : pdf::Document{};
}

// Outside a load the scan validates at most embedded_validation_limit(0)
// embedded PDFs, each stream once however many keys name it; one more ends
// the inspection with the count's error, never with a finding. Bytes that
// are not a PDF are judged without taking from the count.
TEST(FileSpecifications, TheScanCountsItsValidations) {
    // The test relies on the limit for an argument of 0 being exactly the floor constant.
    const std::uint32_t limit = static_cast<std::uint32_t>(embedded_validation_limit(0));
    ASSERT_EQ(limit, kEmbeddedValidationFloor);
    struct Case {
        std::uint32_t streams;
        bool extra;
        bool within;
    };
    // The first case fills the limit exactly and adds a text stream that takes nothing from the
    // count; the second has one PDF stream too many.
    for (const Case c : {Case{limit, true, true}, Case{limit + 1, false, false}}) {
        SCOPED_TRACE(c.streams);
        const pdf::Document document = embedded_headers(c.streams, c.extra);
        // Two runs over the same document show that a run which hit the limit does not carry its
        // count into the next.
        for (int run = 0; run < 2; ++run) {
            // The count belongs to one inspection: the next starts afresh.
            g_checks = 0;
            auto summary = document_features::inspect(document, {}, SafetyLimits{}, &counting_check);
            // There is one call per stream, although /F and /UF both name it. Over the limit, the
            // calls stop at the limit before the error is returned.
            EXPECT_EQ(g_checks, static_cast<int>(std::min(c.streams, limit)));
            if (c.within) {
                ASSERT_TRUE(summary.has_value());
                // Only the text stream's two keys are not valid.
                EXPECT_EQ(summary->embedded_file_pdfa_failures.size(), 2u);
            } else {
                ASSERT_FALSE(summary.has_value());
                EXPECT_EQ(summary.error(), embedded_validations_exceeded(limit));
                EXPECT_EQ(summary.error().display(),
                          "the count of embedded files validated exceeds the limit of " + std::to_string(limit) +
                              " files");
            }
        }
    }
}

// An embedded file whose validation ends at a limit ends the inspection
// with that limit's error, said to be met in an embedded file, after one
// check.
TEST(FileSpecifications, AnEmbeddedValidationAtALimitEndsTheScan) {
    // Three PDF-header streams give the scan more than one to check, so a single call shows that
    // the scan stopped at the first.
    const pdf::Document document = embedded_headers(3);
    g_checks = 0;
    auto summary = document_features::inspect(document, {}, SafetyLimits{}, &limited_check);
    ASSERT_FALSE(summary.has_value());
    // The limit's error comes back wrapped by in_embedded_file, which adds the "in an embedded
    // file" prefix to its text.
    EXPECT_EQ(summary.error(), PdfError::in_embedded_file(PdfError::content_budget_exceeded(7)));
    EXPECT_EQ(summary.error().display(),
              "in an embedded file: content streams exceed the total decoded-size limit of 7 bytes");
    EXPECT_EQ(g_checks, 1);
}

}  // namespace
}  // namespace vornel::file_spec
