// The shown text of a font use: byte values, and bytes kept in order as shared
// pieces, whose codes and CIDs under a CMap must be those of the bytes written
// out, however the pieces repeat and nest; and the bytes a text operator's
// operands show.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "content/shown_text.hpp"
#include "fonts/cmap_parser.hpp"

namespace vornel::content_support {
namespace {

// A CMap with code spaces of one, two and three bytes that overlap in
// their first bytes, so that codes are cut differently depending on the
// bytes before them, and a mapping for some codes only.
CmapDecoder mixed_decoder() {
    ParsedCmap cmap;
    cmap.code_spaces = {{1, 0x00, 0x3F}, {2, 0x4000, 0x7FFF}, {3, 0x800000, 0xFFFFFF}};
    cmap.cid_ranges = {{1, 0x00, 0x3F, 1}, {2, 0x4000, 0x5FFF, 100}, {3, 0x800000, 0x80FFFF, 2000}};
    return CmapDecoder::parsed(cmap);
}

std::vector<std::string> codes_of(const std::optional<std::vector<std::string>>& codes) {
    std::set<std::string> distinct(codes->begin(), codes->end());
    return {distinct.begin(), distinct.end()};
}

std::vector<std::uint16_t> cids_of(const std::optional<std::vector<std::uint16_t>>& cids) {
    std::set<std::uint16_t> distinct(cids->begin(), cids->end());
    return {distinct.begin(), distinct.end()};
}

// A random text built from a few pieces of random bytes, some repeated many
// times and nested in sequences, the same pieces shared between parts.
ShownText random_text(std::mt19937& rng, std::string_view alphabet) {
    std::vector<ShownPiecePtr> runs;
    const int run_count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < run_count; ++i) {
        std::string bytes;
        const int length = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < length; ++k) bytes.push_back(alphabet[rng() % alphabet.size()]);
        runs.push_back(ShownPiece::run(bytes));
    }
    auto part = [&](const std::vector<ShownPiecePtr>& from) {
        return ShownPart{from[rng() % from.size()], 1 + (rng() % 3 == 0 ? rng() % 40 : 0)};
    };
    std::vector<ShownPiecePtr> pieces = runs;
    for (int level = 0; level < 3; ++level) {
        std::vector<ShownPart> parts;
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < count; ++k) parts.push_back(part(pieces));
        pieces.push_back(ShownPiece::sequence(std::move(parts)));
    }
    ShownText text;
    text.keep_order();
    const int top = static_cast<int>(rng() % 5);
    for (int k = 0; k < top; ++k) {
        ShownPart chosen = part(pieces);
        text.append(chosen);
    }
    text.add_distinct(text.written_out());
    return text;
}

TEST(ShownText, CodesAndCidsAreThoseOfTheBytesWrittenOut) {
    const CmapDecoder decoders[] = {mixed_decoder(), CmapDecoder::identity(), CmapDecoder::unusable()};
    // Bytes from each code space, and bytes outside all of them.
    const std::string alphabet("\x01\x3F\x40\x41\x7F\x80\x81\xC0\xFF", 9);
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const ShownText text = random_text(rng, alphabet);
        const std::string bytes = text.written_out();
        for (const CmapDecoder& decoder : decoders) {
            auto expected_codes = decoder.codes(bytes);
            auto codes = text.codes(decoder);
            ASSERT_EQ(codes.has_value(), expected_codes.has_value()) << static_cast<int>(decoder.kind());
            if (codes) {
                EXPECT_EQ(*codes, codes_of(expected_codes));
            }
            auto expected_cids = decoder.decode(bytes);
            auto cids = text.cids(decoder);
            ASSERT_EQ(cids.has_value(), expected_cids.has_value()) << static_cast<int>(decoder.kind());
            if (cids) {
                EXPECT_EQ(*cids, cids_of(expected_cids));
            }
        }
    }
}

TEST(ShownText, ByteValuesInOrderOfFirstShowing) {
    ShownText text;
    text.add_distinct("cab");
    text.add_distinct("bad");
    EXPECT_EQ(text.distinct_bytes(), "cabd");
    EXPECT_FALSE(text.ordered());
    EXPECT_FALSE(text.empty());

    // Text shown a million times is one piece with a count.
    ShownText repeated("xy");
    repeated.append({ShownPiece::run("xy"), 1});
    auto shared = ShownPiece::run("ab");
    repeated.append({shared, 999999});
    repeated.append({shared, 1});
    EXPECT_EQ(repeated.parts().size(), 3u);
    EXPECT_EQ(repeated.parts().back().count, 1000000u);
    EXPECT_EQ(repeated.written_out().size(), 2000004u);
    EXPECT_EQ(repeated.cids(CmapDecoder::identity())->size(), 2u);

    // Joining keeps the order only when both keep it.
    EXPECT_EQ(ShownText::joined(ShownText("ab"), ShownText("cd")).written_out(), "abcd");
    ShownText unordered;
    unordered.add_distinct("zz");
    const ShownText joined = ShownText::joined(ShownText("ab"), unordered);
    EXPECT_FALSE(joined.ordered());
    EXPECT_EQ(joined.distinct_bytes(), "abz");
}

TEST(ShownText, DeepSequencesAreFreedWithoutRecursion) {
    ShownPiecePtr piece = ShownPiece::run("a");
    for (int level = 0; level < 200000; ++level) piece = ShownPiece::sequence({{piece, 2}, {ShownPiece::run("b"), 1}});
    ShownText text;
    text.keep_order();
    text.append({piece, 1});
    text.add_distinct("ab");
    // The codes of a text of 2^200000 bytes, each (piece, state) cut once.
    EXPECT_EQ(text.codes(CmapDecoder::identity())->size(), 4u);
}

}  // namespace
}  // namespace vornel::content_support

namespace vornel::font_embedding {
namespace {

TEST(ShownTextBytes, StringsInOrderAtAnyDepth) {
    std::vector<pdf::Object> operands{
        pdf::Object::integer(3), pdf::Object::string("ab"),
        pdf::Object::array({pdf::Object::string("c", true), pdf::Object::real(-20.0f),
                            pdf::Object::array({pdf::Object::string("d"), pdf::Object::name("e")})}),
        pdf::Object::string("")};
    EXPECT_EQ(shown_text_bytes(operands), "abcd");

    // 10^5 nested arrays are read without recursion.
    pdf::Object nested = pdf::Object::string("x");
    for (int i = 0; i < 100000; ++i) {
        std::vector<pdf::Object> items;
        items.push_back(pdf::Object::string("y"));
        items.push_back(std::move(nested));
        nested = pdf::Object::array(std::move(items));
    }
    std::vector<pdf::Object> deep{std::move(nested)};
    std::string bytes = shown_text_bytes(deep);
    EXPECT_EQ(bytes.size(), 100001u);
    EXPECT_EQ(bytes.back(), 'x');
}

}  // namespace
}  // namespace vornel::font_embedding
