/*
 * Tests the colour-space inspector `icc_based::inspect` on small hand-built documents and content
 * summaries. It covers ICCBased profile headers and sizes, the first uses of the device colour
 * families, DeviceN component counts and colorant coverage, Separation consistency, reference
 * depth and the stream-decoding budget. Each test builds a `ColourDocument`, records selections
 * through `selecting` or `test::add_selection`, runs the inspector through `run` or `summary_of`,
 * and compares the summary's lists with exact `RuleFailure` vectors. Message wording and list
 * order are therefore both checked. Some tests call lower helpers directly to count the work they
 * do or to see where a comparison stops, and the last test goes through the whole validator.
 */
#include "content/icc_based.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "content/icc_based_support.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel {
namespace {

using test::ColourDocument;
using test::declaring_size;
using test::icc_profile_bytes;
using test::selecting;

// Keeps the `Expected` so that tests which expect the load to end can read its error. The limits
// default to those of a default-constructed `SafetyLimits`.
Expected<IccBasedSummary, PdfError> run(const ColourDocument& doc, const ContentExecutionSummary& content,
                                        SafetyLimits limits = {}) {
    return icc_based::inspect(doc.document, content, limits);
}

// For tests that expect success. A failed inspection is recorded as a test failure carrying the
// error's display text, and an empty summary is returned, so the checks that follow still run and
// fail on their own lists.
IccBasedSummary summary_of(const ColourDocument& doc, const ContentExecutionSummary& content,
                           SafetyLimits limits = {}) {
    auto result = run(doc, content, limits);
    // The ternary reads `error()` only when the result holds no value.
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
    return result ? std::move(*result) : IccBasedSummary{};
}

// Findings against an object always use generation 0, matching the objects `ColourDocument` adds.
// `direct` findings carry only their message, with no object id.
RuleFailure at(std::string message, std::uint32_t number) { return {std::move(message), PdfObjectId{number, 0}}; }
RuleFailure direct(std::string message) { return {std::move(message), std::nullopt}; }

// These messages are shared by several cases and must match the inspector's text exactly, since
// findings are compared with `==`.
constexpr const char* kShort = "ICCBased profile is shorter than the 20-byte header prefix required by this check";
constexpr const char* kShortComponents = "ICCBased profile is too short to determine its data colour space";
// The 128 is the length of the data from `icc_profile_bytes`; the Flate case below adds 472 bytes
// to reach 600. The 256 is the size written by `declaring_size`.
constexpr const char* kCut128Of256 = "ICCBased profile is cut short: 128 bytes of the 256 its header declares";

// One profile stream as object 5, selected through [/ICCBased 5 0 R].
TEST(IccBasedProfiles, OneProfileAtATime) {
    // Each case gives the expected findings for the PDF/A-1 list, the PDF/A-2 list and the
    // component list; an empty vector means the profile passes that list.
    struct Case {
        const char* name;
        std::string dictionary;
        std::string data;
        std::vector<RuleFailure> pdfa1, pdfa2, components;
    };
    // The version is printed as major.minor from the last two arguments of `icc_profile_bytes`, so
    // 4 and 2 give 4.2.
    const std::string v4 = R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.2)";
    // The class bytes are a, quote, backslash, c; the message writes the quote and the backslash
    // escaped.
    const std::string quoted = R"(ICCBased profile has class "a\"\\c", colour space "RGB ", and version 2.0)";
    // Reading the table: version 2 passes every list, version 4 fails only PDF/A-1, and version 5
    // and the device link class fail both. Fewer than 20 bytes fails PDF/A-1 and the component
    // check but not PDF/A-2. Data shorter than the declared size fail both part lists, yet the /N
    // check still runs on them. /N counts only as a direct integer; a reference or a real reads as
    // None. Lab with /N 3, GRAY with 1 and CMYK with 4 match.
    const std::vector<Case> cases = {
        {"version 2 RGB monitor profile", "<< /N 3 >>", icc_profile_bytes("mntr", "RGB ", 2, 1), {}, {}, {}},
        {"19 bytes", "<< /N 3 >>", std::string(19, 'x'), {at(kShort, 5)}, {}, {at(kShortComponents, 5)}},
        {"version 4 RGB", "<< /N 3 >>", icc_profile_bytes("mntr", "RGB ", 4, 2), {at(v4, 5)}, {}, {}},
        {"version 5 RGB fails both", "<< /N 3 >>", icc_profile_bytes("mntr", "RGB ", 5, 0),
         {at(R"(ICCBased profile has class "mntr", colour space "RGB ", and version 5.0)", 5)},
         {at(R"(ICCBased profile has class "mntr", colour space "RGB ", and version 5.0)", 5)}, {}},
        {"/N written as a reference reads as absent", "<< /N 7 0 R >>", icc_profile_bytes("mntr", "RGB ", 2, 0), {},
         {}, {at(R"(ICCBased profile has /N None and data colour space "RGB ")", 5)}},
        {"/N 3 with Lab", "<< /N 3 >>", icc_profile_bytes("scnr", "Lab ", 2, 0), {}, {}, {}},
        {"/N 1 with GRAY", "<< /N 1 >>", icc_profile_bytes("prtr", "GRAY", 2, 0), {}, {}, {}},
        {"/N 4 with CMYK", "<< /N 4 >>", icc_profile_bytes("prtr", "CMYK", 2, 0), {}, {}, {}},
        {"/N 4 with RGB", "<< /N 4 >>", icc_profile_bytes("mntr", "RGB ", 2, 0), {}, {},
         {at(R"(ICCBased profile has /N Some(4) and data colour space "RGB ")", 5)}},
        {"/N as a real", "<< /N 3.0 >>", icc_profile_bytes("mntr", "RGB ", 2, 0), {}, {},
         {at(R"(ICCBased profile has /N None and data colour space "RGB ")", 5)}},
        {"class needing escapes", "<< /N 3 >>", icc_profile_bytes("a\"\\c", "RGB ", 2, 0), {at(quoted, 5)},
         {at(quoted, 5)}, {}},
        {"device link profile", "<< /N 3 >>", icc_profile_bytes("link", "RGB ", 2, 0),
         {at(R"(ICCBased profile has class "link", colour space "RGB ", and version 2.0)", 5)},
         {at(R"(ICCBased profile has class "link", colour space "RGB ", and version 2.0)", 5)}, {}},
        // The size the header declares: data cut short of it are no profile
        // under any part; longer data are.
        {"128 bytes of a declared 256", "<< /N 3 >>", declaring_size(icc_profile_bytes("mntr", "RGB ", 2, 1), 256),
         {at(kCut128Of256, 5)}, {at(kCut128Of256, 5)}, {}},
        {"cut short, a version 4 profile and /N 4", "<< /N 4 >>",
         declaring_size(icc_profile_bytes("mntr", "RGB ", 4, 0), 256), {at(kCut128Of256, 5)},
         {at(kCut128Of256, 5)}, {at(R"(ICCBased profile has /N Some(4) and data colour space "RGB ")", 5)}},
        {"exactly the declared 128 bytes", "<< /N 3 >>",
         declaring_size(icc_profile_bytes("mntr", "RGB ", 2, 1), 128), {}, {}, {}},
        {"longer than the declared 100 bytes", "<< /N 3 >>",
         declaring_size(icc_profile_bytes("mntr", "RGB ", 2, 1), 100), {}, {}, {}},
        // The whole data decode (only the head is kept): 600 bytes of 1200.
        {"Flate data of 600 bytes of a declared 1200", "<< /N 3 /Filter /FlateDecode >>",
         test::flate(declaring_size(icc_profile_bytes("mntr", "RGB ", 2, 1) + std::string(472, '\0'), 1200)),
         {at("ICCBased profile is cut short: 600 bytes of the 1200 its header declares", 5)},
         {at("ICCBased profile is cut short: 600 bytes of the 1200 its header declares", 5)}, {}},
    };
    // Object 5 is the profile and object 7 holds the integer 3. The "/N 7 0 R" case thus refers to
    // a valid count that is still read as absent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDocument doc;
        doc.add_stream(5, c.dictionary, c.data).add(7, "3");
        // A single selection through a direct ICCBased array naming object 5.
        const IccBasedSummary s = summary_of(doc, selecting({{"[/ICCBased 5 0 R]", "page 1"}}));
        EXPECT_EQ(s.iccbased_pdfa1_failures, c.pdfa1);
        EXPECT_EQ(s.iccbased_pdfa2_failures, c.pdfa2);
        EXPECT_EQ(s.iccbased_component_failures, c.components);
    }
}

// Flate over bytes that are not zlib data. The failure enters the PDF/A-1 and component lists but
// not the PDF/A-2 list, and it is a finding, not an error.
TEST(IccBasedProfiles, UndecodableProfileEntersThePdfA1AndComponentListsOnly) {
    ColourDocument doc;
    doc.add_stream(5, "<< /N 3 /Filter /FlateDecode >>", "not zlib data");
    const IccBasedSummary s = summary_of(doc, selecting({{"[/ICCBased 5 0 R]", "page 1"}}));
    ASSERT_EQ(s.iccbased_pdfa1_failures.size(), 1u);
    EXPECT_TRUE(s.iccbased_pdfa1_failures[0].message.starts_with("could not decode ICCBased profile stream: "));
    // The message must be longer than the fixed prefix, so some decoder reason follows it.
    EXPECT_GT(s.iccbased_pdfa1_failures[0].message.size(), std::string("could not decode ICCBased profile stream: ").size());
    EXPECT_EQ(s.iccbased_pdfa1_failures[0].object, (PdfObjectId{5, 0}));
    EXPECT_TRUE(s.iccbased_pdfa2_failures.empty());
    EXPECT_EQ(s.iccbased_component_failures,
              std::vector<RuleFailure>{at("could not decode the ICCBased profile colour space", 5)});
}

// 4096 bytes of 'a' inflate past a decoded-size limit of 100. Going over that limit is not a
// finding: it ends the inspection with an `IccProfileTooLarge` error.
TEST(IccBasedProfiles, ProfileOverTheDecodedSizeLimitEndsTheLoad) {
    ColourDocument doc;
    doc.add_stream(5, "<< /N 3 /Filter /FlateDecode >>", test::flate(std::string(4096, 'a')));
    SafetyLimits limits;
    limits.max_decoded_stream_size = 100;
    auto result = run(doc, selecting({{"[/ICCBased 5 0 R]", "page 1"}}), limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), PdfError::Kind::IccProfileTooLarge);
    // The error's display text names the ICCBased profile as the stream that went over.
    EXPECT_TRUE(result.error().display().find("ICCBased profile: ") != std::string::npos) << result.error().display();
}

// Stream 5 is reached three ways: a direct array, object 6 holding such an array, and the base of
// an Indexed space. Each list still holds one finding for object 5, because profiles are keyed by
// their object, not by selection.
TEST(IccBasedProfiles, OneProfileNamedTwiceIsInspectedOnce) {
    ColourDocument doc;
    doc.add_stream(5, "<< /N 4 >>", icc_profile_bytes("mntr", "RGB ", 4, 0));
    doc.add(6, "[/ICCBased 5 0 R]");
    const IccBasedSummary s = summary_of(
        doc, selecting({{"[/ICCBased 5 0 R]", "page 1/ColorSpace /A"}, {"6 0 R", "page 2/ColorSpace /B"},
                        {"[/Indexed [/ICCBased 5 0 R] 1 <00>]", "page 3"}}));
    EXPECT_EQ(s.iccbased_pdfa1_failures,
              std::vector<RuleFailure>{at(R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.0)", 5)});
    EXPECT_EQ(s.iccbased_component_failures,
              std::vector<RuleFailure>{at(R"(ICCBased profile has /N Some(4) and data colour space "RGB ")", 5)});
}

// Profiles with an object come first, by number; direct ones after them, by
// the location under which they were reached, a prefix first.
TEST(IccBasedProfiles, FailingProfilesInKeyOrder) {
    // Both 10-byte streams fall under the 20-byte prefix, so each gives `kShort` and
    // `kShortComponents`. Object 9 is selected first, yet object 4, which is reached only as an
    // Indexed base on page 3, is listed before it.
    ColourDocument doc;
    doc.add_stream(9, "<< /N 3 >>", std::string(10, 'x'));
    doc.add_stream(4, "<< /N 3 >>", std::string(10, 'x'));
    ContentExecutionSummary content = selecting({{"[/ICCBased 9 0 R]", "page 1"}});
    // Direct profiles are written into the arrays by hand: the parser gives
    // streams only as indirect objects.
    auto icc_array = [](std::string data) {
        // Builds [/ICCBased stream] with the stream held in the array itself, so its findings
        // carry no object id.
        return pdf::Object::array({pdf::Object::name("ICCBased"), test::stream_object("<< /N 3 >>", std::move(data))});
    };
    test::add_selection(content, icc_array(icc_profile_bytes("link", "RGB ", 2, 0)), "page 2/b");
    // "short" is 5 bytes, giving the short-header findings as a direct profile at "page 2".
    test::add_selection(content, icc_array("short"), "page 2");
    test::add_selection(content, test::parse_pdf("[/Indexed [/ICCBased 4 0 R] 0 <00>]"), "page 3");
    // The version 4 profile is reached as the alternate of a Separation selected at "page 2".
    test::add_selection(content,
                        pdf::Object::array({pdf::Object::name("Separation"), pdf::Object::name("S"),
                                            icc_array(icc_profile_bytes("mntr", "RGB ", 4, 0))}),
                        "page 2");
    const IccBasedSummary s = summary_of(doc, content);
    const std::string link = R"(ICCBased profile has class "link", colour space "RGB ", and version 2.0)";
    // The direct findings come after the object-keyed ones: first the one at "page 2", then the
    // Separation's alternate under that location, and last the one at "page 2/b".
    EXPECT_EQ(s.iccbased_pdfa1_failures,
              (std::vector<RuleFailure>{
                  at(kShort, 4), at(kShort, 9), direct(kShort),
                  direct(R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.0)"), direct(link)}));
    // Only the device link fails PDF/A-2; the version 4 and short profiles do not.
    EXPECT_EQ(s.iccbased_pdfa2_failures, std::vector<RuleFailure>{direct(link)});
    EXPECT_EQ(s.iccbased_component_failures,
              (std::vector<RuleFailure>{at(kShortComponents, 4), at(kShortComponents, 9), direct(kShortComponents)}));
}

// Each field holds the location of the first selection reaching that device family, or nothing.
// Default gray painting wins with its own label, and the abbreviations /G, /RGB and /CMYK count as
// device names. "/alternate or base" is appended for each level a family sits below an Indexed
// base or a Separation or DeviceN alternate. In an array, /I is not read as Indexed. A reference
// is resolved but reported at the selection's location, without a suffix.
TEST(IccBasedDeviceColour, FirstUses) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> selections;
        bool default_gray;
        std::optional<std::string> gray, rgb, cmyk;
    };
    // In "explicit gray" the later /G is not reported; only the first use is kept.
    const std::vector<Case> cases = {
        {"default gray comes first", {{"/DeviceGray", "page 1"}}, true, "content default DeviceGray", {}, {}},
        {"explicit gray", {{"/DeviceGray", "page 1"}, {"/G", "page 2"}}, false, "page 1", {}, {}},
        {"Indexed base", {{"[/Indexed /DeviceRGB 255 <00>]", "L"}}, false, {}, "L/alternate or base", {}},
        {"inline abbreviations", {{"/RGB", "p/inline image"}, {"/CMYK", "q"}}, false, {}, "p/inline image", "q"},
        {"[/I /RGB] is not Indexed", {{"[/I /RGB 1 <00>]", "p"}}, false, {}, {}, {}},
        {"Separation alternate", {{"[/Separation /S /DeviceCMYK 5 0 R]", "p"}}, false, {}, {}, "p/alternate or base"},
        {"DeviceN alternate, two steps",
         {{"[/DeviceN [/A] [/Indexed /DeviceGray 1 <00>] 5 0 R]", "p"}},
         false,
         "p/alternate or base/alternate or base",
         {},
         {}},
        {"a reference to a device name", {{"6 0 R", "p"}}, false, {}, "p", {}},
        {"other families pass", {{"/Pattern", "a"}, {"[/CalRGB << >>]", "b"}, {"[/ICCBased 7 0 R]", "c"}}, false, {}, {}, {}},
    };
    // Object 6 holds the bare name /DeviceRGB for the reference case. Object 7 is never added, yet
    // the ICCBased selection naming it still gives a summary with no device use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDocument doc;
        doc.add(6, "/DeviceRGB");
        const IccBasedSummary s = summary_of(doc, selecting(c.selections, c.default_gray));
        EXPECT_EQ(s.first_device_gray_use, c.gray);
        EXPECT_EQ(s.first_device_rgb_use, c.rgb);
        EXPECT_EQ(s.first_device_cmyk_use, c.cmyk);
    }
}

// Builds "[ /Spot0 /Spot1 ...]" with `count` names.
std::string colorant_names(int count) {
    std::string names = "[";
    for (int i = 0; i < count; ++i) names += " /Spot" + std::to_string(i);
    return names + "]";
}

// Every name gets a /Colorants entry, so coverage passes and only the component count is at stake.
// For a count of 2 the result is "[/DeviceN [ /Spot0 /Spot1] /DeviceCMYK 1 0 R << /Colorants <<
// /Spot0 1 0 R /Spot1 1 0 R >> >> >>]".
std::string devicen_with_colorants(int count) {
    std::string colorants = "<< ";
    for (int i = 0; i < count; ++i) colorants += "/Spot" + std::to_string(i) + " 1 0 R ";
    return "[/DeviceN " + colorant_names(count) + " /DeviceCMYK 1 0 R << /Colorants " + colorants + ">> >>]";
}

// The boundaries 8/9 and 32/33 show that more than 8 components fails PDF/A-1 and more than 32
// also fails PDF/A-2. A failing array gives two findings: one at the selection's location, and one
// from the per-object pass under object 5.
TEST(IccBasedDeviceN, ComponentLimitsFromTheUseAndTheObject) {
    for (int count : {8, 9, 32, 33}) {
        SCOPED_TRACE(count);
        ColourDocument doc;
        doc.add(5, devicen_with_colorants(count));
        const IccBasedSummary s = summary_of(doc, selecting({{"5 0 R", "page 1/ColorSpace /CS0"}}));
        std::vector<RuleFailure> expected;
        if (count > 8) {
            expected = {direct(fmt::format("page 1/ColorSpace /CS0 uses a DeviceN colour space with {} components", count)),
                        at(fmt::format("an object uses a DeviceN colour space with {} components", count), 5)};
        }
        EXPECT_EQ(s.devicen_component_pdfa1_failures, expected);
        // Both findings also enter the PDF/A-2 list, but only at 33 components.
        EXPECT_EQ(s.devicen_component_pdfa2_failures, count > 32 ? expected : std::vector<RuleFailure>{});
        EXPECT_TRUE(s.devicen_colorant_failures.empty());
    }
}

// The per-object pass names the nearest indirect object holding the array,
// whether content uses it or not.
TEST(IccBasedDeviceN, DirectArraysAreReportedUnderTheirHolder) {
    // Every array here has a complete /Colorants dictionary, so only the component finding can
    // appear.
    const std::string nine = devicen_with_colorants(9);
    const std::string message = "an object uses a DeviceN colour space with 9 components";
    {
        ColourDocument doc;
        // The array sits directly in a page dictionary and no content selects it, yet it is
        // reported under object 3.
        doc.add(3, "<< /Type /Page /Resources << /ColorSpace << /CS0 " + nine + " >> >> >>");
        EXPECT_EQ(summary_of(doc, {}).devicen_component_pdfa1_failures, std::vector<RuleFailure>{at(message, 3)});
    }
    {
        ColourDocument doc;
        // Two failing arrays under one resources object give a single finding for object 4:
        // findings are made per holder, not per array.
        doc.add(3, "<< /Type /Page /Resources 4 0 R >>").add(4, "<< /ColorSpace << /CS0 " + nine + " /CS1 " + nine + " >> >>");
        EXPECT_EQ(summary_of(doc, {}).devicen_component_pdfa1_failures, std::vector<RuleFailure>{at(message, 4)});
    }
    {
        // Reached first through a reference from object 2: still object 6.
        ColourDocument doc;
        // Object 8 is the array itself. The findings list 6 then 8, and object 6 is listed once
        // although object 2 refers to it twice.
        doc.add(2, "[6 0 R 6 0 R]").add(6, "<< /CS0 " + nine + " >>").add(8, nine);
        EXPECT_EQ(summary_of(doc, {}).devicen_component_pdfa1_failures,
                  (std::vector<RuleFailure>{at(message, 6), at(message, 8)}));
    }
}

// Each case checks the two helpers and then the inspector. The count is the number of colorant
// names, and 0 when the names are missing or not an array. Presence is false when a spot name,
// /None included, lacks a /Colorants entry. Process names such as /Cyan need no entry and are
// matched case-sensitively. A colorant that is not a name fails even if the dictionary has a key
// spelled like it.
TEST(IccBasedDeviceN, ColorantRules) {
    struct Case {
        const char* name;
        std::string devicen;
        bool present;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"process colorants only, no attributes", "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 1 0 R]", true, 2},
        {"a spot colorant, no attributes", "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 1 0 R]", false, 2},
        {"a spot colorant listed", "[/DeviceN [/Spot1] /DeviceCMYK 1 0 R << /Colorants << /Spot1 null >> >>]", true, 1},
        {"/None needs an entry", "[/DeviceN [/None /Cyan] /DeviceCMYK 1 0 R << /Colorants << >> >>]", false, 2},
        {"/None listed", "[/DeviceN [/None] /DeviceCMYK 1 0 R << /Colorants << /None 1 >> >>]", true, 1},
        {"a colorant that is not a name", "[/DeviceN [(Spot1)] /DeviceCMYK 1 0 R << /Colorants << /Spot1 1 >> >>]",
         false, 1},
        {"process names are case-sensitive", "[/DeviceN [/cyan] /DeviceCMYK 1 0 R]", false, 1},
        {"/Colorants that is not a dictionary", "[/DeviceN [/Spot1] /DeviceCMYK 1 0 R << /Colorants [/Spot1] >>]",
         false, 1},
        {"attributes through references", "[/DeviceN 7 0 R /DeviceCMYK 1 0 R 8 0 R]", true, 2},
        {"names not an array", "[/DeviceN /Spot1 /DeviceCMYK 1 0 R]", true, 0},
        {"names missing", "[/DeviceN]", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDocument doc;
        // Object 7 holds names, object 8 holds attributes whose /Colorants refers to object 9, and
        // object 9 lists both spots. The references case resolves all three levels and passes.
        doc.add(7, "[/Spot1 /Spot2]").add(8, "<< /Colorants 9 0 R >>").add(9, "<< /Spot1 1 /Spot2 2 >>");
        const pdf::Object devicen = test::parse_pdf(c.devicen);
        // The count is taken from the array alone, against the document for its references.
        auto count = icc_based::devicen_component_count(doc.document, *devicen.as_array(), 256);
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, c.count);
        auto present = icc_based::devicen_colorants_present(doc.document, *devicen.as_array(), 256);
        ASSERT_TRUE(present.has_value());
        EXPECT_EQ(*present, c.present);

        // The selected array lies in no object, so a failing case gives only the direct finding at
        // "p".
        const IccBasedSummary s = summary_of(doc, selecting({{c.devicen, "p"}}));
        EXPECT_EQ(s.devicen_colorant_failures,
                  c.present ? std::vector<RuleFailure>{}
                            : std::vector<RuleFailure>{direct("p uses a spot colour without a matching DeviceN /Colorants entry")});
    }
}

// Many DeviceN arrays naming one list of colorants by reference: the list is
// read once, and its verdict against each distinct /Colorants dictionary is
// made once, whatever the number of arrays; each array keeps its verdict.
TEST(IccBasedDeviceN, ArraysSharingOneColorantListReadItOnce) {
    // `verdicts` is the expected value of `verdicts_made` after all the arrays have been checked.
    struct Case {
        const char* name;
        // The names (object 7) and the attributes of each array.
        std::string names;
        std::string attributes;
        bool present;
        std::uint64_t verdicts;
    };
    // Without attributes no verdict is needed. A /Colorants shared by reference, directly or
    // through the shared attributes in object 9, needs one verdict for all 40 arrays. `lists_read`
    // stays 1 in every case.
    const std::vector<Case> cases = {
        {"process colorants only, no attributes", "[/Cyan /Magenta /Yellow /Black /Cyan]", "", true, 0},
        {"a spot colorant, no attributes", "[/Cyan /Magenta /Spot1]", "", false, 0},
        {"a shared /Colorants listing the spot", "[/Cyan /Spot1 /Spot1]", "<< /Colorants 8 0 R >>", true, 1},
        {"a shared /Colorants lacking a spot", "[/Spot1 /Spot2]", "<< /Colorants 8 0 R >>", false, 1},
        {"shared attributes", "[/Spot1 /Black]", "9 0 R", true, 1},
        {"a member that is not a name", "[/Spot1 1]", "<< /Colorants 8 0 R >>", false, 1},
        // Each array has a dictionary of its own: one verdict each, made
        // without reading the names again.
        {"an empty /Colorants of each array's own", "[/Cyan /Spot1]", "<< /Colorants << >> >>", false, 40},
    };
    // The 40 arrays are held directly in one array, object 5.
    constexpr int kArrays = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDocument doc;
        doc.add(7, c.names).add(8, "<< /Spot1 1 0 R >>").add(9, "<< /Colorants 8 0 R >>");
        std::string arrays = "[";
        // Every array names its colorants by reference to object 7, so they all share one list.
        for (int i = 0; i < kArrays; ++i) arrays += "[/DeviceN 7 0 R /DeviceCMYK 1 0 R " + c.attributes + "]";
        doc.add(5, arrays + "]");

        // A single `ColorantLists` is used across the arrays; what it keeps between calls is what
        // `lists_read` and `verdicts_made` count.
        icc_based::ColorantLists lists;
        const pdf::Array& all = *doc.document.find({5, 0})->as_array();
        for (const pdf::Object& devicen : all) {
            auto present = lists.present(doc.document, *devicen.as_array(), 256);
            ASSERT_TRUE(present.has_value());
            EXPECT_EQ(*present, c.present);
        }
        EXPECT_EQ(lists.lists_read(), 1u);
        EXPECT_EQ(lists.verdicts_made(), c.verdicts);

        // The inspection: one finding for the object holding the arrays.
        const IccBasedSummary s = summary_of(doc, {});
        EXPECT_EQ(s.devicen_colorant_failures,
                  c.present ? std::vector<RuleFailure>{}
                            : std::vector<RuleFailure>{at("a DeviceN colour space has a spot colour without a matching "
                                                          "/Colorants entry",
                                                          5)});
    }
}

// Here the direct findings come first, sorted by location, with the per-object ones after them.
TEST(IccBasedDeviceN, ListsAreSortedAndFreeOfDuplicates) {
    ColourDocument doc;
    doc.add(5, devicen_with_colorants(9));
    doc.add(4, "[/DeviceN [/Spot1] /DeviceCMYK 1 0 R]");
    // The two selections of object 5 on page 2 give one finding, and page 1 sorts before page 2
    // whatever the selection order.
    const IccBasedSummary s =
        summary_of(doc, selecting({{"5 0 R", "page 2"}, {"5 0 R", "page 1"}, {"5 0 R", "page 2"}, {"4 0 R", "page 1"}}));
    EXPECT_EQ(s.devicen_component_pdfa1_failures,
              (std::vector<RuleFailure>{direct("page 1 uses a DeviceN colour space with 9 components"),
                                        direct("page 2 uses a DeviceN colour space with 9 components"),
                                        at("an object uses a DeviceN colour space with 9 components", 5)}));
    // Object 4 lacks a /Colorants entry for /Spot1; object 5 lists all its names and gives no
    // colorant finding.
    EXPECT_EQ(s.devicen_colorant_failures,
              (std::vector<RuleFailure>{direct("page 1 uses a spot colour without a matching DeviceN /Colorants entry"),
                                        at("a DeviceN colour space has a spot colour without a matching /Colorants entry", 4)}));
}

// A type 2 function dictionary used as a tint transform. Object 10 holds the same text, so a
// direct copy and a reference to it compare equal.
constexpr const char* kType2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";

// Selections naming the same Separation colorant must agree in alternate space and tint transform.
// The comparison goes by content through references. An integer differs from a real, and a literal
// string from a hexadecimal one. Streams compare by decoded data, so filters do not matter. Too
// short or unnamed arrays are skipped.
TEST(IccBasedSeparation, Consistency) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> selections;
        std::vector<RuleFailure> findings;
    };
    const std::string spot1 = "Separation /Spot1 has inconsistent alternate space or tint transform";
    // The Separation nested in a /Colorants dictionary and the one below the Indexed space in
    // object 16 are compared too. A finding is listed for each differing use: one for "b" and two
    // for the repeated "c".
    const std::vector<Case> cases = {
        {"equal type 2 functions",
         {{std::string("[/Separation /Spot1 /DeviceCMYK ") + kType2 + "]", "a"},
          {"[/Separation /Spot1 /DeviceCMYK 10 0 R]", "b"}},
         {}},
        {"a differing /C1",
         {{std::string("[/Separation /Spot1 /DeviceCMYK ") + kType2 + "]", "a"},
          {"[/Separation /Spot1 /DeviceCMYK 11 0 R]", "b"}},
         {direct(spot1)}},
        {"differing alternates",
         {{"[/Separation /Spot1 /DeviceCMYK 10 0 R]", "a"}, {"[/Separation /Spot1 /DeviceRGB 10 0 R]", "b"}},
         {direct(spot1)}},
        {"an integer against a real",
         {{"[/Separation /Spot1 /DeviceCMYK [1]]", "a"}, {"[/Separation /Spot1 /DeviceCMYK [1.0]]", "b"}},
         {direct(spot1)}},
        {"literal against hexadecimal string",
         {{"[/Separation /Spot1 /DeviceCMYK (A)]", "a"}, {"[/Separation /Spot1 /DeviceCMYK <41>]", "b"}},
         {direct(spot1)}},
        {"equal streams in two objects",
         {{"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "a"}, {"[/Separation /Spot1 /DeviceCMYK 13 0 R]", "b"}},
         {}},
        {"streams differing only in their filter",
         {{"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "a"}, {"[/Separation /Spot1 /DeviceCMYK 14 0 R]", "b"}},
         {}},
        {"streams with different data",
         {{"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "a"}, {"[/Separation /Spot1 /DeviceCMYK 15 0 R]", "b"}},
         {direct(spot1)}},
        {"a Separation inside a DeviceN /Colorants, repeated per use",
         {{"[/Separation /Spot1 /DeviceCMYK 10 0 R]", "a"},
          {"[/DeviceN [/Spot1] /DeviceCMYK 10 0 R << /Colorants << /Spot1 [/Separation /Spot1 /DeviceRGB 10 0 R] >> >>]",
           "b"},
          {"16 0 R", "c"},
          {"16 0 R", "c"}},
         {direct(spot1), direct(spot1), direct(spot1)}},
        {"a colorant name in PDFDocEncoding",
         {{"[/Separation /Sp#80t /DeviceCMYK 10 0 R]", "a"}, {"[/Separation /Sp#80t /DeviceRGB 10 0 R]", "b"}},
         {direct("Separation /Sp\u2022t has inconsistent alternate space or tint transform")}},
        {"too short or not named: passed over",
         {{"[/Separation /Spot1 /DeviceCMYK]", "a"}, {"[/Separation (Spot1) /DeviceRGB 10 0 R]", "b"},
          {"[/Separation /Spot1 /DeviceRGB 10 0 R]", "c"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 11 differs from object 10 only in /C1. Objects 12 and 13 are equal streams, 14
        // holds the same data under Flate, and 15 holds different data.
        ColourDocument doc;
        doc.add(10, kType2);
        doc.add(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 1] /N 1 >>");
        const std::string data = "{ 1 exch sub }";
        // /Length 14 matches the 14 bytes of `data`.
        doc.add_stream(12, "<< /FunctionType 4 /Length 14 >>", data);
        doc.add_stream(13, "<< /FunctionType 4 /Length 14 >>", data);
        doc.add_stream(14, "<< /FunctionType 4 /Length 14 /Filter /FlateDecode /DecodeParms << >> >>", test::flate(data));
        doc.add_stream(15, "<< /FunctionType 4 /Length 14 >>", "{ 0 exch sub }");
        // An Indexed space whose base is a Separation /Spot1 over DeviceRGB, selected by
        // reference.
        doc.add(16, "[/Indexed [/Separation /Spot1 /DeviceRGB 10 0 R] 1 <0000>]");
        EXPECT_EQ(summary_of(doc, selecting(c.selections)).separation_consistency_failures, c.findings);
    }
}

// A single selection never decodes the tint stream. A second selection of the same colorant
// compares the two, which decodes the stream even against itself; the decoder failure then ends
// the inspection instead of giving a finding.
TEST(IccBasedSeparation, UndecodableTintStreamEndsTheLoadWhenCompared) {
    ColourDocument doc;
    doc.add_stream(12, "<< /FunctionType 4 /Filter /FlateDecode >>", "not zlib");
    const ContentExecutionSummary once = selecting({{"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "a"}});
    EXPECT_TRUE(run(doc, once).has_value());
    // The second selection compares the stream with itself.
    const ContentExecutionSummary twice =
        selecting({{"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "a"}, {"[/Separation /Spot1 /DeviceCMYK 12 0 R]", "b"}});
    auto result = run(doc, twice);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PdfError::unexpected_type("could not decode Separation stream"));
}

// `equivalent_pdf_objects` compares element by element and returns false at the first difference,
// before reaching later elements.
TEST(IccBasedSeparation, EquivalenceStopsAtTheFirstDifference) {
    // The first elements differ, so the undecodable streams after them are
    // never compared.
    ColourDocument doc;
    doc.add_stream(12, "<< /Filter /FlateDecode >>", "not zlib");
    auto same = icc_based::equivalent_pdf_objects(doc.document, test::parse_pdf("[1 12 0 R]"),
                                                  test::parse_pdf("[2 12 0 R]"), 1000, 256, 0);
    ASSERT_TRUE(same.has_value());
    EXPECT_FALSE(*same);
    // Dictionary entries are compared before the data are decoded.
    doc.add_stream(13, "<< /Filter /FlateDecode /N 2 >>", "not zlib");
    same = icc_based::equivalent_pdf_objects(doc.document, test::parse_pdf("12 0 R"), test::parse_pdf("13 0 R"), 1000,
                                             256, 0);
    ASSERT_TRUE(same.has_value());
    EXPECT_FALSE(*same);
    // A stream compared with itself is not short-circuited: the dictionaries agree, so the data
    // are decoded and the failure is returned as an error.
    auto failed = icc_based::equivalent_pdf_objects(doc.document, test::parse_pdf("[12 0 R]"),
                                                    test::parse_pdf("[12 0 R]"), 1000, 256, 0);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), PdfError::unexpected_type("could not decode Separation stream"));
}

// With `max_reference_depth` 2, nesting counts both alternate spaces and arrays inside a colour
// space. Two Separations deep passes, while a third level (the Indexed space) ends the load. In
// the tint transform position, [1] passes and [[[1]]] ends it.
TEST(IccBasedDepth, ChainsDeeperThanTheLimitEndTheLoad) {
    const PdfError too_deep = PdfError::reference_depth_exceeded(2);
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    struct Case {
        const char* name;
        std::string space;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"two alternates deep", "[/Separation /A [/Separation /B /DeviceRGB 1] 1]", false},
        {"three alternates deep", "[/Separation /A [/Separation /B [/Indexed /DeviceRGB 1 <00>] 1] 1]", true},
        {"nested arrays below a colour space", "[/Separation /A /DeviceRGB [[[1]]]]", true},
        {"nested arrays within the limit", "[/Separation /A /DeviceRGB [1]]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDocument doc;
        // The document is empty; the spaces in these cases hold no references.
        auto result = run(doc, selecting({{c.space, "p"}}), limits);
        EXPECT_EQ(!result.has_value(), c.fails);
        if (!result) {
            // Every failing case ends with the same depth error, which carries the limit of 2.
            EXPECT_EQ(result.error(), too_deep);
        }
    }
}

// A Default colour space painted before any selection makes DeviceGray's
// first use whatever comes later; the inspector's other lists stay empty.
TEST(IccBasedInspect, EmptyDocumentAndDefaultGray) {
    // An empty document with no content gives a default-constructed summary, compared with the
    // summary's equality.
    ColourDocument doc;
    IccBasedSummary expected;
    EXPECT_EQ(summary_of(doc, {}), expected);
    expected.first_device_gray_use = "content default DeviceGray";
    EXPECT_EQ(summary_of(doc, selecting({}, true)), expected);
}

// The checks read a profile's header, but its whole data passes through the
// filters: data damaged past the header is still undecodable, and the
// budget of the load is charged with the whole data, once per stream.
TEST(IccBasedProfiles, HeadsOfWholeDecodes) {
    // A 60000-byte profile: 128 bytes from `icc_profile_bytes`, then zeros.
    const std::string profile = icc_profile_bytes("mntr", "RGB ", 2, 1) + std::string(60000 - 128, '\0');
    const std::string damaged = test::flate_then_invalid_block(profile);
    ColourDocument doc;
    doc.add_stream(5, "<< /N 3 /Filter /FlateDecode >>", damaged);
    const std::string reason =
        doc.document.decode_stream(*doc.document.find({5, 0})->as_stream(), 1 << 20).error().display();
    const IccBasedSummary s = summary_of(doc, selecting({{"[/ICCBased 5 0 R]", "page 1"}}));
    EXPECT_EQ(s.iccbased_pdfa1_failures,
              std::vector<RuleFailure>{at("could not decode ICCBased profile stream: " + reason, 5)});

    // Three equal 60000-byte profiles as objects 5 to 7. Stream 5 is selected twice, so there are
    // four selections over three streams.
    ColourDocument three;
    for (std::uint32_t number = 5; number <= 7; ++number)
        three.add_stream(number, "<< /N 3 /Filter /FlateDecode >>", test::flate(profile));
    const ContentExecutionSummary content =
        selecting({{"[/ICCBased 5 0 R]", "p/A"}, {"[/ICCBased 6 0 R]", "p/B"}, {"[/ICCBased 5 0 R]", "p/C"},
                   {"[/ICCBased 7 0 R]", "p/D"}});
    // The budget is 3 × 60000 = 180000. Stream 5's second selection is not charged again, so
    // `used()` reaches exactly 180000.
    StreamDecoding enough(180000, 0);
    auto inspected = icc_based::inspect(three.document, content, {}, enough);
    ASSERT_TRUE(inspected);
    // With an explicit budget the result equals the one from the default run.
    EXPECT_EQ(*inspected, summary_of(three, content));
    EXPECT_EQ(enough.used(), 180000u);
    // One byte short: the third stream goes over, and the load ends with the total-limit error.
    StreamDecoding short_of_one(179999, 0);
    auto ended = icc_based::inspect(three.document, content, {}, short_of_one);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().display(),
              "PDF parser rejected the input: decoded streams exceed the total limit of 179999 bytes");
}

// The whole load: profiles that inflate to more than four times the maximum
// input size end it with the parser's decoded-size error.
TEST(IccBasedProfiles, ProfilesDrawOnTheLoadsBudget) {
    // A one-page file whose content selects three ICCBased spaces, each profile inflating to 60000
    // bytes.
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /ColorSpace "
                   "<< /A [/ICCBased 5 0 R] /B [/ICCBased 6 0 R] /C [/ICCBased 7 0 R] >> >> >>");
    // Each space is selected with cs and given a colour with sc, so all three profiles are
    // reached.
    builder.set_stream(4, "", "/A cs 0 0 0 sc /B cs 0 0 0 sc /C cs 0 0 0 sc");
    const std::string profile = icc_profile_bytes("mntr", "RGB ", 2, 1) + std::string(60000 - 128, '\0');
    for (std::uint32_t number = 5; number <= 7; ++number)
        builder.set_stream(number, "/N 3 /Filter /FlateDecode", test::flate(profile));
    builder.trailer("/Root 1 0 R");
    const std::string file = builder.build();
    SafetyLimits limits;
    // The message shows a total of 160000 for an input limit of 40000, four times that limit. That
    // is less than 180000, so the report holds only RESOURCE-LIMIT-001.
    limits.max_input_size = 40000;
    const ValidationReport ended =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
    ASSERT_EQ(ended.failures.size(), 1u);
    EXPECT_EQ(ended.failures[0].rule_id, "RESOURCE-LIMIT-001");
    EXPECT_EQ(ended.failures[0].message,
              "PDF parser rejected the input: decoded streams exceed the total limit of 160000 bytes");
    // At 45000 the total becomes 180000, which the three profiles exactly fill.
    limits.max_input_size = 45000;
    const ValidationReport within =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
    for (const ValidationFailure& failure : within.failures) EXPECT_NE(failure.rule_id, "RESOURCE-LIMIT-001");
    // What the parser decoded of object and cross-reference streams does not
    // use up the inspectors' ceiling: the profiles, which just fit it, still
    // fit when the catalog and page tree come from an object stream.
    const std::string packed = builder.build_with_object_stream({1, 2, 3}, false, true);
    const ValidationReport packed_within =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(packed), ValidationProfile::PdfA2b, limits);
    // The report must not be empty, so the loop below checks at least one failure.
    ASSERT_FALSE(packed_within.failures.empty());
    for (const ValidationFailure& failure : packed_within.failures) EXPECT_NE(failure.rule_id, "RESOURCE-LIMIT-001");
}

}  // namespace
}  // namespace vornel
