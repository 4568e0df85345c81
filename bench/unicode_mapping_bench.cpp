// Times the font inspector's Unicode passes on one Type0 font that names the
// predefined CMap UniJIS-UCS2-H and has a ToUnicode CMap, shown in N separate
// text runs on one page. The CMap's text is parsed once for the whole
// inspection and the ToUnicode stream once, so the time grows linearly with
// N: the per-run work is splitting a few bytes into codes.
//
// Usage: unicode_mapping_bench [MAX_N] (default 100000); N doubles from 1000.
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

std::string runs_file(std::uint64_t runs) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    std::string content = "BT /F1 12 Tf";
    for (std::uint64_t i = 0; i < runs; ++i) content += " <30423044> Tj";
    content += " ET";
    builder.add_stream("", content);
    builder.add("<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /UniJIS-UCS2-H /DescendantFonts [6 0 R] "
                "/ToUnicode 9 0 R >>");
    builder.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /CIDToGIDMap /Identity /FontDescriptor 7 0 R "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
    builder.add("<< /Type /FontDescriptor /FontName /A /Flags 4 /FontFile2 8 0 R >>");
    builder.add_stream("", test::truetype_font());
    // The value U+0000 gives one finding, showing that the passes ran.
    builder.add_stream("", "3 beginbfchar <3042> <3042> <3044> <3044> <0001> <0000> endbfchar");
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t max_runs = argument(argc, argv, 1, 100000);
    for (std::uint64_t runs = 1000;; runs *= 2) {
        if (runs > max_runs) runs = max_runs;
        const std::string file = runs_file(runs);
        const auto start = std::chrono::steady_clock::now();
        ValidationReport report = validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file),
                                                                          ValidationProfile::PdfA2a, SafetyLimits{});
        const double seconds = seconds_since(start);
        std::size_t unicode = 0;
        for (const ValidationFailure& f : report.failures)
            if (f.rule_id.find("UNICODE") != std::string::npos) ++unicode;
        fmt::print("{} text runs of a UniJIS-UCS2-H font: {:.3f} s ({:.2f} us/run), {} Unicode failures\n", runs,
                   seconds, seconds * 1e6 / static_cast<double>(runs), unicode);
        if (runs == max_runs) break;
    }
}
