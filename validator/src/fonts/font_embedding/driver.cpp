#include "fonts/font_embedding.hpp"

#include <utility>

namespace vornel::font_embedding {

std::string shown_text_bytes(std::span<const pdf::Object> operands) {
    std::string bytes;
    // Arrays are walked with an explicit stack of (array, next element).
    std::vector<std::pair<std::span<const pdf::Object>, std::size_t>> pending{{operands, 0}};
    while (!pending.empty()) {
        auto& [items, next] = pending.back();
        if (next == items.size()) {
            pending.pop_back();
            continue;
        }
        const pdf::Object& item = items[next++];
        if (auto string = item.as_string()) {
            bytes += string->bytes;
        } else if (const pdf::Array* array = item.as_array()) {
            pending.emplace_back(std::span<const pdf::Object>(*array), 0);
        }
    }
    return bytes;
}

// The font checks are not implemented yet: only the graphics-state nesting
// findings of content execution are carried over.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                                 const ContentExecutionSummary& content,
                                                 const SafetyLimits& /*limits*/) {
    FontEmbeddingSummary summary;
    summary.graphics_state_nesting_failures = content.graphics_state_nesting_failures;
    return summary;
}

}  // namespace vornel::font_embedding
