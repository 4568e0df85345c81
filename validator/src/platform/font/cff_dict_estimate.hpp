// CFF and CFF2 DICT data as FreeType's DICT parser (cff_parser_run, 2.12.1)
// goes over it: what its parse costs and where it fails, the integer values
// it takes of operands, whether a CFF Top DICT makes FreeType open the
// program as CID-keyed, and the Private DICTs of one program parsed with
// each run of their bytes walked once, however many font DICTs name them and
// however their (size, offset) pairs shift. The estimates of FreeType's opens
// of CFF programs ('CFF ' and 'CFF2' tables, bare programs) are made of
// these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vornel::font_files {

// The operand stacks FreeType parses a DICT with: a CFF Top or font DICT
// holds at most 96 entries (operands and the operator's slot), a CFF Private
// DICT 97; CFF2 DICTs 513, and a CFF2 Private DICT 514 (the maxstack of the
// Top DICT, always 513, plus one). A number pushed on a full stack, or an
// operator read with a full stack, fails the parse.
inline constexpr std::size_t kFreeTypeCffDictStack = 96;
inline constexpr std::size_t kFreeTypeCffPrivateStack = 97;
inline constexpr std::size_t kFreeTypeCff2DictStack = 513;
inline constexpr std::size_t kFreeTypeCff2PrivateStack = 514;

// What an operator costs FreeType's parse besides its bytes: it looks the
// operator up in its table of DICT fields entry by entry (an unknown one
// through the whole table).
inline constexpr std::uint64_t kFreeTypeDictOperatorBytes = 16;

// The operators the estimates read (12 b is 1200 + b).
inline constexpr std::uint16_t kFreeTypeDictPrivate = 18;
inline constexpr std::uint16_t kFreeTypeDictSubrs = 19;
inline constexpr std::uint16_t kFreeTypeDictVstore = 24;
inline constexpr std::uint16_t kFreeTypeDictRos = 1230;
inline constexpr std::uint16_t kFreeTypeDictFdArray = 1236;

// The integer FreeType takes of the operand that starts at `at` of DICT
// data (cff_parse_num): 28 a signed 16-bit, 29 an unsigned 32-bit integer,
// the short forms as written, a real (30) rounded by FreeType's own reading
// to 16.16 and truncated (32767 past its range). 0 for an operand cut short
// by the end of the data.
std::int64_t freetype_dict_integer(std::string_view dict, std::size_t at);

// The cost of FreeType's parse of DICT data: the bytes it goes over and
// kFreeTypeDictOperatorBytes per operator, up to where it fails; and whether
// it fails (a stack overflow, or a two-byte operator cut by the end of the
// data). The failures counted are those FreeType cannot miss; the others it
// may find (an operator it knows given too few operands) are left out, which
// only makes the parse look longer.
struct FreeTypeDictParse {
    std::uint64_t work = 0;
    bool fails = false;
    friend bool operator==(const FreeTypeDictParse&, const FreeTypeDictParse&) = default;
};

// An operator of DICT data, with the number of operands before it and the
// integers FreeType takes of the first three (0 where there are fewer).
struct FreeTypeDictOperator {
    std::uint16_t op = 0;
    std::size_t operands = 0;
    std::array<std::int64_t, 3> values{};
};

// DICT data read operator by operator as FreeType's parser reads it.
class FreeTypeDictReader {
public:
    FreeTypeDictReader(std::string_view dict, std::size_t stack) : dict_(dict), stack_(stack) {}
    // The next operator; none at the end of the data or where the parse
    // fails.
    std::optional<FreeTypeDictOperator> next();
    // Once next() gave none: the parse's cost and failure.
    FreeTypeDictParse parse() const { return {.work = read_ + operators_ * kFreeTypeDictOperatorBytes, .fails = fails_}; }

private:
    std::string_view dict_;
    std::size_t stack_;
    std::size_t at_ = 0;
    std::uint64_t read_ = 0;
    std::uint64_t operators_ = 0;
    bool fails_ = false;
};

// The whole parse of DICT data.
FreeTypeDictParse freetype_dict_parse(std::string_view dict, std::size_t stack);

// Whether FreeType opens a CFF program whose Top DICT is `top_dict` as
// CID-keyed: the registry of its last ROS (the first of the operands, as
// FreeType reads it and cuts to 32 bits) is not 65535. "65535 0 0 ROS"
// therefore leaves the program name-keyed, as no ROS does; since a real
// operand reads as at most 32767, only an integer 65535 does so. The parse
// stops where FreeType's fails.
bool freetype_cff_cid_keyed(std::string_view top_dict);

// The last operator `op` of DICT data as FreeType keeps it; none when the
// data has none before the parse ends.
std::optional<FreeTypeDictOperator> freetype_dict_operator(std::string_view dict, std::size_t stack,
                                                           std::uint16_t op);

// A Private DICT of a program as FreeType's parse goes over it: the cost and
// failure of the parse, and the offset its last Subrs operator gives, from
// the DICT's start, when there is one. `exact` is false where the estimate
// did not follow the parse and gave the costliest one instead: the DICT's
// size times (1 + kFreeTypeDictOperatorBytes), no failure and a Subrs
// INDEX of unknown place (`subrs` none).
struct FreeTypePrivateParse {
    FreeTypeDictParse parse;
    std::optional<std::int64_t> subrs;
    bool exact = true;
};

// The Private DICTs of one program, named by (offset, size) before any is
// parsed, then parsed at once with each run of overlapping DICTs walked a
// single time from its first byte. A DICT that starts at that first byte, or
// right after an operator of the walk, is parsed from a place where the walk
// and FreeType's parse of it read the same operators with the same stack,
// so its parse is read off the walk exactly (a DICT named with several sizes
// at one offset among them). One that starts elsewhere inside the run is
// given the costliest parse (FreeTypePrivateParse) rather than walked again.
// The walk's work is the bytes of the runs, once.
class FreeTypePrivateDicts {
public:
    FreeTypePrivateDicts(std::string_view data, std::size_t stack) : data_(data), stack_(stack) {}

    // Names the DICT of `size` bytes at `offset` (0 < size, and
    // offset + size within the data); the same pair names one DICT. Its id.
    std::size_t name(std::size_t offset, std::size_t size);
    // Parses every DICT named so far.
    void parse();
    // The parse of a DICT by its id; parse() must have been called since it
    // was named.
    const FreeTypePrivateParse& parse_of(std::size_t id) const { return dicts_[id].result; }
    // The size of the data the DICTs lie in.
    std::size_t data_size() const { return data_.size(); }
    // The bytes the walks went over (each byte of a run once).
    std::uint64_t bytes_walked() const { return bytes_walked_; }

private:
    struct Named {
        std::size_t offset = 0;
        std::size_t size = 0;
        FreeTypePrivateParse result;
        bool parsed = false;
    };
    void walk_run(const std::vector<std::size_t>& ids, std::size_t run_start, std::size_t run_end);

    std::string_view data_;
    std::size_t stack_;
    std::vector<Named> dicts_;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> ids_;
    std::uint64_t bytes_walked_ = 0;
};

// A font DICT as FreeType loads it (the Top DICT of a name-keyed CFF
// program, a font DICT of a CID-keyed one or of a 'CFF2' table): its own
// parse, and the Private DICT it names, named in the program's
// FreeTypePrivateDicts. `fails` when FreeType's load fails at it before the
// Private DICT is parsed: its parse fails, its Private operator gives a
// negative size or offset, or the Private DICT does not lie within the data.
struct FreeTypeFontDict {
    FreeTypeDictParse parse;
    std::optional<std::size_t> private_id;
    std::size_t private_at = 0;
    bool fails = false;
};
// Reads a font DICT of a CFF program (`cff2` false: with the CFF stack, and
// no Private DICT read where its ROS gives a registry, as FreeType stops
// there) or of a 'CFF2' table, naming its Private DICT in `privates`.
FreeTypeFontDict freetype_font_dict(std::string_view dict, bool cff2, FreeTypePrivateDicts& privates);

// What FreeType's load of the font DICTs costs once their Private DICTs are
// parsed: each font DICT's parse, its Private DICT's parse and its local
// Subrs INDEX, each charged for every font DICT that names it, the Subrs
// INDEXes estimated once each by their place with `subrs_work(at)`; in the
// order FreeType loads them, up to the first at which its load fails (a
// parse that fails, a Subrs INDEX past the end of the data). A Subrs INDEX
// whose place is not known (its offset lands before the data, or the
// Private DICT was not followed) costs `costliest_subrs`.
template <class SubrsWork>
std::uint64_t freetype_font_dicts_work(const std::vector<FreeTypeFontDict>& font_dicts,
                                       const FreeTypePrivateDicts& privates, std::size_t data_size,
                                       std::uint64_t costliest_subrs, SubrsWork subrs_work);

// The estimates of FreeType's open of a 'CFF2' table that
// cff2_variation_store_bytes and cff2_font_dict_bytes (font_acceptance.hpp)
// give. Both read the Top DICT at the header size the table's header
// declares, and are 0 for a header FreeType refuses (a major version other
// than 2, a header size below 5), whose open fails there.
//
// The VariationStore that the Top DICT's vstore names, in the table that
// starts at `table_at` of `program`: its header, data offsets and region
// list, and for each data offset the header and region indexes of the data
// it names, read anew for each offset; reads stop at the end of the
// program, as FreeType's do. Only counts are read: the walk is one step per
// data offset, of which there are at most a quarter of the bytes left.
std::uint64_t cff2_variation_store_estimate(std::string_view program, std::size_t table_at);
// The FDArray of the 'CFF2' table `table` (which runs on to the end of the
// program): its offsets, each font DICT's parse, and for each font DICT the
// parse of the Private DICT it names (FreeTypePrivateDicts, each run of
// Private DICT bytes walked once however many font DICTs name it, and
// charged for each) and its local Subrs INDEX (offsets read and a pointer
// kept per subroutine, each INDEX estimated once by its place and charged
// for each font DICT). It stops where FreeType's open fails: a font DICT or
// Private DICT whose parse fails, a Private DICT outside the data. 0 without
// an FDArray; its header alone when FreeType refuses it (more than 256 font
// DICTs).
std::uint64_t cff2_font_dict_estimate(std::string_view table);

template <class SubrsWork>
std::uint64_t freetype_font_dicts_work(const std::vector<FreeTypeFontDict>& font_dicts,
                                       const FreeTypePrivateDicts& privates, std::size_t data_size,
                                       std::uint64_t costliest_subrs, SubrsWork subrs_work) {
    const auto add = [](std::uint64_t a, std::uint64_t b) {
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
    };
    std::uint64_t work = 0;
    std::map<std::int64_t, std::uint64_t> subrs;
    for (const FreeTypeFontDict& font_dict : font_dicts) {
        work = add(work, font_dict.parse.work);
        if (font_dict.fails) break;
        if (!font_dict.private_id) continue;
        const FreeTypePrivateParse& parsed = privates.parse_of(*font_dict.private_id);
        work = add(work, parsed.parse.work);
        if (parsed.parse.fails) break;
        if (!parsed.exact) {
            work = add(work, costliest_subrs);
            continue;
        }
        if (!parsed.subrs || *parsed.subrs == 0) continue;
        // FreeType adds the offset to the Private DICT's in unsigned
        // arithmetic: a negative one lands before it, and past the end of
        // the data its seek fails the load.
        const std::int64_t at = static_cast<std::int64_t>(font_dict.private_at) + *parsed.subrs;
        if (at > static_cast<std::int64_t>(data_size)) break;
        const auto [kept, fresh] = subrs.try_emplace(at, 0);
        if (fresh) kept->second = at < 0 ? costliest_subrs : subrs_work(static_cast<std::size_t>(at));
        work = add(work, kept->second);
    }
    return work;
}

}  // namespace vornel::font_files
