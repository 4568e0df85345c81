// Indexes over the raw bytes that let the raw-syntax inspection answer its
// repeated searches ("the first bounded endobj from here", "the line k lines
// further on") in logarithmic time. Each answer is the one a forward scan of
// the bytes would give.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/scan.hpp"

namespace vornel::syntax {

// The ascending positions of every bounded occurrence of one keyword in the
// whole input (a PDF delimiter or the start of the input before it, a PDF
// delimiter or the end of the input after it). With `bounded_before` false
// only the byte after the keyword is tested.
class KeywordIndex {
public:
    // With `accept`, only the occurrences at whose position it returns true.
    using Filter = bool (*)(Bytes bytes, std::uint64_t position);
    KeywordIndex(Bytes bytes, std::string_view keyword, bool bounded_before = true, Filter accept = nullptr);

    // The first occurrence at or after `from`.
    std::optional<std::uint64_t> first_from(std::uint64_t from) const;
    // The first occurrence at or after `from` that starts before `before`.
    std::optional<std::uint64_t> first_between(std::uint64_t from, std::uint64_t before) const;
    // The last occurrence at or after `from` that starts at or before `last`.
    std::optional<std::uint64_t> last_between(std::uint64_t from, std::uint64_t last) const;

private:
    std::vector<std::uint64_t> positions_;
};

// Whether the bounded "obj" at `position` ends an object header "N G obj":
// white space, a run of digits, white space and a run of digits before it,
// with white space (or the start of the input) before the first run. (Text
// such as "(2 0 obj)" or "%2 0 obj" inside a string or comment is no
// header.)
bool ends_object_header(Bytes bytes, std::uint64_t position);

// The end-of-line markers of the input: every CR, and every LF that does not
// follow a CR (so CR LF is one marker, at its CR). Kept as one count per
// 64-byte block, so that it costs an eighth of the input's size whatever the
// input holds.
//
// The bytes are read where they lie, so a caller that rewrites them (the
// repair of the raw file) keeps the index true by telling it of each marker
// it overwrites with a byte that is no CR or LF.
class EolIndex {
public:
    explicit EolIndex(Bytes bytes);

    // The LF at `position`, a marker of its own, has just been overwritten by
    // a byte that is no CR or LF, and the byte after it is no LF.
    void remove_marker(std::uint64_t position);
    // The number of markers removed so far from the blocks that hold the
    // bytes first to last.
    std::uint64_t removed_around(std::uint64_t first, std::uint64_t last) const;

    // The first CR or LF at or after `position`, as a line read from
    // `position` meets it.
    std::optional<std::uint64_t> first_from(std::uint64_t position) const;
    // The marker that ends the line starting at `position` and the `lines`
    // lines after it, i.e. the (lines + 1)-th marker met from `position`; a
    // line start never falls between the CR and LF of one marker.
    std::optional<std::uint64_t> nth_from(std::uint64_t position, std::uint64_t lines) const;

private:
    static constexpr std::uint64_t kBlock = 64;
    bool is_marker(std::uint64_t position) const;
    // The number of markers before `position`.
    std::uint64_t rank(std::uint64_t position) const;
    // The position of the marker with the given rank.
    std::optional<std::uint64_t> select(std::uint64_t rank) const;

    // The markers before block `block` (the total for the block count).
    std::uint64_t before(std::uint64_t block) const;
    // Removed markers in the blocks before `block`.
    std::uint64_t removed_before(std::uint64_t block) const;

    Bytes bytes_;
    std::vector<std::uint64_t> before_block_;  // markers before each block, plus the total, as built
    // Removed markers per block, as a Fenwick tree over the blocks; empty
    // until the first removal.
    std::vector<std::uint64_t> removed_;
    std::uint64_t removed_total_ = 0;
};

}  // namespace vornel::syntax
