// libFuzzer target over loading: the input is a whole PDF file, loaded with
// small limits, and then every stream object is decoded through its filters.
// The objects listed as unreadable come in ascending, separate runs, each
// with its reason, and none of them is in the object table.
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
    std::uint64_t next = 0;
    for (const UnreadableObjects& run : document->unreadable_objects()) {
        if (run.count == 0 || run.first < next) __builtin_trap();
        next = run.end();
        const auto last = static_cast<std::uint32_t>(run.end() - 1);
        if (document->find({run.first, run.generation}) != nullptr || document->find({last, run.generation}) != nullptr)
            __builtin_trap();
        if (describe_unreadable(run).empty()) __builtin_trap();
    }
    for (const auto& [id, object] : document->objects()) {
        if (const Stream* stream = object.as_stream()) {
            auto decoded = document->decode_stream(*stream, limit);
            if (decoded && decoded->size() > limit) __builtin_trap();
        }
    }
    return 0;
}
