// Long chains and heavily shared graphs under the largest depth limit: the
// walks run on loops and explicit stacks, and shared parts are compared and
// walked a bounded number of times.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "content/icc_based.hpp"
#include "content/icc_based_support.hpp"

namespace vornel {
namespace {

using test::parse_pdf;

constexpr std::uint32_t kChain = 100000;

SafetyLimits unlimited_depth() {
    SafetyLimits limits;
    limits.max_reference_depth = std::numeric_limits<std::uint64_t>::max();
    return limits;
}

pdf::Document document_of(std::vector<std::pair<PdfObjectId, pdf::Object>> objects) {
    pdf::Document document;
    document.set_objects(std::move(objects));
    return document;
}

pdf::Object ref(std::uint32_t number) { return pdf::Object::reference({number, 0}); }
pdf::Object name(const char* text) { return pdf::Object::name(text); }

std::string repeated(std::string_view step, std::size_t times) {
    std::string out;
    out.reserve(step.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += step;
    return out;
}

TEST(IccBasedDeep, AlternateBaseAndReferenceChains) {
    // Separations whose alternates lead on, ending at DeviceRGB.
    std::vector<std::pair<PdfObjectId, pdf::Object>> separations;
    // Indexed spaces whose bases lead on, ending at DeviceCMYK.
    std::vector<std::pair<PdfObjectId, pdf::Object>> indexed;
    // Plain references, ending at DeviceGray.
    std::vector<std::pair<PdfObjectId, pdf::Object>> references;
    for (std::uint32_t n = 1; n <= kChain; ++n) {
        const pdf::Object next = n == kChain ? pdf::Object() : ref(n + 1);
        separations.push_back(
            {{n, 0},
             pdf::Object::array({name("Separation"), pdf::Object::name("S" + std::to_string(n)),
                                 n == kChain ? name("DeviceRGB") : next, name("Identity")})});
        indexed.push_back({{n, 0},
                           pdf::Object::array({name("Indexed"), n == kChain ? name("DeviceCMYK") : next,
                                               pdf::Object::integer(0), pdf::Object::string("x")})});
        references.push_back({{n, 0}, n == kChain ? name("DeviceGray") : next});
    }
    const ContentExecutionSummary content = test::selecting({{"1 0 R", "p"}});
    const std::string expected = "p" + repeated("/alternate or base", kChain);

    auto s = icc_based::inspect(document_of(std::move(separations)), content, unlimited_depth());
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_TRUE(s->first_device_rgb_use == expected) << s->first_device_rgb_use.value_or("").size();

    s = icc_based::inspect(document_of(std::move(indexed)), content, unlimited_depth());
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_TRUE(s->first_device_cmyk_use == expected) << s->first_device_cmyk_use.value_or("").size();

    s = icc_based::inspect(document_of(std::move(references)), content, unlimited_depth());
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(s->first_device_gray_use, "p");
}

TEST(IccBasedDeep, CyclesEndTheLoadAtOnce) {
    const PdfError too_deep = PdfError::reference_depth_exceeded(std::numeric_limits<std::uint64_t>::max());
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> objects;
    };
    const std::vector<Case> cases = {
        {"through alternates", {{1, "[/Separation /A 2 0 R /F]"}, {2, "[/Separation /B 1 0 R /F]"}}},
        {"through a base", {{1, "[/Indexed 1 0 R 0 <00>]"}}},
        {"through /Colorants", {{1, "[/DeviceN [/A] /DeviceGray /F << /Colorants << /A 2 0 R >> >>]"},
                                {2, "[/Separation /A /DeviceGray 1 0 R]"}}},
        {"through a tint function", {{1, "[/Separation /A /DeviceGray 2 0 R]"},
                                     {2, "<< /FunctionType 3 /Functions [3 0 R] >>"},
                                     {3, "<< /FunctionType 3 /Functions [2 0 R] >>"}}},
        {"through references alone", {{1, "2 0 R"}, {2, "1 0 R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ColourDocument doc;
        for (const auto& [number, text] : c.objects) doc.add(number, text);
        auto result = icc_based::inspect(doc.document, test::selecting({{"1 0 R", "p"}}), unlimited_depth());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), too_deep);
    }
}

// Tint transforms whose /Functions name the next level twice, 60 levels deep:
// 2^60 paths through each graph, compared and walked level by level.
TEST(IccBasedDeep, SharedTintFunctionGraphs) {
    constexpr std::uint32_t kLevels = 60;
    std::vector<std::pair<PdfObjectId, pdf::Object>> objects;
    // Three graphs of levels, at 1000, 2000 and 3000; the third ends in
    // another leaf.
    for (std::uint32_t base : {1000u, 2000u, 3000u}) {
        for (std::uint32_t level = 0; level < kLevels; ++level) {
            pdf::Dictionary function({{"FunctionType", pdf::Object::integer(3)},
                                      {"Functions", pdf::Object::array({ref(base + level + 1), ref(base + level + 1)})}});
            objects.push_back({{base + level, 0}, pdf::Object::dictionary(std::move(function))});
        }
        pdf::Dictionary leaf({{"FunctionType", pdf::Object::integer(2)},
                              {"C1", pdf::Object::array({pdf::Object::integer(base == 3000 ? 2 : 1)})}});
        objects.push_back({{base + kLevels, 0}, pdf::Object::dictionary(std::move(leaf))});
    }
    const pdf::Document document = document_of(std::move(objects));
    const ContentExecutionSummary content = test::selecting({{"[/Separation /Spot /DeviceCMYK 1000 0 R]", "a"},
                                                             {"[/Separation /Spot /DeviceCMYK 2000 0 R]", "b"},
                                                             {"[/Separation /Spot /DeviceCMYK 3000 0 R]", "c"},
                                                             {"[/Separation /Spot /DeviceCMYK 2000 0 R]", "d"}});
    auto s = icc_based::inspect(document, content, unlimited_depth());
    ASSERT_TRUE(s.has_value()) << s.error().display();
    const std::vector<RuleFailure> one_finding{
        {"Separation /Spot has inconsistent alternate space or tint transform", std::nullopt}};
    EXPECT_EQ(s->separation_consistency_failures, one_finding);

    // With a limit, the depth the shared levels need still counts: each
    // level lies a few steps below the one before it, through /Functions.
    SafetyLimits limits;
    limits.max_reference_depth = 2 * kLevels;
    auto limited = icc_based::inspect(document, content, limits);
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error(), PdfError::reference_depth_exceeded(2 * kLevels));
    limits.max_reference_depth = 4 * kLevels;
    EXPECT_TRUE(icc_based::inspect(document, content, limits).has_value());
}

// One inconsistent Separation selected a million times: its finding repeats
// per selection until the list holds the capped amount of text.
TEST(IccBasedDeep, RepeatedSeparationFindingsStopAtTheCap) {
    test::ColourDocument doc;
    doc.add(5, "[/Separation /Spot /DeviceRGB /F]");
    const std::string message = "Separation /Spot has inconsistent alternate space or tint transform";
    const std::size_t capped = (kFindingTextCap + message.size() - 1) / message.size();
    for (bool alternate_locations : {false, true}) {
        SCOPED_TRACE(alternate_locations);
        ContentExecutionSummary content = test::selecting({{"[/Separation /Spot /DeviceCMYK /F]", "a"}});
        for (int i = 0; i < 1000000; ++i) test::add_selection(content, ref(5), alternate_locations && i % 2 ? "c" : "b");
        auto s = icc_based::inspect(doc.document, content, unlimited_depth());
        ASSERT_TRUE(s.has_value()) << s.error().display();
        ASSERT_EQ(s->separation_consistency_failures.size(), capped);
        EXPECT_EQ(s->separation_consistency_failures.front().message, message);
        EXPECT_EQ(s->separation_consistency_failures.back().message, message);
    }
}

// A DeviceN of many colorants selected at many places: each place gets its
// finding, the colorants are counted once.
TEST(IccBasedDeep, WideDeviceNAtManyLocations) {
    std::string names = "[";
    for (int i = 0; i < 10000; ++i) names += " /S" + std::to_string(i);
    names += "]";
    test::ColourDocument doc;
    doc.add(5, "[/DeviceN " + names + " /DeviceCMYK /F]");
    ContentExecutionSummary content;
    // Every location differs: one entry and one run each, as content
    // execution records them.
    for (std::uint32_t i = 0; i < 20000; ++i) {
        content.selected_color_spaces.push_back({ref(5), "page " + std::to_string(i)});
        content.selected_color_space_order.push_back({i, 1});
    }
    auto s = icc_based::inspect(doc.document, content, unlimited_depth());
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(s->devicen_component_pdfa2_failures.size(), 20001u);
    EXPECT_EQ(s->devicen_colorant_failures.size(), 20001u);
    EXPECT_EQ(s->devicen_colorant_failures.front().message,
              "page 0 uses a spot colour without a matching DeviceN /Colorants entry");
}

}  // namespace
}  // namespace vornel
