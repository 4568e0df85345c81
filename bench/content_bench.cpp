// Times content execution on hostile content and prints the peak memory of
// each case (each runs in a child process of its own):
// - f:         256 MiB of decoded "f" after an ICCBased CMYK overprint setup
//              (one finding per operator until the finding-text cap);
// - g:         256 MiB of decoded "g" (one colour-space selection each);
// - quote:     256 MiB of decoded "(abc)'" with a font selected;
// - unknown:   256 MiB of distinct undefined operators;
// - resources: 10^6 text operations choosing among 10^5 direct fonts of one
//              resource dictionary;
// - dag:       a /Contents tree 60 levels deep naming each level twice, which
//              runs until the execution budget ends it.
// The content is stored Flate-compressed, as in real files.
//
// Usage: content_bench [case...]   (all cases without arguments); the
// content size is 256 MiB or VORNEL_BENCH_CONTENT_MIB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "content/content_support.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"

namespace {

using namespace vornel;

// 256 MiB, or the number of MiB in VORNEL_BENCH_CONTENT_MIB.
const std::size_t kContentSize = [] {
    const char* text = std::getenv("VORNEL_BENCH_CONTENT_MIB");
    std::size_t mib = 256;
    if (text != nullptr) std::from_chars(text, text + std::strlen(text), mib);
    return mib << 20;
}();

pdf::Object parse(std::string_view text) {
    pdf::Lexer lexer(text, 0);
    auto object = pdf::parse_object(lexer);
    return object ? std::move(*object) : pdf::Object();
}

std::string compress(std::string_view data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 1);
    out.resize(length);
    return out;
}

void add_stream(pdf::Document& document, std::uint32_t number, std::string_view content) {
    pdf::Stream stream;
    stream.dictionary.set("Filter", pdf::Object::name("FlateDecode"));
    stream.data = pdf::StreamData(compress(content));
    document.add_object({number, 0}, pdf::Object::stream(std::move(stream)));
}

// Fills up to kContentSize with `unit` after `prefix`.
std::string fill(std::string_view prefix, std::string_view unit) {
    std::string content(prefix);
    content.reserve(kContentSize);
    while (content.size() + unit.size() <= kContentSize) content += unit;
    return content;
}

struct Case {
    pdf::Document document;
    SafetyLimits limits;
    std::uint64_t input_size = 0;
};

void one_page(Case& c, std::string_view resources, std::string_view content) {
    c.document.add_object({1, 0}, parse(fmt::format("<< /Type /Page /Resources {} /Contents 2 0 R >>", resources)));
    add_stream(c.document, 2, content);
    c.limits.max_decoded_stream_size = kContentSize;
    c.input_size = c.document.find({2, 0})->as_stream()->data.size();
}

Case make_case(std::string_view name) {
    Case c;
    if (name == "f") {
        one_page(c, "<< /ColorSpace << /CS0 [/ICCBased 3 0 R] >> /ExtGState << /GS0 << /op true /OPM 1 >> >> >>",
                 fill("/CS0 cs /GS0 gs\n", "f\n"));
        pdf::Stream profile;
        profile.dictionary.set("N", pdf::Object::integer(4));
        c.document.add_object({3, 0}, pdf::Object::stream(std::move(profile)));
    } else if (name == "g") {
        one_page(c, "<< >>", fill("", "g\n"));
    } else if (name == "quote") {
        one_page(c, "<< /Font << /F1 << /Type /Font /Subtype /Type1 >> >> >>", fill("BT /F1 1 Tf\n", "(abc)'"));
    } else if (name == "unknown") {
        std::string content;
        content.reserve(kContentSize);
        for (std::uint64_t i = 0; content.size() + 10 <= kContentSize; ++i) {
            char token[9] = {};
            std::uint64_t value = i;
            for (int k = 7; k >= 0; --k) {
                token[k] = static_cast<char>('a' + value % 26);
                value /= 26;
            }
            content.append(token, 8);
            content += '\n';
        }
        one_page(c, "<< >>", content);
    } else if (name == "resources") {
        std::string fonts = "<< /Font <<";
        for (int i = 0; i < 100000; ++i) fonts += fmt::format(" /F{} << /Type /Font /Subtype /Type1 >>", i);
        fonts += " >> >>";
        std::string content = "BT\n";
        std::uint64_t state = 1;
        for (int i = 0; i < 1000000; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            content += fmt::format("/F{} 1 Tf (a) Tj\n", (state >> 33) % 100000);
        }
        one_page(c, fonts, content + "ET");
    } else if (name == "dag") {
        c.document.add_object({1, 0}, parse("<< /Type /Page /Contents 10 0 R >>"));
        for (std::uint32_t i = 0; i < 60; ++i)
            c.document.add_object({10 + i, 0}, parse(fmt::format("[{0} 0 R {0} 0 R]", 11 + i)));
        add_stream(c.document, 70, "0 0 m 1 1 l S");
        c.input_size = 2000;
    }
    return c;
}

void run_case(std::string_view name) {
    Case c = make_case(name);
    DecodedStreamCache cache;
    MarkedContentRefSet mcids;
    std::vector<PageEntry> pages{PageEntry::reference({1, 0})};
    auto cpu_now = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now();
    auto result = content_support::execute_content(c.document, pages, cache, mcids, c.limits, c.input_size);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu_seconds = cpu_now() - cpu_start;
    std::string outcome = result ? fmt::format("ok, {} selections, {} font uses, {} overprint findings, {} undefined",
                                               result->selected_color_spaces.size(), result->font_uses.size(),
                                               result->icc_cmyk_overprint_failures.size(),
                                               result->undefined_operators.size())
                                 : result.error().display();
    std::printf("%-10s %8.2f s wall %8.2f s cpu  %s\n", std::string(name).c_str(), seconds, cpu_seconds,
                outcome.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> cases{"f", "g", "quote", "unknown", "resources", "dag"};
    if (argc > 1) cases.assign(argv + 1, argv + argc);
    for (std::string_view name : cases) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            run_case(name);
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        std::printf("%-10s peak %.0f MiB (including building the case)\n", std::string(name).c_str(),
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    return 0;
}
