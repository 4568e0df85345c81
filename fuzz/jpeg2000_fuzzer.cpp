// libFuzzer target over the JPEG 2000 header reader: the codestream and box
// readers both run on every input, and the box walk is compared with a
// straightforward recursive walk of the same boxes (the input is at most a
// few kilobytes deep here, so the recursion stays shallow).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/jpeg2000.hpp"

namespace {

using vornel::jpeg2000::Jpeg2000Facts;

std::uint32_t read_u32(std::string_view data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// The box walk as the format describes it, one call per container.
void recursive_walk(std::string_view data, std::size_t offset, std::size_t end, Jpeg2000Facts& facts) {
    while (end - offset >= 8) {
        const std::uint32_t length = read_u32(data, offset);
        if (length < 8 || length > end - offset) return;
        const std::string_view type = data.substr(offset + 4, 4);
        auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(data[offset + at]); };
        if (type == "ihdr" && length >= 19) {
            facts.channel_count = std::uint32_t{byte(16)} << 8 | byte(17);
            facts.bit_depths.push_back((byte(18) & 0x7Fu) + 1);
        } else if (type == "colr" && length >= 11) {
            facts.colour_methods.push_back(byte(8));
            if (byte(10) == 1) ++facts.approx_one_count;
            if (byte(8) == 1 && length >= 15) facts.enumerated_colour_space = read_u32(data, offset + 11);
        } else if (type == "jp2h" || type == "jp2c") {
            recursive_walk(data, offset + 8, offset + length, facts);
        }
        offset += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel::jpeg2000;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Jpeg2000Facts boxes;
    parse_jp2_boxes(bytes, boxes);
    Jpeg2000Facts expected;
    recursive_walk(bytes, 0, bytes.size(), expected);
    if (!(boxes == expected)) __builtin_trap();

    Jpeg2000Facts codestream;
    parse_codestream_siz(bytes, codestream);
    if (codestream.channel_count && codestream.bit_depths.size() != *codestream.channel_count) __builtin_trap();
    if (!codestream.channel_count && !codestream.bit_depths.empty()) __builtin_trap();

    const Jpeg2000Facts facts = read_facts(bytes);
    if (!(facts == (is_codestream(bytes) ? codestream : boxes))) __builtin_trap();
    for (std::uint32_t depth : facts.bit_depths)
        if (depth < 1 || depth > 128) __builtin_trap();
    if (facts.approx_one_count > facts.colour_methods.size()) __builtin_trap();
    return 0;
}
