// The limits every load and inspection is held to. Python callers set the
// four that _vornel.SafetyLimits exposes; the other two keep their values
// there, and only the core's own callers (tests, benchmarks) change them.
#pragma once

#include <cstdint>

namespace vornel {

struct SafetyLimits {
    std::uint64_t max_input_size = 268435456;
    std::uint64_t max_decoded_stream_size = 33554432;
    // All decoded content-stream bytes of one document; not exposed to Python.
    std::uint64_t max_total_content_size = 268435456;
    std::uint64_t max_object_count = 1000000;
    std::uint64_t max_reference_depth = 256;
    // File revisions followed through startxref, /Prev and /XRefStm; not
    // exposed to Python.
    std::uint64_t max_revisions = 1024;
};

}  // namespace vornel
