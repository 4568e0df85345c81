#include "syntax/raw_value.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "platform/checked_arithmetic.hpp"
#include "syntax/container_memo.hpp"
#include "syntax/object_limits.hpp"
#include "syntax/scan.hpp"
#include "syntax/string_index.hpp"

namespace vornel {

using syntax::hex_digit_value;
using syntax::is_digit;
using syntax::is_pdf_delimiter;
using syntax::is_pdf_whitespace;

// ---------------------------------------------------------------------------
// RawValue

RawValue RawValue::integer(RawInteger value) {
    RawValue v(Kind::Integer);
    v.integer_ = value;
    return v;
}

RawValue RawValue::real(double value) {
    RawValue v(Kind::Real);
    v.real_ = value;
    return v;
}

RawValue RawValue::name(std::string bytes) {
    RawValue v(Kind::Name);
    v.bytes_ = std::move(bytes);
    return v;
}

RawValue RawValue::literal_string(std::string bytes) {
    RawValue v(Kind::String);
    v.bytes_ = std::move(bytes);
    return v;
}

RawValue RawValue::hex_string(std::string bytes, std::uint64_t hex_digit_count, bool hex_digits_valid) {
    RawValue v(Kind::String);
    v.bytes_ = std::move(bytes);
    v.is_hex_ = true;
    v.hex_digit_count_ = hex_digit_count;
    v.hex_digits_valid_ = hex_digits_valid;
    return v;
}

RawValue RawValue::unread_string(std::uint64_t source, std::uint64_t decoded_size, bool is_hex,
                                 std::uint64_t hex_digit_count, bool hex_digits_valid) {
    RawValue v(Kind::String);
    v.is_hex_ = is_hex;
    v.hex_digit_count_ = hex_digit_count;
    v.hex_digits_valid_ = hex_digits_valid;
    v.bytes_unread_ = true;
    v.unread_size_ = decoded_size;
    v.source_ = source;
    return v;
}

RawValue RawValue::array(std::vector<RawValue> items) {
    RawValue v(Kind::Array);
    v.items_ = std::move(items);
    return v;
}

RawValue RawValue::dictionary(std::vector<RawEntry> entries) {
    RawValue v(Kind::Dictionary);
    v.entries_ = std::move(entries);
    return v;
}

// Copies level by level with a work list of (source, destination) pairs; each
// destination container is sized once before its children are queued, so the
// queued pointers stay valid.
RawValue::RawValue(const RawValue& other) {
    std::vector<std::pair<const RawValue*, RawValue*>> work{{&other, this}};
    while (!work.empty()) {
        auto [source, target] = work.back();
        work.pop_back();
        target->copy_scalars_from(*source);
        target->bytes_ = source->bytes_;
        if (!source->items_.empty()) {
            target->items_.resize(source->items_.size());
            for (std::size_t i = 0; i < source->items_.size(); ++i) {
                work.emplace_back(&source->items_[i], &target->items_[i]);
            }
        }
        if (!source->entries_.empty()) {
            target->entries_.resize(source->entries_.size());
            for (std::size_t i = 0; i < source->entries_.size(); ++i) {
                target->entries_[i].key = source->entries_[i].key;
                work.emplace_back(&source->entries_[i].value, &target->entries_[i].value);
            }
        }
    }
}

RawValue& RawValue::operator=(const RawValue& other) {
    if (this != &other) {
        RawValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void RawValue::detach_children(std::vector<RawValue>& into) {
    for (RawValue& item : items_) into.push_back(std::move(item));
    for (RawEntry& entry : entries_) into.push_back(std::move(entry.value));
    items_.clear();
    entries_.clear();
}

// Children are moved onto a local work list and torn down one at a time after
// their own children were moved out, so a deep tree never recurses.
void RawValue::destroy_children() {
    std::vector<RawValue> pending;
    detach_children(pending);
    while (!pending.empty()) {
        RawValue value = std::move(pending.back());
        pending.pop_back();
        if (value.has_children()) value.detach_children(pending);
    }
}

const RawValue* RawValue::dictionary_value(std::string_view key) const {
    if (kind_ != Kind::Dictionary) return nullptr;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

bool operator==(const RawValue& a, const RawValue& b) {
    std::vector<std::pair<const RawValue*, const RawValue*>> work{{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (x->kind_ != y->kind_ || x->is_hex_ != y->is_hex_ || x->hex_digits_valid_ != y->hex_digits_valid_ ||
            x->hex_digit_count_ != y->hex_digit_count_ || x->integer_ != y->integer_ || x->bytes_ != y->bytes_ ||
            x->bytes_unread_ != y->bytes_unread_ || x->unread_size_ != y->unread_size_ || x->source_ != y->source_ ||
            x->items_.size() != y->items_.size() || x->entries_.size() != y->entries_.size()) {
            return false;
        }
        // Reals compare by value; NaN never equals itself, as for doubles.
        if (x->real_ != y->real_) return false;
        for (std::size_t i = 0; i < x->items_.size(); ++i) work.emplace_back(&x->items_[i], &y->items_[i]);
        for (std::size_t i = 0; i < x->entries_.size(); ++i) {
            if (x->entries_[i].key != y->entries_[i].key) return false;
            work.emplace_back(&x->entries_[i].value, &y->entries_[i].value);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// RawParser

// An open array or dictionary of the explicit parse stack.
struct RawParser::Frame {
    bool is_dictionary = false;
    // The depth its items are read at; `beyond` when that depth would exceed
    // 2^64 - 1, so no item can be read.
    std::uint64_t item_depth = 0;
    bool beyond = false;
    std::vector<RawValue> items;
    std::uint64_t item_count = 0;
    std::vector<RawEntry> entries;
    std::string pending_key;

    // Kept while findings are tracked: where the body starts and the value
    // count there, the depth it needed so far (as ContainerRead counts it),
    // the findings of the items (arrays), and of each entry (dictionaries)
    // its key, whether its value is null and its findings, when it has any
    // (1 + their index in entry_findings; 0 for none).
    std::uint64_t body = 0;
    std::uint64_t values_at_body = 0;
    std::uint64_t depth_needed = 0;
    RawValueFindings item_findings;
    struct EntryFacts {
        std::string key;
        bool null = false;
        std::size_t findings = 0;
    };
    std::vector<EntryFacts> entry_facts;
    std::vector<RawValueFindings> entry_findings;
    // Dictionaries read with a memo, which keep no entries: the last entry of
    // each of the memo's kept keys, by the key's index there, while that
    // entry's value is no container.
    std::vector<std::optional<RawEntry>> last_kept;

    // With a memo: where the opening bracket stands, the checkpoints so far
    // and the item count at which the next one is due (the body's start
    // needs none).
    std::uint64_t opening = 0;
    std::vector<syntax::ContainerCheckpoint> checkpoints;
    std::uint64_t next_checkpoint = syntax::ContainerMemo::kCheckpointSpacing;
    // Entered at a checkpoint of a remembered read that this parser cannot
    // finish: only where it stops matters, and nothing of it is remembered.
    bool midway = false;
};

void RawParser::skip_space_and_comments() { pos_ = syntax::skip_space_and_comments(bytes_, pos_); }

bool RawParser::consume_keyword(std::string_view keyword) {
    if (!syntax::bytes_at(bytes_, pos_, keyword)) return false;
    std::uint64_t end = pos_ + keyword.size();
    if (end < bytes_.size() && !is_pdf_delimiter(bytes_[end])) return false;
    pos_ = end;
    return true;
}

std::optional<RawValue> RawParser::parse_value(std::uint64_t depth) {
    std::optional<RawValue> value = run(depth, nullptr);
    read_deferred();
    return value;
}

std::optional<RawValue> RawParser::parse_value_with_findings(std::uint64_t depth, RawValueFindings& findings) {
    findings = RawValueFindings{};
    std::optional<RawValue> value = run(depth, &findings);
    read_deferred();
    return value;
}

namespace {

// A container read as a value of its own at depth 0 has used one value (its
// own) at its body, and its items stand at depth 1: the most values and
// depth any parser can have left there.
constexpr std::uint64_t kValuesAtTopBody = 1;
constexpr std::uint64_t kTopItemDepth = 1;

}  // namespace

bool RawParser::serves_every_read(std::uint64_t body, bool dictionary) const {
    return memo_->serves(body, dictionary, max_values_ - kValuesAtTopBody, kTopItemDepth);
}

// Each deferred body is read by a parser of its own from its opening bracket
// at depth 0, with this parser's limits: its items then have the most values
// and depth any parser can have left there. The innermost is read first, so
// that the reads of those around it resume in it; a body whose remembered
// read already serves such a parser is skipped. Those reads defer nothing
// themselves: deferring the bodies they in turn run out in would go on down
// a nest as deep as the input, while the bodies the reads of other starts
// reach are deferred by those reads. This parser's own state is untouched.
void RawParser::read_deferred() {
    if (memo_ == nullptr) return;
    while (std::optional<syntax::ContainerMemo::Deferred> next = memo_->take_deferred()) {
        if (serves_every_read(next->body, next->dictionary)) continue;
        RawParser parser(bytes_, next->opening, max_depth_, max_values_);
        parser.strings_ = strings_;
        parser.memo_ = memo_;
        parser.defers_ = false;
        parser.run(0, nullptr);
    }
}

RawValueFindings RawParser::closed_dictionary_findings(const Frame& frame, std::vector<RawEntry>& kept) const {
    // The last entry of each key counts, if not null.
    // By key, as a sorted list: most dictionaries are small.
    std::vector<std::pair<std::string_view, std::size_t>> last;
    last.reserve(frame.entry_facts.size());
    for (std::size_t i = 0; i < frame.entry_facts.size(); ++i) last.emplace_back(frame.entry_facts[i].key, i);
    std::sort(last.begin(), last.end());
    // Of the entries of one key, the last one.
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < last.size(); ++i) {
        if (i + 1 < last.size() && last[i + 1].first == last[i].first) continue;
        last[distinct++] = last[i];
    }
    last.resize(distinct);
    std::uint64_t non_null = 0;
    for (const auto& [key, index] : last) {
        if (!frame.entry_facts[index].null) ++non_null;
    }
    RawValueFindings findings = RawValueFindings::of_dictionary_size(non_null);
    for (const auto& [key, index] : last) {
        const std::size_t entry_findings = frame.entry_facts[index].findings;
        if (entry_findings != 0) findings.add(frame.entry_findings[entry_findings - 1]);
    }
    for (const std::optional<RawEntry>& entry : frame.last_kept) {
        if (entry) kept.push_back(*entry);
    }
    return findings;
}

// The recursive reading of the format, run on an explicit stack of open
// containers. `depth` is the depth of the value to read.
//
// With `findings` or a container memo, the findings of every finished value
// are composed bottom-up (a container's own findings plus those of what it
// holds, for a dictionary the last value of each key), and finished or failed
// container bodies are remembered and reused.
std::optional<RawValue> RawParser::run(std::uint64_t depth, RawValueFindings* findings) {
    const bool track = findings != nullptr || memo_ != nullptr;
    std::vector<Frame> frames;
    auto open = [&](bool is_dictionary, std::uint64_t item_depth, bool beyond, std::uint64_t opening) {
        Frame frame;
        frame.is_dictionary = is_dictionary;
        frame.item_depth = item_depth;
        frame.beyond = beyond;
        if (track) {
            frame.opening = opening;
            // The body loop skips these first anyway.
            skip_space_and_comments();
            frame.body = pos_;
            frame.values_at_body = values_read_;
        }
        frames.push_back(std::move(frame));
    };
    // Before an item of the innermost body (and before its closing bracket):
    // a checkpoint when one is due.
    auto mark_checkpoint = [&](Frame& frame) {
        if (memo_ == nullptr || frame.midway || frame.item_count < frame.next_checkpoint) return;
        frame.checkpoints.push_back({pos_, values_read_ - frame.values_at_body, frame.depth_needed});
        frame.next_checkpoint = frame.item_count + syntax::ContainerMemo::kCheckpointSpacing;
    };
    // Whether values nested `depth_needed` levels (as ContainerRead counts
    // them) below items at `item_depth` stay within the nesting limit.
    auto depth_fits = [&](std::uint64_t depth_needed, std::uint64_t item_depth) {
        return depth_needed == 0 || (item_depth <= max_depth_ && depth_needed - 1 <= max_depth_ - item_depth);
    };
    // With a memo: notes the entry of `key` just read in the dictionary
    // `frame` if the key is kept.
    auto note_kept = [&](Frame& frame, const std::string& key, RawValue& value) {
        const auto& keys = memo_->kept_keys();
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) return;
        frame.last_kept.resize(keys.size());
        std::optional<RawEntry>& last = frame.last_kept[static_cast<std::size_t>(it - keys.begin())];
        if (value.kind() == RawValue::Kind::Array || value.kind() == RawValue::Kind::Dictionary) {
            last.reset();
        } else {
            last = RawEntry{key, std::move(value)};
        }
    };
    auto worth_keeping = [&](const Frame& frame) {
        return values_read_ - frame.values_at_body + (pos_ - frame.body) >= syntax::ContainerMemo::kWorthKeeping;
    };
    // The memo's record of a body read up to here: where it ended, the values
    // and nesting it needed and its checkpoints.
    auto read_up_to_here = [&](Frame& frame, syntax::ContainerRead::Outcome outcome) {
        syntax::ContainerRead read;
        read.outcome = outcome;
        read.end = pos_;
        read.values_used = values_read_ - frame.values_at_body;
        read.depth_needed = frame.depth_needed;
        read.checkpoints = std::move(frame.checkpoints);
        return read;
    };
    // A failure on the input itself (not on a limit): every open body failed
    // the same way, whatever encloses it, and is remembered so.
    auto fail = [&]() -> std::optional<RawValue> {
        if (memo_ == nullptr) return std::nullopt;
        for (std::size_t i = frames.size(); i-- > 0;) {
            Frame& frame = frames[i];
            if (i + 1 < frames.size()) {
                frame.depth_needed = std::max(frame.depth_needed, saturating_add(frames[i + 1].depth_needed, 1));
            }
            // A parser inside a body it entered midway runs out before any
            // failure on the input; should it not, the bodies around it were
            // not read from their start and tell nothing.
            if (frame.midway) break;
            if (frame.beyond || !worth_keeping(frame)) continue;
            memo_->store(frame.body, frame.is_dictionary,
                         read_up_to_here(frame, syntax::ContainerRead::Outcome::FailedOnInput));
        }
        return std::nullopt;
    };
    // Out of values or depth: every open body ran out. A body whose items
    // have all any parser can have left there (this parser's own outermost
    // one, read from depth 0) is remembered so; the innermost others are
    // deferred to be read that way, outermost first, so that the innermost
    // is read first and serves the reads of those around it.
    auto ran_out = [&]() -> std::optional<RawValue> {
        if (memo_ == nullptr) return std::nullopt;
        const std::size_t deferred_from = frames.size() > syntax::ContainerMemo::kDeferredBodies
                                              ? frames.size() - syntax::ContainerMemo::kDeferredBodies
                                              : 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            Frame& frame = frames[i];
            if (frame.beyond || frame.midway) continue;
            const std::uint64_t left = max_values_ - frame.values_at_body;
            if (frame.values_at_body == kValuesAtTopBody && frame.item_depth == kTopItemDepth) {
                if (!worth_keeping(frame)) continue;
                syntax::ContainerRead read = read_up_to_here(frame, syntax::ContainerRead::Outcome::RanOut);
                read.values_left = left;
                read.item_depth = frame.item_depth;
                memo_->store(frame.body, frame.is_dictionary, std::move(read));
            } else if (defers_ && i >= deferred_from && !serves_every_read(frame.body, frame.is_dictionary)) {
                memo_->defer({frame.opening, frame.body, frame.is_dictionary});
            }
        }
        return std::nullopt;
    };
    // What the memo knows of the body that starts at `body` (the position
    // after white space and comments), for a parser about to read its items
    // at `item_depth` with its values so far.
    enum class Known { Nothing, Read, RunsOut };
    auto known = [&](std::uint64_t body, bool is_dictionary, std::uint64_t item_depth,
                     const syntax::ContainerRead*& read) -> Known {
        if (memo_ == nullptr) return Known::Nothing;
        read = memo_->find(body, is_dictionary);
        if (read == nullptr) return Known::Nothing;
        const std::uint64_t left = max_values_ - values_read_;
        if (read->ran_out()) {
            return read->runs_out_with(left, item_depth) ? Known::RunsOut : Known::Nothing;
        }
        return read->values_used <= left && depth_fits(read->depth_needed, item_depth) ? Known::Read
                                                                                        : Known::RunsOut;
    };
    // For a parser that runs out in the remembered body at `body`: where it
    // stops. With the remembered read's own values and depth left, that is
    // where that read stopped (true); otherwise the parser resumes at the
    // last checkpoint it reaches (or the body's start), as a body entered
    // midway, and reads on until it stops (false).
    auto run_out_in = [&](const syntax::ContainerRead& read, std::uint64_t body, bool is_dictionary,
                          std::uint64_t item_depth) {
        const std::uint64_t left = max_values_ - values_read_;
        if (read.ran_out() && read.values_left == left && read.item_depth == item_depth) {
            pos_ = read.end;
            values_read_ += read.values_used;
            return true;
        }
        auto reached = std::partition_point(
            read.checkpoints.begin(), read.checkpoints.end(), [&](const syntax::ContainerCheckpoint& checkpoint) {
                return checkpoint.values_before <= left && depth_fits(checkpoint.depth_before, item_depth);
            });
        const syntax::ContainerCheckpoint resume =
            reached == read.checkpoints.begin() ? syntax::ContainerCheckpoint{body, 0, 0} : *std::prev(reached);
        Frame frame;
        frame.is_dictionary = is_dictionary;
        frame.item_depth = item_depth;
        frame.midway = true;
        frames.push_back(std::move(frame));
        pos_ = resume.position;
        values_read_ += resume.values_before;
        return false;
    };

    // The value to read next: its depth, whether that depth lies beyond
    // 2^64 - 1, and where an array item began (to notice an item that cannot
    // advance).
    std::uint64_t value_depth = depth;
    bool value_beyond = false;
    bool read_value = true;
    std::uint64_t item_start = 0;
    bool in_array_item = false;

    for (;;) {
        RawValue value;
        // The findings of `value` and the depth its reading needed below it.
        RawValueFindings value_findings;
        std::uint64_t value_depth_needed = 0;
        if (read_value) {
            if (value_beyond || value_depth > max_depth_ || values_read_ >= max_values_) return ran_out();
            skip_space_and_comments();
            ++values_read_;
            if (memo_ != nullptr) memo_->note_value_parsed();
            if (track && !frames.empty()) {
                frames.back().depth_needed = std::max<std::uint64_t>(frames.back().depth_needed, 1);
            }
            if (at_end()) return fail();
            std::uint8_t c = bytes_[pos_];
            bool child_beyond = value_depth == std::numeric_limits<std::uint64_t>::max();
            const bool opens_array = c == '[';
            const bool opens_dictionary = c == '<' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<';
            if (opens_array || opens_dictionary) {
                const std::uint64_t opening = pos_;
                pos_ += opens_array ? 1 : 2;
                const std::uint64_t body = syntax::skip_space_and_comments(bytes_, pos_);
                const syntax::ContainerRead* read = nullptr;
                const Known memo_knows =
                    child_beyond ? Known::Nothing : known(body, opens_dictionary, value_depth + 1, read);
                if (memo_knows == Known::RunsOut) {
                    if (run_out_in(*read, body, opens_dictionary, value_depth + 1)) return ran_out();
                    read_value = false;
                    in_array_item = false;
                    continue;
                }
                if (memo_knows != Known::Read) {
                    open(opens_dictionary, value_depth + 1, child_beyond, opening);
                    read_value = false;
                    in_array_item = false;
                    continue;
                }
                pos_ = read->end;
                values_read_ += read->values_used;
                if (read->outcome == syntax::ContainerRead::Outcome::FailedOnInput) {
                    if (!frames.empty()) {
                        frames.back().depth_needed =
                            std::max(frames.back().depth_needed, saturating_add(read->depth_needed, 1));
                    }
                    return fail();
                }
                value = opens_dictionary ? RawValue::dictionary(read->kept) : RawValue::array({});
                value_findings = read->findings;
                value_depth_needed = read->depth_needed;
            } else {
                std::optional<RawValue> scalar = parse_scalar(c);
                if (!scalar) return fail();
                value = std::move(*scalar);
                // An array item that is a token which does not advance (a
                // stray ")" or "}") would be read again and again until the
                // value count runs out, which ends the array with no value at
                // this very position: end it now.
                if (in_array_item && value.kind() == RawValue::Kind::Other && pos_ == item_start) return fail();
                if (track) value_findings = RawValueFindings::of_scalar(value);
            }
        } else {
            Frame& frame = frames.back();
            mark_checkpoint(frame);
            skip_space_and_comments();
            if (!frame.is_dictionary) {
                // With a memo the items of an array are not kept, only their
                // findings: the scalar items are read here in a row, taking
                // for each the steps the loop takes for a value.
                while (memo_ != nullptr && !at_end()) {
                    const std::uint8_t c = bytes_[pos_];
                    if (c == ']' || c == '[' || (c == '<' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<'))
                        break;
                    mark_checkpoint(frame);
                    if (frame.beyond || frame.item_depth > max_depth_ || values_read_ >= max_values_)
                        return ran_out();
                    ++values_read_;
                    memo_->note_value_parsed();
                    frame.depth_needed = std::max<std::uint64_t>(frame.depth_needed, 1);
                    const std::uint64_t scalar_start = pos_;
                    std::optional<RawValue> scalar = parse_scalar(c);
                    if (!scalar) return fail();
                    if (scalar->kind() == RawValue::Kind::Other && pos_ == scalar_start) return fail();
                    frame.item_findings.add_scalar(*scalar);
                    ++frame.item_count;
                    skip_space_and_comments();
                }
                if (at_end()) return fail();
                if (bytes_[pos_] != ']') {
                    value_depth = frame.item_depth;
                    value_beyond = frame.beyond;
                    item_start = pos_;
                    in_array_item = true;
                    read_value = true;
                    continue;
                }
                ++pos_;
                if (track) {
                    value_findings = RawValueFindings::of_array_size(frame.item_count);
                    value_findings.add(frame.item_findings);
                }
                value = RawValue::array(std::move(frame.items));
            } else {
                if (!syntax::bytes_at(bytes_, pos_, ">>")) {
                    std::optional<RawValue> key = parse_name();
                    if (!key) return fail();
                    frame.pending_key = key->bytes();
                    value_depth = frame.item_depth;
                    value_beyond = frame.beyond;
                    in_array_item = false;
                    read_value = true;
                    continue;
                }
                pos_ += 2;
                std::vector<RawEntry> kept;
                if (track) value_findings = closed_dictionary_findings(frame, kept);
                value = RawValue::dictionary(memo_ != nullptr ? kept : std::move(frame.entries));
                if (memo_ != nullptr && !frame.beyond && !frame.midway && worth_keeping(frame)) {
                    syntax::ContainerRead read = read_up_to_here(frame, syntax::ContainerRead::Outcome::Parsed);
                    read.findings = value_findings;
                    read.kept = std::move(kept);
                    memo_->store(frame.body, true, std::move(read));
                }
            }
            if (memo_ != nullptr && !frame.is_dictionary && !frame.beyond && !frame.midway && worth_keeping(frame)) {
                syntax::ContainerRead read = read_up_to_here(frame, syntax::ContainerRead::Outcome::Parsed);
                read.findings = value_findings;
                memo_->store(frame.body, false, std::move(read));
            }
            value_depth_needed = frame.depth_needed;
            frames.pop_back();
        }

        // Hand the finished value to its container, or return it.
        if (frames.empty()) {
            if (findings != nullptr) *findings = std::move(value_findings);
            return value;
        }
        Frame& parent = frames.back();
        if (track) {
            parent.depth_needed = std::max(parent.depth_needed, saturating_add(value_depth_needed, 1));
            if (parent.is_dictionary) {
                Frame::EntryFacts facts;
                facts.null = value.kind() == RawValue::Kind::Null;
                if (value_findings != RawValueFindings{}) {
                    parent.entry_findings.push_back(std::move(value_findings));
                    facts.findings = parent.entry_findings.size();
                }
                facts.key = parent.pending_key;
                parent.entry_facts.push_back(std::move(facts));
            } else {
                parent.item_findings.add(value_findings);
            }
        }
        if (parent.is_dictionary) {
            // With a memo, callers read nothing of a dictionary but its
            // findings, its kind and the kept keys' scalar values: its
            // entries are not kept, so that a large value never stands as a
            // whole tree.
            if (memo_ != nullptr) {
                note_kept(parent, parent.pending_key, value);
            } else {
                parent.entries.push_back(RawEntry{std::move(parent.pending_key), std::move(value)});
            }
            parent.pending_key.clear();
        } else if (memo_ == nullptr) {
            parent.items.push_back(std::move(value));
        }
        ++parent.item_count;
        read_value = false;
        in_array_item = false;
    }
}

std::optional<RawValue> RawParser::parse_scalar(std::uint8_t c) {
    switch (c) {
        case '/': return parse_name();
        case 't': return consume_keyword("true") ? RawValue::boolean() : parse_other();
        case 'f': return consume_keyword("false") ? RawValue::boolean() : parse_other();
        case 'n': return consume_keyword("null") ? RawValue::null() : parse_other();
        case '(': return parse_literal_string();
        case '<': return parse_hex_string();
        default:
            if (c == '+' || c == '-' || c == '.' || is_digit(c)) return parse_number();
            return parse_other();
    }
}

RawValue RawParser::parse_other() {
    while (pos_ < bytes_.size() && !is_pdf_delimiter(bytes_[pos_])) ++pos_;
    return RawValue::other();
}

std::optional<RawValue> RawParser::parse_name() {
    if (at_end() || bytes_[pos_] != '/') return std::nullopt;
    ++pos_;
    std::string name;
    while (pos_ < bytes_.size() && !is_pdf_delimiter(bytes_[pos_])) {
        std::uint8_t c = bytes_[pos_];
        if (c == '#' && pos_ + 2 < bytes_.size() && hex_digit_value(bytes_[pos_ + 1]) >= 0 &&
            hex_digit_value(bytes_[pos_ + 2]) >= 0) {
            name.push_back(
                static_cast<char>(hex_digit_value(bytes_[pos_ + 1]) * 16 + hex_digit_value(bytes_[pos_ + 2])));
            pos_ += 3;
        } else {
            name.push_back(static_cast<char>(c));
            ++pos_;
        }
    }
    return RawValue::name(std::move(name));
}

namespace {

// Strings that span at most this many bytes are read byte by byte even when
// the index could answer them, so that their bytes are kept.
constexpr std::uint64_t kShortString = 256;

}  // namespace

std::optional<RawValue> RawParser::parse_hex_string() {
    if (at_end() || bytes_[pos_] != '<') return std::nullopt;
    const std::uint64_t start = pos_;
    if (strings_ != nullptr) {
        if (std::optional<syntax::StringRead> read = strings_->hex(start)) {
            if (!read->closed) {
                pos_ = read->end;
                return std::nullopt;
            }
            if (read->end - start > kShortString) {
                pos_ = read->end;
                return RawValue::unread_string(start, read->decoded_size, true, read->hex_digit_count,
                                               read->hex_digits_valid);
            }
        }
    }
    std::optional<RawValue> value = read_hex_string();
    if (strings_ != nullptr) strings_->note_hex_scan(pos_ - start);
    return value;
}

std::optional<RawValue> RawParser::parse_literal_string() {
    if (at_end() || bytes_[pos_] != '(') return std::nullopt;
    const std::uint64_t start = pos_;
    if (strings_ != nullptr) {
        if (std::optional<syntax::StringRead> read = strings_->literal(start, max_depth_)) {
            if (!read->closed) {
                pos_ = read->end;
                return std::nullopt;
            }
            if (read->end - start > kShortString) {
                pos_ = read->end;
                return RawValue::unread_string(start, read->decoded_size, false, 0, true);
            }
        }
    }
    std::optional<RawValue> value = read_literal_string();
    if (strings_ != nullptr) strings_->note_literal_scan(pos_ - start);
    return value;
}

std::optional<RawValue> RawParser::read_hex_string() {
    ++pos_;
    std::string decoded;
    std::uint64_t count = 0;
    bool valid = true;
    int high = -1;
    for (;;) {
        if (at_end()) return std::nullopt;
        std::uint8_t c = bytes_[pos_++];
        if (c == '>') break;
        if (is_pdf_whitespace(c)) continue;
        int v = hex_digit_value(c);
        if (v < 0) {
            valid = false;
            v = 0;
        }
        ++count;
        if (high < 0) {
            high = v;
        } else {
            decoded.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) decoded.push_back(static_cast<char>(high * 16));
    return RawValue::hex_string(std::move(decoded), count, valid);
}

std::optional<RawValue> RawParser::read_literal_string() {
    ++pos_;
    std::string decoded;
    std::uint64_t open = 1;
    for (;;) {
        if (at_end()) return std::nullopt;
        std::uint8_t c = bytes_[pos_];
        if (c == '(') {
            if (open >= max_depth_) return std::nullopt;
            ++open;
            decoded.push_back('(');
            ++pos_;
        } else if (c == ')') {
            ++pos_;
            if (--open == 0) break;
            decoded.push_back(')');
        } else if (c == '\r') {
            ++pos_;
            if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
            decoded.push_back('\n');
        } else if (c == '\n') {
            ++pos_;
            decoded.push_back('\n');
        } else if (c == '\\') {
            ++pos_;
            if (at_end()) return std::nullopt;
            std::uint8_t e = bytes_[pos_];
            switch (e) {
                case '\n': ++pos_; break;
                case '\r':
                    ++pos_;
                    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
                    break;
                case 'n': decoded.push_back('\n'); ++pos_; break;
                case 'r': decoded.push_back('\r'); ++pos_; break;
                case 't': decoded.push_back('\t'); ++pos_; break;
                case 'b': decoded.push_back('\b'); ++pos_; break;
                case 'f': decoded.push_back('\f'); ++pos_; break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned value = 0;
                        for (int i = 0; i < 3 && pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '7';
                             ++i) {
                            value = value * 8 + (bytes_[pos_] - '0');
                            ++pos_;
                        }
                        decoded.push_back(static_cast<char>(value & 0xFF));
                    } else {
                        decoded.push_back(static_cast<char>(e));
                        ++pos_;
                    }
            }
        } else {
            decoded.push_back(static_cast<char>(c));
            ++pos_;
        }
    }
    return RawValue::literal_string(std::move(decoded));
}

namespace {

// Reads an optionally signed run of ASCII digits as a signed 128-bit value;
// nothing when it does not fit.
std::optional<RawInteger> read_integer(std::string_view token) {
    bool negative = false;
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    __extension__ using Unsigned = unsigned __int128;
    const Unsigned limit = (Unsigned{1} << 127) - (negative ? 0 : 1);
    Unsigned value = 0;
    for (; i < token.size(); ++i) {
        unsigned digit = static_cast<unsigned>(token[i] - '0');
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Conversion to a signed type is modular, so -2^127 comes out right too.
    return static_cast<RawInteger>(negative ? Unsigned{0} - value : value);
}

// Reads an optionally signed decimal with one "." as the nearest double,
// independent of the locale. A value too large for a double reads as an
// infinity and one too small as zero, keeping the sign.
std::optional<double> read_real(std::string_view token) {
    bool negative = !token.empty() && token.front() == '-';
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        bool large = false;
        for (char c : token) {
            if (c == '.') break;
            if (c != '0') large = true;
        }
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<RawValue> RawParser::parse_number() {
    const std::uint64_t start = pos_;
    if (bytes_[pos_] == '+' || bytes_[pos_] == '-') ++pos_;
    bool has_digit = false;
    bool has_dot = false;
    while (pos_ < bytes_.size()) {
        std::uint8_t c = bytes_[pos_];
        if (is_digit(c)) {
            has_digit = true;
        } else if (c == '.' && !has_dot) {
            has_dot = true;
        } else {
            break;
        }
        ++pos_;
    }
    if (!has_digit) return std::nullopt;
    std::string_view token(reinterpret_cast<const char*>(bytes_.data()) + start, pos_ - start);
    if (has_dot) {
        std::optional<double> real = read_real(token);
        if (!real) return RawValue::other();
        return RawValue::real(*real);
    }

    // "N G R" is a reference; anything else leaves the position after N.
    const std::uint64_t token_end = pos_;
    skip_space_and_comments();
    std::uint64_t generation_end = syntax::digit_run_end(bytes_, pos_);
    if (generation_end > pos_) {
        pos_ = generation_end;
        skip_space_and_comments();
        if (consume_keyword("R")) return RawValue::reference();
    }
    pos_ = token_end;
    std::optional<RawInteger> integer = read_integer(token);
    if (!integer) return RawValue::other();
    return RawValue::integer(*integer);
}

}  // namespace vornel
