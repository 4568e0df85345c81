// The graphics-state inspector over hand-made content summaries and small
// documents written as PDF text.
#include "content/graphics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/icc_based_support.hpp"

namespace vornel::graphics {
namespace {

using test::parse_pdf;

// A list of findings as "message @ number" ("@ -" without an object).
std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings)
        out.push_back(f.message + (f.object ? fmt::format(" @ {}", f.object->number) : std::string(" @ -")));
    return out;
}
using Texts = std::vector<std::string>;

ExtGStateUse extgstate(std::string_view text, ResourceKey key) {
    // The text must parse to a dictionary, which is paired with the key that names the use.
    return ExtGStateUse{*parse_pdf(text).as_dictionary(), std::move(key)};
}

GraphicsSummary run(const test::ColourDocument& doc, const ContentExecutionSummary& content,
                    const std::vector<PageEntry>& pages = {}) {
    // Inspection runs with default safety limits. A failure is a non-fatal expectation, and an
    // empty summary is returned so later comparisons fail against empty lists.
    auto summary = inspect(doc.document, content, pages, SafetyLimits{});
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? std::move(summary).value() : GraphicsSummary{};
}

TEST(GraphicsInspector, ExtGStateEntries) {
    test::ColourDocument doc;
    ContentExecutionSummary content;
    // Uses keyed by object id or by location. Keys of both kinds are mixed so that "@ -" findings
    // appear beside numbered ones.
    content.extgstate_uses = {
        extgstate("<< /CA 0.5 >>", PdfObjectId{5, 0}),
        extgstate("<< /CA 0.5 >>", PdfObjectId{5, 0}),  // the same object again
        extgstate("<< /CA 1.0000001 /ca 1 >>", PdfObjectId{6, 0}),
        extgstate("<< /CA 2 /ca 0.3 >>", PdfObjectId{7, 0}),
        extgstate("<< /ca 0 /CA (x) >>", ResourceKey(std::string("page 1/ExtGState /A"))),
        extgstate("<< /ca 0.25 >>", ResourceKey(std::string("page 1/ExtGState /B"))),
        extgstate("<< /BM /Multiply /TR /Identity /TR2 /Default /SMask /None >>", PdfObjectId{8, 0}),
        extgstate("<< /BM /Foo /TR2 /Identity /SMask << /S /Alpha >> >>", PdfObjectId{9, 0}),
        extgstate("<< /BM /Compatible /TR2 << /FunctionType 2 >> /RI /Custom >>", PdfObjectId{10, 0}),
        extgstate("<< /BM [/Multiply] /BM2 /Normal /TR null /HTP [1] >>", PdfObjectId{11, 0}),
        extgstate("<< /BM /Normal /RI /Perceptual /Intent /Bad >>", PdfObjectId{12, 0}),
        extgstate("<< /BM /Caf#C3 >>", PdfObjectId{13, 0}),
    };
    const GraphicsSummary s = run(doc, content);
    // Object 5, used twice, is reported once. 1.0000001 and the string (x) bring no stroke-alpha
    // finding, while 0.5 and 2 do.
    EXPECT_EQ(texts(s.stroke_alpha_failures),
              (Texts{"used ExtGState dictionary has stroke alpha 0.5 instead of 1 @ 5",
                     "used ExtGState dictionary has stroke alpha 2 instead of 1 @ 7"}));
    EXPECT_EQ(texts(s.fill_alpha_failures), (Texts{"used ExtGState dictionary has fill alpha 0.3 instead of 1 @ 7",
                                                   "used ExtGState dictionary has fill alpha 0 instead of 1 @ -",
                                                   "used ExtGState dictionary has fill alpha 0.25 instead of 1 @ -"}));
    // /Multiply is outside PDF/A-1 but still a supported mode, so it does not appear among the
    // unsupported ones. /Compatible, /Normal and an array /BM bring nothing.
    EXPECT_EQ(texts(s.blend_mode_pdfa1_failures),
              (Texts{"used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set @ 8",
                     "used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set @ 9",
                     "used ExtGState dictionary has /BM /Caf\xEF\xBF\xBD outside PDF/A-1's allowed set @ 13"}));
    EXPECT_EQ(texts(s.blend_mode_failures), (Texts{"used ExtGState dictionary has unsupported blend mode /Foo @ 9",
                                                   "used ExtGState dictionary has unsupported blend mode /Caf\xEF\xBF\xBD @ 13"}));
    // /TR /Identity is reported, and /TR null counts as absent.
    EXPECT_EQ(texts(s.extgstate_transfer_function_failures), (Texts{"used ExtGState dictionary contains /TR @ 8"}));
    // /TR2 /Default passes. Both a name other than /Default and a function dictionary are
    // reported.
    EXPECT_EQ(texts(s.extgstate_tr2_failures), (Texts{"used ExtGState dictionary has /TR2 other than /Default @ 9",
                                                      "used ExtGState dictionary has /TR2 other than /Default @ 10"}));
    EXPECT_EQ(texts(s.extgstate_soft_mask_failures),
              (Texts{"used ExtGState dictionary has /SMask other than /None @ 9"}));
    // Only /RI is read as the intent, so /Intent /Bad in object 12 and a standard /RI bring
    // nothing.
    EXPECT_EQ(texts(s.rendering_intent_failures), (Texts{"used ExtGState uses rendering intent /Custom @ 10"}));
    EXPECT_EQ(texts(s.extgstate_htp_failures), (Texts{"a used ExtGState dictionary contains /HTP @ 11"}));
    EXPECT_TRUE(s.transparency_group_colour_space_failures.empty());
}

TEST(GraphicsInspector, Halftones) {
    test::ColourDocument doc;
    // Object 20 is a type-2 halftone with a name. Object 21 is reached only as /Cyan of object 23.
    // Object 22 is a type-6 halftone stream. Object 25 is a type-1 root halftone carrying a
    // transfer function.
    doc.add(20, "<< /HalftoneType 2 /HalftoneName (h) >>");
    doc.add(21, "<< /HalftoneType 1 /TransferFunction /Identity >>");
    doc.add_stream(22, "<< /HalftoneType 6 /HalftoneName (s) >>", "");
    // In the type-5 halftone, /Cyan (through its reference) and /Spot1 are reported. /Default with
    // a transfer function, /Magenta with a null one and /Spot2 without a /HalftoneType bring
    // nothing.
    doc.add(23, "<< /Type /Halftone /HalftoneType 5 /Cyan 21 0 R /Spot1 << /HalftoneType 1 >> "
                "/Default << /HalftoneType 1 /TransferFunction /Identity >> "
                "/Magenta << /HalftoneType 1 /TransferFunction null >> /Spot2 << /TransferFunction /Identity >> >>");
    // The catalog's /HTP is reported as an ExtGState entry under object 24, while its
    // /HalftoneType 3.0 brings nothing.
    doc.add(24, "<< /Type /Catalog /HTP [1 2] /HalftoneType 3.0 >>");
    doc.add(25, "<< /HalftoneType 1 /TransferFunction /Identity >>");
    ContentExecutionSummary content;
    content.extgstate_uses = {
        extgstate("<< /HT 20 0 R >>", PdfObjectId{10, 0}),
        extgstate("<< /HT 22 0 R >>", PdfObjectId{11, 0}),
        extgstate("<< /HT 23 0 R >>", PdfObjectId{12, 0}),
        extgstate("<< /HT 25 0 R >>", PdfObjectId{13, 0}),
        extgstate("<< /HT /Default >>", PdfObjectId{14, 0}),
    };
    const GraphicsSummary s = run(doc, content);
    // The indirect halftone dictionary is reported through its ExtGState and
    // again as an object; the halftone stream only through its ExtGState.
    EXPECT_EQ(texts(s.halftone_type_failures),
              (Texts{"a halftone dictionary has /HalftoneType 2 instead of 1 or 5 @ 10",
                     "a halftone dictionary has /HalftoneType 6 instead of 1 or 5 @ 11",
                     "a halftone dictionary has /HalftoneType 2 instead of 1 or 5 @ 20"}));
    EXPECT_EQ(texts(s.halftone_name_failures), (Texts{"a halftone dictionary contains /HalftoneName @ 10",
                                                      "a halftone dictionary contains /HalftoneName @ 11",
                                                      "a halftone dictionary contains /HalftoneName @ 20"}));
    // Transfer-function findings appear only under the ExtGState that uses the halftone, never
    // under object 21 or 25 themselves.
    EXPECT_EQ(texts(s.halftone_transfer_function_failures),
              (Texts{"a /Cyan halftone has an invalid /TransferFunction entry @ 12",
                     "a /Spot1 halftone has an invalid /TransferFunction entry @ 12",
                     "a root halftone has an invalid /TransferFunction entry @ 13"}));
    EXPECT_EQ(texts(s.extgstate_htp_failures), (Texts{"an ExtGState dictionary contains /HTP @ 24"}));
}

// Many used ExtGState dictionaries sharing one halftone, each named by its
// own object or by its own location: every use gets the halftone's findings
// under its own object, as each use checked it alone.
TEST(GraphicsInspector, UsesSharingOneHalftoneEachGetItsFindings) {
    struct Case {
        const char* name;
        // The /HT of every used dictionary.
        const char* halftone;
        bool by_object;
    };
    const std::vector<Case> cases = {
        {"a halftone object, dictionaries of their own objects", "30 0 R", true},
        {"a halftone object, direct dictionaries", "30 0 R", false},
        {"one direct halftone", "<< /HalftoneType 5 /Spot1 << /HalftoneType 1 >> /HalftoneName (n) >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ColourDocument doc;
        doc.add(30, "<< /HalftoneType 5 /Spot1 << /HalftoneType 1 >> /HalftoneName (n) >>");
        ContentExecutionSummary content;
        // Built once with the id {0, 0}. Only its dictionary is reused, each time under a new key.
        const ExtGStateUse shared = extgstate(fmt::format("<< /HT {} >>", c.halftone), PdfObjectId{0, 0});
        Texts names, transfer;
        for (std::uint32_t i = 1; i <= 20; ++i) {
            // With by_object the keys are objects 101 through 120; otherwise they are locations on
            // pages 1 through 20.
            ResourceKey key = c.by_object ? ResourceKey(PdfObjectId{100 + i, 0})
                                          : ResourceKey(fmt::format("page {}/ExtGState /GS0", i));
            content.extgstate_uses.push_back({shared.dictionary, key});
            const std::string object = c.by_object ? fmt::format(" @ {}", 100 + i) : std::string(" @ -");
            names.push_back("a halftone dictionary contains /HalftoneName" + object);
            transfer.push_back("a /Spot1 halftone has an invalid /TransferFunction entry" + object);
        }
        // And object 30 itself, found in the object table.
        names.push_back("a halftone dictionary contains /HalftoneName @ 30");
        const GraphicsSummary s = run(doc, content);
        EXPECT_EQ(texts(s.halftone_name_failures), names);
        EXPECT_EQ(texts(s.halftone_transfer_function_failures), transfer);
    }
}

TEST(GraphicsInspector, XObjectsAndPages) {
    test::ColourDocument doc;
    // Page 1 has a group without /CS and page 2 one with /CS. Page 3 has no group, and page 4 has
    // an indirect group whose /CS is null.
    doc.add(1, "<< /Type /Page /Group << /S /Transparency >> >>");
    doc.add(2, "<< /Type /Page /Group << /S /Transparency /CS /DeviceRGB >> >>");
    doc.add(3, "<< /Type /Page >>");
    doc.add(4, "<< /Type /Page /Group 9 0 R >>");
    doc.add(9, "<< /S /Transparency /CS null >>");
    ContentExecutionSummary content;
    // Builds a use from a stream with the given dictionary, lets `set` mark how it was used, and
    // adds it keyed by its id.
    auto use = [&](PdfObjectId id, std::string_view dictionary, auto set) {
        XObjectUse entry{test::stream_object(dictionary, ""), id};
        set(entry);
        content.xobject_uses.emplace(id, entry);
    };
    // /SMask /None is still reported as containing /SMask, and the /Custom intent is reported.
    use({30, 0}, "<< /Subtype /Image /Intent /Custom /SMask /None >>", [](XObjectUse& u) { u.used_in_content = true; });
    // Used only as a mask, this image's /Custom intent is not reported, unlike the soft-mask use
    // of object 32.
    use({31, 0}, "<< /Subtype /Image /Intent /Custom >>", [](XObjectUse& u) { u.used_as_mask = true; });
    use({32, 0}, "<< /Subtype /Image /Intent /Custom >>", [](XObjectUse& u) { u.used_as_soft_mask = true; });
    use({33, 0}, "<< /Subtype /Form /Group << /S /Transparency >> >>", [](XObjectUse& u) { u.used_in_content = true; });
    // Without a /Subtype, this appearance use is still reported as a Form with a transparency
    // group, while its /Intent brings no finding.
    use({34, 0}, "<< /Group << /S /Transparency >> /Intent /Custom >>", [](XObjectUse& u) { u.used_as_appearance = true; });
    content.xobject_uses.emplace(ResourceKey(std::string("page 1/XObject /X")),
                                 XObjectUse{parse_pdf("42"), ResourceKey(std::string("page 1/XObject /X")), true});
    // Page 3 has transparency but no group, so it is reported only for the missing blending colour
    // space.
    content.pages_with_transparency = {1, 2, 3, 4};
    const std::vector<PageEntry> pages = {PageEntry::reference({1, 0}), PageEntry::reference({2, 0}),
                                          PageEntry::reference({3, 0}), PageEntry::reference({4, 0}),
                                          PageEntry::reference({77, 0})};
    content.nonstandard_rendering_intents = {{"Zed", "page 2"}, {"Abc", "page 1/XObject /F"}};
    const GraphicsSummary s = run(doc, content, pages);
    EXPECT_EQ(texts(s.xobject_soft_mask_failures), (Texts{"invoked XObject dictionary contains /SMask @ 30"}));
    EXPECT_EQ(texts(s.rendering_intent_failures),
              (Texts{"content in page 1/XObject /F uses rendering intent /Abc @ -",
                     "content in page 2 uses rendering intent /Zed @ -", "invoked image uses rendering intent /Custom @ 30",
                     "invoked image uses rendering intent /Custom @ 32"}));
    EXPECT_EQ(texts(s.transparency_group_failures),
              (Texts{"invoked Form contains a transparency group @ 33", "invoked Form contains a transparency group @ 34",
                     "page contains a transparency group @ 1", "page contains a transparency group @ 2",
                     "page contains a transparency group @ 4"}));
    // A /CS written as null is absent, even though the group is indirect.
    EXPECT_EQ(texts(s.page_group_colour_space_failures),
              (Texts{"page contains transparency without a /Group /CS blending colour space @ 1",
                     "page contains transparency without a /Group /CS blending colour space @ 3",
                     "page contains transparency without a /Group /CS blending colour space @ 4"}));
}

// Objects 5 and 6 refer to each other.
TEST(GraphicsInspector, ReferenceCycleEndsTheInspection) {
    test::ColourDocument doc;
    doc.add(5, "6 0 R").add(6, "5 0 R");
    ContentExecutionSummary content;
    // Resolving /CA follows the cycle until the reference depth is exceeded.
    content.extgstate_uses = {extgstate("<< /CA 5 0 R >>", PdfObjectId{7, 0})};
    auto summary = inspect(doc.document, content, {}, SafetyLimits{});
    // The whole inspection returns the error instead of a partial summary.
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

}  // namespace
}  // namespace vornel::graphics
