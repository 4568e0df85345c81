#include "fonts/font_embedding.hpp"

namespace vornel::font_embedding {

// The font checks are not implemented yet: nothing is reported.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                                 const ContentExecutionSummary& /*content*/,
                                                 const SafetyLimits& /*limits*/) {
    return FontEmbeddingSummary{};
}

}  // namespace vornel::font_embedding
