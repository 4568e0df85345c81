#include "structure/forms.hpp"

namespace vornel::forms {

// The form checks are not implemented yet: nothing is reported.
Expected<FormSummary, PdfError> inspect(const pdf::Document& /*document*/, std::span<const PageEntry> /*pages*/,
                                        const SafetyLimits& /*limits*/) {
    return FormSummary{};
}

}  // namespace vornel::forms
