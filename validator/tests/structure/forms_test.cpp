// The form inspector: /NeedAppearances, the field walk with the description
// check, and the appearance dictionaries of Widget annotations.
#include "structure/forms.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::forms {
namespace {

// Objects by number; a body "stream" (or "stream {entries}") is a stream.
using test::objects_document;

// Every finding as "{message} @{object number or -}", list by list, or the
// error's text.
std::vector<std::string> findings(const std::map<std::uint32_t, std::string>& objects,
                                  const std::vector<PageEntry>& pages = {}, const SafetyLimits& limits = {}) {
    // The document is built from the numbered bodies and inspected over the given pages and
    // limits.
    const pdf::Document document = objects_document(objects);
    auto result = inspect(document, pages, limits);
    // An error comes back as a one-element list of its text, so a case can expect either findings
    // or an error.
    if (!result) return {result.error().display()};
    std::vector<std::string> out;
    // List order is NeedAppearances, then Widget appearances, then field descriptions.
    for (const auto* list : {&result->need_appearances_failures, &result->widget_appearance_failures,
                             &result->field_tu_language_failures})
        for (const RuleFailure& f : *list)
            out.push_back(fmt::format("{} @{}", f.message, f.object ? std::to_string(f.object->number) : "-"));
    return out;
}

TEST(FormInspector, NeedAppearances) {
    const std::string finding = "the catalog AcroForm has /NeedAppearances true or a non-boolean value";
    struct Case {
        const char* name;
        std::string value;
        std::vector<std::string> expected;
    };
    // true and the number 0 are flagged, so a non-boolean counts like true. References are
    // followed, to 6 (false) and 7 (true), and null passes like an absent entry. The finding names
    // the AcroForm dictionary, object 5.
    const std::vector<Case> cases = {
        {"absent", "", {}},
        {"false", "/NeedAppearances false", {}},
        {"true", "/NeedAppearances true", {finding + " @5"}},
        {"0", "/NeedAppearances 0", {finding + " @5"}},
        {"reference to false", "/NeedAppearances 6 0 R", {}},
        {"reference to true", "/NeedAppearances 7 0 R", {finding + " @5"}},
        {"null", "/NeedAppearances null", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findings({{1, "<< /Type /Catalog /AcroForm 5 0 R >>"},
                            {5, "<< /Fields [] " + c.value + " >>"},
                            {6, "false"},
                            {7, "true"}}),
                  c.expected);
    }
    // An AcroForm written directly in the catalog has no object number, hence @-.
    EXPECT_EQ(findings({{1, "<< /Type /Catalog /AcroForm << /NeedAppearances true >> >>"}}),
              std::vector<std::string>{finding + " @-"});
}

TEST(FormInspector, FieldDescriptionsWithoutACatalogLanguage) {
    const std::string tu = " has /TU without a catalog /Lang";
    struct Case {
        const char* name;
        std::string catalog_entries;
        std::map<std::uint32_t, std::string> objects;
        std::vector<std::string> expected;
    };
    // The /TU value's type is not checked, so a name counts. /TU null and a missing target count
    // as absent, and a catalog /Lang of null counts as no /Lang. A kid without /T is not checked,
    // and kids are labelled by their index. Field 5 listed twice, or as its own kid, is reported
    // once. A /Kids array shared by fields 5 and 6 is reported only under field 0, with @- for its
    // direct kids.
    const std::vector<Case> cases = {
        {"a field with /TU", "", {{5, "<< /T (a) /TU /Name >>"}}, {"AcroForm field 0" + tu + " @5"}},
        {"catalog /Lang", "/Lang (en-US)", {{5, "<< /T (a) /TU /Name >>"}}, {}},
        {"catalog /Lang null", "/Lang null", {{5, "<< /T (a) /TU (x) >>"}}, {"AcroForm field 0" + tu + " @5"}},
        {"/TU null", "", {{5, "<< /T (a) /TU null >>"}}, {}},
        {"/TU to a missing object", "", {{5, "<< /T (a) /TU 9 0 R >>"}}, {}},
        {"a widget kid without /T", "", {{5, "<< /T (a) /Kids [7 0 R] >>"}, {7, "<< /TU (x) >>"}}, {}},
        {"the second kid",
         "",
         {{5, "<< /T (a) /Kids [6 0 R 7 0 R] >>"}, {6, "<< /T (b) >>"}, {7, "<< /T (c) /TU (x) >>"}},
         {"AcroForm field 0 child 1" + tu + " @7"}},
        {"a field listed twice and as its own kid",
         "",
         {{5, "<< /T (a) /TU (x) /Kids [5 0 R] >>"}},
         {"AcroForm field 0" + tu + " @5"}},
        {"a /Kids array shared by two fields",
         "",
         {{5, "<< /T (a) /Kids 8 0 R >>"},
          {6, "<< /T (b) /Kids 8 0 R >>"},
          {8, "[<< /T (k) /TU (x) >> << /T (l) /Kids [<< /T (m) /TU (y) >>] >>]"}},
         {"AcroForm field 0 child 0" + tu + " @-", "AcroForm field 0 child 1 child 0" + tu + " @-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::uint32_t, std::string> objects = c.objects;
        // Objects 1 and 4 are the same in every case. /Fields lists 5, then 6 (missing in most
        // cases), then 5 again.
        objects[1] = "<< /Type /Catalog /AcroForm 4 0 R " + c.catalog_entries + " >>";
        objects[4] = "<< /Fields [5 0 R 6 0 R 5 0 R] >>";
        EXPECT_EQ(findings(objects), c.expected);
    }
}

// A chain of `length` fields, each the only kid of the one before; the last
// one, or with `every_description` every one, has /TU.
std::map<std::uint32_t, std::string> field_chain(std::uint32_t length, bool every_description = false) {
    std::map<std::uint32_t, std::string> objects = {{1, "<< /Type /Catalog /AcroForm << /Fields [10 0 R] >> >>"}};
    for (std::uint32_t i = 0; i < length; ++i) {
        // For length 3, object 10 has /Kids [11 0 R], 11 has /Kids [12 0 R], and 12 has no kids
        // and carries /TU.
        const std::string kids = i + 1 < length ? fmt::format("/Kids [{} 0 R]", 11 + i) : "";
        const bool described = every_description || i + 1 == length;
        objects[10 + i] = fmt::format("<< /T (f) {} {} >>", kids, described ? "/TU (d)" : "");
    }
    return objects;
}

TEST(FormInspector, FieldDepth) {
    SafetyLimits limits;
    limits.max_reference_depth = 3;
    // With a depth limit of 3, a chain of 4 puts its last field, object 13, at depth 3 and passes;
    // a chain of 5 reaches depth 4 and fails.
    const std::string last = "AcroForm field 0 child 0 child 0 child 0 has /TU without a catalog /Lang @13";
    EXPECT_EQ(findings(field_chain(4), {}, limits), std::vector<std::string>{last});
    EXPECT_EQ(findings(field_chain(5), {}, limits),
              std::vector<std::string>{"reference chain exceeds the configured depth of 3"});
}

TEST(FormInspector, AFieldChainOfAHundredThousandLevels) {
    constexpr std::uint32_t kLength = 100000;
    SafetyLimits limits;
    limits.max_reference_depth = kLength;
    const std::vector<std::string> found = findings(field_chain(kLength), {}, limits);
    ASSERT_EQ(found.size(), 1U);
    // The last field of the 100000 is object 10 + 99999 = 100009.
    EXPECT_TRUE(found[0].ends_with(" child 0 has /TU without a catalog /Lang @100009")) << found[0].substr(0, 80);
    // Two below the chain length is too shallow for the deepest field, so the walk ends in the
    // depth error.
    limits.max_reference_depth = kLength - 2;
    EXPECT_EQ(findings(field_chain(kLength), {}, limits),
              std::vector<std::string>{fmt::format("reference chain exceeds the configured depth of {}", kLength - 2)});
}

// Labels spell the whole path, so descriptions all down a deep chain would
// hold text quadratic in its depth: the list stops at the finding-text cap.
TEST(FormInspector, DescriptionsDownADeepChainStopAtTheTextCap) {
    constexpr std::uint32_t kLength = 20000;
    SafetyLimits limits;
    limits.max_reference_depth = kLength;
    const pdf::Document document = objects_document(field_chain(kLength, true));
    auto result = inspect(document, {}, limits);
    ASSERT_TRUE(result.has_value());
    const std::vector<RuleFailure>& found = result->field_tu_language_failures;
    ASSERT_FALSE(found.empty());
    // The first message belongs to the top field; each level down adds " child 0", 8 characters,
    // to the label.
    EXPECT_EQ(found[0].message, "AcroForm field 0 has /TU without a catalog /Lang");
    EXPECT_LT(found.size(), kLength);
    std::size_t text = 0;
    for (const RuleFailure& f : found) text += f.message.size();
    // The text stops near the cap, far below the quadratic total of every label; the margin of 8 *
    // kLength allows for the message that crosses the cap.
    EXPECT_GE(text, kFindingTextCap);
    EXPECT_LT(text, kFindingTextCap + 8 * kLength);
}

TEST(FormInspector, WidgetAppearances) {
    const char* kMissing = "Widget annotation 0 on page 1 has no appearance dictionary @4";
    struct Case {
        const char* name;
        std::string annotation;
        std::vector<std::string> expected;
    };
    // A /Rect whose corners coincide needs no appearance, including through a reference to [1 1 1
    // 1]. A /Rect of three numbers, or with a reference element, is flagged. 16777216 and 16777217
    // are one value as 32-bit floats, yet the widget is flagged, so the corners are not compared
    // as 32-bit floats. A stream /AP counts as missing while a dictionary does not, and a Link is
    // not checked.
    const std::vector<Case> cases = {
        {"/Rect [0 0 0 0]", "<< /Subtype /Widget /Rect [0 0 0 0] >>", {}},
        {"/Rect [10 20 10 20]", "<< /Subtype /Widget /Rect [10 20 10 20] >>", {}},
        {"/Rect [0 0 10 10]", "<< /Subtype /Widget /Rect [0 0 10 10] >>", {kMissing}},
        {"/Rect [0 0 0]", "<< /Subtype /Widget /Rect [0 0 0] >>", {kMissing}},
        {"/Rect [0 0 0 5 0 R]", "<< /Subtype /Widget /Rect [0 0 0 5 0 R] >>", {kMissing}},
        {"/Rect through a reference", "<< /Subtype /Widget /Rect 6 0 R >>", {}},
        {"/Rect equal only as 32-bit floats", "<< /Subtype /Widget /Rect [16777216 0 16777217 0] >>", {kMissing}},
        {"a stream /AP", "<< /Subtype /Widget /Rect [0 0 10 10] /AP 5 0 R >>", {kMissing}},
        {"a dictionary /AP", "<< /Subtype /Widget /Rect [0 0 10 10] /AP << >> >>", {}},
        {"a Link without /AP", "<< /Subtype /Link /Rect [0 0 10 10] >>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findings({{3, "<< /Type /Page /Annots [4 0 R] >>"},
                            {4, c.annotation},
                            {5, "stream"},
                            {6, "[1 1 1 1]"}},
                           {PageEntry::reference({3, 0})}),
                  c.expected);
    }
}

TEST(FormInspector, AWidgetOnTwoPagesIsReportedForTheFirst) {
    // Page 6 comes first in the page list, so it is page 1. Widget 4 is reported there at index 0
    // and not again on page 3. The direct Widget at index 1 prints @-, and the Text annotation is
    // skipped.
    EXPECT_EQ(findings({{3, "<< /Annots [7 0 R 4 0 R] >>"},
                        {6, "<< /Annots [4 0 R << /Subtype /Widget >>] >>"},
                        {4, "<< /Subtype /Widget >>"},
                        {7, "<< /Subtype /Text >>"}},
                       {PageEntry::reference({6, 0}), PageEntry::reference({3, 0})}),
              (std::vector<std::string>{"Widget annotation 0 on page 1 has no appearance dictionary @4",
                                        "Widget annotation 1 on page 1 has no appearance dictionary @-"}));
}

}  // namespace
}  // namespace vornel::forms
