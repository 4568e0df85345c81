// libFuzzer target over loading: the input is a whole PDF file, loaded with
// small limits, and then every stream object is decoded through its filters.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pdf/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel::pdf;
    constexpr std::uint64_t limit = 1 << 20;
    LoadOptions options;
    options.max_decoded_stream_size = limit;
    auto document = Document::load(std::span<const std::uint8_t>(data, size), options);
    if (!document) return 0;
    for (const auto& [id, object] : document->objects()) {
        if (const Stream* stream = object.as_stream()) {
            auto decoded = document->decode_stream(*stream, limit);
            if (decoded && decoded->size() > limit) __builtin_trap();
        }
    }
    return 0;
}
