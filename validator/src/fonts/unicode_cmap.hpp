// The mapping from character codes to Unicode text that a font's /ToUnicode
// CMap gives, read from its bfchar and bfrange sections. A map is kept for a
// whole inspection and a document may carry thousands, each of tens of
// thousands of entries, so it is kept compact: the codes of each length as
// sorted, disjoint runs of twelve bytes (a later entry painted over an
// earlier one), each run giving its destinations by arithmetic on one value
// or by index into one buffer, consecutive entries that continue each other
// merged into one run. A lookup is a binary search and the tests over the
// whole map are made per run.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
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
    // The same map and the bytes it keeps (its runs, prefixes and array
    // destinations, counted as they are read); none when they would keep
    // more than `allowance`, the text then read no further
    // (`over_allowance`).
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
    // How a run gives the destination of its code low + k.
    enum class Form : std::uint8_t {
        // value + k written big-endian in 1 to 4 bytes (destinations of at
        // most four bytes).
        Tail1 = 1,
        Tail2 = 2,
        Tail3 = 3,
        Tail4 = 4,
        // The prefixed destination `value` names (destinations longer than
        // four bytes).
        Prefixed,
        // Listed destination value + k (a range written with an array).
        Listed,
    };
    // Codes low to low + span of one length, all of one form.
    struct Run {
        std::uint32_t low = 0;
        std::uint32_t value = 0;
        std::uint16_t span = 0;
        Form form = Form::Tail2;
        std::uint32_t high() const { return low + span; }
        // The value that gives the destination of code low + d: a prefixed
        // destination counts from the code it names, the others from low.
        std::uint32_t value_at(std::uint32_t d) const { return form == Form::Prefixed ? value : value + d; }
    };
    // A destination longer than four bytes: its leading bytes, kept in
    // `bytes_`, followed by the last four counted from `tail` at code
    // `first`. The prefix is scanned once, so that a code's Private Use Area
    // test costs its tail alone.
    struct Prefixed {
        std::size_t prefix_offset = 0;
        std::size_t prefix_size = 0;
        std::uint32_t first = 0;
        std::uint32_t tail = 0;
        PuaScan prefix_scan;
    };
    // A destination kept whole in `bytes_` and its Private Use Area verdict.
    struct Listed {
        std::size_t offset = 0;
        std::uint32_t size = 0;
        bool pua = false;
    };
    // A code longer than four bytes whose leading bytes are not all zero
    // (only bfchar entries give one), its destination kept whole.
    struct LongCode {
        std::size_t key_offset = 0;
        std::size_t key_size = 0;
        Listed destination;
    };
    // The runs of one code length, ascending once the map is finished.
    struct Table {
        std::size_t length = 0;
        std::vector<Run> runs;
    };
    std::string_view text(std::size_t offset, std::size_t size) const {
        return std::string_view(bytes_).substr(offset, size);
    }
    std::string_view text(const Listed& listed) const { return text(listed.offset, listed.size); }
    // The destination of code low + k of a run, as a view into the map or
    // into `scratch`, where one made by arithmetic is written.
    std::string_view destination(const Run& run, std::uint32_t k, std::string& scratch) const;
    // Where the destination of a code is kept: a long code, or a run and the
    // code's place k in it.
    struct Place {
        const LongCode* long_code = nullptr;
        const Run* run = nullptr;
        std::uint32_t k = 0;
    };
    // The place of a code's destination; none when the code has no mapping.
    std::optional<Place> locate(std::string_view code) const;
    // Whether a code maps to text holding a Private Use Area character.
    bool code_maps_pua(std::string_view code) const;
    // Paints later entries over earlier ones (pieces of one run that meet
    // are one run again), and decides validity and the disallowed-value flag
    // over the surviving destinations; false when one is not valid.
    bool finish();
    const Table* table(std::size_t length) const;
    // The bytes the finished map holds.
    std::uint64_t held_bytes() const;

    // The table of each code length that has one, by ascending length (few:
    // one or two in practice).
    std::vector<Table> tables_;
    // Prefixes, listed destinations and long codes with their destinations.
    std::string bytes_;
    std::vector<Prefixed> prefixed_;
    std::vector<Listed> listed_;
    // Sorted by code, one per code.
    std::vector<LongCode> long_codes_;
    // The one-byte codes that map to Private Use Area text, decided once:
    // simple fonts look every shown byte up.
    std::bitset<256> pua_bytes_;
    bool has_disallowed_value_ = false;
};

struct UnicodeCmapReading {
    std::optional<UnicodeCmap> map;
    // What the map keeps, in bytes (0 without a map unless over the allowance).
    std::uint64_t kept_bytes = 0;
    bool over_allowance = false;
};

}  // namespace vornel
