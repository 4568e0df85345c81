#include "platform/pdf/filters.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

using test::flate;
using namespace std::string_literals;

constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

Expected<std::string, Error> decode_chain(std::string_view data, std::vector<FilterStep> steps,
                                          std::uint64_t limit = no_limit) {
    return decode_filters(data, steps, limit);
}

Expected<std::string, Error> decode(std::string_view data, const std::string& filter, const Dictionary* parameters = nullptr,
                                    std::uint64_t limit = no_limit) {
    return decode_filters(data, {FilterStep{filter, parameters}}, limit);
}

// The error kind of a result, or nothing when it decoded.
std::optional<ErrorKind> error_kind(const Expected<std::string, Error>& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

Dictionary parameters(std::vector<std::pair<std::string, std::int64_t>> entries) {
    Dictionary dictionary;
    for (auto& [key, value] : entries) dictionary.set(key, Object::integer(value));
    return dictionary;
}

std::string random_bytes(std::size_t size, unsigned seed, int alphabet = 256) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator() % alphabet);
    return out;
}

// Writes codes most significant bit first, as LZWDecode reads them.
class BitWriter {
public:
    void put(unsigned code, unsigned width) {
        buffer_ = (buffer_ << width) | code;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(static_cast<char>(buffer_ >> (count_ - 8)));
            count_ -= 8;
        }
        buffer_ &= (1u << count_) - 1;
    }
    std::string finish() {
        if (count_ > 0) out_.push_back(static_cast<char>(buffer_ << (8 - count_)));
        return out_;
    }

private:
    std::string out_;
    std::uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

// A plain LZW encoder (ISO 32000-1, 7.4.4.2). The reader adds a table entry
// one code later than the writer, so the width of the k-th code after a clear
// follows the reader's table size. When the table is full, the encoder either
// writes a clear code or goes on with the full table, as encoders in the wild do.
std::string lzw_encode(std::string_view data, bool early_change = true, bool clear_when_full = true) {
    BitWriter writer;
    std::vector<int> table(4096 * 256, -1);  // (prefix code, byte) -> code
    unsigned next = 258;
    unsigned emitted = 0;  // codes written since the last clear
    auto width = [&] {
        unsigned reach = 258 + (emitted >= 1 ? emitted - 1 : 0) + (early_change ? 1 : 0);
        return reach >= 2048 ? 12u : reach >= 1024 ? 11u : reach >= 512 ? 10u : 9u;
    };
    auto put = [&](unsigned code) {
        writer.put(code, width());
        ++emitted;
    };
    auto clear = [&] {
        put(256);
        std::fill(table.begin(), table.end(), -1);
        next = 258;
        emitted = 0;
    };
    clear();
    int current = -1;
    for (char ch : data) {
        auto byte = static_cast<unsigned char>(ch);
        if (current < 0) {
            current = byte;
            continue;
        }
        int& slot = table[static_cast<std::size_t>(current) * 256 + byte];
        if (slot >= 0) {
            current = slot;
            continue;
        }
        put(static_cast<unsigned>(current));
        if (next < 4096) slot = static_cast<int>(next++);
        if (next == 4096 && clear_when_full) clear();
        current = byte;
    }
    if (current >= 0) put(static_cast<unsigned>(current));
    put(257);
    return writer.finish();
}

// PNG row filters (RFC 2083, 6) applied with the given tag per row.
std::string png_encode(const std::string& raw, std::size_t row_bytes, std::size_t bpp, const std::vector<int>& tags) {
    std::string out;
    for (std::size_t start = 0, row = 0; start < raw.size(); start += row_bytes, ++row) {
        const int tag = tags[row % tags.size()];
        out.push_back(static_cast<char>(tag));
        for (std::size_t i = 0; i < row_bytes && start + i < raw.size(); ++i) {
            auto at = [&](std::size_t index) { return static_cast<int>(static_cast<unsigned char>(raw[index])); };
            int x = at(start + i);
            int a = i >= bpp ? at(start + i - bpp) : 0;
            int b = start >= row_bytes ? at(start + i - row_bytes) : 0;
            int c = (i >= bpp && start >= row_bytes) ? at(start + i - row_bytes - bpp) : 0;
            int predicted = 0;
            if (tag == 1) predicted = a;
            if (tag == 2) predicted = b;
            if (tag == 3) predicted = (a + b) / 2;
            if (tag == 4) {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            out.push_back(static_cast<char>(x - predicted));
        }
    }
    return out;
}

TEST(PdfFilters, CanonicalNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},   {"LZW", "LZWDecode"},  {"Fl", "FlateDecode"},
        {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},  {"FlateDecode", "FlateDecode"},
        {"fl", "fl"},              {"Flate", "Flate"},        {"", ""},
    };
    for (auto [name, canonical] : cases) EXPECT_EQ(canonical_filter_name(name), canonical) << name;
}

TEST(PdfFilters, AbbreviatedNamesDecodeLikeFullNames) {
    const std::string text = "hello world";
    const std::pair<const char*, std::string> cases[] = {
        {"AHx", "68656c6c6f20776f726c64>"},
        {"A85", "<~BOu!rD]j7BEbo7~>"},
        {"LZW", lzw_encode(text)},
        {"Fl", flate(text)},
        {"RL", std::string("\x0A", 1) + text + "\x80"},
    };
    for (const auto& [name, data] : cases) {
        auto short_form = decode(data, name);
        auto long_form = decode(data, std::string(canonical_filter_name(name)));
        ASSERT_TRUE(short_form) << name << ": " << short_form.error().message;
        ASSERT_TRUE(long_form) << name;
        EXPECT_EQ(*short_form, text) << name;
        EXPECT_EQ(*long_form, text) << name;
    }
}

TEST(PdfFilters, NoFilterPassesTheDataWithinTheLimit) {
    EXPECT_EQ(*decode_chain("abc", {}, 3), "abc");
    EXPECT_EQ(error_kind(decode_chain("abc", {}, 2)), ErrorKind::DecodedSizeLimit);
}

struct TextCase {
    std::string input;
    std::optional<std::string> expected;  // nothing: Malformed
};

void run_text_cases(const std::string& filter, const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        auto result = decode(c.input, filter);
        if (c.expected) {
            ASSERT_TRUE(result) << filter << " on '" << c.input << "': " << result.error().message;
            EXPECT_EQ(*result, *c.expected) << filter << " on '" << c.input << "'";
        } else {
            EXPECT_EQ(error_kind(result), ErrorKind::Malformed) << filter << " on '" << c.input << "'";
        }
    }
}

TEST(PdfFilters, AsciiHex) {
    run_text_cases("ASCIIHexDecode", {
                                         {"4 1>zz", "A"},                         // '>' ends, bytes after it ignored
                                         {"41424", "AB@"},                        // odd count: final digit padded with 0
                                         {"", ""},
                                         {">", ""},
                                         {"6a6A", "jj"},                          // both cases
                                         {std::string("4\0\t\n\f\r 1", 8), "A"},  // all six white-space bytes
                                         {"4142", "AB"},                          // no '>' at all
                                         {"4G", std::nullopt},
                                         {"41 <", std::nullopt},
                                     });
}

TEST(PdfFilters, Ascii85) {
    run_text_cases("ASCII85Decode", {
                                        {"<~BOu!rD]j7BEbo7~>", "hello world"},
                                        {"BOu!rD]j7BEbo7~>", "hello world"},  // "<~" is optional
                                        {" \n<~9jq\r\no^~>", "Man "},       // white space anywhere
                                        {"<~z@:E^~>", std::string("\0\0\0\0abc", 7)},
                                        {"<~s8W-!~>", "\xFF\xFF\xFF\xFF"},
                                        {"<~@/~>", "a"},
                                        {"@/", "a"},                         // end of data without "~>"
                                        {"<~~>", ""},
                                        {"<~@/~>junk", "a"},
                                        {"<~9jz~>", std::nullopt},           // 'z' inside a group
                                        {"<~9jqo^v~>", std::nullopt},        // outside the alphabet
                                        {"<~9jqo^@~>", std::nullopt},        // a final group of one digit
                                        {"<~s8W-\"~>", std::nullopt},        // a group above 2^32 - 1
                                        {"<~uuu~>", std::nullopt},           // padded final group above 2^32 - 1
                                    });
}

TEST(PdfFilters, RunLength) {
    run_text_cases("RunLengthDecode", {
                                          {"\x02" "abc\x80"s, "abc"},
                                          {"\xFE" "x\x80"s, "xxx"},                 // 257 - 254 copies
                                          {"\x81" "y\x80"s, std::string(128, 'y')},
                                          {"\x00" "a\xFF" "b\x80" "\x00z"s, "abb"},  // data after EOD ignored
                                          {"\x01" "ab"s, "ab"},                     // no EOD
                                          {"\x05" "ab"s, "ab"},                     // literal run cut short
                                          {"\xFE"s, ""},                            // repeat run without its byte
                                          {"\x80"s, ""},
                                          {""s, ""},
                                      });
}

TEST(PdfFilters, FlateRoundTripAndTrailingBytes) {
    const std::string text = random_bytes(700000, 1, 16);  // several output pieces
    auto result = decode(flate(text), "FlateDecode");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, text);
    EXPECT_EQ(*decode(flate("abc") + "\r\ngarbage", "FlateDecode"), "abc");
}

TEST(PdfFilters, FlateTruncatedDataYieldsWhatWasInflated) {
    const std::string text = random_bytes(200000, 2, 10);
    const std::string full = flate(text);
    for (std::size_t keep : {full.size() / 2, full.size() - 1, std::size_t{2}, std::size_t{0}}) {
        auto result = decode(full.substr(0, keep), "FlateDecode");
        ASSERT_TRUE(result) << keep << ": " << result.error().message;
        EXPECT_EQ(*result, text.substr(0, result->size()));
        if (keep == full.size() / 2) {
            EXPECT_GT(result->size(), 0u);
            EXPECT_LT(result->size(), text.size());
        }
        if (keep == full.size() - 1) {
            EXPECT_EQ(result->size(), text.size());  // only the check value is cut
        }
    }
}

TEST(PdfFilters, FlateCorruptDataIsMalformedEvenAfterOutput) {
    // zlib header, a stored block holding "hello", then a block of the
    // reserved type 3: inflate fails after producing five bytes.
    const std::string after_output("\x78\x01\x00\x05\x00\xFA\xFFhello\x07", 13);
    std::string wrong_check = flate("some text that is checked");
    wrong_check.back() ^= 1;
    const std::string cases[] = {after_output, wrong_check, "not zlib at all", std::string("\x78\x9C\xFF\xFF\xFF", 5)};
    for (const auto& data : cases) {
        auto result = decode(data, "FlateDecode");
        ASSERT_EQ(error_kind(result), ErrorKind::Malformed);
        EXPECT_FALSE(result.error().message.empty());
    }
}

TEST(PdfFilters, LzwKnownEncoding) {
    // The example of ISO 32000-1, 7.4.4.2 (EarlyChange 1).
    const std::string encoded("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    EXPECT_EQ(*decode(encoded, "LZWDecode"), "-----A---B");
}

TEST(PdfFilters, LzwRoundTripAcrossCodeWidthsAndAFullTable) {
    // Long enough to pass 512, 1024 and 2048 entries and fill the table.
    std::string text = random_bytes(40000, 3, 40) + std::string(5000, 'q') + random_bytes(30000, 4, 256);
    for (bool early : {true, false}) {
        for (bool clear_when_full : {true, false}) {
            Dictionary params = parameters({{"EarlyChange", early ? 1 : 0}});
            auto result = decode(lzw_encode(text, early, clear_when_full), "LZWDecode", &params);
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(*result, text) << early << clear_when_full;
        }
    }
    // EarlyChange defaults to 1: data written with 0 fails or differs.
    auto mismatched = decode(lzw_encode(text, false), "LZWDecode");
    EXPECT_TRUE(!mismatched || *mismatched != text);
}

TEST(PdfFilters, LzwEdgeCases) {
    auto codes = [](std::vector<unsigned> list) {
        BitWriter writer;
        for (unsigned code : list) writer.put(code, 9);
        return writer.finish();
    };
    EXPECT_EQ(*decode(codes({256, 'a', 'b'}), "LZWDecode"), "ab");                // no EOD
    EXPECT_EQ(*decode(codes({'a', 258, 257}), "LZWDecode"), "aaa");               // no leading clear; KwKwK code
    EXPECT_EQ(*decode(codes({256, 'a', 256, 'b', 257}), "LZWDecode"), "ab");      // clear in the middle
    EXPECT_EQ(*decode("", "LZWDecode"), "");
    EXPECT_EQ(error_kind(decode(codes({256, 'a', 300}), "LZWDecode")), ErrorKind::Malformed);  // not yet defined
    EXPECT_EQ(error_kind(decode(codes({256, 258}), "LZWDecode")), ErrorKind::Malformed);       // no previous string
    Dictionary bad = parameters({{"EarlyChange", 2}});
    EXPECT_EQ(error_kind(decode(codes({256, 'a', 257}), "LZWDecode", &bad)), ErrorKind::Malformed);
}

TEST(PdfFilters, PngPredictorRowTags) {
    // One row per tag, Columns 3, one byte per pixel; worked out by hand.
    const std::string encoded(
        "\x00\x01\x02\x03"    // None
        "\x01\x10\x10\x10"    // Sub:     10 20 30
        "\x02\x01\x02\x03"    // Up:      11 22 33
        "\x03\x0A\x0A\x0B"    // Average: 12 24 36
        "\x04\x01\x01\x01",   // Paeth:   13 25 37
        20);
    Dictionary params = parameters({{"Predictor", 12}, {"Columns", 3}});
    auto result = decode(flate(encoded), "FlateDecode", &params);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, std::string("\x01\x02\x03\x10\x20\x30\x11\x22\x33\x12\x24\x36\x13\x25\x37", 15));
}

TEST(PdfFilters, PngPredictorRoundTrips) {
    struct Case {
        std::int64_t colors, bits, columns;
        std::size_t row_bytes, bpp;
    };
    const Case cases[] = {
        {1, 8, 1, 1, 1}, {3, 8, 5, 15, 3}, {4, 16, 3, 24, 8}, {1, 1, 13, 2, 1}, {3, 4, 3, 5, 2}, {2, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string raw = random_bytes(c.row_bytes * 9, static_cast<unsigned>(c.row_bytes));
        const std::string encoded = png_encode(raw, c.row_bytes, c.bpp, {0, 1, 2, 3, 4, 4, 3, 2, 1});
        Dictionary params = parameters(
            {{"Predictor", 15}, {"Colors", c.colors}, {"BitsPerComponent", c.bits}, {"Columns", c.columns}});
        for (const char* filter : {"FlateDecode", "LZWDecode"}) {
            const std::string data = std::string(filter) == "FlateDecode" ? flate(encoded) : lzw_encode(encoded);
            auto result = decode(data, filter, &params);
            ASSERT_TRUE(result) << filter << " " << c.row_bytes << ": " << result.error().message;
            EXPECT_EQ(*result, raw) << filter << " " << c.row_bytes;
        }
    }
}

TEST(PdfFilters, PngPredictorShortLastRowAndBadTag) {
    Dictionary params = parameters({{"Predictor", 10}, {"Columns", 4}});
    // A full Sub row, then a last row of two bytes (Up).
    auto result = decode(flate(std::string("\x01\x01\x01\x01\x01\x02\x01\x01", 8)), "FlateDecode", &params);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, std::string("\x01\x02\x03\x04\x02\x03", 6));
    EXPECT_EQ(*decode(flate(std::string("\x02", 1)), "FlateDecode", &params), "");  // a tag alone
    EXPECT_EQ(error_kind(decode(flate(std::string("\x05\x00\x00\x00\x00", 5)), "FlateDecode", &params)),
              ErrorKind::Malformed);
}

TEST(PdfFilters, TiffPredictor) {
    struct Case {
        std::int64_t colors, bits, columns;
        std::string encoded, decoded;  // two rows each
    };
    const Case cases[] = {
        // 8 bits, RGB: each component adds the same component to its left.
        {3, 8, 2, std::string("\x0A\x14\x1E\x05\x05\x05" "\x01\x02\x03\xFF\xFF\xFF", 12),
         std::string("\x0A\x14\x1E\x0F\x19\x23" "\x01\x02\x03\x00\x01\x02", 12)},
        // 16 bits, big-endian, with a carry between the bytes and a wrap.
        {1, 16, 3, std::string("\x00\xFF\x00\x01\xFF\x00" "\x01\x00\x01\x00\xFD\xFF", 12),
         std::string("\x00\xFF\x01\x00\x00\x00" "\x01\x00\x02\x00\xFF\xFF", 12)},
        // 1 bit: 1000 1000 -> 1111 0000.
        {1, 1, 8, "\x88\x88", "\xF0\xF0"},
        // 4 bits, three columns: the padding nibble is left alone.
        {1, 4, 3, "\x12\x3F\x12\x30", "\x13\x6F\x13\x60"},
        // 2 bits, two colours, three columns: samples 1 3 1 1 1 1 -> 1 3 2 0 3 1.
        {2, 2, 3, "\x75\x50\x75\x50", "\x78\xD0\x78\xD0"},
    };
    for (const Case& c : cases) {
        Dictionary params =
            parameters({{"Predictor", 2}, {"Colors", c.colors}, {"BitsPerComponent", c.bits}, {"Columns", c.columns}});
        for (const char* filter : {"FlateDecode", "LZWDecode"}) {
            const std::string data = std::string(filter) == "FlateDecode" ? flate(c.encoded) : lzw_encode(c.encoded);
            auto result = decode(data, filter, &params);
            ASSERT_TRUE(result) << filter << " bits " << c.bits << ": " << result.error().message;
            EXPECT_EQ(*result, c.decoded) << filter << " bits " << c.bits;
        }
    }
    // A short last row of 16-bit samples keeps its lone byte.
    Dictionary params = parameters({{"Predictor", 2}, {"BitsPerComponent", 16}, {"Columns", 4}});
    EXPECT_EQ(*decode(flate(std::string("\x00\x01\x00\x01\x07", 5)), "FlateDecode", &params),
              std::string("\x00\x01\x00\x02\x07", 5));
}

TEST(PdfFilters, PredictorParameters) {
    const std::string raw("a\x01\x01" "d\x01\x01", 6);
    const std::string data = flate(raw);
    struct Case {
        Dictionary params;
        std::optional<std::string> expected;  // nothing: Malformed
    };
    Dictionary real_columns = parameters({{"Predictor", 2}});
    real_columns.set("Columns", Object::real(3.0f));
    Dictionary fractional = parameters({{"Predictor", 2}});
    fractional.set("Columns", Object::real(2.5f));
    Dictionary name_predictor;
    name_predictor.set("Predictor", Object::name("PNG"));
    Dictionary null_predictor;
    null_predictor.set("Predictor", Object::null());
    const std::int64_t big = std::int64_t{1} << 24;
    std::vector<Case> cases;
    cases.push_back({parameters({{"Predictor", 1}, {"Columns", 0}}), raw});  // no predictor: the rest is not read
    cases.push_back({null_predictor, raw});
    cases.push_back({real_columns, "abcdef"});
    // Huge rows cost nothing: the data is one short row, and no pixel has a left neighbour.
    cases.push_back({parameters({{"Predictor", 2}, {"Columns", big}, {"Colors", big}}), raw});
    cases.push_back({parameters({{"Predictor", 3}}), std::nullopt});
    cases.push_back({parameters({{"Predictor", 16}}), std::nullopt});
    cases.push_back({parameters({{"Predictor", 2}, {"BitsPerComponent", 3}}), std::nullopt});
    cases.push_back({parameters({{"Predictor", 2}, {"Colors", 0}}), std::nullopt});
    cases.push_back({parameters({{"Predictor", 12}, {"Columns", -1}}), std::nullopt});
    cases.push_back({parameters({{"Predictor", 12}, {"Columns", std::int64_t{1} << 62}, {"Colors", big}}), std::nullopt});
    cases.push_back({fractional, std::nullopt});
    cases.push_back({name_predictor, std::nullopt});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto result = decode(data, "FlateDecode", &cases[i].params);
        if (cases[i].expected) {
            ASSERT_TRUE(result) << i << ": " << result.error().message;
            EXPECT_EQ(*result, *cases[i].expected) << i;
        } else {
            EXPECT_EQ(error_kind(result), ErrorKind::Malformed) << i;
        }
    }
    Dictionary huge_png = parameters({{"Predictor", 12}, {"Columns", big}, {"Colors", big}});
    EXPECT_EQ(*decode(flate("\x01\x07\x07"), "FlateDecode", &huge_png), "\x07\x07");
}

TEST(PdfFilters, ChainsOfTwoFilters) {
    const std::string text = random_bytes(5000, 5, 20);
    std::string hex;
    for (unsigned char c : flate(text)) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
        hex += ' ';
    }
    EXPECT_EQ(*decode_chain(hex + ">", {{"AHx", nullptr}, {"Fl", nullptr}}), text);

    // Decode parameters belong to their own step: the predictor applies to LZW.
    const std::string raw = random_bytes(60, 6);
    Dictionary params = parameters({{"Predictor", 11}, {"Columns", 6}});
    const std::string lzw = lzw_encode(png_encode(raw, 6, 1, {1}));
    std::string run_length;
    for (char c : lzw) run_length += std::string("\x00", 1) + c;
    EXPECT_EQ(*decode_chain(run_length, {{"RunLengthDecode", nullptr}, {"LZWDecode", &params}}), raw);

    EXPECT_EQ(error_kind(decode_chain(flate("x"), {{"FlateDecode", nullptr}, {"DCTDecode", nullptr}})),
              ErrorKind::UnsupportedFilter);
    EXPECT_EQ(error_kind(decode_chain("zz", {{"AHx", nullptr}, {"Fl", nullptr}})), ErrorKind::Malformed);
}

TEST(PdfFilters, UnsupportedFilters) {
    for (const char* name : {"DCTDecode", "DCT", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode", "CCF", "Crypt", "Foo",
                             "flatedecode"}) {
        auto result = decode("data", name);
        ASSERT_EQ(error_kind(result), ErrorKind::UnsupportedFilter) << name;
    }
    EXPECT_EQ(decode("", "DCT").error().message, "filter /DCTDecode is not supported");
    // Bytes of the name that are not printable ASCII are shown as #XX.
    EXPECT_EQ(decode("", std::string("A\xFF#\0", 4)).error().message, "unknown filter /A#FF#23#00");
}

std::string hex_of(const std::string& data) {
    std::string hex;
    for (unsigned char c : data) hex += fmt::format("{:02X}", c);
    return hex;
}

// A decompression bomb is stopped at the limit: when the largest output of
// any step is exactly `limit` bytes, decoding passes; one byte less fails,
// whichever step produces them.
TEST(PdfFilters, BombsStopExactlyAtTheLimit) {
    const std::size_t size = (std::size_t{8} << 20) + 7;  // not a multiple of any buffer size
    const std::string zeros(size, '\0');
    Dictionary png = parameters({{"Predictor", 12}, {"Columns", 99}});
    const std::string rows(100 * 40000, '\0');  // PNG rows of 1 + 99 bytes, all zero
    std::string run_length;
    for (int i = 0; i < 1000; ++i) run_length += "\x81z";  // 128 bytes each
    struct Case {
        const char* name;
        std::string data;
        std::vector<FilterStep> steps;
        std::size_t largest_step;  // the largest output of any step
        std::size_t decoded_size;
    };
    const std::vector<Case> cases = {
        {"flate", flate(zeros), {{"FlateDecode", nullptr}}, size, size},
        {"lzw", lzw_encode(zeros), {{"LZWDecode", nullptr}}, size, size},
        {"lzw+png", lzw_encode(rows), {{"LZWDecode", &png}}, rows.size(), 99 * 40000},
        {"ahx+flate", hex_of(flate(zeros)), {{"AHx", nullptr}, {"Fl", nullptr}}, size, size},
        {"run length", run_length, {{"RL", nullptr}}, 128000, 128000},
        {"ascii85", std::string(1000, 'z'), {{"A85", nullptr}}, 4000, 4000},
    };
    for (const Case& c : cases) {
        auto at_limit = decode_filters(c.data, c.steps, c.largest_step);
        ASSERT_TRUE(at_limit) << c.name << ": " << at_limit.error().message;
        EXPECT_EQ(at_limit->size(), c.decoded_size) << c.name;
        auto past_limit = decode_filters(c.data, c.steps, c.largest_step - 1);
        ASSERT_EQ(error_kind(past_limit), ErrorKind::DecodedSizeLimit) << c.name;
        EXPECT_EQ(past_limit.error().message,
                  fmt::format("decoded stream exceeds the limit of {} bytes", c.largest_step - 1));
    }
    EXPECT_EQ(error_kind(decode("41", "AHx", nullptr, 0)), ErrorKind::DecodedSizeLimit);
    EXPECT_EQ(*decode(flate(""), "Fl", nullptr, 0), "");
}

TEST(PdfFilters, DocumentDecodesAStreamThroughItsFilterArray) {
    // /Filter and /DecodeParms as arrays, the parameters of the second step
    // held in an indirect object. Every step is held to the limit, so the
    // Flate output with its PNG row tags (3000 bytes) is what must fit.
    Document document;
    document.add_object({7, 0}, Object::dictionary(parameters({{"Predictor", 12}, {"Columns", 2}})));
    Stream stream;
    stream.dictionary.set("Filter", Object::array({Object::name("AHx"), Object::name("Fl")}));
    stream.dictionary.set("DecodeParms", Object::array({Object::null(), Object::reference({7, 0})}));
    std::string rows;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        rows += "\x01\x05\x01";  // Sub: 5, 6
        expected += "\x05\x06";
    }
    stream.data = hex_of(flate(rows)) + ">";
    auto result = document.decode_stream(stream, 3000);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(error_kind(document.decode_stream(stream, 2999)), ErrorKind::DecodedSizeLimit);

    // A parameter value written as a reference is read through it.
    document.add_object({8, 0}, Object::integer(2));
    std::vector<Dictionary::Entry> indirect;
    indirect.emplace_back("Predictor", Object::integer(12));
    indirect.emplace_back("Columns", Object::reference({8, 0}));
    document.add_object({7, 0}, Object::dictionary(Dictionary(std::move(indirect))));
    auto through_reference = document.decode_stream(stream, 3000);
    ASSERT_TRUE(through_reference) << through_reference.error().message;
    EXPECT_EQ(*through_reference, expected);
}

}  // namespace
}  // namespace vornel::pdf
