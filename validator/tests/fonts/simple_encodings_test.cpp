// Simple-font encodings as the font checks read them, one code as one
// character, and Type 3 glyph names.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/simple_encodings.hpp"
#include "support/font_document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::font_embedding {
namespace {

using test::FontDocument;

// Builds a byte string from integer codes so a case can show bytes such as 0 or 233 that are
// awkward in a literal; each int is narrowed to char, so only 0 to 255 keep their value.
std::string bytes_of(std::initializer_list<int> codes) {
    std::string out;
    for (int code : codes) out.push_back(static_cast<char>(code));
    return out;
}

// Every case must read without error: a predefined StandardEncoding, an unresolved reference or a
// non-name value gives no base rather than a failure. In /Differences, later entries overwrite
// earlier ones: 65 /a.alt /b.alt 65 /A.sc gives 65 A.sc and keeps 66 b.alt. Codes past 255 are
// dropped, so 254 /p /q /r keeps p and q only.
TEST(SimpleFontEncoding, ReadsTheBaseAndTheDifferences) {
    using E = PredefinedEncoding;
    // The font dictionary becomes object 1 and each string of `others` the next object from 2 on,
    // so "2 0 R" names others[0].
    struct Case {
        std::string font;
        std::vector<std::string> others;
        std::optional<PredefinedEncoding> base;
        std::map<std::uint8_t, std::string> differences;
    };
    const Case cases[] = {
        {"<< /Type /Font >>", {}, std::nullopt, {}},
        {"<< /Encoding /StandardEncoding >>", {}, std::nullopt, {}},
        {"<< /Encoding /WinAnsiEncoding >>", {}, E::WinAnsi, {}},
        {"<< /Encoding /MacExpertEncoding >>", {}, E::MacExpert, {}},
        {"<< /Encoding 2 0 R >>", {"/MacRomanEncoding"}, E::MacRoman, {}},
        {"<< /Encoding 9 0 R >>", {}, std::nullopt, {}},
        {"<< /Encoding 5 >>", {}, std::nullopt, {}},
        {"<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /a.alt /b.alt 65 /A.sc] >> >>",
         {},
         E::WinAnsi,
         {{65, "A.sc"}, {66, "b.alt"}}},
        {"<< /Encoding << /BaseEncoding /StandardEncoding /Differences [/x 200 /y] >> >>", {}, std::nullopt,
         {{200, "y"}}},
        {"<< /Encoding << /Differences [254 /p /q /r] >> >>", {}, std::nullopt, {{254, "p"}, {255, "q"}}},
        // A negative code advances into range; strings and reals are skipped.
        {"<< /Encoding << /Differences [-2 /m /n /o (s) 1.5 /p] >> >>", {}, std::nullopt, {{0, "o"}, {1, "p"}}},
        // The code is lost on overflow and set again by the next integer.
        {"<< /Encoding << /Differences [9223372036854775807 /a /b 7 /c] >> >>", {}, std::nullopt, {{7, "c"}}},
        // Invalid UTF-8 in a name is replaced.
        {"<< /Encoding << /Differences [3 /Caf#E9] >> >>", {}, std::nullopt, {{3, "Caf\ufffd"}}},
        // Through references, with /Differences itself one.
        {"<< /Encoding 2 0 R >>", {"<< /BaseEncoding 3 0 R /Differences 4 0 R >>", "/WinAnsiEncoding",
                                  "[5 0 R /x /y 9 0 R /z]", "40"},
         E::WinAnsi, {{40, "x"}, {41, "y"}, {42, "z"}}},
        {"<< /Encoding << /Differences << /A 1 >> >> >>", {}, std::nullopt, {}},
    };
    // Tracing the negative case: /m lands at -2 and /n at -1, both dropped; /o lands at 0, and /p
    // at 1 because (s) and 1.5 neither name nor reset the code.
    for (const Case& c : cases) {
        FontDocument document(c.font, c.others);
        auto read = simple_font_encoding(document.document, document.font(), 16);
        ASSERT_TRUE(read) << c.font;
        EXPECT_EQ(read->base, c.base) << c.font;
        EXPECT_EQ(read->differences, c.differences) << c.font;
    }
}

// Objects 1, 2 and 4 are the font that points at object 5, object 3 holds its own encoding
// dictionary, and objects 5 and 6 are the shared dictionary and array. In the array, 66 /B
// overwrites 66 /b.
TEST(SimpleFontEncoding, ReadsASharedDifferencesArrayOncePerMemo) {
    // Fonts 1 to 4 (two through their own encoding dictionary) share the
    // array 6 0 obj.
    const std::string font = "<< /Type /Font /Encoding 5 0 R >>";
    FontDocument document(font, {font, "<< /Type /Font /Encoding << /Differences 6 0 R >> >>", font,
                                 "<< /Differences 6 0 R >>", "[65 /a /b 66 /B]"});
    // The memo is shared by every read below, so a walk done for one font serves all the others.
    font_encodings::DifferencesMemo memo;
    const std::map<std::uint8_t, std::string> expected{{65, "a"}, {66, "B"}};
    // Holds the address of the first memoized map; each later read must return that same object,
    // showing the memo hands out one shared map.
    const EncodingDifferences::Map* shared = nullptr;
    for (std::uint32_t number = 1; number <= 4; ++number) {
        const pdf::Dictionary* dictionary = document.document.find({number, 0})->as_dictionary();
        ASSERT_NE(dictionary, nullptr);
        // Three rounds per font make repeated reads of one dictionary hit the memo too.
        for (int round = 0; round < 3; ++round) {
            auto read = simple_font_encoding(document.document, *dictionary, 16, &memo);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->differences, expected);
            if (shared == nullptr) shared = &read->differences.map();
            EXPECT_EQ(&read->differences.map(), shared);
            // read_font_encoding under each GlyphNameCheck counts as a separate reader of the
            // memo, so with simple_font_encoding there are three walks in all across the 4 fonts
            // and 3 rounds.
            for (auto check : {font_encodings::GlyphNameCheck::Lenient, font_encodings::GlyphNameCheck::Strict}) {
                auto table = font_encodings::read_font_encoding(document.document, *dictionary, 16, check, &memo);
                ASSERT_TRUE(table && *table);
                EXPECT_EQ((*table)->glyph_names[65], std::optional<std::string_view>("a"));
            }
        }
    }
    // One walk for each reader, however many fonts and reads reach the array.
    EXPECT_EQ(memo.walks(), 3u);
    // Without a memo every read walks the array again and keeps nothing.
    auto alone = simple_font_encoding(document.document, document.font(), 16);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->differences, expected);
    // A read without the memo builds its own map, so its address differs from the memoized one
    // while its contents match.
    EXPECT_NE(&alone->differences.map(), shared);
}

// Objects 2 and 3 point at each other, so following either never ends. The cycle is reached from
// /Encoding, from inside a /Differences array and from /BaseEncoding, and each time both readers
// must fail with ReferenceDepthExceeded instead of returning an empty result.
TEST(SimpleFontEncoding, PassesUpTheReferenceDepthError) {
    for (const char* font : {"<< /Encoding 2 0 R >>", "<< /Encoding << /Differences [1 2 0 R] >> >>",
                             "<< /Encoding << /BaseEncoding 2 0 R >> >>"}) {
        FontDocument document(font, {"3 0 R", "2 0 R"});
        auto read = simple_font_encoding(document.document, document.font(), 16);
        ASSERT_FALSE(read) << font;
        EXPECT_EQ(read.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
        auto names = type3_glyph_names(document.document, document.font(), "a", SafetyLimits{});
        ASSERT_FALSE(names) << font;
        EXPECT_EQ(names.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
    }
}

// Names come out sorted by code and each only once. The bytes 2, 1, 1, 7 give square for code 1
// before circle for code 2; the repeated 1 adds nothing, and 7 has no name. With 65 /B over
// WinAnsi, both A and B show the name B, which appears only once.
TEST(Type3GlyphNames, NameEachShownCodeOnceInByteOrder) {
    struct Case {
        std::string font;
        std::string shown;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"<< /Subtype /Type3 /Encoding << /Differences [1 /square /circle] >> >>", bytes_of({2, 1, 1, 7}),
         {"circle", "square"}},
        // Standard is never a base: only /Differences names codes.
        {"<< /Subtype /Type3 /Encoding /StandardEncoding >>", "AB", {}},
        {"<< /Subtype /Type3 /Encoding << /BaseEncoding /StandardEncoding /Differences [66 /bee] >> >>", "AB",
         {"bee"}},
        {"<< /Subtype /Type3 /Encoding /WinAnsiEncoding >>", bytes_of({66, 65, 233, 0}), {"A", "B", "eacute"}},
        {"<< /Subtype /Type3 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> >>", "AB",
         {"B"}},
        {"<< /Subtype /Type3 >>", "AB", {}},
        {"<< /Subtype /Type3 /Encoding << /Differences [1 /z] >> >>", "", {}},
    };
    // The font has no other objects. A font without /Encoding, or with no bytes shown, yields an
    // empty list, not an error.
    for (const Case& c : cases) {
        FontDocument document(c.font);
        auto names = type3_glyph_names(document.document, document.font(), c.shown, SafetyLimits{});
        ASSERT_TRUE(names) << c.font;
        EXPECT_EQ(*names, c.names) << c.font;
    }
}

// Asks for the one Unicode character behind a code of a read encoding; a code with no glyph name,
// such as 10 under WinAnsi, gives nothing.
TEST(SingleEncodedCharacter, GivesOneCharacterOrNothing) {
    FontDocument win("<< /Type /Font /Encoding /WinAnsiEncoding >>");
    auto win_encoding = font_encodings::read_font_encoding(win.document, win.font(), 16,
                                                           font_encodings::GlyphNameCheck::Lenient);
    ASSERT_TRUE(win_encoding && *win_encoding);
    EXPECT_EQ(single_encoded_character(**win_encoding, 233), U'\u00e9');
    EXPECT_EQ(single_encoded_character(**win_encoding, 65), U'A');
    EXPECT_EQ(single_encoded_character(**win_encoding, 141), U'\u2022');
    EXPECT_FALSE(single_encoded_character(**win_encoding, 10));

    FontDocument mac("<< /Type /Font /Encoding /MacRomanEncoding >>");
    auto mac_encoding = font_encodings::read_font_encoding(mac.document, mac.font(), 16,
                                                           font_encodings::GlyphNameCheck::Lenient);
    ASSERT_TRUE(mac_encoding && *mac_encoding);
    EXPECT_EQ(single_encoded_character(**mac_encoding, 222), U'\ufb01');

    // The /Differences codes run from 1, so dalethatafpatah is code 1, a.alt is code 2 and gamma
    // is code 3.
    FontDocument differences("<< /Type /Font /Encoding << /Differences [1 /dalethatafpatah /a.alt /gamma] >> >>");
    auto read = font_encodings::read_font_encoding(differences.document, differences.font(), 16,
                                                   font_encodings::GlyphNameCheck::Lenient);
    ASSERT_TRUE(read && *read);
    EXPECT_FALSE(single_encoded_character(**read, 1));  // two characters
    EXPECT_FALSE(single_encoded_character(**read, 2));  // outside the glyph list
    EXPECT_EQ(single_encoded_character(**read, 3), U'\u03b3');
}

}  // namespace
}  // namespace vornel::font_embedding
