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
std::optional<std::uint16_t> read_u16(std::string_view data, std::size_t offset);
std::optional<std::uint32_t> read_u32(std::string_view data, std::size_t offset);

class SfntFont {
public:
    // Reads the table directory of face 0: of a 'ttcf' collection the first
    // font it lists, otherwise the file itself. None when the directory does
    // not lie within the data or its version is not an sfnt version
    // (0x00010000, 'true', 'typ1' or 'OTTO').
    static std::optional<SfntFont> parse(std::string_view data);

    // The bytes of the first table with `tag` (four bytes); none when the
    // directory has no such table or the table does not lie within the data.
    std::optional<std::string_view> table(std::string_view tag) const;

    std::uint32_t version() const { return version_; }

    // Every table the directory names lies within the data (its offset plus
    // its length does not pass the end). A font cut short fails this even
    // where a reader that loads tables on demand opens it.
    bool tables_within_data() const;

private:
    struct Table {
        std::uint32_t tag;
        std::string_view data;
        bool within_data;
    };
    std::uint32_t version_ = 0;
    std::vector<Table> tables_;
};

}  // namespace vornel::font_files
