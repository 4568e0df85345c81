// libFuzzer target over CMap text: the parser with its usecmap bases, the
// decoder and the byte scans. The input is the CMap text followed by the shown
// bytes to decode, the last byte of the input giving how many bytes at the end
// are shown bytes. Besides running everything for crashes, it checks that
// the indexed decoder agrees with a plain first-match reading of the parsed
// CMap merged with its base and that codes and CIDs split the shown bytes
// alike. The decoders of predefined bases are the process's, built once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cmap_parser.hpp"

namespace {

using vornel::CmapDecoder;
using vornel::ParsedCmap;

std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// The decoder's rules read literally: every list scanned in order.
std::optional<std::vector<std::uint16_t>> plain_decode(const ParsedCmap& cmap, std::string_view bytes) {
    std::vector<std::uint16_t> cids;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = 0;
        for (const auto& space : cmap.code_spaces) {
            if (at + space.byte_length > bytes.size()) continue;
            std::uint32_t v = big_endian(bytes.substr(at, space.byte_length));
            if (space.low <= v && v <= space.high) {
                length = space.byte_length;
                break;
            }
        }
        if (length == 0) return std::nullopt;
        const auto n = static_cast<std::uint8_t>(length);
        const std::uint32_t v = big_endian(bytes.substr(at, length));
        std::optional<std::uint16_t> cid;
        if (auto it = cmap.cid_chars.find({n, v}); it != cmap.cid_chars.end()) cid = it->second;
        for (const auto& range : cmap.cid_ranges) {
            if (cid) break;
            if (range.byte_length == n && range.low <= v && v <= range.high)
                cid = static_cast<std::uint16_t>(range.cid + (v - range.low));
        }
        if (!cid) {
            if (auto it = cmap.notdef_chars.find({n, v}); it != cmap.notdef_chars.end()) cid = it->second;
        }
        for (const auto& range : cmap.notdef_ranges) {
            if (cid) break;
            if (range.byte_length == n && range.low <= v && v <= range.high) cid = range.cid;
        }
        if (!cid) return std::nullopt;
        cids.push_back(*cid);
        at += length;
    }
    return cids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size - 1);
    const std::size_t shown_size = std::min<std::size_t>(data[size - 1], input.size());
    const std::string_view text = input.substr(0, input.size() - shown_size);
    const std::string_view shown = input.substr(input.size() - shown_size);

    for (std::string_view token : font_embedding::cmap_tokens(text)) {
        if (token.empty()) __builtin_trap();
        auto code = font_embedding::parse_cmap_code(token);
        if (code && (code->first < 1 || code->first > 4)) __builtin_trap();
        auto bytes = font_embedding::parse_cmap_bytes(token);
        if (bytes && bytes->size() * 2 + 2 != token.size()) __builtin_trap();
        (void)font_embedding::parse_cmap_integer(token);
    }
    (void)font_embedding::parse_ascii_integer(text);
    (void)font_embedding::cmap_usecmap_name(text);
    (void)font_embedding::cmap_content_wmode(text);
    (void)font_embedding::cmap_maximal_cid(text);
    (void)font_embedding::cmap_bytes_system_info(text);
    (void)font_embedding::cmap_has_explicit_mappings(text);

    const CmapDecoder decoder = font_embedding::embedded_cmap_decoder(text);

    auto cids = decoder.decode(shown);
    auto codes = decoder.codes(shown);
    if (decoder.kind() == CmapDecoder::Kind::Parsed) {
        // The merged copy of the own entries and the base, read literally.
        if (cids != plain_decode(*decoder.merged(), shown)) __builtin_trap();
        if (cids && (!codes || codes->size() != cids->size())) __builtin_trap();
        if (codes) {
            std::string joined;
            for (const std::string& code : *codes) joined += code;
            if (joined != shown) __builtin_trap();
        }
    }
    return 0;
}
