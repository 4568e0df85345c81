// The implementation limits of PDF/A (ISO 19005-1, 6.1.12; ISO 19005-2, 6.1.13)
// tested on every value of a file: integer and real ranges, real precision,
// string, name, array and dictionary sizes. Two collectors share one record:
// one for values read from the raw bytes, one for values of the parsed object
// model that the raw pass did not reach. They record object ids only; the
// rules turn each non-empty list into a failure.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pdf/object.hpp"
#include "syntax/raw_value.hpp"

namespace vornel {

struct SyntaxSummary;

// Each list holds the id of the object a value was found in, once per
// offending value, in the order the values were met; values of a trailer are
// listed under 0 0.
struct ObjectLimitsSummary {
    std::vector<PdfObjectId> integer_range_ids;        // outside the signed 32-bit range
    std::vector<PdfObjectId> real_range_pdfa1_ids;     // magnitude above 32767.0, or not finite
    std::vector<PdfObjectId> real_range_pdfa2_ids;     // magnitude above 3.403e38, or not finite
    std::vector<PdfObjectId> real_minimum_ids;         // nonzero, magnitude below 1.175e-38
    std::vector<PdfObjectId> string_length_pdfa1_ids;  // more than 65535 bytes
    std::vector<PdfObjectId> string_length_pdfa2_ids;  // more than 32767 bytes
    std::vector<PdfObjectId> name_length_ids;          // more than 127 bytes
    std::vector<PdfObjectId> array_length_ids;         // more than 8191 items
    std::vector<PdfObjectId> dictionary_length_ids;    // more than 4095 non-null entries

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
// that a value read once can be recorded under several ids.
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
    // One entry per finding, in the order met.
    std::vector<List> findings;
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;

    static RawValueFindings of(const RawValue& value);
    // Appends the findings to `summary` under the id given.
    void record(std::uint32_t number, std::uint16_t generation, SyntaxSummary& summary) const;
};

}  // namespace vornel
