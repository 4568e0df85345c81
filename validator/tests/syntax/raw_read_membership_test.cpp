// Which objects the raw pass reads, answered by binary search over the merged
// table, against a set of the ids read built entry by entry; and the findings
// of one parsed value held by several ids, gathered once, against the same
// value held by each id as a copy of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <string>

#include "syntax/inspection.hpp"
#include "syntax/syntax.hpp"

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

TEST(RawReadMembership, SharedValueFindingsMatchThoseOfCopies) {
    std::vector<pdf::Object> items;
    items.push_back(pdf::Object::integer(std::int64_t{1} << 40));
    items.push_back(pdf::Object::name(std::string(200, 'n')));
    items.push_back(pdf::Object::real(1e-39f));
    items.push_back(pdf::Object::array(std::vector<pdf::Object>(9000, pdf::Object::integer(1))));
    items.push_back(pdf::Object::string(std::string(70000, 's')));
    const pdf::Object value = pdf::Object::array(std::move(items));

    pdf::Document shared;
    pdf::Document copies;
    pdf::Object held = pdf::Object::shared(pdf::Object(value));
    for (std::uint32_t number : {3u, 5u, 8u}) {
        shared.add_object({number, 0}, held.share());
        copies.add_object({number, 0}, value);
        // An object of its own between the holders.
        shared.add_object({number + 1, 0}, pdf::Object::integer(-(std::int64_t{1} << 35)));
        copies.add_object({number + 1, 0}, pdf::Object::integer(-(std::int64_t{1} << 35)));
    }
    const std::string file = "%PDF-1.7\n%%EOF\n";
    const Bytes bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    auto with_sharing = syntax::inspect(shared, bytes, SafetyLimits{});
    auto with_copies = syntax::inspect(copies, bytes, SafetyLimits{});
    ASSERT_TRUE(with_sharing);
    ASSERT_TRUE(with_copies);
    EXPECT_FALSE(with_copies->object_limits.integer_range_ids.empty());
    EXPECT_FALSE(with_copies->object_limits.array_length_ids.empty());
    EXPECT_EQ(with_sharing->object_limits, with_copies->object_limits);
}

}  // namespace
}  // namespace vornel::syntax
