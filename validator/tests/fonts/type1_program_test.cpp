#include "fonts/type1_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cmap_parser.hpp"
#include "support/font_builder.hpp"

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

}  // namespace
}  // namespace vornel::font_embedding
