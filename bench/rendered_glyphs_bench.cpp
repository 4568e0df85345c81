// Times the rendered-code checks on the two large shapes they meet:
//  - one Type0 font over a CID-keyed CFF program of N glyphs (CIDs 0 to
//    N - 1) whose page shows every CID from 1 to N - 1 once;
//  - M Type 1 fonts, each with its own descriptor, sharing one embedded
//    Type 1 program.
// Each program is read once per inspection (its CID-to-glyph map, widths and
// glyph names kept with the decoded stream), so both times grow linearly
// with N and M.
//
// Usage: rendered_glyphs_bench [glyphs] [fonts] (defaults 65535 and 1000)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "bench_support.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using namespace vornel;

std::string page_file(const std::string& resources, const std::string& content, const std::vector<std::string>& rest,
                      const std::vector<std::pair<std::string, std::string>>& streams) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources " + resources + " >>");
    builder.add_stream("", content);
    for (const auto& [entries, data] : streams) builder.add_stream(entries, data);
    for (const std::string& body : rest) builder.add(body);
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

// Objects 5 (program), 6 (Type0 font), 7 (CIDFont), 8 (descriptor).
std::string cid_file(std::uint32_t glyphs) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    const std::string width = test::cff_integer(500) + "\x0E";
    for (std::uint32_t cid = 0; cid < glyphs; ++cid)
        spec.glyphs.push_back({"", static_cast<std::uint16_t>(cid), 0, width});
    std::string shown = "<";
    for (std::uint32_t cid = 1; cid < glyphs; ++cid) shown += fmt::format("{:04X}", cid);
    shown += ">";
    return page_file("<< /Font << /F0 6 0 R >> >>", "BT /F0 12 Tf " + shown + " Tj ET",
                     {"<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
                      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (Identity) /Supplement 0 >> /DW 500 /FontDescriptor 8 0 R >>",
                      "<< /Type /FontDescriptor /FontName /C /Flags 4 /FontFile3 5 0 R >>"},
                     {{"/Subtype /CIDFontType0C /Filter /FlateDecode", test::flate(test::cff_program(spec))}});
}

// Object 5 is the program; font i is object 6 + 2i, its descriptor the next.
std::string type1_file(std::uint64_t fonts) {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"A", test::type1_hsbw(0, 600)}};
    std::string resources = "<< /Font <<";
    std::string content = "BT";
    std::vector<std::string> rest;
    for (std::uint64_t i = 0; i < fonts; ++i) {
        resources += fmt::format(" /F{} {} 0 R", i, 6 + 2 * i);
        content += fmt::format(" /F{} 12 Tf (A) Tj", i);
        rest.push_back(fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /T /FirstChar 65 /LastChar 65 "
                                   "/Widths [600] /FontDescriptor {} 0 R >>",
                                   7 + 2 * i));
        rest.push_back("<< /Type /FontDescriptor /FontName /T /Flags 32 /FontFile 5 0 R >>");
    }
    return page_file(resources + " >> >>", content + " ET", rest, {{"", test::type1_program(spec)}});
}

void run(const std::string& what, const std::string& file) {
    const SafetyLimits limits;
    const auto start = std::chrono::steady_clock::now();
    ValidationReport report =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2b, limits);
    const double seconds = seconds_since(start);
    std::size_t glyph_failures = 0;
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id.find("GLYPH") != std::string::npos) ++glyph_failures;
    fmt::print("{}: {:.3f} s, {} failures, {} of them glyph rules\n", what, seconds, report.failures.size(),
               glyph_failures);
}

}  // namespace

int main(int argc, char** argv) {
    const auto glyphs = static_cast<std::uint32_t>(std::min<std::uint64_t>(argument(argc, argv, 1, 65535), 65536));
    const std::uint64_t fonts = argument(argc, argv, 2, 1000);
    run(fmt::format("{} CIDs of a {} glyph CID-keyed CFF program", glyphs / 10 - 1, glyphs / 10),
        cid_file(glyphs / 10));
    run(fmt::format("{} CIDs of a {} glyph CID-keyed CFF program", glyphs - 1, glyphs), cid_file(glyphs));
    run(fmt::format("{} Type 1 fonts sharing one program", fonts / 10), type1_file(fonts / 10));
    run(fmt::format("{} Type 1 fonts sharing one program", fonts), type1_file(fonts));
    return 0;
}
