// Nested content: forms, images with their masks and alternates, tiling and
// shading patterns, Type 3 glyph procedures and annotation appearances, and
// the hostile shapes of nesting that must end on a limit or complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "content_test_document.hpp"

namespace vornel::content_support {
namespace {

using test::ContentDocument;
using test::kUnlimited;
using test::messages;
using test::repeat;

// The location of every recorded colour space with its object's name, in
// order of first selection.
std::vector<std::string> selections(const ContentExecutionSummary& summary) {
    std::vector<std::string> out;
    for (const SelectedColorSpace& selected : summary.selected_color_spaces) {
        auto name = selected.color_space.get().as_name();
        out.push_back(selected.location + " " + (name ? "/" + std::string(*name) : "?"));
    }
    return out;
}

const XObjectUse& use_of(const ContentExecutionSummary& summary, ResourceKey key) {
    static const XObjectUse missing;
    auto it = summary.xobject_uses.find(key);
    EXPECT_NE(it, summary.xobject_uses.end());
    return it == summary.xobject_uses.end() ? missing : it->second;
}

TEST(NestedContent, AFormThatInvokesItselfRunsOnce) {
    ContentDocument doc;
    doc.page("/F Do", "/Resources << /XObject << /F 3 0 R >> >>");
    doc.stream(3, "0 0 m S /F Do", "<< /Subtype /Form /Resources << /XObject << /F 3 0 R >> >> >>");
    auto summary = doc.summary();
    EXPECT_EQ(messages(summary.untagged_content_failures),
              (std::vector<std::string>{
                  "page 1/XObject /F contains path painting that is neither /Artifact nor tagged real content"}));
    EXPECT_EQ(summary.untagged_content_failures[0].object, (PdfObjectId{3, 0}));
    ASSERT_EQ(summary.xobject_uses.size(), 1u);
    const XObjectUse& use = use_of(summary, PdfObjectId{3, 0});
    EXPECT_TRUE(use.used_in_content);
    EXPECT_FALSE(use.used_as_appearance || use.used_as_alternate || use.used_as_mask || use.used_as_soft_mask);
}

TEST(NestedContent, AFormUsedByTwoPagesRunsOnBoth) {
    ContentDocument doc;
    doc.pages = {1, 4};
    doc.page("/F Do", "/Resources << /XObject << /F 3 0 R >> >>");
    doc.object(4, "<< /Type /Page /Resources << /XObject << /F 3 0 R >> >> /Contents 2 0 R >>");
    doc.stream(3, "0 0 m S", "<< /Subtype /Form /Group << /S /Transparency >> >>");
    auto summary = doc.summary();
    EXPECT_EQ(messages(summary.untagged_content_failures),
              (std::vector<std::string>{
                  "page 1/XObject /F contains path painting that is neither /Artifact nor tagged real content",
                  "page 2/XObject /F contains path painting that is neither /Artifact nor tagged real content"}));
    EXPECT_EQ(summary.xobject_uses.size(), 1u);
    EXPECT_EQ(summary.pages_with_transparency, (std::set<std::uint32_t>{1, 2}));
}

TEST(NestedContent, FormsShareTheMarkedContentAndCopyTheGraphicsState) {
    ContentDocument doc;
    // The form sees the page's open tagged content, starts from the page's
    // colour, and its unbalanced q does not leak into the page.
    doc.page("0 g /P <</MCID 0>> BDC /F Do EMC /F Do", "/Resources << /XObject << /F 3 0 R >> >>");
    doc.stream(3, "q q 0 0 m f", "<< /Subtype /Form >>");
    auto summary = doc.summary();
    EXPECT_EQ(messages(summary.untagged_content_failures),
              (std::vector<std::string>{
                  "page 1/XObject /F contains path painting that is neither /Artifact nor tagged real content"}));
    EXPECT_FALSE(summary.default_gray_painting);
}

TEST(NestedContent, ImagesAndWhatTheyReach) {
    ContentDocument doc;
    doc.page("/Im Do /Sm Do /Km Do /Mk Do",
             "/Resources << /XObject << /Im 3 0 R /Sm 4 0 R /Km 6 0 R /Mk 7 0 R >> >>");
    doc.stream(3, "",
               "<< /Subtype /Image /ColorSpace /DeviceRGB /SMask 4 0 R /Alternates [5 0 R << /Image 5 0 R >>] >>");
    doc.stream(4, "", "<< /Subtype /Image /ColorSpace /DeviceGray >>");
    doc.stream(5, "", "<< /Subtype /Image /ColorSpace /DeviceCMYK >>");
    // A colour-key mask, and an image mask (which selects no colour space).
    doc.stream(6, "", "<< /Subtype /Image /ColorSpace /DeviceRGB /Mask [0 1] >>");
    doc.stream(7, "", "<< /Subtype /Image /ImageMask true /ColorSpace /DeviceRGB >>");
    auto summary = doc.summary();
    EXPECT_EQ(selections(summary), (std::vector<std::string>{
                                       "page 1/XObject /Im /DeviceRGB",
                                       "page 1/XObject /Im/Alternate 1 /DeviceCMYK",
                                       "page 1/XObject /Sm /DeviceGray",
                                       "page 1/XObject /Km /DeviceRGB",
                                   }));
    const XObjectUse& soft_mask = use_of(summary, PdfObjectId{4, 0});
    EXPECT_TRUE(soft_mask.used_in_content && soft_mask.used_as_soft_mask);
    EXPECT_TRUE(use_of(summary, PdfObjectId{5, 0}).used_as_alternate);
    const XObjectUse& key_mask = use_of(summary, ResourceKey(std::string("page 1/XObject /Km/Mask")));
    EXPECT_TRUE(key_mask.used_as_mask);
    EXPECT_NE(key_mask.object.get().as_array(), nullptr);
    EXPECT_EQ(summary.xobject_uses.size(), 6u);
    EXPECT_EQ(summary.pages_with_transparency, (std::set<std::uint32_t>{1}));
    EXPECT_EQ(summary.untagged_content_failures.size(), 4u);
    EXPECT_EQ(summary.untagged_content_failures[0].message,
              "page 1/XObject /Im contains image XObject that is neither /Artifact nor tagged real content");
    EXPECT_EQ(summary.untagged_content_failures[0].object, (PdfObjectId{3, 0}));
}

TEST(NestedContent, IrregularXObjectsAreRecordedAndSkipped) {
    ContentDocument doc;
    doc.page("/D Do /R Do /N Do /Fm Do",
             "/Resources << /XObject << /D 3 0 R /R 4 0 R /N 9 0 R /Fm 6 0 R >> >>");
    // A form written as a dictionary: its use and group are recorded, it runs nothing.
    doc.object(3, "<< /Subtype /Form /Group << /S /Transparency /CS /DeviceCMYK >> >>");
    // /ImageMask by reference does not make an image mask.
    doc.stream(4, "", "<< /Subtype /Image /ImageMask 5 0 R /ColorSpace /DeviceRGB >>");
    doc.object(5, "true");
    // A form whose data do not decode runs nothing: its stored bytes would
    // paint an untagged path.
    doc.stream(6, "0 0 m S", "<< /Subtype /Form /Filter /FlateDecode >>");
    auto summary = doc.summary();
    EXPECT_EQ(selections(summary), (std::vector<std::string>{
                                       "page 1/XObject /D/Group /DeviceCMYK",
                                       "page 1/XObject /R /DeviceRGB",
                                   }));
    EXPECT_EQ(summary.xobject_uses.size(), 3u);
    EXPECT_EQ(summary.pages_with_transparency, (std::set<std::uint32_t>{1}));
    EXPECT_EQ(summary.untagged_content_failures.size(), 1u);
    ASSERT_EQ(summary.unreadable_streams.size(), 1u);
    EXPECT_EQ(summary.unreadable_streams[0].id, (PdfObjectId{6, 0}));
}

TEST(NestedContent, ASoftMaskOfAnAlternateMarksThePage) {
    ContentDocument doc;
    doc.page("/Im Do", "/Resources << /XObject << /Im 3 0 R >> >>");
    doc.stream(3, "", "<< /Subtype /Image /Alternates [<< /Image 4 0 R >>] >>");
    doc.stream(4, "", "<< /Subtype /Image /SMask 5 0 R >>");
    doc.stream(5, "", "<< /Subtype /Image >>");
    EXPECT_EQ(doc.summary().pages_with_transparency, (std::set<std::uint32_t>{1}));
}

TEST(NestedContent, TilingAndShadingPatterns) {
    ContentDocument doc;
    doc.page("/Pattern cs /P scn /S scn 0 0 m f",
             "/Resources << /ColorSpace << /CS0 /DeviceRGB >> /Pattern << /P 3 0 R /S 4 0 R >>"
             " /Font << /F1 5 0 R >> >>");
    doc.stream(3, "/CS0 cs /F1 12 Tf 0 0 m f /P scn", "<< /PatternType 1 /Resources << /Pattern << /P 3 0 R >> >> >>");
    doc.object(4, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /CS0 >> >>");
    doc.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    auto summary = doc.summary();
    // The pattern's colour spaces never fall back on the page's; the shading
    // of a pattern on the page finds the page's own.
    EXPECT_EQ(selections(summary), (std::vector<std::string>{
                                       "page 1/cs /Pattern",
                                       "page 1/Pattern /P/cs /CS0",
                                       "page 1/Pattern /S/Shading /DeviceRGB",
                                   }));
    EXPECT_EQ(messages(summary.inherited_resources_failures),
              (std::vector<std::string>{"page 1/Pattern /P refers to resources inherited from its page: /F1"}));
    // Pattern content records no tagging findings.
    EXPECT_EQ(messages(summary.untagged_content_failures),
              (std::vector<std::string>{
                  "page 1 contains path painting that is neither /Artifact nor tagged real content"}));
}

// A Type 3 font 8 0 obj whose glyph /a is 9 0 obj and /b is 10 0 obj.
void add_type3_font(ContentDocument& doc, std::string glyph_a, std::string glyph_b = "0 g") {
    doc.object(8,
               "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97"
               " /LastChar 98 /Widths [1 1] /CharProcs << /a 9 0 R /b 10 0 R >>"
               " /Encoding << /Differences [97 /a /b] >> /Resources << /Font << /T 8 0 R >> >> >>");
    doc.stream(9, std::move(glyph_a));
    doc.stream(10, std::move(glyph_b));
}

TEST(NestedContent, GlyphProceduresRunForEveryTextOperation) {
    ContentDocument doc;
    doc.page("/T 12 Tf (ab) Tj (a) Tj", "/Resources << /Font << /T 8 0 R >> >>");
    // The procedure of /a shows /a itself: that inner showing is skipped.
    add_type3_font(doc, "0 g /T 1 Tf (a) Tj 0 0 m f");
    auto summary = doc.summary();
    ASSERT_EQ(summary.selected_color_spaces.size(), 2u);
    EXPECT_EQ(summary.selected_color_spaces[0].location, "font object 8 0/CharProc /a/DefaultGray");
    EXPECT_EQ(summary.selected_color_spaces[1].location, "font object 8 0/CharProc /b/DefaultGray");
    // /a ran for each of the two operations, once each.
    std::uint32_t runs_of_a = 0;
    for (const ColorSpaceSelectionRun& run : summary.selected_color_space_order)
        if (run.index == 0) runs_of_a += run.count;
    EXPECT_EQ(runs_of_a, 2u);
    // Glyph procedures record no tagging findings; the page's text does.
    EXPECT_EQ(summary.untagged_content_failures.size(), 2u);
    ASSERT_EQ(summary.font_uses.size(), 1u);
}

TEST(NestedContent, AppearanceEntries) {
    ContentDocument doc;
    doc.pages = {1, 4};
    doc.page("", "/Resources << /ColorSpace << /CS0 /DeviceGray >> /Font << /F1 << /Subtype /Type1 >> >> >>"
                 " /Annots [5 0 R 6 0 R 7 0 R]");
    doc.object(4, "<< /Type /Page /Annots [6 0 R] >>");
    doc.object(5, "42");
    // Only /D; a stream without /Subtype that falls back on the page's
    // resources and records no tagging findings.
    doc.object(6, "<< /Subtype /Widget /AP << /D 8 0 R >> >>");
    doc.stream(8, "/CS0 cs /F1 1 Tf (x) Tj 0 0 m f");
    // A dictionary of states.
    doc.object(7, "<< /AP << /N << /On 9 0 R /Off 10 0 R >> /R 9 0 R >> >>");
    doc.stream(9, "0 g", "<< /Subtype /Form >>");
    doc.stream(10, "1 g", "<< /Subtype /Form >>");
    auto summary = doc.summary();
    EXPECT_EQ(selections(summary), (std::vector<std::string>{
                                       "page 1/annotation 1/appearance /D/cs /DeviceGray",
                                       "page 1/annotation 2/appearance /N/On/DefaultGray /DeviceGray",
                                       "page 1/annotation 2/appearance /N/Off/DefaultGray /DeviceGray",
                                       "page 1/annotation 2/appearance /R/DefaultGray /DeviceGray",
                                       "page 2/annotation 0/appearance /D/cs /CS0",
                                   }));
    EXPECT_EQ(messages(summary.inherited_resources_failures),
              (std::vector<std::string>{
                  "page 1/annotation 1/appearance /D refers to resources inherited from its page: /F1"}));
    EXPECT_TRUE(summary.untagged_content_failures.empty());
    EXPECT_TRUE(use_of(summary, PdfObjectId{8, 0}).used_as_appearance);
    EXPECT_EQ(summary.xobject_uses.size(), 3u);
}

// Chains as deep as a file can make them, with no depth limit: they complete
// without growing the native stack.
TEST(NestedContent, LongChainsComplete) {
    constexpr std::uint32_t kLength = 100000;
    SafetyLimits limits;
    limits.max_reference_depth = kUnlimited;
    const std::uint32_t first = 3;
    auto next = [&](std::uint32_t k) { return first + k + 1; };

    ContentDocument forms;
    forms.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < kLength; ++k) {
        forms.stream(first + k, k + 1 < kLength ? "/X Do" : "0 0 m S",
                     fmt::format("<< /Subtype /Form /Resources << /XObject << /X {} 0 R >> >> >>", next(k)));
    }
    auto form_summary = forms.summary(limits);
    EXPECT_EQ(form_summary.xobject_uses.size(), kLength);
    ASSERT_EQ(form_summary.untagged_content_failures.size(), 1u);
    // Compared without printing a megabyte on failure.
    EXPECT_TRUE(form_summary.untagged_content_failures[0].message ==
                "page 1" + repeat("/XObject /X", kLength) +
                    " contains path painting that is neither /Artifact nor tagged real content");

    ContentDocument patterns;
    patterns.page("/Pattern cs /P scn", "/Resources << /Pattern << /P 3 0 R >> >>");
    for (std::uint32_t k = 0; k < kLength; ++k) {
        // The pattern colour space comes with the copied graphics state.
        patterns.stream(first + k, k + 1 < kLength ? "/P scn" : "0 g",
                        fmt::format("<< /PatternType 1 /Resources << /Pattern << /P {} 0 R >> >> >>", next(k)));
    }
    auto pattern_summary = patterns.summary(limits);
    EXPECT_TRUE(pattern_summary.selected_color_spaces.back().location ==
                "page 1" + repeat("/Pattern /P", kLength) + "/DefaultGray");

    ContentDocument masks;
    masks.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < kLength; ++k) {
        masks.stream(first + k, "",
                     k + 1 < kLength ? fmt::format("<< /Subtype /Image /SMask {} 0 R >>", next(k))
                                     : std::string("<< /Subtype /Image >>"));
    }
    auto mask_summary = masks.summary(limits);
    EXPECT_EQ(mask_summary.xobject_uses.size(), kLength);
    EXPECT_TRUE(use_of(mask_summary, PdfObjectId{first + kLength - 1, 0}).used_as_soft_mask);

    // Type 3 fonts at odd numbers, each glyph procedure after its font, each
    // showing its glyph with the next font.
    ContentDocument glyphs;
    glyphs.page("/T 1 Tf (a) Tj", "/Resources << /Font << /T 3 0 R >> >>");
    for (std::uint32_t k = 0; k < kLength; ++k) {
        const std::uint32_t font = first + 2 * k;
        glyphs.object(font, fmt::format("<< /Type /Font /Subtype /Type3 /CharProcs << /a {} 0 R >>"
                                        " /Encoding << /Differences [97 /a] >> /Resources << /Font << /T {} 0 R >> >> >>",
                                        font + 1, font + 2));
        glyphs.stream(font + 1, k + 1 < kLength ? "/T 1 Tf (a) Tj" : "0 g");
    }
    auto glyph_summary = glyphs.summary(limits);
    EXPECT_EQ(glyph_summary.font_uses.size(), kLength);
    ASSERT_EQ(glyph_summary.selected_color_spaces.size(), 1u);
    EXPECT_EQ(glyph_summary.selected_color_spaces[0].location,
              fmt::format("font object {} 0/CharProc /a/DefaultGray", first + 2 * (kLength - 1)));
}

TEST(NestedContent, NestingBeyondTheDepthLimitEndsTheLoad) {
    ContentDocument doc;
    doc.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < 300; ++k)
        doc.stream(3 + k, "/X Do", fmt::format("<< /Subtype /Form /Resources << /XObject << /X {} 0 R >> >> >>", 4 + k));
    EXPECT_EQ(doc.error(), "reference chain exceeds the configured depth of 256");
    SafetyLimits deeper;
    deeper.max_reference_depth = 400;
    EXPECT_EQ(doc.error(deeper), "no error");
}

TEST(NestedContent, ContentThatDoublesAtEveryLevel) {
    SafetyLimits limits;
    limits.max_reference_depth = kUnlimited;
    // A smaller budget than the default, which ends the same way later.
    limits.max_total_content_size = 1 << 20;
    const std::string budget_error = "content streams exceed the total decoded-size limit of 1048576 bytes";

    // Forms that draw the next one twice: each runs once, and its second
    // use is given the outcome of the first. Executed every time, they end
    // on the budget.
    ContentDocument forms;
    forms.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < 60; ++k)
        forms.stream(3 + k, "/X Do /X Do",
                     fmt::format("<< /Subtype /Form /Resources << /XObject << /X {} 0 R >> >> >>", 4 + k));
    EXPECT_EQ(forms.summary(limits).xobject_uses.size(), 60u);
    forms.replay = false;
    EXPECT_EQ(forms.error(limits), budget_error);

    // Outcomes that select colours add to the summary every time they are
    // given: doubling at every level, they end on the budget too.
    ContentDocument selecting;
    selecting.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < 60; ++k)
        selecting.stream(3 + k, "0 g /X Do 1 g /X Do",
                         fmt::format("<< /Subtype /Form /Resources << /XObject << /X {} 0 R >> >> >>", 4 + k));
    EXPECT_EQ(selecting.error(limits), budget_error);

    ContentDocument images;
    images.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    for (std::uint32_t k = 0; k < 60; ++k)
        images.stream(3 + k, "", fmt::format("<< /Subtype /Image /Mask {0} 0 R /SMask {0} 0 R >>", 4 + k));
    images.stream(63, "", "<< /Subtype /Image >>");
    EXPECT_EQ(images.error(limits), budget_error);
}

TEST(NestedContent, AnImageThatReachesItselfEndsTheLoad) {
    for (std::uint64_t depth : {std::uint64_t{256}, kUnlimited}) {
        SafetyLimits limits;
        limits.max_reference_depth = depth;
        ContentDocument doc;
        doc.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
        doc.stream(3, "", "<< /Subtype /Image /SMask 3 0 R >>");
        EXPECT_EQ(doc.error(limits), fmt::format("reference chain exceeds the configured depth of {}", depth));
    }
    // Reached again through a form in between, the form's cycle cut ends it.
    ContentDocument through_form;
    through_form.page("/X Do", "/Resources << /XObject << /X 3 0 R >> >>");
    through_form.stream(3, "", "<< /Subtype /Image /Alternates [<< /Image 4 0 R >>] >>");
    through_form.stream(4, "/X Do", "<< /Subtype /Form /Resources << /XObject << /X 3 0 R >> >> >>");
    EXPECT_EQ(through_form.error(), "no error");
}

TEST(NestedContent, ManyType3TextOperationsComplete) {
    ContentDocument doc;
    doc.page("/T 12 Tf " + repeat("(ab) Tj ", 100000), "/Resources << /Font << /T 8 0 R >> >>");
    add_type3_font(doc, "0 0 1 1 re f");
    auto summary = doc.summary();
    ASSERT_EQ(summary.selected_color_space_order.size(), 1u);
    EXPECT_EQ(summary.selected_color_space_order[0].count, 100000u);
}

}  // namespace
}  // namespace vornel::content_support
