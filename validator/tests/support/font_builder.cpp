#include "support/font_builder.hpp"

namespace vornel::test {

std::string be16(std::uint32_t value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

namespace {

std::string padded(std::string data) {
    data.resize((data.size() + 3) / 4 * 4, '\0');
    return data;
}

// The directory and tables of one font whose tables start at `base` + the
// directory's size.
std::string sfnt_at(const std::vector<SfntTable>& tables, std::uint32_t version, std::size_t base) {
    std::string directory = be32(version) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) + be16(0) + be16(0);
    std::string body;
    std::size_t offset = base + 12 + 16 * tables.size();
    for (const auto& t : tables) {
        directory += t.tag.substr(0, 4) + be32(0) + be32(static_cast<std::uint32_t>(offset)) +
                     be32(static_cast<std::uint32_t>(t.data.size()));
        const std::string data = padded(t.data);
        body += data;
        offset += data.size();
    }
    return directory + body;
}

}  // namespace

std::string sfnt(const std::vector<SfntTable>& tables, std::uint32_t version) { return sfnt_at(tables, version, 0); }

std::string ttc(const std::vector<std::vector<SfntTable>>& fonts) {
    std::string header = "ttcf" + be32(0x00010000) + be32(static_cast<std::uint32_t>(fonts.size()));
    std::size_t offset = header.size() + 4 * fonts.size();
    std::string body;
    for (const auto& font : fonts) {
        header += be32(static_cast<std::uint32_t>(offset));
        const std::string bytes = sfnt_at(font, 0x00010000, offset);
        body += bytes;
        offset += bytes.size();
    }
    return header + body;
}

std::string cmap_table(const std::vector<CmapEncoding>& encodings, int declared_count) {
    const auto count = declared_count >= 0 ? static_cast<std::uint32_t>(declared_count)
                                           : static_cast<std::uint32_t>(encodings.size());
    std::string records = be16(0) + be16(count);
    std::string body;
    std::size_t offset = 4 + 8 * encodings.size();
    for (const auto& e : encodings) {
        records += be16(e.platform_id) + be16(e.encoding_id) + be32(static_cast<std::uint32_t>(offset));
        body += e.subtable;
        offset += e.subtable.size();
    }
    return records + body;
}

std::string cmap_format0(const CodeMap& map) {
    std::string glyphs(256, '\0');
    for (const auto& [code, glyph] : map) glyphs[code & 0xFF] = static_cast<char>(glyph);
    return be16(0) + be16(6 + 256) + be16(0) + glyphs;
}

std::string cmap_format2(const CodeMap& map) {
    std::uint32_t high = 0;
    for (const auto& [code, glyph] : map)
        if (code > 0xFF) high = code >> 8;
    std::string keys;
    for (std::uint32_t i = 0; i < 256; ++i) keys += be16(high != 0 && i == high ? 8 : 0);
    // Two subHeaders, each over all 256 low bytes; their arrays follow them.
    std::string single;
    std::string two_byte;
    for (std::uint32_t low = 0; low < 256; ++low) {
        const auto one = map.find(low);
        single += be16(one != map.end() && (high == 0 || low != high) ? one->second : 0);
        const auto two = map.find((high << 8) | low);
        two_byte += be16(high != 0 && two != map.end() ? two->second : 0);
    }
    // idRangeOffset counts from the field itself (6 bytes into its subHeader).
    const std::string headers = be16(0) + be16(256) + be16(0) + be16(2 + 8) +  //
                                be16(0) + be16(256) + be16(0) + be16(2 + 512);
    const std::string body = be16(0) + keys + headers + single + two_byte;
    return be16(2) + be16(static_cast<std::uint32_t>(2 + body.size())) + body;
}

std::string cmap_format4(const CodeMap& map, bool via_glyph_array) {
    const auto segments = static_cast<std::uint32_t>(map.size() + 1);
    std::string ends, starts, deltas, range_offsets, glyphs;
    std::uint32_t i = 0;
    for (const auto& [code, glyph] : map) {
        ends += be16(code);
        starts += be16(code);
        if (via_glyph_array) {
            deltas += be16(0);
            range_offsets += be16(2 * (segments - i) + 2 * i);
            glyphs += be16(glyph);
        } else {
            deltas += be16((glyph - code) & 0xFFFF);
            range_offsets += be16(0);
        }
        ++i;
    }
    ends += be16(0xFFFF);
    starts += be16(0xFFFF);
    deltas += be16(1);
    range_offsets += be16(0);
    const std::string body = be16(0) + be16(2 * segments) + be16(0) + be16(0) + be16(0) + ends + be16(0) + starts +
                             deltas + range_offsets + glyphs;
    return be16(4) + be16(static_cast<std::uint32_t>(4 + body.size())) + body;
}

std::string cmap_format6(std::uint16_t first_code, const std::vector<std::uint16_t>& glyphs) {
    std::string array;
    for (auto g : glyphs) array += be16(g);
    return be16(6) + be16(static_cast<std::uint32_t>(10 + array.size())) + be16(0) + be16(first_code) +
           be16(static_cast<std::uint32_t>(glyphs.size())) + array;
}

std::string cmap_format10(std::uint32_t first_code, const std::vector<std::uint16_t>& glyphs) {
    std::string array;
    for (auto g : glyphs) array += be16(g);
    return be16(10) + be16(0) + be32(static_cast<std::uint32_t>(20 + array.size())) + be32(0) + be32(first_code) +
           be32(static_cast<std::uint32_t>(glyphs.size())) + array;
}

namespace {

std::string group_subtable(std::uint16_t format, const std::vector<CmapGroup>& groups) {
    std::string array;
    for (const auto& g : groups) array += be32(g.start_code) + be32(g.end_code) + be32(g.glyph);
    return be16(format) + be16(0) + be32(static_cast<std::uint32_t>(16 + array.size())) + be32(0) +
           be32(static_cast<std::uint32_t>(groups.size())) + array;
}

}  // namespace

std::string cmap_format12(const std::vector<CmapGroup>& groups) { return group_subtable(12, groups); }
std::string cmap_format13(const std::vector<CmapGroup>& groups) { return group_subtable(13, groups); }

std::vector<SfntTable> truetype_tables(const TrueTypeSpec& spec) {
    const auto metrics = static_cast<std::uint32_t>(spec.advances.size());
    std::string head = be32(0x00010000) + be32(0x00010000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                       be16(spec.units_per_em) + std::string(16, '\0') + be16(0) + be16(0) + be16(1000) +
                       be16(1000) + be16(0) + be16(8) + be16(2) + be16(0) /* short loca */ + be16(0);
    std::string hhea = be32(0x00010000) + be16(800) + be16(0xFF38) + be16(0) + be16(1000) + be16(0) + be16(0) +
                       be16(1000) + be16(1) + be16(0) + be16(0) + std::string(8, '\0') + be16(0) + be16(metrics);
    std::string maxp = be32(0x00010000) + be16(spec.glyph_count) + be16(0) + be16(0) + be16(0) + be16(0) + be16(2) +
                       std::string(16, '\0');
    std::string hmtx;
    for (auto advance : spec.advances) hmtx += be16(advance) + be16(0);
    for (std::uint32_t g = metrics; g < spec.glyph_count; ++g) hmtx += be16(0);
    std::string loca;
    for (std::uint32_t g = 0; g <= spec.glyph_count; ++g) loca += be16(0);
    const std::string name = be16(0) + be16(0) + be16(6);
    const std::string post = be32(0x00030000) + std::string(28, '\0');
    // Tables in tag order, as the directory's binary search expects.
    return {{"cmap", spec.cmap}, {"glyf", std::string(4, '\0')}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
            {"loca", loca},      {"maxp", maxp},                 {"name", name}, {"post", post}};
}

std::string truetype_font(const TrueTypeSpec& spec) { return sfnt(truetype_tables(spec)); }

std::string bare_cff() {
    // Integers are written in the five-byte form (29 and four bytes) so that
    // the offsets are known before the layout is.
    const auto number = [](std::uint32_t v) { return std::string(1, '\x1D') + be32(v); };
    const std::string name_index = be16(1) + "\x01" + "\x01\x05" + "Test";
    const std::size_t top_dict_size = 5 + 1 + 5 + 5 + 1;
    const std::size_t top_index_size = 2 + 1 + 2 + top_dict_size;
    const std::size_t charstrings = 4 + name_index.size() + top_index_size + 2 + 2;
    const std::string charstrings_index = be16(2) + "\x01" + "\x01\x02\x03" + "\x0E\x0E";
    const std::size_t private_at = charstrings + charstrings_index.size();
    const std::string private_dict = "\x8B\x14";  // 0 defaultWidthX
    const std::string top_dict = number(static_cast<std::uint32_t>(charstrings)) + "\x11" +
                                 number(static_cast<std::uint32_t>(private_dict.size())) +
                                 number(static_cast<std::uint32_t>(private_at)) + "\x12";
    const std::string top_index = be16(1) + "\x01" + "\x01" + static_cast<char>(1 + top_dict.size()) + top_dict;
    return std::string("\x01\x00\x04\x01", 4) + name_index + top_index + be16(0) /* strings */ +
           be16(0) /* global subrs */ + charstrings_index + private_dict;
}

std::string opentype_cff_font() {
    TrueTypeSpec spec;
    spec.glyph_count = 2;
    spec.advances = {500, 600};
    std::vector<SfntTable> tables = {{"CFF ", bare_cff()}};
    for (auto& table : truetype_tables(spec)) {
        if (table.tag == "glyf" || table.tag == "loca") continue;
        if (table.tag == "maxp") table.data = be32(0x00005000) + be16(spec.glyph_count);
        tables.push_back(table);
    }
    return sfnt(tables, 0x4F54544F);
}

namespace {

// Type 1 encryption (eexec with key 55665, charstrings with key 4330), four
// leading bytes of zero.
std::string type1_encrypt(const std::string& plain, std::uint16_t key) {
    std::string cipher;
    std::uint16_t r = key;
    for (const unsigned char p : std::string(4, '\0') + plain) {
        const auto c = static_cast<unsigned char>(p ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        cipher += static_cast<char>(c);
    }
    return cipher;
}

const char* const kType1ClearText =
    "%!PS-AdobeFont-1.0: TestFont 001.000\n"
    "12 dict begin\n/FontName /TestFont def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
    "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
    "currentdict end\ncurrentfile eexec\n";

// The private part: one glyph, .notdef, drawn by "0 500 hsbw endchar".
std::string type1_private_part() {
    const std::string notdef = type1_encrypt(std::string("\x8B\xF8\x88\x0D\x0E", 5), 4330);
    const std::string plain = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                              "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                              "/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n"
                              "2 index /CharStrings 1 dict dup begin\n/.notdef " +
                              std::to_string(notdef.size()) + " RD " + notdef +
                              " ND\nend\nend\nreadonly put\nnoaccess put\n"
                              "dup /FontName get exch definefont pop\nmark currentfile closefile\n";
    return type1_encrypt(plain, 55665);
}

std::string type1_trailer() {
    std::string zeros;
    for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
    return zeros + "cleartomark\n";
}

}  // namespace

std::string type1_pfb() {
    const std::string clear = kType1ClearText;
    const std::string binary = type1_private_part();
    const std::string trailer = type1_trailer();
    const auto length = [](std::size_t n) {
        return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    };
    return std::string("\x80\x01", 2) + length(clear.size()) + clear + std::string("\x80\x02", 2) +
           length(binary.size()) + binary + std::string("\x80\x01", 2) + length(trailer.size()) + trailer +
           std::string("\x80\x03", 2);
}

std::string type1_plain(const std::string& first_line) {
    std::string clear = kType1ClearText;
    clear.replace(0, clear.find('\n'), first_line);
    std::string hex;
    const char* digits = "0123456789ABCDEF";
    for (const unsigned char c : type1_private_part()) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
        if (hex.size() % 65 == 64) hex += '\n';
    }
    return clear + hex + "\n" + type1_trailer();
}

}  // namespace vornel::test
