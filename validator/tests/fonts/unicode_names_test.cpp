// The name-encoding inspector: font and colorant names that are not valid
// UTF-8, their owners, the depth rule, pages that share resources, and a
// differential test against a plain recursive walk on generated resource
// graphs.
#include "fonts/unicode_names.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/object_resolution.hpp"
#include "platform/unicode/utf8.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::unicode_names {
namespace {

using pdf::Object;

// The expected messages of the three finding kinds. The recursive walk below builds the two
// colourant messages as "a " + context + " name is not valid UTF-8", so any change in wording has
// to reach both places.
constexpr std::string_view kFont = "a font /BaseFont name is not valid UTF-8";
constexpr std::string_view kSeparation = "a Separation colourant name is not valid UTF-8";
constexpr std::string_view kDeviceN = "a DeviceN colourant name is not valid UTF-8";

// An owner of std::nullopt stands for a name that no indirect object holds, such as a direct font
// in a page written directly in /Kids.
RuleFailure finding(std::string_view message, std::optional<PdfObjectId> object) {
    return RuleFailure{std::string(message), object};
}

// Every object these tests build has generation 0, so the object number alone names it.
PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// A loaded file: object 1 the catalog, object 2 the page tree root, `bodies`
// objects 3, 4, ... in order; and its page list.
struct Loaded {
    pdf::Document document;
    std::vector<PageEntry> pages;

    // Object numbers follow the order of adding: the catalog is 1, the page tree root is 2, and
    // each body takes 3 onward. The expected findings name objects by these numbers. On a failed
    // load or page-tree walk the failure is recorded and the document or page list is left empty,
    // so the test's later comparison fails rather than the constructor stopping.
    Loaded(std::string pages_root, const std::vector<std::string>& bodies) {
        test::PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages 2 0 R >>");
        builder.add(std::move(pages_root));
        for (const std::string& body : bodies) builder.add(body);
        builder.trailer("/Root 1 0 R");
        const std::string bytes = builder.build();
        auto loaded = pdf::Document::load(test::PdfBuilder::bytes(bytes), {});
        EXPECT_TRUE(loaded.has_value());
        if (!loaded) return;
        document = std::move(*loaded);
        const pdf::Dictionary* catalog = document.find(id(1))->as_dictionary();
        // The page list comes from walking the tree under the catalog, so inherited /Resources and
        // pages written directly in /Kids reach the inspector.
        auto collected = page_tree::collect_pages(document, *catalog, SafetyLimits{});
        EXPECT_TRUE(collected.has_value());
        if (collected) pages = std::move(*collected);
    }

    // Only the depth limit is set here; every other limit keeps its default.
    Expected<std::vector<RuleFailure>, PdfError> inspect(std::uint64_t max_reference_depth = 256) const {
        SafetyLimits limits;
        limits.max_reference_depth = max_reference_depth;
        return unicode_names::inspect(document, pages, limits);
    }
};

TEST(UnicodeNames, ReportEachNameOnceWithTheNearestIndirectOwner) {
    struct Case {
        const char* what;
        std::string pages_root;
        std::vector<std::string> bodies;
        std::vector<RuleFailure> expected;
    };
    // Pages 3 to 12 all name font 13 0 R. The font is pushed after the ten pages, so it becomes
    // object 3 + 10 = 13. The single expected finding shows that a font shared by ten pages is
    // reported once, owned by its own object.
    std::string ten_kids = "<< /Type /Pages /Kids [";
    std::vector<std::string> ten_pages;
    for (int i = 0; i < 10; ++i) {
        ten_kids += std::to_string(3 + i) + " 0 R ";
        ten_pages.push_back("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 13 0 R >> >> >>");
    }
    ten_kids += "] /Count 10 >>";
    ten_pages.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >>");

    // The owner is the nearest indirect object above the name. A colourant given as a reference to
    // a bare name (/#FF as 5 0 R) is still owned by the page that holds the array. A resources
    // object read as a page's /Resources counts as part of each page, so its direct font is
    // reported once per page, while font 6 0 R, reached by reference, is reported once. Page 3
    // listed twice adds nothing.
    const Case cases[] = {
        {"one font used by ten pages", ten_kids, ten_pages, {finding(kFont, id(13))}},
        {"a direct font of a direct page",
         "<< /Type /Pages /Kids [<< /Type /Page /Resources << /Font << /F1 << /Type /Font /BaseFont /Caf#E9 >> >> >> "
         ">>] /Count 1 >>",
         {},
         {finding(kFont, std::nullopt)}},
        {"colorants, owned by the page or by the nearest indirect object above the array",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         {"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /CS1 [/Separation /Cyan#FF /DeviceCMYK 5 0 R] "
          "/CS2 4 0 R >> >> >>",
          "[/DeviceN [/A /B#C3] /DeviceRGB 5 0 R]", "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
         {finding(kSeparation, id(3)), finding(kDeviceN, id(4))}},
        {"colorant names and the colorant array through references",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         {"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /CS1 [/Separation 5 0 R /DeviceGray 6 0 R] "
          "/CS2 [/DeviceN 4 0 R /DeviceRGB 6 0 R] >> >> >>",
          "[/A 5 0 R]", "/#FF", "<< >>"},
         {finding(kDeviceN, id(3)), finding(kSeparation, id(3))}},
        {"valid UTF-8 and fonts without /Type /Font are not reported",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         {"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 << /Type /Font /BaseFont /Caf#C3#A9 >> "
          "/F2 << /Subtype /Type1 /BaseFont /Caf#E9 >> /F3 << /Type /XObject /BaseFont /#FF >> >> "
          "/ColorSpace << /C [/Separation /Caf#C3#A9 /DeviceGray 4 0 R] /D [/DeviceGray /#FF] >> >> >>",
          "<< >>"},
         {}},
        {"a form XObject's own resources are walked",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         {"<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X1 4 0 R >> >> >>",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /ColorSpace << /C [/Separation /X#FF "
          "/DeviceGray 5 0 R] >> >> /Length 0 >>\nstream\n\nendstream",
          "<< >>"},
         {finding(kSeparation, id(4))}},
        {"resources inherited from the page tree belong to each page",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F << /Type /Font /BaseFont /#FF >> "
         "/G 5 0 R >> >> >>",
         {"<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
          "<< /Type /Font /BaseFont /#FE >>"},
         {finding(kFont, id(3)), finding(kFont, id(4)), finding(kFont, id(5))}},
        {"two pages sharing one resources object",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>",
         {"<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>", "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>",
          "<< /Font << /F << /Type /Font /BaseFont /#FF >> /G 6 0 R >> >>", "<< /Type /Font /BaseFont /#FE >>"},
         {finding(kFont, id(3)), finding(kFont, id(4)), finding(kFont, id(6))}},
        {"pages without resources", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {"<< /Type /Page >>"}, {}},
    };
    // Each case loads a fresh file, so objects visited in one case never hide a finding in the
    // next.
    for (const Case& c : cases) {
        Loaded loaded(c.pages_root, c.bodies);
        auto result = loaded.inspect();
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result, c.expected) << c.what;
    }
}

TEST(UnicodeNames, CheckTheNamesOfASharedColorantArrayOnce) {
    struct Case {
        const char* what;
        std::string colorants;  // 5 0 obj
        std::vector<RuleFailure> expected;
    };
    // In the second case /#FF and /Caf#E9 are both invalid, yet they give one finding. Both have
    // the same message and owner 4, since every DeviceN array lies inside 4 0 obj.
    const Case cases[] = {
        {"valid names", "[/Cyan /Magenta /Yellow /Black]", {}},
        {"one invalid name among them, owned by the array object of the DeviceN arrays",
         "[/Cyan /#FF /Yellow /Caf#E9]", {finding(kDeviceN, id(4))}},
    };
    // With 100 arrays naming one colorant array, checking per reference would test 400 names. The
    // count of 6 below shows the shared array is checked once and the direct array once.
    constexpr int kArrays = 100;
    for (const Case& c : cases) {
        // 4 0 obj holds 100 DeviceN arrays, each naming 5 0 obj, and one
        // more with a direct array of its own; the page names 4 0 obj.
        std::string arrays = "[";
        for (int i = 0; i < kArrays; ++i) arrays += "[/DeviceN 5 0 R /DeviceCMYK 6 0 R]\n";
        // The last array's direct colorants /A and /B belong to it alone, which adds two checks
        // beyond the four shared names.
        arrays += "[/DeviceN [/A /B] /DeviceCMYK 6 0 R]]";
        // /CS0 and /CS1 both name 4 0 obj, so the array object is reached twice from one page, yet
        // its names still count once in checked.
        Loaded loaded("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      {"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /CS0 4 0 R /CS1 4 0 R >> >> >>",
                       arrays, c.colorants, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"});
        std::uint64_t checked = 0;
        // The last argument receives the number of names the inspector tested, which the Loaded
        // helper does not expose.
        auto result = unicode_names::inspect(loaded.document, loaded.pages, SafetyLimits{}, &checked);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result, c.expected) << c.what;
        // The four shared names once, the two of the direct array once.
        EXPECT_EQ(checked, 6u) << c.what;
    }
}

TEST(UnicodeNames, EndTheLoadWhenResourcesNestPastTheDepthLimit) {
    // The resources dictionary is at depth 0, /A's dictionary at 1, /B's at
    // 2, and the integer at 3; a reference step counts one level too.
    struct Case {
        std::string resources;
        std::uint64_t limit;
        bool fails;
    };
    // Traces: << /A [[1]] >> puts the outer array at depth 1, the inner one at 2 and the integer
    // at 3, which is past a limit of 2. << /A 4 0 R >> puts the reference at 1 and the empty
    // dictionary at 2, so a limit of 1 fails. With a limit of 0, empty resources pass but /A's
    // integer at depth 1 fails, so a leaf value counts as well as a container.
    const Case cases[] = {
        {"<< /A << /B << /C 1 >> >> >>", 3, false},
        {"<< /A << /B << /C 1 >> >> >>", 2, true},
        {"<< /A [[1]] >>", 2, true},
        {"<< /A 4 0 R >>", 2, false},  // resources 0, reference 1, its dictionary 2: no values deeper
        {"<< /A 4 0 R >>", 1, true},
        {"<< >>", 0, false},
        {"<< /A 1 >>", 0, true},
    };
    for (const Case& c : cases) {
        Loaded loaded("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      {"<< /Type /Page /Parent 2 0 R /Resources " + c.resources + " >>", "<< >>"});
        auto result = loaded.inspect(c.limit);
        EXPECT_EQ(!result.has_value(), c.fails) << c.resources << " " << c.limit;
        if (!result) {
            EXPECT_EQ(result.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
            // The message carries the configured limit, not the depth the walk reached.
            EXPECT_EQ(result.error().display(),
                      "reference chain exceeds the configured depth of " + std::to_string(c.limit));
        }
    }
}

// A null object adds nothing, and so does an object that is not a name, even a string whose bytes
// are not UTF-8. A reference is resolved first, and its finding names the owner passed in (9), not
// object 1, which holds the name.
TEST(UnicodeNames, InspectNameTestsOnlyNamesAndNothingWithoutAnObject) {
    pdf::Document document;
    document.add_object(id(1), Object::name("\xC3"));
    std::vector<RuleFailure> findings;
    ASSERT_TRUE(inspect_name(document, nullptr, id(9), 8, findings, "DeviceN colourant"));
    const Object string = Object::string("\xFF");
    ASSERT_TRUE(inspect_name(document, &string, id(9), 8, findings, "DeviceN colourant"));
    EXPECT_TRUE(findings.empty());
    const Object reference = Object::reference(id(1));
    ASSERT_TRUE(inspect_name(document, &reference, id(9), 8, findings, "DeviceN colourant"));
    EXPECT_EQ(findings, std::vector<RuleFailure>{finding(kDeviceN, id(9))});
}

// A chain of `length` indirect dictionaries, each holding the next under
// /Next, the last a font with an invalid name, reached from one page.
pdf::Document long_chain(std::uint32_t length, std::vector<PageEntry>& pages) {
    pdf::Document document;
    const std::uint32_t first = 10;
    // Objects 10 to 10 + length - 2 each point to the next. The loop stops one short, leaving the
    // last number for the font added below.
    for (std::uint32_t i = 0; i + 1 < length; ++i) {
        document.add_object(id(first + i),
                            Object::dictionary(pdf::Dictionary({{"Next", Object::reference(id(first + i + 1))}})));
    }
    document.add_object(id(first + length - 1),
                        Object::dictionary(pdf::Dictionary(
                            {{"Type", Object::name("Font")}, {"BaseFont", Object::name("\xE9")}})));
    // The page, object 3, holds its resources directly, so the chain begins one reference below
    // them and every link adds depth.
    document.add_object(
        id(3), Object::dictionary(pdf::Dictionary(
                   {{"Type", Object::name("Page")},
                    {"Resources", Object::dictionary(pdf::Dictionary({{"Font", Object::reference(id(first))}}))}})));
    // There is no catalog or page tree; the page list is handed to the inspector directly.
    pages = {PageEntry::reference(id(3))};
    return document;
}

// A chain of 100000 links: with the depth limit at the largest uint64, the walk must reach the
// font at object 10 + 99999. A walk using one stack frame per level would be that deep. Under the
// default limit the same chain ends with ReferenceDepthExceeded instead.
TEST(UnicodeNames, WalkAVeryLongReferenceChainWithoutRecursion) {
    constexpr std::uint32_t kLength = 100000;
    std::vector<PageEntry> pages;
    const pdf::Document document = long_chain(kLength, pages);
    SafetyLimits unlimited;
    unlimited.max_reference_depth = std::numeric_limits<std::uint64_t>::max();
    auto result = inspect(document, pages, unlimited);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::vector<RuleFailure>{finding(kFont, id(10 + kLength - 1))});

    auto limited = inspect(document, pages, SafetyLimits{});
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

// The walk exactly as a plain recursive reading of the rules gives it, kept
// here as the reference for the differential test. Recursion is safe on the
// small generated graphs.
class RecursiveWalk {
public:
    // The document is held by reference and must outlive the walk. An instance serves one run
    // only, because its visited objects, findings and error are never cleared.
    RecursiveWalk(const pdf::Document& document, std::uint64_t max_depth) : document_(document), max_(max_depth) {}

    // Pages are walked in list order and share one visited set, so an indirect object reached from
    // several pages is walked and reported once, under its own number. A page that does not
    // resolve, or that has no resources, is skipped. The first error ends the run with no
    // findings.
    Expected<std::vector<RuleFailure>, PdfError> run(std::span<const PageEntry> pages) {
        SafetyLimits limits;
        limits.max_reference_depth = max_;
        for (const PageEntry& page : pages) {
            const pdf::Dictionary* dictionary = page.resolve(document_);
            if (dictionary == nullptr) continue;
            auto resources = object_resolution::inherited_page_resources(document_, *dictionary, limits);
            if (!resources) return unexpected(std::move(resources).error());
            if (*resources == nullptr) continue;
            // The resources dictionary, even when it was read through a reference, is walked as a
            // direct value owned by the page, at depth 0.
            if (!walk(Object::dictionary(**resources), page.id(), 0)) return unexpected(*error_);
        }
        sort_and_deduplicate_findings(findings_);
        return findings_;
    }

private:
    // Stores the error for run to return and yields false, so a caller can write return fail(...)
    // and each level above stops on the false.
    bool fail(PdfError error) {
        error_ = std::move(error);
        return false;
    }

    // Resolves a colourant that may be a reference. Only a name is tested; a missing object or any
    // other type adds nothing. Resolving here does not mark the object visited, and the finding
    // goes to the array's owner.
    bool name(const Object& object, std::optional<PdfObjectId> owner, std::string_view context) {
        auto resolved = object_resolution::resolve_optional(document_, object, max_);
        if (!resolved) return fail(resolved.error());
        if (*resolved && (*resolved)->as_name() && !utf8::is_valid(*(*resolved)->as_name())) {
            findings_.push_back(RuleFailure{"a " + std::string(context) + " name is not valid UTF-8", owner});
        }
        return true;
    }

    bool walk(const Object& object, std::optional<PdfObjectId> owner, std::uint64_t depth) {
        // The depth test comes before any type test, so even a leaf one level past the limit fails
        // the walk.
        if (depth > max_) return fail(PdfError::reference_depth_exceeded(max_));
        if (auto ref = object.as_reference()) {
            // An object is marked before it is resolved and walked, so a cycle of references stops
            // at its second visit instead of looping.
            if (visited_.contains(*ref)) return true;
            visited_.insert(*ref);
            auto resolved = object_resolution::resolve_optional(document_, object, max_);
            if (!resolved) return fail(resolved.error());
            // A reference to a missing object is not an error. The object's contents are owned by
            // its own number and sit one level deeper.
            return *resolved == nullptr || walk(**resolved, *ref, depth + 1);
        }
        const pdf::Dictionary* dictionary = object.as_dictionary();
        // A stream is walked through its dictionary, so a form XObject's /Resources are reached
        // like any other entry.
        if (object.as_stream()) dictionary = &object.as_stream()->dictionary;
        if (dictionary) {
            // /Type may itself be a reference and is resolved before the test. Only /Type /Font
            // leads to the /BaseFont check, so dictionaries without /Type, or of another type, are
            // never reported.
            auto type = object_resolution::resolved_name(document_, *dictionary, "Type", max_);
            if (!type) return fail(type.error());
            if (*type && **type == "Font") {
                auto base = object_resolution::resolved_name(document_, *dictionary, "BaseFont", max_);
                if (!base) return fail(base.error());
                if (*base && !utf8::is_valid(**base)) findings_.push_back(RuleFailure{std::string(kFont), owner});
            }
            // Every entry is walked, /Type and /BaseFont included, so references there are also
            // followed and marked.
            for (const auto& [key, value] : dictionary->entries()) {
                if (!walk(value, owner, depth + 1)) return false;
            }
            return true;
        }
        if (const pdf::Array* array = object.as_array()) {
            auto first = array->empty() ? std::nullopt : array->front().as_name();
            // DeviceN names its colorants in the second element, as an array given directly or
            // through a reference. A reference that resolves to anything but an array checks
            // nothing.
            if (first && *first == "DeviceN" && array->size() > 1) {
                auto colorants = object_resolution::resolve_optional(document_, (*array)[1], max_);
                if (!colorants) return fail(colorants.error());
                if (*colorants && (*colorants)->as_array()) {
                    for (const Object& element : *(*colorants)->as_array()) {
                        if (!name(element, owner, "DeviceN colourant")) return false;
                    }
                }
            } else if (first && *first == "Separation" && array->size() > 1) {
                // For Separation the second element is the single colourant name; an array of only
                // one element checks nothing.
                if (!name((*array)[1], owner, "Separation colourant")) return false;
            }
            // The elements, the colorant slot included, are then walked as ordinary values, so a
            // referenced colorant array is also walked, owned by its own number.
            for (const Object& element : *array) {
                if (!walk(element, owner, depth + 1)) return false;
            }
        }
        return true;
    }

    const pdf::Document& document_;
    std::uint64_t max_;
    // Indirect objects already entered in this run, across all pages.
    std::set<PdfObjectId> visited_;
    std::vector<RuleFailure> findings_;
    // Set only by fail; run reads it when walk returns false.
    std::optional<PdfError> error_;
};

// Random resource graphs: fonts, colour spaces (their colorants written
// directly or through references), reference chains, cycles, references to
// missing objects, streams with resources of their own, and pages that share
// resources objects, inherit them, or are written directly in /Kids.
class GraphGenerator {
public:
    // A given seed always yields the same graph, so a seed reported by the test can be replayed.
    explicit GraphGenerator(std::uint32_t seed) : rng_(seed) {}

    // Objects 10 onward form the graph, object 2 is the page tree root and 100 + p are the pages.
    // References reach only 10 to 10 + objects_ - 1, or 99, which is never added, so no generated
    // value points at a page. objects_ must be set before the first indirect() call, which builds
    // references from it.
    pdf::Document document(std::vector<PageEntry>& pages) {
        pdf::Document document;
        objects_ = pick(4, 30);
        for (std::uint32_t n = 1; n <= objects_; ++n) document.add_object(id(kFirst + n - 1), indirect());
        // The page tree root, possibly with resources its pages inherit.
        std::vector<pdf::Dictionary::Entry> root = {{"Type", Object::name("Pages")}};
        if (chance(3)) root.emplace_back("Resources", resources());
        document.add_object(id(2), Object::dictionary(pdf::Dictionary(std::move(root))));
        const std::uint32_t page_count = pick(1, 6);
        for (std::uint32_t p = 0; p < page_count; ++p) {
            std::vector<pdf::Dictionary::Entry> page = {{"Type", Object::name("Page")},
                                                        {"Parent", Object::reference(id(2))}};
            // Three pages in four get their own resources; the others rely on the root's
            // resources, which exist one time in three, or have none.
            if (!chance(4)) page.emplace_back("Resources", resources());
            if (chance(5)) {
                // The unique_ptr keeps the dictionary at a fixed address as direct_pages_ grows,
                // because the PageEntry only borrows it.
                direct_pages_.push_back(std::make_unique<pdf::Dictionary>(std::move(page)));
                pages.push_back(PageEntry::direct(*direct_pages_.back()));
            } else if (p > 0 && chance(5)) {
                // The copy refers to the same page, so the walk has to report that page's findings
                // once.
                pages.push_back(pages.back());  // a page listed twice
            } else {
                document.add_object(id(100 + p), Object::dictionary(pdf::Dictionary(std::move(page))));
                pages.push_back(PageEntry::reference(id(100 + p)));
            }
        }
        return document;
    }

    // One limit in four is 256. The rest, from 1 to 9, are small enough that generated nesting
    // often exceeds them.
    std::uint64_t depth_limit() { return chance(4) ? 256 : pick(1, 9); }

private:
    // Pages written directly in /Kids, held for as long as the page list borrows them.
    std::vector<std::unique_ptr<pdf::Dictionary>> direct_pages_;
    static constexpr std::uint32_t kFirst = 10;

    // Both bounds are inclusive.
    std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
    }
    // True with probability 1 / one_in; chance(1) is always true.
    bool chance(std::uint32_t one_in) { return pick(1, one_in) == 1; }

    // A reference to one of the generated objects, or now and then to a
    // missing one.
    Object reference() { return Object::reference(id(chance(12) ? 99 : kFirst + pick(0, objects_ - 1))); }

    Object some_name() {
        // A mix of names that are valid UTF-8, names that are not, and one empty name. pick(0, 6)
        // reaches all seven entries.
        static const char* const kNames[] = {"Cyan", "Caf\xC3\xA9", "\xFF", "Caf\xE9", "B\xC3", "All", ""};
        return Object::name(kNames[pick(0, 6)]);
    }
    Object name_or_reference() { return chance(3) ? reference() : some_name(); }

    Object font() {
        std::vector<pdf::Dictionary::Entry> entries;
        // /Type is sometimes a reference, so the walk has to resolve it, and sometimes /XObject, a
        // dictionary with /BaseFont that must not be reported. One font in six has no /BaseFont.
        entries.emplace_back("Type", chance(5) ? reference() : Object::name(chance(6) ? "XObject" : "Font"));
        if (!chance(6)) entries.emplace_back("BaseFont", name_or_reference());
        if (chance(2)) entries.emplace_back("Extra", value(2));
        return Object::dictionary(pdf::Dictionary(std::move(entries)));
    }

    Object colour_space() {
        std::vector<pdf::Object> array;
        if (chance(2)) {
            array.push_back(Object::name("Separation"));
            // One Separation array in eight stops after its family name, leaving no colourant to
            // test.
            if (!chance(8)) array.push_back(name_or_reference());
        } else {
            array.push_back(Object::name("DeviceN"));
            // DeviceN colorants come through a reference one time in three; otherwise they form a
            // direct array of zero to three names or references.
            if (chance(3)) {
                array.push_back(reference());
            } else {
                std::vector<pdf::Object> colorants;
                for (std::uint32_t i = pick(0, 3); i > 0; --i) colorants.push_back(name_or_reference());
                array.push_back(Object::array(std::move(colorants)));
            }
        }
        if (chance(2)) array.push_back(Object::name("DeviceRGB"));
        if (chance(2)) array.push_back(value(1));
        return Object::array(std::move(array));
    }

    Object resources() {
        // Half of all resources are references, which may reach any generated object or the
        // missing one.
        if (chance(2)) return reference();
        std::vector<pdf::Dictionary::Entry> entries;
        if (chance(2)) entries.emplace_back("Font", value(2));
        if (chance(2)) entries.emplace_back("ColorSpace", value(2));
        if (chance(3)) entries.emplace_back("XObject", value(2));
        return Object::dictionary(pdf::Dictionary(std::move(entries)));
    }

    // A direct value nested at most `levels` deep.
    Object value(int levels) {
        // With no levels left, only leaves are picked: a reference, a name or an integer.
        switch (levels > 0 ? pick(0, 6) : pick(0, 2)) {
            case 0: return reference();
            case 1: return some_name();
            case 2: return Object::integer(pick(0, 9));
            case 3: return font();
            case 4: return colour_space();
            case 5: {
                std::vector<pdf::Object> array;
                for (std::uint32_t i = pick(0, 3); i > 0; --i) array.push_back(value(levels - 1));
                return Object::array(std::move(array));
            }
            default: {
                std::vector<pdf::Dictionary::Entry> entries;
                for (std::uint32_t i = pick(0, 3); i > 0; --i) {
                    entries.emplace_back("K" + std::to_string(i), value(levels - 1));
                }
                return Object::dictionary(pdf::Dictionary(std::move(entries)));
            }
        }
    }

    Object indirect() {
        switch (pick(0, 5)) {
            case 0: return reference();  // a link of a chain (or a cycle)
            case 1: return font();
            case 2: return colour_space();
            case 3: return some_name();
            // A stream whose /Resources the walk must enter; its data is empty, matching /Length
            // 0.
            case 4: {
                pdf::Stream stream;
                stream.dictionary = pdf::Dictionary(
                    {{"Type", Object::name("XObject")}, {"Resources", resources()}, {"Length", Object::integer(0)}});
                return Object::stream(std::move(stream));
            }
            default: return value(3);
        }
    }

    std::mt19937 rng_;
    std::uint32_t objects_ = 0;
};

// For each of 3000 seeded graphs, the inspector and the recursive walk must agree on success, on
// the error when both fail, and on the exact findings when both succeed.
TEST(UnicodeNames, AgreeWithAPlainRecursiveWalkOnGeneratedResourceGraphs) {
    int failures = 0;
    int with_findings = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        GraphGenerator generator(seed);
        std::vector<PageEntry> pages;
        const pdf::Document document = generator.document(pages);
        const std::uint64_t limit = generator.depth_limit();
        SafetyLimits limits;
        limits.max_reference_depth = limit;

        auto walked = inspect(document, pages, limits);
        // A fresh RecursiveWalk per seed, since its visited set and findings are never reset.
        auto expected = RecursiveWalk(document, limit).run(pages);
        ASSERT_EQ(walked.has_value(), expected.has_value()) << "seed " << seed;
        if (walked) {
            ASSERT_EQ(*walked, *expected) << "seed " << seed;
            if (!walked->empty()) ++with_findings;
        } else {
            ASSERT_EQ(walked.error(), expected.error()) << "seed " << seed;
            ++failures;
        }
    }
    // The generated graphs reach both outcomes often.
    EXPECT_GT(failures, 100);
    // Both counters must exceed their floors, so a generator that stopped producing depth failures
    // or invalid names would fail this test rather than pass with nothing compared.
    EXPECT_GT(with_findings, 500);
}

}  // namespace
}  // namespace vornel::unicode_names
