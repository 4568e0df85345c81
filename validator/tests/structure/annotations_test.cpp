// The annotation inspector: each check on single annotations, the language of
// /Contents through the ParentTree, and the ParentTree index against the
// lookup it stands for.
#include "structure/annotations.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::annotations {
namespace {

// Objects by number; a body "stream" (or "stream {entries}") is a stream.
using test::objects_document;

// Every finding as "{list}: {message}" in list order, then the error's text.
std::vector<std::string> findings(const pdf::Document& document, const std::vector<PageEntry>& pages,
                                  bool catalog_has_lang, const SafetyLimits& limits = {}) {
    // Call inspect once; when it fails, its error text becomes the only element, so a test can
    // expect findings or an error with the same vector equality.
    auto result = inspect(document, pages, catalog_has_lang, limits);
    if (!result) return {result.error().display()};
    std::vector<std::string> out;
    // Append each failure as "{list}: {message}"; a failure whose object is empty gets " (direct)"
    // added, so expected strings built by entry, which add no suffix, only match failures that
    // carry an object id.
    auto add = [&](const char* list, const std::vector<RuleFailure>& failures) {
        for (const RuleFailure& f : failures)
            out.push_back(fmt::format("{}: {}{}", list, f.message, f.object ? "" : " (direct)"));
    };
    // The order of these calls fixes the order of every expected vector below; "no /Subtype", for
    // example, expects subtype1, then subtype2, then missing ap, and swapping two calls would
    // break such cases.
    add("subtype1", result->subtype_pdfa1_failures);
    add("subtype2", result->subtype_pdfa2_failures);
    add("opacity", result->opacity_failures);
    add("flags1", result->flags_pdfa1_failures);
    add("flags2", result->flags_pdfa2_failures);
    add("missing flags", result->missing_flags_failures);
    add("missing ap", result->missing_appearance_failures);
    add("colour", result->colour_failures);
    add("ap entries", result->appearance_entries_failures);
    add("button", result->button_appearance_failures);
    add("normal", result->normal_appearance_failures);
    add("contents", result->contents_language_failures);
    return out;
}

// A document whose one page (object 3) lists the annotation object 4 written
// as `annotation`; objects 5 on are `extra`, and the catalog is object 1 with
// `catalog_entries`.
std::vector<std::string> one_annotation(const std::string& annotation,
                                        const std::map<std::uint32_t, std::string>& extra = {},
                                        const std::string& catalog_entries = "", bool catalog_has_lang = false) {
    // extra is copied first and objects 1 to 4 are then assigned, so any entry of extra with one
    // of those numbers is replaced by the fixed catalog, page tree, page and annotation.
    std::map<std::uint32_t, std::string> objects = extra;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>";
    objects[4] = annotation;
    const pdf::Document document = objects_document(objects);
    // The one page is given by reference to object 3, and the limits are left at their defaults.
    return findings(document, {PageEntry::reference({3, 0})}, catalog_has_lang);
}

// The trailing space lets entry join the label directly to a message text.
constexpr const char* kLabel = "annotation 0 on page 1 ";

// Build one expected finding for the annotation on object 4; the absence of " (direct)" means the
// failure must carry an object id.
std::string entry(const char* list, const char* text) { return fmt::format("{}: {}{}", list, kLabel, text); }

TEST(AnnotationInspector, ChecksOfOneAnnotation) {
    const char* kSubtype = "has a missing or forbidden /Subtype";
    const char* kFlags1 = "is not printable or is hidden, invisible, or not viewable";
    const char* kFlags2 = "has invalid PDF/A-2/3 annotation flags";
    const char* kMissingFlags = "has no required /F annotation flags";
    const char* kMissingAp = "has no required /AP appearance dictionary";
    // Object 5 as a bare stream is the usual target of /AP and /N, so cases that need a valid
    // appearance pass this map as extra.
    const std::map<std::uint32_t, std::string> stream = {{5, "stream"}};
    struct Case {
        const char* name;
        std::string annotation;
        std::map<std::uint32_t, std::string> extra;
        std::vector<std::string> expected;
    };
    // /F 6 adds the value 2 to the printable 4, and /F 36 adds 32; both fail both flag lists. /F
    // 260 adds 256 and fails only the PDF/A-2 list. A /Popup, or a /Link, with no /AP raises no
    // missing-appearance finding. A /Rect of zero width or height also skips that check. [16777216
    // 0 16777217 0] counts as zero width because 16777217 rounds to 16777216 as a 32-bit float.
    const std::vector<Case> cases = {
        {"a clean Text", "<< /Subtype /Text /F 4 /AP << /N 5 0 R >> >>", stream, {}},
        {"no /Subtype", "<< /F 4 /Rect [0 0 10 10] >>", {},
         {entry("subtype1", kSubtype), entry("subtype2", kSubtype), entry("missing ap", kMissingAp)}},
        {"no /Subtype, zero-size /Rect", "<< /F 4 /Rect [5 5 5 5] >>", {},
         {entry("subtype1", kSubtype), entry("subtype2", kSubtype)}},
        {"Polygon", "<< /Subtype /Polygon /F 4 /AP << /N 5 0 R >> >>", stream, {entry("subtype1", kSubtype)}},
        {"3D", "<< /Subtype /3D /F 4 /AP << /N 5 0 R >> >>", stream,
         {entry("subtype1", kSubtype), entry("subtype2", kSubtype)}},
        {"/F 6", "<< /Subtype /Text /F 6 /AP << /N 5 0 R >> >>", stream,
         {entry("flags1", kFlags1), entry("flags2", kFlags2)}},
        {"/F 36", "<< /Subtype /Text /F 36 /AP << /N 5 0 R >> >>", stream,
         {entry("flags1", kFlags1), entry("flags2", kFlags2)}},
        {"/F 260 (ToggleNoView)", "<< /Subtype /Text /F 260 /AP << /N 5 0 R >> >>", stream,
         {entry("flags2", kFlags2)}},
        {"/F 260 on a Popup", "<< /Subtype /Popup /F 260 >>", {}, {entry("flags2", kFlags2)}},
        {"/F 4 on a Popup", "<< /Subtype /Popup /F 4 >>", {}, {}},
        {"Text without /F", "<< /Subtype /Text /AP << /N 5 0 R >> >>", stream,
         {entry("flags1", kFlags1), entry("missing flags", kMissingFlags)}},
        {"Popup without /F", "<< /Subtype /Popup >>", {}, {entry("flags1", kFlags1)}},
        {"/F that is a real", "<< /Subtype /Popup /F 4.0 >>", {}, {entry("flags1", kFlags1)}},
        {"/CA 1", "<< /Subtype /Popup /F 4 /CA 1 >>", {}, {}},
        {"/CA 1.0", "<< /Subtype /Popup /F 4 /CA 1.0 >>", {}, {}},
        {"/CA 0.5", "<< /Subtype /Popup /F 4 /CA 0.5 >>", {}, {entry("opacity", "has /CA other than 1")}},
        {"/CA through a reference", "<< /Subtype /Popup /F 4 /CA 5 0 R >>", {{5, "0"}},
         {entry("opacity", "has /CA other than 1")}},
        {"/CA a name", "<< /Subtype /Popup /F 4 /CA /Half >>", {}, {}},
        {"/C and /IC", "<< /Subtype /Popup /F 4 /C [1 0 0] /IC 5 0 R >>", {{5, "[0 1 0]"}},
         {entry("colour", "contains /C or /IC")}},
        {"/IC alone", "<< /Subtype /Popup /F 4 /IC [0 1 0] >>", {}, {entry("colour", "contains /C or /IC")}},
        {"/C null", "<< /Subtype /Popup /F 4 /C null >>", {}, {}},
        {"Link without /AP", "<< /Subtype /Link /F 4 /Rect [0 0 10 10] >>", {}, {}},
        {"Square without /AP, zero-size /Rect", "<< /Subtype /Square /F 4 /Rect [10 10 10 10] >>", {}, {}},
        {"Square without /AP, /Rect [10 10 10 20]", "<< /Subtype /Square /F 4 /Rect [10 10 10 20] >>", {},
         {entry("missing ap", kMissingAp)}},
        {"/Rect equal only as 32-bit floats", "<< /Subtype /Square /F 4 /Rect [16777216 0 16777217 0] >>", {}, {}},
        {"/AP a stream", "<< /Subtype /Square /F 4 /AP 5 0 R >>", stream, {}},
        {"/AP with /N and /D", "<< /Subtype /Square /F 4 /AP << /N 6 0 R /D 5 0 R >> >>", stream,
         {entry("ap entries", "has an /AP dictionary with entries other than only /N")}},
        {"/AP with /D only", "<< /Subtype /Square /F 4 /AP << /D 5 0 R >> >>", stream,
         {entry("ap entries", "has an /AP dictionary with entries other than only /N")}},
        {"/N missing", "<< /Subtype /Square /F 4 /AP << /N 9 0 R >> >>", {},
         {entry("normal", "has a normal appearance that is not a stream")}},
        {"check box with a stream /N, Btn from the parent",
         "<< /Subtype /Widget /F 4 /Parent 6 0 R /AP << /N 5 0 R >> >>",
         {{5, "stream"}, {6, "<< /FT /Btn /T (box) >>"}},
         {entry("button", "is a button Widget whose normal appearance is not a nonempty subdictionary")}},
        {"check box with two appearance streams",
         "<< /Subtype /Widget /F 4 /Parent 6 0 R /AP << /N << /On 5 0 R /Off 7 0 R >> >> >>",
         {{5, "stream"}, {6, "<< /FT /Btn /T (box) >>"}, {7, "stream"}},
         {}},
        {"check box with an empty normal dictionary",
         "<< /Subtype /Widget /F 4 /FT /Btn /AP << /N << >> >> >>", {},
         {entry("button", "is a button Widget whose normal appearance is not a nonempty subdictionary")}},
        {"text field with a dictionary /N",
         "<< /Subtype /Widget /F 4 /FT /Tx /AP << /N << /On 5 0 R >> >> >>", stream,
         {entry("normal", "has a normal appearance that is not a stream")}},
        {"Btn on a non-Widget still needs a stream", "<< /Subtype /Square /F 4 /FT /Btn /AP << /N << /On 5 0 R >> >> >>",
         stream, {entry("normal", "has a normal appearance that is not a stream")}},
    };
    // SCOPED_TRACE names the failing case in the report, because all cases share one EXPECT_EQ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so a missing finding, an extra finding and a wrong order all
        // fail the same way.
        EXPECT_EQ(one_annotation(c.annotation, c.extra), c.expected);
    }
}

TEST(AnnotationInspector, ContentsLanguageFromTheStructureOrTheCatalog) {
    // Passed as the catalog entries, so the catalog's /StructTreeRoot reaches the ParentTree
    // through object 5.
    const std::string tree = "/StructTreeRoot 5 0 R";
    // The ParentTree root 6 has a single kid, 7. Its /Nums pairs key 0 with an element that has
    // /Lang, key 1 with /Lang null, key 2 with no /Lang, and key 3 with a string. Key 4 has no
    // entry at all.
    const std::map<std::uint32_t, std::string> objects = {
        {5, "<< /Type /StructTreeRoot /ParentTree 6 0 R >>"},
        {6, "<< /Kids [7 0 R] >>"},
        {7, "<< /Nums [0 8 0 R 1 9 0 R 2 10 0 R 3 (not a dictionary)] >>"},
        {8, "<< /S /P /Lang (en) >>"},
        {9, "<< /S /P /Lang null >>"},
        {10, "<< /S /P >>"},
    };
    // /Subtype /Popup with /F 4 raises nothing else, so only the contents list can fire; each case
    // appends its /StructParent entries and closes the dictionary.
    const std::string base = "<< /Subtype /Popup /F 4 /Contents (note) ";
    const std::string missing = entry("contents", "has /Contents without a tagged-structure or catalog /Lang");
    struct Case {
        const char* name;
        std::string entries;
        bool catalog_has_lang;
        std::vector<std::string> expected;
    };
    // A /Lang of null counts as no /Lang. A key that maps to a non-dictionary, or to nothing, also
    // gives the finding unless the catalog has /Lang.
    const std::vector<Case> cases = {
        {"element with /Lang", "/StructParent 0", false, {}},
        {"element with /Lang null", "/StructParent 1", false, {missing}},
        {"element with /Lang null, catalog /Lang", "/StructParent 1", true, {}},
        {"element without /Lang", "/StructParent 2", false, {missing}},
        {"entry that is not a dictionary", "/StructParent 3", false, {missing}},
        {"key not in the tree", "/StructParent 4", false, {missing}},
        {"no /StructParent", "", false, {missing}},
        {"no /StructParent, catalog /Lang", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(one_annotation(base + c.entries + " >>", objects, tree, c.catalog_has_lang), c.expected);
    }
    // /Contents null is not judged at all, even with no structure tree and no catalog /Lang.
    EXPECT_EQ(one_annotation("<< /Subtype /Popup /F 4 /Contents null >>"), std::vector<std::string>{});
}

TEST(AnnotationInspector, AParentTreeLoopEndsTheLoadEvenWithACatalogLang) {
    // Objects 6 and 7 list each other as /Kids, so walking the ParentTree never reaches a leaf.
    const std::map<std::uint32_t, std::string> objects = {
        {5, "<< /Type /StructTreeRoot /ParentTree 6 0 R >>"},
        {6, "<< /Kids [7 0 R] >>"},
        {7, "<< /Kids [6 0 R] >>"},
    };
    // A catalog /Lang does not skip the ParentTree load: in both runs the depth error replaces
    // every finding. With default limits the message names a depth of 256.
    for (bool catalog_has_lang : {false, true}) {
        EXPECT_EQ(one_annotation("<< /Subtype /Popup /F 4 /Contents (x) /StructParent 0 >>", objects,
                                 "/StructTreeRoot 5 0 R", catalog_has_lang),
                  std::vector<std::string>{"reference chain exceeds the configured depth of 256"});
    }
}

// A random number tree for the differential test: nodes 10.. with /Kids
// pointing anywhere (sharing, cycles, deep chains, missing objects, direct
// kids), /Nums with integer, real and reference keys and odd lengths.
pdf::Document random_tree(std::mt19937& random, std::uint32_t node_count) {
    pdf::Document document;
    // Draw uniformly from 0 to n - 1. n must be at least 1, which holds because node_count starts
    // at 1.
    auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    for (std::uint32_t i = 0; i < node_count; ++i) {
        pdf::Dictionary node;
        // Shapes 0 to 3 give a /Nums-only leaf. Shape 4 gives an integer /Nums plus /Kids. Shapes
        // 5 to 9 give /Kids only.
        const std::uint32_t shape = pick(10);
        if (shape < 4) {
            std::vector<pdf::Object> nums;
            // A length from 0 to 6 allows an empty /Nums and odd lengths, which leave a final key
            // without a value.
            const std::uint32_t length = pick(7);
            for (std::uint32_t k = 0; k < length; ++k) {
                const std::uint32_t kind = pick(8);
                // Odd positions hold values. i * 100 + k gives each value a distinct integer,
                // because i stays below 12 and k below 7. Even positions hold keys.
                if (k % 2 == 1) {
                    nums.push_back(pdf::Object::integer(static_cast<std::int64_t>(i * 100 + k)));
                } else if (kind < 5) {
                    // Keys 0 to 5 fall inside the probed range of -1 to 7, so duplicate keys
                    // across and within nodes are common.
                    nums.push_back(pdf::Object::integer(static_cast<std::int64_t>(pick(6))));
                } else if (kind == 5) {
                    nums.push_back(pdf::Object::real(static_cast<float>(pick(6))));
                } else {
                    nums.push_back(pdf::Object::reference({5, 0}));  // an integer through a reference
                }
            }
            // One time in five, /Nums is a reference to object 6, an array [2 42] shared by every
            // such node.
            node.set("Nums", pick(5) == 0 ? pdf::Object::reference({6, 0}) : pdf::Object::array(std::move(nums)));
        } else if (shape == 4) {
            node.set("Nums", pdf::Object::integer(1));  // not an array: the node's /Kids count
        }
        if (shape >= 4) {
            std::vector<pdf::Object> kids;
            const std::uint32_t length = pick(4);
            for (std::uint32_t k = 0; k < length; ++k) {
                // kind 0 adds a direct kid and 1 a missing object. 2 adds object 7, which refers
                // to itself. 3 and 4 add the next node when one exists, building deep chains.
                // Anything else adds a random node, which allows sharing and cycles.
                const std::uint32_t kind = pick(12);
                if (kind == 0) {
                    kids.push_back(pdf::Object::dictionary(pdf::Dictionary{}));  // direct: passed over
                } else if (kind == 1) {
                    kids.push_back(pdf::Object::reference({9, 0}));  // missing
                } else if (kind == 2) {
                    kids.push_back(pdf::Object::reference({7, 0}));  // a reference cycle
                } else if (kind <= 4 && i + 1 < node_count) {
                    kids.push_back(pdf::Object::reference({10 + i + 1, 0}));  // a chain
                } else {
                    kids.push_back(pdf::Object::reference({10 + pick(node_count), 0}));
                }
            }
            // One time in six, /Kids is a reference to object 8, an array holding one random node.
            node.set("Kids", pick(6) == 0 ? pdf::Object::reference({8, 0}) : pdf::Object::array(std::move(kids)));
        }
        document.add_object({10 + i, 0}, pdf::Object::dictionary(std::move(node)));
    }
    // Reference keys resolve to 3, so the lookup must decide whether an integer key reached
    // through a reference counts.
    document.add_object({5, 0}, pdf::Object::integer(3));
    document.add_object({6, 0}, pdf::Object::array({pdf::Object::integer(2), pdf::Object::integer(42)}));
    document.add_object({7, 0}, pdf::Object::reference({7, 0}));
    // This pick comes after every node is built, so it shifts the random stream for the next round
    // too.
    document.add_object({8, 0}, pdf::Object::array({pdf::Object::reference({10 + pick(node_count), 0})}));
    return document;
}

// Render a result as text so both lookups compare with ASSERT_EQ. An error compares by its text
// and a hit by address, so the index must return a pointer to the same object the lookup finds.
std::string answer(const Expected<const pdf::Object*, PdfError>& found) {
    if (!found) return "error " + found.error().display();
    return *found == nullptr ? "none" : fmt::format("value at {}", static_cast<const void*>(*found));
}

TEST(AnnotationInspector, TheParentTreeIndexAnswersAsTheLookup) {
    // A fixed seed makes every round reproducible, so a failing round and key from the trace can
    // be replayed.
    std::mt19937 random(20261214);
    std::size_t errors = 0;
    std::size_t values = 0;
    for (int round = 0; round < 2000; ++round) {
        // round % 12 gives 1 to 12 nodes. Limits below cycle with periods 7 and 23, so sizes and
        // limits meet in many combinations.
        const std::uint32_t node_count = 1 + static_cast<std::uint32_t>(round % 12);
        const pdf::Document document = random_tree(random, node_count);
        SafetyLimits limits;
        limits.max_reference_depth = 1 + static_cast<std::uint64_t>(round % 7);
        limits.max_object_count = 1 + static_cast<std::uint64_t>(round % 23);
        // Object 10 always exists as a dictionary, because node_count is at least 1 and every node
        // is written as one.
        const pdf::Dictionary& root = *document.find({10, 0})->as_dictionary();
        // The index is built once per tree and then queried. Keys -1, 6 and 7 are never written as
        // integer keys, so they test misses.
        const NumberTreeIndex index = NumberTreeIndex::build(document, root, limits);
        for (std::int64_t key = -1; key <= 7; ++key) {
            SCOPED_TRACE(fmt::format("round {} key {}", round, key));
            const auto literal = find_number_tree_entry(document, root, key, limits);
            // ASSERT stops at the first mismatch. The index must reproduce the same error text for
            // the same key, not just some error.
            ASSERT_EQ(answer(index.find(key)), answer(literal));
            errors += !literal ? 1 : 0;
            values += literal && *literal != nullptr ? 1 : 0;
        }
    }
    // The trees reach both kinds of answer often.
    EXPECT_GT(errors, 1000U);
    EXPECT_GT(values, 500U);
}

TEST(AnnotationInspector, NumberTreeLookupCases) {
    // 10: root; 11 leaf; 12 inner node with a non-array /Nums.
    const pdf::Document document = objects_document({{10, "<< /Kids [<< /Nums [1 (direct)] >> 11 0 R 12 0 R] >>"},
                                         {11, "<< /Nums [1.0 (real) 2 (two) 2 (again) 5 0 R (ref) 3] >>"},
                                         {12, "<< /Nums 1 /Kids [13 0 R] >>"},
                                         {13, "<< /Nums [3 (three) 1 (one)] >>"},
                                         {5, "1"}});
    // The root holds a direct kid with key 1 before 11 and 12. Object 11 has a real key 1.0, key 2
    // twice, a reference key resolving to 1, and a trailing 3 with no value. Object 12 has a
    // non-array /Nums and descends to 13.
    const pdf::Dictionary& root = *document.find({10, 0})->as_dictionary();
    // Render a lookup as its string value, "none" for a miss, or the error text; a hit is assumed
    // to be a string.
    auto text = [&](std::int64_t key, const SafetyLimits& limits = {}) {
        auto found = find_number_tree_entry(document, root, key, limits);
        if (!found) return found.error().display();
        if (*found == nullptr) return std::string("none");
        return std::string((*found)->as_string()->bytes);
    };
    // Key 2 appears twice in 11, and the first pair wins.
    EXPECT_EQ(text(2), "two");
    EXPECT_EQ(text(3), "three");
    // Key 1 is found only in 13. The direct kid is passed over, and neither 1.0 nor the reference
    // resolving to 1 matches.
    EXPECT_EQ(text(1), "one");
    EXPECT_EQ(text(4), "none");
    SafetyLimits shallow;
    shallow.max_reference_depth = 1;
    // With depth 1, key 2 is still found in 11, one reference down. Key 3 needs 12 and then 13 and
    // fails, so the error appears only when the walk goes that deep.
    EXPECT_EQ(text(3, shallow), "reference chain exceeds the configured depth of 1");
    EXPECT_EQ(text(2, shallow), "two");
    SafetyLimits few;
    few.max_object_count = 3;
    // The object-count limit also ends the lookup with an error rather than a miss.
    EXPECT_EQ(text(3, few), "PDF contains 4 objects, exceeding the 3-object limit");
}

}  // namespace
}  // namespace vornel::annotations
