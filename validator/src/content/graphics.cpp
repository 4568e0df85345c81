#include "content/graphics.hpp"

namespace vornel::graphics {

// The graphics-state checks are not implemented yet: nothing is reported.
Expected<GraphicsSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                            const ContentExecutionSummary& /*content*/,
                                            std::span<const PageEntry> /*pages*/, const SafetyLimits& /*limits*/) {
    return GraphicsSummary{};
}

}  // namespace vornel::graphics
