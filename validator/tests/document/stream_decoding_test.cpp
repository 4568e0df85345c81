// The load-wide budget of the inspectors' decodes: each stream charged once
// with what its decode produced, heads decoded with the whole decode's
// result, and the parser's decoded-size error once the budget is spent.
#include "document/stream_decoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel {
namespace {

pdf::Stream flate_stream(const std::string& data) {
    pdf::Stream stream;
    stream.data = test::flate(data);
    stream.dictionary.set("Filter", pdf::Object::name("FlateDecode"));
    return stream;
}

TEST(StreamDecoding, ChargesEachStreamOnceWithWhatItsDecodeProduced) {
    const pdf::Document document;
    const pdf::Stream a = flate_stream(std::string(3000, 'a'));
    const pdf::Stream b = flate_stream(std::string(2000, 'b'));
    pdf::Stream damaged = flate_stream(std::string(1500, 'c'));
    damaged.data = test::flate_then_invalid_block(std::string(1500, 'c'));
    StreamDecoding decoding(10000, 100);

    auto whole = decoding.decode(document, a, 1 << 20);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ(**whole, std::string(3000, 'a'));
    EXPECT_EQ(decoding.used(), 3100u);
    // Decoded again, whole or in part: not charged again.
    auto head = decoding.decode_head(document, a, 1 << 20, 10);
    ASSERT_TRUE(head && *head);
    EXPECT_EQ(**head, std::string(10, 'a'));
    ASSERT_TRUE(decoding.decode(document, a, 1 << 20));
    EXPECT_EQ(decoding.used(), 3100u);
    // A head is charged with the whole data.
    head = decoding.decode_head(document, b, 1 << 20, 10);
    ASSERT_TRUE(head && *head);
    EXPECT_EQ(decoding.used(), 5100u);
    // A decode that fails is the stream's own error, and its work is charged.
    auto failed = decoding.decode_head(document, damaged, 1 << 20, 10);
    ASSERT_TRUE(failed);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error().kind, pdf::ErrorKind::Malformed);
    EXPECT_EQ(decoding.used(), 6600u);
}

TEST(StreamDecoding, PassingTheBudgetIsTheParsersDecodedSizeError) {
    const pdf::Document document;
    const pdf::Stream a = flate_stream(std::string(3000, 'a'));
    const pdf::Stream b = flate_stream(std::string(3001, 'b'));
    // The stream's own limit binds first: the stream's error, charged.
    StreamDecoding decoding(5000, 0);
    auto own = decoding.decode(document, a, 2000);
    ASSERT_TRUE(own);
    ASSERT_FALSE(*own);
    EXPECT_EQ(own->error().kind, pdf::ErrorKind::DecodedSizeLimit);
    EXPECT_EQ(own->error().message, "decoded stream exceeds the limit of 2000 bytes");
    EXPECT_GE(decoding.used(), 2000u);
    // Then the budget binds: the load's error.
    auto passed = decoding.decode_head(document, b, 1 << 20, 10);
    ASSERT_FALSE(passed);
    EXPECT_EQ(passed.error().kind(), PdfError::Kind::ParserRejected);
    ASSERT_NE(passed.error().parser_error(), nullptr);
    EXPECT_EQ(passed.error().parser_error()->kind, pdf::ErrorKind::DecodedSizeLimit);
    EXPECT_EQ(passed.error().display(),
              "PDF parser rejected the input: decoded streams exceed the total limit of 5000 bytes");
    // A stream that fits what is left still decodes.
    StreamDecoding exact(6000, 0);
    ASSERT_TRUE(exact.decode(document, a, 1 << 20));
    EXPECT_EQ(exact.used(), 3000u);
    EXPECT_FALSE(exact.decode(document, b, 1 << 20));
    const pdf::Stream c = flate_stream(std::string(3000, 'c'));
    ASSERT_TRUE(exact.decode(document, c, 1 << 20));
    EXPECT_EQ(exact.used(), 6000u);
}

TEST(StreamDecoding, PrefixesAreChargedWithWhatTheyGive) {
    const pdf::Document document;
    pdf::Stream image = flate_stream(std::string(3000, 'j'));
    image.dictionary.set("Filter", pdf::Object::array({pdf::Object::name("FlateDecode"), pdf::Object::name("JPXDecode")}));
    StreamDecoding decoding(5000, 0);
    auto prefix = decoding.decode_prefix(document, image, "JPXDecode", 1000);
    ASSERT_TRUE(prefix && *prefix);
    EXPECT_EQ(**prefix, std::string(1000, 'j'));
    EXPECT_EQ(decoding.used(), 1000u);
    ASSERT_TRUE(decoding.decode_prefix(document, image, "JPXDecode", 1000));
    EXPECT_EQ(decoding.used(), 1000u);
    // A prefix the budget cannot hold ends the load; it is never cut shorter.
    const pdf::Stream other = [&] {
        pdf::Stream copy = flate_stream(std::string(4001, 'k'));
        copy.dictionary = image.dictionary;
        return copy;
    }();
    auto ended = decoding.decode_prefix(document, other, "JPXDecode", 1 << 20);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().parser_error()->kind, pdf::ErrorKind::DecodedSizeLimit);
}

// A stream stored with no data decodes to nothing under every filter chain,
// costs the budget nothing and decodes even when the budget is spent; a
// zlib header alone is still data that do not decode.
TEST(StreamDecoding, StreamsOfNoDataDecodeToNothingAndCostNothing) {
    const pdf::Document document;
    const std::vector<pdf::Object> filters = {
        pdf::Object::name("FlateDecode"),
        pdf::Object::array({pdf::Object::name("ASCIIHexDecode"), pdf::Object::name("FlateDecode")}),
        pdf::Object::name("LZWDecode"),
    };
    for (const pdf::Object& filter : filters) {
        pdf::Stream empty;
        empty.dictionary.set("Filter", filter);
        StreamDecoding decoding(100, 100);
        auto whole = decoding.decode(document, empty, 1 << 20);
        ASSERT_TRUE(whole && *whole);
        EXPECT_EQ(**whole, "");
        std::uint64_t total = 99;
        auto head = decoding.decode_head(document, empty, 1 << 20, 10, &total);
        ASSERT_TRUE(head && *head);
        EXPECT_EQ(**head, "");
        EXPECT_EQ(total, 0u);
        auto prefix = decoding.decode_prefix(document, empty, "JPXDecode", 1 << 20);
        ASSERT_TRUE(prefix && *prefix);
        EXPECT_EQ(**prefix, "");
        EXPECT_EQ(decoding.used(), 100u);
        EXPECT_FALSE(decoding.overdrawn());
    }
    pdf::Stream header = flate_stream("");
    header.data = std::string("\x78\x9C");
    StreamDecoding decoding;
    auto cut = decoding.decode(document, header, 1 << 20);
    ASSERT_TRUE(cut);
    ASSERT_FALSE(*cut);
    EXPECT_EQ(cut->error().message,
              "truncated FlateDecode data: the data end before the deflate stream's last block");
}

TEST(StreamDecoding, UnboundedByDefaultAndCeilingOfFourInputs) {
    const pdf::Document document;
    StreamDecoding decoding;
    const pdf::Stream a = flate_stream(std::string(100000, 'a'));
    ASSERT_TRUE(decoding.decode(document, a, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(decoding.used(), 100000u);
    EXPECT_EQ(stream_decoding_limit(1000), 4000u);
    EXPECT_EQ(stream_decoding_limit(std::numeric_limits<std::uint64_t>::max() / 2),
              std::numeric_limits<std::uint64_t>::max());
}

// The ceiling is four times the maximum input size, or sixteen bytes per
// byte of the file once the file passes a quarter of that maximum.
TEST(StreamDecoding, CeilingFollowsTheFileBeyondAnEighthOfTheMaximum) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t kMiB = 1 << 20;
    struct Case {
        std::uint64_t max_input_size;
        std::uint64_t input_size;
        std::uint64_t ceiling;
    };
    const Case cases[] = {
        {1000, 0, 4000},
        {1000, 125, 4000},
        {1000, 126, 4032},
        {1000, 1000, 32000},
        // A bomb of 1 MB under the default maximum keeps the bound of 1 GiB;
        // a merge of 263 MB may decode 32 times its size.
        {256 * kMiB, kMiB, 1024 * kMiB},
        {256 * kMiB, 32 * kMiB, 1024 * kMiB},
        {256 * kMiB, 263'400'000, 32 * std::uint64_t{263'400'000}},
        {kMax / 2, 0, kMax},
        {0, kMax / 8, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream_decoding_limit(c.max_input_size, c.input_size), c.ceiling)
            << c.max_input_size << " " << c.input_size;
    }
}

// A whole load: three profile streams that inflate to 180,000 bytes end the
// load of a small file under a maximum input size of 40,000 (a ceiling of
// 160,000), and fit once the file itself is large enough for 32 bytes per
// byte to pass that.
TEST(StreamDecoding, LoadsCeilingGrowsWithTheFile) {
    struct Case {
        std::size_t padding;
        bool ends;
    };
    for (const Case c : {Case{0, true}, Case{2000, true}, Case{6000, false}, Case{30000, false}}) {
        test::PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
        builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources "
                       "<< /ColorSpace << /A [/ICCBased 5 0 R] /B [/ICCBased 6 0 R] /C [/ICCBased 7 0 R] >> >> >>");
        builder.set_stream(4, "", "/A cs 0 0 0 sc /B cs 0 0 0 sc /C cs 0 0 0 sc");
        for (std::uint32_t number = 5; number <= 7; ++number)
            builder.set_stream(number, "/N 3 /Filter /FlateDecode", test::flate(std::string(60000, '\0')));
        builder.set(8, "(" + std::string(c.padding, 'x') + ")");  // named by nothing
        builder.trailer("/Root 1 0 R");
        const std::string file = builder.build();
        SafetyLimits limits;
        limits.max_input_size = 40000;
        ASSERT_LE(file.size(), limits.max_input_size);
        const ValidationReport report =
            validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
        SCOPED_TRACE(file.size());
        if (c.ends) {
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_EQ(report.failures[0].message,
                      "PDF parser rejected the input: decoded streams exceed the total limit of 160000 bytes");
        } else {
            ASSERT_GT(file.size(), 180000u / 32);
            for (const ValidationFailure& failure : report.failures) EXPECT_NE(failure.rule_id, "RESOURCE-LIMIT-001");
        }
    }
}

}  // namespace
}  // namespace vornel
