// Which finding lists the rules of each profile read, and the demand a load
// for a profile makes of the inspectors: every list some rule of the
// profile reads, and no other of the gated lists.
#pragma once

#include <span>
#include <string_view>

#include "document/finding_demand.hpp"
#include "report/report.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

// One gated list and the profiles whose rules read it (through a rule's
// reader, its PDF/A-1 reader, or its second list).
struct GatedListReaders {
    GatedList list;
    std::string_view name;  // the summary member, for messages
    ProfileSet profiles;
};

// Every gated list once, in GatedList order.
std::span<const GatedListReaders> gated_list_readers();

// The lists the rules of `profile` read; every other gated list is left
// empty.
FindingDemand finding_demand(ValidationProfile profile);

}  // namespace vornel::validation
