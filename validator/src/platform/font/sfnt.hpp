// Reader of the table directory of an sfnt font file (TrueType, OpenType):
// the first face of the file, the tables by their four-letter tags. A pure
// reader over bytes held in memory; it knows nothing of PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vornel::font_files {

// Big-endian reads within `data`; none when the value lies beyond it.
// Inline: the readers of cmap records call them once per record.
inline std::optional<std::uint16_t> read_u16(std::string_view data, std::size_t offset) {
    if (offset > data.size() || data.size() - offset < 2) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::optional<std::uint32_t> read_u32(std::string_view data, std::size_t offset) {
    if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

class SfntFont {
public:
    // Reads the table directory of face 0: of a 'ttcf' collection the first
    // font it lists, otherwise the file itself. None when the directory does
    // not lie within the data or its version is not an sfnt version
    // (0x00010000, 'true', 'typ1' or 'OTTO').
    static std::optional<SfntFont> parse(std::string_view data);

    // The same directory as FreeType's open reads it (sfnt_open_font,
    // tt_face_load_font_dir), for the charges of that open: besides parse's
    // versions, 0x00020000, 0xA5'kbd' and 0xA5'lst', which FreeType opens as
    // TrueType; and of a directory whose numTables runs past the data, the
    // records that fit (check_table_dir keeps them), except under 'OTTO',
    // whose directory FreeType reads whole or not at all. Where parse reads
    // the program, this reads the same directory. Our own readers and the
    // checks of whether a program is usable keep parse.
    static std::optional<SfntFont> parse_as_freetype(std::string_view data);

    // The sfnt versions FreeType's TrueType driver opens: 0x00010000,
    // 0x00020000, 'true', 0xA5'kbd' and 0xA5'lst'.
    static bool freetype_truetype_version(std::uint32_t version);
    // The versions of a face FreeType's open takes: parse's, and those its
    // TrueType driver opens.
    static bool freetype_sfnt_version(std::uint32_t version);

    // The four-byte tag as a number (the first byte highest).
    static std::uint32_t tag_value(std::string_view tag);

    // The bytes of the first table with `tag` (four bytes); none when the
    // directory has no such table or the table does not lie within the data.
    std::optional<std::string_view> table(std::string_view tag) const;

    // The directory entry of `tag` that FreeType's open keeps, and the bytes
    // it names: of the entries that lie within the data (an 'hmtx' or
    // 'vmtx' entry that runs past the end cut to the whole four-byte words
    // left), the first of each tag; later entries of a tag are dropped. A
    // kept entry of length 0 counts as a missing table, whatever entries of
    // the tag follow it. None when FreeType finds no table of the tag.
    std::optional<std::string_view> freetype_table(std::string_view tag) const;

    std::uint32_t version() const { return version_; }
    // The file is a 'ttcf' collection and face 0 its first font.
    bool collection() const { return collection_; }

    // A table as the directory names it: where it starts in the file and
    // how long the directory says it is, whether or not it lies within the
    // data.
    struct Entry {
        std::uint32_t tag;
        std::uint32_t offset;
        std::uint32_t length;
    };
    // The directory's tables in directory order.
    std::vector<Entry> entries() const;
    // Where face 0's table directory (its header and records) ends.
    std::size_t directory_end() const { return directory_end_; }
    // The directory's numTables runs past the data: its records are those
    // that fit (parse_as_freetype only).
    bool directory_cut() const { return directory_cut_; }

    // Every table the directory names lies within the data (its offset plus
    // its length does not pass the end). A font cut short fails this even
    // where a reader that loads tables on demand opens it.
    bool tables_within_data() const;

private:
    struct Table {
        Entry entry;
        std::string_view data;
        bool within_data;
    };
    static std::optional<SfntFont> read(std::string_view data, bool as_freetype);

    std::string_view file_;  // the whole program the directory belongs to
    std::uint32_t version_ = 0;
    bool collection_ = false;
    std::size_t directory_end_ = 0;
    bool directory_cut_ = false;
    std::vector<Table> tables_;
};

}  // namespace vornel::font_files
