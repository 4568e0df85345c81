// The predefined encodings, the Adobe Glyph List and the object parser's
// reading of a simple font's encoding (both strictnesses).
#include "fonts/font_encodings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/font_document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::font_encodings {
namespace {

using test::FontDocument;

// Each table is scanned over all 256 codes and only the codes that return a name are counted, so a
// dropped or extra name in any table changes its count. Codes 0 to 31 must stay unnamed in all
// four tables.
TEST(PredefinedEncodings, CountTheNamedCodesOfEachTable) {
    struct Case {
        PredefinedEncoding encoding;
        int named;
    };
    for (const Case& c : {Case{PredefinedEncoding::Standard, 149}, Case{PredefinedEncoding::MacRoman, 208},
                          Case{PredefinedEncoding::WinAnsi, 224}, Case{PredefinedEncoding::MacExpert, 165}}) {
        int named = 0;
        for (int code = 0; code < 256; ++code) {
            if (glyph_name(c.encoding, static_cast<std::uint8_t>(code))) ++named;
        }
        // The id is streamed because one loop checks every table, and a failure message would
        // otherwise not say which table gave the wrong count.
        EXPECT_EQ(named, c.named) << static_cast<int>(c.encoding.id());
        for (int code = 0; code < 32; ++code) EXPECT_FALSE(glyph_name(c.encoding, static_cast<std::uint8_t>(code)));
    }
}

// Spot checks for each table, including codes that must stay unnamed. WinAnsi is expected to give
// "bullet" at both 127 and 141, and "space" at 160 as well as 32, so a name may sit at more than
// one code of a table.
TEST(PredefinedEncodings, GiveTheNamesOfTheStandardTablesAndTheirFootnotes) {
    struct Case {
        PredefinedEncoding encoding;
        int code;
        std::optional<std::string_view> name;
    };
    using E = PredefinedEncoding;
    const Case cases[] = {
        {E::Standard, 39, "quoteright"},     {E::Standard, 96, "quoteleft"},      {E::Standard, 164, "fraction"},
        {E::Standard, 225, "AE"},            {E::Standard, 245, "dotlessi"},      {E::Standard, 160, std::nullopt},
        {E::Standard, 127, std::nullopt},    {E::Standard, 32, "space"},          {E::MacRoman, 128, "Adieresis"},
        {E::MacRoman, 160, "dagger"},        {E::MacRoman, 219, "currency"},      {E::MacRoman, 255, "caron"},
        {E::MacRoman, 173, std::nullopt},    {E::MacRoman, 127, std::nullopt},    {E::MacRoman, 202, "space"},
        {E::MacRoman, 222, "fi"},            {E::WinAnsi, 39, "quotesingle"},     {E::WinAnsi, 128, "Euro"},
        {E::WinAnsi, 164, "currency"},       {E::WinAnsi, 255, "ydieresis"},      {E::WinAnsi, 141, "bullet"},
        {E::WinAnsi, 127, "bullet"},         {E::WinAnsi, 160, "space"},          {E::WinAnsi, 173, "hyphen"},
        {E::WinAnsi, 233, "eacute"},         {E::MacExpert, 33, "exclamsmall"},   {E::MacExpert, 39, "Acutesmall"},
        {E::MacExpert, 129, "asuperior"},    {E::MacExpert, 164, "sixinferior"},  {E::MacExpert, 219, "twosuperior"},
        {E::MacExpert, 128, std::nullopt},   {E::MacExpert, 127, std::nullopt},
    };
    for (const Case& c : cases) {
        // The optional is compared with an optional. An expected nullopt therefore fails if the
        // table returns any name at all, not only a different one.
        EXPECT_EQ(glyph_name(c.encoding, static_cast<std::uint8_t>(c.code)), c.name)
            << static_cast<int>(c.encoding.id()) << " " << c.code;
    }
}

// from_pdf_name matches case and whitespace exactly. It returns nothing for "StandardEncoding",
// even though a Standard table exists, so the Standard table cannot be chosen through this
// function.
TEST(PredefinedEncodings, AreNamedOnlyByTheThreeExactNamesAFontMayGive) {
    EXPECT_EQ(PredefinedEncoding::from_pdf_name("MacRomanEncoding"), PredefinedEncoding::MacRoman);
    EXPECT_EQ(PredefinedEncoding::from_pdf_name("MacExpertEncoding"), PredefinedEncoding::MacExpert);
    EXPECT_EQ(PredefinedEncoding::from_pdf_name("WinAnsiEncoding"), PredefinedEncoding::WinAnsi);
    for (std::string_view other : {"StandardEncoding", "PDFDocEncoding", "winansiencoding", "WinAnsiEncoding ", ""}) {
        EXPECT_FALSE(PredefinedEncoding::from_pdf_name(other)) << other;
    }
}

// The lookup relies on a binary search, so each adjacent pair must be strictly increasing.
// adjacent_find with !(a < b) stops at the first pair that is out of order or equal, so a
// duplicate name also fails the test.
TEST(GlyphList, IsStrictlySortedForItsBinarySearch) {
    const auto list = glyph_list();
    EXPECT_EQ(list.size(), 4281u);
    EXPECT_TRUE(std::adjacent_find(list.begin(), list.end(), [](const GlyphListEntry& a, const GlyphListEntry& b) {
                    return !(a.name < b.name);
                }) == list.end());
    // Every entry is found again by the lookup.
    for (const GlyphListEntry& entry : list) ASSERT_EQ(glyph_name_text(entry.name), entry.text) << entry.name;
}

// Membership is exact. There is no case folding ("EACUTE"), no prefix match ("Aacut"), and no
// acceptance of uniXXXX or suffixed names ("a.alt"). One name may give several characters:
// dalethatafpatah yields two code points.
TEST(GlyphList, DecidesMembershipExactlyAndGivesEveryCharacterOfAName) {
    EXPECT_EQ(glyph_name_text("A"), "A");
    EXPECT_EQ(glyph_name_text("eacute"), "\u00e9");
    EXPECT_EQ(glyph_name_text("fi"), "\ufb01");
    EXPECT_EQ(glyph_name_text("Euro"), "\u20ac");
    EXPECT_EQ(glyph_name_text("dalethatafpatah"), "\u05d3\u05b2");
    for (std::string_view outside : {"uni0041", "u0041", "a.alt", ".notdef", "", "EACUTE", "Aacut", "zzz"}) {
        EXPECT_FALSE(glyph_name_text(outside)) << outside;
    }
    // Every name of the four predefined encodings is in the list.
    for (auto encoding : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman, PredefinedEncoding::MacExpert,
                          PredefinedEncoding::WinAnsi}) {
        for (int code = 0; code < 256; ++code) {
            // glyph_name returns nullopt for unnamed codes, so only the codes that carry a name
            // are checked against the list.
            if (auto name = glyph_name(encoding, static_cast<std::uint8_t>(code))) {
                EXPECT_TRUE(is_glyph_list_name(*name)) << *name;
            }
        }
    }
}

// The reader's outcome, in a few words, for one case.
std::string outcome(const Expected<std::optional<FontEncoding>, PdfError>& read) {
    // An Expected in the error state means the read failed. A value holding nullopt means the
    // reader declined the font; the two are reported differently.
    if (!read) return "error";
    if (!*read) return "refused";
    const FontEncoding& encoding = **read;
    std::string text = encoding.from_differences ? "differences" : "base";
    // Codes 65 and 66 are the ones the cases rewrite, and 200 shows which base table filled the
    // rest. For example, Standard gives dieresis and WinAnsi gives Egrave, so a WinAnsi base reads
    // "base A B Egrave". An unnamed code shows as "-".
    for (int code : {65, 66, 200}) {
        const auto& name = encoding.glyph_names[static_cast<std::size_t>(code)];
        text += " " + (name ? std::string(*name) : std::string("-"));
    }
    return text;
}

// Each font dictionary is read under both strictnesses. A missing or wrong /Type on the font or
// the encoding is refused. An unknown encoding name falls back to the Standard table. Differences
// may hold only names and integers from 0 to 255, and a non-array Differences is ignored. An empty
// array still marks the result as differences. Strict refuses names outside the glyph list, such
// as a.alt and uni0041, which Lenient keeps.
TEST(FontEncodingReader, ReadsAndRefusesAsEachStrictnessAsks) {
    struct Case {
        const char* font;
        std::vector<std::string> others;
        const char* lenient;
        const char* strict;
    };
    const Case cases[] = {
        {"<< /Type /Font /Subtype /Type1 >>", {}, "base A B dieresis", "base A B dieresis"},
        {"<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>", {}, "refused", "refused"},
        {"<< /Type /Fnt /Encoding /WinAnsiEncoding >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding /WinAnsiEncoding >>", {}, "base A B Egrave", "base A B Egrave"},
        {"<< /Type /Font /Encoding /MacRomanEncoding >>", {}, "base A B guillemotright", "base A B guillemotright"},
        {"<< /Type /Font /Encoding /Unknown >>", {}, "base A B dieresis", "base A B dieresis"},
        {"<< /Type /Font /Encoding << /Type /Enc /Differences [65 /B] >> >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding << /Type /Encoding /Differences [65 /B] >> >>", {}, "differences B B dieresis",
         "differences B B dieresis"},
        {"<< /Type /Font /Encoding << /Differences [65 (B)] >> >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding << /Differences [65 /B 2.5] >> >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding << /Differences [256 /B] >> >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding << /Differences [-1 /B] >> >>", {}, "refused", "refused"},
        {"<< /Type /Font /Encoding << /Differences [65 /eacute] >> >>", {}, "differences eacute B dieresis",
         "differences eacute B dieresis"},
        {"<< /Type /Font /Encoding << /Differences [65 /a.alt 200 /Eacute] >> >>", {},
         "differences a.alt B Eacute", "refused"},
        {"<< /Type /Font /Encoding << /Differences [65 /uni0041] >> >>", {}, "differences uni0041 B dieresis",
         "refused"},
        {"<< /Type /Font /Encoding << /Differences [] >> >>", {}, "differences A B dieresis",
         "differences A B dieresis"},
        {"<< /Type /Font /Encoding << /Differences 5 >> >>", {}, "base A B dieresis", "base A B dieresis"},
        {"<< /Type /Font /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /A] >> >>", {},
         "differences A A Egrave", "differences A A Egrave"},
        // Elements, the encoding and /Type read through references.
        {"<< /Type 2 0 R /Encoding 3 0 R >>",
         {"/Font", "<< /Differences [4 0 R 5 0 R 5 0 R] >>", "65", "/C"}, "differences C C dieresis",
         "differences C C dieresis"},
        // A reference to a missing element is not an integer or a name.
        {"<< /Type /Font /Encoding << /Differences [65 9 0 R] >> >>", {}, "refused", "refused"},
        // A name after the last code is dropped; before any code it is skipped.
        {"<< /Type /Font /Encoding << /Differences [/x 255 /y /z] >> >>", {}, "differences A B dieresis",
         "differences A B dieresis"},
    };
    for (const Case& c : cases) {
        // The extra objects are numbered from 2 in order, as the reference case shows: "2 0 R"
        // resolves to /Font, 4 0 R to 65 and 5 0 R to /C.
        FontDocument document(c.font, c.others);
        // The same arguments apart from the strictness are passed to both calls, so any difference
        // between the two expected outcomes comes only from GlyphNameCheck.
        EXPECT_EQ(outcome(read_font_encoding(document.document, document.font(), 16, GlyphNameCheck::Lenient)),
                  c.lenient)
            << c.font;
        EXPECT_EQ(outcome(read_font_encoding(document.document, document.font(), 16, GlyphNameCheck::Strict)),
                  c.strict)
            << c.font;
    }
}

TEST(FontEncodingReader, PassesUpTheReferenceDepthError) {
    // Objects 2 and 3 refer to each other, so resolving the Differences element never reaches a
    // value.
    FontDocument document("<< /Type /Font /Encoding << /Differences [65 2 0 R] >> >>", {"3 0 R", "2 0 R"});
    auto read = read_font_encoding(document.document, document.font(), 16, GlyphNameCheck::Lenient);
    // Unlike a reference to a missing object, which only makes the reader decline the font, the
    // depth failure comes back as an error value with its own kind.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

// code_text takes a code's glyph name and looks it up in the glyph list. The Differences run
// starting at 1 assigns consecutive codes 1, 2 and 3 to the three names. Code 233 is untouched, so
// it keeps WinAnsi's eacute and gives é.
TEST(FontEncodingReader, ConvertsOneCodeThroughTheGlyphList) {
    FontDocument document("<< /Type /Font /Encoding << /BaseEncoding /WinAnsiEncoding "
                          "/Differences [1 /ffi /dalethatafpatah /a.alt] >> >>");
    auto read = read_font_encoding(document.document, document.font(), 16, GlyphNameCheck::Lenient);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(code_text(**read, 233), "\u00e9");
    EXPECT_EQ(code_text(**read, 1), "\ufb03");
    EXPECT_EQ(code_text(**read, 2), "\u05d3\u05b2");
    EXPECT_FALSE(code_text(**read, 3));  // outside the list
    EXPECT_FALSE(code_text(**read, 4));  // no glyph name
}

}  // namespace
}  // namespace vornel::font_encodings
