/*
 * Tests catalog lookup, page-tree flattening into a PageEntry list, and a loaded file that also
 * exercises inherited resources and text rendering. The small builders below put pdf::Document
 * objects together in memory. Each test adds objects, then calls catalog::resolve_catalog or
 * page_tree::collect_pages with a catalog dictionary and SafetyLimits, and compares the list or
 * the error's kind and message. Several tests fix how the node-count limit, the reference-depth
 * limit and the ancestor check interact. Two tests with fixed random seeds compare collect_pages
 * against plain recursive walks, so any failure replays identically.
 */
#include "document/page_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <variant>
#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/text_strings.hpp"
#include "document/object_resolution.hpp"
#include "support/pdf_builder.hpp"

namespace vornel {
namespace {

using pdf::Object;

// Passed as a depth or object limit, this turns the limit off; the cycle test also expects it back
// as the depth the error reports.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
// Expected whenever a node reached as the root or as a kid is a dictionary whose /Type is not
// exactly the name Page or Pages.
constexpr const char* kTypeError =
    "required object has an unexpected type: page tree node has a missing or unrecognized /Type";

// Generation defaults to 0, matching the generation every test adds its objects at.
Object ref(std::uint32_t number, std::uint16_t generation = 0) { return Object::reference({number, generation}); }

pdf::Dictionary dict(std::vector<pdf::Dictionary::Entry> entries) { return pdf::Dictionary(std::move(entries)); }

Object dict_object(std::vector<pdf::Dictionary::Entry> entries) { return Object::dictionary(dict(std::move(entries))); }

// The minimal page: only /Type /Page, with no /Parent, which collecting pages does not need.
Object page() { return dict_object({{"Type", Object::name("Page")}}); }

// Built with set() so that a deep subtree is moved in, never copied.
Object pages(Object kids) {
    pdf::Dictionary node;
    node.set("Type", Object::name("Pages"));
    // Kids may be any object here, so tests can also pass a reference, a dictionary or null to
    // reach the /Kids errors.
    node.set("Kids", std::move(kids));
    return Object::dictionary(std::move(node));
}

Object kids(std::vector<Object> items) { return Object::array(std::move(items)); }

// collect_pages takes the catalog dictionary itself, so these tests need no trailer /Root; the
// root may be a reference or a direct object.
pdf::Dictionary catalog_with_pages(Object root) {
    pdf::Dictionary catalog;
    catalog.set("Type", Object::name("Catalog"));
    catalog.set("Pages", std::move(root));
    return catalog;
}

// A default of a million objects keeps the count limit out of the way in tests about depth; other
// SafetyLimits fields keep their defaults.
SafetyLimits limits_with(std::uint64_t depth, std::uint64_t objects = 1000000) {
    SafetyLimits limits;
    limits.max_reference_depth = depth;
    limits.max_object_count = objects;
    return limits;
}

// The expected entry for a page reached through a reference, identified by its id.
PageEntry at(std::uint32_t number) { return PageEntry::reference({number, 0}); }

// --- catalog -----------------------------------------------------------------

TEST(Catalog, RootReferenceIdIsTheReferenceAsWritten) {
    // A document with no trailer /Root has no root reference; afterwards /Root is read as written
    // and never looked up.
    pdf::Document document;
    EXPECT_EQ(catalog::root_reference_id(document), std::nullopt);
    document.set_trailer(dict({{"Root", ref(4, 2)}}));
    EXPECT_EQ(catalog::root_reference_id(document), (PdfObjectId{4, 2}));  // not resolved: object 4 is absent
    document.set_trailer(dict({{"Root", dict_object({{"Type", Object::name("Catalog")}})}}));
    EXPECT_EQ(catalog::root_reference_id(document), std::nullopt);
}

// Object 1 holds only a reference to object 2, so the id kept is the first one in the chain, while
// the dictionary is the one object 2 holds.
TEST(Catalog, ResolvesToADirectlyTypedDictionaryAndKeepsTheFirstReference) {
    pdf::Document document;
    document.set_trailer(dict({{"Root", ref(1)}}));
    document.add_object({1, 0}, ref(2));
    document.add_object({2, 0}, dict_object({{"Type", Object::name("Catalog")}}));
    auto catalog = catalog::resolve_catalog(document, SafetyLimits{});
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(catalog->has_value());
    EXPECT_EQ((*catalog)->id, (PdfObjectId{1, 0}));
    // Compares pointers, so the catalog points into the document rather than holding a copy.
    EXPECT_EQ((*catalog)->dictionary, document.find({2, 0})->as_dictionary());
}

TEST(Catalog, AnythingButATypedCatalogDictionaryIsNoCatalog) {
    pdf::Stream stream;
    stream.dictionary = dict({{"Type", Object::name("Catalog")}});
    struct Case {
        const char* what;
        pdf::Dictionary trailer;
        Object object_1;
    };
    // Each case yields a successful result holding no catalog, not an error. Object 2 is the name
    // Catalog, so the "/Type through a reference" case would pass only if /Type were followed; the
    // lowercase case shows the name match is exact.
    Case cases[] = {
        {"no /Root", dict({}), Object::null()},
        {"/Root written directly", dict({{"Root", dict_object({{"Type", Object::name("Catalog")}})}}), Object::null()},
        {"/Root to a missing object", dict({{"Root", ref(9)}}), Object::null()},
        {"/Type missing", dict({{"Root", ref(1)}}), dict_object({})},
        {"/Type catalog", dict({{"Root", ref(1)}}), dict_object({{"Type", Object::name("catalog")}})},
        {"/Type as a string", dict({{"Root", ref(1)}}), dict_object({{"Type", Object::string("Catalog")}})},
        {"/Type through a reference", dict({{"Root", ref(1)}}), dict_object({{"Type", ref(2)}})},
        {"a stream", dict({{"Root", ref(1)}}), Object::stream(stream)},
        {"an array", dict({{"Root", ref(1)}}), Object::array({})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdf::Document document;
        document.set_trailer(std::move(c.trailer));
        document.add_object({1, 0}, std::move(c.object_1));
        document.add_object({2, 0}, Object::name("Catalog"));
        auto catalog = catalog::resolve_catalog(document, SafetyLimits{});
        ASSERT_TRUE(catalog);
        EXPECT_FALSE(catalog->has_value());
    }
}

// Object 1 refers to itself, so the chain never ends in a dictionary and stops at the default
// depth of 256.
TEST(Catalog, CircularRootIsTheDepthError) {
    pdf::Document document;
    document.set_trailer(dict({{"Root", ref(1)}}));
    document.add_object({1, 0}, ref(1));
    auto catalog = catalog::resolve_catalog(document, SafetyLimits{});
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error().display(), "reference chain exceeds the configured depth of 256");
}

// --- page list ---------------------------------------------------------------

TEST(PageTree, ListsPagesDepthFirstInKidsOrder) {
    pdf::Document document;
    auto rotated_page = []() { return dict({{"Type", Object::name("Page")}, {"Rotate", Object::integer(90)}}); };
    // Expected order: 3, then 7 and 8 from node 4 (whose /Kids is reached through object 5), then
    // the direct page, then 6.
    document.add_object({2, 0}, pages(kids({ref(3), ref(4), Object::dictionary(rotated_page()), ref(6)})));
    document.add_object({3, 0}, page());
    document.add_object({4, 0}, pages(ref(5)));  // /Kids through a reference
    document.add_object({5, 0}, kids({ref(7), ref(8)}));
    document.add_object({6, 0}, page());
    document.add_object({7, 0}, page());
    // A /Type /Page dictionary is a page even when it carries /Kids; its /Kids is not walked.
    document.add_object({8, 0}, dict_object({{"Type", Object::name("Page")}, {"Kids", Object::integer(1)}}));
    auto list = page_tree::collect_pages(document, catalog_with_pages(ref(2)), SafetyLimits{});
    ASSERT_TRUE(list);
    const pdf::Dictionary rotated = rotated_page();
    std::vector<PageEntry> expected = {at(3), at(7), at(8), PageEntry::direct(rotated), at(6)};
    EXPECT_EQ(*list, expected);
    // A referenced entry resolves to the dictionary the document holds for that id.
    EXPECT_EQ((*list)[0].resolve(document), document.find({3, 0})->as_dictionary());
    // The direct page is the dictionary the document holds, not a copy.
    const pdf::Dictionary* held = (*document.find({2, 0})->as_dictionary()->find("Kids")->as_array())[2].as_dictionary();
    EXPECT_EQ((*list)[3].direct_dictionary(), held);
    EXPECT_EQ((*list)[3].resolve(document), held);
    // A direct entry carries no object id; it is known only by the dictionary it borrows.
    EXPECT_EQ((*list)[3].id(), std::nullopt);
}

// A root that is itself a page gives a one-page list, both through a reference and when written
// directly in the catalog.
TEST(PageTree, RootThatIsAPageIsTheOnlyPage) {
    pdf::Document document;
    document.add_object({3, 0}, page());
    auto by_reference = page_tree::collect_pages(document, catalog_with_pages(ref(3)), SafetyLimits{});
    ASSERT_TRUE(by_reference);
    EXPECT_EQ(*by_reference, std::vector<PageEntry>{at(3)});
    const pdf::Dictionary catalog = catalog_with_pages(page());
    auto direct = page_tree::collect_pages(document, catalog, SafetyLimits{});
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, std::vector<PageEntry>{PageEntry::direct(*catalog.find("Pages")->as_dictionary())});
}

// A kid that is null, a reference to the null object or a reference to a
// missing object is skipped; pages around it are listed.
TEST(PageTree, NullAndMissingKidsAreSkipped) {
    pdf::Document document;
    document.add_object({3, 0}, page());
    document.add_object({4, 0}, page());
    document.add_object({5, 0}, page());
    document.add_object({7, 0}, Object::null());
    // 99 is a missing object and 7 is the null object, so 3, 4 and 5 remain.
    document.add_object({2, 0}, pages(kids({ref(3), ref(99), Object::null(), ref(7), ref(4), ref(5)})));
    auto list = page_tree::collect_pages(document, catalog_with_pages(ref(2)), SafetyLimits{});
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<PageEntry>{at(3), at(4), at(5)}));
}

// A kid of any other kind than a dictionary or null, written directly or
// reached through references, ends the load: the place in the tree holds no
// node, so the document's pages are not known.
TEST(PageTree, KidsOfAnotherKindEndTheLoad) {
    pdf::Stream stream_page;
    stream_page.dictionary = *page().as_dictionary();
    pdf::Document document;
    document.add_object({3, 0}, page());
    document.add_object({6, 0}, Object::stream(stream_page));
    // 8 is a name and 9 a reference to it, so the reference cases check kinds after a chain is
    // followed.
    document.add_object({8, 0}, Object::name("Type"));
    document.add_object({9, 0}, ref(8));
    document.add_object({10, 0}, Object::integer(12));
    struct Case {
        const char* what;
        std::function<Object()> kid;
    };
    const Case cases[] = {
        {"an integer", [] { return Object::integer(7); }},
        {"a string", [] { return Object::string("x"); }},
        {"a name", [] { return Object::name("Page"); }},
        {"an array", [] { return kids({ref(3)}); }},
        {"a stream", [&] { return Object::stream(stream_page); }},
        {"a reference to a stream", [] { return ref(6); }},
        {"a reference to a name", [] { return ref(8); }},
        {"a reference to a reference to a name", [] { return ref(9); }},
        {"a reference to an integer", [] { return ref(10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool inner : {false, true}) {
            // A kid of the root, or of a node below it.
            Object tree = pages(kids({ref(3), c.kid()}));
            // Nests the failing node one level down; the error must be the same at either depth.
            if (inner) tree = pages(kids({ref(3), std::move(tree)}));
            const pdf::Dictionary catalog = catalog_with_pages(std::move(tree));
            auto list = page_tree::collect_pages(document, catalog, SafetyLimits{});
            ASSERT_FALSE(list);
            EXPECT_EQ(list.error().kind(), PdfError::Kind::UnexpectedType);
            EXPECT_EQ(list.error().display(),
                      "required object has an unexpected type: page tree node /Kids element is not a dictionary");
        }
    }
}

TEST(PageTree, MissingOrUnusablePagesOrKidsEndTheLoad) {
    constexpr const char* kPagesError =
        "required object has an unexpected type: catalog /Pages is missing or not a dictionary";
    constexpr const char* kKidsError =
        "required object has an unexpected type: page tree node /Kids is missing or not an array";
    struct Case {
        const char* what;
        std::optional<Object> root;  // none: the catalog has no /Pages
        const char* error;
    };
    // /Pages that is missing, points at nothing or is not a dictionary is a catalog error. A /Kids
    // that is not an array after resolution is a node error, whether on the root or an inner node.
    // /Kids reached through a reference to a real array is valid, as the depth-first test shows.
    Case cases[] = {
        {"no /Pages", std::nullopt, kPagesError},
        {"/Pages to a missing object", ref(9), kPagesError},
        {"/Pages an array", kids({ref(3)}), kPagesError},
        {"/Pages a name", Object::name("Pages"), kPagesError},
        {"/Kids absent", dict_object({{"Type", Object::name("Pages")}}), kKidsError},
        {"/Kids to a missing object", pages(ref(9)), kKidsError},
        {"/Kids a dictionary", pages(page()), kKidsError},
        {"/Kids null", pages(Object::null()), kKidsError},
        {"/Kids of an inner node a dictionary", pages(kids({ref(3), pages(page())})), kKidsError},
    };
    pdf::Document document;
    document.add_object({3, 0}, page());
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the "no /Pages" case leaves c.root empty, giving a catalog with /Type alone.
        pdf::Dictionary catalog = c.root ? catalog_with_pages(std::move(*c.root))
                                         : dict({{"Type", Object::name("Catalog")}});
        auto list = page_tree::collect_pages(document, catalog, SafetyLimits{});
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().kind(), PdfError::Kind::UnexpectedType);
        EXPECT_EQ(list.error().display(), c.error);
    }
}

TEST(PageTree, EmptyKidsAndNullOrMissingKidElementsAreSkipped) {
    pdf::Document document;
    document.add_object({3, 0}, page());
    // An empty /Kids is a valid tree with no pages, not an error.
    auto empty = page_tree::collect_pages(document, catalog_with_pages(pages(kids({}))), SafetyLimits{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto skipped = page_tree::collect_pages(
        document, catalog_with_pages(pages(kids({Object::null(), ref(9), ref(3), Object::null()}))),
        SafetyLimits{});
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->size(), 1u);
}

TEST(PageTree, NodesWithoutARecognisedTypeEndTheLoad) {
    struct Case {
        const char* what;
        Object node;
    };
    // /Type must be the exact name Page or Pages; a string, a reference, a different case or
    // another name all fail alike.
    Case cases[] = {
        {"no /Type", dict_object({{"Kids", kids({})}})},
        {"/Type /Foo", dict_object({{"Type", Object::name("Foo")}})},
        {"/Type /pages", dict_object({{"Type", Object::name("pages")}, {"Kids", kids({})}})},
        {"/Type /Catalog", dict_object({{"Type", Object::name("Catalog")}})},
        {"/Type as a string", dict_object({{"Type", Object::string("Page")}})},
        {"/Type through a reference", dict_object({{"Type", ref(8)}})},
        {"only /Linearized", dict_object({{"Linearized", Object::integer(1)}})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdf::Document document;
        document.add_object({8, 0}, Object::name("Page"));
        document.add_object({3, 0}, page());
        document.add_object({4, 0}, std::move(c.node));
        // As a kid after a page, and as the root itself.
        document.add_object({2, 0}, pages(kids({ref(3), ref(4)})));
        // Root 2 finds page 3 before node 4 and still fails, so no partial list is returned; root
        // 4 checks the same rule on the root itself.
        for (std::uint32_t root : {2u, 4u}) {
            auto list = page_tree::collect_pages(document, catalog_with_pages(ref(root)), SafetyLimits{});
            ASSERT_FALSE(list);
            EXPECT_EQ(list.error().kind(), PdfError::Kind::UnexpectedType);
            EXPECT_EQ(list.error().display(), kTypeError);
        }
    }
}

TEST(PageTree, SamePageOrSubtreeUnderTwoParentsIsListedTwice) {
    pdf::Document document;
    // Nothing is deduplicated: node 4 is listed twice and node 5 once, so page 6 appears three
    // times.
    document.add_object({2, 0}, pages(kids({ref(4), ref(5), ref(4)})));
    document.add_object({4, 0}, pages(kids({ref(6)})));
    document.add_object({5, 0}, pages(kids({ref(6)})));
    document.add_object({6, 0}, page());
    auto list = page_tree::collect_pages(document, catalog_with_pages(ref(2)), SafetyLimits{});
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<PageEntry>{at(6), at(6), at(6)}));
}

TEST(PageTree, NodeThatIsItsOwnAncestorIsTheDepthError) {
    pdf::Document document;
    document.add_object({2, 0}, pages(kids({ref(3)})));
    // 2 and 3 form a two-node cycle, and 5 is its own kid.
    document.add_object({3, 0}, pages(kids({ref(4), ref(2)})));
    document.add_object({4, 0}, page());
    document.add_object({5, 0}, pages(kids({ref(5)})));
    // Even with no depth limit, a node met again on its own path is reported as a depth error. The
    // error carries the configured limit, which here is kNoLimit.
    for (std::uint64_t depth : {std::uint64_t{256}, kNoLimit}) {
        for (std::uint32_t root : {2u, 5u}) {
            auto list = page_tree::collect_pages(document, catalog_with_pages(ref(root)), limits_with(depth));
            ASSERT_FALSE(list);
            EXPECT_EQ(list.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            EXPECT_EQ(list.error().first(), depth);
        }
    }
    // The node count is checked before the path, so a tiny object limit
    // reports the count instead.
    auto list = page_tree::collect_pages(document, catalog_with_pages(ref(5)), limits_with(256, 1));
    ASSERT_FALSE(list);
    // From root 5 the root counts as 1 and its kid, 5 again, as 2, which passes the limit of 1.
    EXPECT_EQ(list.error().display(), "PDF contains 2 objects, exceeding the 1-object limit");
}

// Levels 0..levels-2 are Pages nodes with one kid each, the last level holds
// one page; object i+1 is the node at level i.
pdf::Document page_chain(std::uint32_t levels) {
    std::vector<std::pair<PdfObjectId, Object>> objects;
    objects.reserve(levels);
    // Node i points at i+1, so the page is object `levels` and the root is object 1.
    for (std::uint32_t i = 1; i < levels; ++i) objects.emplace_back(PdfObjectId{i, 0}, pages(kids({ref(i + 1)})));
    objects.emplace_back(PdfObjectId{levels, 0}, page());
    pdf::Document document;
    document.set_objects(std::move(objects));
    return document;
}

TEST(PageTree, LevelsUpToTheDepthLimitPassAndTheNextFails) {
    // The page sits at level 255. A level passes while it is below max_reference_depth, the
    // default here being 256.
    pdf::Document fits = page_chain(256);  // levels 0 to 255
    auto list = page_tree::collect_pages(fits, catalog_with_pages(ref(1)), SafetyLimits{});
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, std::vector<PageEntry>{at(256)});

    pdf::Document too_deep = page_chain(257);  // a node at level 256
    auto error = page_tree::collect_pages(too_deep, catalog_with_pages(ref(1)), SafetyLimits{});
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().display(), "reference chain exceeds the configured depth of 256");

    // A limit of 0 fails at the root, level 0, before any page is found.
    auto none = page_tree::collect_pages(fits, catalog_with_pages(ref(1)), limits_with(0));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().first(), 0u);
}

TEST(PageTree, NodeCountLimitCountsEveryKidWhateverItIs) {
    pdf::Document document;
    // From root 2 the count is 2, 3, 4, 5 = 4 nodes. From root 6 it is 6, the null object 7, the
    // direct null and missing 99 = 4, so every kid counts, listed or not.
    document.add_object({2, 0}, pages(kids({ref(3), ref(4), ref(5)})));
    document.add_object({6, 0}, pages(kids({ref(7), Object::null(), ref(99)})));
    document.add_object({7, 0}, Object::null());
    for (std::uint32_t n : {3u, 4u, 5u}) document.add_object({n, 0}, page());
    for (std::uint32_t root : {2u, 6u}) {
        SCOPED_TRACE(root);
        auto error = page_tree::collect_pages(document, catalog_with_pages(ref(root)), limits_with(256, 3));
        ASSERT_FALSE(error);
        EXPECT_EQ(error.error().kind(), PdfError::Kind::ObjectCountExceeded);
        EXPECT_EQ(error.error().display(), "PDF contains 4 objects, exceeding the 3-object limit");
        // A limit equal to the count passes: the error needs the count to exceed it.
        EXPECT_TRUE(page_tree::collect_pages(document, catalog_with_pages(ref(root)), limits_with(256, 4)));
    }
}

TEST(PageTree, PageEntryResolveLooksTheIdUpOnce) {
    pdf::Document document;
    document.add_object({2, 0}, pages(kids({ref(6), ref(8)})));
    // collect_pages follows the chain 6 → 7 to find a page but records id 6. resolve looks up only
    // that id, so it returns null.
    document.add_object({6, 0}, ref(7));  // a reference to a reference to a page
    document.add_object({7, 0}, page());
    pdf::Stream stream_page;
    stream_page.dictionary = *page().as_dictionary();
    document.add_object({8, 0}, page());
    auto list = page_tree::collect_pages(document, catalog_with_pages(ref(2)), SafetyLimits{});
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<PageEntry>{at(6), at(8)}));
    EXPECT_EQ((*list)[0].resolve(document), nullptr);
    EXPECT_EQ((*list)[1].resolve(document), document.find({8, 0})->as_dictionary());
    // resolve reads the document when called, so replacing object 8 with a stream makes the same
    // entry resolve to null.
    document.add_object({8, 0}, Object::stream(stream_page));
    EXPECT_EQ((*list)[1].resolve(document), nullptr);
    EXPECT_EQ(at(99).resolve(document), nullptr);
}

TEST(PageTree, HundredThousandLevelsWithoutALimit) {
    pdf::Document by_reference = page_chain(100000);
    // With both limits off, a chain 100000 levels deep must still load and list its one page.
    auto list = page_tree::collect_pages(by_reference, catalog_with_pages(ref(1)), limits_with(kNoLimit, kNoLimit));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, std::vector<PageEntry>{at(100000)});

    // The same depth with every node written directly inside its parent.
    Object root = page();
    // Each step moves the previous tree in as the only kid, so nesting grows without copying the
    // subtree.
    for (int i = 0; i < 100000; ++i) {
        std::vector<Object> only_kid;
        only_kid.push_back(std::move(root));
        root = pages(kids(std::move(only_kid)));
    }
    // The document is empty because every node is written directly inside the catalog's /Pages.
    pdf::Document document;
    const pdf::Dictionary catalog = catalog_with_pages(std::move(root));
    auto direct = page_tree::collect_pages(document, catalog, limits_with(kNoLimit, kNoLimit));
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->size(), 1u);
    EXPECT_NE((*direct)[0].direct_dictionary(), nullptr);
}


// --- loaded files ------------------------------------------------------------

TEST(PageTreeLoadedFile, CatalogPagesInheritedResourcesAndInfoText) {
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Kids: page 3, a direct page, node 4 (pages 5 and 3), missing 29 and null. The last two are
    // skipped, leaving 3, direct, 5, 3; /Count matches but the list comes from the walk.
    builder.set(2, "<< /Type /Pages /Kids [3 0 R << /Type /Page /Parent 2 0 R >> 4 0 R 29 0 R null] /Count 4 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R >>");
    builder.set(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 3 0 R] /Resources << /Font << /F1 6 0 R >> >> >>");
    builder.set(5, "<< /Type /Page /Parent 4 0 R /Rotate 6 0 R >>");
    builder.set(6, "90");
    builder.set(8, "<< /Title <FEFF00410042> /Author (caf\351) /Subject /Some#20Name /Keywords [1 2.5 (x)] >>");
    builder.trailer("/Root 1 0 R /Info 8 0 R");
    // The same objects are written with both kinds of cross-reference section, and both must load
    // the same.
    for (bool xref_stream : {false, true}) {
        SCOPED_TRACE(xref_stream ? "cross-reference stream" : "cross-reference table");
        std::string file = xref_stream ? builder.build_with_xref_stream() : builder.build();
        auto loaded = pdf::Document::load(test::PdfBuilder::bytes(file), pdf::LoadOptions{});
        ASSERT_TRUE(loaded) << loaded.error().display();
        const pdf::Document& document = *loaded;
        SafetyLimits limits;

        EXPECT_EQ(catalog::root_reference_id(document), (PdfObjectId{1, 0}));
        auto catalog = catalog::resolve_catalog(document, limits);
        ASSERT_TRUE(catalog);
        ASSERT_TRUE(catalog->has_value());
        auto list = page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 4u);
        EXPECT_EQ((*list)[0], at(3));
        ASSERT_NE((*list)[1].direct_dictionary(), nullptr);
        EXPECT_EQ((*list)[2], at(5));
        EXPECT_EQ((*list)[3], at(3));

        const pdf::Dictionary* page5 = (*list)[2].resolve(document);
        ASSERT_NE(page5, nullptr);
        // Page 5 has no /Resources, so they are inherited from its /Parent 4.
        auto resources = object_resolution::inherited_page_resources(document, *page5, limits);
        ASSERT_TRUE(resources);
        ASSERT_NE(*resources, nullptr);
        EXPECT_TRUE((*resources)->contains("Font"));
        // /Rotate is a reference to object 6, and resolved_integer follows it to 90.
        EXPECT_EQ(*object_resolution::resolved_integer(document, *page5, "Rotate", limits.max_reference_depth), 90);
        // Page 3 is listed under node 4, but its /Parent is 2, which has no /Resources.
        // Inheritance follows /Parent rather than the place in the list, so none is found.
        auto none = object_resolution::inherited_page_resources(document, *(*list)[0].resolve(document), limits);
        ASSERT_TRUE(none);
        EXPECT_EQ(*none, nullptr);

        const pdf::Dictionary& info = *document.find({8, 0})->as_dictionary();
        // A hex string starting with the UTF-16BE byte-order mark gives UTF-8 text. A byte string
        // without it becomes UTF-8 too, so \351 turns into two bytes. Names show with a slash and
        // #20 decoded. Arrays show bracketed and comma separated.
        EXPECT_EQ(object_message_string(*info.find("Title")), "AB");
        EXPECT_EQ(object_message_string(*info.find("Author")), "caf\xC3\xA9");
        EXPECT_EQ(object_message_string(*info.find("Subject")), "/Some Name");
        EXPECT_EQ(object_message_string(*info.find("Keywords")), "[1, 2.5, x]");
    }
}

// Random trees of referenced and direct Pages nodes and pages, some listed
// several times: the list (direct pages borrowed from the document) against a
// plain recursive walk that copies every direct page.
TEST(PageTree, DirectPagesBorrowedMatchCopiesOnRandomTrees) {
    // A fixed seed makes each of the 200 trials reproducible.
    std::mt19937 random(8);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    constexpr std::uint32_t kFirst = 10;
    constexpr std::uint32_t kLast = 20;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        pdf::Document document;
        // A node; its referenced kids have higher numbers, so there is no cycle.
        std::function<Object(std::uint32_t, int)> node = [&](std::uint32_t number, int depth) -> Object {
            // A leaf below depth 3 is produced one time in three. A varied /Rotate and /Label make
            // direct pages differ, so a wrong pairing shows up.
            if (depth >= 3 || below(3) == 0) {
                return dict_object({{"Type", Object::name("Page")},
                                    {"Rotate", Object::integer(below(4) * 90)},
                                    {"Label", Object::string(std::string(below(20), 'p'))}});
            }
            std::vector<Object> items;
            const std::uint32_t count = below(4);
            for (std::uint32_t k = 0; k < count; ++k) {
                // Only a node below kLast may refer onward, and then only to a number in (number,
                // kLast]. Every such number is added below, so references always resolve.
                if (number < kLast && below(2) == 0) {
                    items.push_back(ref(number + 1 + below(kLast - number)));
                } else {
                    items.push_back(node(number, depth + 1));
                }
            }
            return pages(kids(std::move(items)));
        };
        // Each of objects 10 to 20 gets its own random tree; object 10 is the root, and higher
        // objects are reachable only through references.
        for (std::uint32_t number = kLast; number >= kFirst; --number) document.add_object({number, 0}, node(number, 0));

        using Expected = std::variant<PdfObjectId, pdf::Dictionary>;
        std::vector<Expected> expected;
        std::function<void(const Object&, std::optional<PdfObjectId>)> plain = [&](const Object& value,
                                                                                   std::optional<PdfObjectId> id) {
            // A kid is looked up once by its own id, or used as written when direct. The generated
            // trees hold no reference chains, so one lookup is enough.
            const Object* target = id ? document.find(*id) : &value;
            const pdf::Dictionary* dictionary = target != nullptr ? target->as_dictionary() : nullptr;
            if (dictionary == nullptr) return;
            // Every generated dictionary has a name /Type, and every Pages node has a /Kids array,
            // so these dereferences hold for this data.
            if (*dictionary->find("Type")->as_name() == "Page") {
                if (id) {
                    expected.emplace_back(*id);
                } else {
                    expected.emplace_back(*dictionary);  // a copy
                }
                return;
            }
            for (const Object& kid : *dictionary->find("Kids")->as_array()) plain(kid, kid.as_reference());
        };
        plain(ref(kFirst), PdfObjectId{kFirst, 0});

        // Depth is unlimited and the count stays at its default, so only the tree shape decides
        // the list.
        auto list = page_tree::collect_pages(document, catalog_with_pages(ref(kFirst)), limits_with(kNoLimit));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PageEntry& entry = (*list)[i];
            if (const auto* id = std::get_if<PdfObjectId>(&expected[i])) {
                EXPECT_EQ(entry.id(), *id);
                EXPECT_EQ(entry.direct_dictionary(), nullptr);
            } else {
                const pdf::Dictionary& copy = std::get<pdf::Dictionary>(expected[i]);
                ASSERT_NE(entry.direct_dictionary(), nullptr);
                EXPECT_EQ(*entry.direct_dictionary(), copy);
                EXPECT_EQ(*entry.resolve(document), copy);
                // The copy lives at another address, so this checks that equality of direct
                // entries compares dictionary contents.
                EXPECT_EQ(entry, PageEntry::direct(copy));
            }
        }
    }
}

// Subtrees reached many times, under limits that a walk may reach anywhere:
// the list, or the error and where it arose, is that of a plain recursive
// walk that enters every listing again (a walked Pages node is given again
// without being walked only where that changes nothing).
TEST(PageTree, SharedSubtreesUnderTightLimitsMatchAPlainWalk) {
    // A fixed seed again; 400 trials, so that both limits are hit in some of them.
    std::mt19937 random(31);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    constexpr std::uint32_t kFirst = 10;
    constexpr std::uint32_t kLast = 16;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        pdf::Document document;
        // Node `number` lists up to three kids, each a page (direct or the
        // indirect page 99) or a higher-numbered node, so there is no cycle.
        document.add_object({99, 0}, page());
        for (std::uint32_t number = kLast; number >= kFirst; --number) {
            std::vector<Object> items;
            // Each node lists 1 to 3 kids, so with max_depth 1 the root passes (count 1) and its
            // first kid, at depth 1, fails with the depth error.
            const std::uint32_t count = 1 + below(3);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t pick = below(4);
                if (pick == 0) {
                    items.push_back(page());
                } else if (pick == 1 || number == kLast) {
                    items.push_back(ref(99));
                } else {
                    items.push_back(ref(number + 1 + below(kLast - number)));
                }
            }
            document.add_object({number, 0}, pages(kids(std::move(items))));
        }
        // Depth limits of 1 to 7 and count limits of 1 to 120 are small enough for either to fire
        // anywhere in a tree.
        const std::uint64_t max_depth = 1 + below(7);
        const std::uint64_t max_count = 1 + below(120);

        std::vector<const pdf::Dictionary*> expected;
        std::uint64_t count = 0;
        std::optional<std::string> failure;
        // The model checks depth before counting, then counts every kid, pages included. The first
        // failure wins, and its message must equal what collect_pages reports.
        std::function<void(const Object&, std::uint64_t)> plain = [&](const Object& value, std::uint64_t depth) {
            if (failure) return;
            if (depth >= max_depth) {
                failure = PdfError::reference_depth_exceeded(max_depth).display();
                return;
            }
            if (++count > max_count) {
                failure = PdfError::object_count_exceeded(count, max_count).display();
                return;
            }
            const std::optional<PdfObjectId> id = value.as_reference();
            // Every referenced id here is 99 or a node from 10 to 16, all present, so the lookup
            // is never null.
            const pdf::Dictionary* dictionary = (id ? document.find(*id) : &value)->as_dictionary();
            if (*dictionary->find("Type")->as_name() == "Page") {
                expected.push_back(dictionary);
                return;
            }
            for (const Object& kid : *dictionary->find("Kids")->as_array()) plain(kid, depth + 1);
        };
        plain(ref(kFirst), 0);

        auto list = page_tree::collect_pages(document, catalog_with_pages(ref(kFirst)),
                                             limits_with(max_depth, max_count));
        if (failure) {
            ASSERT_FALSE(list);
            EXPECT_EQ(list.error().display(), *failure);
            // On an expected failure only the message is compared; no list is expected.
            continue;
        }
        ASSERT_TRUE(list) << list.error().display();
        ASSERT_EQ(list->size(), expected.size());
        // Pointer comparison: direct pages must resolve to the dictionaries inside the document,
        // and page 99 to its stored object.
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*list)[i].resolve(document), expected[i]);
    }
}

}  // namespace
}  // namespace vornel
