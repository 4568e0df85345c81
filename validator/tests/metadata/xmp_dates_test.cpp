// XMP and PDF dates: the two grammars, the calendar rules (carry-over, the
// Julian calendar before 15 October 1582) and the comparison of an Info date
// with an XMP date. Dates without zone are read in the local time zone;
// those cases run in child processes with TZ set, so the zone of this
// process is never changed.
#include "metadata/dates.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornel::metadata {
namespace {

// Runs `body` in a child process whose local zone is `tz` and gives the text
// it produced. The child reports through a pipe; gtest assertions stay in
// this process.
std::string in_zone(const char* tz, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setenv("TZ", tz, 1);
        ::tzset();
        const std::string out = body();
        std::size_t written = 0;
        while (written < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + written, out.size() - written);
            if (n <= 0) ::_exit(2);
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child for " << tz << " failed";
    return out;
}

struct Pair {
    const char* info;
    const char* xmp;
    bool equivalent;
};

// One line per pair: "info | xmp | 0 or 1".
std::string render(const std::vector<Pair>& pairs, bool actual) {
    std::string out;
    for (const Pair& p : pairs) {
        const bool value = actual ? dates_equivalent(p.info, p.xmp) : p.equivalent;
        out += std::string(p.info) + " | " + p.xmp + " | " + (value ? "1" : "0") + "\n";
    }
    return out;
}

void expect_in_zone(const char* tz, const std::vector<Pair>& pairs) {
    EXPECT_EQ(in_zone(tz, [&] { return render(pairs, true); }), render(pairs, false)) << tz;
}

// Seconds of a wall-clock reading taken as UTC.
LocalSeconds local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return ::timegm(&tm);
}

std::string offset_text(std::optional<std::int64_t> offset) {
    return offset ? std::to_string(*offset) : std::string("none");
}

// Central European rules without tzdata: +1, +2 from the last Sunday of March
// 02:00 to the last Sunday of October 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(XmpDates, XmpGrammar) {
    struct Case {
        const char* text;
        std::optional<ParsedDate> expected;  // is_xmp is set below
    };
    auto date = [](std::int32_t y, std::int32_t mi, std::int32_t d, std::int32_t h, std::int32_t m,
                   std::int32_t s, std::int32_t ms, std::optional<std::int32_t> zone) {
        ParsedDate p;
        p.zone = zone;
        p.year = y;
        p.month_index = mi;
        p.day = d;
        p.hour = h;
        p.minute = m;
        p.second = s;
        p.millisecond = ms;
        p.is_xmp = true;
        return std::optional<ParsedDate>(p);
    };
    const auto none = std::nullopt;
    const Case cases[] = {
        {"", date(0, -1, 0, 0, 0, 0, 0, none)},
        {"2024", date(2024, -1, 0, 0, 0, 0, 0, none)},
        {"-2024", date(2024, -1, 0, 0, 0, 0, 0, none)},
        {"99999", date(9999, -1, 0, 0, 0, 0, 0, none)},
        {"2024-05", date(2024, 4, 0, 0, 0, 0, 0, none)},
        {"2024-13", date(2024, 11, 0, 0, 0, 0, 0, none)},
        {"2024-00", date(2024, 0, 0, 0, 0, 0, 0, none)},
        {"2024-01-00", date(2024, 0, 1, 0, 0, 0, 0, none)},
        {"2024-01-32", date(2024, 0, 31, 0, 0, 0, 0, none)},
        {"2024-01-02T03", date(2024, 0, 2, 3, 0, 0, 0, none)},
        {"2024-01-02T03Z", date(2024, 0, 2, 3, 0, 0, 0, 0)},
        {"2024-01-02T03+01", date(2024, 0, 2, 3, 0, 0, 0, 60)},
        {"2024-01-02T03:04", date(2024, 0, 2, 3, 4, 0, 0, none)},
        {"2024-01-02T03:04+01:00", date(2024, 0, 2, 3, 4, 0, 0, 60)},
        {"2024-01-02T24:60:60Z", date(2024, 0, 2, 23, 59, 59, 0, 0)},
        {"2024-01-02T03:04:05-05:30", date(2024, 0, 2, 3, 4, 5, 0, -330)},
        {"2024-01-02T03:04:05+0530", date(2024, 0, 2, 3, 4, 5, 0, 23 * 60)},
        {"2024-01-02T03:04:05.5Z", date(2024, 0, 2, 3, 4, 5, 500, 0)},
        {"2024-01-02T03:04:05.123456789Z", date(2024, 0, 2, 3, 4, 5, 123, 0)},
        {"2024-01-02T03:04:05.123456789012", date(2024, 0, 2, 3, 4, 5, 123, none)},
        {"2024-01-02T03:04:05X01:00", none},
        {"2024-01-02T03:04.5Z", none},
        {"2024-01-02T03:04:05.", none},
        {"2024-01-02T03:04:05.Z", none},
        {"2024-01-02T", none},
        {"2024-01-02T03:", none},
        {"2024-01-02T03:04:05Z1", none},
        {"2024-01-02T03:04:05+01:", none},
        {"2024-01-02T03:04:05+", none},
        {"2024-01-02 03:04", none},
        {"2024/01", none},
        {"2024-", none},
        {"-", none},
        {"T03", none},
        {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94", none},  // fullwidth digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParsedDate::from_xmp(c.text), c.expected) << c.text;
    }
}

TEST(XmpDates, PdfDateGrammarAndEquivalenceWithZonedXmpDates) {
    const std::vector<Pair> pairs = {
        {"D:20240102030405Z", "2024-01-02T03:04:05Z", true},
        {"D:20240102030405+01'00'", "2024-01-02T02:04:05Z", true},
        {"D:20240102030405+01'00", "2024-01-02T02:04:05Z", true},
        {"D:20240102030405+01'00''", "2024-01-02T02:04:05Z", false},
        {"D:20240102030405+01", "2024-01-02T02:04:05Z", true},
        {"D:20240102030405+01'", "2024-01-02T02:04:05Z", true},
        {"D:20240102030405+", "2024-01-02T03:04:05Z", true},
        {"D:20240102030405-05'30", "2024-01-02T08:34:05Z", true},
        {"D:20240102030405-05'30", "2024-01-02T03:04:05-05:30", true},
        {"D:20240102030405+01'0", "2024-01-02T02:04:05Z", false},
        {"D:20240102030405+1", "2024-01-02T02:04:05Z", false},
        // Offsets out of range read as UTC.
        {"D:20240102030405+24'00", "2024-01-02T03:04:05Z", true},
        {"D:20240102030405+01'60", "2024-01-02T03:04:05Z", true},
        // "Z" may carry a zero offset, nothing else.
        {"D:20240102030405Z00'00", "2024-01-02T03:04:05Z", true},
        {"D:20240102030405Z00", "2024-01-02T03:04:05Z", true},
        {"D:20240102030405Z01", "2024-01-02T02:04:05Z", false},
        {"D:20240102030405Z0", "2024-01-02T03:04:05Z", false},
        {"D:20240102030405X", "2024-01-02T03:04:05Z", false},
        // Missing fields take their defaults; a PDF date without zone is UTC.
        {"D:2024", "2024-01-01T00:00:00Z", true},
        {"D:2024'", "2024-01-01T00:00Z", true},
        {"D:20240102", "2024-01-02T00Z", true},
        {"D:2024010203040", "2024-01-02T03:04Z", false},
        {"D:202", "0202-01-01T00:00Z", false},
        {"D:20240102030405+01'00'0", "2024-01-02T02:04:05Z", false},
        {"20240102030405Z", "2024-01-02T03:04:05Z", false},
        // Fields out of range carry over.
        {"D:20241301", "2025-01-01T00:00Z", true},
        {"D:20240100", "2023-12-31T00:00Z", true},
        {"D:20240230", "2024-03-01T00:00Z", true},
        {"D:20240101250000Z", "2024-01-02T01:00Z", true},
        // Any decimal digit of the Basic Multilingual Plane, not one outside.
        {"D:\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94", "2024-01-01T00:00Z", true},
        {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4\xD9\xA0\xD9\xA2", "2024-02-01T00:00Z", true},
        {"D:2024\xF0\x9D\x9F\x8F\xF0\x9D\x9F\x8F", "2024-11-01T00:00Z", false},
        // Milliseconds count.
        {"D:20240102030405Z", "2024-01-02T03:04:05.001Z", false},
        {"D:20240102030405Z", "2024-01-02T03:04:05.000Z", true},
        // The XMP date must parse too.
        {"D:20240102030405Z", "2024-01-02T03:04:05+01:", false},
        // A year-only XMP date lies at the end of November before it; a
        // year-month one at the end of the month before.
        {"D:20231130", "2024T", false},
        {"D:20200430000000Z", "2020-05Z", false},
        // Before 15 October 1582 the Info date is Julian, the XMP date
        // proleptic Gregorian.
        {"D:15821004000000Z", "1582-10-14T00:00Z", true},
        {"D:15821004000000Z", "1582-10-04T00:00Z", false},
        {"D:15821014000000Z", "1582-10-24T00:00Z", true},
        {"D:15821015000000Z", "1582-10-15T00:00Z", true},
        {"D:00010101000000Z", "0000-12-30T00:00Z", true},
        // The zone stands at its place after the seconds, nowhere else.
        {"D:20240102Z", "2024-01-02T00:00Z", false},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(dates_equivalent(p.info, p.xmp), p.equivalent) << p.info << " vs " << p.xmp;
    }
}

TEST(XmpDates, InstantsOfPdfDates) {
    const auto instant = [](const char* text) -> std::optional<std::int64_t> {
        const auto date = parse_pdf_date(text);
        if (!date) return std::nullopt;
        return date->instant_millis();
    };
    EXPECT_EQ(instant("D:19700101000000Z"), 0);
    EXPECT_EQ(instant("D:19700101000001+00'01"), 1000 - 60000);
    // The day after 4 October 1582 (Julian) is 15 October 1582 (Gregorian).
    EXPECT_EQ(*instant("D:15821015") - *instant("D:15821004"), 86400000);

    ParsedDate without_zone = *parse_pdf_date("D:2024");
    without_zone.zone.reset();
    EXPECT_EQ(without_zone.instant_millis(), std::nullopt);
}

TEST(XmpDates, OptionalPairsAndOffsets) {
    EXPECT_EQ(pdf_optional_pair(u"D:2024", 6, 1), 1);
    EXPECT_EQ(pdf_optional_pair(u"D:202401", 6, 1), 1);
    EXPECT_EQ(pdf_optional_pair(u"D:202412", 6, 1), 12);
    EXPECT_EQ(pdf_optional_pair(u"D:20240", 6, 1), std::nullopt);
    EXPECT_EQ(pdf_optional_pair(u"D:2024a1", 6, 1), std::nullopt);
    EXPECT_EQ(pdf_optional_pair(u"D:2024\uFF11\uFF12", 6, 1), 12);

    EXPECT_EQ(parse_pdf_offset(u"D:20240102030405"), 0);
    EXPECT_EQ(parse_pdf_offset(u"D:20240102"), 0);
    EXPECT_EQ(parse_pdf_offset(u"D:20240102030405-08'00"), -480);
    EXPECT_EQ(parse_pdf_offset(u"D:20240102030405+23'59"), 23 * 60 + 59);
    EXPECT_EQ(parse_pdf_offset(u"D:20240102030405+01x00"), std::nullopt);
    EXPECT_EQ(parse_pdf_offset(u"D:20240102030405 01"), std::nullopt);
}

TEST(XmpDates, DatesWithoutZoneInUtc) {
    expect_in_zone("UTC0", {
                               {"D:20240102030405", "2024-01-02T03:04:05", true},
                               {"D:20240102030405Z", "2024-01-02T03:04:05", true},
                               {"D:2024", "2024", false},
                               {"D:20231130", "2024", true},
                               {"D:20200430", "2020-05", true},
                               {"D:20240102", "2024-01-02", true},
                               {"D:20240102030405Z", "2024-01-02T03:04:05.5", false},
                               {"D:00001130", "", false},
                               {"D:-0011130", "", false},
                           });
}

TEST(XmpDates, DatesWithoutZoneInCentralEurope) {
    expect_in_zone(kCentralEurope, {
                                       // Winter +1, summer +2.
                                       {"D:20240102030405", "2024-01-02T03:04:05", false},
                                       {"D:20240102020405Z", "2024-01-02T03:04:05", true},
                                       {"D:20240702010405Z", "2024-07-02T03:04:05", true},
                                       // 02:30 on 31 March 2024 does not exist: it takes
                                       // the offset in force at 01:59 (+1).
                                       {"D:20240331013000Z", "2024-03-31T02:30:00", true},
                                       {"D:20240331003000Z", "2024-03-31T02:30:00", false},
                                       // 02:30 on 27 October 2024 happens twice: the
                                       // later instant (+1) is taken.
                                       {"D:20241027013000Z", "2024-10-27T02:30:00", true},
                                       {"D:20241027003000Z", "2024-10-27T02:30:00", false},
                                       // A zone in the XMP text ignores the local zone.
                                       {"D:20240702030405Z", "2024-07-02T03:04:05Z", true},
                                   });

    const std::string offsets = in_zone(kCentralEurope, [] {
        return offset_text(local_offset_before(local(2024, 3, 31, 2, 30))) + " " +
               offset_text(local_offset_before(local(2024, 7, 1, 12, 0))) + " " +
               offset_text(local_offset_before(local(2024, 10, 27, 2, 30)));
    });
    // In the gap, the offset before it; in summer, summer time; in the
    // overlap, the smaller of the two offsets a minute before.
    EXPECT_EQ(offsets, "3600 7200 3600");
}

TEST(XmpDates, DatesWithoutZoneAtHalfHourOffsets) {
    expect_in_zone("IST-5:30", {
                                   {"D:20240101000000Z", "2024-01-01T05:30", true},
                                   {"D:20240101053000+05'30", "2024-01-01T05:30", true},
                                   {"D:20240101000000+05'30", "2024-01-01T05:30", false},
                               });
}

TEST(XmpDates, LocalTimesInALongGapHaveNoInstant) {
    // Samoa skipped 30 December 2011 whole, more than the three hours that
    // the gap rule looks back.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Pacific/Apia")) GTEST_SKIP() << "tzdata is not installed";
    const std::string result = in_zone("Pacific/Apia", [] {
        const auto noon = ParsedDate::from_xmp("2011-12-30T12:00:00");
        const auto early = ParsedDate::from_xmp("2011-12-30T01:00:00");
        return std::string(noon && !noon->instant_millis() ? "none" : "some") + " " +
               offset_text(local_offset_before(local(2011, 12, 30, 12, 0))) + " " +
               (early && early->instant_millis() ? "some" : "none");
    });
    // At 01:00 the rule still finds 23:59 of the day before (-10).
    EXPECT_EQ(result, "none none some");
}

}  // namespace
}  // namespace vornel::metadata
