// Finished reads of arrays and dictionaries, remembered by where their body
// starts, so that raw reads from many starts that reach one container (every
// "[" of a deep nest, or each of many "[" hidden from each other by a comment
// on one line, all leading to the same items) read it once.
//
// A body is what follows the opening "[" or "<<" after white space and
// comments; what a parser reads from there depends only on the bytes, its
// nesting limit (the same for every parser sharing a memo), the depth of the
// body's items and the values it may still read. A read that needed at most
// what a later parser still has is therefore the read that parser would make:
// same end, same number of values, same findings, same success.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "syntax/object_limits.hpp"
#include "syntax/raw_value.hpp"

namespace vornel::syntax {

struct ContainerRead {
    // False for a read that failed on the input itself (a missing closing
    // bracket, the end of the input, a key that is no name); reads that ran
    // out of depth or values are not remembered.
    bool parsed = false;
    // The parser's position afterwards (where it stopped, on failure).
    std::uint64_t end = 0;
    // Calls of parse_value made inside the body.
    std::uint64_t values_used = 0;
    // One more than the greatest depth, counted from the body's items, of a
    // value read inside; 0 when none was read.
    std::uint64_t depth_needed = 0;
    // The findings of the whole container, when it parsed.
    RawValueFindings findings;
    // Dictionaries: the last entry of each kept key whose value holds no
    // other values, in key order; a reused dictionary carries only these.
    std::vector<RawEntry> kept;
};

class ContainerMemo {
public:
    // `kept_keys`: the dictionary keys whose last values the callers read of
    // a reused dictionary.
    explicit ContainerMemo(std::vector<std::string> kept_keys) : kept_keys_(std::move(kept_keys)) {}

    // Reads cheaper than this (values read plus bytes spanned) are not
    // remembered: reading them again costs about as much as a lookup.
    static constexpr std::uint64_t kWorthKeeping = 64;

    const ContainerRead* find(std::uint64_t body, bool dictionary) const {
        const auto& reads = dictionary ? dictionaries_ : arrays_;
        auto it = reads.find(body);
        return it == reads.end() ? nullptr : &it->second;
    }

    void store(std::uint64_t body, bool dictionary, ContainerRead read) {
        (dictionary ? dictionaries_ : arrays_).insert_or_assign(body, std::move(read));
    }

    const std::vector<std::string>& kept_keys() const { return kept_keys_; }

private:
    std::vector<std::string> kept_keys_;
    std::unordered_map<std::uint64_t, ContainerRead> arrays_;
    std::unordered_map<std::uint64_t, ContainerRead> dictionaries_;
};

}  // namespace vornel::syntax
