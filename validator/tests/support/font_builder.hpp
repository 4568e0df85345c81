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

#include <optional>

namespace vornel::test {

// Numbers as Type 1 charstrings write them (255 and a 32-bit integer beyond
// the short forms).
std::string type1_number(std::int32_t value);
// An integer as CFF DICTs and Type 2 charstrings write it (the short forms,
// then 28 with 16 bits, then 29 with 32 bits).
std::string cff_integer(std::int32_t value);
// A real DICT operand (30 and nibbles) of a decimal text such as "0.0005" or
// "-1.5E-3".
std::string cff_real(const std::string& decimal);

// A Type 1 program with the given charstrings: `charstring` holds the plain
// charstring bytes (numbers and commands), encrypted with `len_iv` leading
// bytes unless `len_iv` is -1. The eexec section is binary or hexadecimal,
// and the whole in plain text or PFB form.
struct Type1Glyph {
    std::string name;
    std::string charstring;
};
struct Type1Spec {
    std::vector<Type1Glyph> glyphs;
    // The clear text's encoding definition, written before eexec.
    std::string encoding = "/Encoding StandardEncoding def";
    std::string marker = "RD";      // or "-|"
    std::optional<int> len_iv;      // written as /lenIV when present
    bool hexadecimal = false;
    bool pfb = false;
    std::string after_charstrings;  // private-part text after the /CharStrings dictionary
    // The clear text's FontMatrix definition; empty: none written.
    std::string font_matrix = "/FontMatrix [0.001 0 0 0.001 0 0] readonly def";
};
std::string type1_program(const Type1Spec& spec);
// "sbx wx hsbw endchar" as Type 1 charstring bytes.
std::string type1_hsbw(std::int32_t side_bearing, std::int32_t width);

// A bare CFF program. Glyph 0 comes first. A name-keyed program names its
// glyphs (single letters use the standard strings, so that the standard
// encoding finds them) and has the standard encoding unless `encoding_codes`
// gives the codes of glyphs 1, 2, ... (a custom encoding); a CID-keyed one
// gives each glyph a CID and a font DICT.
struct CffGlyph {
    std::string name;        // name-keyed programs
    std::uint16_t cid = 0;   // CID-keyed programs
    std::uint8_t fd = 0;     // CID-keyed programs
    std::string charstring;  // Type 2 charstring bytes
};
struct CffSpec {
    std::vector<CffGlyph> glyphs;
    std::string font_matrix;  // FontMatrix operand bytes; empty: none written
    bool cid_keyed = false;
    // Private DICT bytes: the single one, or one per font DICT.
    std::vector<std::string> private_dicts = {std::string()};
    bool fd_select_format3 = false;  // else format 0
    std::vector<std::uint8_t> encoding_codes;
    // The Global Subrs INDEX's elements, and the local Subrs of each Private
    // DICT (by its place in `private_dicts`), written right after that
    // Private DICT, which gets a Subrs operator; a Private DICT without a
    // list, or with an empty one, gets none.
    std::vector<std::string> global_subrs;
    std::vector<std::vector<std::string>> local_subrs;
    // CID-keyed: the Private DICT (a place in `private_dicts`) of each font
    // DICT, so that font DICTs may share one; empty: font DICT i has
    // Private DICT i.
    std::vector<std::size_t> font_dict_privates;
    // CID-keyed: the FontMatrix operand bytes of each font DICT (by its
    // index), written before its Private operator; missing or empty: none.
    std::vector<std::string> font_dict_matrices;
    // The header size the header declares (at least 4); the bytes past its
    // four fields are zeros, and the Name INDEX follows them.
    std::uint8_t header_size = 4;
};
std::string cff_program(const CffSpec& spec);

}  // namespace vornel::test
