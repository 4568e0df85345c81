// XMP and PDF dates: the XMP date grammar, the PDF date grammar of the Info
// dictionary, and their comparison as instants.
//
// A date written without a time zone is read in the host's local time zone
// (TZ or the system's configuration, through the C library). The calendar
// rules are lenient: fields out of range carry over into the next larger unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornel::metadata {

struct ParsedDate {
    // Minutes east of UTC ("Z" is 0); none for a date without zone.
    std::optional<std::int32_t> zone;
    std::int32_t year = 0;
    // 0 for January; -1 when the text gives only a year.
    std::int32_t month_index = -1;
    // 0 when the text gives no day.
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    // Read by from_xmp (proleptic Gregorian calendar, local zone when none is
    // given); false for a PDF date (Julian before 15 October 1582, a zone
    // required).
    bool is_xmp = false;

    // The XMP date grammar (ISO 8601 as the XMP Specification restricts it):
    // ASCII digits only, fields clamped to their ranges, the empty text a
    // date of year 0. None when the text is not a date.
    static std::optional<ParsedDate> from_xmp(std::string_view text);

    // Milliseconds since 1970-01-01T00:00:00 UTC; none on overflow, for a PDF
    // date without zone, or for a local time that cannot be placed.
    std::optional<std::int64_t> instant_millis() const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// The PDF date of an Info entry ("D:YYYYMMDDHHmmSSOHH'mm'"), read as UTF-16
// code units; a digit is any Nd digit of the Basic Multilingual Plane. A
// date without zone is UTC. None when the text is not a PDF date.
std::optional<ParsedDate> parse_pdf_date(std::string_view text);

// Whether the Info text is a PDF date, the XMP text an XMP date, and both
// denote the same millisecond.
bool dates_equivalent(std::string_view info_text, std::string_view xmp_text);

// The two digits at `position`; `default_value` when the text ends at or
// before `position`; none when two digits do not stand there.
std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t position,
                                              std::int32_t default_value);

// The zone of a PDF date, from position 16: minutes east of UTC, or none
// when the zone is malformed. No zone at all is UTC; hours above 23 or
// minutes above 59 read as UTC.
std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units);

// A local wall-clock reading, in seconds since 1970-01-01T00:00:00 as if the
// reading were UTC.
using LocalSeconds = std::int64_t;

// The UTC offset (seconds east) of the nearest earlier local time that
// exists in the local zone, stepping back 1 to 180 minutes; of two offsets
// the smaller. None when no such time exists.
std::optional<std::int64_t> local_offset_before(LocalSeconds local);

}  // namespace vornel::metadata
