/*
 * Follows indirect references under a depth limit, with a set of visited ids that catches circles,
 * and builds typed dictionary lookups and /Parent inheritance on top. resolve fails on a circle, a
 * missing object or a chain too long. resolve_optional passes on only the depth failure and turns
 * the rest into null, and the resolved_* helpers add a key lookup and a type test to it.
 * find_inherited climbs /Parent chains afresh on each call, while InheritedLookupMemo records the
 * outcome of each (dictionary, key) it settles, so ancestors shared by many pages are climbed
 * once.
 */
#include "document/object_resolution.hpp"

#include <algorithm>

namespace vornel::object_resolution {

// Returns false for an id already held; the callers take that as a circle.
bool Visited::insert(PdfObjectId id) {
    if (contains(id)) return false;
    if (!spilled()) {
        // The first eight ids stay in the fixed inline array, with no allocation.
        if (inline_count_ < kInline) {
            inline_[inline_count_++] = id;
            return true;
        }
        // The ninth distinct id: the eight inline ids move, in order, into
        // the list, which from now on holds every id.
        list_.reserve(kInline * 2);
        list_.assign(inline_.begin(), inline_.end());
        // From here ids() reads the list, not the inline array.
        inline_count_ = 0;
    }
    list_.push_back(id);
    // Once the hash index exists, each new id joins it. It is built from all listed ids the first
    // time the list passes kIndexThreshold, so lookups stop scanning.
    if (!index_.empty()) {
        index_.insert(key(id));
    } else if (list_.size() > kIndexThreshold) {
        index_.reserve(list_.size() * 2);
        for (PdfObjectId known : list_) index_.insert(key(known));
    }
    return true;
}

bool Visited::contains(PdfObjectId id) const {
    // Below the threshold, a linear scan of the inline ids or the list answers.
    if (!index_.empty()) return index_.count(key(id)) != 0;
    std::span<const PdfObjectId> known = ids();
    return std::find(known.begin(), known.end(), id) != known.end();
}

std::span<const PdfObjectId> Visited::ids() const {
    if (spilled()) return {list_.data(), list_.size()};
    return {inline_.data(), inline_count_};
}

namespace {

bool is_depth_error(const PdfError& error) { return error.kind() == PdfError::Kind::ReferenceDepthExceeded; }

}  // namespace

Expected<const pdf::Object*, PdfError> resolve(const pdf::Document& document, const pdf::Object& object,
                                               std::uint64_t max_depth) {
    // Each call starts a fresh set, so ids seen by earlier resolves do not count.
    Visited visited;
    std::uint64_t followed = 0;
    const pdf::Object* current = &object;
    while (auto id = current->as_reference()) {
        // A repeated id is a circle, reported as the depth error: with 5 0 R pointing to 6 0 R and
        // that back to 5 0 R, the second 5 0 R fails.
        if (!visited.insert(*id)) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        const pdf::Object* target = document.find(*id);
        if (target == nullptr) return unexpected(PdfError::unexpected_type("missing indirect object"));
        // Tested after the lookup, so max_depth counts references followed. With a limit of 1, a
        // single reference to a direct object resolves and a second reference in the chain fails.
        // With a limit of 0, a missing object still reports missing rather than too deep.
        if (followed >= max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        ++followed;
        current = target;
    }
    // An object that is no reference is returned itself, having taken no steps.
    return current;
}

Expected<const pdf::Object*, PdfError> resolve_optional(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth) {
    auto resolved = resolve(document, object, max_depth);
    if (resolved) return *resolved;
    // Only the depth failure passes on; a missing object becomes null, as if the entry were
    // absent.
    if (is_depth_error(resolved.error())) return unexpected(std::move(resolved).error());
    return static_cast<const pdf::Object*>(nullptr);
}

namespace {

// Looks `key` up and resolves its value: null when the key is absent or its
// value cannot be resolved for any reason but the depth limit.
Expected<const pdf::Object*, PdfError> resolved_entry(const pdf::Document& document,
                                                      const pdf::Dictionary& dictionary, std::string_view key,
                                                      std::uint64_t max_depth) {
    const pdf::Object* value = dictionary.find(key);
    // An absent key gives null with no error.
    if (value == nullptr) return value;
    return resolve_optional(document, *value, max_depth);
}

}  // namespace

Expected<std::optional<bool>, PdfError> resolved_bool(const pdf::Document& document,
                                                      const pdf::Dictionary& dictionary, std::string_view key,
                                                      std::uint64_t max_depth) {
    auto value = resolved_entry(document, dictionary, key, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<bool>{};
    // A value of another type gives an empty optional, the same as an absent key.
    return (*value)->as_bool();
}

Expected<std::optional<std::string_view>, PdfError> resolved_name(const pdf::Document& document,
                                                                  const pdf::Dictionary& dictionary,
                                                                  std::string_view key, std::uint64_t max_depth) {
    auto value = resolved_entry(document, dictionary, key, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<std::string_view>{};
    return (*value)->as_name();
}

Expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& document,
                                                                 const pdf::Dictionary& dictionary,
                                                                 std::string_view key, std::uint64_t max_depth) {
    auto value = resolved_entry(document, dictionary, key, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<std::int64_t>{};
    return (*value)->as_integer();
}

bool contains_key(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    // An entry whose value is the null object counts as absent.
    return value != nullptr && !value->is_null();
}

Expected<const pdf::Object*, PdfError> find_inherited(const pdf::Document& document, const pdf::Dictionary& start,
                                                      const SafetyLimits& limits, std::string_view key) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    // A typed null, so the plain returns below convert to the Expected result.
    const pdf::Object* const absent = nullptr;
    // The start dictionary is not entered: only /Parent references are.
    Visited visited;
    std::uint64_t steps = 0;
    const pdf::Dictionary* current = &start;
    for (;;) {
        // The holder is found whatever its value; a holder whose value is a missing object gives
        // null rather than the parent's value.
        if (const pdf::Object* value = current->find(key)) {
            // The nearest holder of the key decides, whatever its value is.
            return resolve_optional(document, *value, max_depth);
        }
        const pdf::Object* parent = current->find("Parent");
        if (parent == nullptr) return absent;
        if (auto id = parent->as_reference()) {
            // A /Parent id met before on this walk is a circle, reported as the depth error.
            if (!visited.insert(*id)) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        }
        auto resolved = resolve_optional(document, *parent, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        // A /Parent naming a missing object ends the search as absent.
        if (*resolved == nullptr) return absent;
        const pdf::Dictionary* next = (*resolved)->as_dictionary();
        if (next == nullptr) {
            // A stream's dictionary serves as the next node; any other type ends the search as
            // absent.
            const pdf::Stream* stream = (*resolved)->as_stream();
            if (stream == nullptr) return absent;
            next = &stream->dictionary;
        }
        // Bounds the parent hops apart from each resolve's own chain: with max_depth 2 the key is
        // found in the start, its parent or its grandparent, and a third hop fails.
        if (steps >= max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        ++steps;
        current = next;
    }
}

Expected<const pdf::Dictionary*, PdfError> inherited_page_resources(const pdf::Document& document,
                                                                    const pdf::Dictionary& page,
                                                                    const SafetyLimits& limits) {
    // The lambda yields a pointer only for a dictionary value, and value_or below turns an empty
    // result into null.
    auto found = walk_inherited(document, page, limits, "Resources",
                                [](const pdf::Object& value) -> std::optional<const pdf::Dictionary*> {
                                    const pdf::Dictionary* resources = value.as_dictionary();
                                    if (resources == nullptr) return std::nullopt;
                                    return resources;
                                });
    if (!found) return unexpected(std::move(found).error());
    return found->value_or(nullptr);
}

Expected<const pdf::Object*, PdfError> inherited_page_boundary(const pdf::Document& document,
                                                               const pdf::Dictionary& page,
                                                               const SafetyLimits& limits, std::string_view key) {
    // Any value is accepted, whatever its type, so the caller tests the box's form.
    auto found = walk_inherited(document, page, limits, key,
                                [](const pdf::Object& value) -> std::optional<const pdf::Object*> { return &value; });
    if (!found) return unexpected(std::move(found).error());
    return found->value_or(nullptr);
}

Expected<std::optional<std::string_view>, PdfError> inherited_field_type(const pdf::Document& document,
                                                                         const pdf::Dictionary& field,
                                                                         const SafetyLimits& limits) {
    return walk_inherited(document, field, limits, "FT",
                          [](const pdf::Object& value) -> std::optional<std::string_view> {
                              return value.as_name();
                          });
}

std::size_t InheritedLookupMemo::KeyHash::operator()(
    const std::pair<const pdf::Dictionary*, std::string_view>& k) const noexcept {
    // Mixes the address hash into the key's text hash, so one key under different dictionaries, or
    // one dictionary under different keys, spreads across buckets.
    const std::size_t h = std::hash<const void*>{}(k.first);
    return h ^ (std::hash<std::string_view>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

InheritedLookupMemo::InheritedLookupMemo(const pdf::Document& document, const SafetyLimits& limits)
    : document_(document), max_depth_(limits.max_reference_depth) {}

// Null for no /Parent, a missing object, or a value neither a dictionary nor a stream; only the
// depth failure is an error.
Expected<const pdf::Dictionary*, PdfError> InheritedLookupMemo::parent_of(const pdf::Dictionary& dictionary) const {
    const pdf::Object* parent = dictionary.find("Parent");
    if (parent == nullptr) return static_cast<const pdf::Dictionary*>(nullptr);
    auto resolved = resolve_optional(document_, *parent, max_depth_);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return static_cast<const pdf::Dictionary*>(nullptr);
    if (const pdf::Dictionary* next = (*resolved)->as_dictionary()) return next;
    if (const pdf::Stream* stream = (*resolved)->as_stream()) return &stream->dictionary;
    return static_cast<const pdf::Dictionary*>(nullptr);
}

const InheritedLookupMemo::Outcome& InheritedLookupMemo::outcome(const pdf::Dictionary& node, std::string_view key) {
    // A settled pair is answered from the memo with no climb.
    if (auto known = outcomes_.find({&node, key}); known != outcomes_.end()) return known->second;
    // The key text is kept in keys_, and the memo entries refer to that copy rather than to the
    // caller's view.
    const std::string_view stored_key = *keys_.emplace(key).first;

    // Climb from `node` until a dictionary whose outcome is known, a holder of
    // the key, the end of the chain or a dictionary met before on this climb
    // (a circle); then settle the climbed dictionaries from the top down.
    std::vector<const pdf::Dictionary*> climbed;
    // Holds the dictionaries of this climb only, so meeting one twice means a circle.
    std::unordered_set<const pdf::Dictionary*> on_climb;
    Outcome top;
    const pdf::Dictionary* current = &node;
    for (;;) {
        if (auto known = outcomes_.find({current, stored_key}); known != outcomes_.end()) {
            top = known->second;
            // The known dictionary is the parent of the last one climbed, since the node itself
            // was looked up above; a known distance of 2 makes the last climbed one 3.
            if (top.kind != Outcome::Kind::Failed) ++top.distance;  // one step up to it
            break;
        }
        if (!on_climb.insert(current).second) {
            // A circle fails every dictionary climbed.
            top = Outcome{Outcome::Kind::Failed};
            break;
        }
        climbed.push_back(current);
        if (const pdf::Object* value = current->find(stored_key)) {
            auto resolved = resolve_optional(document_, *value, max_depth_);
            // The holder is at distance 0; a value whose resolve fails on depth is marked failed,
            // while a missing object gives a null value.
            top = Outcome{Outcome::Kind::Holder, 0, resolved ? *resolved : nullptr, !resolved};
            break;
        }
        auto parent = parent_of(*current);
        if (!parent) {
            // A /Parent too deep or circular to resolve fails the climb.
            top = Outcome{Outcome::Kind::Failed};
            break;
        }
        if (*parent == nullptr) {
            // No parent: the key is absent all the way up.
            top = Outcome{Outcome::Kind::End};
            break;
        }
        current = *parent;
    }
    // `top` now holds the outcome of the last climbed dictionary (or, when the
    // climb ran into a known one, that outcome one step further).
    const Outcome* last = nullptr;
    // Settles from the top down, each dictionary one step further than the one above: with N under
    // P under holder G, G gets 0, P 1 and N 2.
    for (auto it = climbed.rbegin(); it != climbed.rend(); ++it) {
        Outcome settled = top;
        if (last != nullptr && settled.kind != Outcome::Kind::Failed) settled.distance = last->distance + 1;
        last = &outcomes_.insert_or_assign({*it, stored_key}, settled).first->second;
        top = *last;
    }
    // The node was always climbed, since its outcome was unknown, so last is set and holds the
    // node's outcome.
    return *last;
}

Expected<const pdf::Object*, PdfError> InheritedLookupMemo::result(const Outcome& outcome,
                                                                  std::uint64_t steps_before) const {
    const auto too_deep = [this] { return unexpected(PdfError::reference_depth_exceeded(max_depth_)); };
    // Circles and failed parent lookups are both reported as the depth error.
    if (outcome.kind == Outcome::Kind::Failed) return too_deep();
    // Every step up must be allowed by the limit.
    if (outcome.distance > max_depth_ || steps_before > max_depth_ - outcome.distance) return too_deep();
    // Reaching the end within the limit gives null.
    if (outcome.kind == Outcome::Kind::End) return static_cast<const pdf::Object*>(nullptr);
    // A holder whose own value failed on depth fails the lookup too.
    if (outcome.value_failed) return too_deep();
    return outcome.value;
}

Expected<const pdf::Object*, PdfError> InheritedLookupMemo::find(const pdf::Dictionary& start, std::string_view key) {
    // The start dictionary is judged on its own: its value, or its parent's
    // outcome one step up. It is not memoised, since a page is rarely
    // anyone's parent.
    if (const pdf::Object* value = start.find(key)) return resolve_optional(document_, *value, max_depth_);
    auto parent = parent_of(start);
    if (!parent) return unexpected(std::move(parent).error());
    if (*parent == nullptr) return static_cast<const pdf::Object*>(nullptr);
    // One step before: the hop from the start to its parent.
    return result(outcome(**parent, key), 1);
}

Expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& document,
                                                                 const pdf::Object& object, std::uint64_t max_depth) {
    auto value = resolve_optional(document, object, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<std::int64_t>{};
    return (*value)->as_integer();
}

Expected<std::optional<float>, PdfError> resolved_float(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth) {
    auto value = resolve_optional(document, object, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<float>{};
    // An integer is accepted and converted, so 3 gives 3.0f.
    if (auto integer = (*value)->as_integer()) return std::optional<float>{static_cast<float>(*integer)};
    return (*value)->as_real();
}

Expected<std::optional<std::string_view>, PdfError> resolved_string(const pdf::Document& document,
                                                                    const pdf::Dictionary& dictionary,
                                                                    std::string_view key, std::uint64_t max_depth) {
    auto value = resolved_entry(document, dictionary, key, max_depth);
    if (!value) return unexpected(std::move(value).error());
    if (*value == nullptr) return std::optional<std::string_view>{};
    auto string = (*value)->as_string();
    // A value of another type counts as absent.
    if (!string) return std::optional<std::string_view>{};
    return std::optional<std::string_view>{string->bytes};
}

Expected<const pdf::Array*, PdfError> resolved_array(const pdf::Document& document,
                                                     const pdf::Dictionary& dictionary, std::string_view key,
                                                     std::uint64_t max_depth) {
    auto value = resolved_entry(document, dictionary, key, max_depth);
    if (!value) return unexpected(std::move(value).error());
    // Absent or unresolvable entries give null; as_array decides the rest.
    if (*value == nullptr) return static_cast<const pdf::Array*>(nullptr);
    return (*value)->as_array();
}

}  // namespace vornel::object_resolution
