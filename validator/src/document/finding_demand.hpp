// Which lists of findings a load keeps. An inspection looks at the same
// things whatever is asked of it and counts its findings alike (the text
// caps of the lists, the execution budget); a list that is not kept stays
// empty. The rules engine says which lists the rules of a profile read
// (validation/finding_demand_table.hpp); by default every list is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornel {

// The lists worth leaving empty: they can grow once per content operation
// or once per font use. One row each in document/gated_lists.def, which
// every place that needs the set of them expands; the lists of content
// execution come first, numbered as the executor numbers its recorded
// findings.
enum class GatedList : std::uint8_t {
#define VORNEL_GATED_LIST(Name, summary, member, readers) Name,
#include "document/gated_lists.def"
};

inline constexpr std::size_t kGatedListCount = 0
#define VORNEL_GATED_LIST(Name, summary, member, readers) +1
#include "document/gated_lists.def"
    ;
// The lists of content execution, GatedList 0 up to this count.
inline constexpr std::size_t kGatedContentListCount = 0
#define VORNEL_GATED_CONTENT_LIST(Name, member, readers) +1
#define VORNEL_GATED_FONT_LIST(Name, member, readers)
#include "document/gated_lists.def"
    ;

namespace finding_demand_detail {
constexpr bool content_lists_first() {
    constexpr bool kContent[] = {
#define VORNEL_GATED_CONTENT_LIST(Name, member, readers) true,
#define VORNEL_GATED_FONT_LIST(Name, member, readers) false,
#include "document/gated_lists.def"
    };
    for (std::size_t i = 0; i < kGatedListCount; ++i)
        if (kContent[i] != (i < kGatedContentListCount)) return false;
    return true;
}
}  // namespace finding_demand_detail
static_assert(finding_demand_detail::content_lists_first(), "the lists of content execution come first");
static_assert(kGatedListCount <= 32, "a FindingDemand keeps one bit per list");

class FindingDemand {
public:
    // Every list kept.
    constexpr FindingDemand() = default;

    static constexpr FindingDemand keep_all() { return FindingDemand(); }
    static constexpr FindingDemand keep_none() { return from_bits(0); }

    constexpr bool keeps(GatedList list) const { return (bits_ & bit(list)) != 0; }
    constexpr FindingDemand with(GatedList list) const { return from_bits(bits_ | bit(list)); }
    constexpr FindingDemand without(GatedList list) const { return from_bits(bits_ & ~bit(list)); }

    // The lists that either demand keeps.
    friend constexpr FindingDemand operator|(FindingDemand a, FindingDemand b) { return from_bits(a.bits_ | b.bits_); }
    friend constexpr bool operator==(FindingDemand, FindingDemand) = default;

private:
    static constexpr std::uint32_t kAll = (std::uint32_t{1} << kGatedListCount) - 1;
    static constexpr std::uint32_t bit(GatedList list) { return std::uint32_t{1} << static_cast<unsigned>(list); }
    static constexpr FindingDemand from_bits(std::uint32_t bits) {
        FindingDemand demand;
        demand.bits_ = bits & kAll;
        return demand;
    }

    std::uint32_t bits_ = kAll;
};

}  // namespace vornel
