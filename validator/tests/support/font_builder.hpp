// Builds small font programs for tests: sfnt files with chosen tables, 'cmap'
// tables with chosen subtables, a bare CFF program and Type 1 programs in PFB
// and plain-text form.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornel::test {

// Big-endian bytes.
std::string be16(std::uint32_t value);
std::string be32(std::uint32_t value);

struct SfntTable {
    std::string tag;  // four bytes
    std::string data;
};

// An sfnt file: the table directory followed by the tables, each padded to
// four bytes. `version` is 0x00010000 for TrueType, 0x4F54544F ('OTTO') for
// OpenType with CFF outlines.
std::string sfnt(const std::vector<SfntTable>& tables, std::uint32_t version = 0x00010000);
// A 'ttcf' collection listing the given fonts in order; every font's table
// offsets are moved to where it lands in the collection.
std::string ttc(const std::vector<std::vector<SfntTable>>& fonts);

struct CmapEncoding {
    std::uint16_t platform_id;
    std::uint16_t encoding_id;
    std::string subtable;  // the subtable's bytes from its format field on
};

// A 'cmap' table with one encoding record per entry, in the order given.
// `declared_count` overrides numTables (to declare more records than follow).
std::string cmap_table(const std::vector<CmapEncoding>& encodings, int declared_count = -1);

using CodeMap = std::map<std::uint32_t, std::uint16_t>;  // code -> glyph

std::string cmap_format0(const CodeMap& map);
// Single-byte codes through subHeader 0; codes above 255 must share one high
// byte and go through subHeader 1.
std::string cmap_format2(const CodeMap& map);
// One segment per code (idDelta form) plus the closing 0xFFFF segment; with
// `via_glyph_array` the segments use idRangeOffset into a glyph array.
std::string cmap_format4(const CodeMap& map, bool via_glyph_array = false);
std::string cmap_format6(std::uint16_t first_code, const std::vector<std::uint16_t>& glyphs);
std::string cmap_format10(std::uint32_t first_code, const std::vector<std::uint16_t>& glyphs);
struct CmapGroup {
    std::uint32_t start_code;
    std::uint32_t end_code;
    std::uint32_t glyph;
};
std::string cmap_format12(const std::vector<CmapGroup>& groups);
std::string cmap_format13(const std::vector<CmapGroup>& groups);

// A TrueType font with empty outlines: head, hhea, maxp, hmtx, loca, glyf,
// cmap, name and post. `advances` gives one long metric per entry; glyphs
// beyond them up to `glyph_count` take left side bearings only.
struct TrueTypeSpec {
    std::uint16_t glyph_count = 4;
    std::uint16_t units_per_em = 1000;
    std::vector<std::uint16_t> advances = {500, 600, 700, 800};
    std::string cmap = cmap_table({{3, 1, cmap_format4({{0x41, 1}, {0x42, 2}})}});
};
std::vector<SfntTable> truetype_tables(const TrueTypeSpec& spec = {});
std::string truetype_font(const TrueTypeSpec& spec = {});

// A bare CFF program with two glyphs (.notdef and one more).
std::string bare_cff();
// An OpenType font ('OTTO') with that CFF program as its outlines.
std::string opentype_cff_font();

// Type 1 programs: the clear-text part ends with "eexec" and the encrypted
// part is a few bytes of filler.
std::string type1_pfb();
std::string type1_plain(const std::string& first_line = "%!PS-AdobeFont-1.0: TestFont 001.000");

}  // namespace vornel::test
