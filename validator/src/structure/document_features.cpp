#include "structure/document_features.hpp"

namespace vornel::document_features {

// The document-level checks are not implemented yet: nothing is reported.
Expected<DocumentFeatureSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                                   std::span<const PageEntry> /*pages*/,
                                                   const SafetyLimits& /*limits*/) {
    return DocumentFeatureSummary{};
}

}  // namespace vornel::document_features
