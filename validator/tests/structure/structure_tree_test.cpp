// The structure tree walk: its bounds (depth, visits, the path of elements),
// the marked content recorded under a language, the language tags of every
// dictionary met, the structure types judged against the role map, and the
// walk of a very deep tree on the explicit stack.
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

using pdf::Object;

using test::tagged_document;

Expected<DocumentFeatureSummary, PdfError> features_of(const pdf::Document& document, const SafetyLimits& limits = {}) {
    return inspect(document, {}, limits);
}

std::string error_of(const Expected<DocumentFeatureSummary, PdfError>& result) {
    return result ? "no error" : result.error().display();
}

MarkedContentRefSet pairs(std::vector<std::pair<PdfObjectId, std::int64_t>> list) {
    return MarkedContentRefSet(list.begin(), list.end());
}

TEST(StructureTreeWalk, MarkedContentCoveredByALanguage) {
    struct Case {
        const char* name;
        std::string kids;
        std::map<std::uint32_t, std::string> objects;
        MarkedContentRefSet expected;
    };
    const std::vector<Case> cases = {
        {"MCR below an element with /Lang", "/K << /S /P /Lang (en) /K << /Type /MCR /Pg 5 0 R /MCID 3 >> >>", {},
         pairs({{{5, 0}, 3}})},
        {"MCR below elements without /Lang", "/K << /S /P /K << /Type /MCR /Pg 5 0 R /MCID 3 >> >>", {}, {}},
        {"integers with the element's /Pg; an MCR without its own /Pg adds nothing",
         "/K << /S /P /Lang (en) /Pg 7 0 R /K [0 1 << /Type /MCR /MCID 2 >>] >>", {},
         pairs({{{7, 0}, 0}, {{7, 0}, 1}})},
        {"a single integer /K", "/K << /S /P /Lang (en) /Pg 7 0 R /K 4 >>", {}, pairs({{{7, 0}, 4}})},
        {"a /K array through a reference; integers by reference are not followed",
         "/K << /S /P /Lang (en) /Pg 7 0 R /K 3 0 R >>", {{3, "[1 4 0 R]"}, {4, "9"}}, pairs({{{7, 0}, 1}})},
        {"/Lang null gives no language", "/K << /S /P /Lang null /Pg 7 0 R /K 0 >>", {}, {}},
        {"/Lang 5 gives a language", "/K << /S /P /Lang 5 /Pg 7 0 R /K 0 >>", {}, pairs({{{7, 0}, 0}})},
        {"the language of an ancestor", "/K << /S /Div /Lang (de) /K [<< /S /P /Pg 7 0 R /K 2 >>] >>", {},
         pairs({{{7, 0}, 2}})},
        {"an MCR's own /Lang does not count for itself",
         "/K << /S /P /K << /Type /MCR /Lang (en) /Pg 5 0 R /MCID 3 >> >>", {}, {}},
        {"MCR fields through references add nothing", "/K << /S /P /Lang (en) /K [3 0 R] >>",
         {{3, "<< /Type /MCR /Pg 5 0 R /MCID 4 0 R >>"}, {4, "3"}}, {}},
        {"MCR written indirectly", "/K << /S /P /Lang (en) /K [3 0 R] >>",
         {{3, "<< /Type /MCR /Pg 5 0 R /MCID 6 >>"}}, pairs({{{5, 0}, 6}})},
        {"an element without a name /S is not walked", "/K << /S (P) /Lang (en) /Pg 7 0 R /K 0 >>", {}, {}},
        {"the element's integers need its own /Pg as a reference",
         "/K << /S /P /Lang (en) /Pg << /Type /Page >> /K 0 >>", {}, {}},
        {"a /Lang on the root gives no language", "/Lang (en) /K << /S /P /Pg 7 0 R /K 0 >>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Document document = tagged_document(c.kids, c.objects);
        auto result = features_of(document);
        ASSERT_TRUE(result.has_value()) << error_of(result);
        EXPECT_EQ(result->structure_lang_mcids, c.expected);
    }
}

TEST(StructureTreeWalk, LanguageTagsOfEveryDictionaryMet) {
    // An MCR with a tag whose second subtag is nine letters: one finding under
    // each grammar, naming the MCR, and nothing else.
    const pdf::Document document = tagged_document(
        "/K << /S /P /P 2 0 R /K [3 0 R] >>", {{3, "<< /Type /MCR /Pg 5 0 R /MCID 0 /Lang (en-abcdefghi) >>"}});
    auto result = features_of(document);
    ASSERT_TRUE(result.has_value()) << error_of(result);
    const std::vector<RuleFailure> expected = {
        RuleFailure{"structure element /Lang is not an RFC 1766 language identifier", PdfObjectId{3, 0}}};
    EXPECT_EQ(result->lang_pdfa1_failures, expected);
    EXPECT_EQ(result->lang_pdfa2_failures, expected);
    EXPECT_EQ(result->lang_pdfua1_failures, expected);
    EXPECT_FALSE(result->role_map_has_unmapped_type);

    // Digits after the first subtag pass only the later grammars; a direct
    // element names no object; the empty tag fails only PDF/UA-1.
    const pdf::Document mixed = tagged_document("/K [<< /S /P /Lang (en-1) >> << /S /P /Lang () >>]", {});
    auto tags = features_of(mixed);
    ASSERT_TRUE(tags.has_value());
    const RuleFailure direct{"structure element /Lang is not an RFC 1766 language identifier", std::nullopt};
    EXPECT_EQ(tags->lang_pdfa1_failures, std::vector<RuleFailure>{direct});
    EXPECT_TRUE(tags->lang_pdfa2_failures.empty());
    EXPECT_EQ(tags->lang_pdfua1_failures, std::vector<RuleFailure>{direct});
}

// What a walk derives from values its elements share, and how often.
struct SharedWalk {
    StructureTreeSummary summary;
    std::uint64_t tags = 0;        // language tags judged
    std::uint64_t type_names = 0;  // long /S names checked
    std::uint64_t roles = 0;       // long /S names resolved through the role map
    std::uint64_t note_ids = 0;    // long Note /ID strings numbered
};

SharedWalk walk_shared(const pdf::Document& document) {
    const SafetyLimits limits;
    const pdf::Dictionary& root = *document.find({2, 0})->as_dictionary();
    const RoleMap role_map = RoleMap::from_structure_tree_root(document, root, limits).value();
    SharedWalk out;
    WalkState walk{out.summary, 0, {}, {}, {}, {}};
    auto walked =
        inspect_structure_kids(document, *root.find("K"), limits, walk, 0, false, WalkContext{&role_map, {}});
    EXPECT_TRUE(walked.has_value()) << (walked ? "" : walked.error().display());
    out.tags = walk.languages.derivations();
    out.type_names = walk.type_names.derivations();
    out.roles = role_map.resolutions();
    out.note_ids = out.summary.note_id_numbers.derivations();
    return out;
}

// Elements that share a long value (a tag, a Note /ID, the element itself
// with its /S name, reached through many /K entries) derive its facts once,
// and each reach still makes its own findings under its own object.
TEST(StructureTreeWalk, ValuesSharedByElementsAreDerivedOnce) {
    constexpr std::uint32_t kElements = 40;
    const std::string long_tag = "aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa";
    const std::string long_name = "Custom" + std::string(80, 'x') + "#FF";  // not UTF-8
    std::string elements;      // 10 0 R ... 49 0 R
    std::string one_element;   // 10 0 R, 40 times
    for (std::uint32_t i = 0; i < kElements; ++i) {
        elements += std::to_string(10 + i) + " 0 R ";
        one_element += "10 0 R ";
    }
    auto each = [&](const std::string& body) {
        test::ObjectTexts objects;
        for (std::uint32_t i = 0; i < kElements; ++i) objects[10 + i] = body;
        return objects;
    };
    auto ids = [&](std::uint32_t first, std::uint32_t step) {
        std::vector<RuleFailure> out;
        for (std::uint32_t i = 0; i < kElements; ++i) out.push_back(RuleFailure{"", PdfObjectId{first + i * step, 0}});
        return out;
    };
    struct Case {
        const char* name;
        std::string root_entries;
        test::ObjectTexts objects;
        std::uint64_t tags, type_names, roles, note_ids;
        const std::vector<RuleFailure> StructureFindings::*list;  // the list of the findings, or null
        std::string message;
        std::vector<RuleFailure> expected;  // objects only; each with `message`
    };
    test::ObjectTexts shared_tag = each("<< /S /P /Lang 5 0 R >>");
    shared_tag[5] = "(" + long_tag + ")";
    test::ObjectTexts shared_invalid_tag = each("<< /S /P /Lang 5 0 R >>");
    shared_invalid_tag[5] = "(" + long_tag + "-123456789)";
    test::ObjectTexts shared_note_id = each("<< /S /Note /ID 5 0 R >>");
    shared_note_id[5] = "(" + std::string(100, 'n') + ")";
    // The first Note is listed when the second shares its ID.
    const std::vector<RuleFailure> notes = ids(10, 1);
    const std::string tag_message = "structure element /Lang is not an RFC 1766 language identifier";
    const std::vector<Case> cases = {
        {"elements over one long valid tag", "/K [" + elements + "]", shared_tag, 1, 0, 0, 0, nullptr, "", {}},
        {"elements over one long invalid tag", "/K [" + elements + "]", shared_invalid_tag, 1, 0, 0, 0,
         &StructureFindings::lang_pdfua1_failures, tag_message, ids(10, 1)},
        {"one element with a long invalid direct tag, listed 40 times", "/K [" + one_element + "]",
         {{10, "<< /S /P /Lang (" + long_tag + "-123456789) >>"}}, 1, 0, 0, 0,
         &StructureFindings::lang_pdfa1_failures, tag_message, ids(10, 0)},
        {"elements of short tags keep nothing", "/K [" + elements + "]", each("<< /S /P /Lang (en-x_) >>"), 0, 0, 0,
         0, &StructureFindings::lang_pdfa2_failures, tag_message, ids(10, 1)},
        {"Notes over one long /ID", "/K [" + elements + "]", shared_note_id, 0, 0, 0, 1,
         &StructureFindings::note_id_unique_failures, "a Note structure element has an ID shared with another Note",
         notes},
        {"one element of a long mapped type, listed 40 times in a Div",
         "/RoleMap << /" + long_name + " /Figure >> /K 9 0 R",
         {{9, "<< /S /Div /K [" + one_element + "] >>"}, {10, "<< /S /" + long_name + " >>"}}, 0, 1, 1, 0,
         &StructureFindings::figure_alt_text_failures,
         "a Figure structure element has neither a non-empty /Alt nor an /ActualText string", ids(10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedWalk walked = walk_shared(tagged_document(c.root_entries, c.objects));
        EXPECT_EQ(walked.tags, c.tags);
        EXPECT_EQ(walked.type_names, c.type_names);
        EXPECT_EQ(walked.roles, c.roles);
        EXPECT_EQ(walked.note_ids, c.note_ids);
        if (c.list == nullptr) continue;
        std::vector<RuleFailure> expected = c.expected;
        for (RuleFailure& failure : expected) failure.message = c.message;
        EXPECT_EQ(walked.summary.*c.list, expected);
    }
    // The long type name is listed once among the types met, and judged not
    // UTF-8 at each of its 40 reaches.
    const SharedWalk typed = walk_shared(tagged_document(
        "/RoleMap << /" + long_name + " /P >> /K [" + one_element + "]", {{10, "<< /S /" + long_name + " >>"}}));
    EXPECT_EQ(typed.summary.structure_types.size(), 1u);
    EXPECT_EQ(typed.summary.structure_type_utf8_failures.size(), kElements);
    EXPECT_EQ(typed.type_names, 1u);
}

// One element listed many times makes its findings at every reach; what
// they hold is counted (each message and 64 bytes), and past the bound the
// walk ends with the work-budget error.
TEST(StructureTreeWalk, FindingsOfElementsReachedManyTimesAreBounded) {
    std::string listed;
    for (int i = 0; i < 100; ++i) listed += "3 0 R ";
    const pdf::Document document =
        tagged_document("/K [" + listed + "]", {{3, "<< /S /Figure /P 2 0 R /Lang (en-x_) >>"}});
    // Each reach: three language findings and one Figure finding.
    const std::string tag = "structure element /Lang is not an RFC 1766 language identifier";
    const std::string figure = "a Figure structure element has neither a non-empty /Alt nor an /ActualText string";
    const std::uint64_t per_reach = 3 * (tag.size() + 64) + figure.size() + 64;
    struct Case {
        std::uint64_t limit;
        bool fails;
    };
    for (const Case& c : {Case{100 * per_reach, false}, Case{100 * per_reach - 1, true}, Case{per_reach, true}}) {
        SCOPED_TRACE(c.limit);
        const SafetyLimits limits;
        const pdf::Dictionary& root = *document.find({2, 0})->as_dictionary();
        const RoleMap role_map;
        StructureTreeSummary summary;
        summary.finding_bytes = FindingBytes(c.limit);
        WalkState walk{summary, 0, {}, {}, {}, {}};
        auto walked =
            inspect_structure_kids(document, *root.find("K"), limits, walk, 0, false, WalkContext{&role_map, {}});
        if (c.fails) {
            ASSERT_FALSE(walked.has_value());
            EXPECT_EQ(walked.error(),
                      PdfError::work_budget_exceeded("the text of the structure findings", c.limit, "bytes"));
        } else {
            ASSERT_TRUE(walked.has_value());
            EXPECT_EQ(summary.figure_alt_text_failures.size(), 100u);
        }
    }
}

TEST(StructureTreeWalk, StructureTypesAgainstTheRoleMap) {
    struct Case {
        const char* name;
        std::string root_entries;
        bool unmapped;
        bool cycle;
        bool remaps;
    };
    const std::vector<Case> cases = {
        {"empty /K", "/K []", false, false, false},
        {"no /K, only the role-map flags", "/RoleMap << /P /Span /A /A >>", false, true, true},
        {"custom type without a role map", "/K << /S /Aside >>", true, false, false},
        {"custom type mapped to a standard type", "/RoleMap << /Custom /Span >> /K << /S /Custom >>", false, false,
         false},
        {"custom type mapped to another custom type", "/RoleMap << /Custom /Other >> /K << /S /Custom >>", true,
         false, false},
        {"custom types in a circle", "/RoleMap << /A /B /B /A >> /K << /S /A >>", false, true, false},
        {"a name only in the role map does not count", "/RoleMap << /Lonely /Other >> /K << /S /P >>", false,
         false, false},
        {"the subtree of an element without /S is not inspected", "/K << /K << /S /Aside >> >>", false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = features_of(tagged_document(c.root_entries, {}));
        ASSERT_TRUE(result.has_value()) << error_of(result);
        EXPECT_EQ(result->role_map_has_unmapped_type, c.unmapped);
        EXPECT_EQ(result->role_map_has_cycle, c.cycle);
        EXPECT_EQ(result->role_map_remaps_standard_type, c.remaps);
        EXPECT_TRUE(result->has_struct_tree_root);
        EXPECT_TRUE(result->struct_tree_root_flag_b);
    }
}

TEST(StructureTreeWalk, ElementsInsideTheirOwnSubtreeEndTheLoad) {
    const std::string depth_error = "reference chain exceeds the configured depth of 256";
    // 3 -> 4 -> 3 through /K references.
    EXPECT_EQ(error_of(features_of(tagged_document(
                  "/K 3 0 R", {{3, "<< /S /Div /K [4 0 R] >>"}, {4, "<< /S /Div /K 3 0 R >>"}}))),
              depth_error);
    // The root reached again.
    EXPECT_EQ(error_of(features_of(tagged_document("/K 3 0 R", {{3, "<< /S /Div /K 2 0 R >>"}}))), depth_error);

    // One element under two parents is inspected twice: its bad /Lang is
    // reported once per visit.
    auto shared = features_of(tagged_document(
        "/K [3 0 R 4 0 R]",
        {{3, "<< /S /Div /K 5 0 R >>"}, {4, "<< /S /Div /K [5 0 R] >>"}, {5, "<< /S /P /Lang (1) >>"}}));
    ASSERT_TRUE(shared.has_value()) << error_of(shared);
    EXPECT_EQ(shared->lang_pdfa1_failures.size(), 2u);
    // Siblings referring to the same element twice in one /K are no cycle.
    auto siblings =
        features_of(tagged_document("/K [3 0 R 3 0 R]", {{3, "<< /S /P /K << /S /Span >> >>"}}));
    EXPECT_TRUE(siblings.has_value()) << error_of(siblings);
}

TEST(StructureTreeWalk, VisitsAreCountedAgainstMaxObjectCount) {
    // Root /K array, two elements, and the integer below the second: four
    // visits.
    const pdf::Document document = tagged_document("/K [<< /S /P >> << /S /P /K 0 >>]", {});
    SafetyLimits limits;
    limits.max_object_count = 4;
    EXPECT_TRUE(features_of(document, limits).has_value());
    limits.max_object_count = 3;
    EXPECT_EQ(error_of(features_of(document, limits)), "PDF contains 4 objects, exceeding the 3-object limit");
}

// A chain of `length` structure elements, each the single direct /K of the
// one before, the first the /K of the root. Built in memory, since the
// parser's own nesting ceiling is lower than such chains.
pdf::Document direct_chain(std::size_t length) {
    Object element = Object::dictionary(pdf::Dictionary({{"S", Object::name("Span")}}));
    for (std::size_t i = 1; i < length; ++i) {
        element = Object::dictionary(pdf::Dictionary({{"S", Object::name("Div")}, {"K", std::move(element)}}));
    }
    pdf::Document document;
    document.add_object({1, 0}, Object::dictionary(pdf::Dictionary(
                                    {{"Type", Object::name("Catalog")}, {"StructTreeRoot", Object::reference({2, 0})}})));
    document.add_object({2, 0}, Object::dictionary(pdf::Dictionary(
                                    {{"Type", Object::name("StructTreeRoot")}, {"K", std::move(element)}})));
    pdf::Dictionary trailer;
    trailer.set("Root", Object::reference({1, 0}));
    document.set_trailer(std::move(trailer));
    return document;
}

TEST(StructureTreeWalk, DirectChainOf257PassesAnd258ExceedsTheDefaultDepth) {
    EXPECT_TRUE(features_of(direct_chain(257)).has_value());
    EXPECT_EQ(error_of(features_of(direct_chain(258))), "reference chain exceeds the configured depth of 256");
}

TEST(StructureTreeWalk, TreeOfAHundredThousandLevelsUnderRaisedLimits) {
    // Objects 3 .. 3+n-1, each an element whose /K is an array holding the
    // next one; the last carries a language and marked content.
    constexpr std::uint32_t kLevels = 100000;
    pdf::Document document = direct_chain(1);
    document.add_object({2, 0}, Object::dictionary(pdf::Dictionary(
                                    {{"Type", Object::name("StructTreeRoot")}, {"K", Object::reference({3, 0})}})));
    std::vector<std::pair<PdfObjectId, Object>> objects(document.objects().begin(), document.objects().end());
    for (std::uint32_t i = 0; i < kLevels; ++i) {
        const std::uint32_t number = 3 + i;
        pdf::Dictionary element({{"S", Object::name("Div")}, {"P", Object::reference({number - 1, 0})}});
        if (i + 1 < kLevels) {
            element.set("K", Object::array({Object::reference({number + 1, 0})}));
        } else {
            element.set("Lang", Object::string("en"));
            element.set("Pg", Object::reference({9, 0}));
            element.set("K", Object::integer(7));
        }
        objects.emplace_back(PdfObjectId{number, 0}, Object::dictionary(std::move(element)));
    }
    document.set_objects(std::move(objects));

    SafetyLimits limits;
    EXPECT_EQ(error_of(features_of(document, limits)), "reference chain exceeds the configured depth of 256");
    limits.max_reference_depth = 2 * kLevels;
    auto result = features_of(document, limits);
    ASSERT_TRUE(result.has_value()) << error_of(result);
    EXPECT_EQ(result->structure_lang_mcids, pairs({{{9, 0}, 7}}));
}

TEST(CollectObjectReferences, ReferencesAtAnyNestingWithoutFollowingThem) {
    std::vector<Object> elements = {Object::reference({4, 0}), Object::integer(1),
                                    Object::array({Object::reference({2, 1}), Object::array({Object::reference({9, 0})})}),
                                    Object::reference({4, 0}), Object::dictionary(pdf::Dictionary(
                                                                   {{"OCGs", Object::reference({5, 0})}}))};
    std::set<PdfObjectId> ids;
    collect_object_references(elements, ids);
    EXPECT_EQ(ids, (std::set<PdfObjectId>{{2, 1}, {4, 0}, {9, 0}}));

    // Arrays nested a hundred thousand deep.
    Object nested = Object::array({Object::reference({77, 0})});
    for (int i = 0; i < 100000; ++i) {
        std::vector<Object> outer;
        outer.push_back(std::move(nested));  // moved, not copied
        nested = Object::array(std::move(outer));
    }
    std::vector<Object> deep;
    deep.push_back(std::move(nested));
    std::set<PdfObjectId> deep_ids;
    collect_object_references(deep, deep_ids);
    EXPECT_EQ(deep_ids, (std::set<PdfObjectId>{{77, 0}}));
}

}  // namespace
}  // namespace vornel::document_features
