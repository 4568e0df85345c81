// unwrap_sfnt_container against FreeType itself: small sfnt programs wrapped
// as WOFF, WOFF2, a resource fork (dfont) and MacBinary. FreeType opens a
// wrapper exactly when the unwrapping succeeds and FreeType opens the sfnt it
// gives, the sfnt is the one FreeType made (its face's stream) and opens to
// the same face; damaged wrappers, byte by byte, keep that agreement; a
// decompression bomb stops at the limit.
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/load_budgets.hpp"
#include "document/stream_decoding.hpp"
#include "fonts/font_streams.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/font/sfnt_containers.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H


namespace vornel::font_files {
namespace {

using test::be16;
using test::be32;
using test::SfntTable;

constexpr std::uint64_t kRoomy = 64u << 20;

std::uint32_t read32(const std::string& s, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}

// The tables of an sfnt, in directory order.
std::vector<SfntTable> tables_of(const std::string& sfnt) {
    std::vector<SfntTable> tables;
    const std::uint32_t count = (static_cast<unsigned char>(sfnt[4]) << 8) | static_cast<unsigned char>(sfnt[5]);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        tables.push_back({sfnt.substr(entry, 4), sfnt.substr(read32(sfnt, entry + 8), read32(sfnt, entry + 12))});
    }
    return tables;
}

std::string pad4(std::string s) {
    s.resize((s.size() + 3) & ~std::size_t{3}, '\0');
    return s;
}

// A 'name' table naming the family, so that the face has a family name.
std::string name_table(const std::string& family) {
    std::string utf16;
    for (char c : family) utf16 += std::string(1, '\0') + c;
    return be16(0) + be16(1) + be16(18) + be16(3) + be16(1) + be16(0x409) + be16(1) +
           be16(static_cast<std::uint32_t>(utf16.size())) + be16(0) + utf16;
}

std::vector<SfntTable> tiny_tables() {
    auto tables = test::truetype_tables();
    for (auto& table : tables) {
        if (table.tag == "name") table.data = name_table("Vornel Tiny");
    }
    return tables;
}

std::string tiny_sfnt() { return test::sfnt(tiny_tables()); }

std::string zlib_compress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              9);
    out.resize(size);
    return out;
}

std::string brotli_compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// A WOFF of the tables; each compressed where that makes it shorter (all
// stored when `store` is set).
std::string woff_of(const std::vector<SfntTable>& tables, std::uint32_t flavor = 0x00010000, bool store = false) {
    const auto n = static_cast<std::uint32_t>(tables.size());
    std::string directory, data;
    std::uint32_t offset = 44 + 20 * n;
    std::uint32_t sfnt_size = 12 + 16 * n;
    for (const auto& table : tables) {
        std::string stored = table.data;
        if (!store) {
            std::string packed = zlib_compress(table.data);
            if (packed.size() < table.data.size()) stored = packed;
        }
        directory += table.tag + be32(offset) + be32(static_cast<std::uint32_t>(stored.size())) +
                     be32(static_cast<std::uint32_t>(table.data.size())) + be32(0);
        const std::string padded = pad4(stored);
        data += padded;
        offset += static_cast<std::uint32_t>(padded.size());
        sfnt_size += static_cast<std::uint32_t>(pad4(table.data).size());
    }
    const std::uint32_t length = 44 + 20 * n + static_cast<std::uint32_t>(data.size());
    return "wOFF" + be32(flavor) + be32(length) + be16(n) + be16(0) + be32(sfnt_size) + be16(1) + be16(0) +
           std::string(20, '\0') + directory + data;
}

std::string base128(std::uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}

struct Woff2Table {
    std::string tag;
    std::string data;          // as stored in the compressed stream
    std::uint32_t orig_length;  // its length in the sfnt
    bool transformed = false;
};

const char* const kKnownTags[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ",
                                  "fpgm", "glyf", "loca", "prep"};

// Bytes that do not compress.
std::string noise(std::size_t size) {
    std::string out;
    std::uint32_t x = 2463534242u;
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out += static_cast<char>(x);
    }
    return out;
}

// A WOFF2 of the tables, which end with an incompressible 'zzzz' table:
// FreeType wants a file longer than 20 bytes a table.
std::string woff2_of(std::vector<Woff2Table> tables, std::uint32_t flavor = 0x00010000) {
    tables.push_back({"zzzz", noise(20 * tables.size()), static_cast<std::uint32_t>(20 * tables.size())});
    std::string directory, stream;
    std::uint32_t sfnt_size = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& table : tables) {
        int known = 0x3F;
        for (int i = 0; i < 13; ++i) {
            if (table.tag == kKnownTags[i]) known = i;
        }
        const bool glyf_or_loca = table.tag == "glyf" || table.tag == "loca";
        const int version = glyf_or_loca ? (table.transformed ? 0 : 3) : (table.transformed ? 1 : 0);
        directory += static_cast<char>(known | (version << 6));
        if (known == 0x3F) directory += table.tag;
        directory += base128(table.orig_length);
        if (table.transformed) directory += base128(static_cast<std::uint32_t>(table.data.size()));
        stream += table.data;
        sfnt_size += (table.orig_length + 3) & ~3u;
    }
    if (flavor == 0x74746366) {
        // A collection of two fonts: the tables but 'zzzz', then all.
        const auto n = static_cast<char>(tables.size());
        directory += be32(0x00010000) + std::string(1, 2);
        directory += std::string(1, static_cast<char>(n - 1)) + be32(0x00010000);
        for (char i = 0; i < n - 1; ++i) directory += std::string(1, i);
        directory += std::string(1, n) + be32(0x00010000);
        for (char i = 0; i < n; ++i) directory += std::string(1, i);
    }
    const std::string compressed = brotli_compress(stream);
    const std::string body = pad4(directory + compressed);
    const auto length = static_cast<std::uint32_t>(48 + body.size());
    return "wOF2" + be32(flavor) + be32(length) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) +
           be32(sfnt_size) + be32(static_cast<std::uint32_t>(compressed.size())) + be16(1) + be16(0) +
           std::string(20, '\0') + body;
}

std::vector<Woff2Table> plain_woff2_tables(const std::vector<SfntTable>& tables) {
    std::vector<Woff2Table> out;
    for (const auto& t : tables) out.push_back({t.tag, t.data, static_cast<std::uint32_t>(t.data.size())});
    return out;
}

// The tiny font with its glyphs transformed (every glyph empty) and its
// 'hmtx' transformed (left side bearings from the glyphs).
std::vector<Woff2Table> transformed_woff2_tables() {
    const std::uint32_t glyphs = 4;
    std::string glyf = be16(0) + be16(0) + be16(glyphs) + be16(0);
    const std::uint32_t bbox = 4 * ((glyphs + 31) / 32);
    for (std::uint32_t size : {2 * glyphs, 0u, 0u, 0u, 0u, bbox, 0u}) glyf += be32(size);
    glyf += std::string(2 * glyphs + bbox, '\0');
    // Flag 1: no proportional left side bearings; the monospaced ones follow.
    std::string hmtx = std::string(1, '\x01');
    for (std::uint32_t advance : {500, 600, 700, 800}) hmtx += be16(advance);
    std::vector<Woff2Table> out;
    for (const auto& t : tiny_tables()) {
        if (t.tag == "glyf") out.push_back({"glyf", glyf, 0, true});
        else if (t.tag == "loca") out.push_back({"loca", "", 2 * (glyphs + 1), true});
        else if (t.tag == "hmtx") out.push_back({"hmtx", hmtx, 4 * 4, true});
        else out.push_back({t.tag, t.data, static_cast<std::uint32_t>(t.data.size())});
    }
    return out;
}

// A resource fork (dfont) holding the given resources by type, each with
// the given ids.
struct Resource {
    std::string type;
    std::int16_t id;
    std::string data;
};

std::string resource_fork(const std::vector<Resource>& resources, std::uint32_t data_offset = 256) {
    std::string data;
    std::vector<std::string> types;
    for (const auto& r : resources) {
        bool seen = false;
        for (const auto& t : types) seen = seen || t == r.type;
        if (!seen) types.push_back(r.type);
    }
    std::string type_list = be16(static_cast<std::uint32_t>(types.size() - 1));
    std::string refs;
    const std::size_t refs_start = 2 + 8 * types.size();
    std::vector<std::uint32_t> offsets;
    for (const auto& r : resources) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        data += be32(static_cast<std::uint32_t>(r.data.size())) + r.data;
    }
    for (const auto& type : types) {
        std::uint32_t count = 0;
        const auto at = static_cast<std::uint32_t>(refs_start + refs.size());
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != type) continue;
            ++count;
            refs += be16(static_cast<std::uint16_t>(resources[i].id)) + be16(0xFFFF) + be32(offsets[i]) + be32(0);
        }
        type_list += type + be16(count - 1) + be16(at);
    }
    const auto map_offset = static_cast<std::uint32_t>(data_offset + data.size());
    // The map: room for the header's copy, the next map's handle, the file
    // reference and attributes, then the offsets of the type list (28) and
    // of the name list.
    const std::string map = std::string(16, '\0') + be32(0) + be16(0) + be16(0) + be16(28) + be16(0) + type_list + refs;
    const std::string header = be32(data_offset) + be32(map_offset) + be32(static_cast<std::uint32_t>(data.size())) +
                               be32(static_cast<std::uint32_t>(map.size()));
    return header + std::string(data_offset - 16, '\0') + data + map;
}

std::string macbinary(const std::string& fork) {
    std::string header(128, '\0');
    header[1] = 4;
    header.replace(2, 4, "Tiny");
    header.replace(65, 8, "FFILDMOV");
    header.replace(87, 4, be32(static_cast<std::uint32_t>(fork.size())));
    return header + fork;
}

// FreeType's library as the acceptance test has it (TrueType and CFF
// drivers alone), and a face of it kept with its bytes.
class Face {
public:
    Face(FT_Library library, std::string program, const char* driver = nullptr) : program_(std::move(program)) {
        FT_Open_Args args{};
        args.flags = FT_OPEN_MEMORY;
        args.memory_base = reinterpret_cast<const FT_Byte*>(program_.data());
        args.memory_size = static_cast<FT_Long>(program_.size());
        if (driver) {
            args.flags |= FT_OPEN_DRIVER;
            args.driver = FT_Get_Module(library, driver);
        }
        if (FT_Open_Face(library, &args, 0, &face_) != 0) face_ = nullptr;
    }
    ~Face() {
        if (face_) FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool opened() const { return face_ != nullptr; }
    FT_Face get() const { return face_; }
    // The bytes FreeType reads the face from: the sfnt it made.
    std::string stream_bytes() const {
        return std::string(reinterpret_cast<const char*>(face_->stream->base), face_->stream->size);
    }

private:
    std::string program_;
    FT_Face face_ = nullptr;
};

// The face FreeType opens from what the unwrapping gives, as FreeType opens
// it (one driver for a resource's sfnt).
std::unique_ptr<Face> open_unwrapped(FT_Library library, const UnwrappedSfnt& unwrapped) {
    const char* driver = unwrapped.driver == SfntDriver::Cff        ? "cff"
                         : unwrapped.driver == SfntDriver::TrueType ? "truetype"
                                                                    : nullptr;
    return std::make_unique<Face>(library, unwrapped.sfnt, driver);
}

struct FaceFacts {
    long glyphs;
    int charmaps;
    std::string family;
    bool sfnt;
    bool operator==(const FaceFacts&) const = default;
};

FaceFacts facts(FT_Face face) {
    return {face->num_glyphs, face->num_charmaps, face->family_name ? face->family_name : "",
            FT_IS_SFNT(face) != 0};
}

// Where glyphs were stood in, the 'glyf' and 'loca' tables differ from the
// rebuilt ones (and so their lengths and checksums, and bytes 8 to 11 that
// hold FreeType's font checksum); every other table must be FreeType's.
void expect_same_sfnt(const std::string& ours, const std::string& freetype, bool glyphs_stood_in) {
    if (!glyphs_stood_in) {
        EXPECT_EQ(ours, freetype);
        return;
    }
    for (const auto& table : tables_of(freetype)) {
        if (table.tag == "glyf" || table.tag == "loca") continue;
        bool found = false;
        for (const auto& mine : tables_of(ours)) {
            if (mine.tag != table.tag) continue;
            found = true;
            EXPECT_EQ(mine.data, table.data) << table.tag;
        }
        EXPECT_TRUE(found) << table.tag;
    }
}

class SfntContainers : public ::testing::Test {
protected:
    FT_Library library() { return acceptance_.freetype_library(); }

    // FreeType opens the wrapper exactly when the unwrapping succeeds and
    // FreeType opens what it gives; then the two are the same sfnt.
    void expect_agreement(const std::string& wrapper, bool glyphs_stood_in = false) {
        const UnwrappedSfnt unwrapped = unwrap_sfnt_container(wrapper, kRoomy);
        Face face(library(), wrapper);
        if (unwrapped.container == SfntContainer::None) return;  // opened as it is
        bool ours = false;
        if (!unwrapped.sfnt.empty()) ours = open_unwrapped(library(), unwrapped)->opened();
        ASSERT_EQ(face.opened(), ours);
        ++(face.opened() ? opened_ : refused_);
        if (face.opened()) expect_same_sfnt(unwrapped.sfnt, face.stream_bytes(), glyphs_stood_in);
    }

    int opened_ = 0;   // wrappers checked that FreeType opens
    int refused_ = 0;  // and that it refuses

    FontAcceptance acceptance_;
};

struct Wrapped {
    const char* name;
    std::string program;
    SfntContainer container;
    SfntDriver driver = SfntDriver::Any;
    bool glyphs_stood_in = false;
};

std::vector<Wrapped> wrapped_programs() {
    const std::string tiny = tiny_sfnt();
    const std::string otto = test::opentype_cff_font();
    const std::string fork = resource_fork({{"sfnt", 128, tiny}});
    // A 'typ1' sfnt without 'head', its 'TYP1' table holding the tiny font
    // after the table's binary header.
    const std::string typ1 = test::sfnt({{"TYP1", std::string(24, 'h') + tiny}}, 0x74797031);
    // A collection's 'glyf' and 'loca' come one after the other.
    std::vector<SfntTable> glyf_then_loca = tiny_tables();
    std::stable_partition(glyf_then_loca.begin(), glyf_then_loca.end(),
                          [](const SfntTable& t) { return t.tag == "cmap" || t.tag == "glyf" || t.tag == "loca"; });
    // The 'cmap' table's zlib stream asking for a preset dictionary, which
    // FreeType's inflation takes for a table of zeros.
    std::string preset_dictionary = woff_of(tiny_tables());
    const std::size_t cmap_data = read32(preset_dictionary, 44 + 4);
    if (preset_dictionary.compare(cmap_data, 2, "\x78\xDA") != 0) ADD_FAILURE() << "the 'cmap' table is not deflated";
    preset_dictionary[cmap_data + 1] = 0x20;
    return {
        {"woff", woff_of(tiny_tables()), SfntContainer::Woff},
        {"woff_preset_dictionary", preset_dictionary, SfntContainer::Woff},
        {"woff_stored", woff_of(tiny_tables(), 0x00010000, true), SfntContainer::Woff},
        {"woff_otto", woff_of(tables_of(otto), 0x4F54544F), SfntContainer::Woff},
        {"woff2", woff2_of(plain_woff2_tables(tiny_tables())), SfntContainer::Woff2},
        {"woff2_otto", woff2_of(plain_woff2_tables(tables_of(otto)), 0x4F54544F), SfntContainer::Woff2},
        {"woff2_collection", woff2_of(plain_woff2_tables(glyf_then_loca), 0x74746366), SfntContainer::Woff2},
        {"woff2_transformed", woff2_of(transformed_woff2_tables()), SfntContainer::Woff2, SfntDriver::Any, true},
        {"dfont", fork, SfntContainer::ResourceFork, SfntDriver::TrueType},
        {"dfont_otto", resource_fork({{"sfnt", 128, otto}}), SfntContainer::ResourceFork, SfntDriver::Cff},
        {"dfont_two_faces", resource_fork({{"FOND", 1, "x"}, {"sfnt", 300, tiny}, {"sfnt", 128, otto}}),
         SfntContainer::ResourceFork, SfntDriver::TrueType},
        {"dfont_of_woff", resource_fork({{"sfnt", 128, woff_of(tiny_tables())}}), SfntContainer::ResourceFork,
         SfntDriver::TrueType},
        {"macbinary", macbinary(fork), SfntContainer::MacBinary, SfntDriver::TrueType},
        {"typ1", typ1, SfntContainer::Type1Sfnt},
        {"dfont_typ1", resource_fork({{"sfnt", 128, typ1}}), SfntContainer::ResourceFork},
    };
}

TEST_F(SfntContainers, EachKindUnwrapsToTheSfntFreeTypeOpens) {
    for (const auto& w : wrapped_programs()) {
        SCOPED_TRACE(w.name);
        const UnwrappedSfnt unwrapped = unwrap_sfnt_container(w.program, kRoomy);
        EXPECT_EQ(unwrapped.container, w.container);
        EXPECT_EQ(unwrapped.driver, w.driver);
        EXPECT_FALSE(unwrapped.over_limit);
        ASSERT_FALSE(unwrapped.sfnt.empty());
        EXPECT_GT(unwrapped.decoded_bytes, 0u);
        EXPECT_GT(unwrapped.work_bytes, 0u);
        Face wrapper(library(), w.program);
        ASSERT_TRUE(wrapper.opened());
        auto inner = open_unwrapped(library(), unwrapped);
        ASSERT_TRUE(inner->opened());
        EXPECT_EQ(facts(wrapper.get()), facts(inner->get()));
        EXPECT_TRUE(FT_IS_SFNT(inner->get()));
        expect_same_sfnt(unwrapped.sfnt, wrapper.stream_bytes(), w.glyphs_stood_in);
    }
    // The tables come out as they went in.
    const UnwrappedSfnt woff = unwrap_sfnt_container(woff_of(tiny_tables()), kRoomy);
    const auto tables = tables_of(woff.sfnt);
    ASSERT_EQ(tables.size(), tiny_tables().size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].tag, tiny_tables()[i].tag);
        EXPECT_EQ(tables[i].data, tiny_tables()[i].data);
    }
}

TEST_F(SfntContainers, PlainProgramsAreNoContainers) {
    for (const std::string& program :
         {tiny_sfnt(), test::opentype_cff_font(), test::bare_cff(), test::type1_pfb(), std::string(),
          std::string("wOF"), std::string(200, '\0')}) {
        const UnwrappedSfnt unwrapped = unwrap_sfnt_container(program, kRoomy);
        EXPECT_EQ(unwrapped.container, SfntContainer::None);
        EXPECT_TRUE(unwrapped.sfnt.empty());
        EXPECT_EQ(unwrapped.decoded_bytes, 0u);
    }
}

// Every byte of each wrapper changed, and every length it can be cut to:
// FreeType's answer and ours stay the same.
TEST_F(SfntContainers, DamagedWrappersAgreeWithFreeType) {
    for (const auto& w : wrapped_programs()) {
        SCOPED_TRACE(w.name);
        for (std::size_t at = 0; at < w.program.size(); ++at) {
            for (unsigned char value : {0x00, 0xFF, 0x01}) {
                std::string damaged = w.program;
                if (static_cast<unsigned char>(damaged[at]) == value) continue;
                damaged[at] = static_cast<char>(value);
                SCOPED_TRACE(std::to_string(at) + " set to " + std::to_string(value));
                expect_agreement(damaged, w.glyphs_stood_in);
            }
        }
        for (std::size_t length = 0; length < w.program.size(); ++length) {
            SCOPED_TRACE(length);
            expect_agreement(w.program.substr(0, length), w.glyphs_stood_in);
        }
    }
    // Both answers were met many times.
    EXPECT_GT(opened_, 1000);
    EXPECT_GT(refused_, 1000);
}

TEST_F(SfntContainers, MalformedWrappersFailAsFreeTypeFails) {
    const std::string tiny = tiny_sfnt();
    const std::string woff = woff_of(tiny_tables());
    auto unsorted = tiny_tables();
    std::swap(unsorted[0], unsorted[1]);
    // The last table's zlib stream with its checksum damaged.
    auto with_zeros = tiny_tables();
    with_zeros.push_back({"zzzz", std::string(1000, '\0')});
    std::string bad_deflate = woff_of(with_zeros);
    const std::size_t last = 44 + 20 * 9;
    bad_deflate[read32(bad_deflate, last + 4) + read32(bad_deflate, last + 8) - 1] ^= 0x55;
    const std::string woff_in_woff = woff_of(tiny_tables(), 0x774F4646);
    const std::string otto = test::opentype_cff_font();
    const struct {
        const char* name;
        std::string program;
    } cases[] = {
        {"woff tags unsorted", woff_of(unsorted)},
        {"woff zlib stream damaged", bad_deflate},
        {"woff flavor wOFF", woff_in_woff},
        {"woff length off by one", woff + std::string(1, '\0')},
        {"woff2 flavor wOF2", woff2_of(plain_woff2_tables(tiny_tables()), 0x774F4632)},
        {"woff2 without head", woff2_of(plain_woff2_tables({tiny_tables()[0], tiny_tables()[6]}))},
        {"woff2 glyf without loca", woff2_of(plain_woff2_tables({tiny_tables()[0], tiny_tables()[1],
                                                                  tiny_tables()[2]}))},
        {"dfont with a POST resource", resource_fork({{"POST", 501, std::string("\x01\x00%!", 4)},
                                                      {"sfnt", 128, tiny}})},
        {"dfont with no sfnt", resource_fork({{"FOND", 128, tiny}})},
        {"dfont sfnt resource empty", resource_fork({{"sfnt", 128, ""}})},
        {"dfont shorter than MacBinary's header", resource_fork({{"sfnt", 128, "x"}}).substr(0, 127)},
        {"macbinary of a POST fork", macbinary(resource_fork({{"POST", 501, std::string("\x02\x00", 2) + "ab"}}))},
        {"dfont of a typ1 sfnt", resource_fork({{"sfnt", 128, test::sfnt(tiny_tables(), 0x74797031)}})},
        {"dfont of an OpenType WOFF (the TrueType driver unwraps it)",
         resource_fork({{"sfnt", 128, woff_of(tables_of(otto), 0x4F54544F)}})},
        {"typ1 sfnt with a head", test::sfnt({{"TYP1", std::string(24, 'h') + tiny}, tiny_tables()[2]}, 0x74797031)},
        {"typ1 sfnt with no TYP1", test::sfnt({{"TYP2", std::string(24, 'h') + tiny}}, 0x74797031)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnwrappedSfnt unwrapped = unwrap_sfnt_container(c.program, kRoomy);
        Face wrapper(library(), c.program);
        bool ours = !unwrapped.sfnt.empty() && open_unwrapped(library(), unwrapped)->opened();
        EXPECT_FALSE(wrapper.opened());
        EXPECT_FALSE(ours);
    }
}

// A resource fork whose data starts at 64 KB begins with 0x00010000, the
// TrueType version: FreeType reads it as TrueType first, and as a resource
// fork only when both drivers refuse it.
TEST_F(SfntContainers, ResourceForksThatBeginAsTrueType) {
    const std::string tiny = tiny_sfnt();
    const std::string fork = resource_fork({{"sfnt", 128, tiny}}, 0x10000);
    ASSERT_EQ(read32(fork, 0), 0x00010000u);
    const UnwrappedSfnt unwrapped = unwrap_sfnt_container(fork, kRoomy);
    EXPECT_EQ(unwrapped.container, SfntContainer::ResourceFork);
    EXPECT_EQ(unwrapped.sfnt, tiny);
    Face face(library(), fork);
    ASSERT_TRUE(face.opened());
    EXPECT_EQ(face.stream_bytes(), tiny);
    expect_agreement(fork);
    // Its header read as a table directory has one entry that fits and no
    // 'head': the TrueType driver finds a table missing. With that entry
    // out of the file, none fits: the same route.
    std::string no_fit = fork;
    no_fit.replace(20, 4, be32(0x7FFFFFFF));
    const UnwrappedSfnt refused = unwrap_sfnt_container(no_fit, kRoomy);
    EXPECT_EQ(refused.container, SfntContainer::ResourceFork);
    EXPECT_EQ(refused.sfnt, tiny);
    expect_agreement(no_fit);
}

// A table that inflates far beyond its bytes: the unwrapping stops at the
// limit it is given and never holds more.
TEST_F(SfntContainers, BombsStopAtTheLimit) {
    // 8 MB of zeros in a WOFF of 8 KB. FreeType takes a WOFF2 of at most
    // 64 times its length: 2 MB in one of 33 KB.
    auto tables = tiny_tables();
    tables.push_back({"zero", std::string(8u << 20, '\0')});
    const std::string woff = woff_of(tables);
    std::vector<Woff2Table> woff2_tables = plain_woff2_tables(tiny_tables());
    woff2_tables.push_back({"zero", std::string(2u << 20, '\0'), 2u << 20});
    woff2_tables.push_back({"nois", noise(33u << 10), 33u << 10});
    const std::string woff2 = woff2_of(woff2_tables);
    ASSERT_LT(woff.size(), 16u * 1024);
    ASSERT_LT(woff2.size(), 40u * 1024);
    for (const std::string* program : {&woff, &woff2}) {
        EXPECT_TRUE(Face(library(), *program).opened());
        const UnwrappedSfnt whole = unwrap_sfnt_container(*program, kRoomy);
        ASSERT_FALSE(whole.sfnt.empty());
        EXPECT_FALSE(whole.over_limit);
        const std::uint64_t limit = 1u << 20;
        const UnwrappedSfnt stopped = unwrap_sfnt_container(*program, limit);
        EXPECT_TRUE(stopped.over_limit);
        EXPECT_TRUE(stopped.sfnt.empty());
        EXPECT_LE(stopped.decoded_bytes, limit);
        // Exactly what the whole unwrapping decodes is enough.
        const UnwrappedSfnt exact = unwrap_sfnt_container(*program, whole.decoded_bytes);
        EXPECT_FALSE(exact.over_limit);
        EXPECT_EQ(exact.sfnt, whole.sfnt);
        const UnwrappedSfnt short_by_one = unwrap_sfnt_container(*program, whole.decoded_bytes - 1);
        EXPECT_TRUE(short_by_one.over_limit);
        EXPECT_TRUE(short_by_one.sfnt.empty());
    }
    // A resource larger than the limit is not copied out.
    const std::string fork = resource_fork({{"sfnt", 128, tiny_sfnt()}});
    const UnwrappedSfnt small = unwrap_sfnt_container(fork, 100);
    EXPECT_TRUE(small.over_limit);
    EXPECT_TRUE(small.sfnt.empty());
}

// The map walk and the directory are counted: more resources or tables cost
// more work for the same sfnt.
TEST_F(SfntContainers, WorkGrowsWithTheMapAndTheDirectory) {
    const std::string tiny = tiny_sfnt();
    std::vector<Resource> few = {{"sfnt", 128, tiny}};
    std::vector<Resource> many = few;
    for (std::int16_t id = 0; id < 2000; ++id) many.push_back({"sfnt", id, ""});
    const UnwrappedSfnt a = unwrap_sfnt_container(resource_fork(few), kRoomy);
    const UnwrappedSfnt b = unwrap_sfnt_container(resource_fork(many), kRoomy);
    ASSERT_EQ(a.sfnt, tiny);
    ASSERT_EQ(b.sfnt, tiny);
    // Twelve bytes a reference read.
    EXPECT_GE(b.work_bytes, a.work_bytes + 12 * 2000);
    auto more_tables = tiny_tables();
    for (int i = 0; i < 500; ++i) more_tables.push_back({"z" + std::to_string(100 + i), "abcd"});
    const UnwrappedSfnt c = unwrap_sfnt_container(woff_of(tiny_tables()), kRoomy);
    const UnwrappedSfnt d = unwrap_sfnt_container(woff_of(more_tables), kRoomy);
    ASSERT_FALSE(d.sfnt.empty());
    EXPECT_GE(d.work_bytes, c.work_bytes + 20 * 500);
    Face face(library(), resource_fork(many));
    EXPECT_TRUE(face.opened());
}

// What an open spends for a wrapped program: the unwrapping's decoded bytes
// from the load's decode budget, its work and then the charges of the sfnt
// inside, as FreeType opens it (the wrapper as it is: no copy). Past the
// decode budget, or past what FreeType may hold, the load ends.
TEST_F(SfntContainers, AnOpenOfAWrapperIsChargedTheSfntInside) {
    std::vector<SfntTable> tables = tiny_tables();
    const std::string woff = woff_of(tables);
    const UnwrappedSfnt unwrapped = unwrap_sfnt_container(woff, kRoomy);
    ASSERT_FALSE(unwrapped.sfnt.empty());
    struct Spent {
        bool ok;
        std::uint64_t parts;
        std::uint64_t decoded;
    };
    const auto spend = [](const std::string& program, FreeTypeCopy copy, std::uint64_t decode_limit,
                          std::uint64_t kept_limit) {
        StreamDecoding decoding(decode_limit, 0);
        font_embedding::FontStreamMemo memo(1 << 20, decoding);
        WorkBudget charstrings;
        WorkBudget parts;
        WorkBudget kept{.limit = kept_limit, .spent = 0};
        memo.spend_from(charstrings, parts, kept);
        const bool ok = memo.spend_freetype_open(program, copy).has_value();
        return Spent{ok, parts.spent, decoding.used()};
    };
    const Spent inside = spend(unwrapped.sfnt, FreeTypeCopy::None, kRoomy, kRoomy);
    ASSERT_TRUE(inside.ok);
    EXPECT_EQ(inside.decoded, 0u);
    const Spent wrapped = spend(woff, FreeTypeCopy::WithoutGlyphNames, kRoomy, kRoomy);
    EXPECT_TRUE(wrapped.ok);
    EXPECT_EQ(wrapped.parts, unwrapped.work_bytes + inside.parts);
    // The unwrapping's inflation and FreeType's own in the open.
    EXPECT_EQ(wrapped.decoded, 2 * unwrapped.decoded_bytes);
    // A budget one byte short of both inflations, and a memory bound one
    // byte short of the sfnt FreeType would make.
    EXPECT_FALSE(spend(woff, FreeTypeCopy::WithoutGlyphNames, 2 * unwrapped.decoded_bytes - 1, kRoomy).ok);
    EXPECT_FALSE(spend(woff, FreeTypeCopy::WithoutGlyphNames, kRoomy, unwrapped.decoded_bytes - 1).ok);
    EXPECT_TRUE(
        spend(woff, FreeTypeCopy::WithoutGlyphNames, 2 * unwrapped.decoded_bytes, unwrapped.decoded_bytes).ok);

    // A program that is no wrapper is charged as before.
    const std::string tiny = tiny_sfnt();
    EXPECT_EQ(spend(tiny, FreeTypeCopy::None, kRoomy, kRoomy).parts, inside.parts);
}

// ------------------------------------------------ FreeType's second reading

// A directory entry written into a program.
struct DirEntry {
    std::string tag;
    std::uint32_t offset;
    std::uint32_t length;
    std::string data;  // written at the offset
};

// A resource fork whose header is also an sfnt's: its data starts at
// `version` (0x10000 or 0x20000), which is then the sfnt version, and its
// map lies at numTables << 16. The header's own entry (the map's length as
// its tag, offset and length 0) comes first; `entries` follow it from byte
// 28, their data written between the header and the fork's data. A filler
// resource puts the map past the entries.
std::string doubling_fork(std::uint32_t version, const std::string& resource, const std::vector<DirEntry>& entries) {
    std::vector<Resource> resources = {{"sfnt", 128, resource}};
    const std::uint64_t wanted = (std::uint64_t{1} + entries.size()) << 16;
    const std::uint64_t data = version + 4 + resource.size() + 4;
    if (wanted > data) resources.push_back({"fill", 1, std::string(wanted - data + 16, '\0')});
    std::string fork = resource_fork(resources, version);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        fork.replace(28 + 16 * i, 16, e.tag + be32(0) + be32(e.offset) + be32(e.length));
        if (!e.data.empty()) fork.replace(e.offset, e.data.size(), e.data);
    }
    return fork;
}

// A 'head' (or 'bhed') of 54 bytes of 1000 units per em.
std::string font_header() {
    std::string header(54, '\0');
    header.replace(12, 4, be32(0x5F0F3CF5));
    header.replace(18, 2, be16(1000));
    return header;
}

struct Route {
    const char* name;
    std::string program;
    // FreeType reads the marked resource: the unwrapping must give it.
    bool marked;
};

std::vector<Route> fallback_routes() {
    const std::string marked = test::sfnt([] {
        auto tables = tiny_tables();
        for (auto& table : tables) {
            if (table.tag == "name") table.data = name_table("Vornel Marked");
        }
        return tables;
    }());
    const DirEntry sing{"SING", 0x1000, 64, ""};
    const DirEntry meta{"META", 0x1100, 64, ""};
    const DirEntry bhed{"bhed", 0x1200, 54, font_header()};
    const DirEntry head{"head", 0x1300, 54, font_header()};
    const DirEntry short_head{"head", 0x1300, 53, font_header().substr(0, 53)};
    const DirEntry glyf{"glyf", 0x1400, 4, ""};
    const DirEntry sbix{"sbix", 0x1500, 8, ""};
    const DirEntry hmtx{"hmtx", 0x1600, 4, ""};
    // A MacBinary file whose fork at byte 128 holds an 'sfnt' resource of an
    // unknown format, written into a fork that starts at byte 0.
    const std::string junk_fork = resource_fork({{"sfnt", 128, "JUNK" + std::string(60, 'j')}});
    std::string junk_over_fork = doubling_fork(0x10000, marked, {});
    junk_over_fork.replace(128, junk_fork.size(), junk_fork);
    // The same MacBinary file as a plain one: no fork at byte 0.
    const std::string junk_alone = macbinary(junk_fork);
    // An 'hhea' whose 36 bytes run past the end.
    std::string hhea_off_end = doubling_fork(0x10000, marked, {head, glyf, hmtx, {"hhea", 0, 8, ""}});
    hhea_off_end.replace(84, 4, be32(static_cast<std::uint32_t>(hhea_off_end.size() - 8)));
    return {
        {"SING and META without head", doubling_fork(0x10000, marked, {sing, meta}), true},
        {"SING and META without head, version 2", doubling_fork(0x20000, marked, {sing, meta}), true},
        {"SING and META with head", doubling_fork(0x10000, marked, {sing, meta, head}), false},
        {"bhed and glyf without head", doubling_fork(0x10000, marked, {bhed, glyf}), true},
        {"bhed and sbix without head", doubling_fork(0x10000, marked, {bhed, sbix}), true},
        {"bhed alone", doubling_fork(0x10000, marked, {bhed}), false},
        {"head of 53 bytes", doubling_fork(0x10000, marked, {short_head, glyf}), true},
        {"head and glyf without hhea", doubling_fork(0x10000, marked, {head, glyf}), false},
        {"hhea running off the end", hhea_off_end, true},
        {"no entry but the header's", doubling_fork(0x20000, marked, {}), true},
        {"MacBinary of a good fork", macbinary(resource_fork({{"sfnt", 128, marked}})), true},
        {"MacBinary of a junk resource, over a fork", junk_over_fork, true},
        {"MacBinary of a junk resource alone", junk_alone, false},
    };
}

// Each route by which FreeType reads a program again as a resource fork or
// MacBinary file, and its neighbours: the unwrapping gives the resource
// FreeType opens (its family name is the marker), or no container where
// FreeType opens or refuses the program as it is; and which programs are
// usable is FreeType's answer alone.
TEST_F(SfntContainers, EveryRouteToAResourceForkIsFollowed) {
    for (const Route& route : fallback_routes()) {
        SCOPED_TRACE(route.name);
        const UnwrappedSfnt unwrapped = unwrap_sfnt_container(route.program, kRoomy);
        Face face(library(), route.program);
        const bool freetype_marked = face.opened() && face.get()->family_name != nullptr &&
                                     std::string(face.get()->family_name) == "Vornel Marked";
        EXPECT_EQ(freetype_marked, route.marked);
        if (route.marked) {
            ASSERT_TRUE(face.opened());
            EXPECT_NE(unwrapped.container, SfntContainer::None);
            EXPECT_EQ(unwrapped.sfnt, face.stream_bytes());
            auto inner = open_unwrapped(library(), unwrapped);
            ASSERT_TRUE(inner->opened());
            EXPECT_EQ(facts(inner->get()), facts(face.get()));
        } else if (unwrapped.container != SfntContainer::None && !unwrapped.sfnt.empty()) {
            EXPECT_EQ(open_unwrapped(library(), unwrapped)->opened(), face.opened());
        }
        expect_agreement(route.program);
        // The acceptance test asks FreeType itself.
        EXPECT_EQ(acceptance_.accepts_sfnt(route.program), face.opened() && FT_IS_SFNT(face.get()));
    }
}

// The routes' programs damaged byte by byte over their headers and
// directories: FreeType's answer and the unwrapping's stay the same.
TEST_F(SfntContainers, DamagedRoutesAgreeWithFreeType) {
    for (const Route& route : fallback_routes()) {
        SCOPED_TRACE(route.name);
        for (std::size_t at = 0; at < 140; ++at) {
            for (unsigned char value : {0x00, 0xFF, 0x01}) {
                std::string damaged = route.program;
                if (static_cast<unsigned char>(damaged[at]) == value) continue;
                damaged[at] = static_cast<char>(value);
                SCOPED_TRACE(std::to_string(at) + " set to " + std::to_string(value));
                expect_agreement(damaged);
            }
        }
    }
    EXPECT_GT(opened_, 100);
    EXPECT_GT(refused_, 100);
}

// A resource whose 'cmap' has 65,535 Windows Unicode records over one
// format 4 subtable of 32,767 segments: FreeType checks the subtable once a
// record.
std::string costly_cmap_program() {
    constexpr std::uint32_t kRecords = 65535;
    constexpr std::uint32_t kSegments = 32767;
    const std::uint32_t subtable_at = 4 + 8 * kRecords;
    std::string cmap = be16(0) + be16(kRecords);
    for (std::uint32_t i = 0; i < kRecords; ++i) cmap += be16(3) + be16(1) + be32(subtable_at);
    std::string ends, starts, deltas, offsets;
    for (std::uint32_t i = 0; i + 1 < kSegments; ++i) {
        ends += be16(2 * i + 1);
        starts += be16(2 * i);
        deltas += be16(1);
        offsets += be16(0);
    }
    ends += be16(0xFFFF);
    starts += be16(0xFFFF);
    deltas += be16(1);
    offsets += be16(0);
    const std::uint32_t length = 16 + 8 * kSegments;
    cmap += be16(4) + be16(length & 0xFFFF) + be16(0) + be16(2 * kSegments) + be16(0) + be16(0) + be16(0) + ends +
            be16(0) + starts + deltas + offsets;
    auto tables = tiny_tables();
    for (auto& table : tables) {
        if (table.tag == "cmap") table.data = cmap;
    }
    return test::sfnt(tables);
}

// The whole validation of ten TrueType programs of that resource behind a
// header FreeType takes for a TrueType directory with 'SING' and 'META' and
// no 'head': it ends at the font part total, as the same resource in a
// dfont does.
TEST(SfntContainerOpens, ResourcesReadAgainEndAtTheFontPartTotal) {
    const std::string resource = costly_cmap_program();
    const std::string doubled =
        doubling_fork(0x10000, resource, {{"SING", 0x1000, 64, ""}, {"META", 0x1100, 64, ""}});
    ASSERT_EQ(unwrap_sfnt_container(doubled, kRoomy).sfnt, resource);
    for (const std::string& program : {doubled, resource_fork({{"sfnt", 128, resource}})}) {
        test::PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
        builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string fonts, text;
        for (int i = 0; i < 10; ++i) {
            const int font = 10 + 3 * i;
            fonts += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
            text += "/F" + std::to_string(i) + " 12 Tf (a) Tj ";
            builder.set(font, "<< /Type /Font /Subtype /TrueType /BaseFont /T /FirstChar 97 /LastChar 97 /Widths "
                              "[500] /FontDescriptor " +
                                  std::to_string(font + 1) + " 0 R >>");
            builder.set(font + 1, "<< /Type /FontDescriptor /FontName /T /Flags 32 /FontBBox [0 0 1000 1000] "
                                  "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                                      std::to_string(font + 2) + " 0 R >>");
            // Each program differs by a byte past its end of data.
            builder.set_stream(font + 2, "/Filter /FlateDecode", test::flate(program + std::string(1, char(i))));
        }
        builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /Font << " +
                           fonts + ">> >> >>");
        builder.set_stream(4, "", "BT " + text + "ET");
        builder.trailer("/Root 1 0 R");
        const std::string file = builder.build();
        for (const ValidationProfile profile : {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
            const ValidationReport ended =
                validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
            ASSERT_EQ(ended.failures.size(), 1u);
            EXPECT_EQ(ended.failures[0].rule_id, "RESOURCE-LIMIT-001");
            EXPECT_EQ(ended.failures[0].message,
                      font_part_work_exceeded(font_part_work_total(file.size())).display());
        }
    }
}

// What FreeType allocates in an open is spent from the total of its
// allocations, whatever route the open takes: a total smaller than a
// WOFF's inflated sfnt ends the inspection with that total's error.
TEST(SfntContainerOpens, FreeTypesAllocationsAreSpentFromTheirTotal) {
    auto tables = tiny_tables();
    tables.push_back({"zero", std::string(1u << 20, '\0')});
    const std::string woff = woff_of(tables);
    font_embedding::FontStreamMemo memo(1 << 20);
    WorkBudget charstrings, parts, kept, allocations;
    memo.spend_from(charstrings, parts, kept, allocations);
    memo.limit_freetype_memory();
    EXPECT_TRUE(memo.acceptance().accepts_sfnt(woff));
    const std::uint64_t allocated = memo.acceptance().memory().allocated();
    EXPECT_GT(allocated, 1u << 20);
    EXPECT_TRUE(memo.freetype_memory_within_bound());
    EXPECT_EQ(allocations.spent, allocated);
    // Again, with less left than that.
    allocations.limit = allocations.spent + allocated - 1;
    memo.limit_freetype_memory();
    EXPECT_TRUE(memo.acceptance().accepts_sfnt(woff));
    const Status ended = memo.freetype_memory_within_bound();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), freetype_allocation_exceeded(allocations.limit));
}

// FreeType loses the stream record of a WOFF it opens from a resource fork;
// the acceptance test's memory frees it with the libraries, so that a long
// run of such opens holds nothing (the sanitizer build checks for leaks).
TEST(SfntContainerOpens, WhatFreeTypeLosesIsFreedWithTheAcceptance) {
    const std::string fork = resource_fork({{"sfnt", 128, woff_of(tiny_tables())}});
    const std::string macbinary_fork = macbinary(resource_fork({{"sfnt", 128, woff_of(tiny_tables())}}));
    FontAcceptance acceptance;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(acceptance.accepts_sfnt(fork));
        EXPECT_TRUE(acceptance.accepts_sfnt(macbinary_fork));
    }
}

}  // namespace
}  // namespace vornel::font_files
