// Marked content: the open BMC/BDC sequences of a page and the tagging and
// language findings made about them, and what text runs learn from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_test_document.hpp"

namespace vornel::content_support {
namespace {

using test::ContentDocument;
using test::messages;
using test::parse_object_text;
using test::repeat;

// Which lists a content stream on page 1 (content object 2 0) fills, as
// short names, each once per finding.
std::vector<std::string> findings(const ContentExecutionSummary& summary) {
    std::vector<std::string> out;
    auto add = [&](const std::vector<RuleFailure>& list, const char* name) {
        for (const RuleFailure& failure : list) {
            // Every finding that names an object must name content object 2 0. A mismatch fails
            // the surrounding test and prints the message, but the short name is still added, so
            // the list comparison reports it as well.
            EXPECT_EQ(failure.object, (PdfObjectId{2, 0})) << failure.message;
            out.push_back(name);
        }
    };
    // The result is grouped by kind in the order of these calls, not by position in the stream.
    // For example, "(x) Tj (y) Tj" yields untagged, untagged, text-lang, text-lang.
    add(summary.untagged_content_failures, "untagged");
    add(summary.text_language_failures, "text-lang");
    add(summary.nested_artifact_failures, "artifact-in-tagged");
    add(summary.tagged_content_in_artifact_failures, "tagged-in-artifact");
    add(summary.span_actual_text_language_failures, "span-actualtext");
    add(summary.span_alt_text_language_failures, "span-alt");
    add(summary.span_e_text_language_failures, "span-e");
    // The language-tag findings name no object.
    out.insert(out.end(), summary.marked_content_lang_pdfa1_failures.size(), "lang-a1");
    // The three language-tag lists are judged separately. The tag "()" fails only PDF/UA-1,
    // "(en-1)" fails only PDF/A-1, and "(1x)" fails all three, in the order a1, a2, ua1.
    out.insert(out.end(), summary.marked_content_lang_pdfa2_failures.size(), "lang-a2");
    out.insert(out.end(), summary.marked_content_lang_pdfua1_failures.size(), "lang-ua1");
    return out;
}

TEST(MarkedContent, FindingsOfOneStream) {
    struct Case {
        const char* content;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"/P <</MCID 0>> BDC /Artifact BMC EMC EMC", {"artifact-in-tagged"}},
        {"/Artifact BMC /P <</MCID 0>> BDC EMC EMC", {"tagged-in-artifact"}},
        {"/P <</MCID 0 /Lang (en)>> BDC (x) Tj EMC", {}},
        {"(x) Tj (y) Tj", {"untagged", "untagged", "text-lang", "text-lang"}},
        {"/Artifact BMC (x) Tj 0 0 m f EMC", {"text-lang"}},
        {"/P <</Lang (de)>> BDC 0 0 m f EMC", {"untagged"}},
        // Entries by reference come from named property lists.
        {"/Span /ActualTextByReference BDC EMC", {"span-actualtext"}},
        {"/Span <</Alt (a) /E (b) /ActualText null>> BDC EMC", {"span-alt", "span-e"}},
        {"/Span /AltByReference BDC EMC", {"span-alt"}},
        {"/Span <</Alt (a) /Lang null>> BDC EMC", {"span-alt"}},
        {"/Span <</Alt (a) /Lang 42>> BDC EMC", {}},
        {"/P <</Lang (de)>> BDC /Span <</Alt (a)>> BDC EMC EMC", {}},
        {"/P <</Alt (a)>> BDC EMC", {}},
        {"/P <</Lang ()>> BDC EMC", {"lang-ua1"}},
        {"/P <</Lang (en-US)>> BDC EMC", {}},
        {"/P <</Lang (en-1)>> DP", {"lang-a1"}},
        {"/P <</Lang (1x)>> BDC EMC", {"lang-a1", "lang-a2", "lang-ua1"}},
        // A BDC without operands opens nothing: the EMC closes the tagged
        // sequence and the text after it is untagged.
        {"/P <</MCID 0 /Lang (en)>> BDC BDC EMC (x) Tj", {"untagged", "text-lang"}},
        {"/P <</MCID 0>> BDC /Artifact DP EMC", {"artifact-in-tagged"}},
        // A named property list that /Properties lacks: untagged, no language.
        {"/P /Missing BDC (x) Tj EMC", {"untagged", "text-lang"}},
        {"/P /Tagged BDC (x) Tj EMC", {}},
        // An EMC without an open sequence is ignored.
        {"EMC EMC /Artifact BMC 0 0 m f EMC", {}},
        {"/Artifact BMC /Sh sh BI /W 1 ID x EI EMC /Sh sh BI /W 1 ID x EI", {"untagged", "untagged"}},
    };
    // Each case builds a new document, so no open sequence or finding carries over from the case
    // before.
    for (const Case& c : cases) {
        ContentDocument doc;
        // The /Tagged named list supplies MCID 4 and /Lang (en), so "/P /Tagged BDC (x) Tj EMC"
        // finds nothing. The by-reference lists point at objects 5 and 6, made below. /Sh serves
        // the sh cases.
        doc.page(c.content,
                 "/Resources << /Properties << /Tagged << /MCID 4 /Lang (en) >>"
                 " /ActualTextByReference << /ActualText 5 0 R /MCID 0 >> /AltByReference << /Alt 6 0 R /E /N >> >>"
                 " /Shading << /Sh << /ShadingType 2 >> >> >>");
        // A referenced /ActualText or /Alt value still yields its span finding, because the string
        // is present but no /Lang is.
        doc.object(5, "(actual)");
        doc.object(6, "(alt)");
        // The content is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(findings(doc.summary()), c.expected) << c.content;
    }
}

TEST(MarkedContent, MessagesNameTheStreamLocation) {
    ContentDocument doc;
    // The Span has a /Lang that PDF/UA-1 rejects as a tag. That /Lang still counts as a language
    // for /Alt, so no span-alt finding appears.
    doc.page("/Span <</Lang (x-) /ActualText (a) /Alt (b) /E (c)>> BDC /Artifact BMC (t) Tj");
    auto summary = doc.summary();
    EXPECT_EQ(messages(summary.marked_content_lang_pdfua1_failures),
              (std::vector<std::string>{"page 1 marked-content property list /Lang is not an RFC 1766 language identifier"}));
    // Language-tag findings leave their optional object empty.
    EXPECT_FALSE(summary.marked_content_lang_pdfua1_failures[0].object.has_value());
    EXPECT_TRUE(summary.span_alt_text_language_failures.empty());

    ContentDocument nested;
    // Nothing here has a /Lang, and both sequences stay open. The text and path are inside an
    // artifact that is itself inside a tagged Span.
    nested.page("/Span <</ActualText (a) /Alt (b) /E (c) /MCID 1>> BDC /Artifact BMC (t) Tj 0 0 m f");
    auto all = nested.summary();
    EXPECT_EQ(messages(all.span_actual_text_language_failures),
              (std::vector<std::string>{"page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang"}));
    EXPECT_EQ(messages(all.span_alt_text_language_failures),
              (std::vector<std::string>{"page 1 Span marked content /Alt has no local, inherited, or catalog /Lang"}));
    EXPECT_EQ(messages(all.span_e_text_language_failures),
              (std::vector<std::string>{"page 1 Span marked content /E has no local, inherited, or catalog /Lang"}));
    EXPECT_EQ(messages(all.nested_artifact_failures),
              (std::vector<std::string>{"page 1 contains /Artifact marked content inside tagged content"}));
    // Text inside an artifact still needs a language, which gives one text finding.
    EXPECT_EQ(messages(all.text_language_failures),
              (std::vector<std::string>{"page 1 text has no local, inherited, or catalog /Lang"}));
    // Both painting operations are inside the artifact, so nothing counts as untagged.
    EXPECT_TRUE(all.untagged_content_failures.empty());
}

TEST(MarkedContent, TheStructureTreeCanGiveTheLanguage) {
    ContentDocument doc;
    doc.page("/P <</MCID 3>> BDC (x) Tj EMC /P <</MCID 4>> BDC (y) Tj EMC");
    // Each pair maps a page object to an MCID whose structure element supplies a language. MCID 3
    // on page 1 0 is covered. MCID 4 is listed only for object 9 0, so its text (y) gives the
    // single failure below.
    doc.structure_lang_mcids = {{{1, 0}, 3}, {{9, 0}, 4}};
    EXPECT_EQ(messages(doc.summary().text_language_failures),
              (std::vector<std::string>{"page 1 text has no local, inherited, or catalog /Lang"}));

    // A page written directly in its parent has no identifier to match.
    pdf::Dictionary page = *test::parse_object_text("<< /Type /Page /Contents 2 0 R >>").as_dictionary();
    doc.stream(2, "/P <</MCID 3>> BDC (x) Tj EMC");
    DecodedStreamCache cache;
    std::vector<PageEntry> pages{PageEntry::direct(page)};
    // This runs execution without the page walk of ContentDocument, using default limits. The
    // result is optional and is checked before use.
    auto direct = execute_content(doc.document, pages, cache, doc.structure_lang_mcids, SafetyLimits{});
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->text_language_failures.size(), 1u);
}

TEST(MarkedContent, TextRunsLearnTheirIdentifierAndActualText) {
    ContentDocument doc;
    // Run (a) precedes any BDC. Run (b) sits in a Span with its own /ActualText, nested in MCID 2.
    // Run (c) sits in a Span whose /ActualText comes through the named list /ByReference as
    // reference 5 0.
    doc.page("/F 1 Tf (a) Tj /P <</MCID 2>> BDC /Span <</ActualText (x)>> BDC (b) Tj EMC"
             " /Span /ByReference BDC (c) Tj EMC EMC",
             "/Resources << /Font << /F << /Subtype /Type1 >> >> /Properties << /ByReference << /ActualText 5 0 R >> >> >>");
    doc.object(5, "(by reference)");
    auto summary = doc.summary();
    // All three runs use font /F, so they gather under one font use.
    ASSERT_EQ(summary.font_uses.size(), 1u);
    const auto& runs = summary.font_uses[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].mcid, std::nullopt);
    EXPECT_FALSE(runs[0].in_actual_text);
    EXPECT_EQ(runs[1].mcid, 2);
    EXPECT_TRUE(runs[1].in_actual_text);
    // The Span carries no MCID, so the enclosing /P's MCID 2 reaches this run. The /ActualText
    // reached by reference does not set in_actual_text.
    EXPECT_EQ(runs[2].mcid, 2);
    EXPECT_FALSE(runs[2].in_actual_text);
    EXPECT_EQ(runs[2].page, (PdfObjectId{1, 0}));
}

TEST(MarkedContent, OpenSequencesCarryOverToTheNextStreamOfThePage) {
    ContentDocument doc;
    // The page lists two content streams. The BDC opened in stream 2 still covers (x) in stream 3,
    // and after the EMC, (y) is untagged.
    doc.object(1, "<< /Type /Page /Contents [2 0 R 3 0 R] >>");
    doc.stream(2, "/P <</MCID 0 /Lang (en)>> BDC");
    doc.stream(3, "(x) Tj EMC (y) Tj");
    auto summary = doc.summary();
    EXPECT_EQ(messages(summary.untagged_content_failures),
              (std::vector<std::string>{"page 1 contains text that is neither /Artifact nor tagged real content"}));
    // The finding names the stream where the untagged text occurs, not the one that opened the
    // sequence.
    EXPECT_EQ(summary.untagged_content_failures[0].object, (PdfObjectId{3, 0}));
}

TEST(MarkedContent, AppearancesStartWithNothingOpen) {
    ContentDocument doc;
    // The page leaves an artifact open; the appearance's tagged content is
    // not inside it.
    doc.page("/Artifact BMC", "/Annots [<< /AP << /N 3 0 R >> >>]");
    doc.stream(3, "/P <</MCID 0>> BDC EMC", "<< /Subtype /Form >>");
    EXPECT_TRUE(doc.summary().tagged_content_in_artifact_failures.empty());
}

TEST(MarkedContent, AMillionNestedSequencesWithText) {
    ContentDocument doc;
    // This builds a million BDCs that are never closed, each followed by text, so the open stack
    // reaches a million entries.
    doc.page(repeat("/P <</MCID 0>> BDC (x) Tj ", 1000000));
    // MCID 0 on page 1 gets its language from the structure tree. Without this pair, each of the
    // million text runs would give a text-language finding.
    doc.structure_lang_mcids = {{{1, 0}, 0}};
    auto summary = doc.summary();
    EXPECT_TRUE(summary.text_language_failures.empty());
    EXPECT_TRUE(summary.untagged_content_failures.empty());
}

// Property lists over one long tag judge it once, whether many sequences
// name one property list or many property lists name one tag; every sequence
// still makes its own findings. A tag written in the content is judged again
// at each sequence and kept nowhere.
TEST(MarkedContent, ATagOfManyPropertyListsIsJudgedOnce) {
    const std::string invalid_tag =
        "aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-123456789";
    ContentDocument doc;
    // /P0 is a reference to a dictionary whose /Lang is reference 5 0. /P1 writes the invalid tag
    // directly. /P2 is another reference whose /Lang also points to 5 0.
    doc.object(3, "<< /Properties << /P0 4 0 R /P1 << /Lang (" + invalid_tag + ") >> /P2 6 0 R >> >>");
    doc.object(4, "<< /Lang 5 0 R >>");
    doc.object(5, "(" + invalid_tag + ")");
    doc.object(6, "<< /MCID 3 /Lang 5 0 R >>");
    const pdf::Dictionary& resources = *doc.document.find({3, 0})->as_dictionary();
    struct Case {
        const char* name;
        // A name written here is looked up in /Properties; a dictionary is parsed as an inline
        // property list.
        std::vector<std::string> property_lists;  // each used in turn, as written after /Span
        std::uint64_t derivations;
    };
    const std::vector<Case> cases = {
        {"one named property list", {"/P0"}, 1},
        {"one named property list with a direct tag", {"/P1"}, 1},
        {"two named property lists over one tag", {"/P0", "/P2"}, 1},
        {"property lists in the content over one tag", {"<< /Lang 5 0 R >>"}, 1},
        {"property lists in the content with their own tag", {"<< /Lang (" + invalid_tag + ") >>"}, 0},
    };
    constexpr std::size_t kSequences = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SafetyLimits limits;
        DecodedStreamCache cache;
        MarkedContentRefSet mcids;
        // The executor is driven operator by operator, without a content stream. begin_page sets
        // page 1 0 as the page the findings belong to.
        ContentExecutor executor(doc.document, limits, cache, mcids, 0);
        executor.begin_page(PdfObjectId{1, 0}, 1);
        ResourceScope scope;
        // The current and the page resources are both object 3's dictionary.
        scope.resources = &resources;
        scope.page_resources = &resources;
        MarkedContentStack marked_content;
        InheritedNames names;
        const Location location("page 1");
        for (std::size_t i = 0; i < kSequences; ++i) {
            // Property lists are taken round-robin. With two lists, sequence 0 uses /P0, 1 uses
            // /P2, 2 uses /P0, and so on.
            const std::string& written = c.property_lists[i % c.property_lists.size()];
            // These are the operands BDC would pop: the tag Span, then the parsed property list.
            const std::vector<pdf::Object> operands = {pdf::Object::name("Span"), parse_object_text(written)};
            ASSERT_TRUE(executor.marked_content_operator("BDC", operands, PdfObjectId{2, 0}, scope, marked_content,
                                                         location, names));
            // Each sequence is closed at once, so the stack never holds more than one entry.
            ASSERT_TRUE(executor.marked_content_operator("EMC", {}, PdfObjectId{2, 0}, scope, marked_content,
                                                         location, names));
        }
        // A single judgment serves all 30 sequences, even when two named lists share reference 5
        // 0. A tag written inline in the content is judged at every sequence without being stored,
        // which is why its expected count is 0.
        EXPECT_EQ(executor.language_tag_derivations(), c.derivations);
        // Each of the 30 sequences still records its own finding in each list, whatever the number
        // of derivations.
        const std::vector<std::string> expected(kSequences,
                                                "page 1 marked-content property list /Lang is not an RFC 1766 "
                                                "language identifier");
        ContentExecutionSummary& summary = executor.summary();
        EXPECT_EQ(messages(summary.marked_content_lang_pdfa1_failures), expected);
        EXPECT_EQ(messages(summary.marked_content_lang_pdfa2_failures), expected);
        EXPECT_EQ(messages(summary.marked_content_lang_pdfua1_failures), expected);
    }
}

}  // namespace
}  // namespace vornel::content_support
