// What the benchmark programs share: reading a count from the command line,
// timing, Flate-compressing stream data, reading the peak resident set and
// giving a document built in memory its catalog and trailer.
#pragma once

#include <sys/resource.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pdf/document.hpp"

namespace bench_support {

// The unsigned decimal argument at `index`, or `fallback` when there is none
// or it does not start with a digit.
inline std::uint64_t argument(int argc, char** argv, int index, std::uint64_t fallback) {
    if (argc <= index) return fallback;
    std::string_view text(argv[index]);
    std::uint64_t value = fallback;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

using Clock = std::chrono::steady_clock;

// Seconds from `start` to now.
inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds that `run()` takes.
template <class F>
double seconds(F&& run) {
    const auto start = Clock::now();
    run();
    return seconds_since(start);
}

// `data` compressed by zlib at `level`, as a FlateDecode stream holds it.
inline std::string deflate(std::string_view data, int level) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(length);
    return out;
}

// The peak resident set of this process, in KiB.
inline long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Gives `document` a trailer whose /Root is object 1.
inline void set_root_trailer(vornel::pdf::Document& document) {
    vornel::pdf::Dictionary trailer;
    trailer.set("Root", vornel::pdf::Object::reference({1, 0}));
    document.set_trailer(std::move(trailer));
}

// A document of a catalog (object 1) whose /StructTreeRoot is `root`
// (object 2), with its trailer.
inline vornel::pdf::Document struct_tree_document(vornel::pdf::Dictionary root) {
    vornel::pdf::Dictionary catalog;
    catalog.set("Type", vornel::pdf::Object::name("Catalog"));
    catalog.set("StructTreeRoot", vornel::pdf::Object::reference({2, 0}));
    vornel::pdf::Document document;
    document.add_object({1, 0}, vornel::pdf::Object::dictionary(std::move(catalog)));
    document.add_object({2, 0}, vornel::pdf::Object::dictionary(std::move(root)));
    set_root_trailer(document);
    return document;
}

}  // namespace bench_support
