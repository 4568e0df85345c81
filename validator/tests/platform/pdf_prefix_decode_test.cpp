// Prefix decoding: the first bytes of a stream's decoded data, without an
// error when the whole data would pass the limit, and a stream's filters up
// to a named one.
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

std::string sample(std::size_t size) {
    std::mt19937 generator(7);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator() % 16);  // compressible, every byte value kind
    return out;
}

using test::hex_of;

std::string ascii85_of(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t value = 0;
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        for (std::size_t j = 0; j < 4; ++j)
            value = value << 8 | (j < n ? static_cast<unsigned char>(data[i + j]) : 0u);
        char group[5];
        for (int j = 4; j >= 0; --j) {
            group[j] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

// Literal runs of up to 128 bytes, then the end-of-data code.
std::string run_length_of(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 128) {
        const std::size_t n = std::min<std::size_t>(128, data.size() - i);
        out.push_back(static_cast<char>(n - 1));
        out.append(data.substr(i, n));
    }
    return out + "\x80";
}

TEST(PdfPrefixDecode, GivesTheFirstBytesWhereTheWholeDecodeFails) {
    const std::string data = sample(5000);
    struct Case {
        const char* name;
        std::string encoded;
        std::vector<FilterStep> steps;
    };
    const std::vector<Case> cases = {
        {"no filter", data, {}},
        {"FlateDecode", test::flate(data), {{"FlateDecode"}}},
        {"ASCIIHexDecode", hex_of(data), {{"AHx"}}},
        {"ASCII85Decode", ascii85_of(data), {{"A85"}}},
        {"RunLengthDecode", run_length_of(data), {{"RL"}}},
        {"ASCIIHexDecode then FlateDecode", hex_of(test::flate(data)), {{"AHx"}, {"Fl"}}},
        {"FlateDecode then ASCII85Decode", test::flate(ascii85_of(data)), {{"Fl"}, {"A85"}}},
        {"ASCIIHexDecode then RunLengthDecode", hex_of(run_length_of(data)), {{"AHx"}, {"RL"}}},
    };
    for (const Case& c : cases) {
        for (std::uint64_t limit : {0u, 1u, 99u, 100u, 101u, 102u, 103u, 4999u, 5000u, 100000u}) {
            auto prefix = decode_filters_prefix(c.encoded, c.steps, limit);
            ASSERT_TRUE(prefix) << c.name << " " << limit << ": " << prefix.error().message;
            EXPECT_LE(prefix->size(), limit) << c.name;
            EXPECT_EQ(*prefix, data.substr(0, prefix->size())) << c.name << " " << limit;
            // A single step always fills the limit; a chain does when every
            // step's whole output fits.
            if (limit >= 100000 || c.steps.size() <= 1) {
                EXPECT_EQ(prefix->size(), std::min<std::uint64_t>(limit, 5000)) << c.name;
            }
            if (!c.steps.empty() && limit < 5000) {
                EXPECT_EQ(decode_filters(c.encoded, c.steps, limit).error().kind, ErrorKind::DecodedSizeLimit) << c.name;
            }
        }
    }
}

TEST(PdfPrefixDecode, PredictedRowsCutAnywhereGiveAPrefix) {
    // Rows of 16-bit samples: a cut inside a sample must not leave its high
    // byte unpredicted; PNG rows lose their tag bytes after the cut.
    for (std::int64_t predictor : {2, 12}) {
        std::string raw = sample(3100);
        if (predictor == 12)  // rows of 30 bytes after a tag byte of each PNG filter type
            for (std::size_t row = 0; row < raw.size(); row += 31) raw[row] = static_cast<char>(row / 31 % 5);
        Dictionary parameters;
        parameters.set("Predictor", Object::integer(predictor));
        parameters.set("BitsPerComponent", Object::integer(16));
        parameters.set("Colors", Object::integer(3));
        parameters.set("Columns", Object::integer(5));
        const std::vector<FilterStep> steps = {{"FlateDecode", &parameters}};
        const std::string encoded = test::flate(raw);
        auto whole = decode_filters(encoded, steps, std::numeric_limits<std::uint64_t>::max());
        ASSERT_TRUE(whole);
        for (std::uint64_t limit = 0; limit < 100; ++limit) {
            auto prefix = decode_filters_prefix(encoded, steps, limit);
            ASSERT_TRUE(prefix) << predictor << " " << limit;
            EXPECT_EQ(*prefix, whole->substr(0, prefix->size())) << predictor << " " << limit;
            EXPECT_GE(prefix->size() + (predictor == 2 ? 1 : 1 + limit / 31), limit) << predictor << " " << limit;
        }
    }
}

TEST(PdfPrefixDecode, OtherErrorsStay) {
    EXPECT_EQ(decode_filters_prefix("zz", {{"AHx"}}, 100).error().kind, ErrorKind::Malformed);
    EXPECT_EQ(decode_filters_prefix("x", {{"DCTDecode"}}, 100).error().kind, ErrorKind::UnsupportedFilter);
    EXPECT_EQ(decode_filters_prefix("not deflate", {{"Fl"}}, 100).error().kind, ErrorKind::Malformed);
    // An incomplete final group of a complete input is still an error.
    EXPECT_EQ(decode_filters_prefix("!!!!!!", {{"A85"}}, 100).error().kind, ErrorKind::Malformed);
}

TEST(PdfPrefixDecode, StreamFiltersBeforeTheNamedOne) {
    Document document;
    document.add_object({5, 0}, Object::name("FlateDecode"));
    const std::string data = sample(3000);
    Stream stream;
    stream.data = hex_of(test::flate(data));
    // Entries from /JPXDecode on are not read, even one that is no filter.
    stream.dictionary.set("Filter", Object::array({Object::name("AHx"), Object::reference({5, 0}),
                                                   Object::name("JPXDecode"), Object::integer(3)}));
    auto prefix = document.decode_stream_prefix(stream, "JPXDecode", 1000);
    ASSERT_TRUE(prefix) << prefix.error().message;
    EXPECT_EQ(*prefix, data.substr(0, 1000));
    EXPECT_EQ(document.decode_stream(stream, 1000).error().kind, ErrorKind::Malformed);

    // Without filters before it, the stored bytes, cut at the limit.
    stream.dictionary.set("Filter", Object::array({Object::name("JPXDecode"), Object::name("Fl")}));
    EXPECT_EQ(*document.decode_stream_prefix(stream, "JPXDecode", 10), stream.data.view().substr(0, 10));
    stream.dictionary.set("Filter", Object::name("JPXDecode"));
    EXPECT_EQ(*document.decode_stream_prefix(stream, "JPXDecode", 10), stream.data.view().substr(0, 10));

    // A filter before it that cannot be decoded is the parser's error.
    stream.dictionary.set("Filter", Object::array({Object::name("DCTDecode"), Object::name("JPXDecode")}));
    EXPECT_EQ(document.decode_stream_prefix(stream, "JPXDecode", 10).error().kind, ErrorKind::UnsupportedFilter);
}

}  // namespace
}  // namespace vornel::pdf
