// The mapping from character codes to Unicode text that a font's /ToUnicode
// CMap gives, read from its bfchar and bfrange sections. A bfrange entry
// stands for up to 65,536 codes and is kept as a range: the entries of each
// code length are painted into disjoint intervals, a later entry over an
// earlier one, so a lookup is a binary search and the tests over the whole
// map are made per interval.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

namespace font_embedding {

// A non-empty, even-length byte string that is valid UTF-16BE (surrogates
// paired).
bool valid_unicode_bytes(std::string_view bytes);

}  // namespace font_embedding

struct UnicodeCmapReading;

class UnicodeCmap {
public:
    // The map of the decoded bytes of a ToUnicode stream; none when the CMap
    // is malformed: an entry that does not read, a bfrange whose codes differ
    // in length, run backwards or span more than 65,536 codes, a destination
    // that is not valid UTF-16BE, or no mapping at all.
    static std::optional<UnicodeCmap> parse(std::string_view bytes);
    // The same map and the bytes it keeps (its entries, destinations and
    // intervals); none when the entries would keep more than `allowance`,
    // the text then read no further (`over_allowance`).
    static UnicodeCmapReading parse_within(std::string_view bytes, std::uint64_t allowance);

    // The destination (UTF-16BE bytes) of a code; <20> and <0020> are
    // different codes.
    std::optional<std::string> lookup(std::string_view code) const;
    // Whether a code maps to text: lookup() gives a destination that is
    // valid UTF-16BE. Every destination a parsed map keeps is, so this is
    // decided by where the destination lies, without making or reading it
    // (destinations may be long, and many fonts may look the same codes up).
    bool maps_to_text(std::string_view code) const;

    // Some destination holds the unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_disallowed_value() const { return has_disallowed_value_; }

    // Some code of the list maps to text holding a Private Use Area
    // character; codes without a mapping, and destinations that are not
    // UTF-16, are passed over.
    bool maps_pua(std::span<const std::string> codes) const;

private:
    // One bfchar or bfrange entry. The destination of code lo + k is the
    // prefix followed by tail + k in `tail_size` bytes, or element k of
    // `destinations` for a range written with an array.
    // A UTF-16BE text decoded as far as it has gone: whether it holds a
    // Private Use Area character, a high surrogate waiting for its low unit,
    // and whether a unit came out of place (then the text does not count).
    struct PuaScan {
        std::uint16_t pending_high = 0;
        bool pua = false;
        bool broken = false;
        // Goes on over the units of `bytes`; a lone byte at the end is
        // passed over.
        void add(std::string_view bytes);
        // The text decodes whole and holds a Private Use Area character.
        bool maps_pua() const { return pua && !broken && pending_high == 0; }
    };
    // A destination kept whole (of a range written with an array, or of a
    // code longer than four bytes) and its Private Use Area verdict.
    struct Destination {
        std::string text;
        bool pua = false;
    };
    // The fields are ordered so that an entry takes no more room than one
    // without the scan of its prefix: a map may hold tens of thousands.
    struct Entry {
        std::uint32_t low = 0;
        std::uint32_t tail = 0;
        std::string prefix;
        std::vector<Destination> destinations;
        std::uint8_t tail_size = 0;
        // Read once when the entry is made, so that a code's Private Use
        // Area test costs its tail alone: the prefix scanned (of an entry
        // in the arithmetic form); each destination of an entry written
        // with an array keeps its own verdict.
        PuaScan prefix_scan;
    };
    struct Segment {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::size_t entry = 0;
    };
    // The entries of one code length and the disjoint intervals of code
    // values (the last four bytes) that each entry keeps, ascending.
    struct Table {
        std::vector<Entry> entries;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;  // text order
        std::vector<std::size_t> interval_entries;
        std::vector<Segment> segments;
    };

    // The destination of code low + k of an entry, as a view into the entry
    // or into `scratch`, where one of the arithmetic form is written.
    static std::string_view destination(const Entry& entry, std::uint32_t k, std::string& scratch);
    // Where the destination of a code is kept: a long code, or an entry and
    // the code's place k in it.
    struct Place {
        const Destination* long_code = nullptr;
        const Entry* entry = nullptr;
        std::uint32_t k = 0;
    };
    // The place of a code's destination; none when the code has no mapping.
    std::optional<Place> locate(std::string_view code) const;
    // The destination of a code, as destination() gives it; false when the
    // code has no mapping.
    bool find(std::string_view code, std::string& scratch, std::string_view& found) const;
    // Whether a code maps to text holding a Private Use Area character.
    bool code_maps_pua(std::string_view code) const;
    // Paints the intervals and decides validity and the disallowed-value flag
    // over the surviving destinations; false when one is not valid.
    bool finish();

    // The table of each code length that has one, by ascending length (few:
    // one or two in practice).
    std::vector<std::pair<std::size_t, Table>> tables_;
    const Table* table(std::size_t length) const;
    // The one-byte codes that map to Private Use Area text, decided once:
    // simple fonts look every shown byte up.
    std::bitset<256> pua_bytes_;
    // Codes longer than four bytes whose leading bytes are not all zero, which
    // only bfchar entries can give.
    std::map<std::string, Destination, std::less<>> long_codes_;
    bool has_disallowed_value_ = false;
};

struct UnicodeCmapReading {
    std::optional<UnicodeCmap> map;
    // What the map keeps, in bytes (0 without a map unless over the allowance).
    std::uint64_t kept_bytes = 0;
    bool over_allowance = false;
};

}  // namespace vornel
