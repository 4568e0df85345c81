/*
 * Builds the raw bytes of font programs for tests: sfnt fonts and collections with minimal
 * TrueType tables, cmap subtables in formats 0, 2, 4, 6, 10, 12 and 13, bare and spec-driven CFF
 * fonts, and Type 1 fonts in PFB or plain form. Multi-byte sfnt and CFF fields are written
 * big-endian by be16 and be32, while PFB segment lengths are little-endian. A typical path is
 * truetype_tables or opentype_cff_font producing a table list that sfnt (or ttc, for several
 * lists) lays out behind a directory. Type 1 output is clear text, an eexec-encrypted private part
 * whose charstrings are encrypted first, and a trailer of zeros.
 */
#include "support/font_builder.hpp"

#include <algorithm>

namespace vornel::test {

// Writes the low 16 bits of `value` high byte first; higher bits are dropped, so be16(0x12345)
// gives the bytes 0x23 0x45.
std::string be16(std::uint32_t value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Two be16 halves, high half first.
std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

namespace {

// Rounds the length up to a multiple of four with zero bytes, so a 5-byte table becomes 8 bytes
// and an empty one stays empty.
std::string padded(std::string data) {
    data.resize((data.size() + 3) / 4 * 4, '\0');
    return data;
}

// The directory and tables of one font whose tables start at `base` + the
// directory's size.
std::string sfnt_at(const std::vector<SfntTable>& tables, std::uint32_t version, std::size_t base) {
    // The 12-byte offset table: version, table count, and searchRange, entrySelector and
    // rangeShift left at zero.
    std::string directory = be32(version) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) + be16(0) + be16(0);
    std::string body;
    // Table data starts after the 12-byte header and one 16-byte record per table, so with two
    // tables and base 0 the first table sits at 44. `base` lets a collection give offsets from the
    // start of the whole file.
    std::size_t offset = base + 12 + 16 * tables.size();
    for (const auto& t : tables) {
        // Each record holds the tag, a zero checksum, the offset and the unpadded length; only the
        // running offset advances by the padded size, which keeps the next table four-byte
        // aligned.
        directory += t.tag.substr(0, 4) + be32(0) + be32(static_cast<std::uint32_t>(offset)) +
                     be32(static_cast<std::uint32_t>(t.data.size()));
        const std::string data = padded(t.data);
        body += data;
        offset += data.size();
    }
    return directory + body;
}

}  // namespace

// A standalone font, so its offsets count from its own first byte.
std::string sfnt(const std::vector<SfntTable>& tables, std::uint32_t version) { return sfnt_at(tables, version, 0); }

std::string ttc(const std::vector<std::vector<SfntTable>>& fonts) {
    std::string header = "ttcf" + be32(0x00010000) + be32(static_cast<std::uint32_t>(fonts.size()));
    // The collection header takes 12 bytes plus four per font, so with two fonts the first font
    // starts at 20; each font is built with that base so its table offsets point into the whole
    // collection.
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

// Writes version 0, a record count and one 8-byte record per encoding, then the subtables back to
// back without padding. A negative `declared_count` writes the real number of records; any other
// value is written as given while the records still cover every encoding.
std::string cmap_table(const std::vector<CmapEncoding>& encodings, int declared_count) {
    const auto count = declared_count >= 0 ? static_cast<std::uint32_t>(declared_count)
                                           : static_cast<std::uint32_t>(encodings.size());
    std::string records = be16(0) + be16(count);
    std::string body;
    // Offsets count from the start of the cmap table; with two encodings the first subtable starts
    // at 20.
    std::size_t offset = 4 + 8 * encodings.size();
    for (const auto& e : encodings) {
        records += be16(e.platform_id) + be16(e.encoding_id) + be32(static_cast<std::uint32_t>(offset));
        body += e.subtable;
        offset += e.subtable.size();
    }
    return records + body;
}

// Codes are reduced to their low byte and glyph ids to one byte; codes absent from the map stay at
// glyph 0.
std::string cmap_format0(const CodeMap& map) {
    std::string glyphs(256, '\0');
    for (const auto& [code, glyph] : map) glyphs[code & 0xFF] = static_cast<char>(glyph);
    // Format, a length of 262 (six header bytes plus the array) and language 0.
    return be16(0) + be16(6 + 256) + be16(0) + glyphs;
}

std::string cmap_format2(const CodeMap& map) {
    // Only one lead byte is supported: `high` ends as the high byte of the last code above 0xFF
    // met in iteration, and two-byte codes under any other lead byte are dropped.
    std::uint32_t high = 0;
    for (const auto& [code, glyph] : map)
        if (code > 0xFF) high = code >> 8;
    std::string keys;
    // A subHeaderKeys entry holds the subHeader index times eight, so 8 sends the lead byte to
    // subHeader 1 and every other byte to subHeader 0, which reads it as a one-byte code.
    for (std::uint32_t i = 0; i < 256; ++i) keys += be16(high != 0 && i == high ? 8 : 0);
    // Two subHeaders, each over all 256 low bytes; their arrays follow them.
    std::string single;
    std::string two_byte;
    for (std::uint32_t low = 0; low < 256; ++low) {
        const auto one = map.find(low);
        // The lead byte gets no one-byte mapping in subHeader 0, since that byte starts a two-byte
        // code.
        single += be16(one != map.end() && (high == 0 || low != high) ? one->second : 0);
        const auto two = map.find((high << 8) | low);
        two_byte += be16(high != 0 && two != map.end() ? two->second : 0);
    }
    // idRangeOffset counts from the field itself (6 bytes into its subHeader).
    const std::string headers = be16(0) + be16(256) + be16(0) + be16(2 + 8) +  //
                                be16(0) + be16(256) + be16(0) + be16(2 + 512);
    // Worked: subHeader 0's idRangeOffset sits 6 bytes into the 16 bytes of subHeaders, so 2 bytes
    // plus subHeader 1's 8 reach the single array (10); subHeader 1's field sits at byte 14, so 2
    // bytes reach the end and 512 more skip the single array.
    const std::string body = be16(0) + keys + headers + single + two_byte;
    return be16(2) + be16(static_cast<std::uint32_t>(2 + body.size())) + body;
}

// One segment per mapped code, start and end both equal to the code, plus the closing 0xFFFF
// segment. Without `via_glyph_array` idDelta holds glyph minus code modulo 65536, e.g. code 0x41
// to glyph 3 stores 0xFFC2.
std::string cmap_format4(const CodeMap& map, bool via_glyph_array) {
    const auto segments = static_cast<std::uint32_t>(map.size() + 1);
    std::string ends, starts, deltas, range_offsets, glyphs;
    std::uint32_t i = 0;
    for (const auto& [code, glyph] : map) {
        ends += be16(code);
        starts += be16(code);
        if (via_glyph_array) {
            deltas += be16(0);
            // From entry i there are segments - i entries left in this array, then i glyph entries
            // before this segment's one, so every value comes to 2 * segments; with three codes
            // (four segments) each entry is 8.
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
    // The closing delta of 1 maps code 0xFFFF to glyph 0, since 0xFFFF + 1 wraps to 0.
    deltas += be16(1);
    range_offsets += be16(0);
    // Language, segCountX2, zero search fields, endCodes, the reserved pad, startCodes, deltas,
    // range offsets and glyph array; the length adds the four bytes of format and length.
    const std::string body = be16(0) + be16(2 * segments) + be16(0) + be16(0) + be16(0) + ends + be16(0) + starts +
                             deltas + range_offsets + glyphs;
    return be16(4) + be16(static_cast<std::uint32_t>(4 + body.size())) + body;
}

// Maps `glyphs.size()` consecutive codes from `first_code`; the length is ten header bytes plus
// the array, e.g. 16 for three glyphs.
std::string cmap_format6(std::uint16_t first_code, const std::vector<std::uint16_t>& glyphs) {
    std::string array;
    for (auto g : glyphs) array += be16(g);
    return be16(6) + be16(static_cast<std::uint32_t>(10 + array.size())) + be16(0) + be16(first_code) +
           be16(static_cast<std::uint32_t>(glyphs.size())) + array;
}

// Format, a reserved zero, a 32-bit length of 20 header bytes plus two per glyph, language, first
// code and count.
std::string cmap_format10(std::uint32_t first_code, const std::vector<std::uint16_t>& glyphs) {
    std::string array;
    for (auto g : glyphs) array += be16(g);
    return be16(10) + be16(0) + be32(static_cast<std::uint32_t>(20 + array.size())) + be32(0) + be32(first_code) +
           be32(static_cast<std::uint32_t>(glyphs.size())) + array;
}

namespace {

// Formats 12 and 13 share this layout: format, reserved zero, a length of 16 header bytes plus 12
// per group, language 0, the group count and the groups.
std::string group_subtable(std::uint16_t format, const std::vector<CmapGroup>& groups) {
    std::string array;
    for (const auto& g : groups) array += be32(g.start_code) + be32(g.end_code) + be32(g.glyph);
    return be16(format) + be16(0) + be32(static_cast<std::uint32_t>(16 + array.size())) + be32(0) +
           be32(static_cast<std::uint32_t>(groups.size())) + array;
}

}  // namespace

std::string cmap_format12(const std::vector<CmapGroup>& groups) { return group_subtable(12, groups); }
std::string cmap_format13(const std::vector<CmapGroup>& groups) { return group_subtable(13, groups); }

// Tables of a TrueType font with empty outlines: hhea's metric count and hmtx follow `advances`,
// maxp's glyph count and loca follow `glyph_count`, and cmap is taken as given.
std::vector<SfntTable> truetype_tables(const TrueTypeSpec& spec) {
    const auto metrics = static_cast<std::uint32_t>(spec.advances.size());
    // head with unitsPerEm from the spec, zero dates and checksum adjustment, and short loca
    // offsets that match the two-byte loca entries below.
    std::string head = be32(0x00010000) + be32(0x00010000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                       be16(spec.units_per_em) + std::string(16, '\0') + be16(0) + be16(0) + be16(1000) +
                       be16(1000) + be16(0) + be16(8) + be16(2) + be16(0) /* short loca */ + be16(0);
    std::string hhea = be32(0x00010000) + be16(800) + be16(0xFF38) + be16(0) + be16(1000) + be16(0) + be16(0) +
                       be16(1000) + be16(1) + be16(0) + be16(0) + std::string(8, '\0') + be16(0) + be16(metrics);
    std::string maxp = be32(0x00010000) + be16(spec.glyph_count) + be16(0) + be16(0) + be16(0) + be16(0) + be16(2) +
                       std::string(16, '\0');
    std::string hmtx;
    // Each advance makes a full pair with a zero side bearing; later glyphs get a side bearing
    // only, so two advances and five glyphs give 8 + 6 bytes. More advances than glyphs add no
    // side bearings.
    for (auto advance : spec.advances) hmtx += be16(advance) + be16(0);
    for (std::uint32_t g = metrics; g < spec.glyph_count; ++g) hmtx += be16(0);
    std::string loca;
    // glyph_count + 1 zero offsets make every glyph empty, which is why glyf can be four zero
    // bytes.
    for (std::uint32_t g = 0; g <= spec.glyph_count; ++g) loca += be16(0);
    // An empty name table: format 0, no records, strings starting at byte 6.
    const std::string name = be16(0) + be16(0) + be16(6);
    // post version 3.0 carries no glyph names, only its 32-byte header.
    const std::string post = be32(0x00030000) + std::string(28, '\0');
    // Tables in tag order, as the directory's binary search expects.
    return {{"cmap", spec.cmap}, {"glyf", std::string(4, '\0')}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
            {"loca", loca},      {"maxp", maxp},                 {"name", name}, {"post", post}};
}

std::string truetype_font(const TrueTypeSpec& spec) { return sfnt(truetype_tables(spec)); }

// A minimal name-keyed CFF with two glyphs, a Private DICT and empty String and Global Subrs
// INDEXes, whose CharStrings and Private offsets come from the fixed sizes of the parts before
// them.
std::string bare_cff() {
    // Integers are written in the five-byte form (29 and four bytes) so that
    // the offsets are known before the layout is.
    const auto number = [](std::uint32_t v) { return std::string(1, '\x1D') + be32(v); };
    const std::string name_index = be16(1) + "\x01" + "\x01\x05" + "Test";
    // A five-byte CharStrings offset and its operator, then five-byte Private size and offset and
    // their operator: 17 bytes.
    const std::size_t top_dict_size = 5 + 1 + 5 + 5 + 1;
    const std::size_t top_index_size = 2 + 1 + 2 + top_dict_size;
    // CharStrings follow the 4-byte header, the 9-byte Name INDEX, the 22-byte Top INDEX and two
    // 2-byte empty INDEXes, so they start at 39.
    const std::size_t charstrings = 4 + name_index.size() + top_index_size + 2 + 2;
    // Two one-byte charstrings with one-byte offsets 1, 2 and 3.
    const std::string charstrings_index = be16(2) + "\x01" + "\x01\x02\x03" + "\x0E\x0E";
    const std::size_t private_at = charstrings + charstrings_index.size();
    const std::string private_dict = "\x8B\x14";  // 0 defaultWidthX
    const std::string top_dict = number(static_cast<std::uint32_t>(charstrings)) + "\x11" +
                                 number(static_cast<std::uint32_t>(private_dict.size())) +
                                 number(static_cast<std::uint32_t>(private_at)) + "\x12";
    // The one-byte offsets hold only while the Top DICT stays under 255 bytes.
    const std::string top_index = be16(1) + "\x01" + "\x01" + static_cast<char>(1 + top_dict.size()) + top_dict;
    return std::string("\x01\x00\x04\x01", 4) + name_index + top_index + be16(0) /* strings */ +
           be16(0) /* global subrs */ + charstrings_index + private_dict;
}

// The TrueType tables minus glyf and loca, with maxp cut to the six-byte version 0.5 form, and the
// CFF table first since "CFF " sorts before the lowercase tags.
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
    // Each plain byte is XORed with the key's high byte and the key is then advanced from the
    // cipher byte, so every output byte depends on all before it.
    for (const unsigned char p : std::string(4, '\0') + plain) {
        const auto c = static_cast<unsigned char>(p ^ (r >> 8));
        // The cast keeps the recurrence in 16 bits.
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        cipher += static_cast<char>(c);
    }
    return cipher;
}

// type1_plain swaps out its first line; the eexec line is last, and the encrypted part follows it
// directly.
const char* const kType1ClearText =
    "%!PS-AdobeFont-1.0: TestFont 001.000\n"
    "12 dict begin\n/FontName /TestFont def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
    "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
    "currentdict end\ncurrentfile eexec\n";

// The private part: one glyph, .notdef, drawn by "0 500 hsbw endchar".
std::string type1_private_part() {
    // The charstring is encrypted with the charstring key first, making it nine bytes with four
    // lead bytes; that stored length is what precedes RD in the text.
    const std::string notdef = type1_encrypt(std::string("\x8B\xF8\x88\x0D\x0E", 5), 4330);
    const std::string plain = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                              "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                              "/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n"
                              "2 index /CharStrings 1 dict dup begin\n/.notdef " +
                              std::to_string(notdef.size()) + " RD " + notdef +
                              " ND\nend\nend\nreadonly put\nnoaccess put\n"
                              "dup /FontName get exch definefont pop\nmark currentfile closefile\n";
    // The whole private text, the already encrypted charstring included, is encrypted again with
    // the eexec key.
    return type1_encrypt(plain, 55665);
}

// 512 zero characters in eight lines of 64, then cleartomark.
std::string type1_trailer() {
    std::string zeros;
    for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
    return zeros + "cleartomark\n";
}

}  // namespace

// Each PFB segment is 0x80, a type of 1 for text or 2 for binary, and a little-endian 32-bit
// length; type 3 ends the file and has no length.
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
    // Replaces everything before the first newline, keeping the newline itself.
    clear.replace(0, clear.find('\n'), first_line);
    std::string hex;
    const char* digits = "0123456789ABCDEF";
    for (const unsigned char c : type1_private_part()) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
        // The check counts the newlines already added, so lines end at sizes 64, 129, 194 and so
        // on, one line per 32 bytes.
        if (hex.size() % 65 == 64) hex += '\n';
    }
    return clear + hex + "\n" + type1_trailer();
}

}  // namespace vornel::test

namespace vornel::test {

namespace {

// Same cipher with `lead` zero bytes in front, so a lenIV other than four can be built; a lead of
// 0 encrypts the plain bytes only.
std::string type1_encrypt_with(const std::string& plain, std::uint16_t key, std::size_t lead) {
    std::string cipher;
    std::uint16_t r = key;
    for (const unsigned char p : std::string(lead, '\0') + plain) {
        const auto c = static_cast<unsigned char>(p ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        cipher += static_cast<char>(c);
    }
    return cipher;
}

// A multiple of 32 bytes ends with CRLF; any other length ends mid-line.
std::string hex_lines(const std::string& bytes) {
    std::string hex;
    const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
        if (i % 32 == 31) hex += "\r\n";
    }
    return hex;
}

// Sizes above 32 bits lose their high bytes.
std::string le32(std::size_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

// A DICT integer in the five-byte form, so that sizes are known before offsets.
std::string cff_fixed_integer(std::size_t value) { return std::string(1, '\x1D') + be32(static_cast<std::uint32_t>(value)); }

// Offsets are always four bytes, starting at 1 and each adding an element's size; an empty list
// gives only a zero count. {"Test"} gives 2 + 1 + 8 + 4 = 15 bytes.
std::string cff_index_of(const std::vector<std::string>& elements) {
    if (elements.empty()) return be16(0);
    std::string out = be16(static_cast<std::uint32_t>(elements.size())) + "\x04";
    std::uint32_t offset = 1;
    out += be32(offset);
    std::string data;
    for (const auto& element : elements) {
        offset += static_cast<std::uint32_t>(element.size());
        out += be32(offset);
        data += element;
    }
    return out + data;
}

}  // namespace

// -107..107 take one byte biased by 139; 108..1131 and -1131..-108 take two bytes led by 247-250
// or 251-254; anything else is 255 and four bytes. Worked: 500 gives v = 392, so the bytes 248 and
// 136.
std::string type1_number(std::int32_t value) {
    if (value >= -107 && value <= 107) return std::string(1, static_cast<char>(value + 139));
    if (value >= 108 && value <= 1131) {
        const int v = value - 108;
        return {static_cast<char>(247 + v / 256), static_cast<char>(v % 256)};
    }
    if (value <= -108 && value >= -1131) {
        const int v = -value - 108;
        return {static_cast<char>(251 + v / 256), static_cast<char>(v % 256)};
    }
    return std::string(1, '\xFF') + be32(static_cast<std::uint32_t>(value));
}

// Shares the one- and two-byte forms up to 1131; wider values use 28 with two bytes or 29 with
// four, e.g. 2000 becomes 0x1C 0x07 0xD0.
std::string cff_integer(std::int32_t value) {
    if (value >= -1131 && value <= 1131) return type1_number(value);
    if (value >= -32768 && value <= 32767) return std::string(1, '\x1C') + be16(static_cast<std::uint16_t>(value));
    return std::string(1, '\x1D') + be32(static_cast<std::uint32_t>(value));
}

// Digits stay themselves, '.' becomes A, '-' E, "E-" C and a bare E B; other characters are
// skipped. A closing F is added, and one more for an odd count, so "-2.5" gives 1E E2 A5 FF.
std::string cff_real(const std::string& decimal) {
    std::vector<unsigned> nibbles;
    for (std::size_t i = 0; i < decimal.size(); ++i) {
        const char c = decimal[i];
        if (c >= '0' && c <= '9') nibbles.push_back(static_cast<unsigned>(c - '0'));
        else if (c == '.') nibbles.push_back(0xA);
        else if (c == '-') nibbles.push_back(0xE);
        else if ((c == 'E' || c == 'e') && i + 1 < decimal.size() && decimal[i + 1] == '-') {
            nibbles.push_back(0xC);
            // Skips the '-' that the C nibble already covers.
            ++i;
        } else if (c == 'E' || c == 'e') nibbles.push_back(0xB);
    }
    nibbles.push_back(0xF);
    if (nibbles.size() % 2 != 0) nibbles.push_back(0xF);
    std::string out(1, '\x1E');
    for (std::size_t i = 0; i < nibbles.size(); i += 2) out += static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]);
    return out;
}

// Operators 13 (hsbw) and 14 (endchar) follow the two numbers.
std::string type1_hsbw(std::int32_t side_bearing, std::int32_t width) {
    return type1_number(side_bearing) + type1_number(width) + "\x0D\x0E";
}

// The spec's encoding and FontMatrix text is inserted verbatim, and the CharStrings dict size is
// the glyph count.
std::string type1_program(const Type1Spec& spec) {
    const std::string clear = "%!PS-AdobeFont-1.0: Test 001.000\n12 dict begin\n/FontName /Test def\n" + spec.encoding +
                              "\n/PaintType 0 def\n/FontType 1 def\n" + spec.font_matrix +
                              "\n/FontBBox {0 0 1000 1000} readonly def\ncurrentdict end\ncurrentfile eexec\n";
    std::string plain = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                        "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n";
    // /lenIV is written only when the spec sets it; the eexec section below always uses four lead
    // bytes regardless.
    if (spec.len_iv) plain += "/lenIV " + std::to_string(*spec.len_iv) + " def\n";
    plain += "/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n2 index /CharStrings " +
             std::to_string(spec.glyphs.size()) + " dict dup begin\n";
    for (const auto& glyph : spec.glyphs) {
        // A lenIV of -1 leaves charstrings unencrypted; otherwise that many lead bytes are used,
        // or four when lenIV is unset or another negative value. The written length counts the
        // stored bytes, lead bytes included.
        const std::string data =
            spec.len_iv == -1
                ? glyph.charstring
                : type1_encrypt_with(glyph.charstring, 4330,
                                     static_cast<std::size_t>(spec.len_iv && *spec.len_iv >= 0 ? *spec.len_iv : 4));
        // `marker` is written where the RD procedure name normally stands.
        plain += "/" + glyph.name + " " + std::to_string(data.size()) + " " + spec.marker + " " + data + " ND\n";
    }
    // `after_charstrings` lands between the end of CharStrings and the end of Private.
    plain += "end\n" + spec.after_charstrings +
             "end\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    const std::string encrypted = type1_encrypt_with(plain, 55665, 4);
    const std::string section = spec.hexadecimal ? hex_lines(encrypted) + "\n" : encrypted;
    const std::string trailer = type1_trailer();
    // Without pfb the three parts are plain concatenated text.
    if (!spec.pfb) return clear + section + trailer;
    return std::string("\x80\x01", 2) + le32(clear.size()) + clear + std::string("\x80\x02", 2) +
           le32(section.size()) + section + std::string("\x80\x01", 2) + le32(trailer.size()) + trailer +
           std::string("\x80\x03", 2);
}

// Builds a name-keyed CFF with one Private DICT or a CID-keyed one with FDArray and FDSelect, laid
// out as header, Name, Top, String and Global Subrs INDEXes, charset, Encoding, FDSelect,
// CharStrings, FDArray, then each Private DICT followed by its Subrs INDEX.
std::string cff_program(const CffSpec& spec) {
    std::vector<std::string> strings;
    // .notdef, space and single letters get their standard SIDs; any other name is added once to
    // `strings` at 391 onward, so every call must precede building the String INDEX.
    const auto sid = [&](const std::string& name) -> std::uint32_t {
        if (name == ".notdef") return 0;
        if (name == "space") return 1;
        if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return 34 + static_cast<std::uint32_t>(name[0] - 'A');
        if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 66 + static_cast<std::uint32_t>(name[0] - 'a');
        for (std::size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == name) return static_cast<std::uint32_t>(391 + i);
        strings.push_back(name);
        return static_cast<std::uint32_t>(391 + strings.size() - 1);
    };
    const std::size_t count = spec.glyphs.size();
    // Charset format 0: glyph 0 is implied, each later glyph gets its SID, or its CID when
    // CID-keyed.
    std::string charset(1, '\0');
    for (std::size_t g = 1; g < count; ++g)
        charset += be16(spec.cid_keyed ? spec.glyphs[g].cid : sid(spec.glyphs[g].name));
    std::string ros;
    // Registry, Ordering and Supplement 0; the CID-keyed charset adds no strings, so "Adobe" and
    // "Identity" become SIDs 391 and 392.
    if (spec.cid_keyed) ros = cff_integer(static_cast<std::int32_t>(sid("Adobe"))) +
                              cff_integer(static_cast<std::int32_t>(sid("Identity"))) + cff_integer(0) + "\x0C\x1E";
    std::string encoding;
    // Format 0 with one code byte each; with no codes neither this nor the Encoding operator is
    // written.
    if (!spec.encoding_codes.empty()) {
        encoding = std::string(1, '\0') + static_cast<char>(spec.encoding_codes.size());
        for (const auto code : spec.encoding_codes) encoding += static_cast<char>(code);
    }
    std::string fd_select;
    // Format 0 has one font DICT byte per glyph, .notdef included.
    if (spec.cid_keyed && !spec.fd_select_format3) {
        fd_select = std::string(1, '\0');
        for (const auto& glyph : spec.glyphs) fd_select += static_cast<char>(glyph.fd);
    } else if (spec.cid_keyed) {
        std::string ranges;
        std::uint32_t runs = 0;
        // A range opens wherever the font DICT changes, and a sentinel equal to the glyph count
        // closes the last; fds {0, 0, 1} give ranges (0, 0) and (2, 1) with sentinel 3.
        for (std::size_t g = 0; g < count; ++g) {
            if (g == 0 || spec.glyphs[g].fd != spec.glyphs[g - 1].fd) {
                ranges += be16(static_cast<std::uint32_t>(g)) + static_cast<char>(spec.glyphs[g].fd);
                ++runs;
            }
        }
        fd_select = std::string(1, '\x03') + be16(runs) + ranges + be16(static_cast<std::uint32_t>(count));
    }
    // Each Private DICT with its Subrs operator, and the Subrs INDEX after it.
    std::vector<std::string> private_dicts;
    std::vector<std::string> subrs_indexes;
    for (std::size_t i = 0; i < spec.private_dicts.size(); ++i) {
        std::string dict = spec.private_dicts[i];
        std::string subrs;
        if (i < spec.local_subrs.size() && !spec.local_subrs[i].empty()) {
            // The Subrs offset counts from the Private DICT's start, and the five-byte integer
            // plus the operator add 6, so the INDEX begins right after the extended dict; a 3-byte
            // dict gets offset 9.
            dict += cff_fixed_integer(dict.size() + 6) + "\x13";
            subrs = cff_index_of(spec.local_subrs[i]);
        }
        private_dicts.push_back(std::move(dict));
        subrs_indexes.push_back(std::move(subrs));
    }
    std::vector<std::string> charstrings;
    for (const auto& glyph : spec.glyphs) charstrings.push_back(glyph.charstring);
    const std::string charstrings_index = cff_index_of(charstrings);

    // Every offset is written in five bytes, so the sizes are known first.
    const auto top_dict = [&](std::size_t charset_at, std::size_t encoding_at, std::size_t charstrings_at,
                              std::size_t private_at, std::size_t fd_array_at, std::size_t fd_select_at) {
        // ROS leads a CID-keyed dict; the FontMatrix operator follows only a given matrix.
        std::string dict = ros + spec.font_matrix + (spec.font_matrix.empty() ? "" : "\x0C\x07");
        dict += cff_fixed_integer(charset_at) + "\x0F";
        if (!encoding.empty()) dict += cff_fixed_integer(encoding_at) + "\x10";
        dict += cff_fixed_integer(charstrings_at) + "\x11";
        if (spec.cid_keyed) {
            dict += cff_fixed_integer(fd_array_at) + "\x0C\x24" + cff_fixed_integer(fd_select_at) + "\x0C\x25";
        } else {
            // The Private size comes from the first Private DICT, so a name-keyed spec must hold
            // at least one.
            dict += cff_fixed_integer(private_dicts.front().size()) + cff_fixed_integer(private_at) + "\x12";
        }
        return dict;
    };
    std::string header("\x01\x00\x04\x04", 4);
    // The declared size is written as given, while the header keeps at least four bytes, padded
    // with zeros when larger.
    header[2] = static_cast<char>(spec.header_size);
    header.resize(std::max<std::size_t>(spec.header_size, 4), '\0');
    const std::string name_index = cff_index_of({"Test"});
    // Measured with zero offsets; the fixed five-byte integers make this equal to the final Top
    // INDEX size.
    const std::size_t top_index_size = cff_index_of({top_dict(0, 0, 0, 0, 0, 0)}).size();
    // Comes after every sid call, since those add to `strings`.
    const std::string string_index = cff_index_of(strings);
    const std::string global_subrs = spec.global_subrs.empty() ? be16(0) : cff_index_of(spec.global_subrs);
    // A running offset from the start of the font.
    std::size_t at = header.size() + name_index.size() + top_index_size + string_index.size() + global_subrs.size();
    const std::size_t charset_at = at;
    at += charset.size();
    const std::size_t encoding_at = at;
    at += encoding.size();
    const std::size_t fd_select_at = at;
    at += fd_select.size();
    const std::size_t charstrings_at = at;
    at += charstrings_index.size();
    const std::size_t fd_array_at = at;
    std::string fd_array;
    std::string privates;
    if (spec.cid_keyed) {
        // Without an explicit mapping, font DICT i uses Private DICT i; several font DICTs may
        // share one.
        std::vector<std::size_t> font_dict_privates = spec.font_dict_privates;
        if (font_dict_privates.empty())
            for (std::size_t i = 0; i < private_dicts.size(); ++i) font_dict_privates.push_back(i);
        // Each font DICT: its FontMatrix, if any, then Private (size and
        // offset in five bytes each).
        const auto matrix_of = [&](std::size_t fd) {
            const bool has = fd < spec.font_dict_matrices.size() && !spec.font_dict_matrices[fd].empty();
            return has ? spec.font_dict_matrices[fd] + "\x0C\x07" : std::string();
        };
        std::vector<std::string> sized;
        for (std::size_t fd = 0; fd < font_dict_privates.size(); ++fd)
            sized.push_back(matrix_of(fd) + std::string(5 + 5 + 1, ' '));
        const std::size_t fd_array_size = cff_index_of(sized).size();
        // Private DICTs follow the FDArray in spec order, each directly followed by its Subrs
        // INDEX, at absolute offsets.
        std::size_t private_at = fd_array_at + fd_array_size;
        std::vector<std::size_t> private_offsets;
        for (std::size_t i = 0; i < private_dicts.size(); ++i) {
            private_offsets.push_back(private_at);
            private_at += private_dicts[i].size() + subrs_indexes[i].size();
            privates += private_dicts[i] + subrs_indexes[i];
        }
        std::vector<std::string> fd_dicts;
        for (std::size_t fd = 0; fd < font_dict_privates.size(); ++fd) {
            const std::size_t i = font_dict_privates[fd];
            fd_dicts.push_back(matrix_of(fd) + cff_fixed_integer(private_dicts[i].size()) +
                               cff_fixed_integer(private_offsets[i]) + "\x12");
        }
        fd_array = cff_index_of(fd_dicts);
    } else {
        // Only the first Private DICT and its Subrs INDEX are written.
        privates = private_dicts.front() + subrs_indexes.front();
    }
    // A CID-keyed Top DICT does not use this value.
    const std::size_t private_at = fd_array_at;  // name-keyed: right after the CharStrings INDEX
    const std::string top_index =
        cff_index_of({top_dict(charset_at, encoding_at, charstrings_at, private_at, fd_array_at, fd_select_at)});
    return header + name_index + top_index + string_index + global_subrs + charset + encoding + fd_select +
           charstrings_index + fd_array + privates;
}

}  // namespace vornel::test
