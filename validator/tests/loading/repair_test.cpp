#include "loading/repair.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vornel {
namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<std::string> repair(const std::string& input) {
    auto copy = repair_for_parser(bytes(input));
    if (!copy) return std::nullopt;
    EXPECT_EQ(copy->size(), input.size()) << "the copy keeps the input's length";
    return std::string(copy->begin(), copy->end());
}

// A file whose "xref" keyword stands at `xref_at`, with the startxref value
// written as `startxref`.
std::string file_with_xref_at(std::size_t xref_at, const std::string& startxref) {
    std::string text = "%PDF-1.4\n";
    text.resize(xref_at - 1, ' ');
    text += "\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n" + startxref + "\n%%EOF\n";
    return text;
}

TEST(RepairForParser, StartxrefMovedOntoXrefOnlyWhenTheDigitCountStays) {
    auto fixed = repair(file_with_xref_at(117, "116"));
    ASSERT_TRUE(fixed);
    EXPECT_NE(fixed->find("startxref\n117\n"), std::string::npos);

    // 1000 has more digits than 999: left alone, and nothing else needs repair.
    EXPECT_FALSE(repair(file_with_xref_at(1000, "999")));
    // Already pointing at "xref".
    EXPECT_FALSE(repair(file_with_xref_at(117, "117")));
}

TEST(RepairForParser, BlankLineAfterXrefBecomesASpace) {
    std::string input = "%PDF-1.4\nxref\n\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    auto fixed = repair(input);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->substr(9, 7), "xref \n0");

    std::string crlf = "%PDF-1.4\nxref\r\n\r\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    EXPECT_FALSE(repair(crlf));
}

TEST(RepairForParser, SubsectionHeaderSpacing) {
    struct Case {
        std::string header;
        std::optional<std::string> repaired;
    };
    const Case cases[] = {
        {"5  3", "5 03"},
        {"0\t6", "0 6"},
        {"0 6", std::nullopt},
        {"2 \t 1", "2 001"},
    };
    for (const auto& c : cases) {
        std::string input = "%PDF-1.4\nxref\n" + c.header + "\r\n";
        std::size_t count = c.header.back() - '0';
        for (std::size_t i = 0; i < count; ++i) input += "0000000000 65535 f\r\n";
        input += "trailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
        auto fixed = repair(input);
        if (!c.repaired) {
            EXPECT_FALSE(fixed) << c.header;
            continue;
        }
        ASSERT_TRUE(fixed) << c.header;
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
    std::mt19937 random(20261214);
    for (int round = 0; round < 5000; ++round) {
        std::string input = base;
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
    EXPECT_FALSE(repair_for_parser({}));
    EXPECT_FALSE(repair("%PDF-1.4\n1 0 obj\n<< /A <41> >>\nendobj\n"));
}

}  // namespace
}  // namespace vornel
