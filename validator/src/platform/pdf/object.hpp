// The object model of a loaded PDF file: the ten kinds of object, kept
// exactly as written (dictionary keys in file order, literal against
// hexadecimal strings, single-precision reals, references kept as references).
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornel {

// Object number and generation of an indirect object.
struct PdfObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
    friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace vornel

namespace vornel::pdf {

enum class ObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Stream,
    Reference,
};

class Object;
class Array;
class Dictionary;
class NameTable;
struct Stream;

namespace detail {
// The bytes of a name, shared by the copies of a name object or dictionary
// key (and by the equal names a NameTable hands out) and freed with the last
// of them.
struct SharedName;
SharedName* new_shared_name(std::string bytes);
SharedName* share_name(SharedName* name) noexcept;
void unshare_name(SharedName* name) noexcept;
std::string_view shared_name_bytes(const SharedName* name) noexcept;
}  // namespace detail

// A string object as read: its bytes after escape or hexadecimal decoding
// (a view into the object, valid while the object lives and stays in place),
// and whether it was written as <...>.
struct String {
    std::string_view bytes;
    bool hexadecimal = false;

    friend bool operator==(const String&, const String&) = default;
};

// The bytes of a name in one word, as dictionaries hold their keys: up to
// seven bytes are held in the word itself, longer names are a pointer to the
// same shared bytes that name objects use (copies share them). A Name reads as
// a std::string_view of its bytes and compares and orders exactly as a
// std::string of those bytes would.
class Name {
public:
    static constexpr std::size_t kInlineCapacity = 7;

    Name() noexcept { set_inline({}); }
    Name(std::string_view bytes);
    Name(const char* bytes) : Name(std::string_view(bytes)) {}
    Name(const std::string& bytes) : Name(std::string_view(bytes)) {}
    Name(std::string&& bytes);
    Name(const Name& other) noexcept : word_(other.word_) {
        if (!other.is_inline()) detail::share_name(shared());
    }
    Name(Name&& other) noexcept : word_(other.word_) { other.set_inline({}); }
    Name& operator=(const Name& other) noexcept {
        Name copy(other);
        swap(copy);
        return *this;
    }
    Name& operator=(Name&& other) noexcept {
        Name taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Name() {
        if (!is_inline()) detail::unshare_name(shared());
    }

    std::string_view view() const noexcept {
        if (is_inline()) return {inline_bytes(), static_cast<std::size_t>(tag() >> 1)};
        return detail::shared_name_bytes(shared());
    }
    operator std::string_view() const noexcept { return view(); }
    const char* data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }
    // Whether the bytes are held in the word (a name of up to seven bytes).
    bool is_inline() const noexcept { return (word_ & 1) != 0; }

    void swap(Name& other) noexcept { std::swap(word_, other.word_); }

    friend bool operator==(const Name& a, const Name& b) noexcept {
        return a.word_ == b.word_ || a.view() == b.view();
    }
    friend bool operator==(const Name& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Name& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const Name& a, const std::string& b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const Name& a, const Name& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const Name& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const Name& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const Name& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    // Concatenation gives a std::string, as it would for a std::string key.
    friend std::string operator+(std::string a, const Name& b) { return std::move(a.append(b.view())); }
    friend std::string operator+(const char* a, const Name& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const Name& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const Name& a, const char* b) { return std::string(a.view()).append(b); }

private:
    friend class NameTable;

    // Takes over one share of `name`.
    explicit Name(detail::SharedName* name) noexcept : word_(reinterpret_cast<std::uintptr_t>(name)) {}

    // An inline name keeps (size << 1) | 1 in the byte that holds the lowest
    // bits of the word, where a pointer to a shared block (aligned to at least
    // two bytes) always has a 0 bit; the bytes follow in the other seven.
    static constexpr std::size_t kTagByte = std::endian::native == std::endian::little ? 0 : sizeof(std::uintptr_t) - 1;
    static constexpr std::size_t kFirstByte = kTagByte == 0 ? 1 : 0;

    unsigned char tag() const noexcept {
        unsigned char bytes[sizeof word_];
        std::memcpy(bytes, &word_, sizeof word_);
        return bytes[kTagByte];
    }
    const char* inline_bytes() const noexcept { return reinterpret_cast<const char*>(&word_) + kFirstByte; }
    detail::SharedName* shared() const noexcept { return reinterpret_cast<detail::SharedName*>(word_); }
    void set_inline(std::string_view bytes) noexcept {
        unsigned char word[sizeof word_] = {};
        word[kTagByte] = static_cast<unsigned char>((bytes.size() << 1) | 1);
        if (!bytes.empty()) std::memcpy(word + kFirstByte, bytes.data(), bytes.size());
        std::memcpy(&word_, word, sizeof word_);
    }

    std::uintptr_t word_;
};

static_assert(sizeof(std::uintptr_t) == 8 && sizeof(Name) == 8, "a name key is one word");

// A dictionary: entries in file order, looked up by exact key bytes. A key
// written twice keeps the place of its first occurrence and the value of its
// last. Large dictionaries keep a sorted index so that lookups stay
// logarithmic. The entries (and the index) live in one block of their exact
// size behind one pointer, so that a dictionary is one word and a dictionary
// object needs one allocation.
class Dictionary {
public:
    using Entry = std::pair<Name, Object>;

    Dictionary() = default;
    explicit Dictionary(std::vector<Entry> entries);
    // From the entries of `entries` from `start` on (gathered in blocks, as
    // the parser gathers them, so that building a large dictionary never
    // holds a grown vector beside the exact-size one), which are moved in
    // and then removed.
    static Dictionary from_tail(std::deque<Entry>& entries, std::size_t start);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary() { free(); }

    const Object* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::span<const Entry> entries() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Sets key to value: replaces the value of an existing key in place,
    // otherwise appends.
    void set(Name key, Object value);

    // The bytes of the block that holds `entries` entries (and their index).
    static std::size_t block_size(std::size_t entries);

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    friend class Object;
    struct Block;

    template <class Entries>
    void take_from(Entries& entries);
    // A block for `size` entries, not yet constructed, with room for the
    // sorted index when there are more than a few.
    static Block* allocate(std::size_t size);
    Entry* begin_entries() const;
    std::uint32_t* sorted() const;  // null for small dictionaries
    std::optional<std::size_t> index_of(std::string_view key) const;
    void rebuild_index();
    // Moves the values that are themselves containers onto `pending` (used
    // when a container is torn down without recursion) and frees the block.
    void release_into(std::vector<Object>& pending) noexcept;
    void free() noexcept;

    Block* block_ = nullptr;
};

// One PDF object: a kind and one word. Strings and names of up to thirteen
// bytes are held in the object itself (over the bytes after the kind and the
// value word), and so is a dictionary (itself one pointer to its block of
// entries); arrays, streams and longer strings are owned through pointers (so
// that an object stays two words); copies are deep, except that the immutable
// bytes of a long name are shared, and destruction of deeply nested
// containers runs without recursion.
class Object {
public:
    Object() : integer_(0) {}  // null
    Object(const Object& other);
    // Moves and the destruction of values that own nothing (scalars, short
    // strings and names) are inline: a container of millions of such items
    // is moved and freed without a call per item.
    Object(Object&& other) noexcept
        : kind_(other.kind_), flags_(other.flags_), short_size_(other.short_size_), short_head_{}, integer_(0) {
        take_word(other);
    }
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object() {
        if (owns_heap()) release();
    }

    static Object null() { return Object(); }
    static Object boolean(bool value);
    static Object integer(std::int64_t value);
    static Object real(float value);
    static Object name(std::string bytes);
    static Object string(std::string bytes, bool hexadecimal = false);
    static Object array(std::vector<Object> items);
    // From items gathered in blocks (as the parser gathers them), moved into
    // the array's block; `items` is left empty.
    static Object array_from_blocks(std::deque<Object>&& items);
    // From the items of `items` from `start` on, which are moved into the
    // array's block and then removed.
    static Object array_from_tail(std::deque<Object>& items, std::size_t start);
    static Object dictionary(Dictionary dictionary);
    static Object stream(Stream stream);
    static Object reference(PdfObjectId id);

    ObjectKind kind() const { return kind_; }
    bool is_null() const { return kind_ == ObjectKind::Null; }

    // Each accessor gives the value when the object is of that kind.
    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_integer() const;
    std::optional<float> as_real() const;
    // Name bytes after #-decoding, and string bytes after decoding: views
    // into this object (or into the bytes of a long name, which its copies
    // share), valid while it lives and stays in place.
    std::optional<std::string_view> as_name() const;
    std::optional<String> as_string() const;
    const Array* as_array() const;
    // The dictionary of a Dictionary object only; a stream's dictionary is
    // reached through as_stream().
    const Dictionary* as_dictionary() const;
    const Stream* as_stream() const;
    std::optional<PdfObjectId> as_reference() const;

    // Mutable access for the parser while it builds an object.
    Array* mutable_array();
    Dictionary* mutable_dictionary();

    friend bool operator==(const Object& a, const Object& b);

private:
    friend class NameTable;

    // Copies `source`'s value into this null object; the children of a
    // container are left null and queued as (source, destination) pairs.
    void clone_shallow(const Object& source, std::vector<std::pair<const Object*, Object*>>& pending);
    void release() noexcept;
    // An array object that takes over the items of `items`.
    template <class Items>
    static Object take_items(Items& items);
    // Whether release() has anything to free.
    bool owns_heap() const {
        if ((flags_ & kShort) != 0) return false;
        return kind_ == ObjectKind::Name || kind_ == ObjectKind::String || kind_ == ObjectKind::Array ||
               kind_ == ObjectKind::Dictionary || kind_ == ObjectKind::Stream;
    }
    // Takes the value word and the head of short bytes of `other` (whose
    // kind, flags and short size this object has taken) and leaves `other`
    // null.
    void take_word(Object& other) noexcept {
        std::memcpy(short_head_, other.short_head_, sizeof short_head_);
        std::memcpy(&integer_, &other.integer_, sizeof integer_);
        other.kind_ = ObjectKind::Null;
        other.flags_ = 0;
        other.short_size_ = 0;
        other.integer_ = 0;
    }
    // A short string or name: its first bytes in short_head_, the rest over
    // the value word (short_tail_), read as one run of the object's bytes.
    void set_short_bytes(std::string_view bytes);
    std::string_view short_bytes() const {
        return {reinterpret_cast<const char*>(this) + kShortOffset, short_size_};
    }

    static constexpr std::uint8_t kHexadecimal = 1;  // a string written as <...>
    static constexpr std::uint8_t kShort = 2;        // a string or name held in the object itself
    static constexpr std::size_t kShortOffset = 3;  // after kind_, flags_ and short_size_
    static constexpr std::size_t kShortHead = 5;    // the bytes before the value word

public:
    // The longest string or name held in the object itself.
    static constexpr std::size_t kShortCapacity = kShortHead + sizeof(std::int64_t);

private:
    ObjectKind kind_ = ObjectKind::Null;
    std::uint8_t flags_ = 0;
    std::uint8_t short_size_ = 0;
    char short_head_[kShortHead] = {};
    union {
        bool bool_;
        std::int64_t integer_;
        float real_;
        PdfObjectId reference_;
        detail::SharedName* name_;
        char* long_string_;  // a size_t byte count, then the bytes
        char short_tail_[sizeof(std::int64_t)];
        Array* array_;           // the block of the items
        Dictionary dictionary_;  // one word: a pointer to its block
        Stream* stream_;
    };
};

static_assert(sizeof(Object) == 16, "an object is a kind and one word");

// Hands out name objects that share the bytes of equal names, so that a name
// repeated throughout a file (/Type, /Font, a resource name) is stored once.
// The objects do not depend on the table: they may outlive it.
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();

    Object name(std::string bytes);
    // The same sharing for dictionary keys: a key of more than seven bytes
    // shares the bytes of every equal key (and long name object) from this
    // table.
    Name key(std::string bytes);

    // The heap bytes the table's names hold, as value_memory counts them:
    // each distinct long name once, with its entry in the table.
    std::uint64_t held_bytes() const { return held_bytes_; }

private:
    // A share of the table's block for `bytes`, made on first use.
    detail::SharedName* shared(std::string bytes);

    // Keys view the bytes of the names they map to; the table holds a share
    // of each name, so the bytes stay put while the table lives.
    std::unordered_map<std::string_view, detail::SharedName*> names_;
    std::uint64_t held_bytes_ = 0;
};

// The heap bytes that values of the object model hold, for counting the
// memory of parsed values as the parser allocates it. Each block is counted
// as the allocator serves it: glibc's malloc adds an 8-byte header to the
// request, rounds up to 16 bytes and serves at least 32.
namespace value_memory {

std::uint64_t allocation(std::uint64_t requested);
// An object's own slot (in its container's block or the object table) is
// counted by whoever holds it; these count what the object owns beyond it.
std::uint64_t array_block(std::uint64_t items);
std::uint64_t dictionary_block(std::uint64_t entries);
// What building a dictionary from `entries` entries holds besides the
// entries and the block (the work lists of finding repeated keys).
std::uint64_t dictionary_build(std::uint64_t entries);
// The block of a string of `size` bytes: none for a short one.
std::uint64_t string_block(std::uint64_t size);
// The shared block of a name too long to be held inline.
std::uint64_t shared_name(std::uint64_t size);
// A name held by a NameTable, with its entry there.
std::uint64_t table_name(std::uint64_t size);

}  // namespace value_memory

// A bound on the memory that parsed values may hold, counted as they are
// built; a default budget is unbounded.
class MemoryBudget {
public:
    MemoryBudget() = default;
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_; }
    // Counts `bytes` more, or nothing when that would pass the limit.
    bool charge(std::uint64_t bytes) {
        if (bytes > limit_ - used_) return false;
        used_ += bytes;
        return true;
    }
    // Gives back `bytes` counted before (values freed again).
    void release(std::uint64_t bytes) { used_ -= std::min(bytes, used_); }

private:
    std::uint64_t limit_ = UINT64_MAX;
    std::uint64_t used_ = 0;
};

// The items of an array object, read in place: one block of the exact size,
// this small header with the count and then the items, so that an array
// object needs one allocation. It reads like a const std::vector<Object>;
// arrays are built as a std::vector<Object> (or the parser's blocks) and
// handed to Object::array, which moves the items into the block. The block
// stays at its address while the object that owns it moves.
class Array {
public:
    using value_type = Object;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Object&;
    using const_reference = const Object&;
    using pointer = Object*;
    using const_pointer = const Object*;
    using iterator = Object*;
    using const_iterator = const Object*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    std::size_t size() const noexcept { return static_cast<std::size_t>(size_); }
    bool empty() const noexcept { return size_ == 0; }
    Object* data() noexcept;
    const Object* data() const noexcept;
    iterator begin() noexcept { return data(); }
    iterator end() noexcept;
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    Object& operator[](std::size_t i) noexcept;
    const Object& operator[](std::size_t i) const noexcept;
    Object& front() noexcept { return (*this)[0]; }
    const Object& front() const noexcept { return (*this)[0]; }
    Object& back() noexcept { return (*this)[size() - 1]; }
    const Object& back() const noexcept { return (*this)[size() - 1]; }

    friend bool operator==(const Array& a, const std::vector<Object>& b);

private:
    friend class Object;

    explicit Array() noexcept = default;
    // A block for `size` items with none constructed yet: the caller
    // constructs them in order, counting each in size_.
    static Array* allocate(std::size_t size);
    // Destroys the items and frees the block.
    static void free(Array* block) noexcept;

    std::uint64_t size_ = 0;
};

static_assert(sizeof(Array) % alignof(Object) == 0, "the items follow the array's header");
inline const Object* Array::data() const noexcept { return reinterpret_cast<const Object*>(this + 1); }
inline Object* Array::data() noexcept { return reinterpret_cast<Object*>(this + 1); }
inline Array::iterator Array::end() noexcept { return data() + size(); }
inline Array::const_iterator Array::end() const noexcept { return data() + size(); }
inline Object& Array::operator[](std::size_t i) noexcept { return data()[i]; }
inline const Object& Array::operator[](std::size_t i) const noexcept { return data()[i]; }

struct Dictionary::Block {
    std::uint32_t size = 0;
    bool indexed = false;
};

inline Dictionary::Entry* Dictionary::begin_entries() const {
    static_assert(sizeof(Block) % alignof(Entry) == 0);
    return block_ == nullptr ? nullptr : reinterpret_cast<Entry*>(reinterpret_cast<char*>(block_) + sizeof(Block));
}
inline std::span<const Dictionary::Entry> Dictionary::entries() const { return {begin_entries(), size()}; }
inline std::size_t Dictionary::size() const { return block_ == nullptr ? 0 : block_->size; }

// The stored bytes of a stream: either owned, or a view into the bytes the
// document was loaded from, so that loading does not copy every stream's data.
// A view stays valid as long as the document (or the caller's bytes it was
// loaded from) lives.
class StreamData {
public:
    StreamData() = default;
    StreamData(std::string owned) : owned_(std::move(owned)) {}
    StreamData(const char* owned) : owned_(owned) {}
    static StreamData borrowed(std::string_view bytes) {
        StreamData data;
        data.view_ = bytes;
        data.borrowed_ = true;
        return data;
    }

    std::string_view view() const { return borrowed_ ? view_ : std::string_view(owned_); }
    operator std::string_view() const { return view(); }
    const char* data() const { return view().data(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const StreamData& a, const StreamData& b) { return a.view() == b.view(); }
    friend bool operator==(const StreamData& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const StreamData& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const StreamData& a, const char* b) { return a.view() == b; }

private:
    std::string owned_;
    std::string_view view_;
    bool borrowed_ = false;
};

// A stream: its dictionary, its stored data still encoded, and the position in
// the file where that data starts, when the parser read it from the file.
struct Stream {
    Dictionary dictionary;
    StreamData data;
    std::optional<std::uint64_t> data_start;

    friend bool operator==(const Stream&, const Stream&) = default;
};

}  // namespace vornel::pdf
// as_name() and as_string() give optionals. Comparing one with nullptr would
// compile (the nullptr becomes a string_view of a null pointer) and test
// nothing useful; these deleted overloads make such a comparison an error.
namespace vornel {
bool operator==(const std::optional<std::string_view>&, std::nullptr_t) = delete;
bool operator==(const std::optional<pdf::String>&, std::nullptr_t) = delete;
namespace pdf {
bool operator==(const std::optional<std::string_view>&, std::nullptr_t) = delete;
bool operator==(const std::optional<String>&, std::nullptr_t) = delete;
}  // namespace pdf
}  // namespace vornel
