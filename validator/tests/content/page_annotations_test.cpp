// The per-page annotation walk: which annotations the visitor sees, under
// which labels and places, and which errors end the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::content_support {
namespace {

// Objects by number; a body "stream" (or "stream {entries}") is a stream.
using test::objects_document;

// Each visit as "{label} {object number or -} {position}/{page}", or the
// error's text after the visits.
std::vector<std::string> visits(const pdf::Document& document, const std::vector<PageEntry>& pages,
                                const SafetyLimits& limits = {}) {
    std::vector<std::string> seen;
    // A fresh set per call makes each case start with nothing visited; within one walk it is
    // shared by all pages, so in the cases an annotation object reached from two pages, or twice
    // in one array, is seen once.
    std::set<PdfObjectId> visited;
    auto walked = for_each_page_annotation(
        document, pages, limits, visited,
        [&](const pdf::Dictionary& annotation, std::optional<PdfObjectId> id, std::string_view label,
            AnnotationPlace place) -> Status {
            // Any annotation with a /Fail key makes the visitor return an error; in the "visitor's
            // error ends the walk" case, object 12 after the failing object 11 is never recorded.
            if (annotation.contains("Fail")) return unexpected(PdfError::unexpected_type("visitor failed"));
            // A direct annotation has no id and prints "-"; object 10 at array index 0 on the
            // first page prints "annotation 0 on page 1 10 0/1".
            seen.push_back(fmt::format("{} {} {}/{}", label, id ? std::to_string(id->number) : "-", place.position,
                                       place.page_number));
            return std::monostate{};
        });
    // The error text goes after the visits made before it, so each expected list shows both the
    // order of visits and where the walk stopped.
    if (!walked) seen.push_back(walked.error().display());
    return seen;
}

std::vector<PageEntry> pages_of(std::initializer_list<std::uint32_t> numbers) {
    std::vector<PageEntry> pages;
    // Each number becomes a reference with generation 0, whether or not the document holds that
    // object; in the cases, an unresolvable page such as 99 still takes a page number.
    for (std::uint32_t number : numbers) pages.push_back(PageEntry::reference({number, 0}));
    return pages;
}

TEST(PageAnnotationWalk, VisitsEachAnnotationObjectOnceUnderItsFirstLabel) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        std::vector<PageEntry> pages;
        std::vector<std::string> expected;
    };
    // Object bodies reused by several cases: a plain annotation dictionary.
    const std::string annot = "<< /Subtype /Text >>";
    // Expected lines follow the visit format: in "positions count skipped elements", the null,
    // stream and array entries are not visited, yet object 10 still reports position 1; in "a
    // missing object is marked before it is resolved", the unresolvable 7 0 R appears twice and
    // only position 2 is visited.
    const std::vector<Case> cases = {
        {"no annotations", {{3, "<< /Type /Page >>"}, {4, "<< /Type /Page /Annots [] >>"}}, pages_of({3, 4}), {}},
        {"one object on pages 1 and 3",
         {{3, "<< /Annots [10 0 R] >>"}, {4, "<< >>"}, {5, "<< /Annots [10 0 R] >>"}, {10, annot}},
         pages_of({3, 4, 5}),
         {"annotation 0 on page 1 10 0/1"}},
        {"a direct annotation in two arrays",
         {{3, "<< /Annots [<< /Subtype /Text >>] >>"}, {4, "<< /Annots [<< /Subtype /Text >>] >>"}},
         pages_of({3, 4}),
         {"annotation 0 on page 1 - 0/1", "annotation 0 on page 2 - 0/2"}},
        {"a missing object is marked before it is resolved",
         {{3, "<< /Annots [7 0 R 7 0 R 10 0 R] >>"}, {10, annot}},
         pages_of({3}),
         {"annotation 2 on page 1 10 2/1"}},
        {"one object twice in one array", {{3, "<< /Annots [10 0 R 10 0 R] >>"}, {10, annot}}, pages_of({3}),
         {"annotation 0 on page 1 10 0/1"}},
        {"positions count skipped elements",
         {{3, "<< /Annots [null 10 0 R 11 0 R 12 0 R] >>"}, {10, annot}, {11, "stream"},
          {12, "[1]"}},
         pages_of({3}),
         {"annotation 1 on page 1 10 1/1"}},
        {"an unresolvable page still counts",
         {{3, "<< >>"}, {5, "<< /Annots [10 0 R] >>"}, {10, annot}},
         pages_of({3, 99, 5}),
         {"annotation 0 on page 3 10 0/3"}},
        {"/Annots through a reference; a dictionary /Annots is ignored",
         {{3, "<< /Annots 20 0 R >>"}, {4, "<< /Annots << /A 10 0 R >> >>"}, {20, "[10 0 R]"}, {10, annot}},
         pages_of({4, 3}),
         {"annotation 0 on page 2 10 0/2"}},
        {"an /Annots array shared by two pages is walked once",
         {{3, "<< /Annots 20 0 R >>"}, {4, "<< /Annots 20 0 R >>"}, {20, "[<< /Subtype /Text >> 10 0 R]"},
          {10, annot}},
         pages_of({3, 4}),
         {"annotation 0 on page 1 - 0/1", "annotation 1 on page 1 10 1/1"}},
        {"the visitor's error ends the walk",
         {{3, "<< /Annots [10 0 R 11 0 R 12 0 R] >>"}, {10, annot}, {11, "<< /Fail true >>"}, {12, annot}},
         pages_of({3}),
         {"annotation 0 on page 1 10 0/1", "required object has an unexpected type: visitor failed"}},
        {"a cycle of references in /Annots",
         {{3, "<< /Annots 20 0 R >>"}, {20, "21 0 R"}, {21, "20 0 R"}},
         pages_of({3}),
         {"reference chain exceeds the configured depth of 256"}},
        {"a cycle of references as an element",
         {{3, "<< /Annots [10 0 R 20 0 R] >>"}, {10, annot}, {20, "21 0 R"}, {21, "20 0 R"}},
         pages_of({3}),
         {"annotation 0 on page 1 10 0/1", "reference chain exceeds the configured depth of 256"}},
    };
    // Each case gets its own document and its own walk, so nothing visited in one case carries
    // into the next.
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure message from this iteration.
        SCOPED_TRACE(c.name);
        const pdf::Document document = objects_document(c.objects);
        EXPECT_EQ(visits(document, c.pages), c.expected);
    }
}

// A page given as a dictionary instead of a reference is walked the same way and numbered as page
// 1.
TEST(PageAnnotationWalk, ADirectPageIsWalked) {
    const pdf::Document document = objects_document({{10, "<< /Subtype /Text >>"}});
    pdf::Dictionary page;
    // The only annotation is a reference to object 10, the one object the document holds, so its
    // number appears in the visit.
    page.set("Annots", pdf::Object::array({pdf::Object::reference({10, 0})}));
    const std::vector<PageEntry> pages = {PageEntry::direct(page)};
    EXPECT_EQ(visits(document, pages), std::vector<std::string>{"annotation 0 on page 1 10 0/1"});
}

}  // namespace
}  // namespace vornel::content_support
