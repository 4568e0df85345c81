/*
 * Tests repair_for_parser, which returns a repaired copy of a PDF's bytes with the input's exact
 * length, or nothing when no repair applies. The repairs covered are moving the startxref value
 * onto a nearby "xref" keyword, turning the first LF of "xref" LF LF into a space, respacing bad
 * subsection headers with zeros, and replacing bad characters inside hexadecimal strings outside
 * literal strings, comments and streams. The plain namespace redoes the startxref and table-walk
 * steps line by line. RandomSections builds files of overlapping sections so that a 3000-seed test
 * can compare the two results byte for byte.
 */
#include "loading/repair.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/raw_value.hpp"
#include "syntax/syntax.hpp"

namespace vornel {
namespace {

// A view over the string's bytes. It is valid only while `s` lives.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives nullopt when nothing was repaired. Every call also checks that the copy's length equals
// the input's.
std::optional<std::string> repair(const std::string& input) {
    auto copy = repair_for_parser(bytes(input));
    if (!copy) return std::nullopt;
    EXPECT_EQ(copy->size(), input.size()) << "the copy keeps the input's length";
    return std::string(copy->begin(), copy->end());
}

// A file whose "xref" keyword stands at `xref_at`, with the startxref value
// written as `startxref`.
std::string file_with_xref_at(std::size_t xref_at, const std::string& startxref) {
    // The header is 9 bytes; spaces fill up to xref_at - 1 and a newline goes there, so "xref"
    // begins at xref_at. With 117, the value 116 lands on that newline.
    std::string text = "%PDF-1.4\n";
    text.resize(xref_at - 1, ' ');
    text += "\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n" + startxref + "\n%%EOF\n";
    return text;
}

TEST(RepairForParser, StartxrefMovedOntoXrefOnlyWhenTheDigitCountStays) {
    // The value 116 points at whitespace just before "xref", so it is rewritten to 117 in the same
    // three digits.
    auto fixed = repair(file_with_xref_at(117, "116"));
    ASSERT_TRUE(fixed);
    EXPECT_NE(fixed->find("startxref\n117\n"), std::string::npos);

    // 1000 has more digits than 999: left alone, and nothing else needs repair.
    EXPECT_FALSE(repair(file_with_xref_at(1000, "999")));
    // Already pointing at "xref".
    EXPECT_FALSE(repair(file_with_xref_at(117, "117")));
}

TEST(RepairForParser, BlankLineAfterXrefBecomesASpace) {
    // "%PDF-1.4\n" is 9 bytes, so "xref" is at 9 and its two LFs are at 13 and 14. Only the first
    // becomes a space.
    std::string input = "%PDF-1.4\nxref\n\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    auto fixed = repair(input);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->substr(9, 7), "xref \n0");

    std::string crlf = "%PDF-1.4\nxref\r\n\r\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    // CR LF CR LF is not the LF LF case and is left as it is.
    EXPECT_FALSE(repair(crlf));
}

TEST(RepairForParser, SubsectionHeaderSpacing) {
    struct Case {
        std::string header;
        std::optional<std::string> repaired;
    };
    // The non-digit gap becomes one space followed by zeros, which keeps both the length and the
    // value: "5  3" gives "5 03" and "2 \t 1" gives "2 001".
    const Case cases[] = {
        {"5  3", "5 03"},
        {"0\t6", "0 6"},
        {"0 6", std::nullopt},
        {"2 \t 1", "2 001"},
    };
    for (const auto& c : cases) {
        std::string input = "%PDF-1.4\nxref\n" + c.header + "\r\n";
        // The entry count is read from the header's last digit, so the table holds as many lines
        // as the header declares.
        std::size_t count = c.header.back() - '0';
        for (std::size_t i = 0; i < count; ++i) input += "0000000000 65535 f\r\n";
        input += "trailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
        auto fixed = repair(input);
        if (!c.repaired) {
            EXPECT_FALSE(fixed) << c.header;
            continue;
        }
        ASSERT_TRUE(fixed) << c.header;
        // Offset 14 is right after "%PDF-1.4\nxref\n".
        EXPECT_EQ(fixed->substr(14, c.header.size()), *c.repaired) << c.header;
    }
}

TEST(RepairForParser, WalkFollowsPrevAndStopsAtATrailerLineWithMoreBytes) {
    // The older section (at 9) is reached through /Prev of the newer one.
    std::string older = "xref\n0  1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\n";
    std::string input = "%PDF-1.4\n" + older;
    std::size_t newer_at = input.size();
    input += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 /Prev 9 >>\nstartxref\n" +
             std::to_string(newer_at) + "\n%%EOF\n";
    auto fixed = repair(input);
    ASSERT_TRUE(fixed);
    // Offset 14 is the older section's header, repaired only because the walk followed /Prev from
    // the newer section.
    EXPECT_EQ(fixed->substr(14, 4), "0 01");

    // "trailer<<" on one line is neither a header nor the trailer line: the walk
    // ends there, and the bad header of the older section is not reached.
    std::string stops = "%PDF-1.4\n" + older;
    std::size_t at = stops.size();
    stops += "xref\n0 1\n0000000000 65535 f\r\ntrailer<< /Size 1 /Prev 9 >>\nstartxref\n" + std::to_string(at) +
             "\n%%EOF\n";
    EXPECT_FALSE(repair(stops));
}

TEST(RepairForParser, HexStringsOutsideLiteralStringsCommentsAndStreams) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // Bad characters become '0'. Escaped and nested parentheses keep a literal string open, "<<"
    // is not a hexadecimal string, stream data are skipped up to endstream, and "upstream" does
    // not open a stream.
    const Case cases[] = {
        {"<4g1>", "<401>"},
        {"<4 g>", "<4 0>"},
        {"(<4g>)", "(<4g>)"},
        {"(a\\)<4g>)", "(a\\)<4g>)"},
        {"((x)<4g>)", "((x)<4g>)"},
        {"% <4g>\n", "% <4g>\n"},
        {"<< /A <zz> >>", "<< /A <00> >>"},
        {"stream\n<4g>\nendstream <4g>", "stream\n<4g>\nendstream <40>"},
        {"upstream <4g>", "upstream <40>"},
    };
    for (const auto& c : cases) {
        std::string input = "%PDF-1.4\n" + c.body + "\n";
        auto fixed = repair(input);
        // Cases that need no repair return nullopt, so the input itself is compared.
        std::string result = fixed.value_or(input);
        EXPECT_EQ(result.substr(9, c.expected.size()), c.expected) << c.body;
    }
    // An unterminated hexadecimal string ends the scan.
    EXPECT_FALSE(repair("%PDF-1.4\n<4g"));
}

TEST(RepairForParser, CopyAlwaysKeepsTheInputLength) {
    // Random edits of a file that holds every construct the repairs look at.
    const std::string base =
        "%PDF-1.4\n1 0 obj\n<< /A <4g> /B (x<y>) >>\nstream\n<zz>\nendstream\nendobj\n% <q>\n"
        "xref\n\n0  2\r\n0000000000 65535 f\r\n0000000009 00000 n\r\ntrailer\n<< /Size 2 /Prev 50 >>\n"
        "startxref\n73\n%%EOF\n";
    const std::string alphabet = "<>()\\%\r\n x0g9 strea";
    // The fixed seed gives the same 5000 inputs on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 5000; ++round) {
        std::string input = base;
        // One to six single-byte substitutions, drawn from characters the repairs react to.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % input.size();
            input[at] = alphabet[random() % alphabet.size()];
        }
        if (auto copy = repair_for_parser(bytes(input))) {
            ASSERT_EQ(copy->size(), input.size()) << input;
        }
    }
}

TEST(RepairForParser, NothingToRepair) {
    // Empty input, and a file with only valid hexadecimal strings and no table, both give no copy.
    EXPECT_FALSE(repair_for_parser({}));
    EXPECT_FALSE(repair("%PDF-1.4\n1 0 obj\n<< /A <41> >>\nendobj\n"));
}


// ---------------------------------------------------------------------------
// The repair against a plain reading of the same steps: every table line read
// one by one, on many random files of cross-reference sections that share
// their lines (sections inside other sections' entries, "xref" followed by
// two LF inside entries, headers spaced badly), chained through /Prev.

namespace plain {

using Bytes = std::vector<std::uint8_t>;

// PDF whitespace: NUL, tab, LF, FF, CR and space.
bool white(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// A bounds-checked match: a position past the end, or too close to it, gives false.
bool at(const Bytes& b, std::uint64_t p, std::string_view text) {
    return p <= b.size() && b.size() - p >= text.size() && std::equal(text.begin(), text.end(), b.begin() + p);
}

// Returns the index of the line's end-of-line byte and the start of the next line, with CR LF
// counted as one. A final line with no end-of-line gives nullopt, so it is never read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> line_at(const Bytes& b, std::uint64_t p) {
    std::uint64_t i = p;
    while (i < b.size() && b[i] != '\r' && b[i] != '\n') ++i;
    if (i >= b.size()) return std::nullopt;
    std::uint64_t next = (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ? i + 2 : i + 1;
    return std::pair{i, next};
}

// Skips whitespace from the startxref value and rewrites it only when that moves it onto "xref"
// and the new number has as many digits as the old one.
void repair_start_offset(Bytes& b) {
    auto parts = syntax::final_startxref_parts(b);
    if (!parts || parts->value >= b.size()) return;
    std::uint64_t target = parts->value;
    while (target < b.size() && white(b[target])) ++target;
    if (target == parts->value || !at(b, target, "xref")) return;
    const std::string digits = std::to_string(target);
    if (digits.size() != parts->digits_end - parts->digits_start) return;
    std::copy(digits.begin(), digits.end(), b.begin() + static_cast<std::ptrdiff_t>(parts->digits_start));
}

// walk_tables reads the startxref value again, so it follows a value that repair_start_offset may
// just have rewritten.
void walk_tables(Bytes& b) {
    auto parts = syntax::final_startxref_parts(b);
    if (!parts) return;
    std::uint64_t offset = parts->value;
    while (offset < b.size() && white(b[offset])) ++offset;
    // Offsets already walked stop /Prev cycles.
    std::set<std::uint64_t> visited;
    for (;;) {
        if (!visited.insert(offset).second || !at(b, offset, "xref")) return;
        std::uint64_t after = offset + 4;
        if (after + 1 < b.size() && b[after] == '\n' && b[after + 1] == '\n') b[after] = ' ';
        std::uint64_t p = after;
        while (p < b.size() && b[p] != '\n') ++p;
        if (p >= b.size()) return;
        ++p;
        std::optional<std::uint64_t> trailer;
        while (!trailer) {
            auto line = line_at(b, p);
            if (!line) return;
            std::uint64_t start = p;
            p = line->second;
            // Empty lines are passed over without counting as headers.
            if (line->first == start) continue;
            if (line->first - start == 7 && at(b, start, "trailer")) {
                trailer = line->second;
                break;
            }
            // Digits, a gap of non-digits that is not one space, digits.
            std::uint64_t i = start;
            while (i < line->first && digit(b[i])) ++i;
            std::uint64_t gap = i;
            while (i < line->first && !digit(b[i])) ++i;
            std::uint64_t gap_end = i;
            while (i < line->first && digit(b[i])) ++i;
            // The gap is rewritten only when digits, a non-digit gap and digits fill the whole
            // line and the gap is not already one space. "2 \t 1" has a gap of 3 at index 1 and
            // becomes "2 001".
            if (gap > start && gap_end > gap && gap_end < line->first && i == line->first &&
                !(gap_end - gap == 1 && b[gap] == ' ')) {
                b[gap] = ' ';
                for (std::uint64_t k = gap + 1; k < gap_end; ++k) b[k] = '0';
            }
            auto header = syntax::parse_subsection_header(
                std::span<const std::uint8_t>(b.data() + start, line->first - start));
            // A line that is neither "trailer" nor a header, such as "trailer<<", ends the walk.
            if (!header) return;
            // Entry lines are skipped by count without checking them, so a section's entries may
            // be other sections' lines.
            for (std::uint64_t k = 0; k < header->entry_count; ++k) {
                auto entry = line_at(b, p);
                if (!entry) return;
                p = entry->second;
            }
        }
        RawParser parser(b, *trailer, 128, 32768);
        parser.skip_space_and_comments();
        auto value = parser.parse_value(0);
        if (!value) return;
        const RawValue* prev = value->dictionary_value("Prev");
        // /Prev must be an integer inside the file; anything else ends the walk.
        if (prev == nullptr || prev->kind() != RawValue::Kind::Integer) return;
        if (prev->integer_value() < 0 || prev->integer_value() >= static_cast<RawInteger>(b.size())) return;
        offset = static_cast<std::uint64_t>(prev->integer_value());
    }
}

}  // namespace plain

class RandomSections {
public:
    explicit RandomSections(std::uint32_t seed) : rng_(seed) {}

    // Each seed builds one of the two kinds of file.
    std::string build() { return below(2) == 0 ? shared_lines() : mixed(); }

private:
    // Sections whose entries all pass over one stretch of lines to trailers
    // that stand together after it, so that walks together scan far more
    // than the file holds and the end-of-line index takes over.
    std::string shared_lines() {
        std::string text = "%PDF-1.4\n";
        const std::uint64_t count = 2 + below(20);
        const std::uint64_t filler = 20 + below(200);
        std::vector<std::uint64_t> starts;
        for (std::uint64_t i = 0; i < count; ++i) {
            starts.push_back(text.size());
            const bool blank = below(3) == 0;  // "xref" LF LF: the repair makes the first LF a space
            // For section i the entries run over the later sections' two header lines each, all
            // filler lines and the 2 * i lines of earlier trailers, and so land on trailer i.
            // Section i's own blank line adds one, and one time in eight the count is one short,
            // which moves where the walk lands. entries is at least 20, so the subtraction cannot
            // wrap.
            const std::uint64_t entries = 2 * (count - 1 - i) + filler + 2 * i + (blank ? 1 : 0) - (below(8) == 0);
            text += std::string(blank ? "xref\n\n" : "xref\n") + pick({"0 ", "0  ", "0\t"}) +
                    std::to_string(entries) + "\n";
        }
        for (std::uint64_t i = 0; i < filler; ++i) {
            text += below(30) == 0 ? pick({"xref\n", "\n", "1 1\n"}) : "0000000000 65535 f\r\n";
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            // Each trailer points at the next section, and the last one at a random section, so
            // some walks revisit an offset.
            text += "trailer\n<< /Prev " + std::to_string(starts[i + 1 < count ? i + 1 : below(count)]) + " >>\n";
        }
        text += "startxref\n" + std::to_string(starts[below(2) == 0 ? 0 : below(count)]) + "\n%%EOF\n";
        return text;
    }

    std::string mixed() {
        std::string text = "%PDF-1.4\n";
        std::vector<std::uint64_t> sections;
        const int count = 1 + below(12);
        for (int i = 0; i < count; ++i) {
            sections.push_back(text.size());
            // Sometimes two sections whose first lines are the same.
            if (below(3) == 0) {
                text += "xref ";
                sections.push_back(text.size());
            }
            text += pick({"xref\n", "xref\n\n", "xref\r\n", "xref \n", "xref\r"});
            const int subsections = below(3);
            for (int s = 0; s < subsections; ++s) {
                // Usually 0 to 5 entries, sometimes 70 to 269, so that a section can reach far
                // into later ones.
                const std::uint64_t entries = below(5) == 0 ? 70 + below(200) : below(6);
                text += pick({"0 ", "3  ", "1\t", "2 \t ", "0 "}) + std::to_string(entries) +
                        pick({"\n", "\r\n", "\r"});
                for (std::uint64_t e = 0; e < entries; ++e) {
                    if (below(12) == 0) {
                        // Lines that other sections read as their own.
                        sections.push_back(text.size());
                        sections.push_back(text.size() + 5);
                        text += pick({"xref\n\n0 2\n", "xref\n0 0\n", "trailer\n", "\n", "0  3\n", "xref\n\n",
                                      "xref xref\n\n", "xref\n\n1 0\n"});
                    } else {
                        text += pick({"0000000000 65535 f\r\n", "0000000009 00000 n\n", "\r", "\n"});
                    }
                }
            }
            // A stray line before the trailer either ends the walk or is read as a header.
            if (below(6) == 0) text += pick({"\n", "1 2 3\n", "trailer x\n"});
            text += pick({"trailer\n", "trailer\r\n", "trailer\r"});
            text += "<< /Size 3";
            if (below(5) != 0) {
                // One time in nine the target is one byte past a start, so the walk does not find
                // "xref" there.
                text += " /Prev " + std::to_string(sections[below(sections.size())] + (below(9) == 0 ? 1 : 0));
            }
            text += " >>\n";
        }
        const std::uint64_t target = sections[below(sections.size())];
        text += "startxref\n" + std::to_string(target) + "\n%%EOF\n";
        for (int m = below(3); m > 0; --m) {
            const std::uint64_t at = below(text.size());
            // A '<' is never overwritten and never written, so every '<' stays in a "<<".
            if (text[at] != '<') text[at] = pick({"\n", " ", "\r", "0"})[0];
        }
        return text;
    }

    // Returns 0 for n == 0, which lets pick and the other callers pass a count of zero.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(options.size()));
    }

    std::mt19937 rng_;
};

TEST(RepairForParser, TableWalkMatchesThePlainLineByLineWalk) {
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        const std::string input = RandomSections(seed).build();
        plain::Bytes expected(input.begin(), input.end());
        // The order matches repair: the start offset first, then the walk from the offset it
        // leaves.
        plain::repair_start_offset(expected);
        plain::walk_tables(expected);
        // No "<" but in "<<": the hexadecimal-string repair changes nothing.
        const std::optional<std::string> repaired = repair(input);
        // The seed and input are printed so that a mismatch can be rebuilt.
        ASSERT_EQ(repaired.value_or(input), std::string(expected.begin(), expected.end()))
            << "seed " << seed << "\n" << input;
    }
}

}  // namespace
}  // namespace vornel
