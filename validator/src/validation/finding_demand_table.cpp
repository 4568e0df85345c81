#include "validation/finding_demand_table.hpp"

#include <array>

namespace vornel::validation {

namespace {

using namespace profiles;

// One row per gated list, read off the lists' own table, whose last column
// is read off the rule tables.
constexpr std::array kReaders = std::to_array<GatedListReaders>({
#define VORNEL_GATED_LIST(Name, summary, member, readers) {GatedList::Name, #member, readers},
#include "document/gated_lists.def"
});
static_assert(kReaders.size() == kGatedListCount);

}  // namespace

std::span<const GatedListReaders> gated_list_readers() { return kReaders; }

FindingDemand finding_demand(ValidationProfile profile) {
    FindingDemand demand = FindingDemand::keep_none();
    for (const GatedListReaders& row : kReaders)
        if (row.profiles.contains(profile)) demand = demand.with(row.list);
    return demand;
}

}  // namespace vornel::validation
