// The raw passes over content bytes: tokens, inline images, balance, string
// and hexadecimal-string scans, the d0/d1 rewrite and operand limits.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "content/content_executor.hpp"
#include "content/content_scanning.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::content_support {
namespace {

// Scans one token from offset 0 and returns "?" when there is none or it is not a Name, so a
// mismatch fails the comparison with a readable value instead of dereferencing an empty optional.
std::string name_token(std::string_view data) {
    auto token = next_content_token(data, 0);
    if (!token || token->kind != ContentTokenKind::Name) return "?";
    return token->name;
}

TEST(ContentScanning, NamesDecodeTheirEscapes) {
    struct Case {
        const char* data;
        std::string name;
    };
    // A two-digit hexadecimal escape decodes to its byte, so "#42" after "A" gives "AB". An escape
    // cut short by the end of the data, or followed by the non-hexadecimal 'G', is kept exactly as
    // written. The "#+A" case pins a byte 0x0A, and in the last case the trailing space ends the
    // name.
    const Case cases[] = {
        {"/A#42", "AB"},
        {"/A#4", "A#4"},
        {"/A#+A", std::string("A\x0A")},
        {"/A#4G", "A#4G"},
        {"/#41#42 ", "AB"},
    };
    // The input is streamed into each failure so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(name_token(c.data), c.name) << c.data;
}

TEST(ContentScanning, TokenKindsAndEnds) {
    struct Case {
        const char* data;
        ContentTokenKind kind;
        std::size_t end;
    };
    // `end` is the offset just past the token. "(a(b)c)" closes at 7 because the nested pair
    // balances. An escaped ')' does not close, so the string runs to the end at 5. "<<" is a
    // one-byte Other, and "<41" without '>' runs to the end at 3. A stray ')' is also one byte. In
    // the last case the comment and whitespace are skipped and "BT" ends at the '/' at offset 12.
    const Case cases[] = {
        {"(a(b)c) x", ContentTokenKind::Other, 7},
        {"(a\\)b", ContentTokenKind::Other, 5},
        {"<<", ContentTokenKind::Other, 1},
        {"<41> x", ContentTokenKind::Other, 4},
        {"<41", ContentTokenKind::Other, 3},
        {") x", ContentTokenKind::Other, 1},
        {"[", ContentTokenKind::ArrayStart, 1},
        {"]", ContentTokenKind::ArrayEnd, 1},
        {"  % note\n BT/F1", ContentTokenKind::Regular, 12},
    };
    for (const Case& c : cases) {
        auto token = next_content_token(c.data, 0);
        ASSERT_TRUE(token.has_value()) << c.data;
        EXPECT_EQ(token->kind, c.kind) << c.data;
        EXPECT_EQ(token->end, c.end) << c.data;
    }
    // Data holding only whitespace and a comment gives no token at all, not an empty one.
    EXPECT_FALSE(next_content_token("  % only a comment", 0).has_value());
}

TEST(ContentScanning, InlineImagesAreCutAndRecorded) {
    // LZW sets both `lzw_filter` and `disallowed_filter`, and the abbreviated keys /CS, /F and /I
    // are read like their long forms. Everything after BI through EI is cut, and the spaces on
    // either side of the cut leave two spaces.
    auto result = tokenize_inline_images("q BI /CS /RGB /F /LZW /I true ID x EI Q");
    ASSERT_EQ(result.images.size(), 1u);
    EXPECT_EQ(result.images[0].color_space, "RGB");
    EXPECT_TRUE(result.images[0].lzw_filter);
    EXPECT_TRUE(result.images[0].disallowed_filter);
    EXPECT_TRUE(result.images[0].interpolate);
    EXPECT_EQ(result.view("unused"), "q BI  Q");

    struct Case {
        const char* data;
        std::size_t images;
        bool lzw;
        bool disallowed;
    };
    // Abbreviated allowed filters in an array flag nothing. LZW in an array flags both fields. JPX
    // and JBIG2 are disallowed without being LZW, and a JBIG2 name after a nested array is still
    // found.
    const Case cases[] = {
        {"BI /F [/AHx /Fl] ID x EI", 1, false, false},
        {"BI /F [/AHx /LZW] ID x EI", 1, true, true},
        {"BI /Filter /JPXDecode ID x EI", 1, false, true},
        {"BI /Filter [[/DCT] /JBIG2Decode] ID x EI", 1, false, true},
        // Inside an array BI starts nothing.
        {"[BI /F /LZW ID x EI]", 0, false, false},
        // No ID: the image is dropped.
        {"BI /F /LZW", 0, false, false},
    };
    for (const Case& c : cases) {
        auto images = tokenize_inline_images(c.data).images;
        ASSERT_EQ(images.size(), c.images) << c.data;
        // With no image recorded there are no flags to compare.
        if (c.images == 0) continue;
        EXPECT_EQ(images[0].lzw_filter, c.lzw) << c.data;
        EXPECT_EQ(images[0].disallowed_filter, c.disallowed) << c.data;
    }

    // EI inside the data without delimiters around it does not end the image.
    auto embedded = tokenize_inline_images("BI /W 1 ID aEIb EI f");
    // "aEIb" has no delimiters around EI, so only the later " EI " ends the image, and the data up
    // to it is cut.
    EXPECT_EQ(embedded.view(""), " BI  f");
    // Without a closing EI the image runs to the end.
    EXPECT_EQ(tokenize_inline_images("q BI ID abc").view(""), "q BI ");
    // No image: the input is the content.
    EXPECT_FALSE(tokenize_inline_images("q Q").changed);
}

TEST(ContentScanning, InlineImageIntentsAndColourSpaces) {
    // An array colour space such as Indexed leaves `color_space` empty. The intent is recorded
    // even when it is not a standard one. When /CS appears twice, the expected CMYK shows that the
    // later entry is the one kept.
    auto images = tokenize_inline_images("BI /ColorSpace [/Indexed /RGB 1 <00>] /Intent /Custom ID x EI "
                                         "BI /CS /G /CS /CMYK /Interpolate false ID y EI")
                      .images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_FALSE(images[0].color_space.has_value());
    EXPECT_EQ(images[0].intent, "Custom");
    EXPECT_EQ(images[1].color_space, "CMYK");
    EXPECT_FALSE(images[1].interpolate);
}

TEST(ContentScanning, Balance) {
    struct Case {
        const char* data;
        bool balanced;
    };
    // Parentheses, hexadecimal strings, dictionaries and arrays must close. A lone '>' between
    // tokens, braces and a stray ')' do not unbalance the content, but a stray ']' or '>>' does. A
    // '(' inside a comment is ignored, and an escaped ')' leaves its string open.
    const Case cases[] = {
        {"", true},
        {"q (a(b)c) Tj Q", true},
        {"q (never closed Q", false},
        {"(", false},
        {"<< /A [1 2] >> BDC", true},
        {"<41", false},
        {"<", false},
        {">> f", false},
        {"] f", false},
        {"[ f", false},
        {"a > b", true},
        {"{ } )", true},
        {"% ( in a comment\nf", true},
        {"(a\\) still open", false},
    };
    for (const Case& c : cases) EXPECT_EQ(content_syntax_is_balanced(c.data), c.balanced) << c.data;
}

TEST(ContentScanning, LiteralAndHexadecimalStringScan) {
    // Builds a literal string of `length` content bytes followed by a Tj operator.
    auto literal = [](std::size_t length) { return "(" + std::string(length, 'a') + ") Tj"; };
    struct Case {
        std::string data;
        std::size_t long_strings;
        std::size_t very_long_strings;
        bool odd;
        bool invalid;
    };
    // Up to 32767 bytes is not long, 32768 through 65535 counts as long, and 65536 counts only as
    // very long. The escaped case holds 32766 + 2 = 32768 bytes, so it is long. An unterminated
    // literal counts in neither field. Whitespace inside <4 1> is skipped, leaving two digits. 'G'
    // sets both flags, while a single digit only makes the string odd. An unclosed '<' and a
    // hexadecimal string inside a comment set nothing.
    const std::vector<Case> cases = {
        {literal(32767), 0, 0, false, false},
        {literal(32768), 1, 0, false, false},
        {literal(65535), 1, 0, false, false},
        {literal(65536), 0, 1, false, false},
        // An escape counts as the two bytes written.
        {"(" + std::string(32766, 'a') + "\\n) Tj", 1, 0, false, false},
        {"(" + std::string(70000, 'a'), 0, 0, false, false},
        {"<4 1> Tj", 0, 0, false, false},
        {"<41G> Tj", 0, 0, true, true},
        {"<4> Tj", 0, 0, true, false},
        {"<< /A 1 >> <", 0, 0, false, false},
        {"% <4>\n<41>", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        ContentSyntaxFacts facts = scan_content_syntax(c.data);
        // Only the first 20 bytes go into the message, keeping inputs of up to 70000 bytes out of
        // the test output.
        EXPECT_EQ(facts.long_literal_strings, c.long_strings) << c.data.substr(0, 20);
        EXPECT_EQ(facts.very_long_literal_strings, c.very_long_strings) << c.data.substr(0, 20);
        EXPECT_EQ(facts.odd_hex_string, c.odd) << c.data.substr(0, 20);
        EXPECT_EQ(facts.invalid_hex_string_character, c.invalid) << c.data.substr(0, 20);
    }
}

// The one-pass form gives the facts of balanced content and nothing for
// content that does not balance, wherever the imbalance stands.
TEST(ContentScanning, BalancedScanInOnePass) {
    // 40000 content bytes lie between 32768 and 65535, so this string counts as long, not very
    // long.
    const std::string long_string = "(" + std::string(40000, 'a') + ")";
    // The unbalanced inputs put the fault in different places: a stray ']' or '>>', an unclosed
    // '<4' or '(' after the long string. The balanced ones include odd and invalid hexadecimal
    // strings, a short pair and empty content.
    for (const std::string& data : {"<4> " + long_string + " [<41G>] Tj", "<4> " + long_string + " ] Tj",
                                    "<< /A <4> >> >> " + long_string, "[ " + long_string + " <4", long_string + " (",
                                    std::string("(a) <41>"), std::string()}) {
        const auto facts = scan_balanced_content_syntax(data);
        // The one-pass result must have a value exactly when the separate balance check accepts
        // the data.
        ASSERT_EQ(facts.has_value(), content_syntax_is_balanced(data)) << data.substr(0, 12);
        if (!facts) continue;
        const ContentSyntaxFacts whole = scan_content_syntax(data);
        EXPECT_EQ(facts->long_literal_strings, whole.long_literal_strings);
        EXPECT_EQ(facts->very_long_literal_strings, whole.very_long_literal_strings);
        EXPECT_EQ(facts->odd_hex_string, whole.odd_hex_string);
        EXPECT_EQ(facts->invalid_hex_string_character, whole.invalid_hex_string_character);
    }
    // Odd and invalid hexadecimal strings do not unbalance content, so this input yields facts
    // recording all three findings.
    const auto facts = scan_balanced_content_syntax("<4> " + long_string + " [<41G>] Tj");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->long_literal_strings, 1u);
    EXPECT_TRUE(facts->odd_hex_string);
    EXPECT_TRUE(facts->invalid_hex_string_character);
}

TEST(ContentScanning, DigitSuffixedOperatorsBecomeN) {
    // Only d0 and d1 standing as operators become n. The operator d2, the name /d0 and the string
    // (d0) are left untouched.
    EXPECT_EQ(normalize_digit_suffixed_operators("0 0 d0 1 0 0 0 1 1 d1 d2 /d0 (d0)"),
              "0 0 n 1 0 0 0 1 1 n d2 /d0 (d0)");
    // "d01" is neither operator, so nothing is rewritten and the result has no value.
    EXPECT_FALSE(normalize_digit_suffixed_operators("0 0 m d01").has_value());
}

TEST(ContentScanning, FiltersAndIntents) {
    // Each filter is accepted under both its abbreviated and its full name.
    for (const char* name : {"AHx", "A85", "Fl", "RL", "CCF", "DCT", "ASCIIHexDecode", "ASCII85Decode", "FlateDecode",
                             "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"})
        EXPECT_TRUE(is_pdfa2_inline_filter(name)) << name;
    // LZW, JBIG2, JPX and Crypt are refused, and "fl" fails because names are compared
    // case-sensitively.
    for (const char* name : {"LZW", "LZWDecode", "JBIG2Decode", "JPXDecode", "Crypt", "fl"})
        EXPECT_FALSE(is_pdfa2_inline_filter(name)) << name;
    for (const char* name : {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"})
        EXPECT_TRUE(is_standard_rendering_intent(name)) << name;
    // Intent names are case-sensitive too, so the lower-case form is not standard.
    EXPECT_FALSE(is_standard_rendering_intent("perceptual"));
}

TEST(ContentScanning, OperandLimits) {
    pdf::Document document;
    SafetyLimits limits;
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    ContentExecutor executor(document, limits, cache, mcids, 0);
    const std::optional<PdfObjectId> id = PdfObjectId{7, 0};
    // Each checked operand adds its findings to the executor's summary under object 7 and the
    // location "page 1/Tj".
    auto check = [&](pdf::Object operand) { collect_content_object_limit_findings(operand, id, "page 1/Tj", executor); };

    // 2147483647 and -2147483648 are the ends of the 32-bit range and pass. Only 2147483648, one
    // above the top, is reported.
    check(pdf::Object::integer(2147483647));
    check(pdf::Object::integer(-2147483648LL));
    check(pdf::Object::integer(2147483648LL));
    // 32767.0 passes and 32767.5 is out of the PDF/A-1 real range. Array elements and dictionary
    // values are checked one by one, 1e10 is printed as 10000000000, and infinity as -inf.
    check(pdf::Object::real(32767.0f));
    check(pdf::Object::real(32767.5f));
    check(pdf::Object::array({pdf::Object::real(100000.5f), pdf::Object::real(1e10f)}));
    check(pdf::Object::dictionary(pdf::Dictionary({{"A", pdf::Object::real(-std::numeric_limits<float>::infinity())}})));
    // 32767 bytes passes. 32768 is reported only for PDF/A-2, while 65536 is reported for PDF/A-1
    // and also for PDF/A-2, giving two PDF/A-2 findings.
    check(pdf::Object::string(std::string(32767, 'a')));
    check(pdf::Object::string(std::string(32768, 'a')));
    check(pdf::Object::string(std::string(65536, 'a')));

    const ContentExecutionSummary& summary = executor.summary();
    ASSERT_EQ(summary.operand_integer_range_failures.size(), 1u);
    EXPECT_EQ(summary.operand_integer_range_failures[0],
              (RuleFailure{"page 1/Tj contains integer value 2147483648 outside the PDF/A range", id}));
    std::vector<std::string> reals;
    for (const RuleFailure& f : summary.operand_real_range_failures) reals.push_back(f.message);
    EXPECT_EQ(reals, (std::vector<std::string>{"page 1/Tj contains real value 32767.5 outside the PDF/A-1 range",
                                               "page 1/Tj contains real value 100000.5 outside the PDF/A-1 range",
                                               "page 1/Tj contains real value 10000000000 outside the PDF/A-1 range",
                                               "page 1/Tj contains real value -inf outside the PDF/A-1 range"}));
    ASSERT_EQ(summary.string_length_pdfa1_failures.size(), 1u);
    EXPECT_EQ(summary.string_length_pdfa1_failures[0].message, "page 1/Tj contains a string of 65536 bytes");
    ASSERT_EQ(summary.string_length_pdfa2_failures.size(), 2u);
    EXPECT_EQ(summary.string_length_pdfa2_failures[0].message, "page 1/Tj contains a string of 32768 bytes");
    // NaN is printed as "NaN".
    EXPECT_EQ(format_content_real(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

}  // namespace
}  // namespace vornel::content_support
