/*
 * Implements the PDF value model: a tagged Object that holds a scalar, a reference, a name, a
 * string, an array, a dictionary or a stream. Names and strings up to kShortCapacity bytes live
 * inside the Object. Longer strings go to a size-prefixed heap block, and longer names go to a
 * reference-counted SharedName. Arrays and dictionaries are each one heap block with their
 * elements placed after a header, and a dictionary of more than 16 entries also stores a sorted
 * index of entry positions for binary search. Deep copy, release and equality of nested values run
 * over explicit work lists instead of recursion. NameTable interns long names so that equal names
 * share one SharedName, and value_memory gives byte estimates for these allocations.
 */
#include "platform/pdf/object.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace vornel::pdf {

namespace {

// Above this many entries a dictionary carries a sorted index and take_from finds duplicates by
// sorting; at or below it, both use linear scans, and take_from's stack buffer is sized by it.
constexpr std::size_t kIndexThreshold = 16;

// The elements of a deque from `start` on, read like a container of their
// own (size, indexing, iteration).
template <class T>
class DequeTail {
public:
    // Holds a reference, so the deque must outlive the view and must not change size while the
    // view is used; start must not exceed items.size() or size() wraps around.
    DequeTail(std::deque<T>& items, std::size_t start) : items_(items), start_(start) {}

    std::size_t size() const { return items_.size() - start_; }
    T& operator[](std::size_t i) { return items_[start_ + i]; }
    auto begin() { return items_.begin() + static_cast<std::ptrdiff_t>(start_); }
    auto end() { return items_.end(); }
    // Removes the elements (moved from by now).
    void erase() { items_.erase(begin(), end()); }

private:
    std::deque<T>& items_;
    std::size_t start_;
};

}  // namespace

namespace detail {

// The count starts at 1 for the creator's reference; share_name adds one and unshare_name deletes
// the name when the count reaches zero.
struct SharedName {
    std::string bytes;
    std::size_t references = 1;
};

}  // namespace detail

namespace {

// Block layout is a std::size_t length followed by the bytes, with no terminator; release frees it
// with delete[]. The length is written with memcpy because a char block gives no alignment for a
// size_t.
char* new_long_string(std::string_view bytes) {
    char* block = new char[sizeof(std::size_t) + bytes.size()];
    const std::size_t size = bytes.size();
    std::memcpy(block, &size, sizeof size);
    if (!bytes.empty()) std::memcpy(block + sizeof size, bytes.data(), bytes.size());
    return block;
}

// The returned view points into the block and is valid only while the block lives.
std::string_view long_string_bytes(const char* block) {
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
}

}  // namespace

namespace detail {

SharedName* new_shared_name(std::string bytes) { return new SharedName{std::move(bytes)}; }

SharedName* share_name(SharedName* name) noexcept {
    ++name->references;
    return name;
}

void unshare_name(SharedName* name) noexcept {
    if (--name->references == 0) delete name;
}

std::string_view shared_name_bytes(const SharedName* name) noexcept { return name->bytes; }

}  // namespace detail

using detail::share_name;
using detail::unshare_name;

// Names of up to kInlineCapacity bytes are stored in the Name itself; longer ones get a fresh
// SharedName of their own, which is not interned (NameTable::key does that).
Name::Name(std::string_view bytes) {
    if (bytes.size() <= kInlineCapacity) {
        set_inline(bytes);
    } else {
        word_ = reinterpret_cast<std::uintptr_t>(detail::new_shared_name(std::string(bytes)));
    }
}

// Same as the view overload, except the long path moves the string's buffer into the SharedName
// instead of copying the bytes.
Name::Name(std::string&& bytes) {
    if (bytes.size() <= kInlineCapacity) {
        set_inline(bytes);
    } else {
        word_ = reinterpret_cast<std::uintptr_t>(detail::new_shared_name(std::move(bytes)));
    }
}

// Starting as Null means the move assignment at the end of copy assignment finds no heap parts to
// release.
Object::Object(const Object& other) : kind_(ObjectKind::Null), integer_(0) { *this = other; }

// Deep copies run over an explicit work list, so a deeply nested object is
// copied without recursion.
Object& Object::operator=(const Object& other) {
    if (this == &other) return *this;
    // The whole copy is built in a local first, so *this is replaced only once copying has
    // finished, and a source nested inside *this stays alive until then.
    Object copy;
    // Each pair is a child of the source and the Null placeholder already constructed for it in
    // the copy. These pointers stay valid because every container block is allocated at its final
    // size and never reallocated during the copy.
    std::vector<std::pair<const Object*, Object*>> pending;
    copy.clone_shallow(other, pending);
    while (!pending.empty()) {
        auto [source, destination] = pending.back();
        pending.pop_back();
        destination->clone_shallow(*source, pending);
    }
    *this = std::move(copy);
    return *this;
}

// Copies one level: scalars directly, containers as blocks of Null placeholders whose children are
// queued on pending. Callers pass only a fresh Null object, because kind_ is overwritten without
// releasing anything.
void Object::clone_shallow(const Object& source, std::vector<std::pair<const Object*, Object*>>& pending) {
    // Keys are copied at once, while values start as Null and are queued. The block's size is
    // raised after each placement so that a throw partway destroys exactly the entries built so
    // far.
    auto copy_entries = [&pending](const Dictionary& from, Dictionary& to) {
        const std::size_t size = from.size();
        // An empty dictionary keeps a null block, as elsewhere in this code.
        if (size == 0) return;
        to.block_ = Dictionary::allocate(size);
        Dictionary::Entry* out = to.begin_entries();
        const Dictionary::Entry* in = from.begin_entries();
        for (std::size_t i = 0; i < size; ++i) {
            new (out + i) Dictionary::Entry(in[i].first, Object());
            to.block_->size = static_cast<std::uint32_t>(i + 1);
            pending.emplace_back(&in[i].second, &out[i].second);
        }
        // The index stores positions and the copy keeps every entry at the same position, so the
        // index can be copied verbatim; allocate(size) makes the same indexed choice as the
        // source's block.
        if (const std::uint32_t* sorted = from.sorted()) std::copy_n(sorted, size, to.sorted());
    };
    kind_ = source.kind_;
    flags_ = 0;
    switch (source.kind_) {
        case ObjectKind::Null: break;
        case ObjectKind::Boolean: bool_ = source.bool_; break;
        case ObjectKind::Integer: integer_ = source.integer_; break;
        case ObjectKind::Real: real_ = source.real_; break;
        case ObjectKind::Reference: reference_ = source.reference_; break;
        case ObjectKind::Name:
        case ObjectKind::String:
            // Only the hexadecimal and short bits carry over to the copy.
            flags_ = source.flags_ & (kHexadecimal | kShort);
            if ((source.flags_ & kShort) != 0) {
                set_short_bytes(source.short_bytes());
            } else if (source.kind_ == ObjectKind::Name) {
                // Copies of a long name share one SharedName through its count, while a long
                // string gets a block of its own.
                name_ = share_name(source.name_);
            } else {
                long_string_ = new_long_string(long_string_bytes(source.long_string_));
            }
            break;
        case ObjectKind::Array: {
            const std::size_t size = source.array_->size();
            array_ = Array::allocate(size);
            Object* out = array_->data();
            const Object* in = source.array_->data();
            for (std::size_t i = 0; i < size; ++i) {
                // Each placeholder is constructed before size_ counts it, so a partly built array
                // can be freed.
                new (out + i) Object();
                array_->size_ = i + 1;
                pending.emplace_back(in + i, out + i);
            }
            break;
        }
        case ObjectKind::Dictionary:
            // dictionary_ shares storage with the other value members, so its lifetime must be
            // started explicitly before entries are copied into it.
            new (&dictionary_) Dictionary();
            copy_entries(source.dictionary_, dictionary_);
            break;
        case ObjectKind::Stream:
            // The stream's dictionary starts empty and is filled the same way as a plain
            // dictionary, with values queued.
            stream_ = new Stream{Dictionary(), source.stream_->data, source.stream_->data_start};
            copy_entries(source.stream_->dictionary, stream_->dictionary);
            break;
    }
}

Object& Object::operator=(Object&& other) noexcept {
    // Without this guard, releasing first would destroy the very value about to be taken.
    if (this == &other) return *this;
    if (owns_heap()) release();
    kind_ = other.kind_;
    flags_ = other.flags_;
    short_size_ = other.short_size_;
    take_word(other);
    return *this;
}

// Frees this object's heap parts. Nested containers are moved onto a local
// work list and torn down one level at a time, so that a deeply nested object
// never recurses through destructors.
void Object::release() noexcept {
    // Non-container kinds hold at most one heap part, a long string block or a name reference;
    // short forms and scalars hold none. The object is then reset to Null.
    if (kind_ != ObjectKind::Array && kind_ != ObjectKind::Dictionary && kind_ != ObjectKind::Stream) {
        if ((flags_ & kShort) == 0) {
            if (kind_ == ObjectKind::String) delete[] long_string_;
            if (kind_ == ObjectKind::Name) unshare_name(name_);
        }
        kind_ = ObjectKind::Null;
        flags_ = 0;
        short_size_ = 0;
        integer_ = 0;
        return;
    }
    // Only container children are moved out into pending. Other children are destroyed with their
    // parent's block, and that does not recurse.
    std::vector<Object> pending;
    auto detach = [&pending](Object& object) {
        switch (object.kind_) {
            case ObjectKind::Array: {
                Array* items = object.array_;
                // The object is marked Null before its block goes, so later destruction of it (for
                // instance of the local next below) frees nothing again.
                object.kind_ = ObjectKind::Null;
                object.integer_ = 0;
                for (Object& item : *items) {
                    if (item.kind_ == ObjectKind::Array || item.kind_ == ObjectKind::Dictionary ||
                        item.kind_ == ObjectKind::Stream)
                        pending.push_back(std::move(item));
                }
                // This destroys every item, including those moved out above, which are left empty
                // by the move.
                Array::free(items);
                break;
            }
            case ObjectKind::Dictionary:
                // The entries' container values move to pending and the block is freed; the
                // destructor then ends the union member's lifetime on an already empty dictionary.
                object.dictionary_.release_into(pending);
                object.dictionary_.~Dictionary();
                object.kind_ = ObjectKind::Null;
                object.integer_ = 0;
                break;
            case ObjectKind::Stream: {
                Stream* stream = object.stream_;
                object.kind_ = ObjectKind::Null;
                object.integer_ = 0;
                stream->dictionary.release_into(pending);
                // By now the stream's dictionary is empty, so deleting the stream does not recurse
                // into nested values.
                delete stream;
                break;
            }
            default: break;
        }
    };
    detach(*this);
    while (!pending.empty()) {
        // The object is moved out before detach may push more items, since growing the vector
        // would invalidate a reference into it.
        Object next = std::move(pending.back());
        pending.pop_back();
        detach(next);
    }
}

Object Object::boolean(bool value) {
    Object o;
    o.kind_ = ObjectKind::Boolean;
    o.bool_ = value;
    return o;
}

Object Object::integer(std::int64_t value) {
    Object o;
    o.kind_ = ObjectKind::Integer;
    o.integer_ = value;
    return o;
}

Object Object::real(float value) {
    Object o;
    o.kind_ = ObjectKind::Real;
    o.real_ = value;
    return o;
}

// Precondition: bytes.size() <= kShortCapacity. The bytes fill short_head_ first and continue into
// short_tail_; for a value of kShortHead + 3 bytes, kShortHead go to the head and 3 to the tail.
// The asserts check that the two parts are contiguous.
void Object::set_short_bytes(std::string_view bytes) {
    static_assert(std::is_standard_layout_v<Object>);
    static_assert(offsetof(Object, short_head_) == kShortOffset &&
                      offsetof(Object, short_tail_) == kShortOffset + kShortHead,
                  "the short bytes run without a gap from the head into the value word");
    short_size_ = static_cast<std::uint8_t>(bytes.size());
    // Both parts are zeroed, so the bytes past short_size_ are always zero.
    std::memset(short_head_, 0, sizeof short_head_);
    std::memset(short_tail_, 0, sizeof short_tail_);
    const std::size_t head = std::min(bytes.size(), kShortHead);
    if (head != 0) std::memcpy(short_head_, bytes.data(), head);
    if (bytes.size() > head) std::memcpy(short_tail_, bytes.data() + head, bytes.size() - head);
}

// A long name built here gets its own SharedName; NameTable::name is the path that shares equal
// names.
Object Object::name(std::string bytes) {
    Object o;
    if (bytes.size() <= kShortCapacity) {
        o.set_short_bytes(bytes);
        o.flags_ = kShort;
    } else {
        o.name_ = detail::new_shared_name(std::move(bytes));
    }
    o.kind_ = ObjectKind::Name;
    return o;
}

// kShort is set before the hexadecimal bit is ORed in, so a short hexadecimal string carries both
// flags.
Object Object::string(std::string bytes, bool hexadecimal) {
    Object o;
    if (bytes.size() <= kShortCapacity) {
        o.set_short_bytes(bytes);
        o.flags_ = kShort;
    } else {
        o.long_string_ = new_long_string(bytes);
    }
    if (hexadecimal) o.flags_ |= kHexadecimal;
    o.kind_ = ObjectKind::String;
    return o;
}

// One raw allocation holds the Array header followed by room for size Objects. No elements are
// constructed yet, so callers place each one and raise size_ after it.
Array* Array::allocate(std::size_t size) {
    return new (::operator new(sizeof(Array) + size * sizeof(Object))) Array();
}

// Only the first size() elements are destroyed, which are exactly those that were constructed.
void Array::free(Array* block) noexcept {
    std::destroy_n(block->data(), block->size());
    block->~Array();
    ::operator delete(block);
}

bool operator==(const Array& a, const std::vector<Object>& b) {
    // The four-iterator form makes arrays of different lengths compare unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Each item is moved into the new block and size_ counts it only after it is placed. The source is
// left holding moved-from items, which the caller disposes of.
template <class Items>
Object Object::take_items(Items& items) {
    Object o;
    o.array_ = Array::allocate(items.size());
    for (Object& item : items) {
        new (o.array_->data() + o.array_->size_) Object(std::move(item));
        ++o.array_->size_;
    }
    o.kind_ = ObjectKind::Array;
    return o;
}

Object Object::array(std::vector<Object> items) { return take_items(items); }

// A start of 0 moves every element and leaves the deque empty.
Object Object::array_from_blocks(std::deque<Object>&& items) { return array_from_tail(items, 0); }

// Moves items[start..] into a new Array and erases them from the deque. For example, with 5 items
// and start 2, the array gets items 2 to 4 and the deque keeps its first 2.
Object Object::array_from_tail(std::deque<Object>& items, std::size_t start) {
    DequeTail<Object> tail(items, start);
    Object o = take_items(tail);
    tail.erase();
    return o;
}

Object Object::dictionary(Dictionary dictionary) {
    Object o;
    o.kind_ = ObjectKind::Dictionary;
    new (&o.dictionary_) Dictionary(std::move(dictionary));
    return o;
}

Object Object::stream(Stream stream) {
    Object o;
    o.kind_ = ObjectKind::Stream;
    // The stream lives on the heap and release frees it with delete.
    o.stream_ = new Stream(std::move(stream));
    return o;
}

Object Object::reference(PdfObjectId id) {
    Object o;
    o.kind_ = ObjectKind::Reference;
    o.reference_ = id;
    return o;
}

std::optional<bool> Object::as_bool() const {
    if (kind_ != ObjectKind::Boolean) return std::nullopt;
    return bool_;
}

std::optional<std::int64_t> Object::as_integer() const {
    if (kind_ != ObjectKind::Integer) return std::nullopt;
    return integer_;
}

std::optional<float> Object::as_real() const {
    if (kind_ != ObjectKind::Real) return std::nullopt;
    return real_;
}

std::optional<std::string_view> Object::as_name() const {
    if (kind_ != ObjectKind::Name) return std::nullopt;
    if ((flags_ & kShort) != 0) return short_bytes();
    // The view points into the SharedName and is valid only while this object keeps its reference.
    return std::string_view(name_->bytes);
}

std::optional<String> Object::as_string() const {
    if (kind_ != ObjectKind::String) return std::nullopt;
    const bool hexadecimal = (flags_ & kHexadecimal) != 0;
    if ((flags_ & kShort) != 0) return String{short_bytes(), hexadecimal};
    return String{long_string_bytes(long_string_), hexadecimal};
}
// The container accessors return null, rather than an empty optional, for any other kind.
const Array* Object::as_array() const { return kind_ == ObjectKind::Array ? array_ : nullptr; }
const Dictionary* Object::as_dictionary() const { return kind_ == ObjectKind::Dictionary ? &dictionary_ : nullptr; }
const Stream* Object::as_stream() const { return kind_ == ObjectKind::Stream ? stream_ : nullptr; }
std::optional<PdfObjectId> Object::as_reference() const {
    if (kind_ != ObjectKind::Reference) return std::nullopt;
    return reference_;
}

Array* Object::mutable_array() { return kind_ == ObjectKind::Array ? array_ : nullptr; }
Dictionary* Object::mutable_dictionary() { return kind_ == ObjectKind::Dictionary ? &dictionary_ : nullptr; }

// Compares over an explicit work list, so deep objects compare without
// recursion.
bool operator==(const Object& a, const Object& b) {
    // Pairs are popped and compared by kind, then by value, and containers push their children's
    // pairs. The first mismatch returns false; true means every queued pair matched.
    std::vector<std::pair<const Object*, const Object*>> pending{{&a, &b}};
    auto same_entries = [&pending](const Dictionary& x, const Dictionary& y) {
        // Entries are compared in stored order, so dictionaries with the same keys inserted in
        // different orders compare unequal.
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x.entries()[i].first != y.entries()[i].first) return false;
            pending.emplace_back(&x.entries()[i].second, &y.entries()[i].second);
        }
        return true;
    };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Kinds must match, so Integer 1 and Real 1.0 are unequal.
        if (x->kind_ != y->kind_) return false;
        switch (x->kind_) {
            case ObjectKind::Null: break;
            case ObjectKind::Boolean: if (x->bool_ != y->bool_) return false; break;
            case ObjectKind::Integer: if (x->integer_ != y->integer_) return false; break;
            // This is a float comparison, so a Real holding NaN is unequal even to itself.
            case ObjectKind::Real: if (x->real_ != y->real_) return false; break;
            case ObjectKind::Reference: if (x->reference_ != y->reference_) return false; break;
            // Names are compared by their bytes, so an inline name and a shared name with the same
            // bytes are equal.
            case ObjectKind::Name: if (*x->as_name() != *y->as_name()) return false; break;
            case ObjectKind::String: if (*x->as_string() != *y->as_string()) return false; break;
            case ObjectKind::Array:
                if (x->array_->size() != y->array_->size()) return false;
                for (std::size_t i = 0; i < x->array_->size(); ++i)
                    pending.emplace_back(&(*x->array_)[i], &(*y->array_)[i]);
                break;
            case ObjectKind::Dictionary:
                if (!same_entries(x->dictionary_, y->dictionary_)) return false;
                break;
            case ObjectKind::Stream:
                if (x->stream_->data != y->stream_->data || x->stream_->data_start != y->stream_->data_start ||
                    !same_entries(x->stream_->dictionary, y->stream_->dictionary))
                    return false;
                break;
        }
    }
    return true;
}

// Example: 20 entries need sizeof(Block) + 20 * sizeof(Entry) + 80 index bytes, while 16 entries
// need no index part.
std::size_t Dictionary::block_size(std::size_t entries) {
    const bool indexed = entries > kIndexThreshold;
    return sizeof(Block) + entries * sizeof(Entry) + (indexed ? entries * sizeof(std::uint32_t) : 0);
}

Dictionary::Block* Dictionary::allocate(std::size_t size) {
    // The block starts with zero constructed entries. Whether it is indexed is fixed here by the
    // capacity and never changes afterwards.
    return new (::operator new(block_size(size))) Block{0, size > kIndexThreshold};
}

// The index begins right after block_->size entries, so this gives the right address only once
// size has reached the allocated count; every caller uses it only then.
std::uint32_t* Dictionary::sorted() const {
    if (block_ == nullptr || !block_->indexed) return nullptr;
    return reinterpret_cast<std::uint32_t*>(begin_entries() + block_->size);
}

// Destroys the constructed entries and resets block_ to null; the uint32 index needs no
// destruction, and an empty dictionary is a no-op.
void Dictionary::free() noexcept {
    if (block_ == nullptr) return;
    std::destroy_n(begin_entries(), block_->size);
    ::operator delete(block_);
    block_ = nullptr;
}

// Container values move to pending; free() then destroys the rest (scalars, names, strings and
// moved-from values) without recursion.
void Dictionary::release_into(std::vector<Object>& pending) noexcept {
    for (Entry& entry : std::span<Entry>(begin_entries(), size())) {
        Object& value = entry.second;
        if (value.kind() == ObjectKind::Array || value.kind() == ObjectKind::Dictionary ||
            value.kind() == ObjectKind::Stream)
            pending.push_back(std::move(value));
    }
    free();
}

Dictionary::Dictionary(std::vector<Entry> entries) { take_from(entries); }

// Moves entries[start..] into a new deduplicated dictionary and erases them from the deque, as
// array_from_tail does for arrays.
Dictionary Dictionary::from_tail(std::deque<Entry>& entries, std::size_t start) {
    DequeTail<Entry> tail(entries, start);
    Dictionary dictionary;
    dictionary.take_from(tail);
    tail.erase();
    return dictionary;
}

// Deduplicates while moving: each key keeps the position of its first occurrence and takes the
// value of its last. Example: keys A, B, A with values 1, 2, 3 give value_from [2, 1, -1], kept 2,
// and the result A=3, B=2.
template <class Entries>
void Dictionary::take_from(Entries& entries) {
    // For each entry: the entry whose value its key takes (the last with the
    // same key), or -1 for a repetition of an earlier key, whose first
    // occurrence keeps the place.
    const std::size_t count = entries.size();
    // An empty input leaves block_ null.
    if (count == 0) return;
    // Up to the threshold the value sources fit in this stack buffer; larger inputs use the heap
    // vector.
    std::int64_t small[kIndexThreshold];
    std::vector<std::int64_t> large;
    std::int64_t* value_from = small;
    if (count > kIndexThreshold) {
        large.resize(count);
        value_from = large.data();
    }
    std::fill_n(value_from, count, -1);
    std::size_t kept = 0;
    if (count <= kIndexThreshold) {
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t first = i;
            // For each entry this scans back for the earliest entry with the same key. Later
            // repeats overwrite value_from[first], so the last value wins.
            for (std::size_t j = 0; j < i; ++j) {
                if (entries[j].first == entries[i].first) {
                    first = j;
                    break;
                }
            }
            if (first == i) ++kept;
            value_from[first] = static_cast<std::int64_t>(i);
        }
    } else {
        // Large dictionaries: find repeated keys through a sort instead of a
        // scan per key.
        std::vector<std::uint32_t> order(count);
        // Positions are 32-bit, matching the index.
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        // stable_sort keeps equal keys in input order, so in each run order[i] is the first
        // occurrence and order[j] the last.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return entries[x].first < entries[y].first; });
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i;
            while (j + 1 < order.size() && entries[order[j + 1]].first == entries[order[i]].first) ++j;
            value_from[order[i]] = order[j];
            ++kept;
            i = j + 1;
        }
    }
    // The block is sized by the unique keys, so the index decision follows kept and not count: 20
    // entries with 5 repeats keep 15 and get no index.
    block_ = allocate(kept);
    Entry* out = begin_entries();
    std::uint32_t made = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (value_from[i] < 0) continue;
        // The key is moved from the first occurrence and the value from the last; a repeated
        // entry's own key is left unused.
        new (out + made) Entry(std::move(entries[i].first), std::move(entries[value_from[i]].second));
        block_->size = ++made;
    }
    // The index is built only after every entry is placed, because sorted() relies on size.
    if (block_->indexed) rebuild_index();
}

// Each Entry copy deep-copies its value through Object's iterative copy; the index is copied as
// is, because positions do not change.
Dictionary::Dictionary(const Dictionary& other) {
    const std::size_t count = other.size();
    if (count == 0) return;
    block_ = allocate(count);
    Entry* out = begin_entries();
    const Entry* in = other.begin_entries();
    for (std::size_t i = 0; i < count; ++i) {
        new (out + i) Entry(in[i]);
        block_->size = static_cast<std::uint32_t>(i + 1);
    }
    if (const std::uint32_t* index = other.sorted()) std::copy_n(index, count, sorted());
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    // Copying into a temporary first leaves *this unchanged if the copy throws.
    if (this != &other) *this = Dictionary(other);
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    if (this != &other) {
        free();
        // The source is left empty, with a null block.
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    // Like Object equality, this compares entries in stored order.
    return std::ranges::equal(a.entries(), b.entries());
}

// Returns the entry's position. Unindexed dictionaries scan linearly; indexed ones binary-search
// the position list, which is ordered by key.
std::optional<std::size_t> Dictionary::index_of(std::string_view key) const {
    const Entry* items = begin_entries();
    const std::uint32_t* index = sorted();
    if (index == nullptr) {
        for (std::size_t i = 0; i < size(); ++i) {
            if (items[i].first == key) return i;
        }
        return std::nullopt;
    }
    const std::uint32_t* end = index + size();
    const std::uint32_t* it =
        std::lower_bound(index, end, key, [&](std::uint32_t i, std::string_view k) { return items[i].first < k; });
    if (it != end && items[*it].first == key) return *it;
    return std::nullopt;
}

const Object* Dictionary::find(std::string_view key) const {
    auto index = index_of(key);
    return index ? &begin_entries()[*index].second : nullptr;
}

// An existing key keeps its position and only its value is replaced. A new key reallocates and
// moves every entry, so each insertion costs time linear in the size.
void Dictionary::set(Name key, Object value) {
    if (auto index = index_of(key)) {
        begin_entries()[*index].second = std::move(value);
        return;
    }
    // A block one entry larger: the entries move over, the new one goes last.
    const std::size_t old_size = size();
    // The old index stays readable until the final move assignment frees the old block.
    const std::uint32_t* old_index = sorted();
    Dictionary grown;
    grown.block_ = allocate(old_size + 1);
    Entry* out = grown.begin_entries();
    Entry* in = begin_entries();
    for (std::size_t i = 0; i < old_size; ++i) {
        new (out + i) Entry(std::move(in[i]));
        grown.block_->size = static_cast<std::uint32_t>(i + 1);
    }
    new (out + old_size) Entry(std::move(key), std::move(value));
    grown.block_->size = static_cast<std::uint32_t>(old_size + 1);
    // An old index is spliced; a dictionary that grows from 16 to 17 entries gets its first index
    // from rebuild_index.
    if (old_index != nullptr) {
        // Insert the new index at its sorted place.
        const std::uint32_t* old_end = old_index + old_size;
        // Old entries keep their positions in the new block, and the new key is not in the old
        // index, so this gives the single place for it.
        const std::uint32_t* it = std::lower_bound(old_index, old_end, out[old_size].first,
                                                   [&](std::uint32_t i, const Name& k) { return out[i].first < k; });
        std::uint32_t* index = std::copy(old_index, it, grown.sorted());
        *index++ = static_cast<std::uint32_t>(old_size);
        std::copy(it, old_end, index);
    } else if (grown.block_->indexed) {
        grown.rebuild_index();
    }
    *this = std::move(grown);
}

// Fills in positions 0 to size-1 and sorts them by key; keys are unique after take_from and set,
// so the order is fully determined.
void Dictionary::rebuild_index() {
    const Entry* items = begin_entries();
    std::uint32_t* index = sorted();
    for (std::uint32_t i = 0; i < size(); ++i) index[i] = i;
    std::sort(index, index + size(), [&](std::uint32_t x, std::uint32_t y) { return items[x].first < items[y].first; });
}

// Drops only the table's own reference to each name; objects and keys still holding a name keep it
// alive.
NameTable::~NameTable() {
    for (auto& entry : names_) unshare_name(entry.second);
}

// A hit returns one more reference. A miss creates the name with the table's reference, maps it
// under a view of its own bytes, which stays valid because the SharedName is neither moved nor
// modified, and shares it again for the caller. held_bytes_ grows only on a miss.
detail::SharedName* NameTable::shared(std::string bytes) {
    auto it = names_.find(bytes);
    if (it != names_.end()) return share_name(it->second);
    held_bytes_ += value_memory::table_name(bytes.size());
    auto* name = detail::new_shared_name(std::move(bytes));
    names_.emplace(std::string_view(name->bytes), name);
    return share_name(name);
}

Object NameTable::name(std::string bytes) {
    // Short names stay inline and are never interned.
    if (bytes.size() <= Object::kShortCapacity) return Object::name(std::move(bytes));
    Object o;
    // No kShort flag is set, which marks this as a long, shared name.
    o.name_ = shared(std::move(bytes));
    o.kind_ = ObjectKind::Name;
    return o;
}

Name NameTable::key(std::string bytes) {
    // Keys that fit inline in a Name skip the table; longer keys use the interned SharedName.
    if (bytes.size() <= Name::kInlineCapacity) return Name(std::string_view(bytes));
    return Name(shared(std::move(bytes)));
}

namespace value_memory {

namespace {

// The block of a std::string of `size` bytes: none while the bytes fit in
// the string itself (15 bytes in libstdc++).
std::uint64_t string_heap(std::uint64_t size) { return size > 15 ? allocation(size + 1) : 0; }

// A node of the table's hash map (the next pointer, the key and value, the
// cached hash) and its share of the bucket array, one pointer per element
// at the map's load factor of one.
constexpr std::uint64_t kTableNodeBytes =
    sizeof(void*) + sizeof(std::string_view) + sizeof(void*) + sizeof(std::size_t);
// One bucket pointer per element.
constexpr std::uint64_t kTableBucketBytes = sizeof(void*);

}  // namespace

// Models an allocator that adds an 8-byte header, rounds up to 16 and allocates at least 32.
// Examples: 20 gives 28, rounded to 32; 40 gives 48; 100 gives 112; 1 gives 16, raised to 32.
std::uint64_t allocation(std::uint64_t requested) {
    const std::uint64_t chunk = (requested + 8 + 15) & ~std::uint64_t{15};
    return std::max<std::uint64_t>(chunk, 32);
}

// The bytes of Array::allocate's block for the given item count.
std::uint64_t array_block(std::uint64_t items) { return allocation(sizeof(Array) + items * sizeof(Object)); }

// An empty dictionary has no block, as in take_from and the copy paths.
std::uint64_t dictionary_block(std::uint64_t entries) {
    return entries == 0 ? 0 : allocation(Dictionary::block_size(static_cast<std::size_t>(entries)));
}

// Short strings live inline; longer ones take the length prefix plus their bytes, as
// new_long_string allocates them.
std::uint64_t string_block(std::uint64_t size) {
    return size <= Object::kShortCapacity ? 0 : allocation(sizeof(std::size_t) + size);
}

std::uint64_t dictionary_build(std::uint64_t entries) {
    // take_from: the source of each entry's value, and the order of the
    // keys sorted, for dictionaries past the threshold.
    if (entries <= kIndexThreshold) return 0;
    // Example: 20 entries give allocation(160) = 176 plus allocation(80) = 96, which is 272.
    return allocation(entries * sizeof(std::int64_t)) + allocation(entries * sizeof(std::uint32_t));
}

// A SharedName's own allocation plus its string's heap buffer once the bytes no longer fit inside
// it.
std::uint64_t shared_name(std::uint64_t size) { return allocation(sizeof(detail::SharedName)) + string_heap(size); }

// The amount NameTable::shared adds to held_bytes_ for each newly interned name.
std::uint64_t table_name(std::uint64_t size) {
    return shared_name(size) + allocation(kTableNodeBytes) + kTableBucketBytes;
}

}  // namespace value_memory

}  // namespace vornel::pdf
