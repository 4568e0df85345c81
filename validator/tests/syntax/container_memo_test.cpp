#include "syntax/container_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace vornel
