// libFuzzer target over the stream filters. The first bytes choose the filter
// chain and the decode parameters; the rest is the encoded data.
//
//   byte 0: bits 0-2 the first filter, bit 3 abbreviated names, bits 4-6 the
//           second filter, bit 7 whether there is a second filter
//   byte 1: /Predictor (0 none, 1 TIFF, 2-7 PNG 10-15), bit 3 /EarlyChange 0
//   byte 2: /Colors, byte 3: /BitsPerComponent, byte 4: /Columns
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/filters.hpp"

namespace {

constexpr std::uint64_t limit = 1 << 20;

const char* const full_names[] = {"ASCIIHexDecode", "ASCII85Decode", "LZWDecode", "FlateDecode",
                                  "RunLengthDecode", "FlateDecode", "LZWDecode", "DCTDecode"};
const char* const short_names[] = {"AHx", "A85", "LZW", "Fl", "RL", "Fl", "LZW", "DCT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel::pdf;
    if (size < 5) return 0;
    const std::uint8_t selector = data[0];
    const bool abbreviated = (selector & 0x08) != 0;
    auto name_of = [&](unsigned index) { return std::string(abbreviated ? short_names[index] : full_names[index]); };

    Dictionary parameters;
    const unsigned predictor = data[1] & 0x07;
    if (predictor != 0) parameters.set("Predictor", Object::integer(predictor == 1 ? 2 : 8 + predictor));
    if ((data[1] & 0x08) != 0) parameters.set("EarlyChange", Object::integer(0));
    // Mostly small values, now and then huge or invalid ones.
    static const std::int64_t bits[] = {1, 2, 4, 8, 16, 8, 8, 3};
    const std::int64_t colors = data[2] < 250 ? data[2] % 5 + 1 : std::int64_t{1} << (data[2] - 200);
    parameters.set("Colors", Object::integer(colors));
    parameters.set("BitsPerComponent", Object::integer(bits[data[3] & 7]));
    const std::int64_t columns = data[4] < 250 ? data[4] + 1 : (std::int64_t{1} << 62) - data[4];
    parameters.set("Columns", Object::integer(columns));

    std::vector<FilterStep> steps;
    steps.push_back({name_of(selector & 0x07), &parameters});
    if ((selector & 0x80) != 0) steps.push_back({name_of((selector >> 4) & 0x07), &parameters});

    const std::string_view encoded(reinterpret_cast<const char*>(data + 5), size - 5);
    auto result = decode_filters(encoded, steps, limit);
    if (result && result->size() > limit) __builtin_trap();
    if (!result && result.error().message.empty()) __builtin_trap();

    // The prefix decode under a small limit gives the first bytes of what
    // the whole decode gives, and succeeds wherever the whole decode does.
    const std::uint64_t prefix_limit = data[4];
    auto prefix = decode_filters_prefix(encoded, steps, prefix_limit);
    if (prefix && prefix->size() > prefix_limit) __builtin_trap();
    if (result && !prefix) __builtin_trap();
    if (result && std::string_view(*result).substr(0, prefix->size()) != *prefix) __builtin_trap();
    // Where no step passes the small limit, both decodes read the same bytes
    // to the same end: the same output or the same error.
    auto bounded = decode_filters(encoded, steps, prefix_limit);
    if (bounded && (!prefix || *prefix != *bounded)) __builtin_trap();
    if (!bounded && bounded.error().kind != ErrorKind::DecodedSizeLimit &&
        (prefix || prefix.error().kind != bounded.error().kind || prefix.error().message != bounded.error().message))
        __builtin_trap();
    // Predictors may drop bytes after the cut (PNG row tags, half a 16-bit
    // TIFF sample), so only single steps without one fill the limit exactly.
    if (result && steps.size() == 1 && predictor == 0 &&
        prefix->size() != std::min<std::uint64_t>(result->size(), prefix_limit))
        __builtin_trap();
    return 0;
}
