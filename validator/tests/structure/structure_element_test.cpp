// The rules of one structure element: its parent entry, the placement of
// TOCI and TR, the kids and captions of TOC and L, alternative texts, Note
// IDs, headings, the languages of alternative texts and the UTF-8 form of /S.
// Each case checks every list of the summary, so a finding in a wrong list
// fails too.
#include "structure/structure_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::document_features {
namespace {

using test::tagged_document;

// Every non-empty list of the structure-element findings, each finding as
// "message @ number" ("@ -" without an object).
using Findings = test::NamedFindings;

// Each label here is a key used in the cases' expected maps. A list missing from this table would
// go unchecked.
Findings findings_of(const DocumentFeatureSummary& s) {
    const test::NamedList lists[] = {
        {"parent", &s.struct_element_parent_failures},
        {"toci", &s.toci_parent_failures},
        {"tr", &s.tr_parent_failures},
        {"toc_kids", &s.toc_kids_failures},
        {"toc_caption", &s.toc_caption_failures},
        {"l_caption", &s.l_caption_failures},
        {"figure", &s.figure_alt_text_failures},
        {"formula", &s.formula_alt_text_failures},
        {"note_id", &s.note_id_failures},
        {"note_unique", &s.note_id_unique_failures},
        {"nesting", &s.heading_nesting_failures},
        {"child_count", &s.heading_child_count_failures},
        {"structure", &s.heading_structure_failures},
        {"actual_lang", &s.actual_text_language_failures},
        {"alt_lang", &s.alt_text_language_failures},
        {"e_lang", &s.e_text_language_failures},
        {"lang_a1", &s.lang_pdfa1_failures},
        {"lang_a2", &s.lang_pdfa2_failures},
        {"lang_ua1", &s.lang_pdfua1_failures},
        {"utf8", &s.structure_type_utf8_failures},
    };
    return test::named_findings(lists);
}

// root_entries go into the structure tree root, object 2, and catalog_entries into the catalog;
// objects are added by number. expected holds only the lists that should be non-empty.
struct Case {
    const char* name;
    std::string root_entries;
    std::map<std::uint32_t, std::string> objects;
    Findings expected;
    // Defaults to empty, so most cases leave the catalog alone.
    std::string catalog_entries = "";
};

// Inspects each document with no page list and default limits, then compares the whole findings
// map, so an extra finding in any list fails the case.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Document document = tagged_document(c.root_entries, c.objects, c.catalog_entries);
        auto result = inspect(document, {}, {});
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(findings_of(*result), c.expected);
    }
}

const std::string kNoParent = "a structure element dictionary does not contain the /P parent entry";
const std::string kToci = "a TOCI structure element is not contained in a TOC structure element";
const std::string kTr = "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element";
const std::string kTocKid = "a TOC structure element contains a child other than TOC, TOCI, or Caption";
const std::string kTocCaption = "a TOC structure element contains a Caption child after its first child";
const std::string kLCaption = "an L structure element contains a Caption child after its first child";

TEST(StructureElementRules, ParentEntryAndPlacement) {
    // Placement follows the /K nesting. Every TR and TOCI here points /P at the root, yet a TR
    // under TBody passes and one under Div fails. The parent's type is resolved through the role
    // map, so MyToc counts as TOC, while the child's /S is taken as written, so an element mapped
    // to TOCI is not checked. A /P to a missing object counts as present, and a direct element
    // lacking /P is reported with no object.
    run({
        {"/P absent", "/K 3 0 R", {{3, "<< /S /P >>"}}, {{"parent", {kNoParent + " @ 3"}}}},
        {"/P null, written directly", "/K << /S /P /P null >>", {}, {{"parent", {kNoParent + " @ -"}}}},
        {"/P to a missing object passes", "/K 3 0 R", {{3, "<< /S /P /P 99 0 R >>"}}, {}},
        {"TOCI below the root", "/K 3 0 R", {{3, "<< /S /TOCI /P 2 0 R >>"}}, {{"toci", {kToci + " @ 3"}}}},
        {"TOCI below a mapped TOC", "/RoleMap << /MyToc /TOC >> /K 3 0 R",
         {{3, "<< /S /MyToc /P 2 0 R /K 4 0 R >>"}, {4, "<< /S /TOCI /P 3 0 R >>"}}, {}},
        {"a type mapped to TOCI below P: the placement reads /S as written", "/RoleMap << /MyItem /TOCI >> /K 3 0 R",
         {{3, "<< /S /P /P 2 0 R /K 4 0 R >>"}, {4, "<< /S /MyItem /P 3 0 R >>"}}, {}},
        {"TR below Div", "/K << /S /Div /P 2 0 R /K 3 0 R >>", {{3, "<< /S /TR /P 2 0 R >>"}},
         {{"tr", {kTr + " @ 3"}}}},
        {"TR below TBody below Table", "/K << /S /Table /P 2 0 R /K << /S /TBody /P 2 0 R /K 3 0 R >> >>",
         {{3, "<< /S /TR /P 2 0 R >>"}}, {}},
        {"TR below the root", "/K 3 0 R", {{3, "<< /S /TR /P 2 0 R >>"}}, {{"tr", {kTr + " @ 3"}}}},
    });
}

TEST(StructureElementRules, TocKidsAndCaptions) {
    // Every element's /P points at the root, object 2.
    const std::string p = "/P 2 0 R";
    // TOC kids are judged one by one, and the finding names the offending kid, not the TOC. A kid
    // with no standard role fails, and marked-content references pass. Caption findings name the L
    // or TOC element, once per element however many Captions follow. A single kid given directly,
    // not in an array, counts as first. Captions are found through references and the role map.
    run({
        {"TOC kids: Caption, TOCI, TOC pass; P fails naming the P; an MCR passes", "/K 3 0 R",
         {{3, "<< /S /TOC " + p + " /K [4 0 R 5 0 R 6 0 R 7 0 R << /Type /MCR /Pg 9 0 R /MCID 0 >>] >>"},
          {4, "<< /S /Caption " + p + " >>"},
          {5, "<< /S /TOCI " + p + " >>"},
          {6, "<< /S /TOC " + p + " >>"},
          {7, "<< /S /P " + p + " >>"}},
         {{"toc_kids", {kTocKid + " @ 7"}}}},
        {"a TOC kid without a role fails", "/K << /S /TOC " + p + " /K 4 0 R >>", {{4, "<< /S /Aside " + p + " >>"}},
         {{"toc_kids", {kTocKid + " @ 4"}}}},
        {"L [Caption, LI]", "/K 3 0 R",
         {{3, "<< /S /L " + p + " /K [<< /S /Caption " + p + " >> << /S /LI " + p + " >>] >>"}}, {}},
        {"L [LI, Caption]", "/K 3 0 R",
         {{3, "<< /S /L " + p + " /K [<< /S /LI " + p + " >> << /S /Caption " + p + " >>] >>"}},
         {{"l_caption", {kLCaption + " @ 3"}}}},
        {"L [MCR, LI, Caption]: the MCR takes no number", "/K 3 0 R",
         {{3, "<< /S /L " + p + " /K [<< /Type /MCR /Pg 9 0 R /MCID 0 >> << /S /LI " + p + " >> << /S /Caption " + p +
                  " >>] >>"}},
         {{"l_caption", {kLCaption + " @ 3"}}}},
        {"L [Caption, Caption]: one finding", "/K 3 0 R",
         {{3, "<< /S /L " + p + " /K [<< /S /Caption " + p + " >> << /S /Caption " + p + " >>] >>"}},
         {{"l_caption", {kLCaption + " @ 3"}}}},
        {"TOC [TOCI, Caption], the Caption by reference and mapped", "/RoleMap << /Cap /Caption >> /K 3 0 R",
         {{3, "<< /S /TOC " + p + " /K [<< /S /TOCI " + p + " >> 4 0 R] >>"}, {4, "<< /S /Cap " + p + " >>"}},
         {{"toc_caption", {kTocCaption + " @ 3"}}}},
        {"L with a single Caption kid", "/K 3 0 R", {{3, "<< /S /L " + p + " /K << /S /Caption " + p + " >> >>"}},
         {}},
    });
}

TEST(StructureElementRules, AlternativeTextsAndNoteIds) {
    const std::string p = "/P 2 0 R";
    const std::string figure = "a Figure structure element has neither a non-empty /Alt nor an /ActualText string";
    const std::string formula = "a Formula structure element has neither a non-empty /Alt nor an /ActualText string";
    const std::string no_id = "a Note structure element does not contain a non-empty /ID string";
    const std::string shared = "a Note structure element has an ID shared with another Note";
    // An /ActualText string satisfies Figure and Formula even when empty, while an empty /Alt
    // alone does not, and an /Alt name is no string. /Lang (en) keeps the language rules quiet.
    // Every Note sharing an /ID is reported, the first included. An /ID that is a number, empty or
    // absent gives the missing-ID finding instead.
    run({
        {"Figure with /Alt ()", "/K 3 0 R", {{3, "<< /S /Figure " + p + " /Alt () /Lang (en) >>"}}, {{"figure", {figure + " @ 3"}}}},
        {"Figure with /Alt () and /ActualText ()", "/K 3 0 R",
         {{3, "<< /S /Figure " + p + " /Alt () /ActualText () /Lang (en) >>"}}, {}},
        {"Figure with /ActualText () only", "/K 3 0 R", {{3, "<< /S /Figure " + p + " /ActualText () /Lang (en) >>"}},
         {}},
        {"Figure with /Alt through a reference", "/K 3 0 R",
         {{3, "<< /S /Figure " + p + " /Alt 4 0 R /Lang (en) >>"}, {4, "(a picture)"}}, {}},
        {"Figure with /Alt /Name", "/K 3 0 R", {{3, "<< /S /Figure " + p + " /Alt /Name >>"}},
         {{"figure", {figure + " @ 3"}}}},
        {"Formula with /Alt ()", "/K 3 0 R", {{3, "<< /S /Formula " + p + " /Alt () /Lang (en) >>"}},
         {{"formula", {formula + " @ 3"}}}},
        {"Formula with /ActualText ()", "/K 3 0 R", {{3, "<< /S /Formula " + p + " /ActualText () /Lang (en) >>"}},
         {}},
        {"three Notes sharing one /ID", "/K [3 0 R 4 0 R 5 0 R]",
         {{3, "<< /S /Note " + p + " /ID (note-a) >>"},
          {4, "<< /S /Note " + p + " /ID (note-a) >>"},
          {5, "<< /S /Note " + p + " /ID (note-a) >>"}},
         {{"note_unique", {shared + " @ 3", shared + " @ 4", shared + " @ 5"}}}},
        {"a Note with /ID 5, one with /ID (), one without", "/K [3 0 R 4 0 R 6 0 R]",
         {{3, "<< /S /Note " + p + " /ID 5 >>"}, {4, "<< /S /Note " + p + " /ID () >>"}, {6, "<< /S /Note " + p + " >>"}},
         {{"note_id", {no_id + " @ 3", no_id + " @ 4", no_id + " @ 6"}}}},
        {"Notes with distinct IDs", "/K [3 0 R 4 0 R]",
         {{3, "<< /S /Note " + p + " /ID (a) >>"}, {4, "<< /S /Note " + p + " /ID (b) >>"}}, {}},
    });
}

TEST(StructureElementRules, Headings) {
    const std::string nesting = "heading level H{} skips an intervening heading level";
    // Fills the level digit into the message and appends the object number in the form the
    // findings use.
    const auto skip = [&](char level, int object) {
        std::string message = nesting;
        message.replace(message.find("{}"), 2, std::string(1, level));
        return message + " @ " + std::to_string(object);
    };
    const std::string plain = "an H structure element is present together with H1-H6 structure elements";
    const std::string two_h = "a structure element contains more than one H child";
    const auto heading = [](const char* type) { return std::string("<< /S /") + type + " /P 2 0 R >>"; };
    // The levels run as one sequence across the whole tree, so a tree whose first heading is H2
    // gets a finding. Going back up from H2 to H1 is allowed; only a step down by more than one
    // level is reported, naming the heading that skips. Mapped headings count at their resolved
    // level. Two H kids report their parent, and an H beside an H1 reports the H.
    run({
        {"H1, H3", "/K [3 0 R 4 0 R]", {{3, heading("H1")}, {4, heading("H3")}}, {{"nesting", {skip('3', 4)}}}},
        {"H2 first", "/K [3 0 R]", {{3, heading("H2")}}, {{"nesting", {skip('2', 3)}}}},
        {"H1 H2 H1 H2 H4", "/K [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R]",
         {{3, heading("H1")}, {4, heading("H2")}, {5, heading("H1")}, {6, heading("H2")}, {7, heading("H4")}},
         {{"nesting", {skip('4', 7)}}}},
        {"the sequence runs across subtrees", "/K [<< /S /Sect /P 2 0 R /K 3 0 R >> << /S /Sect /P 2 0 R /K 4 0 R >>]",
         {{3, heading("H1")}, {4, heading("H3")}}, {{"nesting", {skip('3', 4)}}}},
        {"a mapped heading", "/RoleMap << /Title /H1 /Sub /H2 >> /K [3 0 R 4 0 R]",
         {{3, heading("Title")}, {4, heading("Sub")}}, {}},
        {"kids [H, P, H]", "/K 3 0 R",
         {{3, "<< /S /Div /P 2 0 R /K [4 0 R << /S /P /P 2 0 R >> 5 0 R] >>"}, {4, heading("H")}, {5, heading("H")}},
         {{"child_count", {two_h + " @ 3"}}}},
        {"one H beside one H1", "/K [3 0 R 4 0 R]", {{3, heading("H")}, {4, heading("H1")}},
         {{"structure", {plain + " @ 3"}}}},
        {"H alone", "/K [3 0 R]", {{3, heading("H")}}, {}},
    });
}

TEST(StructureElementRules, LanguagesOfAlternativeTexts) {
    const std::string actual = "a structure element /ActualText string has no local, inherited, or catalog /Lang";
    const std::string alt = "a structure element /Alt string has no local, inherited, or catalog /Lang";
    const std::string e = "a structure element /E string has no local, inherited, or catalog /Lang";
    // All three texts sit on one element, so a missing language gives one finding in each of the
    // three lists.
    const std::string texts = "/Alt (x) /ActualText (y) /E (z)";
    // The language is inherited through the /K nesting, here from a Div. /Lang null gives none,
    // while a /Lang that is no string, such as 5, counts. The structure tree root's /Lang is not
    // inherited, and an empty /E string reached through a reference still needs a language. Texts
    // that are not strings need none. With /Lang (en) in the catalog, the finding still appears.
    run({
        {"inherited /Lang", "/K << /S /Div /P 2 0 R /Lang (en-US) /K 3 0 R >>",
         {{3, "<< /S /Span /P 2 0 R " + texts + " >>"}}, {}},
        {"no /Lang up to the root", "/K << /S /Div /P 2 0 R /K 3 0 R >>", {{3, "<< /S /Span /P 2 0 R " + texts + " >>"}},
         {{"actual_lang", {actual + " @ 3"}}, {"alt_lang", {alt + " @ 3"}}, {"e_lang", {e + " @ 3"}}}},
        {"/Lang null provides none", "/K 3 0 R", {{3, "<< /S /Span /P 2 0 R /Lang null /Alt (x) >>"}},
         {{"alt_lang", {alt + " @ 3"}}}},
        {"/Lang 5 provides one", "/K 3 0 R", {{3, "<< /S /Span /P 2 0 R /Lang 5 /Alt (x) >>"}}, {}},
        {"a /Lang on the root provides none", "/Lang (en) /K 3 0 R", {{3, "<< /S /Span /P 2 0 R /E 4 0 R >>"}, {4, "()"}},
         {{"e_lang", {e + " @ 3"}}}},
        {"texts that are no strings need nothing", "/K 3 0 R",
         {{3, "<< /S /Span /P 2 0 R /Alt /x /ActualText 9 0 R /E null >>"}}, {}},
        {"the catalog's /Lang is left to the rules", "/K 3 0 R", {{3, "<< /S /Span /P 2 0 R /Alt (x) >>"}},
         {{"alt_lang", {alt + " @ 3"}}}, "/Lang (en)"},
    });
}

TEST(StructureElementRules, StructureTypeBytes) {
    const std::string utf8 = "a structure element /S name is not valid UTF-8";
    // C3 begins a two-byte UTF-8 sequence, but 28 is no continuation byte, while C3 A9 is a
    // complete sequence.
    run({
        // The element has no role, so it is also an unmapped type and passes
        // every rule that asks for a role.
        {"/S bytes C3 28", "/K 3 0 R", {{3, "<< /S /#C3#28 /P 2 0 R /Alt () /Lang (en) >>"}}, {{"utf8", {utf8 + " @ 3"}}}},
        {"/S in valid UTF-8", "/K 3 0 R", {{3, "<< /S /#C3#A9 /P 2 0 R >>"}}, {}},
        {"a standard /S", "/K << /S /P /P 2 0 R >>", {}, {}},
    });
    // The same element also makes the summary report an unmapped type.
    const pdf::Document document = tagged_document("/K 3 0 R", {{3, "<< /S /#C3#28 /P 2 0 R >>"}});
    auto result = inspect(document, {}, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->role_map_has_unmapped_type);
}

TEST(StructureElementRules, MarkedContentReferenceEndsAfterItsLanguageTag) {
    // The nine-letter subtag exceeds RFC 1766's limit of eight. The one tag gives a finding in
    // each of the three language lists, naming the marked-content reference, object 3.
    const std::string tag = "structure element /Lang is not an RFC 1766 language identifier @ 3";
    run({{"an MCR kid with a long subtag", "/K << /S /P /P 2 0 R /K [3 0 R] >>",
          {{3, "<< /Type /MCR /Pg 5 0 R /MCID 0 /Lang (en-abcdefghi) >>"}},
          {{"lang_a1", {tag}}, {"lang_a2", {tag}}, {"lang_ua1", {tag}}}}});
}

TEST(StructureElementRules, ResolutionErrorsEndTheLoad) {
    // /Alt through a circle of references.
    const char* keys[] = {"/Alt", "/ActualText", "/E", "/ID", "/K"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const pdf::Document document = tagged_document(
            "/K 3 0 R", {{3, std::string("<< /S /Note /P 2 0 R ") + key + " 4 0 R >>"}, {4, "5 0 R"}, {5, "4 0 R"}});
        auto result = inspect(document, {}, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), "reference chain exceeds the configured depth of 256");
    }
}

TEST(StructureElementRules, KidPredicates) {
    // Element 3's kids are 7, a Head mapped to H, object 4 of type H, and a Caption, so it has two
    // H kids and a Caption after its first kid. Element 5's single Caption and element 6's /K to
    // the missing object 9 both give false.
    const pdf::Document document = tagged_document(
        "/RoleMap << /Head /H >>", {{3, "<< /S /Div /K [7 << /S /Head >> 4 0 R << /S /Caption >>] >>"},
                                    {4, "<< /S /H >>"},
                                    {5, "<< /S /Div /K << /S /Caption >> >>"},
                                    {6, "<< /S /Div /K 9 0 R >>"}});
    const RoleMap role_map = RoleMap::from_structure_tree_root(
        document, *document.find({2, 0})->as_dictionary(), SafetyLimits{}).value();
    const auto element = [&](std::uint32_t number) { return *document.find({number, 0})->as_dictionary(); };
    SafetyLimits limits;
    EXPECT_EQ(contains_multiple_h_children(document, element(3), role_map, limits).value(), true);
    EXPECT_EQ(contains_caption_not_first(document, element(3), role_map, limits).value(), true);
    EXPECT_EQ(contains_caption_not_first(document, element(5), role_map, limits).value(), false);
    EXPECT_EQ(contains_caption_not_first(document, element(6), role_map, limits).value(), false);
    // A /K array of more items than max_object_count is not read in part.
    limits.max_object_count = 3;
    auto cut = contains_multiple_h_children(document, element(3), role_map, limits);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().display(), "PDF contains 4 objects, exceeding the 3-object limit");
    limits.max_object_count = 4;
    EXPECT_EQ(contains_multiple_h_children(document, element(3), role_map, limits).value(), true);
}

}  // namespace
}  // namespace vornel::document_features
