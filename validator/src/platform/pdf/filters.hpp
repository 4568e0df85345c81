// Stream filters: decoding of encoded stream data through a filter chain
// under a byte limit on the output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.hpp"
#include "platform/pdf/error.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::pdf {

// One filter of a chain: its name as written (abbreviated names allowed) and
// its decode parameters, when a dictionary was given for it.
struct FilterStep {
    std::string name;
    const Dictionary* parameters = nullptr;
};

// Every decode below gives empty data as no bytes, before any filter runs
// and whatever the filters or their parameters: a stream stored with no data
// holds nothing, whichever filters its dictionary names.

// Decodes data through the filters in order. The output of every step is held
// to `limit` bytes: as soon as a step would produce more, decoding stops with
// ErrorKind::DecodedSizeLimit, also when the data would fail later (Flate
// data cut before their last block are Malformed only within the limit). An
// output of exactly `limit` bytes passes.
Expected<std::string, Error> decode_filters(std::string_view data, const std::vector<FilterStep>& filters,
                                            std::uint64_t limit);

// Decodes data through the filters in order as decode_filters does, but
// keeps at most `limit` bytes of each step's output: where decode_filters
// would fail with DecodedSizeLimit, this gives the first bytes of the output
// instead (up to `limit` of them; fewer when a later step reads a cut input or
// a predictor drops its row tags). A step whose input an earlier step cut
// takes the cut as no end of its data: what the cut leaves incomplete (a hex
// digit without its pair, an ASCII85 group, an LZW code, a repeat run without
// its byte) gives nothing, and Flate data cut before their last block give
// what they inflate to, with no error; so where the whole decode succeeds,
// the result is its first bytes. Other errors are those of decode_filters.
// Without filters the result is the first `limit` bytes of `data`.
Expected<std::string, Error> decode_filters_prefix(std::string_view data, const std::vector<FilterStep>& filters,
                                                   std::uint64_t limit);

// Decodes data through the filters in order, with the result or the error
// that decode_filters gives, but keeps only the first `keep` bytes of the
// output: the whole data passes through the filters (so the limit and every
// error of the data are found as they are there), while a last FlateDecode
// step without a predictor holds no more than `keep` bytes at a time.
// `produced` is set to the size of the whole output, or, on failure, to the
// most output a step had made when the decode stopped: the work done.
Expected<std::string, Error> decode_filters_head(std::string_view data, const std::vector<FilterStep>& filters,
                                                 std::uint64_t limit, std::uint64_t keep, std::uint64_t& produced);

// The full name of a filter written in abbreviated form (AHx, A85, LZW, Fl,
// RL, CCF, DCT); other names are returned unchanged.
std::string_view canonical_filter_name(std::string_view name);

}  // namespace vornel::pdf
