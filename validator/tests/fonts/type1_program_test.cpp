#include "fonts/type1_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cmap_parser.hpp"
#include "support/font_builder.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

namespace vornel::font_embedding {
namespace {

using test::type1_hsbw;
using test::type1_number;

std::string le32(std::size_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

std::string segment(char type, const std::string& data) {
    return std::string(1, '\x80') + type + le32(data.size()) + data;
}

test::Type1Spec three_glyphs() {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", type1_hsbw(0, 250)}, {"A", type1_hsbw(10, 600)}, {"f_f", type1_hsbw(0, 550)},
                   {"a.sc", type1_hsbw(0, 480)}};
    return spec;
}

TEST(Type1PfbPayload, ConcatenatesSegmentsAndStopsAtTheFirstThatDoesNotFit) {
    const std::string pfb = segment('\x01', "text ") + segment('\x02', std::string("\x00\xFF", 2)) +
                            segment('\x01', " more") + std::string("\x80\x03", 2) + "ignored";
    EXPECT_EQ(type1_pfb_payload(pfb), std::string("text \x00\xFF more", 12));

    const std::string cut = segment('\x01', "first") + std::string(1, '\x80') + '\x02' + le32(100) + "short";
    EXPECT_EQ(type1_pfb_payload(cut), "first");

    // A binary segment first is not the PFB form: the bytes are scanned as they are.
    const std::string binary_first = segment('\x02', "data");
    EXPECT_EQ(type1_pfb_payload(binary_first), binary_first);
    EXPECT_EQ(type1_pfb_payload("\x80"), "\x80");
}

TEST(Type1EexecCiphertext, ReadsHexadecimalWhenTheFirstFourBytesAreHexDigits) {
    EXPECT_EQ(type1_eexec_ciphertext("\r\n4a 6B\n7c\r\n8"), "\x4A\x6B\x7C");
    // Binary bytes whose first four happen to be hexadecimal digits read as hexadecimal.
    EXPECT_EQ(type1_eexec_ciphertext(std::string("\r\nBEEF\x01\x02", 8)), "\xBE\xEF");
    // Data ending among hexadecimal digits is hexadecimal too.
    EXPECT_EQ(type1_eexec_ciphertext(" AB"), "\xAB");
    EXPECT_EQ(type1_eexec_ciphertext(std::string("\n\x01\x02" "AB", 5)), std::string("\x01\x02" "AB", 4));
    EXPECT_EQ(type1_eexec_ciphertext(""), "");
}

TEST(Type1Decrypt, DropsLeadingBytesButLetsThemAdvanceTheKey) {
    // c XOR (r >> 8) with r = 55665 (0xD971) gives 0xD9 ^ c for the first byte.
    const std::string plain = type1_decrypt(std::string("\xD9\x00\x00", 3), 55665, 0);
    EXPECT_EQ(plain[0], '\0');
    EXPECT_EQ(type1_decrypt(std::string("\xD9\x00\x00", 3), 55665, 1), plain.substr(1));
    EXPECT_EQ(type1_decrypt("abc", 4330, 10), "");
}

TEST(Type1ProgramCharNames, ReadsTheCharStringsKeysAndLaterNames) {
    // The names end where the encrypted text closes the file: decrypted with
    // the rest, the binary programs' trailers of zeros would add the names 3
    // and kC.
    for (const bool hexadecimal : {false, true}) {
        for (const bool pfb : {false, true}) {
            auto spec = three_glyphs();
            spec.hexadecimal = hexadecimal;
            spec.pfb = pfb;
            EXPECT_EQ(type1_program_char_names(test::type1_program(spec)),
                      (std::set<std::string>{".notdef", "A", "CharStrings", "FontName", "a.sc", "f_f"}))
                << hexadecimal << pfb;
        }
    }
    EXPECT_TRUE(type1_program_char_names("%!PS no encrypted part").empty());
}

TEST(Type1ProgramCharNames, PassesOverTheDataOfEveryCharstring) {
    // Unencrypted charstrings whose bytes hold "/a" after endchar; encrypted
    // data can hold such bytes just as well.
    for (const std::string marker : {"RD", "-|"}) {
        test::Type1Spec spec;
        spec.len_iv = -1;
        spec.marker = marker;
        // "closefile" inside charstring data does not end the encrypted section.
        spec.glyphs = {{".notdef", type1_hsbw(0, 250) + "/a closefile"}, {"B", type1_hsbw(0, 600) + " /x /yz"}};
        EXPECT_EQ(type1_program_char_names(test::type1_program(spec)),
                  (std::set<std::string>{".notdef", "B", "CharStrings", "FontName"}))
            << marker;
        EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)),
                  (std::map<std::string, double>{{".notdef", 250}, {"B", 600}}))
            << marker;
    }
}

TEST(Type1ProgramCharNames, ReadTheCountOfACharstringFromTheLeadingDigitsOfItsWord) {
    // After the /CharStrings dictionary: a count with letters after its
    // digits, words that are no count, glyph names without whitespace
    // between them, and a word that runs over later names.
    test::Type1Spec spec;
    spec.len_iv = -1;
    spec.glyphs = {{"Z", type1_hsbw(0, 300)}};
    spec.after_charstrings = "/A 3x RD abc ND\n/B 1-2 RD x ND\n/C -1 RD /D/E/F.g-1/G_2\n/H 2/I/J RD xy ND\n"
                             "/K 0 -| ND\n";
    const Type1ProgramFacts facts = type1_program_facts(test::type1_program(spec));
    // /A reads 3 from "3x" and /H 2 from "2/I/J", whose data follow: I and J
    // lie before that data and are passed over with it. /B's "1-2" is no
    // integer and /C's -1 is negative, so the names after them are read.
    EXPECT_EQ(facts.char_names, (std::set<std::string>{"A", "B", "C", "CharStrings", "D", "E", "F.g-1", "FontName",
                                                       "G_2", "H", "K", "Z"}));
    EXPECT_EQ(facts.charstrings, 4u);
    // The widths end at /B, the first name without a count.
    EXPECT_EQ(facts.widths, (std::map<std::string, double>{{"Z", 300}}));
}

TEST(Type1ProgramEncoding, ReadsDupCodeNamePutGroupsOfTheEncodingDefinition) {
    test::Type1Spec spec;
    spec.encoding =
        "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\n"
        "% dup 67 /C put\ndup 66 /B put dup -1 /x put dup 256 /y put dup +67 /C put dup 68 / put dup + /D put\n"
        "dup 65 /Aacute put\nreadonly def\ndup 70 /F put";
    auto encoding = type1_program_encoding(test::type1_program(spec));
    EXPECT_EQ(encoding.codes, (std::map<std::uint8_t, std::string>{{65, "Aacute"}, {66, "B"}, {67, "C"}}));
    EXPECT_FALSE(encoding.uses_standard_encoding);

    spec.encoding = "/Encoding StandardEncoding def";
    encoding = type1_program_encoding(test::type1_program(spec));
    EXPECT_TRUE(encoding.codes.empty());
    EXPECT_TRUE(encoding.uses_standard_encoding);

    // The encrypted part is never read for the encoding.
    EXPECT_EQ(type1_program_encoding("/FontName /X def currentfile eexec /Encoding StandardEncoding def"),
              Type1ProgramEncoding{});
}

// The built-in encoding as the list of clear-text tokens gives it: the
// tokens from the first /Encoding to the next def, every window of four
// consecutive ones that reads "dup code /name put".
Type1ProgramEncoding encoding_of_token_list(std::string_view clear) {
    Type1ProgramEncoding encoding;
    const std::vector<std::string_view> tokens = cmap_tokens(clear);
    const auto start = std::find(tokens.begin(), tokens.end(), std::string_view("/Encoding"));
    if (start == tokens.end()) return encoding;
    const auto last = std::find(start + 1, tokens.end(), std::string_view("def"));
    encoding.uses_standard_encoding = std::find(start + 1, last, std::string_view("StandardEncoding")) != last;
    for (auto window = start + 1; last - window >= 4; ++window) {
        if (window[0] != "dup" || window[3] != "put") continue;
        unsigned code = 0;
        std::string_view digits = window[1];
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        for (char c : digits) code = std::min(code * 10 + static_cast<unsigned>(c - '0'), 1000u);
        if (code > 255 || window[2].size() < 2 || window[2].front() != '/') continue;
        encoding.codes[static_cast<std::uint8_t>(code)] = std::string(window[2].substr(1));
    }
    return encoding;
}

TEST(Type1ProgramEncoding, ReadsTheClearTextOneTokenAtATimeAsTheTokenListGivesIt) {
    const std::vector<std::string> clear_texts = {
        "/Encoding 256 array\ndup 65 /A put\ndup 66 /B put readonly def\ndup 67 /C put",
        // A comment ends a token and the rest of its line, whatever the line end.
        "/Encoding%x\rdup 65 /A%y put\r\ndup 66 /B put\rdup 67%\n/C put def",
        "/Encodingx dup 65 /A put /Encoding dup 66 /B put",  // no def: up to the end
        "dup 65 /A put /Encoding\tdup\f66 /B\nput StandardEncoding def dup 67 /C put",
        "/Encoding dup dup 65 /A put put dup 66 / put dup 256 /D put dup 067 /C put dup 0068 /D put def",
        "/Encoding def dup 65 /A put",
        "%/Encoding\n/FontName /X def",
        "/Encoding dup 65 /A",
        "",
    };
    for (const std::string& clear : clear_texts) {
        const std::string program = clear + "\ncurrentfile eexec\n";
        EXPECT_EQ(type1_program_encoding(program), encoding_of_token_list(clear)) << clear;
    }
    EXPECT_EQ(type1_program_encoding(clear_texts[0] + "\neexec").codes.size(), 2u);
}

TEST(Type1CharstringWidths, ReadsHsbwAndSbwWidths) {
    auto spec = three_glyphs();
    spec.glyphs.push_back({"sbw", type1_number(5) + type1_number(0) + type1_number(700) + type1_number(0) + "\x0C\x07"});
    spec.glyphs.push_back({"big", type1_hsbw(0, 1200)});  // 255 and a 32-bit integer
    spec.glyphs.push_back({"rmoveto", type1_number(1) + type1_number(2) + "\x15"});
    spec.glyphs.push_back({"short", type1_number(500) + "\x0D"});
    spec.glyphs.push_back({"cut", std::string("\xFF\x00", 2)});
    const std::map<std::string, double> expected{{".notdef", 250}, {"A", 600}, {"f_f", 550}, {"a.sc", 480},
                                                 {"sbw", 700},     {"big", 1200}};
    EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)), expected);
    spec.hexadecimal = true;
    spec.pfb = true;
    EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)), expected);
}

TEST(Type1CharstringWidths, ReadsEveryCharstringForm) {
    struct Case {
        const char* what;
        std::optional<int> len_iv;
        std::string marker;
    };
    for (const Case& c : {Case{"default lenIV", std::nullopt, "RD"}, Case{"-| marker", std::nullopt, "-|"},
                          Case{"lenIV 0", 0, "RD"}, Case{"lenIV 2", 2, "RD"}, Case{"unencrypted", -1, "RD"},
                          Case{"unencrypted -|", -1, "-|"}}) {
        auto spec = three_glyphs();
        spec.len_iv = c.len_iv;
        spec.marker = c.marker;
        EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)),
                  (std::map<std::string, double>{{".notdef", 250}, {"A", 600}, {"f_f", 550}, {"a.sc", 480}}))
            << c.what;
    }
}

TEST(Type1CharstringWidths, ReadsACharstringWhoseFirstByteIsASpace) {
    // -107 is written as the byte 32; only one space after RD is passed over.
    test::Type1Spec spec;
    spec.len_iv = -1;
    spec.glyphs = {{"A", type1_number(-107) + type1_number(500) + "\x0D\x0E"}};
    EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)), (std::map<std::string, double>{{"A", 500}}));
}

TEST(Type1CharstringWidths, ANameWithoutACountEndsTheScan) {
    auto spec = three_glyphs();
    spec.glyphs.insert(spec.glyphs.begin() + 2, {"", ""});  // writes "/ 0 RD  ND": an empty name is passed over
    const auto program = test::type1_program(spec);
    EXPECT_EQ(type1_charstring_widths(program).size(), 4u);
    // A name followed by no integer ends the scan: later glyphs have no width.
    const std::string broken =
        test::type1_program([] {
            auto s = three_glyphs();
            s.glyphs.insert(s.glyphs.begin() + 2, {"X def %", ""});
            return s;
        }());
    EXPECT_EQ(type1_charstring_widths(broken), (std::map<std::string, double>{{".notdef", 250}, {"A", 600}}));
}

// Type 1 charstring commands: div (12 12), hsbw (13), sbw (12 7), callsubr
// (10) and endchar (14).
const std::string kDiv = "\x0C\x0C";
const std::string kHsbw = "\x0D";
const std::string kSbw = "\x0C\x07";
const std::string kEndchar = "\x0E";

std::string numbers(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (const std::int32_t value : values) out += type1_number(value);
    return out;
}

TEST(Type1CharstringWidths, CombinesTheLeadingNumbersWithDiv) {
    struct Case {
        const char* what;
        std::string charstring;
        std::optional<double> width;
    };
    const std::vector<Case> cases = {
        {"a b div w hsbw", numbers({12682, 100}) + kDiv + numbers({525}) + kHsbw + kEndchar, 525},
        {"a b div c d div wx wy sbw",
         numbers({1, 3}) + kDiv + numbers({2, 3}) + kDiv + numbers({700, 0}) + kSbw + kEndchar, 700},
        {"a b div c div w hsbw", numbers({600, 4}) + kDiv + numbers({2}) + kDiv + numbers({480}) + kHsbw, 480},
        // The quotient itself may be the width.
        {"sb a b div hsbw", numbers({0, 1001, 2}) + kDiv + kHsbw, 500.5},
        {"plain hsbw", type1_hsbw(31, 333), 333},
        // No width: the first other command is not hsbw or sbw, a div lacks
        // its two numbers or divides by zero, or the charstring ends first.
        {"callsubr first", numbers({0, 5}) + "\x0A" + type1_hsbw(0, 500), std::nullopt},
        {"div of one number", numbers({7}) + kDiv + numbers({500}) + kHsbw, std::nullopt},
        {"div by zero", numbers({7, 0}) + kDiv + numbers({500}) + kHsbw, std::nullopt},
        {"hsbw of one quotient", numbers({1000, 2}) + kDiv + kHsbw, std::nullopt},
        {"an overflowing quotient",
         [] {
             // 2147483647 divided by a quotient near the smallest double.
             std::string out = numbers({0, 2147483647, 1});
             for (int i = 0; i < 34; ++i) out += numbers({2147483647}) + kDiv;
             return out + kDiv + kHsbw;
         }(),
         std::nullopt},
        {"ends in an escape", numbers({0, 500}) + "\x0C", std::nullopt},
    };
    for (const Case& c : cases) {
        test::Type1Spec spec;
        spec.glyphs = {{"A", c.charstring}};
        std::map<std::string, double> expected;
        if (c.width) expected["A"] = *c.width;
        EXPECT_EQ(type1_charstring_widths(test::type1_program(spec)), expected) << c.what;
    }
}

TEST(Type1CharstringWidths, AreScaledToThousandthsOfAnEmByTheFontMatrix) {
    struct Case {
        std::string font_matrix;
        double width;  // of a charstring width of 854 units
    };
    const std::vector<Case> cases = {
        {"/FontMatrix [0.001 0 0 0.001 0 0] readonly def", 854},
        {"/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def", 427},
        {"/FontMatrix[0.0005 0 0 0.0005 0 0]readonly def", 427},
        {"/FontMatrix [ 5e-4 0 0 5e-4 0 0 ] def", 427},
        {"/FontMatrix {0.002 0 0 0.002 0 0} def", 1708},
        // None, one that does not read and one in a comment: 0.001.
        {"", 854},
        {"/FontMatrix matrix def", 854},
        {"/FontMatrix [x 0 0 0.0005 0 0] def", 854},
        {"% /FontMatrix [0.0005 0 0 0.0005 0 0] def", 854},
        // Only the first definition counts.
        {"/FontMatrix [0.0005 0 0 0.0005 0 0] def /FontMatrix [0.001 0 0 0.001 0 0] def", 427},
    };
    for (const Case& c : cases) {
        for (const bool pfb : {false, true}) {
            test::Type1Spec spec;
            spec.font_matrix = c.font_matrix;
            spec.pfb = pfb;
            spec.glyphs = {{"A", numbers({12682, 100}) + kDiv + numbers({854}) + kHsbw + kEndchar}};
            const std::string program = test::type1_program(spec);
            EXPECT_EQ(type1_charstring_widths(program), (std::map<std::string, double>{{"A", c.width}}))
                << c.font_matrix << " " << pfb;
            EXPECT_EQ(type1_program_facts(program).widths, type1_charstring_widths(program)) << c.font_matrix;
        }
    }
}

TEST(Type1CharsetNames, SplitsAtSlashesAndTakesTheFirstWordOfEachPiece) {
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(type1_charset_names("/space/A/B"), (Names{"space", "A", "B"}));
    EXPECT_EQ(type1_charset_names("xyz/A"), (Names{"A"}));
    EXPECT_EQ(type1_charset_names("/A/B /C"), (Names{"A", "B", "C"}));
    EXPECT_EQ(type1_charset_names("// \t/ D E"), (Names{"D"}));
    EXPECT_EQ(type1_charset_names(std::nullopt), Names{});
}

TEST(Type1ProgramFacts, AgreeWithTheSingleReaders) {
    auto spec = three_glyphs();
    spec.encoding = "/Encoding 256 array dup 65 /A put readonly def";
    spec.pfb = true;
    const std::string program = test::type1_program(spec);
    const Type1ProgramFacts facts = type1_program_facts(program);
    EXPECT_EQ(facts.char_names, type1_program_char_names(program));
    EXPECT_EQ(facts.encoding, type1_program_encoding(program));
    EXPECT_EQ(facts.widths, type1_charstring_widths(program));
    EXPECT_EQ(facts.encoding.codes.size(), 1u);
}

// What FreeType's open of each Type 1 program goes over, and the estimate
// that must not fall below it; a whole program costs a few bytes per byte.
TEST(Type1OpenWork, TheEstimateFollowsTheWorkOfTheOpen) {
    const std::string header = "%!PS-AdobeFont-1.0: Test 001.000\n/FontName /Test def\n";
    // FreeType tokenizes the text from its start again at each "eexec" that
    // is not the keyword: the bytes before each occurrence.
    const auto rescans = [](const std::string& text) {
        std::uint64_t bytes = 0;
        for (std::size_t at = text.find("eexec"); at != std::string::npos; at = text.find("eexec", at + 1)) bytes += at;
        return bytes;
    };
    std::string comments = header;
    for (int i = 0; i < 2'000; ++i) comments += "%eexec\n";
    std::string procedure = header + "/P {\n";
    for (int i = 0; i < 2'000; ++i) procedure += "eexec\n";
    procedure += "} def\ncurrentfile eexec\n";
    std::string encodings = header;
    for (int i = 0; i < 2'000; ++i) encodings += "/Encoding[]";
    const std::string whole = test::type1_program(three_glyphs());
    auto pfb_spec = three_glyphs();
    pfb_spec.pfb = true;
    // /Encoding definitions in the encrypted part count as well.
    auto private_spec = three_glyphs();
    for (int i = 0; i < 100; ++i) private_spec.after_charstrings += "/Encoding[]";
    // The same behind an "eexec" in a comment of the clear text: our reader
    // decrypts noise from there, FreeType the section after the keyword.
    auto behind_comment = private_spec;
    behind_comment.encoding += "\n% the eexec of a comment";
    auto behind_comment_pfb = behind_comment;
    behind_comment_pfb.pfb = true;
    auto behind_comment_hex = behind_comment;
    behind_comment_hex.hexadecimal = true;
    struct Case {
        const char* what;
        std::string program;
        std::uint64_t work;
        std::uint64_t most_per_byte;  // 0: no bound
    };
    const Case cases[] = {
        {"2,000 lines %eexec", comments, rescans(comments), 0},
        {"2,000 lines eexec in a procedure", procedure, rescans(procedure), 0},
        {"2,000 /Encoding[]", encodings, 2'000 * 256 * 8, 0},
        {"100 /Encoding[] after the charstrings", test::type1_program(private_spec), 100 * 256 * 8, 0},
        {"100 /Encoding[] behind an eexec in a comment", test::type1_program(behind_comment), 100 * 256 * 8, 0},
        {"the same in PFB form", test::type1_program(behind_comment_pfb), 100 * 256 * 8, 0},
        {"the same in hexadecimal", test::type1_program(behind_comment_hex), 100 * 256 * 8, 0},
        {"a whole program", whole, whole.size(), 3},
        {"a whole program in PFB form", test::type1_program(pfb_spec), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Type1ProgramFacts facts = type1_program_facts(c.program);
        EXPECT_GE(facts.freetype_open_work, c.work);
        if (c.most_per_byte != 0) {
            EXPECT_LE(facts.freetype_open_work, c.most_per_byte * c.program.size());
        }
    }
}

// The section FreeType decrypts is given only where it is not ours: FreeType
// takes the first "eexec" its tokenizer meets as a token (or, in PFB form,
// the binary segments), our readers the first "eexec" of the text.
TEST(Type1FreeTypePlaintext, IsTheSectionAfterTheKeywordWhereOursIsAnother) {
    const auto with_clear_text = [](std::string text, bool pfb = false, bool hexadecimal = false) {
        auto spec = three_glyphs();
        spec.encoding += "\n" + text;
        spec.pfb = pfb;
        spec.hexadecimal = hexadecimal;
        spec.after_charstrings = "/Encoding[]";
        return test::type1_program(spec);
    };
    struct Case {
        const char* what;
        std::string program;
        bool another;  // FreeType decrypts a section our readers do not
    };
    const Case cases[] = {
        {"a program", with_clear_text(""), false},
        {"in PFB form", with_clear_text("", true), false},
        {"hexadecimal", with_clear_text("", false, true), false},
        {"an eexec in a comment first", with_clear_text("% eexec"), true},
        {"in a comment, in PFB form", with_clear_text("% eexec", true), true},
        {"in a comment, hexadecimal", with_clear_text("% eexec", false, true), true},
        {"in a string", with_clear_text("(eexec (nested\\)) ) pop"), true},
        {"in a procedure", with_clear_text("/P { (}) eexec } def"), true},
        {"in a hexadecimal string", with_clear_text("<0e 0e> pop % eexec"), true},
        {"a name that begins with it", with_clear_text("/eexecutable true def"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string payload = type1_pfb_payload(c.program);
        const std::size_t first = payload.find("eexec");
        ASSERT_NE(first, std::string::npos);
        const std::string ours = type1_decrypt(type1_eexec_ciphertext(std::string_view(payload).substr(first + 5)),
                                               55665, 4);
        const auto freetype = type1_freetype_plaintext(c.program, payload, ours);
        ASSERT_EQ(freetype.has_value(), c.another);
        if (!c.another) continue;
        EXPECT_NE(freetype->find("/CharStrings"), std::string::npos);
        EXPECT_NE(freetype->find("/Encoding[]"), std::string::npos);
    }
    // Where FreeType's tokenizer finds no keyword (an "eexec" in a comment
    // alone, or a string left open over the keyword) it decrypts nothing.
    const std::string header = "%!PS-AdobeFont-1.0: Test 001.000\n/FontName /Test def\n";
    for (const std::string& text : {header + "% eexec\n/Encoding[] def\n" + std::string(20, ' '),
                                   header + "(open string currentfile eexec\n" + std::string(20, 'x')}) {
        EXPECT_FALSE(type1_freetype_plaintext(text, text, std::nullopt).has_value());
    }
}

// FreeType's propagation of a custom encoding (T1_Open_Face) as it runs:
// each element's name compared with the glyph names in order up to the
// first that matches, strcmp going over the bytes both share from the
// start and one more.
std::uint64_t freetype_propagation_loop(const std::vector<std::string>& encoding,
                                        const std::vector<std::string>& glyph_names) {
    std::uint64_t bytes = 0;
    for (const std::string& element : encoding) {
        for (const std::string& glyph : glyph_names) {
            std::size_t shared = 0;
            while (shared < element.size() && shared < glyph.size() && element[shared] == glyph[shared]) ++shared;
            bytes += shared + 1;
            if (element == glyph) break;
        }
    }
    return bytes;
}

// A FreeType library with every default driver; the Type 1 driver opens
// the programs below.
class Type1Faces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override { FT_Done_FreeType(library_); }

    // What FreeType's Type 1 driver makes of `program`: whether it opens,
    // its glyph names, and the glyph its custom encoding gives each code.
    struct Opened {
        bool opened = false;
        std::vector<std::string> glyph_names;
        std::map<int, FT_UInt> custom;  // code -> glyph, where the charmap gives one
    };
    Opened open(const std::string& program) const {
        Opened result;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(program.data()),
                               static_cast<FT_Long>(program.size()), 0, &face) != 0)
            return result;
        result.opened = std::strcmp(FT_Get_Font_Format(face), "Type 1") == 0;
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            char name[256] = {};
            FT_Get_Glyph_Name(face, static_cast<FT_UInt>(glyph), name, sizeof name);
            result.glyph_names.emplace_back(name);
        }
        if (FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM) == 0) {
            for (int code = 0; code < 256; ++code) {
                if (const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code)); glyph != 0)
                    result.custom[code] = glyph;
            }
        }
        FT_Done_Face(face);
        return result;
    }

private:
    FT_Library library_ = nullptr;
};

std::vector<test::Type1Glyph> named_glyphs(std::initializer_list<std::string> names) {
    std::vector<test::Type1Glyph> glyphs;
    for (const std::string& name : names) glyphs.push_back({name, type1_hsbw(0, 500)});
    return glyphs;
}

// "dup code /name put" for each code, in an array of `size` elements.
std::string encoding_array(const std::map<int, std::string>& codes, int size = 256) {
    std::string text = "/Encoding " + std::to_string(size) + " array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (const auto& [code, name] : codes) text += "dup " + std::to_string(code) + " /" + name + " put\n";
    return text + "readonly def";
}

// The charge of the propagation is the work of FreeType's loop over the
// encoding and the glyph names FreeType itself reports, for programs whose
// encoding names are found early, late or never, with and without
// /.notdef, a predefined encoding, repeated names and names sharing long
// beginnings; and the reading gives FreeType's glyph order and its
// encoding's glyphs.
TEST_F(Type1Faces, TheEncodingChargeIsTheWorkOfFreeTypesLoop) {
    std::vector<std::string> many_names;
    for (int i = 0; i < 3'000; ++i) many_names.push_back("uni" + std::to_string(10'000 + i));
    std::vector<test::Type1Glyph> many;
    many.push_back({".notdef", type1_hsbw(0, 500)});
    for (const std::string& name : many_names) many.push_back({name, type1_hsbw(0, 500)});
    std::map<int, std::string> never_found;
    for (int code = 0; code < 256; ++code) never_found[code] = "uni1" + std::to_string(code) + "x";
    std::map<int, std::string> repeated;
    for (int code = 32; code < 96; ++code) repeated[code] = "uni12999";

    struct Case {
        const char* what;
        std::vector<test::Type1Glyph> glyphs;
        std::string encoding;                 // the clear text's definition
        std::map<int, std::string> elements;  // the array FreeType ends with, beside its .notdef elements
        int size = 256;                       // its elements; 0: no array
        std::string after_charstrings = {};
    };
    const std::vector<Case> cases = {
        {"names found early", named_glyphs({".notdef", "A", "B", "C"}), encoding_array({{65, "A"}, {66, "B"}}),
         {{65, "A"}, {66, "B"}}},
        {"a name found late", many, encoding_array({{65, "uni12999"}}), {{65, "uni12999"}}},
        {"names never found, over 3,000 glyphs", many, encoding_array(never_found), never_found},
        {"one name repeated for 64 codes", many, encoding_array(repeated), repeated},
        {"names sharing long beginnings", many, encoding_array({{1, "uni1299"}, {2, "uni129999"}, {3, "uni"}}),
         {{1, "uni1299"}, {2, "uni129999"}, {3, "uni"}}},
        {"no /.notdef: FreeType adds one and moves glyph 0 to the end", named_glyphs({"A", "B", "C"}),
         encoding_array({{65, "A"}, {67, "C"}}), {{65, "A"}, {67, "C"}}},
        {"/.notdef last: FreeType swaps it with glyph 0", named_glyphs({"A", "B", ".notdef"}),
         encoding_array({{65, "A"}, {66, ".notdef"}}), {{65, "A"}, {66, ".notdef"}}},
        {"an array of 8 elements", named_glyphs({".notdef", "A", "B"}), encoding_array({{1, "B"}}, 8), {{1, "B"}}, 8},
        {"an array of immediates", named_glyphs({".notdef", "A", "B"}), "/Encoding [/A /B /.notdef /A] def",
         {{0, "A"}, {1, "B"}, {3, "A"}}},
        {"StandardEncoding", many, "/Encoding StandardEncoding def", {}, 0},
        {"an array replaced by StandardEncoding", many,
         encoding_array(never_found) + "\n/Encoding StandardEncoding def", {}, 0},
        {"an array replaced by another", many,
         encoding_array(never_found) + "\n" + encoding_array({{65, "uni10001"}}), {{65, "uni10001"}}},
        {"an /Encoding after /Private is passed over", named_glyphs({".notdef", "A", "B"}),
         encoding_array({{65, "A"}}), {{65, "A"}}, 256, encoding_array(never_found)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Type1Spec layout;
        layout.glyphs = c.glyphs;
        layout.encoding = c.encoding;
        layout.after_charstrings = c.after_charstrings;
        for (const bool pfb : {false, true}) {
            layout.pfb = pfb;
            const std::string program = test::type1_program(layout);
            const Opened face = open(program);
            ASSERT_TRUE(face.opened);
            std::vector<std::string> elements;
            if (c.size > 0) elements.assign(static_cast<std::size_t>(c.size), ".notdef");
            for (const auto& [code, name] : c.elements) elements[static_cast<std::size_t>(code)] = name;

            const Type1FreeTypeEncodingReading reading = type1_freetype_encoding_reading(program);
            EXPECT_EQ(reading.outcome, Type1FreeTypeEncodingReading::Outcome::Read);
            EXPECT_EQ(reading.glyph_names, face.glyph_names);
            EXPECT_EQ(reading.encoding, elements);

            const std::uint64_t loop = freetype_propagation_loop(elements, face.glyph_names);
            EXPECT_EQ(type1_freetype_encoding_work(program), loop);
            // Our reader finds the charstrings: the inspector does not ask
            // FreeType's driver, and the facts count no propagation.
            EXPECT_EQ(type1_program_facts(program).freetype_encoding_work, 0u);
            // It finds none behind another marker: FreeType reads the same
            // glyphs, and the facts count its propagation in its open.
            auto missed_layout = layout;
            missed_layout.marker = "XX";
            const Type1ProgramFacts missed = type1_program_facts(test::type1_program(missed_layout));
            EXPECT_EQ(missed.charstrings, 0u);
            EXPECT_EQ(missed.freetype_encoding_work, loop);
            EXPECT_GE(missed.freetype_open_work, loop);
            // Each code of the custom encoding gives the first glyph of its name.
            std::map<int, FT_UInt> first_glyphs;
            for (std::size_t code = 0; code < elements.size(); ++code) {
                const auto found = std::ranges::find(face.glyph_names, elements[code]);
                if (found != face.glyph_names.end() && found != face.glyph_names.begin())
                    first_glyphs[static_cast<int>(code)] = static_cast<FT_UInt>(found - face.glyph_names.begin());
            }
            EXPECT_EQ(face.custom, first_glyphs);
        }
    }
}

// Where our reader finds no charstring, FreeType's driver opens the
// program, and its encoding's charge is spent before: a program whose
// charstrings follow a marker other than RD or -| opens in FreeType with
// all its glyphs, the charge counting its encoding of names never found.
TEST_F(Type1Faces, ProgramsOurReaderFindsNoCharstringInAreChargedTheirEncoding) {
    test::Type1Spec layout;
    layout.glyphs = named_glyphs({".notdef", "A", "B", "C", "D"});
    std::map<int, std::string> codes;
    for (int code = 0; code < 256; ++code) codes[code] = "name" + std::to_string(code);
    layout.encoding = encoding_array(codes);
    layout.marker = "XX";
    const std::string program = test::type1_program(layout);
    const Type1ProgramFacts facts = type1_program_facts(program);
    EXPECT_EQ(facts.charstrings, 0u);
    const Opened face = open(program);
    ASSERT_TRUE(face.opened);
    EXPECT_EQ(face.glyph_names.size(), 5u);
    std::vector<std::string> elements;
    for (const auto& [code, name] : codes) elements.push_back(name);
    EXPECT_EQ(facts.freetype_encoding_work, freetype_propagation_loop(elements, face.glyph_names));
    EXPECT_GE(facts.freetype_open_work, facts.freetype_encoding_work + program.size());
}

// The reading of FreeType's dictionaries against FreeType itself, on the
// forms a program's encoding, names and private dictionary may take: where
// FreeType opens the program, the reading is followed to the same glyph
// names and encoding (or is not followed, and charged the bound); where
// FreeType fails, so does the reading.
TEST_F(Type1Faces, TheReadingOfTheDictionariesFollowsFreeType) {
    using Outcome = Type1FreeTypeEncodingReading::Outcome;
    const std::string kB = "/Encoding 256 array\ndup 66 /B put\nreadonly def";
    struct Case {
        const char* what;
        std::string encoding;
        std::vector<test::Type1Glyph> glyphs = named_glyphs({".notdef", "A", "B"});
        std::string after_charstrings = {};
        std::optional<int> len_iv = std::nullopt;
        std::string font_matrix = "/FontMatrix [0.001 0 0 0.001 0 0] readonly def";
        Outcome outcome = Outcome::Read;
    };
    const std::vector<Case> cases = {
        {.what = "a code past the array",
         .encoding = "/Encoding 256 array\ndup 300 /A put\nreadonly def",
         .outcome = Outcome::Failed},
        {.what = "a code past a short array",
         .encoding = "/Encoding 8 array\ndup 10 /A put\nreadonly def",
         .outcome = Outcome::Failed},
        {.what = "a number among immediates", .encoding = "/Encoding [/A 5] def", .outcome = Outcome::Failed},
        {.what = "an array left open", .encoding = "/Encoding [/A /B", .outcome = Outcome::Failed},
        {.what = "comments and strings among the elements",
         .encoding = "/Encoding 256 array % dup 66 /B put\ndup 65 /A put (dup 66 /B put) pop\nreadonly def"},
        {.what = "a code in radix form",
         .encoding = "/Encoding 256 array\ndup 8#102 /B put\ndup 16#41 /A put\nreadonly def"},
        {.what = "names of other bytes",
         .encoding = "/Encoding 256 array\ndup 65 /A@b put\ndup 66 /B#1 put\nreadonly def",
         .glyphs = named_glyphs({".notdef", "A@b", "B#1"})},
        {.what = "/.notdef twice",
         .encoding = "/Encoding 256 array\ndup 65 /A put\nreadonly def",
         .glyphs = named_glyphs({"A", ".notdef", "B", ".notdef"})},
        {.what = "charstrings not encrypted", .encoding = kB, .len_iv = -1},
        {.what = "a longer lenIV", .encoding = kB, .len_iv = 2},
        {.what = "Subrs after the charstrings",
         .encoding = kB,
         .after_charstrings = "/Subrs 2 array\ndup 0 5 RD 01234 NP\ndup 1 6 RD 012345 NP\nND\n"},
        {.what = "binary data after an integer", .encoding = kB, .after_charstrings = "/X 9 RD /Encoding[ NP\n"},
        {.what = "a FontMatrix in braces",
         .encoding = kB,
         .font_matrix = "/FontMatrix {0.001 0 0 0.001 0 0} readonly def"},
        {.what = "a FontMatrix of seven numbers",
         .encoding = kB,
         .font_matrix = "/FontMatrix [0.001 0 0 0.001 0 0 0] readonly def",
         .outcome = Outcome::NotFollowed},
        // An array of numbers whose token does not read is passed over;
        // a single value's is an error.
        {.what = "a stem array whose token is an error", .encoding = kB, .after_charstrings = "/StdVW > ND\n"},
        {.what = "a stem array of one number", .encoding = kB, .after_charstrings = "/StemSnapH 5 ND\n"},
        {.what = "a blue array left at an error",
         .encoding = kB,
         .after_charstrings = "/OtherBlues [-20 0 (x) > ND\n"},
        {.what = "a flag whose token is an error",
         .encoding = kB,
         .after_charstrings = "/ForceBold > ND\n",
         .outcome = Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Type1Spec layout;
        layout.glyphs = c.glyphs;
        layout.encoding = c.encoding;
        layout.after_charstrings = c.after_charstrings;
        layout.len_iv = c.len_iv;
        layout.font_matrix = c.font_matrix;
        const std::string program = test::type1_program(layout);
        const Opened face = open(program);
        const Type1FreeTypeEncodingReading reading = type1_freetype_encoding_reading(program);
        EXPECT_EQ(reading.outcome, c.outcome);
        EXPECT_EQ(face.opened, c.outcome != Outcome::Failed);
        if (reading.outcome != Outcome::Read) continue;
        EXPECT_EQ(reading.glyph_names, face.glyph_names);
        std::map<int, FT_UInt> first_glyphs;
        for (std::size_t code = 0; code < reading.encoding.size(); ++code) {
            const auto found = std::ranges::find(face.glyph_names, reading.encoding[code]);
            if (found != face.glyph_names.end() && found != face.glyph_names.begin())
                first_glyphs[static_cast<int>(code)] = static_cast<FT_UInt>(found - face.glyph_names.begin());
        }
        EXPECT_FALSE(first_glyphs.empty());
        EXPECT_EQ(face.custom, first_glyphs);
        EXPECT_EQ(type1_freetype_encoding_work(program), freetype_propagation_loop(reading.encoding, face.glyph_names));
    }
}

// Where FreeType's open fails before the propagation, nothing is charged.
// What the reading does not follow is charged a bound by the texts' bytes
// where an /Encoding array may be read (256 elements over every name the
// larger text spells), and nothing where none may.
TEST_F(Type1Faces, TheOpenThatFailsIsNotChargedAndWhatIsNotFollowedIsBoundByTheBytes) {
    using Outcome = Type1FreeTypeEncodingReading::Outcome;
    test::Type1Spec layout;
    layout.glyphs = named_glyphs({".notdef", "A", "B"});
    layout.encoding = encoding_array({{65, "A"}}) + "\n/BlendAxisTypes [/Weight] def";
    const std::string blend = test::type1_program(layout);
    EXPECT_EQ(type1_freetype_encoding_reading(blend).outcome, Outcome::NotFollowed);
    const std::uint64_t bound = type1_freetype_encoding_work(blend);
    // Above what 256 elements compare with the three glyphs, below 256
    // comparisons over every byte of the clear text (the whole program).
    EXPECT_GE(bound, 256u * 4u * 2u);
    EXPECT_LE(bound, 256u * (blend.size() + 8u));

    layout.encoding = "/Encoding StandardEncoding def\n/BlendAxisTypes [/Weight] def";
    const std::string standard_blend = test::type1_program(layout);
    EXPECT_EQ(type1_freetype_encoding_reading(standard_blend).outcome, Outcome::NotFollowed);
    EXPECT_EQ(type1_freetype_encoding_work(standard_blend), 0u);

    // A second /CharStrings dictionary fails FreeType's open.
    layout.encoding = encoding_array({{65, "A"}});
    layout.after_charstrings = "/CharStrings 1 dict dup begin /Z 5 RD 01234 ND end\n";
    for (const bool pfb : {false, true}) {
        layout.pfb = pfb;
        const std::string twice = test::type1_program(layout);
        EXPECT_EQ(type1_freetype_encoding_reading(twice).outcome, Outcome::Failed);
        EXPECT_FALSE(open(twice).opened);
        EXPECT_EQ(type1_freetype_encoding_work(twice), 0u);
    }
}

// A program's encrypted section damaged at one byte, in each of its forms:
// from there on it decrypts to noise. Wherever the reading finds that
// FreeType's open fails, FreeType refuses the program, and nothing is
// charged; where it is followed and FreeType opens the program, the charge
// is its propagation's work. A section damaged at its first byte is noise
// throughout, and FreeType refuses it.
TEST_F(Type1Faces, DamagedSectionsAreChargedOnlyWhereFreeTypeOpensThem) {
    using Outcome = Type1FreeTypeEncodingReading::Outcome;
    std::vector<std::string> names = {".notdef"};
    for (int glyph = 0; glyph < 40; ++glyph) names.push_back("g" + std::to_string(glyph));
    std::map<int, std::string> codes;
    for (int code = 32; code < 128; ++code) codes[code] = "n" + std::to_string(code);
    codes[65] = "g1";
    test::Type1Spec layout;
    for (const std::string& name : names) layout.glyphs.push_back({name, type1_hsbw(0, 500) + std::string(20, '\x0B')});
    layout.encoding = encoding_array(codes);
    struct Form {
        const char* what;
        bool hexadecimal;
        bool pfb;
    };
    for (const Form form : {Form{"binary", false, false}, Form{"hexadecimal", true, false}, Form{"PFB", false, true}}) {
        SCOPED_TRACE(form.what);
        layout.hexadecimal = form.hexadecimal;
        layout.pfb = form.pfb;
        const std::string program = test::type1_program(layout);
        std::size_t section = program.find("eexec") + 6;
        if (form.pfb) section = program.find(std::string("\x80\x02", 2)) + 6;
        const std::size_t end = program.find("cleartomark");
        int failed = 0;
        for (std::size_t at = section; at < end; at += at < section + 64 ? 1 : 7) {
            for (const unsigned char change : {0x01, 0x80}) {
                std::string broken = program;
                if (form.hexadecimal) {
                    if (!std::isxdigit(static_cast<unsigned char>(broken[at]))) continue;
                    broken[at] = broken[at] == '0' ? '8' : '0';
                } else {
                    broken[at] = static_cast<char>(static_cast<unsigned char>(broken[at]) ^ change);
                }
                SCOPED_TRACE(testing::Message() << "byte " << at - section << " changed");
                const Type1FreeTypeEncodingReading reading = type1_freetype_encoding_reading(broken);
                const Opened face = open(broken);
                const std::uint64_t charge = type1_freetype_encoding_work(broken);
                if (reading.outcome == Outcome::Failed) {
                    ++failed;
                    EXPECT_FALSE(face.opened);
                    EXPECT_EQ(charge, 0u);
                } else if (reading.outcome == Outcome::Read && face.opened) {
                    EXPECT_EQ(reading.glyph_names, face.glyph_names);
                    EXPECT_EQ(charge, freetype_propagation_loop(reading.encoding, face.glyph_names));
                }
                if (at == section) {
                    EXPECT_EQ(reading.outcome, Outcome::Failed);
                    EXPECT_EQ(type1_program_facts(broken).freetype_encoding_work, 0u);
                }
            }
        }
        EXPECT_GT(failed, 64);
    }
}

TEST(Type1EncodingPropagationWork, CountsTheBytesStrcmpComparesUpToTheFirstMatch) {
    const auto work = [](std::vector<std::string_view> encoding, std::vector<std::string_view> glyphs) {
        return type1_encoding_propagation_work(encoding, glyphs);
    };
    // "ab" against ".notdef" (1), "a" (2), "abc" (3), "ab" (3, the match).
    EXPECT_EQ(work({"ab"}, {".notdef", "a", "abc", "ab", "ab"}), 9u);
    // Never found: every glyph is compared.
    EXPECT_EQ(work({"zz"}, {".notdef", "a", "z"}), 1u + 1u + 2u);
    // Two elements of one name cost twice; a second name is independent.
    EXPECT_EQ(work({"a", "a", "b"}, {"b", "a"}), 2u * (1 + 2) + 2u);
    EXPECT_EQ(work({}, {"a"}), 0u);
    EXPECT_EQ(work({"a"}, {}), 0u);
    // Against FreeType's loop on names of two letters and up to four bytes
    // (the empty name among them), drawn by a fixed generator: names that
    // share beginnings, repeat, and are found or not.
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    const auto name = [&]() {
        std::string text;
        for (std::uint32_t length = next(5); length > 0; --length) text += static_cast<char>('a' + next(2));
        return text;
    };
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> encoding(1 + next(12));
        std::vector<std::string> glyphs(next(20));
        for (std::string& element : encoding) element = name();
        for (std::string& glyph : glyphs) glyph = name();
        const std::vector<std::string_view> encoding_views(encoding.begin(), encoding.end());
        const std::vector<std::string_view> glyph_views(glyphs.begin(), glyphs.end());
        ASSERT_EQ(type1_encoding_propagation_work(encoding_views, glyph_views),
                  freetype_propagation_loop(encoding, glyphs))
            << "round " << round;
    }
}

}  // namespace
}  // namespace vornel::font_embedding
