// The implementation limits of PDF/A (ISO 19005-1, 6.1.12; ISO 19005-2, 6.1.13)
// tested on every value of a file: integer and real ranges, real precision,
// string, name, array and dictionary sizes. Two collectors share one record:
// one for values read from the raw bytes, one for values of the parsed object
// model that the raw pass did not reach. They record object ids only; the
// rules turn each non-empty list into a failure.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "platform/pdf/object.hpp"
#include "syntax/raw_value.hpp"

namespace vornel {

struct SyntaxSummary;

// The findings of one kind, one per offending value in the order the values
// were met, each naming the object the value was found in. What the rules
// read of them is kept: how many there are (so whether there is any, or
// exactly one) and the first object named. Many findings, or many objects
// sharing one offending value, therefore cost no memory.
class ObjectIdFindings {
public:
    ObjectIdFindings() = default;
    ObjectIdFindings(std::initializer_list<PdfObjectId> ids) {
        for (const PdfObjectId& id : ids) add(id);
    }

    // Appends `times` findings naming `id`.
    void add(PdfObjectId id, std::uint64_t times = 1) {
        if (times == 0) return;
        if (count_ == 0) first_ = id;
        count_ += times;
    }

    bool empty() const { return count_ == 0; }
    std::uint64_t size() const { return count_; }
    // The object of the first finding; 0 0 when there is none.
    const PdfObjectId& front() const { return first_; }

    friend bool operator==(const ObjectIdFindings&, const ObjectIdFindings&) = default;

private:
    std::uint64_t count_ = 0;
    PdfObjectId first_{};
};

// Values of a trailer are counted under 0 0.
struct ObjectLimitsSummary {
    ObjectIdFindings integer_range_ids;        // outside the signed 32-bit range
    ObjectIdFindings real_range_pdfa1_ids;     // magnitude above 32767.0, or not finite
    ObjectIdFindings real_range_pdfa2_ids;     // magnitude above 3.403e38, or not finite
    ObjectIdFindings real_minimum_ids;         // nonzero, magnitude below 1.175e-38
    ObjectIdFindings string_length_pdfa1_ids;  // more than 65535 bytes
    ObjectIdFindings string_length_pdfa2_ids;  // more than 32767 bytes
    ObjectIdFindings name_length_ids;          // more than 127 bytes
    ObjectIdFindings array_length_ids;         // more than 8191 items
    ObjectIdFindings dictionary_length_ids;    // more than 4095 non-null entries

    friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

// Records the findings of a raw value (and of everything nested in it) under
// the object id given, and turns on the hexadecimal-string flags of `summary`.
void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary);

// Records the findings of a value of the parsed object model (and of
// everything nested in it; a stream's dictionary, not its data) under the
// object id given.
void collect_parsed_value_findings(const pdf::Object& value, std::uint32_t number, std::uint16_t generation,
                                   SyntaxSummary& summary);

// The findings of one raw value, independent of the object it belongs to, so
// that a value read once can be recorded under several ids. Findings of one
// value all name the same object, so they are counted per list; the counts of
// a container are its own findings plus those of the values it holds (for a
// dictionary, the last value of each key).
struct RawValueFindings {
    // The lists of ObjectLimitsSummary, in field order.
    enum class List : std::uint8_t {
        IntegerRange,
        RealRangePdfa1,
        RealRangePdfa2,
        RealMinimum,
        StringLengthPdfa1,
        StringLengthPdfa2,
        NameLength,
        ArrayLength,
        DictionaryLength,
    };
    static constexpr std::size_t kLists = 9;
    // The number of findings in each list, indexed by List.
    std::array<std::uint64_t, kLists> counts{};
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;

    static RawValueFindings of(const RawValue& value);
    // The findings of a value that holds no other values; nothing for an
    // array or dictionary, whose findings depend on what they hold.
    static RawValueFindings of_scalar(const RawValue& value);
    // The findings of an array's or a dictionary's size alone.
    static RawValueFindings of_array_size(std::uint64_t items);
    static RawValueFindings of_dictionary_size(std::uint64_t non_null_entries);

    std::uint64_t count(List list) const { return counts[static_cast<std::size_t>(list)]; }
    void add(List list, std::uint64_t times = 1) { counts[static_cast<std::size_t>(list)] += times; }
    // Adds the findings of a value held by this one.
    void add(const RawValueFindings& other);
    // Adds the findings of a scalar held by this one: add(of_scalar(value)).
    void add_scalar(const RawValue& value);

    // Appends the findings to `summary` under the id given, or, with `ids`,
    // under each of that many consecutive numbers from `number` in turn
    // (what the lists keep of that is the first id and the total).
    void record(std::uint32_t number, std::uint16_t generation, SyntaxSummary& summary, std::uint64_t ids = 1) const;

    friend bool operator==(const RawValueFindings&, const RawValueFindings&) = default;
};

}  // namespace vornel
