// libFuzzer target over content execution: the input (after one selector
// byte) is the content of a page with a fixed set of resources, stored plain
// or Flate-compressed, run under small limits. Segments of the input after
// "%%" markers become the content of a form, a tiling pattern, a Type 3
// glyph procedure and an annotation appearance that the resources reach.
// Every input runs twice, giving repeated content the outcome of its first
// run and running it again, and the two summaries must agree.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_support.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"

namespace {

using namespace vornel;

pdf::Object parse(std::string_view text) {
    pdf::Lexer lexer(text, 0);
    auto object = pdf::parse_object(lexer);
    if (!object) __builtin_trap();
    return std::move(*object);
}

void add_stream(pdf::Document& document, std::uint32_t number, std::string_view dictionary, std::string data) {
    pdf::Stream stream;
    stream.dictionary = *parse(dictionary).as_dictionary();
    stream.data = pdf::StreamData(std::move(data));
    document.add_object({number, 0}, pdf::Object::stream(std::move(stream)));
}

std::string compress(std::string_view data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 6) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

// Resources that reach every path of resource lookup and colour-space
// resolution: references and direct entries, Default spaces, Indexed and
// Separation bases, a cycle of names, an ICC profile with four components.
constexpr std::string_view kResources =
    "<< /Font << /F1 10 0 R /F2 << /Type /Font /Subtype /Type1 >> >>"
    " /ExtGState << /GS0 << /op true /OP true /OPM 1 >> /GS1 11 0 R /GS2 << /BM /Multiply /SMask /None >> >>"
    " /ColorSpace << /CS0 [/ICCBased 12 0 R] /CS1 [/Indexed /CS0 1 <0011>] /CS2 /CS3 /CS3 /CS2"
    " /CS4 [/Separation /Spot /DeviceRGB 13 0 R] /CS5 /DeviceGray /DefaultRGB /DeviceRGB"
    " /DefaultCMYK [/Indexed /DeviceCMYK 0 <00>] /P [/Pattern /CS0] >>"
    " /Pattern << /P0 << /PatternType 2 /Shading << /ColorSpace /CS0 >> >> /P1 22 0 R >>"
    " /Shading << /Sh0 << /ShadingType 2 /ColorSpace /CS4 >> /Sh1 14 0 R >>"
    " /XObject << /Im0 13 0 R /Fm0 20 0 R /Im1 21 0 R >>"
    " /Properties << /MC0 << /MCID 0 >> /MC1 << /Lang (en-1) /ActualText (x) /Alt 26 0 R >> >> >>";

// The segments of `input` between "%%" markers; missing segments are empty.
std::vector<std::string> split_segments(std::string_view input, std::size_t count) {
    std::vector<std::string> segments;
    while (segments.size() + 1 < count) {
        const std::size_t marker = input.find("%%");
        if (marker == std::string_view::npos) break;
        segments.emplace_back(input.substr(0, marker));
        input.remove_prefix(marker + 2);
    }
    segments.emplace_back(input);
    segments.resize(count);
    return segments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> segments = split_segments(content, 5);

    pdf::Document document;
    document.add_object({1, 0}, parse(std::string("<< /Type /Page /Resources 3 0 R /Contents [2 0 R 2 0 R]"
                                                  " /Annots [24 0 R 27 0 R << /AP << /N << /On 25 0 R /Off 20 0 R >>"
                                                  " /D 25 0 R >> >>]") +
                                      ((selector & 2) ? " /Group << /S /Transparency /CS /CS1 >>" : "") + " >>"));
    if (selector & 1) {
        add_stream(document, 2, "<< /Filter /FlateDecode >>", compress(segments[0]));
    } else {
        add_stream(document, 2, "<< >>", segments[0]);
    }
    document.add_object({3, 0}, parse(kResources));
    // A Type 3 font whose glyphs run a procedure and the form.
    document.add_object({10, 0}, parse("<< /Type /Font /Subtype /Type3 /CharProcs << /a 23 0 R /b 20 0 R >>"
                                       " /Encoding << /Differences [97 /a /b] >> /Resources 3 0 R >>"));
    document.add_object({11, 0}, parse("<< /CA 0.5 /ca 11 0 R >>"));
    add_stream(document, 12, "<< /N 4 >>", "");
    document.add_object({13, 0}, parse("<< /FunctionType 2 /Domain [0 1] /N 1 >>"));
    add_stream(document, 14, "<< /ShadingType 4 /ColorSpace /RGB >>", "");
    add_stream(document, 20, "<< /Subtype /Form /Resources 3 0 R /Group << /S /Transparency /CS /CS0 >> >>",
               segments[1]);
    add_stream(document, 21,
               "<< /Subtype /Image /ColorSpace /CS1 /SMask 21 0 R /Mask [0 1]"
               " /Alternates [<< /Image 13 0 R >> << /Image 20 0 R >>] >>",
               "");
    add_stream(document, 22, "<< /PatternType 1 /Resources << /Pattern << /P 22 0 R >> >> >>", segments[2]);
    add_stream(document, 23, "<< >>", segments[3]);
    document.add_object({24, 0}, parse("<< /Subtype /Widget /AP << /N 25 0 R /R 20 0 R >> >>"));
    add_stream(document, 25, "<< >>", segments[4]);
    document.add_object({26, 0}, parse("(alternate)"));
    document.add_object({27, 0}, parse("42"));

    SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 16;
    limits.max_total_content_size = 1 << 18;
    limits.max_reference_depth = (selector & 4) ? 16 : 256;
    std::vector<PageEntry> pages{PageEntry::reference({1, 0}), PageEntry::reference({1, 0})};
    DecodedStreamCache cache;
    MarkedContentRefSet mcids{{{1, 0}, 0}};
    auto summary = content_support::execute_content(document, pages, cache, mcids, limits, size);
    // Content given the outcome of an earlier run gives the summary of
    // running again (when running again stays within the budget).
    DecodedStreamCache plain_cache;
    auto plain = content_support::execute_content(document, pages, plain_cache, mcids, limits, size, false);
    if (summary && plain && !(*summary == *plain)) __builtin_trap();
    // Given outcomes cost no more than running: the budget ends both alike.
    if (!summary && plain && summary.error().kind() != PdfError::Kind::ContentBudgetExceeded) __builtin_trap();
    return 0;
}
