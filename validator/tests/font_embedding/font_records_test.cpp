// Font records and the checks of the font dictionary, through the whole font
// inspector: which fonts are recorded, under which description and key, the
// dictionary findings, the font-file kind and the embedding test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "font_embedding/scanner.hpp"
#include "font_embedding/inspection_fixture.hpp"
#include "fonts/type1_program.hpp"
#include "platform/font/sfnt.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

// Every list of the summary but the nesting copy, concatenated.
std::vector<RuleFailure> all_findings(const FontEmbeddingSummary& s) {
    std::vector<RuleFailure> all;
    for (const auto* list :
         {&s.unembedded_font_failures, &s.font_type_failures, &s.base_font_failures, &s.first_char_failures,
          &s.last_char_failures, &s.widths_failures, &s.font_file_subtype_pdfa1_failures,
          &s.font_file_subtype_pdfa2_failures, &s.type1_charset_failures, &s.missing_charset_failures,
          &s.truetype_nonsymbolic_encoding_failures,
          &s.truetype_nonsymbolic_encoding_pdfa2_failures, &s.truetype_nonsymbolic_cmap_failures,
          &s.truetype_symbolic_encoding_failures, &s.truetype_symbolic_cmap_failures})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

TEST(FontRecords, SelectedFontsThatAreNoFontContentMayShowTextWith) {
    // What content selected as font 1, shown visibly and invisibly: a font
    // type it may not select gets the font-type finding naming its /Subtype
    // whatever the mode; an object that is no font dictionary has no
    // program, which matters only for visible text.
    struct Case {
        test::FixtureObject font;  // object 1
        Strings type, unembedded;
    };
    const std::string instead = " instead of /Type0, /Type1, /MMType1, /Type3 or /TrueType";
    const std::vector<Case> cases = {
        {"<< /Type /Font /Subtype /Foo >>", {kWhere + "has /Subtype /Foo" + instead}, {}},
        {"<< /Type /Font /Subtype /Type42 >>", {kWhere + "has /Subtype /Type42" + instead}, {}},
        {"<< /Type /Font /Subtype (Type1) >>", {kWhere + "has /Subtype Type1" + instead}, {}},
        {"<< /Type /Font /Subtype [/Type1] >>", {kWhere + "has /Subtype [/Type1]" + instead}, {}},
        {"<< /Type /Font >>", {kWhere + "has a missing /Subtype" + instead}, {}},
        {"<< /Type /Font /Subtype null >>", {kWhere + "has a missing /Subtype" + instead}, {}},
        {"<< /Type /Font /Subtype 7 0 R >>", {kWhere + "has a missing /Subtype" + instead}, {}},
        // A CIDFont is reached through a Type0 font, never selected itself.
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A >>", {kWhere + "has /Subtype /CIDFontType2" + instead},
         {"1 0: font object 1 0"}},
        // The five font types content selects.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}, {"1 0: font object 1 0"}},
        {"<< /Type /Font /Subtype /MMType1 /BaseFont /Helvetica >>", {}, {"1 0: font object 1 0"}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 0 /LastChar 0 /Widths [0] >>", {},
         {"1 0: font object 1 0"}},
        {"<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [0] >>", {}, {}},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /A >>", {}, {}},
        // No font dictionary at all: an array, a stream.
        {{"[/Font]"}, {}, {"1 0: font object 1 0"}},
        {stream_object("/Type /Font /Subtype /Type1 /BaseFont /Courier", "x"), {}, {"1 0: font object 1 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.body);
        for (const std::int64_t mode : {0, 3}) {
            SCOPED_TRACE(mode);
            FontInspection inspection(std::vector<test::FixtureObject>{c.font});
            const FontEmbeddingSummary s = inspection.use(1, mode).summary();
            EXPECT_EQ(messages(s.font_type_failures), c.type);
            EXPECT_EQ(messages(s.unembedded_font_failures), mode == 3 ? Strings{} : c.unembedded);
        }
    }
    // A reference to an object the file lacks.
    FontInspection missing(std::vector<test::FixtureObject>{{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
    const FontEmbeddingSummary s = missing.use(9).summary();
    EXPECT_EQ(messages(s.unembedded_font_failures), Strings{"9 0: font object 9 0"});
    EXPECT_TRUE(s.font_type_failures.empty());
}

TEST(FontRecords, FontNamesWithoutAResourceHaveNoProgram) {
    // Content recorded text shown with names no resource defines; only text
    // shown visibly counts, and the entries join the recorded fonts in key
    // order (object identifiers first, then locations by their bytes).
    FontInspection inspection(std::vector<test::FixtureObject>{{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
    inspection.use(1).use_direct("[]", "direct font /F0 in page 1");
    inspection.content.undefined_font_uses = {
        {ResourceKey(std::string("page 2/Font /F9")), "undefined font /F9 in page 2", true},
        {ResourceKey(std::string("page 1/XObject /Fm0/Font /F9")), "undefined font /F9 in page 1/XObject /Fm0", true},
        {ResourceKey(std::string("page 1/Font /F8")), "undefined font /F8 in page 1", false},
    };
    const FontEmbeddingSummary s = inspection.summary();
    EXPECT_EQ(messages(s.unembedded_font_failures),
              (Strings{"1 0: font object 1 0", "-: direct font /F0 in page 1",
                       "-: undefined font /F9 in page 1/XObject /Fm0", "-: undefined font /F9 in page 2"}));
    EXPECT_TRUE(s.font_type_failures.empty());
}

TEST(FontRecords, DictionaryFindingsByCase) {
    struct Case {
        std::string font;
        Strings type, base_font, first, last, widths;
    };
    const std::string where = "1 0: font object 1 0 ";
    const Strings none;
    const std::vector<Case> cases = {
        // A Type3 font needs no /BaseFont but does need its width entries.
        {"<< /Type /Font /Subtype /Type3 >>", none, none, {where + "has a missing or invalid /FirstChar"},
         {where + "has a missing or invalid /LastChar"},
         {where + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        // The standard 14 need no widths; another Type 1 font does.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", none, none, none, none, none},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>", none, none,
         {where + "has a missing or invalid /FirstChar"}, {where + "has a missing or invalid /LastChar"},
         {where + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        // A real is no integer.
        {"<< /Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 32.0 /LastChar 32 /Widths [1] >>", none, none,
         {where + "has a missing or invalid /FirstChar"}, none,
         {where + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        // An empty range with an empty array passes; a wrong size does not.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /A /FirstChar 5 /LastChar 4 /Widths [] >>", none, none, none,
         none, none},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /A /FirstChar 5 /LastChar 6 /Widths [1] >>", none, none, none,
         none, {where + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        // Differences that overflow are a size mismatch, not a crash.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /A /FirstChar -9223372036854775807 /LastChar 9223372036854775807 "
         "/Widths [] >>",
         none, none, none, none,
         {where + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        // Composite fonts have no width entries to examine. Content may not
        // select a CIDFont itself: a second font-type finding.
        {"<< /Type /Fnt /Subtype /CIDFontType2 >>",
         {where + "has a missing or invalid /Type instead of /Font",
          where + "has /Subtype /CIDFontType2 instead of /Type0, /Type1, /MMType1, /Type3 or /TrueType"},
         {where + "has a missing or invalid /BaseFont"}, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        FontInspection inspection(std::vector<test::FixtureObject>{c.font});
        const FontEmbeddingSummary s = inspection.use(1).summary();
        EXPECT_EQ(messages(s.font_type_failures), c.type);
        EXPECT_EQ(messages(s.base_font_failures), c.base_font);
        EXPECT_EQ(messages(s.first_char_failures), c.first);
        EXPECT_EQ(messages(s.last_char_failures), c.last);
        EXPECT_EQ(messages(s.widths_failures), c.widths);
    }
}

TEST(FontRecords, FontFileSubtypesByProfileList) {
    struct Case {
        std::string descriptor_entries;
        std::vector<test::FixtureObject> files;
        Strings pdfa1, pdfa2;
    };
    const std::string where = "1 0: font object 1 0 uses unsupported embedded font subtype ";
    const std::vector<Case> cases = {
        {"/FontFile3 3 0 R", {stream_object("/Subtype /OpenType", "x")}, {where + "/OpenType"}, {}},
        {"/FontFile3 3 0 R", {stream_object("/Subtype /Type1", "x")}, {where + "/Type1"}, {where + "/Type1"}},
        {"/FontFile3 3 0 R", {stream_object("/Subtype /Type1C", "x")}, {}, {}},
        // The first other name ends the step; a file without /Subtype is passed over.
        {"/FontFile 3 0 R /FontFile2 4 0 R /FontFile3 5 0 R",
         {stream_object("", "x"), stream_object("/Subtype /A", "x"), stream_object("/Subtype /B", "x")},
         {where + "/A"}, {where + "/A"}},
        // Not a stream: passed over.
        {"/FontFile3 3 0 R", {{"<< /Subtype /Bad >>"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor_entries);
        std::vector<test::FixtureObject> objects = {
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>"},
            {"<< /Type /FontDescriptor " + c.descriptor_entries + " >>"}};
        objects.insert(objects.end(), c.files.begin(), c.files.end());
        FontInspection inspection(objects);
        const FontEmbeddingSummary s = inspection.use(1).summary();
        EXPECT_EQ(messages(s.font_file_subtype_pdfa1_failures), c.pdfa1);
        EXPECT_EQ(messages(s.font_file_subtype_pdfa2_failures), c.pdfa2);
    }
}

// A Type 1 program of two glyphs with its eexec section in binary form.
std::string two_glyph_type1(const std::string& marker = "RD") {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"A", test::type1_hsbw(0, 600)}};
    spec.marker = marker;
    return test::type1_program(spec);
}

// Where the binary eexec section of a program starts.
std::size_t eexec_section(const std::string& program) { return program.find("eexec\n") + 6; }

// The program cut `after` bytes after its decrypted text reaches `marker`.
std::string type1_cut_before(const std::string& program, std::string_view marker, std::size_t after = 0) {
    const std::size_t section = eexec_section(program);
    const std::string plain = type1_decrypt(type1_eexec_ciphertext(program.substr(section)), 55665, 4);
    return program.substr(0, section + 4 + plain.find(marker) + after);
}

// The program with every byte of its encrypted section set to zero.
std::string type1_zeroed(std::string program) {
    const std::size_t end = program.find("0000000000");
    for (std::size_t at = eexec_section(program); at < end; ++at) program[at] = '\0';
    return program;
}

// The TrueType program cut where its table `tag` starts: the tables from
// there on lie past the end.
std::string truetype_cut_at(const std::string& program, const std::string& tag) {
    const auto font = font_files::SfntFont::parse(program);
    const std::string_view table = *font->table(tag);
    return program.substr(0, static_cast<std::size_t>(table.data() - program.data()));
}

TEST(FontRecords, EmbeddedProgramsByKeyAndKind) {
    struct Case {
        const char* name;
        std::string key;
        std::string subtype;  // of the stream dictionary
        std::string program;
        bool embedded;
    };
    const std::string ttf = test::truetype_font();
    const std::string otf = test::opentype_cff_font();
    std::string ttf_long_table = ttf;
    // The length of the last table (post) runs one byte past the end.
    const auto post = font_files::SfntFont::parse(ttf)->table("post");
    ttf_long_table.resize(static_cast<std::size_t>(post->data() - ttf.data()) + post->size());
    ttf_long_table += std::string(1, '\0');
    const std::size_t post_record = 12 + 16 * 8;
    ttf_long_table.replace(post_record + 12, 4, test::be32(static_cast<std::uint32_t>(post->size() + 2)));
    const std::vector<Case> cases = {
        // A Type 1 program in which no glyph can be read is no font; one that
        // FreeType reads though our reader finds no charstring is.
        {"Type 1 cut before /CharStrings", "FontFile", "", type1_cut_before(two_glyph_type1(), "/CharStrings"), false},
        {"Type 1 cut inside its first charstring", "FontFile", "",
         type1_cut_before(two_glyph_type1(), "/.notdef", std::string_view("/.notdef 9 RD ").size() + 2), false},
        {"Type 1 cut after its first charstring", "FontFile", "", type1_cut_before(two_glyph_type1(), "/A "), true},
        {"Type 1 with its encrypted part zeroed", "FontFile", "", type1_zeroed(two_glyph_type1()), false},
        {"Type 1 whose charstrings our reader misses", "FontFile", "", two_glyph_type1("XX"), true},
        // A TrueType or OpenType program whose directory names tables past
        // the end of the data is no font, though FreeType opens it.
        {"TrueType cut before its name and post tables", "FontFile2", "", truetype_cut_at(ttf, "name"), false},
        {"TrueType whose last table runs past the end", "FontFile2", "", ttf_long_table, false},
        {"OpenType cut inside its last table", "FontFile3", "/Subtype /OpenType", otf.substr(0, otf.size() - 8),
         false},
        {"PFB", "FontFile", "", test::type1_pfb(), true},
        {"plain Type 1", "FontFile", "", test::type1_plain(), true},
        {"FontType1 header", "FontFile", "", test::type1_plain("%!FontType1-1.0: TestFont 001.000"), true},
        {"eexec without header", "FontFile", "", "% comment\n" + test::type1_plain(), false},
        {"header without eexec", "FontFile", "", "%!PS-AdobeFont-1.0: x\n", false},
        {"TrueType", "FontFile2", "", ttf, true},
        {"bare CFF as FontFile2", "FontFile2", "", test::bare_cff(), false},
        {"Type 1 as FontFile2", "FontFile2", "", test::type1_pfb(), false},
        {"TrueType as Type1C", "FontFile3", "/Subtype /Type1C", ttf, false},
        {"bare CFF as Type1C", "FontFile3", "/Subtype /Type1C", test::bare_cff(), true},
        {"bare CFF as CIDFontType0C", "FontFile3", "/Subtype /CIDFontType0C", test::bare_cff(), true},
        {"OpenType as OpenType", "FontFile3", "/Subtype /OpenType", test::opentype_cff_font(), true},
        {"bare CFF as OpenType", "FontFile3", "/Subtype /OpenType", test::bare_cff(), false},
        {"garbage", "FontFile2", "", "not a font", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontInspection inspection({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>"},
                                   {"<< /Type /FontDescriptor /" + c.key + " 3 0 R >>"},
                                   stream_object(c.subtype, c.program)});
        const FontEmbeddingSummary s = inspection.use(1).summary();
        EXPECT_EQ(messages(s.unembedded_font_failures), c.embedded ? Strings{} : Strings{"1 0: font object 1 0"});
    }
}

// Six fonts take two descriptors in turn, each with a copy of one program
// (objects 9 and 10), or, when `shared` is false, each its own descriptor
// and copy: a program is tested once however many fonts reach it (it is not
// decoded again, though the memo of decoded streams holds only one copy at a
// time), with the verdict that copies of its own give each font.
TEST(FontRecords, ProgramsSharedByFontsAreTestedOnce) {
    struct Case {
        const char* name;
        std::string key;
        std::string subtype;
        std::string program;
        bool embedded;
    };
    const std::vector<Case> cases = {
        {"plain Type 1", "FontFile", "", test::type1_plain(), true},
        {"PFB", "FontFile", "", test::type1_pfb(), true},
        {"eexec without header", "FontFile", "", "% comment\n" + test::type1_plain(), false},
        {"TrueType", "FontFile2", "", test::truetype_font(), true},
        {"bare CFF as Type1C", "FontFile3", "/Subtype /Type1C", test::bare_cff(), true},
        {"OpenType as OpenType", "FontFile3", "/Subtype /OpenType", test::opentype_cff_font(), true},
        {"garbage", "FontFile2", "", "not a font", false},
    };
    constexpr std::uint32_t kFonts = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool shared : {true, false}) {
            std::vector<FixtureObject> objects;
            for (std::uint32_t font = 1; font <= kFonts; ++font)
                objects.push_back({fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                               "/FontDescriptor {} 0 R >>",
                                               shared ? 7 + font % 2 : 6 + font)});
            const std::uint32_t copies = shared ? 2 : kFonts;
            for (std::uint32_t n = 0; n < copies; ++n)
                objects.push_back({fmt::format("<< /Type /FontDescriptor /{} {} 0 R >>", c.key, 7 + copies + n)});
            for (std::uint32_t n = 0; n < copies; ++n) objects.push_back(stream_object(c.subtype, c.program));
            FontInspection inspection(objects);
            for (std::uint32_t font = 1; font <= kFonts; ++font) inspection.use(font);
            SafetyLimits limits;
            limits.max_decoded_stream_size = c.program.size() * 3 / 2;
            Scanner scanner(inspection.document, limits);
            for (const content_support::FontUse& use : inspection.content.font_uses) {
                const SelectedFont selected{&use.font.get(), use.location, use.key};
                ASSERT_TRUE(scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs));
            }
            EXPECT_EQ(scanner.streams.decode_count(), copies);
            ASSERT_EQ(scanner.fonts.size(), kFonts);
            for (const auto& [key, use] : scanner.fonts) EXPECT_EQ(use.embedded, c.embedded);
        }
    }
}

TEST(FontRecords, UndecodableProgramIsNotUsableAndAnOversizedOneEndsTheLoad) {
    const std::string ttf = test::truetype_font();
    FontInspection broken({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>"},
                           {"<< /Type /FontDescriptor /FontFile2 3 0 R >>"},
                           stream_object("/Filter /FlateDecode", ttf)});
    EXPECT_EQ(messages(broken.use(1).summary().unembedded_font_failures), Strings{"1 0: font object 1 0"});

    FontInspection large({{"<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor 2 0 R >>"},
                          {"<< /Type /FontDescriptor /Flags 32 /FontFile2 3 0 R >>"},
                          stream_object("", ttf)});
    large.use(1);
    SafetyLimits limits;
    limits.max_decoded_stream_size = ttf.size() - 1;
    auto result = large.inspect(limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PdfError::font_program_too_large(ttf.size() - 1));
}

TEST(FontRecords, UnembeddedListOrderAndWhatNeverEntersIt) {
    // Fonts 4, 2 and two direct fonts are used in this order; font 3 only
    // invisibly; a Type3 and a Type0 font never enter the list.
    FontInspection inspection({{"<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [0] >>"},
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"},
                               {"<< /Type /Font /Subtype /Type0 /BaseFont /X >>"}});
    inspection.use(4)
        .use_direct("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "direct font /F2 in page 1")
        .use_direct("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "direct font /F1 in page 1")
        .use(2)
        .use(3, 3)
        .use(1)
        .use(5);
    const FontEmbeddingSummary s = inspection.summary();
    EXPECT_EQ(messages(s.unembedded_font_failures),
              (Strings{"2 0: font object 2 0", "4 0: font object 4 0", "-: direct font /F1 in page 1",
                       "-: direct font /F2 in page 1"}));
}

TEST(FontRecords, Type0DescendantsAreRecordedOnceUnderTheirOwnDescription) {
    // Fonts 1 and 2 share the descendant array 3 whose first CIDFont is 4;
    // font 6 has a direct descendant.
    FontInspection inspection(
        {{"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts 3 0 R >>"},
         {"<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts 3 0 R >>"},
         {"[4 0 R 5 0 R]"},
         {"<< /Subtype /CIDFontType2 /BaseFont /C >>"},
         {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /D >>"},
         {"<< /Type /Font /Subtype /Type0 /BaseFont /E /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 "
          "/BaseFont /F >>] >>"}});
    inspection.use(1).use(2).use(6);
    const FontEmbeddingSummary s = inspection.summary();
    // The shared CIDFont's dictionary is checked once.
    EXPECT_EQ(messages(s.font_type_failures),
              Strings{"4 0: descendant font object 4 0 has a missing or invalid /Type instead of /Font"});
    EXPECT_EQ(messages(s.unembedded_font_failures),
              (Strings{"4 0: descendant font object 4 0", "-: direct descendant font of font object 6 0"}));
}

// The passes read the recorded fonts as one list made when a pass asks: a
// use joined to a font already recorded, and a font recorded after an
// earlier pass, are seen by the next pass.
TEST(FontRecords, PassesSeeFontsRecordedAndJoinedAfterAnEarlierPass) {
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [66 /.notdef] >> >>";
    FontInspection inspection({{font}, {font}});
    inspection.use(1, 0, "A").use(1, 0, "B").use(2, 0, "B");
    const SafetyLimits limits;
    Scanner scanner(inspection.document, limits);
    const auto record_and_pass = [&](std::size_t use_index) {
        const content_support::FontUse& use = inspection.content.font_uses[use_index];
        ASSERT_TRUE(scanner.record_font({&use.font.get(), use.location, use.key}, use.text_rendering_mode, use.shown_bytes,
                                        use.runs));
        scanner.lists.notdef_glyph_failures.clear();
        ASSERT_TRUE(scanner.inspect_rendered_notdef_codes());
    };
    record_and_pass(0);
    EXPECT_TRUE(scanner.lists.notdef_glyph_failures.empty());
    record_and_pass(1);  // font 1 has now shown "AB"
    EXPECT_EQ(messages(scanner.lists.notdef_glyph_failures),
              Strings{"1 0: font object 1 0 references the .notdef glyph for a rendered byte"});
    record_and_pass(2);
    EXPECT_EQ(messages(scanner.lists.notdef_glyph_failures),
              (Strings{"1 0: font object 1 0 references the .notdef glyph for a rendered byte",
                       "2 0: font object 2 0 references the .notdef glyph for a rendered byte"}));
}

TEST(FontRecords, DirectDescendantIsKeyedByItsLocation) {
    const pdf::Object element = pdf::Object::dictionary({});
    EXPECT_EQ(describe_descendant(element, "font object 7 0"), "direct descendant font of font object 7 0");
    EXPECT_EQ(object_key(element, "font object 7 0/descendant 0"),
              ResourceKey(std::string("font object 7 0/descendant 0/direct")));
    EXPECT_EQ(describe_descendant(pdf::Object::reference({8, 1}), "x"), "descendant font object 8 1");
    EXPECT_EQ(object_key(pdf::Object::reference({8, 1}), "x"), ResourceKey(PdfObjectId{8, 1}));
}

TEST(FontRecords, LongType0ChainsAreFollowedWithoutRecursion) {
    // Each Type0 font's first descendant is the next Type0 font; the last
    // one points back at the first.
    constexpr std::uint32_t kFonts = 20000;
    std::vector<test::FixtureObject> objects;
    for (std::uint32_t n = 1; n <= kFonts; ++n)
        objects.push_back({fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts [{} 0 R] >>",
                                       n == kFonts ? 1 : n + 1)});
    FontInspection inspection(objects);
    inspection.use(1);
    SafetyLimits limits;
    EXPECT_TRUE(all_findings(inspection.summary(limits)).empty());
}

TEST(FontRecords, FontsShownOnlyInvisiblyAreNeitherRenderedNorEmbedded) {
    const std::string ttf = test::truetype_font();
    FontInspection inspection({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>"},
                               {"<< /Type /FontDescriptor /FontFile2 3 0 R >>"},
                               stream_object("", "no font")});
    // Invisible only: not listed, and the program is never read.
    EXPECT_TRUE(inspection.use(1, 3).summary().unembedded_font_failures.empty());
}

TEST(FontRecords, Type1SubsetsNeedACharSetString) {
    struct Case {
        std::string base_font;
        std::string descriptor;
        bool finding;
    };
    const std::vector<Case> cases = {
        {"/ABCDEF+Foo", "<< /CharSet /Name >>", true},
        {"/ABCDEF+Foo", "<< /CharSet (/a/b) >>", false},
        {"/ABCDEF+Foo", "<< /CharSet () >>", false},
        {"/ABCDEF+Foo", "null", true},
        {"/ABCDEf+Foo", "<< >>", false},
        {"/ABCDEFG", "<< >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base_font + " " + c.descriptor);
        FontInspection inspection(
            {{"<< /Type /Font /Subtype /Type1 /BaseFont " + c.base_font +
              " /FirstChar 0 /LastChar 0 /Widths [0] /FontDescriptor 2 0 R >>"},
             {c.descriptor}});
        const FontEmbeddingSummary s = inspection.use(1).summary();
        // The missing /CharSet has its own list, apart from the coverage
        // findings (a subset without a program fails coverage).
        EXPECT_EQ(messages(s.missing_charset_failures),
                  c.finding ? Strings{"1 0: font object 1 0 is a Type1 subset without a descriptor /CharSet string"}
                            : Strings{});
        for (const std::string& m : messages(s.type1_charset_failures))
            EXPECT_EQ(m.find("without a descriptor /CharSet"), std::string::npos) << m;
    }
}

TEST(FontRecords, SubsetNamesAndFontPrograms) {
    EXPECT_TRUE(is_subset_font_name("ABCDEF+"));
    EXPECT_FALSE(is_subset_font_name("ABCDE+F"));
    EXPECT_FALSE(is_subset_font_name("ABCDEF"));
    EXPECT_TRUE(valid_font_program("%!FontType1 eexec"));
    EXPECT_TRUE(valid_font_program("\x80\x01 ..\x80\x02"));
    EXPECT_FALSE(valid_font_program("\x80\x01"));
}

}  // namespace
}  // namespace vornel::font_embedding
