// Reads of arrays and dictionaries, remembered by where their body starts, so
// that raw reads from many starts that reach one container (every "[" of a
// deep nest, or each of many "[" hidden from each other by a comment on one
// line, all leading to the same items) read it once.
//
// A body is what follows the opening "[" or "<<" after white space and
// comments; what a parser reads from there depends only on the bytes, its
// nesting limit (the same for every parser sharing a memo), the depth of the
// body's items and the values it may still read. So:
// - A read that finished, or failed on the input, and needed at most what a
//   later parser still has, is the read that parser would make: same end,
//   same number of values, same findings, same success.
// - A later parser with less than that runs out of values or depth inside
//   the body, and so does one with no more values and depth left than a read
//   that ran out. Where it stops follows from the checkpoints of the
//   remembered read: it resumes at the last one it can reach (or the body's
//   start), which leaves about kCheckpointSpacing items of the body to read
//   before it stops or reaches a body inside that it resumes in the same
//   way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "syntax/object_limits.hpp"
#include "syntax/raw_value.hpp"

namespace vornel::syntax {

// The state of a read at the start of one item of a body (before a
// dictionary's key): where it stood, and what the body had needed so far.
struct ContainerCheckpoint {
    std::uint64_t position = 0;
    // Calls of parse_value made inside the body before the item.
    std::uint64_t values_before = 0;
    // depth_needed (as ContainerRead counts it) of the items before it.
    std::uint64_t depth_before = 0;
};

struct ContainerRead {
    enum class Outcome : std::uint8_t {
        Parsed,
        // Failed on the input itself: a missing closing bracket, the end of
        // the input, a key that is no name.
        FailedOnInput,
        // Ran out of values or depth; `values_left` and `item_depth` say
        // with how much.
        RanOut,
    };
    Outcome outcome = Outcome::Parsed;
    // The parser's position afterwards (where it stopped, on failure).
    std::uint64_t end = 0;
    // Calls of parse_value made inside the body.
    std::uint64_t values_used = 0;
    // One more than the greatest depth, counted from the body's items, of a
    // value read inside; 0 when none was read. Kept for the outcomes that
    // do not depend on the limits.
    std::uint64_t depth_needed = 0;
    // RanOut: the values the read could still take at the body, and the
    // depth of the body's items.
    std::uint64_t values_left = 0;
    std::uint64_t item_depth = 0;
    // The findings of the whole container, when it parsed.
    RawValueFindings findings;
    // Dictionaries: the last entry of each kept key whose value holds no
    // other values, in key order; a reused dictionary carries only these.
    std::vector<RawEntry> kept;
    // One checkpoint every kCheckpointSpacing items after the first, up to
    // where the read ended (the body's start is the checkpoint before them);
    // positions, values and depths ascend.
    std::vector<ContainerCheckpoint> checkpoints;

    bool ran_out() const { return outcome == Outcome::RanOut; }
    // For a read that ran out: whether a parser that reaches the body with
    // `left` values left and items at `depth` runs out in it too, having no
    // more values and no more depth to spare than this read had.
    bool runs_out_with(std::uint64_t left, std::uint64_t depth) const {
        return left <= values_left && depth >= item_depth;
    }
};

class ContainerMemo {
public:
    // `kept_keys`: the dictionary keys whose last values the callers read of
    // a reused dictionary.
    explicit ContainerMemo(std::vector<std::string> kept_keys) : kept_keys_(std::move(kept_keys)) {}

    // Reads cheaper than this (values read plus bytes spanned) are not
    // remembered: reading them again costs about as much as a lookup.
    static constexpr std::uint64_t kWorthKeeping = 64;
    // Items between two checkpoints of a remembered body.
    static constexpr std::uint64_t kCheckpointSpacing = 32;
    // The most bodies one read that runs out defers, innermost first. Each
    // deferred read resumes in the bodies inside it, one level at a time, so
    // a read through a nest n deep costs about n * n / 2 steps for its
    // deferred reads; under the default nesting limit (256) every body of a
    // read is deferred.
    static constexpr std::size_t kDeferredBodies = 256;

    const ContainerRead* find(std::uint64_t body, bool dictionary) const {
        const auto& reads = dictionary ? dictionaries_ : arrays_;
        auto it = reads.find(body);
        return it == reads.end() ? nullptr : &it->second;
    }

    // Keeps `read` unless the body's remembered read already serves every
    // parser `read` serves: a read that did not run out serves all, and of
    // two that ran out the one with more values and depth left.
    void store(std::uint64_t body, bool dictionary, ContainerRead read) {
        auto& reads = dictionary ? dictionaries_ : arrays_;
        auto it = reads.find(body);
        if (it == reads.end()) {
            reads.emplace(body, std::move(read));
        } else if (!covers(it->second, read)) {
            it->second = std::move(read);
        }
    }

    // Whether the remembered read of the body serves every parser that
    // reaches it with at most `values_left` values left and items at
    // `item_depth` or deeper.
    bool serves(std::uint64_t body, bool dictionary, std::uint64_t values_left, std::uint64_t item_depth) const {
        const ContainerRead* read = find(body, dictionary);
        return read != nullptr && (!read->ran_out() || read->runs_out_with(values_left, item_depth));
    }

    // A body some parser ran out of values or depth in, with more left than
    // it had: it is read again from its opening bracket as a value of its
    // own, with everything a parser can have left there, so that its
    // remembered read serves every later parser.
    struct Deferred {
        std::uint64_t opening = 0;
        std::uint64_t body = 0;
        bool dictionary = false;
    };
    void defer(Deferred deferred) { deferred_.push_back(deferred); }
    // The deferred body opened last, or nothing.
    std::optional<Deferred> take_deferred() {
        if (deferred_.empty()) return std::nullopt;
        Deferred last = deferred_.back();
        deferred_.pop_back();
        return last;
    }
    bool has_deferred() const { return !deferred_.empty(); }

    // Calls of parse_value that read a value from the bytes, over every
    // parser sharing this memo: what its reads cost.
    std::uint64_t values_parsed() const { return values_parsed_; }
    void note_value_parsed() { ++values_parsed_; }

    const std::vector<std::string>& kept_keys() const { return kept_keys_; }

private:
    static bool covers(const ContainerRead& kept, const ContainerRead& offered) {
        if (!kept.ran_out()) return true;
        return offered.ran_out() && kept.runs_out_with(offered.values_left, offered.item_depth);
    }

    std::vector<std::string> kept_keys_;
    std::unordered_map<std::uint64_t, ContainerRead> arrays_;
    std::unordered_map<std::uint64_t, ContainerRead> dictionaries_;
    std::vector<Deferred> deferred_;
    std::uint64_t values_parsed_ = 0;
};

}  // namespace vornel::syntax
