// Times the raw-syntax inspection on hostile files:
// - 100,000 cross-reference entries (in the table and in the parser's view)
//   that all point at one stream object, and an object holding an array
//   nested 100,000 deep. The inspection is run with the default limits and
//   again with an unbounded nesting limit, under which the deep array is read
//   whole.
// - 100,000 entries pointing at different starts inside one 10 MB literal
//   string and one 10 MB hexadecimal string, each start reading a string
//   that runs to the end of the long one.
//
// Usage: raw_syntax_bench [entries] [depth] [string bytes]
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/syntax.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;

std::string ten_digits(std::uint64_t value) {
    std::string digits = fmt::format("{}", value);
    return std::string(10 - digits.size(), '0') + digits;
}

struct Hostile {
    std::string bytes;
    vornel::pdf::Document document;
};

Hostile make_hostile(std::uint64_t entries, std::uint64_t depth) {
    Hostile hostile;
    std::string& out = hostile.bytes;
    out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    const std::uint64_t shared = out.size();
    out += "1 0 obj\n<< /Length 5 /Big 3000000000 /ID [<0102>] >>\nstream\nabcde\nendstream\nendobj\n";
    const std::uint64_t deep = out.size();
    out += "2 0 obj\n" + std::string(depth, '[') + "2147483648" + std::string(depth, ']') + "\nendobj\n";

    const std::uint64_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", entries + 2);
    const std::string shared_line = ten_digits(shared) + " 00000 n\r\n";
    for (std::uint64_t i = 0; i < entries; ++i) out += shared_line;
    out += ten_digits(deep) + " 00000 n\r\n";
    out += fmt::format("trailer\n<< /Size {} /ID [<01> <02>] >>\nstartxref\n{}\n%%EOF\n", entries + 2, xref);

    std::vector<std::pair<std::uint32_t, vornel::pdf::XrefEntry>> table;
    for (std::uint64_t i = 0; i < entries; ++i) {
        vornel::pdf::XrefEntry entry;
        entry.kind = vornel::pdf::XrefEntryKind::InUse;
        entry.offset = shared;
        table.emplace_back(static_cast<std::uint32_t>(i + 1), entry);
    }
    vornel::pdf::XrefEntry deep_entry;
    deep_entry.kind = vornel::pdf::XrefEntryKind::InUse;
    deep_entry.offset = deep;
    table.emplace_back(static_cast<std::uint32_t>(entries + 1), deep_entry);
    hostile.document.set_xref_entries(table);
    return hostile;
}

// A literal string of "\\(ab" units and a hexadecimal string of "<0a1" units:
// a read from any of their '(' or '<' bytes ends only where the long string
// ends. Half of the entries point at each.
Hostile make_long_strings(std::uint64_t entries, std::uint64_t string_bytes) {
    Hostile hostile;
    std::string& out = hostile.bytes;
    out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::uint64_t> starts;
    const std::uint64_t units = string_bytes / 4;
    const std::uint64_t per_string = entries / 2;
    const std::uint64_t stride = per_string == 0 ? 1 : std::max<std::uint64_t>(1, units / per_string);

    out += "1 0 obj\n(";
    for (std::uint64_t i = 0; i < units; ++i) {
        if (i % stride == 0 && starts.size() < per_string) starts.push_back(out.size() + 1);
        out += "\\(ab";
    }
    out += ")\nendobj\n2 0 obj\n<";
    for (std::uint64_t i = 0; i < units; ++i) {
        if (i % stride == 0 && starts.size() < 2 * per_string) starts.push_back(out.size());
        out += "<0a1";
    }
    out += ">\nendobj\n";
    out += "trailer\n<< /Size 3 >>\n%%EOF\n";

    std::vector<std::pair<std::uint32_t, vornel::pdf::XrefEntry>> table;
    for (std::uint64_t i = 0; i < starts.size(); ++i) {
        vornel::pdf::XrefEntry entry;
        entry.kind = vornel::pdf::XrefEntryKind::InUse;
        entry.offset = starts[i];
        table.emplace_back(static_cast<std::uint32_t>(i + 1), entry);
    }
    hostile.document.set_xref_entries(table);
    return hostile;
}

void run(const char* label, const Hostile& hostile, const vornel::SafetyLimits& limits) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(hostile.bytes.data()),
                                        hostile.bytes.size());
    auto start = std::chrono::steady_clock::now();
    auto summary = vornel::syntax::inspect(hostile.document, bytes, limits);
    auto elapsed = seconds_since(start);
    if (!summary) {
        fmt::print("{}: error: {}\n", label, summary.error().display());
        return;
    }
    fmt::print("{}: {:.3f} s  ({} bytes; {} integer findings, {} long-string findings, {} stream locations)\n",
               label, elapsed, hostile.bytes.size(), summary->object_limits.integer_range_ids.size(),
               summary->object_limits.string_length_pdfa2_ids.size(), summary->raw_stream_locations.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t entries = argument(argc, argv, 1, 100000);
    const std::uint64_t depth = argument(argc, argv, 2, 100000);
    const std::uint64_t string_bytes = argument(argc, argv, 3, 10000000);
    Hostile hostile = make_hostile(entries, depth);

    vornel::SafetyLimits defaults;
    run("syntax::inspect, default limits", hostile, defaults);

    vornel::SafetyLimits unbounded;
    unbounded.max_reference_depth = std::numeric_limits<std::uint64_t>::max();
    run("syntax::inspect, unbounded nesting", hostile, unbounded);

    Hostile strings = make_long_strings(entries, string_bytes);
    run("syntax::inspect, entries inside long strings", strings, defaults);
    return 0;
}
