// Head decoding: the first bytes of a stream's decoded data, with the result
// or the error that decoding the whole data gives, and the count of what the
// decode produced, failing decodes included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "platform/pdf/filters.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::string sample(std::size_t size) {
    std::mt19937 generator(11);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator() % 16);
    return out;
}

using test::hex_of;

// Deflate data in which every byte inflates, and the decode fails at the
// very end.
std::string flate_failing_at_the_end(const std::string& data) { return test::flate_then_invalid_block(data); }

TEST(PdfHeadDecode, KeepsTheHeadOfWhatTheWholeDecodeGives) {
    const std::string data = sample(300000);  // more than one output piece of FlateDecode
    Dictionary png;
    png.set("Predictor", Object::integer(12));
    png.set("Columns", Object::integer(99));
    std::string rows;  // rows of 99 bytes after a PNG "Up" tag
    for (std::size_t at = 0; at < data.size(); at += 99) rows += '\x02' + data.substr(at, 99);
    struct Case {
        const char* name;
        std::string encoded;
        std::vector<FilterStep> steps;
    };
    const std::vector<Case> cases = {
        {"no filter", data, {}},
        {"FlateDecode", test::flate(data), {{"FlateDecode"}}},
        {"FlateDecode with a PNG predictor", test::flate(rows), {{"FlateDecode", &png}}},
        {"ASCIIHexDecode then FlateDecode", hex_of(test::flate(data)), {{"AHx"}, {"Fl"}}},
        {"FlateDecode then ASCIIHexDecode", test::flate(hex_of(data)), {{"Fl"}, {"AHx"}}},
        {"damaged after the head", flate_failing_at_the_end(data), {{"Fl"}}},
        {"not deflate data", "not deflate data", {{"Fl"}}},
        {"unsupported filter", data, {{"DCTDecode"}}},
    };
    for (const Case& c : cases) {
        for (std::uint64_t limit : {kUnlimited, std::uint64_t{300000}, std::uint64_t{299999}, std::uint64_t{1000}}) {
            const auto whole = decode_filters(c.encoded, c.steps, limit);
            for (std::uint64_t keep : {std::uint64_t{0}, std::uint64_t{20}, std::uint64_t{128},
                                       std::uint64_t{32768}, std::uint64_t{32769}, std::uint64_t{262145},
                                       std::uint64_t{300000}, kUnlimited}) {
                SCOPED_TRACE(::testing::Message() << c.name << " limit " << limit << " keep " << keep);
                std::uint64_t produced = 0;
                const auto head = decode_filters_head(c.encoded, c.steps, limit, keep, produced);
                ASSERT_EQ(head.has_value(), whole.has_value());
                if (!whole) {
                    EXPECT_EQ(head.error().kind, whole.error().kind);
                    EXPECT_EQ(head.error().message, whole.error().message);
                    continue;
                }
                EXPECT_EQ(*head, whole->substr(0, keep == kUnlimited ? whole->size() : keep));
                EXPECT_EQ(produced, whole->size());
            }
        }
    }
}

TEST(PdfHeadDecode, CountsWhatAFailingDecodeProduced) {
    const std::string data = sample(700000);
    const std::string damaged = flate_failing_at_the_end(data);
    for (std::uint64_t keep : {std::uint64_t{128}, kUnlimited}) {
        std::uint64_t produced = 0;
        const auto head = decode_filters_head(damaged, {{"Fl"}}, kUnlimited, keep, produced);
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error().kind, ErrorKind::Malformed);
        EXPECT_EQ(produced, data.size()) << keep;
    }
    // A step that fails after an earlier one produced its output counts that.
    std::uint64_t produced = 0;
    const auto chain = decode_filters_head(test::flate(data + "zz"), {{"Fl"}, {"AHx"}}, kUnlimited, 10, produced);
    ASSERT_FALSE(chain);
    EXPECT_EQ(produced, data.size() + 2);
    // Past the limit: the decode stopped at it.
    const auto over = decode_filters_head(test::flate(data), {{"Fl"}}, 5000, 10, produced);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ErrorKind::DecodedSizeLimit);
    EXPECT_GE(produced, 5000u);
    EXPECT_LE(produced, 5001u);
    // A filter chain that cannot be read produced nothing.
    Document document;
    Stream stream;
    stream.data = test::flate(data);
    stream.dictionary.set("Filter", Object::integer(3));
    EXPECT_FALSE(document.decode_stream_head(stream, kUnlimited, 10, produced));
    EXPECT_EQ(produced, 0u);
    stream.dictionary.set("Filter", Object::name("Fl"));
    EXPECT_EQ(*document.decode_stream_head(stream, kUnlimited, 10, produced), data.substr(0, 10));
    EXPECT_EQ(produced, data.size());
}

}  // namespace
}  // namespace vornel::pdf
