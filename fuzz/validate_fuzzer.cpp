// libFuzzer target over a whole validation: the input is a PDF file, validated
// with small limits under a profile chosen by the input's last byte, and the
// report's text and JSON forms are rendered. Every text that leaves the core
// must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "report/json.hpp"
#include "metadata/text_decoding.hpp"
#include "document/safety_limits.hpp"
#include "report/report.hpp"
#include "validation/validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel;
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_object_count = 100000;
    limits.max_reference_depth = 64;
    static constexpr ValidationProfile profiles[] = {
        ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b, ValidationProfile::PdfA2a,
        ValidationProfile::PdfA2u, ValidationProfile::PdfA3b, ValidationProfile::PdfA3a, ValidationProfile::PdfA3u,
        ValidationProfile::PdfUa1,
    };
    const ValidationProfile profile = profiles[size == 0 ? 0 : data[size - 1] % std::size(profiles)];
    ValidationReport report =
        validation::validate_bytes_with_profile(std::span<const std::uint8_t>(data, size), profile, limits);
    const std::string text = report.text_form();
    if (!metadata::is_valid_utf8(text)) __builtin_trap();
    for (const ValidationFailure& failure : report.failures) {
        if (!metadata::is_valid_utf8(failure.message)) __builtin_trap();
    }
    auto json = report.json_report().serialize();
    if (json && !metadata::is_valid_utf8(*json)) __builtin_trap();
    return 0;
}
