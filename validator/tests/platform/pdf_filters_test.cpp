#include "platform/pdf/filters.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <deque>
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

using test::hex_of;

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

// Data cut before the deflate stream's last block is complete do not
// decode, whether they end before that block or inside it; data whose last
// block is complete do, whatever follows it: a cut, missing or wrong
// Adler-32 value, or stray bytes.
TEST(PdfFilters, FlateDataMustReachTheLastBlock) {
    const std::string text = random_bytes(200000, 2, 10);
    const std::string full = flate(text);
    const std::size_t deflate_end = full.size() - 4;  // the Adler-32 value follows the deflate data
    std::string wrong_check = full;
    wrong_check.back() ^= 1;
    // The text is long enough for zlib to write several blocks, so its
    // first half ends before the last one.
    const char* const before = "truncated FlateDecode data: the data end before the deflate stream's last block";
    const char* const inside = "truncated FlateDecode data: the data end inside the deflate stream's last block";
    struct Case {
        const char* name;
        std::string data;
        const char* error;  // nullptr: the data decode to the text
    };
    const Case cases[] = {
        {"one header byte", full.substr(0, 1), before},
        {"header only", full.substr(0, 2), before},
        {"cut in half", full.substr(0, full.size() / 2), before},
        {"last byte of the last block cut", full.substr(0, deflate_end - 1), inside},
        {"no check value", full.substr(0, deflate_end), nullptr},
        {"three check bytes", full.substr(0, full.size() - 1), nullptr},
        {"wrong check value", wrong_check, nullptr},
        {"stray bytes", full + "\r\nendstream", nullptr},
        {"no check value, stray bytes", full.substr(0, deflate_end) + "xyz", nullptr},
    };
    for (const Case& c : cases) {
        auto result = decode(c.data, "FlateDecode");
        if (c.error == nullptr) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            EXPECT_EQ(*result, text) << c.name;
        } else {
            ASSERT_EQ(error_kind(result), ErrorKind::Malformed) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
    // Stored blocks: the last one cut inside its bytes, and a complete
    // non-final block with nothing after it.
    const std::string stored_last("\x78\x01\x01\x05\x00\xFA\xFFhel", 10);
    const std::string stored_not_last("\x78\x01\x00\x05\x00\xFA\xFFhello", 12);
    EXPECT_EQ(decode(stored_last, "FlateDecode").error().message, inside);
    EXPECT_EQ(decode(stored_not_last, "FlateDecode").error().message, before);
    EXPECT_EQ(*decode(stored_last + "lo", "FlateDecode"), "hello");
    // A single block, as short data are written: every cut after its
    // three-bit header ends inside it; the first data byte holds that header.
    const std::string sentence = "The quick brown fox jumps over the lazy dog, again and again.";
    const std::string one_block = flate(sentence);
    ASSERT_TRUE(decode(one_block, "FlateDecode"));
    for (std::size_t size = 3; size + 4 < one_block.size(); ++size) {
        auto cut = decode(one_block.substr(0, size), "FlateDecode");
        ASSERT_FALSE(cut) << size;
        EXPECT_EQ(cut.error().message, inside) << size;
    }
}

// The decoded-size limit is told apart from truncation: data that would pass
// the limit before their cut fail on the limit; a prefix decode stops at its
// limit before it reaches the cut, and past the cut fails as a whole decode.
TEST(PdfFilters, FlateTruncationAndTheSizeLimit) {
    const std::string text = random_bytes(200000, 9, 10);
    const std::string cut = flate(text).substr(0, flate(text).size() / 2);
    auto whole = decode(cut, "FlateDecode");
    ASSERT_EQ(error_kind(whole), ErrorKind::Malformed);
    // How many bytes the cut data inflate to: one more than the largest
    // limit under which a prefix decode stops before the cut.
    ASSERT_EQ(error_kind(decode_filters_prefix(cut, {{"FlateDecode", nullptr}}, text.size())), ErrorKind::Malformed);
    std::size_t largest_stop = 0;
    for (std::size_t step = std::size_t{1} << 17; step > 0; step /= 2)
        if (decode_filters_prefix(cut, {{"FlateDecode", nullptr}}, largest_stop + step)) largest_stop += step;
    const std::size_t inflated = largest_stop + 1;
    ASSERT_GT(inflated, 1000u);
    ASSERT_LT(inflated, text.size());

    EXPECT_EQ(error_kind(decode(cut, "FlateDecode", nullptr, inflated - 1)), ErrorKind::DecodedSizeLimit);
    EXPECT_EQ(error_kind(decode(cut, "FlateDecode", nullptr, inflated)), ErrorKind::Malformed);
    EXPECT_EQ(error_kind(decode(cut, "FlateDecode", nullptr, inflated + 1)), ErrorKind::Malformed);
    auto prefix = decode_filters_prefix(cut, {{"FlateDecode", nullptr}}, inflated - 1);
    ASSERT_TRUE(prefix) << prefix.error().message;
    EXPECT_EQ(*prefix, text.substr(0, inflated - 1));
    EXPECT_EQ(error_kind(decode_filters_prefix(cut, {{"FlateDecode", nullptr}}, inflated)), ErrorKind::Malformed);

    // Flate data cut by the limit of an earlier step are no truncated data:
    // the prefix decode gives what they inflate to.
    const std::string hex = hex_of(flate(text)) + ">";
    for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{5000}}) {
        auto through_hex = decode_filters_prefix(hex, {{"AHx", nullptr}, {"Fl", nullptr}}, limit);
        ASSERT_TRUE(through_hex) << limit << ": " << through_hex.error().message;
        EXPECT_EQ(*through_hex, text.substr(0, through_hex->size())) << limit;
    }
    EXPECT_EQ(error_kind(decode_filters(hex, {{"AHx", nullptr}, {"Fl", nullptr}}, 5000)),
              ErrorKind::DecodedSizeLimit);
    // A cut earlier step does not excuse a corrupt header.
    EXPECT_EQ(error_kind(decode_filters_prefix(hex_of("not zlib data") + ">", {{"AHx", nullptr}, {"Fl", nullptr}}, 4)),
              ErrorKind::Malformed);
}

TEST(PdfFilters, FlateCorruptDataIsMalformedEvenAfterOutput) {
    // zlib header, a stored block holding "hello", then a block of the
    // reserved type 3: inflate fails after producing five bytes.
    const std::string after_output("\x78\x01\x00\x05\x00\xFA\xFFhello\x07", 13);
    const std::pair<std::string, const char*> cases[] = {
        {after_output, "corrupt FlateDecode data: invalid block type"},
        {"not zlib at all", "corrupt FlateDecode data: incorrect header check"},
        {std::string("\x78\x9C\xFF\xFF\xFF", 5), "corrupt FlateDecode data: invalid block type"},
        {std::string("\x79\x18\x03\x00", 4), "corrupt FlateDecode data: unknown compression method"},
        {std::string("\x88\x98\x03\x00", 4), "corrupt FlateDecode data: invalid window size"},
        {std::string("\x78\xBB\x00\x00\x00\x01\x03\x00", 8), "corrupt FlateDecode data"},  // preset dictionary
    };
    for (const auto& [data, message] : cases) {
        auto result = decode(data, "FlateDecode");
        ASSERT_EQ(error_kind(result), ErrorKind::Malformed) << message;
        EXPECT_EQ(result.error().message, message);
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
    EXPECT_EQ(decode("x", "DCT").error().message, "filter /DCTDecode is not supported");
    // Bytes of the name that are not printable ASCII are shown as #XX.
    EXPECT_EQ(decode("x", std::string("A\xFF#\0", 4)).error().message, "unknown filter /A#FF#23#00");
}

// Stored data of no bytes decode to no bytes before any filter runs, whatever
// the chain and its parameters, in whole, prefix and head decodes alike;
// data that hold anything go through the filters, so a zlib header alone and
// a cut deflate body stay truncated.
TEST(PdfFilters, EmptyDataDecodeToNothingWhateverTheFilters) {
    const char* const before = "truncated FlateDecode data: the data end before the deflate stream's last block";
    const char* const inside = "truncated FlateDecode data: the data end inside the deflate stream's last block";
    const Dictionary predictor = parameters({{"Predictor", 12}, {"Colors", 3}, {"Columns", 4}});
    const Dictionary bad_predictor = parameters({{"Predictor", 99}});
    const Dictionary bad_early_change = parameters({{"EarlyChange", 7}});
    const std::string body = flate("The quick brown fox jumps over the lazy dog, again and again.");
    struct Case {
        const char* name;
        std::string data;
        std::vector<FilterStep> steps;
        const char* error;  // nullptr: the data decode to nothing
        std::uint64_t limit = no_limit;
    };
    const std::vector<Case> cases = {
        {"Flate", "", {{"FlateDecode", nullptr}}, nullptr},
        {"abbreviated Flate", "", {{"Fl", nullptr}}, nullptr},
        {"ASCIIHex then Flate", "", {{"ASCIIHexDecode", nullptr}, {"FlateDecode", nullptr}}, nullptr},
        {"LZW", "", {{"LZWDecode", nullptr}}, nullptr},
        {"Flate with a PNG predictor", "", {{"FlateDecode", &predictor}}, nullptr},
        {"LZW with a PNG predictor", "", {{"LZWDecode", &predictor}}, nullptr},
        {"parameters that no decode accepts", "", {{"FlateDecode", &bad_predictor}}, nullptr},
        {"LZW with a bad /EarlyChange", "", {{"LZWDecode", &bad_early_change}}, nullptr},
        {"a filter that is not supported", "", {{"DCTDecode", nullptr}, {"FlateDecode", nullptr}}, nullptr},
        {"no room at all", "", {{"FlateDecode", nullptr}}, nullptr, 0},
        // Anything stored is decoded.
        {"one header byte", "\x78", {{"FlateDecode", nullptr}}, before},
        {"a zlib header alone", "\x78\x9C", {{"FlateDecode", nullptr}}, before},
        {"a zlib header alone, with a predictor", "\x78\x9C", {{"FlateDecode", &predictor}}, before},
        {"a cut deflate body", body.substr(0, 5), {{"FlateDecode", nullptr}}, inside},
        {"a header in hexadecimal", "789C>", {{"AHx", nullptr}, {"Fl", nullptr}}, before},
        // Only the stored data count: a step that gives nothing hands the
        // next one data that end before they begin.
        {"hexadecimal data of no bytes", ">", {{"AHx", nullptr}, {"Fl", nullptr}}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = decode_filters(c.data, c.steps, c.limit);
        auto prefix = decode_filters_prefix(c.data, c.steps, c.limit);
        std::uint64_t produced = 99;
        auto head = decode_filters_head(c.data, c.steps, c.limit, 10, produced);
        if (c.error == nullptr) {
            for (const auto* result : {&whole, &prefix, &head}) {
                ASSERT_TRUE(*result) << result->error().message;
                EXPECT_EQ(**result, "");
            }
            EXPECT_EQ(produced, 0u);
        } else {
            for (const auto* result : {&whole, &prefix, &head}) {
                ASSERT_EQ(error_kind(*result), ErrorKind::Malformed);
                EXPECT_EQ(result->error().message, c.error);
            }
        }
    }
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

// ---------------------------------------------------------------------------
// Prefix decodes against whole decodes

// A decode limited to `limit` bytes gives the first bytes of the whole
// decode, however the steps before the last one were cut.
void expect_prefix_of_whole(std::string_view data, const std::vector<FilterStep>& steps, std::uint64_t limit,
                            const Expected<std::string, Error>& whole, const std::string& label) {
    auto prefix = decode_filters_prefix(data, steps, limit);
    if (prefix) {
        EXPECT_LE(prefix->size(), limit) << label;
    }
    if (whole) {
        ASSERT_TRUE(prefix) << label << ": " << prefix.error().message;
        EXPECT_EQ(*prefix, whole->substr(0, prefix->size())) << label;
    }
    // Where no step reaches the limit, both decodes read the same bytes to
    // the same end: the same bytes or the same error.
    auto bounded = decode_filters(data, steps, limit);
    if (bounded) {
        ASSERT_TRUE(prefix) << label << ": " << prefix.error().message;
        EXPECT_EQ(*prefix, *bounded) << label;
    } else if (bounded.error().kind != ErrorKind::DecodedSizeLimit) {
        ASSERT_FALSE(prefix) << label;
        EXPECT_EQ(prefix.error().kind, bounded.error().kind) << label;
        EXPECT_EQ(prefix.error().message, bounded.error().message) << label;
    }
}

TEST(PdfFilters, PrefixOfRunLengthThenAscii85CutInsideAGroup) {
    // The run-length output cut at six bytes ends inside an ASCII85 group
    // ("0028" of "00287"): the cut group gives no bytes, since its missing
    // digit carries into the bytes it does give.
    const std::string encoded("\x00\x00\x00\x00\x00\x30\x33\x30\x32\x38\x37\x32\x27\x37\x00", 15);
    Dictionary early_change = parameters({{"EarlyChange", 0}});
    const std::vector<FilterStep> steps = {{"RL", &early_change}, {"A85", &early_change}};
    auto whole = decode_filters(encoded, steps, no_limit);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(*whole, "\x2F\x3A\x3D\xC4\x35\x1F");
    for (std::uint64_t limit = 0; limit <= 12; ++limit)
        expect_prefix_of_whole(encoded, steps, limit, whole, "limit " + std::to_string(limit));
    EXPECT_EQ(*decode_filters_prefix(encoded, steps, 6), "");
    EXPECT_EQ(*decode_filters_prefix(encoded, steps, 10), "\x2F\x3A\x3D\xC4");
}

// Steps whose input a cut leaves incomplete: a hex digit without its pair,
// an ASCII85 group, an LZW code, a run without its bytes, a deflate block, a
// predicted row or 16-bit sample. Each gives only what the whole decode gives.
TEST(PdfFilters, PrefixWhereACutLeavesTheNextInputIncomplete) {
    const std::string text = random_bytes(3000, 11, 7);
    Dictionary png = parameters({{"Predictor", 12}, {"Columns", 7}});
    Dictionary tiff16 = parameters({{"Predictor", 2}, {"BitsPerComponent", 16}, {"Colors", 3}, {"Columns", 5}});
    const std::string rows = png_encode(text, 7, 1, {4, 1, 2, 3, 0});
    struct Case {
        const char* name;
        std::string data;
        std::vector<FilterStep> steps;
    };
    const std::vector<Case> cases = {
        {"flate, hex", flate(hex_of(text)), {{"Fl", nullptr}, {"AHx", nullptr}}},
        {"hex, flate", hex_of(flate(text)), {{"AHx", nullptr}, {"Fl", nullptr}}},
        {"hex, lzw", hex_of(lzw_encode(text)), {{"AHx", nullptr}, {"LZW", nullptr}}},
        {"hex, run length", hex_of("\x05" "abcdef\xFDx\x7F" + text.substr(0, 128) + "\x80"), {{"AHx", nullptr}, {"RL", nullptr}}},
        {"hex, flate with png rows", hex_of(flate(rows)), {{"AHx", nullptr}, {"Fl", &png}}},
        {"hex, flate with 16-bit tiff", hex_of(flate(text)), {{"AHx", nullptr}, {"Fl", &tiff16}}},
        {"flate, flate, hex", flate(flate(hex_of(text))), {{"Fl", nullptr}, {"Fl", nullptr}, {"AHx", nullptr}}},
    };
    for (const Case& c : cases) {
        auto whole = decode_filters(c.data, c.steps, no_limit);
        ASSERT_TRUE(whole) << c.name << ": " << whole.error().message;
        for (std::uint64_t limit = 0; limit < 300; ++limit)
            expect_prefix_of_whole(c.data, c.steps, limit, whole, std::string(c.name) + ", limit " + std::to_string(limit));
    }
}

// ASCII85 as encoders write it: "z" for zero groups, white space anywhere,
// a short final group, with or without its markers.
std::string ascii85_encode(std::string_view data, std::mt19937& random) {
    std::string out = random() % 2 == 0 ? "<~" : "";
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j) value = value << 8 | (j < n ? static_cast<unsigned char>(data[i + j]) : 0u);
        if (n == 4 && value == 0 && random() % 4 != 0) {
            out += 'z';
        } else {
            char group[5];
            for (int j = 4; j >= 0; --j) {
                group[j] = static_cast<char>('!' + value % 85);
                value /= 85;
            }
            out.append(group, n + 1);
        }
        if (random() % 8 == 0) out += random() % 2 == 0 ? "\n" : std::string("\0", 1);
    }
    return random() % 2 == 0 ? out + "~>" : out;
}

// Literal and repeat runs of random lengths, with or without the end code.
std::string run_length_encode(std::string_view data, std::mt19937& random) {
    std::string out;
    for (std::size_t i = 0; i < data.size();) {
        std::size_t same = 1;
        while (i + same < data.size() && same < 128 && data[i + same] == data[i]) ++same;
        if (same >= 2) {
            out.push_back(static_cast<char>(257 - same));
            out.push_back(data[i]);
            i += same;
        } else {
            const std::size_t n = std::min<std::size_t>(data.size() - i, 1 + random() % 128);
            out.push_back(static_cast<char>(n - 1));
            out.append(data.substr(i, n));
            i += n;
        }
    }
    return random() % 4 != 0 ? out + "\x80" : out;
}

TEST(PdfFilters, PrefixDecodesAreWholeDecodePrefixesForRandomChains) {
    std::mt19937 random(2024);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 1500; ++round) {
        // A chain of one to three steps, the predictors on Flate and LZW.
        std::deque<Dictionary> kept;
        std::vector<FilterStep> steps;
        std::vector<int> kinds;
        const std::uint32_t count = 1 + below(3);
        for (std::uint32_t i = 0; i < count; ++i) {
            const int kind = static_cast<int>(below(9));
            const Dictionary* params = nullptr;
            if (kind == 5) {
                kept.push_back(parameters({{"Predictor", 10 + below(6)}, {"Columns", 1 + below(9)},
                                           {"Colors", 1 + below(3)}, {"BitsPerComponent", 8}}));
                params = &kept.back();
            } else if (kind == 6) {
                static const std::int64_t bits[] = {1, 2, 4, 8, 16};
                kept.push_back(parameters({{"Predictor", 2}, {"Columns", 1 + below(9)}, {"Colors", 1 + below(3)},
                                           {"BitsPerComponent", bits[below(5)]}}));
                params = &kept.back();
            } else if (kind == 7 || kind == 8) {
                kept.push_back(parameters({{"EarlyChange", kind == 7 ? 1 : 0}}));
                params = &kept.back();
            }
            static const char* const names[] = {"AHx", "A85", "RL", "Fl", "Fl", "Fl", "Fl", "LZW", "LZW"};
            steps.push_back({names[kind], params});
            kinds.push_back(kind);
        }
        // Data encoded through the chain, last step first.
        std::string data = random_bytes(below(4) == 0 ? below(8) : below(1500), round, below(2) == 0 ? 4 : 256);
        for (std::size_t i = steps.size(); i-- > 0;) {
            switch (kinds[i]) {
                case 0: {
                    std::string hex;
                    for (unsigned char c : data) hex += below(6) == 0 ? fmt::format("{:02x} ", c) : fmt::format("{:02X}", c);
                    data = below(2) == 0 ? hex + ">" : hex;
                    break;
                }
                case 1: data = ascii85_encode(data, random); break;
                case 2: data = run_length_encode(data, random); break;
                case 5: {
                    const Dictionary& p = *steps[i].parameters;
                    const auto colors = static_cast<std::size_t>(*p.find("Colors")->as_integer());
                    const auto columns = static_cast<std::size_t>(*p.find("Columns")->as_integer());
                    std::vector<int> tags;
                    for (int t = 0; t < 5; ++t) tags.push_back(static_cast<int>(below(5)));
                    data = flate(png_encode(data, colors * columns, colors, tags));
                    break;
                }
                case 7: data = lzw_encode(data, true); break;
                case 8: data = lzw_encode(data, false); break;
                default: data = flate(data); break;
            }
        }
        // Now and then damaged: cut, a byte changed, bytes added.
        switch (below(6)) {
            case 0: data.resize(below(static_cast<std::uint32_t>(data.size()) + 1)); break;
            case 1:
                if (!data.empty()) data[below(static_cast<std::uint32_t>(data.size()))] = static_cast<char>(below(256));
                break;
            case 2: data.insert(below(static_cast<std::uint32_t>(data.size()) + 1), random_bytes(1 + below(4), round, 128)); break;
            default: break;
        }

        auto whole = decode_filters(data, steps, no_limit);
        std::vector<std::uint64_t> limits = {0, 1, 2, 3, 4, 5, 7, 8, 9};
        const std::uint64_t size = whole ? whole->size() : 2000;
        for (int i = 0; i < 6; ++i) limits.push_back(below(static_cast<std::uint32_t>(size) + 3));
        limits.push_back(size);
        limits.push_back(size + 1);
        for (std::uint64_t limit : limits) {
            std::string label = fmt::format("round {} limit {} steps", round, limit);
            for (const FilterStep& step : steps) label += " " + step.name;
            expect_prefix_of_whole(data, steps, limit, whole, label);
            if (::testing::Test::HasFatalFailure()) return;
            // One step without a predictor fills the limit.
            if (whole && steps.size() == 1 && kinds[0] != 5 && kinds[0] != 6) {
                EXPECT_EQ(decode_filters_prefix(data, steps, limit)->size(), std::min<std::uint64_t>(limit, whole->size()))
                    << label;
            }
        }
    }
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

// A stream stored with no data (as qpdf writes a stream whose data decode to
// nothing: /Filter /FlateDecode /Length 0) decodes to nothing through every
// decode of the document.
TEST(PdfFilters, DocumentDecodesAStreamOfNoDataToNothing) {
    Document document;
    Stream stream;
    stream.dictionary.set("Filter", Object::name("FlateDecode"));
    stream.dictionary.set("Length", Object::integer(0));
    auto whole = document.decode_stream(stream, 1000);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(*whole, "");
    std::uint64_t produced = 99;
    auto head = document.decode_stream_head(stream, 1000, 10, produced);
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(*head, "");
    EXPECT_EQ(produced, 0u);
    auto prefix = document.decode_stream_prefix(stream, "DCTDecode", 1000);
    ASSERT_TRUE(prefix) << prefix.error().message;
    EXPECT_EQ(*prefix, "");
    // A zlib header alone is cut data.
    stream.data = std::string("\x78\x9C");
    EXPECT_EQ(error_kind(document.decode_stream(stream, 1000)), ErrorKind::Malformed);
}

}  // namespace
}  // namespace vornel::pdf
