// Times the font inspector on fonts that share one embedded program: N
// TrueType fonts, each with its own descriptor, all naming one /FontFile2
// that decodes to exactly max_decoded_stream_size bytes (a real TrueType
// program padded with a large table), shown on one page. The program is
// decoded once for the whole inspection, so the time stays near that of one
// decode plus N small dictionary checks.
//
// Usage: font_program_bench [fonts] (default 10000)
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "bench_support.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using namespace vornel;

std::string shared_program_file(std::uint64_t fonts, std::uint64_t program_size) {
    // A TrueType program with a (1,0) and a (3,1) subtable, padded to size.
    test::TrueTypeSpec layout;
    layout.cmap = test::cmap_table(
        {{1, 0, test::cmap_format0({{0x41, 1}})}, {3, 1, test::cmap_format4({{0x41, 1}})}});
    std::vector<test::SfntTable> tables = test::truetype_tables(layout);
    const std::size_t base = test::sfnt(tables).size() + 16;  // one more directory entry
    tables.push_back({"zpad", std::string(program_size - base, '\0')});
    const std::string program = test::sfnt(tables);

    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string resources = "<< /Font <<";
    std::string content = "BT";
    const std::uint64_t first_font = 6;
    for (std::uint64_t i = 0; i < fonts; ++i) {
        resources += fmt::format(" /F{} {} 0 R", i, first_font + 2 * i);
        content += fmt::format(" /F{} 12 Tf (A) Tj", i);
    }
    resources += " >> >>";
    content += " ET";
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " + resources + " >>");
    builder.add_stream("", content);
    builder.add_stream("/Filter /FlateDecode", test::flate(program));  // object 5
    for (std::uint64_t i = 0; i < fonts; ++i) {
        const std::uint64_t font = first_font + 2 * i;
        builder.add(fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Shared /FirstChar 65 "
                                "/LastChar 65 /Widths [600] /Encoding /WinAnsiEncoding /FontDescriptor {} 0 R >>",
                                font + 1));
        builder.add("<< /Type /FontDescriptor /FontName /ABCDEF+Shared /Flags 32 /FontFile2 5 0 R >>");
    }
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t fonts = argument(argc, argv, 1, 10000);
    const SafetyLimits limits;
    const std::string file = shared_program_file(fonts, limits.max_decoded_stream_size);
    const auto start = std::chrono::steady_clock::now();
    ValidationReport report =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
    const double seconds = seconds_since(start);
    std::size_t font_failures = 0;
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id.find("FONT") != std::string::npos || f.rule_id.find("TRUETYPE") != std::string::npos)
            ++font_failures;
    fmt::print("{} fonts sharing one {} byte program: {:.2f} s, {} failures, {} of them font rules\n", fonts,
               limits.max_decoded_stream_size, seconds, report.failures.size(), font_failures);
    return 0;
}
