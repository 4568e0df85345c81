/*
 * Reads the table directory of face 0 of an sfnt or 'ttcf' file into a list of tables, each
 * holding its directory entry and, where it fits in the data, its bytes. parse and
 * parse_as_freetype both go through read; they differ in which versions pass and in whether a
 * directory cut short keeps the records that fit. table and freetype_table then look entries up by
 * tag. An SfntFont holds string_views into the data, so the data must outlive it.
 */
#include "platform/font/sfnt.hpp"

namespace vornel::font_files {

std::uint32_t SfntFont::tag_value(std::string_view tag) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // A tag shorter than four bytes is padded with spaces, so "CFF" gives the same value as
        // "CFF ".
        const unsigned char c = i < tag.size() ? static_cast<unsigned char>(tag[i]) : ' ';
        value = (value << 8) | c;
    }
    return value;
}

namespace {

bool is_sfnt_version(std::uint32_t version) {
    return version == 0x00010000 || version == SfntFont::tag_value("true") || version == SfntFont::tag_value("typ1") ||
           version == SfntFont::tag_value("OTTO");
}


}  // namespace

bool SfntFont::freetype_truetype_version(std::uint32_t version) {
    return version == 0x00010000 || version == 0x00020000 || version == tag_value("true") ||
           version == 0xA56B6264u /* 0xA5'kbd' */ || version == 0xA56C7374u /* 0xA5'lst' */;
}

bool SfntFont::freetype_sfnt_version(std::uint32_t version) {
    return is_sfnt_version(version) || freetype_truetype_version(version);
}

std::optional<SfntFont> SfntFont::parse(std::string_view data) { return read(data, false); }

std::optional<SfntFont> SfntFont::parse_as_freetype(std::string_view data) { return read(data, true); }

std::optional<SfntFont> SfntFont::read(std::string_view data, bool as_freetype) {
    std::size_t face_offset = 0;
    auto version = read_u32(data, 0);
    if (!version) return std::nullopt;
    const bool collection = *version == tag_value("ttcf");
    if (collection) {
        // Collection header: tag, version, numFonts, then one offset per font.
        const auto count = read_u32(data, 8);
        // A collection that lists no fonts has no face 0 to read.
        if (!count || *count == 0) return std::nullopt;
        const auto first = read_u32(data, 12);
        if (!first) return std::nullopt;
        // From here on every directory read is relative to the first font's offset rather than the
        // file start.
        face_offset = *first;
        version = read_u32(data, face_offset);
        if (!version) return std::nullopt;
    }
    if (!(as_freetype ? freetype_sfnt_version(*version) : is_sfnt_version(*version))) return std::nullopt;
    auto table_count = read_u16(data, face_offset + 4);
    if (!table_count) return std::nullopt;
    // The records follow the 12-byte offset table of the face.
    const std::size_t records = face_offset + 12;
    if (records > data.size()) return std::nullopt;
    bool cut = false;
    // Dividing rather than multiplying avoids overflow. For example, 100 bytes past the records
    // hold 6 whole records, so a numTables of 10 fails parse but is cut to 6 under
    // parse_as_freetype.
    if ((data.size() - records) / 16 < *table_count) {
        // FreeType reads the records one by one and keeps those it could
        // read, but reads an 'OTTO' directory in one frame.
        if (!as_freetype || *version == tag_value("OTTO")) return std::nullopt;
        table_count = static_cast<std::uint16_t>((data.size() - records) / 16);
        cut = true;
    }

    SfntFont font;
    font.file_ = data;
    font.version_ = *version;
    font.collection_ = collection;
    font.directory_end_ = records + 16 * std::size_t{*table_count};
    font.directory_cut_ = cut;
    font.tables_.reserve(*table_count);
    for (std::size_t i = 0; i < *table_count; ++i) {
        const std::size_t record = records + 16 * i;
        // These reads cannot come back empty, because table_count records of 16 bytes were checked
        // above to fit.
        const std::uint32_t tag = *read_u32(data, record);
        const std::uint32_t offset = *read_u32(data, record + 8);
        const std::uint32_t length = *read_u32(data, record + 12);
        // The subtraction keeps offset plus length from overflowing. A table that runs past the
        // end keeps its entry but gets empty bytes and within false.
        const bool within = offset <= data.size() && data.size() - offset >= length;
        font.tables_.push_back({{tag, offset, length}, within ? data.substr(offset, length) : std::string_view{}, within});
    }
    return font;
}

bool SfntFont::tables_within_data() const {
    for (const auto& t : tables_) {
        if (!t.within_data) return false;
    }
    return true;
}

std::vector<SfntFont::Entry> SfntFont::entries() const {
    std::vector<Entry> entries;
    entries.reserve(tables_.size());
    for (const auto& t : tables_) entries.push_back(t.entry);
    return entries;
}

std::optional<std::string_view> SfntFont::table(std::string_view tag) const {
    const std::uint32_t wanted = tag_value(tag);
    for (const auto& t : tables_) {
        if (t.entry.tag != wanted) continue;
        // Only the first entry of a tag is consulted, so a later in-bounds duplicate is never
        // reached.
        if (!t.within_data) return std::nullopt;
        return t.data;
    }
    return std::nullopt;
}

std::optional<std::string_view> SfntFont::freetype_table(std::string_view tag) const {
    const std::uint32_t wanted = tag_value(tag);
    const bool metrics = wanted == tag_value("hmtx") || wanted == tag_value("vmtx");
    for (const auto& t : tables_) {
        // An entry that starts past the end is skipped altogether, which lets a later entry of the
        // same tag be the one kept.
        if (t.entry.tag != wanted || t.entry.offset > file_.size()) continue;
        std::uint64_t length = t.entry.length;
        if (!t.within_data) {
            if (!metrics) continue;
            // The length is cut to the whole four-byte words left in the file. For example, offset
            // 1000 in a 1010-byte file gives 10 bytes, rounded down to 8.
            length = (file_.size() - t.entry.offset) & ~std::uint64_t{3};
        }
        // The first entry kept decides: the others of its tag are dropped.
        if (length == 0) return std::nullopt;
        return file_.substr(t.entry.offset, static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

}  // namespace vornel::font_files
