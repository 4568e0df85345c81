// Times the validation of a file that embeds `copies` PDF/A files against
// that of one of them alone. Each copy is an embedded-file stream of its own
// (FlateDecode), so each is decoded and validated once; with 32 copies the
// embedding file should cost about 33 single validations (its own plus one
// per copy), not more: each embedded file is loaded once and judged under
// PDF/A-1b, which it passes.
//
// The embedded file is a one-page PDF/A-1b document whose page content is
// about `size` bytes of graphics-state operators (nothing painted, so it
// needs no output intent).
//
// Usage: embedded_files_bench [copies] [size in bytes] [runs]
#include <fmt/core.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "document/safety_limits.hpp"
#include "structure/embedded_files.hpp"
#include "validation/validation.hpp"

namespace {

using bench_support::argument;
using bench_support::deflate;
using bench_support::seconds_since;

std::string stream(const std::string& entries, const std::string& data) {
    return fmt::format("<<{} /Length {}>>\nstream\n", entries, data.size()) + data + "\nendstream";
}

// A classic file of the numbered objects, with the trailer /ID PDF/A asks for.
std::string classic(const std::map<std::uint32_t, std::string>& objects, std::string_view version) {
    std::string out = fmt::format("%PDF-{}\n%\xE2\xE3\xCF\xD3\n", version);
    std::map<std::uint32_t, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = out.size();
        out += fmt::format("{} 0 obj\n", number) + body + "\nendobj\n";
    }
    const std::uint32_t size = objects.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    for (std::uint32_t number = 1; number < size; ++number) {
        const auto at = offsets.find(number);
        out += at != offsets.end() ? fmt::format("{:010} 00000 n \n", at->second) : "0000000000 65535 f \n";
    }
    out += fmt::format(
        "trailer\n<</Size {} /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
        "<00112233445566778899AABBCCDDEEFF>]>>\nstartxref\n{}\n%%EOF\n",
        size, xref);
    return out;
}

std::string packet(int part) {
    return fmt::format(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>"
        "<pdfaid:part>{}</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>",
        part);
}

std::map<std::uint32_t, std::string> base_objects(int part, const std::string& content) {
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 5 0 R >>"},
        {4, stream(" /Type /Metadata /Subtype /XML", packet(part))},
        {5, stream("", content)},
    };
}

std::string embedded_document(std::uint64_t size) {
    constexpr std::string_view kOperators = "q 1 0 0 1 0 0 cm Q\n";
    std::string content;
    content.reserve(size + kOperators.size());
    while (content.size() < size) content += kOperators;
    return classic(base_objects(1, content), "1.4");
}

std::string embedding_document(const std::string& embedded, std::uint64_t copies) {
    std::map<std::uint32_t, std::string> objects = base_objects(2, "");
    const std::string data = deflate(embedded, Z_BEST_SPEED);
    std::string names;
    std::string associated;
    std::uint32_t next = 6;
    for (std::uint64_t i = 0; i < copies; ++i) {
        const std::uint32_t file = next++;
        const std::uint32_t spec = next++;
        objects[file] = stream(" /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode", data);
        objects[spec] = fmt::format(
            "<< /Type /Filespec /F (f{0}.pdf) /UF (f{0}.pdf) /AFRelationship /Source /EF << /F {1} 0 R /UF {1} 0 R "
            ">> >>",
            i, file);
        names += fmt::format("(f{}.pdf) {} 0 R ", i, spec);
        associated += fmt::format("{} 0 R ", spec);
    }
    objects[1] = fmt::format(
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /Names << /EmbeddedFiles << /Names [{}] >> >> /AF [{}] >>",
        names, associated);
    return classic(objects, "1.7");
}

// The fastest of `runs` validations, in seconds, and whether it passed.
std::pair<double, bool> time_validation(const std::string& file, vornel::ValidationProfile profile,
                                        std::uint64_t runs) {
    double best = 1e300;
    bool passed = false;
    for (std::uint64_t run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const vornel::ValidationReport report = vornel::validation::validate_bytes_with_profile(
            {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, profile, vornel::SafetyLimits{});
        best = std::min(best, seconds_since(start));
        passed = report.checks_passed;
    }
    return {best, passed};
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t copies = argument(argc, argv, 1, 32);
    const std::uint64_t size = argument(argc, argv, 2, 1 << 20);
    const std::uint64_t runs = std::max<std::uint64_t>(argument(argc, argv, 3, 5), 1);

    const std::string embedded = embedded_document(size);
    const std::string embedding = embedding_document(embedded, copies);
    const auto [single, single_passed] = time_validation(embedded, vornel::ValidationProfile::PdfA1b, runs);
    const auto [whole, whole_passed] = time_validation(embedding, vornel::ValidationProfile::PdfA2b, runs);
    fmt::print("embedded file {} bytes, PDF/A-1b {}: {:.4f} s\n", embedded.size(), single_passed ? "passes" : "fails",
               single);
    fmt::print("embedding file {} bytes with {} copies, PDF/A-2b {}: {:.4f} s\n", embedding.size(), copies,
               whole_passed ? "passes" : "fails", whole);
    // Each copy is validated once, the embedding file once more.
    const std::uint64_t validations = copies + 1;
    fmt::print("ratio {:.1f} (about {} expected)\n", whole / single, validations);
    return 0;
}
