// Subset coverage: rendered Type 1 glyphs listed in /CharSet, rendered CIDs
// set in /CIDSet.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

const std::string kCharSet = kWhere + "has a rendered Type1 glyph absent from its descriptor /CharSet";
const std::string kCidSet = kWhere + "has a rendered CID absent from its descriptor /CIDSet";

std::string type1_with(const std::vector<std::string>& names) {
    test::Type1Spec spec;
    spec.glyphs.push_back({".notdef", test::type1_hsbw(0, 0)});
    for (const std::string& name : names) spec.glyphs.push_back({name, test::type1_hsbw(0, 500)});
    return test::type1_program(spec);
}

std::string type1c_with(const std::vector<std::string>& names) {
    test::CffSpec spec;
    spec.glyphs.push_back({".notdef", 0, 0, "\x0e"});
    for (const std::string& name : names) spec.glyphs.push_back({name, 0, 0, "\x0e"});
    return test::cff_program(spec);
}

// A Type 1 font 1 with /Encoding `encoding` and descriptor 2 (entries
// `descriptor`, program object 3 when `program` is given) showing `bytes`.
Strings charset_findings(const std::string& encoding, const std::string& descriptor,
                         const std::optional<FixtureObject>& program, const std::string& bytes,
                         const std::string& base_font = "/ABCDEF+F") {
    std::vector<FixtureObject> objects = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont " + base_font + " " + encoding + " /FontDescriptor 2 0 R >>"},
        {"<< /Type /FontDescriptor " + descriptor + " >>"}};
    if (program) objects.push_back(*program);
    FontInspection inspection(objects);
    return messages(inspection.use(1, 0, bytes).summary().type1_charset_failures);
}

TEST(SubsetCoverage, Type1CharSet) {
    const std::string win = "/Encoding /WinAnsiEncoding";
    const FixtureObject abc = stream_object("", type1_with({"A", "B", "C"}));
    const FixtureObject ab = stream_object("", type1_with({"A", "B"}));
    struct Case {
        std::string name, encoding, descriptor;
        std::optional<FixtureObject> program;
        std::string bytes;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"unlisted C", win, "/CharSet (/A/B) /FontFile 3 0 R", abc, "AC", {kCharSet}},
        {"listed only", win, "/CharSet (/A/B) /FontFile 3 0 R", abc, "ABBA", {}},
        {"listed, not defined", win, "/CharSet (/A/B/C) /FontFile 3 0 R", ab, "AC", {}},
        {"differences", "/Encoding << /Differences [65 /C] >>", "/CharSet (/A/B) /FontFile 3 0 R", abc, "A",
         {kCharSet}},
        {"no encoding", "", "/CharSet (/A) /FontFile 3 0 R", abc, "AC", {}},
        {"no program", win, "/CharSet (/A/B)", std::nullopt, "A", {kCharSet}},
        {"no eexec", win, "/CharSet (/A/B) /FontFile 3 0 R", stream_object("", "%!PS-AdobeFont-1.0: F\n"), "A",
         {kCharSet}},
        {"invalid UTF-8", win, "/CharSet <2F41FF> /FontFile 3 0 R", abc, "A", {kCharSet}},
        // Without /CharSet there is nothing to cover (the missing /CharSet
        // is a finding of its own list, which only PDF/A-1 reads).
        {"no CharSet", win, "/FontFile 3 0 R", abc, "C", {}},
        {"Type1C", win, "/CharSet (/A/B) /FontFile3 3 0 R", stream_object("/Subtype /Type1C", type1c_with({"A", "C"})),
         "AC", {kCharSet}},
        {"Type1C listed", win, "/CharSet (/A/B) /FontFile3 3 0 R",
         stream_object("/Subtype /Type1C", type1c_with({"A", "B"})), "AC", {}},
        {"unreadable Type1C", win, "/CharSet (/A/B) /FontFile3 3 0 R", stream_object("/Subtype /Type1C", "junk"),
         "A", {kCharSet}},
        {"OpenType", win, "/CharSet (/A/B) /FontFile3 3 0 R", stream_object("/Subtype /OpenType", "junk"), "A",
         {kCharSet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(charset_findings(c.encoding, c.descriptor, c.program, c.bytes), c.expected);
    }
    // Not a subset: not examined.
    EXPECT_TRUE(charset_findings(win, "/CharSet (/A) /FontFile 3 0 R", abc, "C", "/ABCDEf+F").empty());
}

// Six subset fonts (objects 1 to 6) that show "AC" and name C by
// /Differences. Shared: they take descriptors 7 and 8 in turn, each with a
// program of its own (objects 10 and 11, the same bytes) and both listing the
// /CharSet string object 9. Distinct: each font has descriptor 6 + n with a
// /CharSet of its own and program 12 + n.
struct SharedProgramCase {
    const char* name;
    const char* key;  // of the program in the descriptor
    FixtureObject program;
    // How many times each program is decoded: once for each reading that
    // needs its bytes while the other program has taken its place.
    std::uint64_t decodes;
};

constexpr std::uint32_t kSharingFonts = 6;

FontInspection shared_program_inspection(const SharedProgramCase& c, bool shared) {
    std::vector<FixtureObject> objects;
    for (std::uint32_t font = 1; font <= kSharingFonts; ++font) {
        const std::uint32_t descriptor = shared ? 7 + (font - 1) % 2 : 6 + font;
        objects.push_back({fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+F "
                                       "/Encoding << /Differences [67 /C] >> /FontDescriptor {} 0 R >>",
                                       descriptor)});
    }
    const std::string charset = shared ? "9 0 R" : "(/A/B)";
    const std::uint32_t descriptors = shared ? 2 : kSharingFonts;
    const std::uint32_t first_program = shared ? 10 : 13;
    for (std::uint32_t n = 0; n < descriptors; ++n)
        objects.push_back({fmt::format("<< /Type /FontDescriptor /CharSet {} /{} {} 0 R >>", charset, c.key,
                                       first_program + n)});
    if (shared) objects.push_back({"(/A/B)"});
    while (objects.size() + 1 < first_program) objects.push_back({"<< >>"});
    for (std::uint32_t n = 0; n < descriptors; ++n) objects.push_back(c.program);
    FontInspection inspection(objects);
    for (std::uint32_t font = 1; font <= kSharingFonts; ++font) inspection.use(font, 0, "AC");
    return inspection;
}

// Fonts sharing programs and a /CharSet get the findings that copies of their
// own give, and each program is read once (it is not decoded again, though
// the memo of decoded streams can hold only one of the two at a time) and
// each /CharSet string once, for the subset check and the exemption from a
// ToUnicode CMap alike.
TEST(SubsetCoverage, SharedProgramsAndCharSetsAreReadOnce) {
    const std::string type1 = type1_with({"A", "B", "C"});
    const std::string type1c = type1c_with({"A", "B", "C"});
    const std::vector<SharedProgramCase> cases = {
        // Its glyph names are read with its usability.
        {"Type 1", "FontFile", stream_object("", type1), 1},
        // Its glyph names are read from a face that FreeType opens anew.
        {"Type1C", "FontFile3", stream_object("/Subtype /Type1C", type1c), 2},
    };
    for (const SharedProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        SafetyLimits limits;
        limits.max_decoded_stream_size = c.program.data->size() * 3 / 2;
        std::optional<FontEmbeddingSummary> shared_summary;
        for (const bool shared : {true, false}) {
            const FontInspection inspection = shared_program_inspection(c, shared);
            Scanner scanner(inspection.document, limits);
            for (const content_support::FontUse& use : inspection.content.font_uses) {
                const SelectedFont selected{&use.font.get(), use.location, use.key};
                ASSERT_TRUE(scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs));
            }
            ASSERT_TRUE(scanner.inspect_rendered_type1_subset_charsets());
            ASSERT_TRUE(scanner.inspect_rendered_unicode_mappings());
            ASSERT_TRUE(scanner.inspect_rendered_type1_subset_charsets());
            EXPECT_EQ(scanner.streams.decode_count(), (shared ? 2 : kSharingFonts) * c.decodes);
            EXPECT_EQ(scanner.streams.charsets().derivations(), shared ? 1u : kSharingFonts);
            for (const auto& [key, use] : scanner.fonts) EXPECT_TRUE(use.embedded);
            // C lies outside /CharSet; the names of /CharSet are all standard.
            EXPECT_EQ(scanner.lists.type1_charset_failures.size(), 2 * kSharingFonts);
            EXPECT_TRUE(scanner.lists.unicode_mapping_failures.empty());
            if (shared) shared_summary = scanner.lists;
            else EXPECT_EQ(scanner.lists, *shared_summary);
        }
    }
}

// A Type0 font 1 over Identity-H whose descendant 2 has descriptor 3 with
// /CIDSet 4 (`bits`), showing `bytes`.
Strings cidset_findings(const std::string& bits, const std::string& bytes, const std::string& base_font = "/ABCDEF+F") {
    FontInspection inspection({
        {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [2 0 R] >>"},
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base_font + " /FontDescriptor 3 0 R >>"},
        {"<< /Type /FontDescriptor /CIDSet 4 0 R >>"},
        stream_object("", bits),
    });
    return messages(inspection.use(1, 0, bytes).summary().cidset_coverage_failures);
}

TEST(SubsetCoverage, CidSet) {
    using namespace std::string_literals;
    EXPECT_TRUE(cidset_findings("\xC0", "\0\1\0\0"s).empty());
    EXPECT_EQ(cidset_findings("\xC0", "\0\1\0\2\0\x09"s), Strings{kCidSet});
    EXPECT_EQ(cidset_findings("\xC0", "\0\x09"s), Strings{kCidSet});
    EXPECT_TRUE(cidset_findings("", "\0\0"s).empty());
    EXPECT_TRUE(cidset_findings("\xC0\x40", "\0\x09"s).empty());
    // Not a subset: not examined.
    EXPECT_TRUE(cidset_findings("\xC0", "\0\2"s, "/F").empty());
}

}  // namespace
}  // namespace vornel::font_embedding
