// A set of marked-content references: which marked content of which page a
// structure tree covers. The structure walk fills one for the elements with a
// language in force, which content execution reads; the font inspector builds
// one for the elements with /ActualText.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "platform/pdf/object.hpp"

namespace vornel {

// Pairs of (page object, marked-content identifier), ordered by object
// number, then generation, then identifier.
using MarkedContentRefSet = std::set<std::pair<PdfObjectId, std::int64_t>>;

}  // namespace vornel
