/*
 * Checks the object-limit findings taken from values. Raw values are parsed from text by RawParser
 * and passed to collect_value_findings; parsed pdf::Object values are passed to
 * collect_parsed_value_findings. Each finding appends the recorded object id to one of nine lists
 * in an ObjectLimitsSummary, and hexadecimal strings can also set two flags. The helpers turn the
 * nine lists into counts, so each case states which limits a value crosses at its threshold and
 * just past it. Other tests fix how findings are ordered, replay RawValueFindings under other ids,
 * walk very deep values, and compare the counted lists against a plain list of one id per finding
 * on random input.
 */
#include "syntax/object_limits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "syntax/syntax.hpp"

namespace vornel {
namespace {

using Ids = ObjectIdFindings;

// Views the string's bytes without copying them, so the span is valid only while text lives and
// the parse must finish before then.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

RawValue raw(const std::string& text) {
    // Starts at offset 0 with no depth limit, so the 100000-deep test still parses. The value
    // limit of 100000000 is far above the largest case here.
    RawParser parser(bytes_of(text), 0, std::numeric_limits<std::uint64_t>::max(), 100000000);
    std::optional<RawValue> value = parser.parse_value(0);
    // A failed parse records a test failure showing the first 80 bytes, then returns null so the
    // caller still runs but finds nothing.
    EXPECT_TRUE(value) << text.substr(0, 80);
    return value ? *value : RawValue::null();
}

SyntaxSummary raw_findings(const std::string& text) {
    SyntaxSummary summary;
    // Every finding from this helper is recorded under object 7, generation 0, which is why other
    // tests expect Ids{{7, 0}}.
    collect_value_findings(raw(text), 7, 0, summary);
    return summary;
}

// The nine lists as counts, in field order.
std::vector<std::size_t> counts(const ObjectLimitsSummary& l) {
    // The expected vectors below are indexed by this order. For example, position 5 is the PDF/A-2
    // string length list and position 8 is the dictionary length list.
    return {l.integer_range_ids.size(),       l.real_range_pdfa1_ids.size(),    l.real_range_pdfa2_ids.size(),
            l.real_minimum_ids.size(),        l.string_length_pdfa1_ids.size(), l.string_length_pdfa2_ids.size(),
            l.name_length_ids.size(),         l.array_length_ids.size(),        l.dictionary_length_ids.size()};
}

// Each copy is followed by a space: items(3, "0") gives "0 0 0 ", so a case can write "[" +
// items(...) + "]".
std::string items(std::size_t n, const std::string& item) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += item + " ";
    return out;
}

// The keys /K0, /K1, ... are distinct, so every entry survives: dictionary_entries(2, "1") gives
// "<</K0 1 /K1 1 >>".
std::string dictionary_entries(std::size_t n, const std::string& value) {
    std::string out = "<<";
    for (std::size_t i = 0; i < n; ++i) out += "/K" + std::to_string(i) + " " + value + " ";
    return out + ">>";
}

struct ThresholdCase {
    std::string text;
    std::vector<std::size_t> expected;  // counts per list, in field order
};

// Each limit is tested just inside and just past its threshold. Integers must fit 32 signed bits.
// Reals are checked for magnitude above 32767 (PDF/A-1 list) and for a larger bound lying between
// 3.403e38 and 3.404e38 (PDF/A-2 list). An infinite value counts in both lists.
TEST(ObjectLimitsTest, RawValuesAtEachThreshold) {
    // A non-zero magnitude below 1.175e-38 goes to the minimum list, but a value that reads as
    // zero does not. Strings count decoded bytes, so 65536 hex digits count as 32768 bytes. Names
    // count bytes after #-escapes. Arrays may hold 8191 items, and dictionaries 4095 non-null
    // keys, counted once per key: the /Z null case has 4096 keys, one null, and 4096 repeats of
    // /Same are one key.
    const std::vector<ThresholdCase> cases = {
        {"2147483647", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-2147483648", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"2147483648", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-2147483649", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32767.0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-32767.5", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"340300000000000000000000000000000000000.0", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"340400000000000000000000000000000000000.0", {0, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"1" + std::string(400, '0') + ".0", {0, 1, 1, 0, 0, 0, 0, 0, 0}},  // infinite
        {"0.0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"0." + std::string(38, '0') + "1", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"0." + std::string(37, '0') + "1175", {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // the threshold itself
        {"-0." + std::string(37, '0') + "1174", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"-0." + std::string(400, '0') + "1", {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // reads as zero
        {"(" + std::string(32767, 'a') + ")", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"(" + std::string(32768, 'a') + ")", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"(" + std::string(65535, 'a') + ")", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"(" + std::string(65536, 'a') + ")", {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"<" + std::string(65536, 'a') + ">", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"/" + std::string(127, 'n'), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"/" + std::string(128, 'n'), {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        // 130 written bytes, six of them three-byte escapes: 118 bytes.
        {"/" + std::string(112, 'n') + "#41#41#41#41#41#41", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[" + items(8191, "0") + "]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[" + items(8192, "0") + "]", {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {dictionary_entries(4095, "1"), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {dictionary_entries(4096, "1"), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {dictionary_entries(4095, "1").substr(0, dictionary_entries(4095, "1").size() - 2) + "/Z null>>",
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"<<" + items(4096, "/Same 1") + ">>", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[1 0 R true null /x (s) <00> 1.0 5]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const ThresholdCase& c : cases) {
        // Some texts are 65 KB long, so the trace keeps only the first 60 bytes to show which case
        // failed.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(counts(raw_findings(c.text).object_limits), c.expected);
    }
}

TEST(ObjectLimitsTest, DecodedStringLengthsCount) {
    // 32768 escapes "\n" decode to 32768 bytes: a finding for PDF/A-2 and -3.
    std::string escaped = "(";
    // That is 65536 written bytes between the parentheses, but 32768 decoded bytes, and 32768 is
    // one over the PDF/A-2 string limit.
    for (int i = 0; i < 32768; ++i) escaped += "\\n";
    escaped += ")";
    EXPECT_EQ(raw_findings(escaped).object_limits.string_length_pdfa2_ids, (Ids{{7, 0}}));
    // A hexadecimal string of 65536 digits has 32768 bytes: PDF/A-2/3 only.
    SyntaxSummary hex = raw_findings("<" + std::string(65536, 'F') + ">");
    EXPECT_TRUE(hex.object_limits.string_length_pdfa1_ids.empty());
    EXPECT_EQ(hex.object_limits.string_length_pdfa2_ids.size(), 1u);
}

TEST(ObjectLimitsTest, HexStringFlagsOnlyTurnOn) {
    SyntaxSummary summary;
    // Two summaries share these flags across calls, and a later value that is valid or of even
    // length does not clear a flag an earlier one set.
    collect_value_findings(raw("<414>"), 1, 0, summary);
    EXPECT_TRUE(summary.hex_string_odd_length);
    EXPECT_FALSE(summary.hex_string_invalid_character);
    collect_value_findings(raw("[<4g> <41>]"), 2, 0, summary);
    EXPECT_TRUE(summary.hex_string_odd_length);
    EXPECT_TRUE(summary.hex_string_invalid_character);
    // A literal string never sets them.
    SyntaxSummary literal = raw_findings("(<4g>)");
    EXPECT_FALSE(literal.hex_string_odd_length || literal.hex_string_invalid_character);
}

TEST(ObjectLimitsTest, RawOrderIsPreOrderWithDictionaryValuesByKey) {
    // The dictionary's own finding first, then its surviving values in byte
    // order of their keys (/B before /a), replaced duplicates not visited.
    std::string big = dictionary_entries(4096, "1");
    // The key /a appears three times and only its last value, 4000000000, is visited, giving one
    // integer finding. The outer dictionary has the three keys a, B and C, so only /C crosses the
    // dictionary limit.
    std::string text = "<</a 3000000000 /B [" + items(8192, "0") + "] /a 1 /a 4000000000 /C " + big + ">>";
    SyntaxSummary summary;
    // All findings go under object 3, generation 1, so each list compares with a single id.
    collect_value_findings(raw(text), 3, 1, summary);
    const ObjectLimitsSummary& l = summary.object_limits;
    EXPECT_EQ(l.integer_range_ids, (Ids{{3, 1}}));  // only the last /a
    EXPECT_EQ(l.array_length_ids, (Ids{{3, 1}}));
    EXPECT_EQ(l.dictionary_length_ids, (Ids{{3, 1}}));  // /C; the outer one has 3 keys

    // No de-duplication: two offending values, two entries.
    EXPECT_EQ(raw_findings("[(" + std::string(70000, 'x') + ") (" + std::string(70000, 'y') + ")]")
                  .object_limits.string_length_pdfa1_ids.size(),
              2u);
}

TEST(ObjectLimitsTest, RawValueFindingsReplayUnderAnyId) {
    // The value 40000.0 is above 32767 but inside the PDF/A-2 range. <4> has one digit, so it has
    // an odd length.
    RawValueFindings findings = RawValueFindings::of(raw("[2147483648 40000.0 <4>]"));
    EXPECT_EQ(findings.count(RawValueFindings::List::IntegerRange), 1u);
    EXPECT_EQ(findings.count(RawValueFindings::List::RealRangePdfa1), 1u);
    EXPECT_EQ(findings.count(RawValueFindings::List::RealRangePdfa2), 0u);
    SyntaxSummary summary;
    // The findings are computed once and appended again for each record call, in call order, with
    // both flag effects applied as well.
    findings.record(1, 0, summary);
    findings.record(2, 5, summary);
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{1, 0}, {2, 5}}));
    EXPECT_EQ(summary.object_limits.real_range_pdfa1_ids, (Ids{{1, 0}, {2, 5}}));
    EXPECT_TRUE(summary.hex_string_odd_length);
}

// Builds n entries under the distinct keys K0..K(n-1), each holding a copy of the same value.
pdf::Dictionary dictionary_of(std::size_t n, const pdf::Object& value) {
    std::vector<pdf::Dictionary::Entry> entries;
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back("K" + std::to_string(i), value);
    return pdf::Dictionary(std::move(entries));
}

pdf::Object parsed_dictionary(std::size_t n, const pdf::Object& value) {
    return pdf::Object::dictionary(dictionary_of(n, value));
}

// Same thresholds as the raw cases, but reals here are floats. In these expectations a float
// infinity counts for PDF/A-1 only, NaN counts in both range lists, and the subnormal 1e-39f goes
// to the minimum list.
TEST(ObjectLimitsTest, ParsedValuesAtEachThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* label;
        pdf::Object value;
        std::vector<std::size_t> expected;
    };
    // 4096 null-valued keys stay below the dictionary limit because nulls are not counted, and a
    // reference causes no finding.
    const std::vector<Case> cases = {
        {"int max", pdf::Object::integer(2147483647), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"int min-1", pdf::Object::integer(-2147483649LL), {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32767", pdf::Object::real(32767.0f), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32767.5", pdf::Object::real(-32767.5f), {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"inf", pdf::Object::real(inf), {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"nan", pdf::Object::real(nan), {0, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"1e-39", pdf::Object::real(1e-39f), {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"zero", pdf::Object::real(0.0f), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32767 bytes", pdf::Object::string(std::string(32767, 'a')), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32768 bytes", pdf::Object::string(std::string(32768, 'a'), true), {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"65536 bytes", pdf::Object::string(std::string(65536, 'a')), {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"name 128", pdf::Object::name(std::string(128, 'n')), {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"array 8191", pdf::Object::array(std::vector<pdf::Object>(8191)), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"array 8192", pdf::Object::array(std::vector<pdf::Object>(8192)), {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"dict 4096", parsed_dictionary(4096, pdf::Object::integer(1)), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"dict 4096 nulls", parsed_dictionary(4096, pdf::Object::null()), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A stream's dictionary counts; its data is not a string.
        {"stream", pdf::Object::stream(pdf::Stream{dictionary_of(4096, pdf::Object::integer(1)),
                                                   std::string(70000, 'x'), std::nullopt}),
         {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"reference", pdf::Object::reference({1, 0}), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SyntaxSummary summary;
        // The id 4/2 only labels the entries; these cases compare counts alone.
        collect_parsed_value_findings(c.value, 4, 2, summary);
        EXPECT_EQ(counts(summary.object_limits), c.expected);
    }
}

TEST(ObjectLimitsTest, ParsedDictionaryFindingComesAfterItsItems) {
    // Visited in the dictionary's order; its size finding after its items:
    // the inner dictionary's finding comes first.
    std::vector<pdf::Dictionary::Entry> entries;
    // The inner dictionary has 4096 keys, and the outer has Inner plus 4095 more, also 4096, so
    // both get a dictionary finding under id 9.
    entries.emplace_back("Inner", parsed_dictionary(4096, pdf::Object::integer(1)));
    for (int i = 0; i < 4095; ++i) entries.emplace_back("K" + std::to_string(i), pdf::Object::integer(1));
    pdf::Object outer = pdf::Object::dictionary(pdf::Dictionary(std::move(entries)));
    SyntaxSummary summary;
    collect_parsed_value_findings(outer, 9, 0, summary);
    // A second value under id 10 gives only an integer finding (2^40 does not fit 32 bits). It
    // must leave the dictionary list as it was and must not set a hex flag.
    collect_parsed_value_findings(pdf::Object::integer(1LL << 40), 10, 0, summary);
    EXPECT_EQ(summary.object_limits.dictionary_length_ids, (Ids{{9, 0}, {9, 0}}));
    EXPECT_FALSE(summary.hex_string_odd_length);

    // The raw collector counts a dictionary's finding with its values'.
    RawValueFindings findings = RawValueFindings::of(raw("<</A " + dictionary_entries(4096, "3000000000") + ">>"));
    EXPECT_EQ(findings.count(RawValueFindings::List::DictionaryLength), 1u);
    EXPECT_EQ(findings.count(RawValueFindings::List::IntegerRange), 4096u);
}

TEST(ObjectLimitsTest, DeepValuesAreWalkedWithoutRecursion) {
    const std::size_t depth = 100000;
    // The depth is 100000 in both trees. The raw helper has no depth limit, so this parse succeeds
    // and only the innermost integer gives a finding.
    std::string text = std::string(depth, '[') + "2147483648" + std::string(depth, ']');
    SyntaxSummary summary;
    collect_value_findings(raw(text), 1, 0, summary);
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{1, 0}}));

    pdf::Object nested = pdf::Object::integer(1LL << 40);
    for (std::size_t i = 0; i < depth; ++i) {
        std::vector<pdf::Object> items;
        items.push_back(std::move(nested));  // moved: a copy of a deep object would recurse
        nested = pdf::Object::array(std::move(items));
    }
    collect_parsed_value_findings(nested, 2, 0, summary);
    // The parsed tree's finding is appended after the raw one in the same summary.
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{1, 0}, {2, 0}}));
}

// What the lists kept before they were counted: one id per finding, every
// finding of a value appended under the id its object is recorded with.
struct PlainLists {
    // Holds nine id lists indexed like counts(), and appends one id per finding.
    std::vector<std::vector<PdfObjectId>> lists = std::vector<std::vector<PdfObjectId>>(9);

    void record(const RawValue& root, PdfObjectId id) {
        // Uses an explicit stack instead of recursion, so deep random values cannot overflow the
        // call stack.
        std::vector<const RawValue*> stack{&root};
        while (!stack.empty()) {
            const RawValue& value = *stack.back();
            stack.pop_back();
            // For an array, only its own length is taken here, because its items are pushed and
            // counted separately.
            const RawValueFindings own = value.kind() == RawValue::Kind::Array
                                             ? RawValueFindings::of_array_size(value.items().size())
                                             : RawValueFindings::of_scalar(value);
            if (value.kind() == RawValue::Kind::Dictionary) {
                // The map keeps the last value for each repeated key, and it orders keys by byte
                // value.
                std::map<std::string, const RawValue*> last;
                for (const RawEntry& entry : value.entries()) last[entry.key] = &entry.value;
                std::uint64_t non_null = 0;
                for (const auto& [key, item] : last) non_null += item->kind() != RawValue::Kind::Null;
                // A dictionary is over the limit when more than 4095 of its surviving values are
                // non-null; null values do not count.
                if (non_null > 4095) lists[8].push_back(id);
                for (const auto& [key, item] : last) stack.push_back(item);
                continue;
            }
            for (std::size_t list = 0; list < 9; ++list) {
                // A value with several findings in one list adds the same id that many times.
                for (std::uint64_t k = 0; k < own.counts[list]; ++k) lists[list].push_back(id);
            }
            for (const RawValue& item : value.items()) stack.push_back(&item);
        }
    }
};

// Random values recorded under random ids give counted lists that agree with
// the plain lists on all the rules read: emptiness, the first id, and
// whether there is exactly one.
TEST(ObjectLimitsTest, CountedListsAgreeWithPlainLists) {
    // The fixed seed makes each round reproducible, so a failing round number in the trace can be
    // replayed.
    std::mt19937 rng(3);
    // Most fragments cross one threshold each. The brackets and dictionary openers are unbalanced
    // on purpose, so the random texts nest, close early, or fail.
    const std::vector<std::string> fragments = {"3000000000 ", "1 ", "40000.5 ", "1e ", "/" + std::string(130, 'n') + " ",
                                             "(" + std::string(33000, 's') + ") ", "[", "]", "<</A ", ">>", "null "};
    for (int round = 0; round < 300; ++round) {
        SyntaxSummary summary;
        PlainLists plain;
        for (int value = 0, values = 1 + static_cast<int>(rng() % 6); value < values; ++value) {
            std::string text = "[";
            for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) text += fragments[rng() % fragments.size()];
            // With at most twelve fragments after the leading "[", twenty closers are enough for
            // the arrays. Any excess is left unread after the value.
            text += std::string(20, ']');
            // Texts the parser refuses, such as a dictionary closed by "]", are skipped below, so
            // both sides record the same values.
            RawParser parser(bytes_of(text), 0, 1000, 100000);
            std::optional<RawValue> parsed = parser.parse_value(0);
            if (!parsed) continue;
            // The ids range over numbers 0–3 and generations 0–1, so different values often share
            // an id.
            const PdfObjectId id{static_cast<std::uint32_t>(rng() % 4), static_cast<std::uint16_t>(rng() % 2)};
            const int times = 1 + static_cast<int>(rng() % 3);  // several entries listing one object
            for (int t = 0; t < times; ++t) {
                collect_value_findings(*parsed, id.number, id.generation, summary);
                plain.record(*parsed, id);
            }
        }
        const ObjectLimitsSummary& l = summary.object_limits;
        const std::vector<const ObjectIdFindings*> counted = {
            &l.integer_range_ids,       &l.real_range_pdfa1_ids, &l.real_range_pdfa2_ids,
            &l.real_minimum_ids,        &l.string_length_pdfa1_ids, &l.string_length_pdfa2_ids,
            &l.name_length_ids,         &l.array_length_ids,     &l.dictionary_length_ids};
        for (std::size_t list = 0; list < 9; ++list) {
            SCOPED_TRACE(testing::Message() << "round " << round << " list " << list);
            const std::vector<PdfObjectId>& expected = plain.lists[list];
            // The size check compares the total number of findings, and the front check compares
            // the first id recorded.
            ASSERT_EQ(counted[list]->empty(), expected.empty());
            ASSERT_EQ(counted[list]->size(), expected.size());
            if (!expected.empty()) {
                ASSERT_EQ(counted[list]->front(), expected.front());
            }
        }
    }
}

}  // namespace
}  // namespace vornel
