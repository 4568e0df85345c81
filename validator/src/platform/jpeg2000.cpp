#include "platform/jpeg2000.hpp"

namespace vornel::jpeg2000 {

namespace {

std::uint32_t read_u16(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 8 |
           static_cast<unsigned char>(data[at + 1]);
}

std::uint32_t read_u32(std::string_view data, std::size_t at) {
    return read_u16(data, at) << 16 | read_u16(data, at + 2);
}

std::uint8_t byte_at(std::string_view data, std::size_t at) { return static_cast<std::uint8_t>(data[at]); }

std::uint32_t depth_of(std::uint8_t depth_byte) { return (depth_byte & 0x7Fu) + 1u; }

}  // namespace

bool is_codestream(std::string_view data) {
    return data.size() >= 2 && byte_at(data, 0) == 0xFF && byte_at(data, 1) == 0x4F;
}

void parse_codestream_siz(std::string_view data, Jpeg2000Facts& facts) {
    const std::size_t i = data.find(std::string_view("\xFF\x51", 2));
    if (i == std::string_view::npos || data.size() - i <= 3) return;
    const std::uint32_t lsiz = read_u16(data, i + 2);
    // The segment runs from the length field (i + 2) for Lsiz bytes. 38 bytes
    // reach Csiz; each component adds three bytes (Ssiz, XRsiz, YRsiz).
    const std::size_t segment_end = i + 2 + lsiz;
    if (segment_end > data.size() || segment_end < i + 4 || lsiz < 38) return;
    const std::uint32_t components = read_u16(data, i + 38);
    // The last component's Ssiz byte sits at i + 40 + 3 (Csiz - 1); it must
    // lie before the segment end.
    if (components > 0 && i + 40 + 3 * (static_cast<std::size_t>(components) - 1) >= segment_end) return;
    facts.channel_count = components;
    facts.bit_depths.reserve(facts.bit_depths.size() + components);
    for (std::uint32_t c = 0; c < components; ++c) facts.bit_depths.push_back(depth_of(byte_at(data, i + 40 + 3 * c)));
}

void parse_jp2_boxes(std::string_view data, Jpeg2000Facts& facts) {
    // One frame per container being walked: the position of its next box
    // and its end. Entering a jp2h or jp2c box moves its container past it
    // first, so the box's contents are walked completely before the boxes
    // that follow it, in the order a recursive walk would take.
    struct Frame {
        std::size_t offset;
        std::size_t end;
    };
    std::vector<Frame> stack{{0, data.size()}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.end - frame.offset < 8) {
            stack.pop_back();
            continue;
        }
        const std::size_t box = frame.offset;
        const std::uint32_t length = read_u32(data, box);
        if (length < 8 || length > frame.end - box) {
            stack.pop_back();
            continue;
        }
        const std::size_t box_end = box + length;
        const std::string_view type = data.substr(box + 4, 4);
        frame.offset = box_end;
        if (type == "ihdr") {
            if (length >= 19) {
                facts.channel_count = read_u16(data, box + 16);
                facts.bit_depths.push_back(depth_of(byte_at(data, box + 18)));
            }
        } else if (type == "colr") {
            if (length >= 11) {
                const std::uint8_t method = byte_at(data, box + 8);
                facts.colour_methods.push_back(method);
                if (byte_at(data, box + 10) == 1) ++facts.approx_one_count;
                if (method == 1 && length >= 15) facts.enumerated_colour_space = read_u32(data, box + 11);
            }
        } else if (type == "jp2h" || type == "jp2c") {
            stack.push_back({box + 8, box_end});  // invalidates `frame`
        }
    }
}

Jpeg2000Facts read_facts(std::string_view data) {
    Jpeg2000Facts facts;
    if (is_codestream(data)) {
        parse_codestream_siz(data, facts);
    } else {
        parse_jp2_boxes(data, facts);
    }
    return facts;
}

}  // namespace vornel::jpeg2000
