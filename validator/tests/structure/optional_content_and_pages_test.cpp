// The optional-content configurations of the catalog and the page checks of
// the document-features inspector: names, duplicates, /AS and /Order of each
// configuration; presentation steps and the five page boundaries.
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

using test::catalog_document;

// Collects the message of each finding in order. Optional-content findings are expected to name no
// object, so any finding that carries one fails the calling test.
std::vector<std::string> messages(const std::vector<RuleFailure>& list) {
    std::vector<std::string> out;
    for (const RuleFailure& f : list) {
        EXPECT_FALSE(f.object.has_value());
        out.push_back(f.message);
    }
    return out;
}

// Holds the four optional-content finding lists in the summary's order: name, duplicate, /AS and
// /Order. The defaulted equality lets one EXPECT_EQ compare a whole case, so a message in the
// wrong list fails just as a missing one does.
struct OptionalContent {
    std::vector<std::string> name, duplicate, as, order;
    friend bool operator==(const OptionalContent&, const OptionalContent&) = default;
};

// GoogleTest calls this to print a failed comparison. Each list is shown in brackets with every
// message followed by "; ", so an empty list prints as "[] ".
void PrintTo(const OptionalContent& o, std::ostream* os) {
    for (const auto* list : {&o.name, &o.duplicate, &o.as, &o.order}) {
        *os << "[";
        for (const std::string& m : *list) *os << m << "; ";
        *os << "] ";
    }
}

// Writes the given text as the catalog's /OCProperties, adds the extra objects and inspects with
// no page list. has_oc_properties is expected to be true even when the value is not a dictionary,
// so it reflects only that the key is present. A failed inspection records a test failure and
// yields four empty lists.
OptionalContent optional_content_of(const std::string& oc_properties,
                                    const std::map<std::uint32_t, std::string>& objects = {},
                                    const SafetyLimits& limits = {}) {
    const pdf::Document document = catalog_document("/OCProperties " + oc_properties, objects);
    auto result = inspect(document, {}, limits);
    EXPECT_TRUE(result.has_value()) << result.error().display();
    if (!result) return {};
    EXPECT_TRUE(result->has_oc_properties);
    return OptionalContent{messages(result->oc_name_failures), messages(result->oc_duplicate_name_failures),
                           messages(result->oc_as_failures), messages(result->oc_order_failures)};
}

// The number in each message is a configuration's position. Dictionaries are counted in order: /D
// first when it is one, then each /Configs element that resolves to a dictionary. Without /D, the
// first /Configs element is therefore 0.
std::string no_name(int i) { return "optional-content configuration " + std::to_string(i) + " has no nonempty /Name"; }
// The quoted argument is the name as the message shows it, quotes and escapes included. Duplicates
// are not decided on this quoted form, which can make distinct names look alike (see the
// invalid-UTF-8 case).
std::string duplicate(int i, const std::string& quoted) {
    return "optional-content configuration " + std::to_string(i) + " duplicates /Name " + quoted;
}
std::string has_as(int i) { return "optional-content configuration " + std::to_string(i) + " contains /AS"; }
std::string omits(int i) { return "optional-content configuration " + std::to_string(i) + " /Order omits an OCG"; }

TEST(OptionalContent, Configurations) {
    struct Case {
        const char* name;
        std::string properties;
        std::map<std::uint32_t, std::string> objects;
        OptionalContent expected;
    };
    // A /Name that is a name object or an empty string fails as missing and is not entered among
    // the seen names, so two empty names are no duplicates. /AS null counts as absent. /Order is
    // walked into nested arrays but not through a reference inside it, though /Order itself may be
    // a reference; each configuration sharing an incomplete /Order gets its own finding. A
    // /Configs that is no array is ignored. A configuration referenced twice is counted at each
    // position, and /D may be a stream whose dictionary is read.
    const std::vector<Case> cases = {
        {"the duplicated (Default) with /AS",
         "<< /D << /Name (Default) >> /Configs [ << /Name (Default) /AS [] >> ] /OCGs [5 0 R] >>", {},
         {{}, {duplicate(1, "\"Default\"")}, {has_as(1)}, {}}},
        {"a name instead of a string", "<< /D << /Name /Default >> >>", {}, {{no_name(0)}, {}, {}, {}}},
        {"/Name () is not entered in the name set", "<< /D << /Name () >> /Configs [ << /Name () >> ] >>", {},
         {{no_name(0), no_name(1)}, {}, {}, {}}},
        {"/AS null and absent", "<< /D << /Name (a) /AS null >> /Configs [ << /Name (b) >> ] >>", {}, {}},
        {"/Order with a nested array, one OCG missing",
         "<< /D << /Name (a) /Order [5 0 R [6 0 R]] >> /OCGs [5 0 R 6 0 R 7 0 R] >>", {}, {{}, {}, {}, {omits(0)}}},
        {"/Order with a nested array covering every OCG",
         "<< /D << /Name (a) /Order [5 0 R [6 0 R]] >> /OCGs [5 0 R 6 0 R] >>", {}, {}},
        {"/Order with a reference to an array, which is not followed",
         "<< /D << /Name (a) /Order [5 0 R 8 0 R] >> /OCGs [5 0 R 6 0 R] >>", {{8, "[6 0 R]"}},
         {{}, {}, {}, {omits(0)}}},
        {"/Order itself through a reference", "<< /D << /Name (a) /Order 8 0 R >> /OCGs [5 0 R 6 0 R] >>",
         {{8, "[6 0 R 5 0 R]"}}, {}},
        {"two configurations sharing one /Order", "<< /D 9 0 R /Configs [ 10 0 R ] /OCGs [5 0 R 6 0 R] >>",
         {{8, "[5 0 R]"}, {9, "<< /Name (a) /Order 8 0 R >>"}, {10, "<< /Name (b) /Order 8 0 R >>"}},
         {{}, {}, {}, {omits(0), omits(1)}}},
        {"/Configs not an array", "<< /D << /Name (a) >> /Configs << /Name (a) /AS [] >> >>", {}, {}},
        {"/Configs elements that are no dictionaries take no position",
         "<< /D << /Name (a) >> /Configs [ 5 null 9 0 R << /Name (a) >> ] >>", {},
         {{}, {duplicate(1, "\"a\"")}, {}, {}}},
        {"two distinct invalid-UTF-8 names are no duplicates",
         "<< /D << /Name (Ebene \\344) >> /Configs [ << /Name (Ebene \\366) >> << /Name (Ebene \\344) >> ] >>", {},
         {{}, {duplicate(2, "\"Ebene \xEF\xBF\xBD\"")}, {}, {}}},
        {"UTF-16 names differing in one accented letter",
         "<< /D << /Name <FEFF00E9> >> /Configs [ << /Name <FEFF00E8> >> ] >>", {}, {}},
        {"control characters in a quoted name", "<< /D << /Name (a\tb\001) >> /Configs [ << /Name (a\tb\001) >> ] >>",
         {}, {{}, {duplicate(1, "\"a\\tb\\u{1}\"")}, {}, {}}},
        {"a configuration referenced twice", "<< /D 9 0 R /Configs [ 9 0 R 9 0 R ] >>",
         {{9, "<< /Name (x\"y) >>"}}, {{}, {duplicate(1, "\"x\\\"y\""), duplicate(2, "\"x\\\"y\"")}, {}, {}}},
        {"configurations naming one string object", "<< /D << /Name 9 0 R >> /Configs [ << /Name 9 0 R >> ] >>",
         {{9, "(A shared name)"}}, {{}, {duplicate(1, "\"A shared name\"")}, {}, {}}},
        {"/OCProperties not a dictionary", "[ << /Name () >> ]", {}, {}},
        {"/D through a stream", "<< /D 9 0 R >>", {{9, "<< /Name () /AS 1 /Length 0 >>\nstream\n\nendstream"}},
         {{no_name(0)}, {}, {has_as(0)}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's extra objects are passed along so that references in its text resolve against
        // them; any object not given stays missing.
        EXPECT_EQ(optional_content_of(c.properties, c.objects), c.expected);
    }
}

TEST(OptionalContent, BoundedReadsAndQuotes) {
    // /Configs of more elements than max_object_count is not read in part.
    SafetyLimits limits;
    // With max_object_count 2, a two-element /Configs is still read whole, and both configurations
    // get a finding.
    limits.max_object_count = 2;
    EXPECT_EQ(optional_content_of("<< /Configs [ << /Name () >> << /Name () >> ] >>", {}, limits).name,
              (std::vector<std::string>{no_name(0), no_name(1)}));
    // A limit one below the element count ends the whole inspection with an error instead of
    // reading the first element. The error reports the array's length as the object count.
    limits.max_object_count = 1;
    const pdf::Document past =
        catalog_document("/OCProperties << /Configs [ << /Name () >> << /Name () >> ] >>", {});
    auto ended = inspect(past, {}, limits);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().display(), "PDF contains 2 objects, exceeding the 1-object limit");

    // A long duplicated name is quoted up to its 1000th character; two-byte
    // characters count once each.
    std::string name;
    // 1500 two-byte characters (3000 bytes) against a prefix of 1000 of them (2000 bytes): the cut
    // falls on a character boundary, and the ellipsis follows the closing quote.
    for (int i = 0; i < 1500; ++i) name += "\xC3\xA9";
    std::string quoted_prefix = "\"";
    for (int i = 0; i < 1000; ++i) quoted_prefix += "\xC3\xA9";
    const std::string long_name = "<< /D << /Name (" + name + ") >> /Configs [ << /Name (" + name + ") >> ] >>";
    EXPECT_EQ(optional_content_of(long_name).duplicate,
              std::vector<std::string>{duplicate(1, quoted_prefix + "\"...")});

    // Exactly 1000 characters: no ellipsis.
    const std::string exact(1000, 'n');
    // Here the name is built from one-byte characters, so the character count and the byte count
    // agree at the limit.
    EXPECT_EQ(optional_content_of("<< /D << /Name (" + exact + ") >> /Configs [ << /Name (" + exact + ") >> ] >>")
                  .duplicate,
              std::vector<std::string>{duplicate(1, "\"" + exact + "\"")});
}

TEST(OptionalContent, DuplicateFindingsOfOneConfigurationReferencedOftenAreCapped) {
    // One configuration with a 5000-character name, referenced 20000 times:
    // every reference after the first is a duplicate, each quoted up to 1000
    // characters, and the list stops taking findings at the text cap.
    std::string configs;
    // With no /D, the first reference is position 0, so the findings start at position 1 and would
    // number 19999 without the cap.
    for (int i = 0; i < 20000; ++i) configs += "9 0 R ";
    const pdf::Document document = catalog_document("/OCProperties << /Configs [" + configs + "] >>",
                                                    {{9, "<< /Name (" + std::string(5000, 'x') + ") >>"}});
    auto result = inspect(document, {}, {});
    ASSERT_TRUE(result.has_value());
    const std::vector<RuleFailure>& duplicates = result->oc_duplicate_name_failures;
    ASSERT_FALSE(duplicates.empty());
    // A count below 19999 shows that the cap cut the list short.
    EXPECT_LT(duplicates.size(), 19999u);
    std::size_t text = 0;
    for (const RuleFailure& f : duplicates) text += f.message.size();
    // The bound lets the last finding carry the total past kFindingTextCap by at most its own
    // length.
    EXPECT_LE(text, kFindingTextCap + duplicates.back().message.size());
    // The 5000-character name is cut at its first 1000 characters, the same cut as in a short
    // list.
    EXPECT_EQ(duplicates.front().message, duplicate(1, "\"" + std::string(1000, 'x') + "\"..."));
}

// The page checks over a page list of the given ids; page objects as given.
struct Pages {
    // Box findings and /PresSteps findings. Unlike the optional-content findings, these carry the
    // page's object id.
    std::vector<RuleFailure> boundaries, pres_steps;
};

// Builds a catalog with no extra entries and a page list of references to each id with generation
// 0, in the given order. The ids need not name existing objects. A failed inspection records a
// test failure and returns empty lists.
Pages pages_of(const std::map<std::uint32_t, std::string>& objects, const std::vector<std::uint32_t>& page_ids,
               const SafetyLimits& limits = {}) {
    const pdf::Document document = catalog_document("", objects);
    std::vector<PageEntry> pages;
    for (std::uint32_t id : page_ids) pages.push_back(PageEntry::reference({id, 0}));
    auto result = inspect(document, pages, limits);
    EXPECT_TRUE(result.has_value()) << result.error().display();
    if (!result) return {};
    return Pages{result->page_boundary_failures, result->pres_steps_failures};
}

// Page numbers count from 1 by position in the page list. The object is the page's own id even
// when the judged box was inherited.
RuleFailure invalid(int page, const std::string& key, std::uint32_t object) {
    return RuleFailure{"page " + std::to_string(page) + " has an invalid /" + key + " size", PdfObjectId{object, 0}};
}

TEST(PageChecks, Boundaries) {
    // entries go into page 3 and parent_entries into its parent, object 2. The defaulted member
    // lets most cases leave it out.
    struct Case {
        const char* name;
        std::string entries;  // of page 3, whose parent is object 2
        std::vector<RuleFailure> expected;
        std::string parent_entries = "";
    };
    // A side, taken as the absolute difference of its two coordinates, must lie between 3 and
    // 14400 inclusive, so swapped corners and a negative height are judged by size alone. An array
    // of other than four numbers, null or a dictionary is invalid. A reference among the four
    // leaves the box unjudged. A reference to an array is followed, and one to a missing object is
    // skipped. Findings come as MediaBox, CropBox, BleedBox, TrimBox, ArtBox whatever the written
    // order, and a box absent from the page is taken from its parent.
    const std::vector<Case> cases = {
        {"a CropBox too narrow", "/MediaBox [0 0 612 792] /CropBox [0 0 2 792]", {invalid(1, "CropBox", 3)}},
        {"sides of 3 and 14400 are valid", "/MediaBox [0 0 14400 14400] /CropBox [0 0 3.0 3]", {}},
        {"sides of 14400.5 and 2.5 are invalid", "/MediaBox [0 0 14400.5 100] /CropBox [0 0 2.5 100]",
         {invalid(1, "MediaBox", 3), invalid(1, "CropBox", 3)}},
        {"a height out of bounds", "/MediaBox [0 0 100 -14401]", {invalid(1, "MediaBox", 3)}},
        {"three elements", "/MediaBox [0 0 612]", {invalid(1, "MediaBox", 3)}},
        {"a reference among four is not judged", "/MediaBox [0 0 612 5 0 R]", {}},
        {"a box that resolves to a dictionary", "/MediaBox 5 0 R /TrimBox null", {invalid(1, "MediaBox", 3),
                                                                                 invalid(1, "TrimBox", 3)}},
        {"a box through a reference to an array", "/MediaBox 6 0 R", {}},
        {"swapped corners", "/MediaBox [0 0 612 792] /ArtBox [612 792 0 0]", {}},
        {"every box in order", "/ArtBox [] /TrimBox [] /BleedBox [] /CropBox [] /MediaBox []",
         {invalid(1, "MediaBox", 3), invalid(1, "CropBox", 3), invalid(1, "BleedBox", 3), invalid(1, "TrimBox", 3),
          invalid(1, "ArtBox", 3)}},
        {"inherited boxes", "", {invalid(1, "BleedBox", 3)},
         "/MediaBox [0 0 612 792] /CropBox [0 0 10 10] /BleedBox [0 0 1 1] /TrimBox 6 0 R /ArtBox [1 1 4 4]"},
        {"a page's own box hides its parent's", "/BleedBox [0 0 10 10]", {}, "/BleedBox [0 0 1 1]"},
        {"a box to a missing object is passed over", "/MediaBox 99 0 R", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 5 is a dictionary and object 6 the array [0 0 20 20], which the cases' references
        // point to; object 6 gives sides of 20 by 20.
        const Pages pages = pages_of({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.parent_entries + " >>"},
                                      {3, "<< /Type /Page /Parent 2 0 R " + c.entries + " >>"},
                                      {5, "<< /A 1 >>"},
                                      {6, "[0 0 20 20]"}},
                                     {3});
        EXPECT_EQ(pages.boundaries, c.expected);
        // No case has /PresSteps, so that list stays empty throughout.
        EXPECT_TRUE(pages.pres_steps.empty());
    }
}

TEST(PageChecks, PresentationStepsAndNumbering) {
    // The second entry cannot be resolved; the third page is still page 3.
    // /PresSteps null gives nothing, a reference to a missing object a
    // finding, and /PresSteps is not inherited.
    const Pages pages = pages_of({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /PresSteps 9 0 R >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /PresSteps null >>"},
                                  {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 100] /PresSteps 12 0 R >>"}},
                                 {3, 40, 4});
    // Object 40 gives no finding in either list. Page 4's width of 1 fails and is reported as page
    // 3 with object 4.
    EXPECT_EQ(pages.boundaries, std::vector<RuleFailure>{invalid(3, "MediaBox", 4)});
    const std::vector<RuleFailure> third = {RuleFailure{"page 3 contains /PresSteps", PdfObjectId{4, 0}}};
    EXPECT_EQ(pages.pres_steps, third);

    // A page written directly in /Kids names no object.
    const pdf::Document document = catalog_document(
        "", {{2, "<< /Type /Pages /Kids [<< /Type /Page /PresSteps << >> /MediaBox [0 0 2 2] >>] >>"}});
    // Takes the page dictionary out of object 2's /Kids array, so the entry refers to the
    // document's own dictionary.
    const pdf::Dictionary& direct = *(*document.find({2, 0})->as_dictionary()->find("Kids")->as_array())[0].as_dictionary();
    const std::vector<PageEntry> list = {PageEntry::direct(direct)};
    auto result = inspect(document, list, {});
    ASSERT_TRUE(result.has_value());
    // Even an empty /PresSteps dictionary is reported, and the 2 by 2 MediaBox is below the 3-unit
    // minimum.
    const std::vector<RuleFailure> steps = {RuleFailure{"page 1 contains /PresSteps", std::nullopt}};
    const std::vector<RuleFailure> box = {RuleFailure{"page 1 has an invalid /MediaBox size", std::nullopt}};
    EXPECT_EQ(result->pres_steps_failures, steps);
    EXPECT_EQ(result->page_boundary_failures, box);
}

// Object 3's /Parent chain runs 2, 4, 2 and so on without end. Rather than being skipped, it ends
// the whole inspection with the reference-depth error.
TEST(PageChecks, ParentCircleEndsTheLoad) {
    const pdf::Document document = catalog_document("", {{2, "<< /Type /Pages /Parent 4 0 R >>"},
                                                         {3, "<< /Type /Page /Parent 2 0 R >>"},
                                                         {4, "<< /Type /Pages /Parent 2 0 R >>"}});
    const std::vector<PageEntry> list = {PageEntry::reference({3, 0})};
    auto result = inspect(document, list, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "reference chain exceeds the configured depth of 256");
}

}  // namespace
}  // namespace vornel::document_features
