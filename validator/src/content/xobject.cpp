#include "content/xobject.hpp"

namespace vornel::xobject {

// The XObject checks are not implemented yet: nothing is reported.
Expected<XObjectSummary, PdfError> inspect(const pdf::Document& /*document*/,
                                           const ContentExecutionSummary& /*content*/,
                                           const SafetyLimits& /*limits*/) {
    return XObjectSummary{};
}

}  // namespace vornel::xobject
