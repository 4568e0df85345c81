#include "platform/font/font_acceptance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/font_builder.hpp"

namespace vornel::font_files {
namespace {

TEST(FontAcceptance, OpensTrueTypeAndOpenTypeAsSfntAndBareCffAlone) {
    struct Case {
        const char* name;
        std::string program;
        bool sfnt;
        bool bare_cff;
    };
    // The Type 1 programs are complete enough for FreeType's Type 1 driver
    // to open them: refusing them shows that driver is gone.
    const std::string truetype = test::truetype_font();
    const Case cases[] = {
        {"TrueType", truetype, true, false},
        {"collection", test::ttc({test::truetype_tables(), test::truetype_tables()}), true, false},
        {"OpenType with CFF outlines", test::opentype_cff_font(), true, false},
        {"bare CFF", test::bare_cff(), false, true},
        {"Type 1 as PFB", test::type1_pfb(), false, false},
        {"Type 1 as plain text", test::type1_plain(), false, false},
        {"garbage", std::string(200, '\x17'), false, false},
        {"empty", std::string(), false, false},
        {"TrueType cut short", truetype.substr(0, 40), false, false},
    };
    FontAcceptance acceptance;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptance.accepts_sfnt(c.program), c.sfnt);
        EXPECT_EQ(acceptance.accepts_bare_cff(c.program), c.bare_cff);
    }
}

// The Type 1 driver finds glyphs where the program's /CharStrings can be
// read, whatever word introduces each charstring's data.
TEST(FontAcceptance, FindsTheGlyphsOfType1Programs) {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"A", test::type1_hsbw(0, 600)}};
    const std::string plain = test::type1_program(spec);
    spec.pfb = true;
    const std::string pfb = test::type1_program(spec);
    spec.pfb = false;
    spec.marker = "XX";
    const std::string other_marker = test::type1_program(spec);
    const std::size_t section = plain.find("eexec\n") + 6;
    std::string zeroed = plain;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(section), zeroed.begin() + static_cast<std::ptrdiff_t>(
                                                                          zeroed.find("cleartomark")), '\0');
    const struct {
        const char* name;
        std::string program;
        bool glyphs;
    } cases[] = {
        {"plain text", plain, true},
        {"PFB", pfb, true},
        {"charstrings introduced by XX", other_marker, true},
        {"encrypted part zeroed", zeroed, false},
        {"cut inside the encrypted part", plain.substr(0, section + 40), false},
        {"TrueType", test::truetype_font(), false},
        {"bare CFF", test::bare_cff(), false},
        {"empty", std::string(), false},
    };
    FontAcceptance acceptance;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptance.finds_type1_glyphs(c.program), c.glyphs);
    }
    // The other test still refuses Type 1: the libraries are apart.
    EXPECT_FALSE(acceptance.accepts_sfnt(plain));
    EXPECT_FALSE(acceptance.accepts_bare_cff(plain));
}

}  // namespace
}  // namespace vornel::font_files
