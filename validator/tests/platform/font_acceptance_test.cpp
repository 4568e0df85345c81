#include "platform/font/font_acceptance.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornel::font_files
