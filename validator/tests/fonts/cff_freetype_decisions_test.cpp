// The estimates of FreeType's opens of CFF programs decide each question
// FreeType's open decides (whether the program is CID-keyed, whether a
// DICT's parse fails) as FreeType does: each case is a small program built
// on one side of the question and opened by FreeType, whose face says what
// it decided. The Private DICTs of a program are parsed with each run of
// their bytes walked once, and read off that walk as a parse of each alone
// reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/cff_program.hpp"
#include "platform/font/cff_dict_estimate.hpp"
#include "platform/font/cff_face.hpp"
#include "platform/font/font_acceptance.hpp"
#include "support/font_builder.hpp"

namespace vornel {
namespace {

using font_embedding::cff_open_work_estimate;
using font_embedding::CffUnicodeCharmap;
using font_files::CffFace;
using font_files::FontAcceptance;
using font_files::freetype_cff_cid_keyed;
using font_files::freetype_dict_parse;
using font_files::FreeTypePrivateDicts;
using test::be16;
using test::be32;

// A DICT integer in five bytes (29 and a signed 32-bit value), so that
// offsets do not change the size of the DICT that holds them.
std::string int5(std::int64_t value) { return "\x1d" + be32(static_cast<std::uint32_t>(value)); }

// An INDEX with 4-byte offsets.
std::string cff_index(const std::vector<std::string>& elements) {
    if (elements.empty()) return std::string(2, '\0');
    std::string out = be16(static_cast<std::uint32_t>(elements.size())) + '\x04';
    std::uint32_t offset = 1;
    out += be32(offset);
    for (const auto& element : elements) out += be32(offset += static_cast<std::uint32_t>(element.size()));
    for (const auto& element : elements) out += element;
    return out;
}

// A bare CFF program of three glyphs named by one string of `name_length`
// bytes (SID 391; .notdef first), with `top_prefix` at the start of its Top
// DICT and `private_dict` as the Private DICT of its Top DICT and of its one
// font DICT. Its Top DICT also names an FDArray and an FDSelect, so that it
// opens on either side of the CID-keyed question.
std::string program_with(const std::string& top_prefix, const std::string& private_dict = "\xf8\x88\x14",
                         std::size_t name_length = 1000) {
    const std::string header("\x01\x00\x04\x04", 4);
    const std::string names = cff_index({"T"});
    const std::string strings = cff_index({std::string(name_length, 'x')});
    const std::string global_subrs(2, '\0');
    const std::string charset = std::string(1, '\0') + be16(391) + be16(391);
    const std::string fd_select = std::string(1, '\x03') + be16(1) + be16(0) + '\0' + be16(3);
    const std::string charstrings = cff_index({"\x0e", "\x0e", "\x0e"});
    const auto top = [&](std::size_t charset_at, std::size_t charstrings_at, std::size_t private_at,
                         std::size_t fd_array_at, std::size_t fd_select_at) {
        return top_prefix + int5(charset_at) + "\x0f" + int5(charstrings_at) + "\x11" +
               int5(static_cast<std::int64_t>(private_dict.size())) + int5(private_at) + "\x12" + int5(fd_array_at) +
               "\x0c\x24" + int5(fd_select_at) + "\x0c\x25";
    };
    const std::size_t top_size = cff_index({top(0, 0, 0, 0, 0)}).size();
    std::size_t at = header.size() + names.size() + top_size + strings.size() + global_subrs.size();
    const std::size_t charset_at = at;
    const std::size_t fd_select_at = charset_at + charset.size();
    const std::size_t charstrings_at = fd_select_at + fd_select.size();
    const std::size_t fd_array_at = charstrings_at + charstrings.size();
    const std::size_t fd_array_size = cff_index({std::string(11, ' ')}).size();
    const std::size_t private_at = fd_array_at + fd_array_size;
    const std::string fd_array =
        cff_index({int5(static_cast<std::int64_t>(private_dict.size())) + int5(private_at) + "\x12"});
    return header + names + cff_index({top(charset_at, charstrings_at, private_at, fd_array_at, fd_select_at)}) +
           strings + global_subrs + charset + fd_select + charstrings + fd_array + private_dict;
}

// The Top DICT data of a program made by program_with.
std::string top_dict_of(const std::string& program) {
    // Header (4), Name INDEX (2 + 1 + 8 + 1 = 12), the Top DICT INDEX's
    // count and offset size (3), its first offset (4) and its second.
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(program[i])); };
    const std::size_t length = (at(23) << 24 | at(24) << 16 | at(25) << 8 | at(26)) - 1;
    return program.substr(27, length);
}

std::string repeated(const std::string& bytes, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += bytes;
    return out;
}

struct CidCase {
    const char* name;
    std::string ros;  // the start of the Top DICT
    bool cid_keyed;
};

class CidKeyedQuestion : public ::testing::TestWithParam<CidCase> {};

TEST_P(CidKeyedQuestion, TheEstimateDecidesAsFreeTypesFace) {
    const CidCase& c = GetParam();
    const std::string program = program_with(c.ros);
    FontAcceptance fonts;
    const auto face = CffFace::open(fonts, program);
    ASSERT_TRUE(face) << c.name;
    // FreeType's own answer, by every flag that shows it.
    EXPECT_EQ(face->cid_keyed(), c.cid_keyed) << c.name;
    EXPECT_EQ(face->face_cid_keyed(), c.cid_keyed) << c.name;
    EXPECT_EQ(face->has_glyph_names(), !c.cid_keyed) << c.name;
    // The estimate's.
    EXPECT_EQ(freetype_cff_cid_keyed(top_dict_of(program)), c.cid_keyed) << c.name;
    // A name-keyed program is charged the Unicode charmap FreeType makes of
    // its glyph names: two glyphs named by 1,000 bytes each.
    const std::uint64_t without_names = cff_open_work_estimate(program, CffUnicodeCharmap::NotMade);
    const std::uint64_t estimate = cff_open_work_estimate(program);
    if (c.cid_keyed) EXPECT_EQ(estimate, without_names) << c.name;
    else EXPECT_GE(estimate, without_names + 2000) << c.name;
}

const std::string kRos = "\x0c\x1e";

INSTANTIATE_TEST_SUITE_P(
    Registries, CidKeyedQuestion,
    ::testing::Values(
        CidCase{"no ROS", "", false},
        CidCase{"registry 391 (a string)", int5(391) + int5(392) + int5(0) + kRos, true},
        CidCase{"registry 65535", int5(65535) + int5(0) + int5(0) + kRos, false},
        CidCase{"registry 65535 in 16 bits (-1)", std::string("\x1c\xff\xff", 3) + int5(0) + int5(0) + kRos, true},
        CidCase{"registry 65535 as a real (read as 32767)", std::string("\x1e\x65\x53\x5f", 4) + int5(0) + int5(0) + kRos,
                true},
        CidCase{"registry 131071", int5(0x1FFFF) + int5(0) + int5(0) + kRos, true},
        CidCase{"registry 0", int5(0) + int5(0) + int5(0) + kRos, true},
        CidCase{"four operands, the first 65535", int5(65535) + int5(0) + int5(0) + int5(7) + kRos, false},
        CidCase{"four operands, the last 65535", int5(7) + int5(0) + int5(0) + int5(65535) + kRos, true},
        CidCase{"a string, then 65535: the last ROS decides",
                int5(391) + int5(392) + int5(0) + kRos + int5(65535) + int5(0) + int5(0) + kRos, false},
        CidCase{"65535, then a string", int5(65535) + int5(0) + int5(0) + kRos + int5(391) + int5(392) + int5(0) + kRos,
                true}),
    [](const ::testing::TestParamInfo<CidCase>& info) { return "Case" + std::to_string(info.index); });

struct ParseCase {
    const char* name;
    std::string top_prefix;
    std::string private_dict;
};

class ParseFailureQuestion : public ::testing::TestWithParam<ParseCase> {};

// Whether the Top DICT's or the Private DICT's parse fails is whether
// FreeType opens the (name-keyed) program.
TEST_P(ParseFailureQuestion, TheParseFailsWhereFreeTypesOpenFails) {
    const ParseCase& c = GetParam();
    const std::string program = program_with(c.top_prefix, c.private_dict);
    FontAcceptance fonts;
    const bool opens = fonts.accepts_bare_cff(program);
    const bool fails = freetype_dict_parse(top_dict_of(program), font_files::kFreeTypeCffDictStack).fails ||
                       freetype_dict_parse(c.private_dict, font_files::kFreeTypeCffPrivateStack).fails;
    EXPECT_EQ(fails, !opens) << c.name;
    // The one reading of the Private DICTs agrees with the parse alone.
    FreeTypePrivateDicts privates(c.private_dict, font_files::kFreeTypeCffPrivateStack);
    const std::size_t id = privates.name(0, c.private_dict.size());
    privates.parse();
    EXPECT_EQ(privates.parse_of(id).parse,
              freetype_dict_parse(c.private_dict, font_files::kFreeTypeCffPrivateStack))
        << c.name;
}

// "0 " is one operand (139); 0x0e is an operator FreeType's Private DICT
// table does not know, 12 48 one its Top DICT table does not know.
INSTANTIATE_TEST_SUITE_P(
    Stacks, ParseFailureQuestion,
    ::testing::Values(
        ParseCase{"Private: 96 operands, then an operator", "", repeated("\x8b", 96) + "\x0e"},
        ParseCase{"Private: 97 operands, then an operator", "", repeated("\x8b", 97) + "\x0e"},
        ParseCase{"Private: 97 operands at the end", "", "\xf8\x88\x14" + repeated("\x8b", 97)},
        ParseCase{"Private: 98 operands at the end", "", "\xf8\x88\x14" + repeated("\x8b", 98)},
        ParseCase{"Private: a two-byte operator cut by the end", "", "\xf8\x88\x14\x0c"},
        ParseCase{"Private: a real not closed by the end", "", "\xf8\x88\x14\x1e\x12\x34"},
        ParseCase{"Private: a 16-bit operand cut by the end", "", "\xf8\x88\x14\x1c\x01"},
        ParseCase{"Top: 95 operands, then an operator", repeated("\x8b", 95) + "\x0c\x30", "\xf8\x88\x14"},
        ParseCase{"Top: 96 operands, then an operator", repeated("\x8b", 96) + "\x0c\x30", "\xf8\x88\x14"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return "Case" + std::to_string(info.index); });

// Each (offset, size) pair of a table of DICTs over one region, parsed by the
// region's one walk, against its parse alone: equal where the walk followed
// it, and never less costly where it did not.
TEST(FreeTypePrivateDicts, ReadsEachDictAsItsOwnParseDoes) {
    struct Region {
        const char* name;
        std::string data;
    };
    const std::vector<Region> regions = {
        {"BlueValues 0 pairs", repeated("\x8b\x06", 300)},
        {"16-bit operands whose bytes read as operators", repeated(std::string("\x1c\x05\x13\x05", 4), 200)},
        {"reals holding operator bytes", repeated(std::string("\x1e\x12\x12\xf0\x13", 5), 150)},
        {"long operand runs (overflows)", repeated(repeated("\x8b", 120) + "\x0e", 5)},
        {"Subrs operators", repeated(std::string("\xf7\x00\x13\x8b\x8b\x06", 6), 120)},
        {"two-byte operators", repeated(std::string("\x0c\x30\x8b", 3), 200)},
    };
    for (const Region& region : regions) {
        FreeTypePrivateDicts privates(region.data, font_files::kFreeTypeCffPrivateStack);
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t offset = 0; offset < 40; ++offset) {
            for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, offset * 3})
                if (offset + cut < region.data.size()) pairs.emplace_back(offset, region.data.size() - offset - cut);
        }
        pairs.emplace_back(100, 50);
        pairs.emplace_back(120, 9);
        std::vector<std::size_t> ids;
        for (const auto& [offset, size] : pairs) ids.push_back(privates.name(offset, size));
        privates.parse();
        // Each byte once at most (the walk stops where every DICT is
        // decided).
        EXPECT_LE(privates.bytes_walked(), region.data.size()) << region.name;
        std::size_t exact = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const std::string_view dict = std::string_view(region.data).substr(pairs[i].first, pairs[i].second);
            const auto alone = freetype_dict_parse(dict, font_files::kFreeTypeCffPrivateStack);
            const auto& read = privates.parse_of(ids[i]);
            if (read.exact) {
                ++exact;
                EXPECT_EQ(read.parse, alone) << region.name << " at " << pairs[i].first << " size " << pairs[i].second;
                const auto subrs =
                    font_files::freetype_dict_operator(dict, font_files::kFreeTypeCffPrivateStack, 19);
                if (!alone.fails) {
                    EXPECT_EQ(read.subrs.has_value(), subrs.has_value()) << region.name << " at " << pairs[i].first;
                    if (read.subrs && subrs) {
                        EXPECT_EQ(*read.subrs, subrs->values[0]) << region.name;
                    }
                }
            } else {
                EXPECT_GE(read.parse.work, alone.work) << region.name << " at " << pairs[i].first;
                EXPECT_FALSE(read.parse.fails) << region.name;
            }
        }
        // The pairs at the region's start, and at every operator's end, are
        // followed.
        EXPECT_GE(exact, 5u) << region.name;
    }
}

// A region that 256 font DICTs name, by shifting (size, offset) pairs, is
// walked once; the charge still counts it for every font DICT.
TEST(FreeTypePrivateDicts, AShiftedRegionNamedByEveryFontDictIsWalkedOnce) {
    const std::string region = repeated("\x8b\x06", 32768);
    FreeTypePrivateDicts privates(region, font_files::kFreeTypeCffPrivateStack);
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < 256; ++i) ids.push_back(privates.name(i, region.size() - i));
    privates.parse();
    EXPECT_EQ(privates.bytes_walked(), region.size());
    std::uint64_t charged = 0;
    for (const std::size_t id : ids) charged += privates.parse_of(id).parse.work;
    // At least what FreeType's 256 parses go over: 256 times the region's
    // bytes less the shift, and an operator per two bytes.
    EXPECT_GE(charged, 256u * (region.size() - 255) * (1 + font_files::kFreeTypeDictOperatorBytes / 2));
}

// A region of operands that FreeType's parse of every DICT over it gives up
// at the 98th: the walk stops there too, however long the region.
TEST(FreeTypePrivateDicts, AWalkStopsWhereEveryDictOfItsRunFails) {
    const std::string region(1 << 20, '\x8b');
    FreeTypePrivateDicts privates(region, font_files::kFreeTypeCffPrivateStack);
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < 256; ++i) ids.push_back(privates.name(0, region.size() - i));
    privates.parse();
    EXPECT_LE(privates.bytes_walked(), 98u);
    for (const std::size_t id : ids) {
        EXPECT_TRUE(privates.parse_of(id).exact);
        EXPECT_EQ(privates.parse_of(id).parse, (font_files::FreeTypeDictParse{.work = 97, .fails = true}));
    }
}

// The bytes of a 'CFF2' table with `font_dicts` font DICTs naming one
// Private DICT `private_dict` right after the FDArray.
std::string cff2_table(std::size_t font_dicts, const std::string& private_dict) {
    const auto cff2_index = [](const std::vector<std::string>& elements) {
        std::string out = be32(static_cast<std::uint32_t>(elements.size())) + '\x04';
        std::uint32_t offset = 1;
        out += be32(offset);
        for (const auto& element : elements) out += be32(offset += static_cast<std::uint32_t>(element.size()));
        for (const auto& element : elements) out += element;
        return out;
    };
    const std::size_t top_length = 5 + 1 + 5 + 2;
    const std::string global_subrs = be32(0);
    const std::string charstrings = be32(2) + std::string("\x01\x01\x01\x01", 4);
    const std::size_t charstrings_at = 5 + top_length + global_subrs.size();
    const std::size_t fd_array_at = charstrings_at + charstrings.size();
    const std::size_t private_at =
        fd_array_at + cff2_index(std::vector<std::string>(font_dicts, std::string(11, ' '))).size();
    const std::string fd_array = cff2_index(std::vector<std::string>(
        font_dicts, int5(static_cast<std::int64_t>(private_dict.size())) + int5(private_at) + "\x12"));
    const std::string top = int5(charstrings_at) + "\x11" + int5(fd_array_at) + "\x0c\x24";
    return std::string("\x02\x00\x05", 3) + be16(top_length) + top + global_subrs + charstrings + fd_array +
           private_dict;
}

TEST(Cff2FontDicts, APrivateDictIsChargedPerOperatorForEveryFontDict) {
    struct Case {
        const char* name;
        std::size_t font_dicts;
        std::string private_dict;
        std::uint64_t expected;
    };
    // The FDArray's header and offsets; each font DICT (11 bytes and an
    // operator); each font DICT's parse of the Private DICT.
    const auto fd_array = [](std::uint64_t n) { return 5 + (n + 1) * 4 + n * (11 + 16); };
    const std::vector<Case> cases = {
        {"unknown operators", 256, std::string(1000, '\x0e'), fd_array(256) + 256 * (1000 + 16 * 1000)},
        {"one font DICT", 1, std::string(1000, '\x0e'), fd_array(1) + 1000 + 16 * 1000},
        {"operands", 3, repeated("\x8b\x8b\x06", 100), fd_array(3) + 3 * (300 + 16 * 100)},
        // 514 operands overflow the stack at the 515th: the first font
        // DICT's Private DICT fails, and FreeType's open with it.
        {"an overflow", 256, repeated("\x8b", 600) + "\x0e", 5 + 257 * 4 + (11 + 16) + 514},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font_files::cff2_font_dict_bytes(cff2_table(c.font_dicts, c.private_dict)), c.expected) << c.name;
}

}  // namespace
}  // namespace vornel
