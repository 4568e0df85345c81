// The role map: standard types, the maps read from /RoleMap, and the index of
// chain ends checked against a walk of the map for every question.
#include "structure/role_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::document_features {
namespace {

// Names are matched exactly. A change of case, a trailing space or an added digit makes a name
// non-standard, as do the empty name and names close to standard ones.
TEST(StandardStructureTypes, ExactlyTheFortyNineNamesCaseSensitive) {
    const std::vector<std::string_view> standard = {
        "Document", "Part",  "Art",     "Sect",  "Div",  "BlockQuote", "Caption",   "TOC",      "TOCI",  "Index",
        "NonStruct", "Private", "P",    "H",     "H1",   "H2",         "H3",        "H4",       "H5",    "H6",
        "L",        "LI",    "Lbl",     "LBody", "Table", "TR",        "TH",        "TD",       "THead", "TBody",
        "TFoot",    "Span",  "Quote",   "Note",  "Reference", "BibEntry", "Code",   "Link",     "Annot", "Ruby",
        "RB",       "RT",    "RP",      "Warichu", "WT", "WP",         "Figure",    "Formula",  "Form"};
    // Checks the list itself, so a missing or doubled entry shows up here rather than hiding
    // behind a loop that passes.
    EXPECT_EQ(standard.size(), 49u);
    for (std::string_view name : standard) EXPECT_TRUE(is_standard_structure_type(name)) << name;
    for (std::string_view name : {"", "p", "SPAN", "H7", "Artifact", "Aside", "Span ", "TOCI2", "Sub"})
        EXPECT_FALSE(is_standard_structure_type(name)) << name;
    // A two-byte view holding P followed by NUL. The check uses the view's whole length, not the
    // text up to the NUL.
    EXPECT_FALSE(is_standard_structure_type(std::string_view("P\0", 2)));
}

// The role map of a /StructTreeRoot built from its PDF text.
struct LoadedRoleMap {
    pdf::Document document;
    RoleMap map;
};

// Builds a tagged document whose structure tree root is object 2, with root_entries inside it, and
// reads its role map under the given limits. A failed read records a test failure and leaves an
// empty map.
LoadedRoleMap role_map_of(const std::string& root_entries, const std::map<std::uint32_t, std::string>& objects = {},
                          SafetyLimits limits = {}) {
    LoadedRoleMap result{test::tagged_document(root_entries, objects), {}};
    const pdf::Dictionary* root = result.document.find({2, 0})->as_dictionary();
    auto built = RoleMap::from_structure_tree_root(result.document, *root, limits);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().display());
    if (built) result.map = std::move(*built);
    return result;
}

TEST(RoleMap, MapsAndTheirJudgements) {
    // The bound is far above any chain in these cases, so only the shape of each map decides the
    // answers.
    constexpr std::uint64_t kDefault = 1000000;
    struct Case {
        const char* name;
        std::string root_entries;
        std::map<std::uint32_t, std::string> objects;
        // remaps_standard and cycle are the map's two flags. roles pairs a name with its expected
        // standard type, nullopt for none, and unmapped lists the names expected to report as
        // unmapped.
        bool remaps_standard;
        bool cycle;
        std::vector<std::pair<std::string, std::optional<std::string>>> roles;
        std::vector<std::string> unmapped;
    };
    // Mapping a standard type elsewhere sets remaps_standard_type, yet that type keeps its own
    // role, while /P /P is only a circle. A value that is no name drops its entry, so its key
    // stays unmapped. Resolution stops at the first standard type, so A and B both give P even
    // though P, B, P is a circle. A /RoleMap that is no dictionary, is missing or is a circular
    // reference yields an empty map; a circular value skips only its own entry.
    const std::vector<Case> cases = {
        {"no role map", "", {}, false, false, {{"P", "P"}, {"Custom", std::nullopt}}, {"Custom"}},
        {"custom to standard", "/RoleMap << /Custom /Span >>", {}, false, false, {{"Custom", "Span"}}, {}},
        {"custom to custom", "/RoleMap << /Custom /Other >>", {}, false, false, {{"Custom", std::nullopt}},
         {"Custom", "Other"}},
        {"standard remapped keeps its own role", "/RoleMap << /P /Span >>", {}, true, false, {{"P", "P"}}, {}},
        {"standard to itself is a circle, not a remap", "/RoleMap << /P /P >>", {}, false, true, {{"P", "P"}}, {}},
        {"two-name circle", "/RoleMap << /A /B /B /A >>", {}, false, true,
         {{"A", std::nullopt}, {"B", std::nullopt}}, {}},
        {"a value that is no name is ignored", "/RoleMap << /X 5 /Y (Span) >>", {}, false, false,
         {{"X", std::nullopt}}, {"X", "Y"}},
        {"a chain through a standard type stops there", "/RoleMap << /A /P /P /B /B /P >>", {}, true, true,
         {{"A", "P"}, {"B", "P"}}, {}},
        {"role map and values through references", "/RoleMap 3 0 R", {{3, "<< /Custom 4 0 R >>"}, {4, "/Figure"}},
         false, false, {{"Custom", "Figure"}}, {}},
        {"role map in a stream", "/RoleMap 3 0 R", {{3, "<< /Custom /Note /Length 0 >>\nstream\n\nendstream"}},
         false, false, {{"Custom", "Note"}}, {}},
        {"role map that is no dictionary", "/RoleMap [/A /P]", {}, false, false, {{"A", std::nullopt}}, {"A"}},
        {"role map referring to a missing object", "/RoleMap 9 0 R", {}, false, false, {{"A", std::nullopt}}, {"A"}},
        {"circular reference to the role map is swallowed", "/RoleMap 3 0 R", {{3, "3 0 R"}}, false, false,
         {{"A", std::nullopt}}, {"A"}},
        {"circular reference to a value skips the entry", "/RoleMap << /A 3 0 R /B /P >>", {{3, "3 0 R"}}, false,
         false, {{"A", std::nullopt}, {"B", "P"}}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedRoleMap loaded = role_map_of(c.root_entries, c.objects);
        EXPECT_EQ(loaded.map.remaps_standard_type(), c.remaps_standard);
        // The cycle flag is asked with the same bound as resolution.
        EXPECT_EQ(loaded.map.has_cycle(kDefault), c.cycle);
        for (const auto& [name, role] : c.roles) {
            const auto resolved = resolved_standard_type(name, loaded.map, kDefault);
            EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt, role) << name;
        }
        for (const std::string& name : c.unmapped) EXPECT_TRUE(loaded.map.is_unmapped_type(name, kDefault)) << name;
    }
}

TEST(RoleMap, AMapOfMoreEntriesThanMaxObjectCountIsNotReadInPart) {
    SafetyLimits limits;
    // Two entries under a limit of 2 are read whole.
    limits.max_object_count = 2;
    const LoadedRoleMap loaded = role_map_of("/RoleMap << /Z /P /A /Span >>", {}, limits);
    EXPECT_EQ(loaded.map.size(), 2u);
    // With bound 2, the single lookup from A to Span is within reach.
    EXPECT_EQ(resolved_standard_type("A", loaded.map, 2), std::optional<std::string_view>("Span"));
    // An entry whose value is no name counts all the same.
    for (const char* entries : {"/RoleMap << /Z /P /A /Span /B /Div >>", "/RoleMap << /Z 1 /A /Span /B /Div >>"}) {
        const pdf::Document document = test::tagged_document(entries, {});
        auto built = RoleMap::from_structure_tree_root(document, *document.find({2, 0})->as_dictionary(), limits);
        ASSERT_FALSE(built.has_value()) << entries;
        EXPECT_EQ(built.error().display(), "PDF contains 3 objects, exceeding the 2-object limit") << entries;
    }
}

TEST(RoleMap, ChainsWithinTheBoundAreFollowedWhole) {
    // A -> B -> C -> P: three mappings, followed with a bound of three.
    const RoleMap map({{"A", "B"}, {"B", "C"}, {"C", "P"}});
    EXPECT_EQ(map.resolved_standard_type("A", 3), std::optional<std::string_view>("P"));
    EXPECT_EQ(map.resolved_standard_type("A", 2), std::nullopt);
    EXPECT_EQ(map.resolved_standard_type("C", 1), std::optional<std::string_view>("P"));
    // A standard type resolves to itself with no lookup, yet bound 0 answers nullopt even for it.
    EXPECT_EQ(map.resolved_standard_type("P", 1), std::optional<std::string_view>("P"));
    EXPECT_EQ(map.resolved_standard_type("P", 0), std::nullopt);

    // A -> B -> X, X no key: unmapped when X is reached within the bound.
    const RoleMap open({{"A", "B"}, {"B", "X"}});
    EXPECT_TRUE(open.is_unmapped_type("A", 2));
    EXPECT_FALSE(open.is_unmapped_type("A", 1));
    EXPECT_TRUE(open.is_unmapped_type("X", 1));
    EXPECT_FALSE(open.is_unmapped_type("X", 0));

    // A circle of three is found with a bound of its length.
    const RoleMap ring({{"A", "B"}, {"B", "C"}, {"C", "A"}, {"D", "A"}});
    EXPECT_FALSE(ring.has_cycle(2));
    EXPECT_TRUE(ring.has_cycle(3));
}

// ---------------------------------------------------------------------------
// The index against a walk of the map for every question.

using LiteralMap = std::map<std::string, std::string>;

// Walks from each key and marks a cycle when a name is met a second time. A walk ends at a name
// that is no key or once the lookups exceed max. Standard types do not stop it, so /P /P counts.
// Trace for A, B, C, A with max 3: lookups 1, 2 and 3 reach B, C and A, and A has already been
// seen. With max 2, the third lookup exceeds the bound first.
bool literal_has_cycle(const LiteralMap& map, std::uint64_t max) {
    if (max == 0) return false;
    bool cycle = false;
    for (const auto& entry : map) {
        std::set<std::string> seen;
        std::string current = entry.first;
        std::uint64_t lookups = 0;
        for (;;) {
            if (!seen.insert(current).second) cycle = true;
            auto it = map.find(current);
            if (it == map.end()) break;
            ++lookups;
            if (lookups > max) break;
            current = it->second;
        }
    }
    return cycle;
}

// The standard check comes before each lookup, and the bound is tested after the step, so a name
// reached by exactly max lookups is still checked. A, B, C, P therefore resolves with max 3 but
// not with max 2. Max 0 answers nullopt even for a standard name.
std::optional<std::string> literal_resolution(const LiteralMap& map, const std::string& name, std::uint64_t max) {
    if (max == 0) return std::nullopt;
    std::string current = name;
    std::uint64_t steps = 0;
    for (;;) {
        if (is_standard_structure_type(current)) return current;
        auto it = map.find(current);
        if (it == map.end()) return std::nullopt;
        ++steps;
        current = it->second;
        if (steps > max) return std::nullopt;
    }
}

// Answers false for bound 0 and for standard names. A name that is no key is unmapped, and a walk
// that goes past max lookups answers false. With A, B, X, max 2 finds A unmapped after two
// lookups, while max 1 stops at B.
bool literal_unmapped(const LiteralMap& map, const std::string& name, std::uint64_t max) {
    if (max == 0) return false;
    if (is_standard_structure_type(name)) return false;
    if (map.empty()) return true;
    std::string current = name;
    std::uint64_t steps = 0;
    for (;;) {
        if (is_standard_structure_type(current)) return false;
        auto it = map.find(current);
        if (it == map.end()) return true;
        ++steps;
        if (steps > max) return false;
        current = it->second;
    }
}

TEST(RoleMap, IndexAgreesWithWalkingTheMapOnRandomSmallMaps) {
    const std::vector<std::string> pool = {"P", "Span", "H", "Div", "A", "B", "C", "D", "E"};
    // The fixed seed makes every round reproducible.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        LiteralMap literal;
        // Zero to six draws. A repeated key overwrites the earlier one, so a map may hold fewer
        // entries than draws, and standard names may be keys too.
        const int entries = static_cast<int>(random() % 7);
        for (int i = 0; i < entries; ++i) {
            literal[pool[random() % pool.size()]] = pool[random() % pool.size()];
        }
        // The pairs are views of the strings held in literal, which lives for the whole round.
        std::vector<std::pair<std::string_view, std::string_view>> pairs(literal.begin(), literal.end());
        // Entries in some other order than by key: the map sorts them itself.
        std::shuffle(pairs.begin(), pairs.end(), random);
        const RoleMap map(std::move(pairs));
        // Bounds 0 to 6 reach the largest map's entry count, so chains are both cut short and
        // followed whole.
        for (std::uint64_t max = 0; max <= 6; ++max) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", bound " << max);
            ASSERT_EQ(map.has_cycle(max), literal_has_cycle(literal, max));
            for (const std::string& name : pool) {
                const auto resolved = map.resolved_standard_type(name, max);
                ASSERT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt,
                          literal_resolution(literal, name, max))
                    << name;
                ASSERT_EQ(map.is_unmapped_type(name, max), literal_unmapped(literal, name, max)) << name;
            }
        }
    }
}

TEST(RoleMap, MillionEntryChainIsIndexedOnce) {
    constexpr std::uint32_t kLength = 1000000;
    std::vector<std::string> names;
    names.reserve(kLength + 1);
    for (std::uint32_t i = 0; i <= kLength; ++i) names.push_back("T" + std::to_string(i));
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(kLength);
    // Maps T_i to T_(i+1) for i up to kLength minus 2; the next line maps T999999 to P, giving
    // exactly kLength keys.
    for (std::uint32_t i = 0; i + 1 < kLength; ++i) pairs.emplace_back(names[i], names[i + 1]);
    pairs.emplace_back(names[kLength - 1], "P");
    const RoleMap map(std::move(pairs));
    // Every key lies on one chain that ends at P, so there is no circle, even with a bound past
    // the chain's length.
    EXPECT_FALSE(map.has_cycle(kLength + 1));
    EXPECT_EQ(map.resolved_standard_type("T0", kLength + 1), std::optional<std::string_view>("P"));
    // A chain of exactly the bound, the most a map of that many keys holds,
    // is followed whole.
    EXPECT_EQ(map.resolved_standard_type("T0", kLength), std::optional<std::string_view>("P"));
    // T0 needs 1000000 lookups, one more than kLength minus 1, while T1 needs 999999 and fits.
    EXPECT_EQ(map.resolved_standard_type("T0", kLength - 1), std::nullopt);
    EXPECT_EQ(map.resolved_standard_type("T1", kLength - 1), std::optional<std::string_view>("P"));
}

}  // namespace
}  // namespace vornel::document_features
