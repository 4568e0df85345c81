#include "structure/annotations.hpp"

namespace vornel::annotations {

// The annotation checks are not implemented yet: nothing is reported.
Expected<AnnotationSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                              std::span<const PageEntry> /*pages*/, bool /*catalog_has_lang*/,
                                              const SafetyLimits& /*limits*/) {
    return AnnotationSummary{};
}

}  // namespace vornel::annotations
