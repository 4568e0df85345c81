// Typed access to the parser's object model for every inspector: following
// indirect references under a depth limit, reading dictionary entries as
// booleans, names and integers, and looking inherited attributes up the
// /Parent chain.
//
// One policy holds for every operation here: a missing or unreadable object
// reads as absent, and only a reference chain that is too deep or comes back
// on itself (PdfError ReferenceDepthExceeded) is an error. Every result is a
// view borrowed from the document; nothing is copied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::object_resolution {

// The dictionary of a dictionary object or of a stream; null for other kinds.
inline const pdf::Dictionary* dictionary_or_stream_dictionary(const pdf::Object& object) {
    if (const pdf::Dictionary* dictionary = object.as_dictionary()) return dictionary;
    if (const pdf::Stream* stream = object.as_stream()) return &stream->dictionary;
    return nullptr;
}

// The ids already followed by one resolution or one walk. The first eight ids
// live inline, since ordinary chains are short and should not allocate; the
// ninth distinct id moves all of them, in insertion order, into a growing
// list. Ids are never removed.
//
// Membership is decided in insertion order for short sets; once the list grows
// long (a hostile chain under a very large depth limit), a hash index answers
// instead so that a chain of n references costs O(n), not O(n^2). The index
// only answers membership, so the outcome is the same either way.
class Visited {
public:
    // Adds `id` and gives true when it was not yet present; gives false (and
    // changes nothing) when it was.
    bool insert(PdfObjectId id);
    bool contains(PdfObjectId id) const;
    std::size_t size() const { return spilled() ? list_.size() : inline_count_; }
    // The ids in insertion order.
    std::span<const PdfObjectId> ids() const;
    // Whether the ids have moved from the inline slots into the list.
    bool spilled() const { return !list_.empty(); }

private:
    static constexpr std::size_t kInline = 8;
    static constexpr std::size_t kIndexThreshold = 64;
    static std::uint64_t key(PdfObjectId id) {
        return (static_cast<std::uint64_t>(id.number) << 16) | id.generation;
    }

    std::size_t inline_count_ = 0;
    std::array<PdfObjectId, kInline> inline_{};
    std::vector<PdfObjectId> list_;
    std::unordered_set<std::uint64_t> index_;  // filled once list_ passes kIndexThreshold
};

// Follows `object` through indirect references to the object the chain ends
// at. A direct object is returned unchanged whatever `max_depth` is. At most
// `max_depth` references are followed; the next one, or a reference back to
// an id already followed, fails with ReferenceDepthExceeded carrying
// `max_depth`. A reference whose target is not in the object table fails with
// UnexpectedType "missing indirect object", even past the depth limit. The
// result is never null.
Expected<const pdf::Object*, PdfError> resolve(const pdf::Document& document, const pdf::Object& object,
                                               std::uint64_t max_depth);

// As `resolve`, but every error other than ReferenceDepthExceeded reads as
// absent (a null pointer).
Expected<const pdf::Object*, PdfError> resolve_optional(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth);

// Typed readers of a dictionary entry: the key is looked up, its value
// resolved, and the result given only when the resolved object is of the
// reader's kind (a real is not an integer, a string is not a name, null is
// nothing). Only ReferenceDepthExceeded is an error.
Expected<std::optional<bool>, PdfError> resolved_bool(const pdf::Document& document,
                                                      const pdf::Dictionary& dictionary, std::string_view key,
                                                      std::uint64_t max_depth);
Expected<std::optional<std::string_view>, PdfError> resolved_name(const pdf::Document& document,
                                                                  const pdf::Dictionary& dictionary,
                                                                  std::string_view key, std::uint64_t max_depth);
Expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& document,
                                                                 const pdf::Dictionary& dictionary,
                                                                 std::string_view key, std::uint64_t max_depth);

// True when `key` is present and its value as written is not the null object.
// A reference counts as present even when it leads to a null or missing
// object.
bool contains_key(const pdf::Dictionary& dictionary, std::string_view key);

// The resolved value of `key` in the nearest of `start` and its /Parent
// ancestors that has the key, or null when none has it or its value cannot be
// resolved. The walk stops at the first dictionary holding the key. At most
// `max_reference_depth` /Parent steps are taken; the next one, or a /Parent
// reference already followed in this walk, fails with ReferenceDepthExceeded.
// A /Parent that is a stream is climbed through its dictionary; any other
// non-dictionary /Parent ends the walk with null.
Expected<const pdf::Object*, PdfError> find_inherited(const pdf::Document& document, const pdf::Dictionary& start,
                                                      const SafetyLimits& limits, std::string_view key);

// The inherited-attribute walk: `reader` maps the resolved value of the
// nearest dictionary holding `key` to an optional result. A value the reader
// refuses gives absent; it is not replaced by a farther ancestor's value.
template <class Reader>
auto walk_inherited(const pdf::Document& document, const pdf::Dictionary& start, const SafetyLimits& limits,
                    std::string_view key, Reader&& reader)
    -> Expected<std::invoke_result_t<Reader&, const pdf::Object&>, PdfError> {
    using Result = std::invoke_result_t<Reader&, const pdf::Object&>;
    auto found = find_inherited(document, start, limits, key);
    if (!found) return unexpected(std::move(found).error());
    if (*found == nullptr) return Result{};
    return Result{reader(**found)};
}

// The instances of the walk that the inspectors use.

// The nearest /Resources dictionary of a page (a stream is refused); null when
// there is none.
Expected<const pdf::Dictionary*, PdfError> inherited_page_resources(const pdf::Document& document,
                                                                    const pdf::Dictionary& page,
                                                                    const SafetyLimits& limits);

// The resolved value of the nearest ancestor that has `key` (a page boundary
// such as "MediaBox"), of any kind; null when there is none.
Expected<const pdf::Object*, PdfError> inherited_page_boundary(const pdf::Document& document,
                                                               const pdf::Dictionary& page,
                                                               const SafetyLimits& limits, std::string_view key);

// The name bytes of the nearest /FT of a form field.
Expected<std::optional<std::string_view>, PdfError> inherited_field_type(const pdf::Document& document,
                                                                         const pdf::Dictionary& field,
                                                                         const SafetyLimits& limits);

// A per-load memo of inherited lookups: the same results as find_inherited
// (and so as inherited_page_boundary) for every start dictionary and every
// limit, without climbing a shared /Parent chain once per start. For each
// /Parent dictionary and key it keeps where the chain above that dictionary
// ends: at the nearest holder of the key or at the end of the chain, so many
// steps up; or in a circle or a reference chain too deep. A start's result is
// its own entry, or its parent's outcome one step further, with the distance
// held against max_reference_depth. Every failure on this path is the same
// reference-depth error, so where exactly a walk would have failed does not
// matter. The memo borrows the document and lives no longer than the load.
class InheritedLookupMemo {
public:
    InheritedLookupMemo(const pdf::Document& document, const SafetyLimits& limits);

    // As find_inherited(document, start, limits, key).
    Expected<const pdf::Object*, PdfError> find(const pdf::Dictionary& start, std::string_view key);

private:
    // Where the chain of one /Parent dictionary ends for one key.
    struct Outcome {
        enum class Kind : std::uint8_t { Holder, End, Failed } kind = Kind::End;
        // Parent steps from the dictionary to the holder or to the last
        // dictionary of the chain.
        std::uint64_t distance = 0;
        // The holder's value, resolved; or a failed resolution of it.
        const pdf::Object* value = nullptr;
        bool value_failed = false;
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<const pdf::Dictionary*, std::string_view>& k) const noexcept;
    };

    // The dictionary a /Parent value leads to (a stream's dictionary counts),
    // or null for the end of the chain; fails on a reference chain too deep.
    Expected<const pdf::Dictionary*, PdfError> parent_of(const pdf::Dictionary& dictionary) const;
    const Outcome& outcome(const pdf::Dictionary& node, std::string_view key);
    Expected<const pdf::Object*, PdfError> result(const Outcome& outcome, std::uint64_t steps_before) const;

    const pdf::Document& document_;
    std::uint64_t max_depth_;
    // Keyed by the dictionary's address: the dictionaries are the document's
    // own and stay put while it lives. The key text is the caller's; the
    // memo keeps its own copies of the few key names it meets.
    std::unordered_set<std::string> keys_;
    std::unordered_map<std::pair<const pdf::Dictionary*, std::string_view>, Outcome, KeyHash> outcomes_;
};

// Typed readers used by the font checks, on `resolve_optional`: the value is
// resolved, and given only when the resolved object is of the reader's kind.
// Only ReferenceDepthExceeded is an error.

// An object (not a dictionary entry) read as an integer; a real is not one.
Expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& document,
                                                                 const pdf::Object& object, std::uint64_t max_depth);
// An object read as a number: an integer or a real, as single precision.
Expected<std::optional<float>, PdfError> resolved_float(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth);
// A dictionary entry read as a string: its bytes, borrowed from the document.
Expected<std::optional<std::string_view>, PdfError> resolved_string(const pdf::Document& document,
                                                                    const pdf::Dictionary& dictionary,
                                                                    std::string_view key, std::uint64_t max_depth);
// A dictionary entry read as an array; null when it is not one.
Expected<const pdf::Array*, PdfError> resolved_array(const pdf::Document& document,
                                                     const pdf::Dictionary& dictionary, std::string_view key,
                                                     std::uint64_t max_depth);

}  // namespace vornel::object_resolution
