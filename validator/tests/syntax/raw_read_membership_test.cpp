// Which objects the raw pass reads, answered by binary search over the merged
// table, against a set of the ids read built entry by entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "syntax/inspection.hpp"

namespace vornel::syntax {
namespace {

TEST(RawReadMembership, BinarySearchMatchesASetOfTheIdsRead) {
    std::mt19937 random(5);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<std::pair<std::uint32_t, pdf::XrefEntry>> table;
        const std::uint32_t entries = below(40);
        for (std::uint32_t i = 0; i < entries; ++i) {
            pdf::XrefEntry entry;
            entry.kind = static_cast<pdf::XrefEntryKind>(below(3));
            entry.generation = static_cast<std::uint16_t>(below(3));
            entry.offset = below(1000);
            // Numbers repeat now and then, as a table given directly may.
            table.emplace_back(below(30), entry);
        }
        // The first entry listed for a number is the table's.
        std::set<std::uint32_t> listed;
        std::set<PdfObjectId> read;
        for (const auto& [number, entry] : table) {
            if (listed.insert(number).second && entry.kind == pdf::XrefEntryKind::InUse)
                read.insert(PdfObjectId{number, entry.generation});
        }
        pdf::Document document;
        document.set_xref_entries(table);
        for (std::uint32_t number = 0; number < 32; ++number) {
            for (std::uint16_t generation = 0; generation < 4; ++generation) {
                const PdfObjectId id{number, generation};
                EXPECT_EQ(detail::read_raw(document, id), read.count(id) == 1) << number << " " << generation;
            }
        }
    }
}

}  // namespace
}  // namespace vornel::syntax
