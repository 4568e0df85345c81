// A reader of the header facts of JPEG 2000 data (ISO/IEC 15444-1): the SIZ
// marker segment of a bare codestream, and the ihdr and colr boxes of a JP2
// file inside its jp2h and jp2c boxes. Only header fields are read, so no
// codec is involved. Every function is pure over the bytes it is given and
// never fails: truncated or malformed data end the reading, and what was
// learnt up to there is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vornel::jpeg2000 {

// What the headers of one image say about its colour channels and colour
// specifications.
struct Jpeg2000Facts {
    // NC of the last ihdr box, or Csiz of the SIZ marker segment.
    std::optional<std::uint32_t> channel_count;
    // One per ihdr box, or one per component of the SIZ marker segment:
    // (depth byte & 0x7F) + 1.
    std::vector<std::uint32_t> bit_depths;
    // METH of each colr box, in order.
    std::vector<std::uint8_t> colour_methods;
    // The number of colr boxes whose APPROX byte is 1.
    std::uint64_t approx_one_count = 0;
    // EnumCS of the last colr box with METH 1 that is long enough to hold it.
    std::optional<std::uint32_t> enumerated_colour_space;

    friend bool operator==(const Jpeg2000Facts&, const Jpeg2000Facts&) = default;
};

// Whether `data` starts a bare codestream: at least 2 bytes, the first two
// being the SOC marker FF 4F.
bool is_codestream(std::string_view data);

// Reads the first SIZ marker segment (FF 51) of a codestream. The segment
// must lie within the data, hold at least 38 bytes of length, and hold the
// depth byte of every component it announces; otherwise nothing is learnt.
void parse_codestream_siz(std::string_view data, Jpeg2000Facts& facts);

// Walks a sequence of JP2 boxes from offset 0 to the end of `data`, adding
// what ihdr and colr boxes say to `facts`; jp2h and jp2c boxes are entered
// and their contents walked the same way. A box whose length is below 8
// (which includes the forms 0, to the end, and 1, an extended length) or
// which runs past its container ends the walk of that container. Nesting is
// followed with an explicit stack, so its depth is bounded only by the data.
void parse_jp2_boxes(std::string_view data, Jpeg2000Facts& facts);

// The facts of JPEG 2000 data: a codestream's SIZ segment, otherwise the
// walk of a JP2 box sequence.
Jpeg2000Facts read_facts(std::string_view data);

}  // namespace vornel::jpeg2000
