#include "content/icc_based.hpp"

namespace vornel::icc_based {

// The colour-space checks are not implemented yet: nothing is reported.
Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                            const ContentExecutionSummary& /*content*/,
                                            const SafetyLimits& /*limits*/) {
    return IccBasedSummary{};
}

}  // namespace vornel::icc_based
