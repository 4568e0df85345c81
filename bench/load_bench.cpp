// Loads PDF files with the object parser and decodes every stream, the way a
// validation reads a file, and prints files per second, MB per second and the
// peak resident memory of the process.
//
//   load_bench [--quiet] FILE...
//
// Each file is read whole, loaded with the default limits, released, and then
// every stream object is decoded under the default decoded-size limit. The
// last line is a summary in key=value form for scripts (bench/run_load_bench.sh).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "platform/pdf/document.hpp"

namespace {

using bench_support::peak_rss_kb;
using bench_support::seconds_since;

// 32 MiB (32 × 1,048,576 bytes), the cap handed to every decode_stream call.
constexpr std::uint64_t max_decoded_stream_size = 33554432;  // the validator's default

// Per-file totals from run_file, summed by main; when loaded is false only bytes and load_error
// are set.
struct FileFigures {
    std::uint64_t bytes = 0;
    std::uint64_t objects = 0;
    std::uint64_t streams = 0;
    std::uint64_t decoded_bytes = 0;
    std::uint64_t largest_decoded = 0;
    std::uint64_t decode_failures = 0;  // unsupported filters, corrupt data, limits
    bool loaded = false;
    std::string load_error;
};

// Reads the whole file into out, sized from the end position; fails if the file cannot be opened,
// its size is unknown or the read comes up short.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0) return false;
    in.seekg(0);
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    return static_cast<bool>(in);
}

// Takes the input by value so main can move its buffer in and the raw bytes can be freed as soon
// as loading ends, keeping them out of the peak resident memory.
FileFigures run_file(std::vector<std::uint8_t> input) {
    FileFigures figures;
    figures.bytes = input.size();
    auto document = vornel::pdf::Document::load(std::span<const std::uint8_t>(input), vornel::pdf::LoadOptions{});
    // The document owns what it keeps; the input is not needed any more.
    std::vector<std::uint8_t>().swap(input);
    if (!document) {
        figures.load_error = document.error().display();
        return figures;
    }
    figures.loaded = true;
    figures.objects = document->object_count();
    for (const auto& [id, object] : document->objects()) {
        const vornel::pdf::Stream* stream = object.as_stream();
        if (stream == nullptr) continue;
        ++figures.streams;
        // Each decoded buffer is measured and dropped before the next, so at most one decoded
        // stream is held at a time.
        auto decoded = document->decode_stream(*stream, max_decoded_stream_size);
        if (!decoded) {
            ++figures.decode_failures;
            continue;
        }
        figures.decoded_bytes += decoded->size();
        figures.largest_decoded = std::max<std::uint64_t>(figures.largest_decoded, decoded->size());
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    std::vector<std::string> paths;
    // Any argument other than the two flags is taken as a path, even one starting with a dash.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << "usage: load_bench [--quiet] FILE...\n";
            return 0;
        } else {
            paths.emplace_back(arg);
        }
    }
    // With no paths, usage goes to standard error with exit 2, whereas --help prints it to
    // standard output and exits 0.
    if (paths.empty()) {
        std::cerr << "usage: load_bench [--quiet] FILE...\n";
        return 2;
    }

    std::uint64_t total_bytes = 0;
    std::uint64_t largest_decoded = 0;
    std::uint64_t largest_file = 0;
    std::uint64_t load_failures = 0;
    std::uint64_t decode_failures = 0;
    double seconds = 0;
    std::vector<std::uint8_t> input;
    for (const std::string& path : paths) {
        // An unreadable file stops the whole run with exit 1, before any summary is printed.
        if (!read_file(path, input)) {
            std::cerr << "load_bench: cannot read " << path << "\n";
            return 1;
        }
        // The clock covers load, decode and release, not the disk read.
        const auto start = std::chrono::steady_clock::now();
        FileFigures figures = run_file(std::move(input));
        const double elapsed = seconds_since(start);
        // Puts the moved-from buffer in a known empty state before it is read into again.
        input = {};
        seconds += elapsed;
        total_bytes += figures.bytes;
        largest_file = std::max(largest_file, figures.bytes);
        largest_decoded = std::max(largest_decoded, figures.largest_decoded);
        decode_failures += figures.decode_failures;
        // A file that fails to load still counts toward the file and byte totals.
        if (!figures.loaded) ++load_failures;
        if (!quiet) {
            if (figures.loaded) {
                std::cout << fmt::format("{}: {} bytes, {} objects, {} streams ({} not decoded), {} bytes decoded, "
                                         "largest {}, {:.3f} s\n",
                                         path, figures.bytes, figures.objects, figures.streams, figures.decode_failures,
                                         figures.decoded_bytes, figures.largest_decoded, elapsed);
            } else {
                std::cout << fmt::format("{}: {} bytes, not loaded: {}, {:.3f} s\n", path, figures.bytes,
                                         figures.load_error, elapsed);
            }
        }
    }
    // Decimal megabytes for throughput; peak RSS is turned from KiB into MiB by dividing by 1024.
    const double mb = static_cast<double>(total_bytes) / 1e6;
    // Guards the per-second figures against a zero total time.
    const double safe_seconds = seconds > 0 ? seconds : 1e-9;
    if (!quiet) {
        std::cout << fmt::format("{} files, {:.1f} MB in {:.3f} s: {:.1f} files/s, {:.1f} MB/s, peak RSS {:.1f} MiB\n",
                                 paths.size(), mb, seconds, static_cast<double>(paths.size()) / safe_seconds,
                                 mb / safe_seconds, static_cast<double>(peak_rss_kb()) / 1024);
    }
    // Printed even with --quiet, on one line, so a script can take it as the last line of output.
    std::cout << fmt::format(
        "summary files={} bytes={} seconds={:.6f} files_per_s={:.2f} mb_per_s={:.2f} peak_rss_kib={} "
        "largest_file={} largest_decoded={} load_failures={} decode_failures={}\n",
        paths.size(), total_bytes, seconds, static_cast<double>(paths.size()) / safe_seconds, mb / safe_seconds,
        peak_rss_kb(), largest_file, largest_decoded, load_failures, decode_failures);
    return 0;
}
