#include "structure/actions.hpp"

namespace vornel::actions {

// The action checks are not implemented yet: nothing is reported.
Expected<ActionSummary, PdfError> inspect(const pdf::Document& /*document*/, std::span<const PageEntry> /*pages*/,
                                          const SafetyLimits& /*limits*/) {
    return ActionSummary{};
}

}  // namespace vornel::actions
