// The XObject inspector over hand-made content summaries and small documents
// written as PDF text, with JPEG 2000 data built by the tests.
#include "content/xobject.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/icc_based_support.hpp"
#include "support/jpeg2000_builder.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::xobject {
namespace {

using test::parse_pdf;
using Texts = std::vector<std::string>;

// Appends " @ " and the object number to each finding's message, or " @ -" when the finding names
// no object. Expectations can then compare plain strings in the order the inspector reports them.
std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings)
        out.push_back(f.message + (f.object ? fmt::format(" @ {}", f.object->number) : std::string(" @ -")));
    return out;
}

// Bit flags combined with |. Fixture::xobject tests each bit to set one used_* flag, so Content |
// Mask (9) records both uses on the same stream.
enum Use : unsigned { Content = 1, Appearance = 2, Alternate = 4, Mask = 8, SoftMask = 16 };

// Both halves are needed: inspect reads the XObject stream from the document and learns how it was
// used only from the entries in content.xobject_uses.
struct Fixture {
    test::ColourDocument doc;
    ContentExecutionSummary content;

    // An XObject stream numbered `number`, recorded with the uses given.
    Fixture& xobject(std::uint32_t number, std::string_view dictionary, unsigned uses, std::string data = "") {
        pdf::Object object = test::stream_object(dictionary, std::move(data));
        // The stream is also put into the document under the same number, so references and object
        // numbers in the findings resolve to it.
        doc.document.add_object({number, 0}, object);
        XObjectUse use{std::move(object), PdfObjectId{number, 0}};
        use.used_in_content = (uses & Content) != 0;
        use.used_as_appearance = (uses & Appearance) != 0;
        use.used_as_alternate = (uses & Alternate) != 0;
        use.used_as_mask = (uses & Mask) != 0;
        use.used_as_soft_mask = (uses & SoftMask) != 0;
        content.xobject_uses.emplace(use.key, use);
        // Returning *this lets a test chain many xobject calls on one fixture.
        return *this;
    }

    // Without an argument, the default SafetyLimits apply; the limit tests pass their own.
    Expected<XObjectSummary, PdfError> run(const SafetyLimits& limits = {}) const {
        return inspect(doc.document, content, limits);
    }
};

TEST(XObjectInspector, ImageChecksByUse) {
    Fixture f;
    // Object 90 is null. Image 14's /Alternates reference to it is still reported below, while
    // image 14's direct /Interpolate null and /OPI null are not.
    f.doc.add(90, "null");
    f.xobject(10, "<< /Subtype /Image /Interpolate false /BitsPerComponent 8 >>", Content)
        .xobject(11, "<< /Subtype /Image /Interpolate true /BitsPerComponent 16 >>", Content)
        .xobject(12, "<< /Subtype /Image /Interpolate 1 /BitsPerComponent 12 >>", Content)
        .xobject(13, "<< /Subtype /Image /Interpolate /Yes /BitsPerComponent 0 >>", Content)
        .xobject(14, "<< /Subtype /Image /Interpolate null /OPI null /Alternates 90 0 R >>", Content)
        .xobject(15, "<< /Subtype /Image /ImageMask true /BitsPerComponent 2 >>", Content)
        .xobject(16, "<< /Subtype /Image /ImageMask true /BitsPerComponent 2 >>", Mask)
        .xobject(17, "<< /Subtype /Image /ImageMask 91 0 R /BitsPerComponent 2 /OPI << >> >>", Alternate)
        .xobject(18, "<< /Subtype /Image /BitsPerComponent 2 /Interpolate true /Alternates [] /OPI 1 >>", Mask)
        .xobject(19, "<< /Subtype /Image /BitsPerComponent 3 /Interpolate 92 0 R >>", SoftMask)
        .xobject(20, "<< /Subtype /Image /BitsPerComponent 3 /OPI 1 /Interpolate true >>", Appearance);
    auto s = f.run();
    ASSERT_TRUE(s) << s.error().display();
    // 10 (false), 14 (null) and the images without the key pass. 12's integer 1, 13's name /Yes
    // and 19's reference to the absent object 92 all count as "not false". Image 20 is used only
    // as an appearance, so it is skipped.
    EXPECT_EQ(texts(s->image_interpolate_failures),
              (Texts{"image dictionary /Interpolate is not false @ 11", "image dictionary /Interpolate is not false @ 12",
                     "image dictionary /Interpolate is not false @ 13", "image dictionary /Interpolate is not false @ 18",
                     "image dictionary /Interpolate is not false @ 19"}));
    // 11 (16 bits) is reported for PDF/A-1 but not in the PDF/A-2 list below. 12, 13 and 19 fail
    // both. 10 with 8 bits passes.
    EXPECT_EQ(texts(s->image_bpc_pdfa1_failures),
              (Texts{"image dictionary has /BitsPerComponent Some(16) @ 11",
                     "image dictionary has /BitsPerComponent Some(12) @ 12",
                     "image dictionary has /BitsPerComponent Some(0) @ 13",
                     "image dictionary has /BitsPerComponent Some(3) @ 19"}));
    EXPECT_EQ(texts(s->image_bpc_pdfa2_failures),
              (Texts{"image dictionary has /BitsPerComponent Some(12) @ 12",
                     "image dictionary has /BitsPerComponent Some(0) @ 13",
                     "image dictionary has /BitsPerComponent Some(3) @ 19"}));
    // The mask check follows the recorded Mask use, not the /ImageMask key. 15 has /ImageMask true
    // but only a content use and is not reported. 18 lacks /ImageMask but is used as a mask and is
    // reported.
    EXPECT_EQ(texts(s->image_mask_bpc_failures), (Texts{"image mask dictionary has /BitsPerComponent Some(2) @ 16",
                                                        "image mask dictionary has /BitsPerComponent Some(2) @ 18"}));
    // An empty dictionary (17) or an integer (18) under /OPI counts, while 14's direct null does
    // not.
    EXPECT_EQ(texts(s->image_opi_failures), (Texts{"image dictionary contains /OPI @ 17", "image dictionary contains /OPI @ 18"}));
    // A reference that resolves to null (14) and an empty array (18) both count as present.
    EXPECT_EQ(texts(s->image_alternates_failures),
              (Texts{"image dictionary contains /Alternates @ 14", "image dictionary contains /Alternates @ 18"}));
    // An image met only as an appearance gets the form checks alone.
    EXPECT_EQ(texts(s->form_opi_failures), (Texts{"Form dictionary contains /OPI @ 20"}));
}

TEST(XObjectInspector, FormAndPostScriptChecks) {
    Fixture f;
    f.doc.add(90, "null");
    f.doc.add_stream(91, "<< >>", "");
    f.xobject(10, "<< /Subtype /Form /PS null /Ref null >>", Content)
        .xobject(11, "<< /Subtype /Form /Subtype2 /PS /OPI << >> >>", Content)
        .xobject(12, "<< /Subtype /Form /PS 91 0 R /Ref << /F (x) >> >>", Appearance)
        .xobject(13, "<< /Subtype /Form /PS 90 0 R /OPI 90 0 R >>", Mask)
        .xobject(14, "<< /Subtype /PS /OPI 1 >>", Content)
        .xobject(15, "<< /Subtype /PS >>", Appearance)
        .xobject(16, "<< /Subtype /PS >>", SoftMask)
        .xobject(17, "<< /Ref 1 >>", Appearance);
    auto s = f.run();
    ASSERT_TRUE(s) << s.error().display();
    // 11 is reported for /Subtype2 /PS and 12 for /PS naming a stream. 10's direct null is not
    // reported. 13's /PS points to the null object 90 and is not reported, although its /OPI
    // reference to the same object is.
    EXPECT_EQ(texts(s->form_postscript_failures), (Texts{"Form dictionary contains /PS or /Subtype2 /PS @ 11",
                                                         "Form dictionary contains /PS or /Subtype2 /PS @ 12"}));
    EXPECT_EQ(texts(s->form_opi_failures), (Texts{"Form dictionary contains /OPI @ 11", "Form dictionary contains /OPI @ 13"}));
    // 17 has no /Subtype but is used as an appearance, and its /Ref 1 is still checked as a form
    // key.
    EXPECT_EQ(texts(s->form_reference_failures),
              (Texts{"Form dictionary contains /Ref @ 12", "Form dictionary contains /Ref @ 17"}));
    // 14 (content) and 16 (soft mask) are reported; 15, used only as an appearance, is not.
    EXPECT_EQ(texts(s->postscript_xobject_failures),
              (Texts{"XObject has /Subtype /PS @ 14", "XObject has /Subtype /PS @ 16"}));
}

using namespace test::jp2;

TEST(XObjectInspector, Jpeg2000Data) {
    // Reused by image 19, which adds a second header box outside this one.
    const std::string jp2h_ok = box("jp2h", ihdr(3, 7) + colr(1, 0));
    Fixture f;
    f.xobject(10, "<< /Subtype /Image /Filter /JPXDecode >>", Content, codestream(2, {7, 7}))
        .xobject(11, "<< /Subtype /Image /Filter /JPXDecode >>", Content, codestream(0, {}))
        .xobject(12, "<< /Subtype /Image /Filter /JPXDecode >>", Content, box("jp2h", colr(1, 0) + colr(2, 0)))
        .xobject(13, "<< /Subtype /Image /Filter /JPXDecode >>", Content, box("jp2h", colr(1, 0)))
        .xobject(14, "<< /Subtype /Image /Filter /JPXDecode >>", Content, box("jp2h", colr(4, 1) + colr(4, 0) + colr(5, 0)))
        .xobject(15, "<< /Subtype /Image /Filter /JPXDecode >>", Content, box("jp2h", ihdr(1, 255) + colr(1, 0, 19)))
        .xobject(16, "<< /Subtype /Image /Filter [/FlateDecode /JPXDecode] >>", SoftMask,
                 test::flate(codestream(5, {7, 7, 7, 7, 7})))
        .xobject(17, "<< /Subtype /Image /Filter [/JPXDecode /FlateDecode] >>", Alternate, box("jp2h", ihdr(2, 7)))
        .xobject(18, "<< /Subtype /Image /Filter /JPXDecode >>", Mask, codestream(2, {7, 7}))
        .xobject(19, "<< /Subtype /Image /Filter [/JPXDecode] >>", Content, jp2h_ok + ihdr(3, 8))
        .xobject(20, "<< /Subtype /Image /Filter /DCTDecode >>", Content, codestream(2, {7, 7}));
    auto s = f.run();
    ASSERT_TRUE(s) << s.error().display();
    // 18, used as a mask, and 20, filtered by DCTDecode, carry the same two-channel codestream as
    // 10 yet are not reported. 17 is read with its filters listed as JPXDecode before FlateDecode.
    EXPECT_EQ(texts(s->jpeg2000_channel_failures),
              (Texts{"has 2 colour channels @ 10", "has 0 colour channels @ 11", "has 5 colour channels @ 16",
                     "has 2 colour channels @ 17"}));
    // 12, with two colour specification boxes, is reported; 13, with one, is not.
    EXPECT_EQ(texts(s->jpeg2000_colour_spec_failures),
              (Texts{"has an invalid number of APPROX=1 colour specifications @ 12"}));
    EXPECT_EQ(texts(s->jpeg2000_colour_method_failures), (Texts{"has an invalid JPEG2000 colour method @ 14"}));
    // The number given to the colr builder is echoed in the finding with its name.
    EXPECT_EQ(texts(s->jpeg2000_colour_space_failures), (Texts{"uses enumerated colour space 19 (CIEJab) @ 15"}));
    EXPECT_EQ(texts(s->jpeg2000_bit_depth_failures),
              (Texts{"has an invalid or inconsistent bit depth @ 15", "has an invalid or inconsistent bit depth @ 19"}));
}

TEST(XObjectInspector, Jpeg2000DataOverTheStreamLimitIsRead) {
    // Stored data are read whole whatever their length; data behind another
    // filter are read up to the limit.
    const std::string data = codestream(2, {7, 7}) + std::string(5000, '\0');
    SafetyLimits limits;
    limits.max_decoded_stream_size = 100;
    // The codestream sits at the start of about 5000 bytes, far past the 100-byte limit. The
    // direct and one-element array filters read the whole data, and the Flate case finds the SIZ
    // segment within its first 100 decoded bytes; all three report 2 channels.
    for (const char* filter : {"/JPXDecode", "[/JPXDecode]", "[/FlateDecode /JPXDecode]"}) {
        Fixture f;
        // Compresses the data only when the filter names FlateDecode, so the stream matches its
        // filter chain.
        const bool flate = std::string_view(filter).find("Flate") != std::string_view::npos;
        f.xobject(10, fmt::format("<< /Subtype /Image /Filter {} >>", filter), Content, flate ? test::flate(data) : data);
        auto s = f.run(limits);
        ASSERT_TRUE(s) << filter << ": " << s.error().display();
        EXPECT_EQ(texts(s->jpeg2000_channel_failures), (Texts{"has 2 colour channels @ 10"})) << filter;
    }
    // A SIZ segment beyond the limit of a decoded prefix is not reached.
    Fixture cut;
    // The 200 hex zeros decode to 100 zero bytes, filling the limit exactly, so the marker bytes
    // that follow are never decoded.
    cut.xobject(10, "<< /Subtype /Image /Filter [/AHx /JPXDecode] >>", Content,
                std::string(200, '0') + "FF4FFF51");
    auto s = cut.run(limits);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_TRUE(s->jpeg2000_channel_failures.empty());
}

TEST(XObjectInspector, ErrorsEndTheInspection) {
    Fixture corrupt;
    // Data that fail to inflate make the whole inspection fail rather than yield a finding.
    corrupt.xobject(10, "<< /Subtype /Image /Filter [/FlateDecode /JPXDecode] >>", Content, "not deflate");
    auto s = corrupt.run();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind(), PdfError::Kind::ParserRejected);

    Fixture unsupported;
    // DCTDecode before JPXDecode is rejected, though image 20 above with DCTDecode alone is merely
    // skipped.
    unsupported.xobject(10, "<< /Subtype /Image /Filter [/DCTDecode /JPXDecode] >>", Content, "x");
    // Calls error() directly, since the run is expected to fail.
    EXPECT_EQ(unsupported.run().error().kind(), PdfError::Kind::ParserRejected);

    Fixture cycle;
    // Objects 5 and 6 refer to each other, so resolving 10's /Subtype loops until the default
    // reference depth limit stops it.
    cycle.doc.add(5, "6 0 R").add(6, "5 0 R");
    cycle.xobject(10, "<< /Subtype 5 0 R >>", Content);
    EXPECT_EQ(cycle.run().error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

}  // namespace
}  // namespace vornel::xobject
