#include "metadata/dates.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <string>

#include "metadata/identification.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::metadata {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Julian Day Number of 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 2440588;
// The last Julian Day Number read in the Julian calendar (14 October 1582 of
// the Gregorian calendar); later days are Gregorian.
constexpr std::int64_t kLastJulianDay = 2299160;
// Offsets in force within this distance of a local reading are the only
// ones it can have: no zone is more than 26 hours from UTC.
constexpr std::int64_t kOffsetReach = 26 * 3600;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// a * b + c, or none on overflow.
std::optional<std::int64_t> mul_add(std::int64_t a, std::int64_t b, std::int64_t c) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) return std::nullopt;
    return sum;
}

std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// The year and month (1 to 12) of a year and a month index that may lie
// outside 0..11.
struct YearMonth {
    std::int64_t year;
    std::int64_t month;
};

YearMonth normalize_month(std::int32_t year, std::int32_t month_index) {
    const std::int64_t carry = floor_div(month_index, 12);
    return {static_cast<std::int64_t>(year) + carry, month_index - carry * 12 + 1};
}

// Julian Day Numbers by the usual integer formulas; `day` may be 0 or past
// the end of the month and carries over. Valid for years after -4800, which
// covers every four-digit year.
std::int64_t gregorian_day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::int64_t julian_day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
}

// The UTC offset in seconds that the local zone has at a UTC instant.
std::optional<std::int64_t> offset_at(std::int64_t utc_seconds) {
    if (utc_seconds < std::numeric_limits<std::time_t>::min() ||
        utc_seconds > std::numeric_limits<std::time_t>::max()) {
        return std::nullopt;
    }
    const auto t = static_cast<std::time_t>(utc_seconds);
    std::tm broken_down{};
    if (::localtime_r(&t, &broken_down) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(broken_down.tm_gmtoff);
}

// The offsets under which a local reading exists: none in a gap (clocks
// turned forward), two in an overlap (clocks turned back), one otherwise.
// Ascending.
struct LocalOffsets {
    std::array<std::int64_t, 3> values{};
    std::size_t count = 0;

    void insert(std::int64_t offset) {
        std::size_t at = 0;
        while (at < count && values[at] < offset) ++at;
        if ((at < count && values[at] == offset) || count == values.size()) return;
        for (std::size_t i = count; i > at; --i) values[i] = values[i - 1];
        values[at] = offset;
        ++count;
    }
};

LocalOffsets local_offsets(LocalSeconds local) {
    LocalOffsets result;
    if (local < std::numeric_limits<std::int64_t>::min() + kOffsetReach ||
        local > std::numeric_limits<std::int64_t>::max() - kOffsetReach) {
        return result;
    }
    // Every offset the reading can have is in force somewhere within the
    // reach around it; the zone changes at most once in that span in
    // practice, so the offsets at its ends and middle are the candidates.
    for (const std::int64_t probe : {local - kOffsetReach, local, local + kOffsetReach}) {
        const std::optional<std::int64_t> candidate = offset_at(probe);
        if (!candidate) continue;
        if (offset_at(local - *candidate) == candidate) result.insert(*candidate);
    }
    return result;
}

std::u16string utf16_units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = utf8::decode_next_per_byte(text, at);
        if (c > 0xFFFF) {
            const char32_t v = c - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// The two digits at `position`, or none.
std::optional<std::int32_t> digit_pair(std::u16string_view units, std::size_t position) {
    if (position + 1 >= units.size()) return std::nullopt;
    const std::optional<std::uint8_t> tens = decimal_digit_value(units[position]);
    const std::optional<std::uint8_t> ones = decimal_digit_value(units[position + 1]);
    if (!tens || !ones) return std::nullopt;
    return *tens * 10 + *ones;
}

// The zone of an XMP date at `position`: the end of the text (no zone), "Z",
// or "+"/"-" with hours and optional ":" minutes, ending the text.
bool read_xmp_zone(std::string_view text, std::size_t position, ParsedDate& date) {
    if (position == text.size()) return true;
    const char sign = text[position];
    if (sign == 'Z') {
        date.zone = 0;
        return position + 1 == text.size();
    }
    if (sign != '+' && sign != '-') return false;
    ++position;
    const GatheredInteger hours = gather_xmp_integer(text, position, 23);
    if (!hours.read) return false;
    std::int32_t minutes = 0;
    if (position < text.size() && text[position] == ':') {
        ++position;
        const GatheredInteger read = gather_xmp_integer(text, position, 59);
        if (!read.read) return false;
        minutes = read.value;
    }
    if (position != text.size()) return false;
    const std::int32_t offset = hours.value * 60 + minutes;
    date.zone = sign == '-' ? -offset : offset;
    return true;
}

}  // namespace

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate date;
    date.is_xmp = true;
    if (text.empty()) return date;

    std::size_t at = text.front() == '-' ? 1 : 0;  // a leading "-" does not make the year negative
    const auto at_end = [&] { return at == text.size(); };
    const auto next_is = [&](char c) { return at < text.size() && text[at] == c; };

    const GatheredInteger year = gather_xmp_integer(text, at, 9999);
    if (!year.read) return std::nullopt;
    date.year = year.value;
    if (at_end()) return date;

    if (!next_is('-')) return std::nullopt;
    ++at;
    const GatheredInteger month = gather_xmp_integer(text, at, 12);
    if (!month.read) return std::nullopt;
    date.month_index = std::max(month.value, 1) - 1;
    if (at_end()) return date;

    if (!next_is('-')) return std::nullopt;
    ++at;
    const GatheredInteger day = gather_xmp_integer(text, at, 31);
    if (!day.read) return std::nullopt;
    date.day = std::max(day.value, 1);
    if (at_end()) return date;

    if (!next_is('T')) return std::nullopt;
    ++at;
    const GatheredInteger hour = gather_xmp_integer(text, at, 23);
    if (!hour.read) return std::nullopt;
    date.hour = hour.value;

    if (next_is(':')) {
        ++at;
        const GatheredInteger minute = gather_xmp_integer(text, at, 59);
        if (!minute.read) return std::nullopt;
        date.minute = minute.value;
        if (next_is(':')) {
            ++at;
            const GatheredInteger second = gather_xmp_integer(text, at, 59);
            if (!second.read) return std::nullopt;
            date.second = second.value;
            if (next_is('.')) {
                ++at;
                const std::size_t start = at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
                if (at == start) return std::nullopt;
                std::int32_t millis = 0;
                for (std::size_t i = 0; i < 3; ++i) {
                    millis = millis * 10 + (start + i < at ? text[start + i] - '0' : 0);
                }
                date.millisecond = millis;
            }
        }
    }
    if (!read_xmp_zone(text, at, date)) return std::nullopt;
    return date;
}

std::optional<std::int64_t> ParsedDate::instant_millis() const {
    const auto [y, m] = normalize_month(year, month_index);
    const std::int64_t time_millis =
        static_cast<std::int64_t>(hour) * 3600000 + static_cast<std::int64_t>(minute) * 60000 +
        static_cast<std::int64_t>(second) * 1000 + millisecond;

    if (!is_xmp) {
        if (!zone) return std::nullopt;
        std::int64_t day_number = gregorian_day_number(y, m, day);
        if (day_number <= kLastJulianDay) day_number = julian_day_number(y, m, day);
        const auto date_millis = mul_add(day_number - kUnixEpochDay, kSecondsPerDay * 1000, time_millis);
        if (!date_millis) return std::nullopt;
        return add(*date_millis, -static_cast<std::int64_t>(*zone) * 60000);
    }

    // Proleptic Gregorian: the first day of the month, plus day - 1 days.
    const std::int64_t days = gregorian_day_number(y, m, 1) - kUnixEpochDay + (day - 1);
    const auto local_seconds = mul_add(days, kSecondsPerDay,
                                       static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second);
    if (!local_seconds) return std::nullopt;
    std::int64_t offset_seconds = 0;
    if (zone) {
        offset_seconds = static_cast<std::int64_t>(*zone) * 60;
    } else {
        const LocalOffsets offsets = local_offsets(*local_seconds);
        if (offsets.count > 0) {
            // Of two readings (clocks turned back) the later instant, which is
            // the one with the smaller offset.
            offset_seconds = offsets.values[0];
        } else if (const std::optional<std::int64_t> before = local_offset_before(*local_seconds)) {
            offset_seconds = *before;
        } else {
            return std::nullopt;
        }
    }
    const auto utc_seconds = add(*local_seconds, -offset_seconds);
    if (!utc_seconds) return std::nullopt;
    return mul_add(*utc_seconds, 1000, millisecond);
}

std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t position,
                                              std::int32_t default_value) {
    if (units.size() <= position) return default_value;
    return digit_pair(units, position);
}

std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units) {
    constexpr std::size_t kZone = 16;
    if (units.size() <= kZone) return 0;
    const char16_t mark = units[kZone];
    if (mark == u'Z') {
        if (units.size() == kZone + 1) return 0;
        // "Z" may be followed by a zero offset written out.
        const std::optional<std::int32_t> hours = digit_pair(units, kZone + 1);
        if (!hours || *hours != 0) return std::nullopt;
        if (units.size() == kZone + 3) return 0;
        if (units[kZone + 3] != u'\'' || units.size() != kZone + 6) return std::nullopt;
        const std::optional<std::int32_t> minutes = digit_pair(units, kZone + 4);
        if (!minutes || *minutes != 0) return std::nullopt;
        return 0;
    }
    if (mark != u'+' && mark != u'-') return std::nullopt;
    if (units.size() == kZone + 1) return 0;
    const std::optional<std::int32_t> hours = digit_pair(units, kZone + 1);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    if (units.size() > kZone + 3) {
        if (units[kZone + 3] != u'\'') return std::nullopt;
        if (units.size() > kZone + 4) {
            if (units.size() != kZone + 6) return std::nullopt;
            const std::optional<std::int32_t> read = digit_pair(units, kZone + 4);
            if (!read) return std::nullopt;
            minutes = *read;
        }
    }
    // An offset out of range is read as UTC rather than refused.
    if (*hours > 23 || minutes > 59) return 0;
    const std::int32_t offset = *hours * 60 + minutes;
    return mark == u'-' ? -offset : offset;
}

std::optional<ParsedDate> parse_pdf_date(std::string_view text) {
    std::u16string units = utf16_units(text);
    if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
    if (units.size() >= 2 && units.ends_with(u"''")) return std::nullopt;
    if (units.ends_with(u'\'')) units.pop_back();
    if (units.size() < 6 || units.size() > 22) return std::nullopt;

    std::int32_t year = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const std::optional<std::uint8_t> digit = decimal_digit_value(units[i]);
        if (!digit) return std::nullopt;
        year = year * 10 + *digit;
    }
    const auto month = pdf_optional_pair(units, 6, 1);
    const auto day = pdf_optional_pair(units, 8, 1);
    const auto hour = pdf_optional_pair(units, 10, 0);
    const auto minute = pdf_optional_pair(units, 12, 0);
    const auto second = pdf_optional_pair(units, 14, 0);
    if (!month || !day || !hour || !minute || !second) return std::nullopt;
    const std::optional<std::int32_t> zone = parse_pdf_offset(units);
    if (!zone) return std::nullopt;

    ParsedDate date;
    date.zone = zone;
    date.year = year;
    date.month_index = *month - 1;
    date.day = *day;
    date.hour = *hour;
    date.minute = *minute;
    date.second = *second;
    date.millisecond = 0;
    date.is_xmp = false;
    return date;
}

bool dates_equivalent(std::string_view info_text, std::string_view xmp_text) {
    const std::optional<ParsedDate> info = parse_pdf_date(info_text);
    if (!info) return false;
    const std::optional<ParsedDate> xmp = ParsedDate::from_xmp(xmp_text);
    if (!xmp) return false;
    const std::optional<std::int64_t> info_instant = info->instant_millis();
    const std::optional<std::int64_t> xmp_instant = xmp->instant_millis();
    return info_instant && xmp_instant && *info_instant == *xmp_instant;
}

std::optional<std::int64_t> local_offset_before(LocalSeconds local) {
    for (std::int64_t minutes = 1; minutes <= 180; ++minutes) {
        if (local < std::numeric_limits<std::int64_t>::min() + minutes * 60) return std::nullopt;
        const LocalOffsets offsets = local_offsets(local - minutes * 60);
        if (offsets.count > 0) return offsets.values[0];
    }
    return std::nullopt;
}

}  // namespace vornel::metadata
