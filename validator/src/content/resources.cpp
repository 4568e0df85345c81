// Named resources with the fallback to the page's resources, the keys under
// which uses are recorded, and the selection of colour spaces: resolving an
// operand to the object that governs painting and recording it with the
// location where content selected it.
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/content_frame.hpp"
#include "document/object_resolution.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::content_support {

namespace {

// The device spaces, their Default names and the bit that marks a Default as
// substituted once along a resolution.
struct DeviceSpace {
    std::string_view full_name;
    std::string_view default_name;
    unsigned bit;
};

// Accepts both the abbreviated and the full device names and always reports the full one. For
// example, "RGB" gives DeviceRGB with DefaultRGB and bit 2. Any other name, such as Pattern or
// Indexed, gives no value, so callers treat it as an ordinary resource name.
std::optional<DeviceSpace> device_space(std::string_view name) {
    if (name == "G" || name == "DeviceGray") return DeviceSpace{"DeviceGray", "DefaultGray", 1u};
    if (name == "RGB" || name == "DeviceRGB") return DeviceSpace{"DeviceRGB", "DefaultRGB", 2u};
    if (name == "CMYK" || name == "DeviceCMYK") return DeviceSpace{"DeviceCMYK", "DefaultCMYK", 4u};
    return std::nullopt;
}

// Maps a Default name back to the bit that device_space gives for it. An unknown name gives 0, so
// or-ing the result into a mask of used Defaults marks nothing.
unsigned default_bit(std::string_view default_name) {
    if (default_name == "DefaultGray") return 1u;
    if (default_name == "DefaultRGB") return 2u;
    if (default_name == "DefaultCMYK") return 4u;
    return 0u;
}

// Checks only the first element, as it stands and without resolving it. An empty array, or one
// whose first element is not a name, gives false.
bool first_element_is(const pdf::Array& array, std::string_view name) {
    if (array.empty()) return false;
    auto first = array.front().as_name();
    return first.has_value() && *first == name;
}

void append_byte_form(std::string& out, const pdf::Object& root);

}  // namespace

// Looks in a single dictionary. It resolves the category entry, which may be a reference, and then
// finds the name in it. A missing dictionary, a missing category, a category that resolves to
// nothing and a category that is not a dictionary all give a null pointer rather than an error.
// Only resolution failures become errors. The entry it returns is not resolved.
Expected<const pdf::Object*, PdfError> resource_once(const pdf::Document& document, std::uint64_t max_depth,
                                                     const pdf::Dictionary* dictionary, std::string_view category,
                                                     std::string_view name) {
    const pdf::Object* none = nullptr;
    if (dictionary == nullptr) return none;
    const pdf::Object* entry = dictionary->find(category);
    if (entry == nullptr) return none;
    auto resolved = object_resolution::resolve_optional(document, *entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return none;
    const pdf::Dictionary* names = (*resolved)->as_dictionary();
    if (names == nullptr) return none;
    return names->find(name);
}

// Looks in the content's own resources first and in the page's only when the own lookup finds
// nothing. A name is recorded as inherited when the page supplies it, or when the own resources
// supply it and the caller says they are themselves inherited. For example, /CS0 missing from a
// form's resources but present in the page's is recorded.
Expected<const pdf::Object*, PdfError> resource(const pdf::Document& document, std::uint64_t max_depth,
                                                const pdf::Dictionary* resources, const pdf::Dictionary* page_resources,
                                                bool inherited, std::string_view category, std::string_view name,
                                                InheritedNames* inherited_names) {
    auto own = resource_once(document, max_depth, resources, category, name);
    // An error in the own lookup is returned at once, without trying the page's resources.
    if (!own) return own;
    if (*own != nullptr) {
        if (inherited && inherited_names != nullptr) inherited_names->insert(utf8::decode_lossy(name));
        return own;
    }
    auto page = resource_once(document, max_depth, page_resources, category, name);
    if (!page) return page;
    if (*page != nullptr && inherited_names != nullptr) inherited_names->insert(utf8::decode_lossy(name));
    return page;
}

// True only when the object resolves to a name that device_space accepts, such as /DeviceRGB or
// /G. An array such as an ICCBased space, and an object that resolves to nothing, both give false.
Expected<bool, PdfError> resolves_to_device_color_space(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth) {
    auto resolved = object_resolution::resolve_optional(document, object, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return false;
    auto name = (*resolved)->as_name();
    return name.has_value() && device_space(*name).has_value();
}

// The resolution runs as a loop: a name or a Default space continues with its
// entry, and Indexed, Separation and DeviceN continue with their base or
// alternate while the array waits on a stack for the result. A resource name
// or a reference met again on the path would repeat forever and ends the load
// at once; each Default space is substituted at most once, so a Default that
// leads back to its device space resolves to that device space.
//
// The walk reads the objects in place. The resolved object depends only on
// the objects it walked: the waiting arrays and the object it ended on. The
// objects of the document stay in place, so their addresses name them; an
// operand name that no resource defines is named by its value. Resolutions
// that walk one chain (the pages and forms of one resource dictionary, or of
// dictionaries sharing their colour spaces) share one resolved object, made
// once, and equal resolved objects are kept once.
Expected<SharedColorSpace, PdfError> ContentExecutor::resolve_color_space(
    const pdf::Object& operand, const pdf::Dictionary* resources, const pdf::Dictionary* page_resources,
    bool inherited, InheritedNames& inherited_names, std::uint64_t depth, unsigned used_defaults,
    InheritedNameEffects* effects) {
    // One limit serves twice: as the cap on the walk's own depth and as the depth allowed when
    // resolving each reference.
    const std::uint64_t max_depth = limits_.max_reference_depth;
    // Reused for every named lookup and cleared before each one, so it only ever holds the names
    // that the current lookup added.
    InheritedNames found_names;
    // An array that waits for the element at index to resolve, so that the element can later be
    // replaced by its result.
    struct Waiting {
        const pdf::Object* array;
        std::size_t index;
    };
    std::vector<Waiting> waiting;
    // Any resource name or reference met a second time along this path ends the walk with a depth
    // error instead of looping.
    std::set<std::string> names_on_path;
    std::set<PdfObjectId> references_on_path;
    const pdf::Object* current = &operand;
    // The object the walk ended on, or the device space it ended with.
    const pdf::Object* result = nullptr;
    std::optional<std::string_view> device_result;
    while (true) {
        // depth starts at the caller's value and grows by one per step. Substitutions, named
        // entries and array elements all count.
        if (depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
        // When a reference resolves to nothing, current stays the reference. Being neither a name
        // nor an array, it then becomes the result as it is.
        if (auto id = current->as_reference()) {
            if (!references_on_path.insert(*id).second)
                return unexpected(PdfError::reference_depth_exceeded(max_depth));
            auto resolved = object_resolution::resolve_optional(document_, *current, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved != nullptr) current = *resolved;
        }
        if (auto name = current->as_name()) {
            if (auto device = device_space(*name)) {
                // A Default is tried only while its bit is clear. Passing nullptr for the names
                // means that Default lookups never record inherited names. For example, with
                // DefaultRGB defined as /DeviceRGB, the first pass substitutes it and sets bit 2.
                // The second pass then skips the lookup and ends on DeviceRGB.
                if ((used_defaults & device->bit) == 0) {
                    auto found = resource(document_, max_depth, resources, page_resources, inherited, "ColorSpace",
                                          device->default_name, nullptr);
                    if (!found) return unexpected(std::move(found).error());
                    if (*found != nullptr) {
                        used_defaults |= device->bit;
                        current = *found;
                        ++depth;
                        continue;
                    }
                }
                // Reached when no Default applies, or when it was already used. For example, /G
                // with no DefaultGray ends with DeviceGray.
                device_result = device->full_name;
            } else {
                found_names.clear();
                auto found = resource(document_, max_depth, resources, page_resources, inherited, "ColorSpace", *name,
                                      &found_names);
                if (!found) return unexpected(std::move(found).error());
                // Every name the lookup added goes into the caller's set. Each one is also
                // appended to effects as an addition, in order.
                for (const std::string& added : found_names) {
                    inherited_names.insert(added);
                    if (effects != nullptr) effects->emplace_back(added, true);
                }
                // A name that no resource defines, such as /Pattern, ends the walk on the operand
                // name itself.
                if (*found == nullptr) {
                    result = current;
                } else {
                    if (!names_on_path.insert(std::string(*name)).second)
                        return unexpected(PdfError::reference_depth_exceeded(max_depth));
                    // A named entry that resolves to a device space is removed from the inherited
                    // names again, and the removal is appended to effects. As a result, such names
                    // end up not recorded even though the lookup just added them.
                    auto device_entry = resolves_to_device_color_space(document_, **found, max_depth);
                    if (!device_entry) return unexpected(std::move(device_entry).error());
                    if (*device_entry) {
                        std::string removed = utf8::decode_lossy(*name);
                        inherited_names.erase(removed);
                        if (effects != nullptr) effects->emplace_back(std::move(removed), false);
                    }
                    current = *found;
                    ++depth;
                    continue;
                }
            }
        } else if (const pdf::Array* array = current->as_array()) {
            // Indexed continues with its base at index 1, and Separation and DeviceN with their
            // alternate at index 2. Any other array, such as ICCBased, Lab or [/Pattern ...], ends
            // the walk as it is. For example, [/Indexed /CS1 255 ...] waits with index 1 while
            // /CS1 resolves.
            std::size_t index = 0;
            if (first_element_is(*array, "Indexed")) {
                index = 1;
            } else if (first_element_is(*array, "Separation") || first_element_is(*array, "DeviceN")) {
                index = 2;
            }
            // An array too short to hold its base or alternate, such as [/Separation /A], ends the
            // walk unchanged.
            if (index != 0 && index < array->size()) {
                waiting.push_back({current, index});
                current = &(*array)[index];
                ++depth;
                continue;
            }
            result = current;
        } else {
            result = current;
        }
        break;
    }

    // The resolved object, from the end of the walk outwards: the object it
    // ended on, then each waiting array with its element replaced by what
    // that element resolved to. Each is made once per (array, kept element)
    // and kept once per value, so that arrays reached along many chains (a
    // shared Indexed space whose base each page names differently) are
    // copied once per distinct value of what they hold.
    std::string part;
    // Writes the raw pointer bytes. The keys built this way therefore only mean something while
    // the objects stay at these addresses.
    auto put_address = [&part](const void* address) {
        part.append(reinterpret_cast<const char*>(&address), sizeof address);
    };
    // There are three kinds of key. 'd' holds the device name. 'v' holds the byte form, used when
    // the walk ended on the operand itself, since the operand need not live in the document. 'a'
    // holds the address of the document object the walk ended on.
    if (device_result) {
        part += 'd';
        part.append(*device_result);
    } else if (result == &operand) {
        part += 'v';
        append_byte_form(part, operand);
    } else {
        part += 'a';
        put_address(result);
    }
    // The make function runs only when this key is not yet known.
    auto value = kept_color_space(part, [&] {
        return device_result ? pdf::Object::name(std::string(*device_result)) : *result;
    });
    // Walks from the innermost waiting array outwards and stops early on an error. Each key pairs
    // the array's address with the address of its kept element. Because equal values share one
    // kept object, the same array holding equal resolved elements maps to one key.
    for (auto item = waiting.rbegin(); item != waiting.rend() && value; ++item) {
        part.assign(1, 'e');
        put_address(item->array);
        put_address(&(*value)->get());
        // Taken before value is reassigned. The lambda reads it by reference and copies it into
        // the array copy.
        const pdf::Object& element = (*value)->get();
        value = kept_color_space(part, [&] {
            pdf::Object array = *item->array;
            (*array.mutable_array())[item->index] = element;
            return array;
        });
    }
    if (!value) return unexpected(std::move(value).error());
    return **value;
}

// Keeps two maps. The one keyed by part makes repeat resolutions cheap. The one keyed by byte form
// lets every part with an equal value share one object. A miss on part builds the object and looks
// its form up. A new form charges twice its size, once for the object and once for the form. Every
// new part charges its own size. A charge over budget returns an error.
template <class Make>
Expected<const SharedColorSpace*, PdfError> ContentExecutor::kept_color_space(const std::string& part, Make&& make) {
    if (auto known = color_spaces_by_part_.find(part); known != color_spaces_by_part_.end()) return &known->second;
    pdf::Object made = std::forward<Make>(make)();
    std::string form;
    append_byte_form(form, made);
    auto kept = color_spaces_by_form_.find(form);
    if (kept == color_spaces_by_form_.end()) {
        // The object and its byte form.
        if (auto counted = keep_record_bytes(saturating_multiply(form.size(), 2)); !counted)
            return unexpected(std::move(counted).error());
        kept = color_spaces_by_form_.emplace(std::move(form), SharedColorSpace(std::move(made))).first;
    }
    if (auto counted = keep_record_bytes(part.size()); !counted) return unexpected(std::move(counted).error());
    return &color_spaces_by_part_.emplace(part, kept->second).first->second;
}

// Starts the resolution with no Default marked as used and no effects recorded, and returns only
// the flags.
Expected<ColorSpaceFlags, PdfError> ContentExecutor::record_color_space(const pdf::Object& operand,
                                                                        const pdf::Dictionary* resources,
                                                                        const pdf::Dictionary* page_resources,
                                                                        bool inherited, Location location,
                                                                        InheritedNames& inherited_names) {
    auto recorded = record_color_space_with(operand, resources, page_resources, inherited, std::move(location),
                                            inherited_names, 0u, nullptr);
    if (!recorded) return unexpected(std::move(recorded).error());
    return recorded->flags;
}

// Resolves the operand, then derives its flags, then records its selection at the location.
Expected<RememberedSelection, PdfError> ContentExecutor::record_color_space_with(
    const pdf::Object& operand, const pdf::Dictionary* resources, const pdf::Dictionary* page_resources,
    bool inherited, Location location, InheritedNames& inherited_names, unsigned used_defaults,
    InheritedNameEffects* effects) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    auto resolved = resolve_color_space(operand, resources, page_resources, inherited, inherited_names, 0,
                                        used_defaults, effects);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Object& space = resolved->get();

    ColorSpaceFlags flags;
    // Pattern applies both to the bare /Pattern name and to an array whose first element is
    // Pattern.
    if (auto name = space.as_name()) {
        flags.pattern = *name == "Pattern";
    } else if (const pdf::Array* array = space.as_array()) {
        flags.pattern = first_element_is(*array, "Pattern");
    }
    // When the resolved space is itself a reference to nothing, it is inspected as it stands.
    auto again = object_resolution::resolve_optional(document_, space, max_depth);
    if (!again) return unexpected(std::move(again).error());
    const pdf::Object* target = *again != nullptr ? *again : &space;
    if (const pdf::Array* array = target->as_array(); array != nullptr && array->size() >= 2 &&
                                                      first_element_is(*array, "ICCBased")) {
        // The profile flags CMYK only when it is a stream whose N resolves to the integer 4. An N
        // of 3, a missing N and a profile that is not a stream all leave the flag clear.
        auto profile = object_resolution::resolve_optional(document_, (*array)[1], max_depth);
        if (!profile) return unexpected(std::move(profile).error());
        if (*profile != nullptr) {
            if (const pdf::Stream* stream = (*profile)->as_stream()) {
                auto components = object_resolution::resolved_integer(document_, stream->dictionary, "N", max_depth);
                if (!components) return unexpected(std::move(components).error());
                flags.icc_cmyk = *components && **components == 4;
            }
        }
    }
    auto index = select(*resolved, location);
    if (!index) return unexpected(std::move(index).error());
    RememberedSelection selection;
    selection.index = *index;
    selection.flags = flags;
    return selection;
}

// Looks up the Default directly, in the own resources and then in the page's. No inherited names
// are recorded and inherited is passed as false, so these lookups never enter the caller's state.
// The location gains "/" and the Default name.
Expected<std::uint32_t, PdfError> ContentExecutor::record_default_color_space(std::string_view default_name,
                                                                              std::string_view device_name,
                                                                              const pdf::Dictionary* resources,
                                                                              const pdf::Dictionary* page_resources,
                                                                              const Location& location) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    auto found = resource_once(document_, max_depth, resources, "ColorSpace", default_name);
    if (!found) return unexpected(std::move(found).error());
    if (*found == nullptr) {
        found = resource_once(document_, max_depth, page_resources, "ColorSpace", default_name);
        if (!found) return unexpected(std::move(found).error());
    }
    const pdf::Object device = pdf::Object::name(std::string(device_name));
    // When the Default is missing, the device name is resolved instead. With used at 0, the walk
    // looks for the Default again, finds nothing and ends on that device space.
    const pdf::Object& operand = *found != nullptr ? **found : device;
    // The substitution made here counts as the one substitution of this
    // Default along the resolution.
    unsigned used = *found != nullptr ? default_bit(default_name) : 0u;
    // Names found by this resolution are collected here and then discarded.
    InheritedNames scratch;
    auto recorded = record_color_space_with(operand, resources, page_resources, false,
                                            Location::extend(location, "/" + std::string(default_name)), scratch,
                                            used, nullptr);
    if (!recorded) return unexpected(std::move(recorded).error());
    return recorded->index;
}

// Expects a dictionary that may carry a Group entry. A missing Group, or one that does not resolve
// to a dictionary, records nothing. Transparency is noted before the CS entry is read, whether or
// not a CS entry follows.
Status ContentExecutor::record_group_color_space(const pdf::Dictionary& dictionary,
                                                 const pdf::Dictionary* resources,
                                                 const pdf::Dictionary* page_resources,
                                                 const Location& location) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    const pdf::Object* entry = dictionary.find("Group");
    if (entry == nullptr) return kDone;
    auto resolved = object_resolution::resolve_optional(document_, *entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* group = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (group == nullptr) return kDone;
    auto subtype = object_resolution::resolved_name(document_, *group, "S", max_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    if (*subtype && **subtype == "Transparency") note_transparency();
    const pdf::Object* color_space = group->find("CS");
    if (color_space == nullptr) return kDone;
    InheritedNames scratch;
    // The group space is resolved as not inherited, and the names it finds are discarded with
    // scratch.
    auto recorded = record_color_space(*color_space, resources, page_resources, false, location, scratch);
    if (!recorded) return unexpected(std::move(recorded).error());
    return kDone;
}

namespace {

// An unambiguous byte form of an object (every part length-prefixed), so
// that equal objects and only they have equal forms. Written with an explicit
// stack: resolved colour spaces may nest as deep as the depth limit allows.
void append_byte_form(std::string& out, const pdf::Object& root) {
    // Always writes eight bytes in host byte order. That is enough for forms compared within one
    // run.
    auto put_number = [&out](std::uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
    auto put_bytes = [&](std::string_view bytes) {
        put_number(bytes.size());
        out.append(bytes);
    };
    std::vector<const pdf::Object*> pending{&root};
    auto put_dictionary = [&](const pdf::Dictionary& dictionary) {
        out += 'D';
        put_number(dictionary.size());
        // Values are pushed in reverse so that they pop in entry order. Because they sit on top of
        // the stack, they are written right after the keys and before any remaining siblings.
        for (auto it = dictionary.entries().rbegin(); it != dictionary.entries().rend(); ++it) {
            pending.push_back(&it->second);
        }
        // The keys come first; the values follow in order from the stack.
        for (const auto& [key, value] : dictionary.entries()) {
            put_number(key.size());
            out.append(key);
        }
    };
    while (!pending.empty()) {
        const pdf::Object* object = pending.back();
        pending.pop_back();
        switch (object->kind()) {
            case pdf::ObjectKind::Null: out += 'n'; break;
            case pdf::ObjectKind::Boolean: out += *object->as_bool() ? 't' : 'f'; break;
            case pdf::ObjectKind::Integer:
                out += 'i';
                // Negative integers keep distinct forms through the two's-complement cast.
                put_number(static_cast<std::uint64_t>(*object->as_integer()));
                break;
            // The float's bit pattern is written, widened to eight bytes.
            case pdf::ObjectKind::Real: {
                float value = *object->as_real();
                std::uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                out += 'r';
                put_number(bits);
                break;
            }
            case pdf::ObjectKind::Name:
                out += '/';
                put_bytes(*object->as_name());
                break;
            case pdf::ObjectKind::String:
                // The hexadecimal flag is part of the form, so a hex string and a literal string
                // with the same bytes have different forms.
                out += object->as_string()->hexadecimal ? 'h' : 's';
                put_bytes(object->as_string()->bytes);
                break;
            case pdf::ObjectKind::Array: {
                const pdf::Array& items = *object->as_array();
                out += 'A';
                put_number(items.size());
                for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
                break;
            }
            case pdf::ObjectKind::Dictionary: put_dictionary(*object->as_dictionary()); break;
            // A stream is written as its data, followed by its dictionary.
            case pdf::ObjectKind::Stream:
                out += 'S';
                put_bytes(object->as_stream()->data.view());
                put_dictionary(object->as_stream()->dictionary);
                break;
            // A reference is written as the reference itself, with its number shifted past the 16
            // bits of the generation, not as its target.
            case pdf::ObjectKind::Reference:
                out += 'R';
                put_number((std::uint64_t{object->as_reference()->number} << 16) | object->as_reference()->generation);
                break;
        }
    }
}

}  // namespace

// Keeps run-length pairs of an index and a count. A count that would overflow a run fills it to
// UINT32_MAX and continues in a new run. For example, a run of index 3 at UINT32_MAX-1 given 5
// more takes 1, and a new run takes the other 4. A count of 0 appends nothing.
void ContentExecutor::note_selection(std::uint32_t index, std::uint64_t count) {
    auto& order = summary_.selected_color_space_order;
    while (count != 0) {
        if (!order.empty() && order.back().index == index && order.back().count < UINT32_MAX) {
            const std::uint64_t added = std::min<std::uint64_t>(count, UINT32_MAX - order.back().count);
            order.back().count += static_cast<std::uint32_t>(added);
            count -= added;
        } else {
            // The new run starts empty. The next pass of the loop adds the count to it.
            order.push_back({index, 0});
        }
    }
    // Inside a recording, consecutive notes of the same selection number merge into one event by
    // raising its count.
    if (Recording* recorded = recording()) {
        auto number = recorded->selection_numbers.find(index);
        if (number == recorded->selection_numbers.end()) {
            // Selected before the run began: it cannot say where.
            recorded->keepable = false;
            return;
        }
        std::vector<RecordedEvent>& events = recorded->outcome.events;
        if (!events.empty() && events.back().kind == RecordedEvent::Kind::Note && events.back().value == number->second) {
            ++events.back().count;
        } else {
            RecordedEvent event;
            event.kind = RecordedEvent::Kind::Note;
            event.value = number->second;
            events.push_back(std::move(event));
        }
    }
}

// The bytes are spent even when the spend overdraws the budget, so the error reports a budget
// already exceeded.
Status ContentExecutor::keep_record_bytes(std::uint64_t bytes) {
    records_.spend(bytes);
    if (records_.overdrawn())
        return unexpected(PdfError::work_budget_exceeded("the records of colour-space selections and resource uses",
                                                       records_.limit, "bytes"));
    return kDone;
}

// Each key is recorded once. Later uses with the same key return at once and charge nothing.
Status ContentExecutor::note_extgstate_use(const pdf::Dictionary& dictionary, ResourceKey key) {
    if (extgstate_keys_.contains(key)) return kDone;
    // The use, its key in the summary and in the set of keys.
    const std::string* location = key.location();
    // The location is counted twice, for the use in the summary and for its key in the set. The
    // 128 bytes allow for bookkeeping beyond the object's size.
    constexpr std::uint64_t kUseBytes = sizeof(ExtGStateUse) + 128;
    if (auto counted = keep_record_bytes(kUseBytes + (location != nullptr ? 2 * location->size() : 0)); !counted)
        return counted;
    const SharedValue<pdf::Dictionary>& copy =
        extgstate_copies_.get(&dictionary, [&dictionary] { return SharedValue<pdf::Dictionary>(dictionary); });
    extgstate_keys_.insert(key);
    summary_.extgstate_uses.push_back({copy, std::move(key)});
    return kDone;
}

// Creates the use once per key and charges for it then. Every call, the first one included, sets
// the flag for its kind, so the kinds of later uses accumulate on the one entry.
Status ContentExecutor::note_xobject_use(const pdf::Object& object, ResourceKey key, XObjectUseKind kind) {
    auto use = summary_.xobject_uses.find(key);
    if (use == summary_.xobject_uses.end()) {
        // The use, with its key twice (in the map and in the use).
        const std::string* location = key.location();
        constexpr std::uint64_t kUseBytes = sizeof(XObjectUse) + 128;
        if (auto counted = keep_record_bytes(kUseBytes + (location != nullptr ? 2 * location->size() : 0)); !counted)
            return counted;
        use = summary_.xobject_uses.try_emplace(std::move(key)).first;
        use->second.object = shared_copy(object);
        use->second.key = use->first;
    }
    set_use_flag(use->second, kind);
    return kDone;
}

// The key is the location text, a zero byte, and the kept object's address. The same location with
// an equal space gives the same index. The index is the entry's position in the summary's list of
// selected colour spaces.
Expected<std::uint32_t, PdfError> ContentExecutor::entry_for(const SharedColorSpace& color_space, std::string location) {
    // Equal colour spaces are one kept object, so its address names the value.
    const pdf::Object* kept = &color_space.get();
    std::string key;
    key.reserve(location.size() + 1 + sizeof kept);
    key.append(location);
    key += '\0';
    key.append(reinterpret_cast<const char*>(&kept), sizeof kept);
    if (auto known = selection_index_.find(key); known != selection_index_.end()) return known->second;
    // The entry, its location and its key.
    constexpr std::uint64_t kEntryBytes = sizeof(SelectedColorSpace) + 64;
    // Charges the entry together with its location and its key, saturating rather than wrapping.
    if (auto counted = keep_record_bytes(saturating_add(kEntryBytes, saturating_add(location.size(), key.size())));
        !counted)
        return unexpected(std::move(counted).error());
    const auto index = static_cast<std::uint32_t>(summary_.selected_color_spaces.size());
    selection_index_.emplace(std::move(key), index);
    summary_.selected_color_spaces.push_back({color_space, std::move(location)});
    return index;
}

// Inside a recording, each entry receives a selection number in order of first appearance, 0, 1, 2
// and so on. The Selection event is emitted only then, with the location relative to the
// recording. The number exists before note_selection runs, so a selection made within the run
// keeps the recording keepable.
Expected<std::uint32_t, PdfError> ContentExecutor::select(const SharedColorSpace& color_space, const Location& where) {
    auto index = entry_for(color_space, location_text(where));
    if (!index) return index;
    if (Recording* recorded = recording()) {
        auto [number, added] = recorded->selection_numbers.try_emplace(
            *index, static_cast<std::uint32_t>(recorded->selection_numbers.size()));
        if (added) {
            RecordedEvent event;
            event.kind = RecordedEvent::Kind::Selection;
            event.value = number->second;
            event.entry = *index;
            event.where = relative(where, *recorded);
            recorded->outcome.events.push_back(std::move(event));
        }
    }
    note_selection(*index);
    return index;
}

Expected<bool, PdfError> ContentExecutor::extgstate_has_transparency(const pdf::Dictionary& extgstate) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    // An opacity below 1, whether integer or real, means transparency. Because the test is !(value
    // >= 1), a NaN also counts as transparent. For example, ca 0.5 gives true, while CA 1 moves on
    // to the next key.
    for (std::string_view key : {"CA", "ca"}) {
        const pdf::Object* entry = extgstate.find(key);
        if (entry == nullptr) continue;
        auto resolved = object_resolution::resolve_optional(document_, *entry, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved == nullptr) continue;
        std::optional<float> value = (*resolved)->as_real();
        if (auto integer = (*resolved)->as_integer()) value = static_cast<float>(*integer);
        if (value && !(*value >= 1.0f)) return true;
    }
    // Any SMask that resolves to something other than null or the name None counts as
    // transparency.
    if (const pdf::Object* entry = extgstate.find("SMask")) {
        auto resolved = object_resolution::resolve_optional(document_, *entry, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved != nullptr && !(*resolved)->is_null()) {
            auto name = (*resolved)->as_name();
            if (!name || *name != "None") return true;
        }
    }
    // When BM yields no name, the result is false. Only a blend mode other than Normal and
    // Compatible gives true.
    auto blend = object_resolution::resolved_name(document_, extgstate, "BM", max_depth);
    if (!blend) return unexpected(std::move(blend).error());
    return *blend && **blend != "Normal" && **blend != "Compatible";
}

}  // namespace vornel::content_support
