// The estimates of FreeType's opens of CFF programs decide each question
// FreeType's open decides (whether the program is CID-keyed, whether a
// DICT's parse fails, where the Name INDEX begins and whether the header is
// taken, which name the face strips of subset prefixes) as FreeType does:
// each case is a small program built on one side of the question and opened
// by FreeType, whose face says what it decided. The Private DICTs of a program are parsed with each run of
// their bytes walked once, and read off that walk as a parse of each alone
// reads them.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fonts/cff_program.hpp"
#include "platform/font/cff_dict_estimate.hpp"
#include "platform/font/cff_face.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/font/sfnt.hpp"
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

// What program_with writes before its Top DICT INDEX, and the strings after
// the glyph name: its header (its size is where the Name INDEX is written,
// whatever its bytes declare), its Name INDEX, and the strings of SIDs 392
// on.
struct Shape {
    std::string header = std::string("\x01\x00\x04\x04", 4);
    std::string names = cff_index({"T"});
    std::vector<std::string> strings;
};

Shape headed(const std::string& header) {
    Shape shape;
    shape.header = header;
    return shape;
}

Shape named(const std::string& names, const std::vector<std::string>& strings = {}) {
    Shape shape;
    shape.names = names;
    shape.strings = strings;
    return shape;
}

// A bare CFF program of three glyphs named by one string of `name_length`
// bytes (SID 391; .notdef first), with `top_prefix` at the start of its Top
// DICT and `private_dict` as the Private DICT of its Top DICT and of its one
// font DICT. Its Top DICT also names an FDArray and an FDSelect, so that it
// opens on either side of the CID-keyed question.
std::string program_with(const std::string& top_prefix, const std::string& private_dict = "\xf8\x88\x14",
                         std::size_t name_length = 1000, const Shape& shape = {}) {
    const std::string& header = shape.header;
    const std::string& names = shape.names;
    std::vector<std::string> string_list = {std::string(name_length, 'x')};
    string_list.insert(string_list.end(), shape.strings.begin(), shape.strings.end());
    const std::string strings = cff_index(string_list);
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
    // its glyph names: two glyphs named by 1,000 bytes each. Either is
    // charged its face's name, "T": copied, measured and tried for a
    // prefix.
    const std::uint64_t without_names = cff_open_work_estimate(program, CffUnicodeCharmap::NotMade);
    const std::uint64_t estimate = cff_open_work_estimate(program);
    const std::uint64_t face_name = 1 + 2 + 7;
    if (c.cid_keyed) EXPECT_EQ(estimate, without_names + face_name) << c.name;
    else EXPECT_GE(estimate, without_names + face_name + 2000) << c.name;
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

// What FreeType's own face of a program says: whether face 0 opens, its
// family name ("(none)" when it has none) and its glyph count.
struct FreeTypeFace {
    bool opens = false;
    std::string family;
    long glyphs = 0;
};

FreeTypeFace freetype_face(const std::string& program) {
    FreeTypeFace result;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return result;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) == 0) {
        result.opens = true;
        result.family = face->family_name ? face->family_name : "(none)";
        result.glyphs = face->num_glyphs;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

// A CFF header of `size` bytes declaring major version `major`, header size
// `declared` and offset size `off_size`, zeros after its four fields.
std::string header(std::uint8_t major, std::uint8_t declared, std::uint8_t off_size, std::size_t size) {
    std::string out = {static_cast<char>(major), '\0', static_cast<char>(declared), static_cast<char>(off_size)};
    out.resize(size, '\0');
    return out;
}

// The Name INDEX, the Top DICT and the rest are found at the header size
// the header declares, wherever FreeType takes the header; where it refuses
// it, no reader finds a program and the open is charged its bytes alone.
TEST(CffHeader, TheNameIndexIsReadAtTheHeaderSizeFreeTypeTakes) {
    struct Case {
        const char* what;
        std::string header;  // its size is where the Name INDEX is written
        bool opens;
    };
    const Case cases[] = {
        {"header size 4", header(1, 4, 4, 4), true},
        {"header size 5", header(1, 5, 4, 5), true},
        {"header size 7", header(1, 7, 4, 7), true},
        {"header size 255", header(1, 255, 4, 255), true},
        {"offset size 0 (FreeType takes what is at most 4)", header(1, 4, 0, 4), true},
        {"offset size 1, minor version 9", header(1, 4, 1, 4).replace(1, 1, "\x09"), true},
        {"header size 3", header(1, 3, 4, 4), false},
        {"header size 0", header(1, 0, 4, 4), false},
        {"major version 2", header(2, 4, 4, 4), false},
        {"major version 0", header(0, 4, 4, 4), false},
        {"offset size 5", header(1, 4, 5, 4), false},
        {"offset size 255", header(1, 7, 255, 7), false},
    };
    for (const std::string& ros : {std::string(), int5(391) + int5(392) + int5(0) + kRos}) {
        const std::string base = program_with(ros);
        const FreeTypeFace base_face = freetype_face(base);
        ASSERT_TRUE(base_face.opens);
        const auto base_program = font_embedding::CffCidProgram::parse(base);
        ASSERT_TRUE(base_program);
        const auto base_runs = font_embedding::cff_charset_cid_runs(base, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ros.empty() ? ", name-keyed" : ", CID-keyed"));
            const std::string program = program_with(ros, "\xf8\x88\x14", 1000, headed(c.header));
            const FreeTypeFace face = freetype_face(program);
            EXPECT_EQ(face.opens, c.opens);
            const auto at = font_embedding::cff_name_index_at(program);
            EXPECT_EQ(at, c.opens ? std::optional<std::size_t>(c.header.size()) : std::nullopt);
            const std::uint64_t estimate = cff_open_work_estimate(program);
            const auto parsed = font_embedding::CffCidProgram::parse(program);
            if (c.opens) {
                EXPECT_EQ(face.glyphs, base_face.glyphs);
                EXPECT_EQ(face.family, base_face.family);
                // Charged as the same program at header size 4, and its
                // header's extra bytes.
                EXPECT_EQ(estimate, cff_open_work_estimate(base) + (c.header.size() - 4));
                ASSERT_TRUE(parsed);
                EXPECT_EQ(parsed->glyph_count(), base_program->glyph_count());
                for (std::uint32_t glyph = 0; glyph < 3; ++glyph)
                    EXPECT_EQ(parsed->font_dict_for(glyph), base_program->font_dict_for(glyph));
                EXPECT_EQ(font_embedding::cff_charset_cid_runs(program, 3), base_runs);
            } else {
                EXPECT_EQ(estimate, program.size());
                EXPECT_FALSE(parsed);
                EXPECT_FALSE(font_embedding::cff_charset_cid_runs(program, 3));
            }
        }
    }
    // A header size past the end of the program: FreeType's seek to it fails.
    const std::string short_program = header(1, 255, 4, 4) + std::string(100, '\0');
    EXPECT_FALSE(freetype_face(short_program).opens);
    EXPECT_FALSE(font_embedding::cff_name_index_at(short_program));
    EXPECT_EQ(cff_open_work_estimate(short_program), short_program.size());
}

// FreeType's remove_subset_prefix, run on a copy of the name: the prefixes
// it strips, the bytes it moves (the closing NUL included) and the name
// left.
struct Stripped {
    std::uint64_t prefixes = 0;
    std::uint64_t moves = 0;
    std::string left;
};

Stripped simulate_strip(const std::string& name) {
    std::string buffer = name.substr(0, name.find('\0'));
    buffer.push_back('\0');
    Stripped result;
    std::size_t length = buffer.size();
    for (bool more = true; more;) {
        more = length >= 7 && buffer[6] == '+';
        for (std::size_t i = 0; more && i < 6; ++i) more = buffer[i] >= 'A' && buffer[i] <= 'Z';
        if (!more) break;
        for (std::size_t i = 7; i < length; ++i, ++result.moves) buffer[i - 7] = buffer[i];
        length -= 7;
        ++result.prefixes;
    }
    result.left = buffer.c_str();
    return result;
}

// A Name INDEX with 4-byte offsets (none when `offsets` is empty: a count of
// 0) over `data`.
std::string name_index(const std::vector<std::uint32_t>& offsets, const std::string& data) {
    if (offsets.empty()) return std::string(2, '\0');
    std::string out = be16(static_cast<std::uint32_t>(offsets.size() - 1)) + '\x04';
    for (const std::uint32_t offset : offsets) out += be32(offset);
    return out + data;
}

std::vector<std::uint32_t> one_element(const std::string& data) {
    return {1, static_cast<std::uint32_t>(data.size() + 1)};
}

std::string repeated_prefix(std::size_t times) { return repeated("ABCDEF+", times); }

// What the charge counts of a name stripped as `stripped` says, for a name
// of `size` bytes and `measured` up to its first NUL, with a FullName of
// `full` bytes (none: no FullName string): the name's copy and length, the
// seven bytes checked per prefix tried, the moves, and with a full name 5
// bytes per full-name byte and 3 per byte of the family name left.
std::uint64_t name_charge(std::size_t size, std::size_t measured, const Stripped& stripped,
                          std::optional<std::size_t> full) {
    std::uint64_t charge = size + measured + 1 + 7 * (stripped.prefixes + 1) +
                           font_embedding::cff_subset_prefix_move_bytes(stripped.moves);
    if (full) charge += 5 * *full + 3 * (measured - 7 * stripped.prefixes);
    return charge;
}

// The family name FreeType gives a pure CFF, and the charge of its work:
// the name's prefixes are charged by the bytes FreeType's stripping moves,
// against the same program whose name has the same bytes made lower-case
// letters (no prefix to strip). A FamilyName string that FreeType finds
// leaves the name alone; the names of an OpenType file with a 'head' table
// come from its 'name' table, and none is charged.
TEST(CffFamilyName, ThePrefixesFreeTypeStripsAreChargedByTheBytesItMoves) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> offsets;  // of the Name INDEX
        std::string data;                    // its data
        std::string top_prefix;              // FamilyName, FullName
        std::vector<std::string> strings;    // SIDs 392 on
        std::string family;                  // FreeType's
        bool name_read;                      // the face takes its family name from the Name INDEX
        std::optional<std::size_t> full;     // the FullName string FreeType finds, its length
    };
    const std::string name = "ABCDEF+ABCDEF+Name";
    const std::string family_392 = int5(392) + "\x03";
    const std::vector<Case> cases = {
        {"no prefix", one_element("Name"), "Name", "", {}, "Name", true, {}},
        {"one prefix", one_element("ABCDEF+Name"), "ABCDEF+Name", "", {}, "Name", true, {}},
        {"three prefixes", one_element(repeated_prefix(3) + "Name"), repeated_prefix(3) + "Name", "", {}, "Name",
         true, {}},
        {"prefixes alone", one_element(repeated_prefix(2)), repeated_prefix(2), "", {}, "", true, {}},
        {"six letters alone", one_element("ABCDEF"), "ABCDEF", "", {}, "ABCDEF", true, {}},
        {"a lower-case letter breaks the run", one_element("ABCDEF+ABCdEF+Name"), "ABCDEF+ABCdEF+Name", "", {},
         "ABCdEF+Name", true, {}},
        {"a digit breaks the run", one_element("ABCDE1+Name"), "ABCDE1+Name", "", {}, "ABCDE1+Name", true, {}},
        {"no plus", one_element("ABCDEFGName"), "ABCDEFGName", "", {}, "ABCDEFGName", true, {}},
        {"a NUL after two prefixes", one_element(repeated_prefix(2) + '\0' + repeated_prefix(5) + "Name"),
         repeated_prefix(2) + '\0' + repeated_prefix(5) + "Name", "", {}, "", true, {}},
        {"a NUL inside a prefix", one_element(std::string("ABCDEF+ABC\0EF+Name", 18)),
         std::string("ABCDEF+ABC\0EF+Name", 18), "", {}, "ABC", true, {}},
        {"an empty name", {1, 1}, "", "", {}, "", true, {}},
        {"a first offset of 0 (an empty name)", {0, 12}, "ABCDEF+Name", "", {}, "", true, {}},
        {"FamilyName found", one_element(name), name, family_392, {"Fam"}, "Fam", false, {}},
        {"FamilyName an empty string", one_element(name), name, family_392, {""}, "", false, {}},
        {"FamilyName a standard string", one_element(name), name, int5(34) + "\x03", {}, "A", false, {}},
        {"FamilyName SID 0", one_element(name), name, int5(0) + "\x03", {}, "Name", true, {}},
        {"FamilyName past the strings", one_element(name), name, int5(400) + "\x03", {}, "Name", true, {}},
        {"FamilyName 65535", one_element(name), name, int5(65535) + "\x03", {}, "Name", true, {}},
        {"FullName", one_element(name), name, int5(392) + "\x02", {"Name Bold"}, "Name", true, 9},
        {"FullName the family twice", one_element("ABCDEF+Bold"), "ABCDEF+Bold", int5(392) + "\x02",
         {"Bold Bold"}, "Bold", true, 9},
        {"FullName and FamilyName", one_element(name), name, int5(392) + "\x02" + int5(393) + "\x03",
         {"Fam Bold", "Fam"}, "Fam", false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program =
            program_with(c.top_prefix, "\xf8\x88\x14", 10, named(name_index(c.offsets, c.data), c.strings));
        std::string lowered = c.data;
        for (char& byte : lowered)
            if (byte != '\0') byte = 'a';
        const std::string baseline =
            program_with(c.top_prefix, "\xf8\x88\x14", 10, named(name_index(c.offsets, lowered), c.strings));
        const FreeTypeFace face = freetype_face(program);
        ASSERT_TRUE(face.opens);
        EXPECT_EQ(face.family, c.family);
        // The name FreeType reads: the element (empty where its first offset
        // is 0).
        const std::string read = c.offsets.front() == 0 ? std::string() : c.data;
        const Stripped stripped = simulate_strip(read);
        const std::string measured = read.substr(0, read.find('\0'));
        EXPECT_EQ(font_embedding::cff_subset_prefixes(measured),
                  (font_embedding::CffSubsetPrefixes{.prefixes = stripped.prefixes, .moves = stripped.moves}));
        if (c.name_read && !c.full) {
            EXPECT_EQ(stripped.left, face.family);
        }
        // The charge differs from the baseline's as the work on the names
        // does: a family name shorter by the prefixes stripped is compared
        // with the full name over fewer bytes.
        const auto signed_of = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
        const std::int64_t charged = signed_of(cff_open_work_estimate(program));
        const std::int64_t charged_baseline = signed_of(cff_open_work_estimate(baseline));
        const Stripped none = simulate_strip(c.offsets.front() == 0 ? std::string() : lowered);
        const std::int64_t grows =
            c.name_read ? signed_of(name_charge(read.size(), measured.size(), stripped, c.full)) -
                              signed_of(name_charge(read.size(), measured.size(), none, c.full))
                        : 0;
        EXPECT_EQ(charged - charged_baseline, grows);
        // Where the family name comes from the 'name' table, no name is
        // charged.
        for (const CffUnicodeCharmap charmap : {CffUnicodeCharmap::Made, CffUnicodeCharmap::NotMade})
            EXPECT_EQ(cff_open_work_estimate(program, charmap), cff_open_work_estimate(baseline, charmap));
    }
}

// The charge follows the moves of names of many prefixes (the square of the
// name's length over 14) without making them, and FreeType strips them all.
TEST(CffFamilyName, TheChargeOfManyPrefixesGrowsAsFreeTypesMovesDo) {
    std::uint64_t previous = 0;
    for (const std::size_t prefixes : {0, 1, 2, 7, 50, 300, 3000}) {
        SCOPED_TRACE(prefixes);
        const std::string data = repeated_prefix(prefixes) + "X";
        const std::string program =
            program_with("", "\xf8\x88\x14", 10, named(name_index(one_element(data), data)));
        const Stripped stripped = simulate_strip(data);
        EXPECT_EQ(stripped.prefixes, prefixes);
        EXPECT_EQ(font_embedding::cff_subset_prefixes(data),
                  (font_embedding::CffSubsetPrefixes{.prefixes = stripped.prefixes, .moves = stripped.moves}));
        // About L^2 / 14 for a name of L bytes.
        const double length = static_cast<double>(data.size());
        if (prefixes >= 50) {
            EXPECT_NEAR(static_cast<double>(stripped.moves), length * length / 14, length);
        }
        const std::uint64_t charged = cff_open_work_estimate(program);
        EXPECT_GE(charged, program.size() + font_embedding::cff_subset_prefix_move_bytes(stripped.moves));
        if (prefixes > 0) {
            EXPECT_GT(charged, previous);
        }
        previous = charged;
        const FreeTypeFace face = freetype_face(program);
        ASSERT_TRUE(face.opens);
        EXPECT_EQ(face.family, "X");
    }
    // A name of a million prefixes: counted in one pass, 7,000,000 bytes
    // moved at the first strip, 7 fewer at each next.
    const std::string huge = repeated_prefix(1'000'000);
    const std::uint64_t n = 1'000'000;
    EXPECT_EQ(font_embedding::cff_subset_prefixes(huge),
              (font_embedding::CffSubsetPrefixes{.prefixes = n, .moves = n * (7 * n - 6) - 7 * n * (n - 1) / 2}));
}

// An OpenType file without a 'head' table (a 'bhed' in its place) is opened
// as a pure CFF: its face takes the Name INDEX's name, stripped, as the
// charge of WhenNameKeyed counts it.
TEST(CffFamilyName, AnOpenTypeFileWithoutHeadTakesTheNameIndexsName) {
    const std::string data = repeated_prefix(3) + "Name";
    const std::string cff = program_with("", "\xf8\x88\x14", 10, named(name_index(one_element(data), data)));
    std::string bhed(54, '\0');
    bhed.replace(12, 4, be32(0x5F0F3CF5));
    const std::string file = test::sfnt({{"CFF ", cff},
                                         {"bhed", bhed},
                                         {"cmap", test::cmap_table({{3, 1, test::cmap_format4({{65, 1}})}})}},
                                        0x4F54544F);
    const FreeTypeFace face = freetype_face(file);
    ASSERT_TRUE(face.opens);
    EXPECT_EQ(face.family, "Name");
    const Stripped stripped = simulate_strip(data);
    EXPECT_EQ(cff_open_work_estimate(cff, CffUnicodeCharmap::WhenNameKeyed) -
                  cff_open_work_estimate(cff, CffUnicodeCharmap::Made),
              name_charge(data.size(), data.size(), stripped, std::nullopt));
}

// A 'CFF2' table's header FreeType refuses (a major version other than 2, a
// header size below 5) fails the open of its OpenType file, and the
// estimates of its font DICTs and VariationStore read nothing of it.
TEST(Cff2Header, TheEstimatesReadTheHeadersFreeTypeTakes) {
    const std::string base = test::opentype_cff_font();
    const font_files::SfntFont font = *font_files::SfntFont::parse(base);
    std::vector<test::SfntTable> others;
    for (const font_files::SfntFont::Entry& entry : font.entries()) {
        const std::string tag = {char(entry.tag >> 24), char(entry.tag >> 16), char(entry.tag >> 8), char(entry.tag)};
        if (tag != "CFF ") others.push_back({tag, base.substr(entry.offset, entry.length)});
    }
    const std::string table = cff2_table(1, std::string(100, '\x0e'));
    // The same table with a header declaring `major` and `declared`.
    const auto with_header = [&](char major, char declared) {
        std::string out = table;
        out[0] = major;
        out[2] = declared;
        return out;
    };
    struct Case {
        const char* what;
        std::string table;
        bool opens;
    };
    const Case cases[] = {
        {"major 2, header size 5", with_header('\x02', '\x05'), true},
        {"major 1", with_header('\x01', '\x05'), false},
        {"major 3", with_header('\x03', '\x05'), false},
        {"header size 4", with_header('\x02', '\x04'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::SfntTable> tables = {{"CFF2", c.table}};
        tables.insert(tables.end(), others.begin(), others.end());
        const std::string file = test::sfnt(tables, 0x4F54544F);
        EXPECT_EQ(freetype_face(file).opens, c.opens);
        const std::uint64_t font_dicts = font_files::cff2_font_dict_bytes(c.table);
        if (c.opens) {
            EXPECT_GT(font_dicts, 100u * 17);
        } else {
            EXPECT_EQ(font_dicts, 0u);
        }
    }
}

}  // namespace
}  // namespace vornel
