// Whole validations of files that reach a bound of the validator's own: each
// either has its check completed (the finding, or its absence, is that of a
// reading without the bound) or ends with the resource-limit failure that
// names the bound. None is reported as passing a check it was not given.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/font_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::cff_integer;

constexpr const char* kWidthRule = "PDFA1B-TRUETYPE-GLYPH-WIDTH-001";
constexpr const char* kLimitRule = "RESOURCE-LIMIT-001";
constexpr std::uint64_t kSmallObjectCount = 20;

// A Type1C font whose glyph "l" calls an empty global subroutine `calls`
// times before "500 endchar": each call is three charstring steps (the
// index, callgsubr, return). /Widths says 800.
std::string type1c_after_empty_calls(int calls) {
    test::CffSpec spec;
    std::string glyph;
    for (int i = 0; i < calls; ++i) glyph += cff_integer(-107) + "\x1D";
    glyph += cff_integer(500) + "\x0E";
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"l", 0, 0, glyph}};
    spec.global_subrs = {"\x0B"};
    return test::font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Calls /FirstChar 108 /LastChar 108 "
                             "/Widths [800] /FontDescriptor 6 0 R >>"},
                            {"<< /Type /FontDescriptor /FontName /ABCDEF+Calls /Flags 32 /FontFile3 7 0 R >>"},
                            {"/Subtype /Type1C", test::cff_program(spec)}},
                           "BT /F1 12 Tf (l) Tj ET");
}

std::string repeated(const std::string& item, std::uint64_t count) {
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) out += item + " ";
    return out;
}

// A tagged file whose structure tree is a Table (object 5) with the row
// `row` (object 6) holding the cell `cell` (object 7); `role_map` is the
// /RoleMap dictionary's entries.
std::string table_file(const std::string& role_map, const std::string& row, const std::string& cell) {
    return test::one_page_document(
        "/MarkInfo << /Marked true >> /StructTreeRoot 4 0 R",
        {{4, "<< /Type /StructTreeRoot /K 5 0 R /RoleMap << " + role_map + " >> >>"},
         {5, "<< /Type /StructElem /S /Table /K 6 0 R >>"},
         {6, row},
         {7, cell}});
}

// Role map entries /R1 /R2 ... /R{count} /TR: a chain of `count` mappings
// from /R1 to the standard type TR.
std::string chained_role_map(std::uint64_t count) {
    std::string entries;
    for (std::uint64_t i = 1; i <= count; ++i)
        entries += fmt::format("/R{} /{} ", i, i == count ? std::string("TR") : fmt::format("R{}", i + 1));
    return entries;
}

std::string nested_content(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']') + " pop";
}

// Objects 3 to 10 each open a string that is never closed, so that each read
// scans to the end of the file and the parser's scan budget runs out before
// the last of them.
std::string scan_budget_file() {
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    const auto add = [&](std::uint32_t number, const std::string& text) {
        offsets.push_back(file.size());
        file += fmt::format("{} 0 obj\n{}\n", number, text);
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>\nendobj");
    add(2, "<< /Type /Pages /Kids [] /Count 0 >>\nendobj");
    for (std::uint32_t number = 3; number <= 10; ++number) add(number, "(");
    file += std::string(2000, 'x') + "\n";
    const std::size_t xref = file.size();
    file += "xref\n0 11\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) file += fmt::format("{:010} 00000 n \n", offset);
    file += fmt::format("trailer\n<< /Size 11 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
    return file;
}

std::string object_count_message(std::uint64_t count) {
    return fmt::format("PDF contains {} objects, exceeding the {}-object limit", count, kSmallObjectCount);
}

struct BoundCase {
    const char* what;
    std::string file;
    ValidationProfile profile;
    std::uint64_t max_object_count;
    const char* rule;
    std::string expected;  // the rule's failures as `test::failure` gives them
};

std::vector<BoundCase> bound_cases() {
    const std::uint64_t small = kSmallObjectCount;
    const std::string cell = "<< /Type /StructElem /S /TD >>";
    const std::string row = "<< /Type /StructElem /S /TR /K 7 0 R >>";
    return {
        // The width read to its end, however many steps a glyph takes
        // within the load's charstring total.
        {"a width after 21,000 calls of an empty subroutine", type1c_after_empty_calls(21000), PdfA2b, 1000000,
         kWidthRule,
         "5 0: font object 5 0 has rendered byte 108 width 500.000 in its embedded Type1C program but 800.000 in "
         "/Widths"},
        {"a width after 22,000 calls of an empty subroutine", type1c_after_empty_calls(22000), PdfA2b, 1000000,
         kWidthRule,
         "5 0: font object 5 0 has rendered byte 108 width 500.000 in its embedded Type1C program but 800.000 in "
         "/Widths"},
        // A cell's /A array and a /Headers array longer than
        // max_object_count are not read in part.
        {"a cell's /A array past max_object_count",
         table_file("", row, "<< /Type /StructElem /S /TD /A [" + repeated("<< /O /Layout >>", small + 1) + "] >>"),
         PdfUa1, small, kLimitRule, object_count_message(small + 1)},
        {"a /Headers array past max_object_count",
         table_file("", row,
                    "<< /Type /StructElem /S /TD /A << /O /Table /Headers [" + repeated("(h)", small + 1) +
                        "] >> >>"),
         PdfUa1, small, kLimitRule, object_count_message(small + 1)},
        // A role map longer than max_object_count is not read in part; one
        // of exactly max_object_count entries is followed whole, so a chain
        // of all of them reaches its standard type.
        {"a role map past max_object_count", table_file(chained_role_map(small + 1), row, cell), PdfUa1, small,
         kLimitRule, object_count_message(small + 1)},
        {"a role map chain of max_object_count mappings",
         table_file(chained_role_map(small), "<< /Type /StructElem /S /R1 /K 7 0 R >>", cell), PdfUa1, small,
         "PDFUA1-TABLE-KIDS-001", "absent"},
        // Content nested deeper than the operation parser reads ends the
        // load; at the bound it is read.
        {"content nested 257 deep", test::one_page_file("", nested_content(257), {}), PdfA2b, 1000000, kLimitRule,
         "the nesting of arrays and dictionaries in content exceeds the limit of 256 levels"},
        {"content nested 256 deep", test::one_page_file("", nested_content(256), {}), PdfA2b, 1000000, kLimitRule,
         "absent"},
        // Objects the parser's scan budget left unread are not read as
        // missing.
        {"objects left unread by the parser's scan budget", scan_budget_file(), PdfA2b, 1000000, kLimitRule,
         "the parser's scan of the file's objects exceeds the limit of 3 bytes per byte of the file and its object "
         "streams"},
        // The optional-content configurations are read whole or not at all.
        {"/Configs past max_object_count",
         test::one_page_document("/OCProperties << /D << >> /OCGs [] /Configs [" +
                                 repeated("<< /Name (C) >>", small + 1) + "] >>"),
         PdfA2b, small, kLimitRule, object_count_message(small + 1)},
    };
}

TEST(ValidatorBounds, EachBoundCompletesItsCheckOrEndsTheValidation) {
    for (const BoundCase& c : bound_cases()) {
        SCOPED_TRACE(c.what);
        SafetyLimits limits;
        limits.max_object_count = c.max_object_count;
        EXPECT_EQ(test::failure(c.file, c.rule, c.profile, limits), c.expected);
    }
}

}  // namespace
}  // namespace vornel::validation
