// The action inspector: action types, named actions, additional actions of
// the catalog, pages, annotations and fields, file specifications of actions,
// /Next chains and outline items, with the labels they are reported under.
#include "structure/actions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::actions {
namespace {

// Objects by number; a body "stream" (or "stream {entries}") is a stream.
using test::objects_document;

// Every finding as "{list}: {message} @{object number or -}", list by list in
// the summary's order, or the error's text.
std::vector<std::string> findings(const std::map<std::uint32_t, std::string>& objects,
                                  const std::vector<std::uint32_t>& pages = {}, const SafetyLimits& limits = {}) {
    // Pages are passed explicitly as references with generation 0 instead of being found through
    // the catalog; catalog-only cases pass none.
    const pdf::Document document = objects_document(objects);
    std::vector<PageEntry> entries;
    for (std::uint32_t page : pages) entries.push_back(PageEntry::reference(PdfObjectId{page, 0}));
    auto result = inspect(document, entries, limits);
    // A failed inspection becomes one line holding the error's text, so the depth tests compare
    // against single-line vectors.
    if (!result) return {result.error().display()};
    // The eleven lists in fixed order: expected lines are grouped list by list, not by where the
    // objects sit in the document.
    const std::vector<std::pair<const char*, const std::vector<RuleFailure>*>> lists = {
        {"type1", &result->action_type_pdfa1_failures},
        {"type2", &result->action_type_pdfa2_failures},
        {"named", &result->named_action_failures},
        {"widget A", &result->widget_action_failures},
        {"widget AA", &result->widget_additional_actions_failures},
        {"field AA", &result->field_additional_actions_failures},
        {"catalog AA", &result->catalog_additional_actions_failures},
        {"page AA", &result->page_additional_actions_failures},
        {"outline", &result->outline_entries},
        {"embedded", &result->action_embedded_file_failures},
        {"F and UF", &result->action_file_spec_name_failures},
    };
    std::vector<std::string> out;
    for (const auto& [name, list] : lists)
        for (const RuleFailure& f : *list)
            out.push_back(
                fmt::format("{}: {} @{}", name, f.message, f.object ? std::to_string(f.object->number) : "-"));
    return out;
}

using Lines = std::vector<std::string>;

// The suffix shared by every message in the two action-type lists.
const std::string kType = " has a missing or forbidden /S";

TEST(ActionInspector, CatalogWithNothingGivesElevenEmptyLists) {
    const pdf::Document document =
        objects_document({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R >>"}});
    const std::vector<PageEntry> pages = {PageEntry::reference(PdfObjectId{3, 0})};
    auto result = inspect(document, pages, {});
    ASSERT_TRUE(result.has_value());
    // A default ActionSummary has all eleven lists empty.
    EXPECT_EQ(*result, ActionSummary{});
}

TEST(ActionInspector, ActionsOfTheCatalog) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"catalog /AA with its keys",
         {{1, "<< /Type /Catalog /AA << /WC << /S /Launch >> /WS 5 0 R /O << /S /Launch >> /DP << >> >> >>"},
          {5, "<< /S /GoTo /D [0 /Fit] >>"}},
         {"type1: catalog /AA /WC" + kType + " @-", "type1: catalog /AA /DP" + kType + " @-",
          "type2: catalog /AA /WC" + kType + " @-", "type2: catalog /AA /DP" + kType + " @-",
          "catalog AA: document catalog contains /AA @1"}},
        {"GoToE in the PDF/A-1 list only",
         {{1, "<< /Type /Catalog /OpenAction 5 0 R >>"}, {5, "<< /S /GoToE >>"}},
         {"type1: catalog /OpenAction" + kType + " @5"}},
        {"named actions",
         {{1, "<< /Type /Catalog /OpenAction << /S /Named /N /Print /Next [5 0 R 6 0 R] >> >>"},
          {5, "<< /S /Named /N /NextPage >>"},
          {6, "<< /S /Named >>"}},
         {"named: catalog /OpenAction has a missing or forbidden named action /N @-",
          "named: catalog /OpenAction /Next[1] has a missing or forbidden named action /N @6"}},
        {"a destination array", {{1, "<< /Type /Catalog /OpenAction [3 0 R /Fit] >>"}}, {}},
        {"a /Next array whose second action is a Launch",
         {{1, "<< /Type /Catalog /OpenAction << /S /GoTo /Next [5 0 R 6 0 R] >> >>"},
          {5, "<< /S /URI >>"},
          {6, "<< /S /Launch >>"}},
         {"type1: catalog /OpenAction /Next[1]" + kType + " @6",
          "type2: catalog /OpenAction /Next[1]" + kType + " @6"}},
        {"a /Next array shared by two actions",
         {{1, "<< /Type /Catalog /OpenAction << /S /GoTo /Next 9 0 R >> /AA << /WC << /S /URI /Next 9 0 R >> >> >>"},
          {9, "[<< /S /Launch >>]"}},
         {"type1: catalog /OpenAction /Next[0]" + kType + " @-", "type2: catalog /OpenAction /Next[0]" + kType + " @-",
          "catalog AA: document catalog contains /AA @1"}},
        {"a /Next cycle",
         {{1, "<< /Type /Catalog /OpenAction 5 0 R >>"},
          {5, "<< /S /GoTo /Next 6 0 R >>"},
          {6, "<< /S /Thread /Next 7 0 R >>"},
          {7, "<< /Next 5 0 R >>"}},
         {"type1: catalog /OpenAction /Next /Next" + kType + " @7",
          "type2: catalog /OpenAction /Next /Next" + kType + " @7"}},
        {"GoToR whose /F embeds a file without /UF",
         {{1, "<< /Type /Catalog /OpenAction 5 0 R >>"},
          {5, "<< /S /GoToR /F 6 0 R /D [0 /Fit] >>"},
          {6, "<< /Type /Filespec /F (a.pdf) /EF << /F 7 0 R >> >>"},
          {7, "stream /Type /EmbeddedFile"}},
         {"embedded: catalog /OpenAction /F contains an EF entry @6",
          "F and UF: catalog /OpenAction /F embedded-file specification is missing /F or /UF @5"}},
        {"SubmitForm whose /F has both names; GoToE gets no file checks",
         {{1, "<< /Type /Catalog /OpenAction << /S /SubmitForm /F 6 0 R /Next << /S /GoToE /F 6 0 R >> >> >>"},
          {6, "<< /F (a) /UF (a) /EF << /F 7 0 R >> >>"},
          {7, "stream /Type /EmbeddedFile"}},
         {"type1: catalog /OpenAction /Next" + kType + " @-",
          "embedded: catalog /OpenAction /F contains an EF entry @6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findings(c.objects), c.expected);
    }
}

// One page (3) whose /Annots lists the objects 10 on; page /AA and more
// objects as given.
std::map<std::uint32_t, std::string> page_with(const std::vector<std::string>& annotations,
                                               const std::string& page_entries = "") {
    std::map<std::uint32_t, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}};
    std::string annots;
    // Annotation i becomes object 10 + i and is added to /Annots in order, so annotation 0 is
    // object 10.
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        objects[static_cast<std::uint32_t>(10 + i)] = annotations[i];
        annots += fmt::format("{} 0 R ", 10 + i);
    }
    objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] " + page_entries + " >>";
    return objects;
}

TEST(ActionInspector, ActionsOfPagesAndAnnotations) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        Lines expected;
    };
    std::map<std::uint32_t, std::string> shared_action =
        page_with({"<< /Subtype /Widget /A 20 0 R >>", "<< /Subtype /Widget /A 20 0 R >>"});
    shared_action[20] = "<< /S /Launch >>";
    std::map<std::uint32_t, std::string> link = page_with({"<< /Subtype /Link /A 20 0 R >>"});
    link[20] = "<< /S /Launch >>";
    const std::vector<Case> cases = {
        {"Launch from a Link",
         link,
         {"type1: annotation 0 on page 1 /A" + kType + " @20", "type2: annotation 0 on page 1 /A" + kType + " @20"}},
        {"a Widget with /A, its action referenced again",
         shared_action,
         {"type1: annotation 0 on page 1 /A" + kType + " @20", "type2: annotation 0 on page 1 /A" + kType + " @20",
          "widget A: annotation 0 on page 1 is a Widget containing /A @10",
          "widget A: annotation 1 on page 1 is a Widget containing /A @11"}},
        {"a Widget with /AA",
         page_with({"<< /Subtype /Widget /AA << /Z << /S /Launch >> /PI << /S /URI >> /E << >> >> >>"}),
         {"type1: annotation 0 on page 1 /AA /E" + kType + " @-",
          "type2: annotation 0 on page 1 /AA /E" + kType + " @-",
          "widget AA: annotation 0 on page 1 is a Widget containing /AA @10"}},
        {"page /AA with /O and /X",
         page_with({}, "/AA << /X << /S /Launch >> /O << /S /Launch >> >>"),
         {"type1: page 1 /AA /O" + kType + " @-", "type2: page 1 /AA /O" + kType + " @-",
          "page AA: page 1 contains /AA @3"}},
        {"a page's /AA before its annotations",
         page_with({"<< /Subtype /Link /A 20 0 R >>"}, "/AA << /C 20 0 R >>"),
         {"type1: page 1 /AA /C" + kType + " @20", "type2: page 1 /AA /C" + kType + " @20",
          "page AA: page 1 contains /AA @3"}},
    };
    // Each case is copied so that try_emplace can add object 20 only where the case has not
    // defined it.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.objects.try_emplace(20, "<< /S /Launch >>");
        EXPECT_EQ(findings(c.objects, {3}), c.expected);
    }
}

TEST(ActionInspector, AdditionalActionsOfFieldsAndKids) {
    // Children are labelled by their index in /Kids. Kid 6, a widget without /T, gives no finding.
    // Kid 7's /AA is a stream, and the entries of its dictionary are read as actions.
    EXPECT_EQ(findings({{1, "<< /Type /Catalog /AcroForm << /Fields [5 0 R] >> >>"},
                        {5, "<< /T (a) /AA << /K << /S /Launch >> /O << /S /Launch >> >> /Kids [6 0 R 7 0 R] >>"},
                        {6, "<< /Subtype /Widget /AA << /C << /S /Launch >> >> >>"},
                        {7, "<< /T (b) /AA 8 0 R >>"},
                        {8, "stream /F << /S /Launch >>"}}),
              (Lines{"type1: AcroForm field 0 /AA /K" + kType + " @-",
                     "type1: AcroForm field 0 child 1 /AA /F" + kType + " @-",
                     "type2: AcroForm field 0 /AA /K" + kType + " @-",
                     "type2: AcroForm field 0 child 1 /AA /F" + kType + " @-",
                     "field AA: AcroForm field 0 contains /AA @5", "field AA: AcroForm field 0 child 1 contains /AA @7"}));
}

TEST(ActionInspector, OutlineOrderChildrenThenSiblings) {
    // Items are visited depth first, children before siblings. The loop 11 → 13 → 11 stops at the
    // revisit, and 14's /First back to 10 adds nothing. Only the Launch in 12 is flagged; the GoTo
    // in 11 is not.
    EXPECT_EQ(findings({{1, "<< /Type /Catalog /Outlines 2 0 R >>"},
                        {2, "<< /Type /Outlines /First 10 0 R >>"},
                        {10, "<< /First 11 0 R /Next 12 0 R >>"},
                        {11, "<< /Next 13 0 R /A << /S /GoTo >> >>"},
                        {13, "<< /Next 11 0 R >>"},
                        {12, "<< /A << /S /Launch >> /Next 14 0 R >>"},
                        {14, "<< /First 10 0 R >>"}}),
              (Lines{"type1: outline item sibling /A" + kType + " @-", "type2: outline item sibling /A" + kType + " @-",
                     "outline: outline item is an outline entry @10",
                     "outline: outline item child is an outline entry @11",
                     "outline: outline item child sibling is an outline entry @13",
                     "outline: outline item sibling is an outline entry @12",
                     "outline: outline item sibling sibling is an outline entry @14"}));
}

// An outline of `count` items in a row (objects 10 on); item `with_child`
// (if any) has one child, object 9.
std::map<std::uint32_t, std::string> flat_outline(std::uint32_t count, std::uint32_t with_child = 0) {
    std::map<std::uint32_t, std::string> objects = {{1, "<< /Type /Catalog /Outlines 2 0 R >>"},
                                                    {2, "<< /First 10 0 R >>"},
                                                    {9, "<< >>"}};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string body = "<<";
        if (i + 1 < count) body += fmt::format(" /Next {} 0 R", 11 + i);
        // Since 0 means no child, item 0 can never be given one.
        if (with_child != 0 && i == with_child) body += " /First 9 0 R";
        objects[10 + i] = body + " >>";
    }
    return objects;
}

std::string siblings(std::size_t n) {
    std::string text;
    // Builds the run of " sibling" words that labels use up to the switch to a counted form.
    for (std::size_t i = 0; i < n; ++i) text += " sibling";
    return text;
}

TEST(ActionInspector, FlatOutlineLabels) {
    const Lines lines = findings(flat_outline(10000, 300));
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[0], "outline: outline item is an outline entry @10");
    EXPECT_EQ(lines[256], "outline: outline item" + siblings(256) + " is an outline entry @266");
    EXPECT_EQ(lines[257], "outline: outline item sibling 257 is an outline entry @267");
    EXPECT_EQ(lines[301], "outline: outline item sibling 300 child is an outline entry @9");
    EXPECT_EQ(lines[10000], "outline: outline item sibling 9999 is an outline entry @10009");
}

// A chain of `levels` /First steps below the first item (objects 10 on).
std::map<std::uint32_t, std::string> nested_outline(std::uint32_t levels) {
    std::map<std::uint32_t, std::string> objects = {{1, "<< /Type /Catalog /Outlines 2 0 R >>"},
                                                    {2, "<< /First 10 0 R >>"}};
    // Item i points to item i + 1 and the last one is empty, so `levels` steps give levels + 1
    // items.
    for (std::uint32_t i = 0; i < levels; ++i) objects[10 + i] = fmt::format("<< /First {} 0 R >>", 11 + i);
    objects[10 + levels] = "<< >>";
    return objects;
}

// A chain of `count` actions through /Next from /OpenAction (objects 10 on);
// the last one is a Launch.
std::map<std::uint32_t, std::string> action_chain(std::uint32_t count) {
    std::map<std::uint32_t, std::string> objects = {{1, "<< /Type /Catalog /OpenAction 10 0 R >>"}};
    // Object 10 + i chains to 11 + i, so `count` actions take count - 1 /Next steps.
    for (std::uint32_t i = 0; i + 1 < count; ++i) objects[10 + i] = fmt::format("<< /S /GoTo /Next {} 0 R >>", 11 + i);
    objects[10 + count - 1] = "<< /S /Launch >>";
    return objects;
}

TEST(ActionInspector, DepthLimits) {
    const std::string too_deep = "reference chain exceeds the configured depth of 256";
    // 257 /First steps exceed the depth of 256. 256 steps pass and give 257 outline lines.
    EXPECT_EQ(findings(nested_outline(257)), Lines{too_deep});
    EXPECT_EQ(findings(nested_outline(256)).size(), 257u);
    // 258 actions need 257 /Next steps and fail. 257 actions need 256 steps and give the type1 and
    // type2 lines for the final Launch.
    EXPECT_EQ(findings(action_chain(258)), Lines{too_deep});
    EXPECT_EQ(findings(action_chain(257)).size(), 2u);
    // A field below 257 levels of /Kids.
    std::map<std::uint32_t, std::string> fields = {{1, "<< /Type /Catalog /AcroForm << /Fields [10 0 R] >> >>"}};
    // Objects 10 to 266 form 257 /Kids steps, so the field in 267 lies beyond the limit.
    for (std::uint32_t i = 0; i < 257; ++i) fields[10 + i] = fmt::format("<< /T (f) /Kids [{} 0 R] >>", 11 + i);
    fields[267] = "<< /T (f) /AA << /K << /S /GoTo /Next << /S /URI >> >> >> >>";
    EXPECT_EQ(findings(fields), Lines{too_deep});
}

// Deep inputs under raised limits: the walks run on explicit stacks.
TEST(ActionInspector, DeepOutlineAndChainWithRaisedLimits) {
    SafetyLimits limits;
    limits.max_reference_depth = 200000;
    // 100000 levels stay below the raised depth of 200000.
    const Lines outline = findings(nested_outline(100000), {}, limits);
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline[1], "outline: outline item child is an outline entry @11");
    const Lines chain = findings(action_chain(100000), {}, limits);
    ASSERT_EQ(chain.size(), 2u);
    // The final Launch is object 10 + 99999 = 100009; only the end of its very long /Next label is
    // checked.
    EXPECT_TRUE(chain[0].ends_with(" /Next /Next" + kType + " @100009"));
}

}  // namespace
}  // namespace vornel::actions
