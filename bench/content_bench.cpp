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
//              runs until the execution budget ends it;
// - tagged:    a tagged document of 500 pages, each with 200 lines of text in
//              marked content (paragraphs, Spans with /ActualText, artifacts),
//              a header form and an annotation appearance;
// - type3:     a document typeset with Type 3 fonts as TeX's bitmap fonts are:
//              100 pages of 3000 text operations over 4 fonts of 128 glyph
//              procedures, each an image mask.
// The content is stored Flate-compressed, as in real files.
//
// Usage: content_bench [case...]   (all cases without arguments); the
// content size is 256 MiB or VORNEL_BENCH_CONTENT_MIB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "bench_support.hpp"
#include "content/content_support.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"

namespace {

using bench_support::deflate;
using bench_support::seconds_since;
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

void add_stream(pdf::Document& document, std::uint32_t number, std::string_view content, bool form = false) {
    pdf::Stream stream;
    stream.dictionary.set("Filter", pdf::Object::name("FlateDecode"));
    if (form) stream.dictionary.set("Subtype", pdf::Object::name("Form"));
    stream.data = pdf::StreamData(deflate(content, 1));
    document.add_object({number, 0}, pdf::Object::stream(std::move(stream)));
}

std::string repeat_text(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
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
    std::vector<PageEntry> pages{PageEntry::reference({1, 0})};
    MarkedContentRefSet mcids;
};

// The compressed size of every stream, standing for the file's size.
std::uint64_t stored_size(const pdf::Document& document, std::uint32_t first, std::uint32_t last) {
    std::uint64_t size = 0;
    for (std::uint32_t number = first; number <= last; ++number) {
        const pdf::Object* object = document.find({number, 0});
        if (object != nullptr && object->as_stream() != nullptr) size += object->as_stream()->data.size() + 200;
    }
    return size;
}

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
    } else if (name == "tagged") {
        // Objects: 2 the resources, 3 the header form, 4 its appearance,
        // pages from 10, each followed by its content.
        c.document.add_object(
            {2, 0}, parse("<< /Font << /F1 5 0 R >>"
                          " /XObject << /Hd 3 0 R >> /Properties << /Art << /Type /Pagination >> >> >>"));
        add_stream(c.document, 3, "/Artifact BMC BT /F1 8 Tf 10 780 Td (Report header) Tj ET 0 0 m 500 0 l S EMC",
                   true);
        add_stream(c.document, 4, "q 0 0 1 rg 0 0 10 10 re f Q BT /F1 6 Tf (note) Tj ET");
        c.document.add_object({5, 0}, parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
        c.pages.clear();
        std::uint32_t number = 10;
        for (std::uint32_t page = 0; page < 500; ++page) {
            const std::uint32_t page_number = number++;
            const std::uint32_t content_number = number++;
            std::string content = "/Hd Do\n";
            for (int line = 0; line < 200; ++line) {
                const int mcid = line;
                if (line % 10 == 9) {
                    content += fmt::format("/Span <</MCID {} /ActualText (line {})>> BDC BT /F1 10 Tf 50 {} Td "
                                           "(Text of line {} on page {}) Tj ET EMC\n",
                                           mcid, line, 700 - 3 * line, line, page);
                } else {
                    content += fmt::format("/P <</MCID {}>> BDC BT /F1 10 Tf 50 {} Td (Text of line {} on page {}) Tj"
                                           " ET EMC\n",
                                           mcid, 700 - 3 * line, line, page);
                }
                c.mcids.insert({{page_number, 0}, mcid});
            }
            content += "/Artifact /Art BDC BT /F1 8 Tf 300 20 Td (" + std::to_string(page + 1) + ") Tj ET EMC\n";
            c.document.add_object({page_number, 0},
                                  parse(fmt::format("<< /Type /Page /Resources 2 0 R /Contents {} 0 R"
                                                    " /Annots [<< /Subtype /Text /AP << /N 4 0 R >> >>] >>",
                                                    content_number)));
            add_stream(c.document, content_number, content);
            c.pages.push_back(PageEntry::reference({page_number, 0}));
        }
        c.input_size = stored_size(c.document, 1, number);
    } else if (name == "type3") {
        // Fonts 2 to 5 with their glyph procedures from 100, pages from 1000.
        std::string fonts = "<< /Font <<";
        std::uint32_t procedure = 100;
        for (std::uint32_t font = 0; font < 4; ++font) {
            std::string procs;
            std::string differences;
            for (int code = 0; code < 128; ++code) {
                procs += fmt::format(" /g{} {} 0 R", code, procedure);
                differences += fmt::format(" /g{}", code);
                std::string bitmap;
                for (int row = 0; row < 12; ++row) bitmap += fmt::format("{:02x}{:02x}", (code * 7 + row) & 255, row);
                add_stream(c.document, procedure++,
                           fmt::format("{} 0 0 0 0 12 d1 q 10 0 0 12 0 0 cm BI /W 16 /H 12 /IM true /BPC 1"
                                       " /D [1 0] /F /AHx ID {}> EI Q",
                                       10 + code % 3, bitmap));
            }
            c.document.add_object(
                {2 + font, 0},
                parse(fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 12 12] /FontMatrix [0.1 0 0 0.1 0 0]"
                                  " /FirstChar 0 /LastChar 127 /Widths [{}] /CharProcs <<{} >>"
                                  " /Encoding << /Type /Encoding /Differences [0{}] >> /Resources << >> >>",
                                  repeat_text("10 ", 128), procs, differences)));
            fonts += fmt::format(" /F{} {} 0 R", font, 2 + font);
        }
        fonts += " >> >>";
        c.document.add_object({1, 0}, parse(fonts));
        c.pages.clear();
        std::uint64_t state = 7;
        for (std::uint32_t page = 0; page < 100; ++page) {
            std::string content = "BT\n";
            for (int operation = 0; operation < 3000; ++operation) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                if (operation % 60 == 0) content += fmt::format("/F{} 10 Tf 0 -12 Td\n", (state >> 40) % 4);
                std::string word;
                for (int letter = 0; letter < 5; ++letter) word += fmt::format("\\{:03o}", (state >> (8 * letter)) & 127);
                content += "(" + word + ") Tj\n";
            }
            content += "ET";
            c.document.add_object({1000 + 2 * page, 0},
                                  parse(fmt::format("<< /Type /Page /Resources 1 0 R /Contents {} 0 R >>",
                                                    1001 + 2 * page)));
            add_stream(c.document, 1001 + 2 * page, content);
            c.pages.push_back(PageEntry::reference({1000 + 2 * page, 0}));
        }
        c.input_size = stored_size(c.document, 1, 1200);
    }
    return c;
}

void run_case(std::string_view name) {
    Case c = make_case(name);
    DecodedStreamCache cache;
    auto cpu_now = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    // VORNEL_BENCH_TOTAL_MIB lowers the total content limit, and with it the
    // execution budget (four times that limit, or sixteen times the input),
    // to see how far below the budget a case runs.
    if (const char* text = std::getenv("VORNEL_BENCH_TOTAL_MIB")) {
        std::uint64_t mib = 0;
        std::from_chars(text, text + std::strlen(text), mib);
        if (mib != 0) c.limits.max_total_content_size = mib << 20;
    }
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now();
    auto result = content_support::execute_content(c.document, c.pages, cache, c.mcids, c.limits, c.input_size);
    double seconds = seconds_since(start);
    double cpu_seconds = cpu_now() - cpu_start;
    std::string outcome = result ? fmt::format("ok, {} selections, {} font uses, {} overprint findings, {} undefined,"
                                               " {} untagged, {} text without /Lang, {} XObjects",
                                               result->selected_color_spaces.size(), result->font_uses.size(),
                                               result->icc_cmyk_overprint_failures.size(),
                                               result->undefined_operators.size(),
                                               result->untagged_content_failures.size(),
                                               result->text_language_failures.size(), result->xobject_uses.size())
                                 : result.error().display();
    std::printf("%-10s %8.2f s wall %8.2f s cpu  %s\n", std::string(name).c_str(), seconds, cpu_seconds,
                outcome.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> cases{"f", "g", "quote", "unknown", "resources", "dag", "tagged", "type3"};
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
