// Executing page content: the operator loop and its graphics state, the size
// limits and the execution budget, resources and colour-space selection, on
// documents assembled in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/icc_based.hpp"
#include "content/content_support.hpp"
#include "content/content_test_document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::content_support {
namespace {

using test::kUnlimited;
using test::messages;
using test::parse_object_text;
using test::repeat;
using TestDocument = test::ContentDocument;

// A compact text of a recorded colour space.
std::string show(const pdf::Object& object) {
    // Strings collapse to "<>" whatever their bytes and dictionaries to "<<>>", so an Indexed
    // lookup table or CalRGB parameters never change the expected text; other kinds print "?".
    switch (object.kind()) {
        case pdf::ObjectKind::Integer: return std::to_string(*object.as_integer());
        case pdf::ObjectKind::Name: return "/" + std::string(*object.as_name());
        case pdf::ObjectKind::String: return "<>";
        case pdf::ObjectKind::Reference:
            return fmt::format("{} {} R", object.as_reference()->number, object.as_reference()->generation);
        case pdf::ObjectKind::Array: {
            std::string text = "[";
            // The separator is added only once the text holds more than "[", so the first item
            // follows the bracket directly, as in [/Indexed /DeviceGray 1 <>].
            for (const pdf::Object& item : *object.as_array()) text += (text.size() > 1 ? " " : "") + show(item);
            return text + "]";
        }
        case pdf::ObjectKind::Dictionary: return "<<>>";
        default: return "?";
    }
}

TEST(ContentExecution, DocumentWithoutPagesGivesTheEmptySummary) {
    TestDocument doc;
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    // An empty page list runs no content, and the result must equal a default-constructed summary,
    // not merely succeed.
    auto result = execute_content(doc.document, {}, cache, mcids, SafetyLimits{});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ContentExecutionSummary{});
}

TEST(ContentExecution, APageThatIsNoDictionaryEndsTheLoad) {
    TestDocument doc;
    doc.object(1, "[1 2]");
    // error() returns the load's error text: a page object that is an array ends the whole load
    // instead of being skipped.
    EXPECT_EQ(doc.error(), "required object has an unexpected type: page is not a dictionary");
}

TEST(ContentExecution, UndefinedOperatorsKeepTheirFirstLocation) {
    TestDocument doc;
    // Each undefined operator is kept once with the location of its first use, in a map ordered by
    // name. The malformed number 1.2.3 counts as an operator, d0 and d1 with their operands are
    // defined, and BX/EX does not hide bar.
    doc.page("foo foo 0 0 d0 0 0 1 1 0 0 d1 1.2.3 BX bar EX q Q");
    auto summary = doc.summary();
    EXPECT_EQ(summary.undefined_operators,
              (std::map<std::string, std::string>{{"1.2.3", "page 1"}, {"bar", "page 1"}, {"foo", "page 1"}}));
}

TEST(ContentExecution, UnbalancedOrUnreadableStreamsRunNothing) {
    // Each stream fails to parse (an unclosed string, a stray ], a bad dictionary), and then none
    // of its operators run, so its foo is never recorded.
    for (const char* content : {"q (never closed Q foo", "foo ] bar", "<< 1 2 >> foo"}) {
        TestDocument doc;
        doc.page(content);
        auto summary = doc.summary();
        EXPECT_TRUE(summary.undefined_operators.empty()) << content;
    }
}

TEST(ContentExecution, GraphicsStateNesting) {
    struct Case {
        std::string content;
        std::vector<std::string> findings;
    };
    // Depths up to 28 pass; every push that reaches 29 or more is reported, again each time it is
    // reached, so 30 pushes report 29 and 30, two Q drop to 28, and the next q reports 29 once
    // more. In the last case each "q 1 Q" is a net push, since "1 Q" is ignored, so 28 repeats
    // reach exactly 28.
    const std::vector<Case> cases = {
        {repeat("q ", 28), {}},
        {repeat("q ", 29), {"page 1 reaches graphics-state nesting depth 29"}},
        {repeat("q ", 30) + "Q Q q",
         {"page 1 reaches graphics-state nesting depth 29", "page 1 reaches graphics-state nesting depth 30",
          "page 1 reaches graphics-state nesting depth 29"}},
        // Q on an empty stack, and q or Q with operands, are ignored.
        {"Q Q " + repeat("1 q ", 40) + repeat("q 1 Q ", 28), {}},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.page(c.content);
        EXPECT_EQ(messages(doc.summary().graphics_state_nesting_failures), c.findings) << c.content;
    }

    TestDocument at_limit;
    // 256 pushes still load and report every depth from 29 to 256, 256 - 28 = 228 findings; a
    // 257th push exceeds the reference-depth limit of 256 and ends the load with its message.
    at_limit.page(repeat("q ", 256));
    EXPECT_EQ(at_limit.summary().graphics_state_nesting_failures.size(), 228u);
    TestDocument past_limit;
    past_limit.page(repeat("q ", 257));
    EXPECT_EQ(past_limit.error(), "reference chain exceeds the configured depth of 256");
}

TEST(ContentExecution, TheStreamsOfOnePageShareTheGraphicsStateStack) {
    TestDocument doc;
    doc.object(1, "<< /Type /Page /Contents [2 0 R 3 0 R] >>");
    doc.stream(2, repeat("q ", 29));
    // Stream 3 continues at the depth stream 2 left, so its single q reports depth 30.
    doc.stream(3, "q");
    EXPECT_EQ(messages(doc.summary().graphics_state_nesting_failures),
              (std::vector<std::string>{"page 1 reaches graphics-state nesting depth 29",
                                        "page 1 reaches graphics-state nesting depth 30"}));
}

TEST(ContentExecution, IccCmykOverprint) {
    // Only op with OPM 1 and a four-component profile chosen by cs counts for a fill; OP alone
    // does not, nor op without OPM, OPM 2 or a three-component profile. In the S B case the stroke
    // side fires for both painters, and in the last case "1 f" has an operand and is ignored.
    const char* page_entries =
        "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] /CS3 [/ICCBased 6 0 R] >>"
        " /ExtGState << /GS0 << /op true /OPM 1 >> /GS1 << /OP true /OPM 1 >> /GS2 << /op true >>"
        " /GS3 << /OP true /op false /OPM 2 >> >> >>";
    struct Case {
        const char* content;
        std::size_t findings;
    };
    const Case cases[] = {
        {"/CS0 cs /GS0 gs f", 1},
        // k keeps the ICC flag of the earlier cs.
        {"/CS0 cs /GS0 gs 0 0 0 1 k f", 1},
        {"/CS0 cs /GS1 gs f", 0},
        {"/CS0 CS /GS1 gs S B", 2},
        {"/CS3 cs /GS0 gs f", 0},
        {"/CS0 cs /GS2 gs f", 0},
        {"/CS0 cs /GS3 gs f", 0},
        {"/CS0 cs /GS0 gs f 1 f", 1},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.page(c.content, page_entries);
        // Objects 5 and 6 are ICC profile streams with four and three components; only /N 4 makes
        // a space ICCBased CMYK.
        doc.stream(5, "", "<< /N 4 >>");
        doc.stream(6, "", "<< /N 3 >>");
        auto summary = doc.summary();
        ASSERT_EQ(summary.icc_cmyk_overprint_failures.size(), c.findings) << c.content;
        if (c.findings == 1) {
            EXPECT_EQ(summary.icc_cmyk_overprint_failures[0],
                      (RuleFailure{"page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting", {}}));
        }
    }
}

TEST(ContentExecution, PaintingWithoutAColourSetCountsAsDefaultGray) {
    struct Case {
        const char* content;
        bool default_gray;
    };
    // A side never set by any colour operator paints as default gray; Q restores the unset state.
    // Text paints by its mode: 3 and 7 paint nothing, 1 and 5 stroke, 2 and 6 use both, 0 and 4
    // fill, and in mode 9 the unset fill colour counts.
    const Case cases[] = {
        {"0 0 1 rg f", false},
        {"f", true},
        {"0 g S", true},
        {"0 G 0 g B", false},
        {"/DeviceRGB cs f", false},
        {"q 0 g Q f", true},
        {"BT (a) Tj ET", true},
        {"0 g BT (a) Tj ET", false},
        // Text paints with the colours its rendering mode uses.
        {"3 Tr (a) Tj", false},
        {"7 Tr (a) Tj", false},
        {"0 g 1 Tr (a) Tj", true},
        {"0 G 1 Tr (a) Tj", false},
        {"0 G 5 Tr (a) Tj", false},
        {"0 g 2 Tr (a) Tj", true},
        {"0 g 0 G 6 Tr (a) Tj", false},
        {"0 G 4 Tr (a) Tj", true},
        {"0 G 9 Tr (a) Tj", true},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.page(c.content);
        EXPECT_EQ(doc.summary().default_gray_painting, c.default_gray) << c.content;
    }
}

TEST(ContentExecution, FontUsesOnePerKey) {
    TestDocument doc;
    // /F1 is an indirect font keyed by its object, /F2 and /F3 direct dictionaries keyed by page
    // and name. Text under /Missing is not recorded, and "/F2 Tf" lacks its size so it is ignored
    // and (y) stays under /Missing. Nested TJ arrays, ' and " all show text.
    doc.page("BT /F1 12 Tf (ab) Tj /F2 12 Tf [(c) 5 [(d)]] TJ /F3 1 Tf (e) ' /F1 1 Tf 1 2 (f) \" "
             "/Missing 1 Tf (z) Tj /F2 Tf (y) Tj ET",
             "/Resources << /Font << /F1 10 0 R /F2 << /Subtype /Type1 >> /F3 << /Subtype /TrueType >> >> >>");
    doc.object(10, "<< /Type /Font >>");
    auto summary = doc.summary();
    ASSERT_EQ(summary.font_uses.size(), 3u);
    EXPECT_EQ(summary.font_uses[0].key, ResourceKey(PdfObjectId{10, 0}));
    EXPECT_EQ(summary.font_uses[0].location, "font object 10 0");
    EXPECT_EQ(summary.font_uses[0].shown_bytes.distinct_bytes(), "abf");
    EXPECT_EQ(summary.font_uses[1].key, ResourceKey(std::string("page 1/Font /F2")));
    EXPECT_EQ(summary.font_uses[1].location, "direct font /F2 in page 1");
    EXPECT_EQ(summary.font_uses[1].shown_bytes.distinct_bytes(), "cd");
    EXPECT_EQ(summary.font_uses[2].key, ResourceKey(std::string("page 1/Font /F3")));
    EXPECT_EQ(summary.font_uses[2].shown_bytes.distinct_bytes(), "e");
    // /F1 showed (ab) and later (f), giving two runs; each run records the page object it was
    // shown on.
    ASSERT_EQ(summary.font_uses[0].runs.size(), 2u);
    EXPECT_EQ(summary.font_uses[0].runs[1].bytes, "f");
    EXPECT_EQ(summary.font_uses[0].runs[1].page, (PdfObjectId{1, 0}));
}

TEST(ContentExecution, TextRenderingModeOfAFontUse) {
    TestDocument doc;
    // Mode 3 hides (a) and (c), and 3.0 counts as 3, so only b and d enter shown_bytes. With
    // visible text among its shows the use reports mode 0; the second document, whose only show is
    // invisible, reports 3.
    doc.page("BT /F1 1 Tf 3 Tr (a) Tj 0 Tr (b) Tj 3 Tr (a) Tj 3.0 Tr (c) Tj 2 Tr (d) Tj ET",
             "/Resources << /Font << /F1 10 0 R >> >>");
    auto summary = doc.summary();
    ASSERT_EQ(summary.font_uses.size(), 1u);
    const FontUse& use = summary.font_uses[0];
    EXPECT_EQ(use.text_rendering_mode, 0);
    EXPECT_EQ(use.shown_bytes.distinct_bytes(), "bd");
    // Runs in every mode, each distinct run once.
    std::vector<std::string> runs;
    for (const FontTextRun& run : use.runs) runs.push_back(run.bytes);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "c", "d"}));

    TestDocument invisible;
    invisible.page("BT /F1 1 Tf 3 Tr (a) Tj ET", "/Resources << /Font << /F1 10 0 R >> >>");
    EXPECT_EQ(invisible.summary().font_uses.at(0).text_rendering_mode, 3);
}

TEST(ContentExecution, ResourcesInheritedFromThePageTree) {
    TestDocument doc;
    doc.object(1, "<< /Type /Page /Parent 3 0 R /Contents 2 0 R >>");
    // Page 1 has no /Resources, so every name resolves through its parent. /GS9 exists nowhere and
    // is not listed, /CS0 leads to a device space and is not listed, and /F1 used twice is listed
    // once; the names are sorted and the failure names content stream 2.
    doc.stream(2, "/Im0 Do /F1 1 Tf /GS9 gs /CS0 cs /CS1 cs /F1 1 Tf");
    doc.object(3, "<< /Type /Pages /Kids [1 0 R] /Resources << /Font << /F1 4 0 R >> /XObject << /Im0 5 0 R >>"
                  " /ColorSpace << /CS0 /DeviceRGB /CS1 [/CalRGB << >>] >> >> >>");
    auto summary = doc.summary();
    EXPECT_EQ(summary.inherited_resources_failures,
              (std::vector<RuleFailure>{
                  {"page 1 refers to resources inherited from its page: /CS1, /F1, /Im0", PdfObjectId{2, 0}}}));
    EXPECT_EQ(show(summary.selected_color_spaces.at(0).color_space), "/DeviceRGB");

    TestDocument own;
    // A page holding the same names in its own resources gives no finding.
    own.page("/F1 1 Tf /Im0 Do", "/Resources << /Font << /F1 4 0 R >> /XObject << /Im0 5 0 R >> >>");
    EXPECT_TRUE(own.summary().inherited_resources_failures.empty());
}

struct Selection {
    std::string location;
    std::string color_space;
    friend bool operator==(const Selection&, const Selection&) = default;
};
// Lets a failing comparison print each selection as "location = space" instead of raw bytes.
void PrintTo(const Selection& s, std::ostream* os) { *os << s.location << " = " << s.color_space; }

std::vector<Selection> selections(const ContentExecutionSummary& summary) {
    std::vector<Selection> out;
    for (const SelectedColorSpace& s : summary.selected_color_spaces) out.push_back({s.location, show(s.color_space)});
    return out;
}

TEST(ContentExecution, ColourSpaceSelection) {
    struct Case {
        const char* color_spaces;
        const char* content;
        std::vector<Selection> expected;
    };
    // Device colour operators are recorded at the page's Default entry of their family and resolve
    // to the Default space when one is defined. Abbreviations such as /RGB and /G expand, named
    // resources are followed into Indexed bases, Separation and DeviceN alternates, and a device
    // alternate is itself replaced by its Default. Unknown names such as /Other are kept as
    // written, and an array operand, [/Pattern] cs, records nothing.
    const std::vector<Case> cases = {
        {"<< >>", "0 0 1 rg 0 G 0 0 0 1 K", {{"page 1/DefaultRGB", "/DeviceRGB"}, {"page 1/DefaultGray", "/DeviceGray"},
                                           {"page 1/DefaultCMYK", "/DeviceCMYK"}}},
        {"<< /DefaultRGB [/ICCBased 5 0 R] >>", "/RGB cs 1 0 0 rg",
         {{"page 1/cs", "[/ICCBased 5 0 R]"}, {"page 1/DefaultRGB", "[/ICCBased 5 0 R]"}}},
        // A Default space that leads back to its device space resolves to it.
        {"<< /DefaultRGB /DeviceRGB >>", "1 0 0 rg /DeviceRGB cs /RGB CS",
         {{"page 1/DefaultRGB", "/DeviceRGB"}, {"page 1/cs", "/DeviceRGB"}, {"page 1/CS", "/DeviceRGB"}}},
        {"<< /DefaultCMYK [/Indexed /DeviceCMYK 1 <00>] >>", "0 0 0 1 k",
         {{"page 1/DefaultCMYK", "[/Indexed /DeviceCMYK 1 <>]"}}},
        {"<< /CS0 [/Indexed /CS1 255 <00>] /CS1 [/ICCBased 7 0 R] >>", "/CS0 cs",
         {{"page 1/cs", "[/Indexed [/ICCBased 7 0 R] 255 <>]"}}},
        {"<< /CS0 [/Separation /Spot /DeviceRGB 8 0 R] /DefaultRGB [/CalRGB << >>] >>", "/CS0 CS",
         {{"page 1/CS", "[/Separation /Spot [/CalRGB <<>>] 8 0 R]"}}},
        {"<< /CS0 [/Separation /Spot [/ICCBased 7 0 R] 8 0 R] >>", "/CS0 cs",
         {{"page 1/cs", "[/Separation /Spot [/ICCBased 7 0 R] 8 0 R]"}}},
        {"<< /CS0 [/DeviceN [/A /B] /CS1 8 0 R] /CS1 /G >>", "/CS0 cs",
         {{"page 1/cs", "[/DeviceN [/A /B] /DeviceGray 8 0 R]"}}},
        {"<< /CS0 9 0 R >>", "/CS0 cs /Pattern cs /Other cs [/Pattern] cs",
         {{"page 1/cs", "[/Indexed /DeviceGray 1 <>]"}, {"page 1/cs", "/Pattern"}, {"page 1/cs", "/Other"}}},
        {"<< >>", "BI /CS /G ID x EI", {{"page 1/inline image", "/DeviceGray"}}},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.page(c.content, fmt::format("/Resources << /ColorSpace {} >>", c.color_spaces));
        // Object 9 is used only by the case with /CS0 9 0 R; defining it in every case changes
        // nothing for the others.
        doc.object(9, "[/Indexed /G 1 <00>]");
        EXPECT_EQ(selections(doc.summary()), c.expected) << c.content;
    }
}

TEST(ContentExecution, RepeatedSelectionsAreKeptOnceWithTheirOrder) {
    TestDocument doc;
    // selected_color_spaces keeps each distinct location and space once, in first-seen order, and
    // selected_color_space_order replays the sequence as runs of index and count: three 0 g give
    // {0, 3}, and 0 G also maps to index 0 since stroke and fill gray share the DefaultGray
    // location.
    doc.page("0 g 0 g 0 g /CS0 cs /CS0 cs 1 g /CS0 cs 0 G /CS1 cs",
             "/Resources << /ColorSpace << /CS0 [/CalRGB << >>] /CS1 /DeviceGray >> >>");
    auto summary = doc.summary();
    EXPECT_EQ(selections(summary), (std::vector<Selection>{{"page 1/DefaultGray", "/DeviceGray"},
                                                           {"page 1/cs", "[/CalRGB <<>>]"},
                                                           {"page 1/cs", "/DeviceGray"}}));
    EXPECT_EQ(summary.selected_color_space_order,
              (std::vector<ColorSpaceSelectionRun>{{0, 3}, {1, 2}, {0, 1}, {1, 1}, {0, 1}, {2, 1}}));
}

TEST(ContentExecution, RepeatedSelectionsReplayTheirInheritedNames) {
    // /CS0 is found only in inherited resources and leads to a device space:
    // each selection takes the name out again, also after Tf put it in.
    TestDocument doc;
    doc.object(1, "<< /Type /Page /Parent 3 0 R /Contents 2 0 R >>");
    // /CS1 is a CalGray space found only in inherited resources, so it stays listed however often
    // it is selected.
    doc.stream(2, "/CS1 cs /CS0 cs /CS0 Tf /CS1 cs /CS0 cs");
    doc.object(3, "<< /Type /Pages /Resources << /ColorSpace << /CS0 /DeviceRGB /CS1 [/CalGray << >>] >>"
                  " /Font << /CS0 9 0 R >> >> >>");
    EXPECT_EQ(messages(doc.summary().inherited_resources_failures),
              (std::vector<std::string>{"page 1 refers to resources inherited from its page: /CS1"}));
}

TEST(ContentExecution, PatternAndIccCmykFlags) {
    TestDocument doc;
    doc.object(1, "<< /Type /Page /Contents 2 0 R /Resources << /ColorSpace << /P [/Pattern /DeviceRGB]"
                  " /I4 [/ICCBased 5 0 R] /I3 [/ICCBased 6 0 R] /I0 [/ICCBased 7 0 R] >> >> >>");
    doc.stream(5, "", "<< /N 4 >>").stream(6, "", "<< /N 3 >>").stream(7, "", "<< >>");
    pdf::Dictionary resources = *parse_object_text("<< /ColorSpace << /P [/Pattern /DeviceRGB] /I4 [/ICCBased 5 0 R]"
                                                   " /I3 [/ICCBased 6 0 R] /I0 [/ICCBased 7 0 R] >> >>")
                                     .as_dictionary();
    SafetyLimits limits;
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    // The executor is driven directly, without running pages; the parsed resources are passed for
    // both resource arguments of record_color_space.
    ContentExecutor executor(doc.document, limits, cache, mcids, 0);
    auto flags = [&](const char* name) {
        InheritedNames names;
        auto result = executor.record_color_space(pdf::Object::name(name), &resources, &resources, false, "x", names);
        EXPECT_TRUE(result.has_value());
        return std::pair{result->pattern, result->icc_cmyk};
    };
    // The /Pattern name and a [/Pattern base] array both set pattern; only the profile with /N 4
    // sets icc_cmyk, while /N 3 and a profile without /N do not.
    EXPECT_EQ(flags("Pattern"), std::pair(true, false));
    EXPECT_EQ(flags("P"), std::pair(true, false));
    EXPECT_EQ(flags("I4"), std::pair(false, true));
    EXPECT_EQ(flags("I3"), std::pair(false, false));
    EXPECT_EQ(flags("I0"), std::pair(false, false));
}

TEST(ContentExecution, ColourSpaceCyclesEndTheLoadWhateverTheDepthLimit) {
    SafetyLimits unlimited;
    unlimited.max_reference_depth = kUnlimited;
    // Three cycles: a name naming itself, two names joined through an Indexed base, and an object
    // that is its own base. Even with the depth limit lifted each ends the load with the depth
    // message, naming kUnlimited as the depth.
    for (const char* color_spaces : {"<< /CS0 /CS0 >>", "<< /CS0 /CS1 /CS1 [/Indexed /CS0 1 <00>] >>",
                                     "<< /CS0 9 0 R >>"}) {
        TestDocument doc;
        doc.page("/CS0 cs", fmt::format("/Resources << /ColorSpace {} >>", color_spaces));
        doc.object(9, "[/Indexed 9 0 R 1 <00>]");
        EXPECT_EQ(doc.error(unlimited), fmt::format("reference chain exceeds the configured depth of {}", kUnlimited))
            << color_spaces;
    }
}

TEST(ContentExecution, LongColourSpaceChains) {
    constexpr int kLength = 100000;
    std::string entries = "<< ";
    // /CS0 names /CS1 and so on up to /CS100000, an Indexed space: with the depth limit lifted the
    // 100001-name chain resolves to that space, while the default limit of 256 ends the load.
    for (int i = 0; i < kLength; ++i) entries += fmt::format("/CS{} /CS{} ", i, i + 1);
    entries += fmt::format("/CS{} [/Indexed /DeviceGray 1 <00>] >>", kLength);
    TestDocument doc;
    doc.page("/CS0 cs", fmt::format("/Resources << /ColorSpace {} >>", entries));
    SafetyLimits unlimited;
    unlimited.max_reference_depth = kUnlimited;
    EXPECT_EQ(selections(doc.summary(unlimited)),
              (std::vector<Selection>{{"page 1/cs", "[/Indexed /DeviceGray 1 <>]"}}));
    EXPECT_EQ(doc.error(), "reference chain exceeds the configured depth of 256");
}

TEST(ContentExecution, ContentsArrays) {
    SafetyLimits unlimited;
    unlimited.max_reference_depth = kUnlimited;

    TestDocument cycle;
    // Object 2 lists itself in its own /Contents array, a cycle that ends the load even with the
    // lifted limit.
    cycle.object(1, "<< /Type /Page /Contents 2 0 R >>").object(2, "[3 0 R 2 0 R]").stream(3, "foo");
    EXPECT_EQ(cycle.error(unlimited), fmt::format("reference chain exceeds the configured depth of {}", kUnlimited));

    // A chain of 10^5 arrays runs without recursion.
    constexpr std::uint32_t kLength = 100000;
    TestDocument chain;
    chain.object(1, "<< /Type /Page /Contents 10 0 R >>");
    // Object 10 + i holds only a reference to 11 + i, so the stream, object 100010, sits at the
    // end of 10^5 arrays.
    for (std::uint32_t i = 0; i < kLength; ++i) chain.object(10 + i, fmt::format("[{} 0 R]", 11 + i));
    chain.stream(10 + kLength, "foo");
    EXPECT_EQ(chain.summary(unlimited).undefined_operators.count("foo"), 1u);
    EXPECT_EQ(chain.error(), "reference chain exceeds the configured depth of 256");

    // Each level names the next twice: 2^60 executions end on the budget.
    TestDocument dag;
    dag.object(1, "<< /Type /Page /Contents 10 0 R >>");
    for (std::uint32_t i = 0; i < 60; ++i) dag.object(10 + i, fmt::format("[{0} 0 R {0} 0 R]", 11 + i));
    dag.stream(70, "0 g");
    // An input size of 0 adds no file allowance, so the budget is 4 x 65536 = 262144 and runs out
    // long before 2^60 runs of the three-byte stream; the message is the total-size one.
    dag.input_size = 0;
    SafetyLimits small;
    small.max_total_content_size = 1 << 16;
    EXPECT_EQ(dag.error(small), "content streams exceed the total decoded-size limit of 65536 bytes");
}

TEST(ContentExecution, ExecutionBudgetBoundary) {
    // One stream of 100 bytes executed n times at location "page 1" costs
    // n * (100 + 6 + 64) plus 70 for the array; the budget is four times the
    // total limit (at most 64 MiB) and sixteen times the file.
    auto run = [](std::size_t runs, std::uint64_t input_size, bool replay = false) {
        TestDocument doc;
        std::string array = "[";
        for (std::size_t i = 0; i < runs; ++i) array += "3 0 R ";
        doc.object(1, "<< /Type /Page /Contents 2 0 R >>").object(2, array + "]").stream(3, std::string(100, ' '));
        doc.input_size = input_size;
        doc.replay = replay;
        SafetyLimits limits;
        limits.max_total_content_size = 4250;  // budget 17000 = 70 + 99.6 runs
        return doc.error(limits);
    };
    // Each run costs 100 + 6 + 64 = 170: 99 runs cost 16830 + 70 = 16900, within 17000, and 100
    // runs cost 17070, over it.
    EXPECT_EQ(run(99, 0), "no error");
    EXPECT_EQ(run(100, 0), "content streams exceed the total decoded-size limit of 4250 bytes");
    // The file widens the budget by sixteen times its size: 100 runs cost 17070.
    EXPECT_EQ(run(100, 4), "content streams exceed the total decoded-size limit of 4250 bytes");
    // Five bytes of file add 80 for a budget of 17080, enough for 17070, while four add only 64.
    EXPECT_EQ(run(100, 5), "no error");
    // Executed twice (the second run recorded), then given the outcome of
    // the second run: every later run costs 70.
    EXPECT_EQ(run(100, 0, true), "no error");
    // With replay the first two runs cost 170 each and the rest 70: 239 runs cost 340 + 237 x 70 +
    // 70 = 17000, exactly the budget and still allowed, and 240 runs cost 17070.
    EXPECT_EQ(run(239, 0, true), "no error");
    EXPECT_EQ(run(240, 0, true), "content streams exceed the total decoded-size limit of 4250 bytes");
}

TEST(ContentExecution, StreamAndTotalSizeLimits) {
    struct Case {
        std::string contents;
        std::uint64_t stream_limit;
        std::uint64_t total_limit;
        const char* outcome;
    };
    // Stream 2 "q Q q Q qQ" and stream 3 "0 0 m l S " are ten bytes each, so limits of 10 and 20
    // are met exactly and 9 and 19 are exceeded. Stream 5 holds "foo", which does not inflate and
    // counts as its three written bytes against the limits 2 and 3.
    const std::vector<Case> cases = {
        {"2 0 R", 10, 100, "no error"},
        {"2 0 R", 9, 100, "a content stream exceeds the decoded-size limit of 9 bytes"},
        {"[2 0 R 3 0 R]", 100, 20, "no error"},
        {"[2 0 R 3 0 R]", 100, 19, "content streams exceed the total decoded-size limit of 19 bytes"},
        // A stream run twice is decoded and counted once.
        {"[2 0 R 2 0 R 2 0 R]", 100, 10, "no error"},
        // Flate data that inflate past the limit; data that do not inflate
        // are counted as written, under the same limit.
        {"4 0 R", 999, 1000, "a content stream exceeds the decoded-size limit of 999 bytes"},
        {"5 0 R", 2, 100, "a content stream exceeds the decoded-size limit of 2 bytes"},
        {"5 0 R", 3, 100, "no error"},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.object(1, "<< /Type /Page /Contents " + c.contents + " >>");
        doc.stream(2, "q Q q Q qQ").stream(3, "0 0 m l S ");
        doc.stream(4, vornel::test::flate(std::string(1000, ' ')), "<< /Filter /FlateDecode >>");
        doc.stream(5, "foo", "<< /Filter /FlateDecode >>");
        SafetyLimits limits;
        limits.max_decoded_stream_size = c.stream_limit;
        limits.max_total_content_size = c.total_limit;
        EXPECT_EQ(doc.error(limits), c.outcome) << c.contents;
    }

    // The stored data of a broken stream are not run as content.
    TestDocument broken;
    broken.page("");
    broken.stream(2, "foo", "<< /Filter /FlateDecode >>");
    const ContentExecutionSummary summary = broken.summary();
    EXPECT_TRUE(summary.undefined_operators.empty());
    ASSERT_EQ(summary.unreadable_streams.size(), 1u);
    // The broken stream is listed instead by its object id in unreadable_streams.
    EXPECT_EQ(summary.unreadable_streams[0].id, (PdfObjectId{2, 0}));
}

TEST(ContentExecution, TwoPagesShareOneDecodedStream) {
    TestDocument doc;
    doc.object(1, "<< /Type /Page /Contents 3 0 R >>").object(2, "<< /Type /Page /Contents 3 0 R >>");
    doc.stream(3, "foo 0 g");
    SafetyLimits limits;
    // The total limit of 7 equals the length of "foo 0 g": two pages running stream 3 stay within
    // it only because the stream is decoded and counted once, and it remains in the caller's cache
    // afterwards.
    limits.max_total_content_size = 7;
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    std::vector<PageEntry> pages{PageEntry::reference({1, 0}), PageEntry::reference({2, 0})};
    auto result = execute_content(doc.document, pages, cache, mcids, limits, 1 << 20);
    ASSERT_TRUE(result.has_value());
    // Each page records its own 0 g selection, since the locations differ.
    EXPECT_EQ(result->selected_color_spaces.size(), 2u);
    EXPECT_NE(cache.find({3, 0}), nullptr);
}

// Many streams selecting one colour space of shared resources: an entry per
// stream (its own location), all sharing one kept copy of the space; the
// colour-space findings are those of entries holding copies of their own.
TEST(ContentExecution, OneColourSpaceSelectedByManyStreamsIsKeptOnce) {
    constexpr std::uint32_t kPages = 30;
    // 768 bytes are a full lookup table for Indexed DeviceRGB with hival 255, (255 + 1) x 3.
    const std::string lookup = "(" + std::string(768, 'x') + ")";
    struct Case {
        const char* name;
        // The content of each page, in a stream of the page's own (object
        // 200 + i) or one that all pages share (object 3).
        std::string content;
        bool own_stream;
        // Page i's /Resources ({} is 300 + i, an object of the page's own
        // holding [/CalRGB << >>]).
        std::string resources;
        const char* location;  // of page 1's entry
        std::size_t per_page;  // entries
        std::string resolved;
    };
    const std::string indexed = "[/Indexed /DeviceRGB 255 " + lookup + "]";
    const std::vector<Case> cases = {
        {"a stream of each page's own", "/CS0 cs", true, "9 0 R", "page 1/cs", 1, indexed},
        {"one content stream", "/CS0 cs 0 sc", false, "9 0 R", "page 1/cs", 1, indexed},
        {"a form drawn by every page", "/Fm0 Do", true, "9 0 R", "page 1/XObject /Fm0/cs", 1, indexed},
        {"resources of each page's own", "/CS0 CS /CS0 cs", true, "<< /ColorSpace 10 0 R >>", "page 1/CS", 2,
         indexed},
        // The shared Indexed array is resolved along a chain of each page's
        // own, to equal values: one copy still.
        {"a base that each page names by its own object", "/CS0 cs", true,
         "<< /ColorSpace << /CS0 12 0 R /B {} 0 R >> >>", "page 1/cs", 1,
         "[/Indexed [/CalRGB << >>] 255 " + lookup + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        doc.pages.clear();
        doc.object(9, "<< /ColorSpace 10 0 R /XObject << /Fm0 11 0 R >> >>");
        doc.object(10, "<< /CS0 " + indexed + " >>");
        doc.stream(11, "/CS0 cs", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 9 0 R >>");
        doc.object(12, "[/Indexed /B 255 " + lookup + "]");
        doc.stream(3, c.content);
        for (std::uint32_t i = 1; i <= kPages; ++i) {
            const std::uint32_t contents = c.own_stream ? 200 + i : 3;
            // fmt::runtime is needed because the format string comes from the case at run time;
            // cases without {} ignore the argument.
            const std::string resources = fmt::format(fmt::runtime(c.resources), 300 + i);
            doc.object(100 + i, fmt::format("<< /Type /Page /Resources {} /Contents {} 0 R >>", resources, contents));
            doc.object(300 + i, "[/CalRGB << >>]");
            if (c.own_stream) doc.stream(200 + i, c.content);
            doc.pages.push_back(100 + i);
        }
        const ContentExecutionSummary summary = doc.summary();
        ASSERT_EQ(summary.selected_color_spaces.size(), kPages * c.per_page);
        EXPECT_EQ(summary.selected_color_spaces[0].location, c.location);
        std::set<const pdf::Object*> kept;
        // Collecting the addresses of the kept objects shows sharing: a single address across all
        // entries means one stored copy.
        for (const SelectedColorSpace& s : summary.selected_color_spaces) kept.insert(&s.color_space.get());
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_EQ(summary.selected_color_spaces[0].color_space, parse_object_text(c.resolved));

        ContentExecutionSummary copies = summary;
        // copies gives every entry an object of its own, and icc_based::inspect must find the same
        // on both, so sharing cannot change the findings.
        for (SelectedColorSpace& s : copies.selected_color_spaces) s.color_space = pdf::Object(s.color_space.get());
        auto shared = icc_based::inspect(doc.document, summary, SafetyLimits{});
        auto separate = icc_based::inspect(doc.document, copies, SafetyLimits{});
        ASSERT_TRUE(shared.has_value());
        ASSERT_TRUE(separate.has_value());
        EXPECT_EQ(*shared, *separate);
    }
}

// The uses of one direct ExtGState of shared resources under many pages
// share one copy of its dictionary.
TEST(ContentExecution, OneDirectExtGStateUsedByManyPagesIsKeptOnce) {
    TestDocument doc;
    doc.pages.clear();
    // Resources object 9 holds /GS0 directly; each of the 20 pages keys its use by its own page
    // and name, yet every use points at one dictionary.
    doc.object(9, "<< /ExtGState << /GS0 << /CA 0.5 /HT 12 0 R >> >> >>");
    for (std::uint32_t i = 1; i <= 20; ++i) {
        doc.object(100 + i, fmt::format("<< /Type /Page /Resources 9 0 R /Contents {} 0 R >>", 200 + i));
        doc.stream(200 + i, "/GS0 gs");
        doc.pages.push_back(100 + i);
    }
    const ContentExecutionSummary summary = doc.summary();
    ASSERT_EQ(summary.extgstate_uses.size(), 20u);
    EXPECT_EQ(summary.extgstate_uses[19].key, ResourceKey(std::string("page 20/ExtGState /GS0")));
    std::set<const pdf::Dictionary*> kept;
    for (const ExtGStateUse& use : summary.extgstate_uses) kept.insert(&use.dictionary.get());
    EXPECT_EQ(kept.size(), 1u);
}

// The records of selections and uses are bounded by the input: a run that
// would keep more ends with the resource-limit error, one within it keeps
// every entry.
TEST(ContentExecution, RecordsOfSelectionsAreBoundedByTheInput) {
    struct Case {
        std::uint32_t pages;
        bool within;
    };
    // At 4 pages the records stay within the limit and at 400 they exceed it; the floor object
    // applies only while it lives, and the error then reports a limit of 10000 bytes.
    const std::vector<Case> cases = {{4, true}, {400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const SelectionRecordFloorForTesting floor(2000);
        TestDocument doc;
        doc.input_size = 1000;
        doc.pages.clear();
        doc.object(9, "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 (abcdef)] >> /ExtGState << /GS0 << >> >> >>");
        for (std::uint32_t i = 1; i <= c.pages; ++i) {
            doc.object(100 + i, fmt::format("<< /Type /Page /Resources 9 0 R /Contents {} 0 R >>", 200 + i));
            doc.stream(200 + i, "/CS0 cs /GS0 gs");
            doc.pages.push_back(100 + i);
        }
        auto result = doc.run();
        if (c.within) {
            ASSERT_TRUE(result.has_value()) << result.error().display();
            EXPECT_EQ(result->selected_color_spaces.size(), c.pages);
        } else {
            ASSERT_FALSE(result.has_value());
            // Exceeding the records limit is a WorkBudgetExceeded error, not a partial summary.
            EXPECT_EQ(result.error().kind(), PdfError::Kind::WorkBudgetExceeded);
            EXPECT_EQ(result.error().display(),
                      "the records of colour-space selections and resource uses exceeds the limit of 10000 bytes");
        }
    }
}

TEST(ContentExecution, ExtGStateUses) {
    TestDocument doc;
    // Uses are kept once per key in first-use order: /GS0 and /GS2 used twice give one entry each,
    // /GS2 keyed by its object 7, and /GS3, a string, gives none. The /CA 0.5 of /GS2 marks page 1
    // as using transparency.
    doc.page("/GS0 gs /GS1 gs /GS0 gs /GS2 gs /GS2 gs /GS3 gs",
             "/Resources << /ExtGState << /GS0 << /LW 1 >> /GS1 << /LW 2 >> /GS2 7 0 R /GS3 (no dictionary) >> >>");
    doc.object(7, "<< /CA 0.5 >>");
    auto summary = doc.summary();
    std::vector<ResourceKey> keys;
    for (const ExtGStateUse& use : summary.extgstate_uses) keys.push_back(use.key);
    EXPECT_EQ(keys, (std::vector<ResourceKey>{std::string("page 1/ExtGState /GS0"),
                                             std::string("page 1/ExtGState /GS1"), PdfObjectId{7, 0}}));
    EXPECT_EQ(summary.pages_with_transparency, (std::set<std::uint32_t>{1}));
}

TEST(ContentExecution, ExtGStateTransparency) {
    struct Case {
        const char* extgstate;
        bool transparent;
    };
    // CA or ca below 1 is transparency, while 2 or a non-number is not; a blend mode counts unless
    // Normal or Compatible or written as an array; an SMask counts only when it leads to the
    // dictionary object 9, not /None, null or the absent 99 0 R; and /CA 8 0 R reads 0.25 through
    // the reference.
    const Case cases[] = {
        {"<< >>", false},
        {"<< /CA 0.5 >>", true},
        {"<< /ca 0 >>", true},
        {"<< /CA 1.0 /BM /Normal >>", false},
        {"<< /CA 2 /ca 1 >>", false},
        {"<< /CA /Half >>", false},
        {"<< /BM /Multiply >>", true},
        {"<< /BM /Compatible >>", false},
        {"<< /BM [/Multiply] >>", false},
        {"<< /SMask /None >>", false},
        {"<< /SMask null >>", false},
        {"<< /SMask 9 0 R >>", true},
        {"<< /SMask 99 0 R >>", false},
        {"<< /CA 8 0 R >>", true},
    };
    TestDocument doc;
    doc.object(8, "0.25").object(9, "<< /S /Luminosity >>");
    SafetyLimits limits;
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    // The executor answers for one dictionary at a time, without any page being run.
    ContentExecutor executor(doc.document, limits, cache, mcids, 0);
    for (const Case& c : cases) {
        auto result = executor.extgstate_has_transparency(*parse_object_text(c.extgstate).as_dictionary());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.transparent) << c.extgstate;
    }
}

TEST(ContentExecution, PageGroups) {
    TestDocument transparent;
    // A /Transparency group marks the page even without content and selects no colour space.
    transparent.object(1, "<< /Type /Page /Group << /S /Transparency >> >>");
    auto summary = transparent.summary();
    EXPECT_EQ(summary.pages_with_transparency, (std::set<std::uint32_t>{1}));
    EXPECT_TRUE(summary.selected_color_spaces.empty());

    TestDocument colored;
    // A group of another subtype is not transparency but still records its /CS, with /RGB
    // expanded, at the location "page 1/Group".
    colored.object(1, "<< /Type /Page /Group << /S /Other /CS /RGB >> >>");
    summary = colored.summary();
    EXPECT_TRUE(summary.pages_with_transparency.empty());
    EXPECT_EQ(selections(summary), (std::vector<Selection>{{"page 1/Group", "/DeviceRGB"}}));
}

TEST(ContentExecution, InlineImagesShadingsAndIntents) {
    TestDocument doc;
    // The first inline image has /F /LZW, /I true and an unknown intent, and only it names a /CS;
    // both shadings record their spaces, /Sh1 through stream 5 with /G. Nonstandard intents keep
    // the location where each name first appears, and /Perceptual is standard.
    doc.page("BI /CS /RGB /F /LZW /I true /Intent /Foo ID x EI BI /F /JPX ID y EI /Bar ri /Perceptual ri "
             "/Sh0 sh /Sh1 sh BI /Intent /Foo ID z EI",
             "/Resources << /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceCMYK >> /Sh1 5 0 R >> >>");
    doc.stream(5, "", "<< /ShadingType 4 /ColorSpace /G >>");
    auto summary = doc.summary();
    EXPECT_EQ(summary.first_lzw_inline_image, "page 1/inline image");
    EXPECT_EQ(summary.first_disallowed_filter_inline_image, "page 1/inline image");
    EXPECT_EQ(summary.first_interpolated_inline_image, "page 1/inline image");
    EXPECT_EQ(summary.nonstandard_rendering_intents,
              (std::map<std::string, std::string>{{"Bar", "page 1"}, {"Foo", "page 1/inline image"}}));
    EXPECT_EQ(selections(summary), (std::vector<Selection>{{"page 1/inline image", "/DeviceRGB"},
                                                           {"page 1/Shading /Sh0", "/DeviceCMYK"},
                                                           {"page 1/Shading /Sh1", "/DeviceGray"}}));
}

TEST(ContentExecution, HexStringFlags) {
    TestDocument doc;
    // This one hex string sets both the odd-digit and the invalid-character flag.
    doc.page("<4 1G> Tj");
    auto summary = doc.summary();
    EXPECT_TRUE(summary.odd_hex_string);
    EXPECT_TRUE(summary.invalid_hex_string_character);
}

TEST(ContentExecution, FindingListsStopAtTheTextCap) {
    const std::string message = "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting";
    // needed is the message count whose total length first reaches kFindingTextCap, by ceiling
    // division; the page paints needed + 1000 times, yet the list stops at needed entries, the
    // last one whole.
    const std::size_t needed = (kFindingTextCap + message.size() - 1) / message.size();
    TestDocument doc;
    doc.page("/CS0 cs /GS0 gs " + repeat("f\n", needed + 1000),
             "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> /ExtGState << /GS0 << /op true /OPM 1 >> >> >>");
    doc.stream(5, "", "<< /N 4 >>");
    auto summary = doc.summary();
    EXPECT_EQ(summary.icc_cmyk_overprint_failures.size(), needed);
    EXPECT_EQ(summary.icc_cmyk_overprint_failures.back().message, message);
}

}  // namespace
}  // namespace vornel::content_support
