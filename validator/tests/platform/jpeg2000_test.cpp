// The JPEG 2000 header reader over codestreams and JP2 box sequences built
// byte by byte.
#include "platform/jpeg2000.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/jpeg2000_builder.hpp"

namespace vornel::jpeg2000 {
namespace {

using test::be32;
using namespace test::jp2;

// Builds an expected Jpeg2000Facts in aggregate order. Left out, the colour methods are empty, the
// APPROX-equals-1 count is zero and no enumerated colour space is set.
Jpeg2000Facts facts(std::optional<std::uint32_t> channels, std::vector<std::uint32_t> depths,
                    std::vector<std::uint8_t> methods = {}, std::uint64_t approx = 0,
                    std::optional<std::uint32_t> enumerated = std::nullopt) {
    return {channels, std::move(depths), std::move(methods), approx, enumerated};
}

TEST(Jpeg2000, FactsOfEachForm) {
    // Signature and ftyp boxes that start the one full JP2 file case; every other JP2 case is bare
    // boxes without them.
    const std::string signature = box("jP  ", "\x0D\x0A\x87\x0A") + box("ftyp", "jp2 " + be32(0) + "jp2 ");
    struct Case {
        const char* name;
        std::string data;
        Jpeg2000Facts expected;
    };
    // A failed read leaves the channel count unset and the depths empty. Each expected depth is
    // the low seven bits of the size byte plus one: 7 gives 8, 0x8F gives 0x0F + 1 = 16, and both
    // 0x7F and 255 give 128. The colr cases count only APPROX values equal to 1, so APPROX 1, 0,
    // 1, 2 gives 2.
    const std::vector<Case> cases = {
        {"codestream with 0 components", codestream(0, {}), facts(0, {})},
        {"codestream with 1 component", codestream(1, {7}), facts(1, {8})},
        {"codestream with 2 components", codestream(2, {7, 0x8F}), facts(2, {8, 16})},
        {"codestream with 3 components", codestream(3, {7, 7, 7}), facts(3, {8, 8, 8})},
        {"codestream with 4 components", codestream(4, {0, 1, 2, 3}), facts(4, {1, 2, 3, 4})},
        {"codestream with 5 components", codestream(5, {7, 7, 7, 7, 0x7F}), facts(5, {8, 8, 8, 8, 128})},
        {"SIZ segment past the data end", codestream(3, {7, 7, 7}).substr(0, 45), facts(std::nullopt, {})},
        {"Lsiz below 38", codestream(0, {}, 37), facts(std::nullopt, {})},
        {"Csiz announcing more components than the segment holds", codestream(3, {7, 7}), facts(std::nullopt, {})},
        {"SOC without SIZ", std::string("\xFF\x4F\xFF\x90\x00\x00", 6), facts(std::nullopt, {})},
        {"SIZ marker cut after its length byte", std::string("\xFF\x4F\xFF\x51\x00", 5), facts(std::nullopt, {})},
        {"JP2 with ihdr and an enumerated colr",
         signature + box("jp2h", ihdr(3, 7) + colr(1, 0, 16)) + box("jp2c", codestream(5, {1, 1, 1, 1, 1})),
         facts(3, {8}, {1}, 0, 16)},
        {"colr boxes of each method and APPROX counts",
         box("jp2h", colr(1, 1, 19) + colr(2, 0) + colr(3, 1) + colr(4, 2)), facts(std::nullopt, {}, {1, 2, 3, 4}, 2, 19)},
        {"the last enumerated colr wins", box("jp2h", colr(1, 0, 19) + colr(1, 0, 17)),
         facts(std::nullopt, {}, {1, 1}, 0, 17)},
        {"BPC 255", box("jp2h", ihdr(1, 255)), facts(1, {128})},
        {"two ihdr boxes: the last NC, both depths", box("jp2h", ihdr(3, 7) + ihdr(4, 15)), facts(4, {8, 16})},
        {"ihdr and colr outside jp2h count too", ihdr(1, 0) + colr(2, 1), facts(1, {1}, {2}, 1)},
        {"ihdr shorter than 19 bytes", box("jp2h", box("ihdr", std::string(10, '\x05'))), facts(std::nullopt, {})},
        {"colr of METH 1 shorter than 15 bytes", box("jp2h", box("colr", std::string("\x01\x00\x01\x00", 4))),
         facts(std::nullopt, {}, {1}, 1)},
        {"colr shorter than 11 bytes", box("jp2h", box("colr", "\x01\x00")), facts(std::nullopt, {})},
        {"box running past its container ends the container", box("jp2h", ihdr(3, 7) + be32(400) + "colr") + colr(2, 0),
         facts(3, {8}, {2})},
        {"over-long box ends the walk", be32(1000) + "jp2h" + ihdr(3, 7), facts(std::nullopt, {})},
        {"truncated box", ihdr(3, 7).substr(0, 12), facts(std::nullopt, {})},
        {"LBox 0 ends the walk", colr(2, 0) + be32(0) + "jp2h" + ihdr(3, 7), facts(std::nullopt, {}, {2})},
        {"LBox 1 ends the walk", be32(1) + "jp2h" + be32(0) + be32(30) + ihdr(3, 7), facts(std::nullopt, {})},
        {"jp2c holding boxes is entered", box("jp2c", colr(5, 1)), facts(std::nullopt, {}, {5}, 1)},
        {"other boxes are passed over", box("res ", ihdr(3, 7)) + colr(3, 0), facts(std::nullopt, {}, {3})},
    };
    // Each whole Jpeg2000Facts is compared, and the case name is printed when it differs.
    for (const Case& c : cases) EXPECT_EQ(read_facts(c.data), c.expected) << c.name;
}

TEST(Jpeg2000, DeeplyNestedHeaderBoxesAreWalkedInOrder) {
    // 10^5 jp2h boxes, each holding a colr box and then the next jp2h box,
    // and a colr box after the outermost one.
    constexpr int depth = 100000;
    // Level 0 is the innermost; each level's box holds 8 header bytes, its
    // 15-byte colr box and the level inside it, down to a 22-byte ihdr box.
    std::string data;
    // The loop runs from the outermost level down, so the first colr in the data belongs to level
    // depth-1. The length 22 + 23 * (level + 1) covers the innermost case: 8 + 15 + 22 = 45 = 22 +
    // 23. Each outer level adds its own 8-byte header and 15-byte colr, which is 23 more.
    for (int level = depth - 1; level >= 0; --level)
        data += be32(static_cast<std::uint32_t>(22 + 23 * (level + 1))) + "jp2h" + colr(level % 3 + 1, 0);
    // This ihdr sits inside level 0 and fills the last 22 bytes that level 0's length counts.
    data += ihdr(1, 7);
    // This colr comes after the outermost jp2h closes, so it is read only if the walk climbs back
    // out of all levels.
    data += colr(4, 1);
    const Jpeg2000Facts result = read_facts(data);
    // The reader must find one colr per level plus the trailing one.
    ASSERT_EQ(result.colour_methods.size(), static_cast<std::size_t>(depth) + 1);
    EXPECT_EQ(result.colour_methods.front(), (depth - 1) % 3 + 1);
    // Index depth-1 is level 0, whose method is 0 % 3 + 1 = 1.
    EXPECT_EQ(result.colour_methods[depth - 1], 1);
    // The trailing colr, with method 4, comes last, which shows the methods are kept in file order
    // across the nesting.
    EXPECT_EQ(result.colour_methods.back(), 4);
    EXPECT_EQ(result.channel_count, 1u);
    // Only the trailing colr has APPROX 1; every nested one has 0.
    EXPECT_EQ(result.approx_one_count, 1u);
}

}  // namespace
}  // namespace vornel::jpeg2000
