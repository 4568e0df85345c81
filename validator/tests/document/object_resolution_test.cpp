/*
 * These tests cover reference resolution over a pdf::Document. They check the Visited set that
 * remembers the ids met on a walk, resolve and resolve_optional, the typed entry readers, and the
 * climb along /Parent links that finds inherited keys. Helpers build reference chains, rings and
 * parent chains of numbered objects, so that every limit is tested at its edge and one step past
 * it. Running out of the depth limit and meeting a cycle both fail with ReferenceDepthExceeded
 * carrying the configured limit. A missing target is an error for resolve, but resolve_optional
 * and the readers treat it as absent.
 */
#include "document/object_resolution.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vornel::object_resolution {
namespace {

using pdf::Object;

// The largest uint64 stands for no effective limit, so a walk can then end only at a non-reference
// or through the visited set.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The generation defaults to 0, which matches the ids every helper adds.
Object ref(std::uint32_t number, std::uint16_t generation = 0) { return Object::reference({number, generation}); }

pdf::Dictionary dict(std::vector<pdf::Dictionary::Entry> entries) { return pdf::Dictionary(std::move(entries)); }

Object dict_object(std::vector<pdf::Dictionary::Entry> entries) { return Object::dictionary(dict(std::move(entries))); }

// Objects 1..n-1 each refer to the next and object n is the integer 7, so that
// resolving `ref(1)` follows exactly n references.
pdf::Document reference_chain(std::uint32_t references) {
    // There are exactly n entries: n-1 references plus the final integer. For n=3 the objects are
    // 1→2, 2→3 and 3 = 7. For n=1 the loop does not run and object 1 is the integer itself, so
    // ref(1) still follows one reference.
    std::vector<std::pair<PdfObjectId, Object>> objects;
    objects.reserve(references);
    for (std::uint32_t i = 1; i < references; ++i) objects.emplace_back(PdfObjectId{i, 0}, ref(i + 1));
    objects.emplace_back(PdfObjectId{references, 0}, Object::integer(7));
    pdf::Document document;
    document.set_objects(std::move(objects));
    return document;
}

// Objects 1..n form a ring: each refers to the next and object n to object 1.
pdf::Document reference_ring(std::uint32_t length) {
    pdf::Document document;
    // i % length + 1 closes the ring. With length 3 the links are 1→2, 2→3 and 3→1, and with
    // length 1 object 1 refers to itself.
    for (std::uint32_t i = 1; i <= length; ++i) document.add_object({i, 0}, ref(i % length + 1));
    return document;
}

std::string error_text(const PdfError& error) { return error.display(); }

// The first eight ids fit in inline slots; the ninth moves all of them into a list. insert()
// returns true only for an id not already held.
TEST(ObjectResolutionVisited, KeepsEveryIdInInsertionOrderAcrossTheMoveOutOfInlineSlots) {
    Visited visited;
    for (std::uint32_t i = 1; i <= 8; ++i) EXPECT_TRUE(visited.insert({i, 0}));
    EXPECT_FALSE(visited.spilled());
    EXPECT_TRUE(visited.insert({9, 0}));  // the ninth distinct id moves the eight into the list
    EXPECT_TRUE(visited.spilled());
    ASSERT_EQ(visited.size(), 9u);
    // After the move the list keeps insertion order, and inserting each id again returns false.
    for (std::uint32_t i = 1; i <= 9; ++i) {
        EXPECT_EQ(visited.ids()[i - 1], (PdfObjectId{i, 0}));
        EXPECT_FALSE(visited.insert({i, 0})) << i;
    }
    // Same number, other generation: a different id.
    EXPECT_TRUE(visited.insert({1, 1}));
    EXPECT_EQ(visited.size(), 10u);

    // Past the point where a hash index takes over membership, nothing is lost.
    for (std::uint32_t i = 100; i < 1100; ++i) EXPECT_TRUE(visited.insert({i, 0}));
    for (std::uint32_t i = 100; i < 1100; ++i) EXPECT_TRUE(visited.contains({i, 0}));
    EXPECT_TRUE(visited.contains({5, 0}));
    EXPECT_FALSE(visited.contains({5, 1}));
    EXPECT_EQ(visited.ids().back(), (PdfObjectId{1099, 0}));
}

// The limit counts references followed. A chain of n references resolves under limit n and fails
// under n-1, for example 256 under 256 passes and 257 fails. The error's first() carries the
// configured limit.
TEST(ObjectResolutionResolve, ChainsUpToTheDepthLimitResolveAndOneMoreFails) {
    struct Case {
        std::uint32_t references;
        std::uint64_t max_depth;
        bool resolves;
    };
    const Case cases[] = {
        {256, 256, true}, {257, 256, false}, {1, 1, true}, {1, 0, false}, {2, 1, false}, {5, kNoLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.references << " references, limit " << c.max_depth);
        pdf::Document document = reference_chain(c.references);
        auto resolved = resolve(document, ref(1), c.max_depth);
        auto optional = resolve_optional(document, ref(1), c.max_depth);
        if (c.resolves) {
            ASSERT_TRUE(resolved);
            EXPECT_EQ((*resolved)->as_integer(), 7);
            // The result points at the object stored in the document itself.
            EXPECT_EQ(*resolved, document.find({c.references, 0}));  // borrowed, not copied
            ASSERT_TRUE(optional);
            EXPECT_EQ(*optional, *resolved);
        } else {
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            EXPECT_EQ(resolved.error().first(), c.max_depth);
            ASSERT_FALSE(optional);
            EXPECT_EQ(optional.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
        }
    }
}

// A direct object needs no reference step, so even limit 0 returns a pointer to the argument
// itself.
TEST(ObjectResolutionResolve, DirectObjectIsReturnedItselfEvenWithLimitZero) {
    pdf::Document document;
    Object direct = Object::integer(3);
    auto resolved = resolve(document, direct, 0);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, &direct);
}

// A ring of 100 under limit 256 ends, through the visited set, before reaching 256 steps, yet the
// error still reports 256. Under kNoLimit it reports the maximum uint64.
TEST(ObjectResolutionResolve, CyclesFailWithTheConfiguredLimitNotTheDepthReached) {
    pdf::Document self;
    self.add_object({5, 0}, ref(5));
    for (std::uint64_t limit : {std::uint64_t{256}, kNoLimit}) {
        for (std::uint32_t length : {1u, 2u, 9u, 100u}) {
            // With no effective limit only the visited set can end the walk,
            // so the rings of 9 and 100 also prove that ids past the inline
            // slots are remembered.
            pdf::Document ring = reference_ring(length);
            auto resolved = resolve(ring, ref(1), limit);
            ASSERT_FALSE(resolved) << length;
            EXPECT_EQ(resolved.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            EXPECT_EQ(resolved.error().first(), limit);
        }
        auto resolved = resolve_optional(self, ref(5), limit);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().first(), limit);
    }
    // The message quotes the configured limit.
    EXPECT_EQ(error_text(resolve(self, ref(5), 256).error()), "reference chain exceeds the configured depth of 256");
}

// The missing target is reported before the step is counted against the limit. So ref(99) under
// limit 0, and a chain under limit 1 whose second target is missing, both read as missing rather
// than too deep. resolve fails with UnexpectedType, and resolve_optional succeeds with nullptr.
TEST(ObjectResolutionResolve, MissingTargetIsUnexpectedTypeForResolveAndAbsentForOptional) {
    pdf::Document document;
    document.add_object({1, 0}, Object::integer(1));
    document.add_object({2, 0}, ref(99));
    struct Case {
        const char* what;
        Object start;
        std::uint64_t max_depth;
    };
    const Case cases[] = {
        {"absent number", ref(99), 256},
        {"present only with another generation", ref(1, 1), 256},
        {"missing even past the limit", ref(99), 0},
        {"second reference of a chain missing, limit 1", ref(2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto resolved = resolve(document, c.start, c.max_depth);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().kind(), PdfError::Kind::UnexpectedType);
        EXPECT_EQ(error_text(resolved.error()), "required object has an unexpected type: missing indirect object");
        auto optional = resolve_optional(document, c.start, c.max_depth);
        ASSERT_TRUE(optional);
        EXPECT_EQ(*optional, nullptr);
    }
}

// 100000 objects give a chain of 100000 references. A limit of 99999 fails by exactly one.
TEST(ObjectResolutionResolve, HundredThousandReferencesResolveWithoutALimit) {
    pdf::Document document = reference_chain(100000);
    auto resolved = resolve(document, ref(1), kNoLimit);
    ASSERT_TRUE(resolved);
    EXPECT_EQ((*resolved)->as_integer(), 7);
    auto limited = resolve(document, ref(1), 99999);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().first(), 99999u);
}

// One dictionary holding every kind of entry the readers distinguish.
class ObjectResolutionEntries : public testing::Test {
protected:
    // The fixture stores object 5 as null, 7 as an integer, 8 as a name and 9 as a boolean, and
    // makes 10 refer to itself. The entries reach each of these either directly or by reference.
    void SetUp() override {
        document.add_object({5, 0}, Object::null());
        document.add_object({7, 0}, Object::integer(42));
        document.add_object({8, 0}, Object::name("Indirect"));
        document.add_object({9, 0}, Object::boolean(false));
        document.add_object({10, 0}, ref(10));
        entries = dict({
            {"Null", Object::null()},
            {"RefToNull", ref(5)},
            {"RefToMissing", ref(6)},
            {"Bool", Object::boolean(true)},
            {"Int", Object::integer(-3)},
            {"Real", Object::real(3.0f)},
            {"String", Object::string("Name")},
            {"Name", Object::name("Name")},
            {"RefInt", ref(7)},
            {"RefName", ref(8)},
            {"RefBool", ref(9)},
            {"Cycle", ref(10)},
        });
    }

    pdf::Document document;
    pdf::Dictionary entries;
};

// contains_key judges the raw value without resolving it. A reference counts as present even when
// its target is null or missing, and only a direct null is treated like an absent key.
TEST_F(ObjectResolutionEntries, ContainsKeyCountsUnresolvedNonNullValues) {
    EXPECT_FALSE(contains_key(entries, "Null"));
    EXPECT_FALSE(contains_key(entries, "Absent"));
    EXPECT_TRUE(contains_key(entries, "RefToNull"));
    EXPECT_TRUE(contains_key(entries, "RefToMissing"));
    EXPECT_TRUE(contains_key(entries, "Int"));
    EXPECT_FALSE(contains_key(entries, "int"));  // keys match as exact bytes
}

// Each reader resolves the entry and accepts only values of its own kind. A direct null, a
// reference to null, a reference to a missing object and an absent key all read as nullopt.
TEST_F(ObjectResolutionEntries, TypedReadersGiveOnlyValuesOfTheirKind) {
    auto boolean = [&](const char* key) { return *resolved_bool(document, entries, key, 256); };
    auto name = [&](const char* key) { return *resolved_name(document, entries, key, 256); };
    auto integer = [&](const char* key) { return *resolved_integer(document, entries, key, 256); };

    EXPECT_EQ(boolean("Bool"), true);
    EXPECT_EQ(boolean("RefBool"), false);
    EXPECT_EQ(integer("Int"), -3);
    EXPECT_EQ(integer("RefInt"), 42);
    EXPECT_EQ(name("Name"), "Name");
    EXPECT_EQ(name("RefName"), "Indirect");
    // The name read through a reference equals the name stored in object 8.
    EXPECT_EQ(*name("RefName"), *document.find({8, 0})->as_name());

    EXPECT_EQ(integer("Real"), std::nullopt);  // 3.0 is not an integer
    EXPECT_EQ(name("String"), std::nullopt);   // a string is not a name
    EXPECT_EQ(boolean("Int"), std::nullopt);
    for (const char* key : {"Null", "RefToNull", "RefToMissing", "Absent"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(boolean(key), std::nullopt);
        EXPECT_EQ(name(key), std::nullopt);
        EXPECT_EQ(integer(key), std::nullopt);
    }
}

// Object 10 refers to itself, so all three readers fail on it.
TEST_F(ObjectResolutionEntries, TypedReadersPassOnlyTheDepthErrorOn) {
    auto b = resolved_bool(document, entries, "Cycle", 256);
    auto n = resolved_name(document, entries, "Cycle", 256);
    auto i = resolved_integer(document, entries, "Cycle", 256);
    ASSERT_FALSE(b);
    ASSERT_FALSE(n);
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
    // With limit 0 the first reference already fails, but a missing target
    // still reads as absent.
    EXPECT_FALSE(resolved_integer(document, entries, "RefInt", 0));
    EXPECT_EQ(*resolved_integer(document, entries, "RefToMissing", 0), std::nullopt);
    EXPECT_EQ(*resolved_integer(document, entries, "Int", 0), -3);
}

// A document of dictionaries linked by /Parent: object i has `/Parent i+1 0 R`
// for i < n, and object n carries `top`.
pdf::Document parent_chain(std::uint32_t n, std::vector<pdf::Dictionary::Entry> top) {
    // Each object i below n gets /Parent i+1 0 R, and object n gets the top entries. For n=1 the
    // only object carries the top entries.
    std::vector<std::pair<PdfObjectId, Object>> objects;
    objects.reserve(n);
    for (std::uint32_t i = 1; i < n; ++i)
        objects.emplace_back(PdfObjectId{i, 0}, dict_object({{"Parent", ref(i + 1)}}));
    objects.emplace_back(PdfObjectId{n, 0}, dict_object(std::move(top)));
    pdf::Document document;
    document.set_objects(std::move(objects));
    return document;
}

// This returns the dictionary stored as the given object number with generation 0.
const pdf::Dictionary& dictionary_of(const pdf::Document& document, std::uint32_t number) {
    return *document.find({number, 0})->as_dictionary();
}

// Default limits are kept except for the reference depth.
SafetyLimits depth_limit(std::uint64_t depth) {
    SafetyLimits limits;
    limits.max_reference_depth = depth;
    return limits;
}

// The page (1) has /Parent 2 0 R, and object 2 has /Parent 3 0 R, where object 3 is a stream. The
// stream's dictionary is searched like any other. /MediaBox is found on object 2 as a reference to
// the array in object 4, and /Resources and /FT are found on the stream.
TEST(ObjectResolutionInherited, FindsTheNearestHolderThroughReferencesStreamsAndDirectParents) {
    pdf::Document document;
    document.add_object({1, 0}, dict_object({{"Type", Object::name("Page")}, {"Parent", ref(2)}}));
    document.add_object({2, 0}, dict_object({{"Parent", ref(3)}, {"MediaBox", ref(4)}}));
    pdf::Stream stream_parent;
    stream_parent.dictionary =
        dict({{"Resources", dict_object({{"Font", dict_object({})}})}, {"FT", Object::name("Tx")}});
    document.add_object({3, 0}, Object::stream(std::move(stream_parent)));
    document.add_object({4, 0}, Object::array({Object::integer(0), Object::integer(0)}));
    const pdf::Dictionary& page = dictionary_of(document, 1);
    SafetyLimits limits;

    auto resources = inherited_page_resources(document, page, limits);
    ASSERT_TRUE(resources);
    ASSERT_NE(*resources, nullptr);
    EXPECT_TRUE((*resources)->contains("Font"));

    auto box = inherited_page_boundary(document, page, limits, "MediaBox");
    ASSERT_TRUE(box);
    // The boundary is returned after resolution, whatever its kind; here it is an array.
    EXPECT_EQ(*box, document.find({4, 0}));  // resolved, of any kind

    auto field_type = inherited_field_type(document, page, limits);
    ASSERT_TRUE(field_type);
    EXPECT_EQ(*field_type, "Tx");

    // A /Parent written directly as a dictionary is climbed as well.
    pdf::Dictionary direct = dict({{"Parent", dict_object({{"Parent", ref(2)}})}});
    EXPECT_EQ(*inherited_page_boundary(document, direct, limits, "MediaBox"), document.find({4, 0}));

    // The generic walk with a reader of its own.
    auto array_size = [](const Object& value) -> std::optional<std::size_t> {
        if (const pdf::Array* items = value.as_array()) return items->size();
        return std::nullopt;
    };
    auto count = walk_inherited(document, page, limits, "MediaBox", array_size);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, std::optional<std::size_t>(2));
}

// The nearest dictionary that has the key decides. When its value is the wrong kind, is a stream,
// or resolves to null or a missing object, the result is nullptr, even though object 2 further up
// holds a valid /Resources. The string /FT of the first row likewise hides object 2's /Btn.
TEST(ObjectResolutionInherited, NearestHolderDecidesEvenWhenItsValueIsRefused) {
    pdf::Document document;
    document.add_object({2, 0}, dict_object({{"Resources", dict_object({})}, {"FT", Object::name("Btn")}}));
    document.add_object({3, 0}, Object::null());
    SafetyLimits limits;
    struct Case {
        const char* what;
        pdf::Dictionary start;
    };
    Case cases[] = {
        {"wrong kind on the start",
         dict({{"Resources", Object::integer(1)}, {"FT", Object::string("Tx")}, {"Parent", ref(2)}})},
        {"a stream is not a resources dictionary", dict({{"Resources", Object::stream({})}, {"Parent", ref(2)}})},
        {"value leads to a missing object", dict({{"Resources", ref(9)}, {"FT", ref(9)}, {"Parent", ref(2)}})},
        {"value leads to null", dict({{"Resources", ref(3)}, {"FT", ref(3)}, {"Parent", ref(2)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto resources = inherited_page_resources(document, c.start, limits);
        ASSERT_TRUE(resources);
        EXPECT_EQ(*resources, nullptr);
    }
    auto field_type = inherited_field_type(document, cases[0].start, limits);
    ASSERT_TRUE(field_type);
    EXPECT_EQ(*field_type, std::nullopt);
}

// A /Parent that is an array, null, missing, an integer or a name ends the walk with nullptr
// rather than an error. The dictionary inside the array in object 2 is never climbed.
TEST(ObjectResolutionInherited, UnusableParentsEndTheWalkWithAbsent) {
    pdf::Document document;
    document.add_object({2, 0}, Object::array({dict_object({{"Resources", dict_object({})}})}));
    document.add_object({3, 0}, Object::null());
    SafetyLimits limits;
    for (Object parent : {ref(2), ref(3), ref(9), Object::integer(1), Object::name("Parent")}) {
        pdf::Dictionary start = dict({{"Parent", parent}});
        auto found = find_inherited(document, start, limits, "Resources");
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, nullptr);
    }
}

// parent_chain(steps+1) puts /Rotate that many /Parent hops above the start. Zero steps finds it
// on the start even under limit 0, and 256 hops pass under limit 256 while 257 fail.
TEST(ObjectResolutionInherited, ParentStepsUpToTheLimitPassAndOneMoreFails) {
    auto top = []() -> std::vector<pdf::Dictionary::Entry> { return {{"Rotate", Object::integer(90)}}; };
    struct Case {
        std::uint32_t steps;
        std::uint64_t limit;
        bool found;
    };
    for (const Case& c : {Case{256, 256, true}, Case{257, 256, false}, Case{1, 0, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, limit " << c.limit);
        pdf::Document document = parent_chain(c.steps + 1, top());
        auto found = find_inherited(document, dictionary_of(document, 1), depth_limit(c.limit), "Rotate");
        if (c.found) {
            ASSERT_TRUE(found);
            ASSERT_NE(*found, nullptr);
            EXPECT_EQ((*found)->as_integer(), 90);
        } else {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            EXPECT_EQ(found.error().first(), c.limit);
        }
    }
    // With limit 0 a direct /Parent that is no dictionary is still absent,
    // since the kind of the parent is judged before the step is counted; a
    // direct dictionary is the step that fails.
    pdf::Document document;
    pdf::Dictionary not_a_parent = dict({{"Parent", Object::integer(1)}});
    auto absent = find_inherited(document, not_a_parent, depth_limit(0), "Rotate");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, nullptr);
    // With limit 0 a direct dictionary parent fails the walk, while limit 1 lets it through.
    pdf::Dictionary direct_parent = dict({{"Parent", dict_object({{"Rotate", Object::integer(0)}})}});
    EXPECT_FALSE(find_inherited(document, direct_parent, depth_limit(0), "Rotate"));
    EXPECT_TRUE(find_inherited(document, direct_parent, depth_limit(1), "Rotate"));
}

TEST(ObjectResolutionInherited, ParentCyclesFailWithTheConfiguredLimit) {
    pdf::Document document;
    // 1 -> 2 -> 3 -> 2: the walk meets reference 2 again.
    document.add_object({1, 0}, dict_object({{"Parent", ref(2)}}));
    document.add_object({2, 0}, dict_object({{"Parent", ref(3)}}));
    document.add_object({3, 0}, dict_object({{"Parent", ref(2)}}));
    // 4 -> 4: a dictionary that is its own parent; the start is not entered,
    // so the cycle shows when reference 4 is met the second time.
    document.add_object({4, 0}, dict_object({{"Parent", ref(4)}}));
    for (std::uint64_t limit : {std::uint64_t{256}, kNoLimit}) {
        for (std::uint32_t start : {1u, 4u}) {
            // Both cycles report the configured limit, even under kNoLimit.
            auto found = find_inherited(document, dictionary_of(document, start), depth_limit(limit), "Resources");
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            EXPECT_EQ(found.error().first(), limit);
        }
    }
    // A reference chain inside /Parent that is itself circular is the same error.
    pdf::Document ring = reference_ring(2);
    pdf::Dictionary start = dict({{"Parent", ref(1)}});
    EXPECT_FALSE(find_inherited(ring, start, depth_limit(256), "Resources"));
    // A long ring of parents without the key, under no effective limit.
    pdf::Document long_ring;
    // Fifty dictionaries form a parent ring with no key. Under no limit only the visited set can
    // stop the walk.
    for (std::uint32_t i = 1; i <= 50; ++i) long_ring.add_object({i, 0}, dict_object({{"Parent", ref(i % 50 + 1)}}));
    auto found = find_inherited(long_ring, dictionary_of(long_ring, 1), depth_limit(kNoLimit), "Resources");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

TEST(ObjectResolutionInherited, HundredThousandParentStepsWithoutALimit) {
    // 100001 objects give 100000 parent steps up to the dictionary that holds /Resources.
    pdf::Document document = parent_chain(100001, {{"Resources", dict_object({})}});
    auto resources = inherited_page_resources(document, dictionary_of(document, 1), depth_limit(kNoLimit));
    ASSERT_TRUE(resources);
    EXPECT_NE(*resources, nullptr);
}

}  // namespace
}  // namespace vornel::object_resolution
