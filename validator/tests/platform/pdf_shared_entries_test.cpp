// Loading with entries merged in place, and object-stream headers that give
// several ids one offset: random chains of cross-reference streams against a
// plain model of "newest entry wins", and object streams whose header
// repeats an offset against the same objects written once per id.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

using test::PdfBuilder;

// One row of a cross-reference stream written with /W [1 4 2].
struct Row {
    std::uint8_t type = 1;
    std::uint32_t second = 0;
    std::uint16_t third = 0;
};

// One cross-reference stream: its /Index ranges and one row per listed number.
struct Section {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::vector<Row> rows;
};

std::string row_bytes(const Row& row) {
    std::string out;
    out += static_cast<char>(row.type);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((row.second >> shift) & 0xFF);
    out += static_cast<char>(row.third >> 8);
    out += static_cast<char>(row.third & 0xFF);
    return out;
}

// `objects` (number and body) first, then the sections oldest first, each
// with /Prev to the one before; startxref names the last (newest). The
// stream of section i is object 9000 + i. A row whose type is 1 and whose
// second field is 0xFFFFFFFF - k points at object k instead.
std::string file_with_sections(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                               std::vector<Section> oldest_first) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<std::uint32_t, std::uint32_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = static_cast<std::uint32_t>(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    }
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < oldest_first.size(); ++i) {
        Section& section = oldest_first[i];
        std::string data;
        for (Row row : section.rows) {
            if (row.type == 1 && row.second >= 0xFFFF0000u) {
                auto found = offsets.find(0xFFFFFFFFu - row.second);
                row.second = found != offsets.end() ? found->second : 0;
            }
            data += row_bytes(row);
        }
        std::string index;
        for (const auto& [first, count] : section.ranges) index += fmt::format("{} {} ", first, count);
        const std::size_t at = out.size();
        out += fmt::format("{} 0 obj\n<< /Type /XRef /W [1 4 2] /Index [{}] /Size 10000 /Root 1 0 R{} /Length {} >>\n"
                           "stream\n",
                           9000 + i, index, previous ? fmt::format(" /Prev {}", *previous) : "", data.size());
        out += data + "\nendstream\nendobj\n";
        previous = at;
    }
    out += fmt::format("startxref\n{}\n%%EOF\n", *previous);
    return out;
}

XrefEntry entry_of_row(const Row& row, std::uint32_t offset) {
    XrefEntry entry;
    entry.kind = row.type == 0 ? XrefEntryKind::Free : row.type == 1 ? XrefEntryKind::InUse : XrefEntryKind::Compressed;
    entry.offset = row.type == 1 ? offset : row.second;
    if (row.type == 2) {
        entry.index = row.third;
    } else {
        entry.generation = row.third;
    }
    return entry;
}

TEST(PdfSharedEntries, MergedTableMatchesNewestEntryWinsOnRandomChains) {
    std::mt19937 random(31);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<std::pair<std::uint32_t, std::string>> objects;
        for (std::uint32_t number = 1; number <= 12; ++number)
            objects.emplace_back(number, number == 1 ? "<< /Type /Catalog >>" : fmt::format("({})", number));
        std::vector<Section> sections(1 + below(4));
        for (Section& section : sections) {
            const std::uint32_t ranges = 1 + below(4);
            for (std::uint32_t r = 0; r < ranges; ++r) {
                // Ranges overlap within and across sections.
                const std::uint32_t first = below(16);
                const std::uint32_t count = below(8);
                section.ranges.emplace_back(first, count);
                for (std::uint32_t k = 0; k < count; ++k) {
                    Row row;
                    row.type = static_cast<std::uint8_t>(below(4));  // 3 is no entry at all
                    row.second = row.type == 1 ? 0xFFFFFFFFu - below(14) : below(20);
                    row.third = static_cast<std::uint16_t>(below(3));
                    section.rows.push_back(row);
                }
            }
        }
        const std::string file = file_with_sections(objects, sections);

        // The plain model: newest section first, within a section in row
        // order; the first entry of a number wins.
        std::map<std::uint32_t, XrefEntry> expected;
        {
            std::map<std::uint32_t, std::uint32_t> offsets;
            std::size_t at = std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n").size();
            for (const auto& [number, body] : objects) {
                offsets[number] = static_cast<std::uint32_t>(at);
                at += fmt::format("{} 0 obj\n{}\nendobj\n", number, body).size();
            }
            for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
                std::size_t next_row = 0;
                for (const auto& [first, count] : section->ranges) {
                    for (std::uint32_t k = 0; k < count; ++k) {
                        const Row& row = section->rows[next_row++];
                        if (row.type > 2) continue;
                        std::uint32_t offset = 0;
                        if (row.type == 1) {
                            auto found = offsets.find(0xFFFFFFFFu - row.second);
                            offset = found != offsets.end() ? found->second : 0;
                        }
                        expected.emplace(first + k, entry_of_row(row, offset));
                    }
                }
            }
        }

        auto loaded = Document::load(PdfBuilder::bytes(file), LoadOptions{});
        ASSERT_TRUE(loaded) << loaded.error().message;
        const std::vector<std::pair<std::uint32_t, XrefEntry>> merged(expected.begin(), expected.end());
        std::vector<std::pair<std::uint32_t, XrefEntry>> listed;
        for (const XrefRun& run : loaded->xref_runs())
            for (std::uint64_t number = run.first; number < run.end(); ++number)
                listed.emplace_back(static_cast<std::uint32_t>(number), run.entry_at(number));
        EXPECT_EQ(listed, merged);
        // Every in-use entry whose offset holds its own object was loaded.
        for (const auto& [number, entry] : merged) {
            if (entry.kind != XrefEntryKind::InUse || entry.generation != 0 || number < 1 || number > 12) continue;
            // Offset 0 reaches object 1 past the header's comment lines.
            const std::string header = fmt::format("{} 0 obj", number);
            const bool own = entry.offset == 0 ? number == 1 : file.compare(entry.offset, header.size(), header) == 0;
            EXPECT_EQ(loaded->find({number, 0}) != nullptr, own) << number;
        }
    }
}

// An object stream whose header gives `ids` (in order) the offsets listed;
// the objects are the bodies at those offsets. Object 1 is the catalog,
// object 2 the object stream, object 3 the cross-reference stream.
std::string file_with_object_stream(const std::vector<std::pair<std::uint32_t, std::size_t>>& header_pairs,
                                    const std::vector<std::string>& bodies) {
    std::string body;
    std::vector<std::size_t> body_offsets;
    for (const std::string& text : bodies) {
        body_offsets.push_back(body.size());
        body += text + "\n";
    }
    std::string header;
    for (const auto& [number, which] : header_pairs) header += fmt::format("{} {} ", number, body_offsets[which]);
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    const std::size_t catalog = out.size();
    out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t stream = out.size();
    out += fmt::format("2 0 obj\n<< /Type /ObjStm /N {} /First {} /Length {} >>\nstream\n", header_pairs.size(),
                       header.size(), header.size() + body.size());
    out += header + body + "\nendstream\nendobj\n";
    std::uint32_t size = 4;
    for (const auto& pair : header_pairs) size = std::max(size, pair.first + 1);
    std::vector<Row> rows(size, Row{0, 0, 0xFFFF});
    rows[1] = Row{1, static_cast<std::uint32_t>(catalog), 0};
    rows[2] = Row{1, static_cast<std::uint32_t>(stream), 0};
    const std::size_t xref = out.size();
    rows[3] = Row{1, static_cast<std::uint32_t>(xref), 0};
    for (std::size_t i = 0; i < header_pairs.size(); ++i)
        rows[header_pairs[i].first] = Row{2, 2, static_cast<std::uint16_t>(i)};
    std::string data;
    for (const Row& row : rows) data += row_bytes(row);
    out += fmt::format("3 0 obj\n<< /Type /XRef /W [1 4 2] /Size {} /Root 1 0 R /Length {} >>\nstream\n", size,
                       data.size());
    out += data + "\nendstream\nendobj\n";
    out += fmt::format("startxref\n{}\n%%EOF\n", xref);
    return out;
}

TEST(PdfSharedEntries, IdsRepeatingAnOffsetAreOutOfOrder) {
    const std::vector<std::string> values = {
        "<< /Type /Font /Widths [1 2 3] /Name (a string longer than eight bytes) /Short (ab) >>",
        "[() <41> /N /AVeryLongNameIndeed 1.5 true null 7 0 R [[[]]]]",
        "(just a string, long enough to live on the heap)",
        "42",
        "<< /Unterminated [1 2",  // unreadable from its own offset
    };
    for (std::size_t which = 0; which < values.size(); ++which) {
        SCOPED_TRACE(values[which]);
        // Ids 10, 11, 12 and 14 are given one offset; id 13 has an object of
        // its own after it. The offsets must increase in the order the pairs
        // are written, so 11, 12 and 14, which repeat an offset before them,
        // are out of order, whether or not the value there reads.
        const std::string repeated = file_with_object_stream(
            {{10, 0}, {11, 0}, {13, 1}, {12, 0}, {14, 0}}, {values[which], "(other)"});
        // The same objects written once per id.
        const std::string copies = file_with_object_stream(
            {{10, 0}, {11, 1}, {13, 2}, {12, 3}, {14, 4}},
            {values[which], values[which], "(other)", values[which], values[which]});
        auto with_repeats = Document::load(PdfBuilder::bytes(repeated), LoadOptions{});
        auto with_copies = Document::load(PdfBuilder::bytes(copies), LoadOptions{});
        ASSERT_TRUE(with_repeats) << with_repeats.error().message;
        ASSERT_TRUE(with_copies) << with_copies.error().message;
        for (std::uint32_t number : {10u, 13u}) {
            SCOPED_TRACE(number);
            const Object* a = with_repeats->find({number, 0});
            const Object* b = with_copies->find({number, 0});
            ASSERT_EQ(a != nullptr, b != nullptr);
            if (a != nullptr) {
                EXPECT_EQ(*a, *b);
            }
        }
        std::vector<std::string> out_of_order;
        for (const UnreadableObjects& run : with_repeats->unreadable_objects()) {
            if (run.reason != UnreadableReason::MemberOffsetOutOfOrder) continue;
            for (std::uint64_t number = run.first; number < run.end(); ++number)
                out_of_order.push_back(fmt::format("{}: {}", number, describe_unreadable(run)));
        }
        const std::string reason = "offset 0 is out of order in the header of object stream 2";
        EXPECT_EQ(out_of_order, (std::vector<std::string>{"11: " + reason, "12: " + reason, "14: " + reason}));
        for (std::uint32_t number : {11u, 12u, 14u}) EXPECT_EQ(with_repeats->find({number, 0}), nullptr);
    }
}

}  // namespace
}  // namespace vornel::pdf
