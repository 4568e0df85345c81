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
// or once per font use. The first seventeen are the finding lists of
// content execution, in the order of the executor's recorded findings.
enum class GatedList : std::uint8_t {
    GraphicsStateNesting,
    OperandIntegerRange,
    OperandRealRange,
    StringLengthPdfa1,
    StringLengthPdfa2,
    MarkedContentLangPdfa1,
    MarkedContentLangPdfa2,
    MarkedContentLangPdfua1,
    TextLanguage,
    SpanActualTextLanguage,
    SpanAltTextLanguage,
    SpanETextLanguage,
    NestedArtifact,
    TaggedContentInArtifact,
    UntaggedContent,
    InheritedResources,
    IccCmykOverprint,
    // The Unicode lists of the font inspector.
    UnicodeMapping,
    UnicodeMappingPdfa1Exempt,
    UnicodeValue,
    UnicodePuaActualText,
};

inline constexpr std::size_t kGatedListCount = 21;
inline constexpr std::size_t kGatedContentListCount = 17;

class FindingDemand {
public:
    // Every list kept.
    constexpr FindingDemand() = default;

    static constexpr FindingDemand keep_all() { return FindingDemand(); }
    static constexpr FindingDemand keep_none() { return from_bits(0); }

    constexpr bool keeps(GatedList list) const { return (bits_ & bit(list)) != 0; }
    constexpr bool keeps_all() const { return bits_ == kAll; }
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
