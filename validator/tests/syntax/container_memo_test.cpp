#include "syntax/container_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/inspection.hpp"
#include "syntax/object_limits.hpp"
#include "syntax/raw_value.hpp"

namespace vornel {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Text made of container brackets, keys, values with and without findings,
// comments that hide brackets from each other, and stray tokens.
std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> fragments = {
        "[",   "[",      "]",       "]",     "<<",   ">>",    " /K ",  " /Prev ", " /Type ", "/XRef", " 7",
        " 3000000000", " 1.5",  " 99999.5", "(s)",   "<4>",  "%c\n",  "[%",    "<<%",     "\n",      " ",
        "null",        ")",     " /N",      " 1 0 R", "/Q ", "(((",   "\r\n", "[[[[",    "]]]]"};
    std::string text;
    const std::size_t length = 20 + rng() % 300;
    while (text.size() < length) text += fragments[rng() % fragments.size()];
    // Sometimes one long array every start above may reach.
    if (rng() % 3 == 0) {
        std::string items = "[";
        for (int i = 0; i < 80; ++i) items += rng() % 7 == 0 ? " 3000000000" : " 1";
        text.insert(rng() % text.size(), items + "]");
    }
    return text;
}

// Reads from every start, in random order, at random depths and value
// budgets, with one memo shared by all of them, give what a parser without
// the memo gives: the same success, end, value count and findings, and the
// same last /Prev and /Type of a dictionary.
TEST(ContainerMemoTest, SharedReadsMatchPlainParsers) {
    std::mt19937 rng(5);
    for (int round = 0; round < 600; ++round) {
        const std::string text = random_text(rng);
        const auto bytes = bytes_of(text);
        const std::uint64_t max_depth = rng() % 4 == 0 ? 1000 : 1 + rng() % 6;
        syntax::ContainerMemo memo({"Prev", "XRefStm", "Type"});
        std::vector<std::uint64_t> starts;
        for (std::uint64_t p = 0; p < text.size(); ++p) starts.push_back(p);
        std::shuffle(starts.begin(), starts.end(), rng);
        for (std::uint64_t start : starts) {
            const std::uint64_t depth = rng() % 3;
            const std::uint64_t max_values = rng() % 3 == 0 ? 1000000 : 1 + rng() % 120;
            SCOPED_TRACE(testing::Message() << "round " << round << " start " << start << " depth " << depth
                                            << " max_depth " << max_depth << " max_values " << max_values << "\n"
                                            << text);

            RawParser plain(bytes, start, max_depth, max_values);
            std::optional<RawValue> expected = plain.parse_value(depth);

            RawParser shared(bytes, start, max_depth, max_values);
            shared.set_container_memo(&memo);
            RawValueFindings findings;
            std::optional<RawValue> actual = shared.parse_value_with_findings(depth, findings);

            ASSERT_EQ(actual.has_value(), expected.has_value());
            ASSERT_EQ(shared.position(), plain.position());
            ASSERT_EQ(shared.values_read(), plain.values_read());
            if (!expected) continue;
            ASSERT_EQ(findings, RawValueFindings::of(*expected));
            ASSERT_EQ(actual->kind(), expected->kind());
            for (const char* key : {"Prev", "Type", "XRefStm"}) {
                const RawValue* a = actual->dictionary_value(key);
                const RawValue* e = expected->dictionary_value(key);
                const bool scalar = e != nullptr && e->kind() != RawValue::Kind::Array &&
                                    e->kind() != RawValue::Kind::Dictionary;
                ASSERT_EQ(a != nullptr && scalar, scalar) << key;
                if (scalar) {
                    ASSERT_TRUE(*a == *e) << key;
                }
            }
        }
    }
}

// A 256-deep nest around a long array, read from each of its brackets
// innermost first: each read after the first reuses what the one before it
// read, and the outermost read still counts every value.
TEST(ContainerMemoTest, NestedReadsReuseInnerBodies) {
    std::string items;
    for (int i = 0; i < 4000; ++i) items += " 3000000000";
    const std::string text = std::string(256, '[') + items + std::string(256, ']');
    const auto bytes = bytes_of(text);
    syntax::ContainerMemo memo({});
    for (std::uint64_t start = 256; start-- > 0;) {
        RawParser parser(bytes, start, 256, 1000000);
        parser.set_container_memo(&memo);
        RawValueFindings findings;
        ASSERT_TRUE(parser.parse_value_with_findings(0, findings));
        EXPECT_EQ(parser.values_read(), 4000 + 256 - start);
        EXPECT_EQ(findings.count(RawValueFindings::List::IntegerRange), 4000u);
    }
    // With too few values left the remembered read does not serve, and the
    // read fails as a plain one does.
    RawParser short_of_values(bytes, 0, 256, 4000);
    short_of_values.set_container_memo(&memo);
    EXPECT_FALSE(short_of_values.parse_value(0));
    // Nor with too little depth left: read one level deeper, the innermost
    // items would lie beyond the limit.
    RawParser deeper(bytes, 0, 256, 1000000);
    deeper.set_container_memo(&memo);
    EXPECT_FALSE(deeper.parse_value(1));
}

// Many starts that reach one container holding more values than a read may
// take: each read runs out in it, and only the first ones read it (the
// first start, and the read of its body that every start's reading then
// serves); every other start stops where it would, for a few values read.
// Each read still gives what a fresh parser without a memo gives.
TEST(ContainerMemoTest, ReadsThatRunOutInOneContainerReadItOnce) {
    constexpr std::uint64_t kMaxValues = 1000;
    constexpr std::uint64_t kItems = 1500;  // past kMaxValues
    auto repeat = [](const std::string& piece, std::uint64_t times) {
        std::string text;
        for (std::uint64_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    auto starts_of = [](const std::string& text, const std::string& opening, std::uint64_t limit) {
        std::vector<std::uint64_t> starts;
        for (std::size_t at = text.find(opening); at != std::string::npos && at < limit;
             at = text.find(opening, at + 1)) {
            starts.push_back(at);
        }
        return starts;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string opening;  // a read starts at each of these before the long body
        // The reads from different depths of a nest each resume one level
        // deeper per level below them.
        std::uint64_t nest;
    };
    const std::uint64_t kStarts = 200;
    const std::uint64_t kNest = 60;
    const std::vector<Case> cases = {
        {"arrays", repeat("[%", kStarts) + "\n" + repeat("1 ", kItems) + "]", "[", 0},
        {"dictionaries", repeat("<<%", kStarts) + "\n" + repeat("/a 1 ", kItems) + ">>", "<<", 0},
        {"strings", repeat("[%", kStarts) + "\n" + repeat("() ", kItems) + "]", "[", 0},
        {"a nest", repeat("[", kNest) + repeat(" 3000000000", kItems) + repeat("]", kNest), "[", kNest},
        {"headers on one line", [&] {
             std::string line;
             for (std::uint64_t n = 4; n < 4 + kStarts; ++n) line += std::to_string(n) + " 0 obj [%";
             return line + "\n" + repeat("1 ", kItems) + "]\nendobj\n";
         }(), "[", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = bytes_of(c.text);
        const std::vector<std::uint64_t> starts = starts_of(c.text, c.opening, c.text.find('\n'));
        ASSERT_GE(starts.size(), c.nest > 0 ? c.nest : kStarts);
        syntax::detail::RawReads reads(bytes, 256, kMaxValues);
        for (std::uint64_t start : starts) {
            const syntax::detail::ValueFacts& facts = reads.value_at(start);
            RawParser plain(bytes, start, 256, kMaxValues);
            ASSERT_FALSE(plain.parse_value(0));
            EXPECT_FALSE(facts.parsed) << start;
            EXPECT_EQ(facts.end, plain.position()) << start;
        }
        // Read from every start anew, these would be starts x kMaxValues.
        const std::uint64_t spacing = syntax::ContainerMemo::kCheckpointSpacing;
        EXPECT_LE(reads.values_parsed(),
                  2 * kMaxValues + starts.size() * (2 + c.nest) + c.nest * (c.nest + 2 * spacing));
        EXPECT_GE(reads.values_parsed(), kMaxValues);
    }
}

// The raw-syntax findings of objects whose value is one long array of
// out-of-range integers, all reached from one line of headers: under the
// value bound every object records the array's findings; past it no read
// finishes, so none are recorded, however many objects reach the array.
TEST(ContainerMemoTest, FindingsOfReadsPastTheBoundAreThoseOfEachRead) {
    constexpr std::uint32_t kObjects = 100;
    constexpr std::uint64_t kItems = 3000;
    std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::pair<std::uint32_t, pdf::XrefEntry>> table;
    for (std::uint32_t n = 1; n <= kObjects; ++n) {
        pdf::XrefEntry entry;
        entry.kind = pdf::XrefEntryKind::InUse;
        entry.offset = file.size();
        table.emplace_back(n, entry);
        file += std::to_string(n) + " 0 obj [%";
    }
    file += "\n";
    for (std::uint64_t i = 0; i < kItems; ++i) file += "3000000000 ";
    file += "]\nendobj\n";
    pdf::Document document;
    document.set_xref_entries(table);

    struct Case {
        std::uint64_t max_object_count;
        std::uint64_t integer_range_findings;
        std::uint64_t array_length_findings;
    };
    for (const Case& c : {Case{kItems + 1, kObjects * kItems, 0}, Case{kItems, 0, 0}, Case{kItems / 3, 0, 0}}) {
        SCOPED_TRACE(c.max_object_count);
        SafetyLimits limits;
        limits.max_object_count = c.max_object_count;
        auto summary = syntax::inspect(document, bytes_of(file), limits);
        ASSERT_TRUE(summary);
        const ObjectLimitsSummary& found = summary->object_limits;
        EXPECT_EQ(found.integer_range_ids.size(), c.integer_range_findings);
        if (c.integer_range_findings > 0) {
            EXPECT_EQ(found.integer_range_ids.front(), (PdfObjectId{1, 0}));
        }
        EXPECT_EQ(found.array_length_ids.size(), c.array_length_findings);
        // "N 0 obj" followed by no end of line: the headers fail either way.
        EXPECT_TRUE(summary->object_syntax_invalid);
    }
}

}  // namespace
}  // namespace vornel
