#include "fonts/unicode_names.hpp"

namespace vornel::unicode_names {

// The name-encoding check is not implemented yet: nothing is reported.
Expected<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document& /*document*/,
                                                     std::span<const PageEntry> /*pages*/,
                                                     const SafetyLimits& /*limits*/) {
    return std::vector<RuleFailure>{};
}

}  // namespace vornel::unicode_names
