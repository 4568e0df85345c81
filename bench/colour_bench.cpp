// Times the colour-space inspector on hostile colour spaces:
// - 1,000 Separations of one colorant whose tint transforms are equal 1 MiB
//   streams, each its own object: every later Separation is compared with
//   the first, data decoded.
// - a DeviceN of 10,000 colorants selected at 1,000,000 locations: every
//   location gets its findings, the colorants are counted once.
//
// Usage: colour_bench [separations] [colorants] [locations]
#include <fmt/core.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "content/icc_based.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"

namespace {

using bench_support::argument;
using bench_support::deflate;
using bench_support::seconds;
using namespace vornel;

// Builds `count` stream objects numbered 1 to `count`, all holding the same compressed data, and
// one Separation selection per stream, labelled "page n".
void separations(std::uint64_t count) {
    std::string data(1 << 20, '\0');
    // A repeating cycle of 23 letters lets the 1 MiB of data compress to very little, so the
    // stored document stays small while each decode still produces the full 1 MiB.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    const std::string compressed = deflate(data, 6);

    pdf::Document document;
    std::vector<std::pair<PdfObjectId, pdf::Object>> objects;
    ContentExecutionSummary content;
    // Starting at 1 lets `n` serve as both the object number and the page label; object 0 is never
    // used.
    for (std::uint32_t n = 1; n <= count; ++n) {
        pdf::Stream stream;
        stream.dictionary = pdf::Dictionary({{"FunctionType", pdf::Object::integer(4)},
                                             {"Filter", pdf::Object::name("FlateDecode")}});
        stream.data = compressed;
        objects.push_back({{n, 0}, pdf::Object::stream(std::move(stream))});
        std::vector<pdf::Object> separation{pdf::Object::name("Separation"), pdf::Object::name("Spot"),
                              pdf::Object::name("DeviceCMYK"), pdf::Object::reference({n, 0})};
        content.selected_color_spaces.push_back(
            {pdf::Object::array(std::move(separation)), fmt::format("page {}", n)});
        // The first field is the index of the selection just pushed, so n = 1 gives index 0.
        content.selected_color_space_order.push_back({n - 1, 1});
    }
    document.set_objects(std::move(objects));
    std::size_t findings = 0;
    // Only the inspection is timed; building the document and selections happens before it.
    const double time = seconds([&] {
        auto summary = icc_based::inspect(document, content, SafetyLimits{});
        // A failed inspection is reported as 0 findings, the same as a clean run.
        findings = summary ? summary->separation_consistency_failures.size() : 0;
    });
    fmt::print("{} Separations with equal 1 MiB tint streams: {:.2f} s, {} findings\n", count, time, findings);
}

// Every location references the single DeviceN array, object 1, so its list of colorants (Spot0,
// Spot1, …) is stored only once.
void devicen(std::uint64_t colorants, std::uint64_t locations) {
    std::vector<pdf::Object> names;
    for (std::uint64_t i = 0; i < colorants; ++i) names.push_back(pdf::Object::name(fmt::format("Spot{}", i)));
    std::vector<pdf::Object> devicen{pdf::Object::name("DeviceN"), pdf::Object::array(std::move(names)),
                       pdf::Object::name("DeviceCMYK"), pdf::Object::name("Identity")};
    pdf::Document document;
    document.add_object({1, 0}, pdf::Object::array(std::move(devicen)));
    ContentExecutionSummary content;
    // Reserving both vectors avoids repeated reallocation while a million entries are pushed.
    content.selected_color_spaces.reserve(locations);
    content.selected_color_space_order.reserve(locations);
    for (std::uint64_t i = 0; i < locations; ++i) {
        content.selected_color_spaces.push_back({pdf::Object::reference({1, 0}), fmt::format("p{}", i)});
        // The index is narrowed to 32 bits; with the default of 1,000,000 locations every index
        // fits.
        content.selected_color_space_order.push_back({static_cast<std::uint32_t>(i), 1});
    }
    std::size_t findings = 0;
    const double time = seconds([&] {
        auto summary = icc_based::inspect(document, content, SafetyLimits{});
        findings = summary ? summary->devicen_colorant_failures.size() : 0;
    });
    fmt::print("DeviceN of {} colorants at {} locations: {:.2f} s, {} colorant findings\n", colorants, locations,
               time, findings);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults are 1000 separations, 10,000 colorants and 1,000,000 locations; `argument` falls
    // back to these when an argument is missing or does not start with a digit.
    separations(argument(argc, argv, 1, 1000));
    devicen(argument(argc, argv, 2, 10000), argument(argc, argv, 3, 1000000));
    return 0;
}
