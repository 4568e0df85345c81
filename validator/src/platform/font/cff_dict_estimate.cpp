#include "platform/font/cff_dict_estimate.hpp"

#include <algorithm>
#include <limits>

#include "platform/checked_arithmetic.hpp"

namespace vornel::font_files {

namespace {

unsigned byte_at(std::string_view data, std::size_t at) { return static_cast<unsigned char>(data[at]); }

// One token of DICT data as FreeType's parser steps over it: a number (27 to
// 254 but 31 pushes an operand) or an operator (0 to 26, 31 and 255; 12
// takes the next byte as well).
struct DictToken {
    bool op = false;
    // The bytes it takes. A real runs to the byte that holds its closing
    // nibble; one that is not closed before `limit` takes one byte more than
    // is left, so that it runs past the limit as other cut tokens do.
    std::size_t length = 1;
};

DictToken dict_token(std::string_view data, std::size_t at, std::size_t limit) {
    const unsigned v = byte_at(data, at);
    if (v >= 27 && v != 31 && v != 255) {
        if (v == 30) {
            for (std::size_t p = at + 1; p < limit; ++p) {
                const unsigned b = byte_at(data, p);
                if ((b >> 4) == 0xF || (b & 0xF) == 0xF) return {.op = false, .length = p - at + 1};
            }
            return {.op = false, .length = limit - at + 1};
        }
        return {.op = false, .length = v == 28 ? 3u : v == 29 ? 5u : v > 246 ? 2u : 1u};
    }
    return {.op = true, .length = v == 12 ? 2u : 1u};
}

std::uint16_t operator_code(std::string_view data, std::size_t at) {
    const unsigned v = byte_at(data, at);
    return static_cast<std::uint16_t>(v == 12 ? 1200 + byte_at(data, at + 1) : v);
}

constexpr std::array<std::int64_t, 10> kPowerTens = {1,      10,      100,      1000,      10000,
                                                     100000, 1000000, 10000000, 100000000, 1000000000};

// a / b in 16.16 with FreeType's rounding (FT_DivFix), a and b positive.
std::int64_t divide_fixed(std::int64_t a, std::int64_t b) {
    const auto q = ((static_cast<std::uint64_t>(a) << 16) + (static_cast<std::uint64_t>(b) >> 1)) /
                   static_cast<std::uint64_t>(b);
    return static_cast<std::int64_t>(q);
}

// FreeType's reading of a real operand (cff_parse_real with no power of
// ten and no scaling), in 16.16, the digits bounded by the data's end.
std::int64_t freetype_real(std::string_view dict, std::size_t at) {
    std::size_t p = at;
    unsigned phase = 4;
    unsigned nib = 0;
    std::int64_t number = 0;
    std::int64_t exponent = 0;
    std::int64_t exponent_add = 0;
    std::int64_t integer_length = 0;
    std::int64_t fraction_length = 0;
    bool sign = false;
    bool exponent_sign = false;
    bool overflow = false;
    // The next nibble; false past the end of the data.
    const auto next_nibble = [&]() {
        if (phase != 0) {
            ++p;
            if (p >= dict.size()) return false;
        }
        nib = (byte_at(dict, p) >> phase) & 0xF;
        phase = 4 - phase;
        return true;
    };
    for (;;) {
        if (!next_nibble()) return 0;
        if (nib == 0xE) {
            sign = true;
        } else if (nib > 9) {
            break;
        } else if (number >= 0xCCCCCCC) {
            ++exponent_add;
        } else if (nib != 0 || number != 0) {
            ++integer_length;
            number = number * 10 + nib;
        }
    }
    if (nib == 0xA) {
        for (;;) {
            if (!next_nibble()) return 0;
            if (nib >= 10) break;
            if (nib == 0 && number == 0) --exponent_add;
            else if (number < 0xCCCCCCC && fraction_length < 9) {
                ++fraction_length;
                number = number * 10 + nib;
            }
        }
    }
    if (nib == 12) {
        exponent_sign = true;
        nib = 11;
    }
    if (nib == 11) {
        for (;;) {
            if (!next_nibble()) return 0;
            if (nib >= 10) break;
            if (exponent > 1000) overflow = true;
            else exponent = exponent * 10 + nib;
        }
        if (exponent_sign) exponent = -exponent;
    }
    const auto signed_result = [&](std::int64_t result) { return sign ? -result : result; };
    constexpr std::int64_t kOverflow = 0x7FFFFFFF;
    if (number == 0) return 0;
    if (overflow) return exponent_sign ? 0 : signed_result(kOverflow);
    exponent += exponent_add;
    integer_length += exponent;
    fraction_length -= exponent;
    if (integer_length > 5) return signed_result(kOverflow);
    if (integer_length < -5) return 0;
    if (integer_length < 0) {
        number /= kPowerTens[static_cast<std::size_t>(-integer_length)];
        fraction_length += integer_length;
    }
    if (fraction_length == 10) {
        number /= 10;
        fraction_length -= 1;
    }
    if (fraction_length > 0) {
        if (fraction_length >= static_cast<std::int64_t>(kPowerTens.size())) return 0;
        const std::int64_t power = kPowerTens[static_cast<std::size_t>(fraction_length)];
        if (number / power > 0x7FFF) return 0;
        return signed_result(divide_fixed(number, power));
    }
    if (-fraction_length >= static_cast<std::int64_t>(kPowerTens.size())) return signed_result(kOverflow);
    number *= kPowerTens[static_cast<std::size_t>(-fraction_length)];
    if (number > 0x7FFF) return signed_result(kOverflow);
    return signed_result(number << 16);
}

}  // namespace

std::int64_t freetype_dict_integer(std::string_view dict, std::size_t at) {
    if (at >= dict.size()) return 0;
    const unsigned v = byte_at(dict, at);
    // A real is read in 16.16 and its integer part kept (an arithmetic
    // shift, as FreeType's).
    if (v == 30) {
        const std::int64_t fixed = freetype_real(dict, at);
        return fixed >> 16;
    }
    const std::size_t left = dict.size() - at - 1;
    if (v == 28) {
        if (left < 2) return 0;
        return static_cast<std::int16_t>((byte_at(dict, at + 1) << 8) | byte_at(dict, at + 2));
    }
    if (v == 29) {
        if (left < 4) return 0;
        return static_cast<std::int64_t>((std::uint32_t{byte_at(dict, at + 1)} << 24) |
                                         (std::uint32_t{byte_at(dict, at + 2)} << 16) |
                                         (std::uint32_t{byte_at(dict, at + 3)} << 8) | byte_at(dict, at + 4));
    }
    if (v < 247) return static_cast<std::int64_t>(v) - 139;
    if (left < 1) return 0;
    if (v < 251) return (static_cast<std::int64_t>(v) - 247) * 256 + byte_at(dict, at + 1) + 108;
    if (v < 255) return -(static_cast<std::int64_t>(v) - 251) * 256 - byte_at(dict, at + 1) - 108;
    return 0;
}

std::optional<FreeTypeDictOperator> FreeTypeDictReader::next() {
    std::array<std::size_t, 3> first{};
    std::size_t count = 0;
    while (at_ < dict_.size()) {
        if (count >= stack_) {
            fails_ = true;
            read_ = at_;
            return std::nullopt;
        }
        const DictToken token = dict_token(dict_, at_, dict_.size());
        if (!token.op) {
            if (count < first.size()) first[count] = at_;
            ++count;
            at_ += std::min(token.length, dict_.size() - at_);
            continue;
        }
        if (token.length == 2 && at_ + 1 >= dict_.size()) {
            fails_ = true;
            read_ = at_;
            return std::nullopt;
        }
        FreeTypeDictOperator op{.op = operator_code(dict_, at_), .operands = count, .values = {}};
        for (std::size_t i = 0; i < std::min(count, first.size()); ++i)
            op.values[i] = freetype_dict_integer(dict_, first[i]);
        at_ += token.length;
        ++operators_;
        return op;
    }
    read_ = dict_.size();
    return std::nullopt;
}

FreeTypeDictParse freetype_dict_parse(std::string_view dict, std::size_t stack) {
    FreeTypeDictReader reader(dict, stack);
    while (reader.next()) {
    }
    return reader.parse();
}

bool freetype_cff_cid_keyed(std::string_view top_dict) {
    // FreeType's default registry is 0xFFFF; ROS replaces it with its first
    // operand, cut to an unsigned 32-bit value, when it has three operands.
    std::uint32_t registry = 0xFFFF;
    FreeTypeDictReader reader(top_dict, kFreeTypeCffDictStack);
    while (const auto op = reader.next()) {
        if (op->op == kFreeTypeDictRos && op->operands >= 3) registry = static_cast<std::uint32_t>(op->values[0]);
    }
    return registry != 0xFFFF;
}

std::optional<FreeTypeDictOperator> freetype_dict_operator(std::string_view dict, std::size_t stack,
                                                           std::uint16_t wanted) {
    std::optional<FreeTypeDictOperator> found;
    FreeTypeDictReader reader(dict, stack);
    while (const auto op = reader.next()) {
        if (op->op == wanted) found = op;
    }
    return found;
}

FreeTypeFontDict freetype_font_dict(std::string_view dict, bool cff2, FreeTypePrivateDicts& privates) {
    FreeTypeDictReader reader(dict, cff2 ? kFreeTypeCff2DictStack : kFreeTypeCffDictStack);
    std::optional<FreeTypeDictOperator> private_entry;
    std::uint32_t registry = 0xFFFF;
    while (const auto op = reader.next()) {
        if (op->op == kFreeTypeDictPrivate && op->operands >= 2) private_entry = op;
        if (!cff2 && op->op == kFreeTypeDictRos && op->operands >= 3) registry = static_cast<std::uint32_t>(op->values[0]);
    }
    FreeTypeFontDict font_dict{.parse = reader.parse(), .private_id = {}, .private_at = 0, .fails = reader.parse().fails};
    if (!private_entry || registry != 0xFFFF) return font_dict;
    const std::int64_t size = private_entry->values[0];
    const std::int64_t offset = private_entry->values[1];
    if (size < 0 || offset < 0) {
        font_dict.fails = true;
    } else if (size != 0 && offset != 0) {
        const auto unsigned_size = static_cast<std::uint64_t>(size);
        const auto unsigned_offset = static_cast<std::uint64_t>(offset);
        if (unsigned_offset > privates.data_size() || unsigned_size > privates.data_size() - unsigned_offset) {
            font_dict.fails = true;
        } else {
            font_dict.private_at = static_cast<std::size_t>(unsigned_offset);
            font_dict.private_id = privates.name(font_dict.private_at, static_cast<std::size_t>(unsigned_size));
        }
    }
    return font_dict;
}

std::size_t FreeTypePrivateDicts::name(std::size_t offset, std::size_t size) {
    const auto [kept, fresh] = ids_.try_emplace({offset, size}, dicts_.size());
    if (fresh) dicts_.push_back(Named{.offset = offset, .size = size, .result = {}, .parsed = false});
    return kept->second;
}

void FreeTypePrivateDicts::parse() {
    std::vector<std::size_t> order;
    for (std::size_t id = 0; id < dicts_.size(); ++id) {
        if (!dicts_[id].parsed) order.push_back(id);
    }
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return std::pair{dicts_[a].offset, dicts_[a].size} < std::pair{dicts_[b].offset, dicts_[b].size};
    });
    // Runs of DICTs whose bytes overlap, each walked once.
    std::vector<std::size_t> run;
    std::size_t run_start = 0;
    std::size_t run_end = 0;
    for (const std::size_t id : order) {
        const Named& dict = dicts_[id];
        if (!run.empty() && dict.offset >= run_end) {
            walk_run(run, run_start, run_end);
            run.clear();
        }
        if (run.empty()) {
            run_start = dict.offset;
            run_end = dict.offset + dict.size;
        }
        run.push_back(id);
        run_end = std::max(run_end, dict.offset + dict.size);
    }
    if (!run.empty()) walk_run(run, run_start, run_end);
}

void FreeTypePrivateDicts::walk_run(const std::vector<std::size_t>& ids, std::size_t run_start,
                                    std::size_t run_end) {
    // `ids` ascend by offset. The walk reads the run's tokens from its first
    // byte, counting the operands on the stack and the operators read; a DICT
    // whose start the walk reaches with an empty stack (at a token, after an
    // operator or at the run's start) is followed, since FreeType's parse of
    // it reads the walk's tokens from there on. Its parse fails at the first
    // full stack the walk meets after its start, or at a two-byte operator
    // cut by its end.
    struct Followed {
        std::size_t id = 0;
        std::uint64_t operators_at_start = 0;
        std::optional<std::pair<std::size_t, std::uint64_t>> failure;  // where, and the operators before it
    };
    std::vector<Followed> followed(ids.size());
    // The DICTs by end, to be closed as the walk passes their ends.
    std::vector<std::size_t> by_end(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) by_end[i] = i;
    std::ranges::sort(by_end, [&](std::size_t a, std::size_t b) {
        return dicts_[ids[a]].offset + dicts_[ids[a]].size < dicts_[ids[b]].offset + dicts_[ids[b]].size;
    });
    std::vector<bool> exact(ids.size(), false);
    std::vector<bool> closed(ids.size(), false);
    // Followed DICTs whose parse has not failed yet, and how many of them
    // are not closed: once none is left and no DICT starts further on, the
    // rest of the run decides nothing and is not walked.
    std::vector<std::size_t> waiting;
    std::size_t live = 0;
    // The last Subrs operator read: where, and its first operand's value.
    std::optional<std::pair<std::size_t, std::int64_t>> last_subrs;

    std::size_t at = run_start;
    std::size_t count = 0;
    std::uint64_t operators = 0;
    std::size_t first_operand = 0;
    std::size_t next_start = 0;
    std::size_t next_end = 0;

    // Closes DICT i at its end. `cut` is the token that its end cuts, when
    // one does: where it starts and whether it is a two-byte operator.
    const auto close = [&](std::size_t i, std::optional<std::pair<std::size_t, bool>> cut) {
        Named& dict = dicts_[ids[i]];
        dict.parsed = true;
        closed[i] = true;
        if (exact[i] && !followed[i].failure) --live;
        if (!exact[i]) {
            const std::uint64_t size = dict.size;
            dict.result = FreeTypePrivateParse{
                .parse = {.work = saturating_multiply(size, 1 + kFreeTypeDictOperatorBytes), .fails = false},
                .subrs = std::nullopt,
                .exact = false};
            return;
        }
        const Followed& f = followed[i];
        const auto failed_at = [&](std::size_t where, std::uint64_t before) {
            dict.result = FreeTypePrivateParse{
                .parse = {.work = (where - dict.offset) + (before - f.operators_at_start) * kFreeTypeDictOperatorBytes,
                          .fails = true},
                .subrs = std::nullopt,
                .exact = true};
        };
        if (f.failure) return failed_at(f.failure->first, f.failure->second);
        if (cut && (count >= stack_ || cut->second)) return failed_at(cut->first, operators);
        std::optional<std::int64_t> subrs;
        if (last_subrs && last_subrs->first >= dict.offset) subrs = last_subrs->second;
        dict.result = FreeTypePrivateParse{
            .parse = {.work = dict.size + (operators - f.operators_at_start) * kFreeTypeDictOperatorBytes,
                      .fails = false},
            .subrs = subrs,
            .exact = true};
    };

    const std::string_view run_data = data_.substr(0, run_end);
    for (;;) {
        // The DICTs that start here or were passed inside the last token.
        for (; next_start < ids.size() && dicts_[ids[next_start]].offset <= at; ++next_start) {
            if (dicts_[ids[next_start]].offset == at && count == 0) {
                exact[next_start] = true;
                followed[next_start] = Followed{.id = ids[next_start], .operators_at_start = operators, .failure = {}};
                waiting.push_back(next_start);
                ++live;
            }
        }
        if (live == 0 && next_start == ids.size()) {
            // Every DICT left open failed before here or was not followed:
            // their parses are known.
            for (; next_end < ids.size(); ++next_end) close(by_end[next_end], std::nullopt);
            break;
        }
        // The DICTs that end here, after whole tokens.
        for (; next_end < ids.size() && dicts_[ids[by_end[next_end]]].offset + dicts_[ids[by_end[next_end]]].size <= at;
             ++next_end)
            close(by_end[next_end], std::nullopt);
        if (at >= run_end) break;
        const DictToken token = dict_token(run_data, at, run_end);
        const std::size_t token_end = at + token.length;
        // The DICTs whose end cuts this token.
        for (; next_end < ids.size() &&
               dicts_[ids[by_end[next_end]]].offset + dicts_[ids[by_end[next_end]]].size < token_end;
             ++next_end)
            close(by_end[next_end], std::pair{at, token.op && token.length == 2});
        if (count >= stack_) {
            for (const std::size_t i : waiting) {
                if (!closed[i]) followed[i].failure = std::pair{at, operators};
            }
            waiting.clear();
            live = 0;
        }
        if (!token.op) {
            if (count == 0) first_operand = at;
            ++count;
        } else {
            // Subrs is a one-byte operator (a two-byte one may be cut by the
            // run's end, and is none).
            if (byte_at(run_data, at) == kFreeTypeDictSubrs)
                last_subrs = std::pair{at, count > 0 ? freetype_dict_integer(run_data.substr(0, at), first_operand) : 0};
            ++operators;
            count = 0;
        }
        at = std::min(token_end, run_end);
    }
    bytes_walked_ += std::min(at, run_end) - run_start;
}

}  // namespace vornel::font_files

namespace vornel::font_files {

namespace {

std::uint64_t read_be(std::string_view data, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | byte_at(data, at + i);
    return value;
}

// The Top DICT of a 'CFF2' table: after the header, at the header size it
// declares, of the length the header gives; none when it does not lie
// within the table, or for a header FreeType refuses (a major version
// other than 2, a header size below 5).
std::optional<std::string_view> cff2_top_dict(std::string_view table) {
    if (table.size() < 5) return std::nullopt;
    const std::size_t header = byte_at(table, 2);
    if (byte_at(table, 0) != 2 || header < 5) return std::nullopt;
    const std::size_t top_length = read_be(table, 3, 2);
    if (header > table.size() || table.size() - header < top_length) return std::nullopt;
    return table.substr(header, top_length);
}

// The first operand of the last `op` of a 'CFF2' Top DICT, as FreeType
// keeps it for an offset (negative values wrap, and so lie past any data).
std::optional<std::uint64_t> cff2_top_offset(std::string_view top, std::uint16_t op) {
    const auto found = freetype_dict_operator(top, kFreeTypeCff2DictStack, op);
    if (!found || found->operands == 0) return std::nullopt;
    return static_cast<std::uint64_t>(found->values[0]);
}

// What FreeType reads and keeps of a 'CFF2' local Subrs INDEX at `at` of the
// table: its header, its offsets and a pointer per subroutine, the reads
// stopping at the end of the data.
std::uint64_t cff2_subrs_work(std::string_view table, std::uint64_t at) {
    if (at > table.size() || table.size() - at < 5) return 0;
    const std::uint64_t count = read_be(table, static_cast<std::size_t>(at), 4);
    const std::uint64_t offset_size = std::max<std::uint64_t>(byte_at(table, static_cast<std::size_t>(at) + 4), 1);
    const std::uint64_t room = table.size() - at - 5;
    return 5 + std::min<std::uint64_t>((count + 1) * offset_size + 8 * count, room * 9);
}

}  // namespace

std::uint64_t cff2_variation_store_estimate(std::string_view program, std::size_t table_at) {
    if (table_at > program.size()) return 0;
    const auto top = cff2_top_dict(program.substr(table_at));
    if (!top) return 0;
    const auto vstore = cff2_top_offset(*top, kFreeTypeDictVstore);
    if (!vstore || *vstore == 0) return 0;
    // What FreeType reads of the store: its length, format, region list
    // offset and data count, the data offsets, the region list and then, per
    // data offset, the data's header and its region indexes, each read
    // anew. A read past the end of the program ends the open there.
    if (*vstore > program.size() - table_at) return 10;
    const std::uint64_t store = std::uint64_t{table_at} + *vstore + 2;  // past the length
    if (store > program.size() || program.size() - store < 8) return 10;
    const std::uint64_t left = program.size() - store;
    const std::uint64_t data_count = read_be(program, static_cast<std::size_t>(store + 6), 2);
    if ((left - 8) / 4 < data_count) return 10 + (left - 8);
    std::uint64_t bytes = 10 + 4 * data_count;
    const std::uint64_t regions = store + read_be(program, static_cast<std::size_t>(store + 2), 4);
    if (regions <= program.size() && program.size() - regions >= 4) {
        const std::uint64_t axes = read_be(program, static_cast<std::size_t>(regions), 2);
        const std::uint64_t count = read_be(program, static_cast<std::size_t>(regions + 2), 2);
        bytes += 4 + std::min<std::uint64_t>(6 * axes * count, program.size() - regions - 4);
    }
    for (std::uint64_t i = 0; i < data_count; ++i) {
        const std::uint64_t data = store + read_be(program, static_cast<std::size_t>(store + 8 + 4 * i), 4);
        if (data > program.size() || program.size() - data < 6) break;
        const std::uint64_t indexes = read_be(program, static_cast<std::size_t>(data + 4), 2);
        const std::uint64_t room = program.size() - data - 6;
        bytes = saturating_add(bytes, 6 + std::min(2 * indexes, room));
        if (2 * indexes > room) break;
    }
    return bytes;
}

std::uint64_t cff2_font_dict_estimate(std::string_view table) {
    const auto top = cff2_top_dict(table);
    if (!top) return 0;
    const auto fd_array_at = cff2_top_offset(*top, kFreeTypeDictFdArray);
    if (!fd_array_at || *fd_array_at > table.size() || table.size() - *fd_array_at < 5) return 0;
    const auto index_at = static_cast<std::size_t>(*fd_array_at);
    const std::uint64_t count = read_be(table, index_at, 4);
    const std::size_t offset_size = byte_at(table, index_at + 4);
    // FreeType refuses an FDArray of more font DICTs than it takes.
    constexpr std::uint64_t kMostFontDicts = 256;
    if (count > kMostFontDicts || offset_size < 1 || offset_size > 4) return 5;
    const std::uint64_t offsets_end = index_at + 5 + (count + 1) * offset_size;
    if (offsets_end > table.size()) return 5;
    std::uint64_t bytes = 5 + (count + 1) * offset_size;
    const std::size_t data_base = static_cast<std::size_t>(offsets_end) - 1;

    // Each font DICT is parsed, and the Private DICT it names located; the
    // Private DICTs are then parsed together, each run of their bytes once.
    std::vector<FreeTypeFontDict> font_dicts;
    FreeTypePrivateDicts privates(table, kFreeTypeCff2PrivateStack);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t start = data_base + read_be(table, index_at + 5 + i * offset_size, offset_size);
        const std::uint64_t end = data_base + read_be(table, index_at + 5 + (i + 1) * offset_size, offset_size);
        if (start > end || end > table.size()) break;
        font_dicts.push_back(freetype_font_dict(
            table.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), true, privates));
        if (font_dicts.back().fails) break;
    }
    privates.parse();
    // A Subrs INDEX of unknown place costs at most what one over the whole
    // table does.
    const std::uint64_t costliest_subrs = 5 + saturating_multiply(table.size(), 9);
    return saturating_add(bytes, freetype_font_dicts_work(font_dicts, privates, table.size(), costliest_subrs,
                                                          [&](std::size_t at) { return cff2_subrs_work(table, at); }));
}

}  // namespace vornel::font_files
