/*
 * Judges the colour spaces that content selected, and every DeviceN array in the file.
 * selection_order groups selections of equal colour-space objects. For each distinct space, the
 * Inspector walks its chain of alternate and base spaces once, recording the first device-space
 * uses, DeviceN findings and ICC profile header findings, and replays the location-dependent parts
 * for later selections. inspect_devicen_object then visits every object of the file.
 * SeparationCollector walks the selections in order, comparing each Separation's alternate space
 * and tint transform with the first ones seen for that colorant through Equivalence, which caches
 * decoded streams and the outcomes of compared pairs. Every walk uses explicit stacks and fails
 * with ReferenceDepthExceeded past max_reference_depth or on a cycle.
 */
#include "content/icc_based.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "document/icc_header.hpp"
#include "document/object_resolution.hpp"
#include "document/quoting.hpp"
#include "document/text_strings.hpp"
#include "platform/checked_arithmetic.hpp"

namespace vornel::icc_based {

namespace {

using object_resolution::resolve_optional;

// Appended to the location once per step down a chain, so a finding's location shows how many
// steps lie between the selected space and the one judged.
constexpr std::string_view kDeviceStep = "/alternate or base";
// The location given to the DeviceGray use when content painted in the default gray colour space.
constexpr std::string_view kContentDefaultGray = "content default DeviceGray";
// Decoded tint-transform streams kept for later comparisons, at most this many
// bytes in all; past it streams are decoded again when compared again.
constexpr std::uint64_t kDecodedCacheBytes = std::uint64_t{256} << 20;
// The bytes of a profile that the checks read: its 128-byte header (of which
// IccHeader reads the first 20).
constexpr std::uint64_t kIccHeaderBytes = 128;

// The object number goes in the bits above 16 and the generation in the low 16 bits. For example,
// object 12 generation 0 becomes 786432. Keys stay distinct while generations fit in 16 bits and
// the number stays clear of bit 63, which kSelectionKeyBit uses.
std::uint64_t id_key(PdfObjectId id) { return (std::uint64_t{id.number} << 16) | id.generation; }

// One link of a colour-space chain, resolved; a chain deeper than the
// reference-depth limit ends the load.
Expected<const pdf::Object*, PdfError> resolve_chain_link(const pdf::Document& document, const SafetyLimits& limits,
                                                          const pdf::Object& link, std::uint64_t depth) {
    // depth counts the links taken so far, so a chain longer than the limit fails here even when
    // every single reference resolves well within it.
    if (depth > limits.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    return resolve_optional(document, link, limits.max_reference_depth);
}

// A resolved link as a colour-space array whose first element names its
// family; null for anything else. An array met again on its own chain would
// repeat the walk until the depth limit: ReferenceDepthExceeded at once.
Expected<const pdf::Array*, PdfError> chain_family_array(const pdf::Object& object,
                                                         std::unordered_set<const pdf::Object*>& on_chain,
                                                         const SafetyLimits& limits) {
    const pdf::Array* array = object.as_array();
    // A name, a dictionary, an empty array, or an array not headed by a name ends the chain
    // without error.
    if (array == nullptr || array->empty() || !(*array)[0].as_name()) return static_cast<const pdf::Array*>(nullptr);
    // The array's address is remembered for the whole chain, so a chain that loops back to an
    // array it already passed fails at once instead of running to the depth limit.
    if (!on_chain.insert(&object).second)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    return array;
}

bool is_name(const pdf::Object& object, std::string_view bytes) {
    auto name = object.as_name();
    return name.has_value() && *name == bytes;
}

// --- The selections of the content summary -------------------------------
//
// Content execution lists each distinct (colour space, location) once and
// the order of every selection as runs over that list. The walks depend only
// on the colour-space object and the location, so selections of equal
// colour-space objects share one walk. This
// is the one place that reads how the summary keeps its selections.

struct Selections {
    // One colour-space object per group of equal ones, in order of first
    // selection.
    std::vector<const pdf::Object*> distinct;
    // One run of selections: the group in distinct, the location text borrowed from the content
    // summary, and how many selections the run merges.
    struct Entry {
        std::size_t distinct = 0;
        std::string_view location;
        // Consecutive selections of the same colour space at the same location.
        std::uint64_t repeat = 1;
    };
    std::vector<Entry> order;
};

// A hash of an object's value, for grouping: equal objects hash alike.
std::uint64_t value_hash(const pdf::Object& root) {
    // The walk is iterative with its own stack, so deeply nested objects do not deepen the call
    // stack. Equal objects are walked in the same order and so mix the same values. A collision
    // only costs an equality test in selection_order.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto mix = [&hash](std::uint64_t value) {
        hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    auto mix_bytes = [&mix](std::string_view bytes) { mix(std::hash<std::string_view>{}(bytes)); };
    std::vector<const pdf::Object*> pending{&root};
    while (!pending.empty()) {
        const pdf::Object& object = *pending.back();
        pending.pop_back();
        // Each object's kind is mixed before its value, so, for example, the integer 1 and the
        // boolean true mix different inputs.
        mix(static_cast<std::uint64_t>(object.kind()));
        switch (object.kind()) {
            case pdf::ObjectKind::Null: break;
            case pdf::ObjectKind::Boolean: mix(*object.as_bool() ? 1 : 0); break;
            case pdf::ObjectKind::Integer: mix(static_cast<std::uint64_t>(*object.as_integer())); break;
            case pdf::ObjectKind::Real: {
                // Equal reals may differ in their bits (0 and -0): hash them alike.
                const float value = *object.as_real();
                mix(value == 0.0f ? 0 : std::hash<float>{}(value));
                break;
            }
            case pdf::ObjectKind::Name: mix_bytes(*object.as_name()); break;
            case pdf::ObjectKind::String: mix_bytes(object.as_string()->bytes); break;
            case pdf::ObjectKind::Reference: mix(id_key(*object.as_reference())); break;
            case pdf::ObjectKind::Array:
                // Mixing the size separates nestings whose leaves are the same, such as [[1] 2]
                // and [[1 2]].
                mix(object.as_array()->size());
                for (const pdf::Object& item : *object.as_array()) pending.push_back(&item);
                break;
            case pdf::ObjectKind::Dictionary:
                mix(object.as_dictionary()->size());
                for (const auto& [key, value] : object.as_dictionary()->entries()) {
                    mix_bytes(key);
                    pending.push_back(&value);
                }
                break;
            case pdf::ObjectKind::Stream:
                // The stored, undecoded bytes are hashed, so streams with equal stored data and
                // equal entries hash alike.
                mix_bytes(object.as_stream()->data.view());
                for (const auto& [key, value] : object.as_stream()->dictionary.entries()) {
                    mix_bytes(key);
                    pending.push_back(&value);
                }
                break;
        }
    }
    return hash;
}

// Maps every entry of selected_color_spaces to a group, then replays the recorded runs as Entries.
// distinct and groups grow together, so a group index is always valid in distinct.
Selections selection_order(const ContentExecutionSummary& content) {
    Selections selections;
    // The group of each entry of selected_color_spaces: entries at different
    // locations may hold equal colour spaces.
    std::vector<std::size_t> group_of;
    group_of.reserve(content.selected_color_spaces.size());
    // Hash -> groups with that hash; looked up only, never iterated.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups;
    // The group of each kept colour-space object: the entries of one colour
    // space at many locations share one object, which is hashed once.
    std::unordered_map<const pdf::Object*, std::size_t> group_of_object;
    for (const SelectedColorSpace& selected : content.selected_color_spaces) {
        const pdf::Object& color_space = selected.color_space.get();
        // The same object at another location reuses its group without hashing again.
        if (auto known = group_of_object.find(&color_space); known != group_of_object.end()) {
            group_of.push_back(known->second);
            continue;
        }
        // Objects with the same hash are compared by value with each group already under that
        // hash, and a new group is made only when none of them is equal.
        std::vector<std::size_t>& candidates = groups[value_hash(color_space)];
        std::optional<std::size_t> group;
        for (std::size_t candidate : candidates) {
            if (*selections.distinct[candidate] == color_space) {
                group = candidate;
                break;
            }
        }
        if (!group) {
            group = selections.distinct.size();
            selections.distinct.push_back(&color_space);
            candidates.push_back(*group);
        }
        group_of_object.emplace(&color_space, *group);
        group_of.push_back(*group);
    }
    // Replay every selection in order; runs of one group at one location
    // merge (two entries can hold equal objects at one location when their
    // stored forms differ, such as 0 and -0).
    for (const ColorSpaceSelectionRun& run : content.selected_color_space_order) {
        // A run that names an entry past the list, or that has no selections, is dropped.
        if (run.index >= group_of.size() || run.count == 0) continue;
        const std::size_t group = group_of[run.index];
        const std::string_view location = content.selected_color_spaces[run.index].location;
        // For example, the runs (entry 0, 2 selections) and (entry 3, 1 selection), where entries
        // 0 and 3 fall in one group at the same location, become one Entry with repeat 3.
        if (!selections.order.empty() && selections.order.back().distinct == group &&
            selections.order.back().location == location) {
            selections.order.back().repeat += run.count;
        } else {
            selections.order.push_back({group, location, run.count});
        }
    }
    return selections;
}

}  // namespace

// --- DeviceN -----------------------------------------------------------------

Expected<std::size_t, PdfError> devicen_component_count(const pdf::Document& document, const pdf::Array& devicen,
                                                        std::uint64_t max_reference_depth) {
    // Counts the members of the names array, the second element. For example, [/DeviceN [/A /B /C]
    // /DeviceCMYK fn] gives 3. A short array, an unresolvable names entry, or a names entry that
    // is not an array gives 0.
    if (devicen.size() < 2) return std::size_t{0};
    auto names = resolve_optional(document, devicen[1], max_reference_depth);
    if (!names) return unexpected(std::move(names).error());
    if (*names == nullptr || (*names)->as_array() == nullptr) return std::size_t{0};
    return (*names)->as_array()->size();
}

// Matches only a direct name object; a reference to a name is not resolved here.
bool is_process_colorant(const pdf::Object& object) {
    auto name = object.as_name();
    return name.has_value() && (*name == "Cyan" || *name == "Magenta" || *name == "Yellow" || *name == "Black");
}

// A fresh ColorantLists for each call, so nothing is cached between calls.
Expected<bool, PdfError> devicen_colorants_present(const pdf::Document& document, const pdf::Array& devicen,
                                                   std::uint64_t max_reference_depth) {
    ColorantLists lists;
    return lists.present(document, devicen, max_reference_depth);
}

// Whether every spot colorant of a DeviceN array is listed in its /Colorants dictionary. A short
// array, or names that are not an array, gives true, as there is nothing to judge. The spot names
// are worked out once per names array, and the verdict once per pair of names array and /Colorants
// dictionary, both keyed by address. For example, names [/Cyan /Spot1] with /Colorants << /Spot1
// ... >> gives true, and [/Spot1 /Spot2] with << /Spot1 ... >> gives false.
Expected<bool, PdfError> ColorantLists::present(const pdf::Document& document, const pdf::Array& devicen,
                                                std::uint64_t max_reference_depth) {
    if (devicen.size() < 2) return true;
    auto names_object = resolve_optional(document, devicen[1], max_reference_depth);
    if (!names_object) return unexpected(std::move(names_object).error());
    if (*names_object == nullptr || (*names_object)->as_array() == nullptr) return true;
    const pdf::Array& names = *(*names_object)->as_array();
    const Spots& spots = spots_.get(&names, [&names] {
        Spots found;
        std::unordered_set<std::string_view> seen;
        for (const pdf::Object& member : names) {
            auto name = member.as_name();
            // A member that is not a name makes the verdict false wherever /Colorants is found,
            // and also false when it is not found.
            if (!name) {
                found.all_names = false;
            } else if (!is_process_colorant(member) && seen.insert(*name).second) {
                found.names.push_back(*name);
            }
        }
        return found;
    });
    // With no usable attributes dictionary or /Colorants entry, the array passes only when all its
    // members are process colorant names. Duplicate spot names count once.
    const bool only_process = spots.all_names && spots.names.empty();
    if (devicen.size() < 5) return only_process;

    auto attributes = resolve_optional(document, devicen[4], max_reference_depth);
    if (!attributes) return unexpected(std::move(attributes).error());
    if (*attributes == nullptr || (*attributes)->as_dictionary() == nullptr) return only_process;
    const pdf::Object* colorants_entry = (*attributes)->as_dictionary()->find("Colorants");
    if (colorants_entry == nullptr) return only_process;
    auto colorants = resolve_optional(document, *colorants_entry, max_reference_depth);
    if (!colorants) return unexpected(std::move(colorants).error());
    if (*colorants == nullptr || (*colorants)->as_dictionary() == nullptr) return only_process;
    const pdf::Dictionary& listed = *(*colorants)->as_dictionary();
    return verdicts_.get({&names, &listed}, [&spots, &listed] {
        // Keys are distinct, so fewer entries than spot colorants leave one out.
        if (!spots.all_names || listed.size() < spots.names.size()) return false;
        return std::all_of(spots.names.begin(), spots.names.end(),
                           [&listed](std::string_view name) { return listed.contains(name); });
    });
}

// An id absent from the object table returns true without being remembered. The caller then enters
// it only if document.find yields an object.
bool InspectedObjects::insert(PdfObjectId id) {
    const std::size_t place = document_.object_place(id);
    if (place == document_.objects().size() || document_.objects()[place].first != id) return true;
    return insert_at(place);
}

Status inspect_devicen_object(const pdf::Document& document, const pdf::Object& object,
                              std::optional<PdfObjectId> holder, std::uint64_t max_reference_depth,
                              InspectedObjects& inspected, DeviceNFindings& findings, ColorantLists& colorants) {
    // A stack of open containers, each with the next item to look at and
    // the indirect object that holds it (a container of millions of items
    // costs one entry, not one per item). An indirect object is entered once,
    // through the set, so every DeviceN array is looked at once, under the
    // object whose value holds it.
    struct Open {
        const pdf::Object* container;
        std::size_t next;
        std::optional<PdfObjectId> holder;
    };
    std::vector<Open> open;
    // Looks at one object: a DeviceN array makes its findings; a container
    // is opened, and a reference too (its target is entered when it is
    // taken from the stack).
    auto visit = [&](const pdf::Object& current, std::optional<PdfObjectId> current_holder)
        -> Status {
        switch (current.kind()) {
            case pdf::ObjectKind::Array: {
                const pdf::Array& array = *current.as_array();
                // A DeviceN array makes its findings here. The array is still opened below, so
                // DeviceN arrays nested in it, for example as its alternate space, are judged too.
                if (!array.empty() && is_name(array[0], "DeviceN")) {
                    auto count = devicen_component_count(document, array, max_reference_depth);
                    if (!count) return unexpected(std::move(count).error());
                    if (*count > 8 || *count > 32) {
                        // One message goes to both lists when the count is over 32, and only to
                        // over_8_components for counts 9 to 32.
                        std::string message = fmt::format("an object uses a DeviceN colour space with {} components", *count);
                        if (*count > 32) findings.over_32_components.push_back({message, current_holder});
                        findings.over_8_components.push_back({std::move(message), current_holder});
                    }
                    auto present = colorants.present(document, array, max_reference_depth);
                    if (!present) return unexpected(std::move(present).error());
                    if (!*present) {
                        findings.missing_colorants.push_back(
                            {"a DeviceN colour space has a spot colour without a matching /Colorants entry",
                             current_holder});
                    }
                }
                open.push_back({&current, 0, current_holder});
                break;
            }
            case pdf::ObjectKind::Dictionary:
            case pdf::ObjectKind::Stream:
            // A reference is not followed here; it is pushed, and its target is entered when it
            // reaches the top of the stack.
            case pdf::ObjectKind::Reference: open.push_back({&current, 0, current_holder}); break;
            default: break;
        }
        return std::monostate{};
    };
    auto entered = visit(object, holder);
    if (!entered) return entered;
    while (!open.empty()) {
        Open& top = open.back();
        // The target is visited with its own id as holder, so findings inside a referenced object
        // name that object, not the one that referred to it.
        if (std::optional<PdfObjectId> id = top.container->as_reference()) {
            open.pop_back();
            if (!inspected.insert(*id)) continue;
            if (const pdf::Object* target = document.find(*id)) {
                auto checked = visit(*target, *id);
                if (!checked) return checked;
            }
            continue;
        }
        const pdf::Object* child = nullptr;
        if (const pdf::Array* array = top.container->as_array()) {
            if (top.next < array->size()) child = &(*array)[top.next];
        } else {
            // The container is a dictionary or a stream, since only arrays, dictionaries, streams
            // and references are ever pushed, and references never reach this point.
            const pdf::Dictionary& dictionary = top.container->as_dictionary() != nullptr
                                                    ? *top.container->as_dictionary()
                                                    : top.container->as_stream()->dictionary;
            if (top.next < dictionary.size()) child = &dictionary.entries()[top.next].second;
        }
        if (child == nullptr) {
            open.pop_back();
            continue;
        }
        ++top.next;
        const std::optional<PdfObjectId> child_holder = top.holder;  // `top` may move below
        auto checked = visit(*child, child_holder);
        if (!checked) return checked;
    }
    return std::monostate{};
}

// --- Equivalence -------------------------------------------------------------

Equivalence::Equivalence(const pdf::Document& document, std::uint64_t max_decoded_stream_size,
                         std::uint64_t max_reference_depth, StreamDecoding& decoding)
    : document_(document),
      max_decoded_stream_size_(max_decoded_stream_size),
      max_reference_depth_(max_reference_depth),
      decoding_(decoding) {}

namespace {

// Both streams lack the entry, or have equal values as written (references
// to the same object included).
bool same_entry(const pdf::Stream& a, const pdf::Stream& b, std::string_view key) {
    // The values are compared as written, so a reference and the object it points to count as
    // different here.
    const pdf::Object* x = a.dictionary.find(key);
    const pdf::Object* y = b.dictionary.find(key);
    return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
}

}  // namespace

// Decoded bytes come from, in order: the cache keyed by the stream's address; a cached stream with
// the same stored bytes, /Filter and /DecodeParms; or a new decode. A stream that cannot be
// decoded fails the whole comparison with an UnexpectedType error.
Expected<std::shared_ptr<const std::string>, PdfError> Equivalence::decoded(const pdf::Stream& stream) {
    if (auto found = decoded_.find(&stream); found != decoded_.end()) return found->second;
    // Decoding reads the stored bytes, /Filter and /DecodeParms and nothing
    // else, so a stream stored like one decoded before decodes to its bytes.
    std::vector<const pdf::Stream*>& alike = decoded_by_data_[std::hash<std::string_view>{}(stream.data.view())];
    for (const pdf::Stream* other : alike) {
        if (other->data.view() == stream.data.view() && same_entry(*other, stream, "Filter") &&
            same_entry(*other, stream, "DecodeParms")) {
            return decoded_.at(other);
        }
    }
    auto decoded = decoding_.decode(document_, stream, max_decoded_stream_size_);
    if (!decoded) return unexpected(std::move(decoded).error());
    DecodedStream& data = *decoded;
    if (!data) return unexpected(PdfError::unexpected_type("could not decode Separation stream"));
    auto shared = std::make_shared<const std::string>(std::move(*data));
    // A stream is cached only while the total stays within kDecodedCacheBytes. For example, with
    // 250 MiB already kept, a 10 MiB result is returned but not kept, and it is decoded again if
    // it is compared again.
    if (decoded_bytes_ + shared->size() <= kDecodedCacheBytes) {
        decoded_bytes_ += shared->size();
        decoded_.emplace(&stream, shared);
        alike.push_back(&stream);
    }
    return shared;
}

namespace {

// These entries are not compared as values: stream data is compared after decoding, so streams
// that encode equal data differently can still be equivalent.
bool is_filter_entry(std::string_view key) { return key == "Filter" || key == "DecodeParms"; }

// For example, << /Length 10 /Filter /FlateDecode >> counts 1.
std::size_t compared_stream_entries(const pdf::Dictionary& dictionary) {
    std::size_t count = 0;
    for (const auto& entry : dictionary.entries()) count += is_filter_entry(entry.first) ? 0 : 1;
    return count;
}

// Objects that are neither both arrays, both dictionaries nor both streams.
bool equal_values(const pdf::Object& a, const pdf::Object& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case pdf::ObjectKind::Null: return true;
        case pdf::ObjectKind::Boolean: return *a.as_bool() == *b.as_bool();
        case pdf::ObjectKind::Integer: return *a.as_integer() == *b.as_integer();
        // A float comparison, so 0 and -0 compare equal.
        case pdf::ObjectKind::Real: return *a.as_real() == *b.as_real();
        case pdf::ObjectKind::Name: return *a.as_name() == *b.as_name();
        case pdf::ObjectKind::String: return *a.as_string() == *b.as_string();
        case pdf::ObjectKind::Reference: return *a.as_reference() == *b.as_reference();
        default: return false;
    }
}

bool is_container(pdf::ObjectKind kind) {
    return kind == pdf::ObjectKind::Array || kind == pdf::ObjectKind::Dictionary || kind == pdf::ObjectKind::Stream;
}

}  // namespace

// Compares two objects by value, following references at every level, with an explicit stack of
// container pairs in place of recursion. depth is the nesting level of the pair, and max_reached
// grows to the deepest level the comparison touched. Outcomes are kept per resolved pair in
// outcomes_, with the depth each one needed, so later comparisons of the same pair, and this one,
// reuse them.
Expected<bool, PdfError> Equivalence::equivalent(const pdf::Object& first, const pdf::Object& second,
                                                 std::uint64_t depth, std::uint64_t& max_reached) {
    // One frame per pair of containers being compared; `next` is the index of
    // the next element or entry to compare.
    struct Frame {
        const pdf::Object* a;
        const pdf::Object* b;
        std::uint64_t depth;
        std::uint64_t max_reached;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::unordered_set<Pair, PairHash> on_path;

    // Starts the comparison of one pair at `at`: gives its result when it is
    // known at once, or none after pushing a frame for it.
    auto enter = [&](const pdf::Object& x, const pdf::Object& y, std::uint64_t at,
                     std::uint64_t& reached) -> Expected<std::optional<bool>, PdfError> {
        reached = std::max(reached, at);
        if (at > max_reference_depth_) return unexpected(PdfError::reference_depth_exceeded(max_reference_depth_));
        auto rx = resolve_optional(document_, x, max_reference_depth_);
        if (!rx) return unexpected(std::move(rx).error());
        auto ry = resolve_optional(document_, y, max_reference_depth_);
        if (!ry) return unexpected(std::move(ry).error());
        // A reference that does not resolve is compared as written, so two such references are
        // equal only when they name the same object.
        const pdf::Object* a = *rx != nullptr ? *rx : &x;
        const pdf::Object* b = *ry != nullptr ? *ry : &y;
        // Scalars, or objects of different kinds, are decided at once without a frame.
        if (a->kind() != b->kind() || !is_container(a->kind())) return std::optional<bool>(equal_values(*a, *b));
        const Pair pair{a, b};
        if (auto known = outcomes_.find(pair); known != outcomes_.end()) {
            // A kept outcome still enforces the limit from the new starting depth. For example, a
            // pair that needed 3 levels, met at depth 8 with a limit of 10, reaches 11 and fails
            // just as a fresh comparison would.
            const std::uint64_t deepest = saturating_add(at, known->second.needed_depth);
            if (deepest > max_reference_depth_)
                return unexpected(PdfError::reference_depth_exceeded(max_reference_depth_));
            reached = std::max(reached, deepest);
            return std::optional<bool>(known->second.equivalent);
        }
        // The same pair inside its own comparison repeats it without end.
        if (!on_path.insert(pair).second) return unexpected(PdfError::reference_depth_exceeded(max_reference_depth_));
        frames.push_back({a, b, at, at});
        return std::optional<bool>();
    };

    auto root = enter(first, second, depth, max_reached);
    if (!root) return unexpected(std::move(root).error());
    if (root->has_value()) return **root;

    std::optional<bool> result;  // the result of the frame just finished
    while (!frames.empty()) {
        Frame& frame = frames.back();
        std::optional<bool> outcome;  // this frame's result, once known
        // The child just finished. Its false makes this frame false, while its true lets this
        // frame go on to its next element.
        if (result.has_value()) {
            if (!*result) outcome = false;
            result.reset();
        }
        while (!outcome) {
            const pdf::Object& a = *frame.a;
            const pdf::Object& b = *frame.b;
            const pdf::Object* x = nullptr;
            const pdf::Object* y = nullptr;
            if (const pdf::Array* left = a.as_array()) {
                const pdf::Array& right = *b.as_array();
                if (left->size() != right.size()) {
                    outcome = false;
                } else if (frame.next < left->size()) {
                    x = &(*left)[frame.next];
                    y = &right[frame.next];
                    ++frame.next;
                } else {
                    outcome = true;
                }
            } else if (const pdf::Dictionary* left_dictionary = a.as_dictionary()) {
                const pdf::Dictionary& right = *b.as_dictionary();
                if (left_dictionary->size() != right.size()) {
                    outcome = false;
                } else if (frame.next < left_dictionary->size()) {
                    const auto& [key, value] = left_dictionary->entries()[frame.next++];
                    x = &value;
                    // The sizes are equal and keys are distinct, so finding every left key in the
                    // right dictionary covers every right key too.
                    y = right.find(key);
                    if (y == nullptr) outcome = false;
                } else {
                    outcome = true;
                }
            } else {
                const pdf::Stream& left_stream = *a.as_stream();
                const pdf::Stream& right_stream = *b.as_stream();
                // Only on the first step, because next grows as entries are compared. A differing
                // count of non-filter entries decides at once.
                if (frame.next == 0 &&
                    compared_stream_entries(left_stream.dictionary) != compared_stream_entries(right_stream.dictionary)) {
                    outcome = false;
                    // Leaves the inner loop with the outcome set, before any entry is compared.
                    break;
                }
                const auto& entries = left_stream.dictionary.entries();
                while (frame.next < entries.size() && is_filter_entry(entries[frame.next].first)) ++frame.next;
                if (frame.next < entries.size()) {
                    const auto& [key, value] = entries[frame.next++];
                    x = &value;
                    y = right_stream.dictionary.find(key);
                    if (y == nullptr) outcome = false;
                } else {
                    // The entries matched: now the data, decoded.
                    auto left_data = decoded(left_stream);
                    if (!left_data) return unexpected(std::move(left_data).error());
                    auto right_data = decoded(right_stream);
                    if (!right_data) return unexpected(std::move(right_data).error());
                    // Compared only once every non-filter entry matched, which avoids decoding
                    // streams whose entries already differ.
                    outcome = **left_data == **right_data;
                }
            }
            // A known outcome, or a step that produced no element pair, leaves the loop. Otherwise
            // the element pair is compared next.
            if (outcome || x == nullptr) break;
            const std::size_t index = frames.size() - 1;
            // The index is used because enter may push a frame, and the element's depth is one
            // below this frame's.
            auto child = enter(*x, *y, frame.depth + 1, frames[index].max_reached);
            if (!child) return unexpected(std::move(child).error());
            // After a push, `frame` may no longer be valid, so the outer loop takes frames.back()
            // again.
            if (!child->has_value()) break;  // a frame was pushed: compare it first
            if (!**child) outcome = false;
        }
        // No outcome means a child frame was pushed; it is compared before this frame resumes.
        if (!outcome) continue;
        // The frame is finished: remember the pair's outcome and hand it up.
        Frame done = frames.back();
        frames.pop_back();
        on_path.erase({done.a, done.b});
        // The depth is kept relative to the frame's own start, so that the reuse check in enter
        // can add it to any later starting depth.
        outcomes_[{done.a, done.b}] = {*outcome, done.max_reached - done.depth};
        if (frames.empty()) {
            max_reached = std::max(max_reached, done.max_reached);
            return *outcome;
        }
        // The child's deepest level is added to its parent, so the root's max_reached covers the
        // whole comparison.
        frames.back().max_reached = std::max(frames.back().max_reached, done.max_reached);
        result = *outcome;
    }
    return false;  // not reached: the root frame returns
}

// A fresh Equivalence with its own decoding, so no decoded stream or pair outcome is shared with
// other calls.
Expected<bool, PdfError> equivalent_pdf_objects(const pdf::Document& document, const pdf::Object& first,
                                                const pdf::Object& second, std::uint64_t max_decoded_stream_size,
                                                std::uint64_t max_reference_depth, std::uint64_t depth) {
    StreamDecoding decoding;
    Equivalence equivalence(document, max_decoded_stream_size, max_reference_depth, decoding);
    std::uint64_t reached = depth;
    return equivalence.equivalent(first, second, depth, reached);
}

// --- Separation --------------------------------------------------------------

// The findings that a second walk of a node made, in order: messages, and
// the nodes whose own recordings it replayed or made. `finding_count` is the
// number of findings a replay yields (saturating); items are kept only while
// the findings list is below its cap, since replays add nothing past it.
struct SeparationCollector::Recording {
    // Either a message, or the key of a node whose recording is replayed in its place (is_child).
    struct Item {
        bool is_child = false;
        std::uint64_t child = 0;
        std::string message;
    };
    std::vector<Item> items;
    std::uint64_t needed_depth = 0;
    std::uint64_t finding_count = 0;
};

struct SeparationCollector::Node {
    // A node's first walk stores the first alternate space and tint transform of any colorant not
    // seen before. From its second walk on, every Separation beneath it is compared with stored
    // values that no longer change, so its findings repeat exactly. The second walk is therefore
    // recorded, and replayable set, and later walks replay the recording instead of walking again.
    std::uint32_t walks_started = 0;
    bool replayable = false;
    Recording recording;
};

// One walk of a node (a reference, or a selected colour space) in progress.
struct SeparationCollector::Frame {
    std::uint64_t key = 0;
    std::uint64_t start_depth = 0;
    std::uint64_t max_reached = 0;
    // Items are kept only when this walk or an enclosing one is recording, so a first walk, which
    // nothing records, stores nothing.
    bool recording = false;   // the node's second walk
    bool collecting = false;  // this walk or an enclosing one records
    std::vector<Recording::Item> items;
    std::uint64_t finding_count = 0;
};

namespace {

// Keys of selections carry this bit, so a selection's node never shares a key with a reference's
// node made by id_key.
constexpr std::uint64_t kSelectionKeyBit = std::uint64_t{1} << 63;

}  // namespace

SeparationCollector::SeparationCollector(const pdf::Document& document, std::uint64_t max_decoded_stream_size,
                                         std::uint64_t max_reference_depth, StreamDecoding& decoding)
    : document_(document),
      max_reference_depth_(max_reference_depth),
      equivalence_(document, max_decoded_stream_size, max_reference_depth, decoding) {}

// selection is the index of the distinct colour space, so every selection of one group walks the
// same node.
Status SeparationCollector::collect_separations(const pdf::Object& color_space,
                                                std::size_t selection) {
    return walk(color_space, kSelectionKeyBit | selection);
}

// Once the selection's node is replayable and the findings list is full, another walk of it can
// add nothing, so the caller stops repeating it.
bool SeparationCollector::saturated(std::size_t selection) const {
    auto node = nodes_.find(kSelectionKeyBit | selection);
    return node != nodes_.end() && node->second->replayable && budget_.exhausted();
}

void SeparationCollector::add_finding(std::string message, Frame* frame) {
    // The message is kept for a recording only while the list is below its cap, so no recording
    // grows past what a replay could still add.
    const bool collect = frame != nullptr && frame->collecting && !budget_.exhausted();
    if (collect) {
        frame->items.push_back({false, 0, message});
        frame->finding_count = saturating_add(frame->finding_count, 1);
    }
    push_capped(findings_, budget_, {std::move(message), std::nullopt});
}

// Adds a node's recorded findings again without walking its objects. The recording's needed_depth,
// counted from the given depth, must still be within the limit. When an enclosing walk is
// recording, the node is linked into it as a child item. Nested child recordings are expanded with
// an explicit stack until every message is pushed or the cap is reached.
Status SeparationCollector::replay(std::uint64_t node_key, std::uint64_t depth, Frame* frame) {
    const Recording& recording = nodes_.at(node_key)->recording;
    const std::uint64_t deepest = saturating_add(depth, recording.needed_depth);
    if (deepest > max_reference_depth_) return unexpected(PdfError::reference_depth_exceeded(max_reference_depth_));
    if (frame != nullptr) {
        frame->max_reached = std::max(frame->max_reached, deepest);
        if (frame->collecting && recording.finding_count > 0 && !budget_.exhausted()) {
            frame->items.push_back({true, node_key, {}});
            frame->finding_count = saturating_add(frame->finding_count, recording.finding_count);
        }
    }
    if (recording.finding_count == 0 || budget_.exhausted()) return std::monostate{};
    std::vector<std::pair<const Recording*, std::size_t>> pending{{&recording, 0}};
    while (!pending.empty()) {
        auto& [current, index] = pending.back();
        if (index == current->items.size()) {
            pending.pop_back();
            continue;
        }
        const Recording::Item& item = current->items[index++];
        if (item.is_child) {
            pending.emplace_back(&nodes_.at(item.child)->recording, 0);
        } else if (!push_capped(findings_, budget_, {item.message, std::nullopt})) {
            // push_capped returned false: the findings list is full, and no later message would be
            // kept.
            return std::monostate{};
        }
    }
    return std::monostate{};
}

// Judges one Separation array with at least four elements and a name colorant. The first array of
// a colorant stores the addresses of its alternate space and tint transform. Later ones are
// compared with those: the alternate first, and the tint transform only when the alternates are
// equivalent. For example, two /Separation /Spot arrays with alternates /DeviceCMYK and /DeviceRGB
// add "Separation /Spot has inconsistent alternate space or tint transform".
Status SeparationCollector::check_separation(const pdf::Array& array, std::uint64_t depth,
                                             Frame& frame) {
    if (!is_name(array[0], "Separation") || array.size() < 4 || !array[1].as_name()) return std::monostate{};
    std::string colorant = decode_pdf_text_string(*array[1].as_name());
    auto stored = colorants_.find(colorant);
    if (stored == colorants_.end()) {
        colorants_.emplace(std::move(colorant), std::pair{&array[2], &array[3]});
        return std::monostate{};
    }
    // The elements sit one level below the array, hence depth + 1. The comparison's deepest level
    // is added to this walk's max_reached, so it becomes part of the node's needed_depth.
    auto same = equivalence_.equivalent(*stored->second.first, array[2], depth + 1, frame.max_reached);
    if (!same) return unexpected(std::move(same).error());
    if (*same) {
        same = equivalence_.equivalent(*stored->second.second, array[3], depth + 1, frame.max_reached);
        if (!same) return unexpected(std::move(same).error());
    }
    if (!*same) {
        add_finding(fmt::format("Separation /{} has inconsistent alternate space or tint transform", colorant),
                    &frame);
    }
    return std::monostate{};
}

// Walks the colour space in depth-first order, and each reference met becomes a node of its own. A
// root that is already replayable is replayed from depth 0 without walking. Tasks and frames are
// explicit stacks, so deep structures do not deepen the call stack.
Status SeparationCollector::walk(const pdf::Object& root, std::uint64_t root_key) {
    const auto depth_error = [this] { return unexpected(PdfError::reference_depth_exceeded(max_reference_depth_)); };
    auto node_of = [this](std::uint64_t key) -> Node& {
        std::unique_ptr<Node>& node = nodes_[key];
        if (!node) node = std::make_unique<Node>();
        return *node;
    };
    if (node_of(root_key).replayable) return replay(root_key, 0, nullptr);

    // A task visits an object at a depth, or (object null) ends the walk of
    // the innermost node.
    struct Task {
        const pdf::Object* object;
        std::uint64_t depth;
    };
    std::vector<Task> tasks;
    std::vector<Frame> frames;

    // The null task pushed here sits beneath the node's children on the stack, so the node ends
    // only after its whole subtree has been visited.
    auto begin_node = [&](std::uint64_t key, std::uint64_t depth) {
        Node& node = node_of(key);
        ++node.walks_started;
        Frame frame;
        frame.key = key;
        frame.start_depth = depth;
        frame.max_reached = depth;
        // Only the node's second walk records, following the rule described on Node.
        frame.recording = node.walks_started == 2;
        // A walk inside a recording one also keeps its items, so that they reach the recording
        // through end_node.
        frame.collecting = frame.recording || (!frames.empty() && frames.back().collecting);
        frames.push_back(std::move(frame));
        ++on_path_[key];
        tasks.push_back({nullptr, 0});
    };
    auto end_node = [&] {
        Frame done = std::move(frames.back());
        frames.pop_back();
        --on_path_[done.key];
        Node& node = node_of(done.key);
        Frame* parent = frames.empty() ? nullptr : &frames.back();
        if (parent != nullptr) parent->max_reached = std::max(parent->max_reached, done.max_reached);
        if (done.recording) {
            Recording& recording = node.recording;
            // A recording that only replays one other holds that one's items,
            // so long chains of references replay in one step.
            if (done.items.size() == 1 && done.items.front().is_child) {
                recording.items = nodes_.at(done.items.front().child)->recording.items;
            } else {
                recording.items = std::move(done.items);
            }
            // Stored relative to where the walk began, so a replay starting at any depth can check
            // the limit by adding to its own depth.
            recording.needed_depth = done.max_reached - done.start_depth;
            recording.finding_count = done.finding_count;
            node.replayable = true;
            // The parent keeps a link to this recording, not its items, and the link is kept only
            // when there is something to replay.
            if (parent != nullptr && parent->collecting && done.finding_count > 0 && !budget_.exhausted()) {
                parent->items.push_back({true, done.key, {}});
                parent->finding_count = saturating_add(parent->finding_count, done.finding_count);
            }
        } else if (parent != nullptr && parent->collecting) {
            // A walk that does not record passes its items straight up, so they appear inline in
            // the enclosing recording.
            for (auto& item : done.items) parent->items.push_back(std::move(item));
            parent->finding_count = saturating_add(parent->finding_count, done.finding_count);
        }
    };

    begin_node(root_key, 0);
    tasks.push_back({&root, 0});
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        if (task.object == nullptr) {
            end_node();
            continue;
        }
        Frame& frame = frames.back();
        frame.max_reached = std::max(frame.max_reached, task.depth);
        // Checked after max_reached is raised, so a walk past the limit fails before it visits the
        // object.
        if (task.depth > max_reference_depth_) return depth_error();
        const pdf::Object& object = *task.object;
        const std::uint64_t next = task.depth + 1;
        switch (object.kind()) {
            case pdf::ObjectKind::Reference: {
                const std::uint64_t key = id_key(*object.as_reference());
                // The third visit of an object on its own path: the walk
                // would repeat its second lap until the depth limit.
                if (auto path = on_path_.find(key); path != on_path_.end() && path->second >= 2) return depth_error();
                if (node_of(key).replayable) {
                    if (auto replayed = replay(key, task.depth, &frame); !replayed) return replayed;
                    break;
                }
                auto target = resolve_optional(document_, object, max_reference_depth_);
                if (!target) return unexpected(std::move(target).error());
                begin_node(key, task.depth);
                // A reference that does not resolve still opens and closes its node, with no
                // children.
                if (*target != nullptr) tasks.push_back({*target, next});
                break;
            }
            case pdf::ObjectKind::Stream:
            case pdf::ObjectKind::Dictionary: {
                const pdf::Dictionary& dictionary =
                    object.as_stream() != nullptr ? object.as_stream()->dictionary : *object.as_dictionary();
                const auto& entries = dictionary.entries();
                // Pushed in reverse, so the entries are visited in their stored order.
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) tasks.push_back({&it->second, next});
                break;
            }
            case pdf::ObjectKind::Array: {
                const pdf::Array& array = *object.as_array();
                if (array.empty()) break;
                // The array is judged before its elements are pushed, so Separations nested in its
                // alternate space are judged after it.
                if (auto checked = check_separation(array, task.depth, frame); !checked) return checked;
                for (auto it = array.rbegin(); it != array.rend(); ++it) tasks.push_back({&*it, next});
                break;
            }
            default: break;
        }
    }
    return std::monostate{};
}

// --- The inspector -----------------------------------------------------------

Inspector::Inspector(const pdf::Document& document, const SafetyLimits& limits, StreamDecoding& decoding)
    : document_(document), limits_(limits), decoding_(&decoding) {}

namespace {

// Keeps the first message for each key; later messages for the same key are dropped. A key that
// names an object gives its findings that object.
void keep_first(std::map<ResourceKey, RuleFailure>& failures, const ResourceKey& key, std::string message) {
    if (failures.contains(key)) return;
    const PdfObjectId* id = key.object_id();
    failures.emplace(key, RuleFailure{std::move(message), id != nullptr ? std::optional(*id) : std::nullopt});
}

// The findings come out in ResourceKey order, moved out of the map, which is left holding
// moved-from values.
std::vector<RuleFailure> in_key_order(std::map<ResourceKey, RuleFailure>& failures) {
    std::vector<RuleFailure> list;
    list.reserve(failures.size());
    for (auto& [key, failure] : failures) list.push_back(std::move(failure));
    return list;
}

}  // namespace

void Inspector::record_failure(const ResourceKey& key, std::string message) {
    keep_first(pdfa1_failures_, key, std::move(message));
}

void Inspector::record_failure_pdfa2(const ResourceKey& key, std::string message) {
    keep_first(pdfa2_failures_, key, std::move(message));
}

void Inspector::record_component_failure(const ResourceKey& key, std::string message) {
    keep_first(component_failures_, key, std::move(message));
}

// kind 0, 1 and 2 are DeviceGray, DeviceRGB and DeviceCMYK, matching first_uses_ as take_summary
// reads it. Only the first location reported for each kind is kept.
void Inspector::record_device_color(int kind, std::string_view location) {
    if (kind < 0 || kind > 2) return;
    if (!first_uses_[kind]) first_uses_[kind] = std::string(location);
}

// For example, a count of 40 adds the message to both component lists, and 12 adds it only to the
// over-8 list. These content findings carry no object, and their location is in the text.
void Inspector::add_devicen_use(std::string_view location, std::size_t count, bool colorants_present) {
    if (count > 8) {
        std::string message = fmt::format("{} uses a DeviceN colour space with {} components", location, count);
        if (count > 32) devicen_.over_32_components.push_back({message, std::nullopt});
        devicen_.over_8_components.push_back({std::move(message), std::nullopt});
    }
    if (!colorants_present) {
        devicen_.missing_colorants.push_back(
            {fmt::format("{} uses a spot colour without a matching DeviceN /Colorants entry", location),
             std::nullopt});
    }
}

// Follows one chain from the selected space through DeviceN and Separation alternates and Indexed
// bases until it reaches a device name or anything else. For example, at location "page 1",
// [/Indexed [/Separation /Spot /DeviceCMYK fn] 255 lookup] takes two steps and records the first
// CMYK use at "page 1/alternate or base/alternate or base". With a record, DeviceN findings and
// the location suffix are kept for replay_device_walk.
Status Inspector::inspect_device_color_space_at_depth(const pdf::Object& color_space,
                                                      std::string_view location,
                                                      std::uint64_t depth,
                                                      DeviceWalkRecord* record) {
    // The walk follows one chain, so the location grows by one step each time.
    std::string here(location);
    std::unordered_set<const pdf::Object*> on_chain;
    const pdf::Object* current = &color_space;
    while (true) {
        auto resolved = resolve_chain_link(document_, limits_, *current, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved == nullptr) break;
        const pdf::Object& object = **resolved;
        if (auto name = object.as_name()) {
            // The abbreviations are matched too, along with the full names.
            if (*name == "G" || *name == "DeviceGray") record_device_color(0, here);
            if (*name == "RGB" || *name == "DeviceRGB") record_device_color(1, here);
            if (*name == "CMYK" || *name == "DeviceCMYK") record_device_color(2, here);
            break;
        }
        auto family_array = chain_family_array(object, on_chain, limits_);
        if (!family_array) return unexpected(std::move(family_array).error());
        if (*family_array == nullptr) break;
        const pdf::Array* array = *family_array;
        const std::string_view family = *(*array)[0].as_name();
        const pdf::Object* next = nullptr;
        if (family == "DeviceN") {
            auto count = devicen_component_count(document_, *array, limits_.max_reference_depth);
            if (!count) return unexpected(std::move(count).error());
            auto present = colorants_.present(document_, *array, limits_.max_reference_depth);
            if (!present) return unexpected(std::move(present).error());
            add_devicen_use(here, *count, *present);
            if (record != nullptr && (*count > 8 || !*present))
                record->devicen_uses.push_back({here.size() - location.size(), *count, *present});
            if (array->size() >= 3) next = &(*array)[2];
        } else if (family == "Separation" && array->size() >= 3) {
            next = &(*array)[2];
        } else if (family == "Indexed" && array->size() >= 2) {
            next = &(*array)[1];
        }
        if (next == nullptr) break;
        current = next;
        here += kDeviceStep;
        ++depth;
    }
    if (record != nullptr) record->suffix = here.substr(location.size());
    return std::monostate{};
}

void Inspector::replay_device_walk(const DeviceWalkRecord& record, std::string_view location) {
    // The first walk set the first use of every device space on the chain;
    // only its DeviceN findings name the location.
    for (const auto& use : record.devicen_uses) {
        std::string here(location);
        // For example, with suffix "/alternate or base/alternate or base" and a use at length 18,
        // a replay at "page 3" reports "page 3/alternate or base".
        here.append(record.suffix, 0, use.suffix_length);
        add_devicen_use(here, use.count, use.colorants_present);
    }
}

// Follows the same kind of chain, down to the first ICCBased space, and inspects its profile. A
// profile given by reference is keyed by its object, so it is judged once however many spaces use
// it. A direct profile is keyed by location plus suffix and is stored in the record, so
// replay_icc_walk can judge it again under the next location.
Status Inspector::inspect_icc_color_space_at_depth(const pdf::Object& color_space,
                                                   std::string_view location,
                                                   std::uint64_t depth, IccWalkRecord* record) {
    std::string suffix;
    std::unordered_set<const pdf::Object*> on_chain;
    const pdf::Object* current = &color_space;
    while (true) {
        auto resolved = resolve_chain_link(document_, limits_, *current, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved == nullptr) return std::monostate{};
        auto family_array = chain_family_array(**resolved, on_chain, limits_);
        if (!family_array) return unexpected(std::move(family_array).error());
        if (*family_array == nullptr) return std::monostate{};
        const pdf::Array* array = *family_array;
        const std::string_view family = *(*array)[0].as_name();
        if ((family == "Separation" || family == "DeviceN") && array->size() >= 3) {
            current = &(*array)[2];
            suffix += "/alternate";
        } else if (family == "Indexed" && array->size() >= 2) {
            current = &(*array)[1];
            suffix += "/Indexed base";
        } else if (family == "ICCBased" && array->size() >= 2) {
            const pdf::Object& profile = (*array)[1];
            // The record is left as it is, so a replay does nothing for a profile given by
            // reference.
            if (std::optional<PdfObjectId> id = profile.as_reference()) return inspect_profile(ResourceKey(*id), profile);
            if (record != nullptr) *record = {true, suffix, &profile};
            return inspect_profile(ResourceKey(std::string(location) + suffix), profile);
        } else {
            return std::monostate{};
        }
        ++depth;
    }
}

Status Inspector::replay_icc_walk(const IccWalkRecord& record, std::string_view location) {
    // Profiles named by reference were inspected under their object; a
    // direct one is keyed by the location, which is new here.
    if (!record.direct_profile) return std::monostate{};
    return inspect_profile(ResourceKey(std::string(location) + record.suffix), *record.profile);
}

Status Inspector::inspect_profile(const ResourceKey& key, const pdf::Object& profile) {
    // A key already inspected adds nothing, so each object, and each location of a direct profile,
    // gives each message at most once.
    if (!inspected_profiles_.insert(key).second) return std::monostate{};
    auto resolved = resolve_optional(document_, profile, limits_.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr || (*resolved)->as_stream() == nullptr) return std::monostate{};
    const pdf::Stream& stream = *(*resolved)->as_stream();
    // The messages are worked out once per profile stream, keyed by its address, and filed under
    // every key that reaches that stream.
    auto known = profile_records_.find(&stream);
    if (known == profile_records_.end()) {
        auto records = profile_records(stream);
        if (!records) return unexpected(std::move(records).error());
        known = profile_records_.emplace(&stream, std::move(*records)).first;
    }
    for (const ProfileRecord& record : known->second) {
        // 0, 1 and 2 select the PDF/A-1, PDF/A-2 and component lists.
        switch (record.list) {
            case 0: record_failure(key, record.message); break;
            case 1: record_failure_pdfa2(key, record.message); break;
            default: record_component_failure(key, record.message); break;
        }
    }
    return std::monostate{};
}

Expected<std::vector<Inspector::ProfileRecord>, PdfError> Inspector::profile_records(const pdf::Stream& stream) {
    std::vector<ProfileRecord> records;
    // Only the header is read; the whole profile still passes through its
    // filters, so a profile too large, damaged past its header or shorter
    // than its header declares is found.
    std::uint64_t total = 0;
    // Only the first kIccHeaderBytes are kept, but total is set to the full decoded length. That
    // length is compared below with the size the header declares.
    auto decoded =
        decoding_->decode_head(document_, stream, limits_.max_decoded_stream_size, kIccHeaderBytes, &total);
    if (!decoded) return unexpected(std::move(decoded).error());
    DecodedStream& data = *decoded;
    if (!data) {
        // A profile over the decoded size limit ends the whole inspection, while any other
        // decoding failure becomes findings.
        if (data.error().kind == pdf::ErrorKind::DecodedSizeLimit)
            return unexpected(PdfError::icc_profile_too_large("ICCBased profile: " + data.error().display()));
        records.push_back({0, "could not decode ICCBased profile stream: " + data.error().display()});
        records.push_back({2, "could not decode the ICCBased profile colour space"});
        return records;
    }
    std::optional<IccHeader> header = IccHeader::parse(*data);
    if (!header) {
        records.push_back({0, "ICCBased profile is shorter than the 20-byte header prefix required by this check"});
        records.push_back({2, "ICCBased profile is too short to determine its data colour space"});
        return records;
    }
    const std::string colour_space = rendering::quoted_form(header->colour_space);
    // A profile cut short of the size its header declares is no profile
    // under any part, whatever its header says; its /N is still compared
    // with the data colour space the header names.
    if (const std::optional<std::uint32_t> declared = icc_declared_size(*data); declared && total < *declared) {
        const std::string cut =
            fmt::format("ICCBased profile is cut short: {} bytes of the {} its header declares", total, *declared);
        records.push_back({0, cut});
        records.push_back({1, cut});
    } else {
        const std::string judged =
            fmt::format("ICCBased profile has class {}, colour space {}, and version {}.{}",
                        rendering::quoted_form(header->device_class), colour_space,
                        static_cast<unsigned>(header->major_version), static_cast<unsigned>(header->minor_version));
        if (!header->conforms_to_pdfa_1_input_profile()) records.push_back({0, judged});
        if (!header->conforms_to_pdfa_2_input_profile()) records.push_back({1, judged});
    }

    // Only an integer written directly counts as /N.
    std::optional<std::int64_t> components;
    // A reference to an integer leaves components empty, which never agrees, and so is reported as
    // /N None.
    if (const pdf::Object* n = stream.dictionary.find("N")) components = n->as_integer();
    const std::string& space = header->colour_space;
    // The header's colour-space signatures are four bytes, with the shorter ones padded by a
    // space. For example, /N 3 with "CMYK" fails, and the message shows /N as Some(3).
    const bool agrees = (components == 1 && space == "GRAY") ||
                        (components == 3 && (space == "RGB " || space == "Lab ")) ||
                        (components == 4 && space == "CMYK");
    if (!agrees) {
        const std::string written = components ? fmt::format("Some({})", *components) : std::string("None");
        records.push_back({2, fmt::format("ICCBased profile has /N {} and data colour space {}", written, colour_space)});
    }
    return records;
}

// Moves every list out of the Inspector, so it is meant to be called once, after all walks are
// done.
IccBasedSummary Inspector::take_summary() {
    IccBasedSummary summary;
    summary.iccbased_pdfa1_failures = in_key_order(pdfa1_failures_);
    summary.iccbased_pdfa2_failures = in_key_order(pdfa2_failures_);
    summary.iccbased_component_failures = in_key_order(component_failures_);
    summary.devicen_component_pdfa1_failures = std::move(devicen_.over_8_components);
    summary.devicen_component_pdfa2_failures = std::move(devicen_.over_32_components);
    summary.devicen_colorant_failures = std::move(devicen_.missing_colorants);
    summary.first_device_gray_use = std::move(first_uses_[0]);
    summary.first_device_rgb_use = std::move(first_uses_[1]);
    summary.first_device_cmyk_use = std::move(first_uses_[2]);
    return summary;
}

// --- The inspection ----------------------------------------------------------

Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            const SafetyLimits& limits) {
    // A fresh StreamDecoding, which lasts only for this inspection.
    StreamDecoding decoding;
    return inspect(document, content, limits, decoding);
}

Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            const SafetyLimits& limits, StreamDecoding& decoding) {
    Inspector inspector(document, limits, decoding);
    // Recorded before any walk, so if content painted in the default gray, that is reported as the
    // first DeviceGray use.
    if (content.default_gray_painting) inspector.record_device_color(0, kContentDefaultGray);

    // The device and ICC walks, once per distinct colour space; other
    // selections of it make again what depends on their location.
    const Selections selections = selection_order(content);
    struct Walks {
        Inspector::DeviceWalkRecord device;
        Inspector::IccWalkRecord icc;
    };
    std::vector<std::optional<Walks>> walks(selections.distinct.size());
    for (const Selections::Entry& entry : selections.order) {
        std::optional<Walks>& walked = walks[entry.distinct];
        const pdf::Object& color_space = *selections.distinct[entry.distinct];
        if (!walked) {
            walked.emplace();
            // The first selection of each distinct space walks it in full and fills its record.
            // Later selections only replay.
            auto device = inspector.inspect_device_color_space_at_depth(color_space, entry.location, 0, &walked->device);
            if (!device) return unexpected(std::move(device).error());
            auto icc = inspector.inspect_icc_color_space_at_depth(color_space, entry.location, 0, &walked->icc);
            if (!icc) return unexpected(std::move(icc).error());
        } else {
            // The device-space first uses were already set at an earlier location, so a replay
            // adds only the DeviceN findings and any direct profile under the new location.
            inspector.replay_device_walk(walked->device, entry.location);
            auto icc = inspector.replay_icc_walk(walked->icc, entry.location);
            if (!icc) return unexpected(std::move(icc).error());
        }
    }

    // Every DeviceN array of the file, under the object holding it.
    DeviceNFindings per_object;
    InspectedObjects inspected(document);
    const auto& objects = document.objects();
    for (std::size_t place = 0; place < objects.size(); ++place) {
        const auto& [id, object] = objects[place];
        // Objects already entered through a reference inside an earlier object are skipped, so
        // each object's DeviceN arrays are judged once.
        if (!inspected.insert_at(place)) continue;
        auto checked = inspect_devicen_object(document, object, id, limits.max_reference_depth, inspected, per_object,
                                              inspector.colorant_lists());
        if (!checked) return unexpected(std::move(checked).error());
    }

    // Separations, across all selections in order.
    SeparationCollector separations(document, limits.max_decoded_stream_size, limits.max_reference_depth, decoding);
    for (const Selections::Entry& entry : selections.order) {
        const pdf::Object& color_space = *selections.distinct[entry.distinct];
        // Each selection is walked again, so a repeated selection repeats its Separation findings
        // until the cap stops it. saturated ends the loop early once nothing more could be added.
        for (std::uint64_t repeat = 0; repeat < entry.repeat; ++repeat) {
            if (separations.saturated(entry.distinct)) break;
            auto collected = separations.collect_separations(color_space, entry.distinct);
            if (!collected) return unexpected(std::move(collected).error());
        }
    }

    IccBasedSummary summary = inspector.take_summary();
    // The DeviceN findings made from content and those made per object are merged, then sorted and
    // deduplicated by sort_and_deduplicate_findings.
    auto append = [](std::vector<RuleFailure>& list, std::vector<RuleFailure>& more) {
        list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        sort_and_deduplicate_findings(list);
    };
    append(summary.devicen_component_pdfa1_failures, per_object.over_8_components);
    append(summary.devicen_component_pdfa2_failures, per_object.over_32_components);
    append(summary.devicen_colorant_failures, per_object.missing_colorants);
    summary.separation_consistency_failures = separations.take_findings();
    return summary;
}

}  // namespace vornel::icc_based
