/*
 * Reads a CFF program's header and INDEXes with the bounds FreeType's CFF loader applies.
 * cff_name_index_at gives where the first INDEX starts. freetype_cff_index reads an INDEX there
 * from its count, offset size and last offset, and places its data. freetype_cff_first_element
 * then cuts element 0 out of the program through that INDEX's offsets. Every byte read goes
 * through big_endian, whose callers have already checked that the bytes lie in the program.
 */
#include "platform/font/cff_index.hpp"

#include <algorithm>

namespace vornel::font_files {

namespace {

// Reads `size` bytes from `at` as one big-endian number; a size of 0 gives 0, and sizes up to 4
// keep the value within 32 bits.
std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::optional<std::size_t> cff_name_index_at(std::string_view program) {
    // FreeType reads the major and minor versions, hdrSize and offSize,
    // refuses what it cannot read as CFF, then seeks to hdrSize, which
    // fails past the end of the program.
    if (program.size() < 4) return std::nullopt;
    const auto major = static_cast<unsigned char>(program[0]);
    const std::size_t header_size = static_cast<unsigned char>(program[2]);
    const auto off_size = static_cast<unsigned char>(program[3]);
    // Byte 1, the minor version, is read by nobody here and never refuses a program.
    if (major != 1 || header_size < 4 || off_size > 4 || header_size > program.size()) return std::nullopt;
    return header_size;
}

std::uint64_t FreeTypeCffIndex::offset(std::string_view program, std::uint64_t i) const {
    return big_endian(program, offsets_at + static_cast<std::size_t>(i) * off_size, off_size);
}

std::optional<FreeTypeCffIndex> freetype_cff_index(std::string_view program, std::size_t at) {
    if (at > program.size() || program.size() - at < 2) return std::nullopt;
    FreeTypeCffIndex index;
    index.count = big_endian(program, at, 2);
    // An empty INDEX is only its two count bytes; no offset size byte follows, so none is read.
    if (index.count == 0) {
        index.end = at + 2;
        return index;
    }
    if (program.size() - at < 3) return std::nullopt;
    index.off_size = static_cast<unsigned char>(program[at + 2]);
    if (index.off_size < 1 || index.off_size > 4) return std::nullopt;
    index.offsets_at = at + 3;
    // Example: count 2, offset size 1, offsets 1, 3, 6 at `at` = 4 give offsets_at 7, an array of
    // 3 bytes, base 9, data_size 5 and end 15.
    const std::uint64_t array_size = (index.count + 1) * index.off_size;
    if (program.size() - index.offsets_at < array_size) return std::nullopt;
    const std::uint64_t last = index.offset(program, index.count);
    if (last == 0) return std::nullopt;
    // Offsets count from 1, so base is the byte before the data and offset 1 names its first byte.
    index.base = index.offsets_at + static_cast<std::size_t>(array_size) - 1;
    index.data_size = last - 1;
    if (program.size() - index.base - 1 < index.data_size) return std::nullopt;
    index.end = index.base + 1 + static_cast<std::size_t>(index.data_size);
    return index;
}

std::optional<std::string_view> freetype_cff_first_element(std::string_view program, const FreeTypeCffIndex& index) {
    if (index.count == 0) return std::nullopt;
    const std::uint64_t first = index.offset(program, 0);
    std::uint64_t next = 0;
    if (first != 0) {
        // Zero offsets after the first are passed over, stopping at the first nonzero one or at
        // offset `count`.
        for (std::uint64_t i = 1; i <= index.count && next == 0; ++i) next = index.offset(program, i);
    }
    // Cutting next to the bytes after base keeps the slice inside the program, because a slice is
    // only made when first lies below next.
    next = std::min<std::uint64_t>(next, program.size() - index.base);
    if (first == 0 || next <= first) return std::string_view{};
    return program.substr(index.base + static_cast<std::size_t>(first), static_cast<std::size_t>(next - first));
}

}  // namespace vornel::font_files
