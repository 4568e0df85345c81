/*
 * Checks the built-in set of predefined CMap texts: exact-name lookup with get, the sorted name
 * list, each text's header and /CMapName, and the subset accepted by is_pdfa_2_3_predefined_cmap.
 * A small helper pulls the value of a "/Key value def" line out of a text, so the tests can
 * compare definitions without parsing the PostScript.
 */
#include "fonts/predefined_cmaps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vornel {
namespace {

// The value of "/Key value def" in a CMap text, or empty.
std::string definition(std::string_view text, std::string_view key) {
    // Only the first occurrence of the key followed by a space is used. If " def" never follows,
    // stop is npos and substr runs to the end of the text. Example: with key "/WMode" in "/WMode 1
    // def", start lands on "1" and the result is "1".
    std::string pattern = std::string(key) + " ";
    std::size_t at = text.find(pattern);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t start = at + pattern.size();
    std::size_t stop = text.find(" def", start);
    return std::string(text.substr(start, stop - start));
}

// Besides checking the sizes, the test requires the horizontal text to name itself and the
// vertical text to contain "/Identity-H usecmap".
TEST(PredefinedCmaps, IdentityTextsHaveTheirPublishedSizes) {
    auto horizontal = predefined_cmaps::get("Identity-H");
    auto vertical = predefined_cmaps::get("Identity-V");
    ASSERT_TRUE(horizontal && vertical);
    EXPECT_EQ(horizontal->size(), 7889u);
    EXPECT_EQ(vertical->size(), 2688u);
    EXPECT_EQ(definition(*horizontal, "/CMapName"), "/Identity-H");
    EXPECT_NE(vertical->find("/Identity-H usecmap"), std::string_view::npos);
}

// Names differing in case, carrying a leading slash, or followed by a space or newline all fail in
// both functions, as do partial and unrelated names.
TEST(PredefinedCmaps, NamesAreComparedExactly) {
    for (std::string_view name : {"identity-h", "/Identity-H", "", "Identity-H ", "Identity", "UniJIS-UCS2-H\n",
                                  "LICENSE", "Identity-UTF16-H"}) {
        EXPECT_FALSE(predefined_cmaps::get(name)) << name;
        EXPECT_FALSE(font_embedding::is_pdfa_2_3_predefined_cmap(name)) << name;
    }
}

// Every listed name must give a text that starts with the CMap resource header and whose /CMapName
// is that name. Of the 118 texts, 37 declare WMode 1 and 38 contain usecmap.
TEST(PredefinedCmaps, EveryTextIsTheResourceOfItsName) {
    auto names = predefined_cmaps::names();
    ASSERT_EQ(names.size(), 118u);
    EXPECT_TRUE(std::ranges::is_sorted(names));
    int vertical = 0;
    int based = 0;
    for (std::string_view name : names) {
        auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text) << name;
        EXPECT_TRUE(text->starts_with("%!PS-Adobe-3.0 Resource-CMap")) << name;
        EXPECT_EQ(definition(*text, "/CMapName"), "/" + std::string(name));
        // The bool from each comparison adds as 0 or 1, so these lines count the matching texts.
        vertical += definition(*text, "/WMode") == "1";
        based += text->find(" usecmap") != std::string_view::npos;
    }
    EXPECT_EQ(vertical, 37);
    EXPECT_EQ(based, 38);
}

// The predicate accepts 61 of the 118 names. The sampled cases show that it is narrower than get:
// every sampled name has a text, member or not.
TEST(PredefinedCmaps, PdfaTwoThreeSetIsTable118) {
    int members = 0;
    for (std::string_view name : predefined_cmaps::names()) {
        members += font_embedding::is_pdfa_2_3_predefined_cmap(name);
    }
    EXPECT_EQ(members, 61);
    struct Case {
        std::string_view name;
        bool member;
    };
    for (auto [name, member] : {Case{"Adobe-Japan1-6", false}, Case{"GBT-EUC-H", false}, Case{"UniGB-UTF8-H", false},
                                Case{"90pv-RKSJ-V", false}, Case{"KSCpc-EUC-V", false}, Case{"90pv-RKSJ-H", true},
                                Case{"KSCpc-EUC-H", true}, Case{"H", true}, Case{"V", true}, Case{"Identity-V", true},
                                Case{"UniJIS-UCS2-HW-V", true}}) {
        EXPECT_EQ(font_embedding::is_pdfa_2_3_predefined_cmap(name), member) << name;
        EXPECT_TRUE(predefined_cmaps::get(name)) << name;
    }
}

// V must build on H through usecmap. Both texts declare the Japan1 ordering with supplement 1, and
// only V is checked for WMode 1.
TEST(PredefinedCmaps, VerticalJapaneseBuildsOnHorizontal) {
    auto vertical = predefined_cmaps::get("V");
    auto horizontal = predefined_cmaps::get("H");
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_NE(vertical->find("/H usecmap"), std::string_view::npos);
    for (std::string_view text : {*vertical, *horizontal}) {
        EXPECT_NE(text.find("/Ordering (Japan1) def"), std::string_view::npos);
        EXPECT_NE(text.find("/Supplement 1 def"), std::string_view::npos);
    }
    EXPECT_EQ(definition(*vertical, "/WMode"), "1");
}

}  // namespace
}  // namespace vornel
