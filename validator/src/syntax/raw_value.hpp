// A small reader of PDF values straight from the input bytes, beside the PDF
// object parser. The raw-syntax inspection measures what it reads here (string
// lengths after decoding, names after escape decoding, dictionaries with their
// repeated keys) and reads trailers, cross-reference stream dictionaries and
// the linearization dictionary with it.
//
// The reader never fails a load: it gives a value or nothing. It is bounded by
// a nesting limit and by a count of values per parser, and it knows nothing of
// indirect objects, streams or cross-reference data; callers position it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornel {

namespace syntax {
class StringIndex;
class ContainerMemo;
}  // namespace syntax

struct RawValueFindings;

// The signed 128-bit integer type of raw integers.
__extension__ using RawInteger = __int128;

struct RawEntry;

// One value as written. Arrays and dictionaries own their items; copying,
// comparing and destroying a tree never recurse, whatever its depth.
class RawValue {
public:
    enum class Kind : std::uint8_t {
        Null,
        Boolean,  // true and false are not told apart
        Integer,
        Real,
        Name,
        String,
        Array,
        Dictionary,
        Reference,  // the two numbers are not kept
        Other,      // a token that is no PDF value, or a number the reader refuses
    };

    RawValue() = default;
    RawValue(const RawValue& other);
    RawValue(RawValue&& other) noexcept;
    RawValue& operator=(const RawValue& other);
    RawValue& operator=(RawValue&& other) noexcept;
    ~RawValue();

    static RawValue null() { return RawValue(Kind::Null); }
    static RawValue boolean() { return RawValue(Kind::Boolean); }
    static RawValue integer(RawInteger value);
    static RawValue real(double value);
    static RawValue name(std::string bytes);
    // A literal string: no hexadecimal digits, always valid.
    static RawValue literal_string(std::string bytes);
    static RawValue hex_string(std::string bytes, std::uint64_t hex_digit_count, bool hex_digits_valid);
    // A string read only for its extent: its decoded size and hexadecimal
    // facts are known, its bytes are not; `source` is its opening byte.
    static RawValue unread_string(std::uint64_t source, std::uint64_t decoded_size, bool is_hex,
                                  std::uint64_t hex_digit_count, bool hex_digits_valid);
    static RawValue array(std::vector<RawValue> items);
    static RawValue dictionary(std::vector<RawEntry> entries);
    static RawValue reference() { return RawValue(Kind::Reference); }
    static RawValue other() { return RawValue(Kind::Other); }

    Kind kind() const { return kind_; }

    // Integer: the value (0 for other kinds).
    RawInteger integer_value() const { return integer_; }
    // Real: the value (0 for other kinds).
    double real_value() const { return real_; }
    // Name: the bytes after escape decoding; String: the decoded bytes.
    const std::string& bytes() const { return bytes_; }
    // String: the number of decoded bytes, whether or not they were kept.
    std::uint64_t string_size() const { return bytes_unread_ ? unread_size_ : bytes_.size(); }
    // String: read by unread_string, so bytes() is empty; source() is where
    // it opens.
    bool bytes_unread() const { return bytes_unread_; }
    std::uint64_t source() const { return source_; }
    // String: the number of characters between < and > of a hexadecimal
    // string other than white space (0 for a literal string).
    std::uint64_t hex_digit_count() const { return hex_digit_count_; }
    bool is_hex() const { return is_hex_; }
    // String: every character of a hexadecimal string was a hexadecimal digit
    // (always true for a literal string).
    bool hex_digits_valid() const { return hex_digits_valid_; }
    // Array: the items in order.
    const std::vector<RawValue>& items() const { return items_; }
    // Dictionary: the entries in file order, repeated keys included.
    const std::vector<RawEntry>& entries() const { return entries_; }

    // The value of the last entry whose key equals `key`, or nothing (also
    // for a value that is not a dictionary).
    const RawValue* dictionary_value(std::string_view key) const;

    friend bool operator==(const RawValue& a, const RawValue& b);

private:
    explicit RawValue(Kind kind);
    bool has_children() const { return !items_.empty() || !entries_.empty(); }
    // Moves the children out and empties this value's containers.
    void detach_children(std::vector<RawValue>& into);
    // Tears the children down one at a time, never recursing.
    void destroy_children();
    // Takes every member of `other`, whose containers this value's are
    // already empty of.
    void take(RawValue& other) noexcept;
    // Copies every member but the bytes and the children.
    void copy_scalars_from(const RawValue& other) noexcept;

    Kind kind_ = Kind::Null;
    bool is_hex_ = false;
    bool hex_digits_valid_ = true;
    std::uint64_t hex_digit_count_ = 0;
    RawInteger integer_ = 0;
    double real_ = 0;
    bool bytes_unread_ = false;
    std::uint64_t unread_size_ = 0;
    std::uint64_t source_ = 0;
    std::string bytes_;
    std::vector<RawValue> items_;
    std::vector<RawEntry> entries_;
};

// One dictionary entry: the key's decoded name bytes and the value.
struct RawEntry {
    std::string key;
    RawValue value;

    friend bool operator==(const RawEntry& a, const RawEntry& b) = default;
};

// Defined after RawEntry, which RawValue's members need complete. Moves and
// the destructor are inline: the parser moves every scalar it reads a few
// times, and a moved vector is left empty, so a moved-from value holds no
// children.
inline RawValue::RawValue(Kind kind) : kind_(kind) {}

inline RawValue::RawValue(RawValue&& other) noexcept = default;

inline RawValue::~RawValue() {
    if (has_children()) destroy_children();
}

inline RawValue& RawValue::operator=(RawValue&& other) noexcept {
    if (this == &other) return *this;
    if (has_children()) {
        // The old tree is torn down by a local's (non-recursive) destructor,
        // after `other` (which may lie inside it) has been taken.
        RawValue old(std::move(*this));
        take(other);
        return *this;
    }
    take(other);
    return *this;
}

inline void RawValue::copy_scalars_from(const RawValue& other) noexcept {
    kind_ = other.kind_;
    is_hex_ = other.is_hex_;
    hex_digits_valid_ = other.hex_digits_valid_;
    hex_digit_count_ = other.hex_digit_count_;
    integer_ = other.integer_;
    real_ = other.real_;
    bytes_unread_ = other.bytes_unread_;
    unread_size_ = other.unread_size_;
    source_ = other.source_;
}

inline void RawValue::take(RawValue& other) noexcept {
    copy_scalars_from(other);
    bytes_ = std::move(other.bytes_);
    items_ = std::move(other.items_);
    entries_ = std::move(other.entries_);
}

// Reads one value at a time from borrowed bytes. One parser serves one
// object, trailer or dictionary; it owns nothing but its counters.
//
// Nesting is handled with an explicit stack, so any `max_depth` up to
// 2^64 - 1 is safe: the result is that of the recursive reading, and no input
// can overflow the native stack.
class RawParser {
public:
    RawParser(std::span<const std::uint8_t> bytes, std::uint64_t position, std::uint64_t max_depth,
              std::uint64_t max_values)
        : bytes_(bytes), pos_(position), max_depth_(max_depth), max_values_(max_values) {}

    std::uint64_t position() const { return pos_; }
    void set_position(std::uint64_t position) { pos_ = position; }
    std::uint64_t values_read() const { return values_read_; }
    std::uint64_t max_depth() const { return max_depth_; }
    std::uint64_t max_values() const { return max_values_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    bool at_end() const { return pos_ >= bytes_.size(); }

    // Lets the string readers answer long strings from `index` (which must
    // index these bytes) as unread strings, and tell it what they scanned.
    // Every other fact of the values read stays the same.
    void set_string_index(syntax::StringIndex* index) { strings_ = index; }

    // Remembers array and dictionary reads in `memo` and reuses them (see
    // syntax/container_memo.hpp): a remembered read this parser's remaining
    // depth and value count cover is taken as it was, and where this parser
    // runs out in a remembered body it stops where it would, without reading
    // the body up to there. `memo` must serve these bytes and this nesting
    // limit only. A reused container is given as an empty array, or as a
    // dictionary holding only the memo's kept entries: read the findings of
    // such values with parse_value_with_findings. A read that runs out of
    // values or depth also reads, before it returns, the bodies it ran out in
    // from their opening brackets, so that later reads of them take that
    // read's place.
    void set_container_memo(syntax::ContainerMemo* memo) { memo_ = memo; }

    // parse_value that also gives the implementation-limit findings of the
    // value read, when it parses.
    std::optional<RawValue> parse_value_with_findings(std::uint64_t depth, RawValueFindings& findings);

    // Reads one value at nesting depth `depth` (0 for a top-level value). On
    // failure the position stays wherever the failing reader stopped.
    std::optional<RawValue> parse_value(std::uint64_t depth);

    // Advances over white space and comments ("%" up to, not including, the
    // next CR or LF), repeatedly.
    void skip_space_and_comments();

    // True, and the position moves past `keyword`, when the bytes at the
    // position equal it and are followed by a PDF delimiter or the end.
    // Skips nothing first.
    bool consume_keyword(std::string_view keyword);

    // The readers of the scalar values that parse_value dispatches to, each
    // called at its opening byte; arrays and dictionaries are read by
    // parse_value itself, on its own stack.
    std::optional<RawValue> parse_name();
    std::optional<RawValue> parse_hex_string();
    std::optional<RawValue> parse_literal_string();

private:
    struct Frame;

    std::optional<RawValue> run(std::uint64_t depth, RawValueFindings* findings);
    // Reads the bodies deferred in the container memo (see the definition).
    void read_deferred();
    // Whether the memo's remembered read of the body serves every parser
    // with this parser's limits, whatever it has left there.
    bool serves_every_read(std::uint64_t body, bool dictionary) const;
    // The findings of a dictionary whose ">>" was just read, from the last
    // entry of each key; `kept` receives the last entries of the memo's kept
    // keys whose values are not containers (none without a memo).
    RawValueFindings closed_dictionary_findings(const Frame& frame, std::vector<RawEntry>& kept) const;
    // The scalar value that opens with `c`, the byte at the position (no "["
    // or "<<").
    std::optional<RawValue> parse_scalar(std::uint8_t c);
    std::optional<RawValue> parse_number();
    RawValue parse_other();
    std::optional<RawValue> read_hex_string();
    std::optional<RawValue> read_literal_string();

    std::span<const std::uint8_t> bytes_;
    std::uint64_t pos_;
    std::uint64_t max_depth_;
    std::uint64_t max_values_;
    std::uint64_t values_read_ = 0;
    syntax::StringIndex* strings_ = nullptr;
    syntax::ContainerMemo* memo_ = nullptr;
    // Whether bodies this parser runs out in are deferred to the memo (not
    // for the parsers that read deferred bodies).
    bool defers_ = true;
};

}  // namespace vornel
