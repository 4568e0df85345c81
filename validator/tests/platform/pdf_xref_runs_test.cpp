// The cross-reference table held as runs of numbers sharing one entry,
// against a plain table of one entry per number: merging runs listed in
// precedence order, loading random chains of classic tables, cross-reference
// streams and hybrid sections, and reading a run of entries that share one
// offset against the same entries read one by one.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

using test::PdfBuilder;

// The entries of a table, one per number, ascending.
std::map<std::uint32_t, XrefEntry> expanded(const std::vector<XrefRun>& runs) {
    std::map<std::uint32_t, XrefEntry> entries;
    for (const XrefRun& run : runs)
        for (std::uint64_t number = run.first; number < run.end(); ++number)
            entries.emplace(static_cast<std::uint32_t>(number), run.entry_at(number));
    return entries;
}

// The table the entries of `runs` give when appended one by one in
// ascending order.
std::vector<XrefRun> appended_one_by_one(const std::vector<XrefRun>& runs) {
    std::vector<XrefRun> table;
    for (const auto& [number, entry] : expanded(runs)) append_xref_entry(table, number, entry);
    return table;
}

// Checks that `runs` is a merged table: ascending, without overlaps, each
// run extended over every number it can list (as appending the entries one
// by one does), a progression only over two numbers or more of one stream.
void expect_merged_form(const std::vector<XrefRun>& runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_GT(runs[i].count, 0u) << i;
        if (runs[i].progression) {
            EXPECT_EQ(runs[i].kind, XrefEntryKind::Compressed) << i;
            EXPECT_GE(runs[i].count, 2u) << i;
        }
        if (i == 0) continue;
        EXPECT_GE(runs[i].first, runs[i - 1].end()) << i;
    }
    EXPECT_EQ(appended_one_by_one(runs), runs);
}

// The oracle: the first entry listed for a number is the table's.
void expect_table(const Document& document, const std::vector<std::pair<std::uint32_t, XrefEntry>>& in_order,
                  std::uint64_t probe_from, std::uint64_t probe_to) {
    std::map<std::uint32_t, XrefEntry> expected;
    for (const auto& [number, entry] : in_order) expected.emplace(number, entry);
    expect_merged_form(document.xref_runs());
    EXPECT_EQ(expanded(document.xref_runs()), expected);
    EXPECT_EQ(document.xref_entry_count(), expected.size());
    for (std::uint64_t number = probe_from; number <= probe_to; ++number) {
        const auto n = static_cast<std::uint32_t>(number);
        const std::optional<XrefEntry> found = document.xref_entry(n);
        auto it = expected.find(n);
        ASSERT_EQ(found.has_value(), it != expected.end()) << number;
        if (found) {
            EXPECT_EQ(*found, it->second) << number;
        }
    }
}

XrefEntry random_entry(std::mt19937& random) {
    XrefEntry entry;
    entry.kind = static_cast<XrefEntryKind>(random() % 3);
    if (entry.kind == XrefEntryKind::Compressed) {
        entry.index = static_cast<std::uint32_t>(random() % 6);
    } else {
        entry.generation = static_cast<std::uint16_t>(random() % 2);
    }
    entry.offset = random() % 4;
    return entry;
}

TEST(XrefRuns, MergeKeepsTheFirstListedEntryOfEachNumber) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(trial);
        // Runs overlap, repeat and touch; entries repeat so that neighbours
        // join; some lie at the top of the number range.
        std::vector<XrefRun> runs;
        std::vector<std::pair<std::uint32_t, XrefEntry>> in_order;
        const bool high = random() % 4 == 0;
        const std::uint32_t base = high ? 0xFFFFFFFFu - 60 : 0;
        const int count = static_cast<int>(random() % 12);
        for (int r = 0; r < count; ++r) {
            // Compressed runs now repeat one index, now progress.
            const std::uint32_t first = base + static_cast<std::uint32_t>(random() % 50);
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(random() % 12, 0x100000000ull - first));
            XrefRun run(first, count, random_entry(random), random() % 2 == 0);
            runs.push_back(run);
            for (std::uint64_t n = run.first; n < run.end(); ++n)
                in_order.emplace_back(static_cast<std::uint32_t>(n), run.entry_at(n));
        }
        Document document;
        document.set_xref_runs(runs);
        expect_table(document, in_order, base, std::uint64_t{base} + 62);
        if (high) {
            for (std::uint32_t n = 0; n < 3; ++n) EXPECT_FALSE(document.xref_entry(n));
        } else {
            EXPECT_FALSE(document.xref_entry(0xFFFFFFFFu));
        }

        // Entry by entry, in the same order, gives the same table.
        Document by_entry;
        by_entry.set_xref_entries(in_order);
        EXPECT_EQ(by_entry.xref_runs(), document.xref_runs());
    }
}

TEST(XrefRuns, AllNumbersInOneRunSplitWhereACountEnds) {
    const XrefEntry entry{.kind = XrefEntryKind::InUse, .offset = 9};
    Document document;
    document.set_xref_runs({XrefRun{0, 0xFFFFFFFFu, entry}, XrefRun{0xFFFFFFFFu, 1, entry}});
    ASSERT_EQ(document.xref_runs().size(), 2u);
    EXPECT_EQ(document.xref_entry_count(), 0x100000000ull);
    EXPECT_EQ(*document.xref_entry(0xFFFFFFFFu), entry);
    // The same numbers listed again, older, change nothing.
    document.set_xref_runs({XrefRun{5, 3, entry}, XrefRun{0, 0xFFFFFFFFu, XrefEntry{}}, XrefRun{0xFFFFFFFFu, 1, entry}});
    EXPECT_EQ(document.xref_entry_count(), 0x100000000ull);
    EXPECT_EQ(*document.xref_entry(6), entry);
    EXPECT_EQ(*document.xref_entry(8), XrefEntry{});
    // Ascending runs join up to the largest count, as the sweep over
    // overlapping ones does.
    const std::vector<XrefRun> full{XrefRun{0, 0xFFFFFFFFu, entry}, XrefRun{0xFFFFFFFFu, 1, entry}};
    document.set_xref_runs({XrefRun{0, 10, entry}, XrefRun{10, 0xFFFFFFF6u, entry}});
    EXPECT_EQ(document.xref_runs(), full);
    document.set_xref_runs({XrefRun{10, 0xFFFFFFF6u, entry}, XrefRun{0, 11, entry}});
    EXPECT_EQ(document.xref_runs(), full);
}

XrefEntry in_stream(std::uint64_t stream, std::uint32_t index) {
    return XrefEntry{.kind = XrefEntryKind::Compressed, .index = index, .offset = stream};
}

TEST(XrefRuns, ObjectStreamEntriesProgressWithTheirIndex) {
    const XrefEntry at_10{.kind = XrefEntryKind::InUse, .offset = 10};
    using Listed = std::vector<std::pair<std::uint32_t, XrefEntry>>;
    struct Case {
        const char* name;
        std::vector<Listed> sections;  // newest first; each in the order written
        std::vector<XrefRun> expected;
    };
    const std::vector<Case> cases = {
        {"indexes in order",
         {{{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(7, 2)}, {4, in_stream(7, 3)}}},
         {XrefRun(1, 4, in_stream(7, 0), true)}},
        {"a gap in the indexes",
         {{{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(7, 3)}, {4, in_stream(7, 4)}}},
         {XrefRun(1, 2, in_stream(7, 0), true), XrefRun(3, 2, in_stream(7, 3), true)}},
        {"indexes going down",
         {{{1, in_stream(7, 2)}, {2, in_stream(7, 1)}}},
         {XrefRun(1, 1, in_stream(7, 2)), XrefRun(2, 1, in_stream(7, 1))}},
        {"another stream",
         {{{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(8, 2)}, {4, in_stream(8, 3)}}},
         {XrefRun(1, 2, in_stream(7, 0), true), XrefRun(3, 2, in_stream(8, 2), true)}},
        {"a gap in the numbers",
         {{{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {4, in_stream(7, 2)}}},
         {XrefRun(1, 2, in_stream(7, 0), true), XrefRun(4, 1, in_stream(7, 2))}},
        {"in-use entries around and between",
         {{{1, at_10}, {2, in_stream(7, 0)}, {3, in_stream(7, 1)}, {4, at_10}, {5, in_stream(7, 2)}}},
         {XrefRun(1, 1, at_10), XrefRun(2, 2, in_stream(7, 0), true), XrefRun(4, 1, at_10),
          XrefRun(5, 1, in_stream(7, 2))}},
        {"one index repeated, then progressing",
         {{{1, in_stream(7, 5)}, {2, in_stream(7, 5)}, {3, in_stream(7, 6)}, {4, in_stream(7, 7)}}},
         {XrefRun(1, 2, in_stream(7, 5)), XrefRun(3, 2, in_stream(7, 6), true)}},
        {"progressing, then one index repeated",
         {{{1, in_stream(7, 4)}, {2, in_stream(7, 5)}, {3, in_stream(7, 5)}, {4, in_stream(7, 5)}}},
         {XrefRun(1, 2, in_stream(7, 4), true), XrefRun(3, 2, in_stream(7, 5))}},
        {"a later section overrides the middle of a progression",
         {{{5, at_10}},
          {{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(7, 2)}, {4, in_stream(7, 3)},
           {5, in_stream(7, 4)}, {6, in_stream(7, 5)}, {7, in_stream(7, 6)}}},
         {XrefRun(1, 4, in_stream(7, 0), true), XrefRun(5, 1, at_10), XrefRun(6, 2, in_stream(7, 5), true)}},
        {"a later section lists what the progression lists",
         {{{3, in_stream(7, 2)}}, {{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(7, 9)}, {4, in_stream(7, 3)}}},
         {XrefRun(1, 4, in_stream(7, 0), true)}},
        {"a later section continues a progression it overlaps",
         {{{3, in_stream(7, 2)}, {4, in_stream(7, 3)}, {5, in_stream(7, 4)}},
          {{1, in_stream(7, 0)}, {2, in_stream(7, 1)}, {3, in_stream(8, 0)}}},
         {XrefRun(1, 5, in_stream(7, 0), true)}},
        {"the last index a number can have",
         {{{1, in_stream(7, 0xFFFFFFFEu)}, {2, in_stream(7, 0xFFFFFFFFu)}, {3, in_stream(7, 0)}}},
         {XrefRun(1, 2, in_stream(7, 0xFFFFFFFEu), true), XrefRun(3, 1, in_stream(7, 0))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each section's entries become its runs, as the loader reads them.
        std::vector<XrefRun> runs;
        Listed in_order;
        for (const Listed& section : c.sections) {
            std::vector<XrefRun> section_runs;
            for (const auto& [number, entry] : section) {
                append_xref_entry(section_runs, number, entry);
                in_order.emplace_back(number, entry);
            }
            runs.insert(runs.end(), section_runs.begin(), section_runs.end());
        }
        EXPECT_EQ(merge_xref_runs(runs), c.expected);
        Document document;
        document.set_xref_runs(runs);
        expect_table(document, in_order, 0, 9);
    }
}

// --- Loading random chains ---------------------------------------------------

// One entry as a file writes it.
struct Written {
    std::uint32_t number = 0;
    XrefEntry entry;
    bool none = false;  // a cross-reference stream row of type 3: no entry
};

struct RandomSection {
    bool is_stream = false;
    std::vector<std::vector<Written>> subsections;  // each of consecutive numbers
    // A table's /XRefStm: the entries of a stream section written before it.
    std::optional<std::vector<std::vector<Written>>> hybrid_stream;
};

std::string table_line(const XrefEntry& entry) {
    return fmt::format("{:010} {:05} {}\r\n", entry.offset, entry.generation,
                       entry.kind == XrefEntryKind::InUse ? 'n' : 'f');
}

std::string stream_row(const Written& written) {
    std::uint8_t type = written.none ? 3 : static_cast<std::uint8_t>(written.entry.kind);
    std::uint64_t second = written.entry.offset;
    std::uint64_t third = written.entry.kind == XrefEntryKind::Compressed ? written.entry.index : written.entry.generation;
    std::string row(1, static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) row += static_cast<char>((second >> shift) & 0xFF);
    row += static_cast<char>((third >> 8) & 0xFF);
    row += static_cast<char>(third & 0xFF);
    return row;
}

std::string stream_section(std::uint32_t number, const std::vector<std::vector<Written>>& subsections,
                           std::optional<std::size_t> prev) {
    std::string data;
    std::string index;
    for (const auto& subsection : subsections) {
        index += fmt::format("{} {} ", subsection.empty() ? 0 : subsection.front().number, subsection.size());
        for (const Written& written : subsection) data += stream_row(written);
    }
    return fmt::format("{} 0 obj\n<< /Type /XRef /W [1 4 2] /Index [{}] /Size 60 /Root 1 0 R{} /Length {} >>\nstream\n",
                       number, index, prev ? fmt::format(" /Prev {}", *prev) : "", data.size()) +
           data + "\nendstream\nendobj\n";
}

TEST(XrefRuns, LoadedTableMatchesAPlainMergeOfRandomChains) {
    std::mt19937 random(2024);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        // Objects 1 to 8, and object 9: an object stream holding 20, 21
        // and 22.
        std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<std::uint32_t, std::uint64_t> offsets;
        for (std::uint32_t number = 1; number <= 8; ++number) {
            offsets[number] = file.size();
            file += fmt::format("{} 0 obj\n{}\nendobj\n", number,
                                number == 1 ? "<< /Type /Catalog >>" : fmt::format("({})", number));
        }
        const std::string objects_text = "20 0 21 5 22 10 (20) (21) (22)";
        offsets[9] = file.size();
        file += fmt::format("9 0 obj\n<< /Type /ObjStm /N 3 /First 16 /Length {} >>\nstream\n{}\nendstream\nendobj\n",
                            objects_text.size(), objects_text);
        const std::uint32_t stream_headers[3] = {20, 21, 22};

        auto entry_for = [&]() {
            XrefEntry entry;
            switch (below(3)) {
                case 0:
                    entry.kind = XrefEntryKind::Free;
                    entry.offset = below(30);
                    entry.generation = static_cast<std::uint16_t>(below(2));
                    break;
                case 1:
                    entry.kind = XrefEntryKind::InUse;
                    entry.offset = offsets[1 + below(9)];
                    entry.generation = static_cast<std::uint16_t>(below(3) == 0 ? 1 : 0);
                    break;
                default:
                    entry.kind = XrefEntryKind::Compressed;
                    entry.offset = below(4) == 0 ? 8 : 9;
                    entry.index = below(4);
            }
            return entry;
        };
        // Subsections whose entries are now one entry repeated (a run), now
        // objects of one object stream at indexes in turn (a progression,
        // often the one the stream holds), now each its own; they overlap
        // within and across sections.
        auto subsections_for = [&](bool is_stream) {
            std::vector<std::vector<Written>> subsections(1 + below(3));
            for (auto& subsection : subsections) {
                std::uint32_t first = below(26);
                const std::uint32_t count = below(4) == 0 ? 0 : 1 + below(10);
                const std::uint32_t layout = below(3);
                Written template_entry{0, entry_for(), is_stream && below(8) == 0};
                if (layout == 2) {
                    template_entry = Written{0, XrefEntry{.kind = XrefEntryKind::Compressed, .offset = below(4) == 0 ? 8u : 9u}};
                    template_entry.entry.index = below(3);
                    if (below(2) == 0) first = 20 + template_entry.entry.index - below(2);
                }
                for (std::uint32_t k = 0; k < count; ++k) {
                    Written written = layout == 0   ? template_entry
                                      : layout == 1 ? Written{0, entry_for(), is_stream && below(8) == 0}
                                                    : template_entry;
                    if (layout == 2) {
                        written.entry.index += k;
                        if (below(10) == 0) written.entry.index += 1;  // a gap in the indexes
                    }
                    // A classic table writes no compressed entries.
                    if (!is_stream && written.entry.kind == XrefEntryKind::Compressed)
                        written.entry = XrefEntry{.kind = XrefEntryKind::Free};
                    written.number = first + k;
                    subsection.push_back(written);
                }
            }
            return subsections;
        };

        std::vector<RandomSection> sections(1 + below(4));
        for (RandomSection& section : sections) {
            section.is_stream = below(2) == 0;
            section.subsections = subsections_for(section.is_stream);
            if (!section.is_stream && below(3) == 0) section.hybrid_stream = subsections_for(true);
        }
        // The newest section lists the object stream, so that it is loaded.
        sections.back().subsections.push_back(
            {Written{9, XrefEntry{.kind = XrefEntryKind::InUse, .offset = offsets[9]}}});

        std::optional<std::size_t> previous;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const RandomSection& section = sections[i];
            if (section.is_stream) {
                const std::size_t at = file.size();
                file += stream_section(9000 + static_cast<std::uint32_t>(i), section.subsections, previous);
                previous = at;
                continue;
            }
            std::optional<std::size_t> hybrid_at;
            if (section.hybrid_stream) {
                hybrid_at = file.size();
                file += stream_section(9500 + static_cast<std::uint32_t>(i), *section.hybrid_stream, std::nullopt);
            }
            const std::size_t at = file.size();
            file += "xref\n";
            for (const auto& subsection : section.subsections) {
                file += fmt::format("{} {}\n", subsection.empty() ? 0 : subsection.front().number, subsection.size());
                for (const Written& written : subsection) file += table_line(written.entry);
            }
            file += fmt::format("trailer\n<< /Size 60 /Root 1 0 R{}{} >>\n",
                                previous ? fmt::format(" /Prev {}", *previous) : "",
                                hybrid_at ? fmt::format(" /XRefStm {}", *hybrid_at) : "");
            previous = at;
        }
        file += fmt::format("startxref\n{}\n%%EOF\n", *previous);

        // The plain merge: newest section first; a table's in-use entries,
        // then its /XRefStm stream's, then its free entries.
        std::vector<std::pair<std::uint32_t, XrefEntry>> in_order;
        auto list = [&in_order](const std::vector<std::vector<Written>>& subsections, auto&& keep) {
            for (const auto& subsection : subsections)
                for (const Written& written : subsection)
                    if (!written.none && keep(written.entry)) in_order.emplace_back(written.number, written.entry);
        };
        auto all = [](const XrefEntry&) { return true; };
        for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
            if (section->is_stream) {
                list(section->subsections, all);
                continue;
            }
            list(section->subsections, [](const XrefEntry& e) { return e.kind == XrefEntryKind::InUse; });
            if (section->hybrid_stream) list(*section->hybrid_stream, all);
            list(section->subsections, [](const XrefEntry& e) { return e.kind != XrefEntryKind::InUse; });
        }

        auto loaded = Document::load(PdfBuilder::bytes(file), LoadOptions{});
        ASSERT_TRUE(loaded) << loaded.error().message;
        expect_table(*loaded, in_order, 0, 40);

        // The objects: an in-use entry gives its object where the offset
        // holds that number's object with the entry's generation (every
        // object is written with generation 0); a compressed entry where the
        // object stream's header gives that number at the index. Every other
        // listed number is unreadable, once.
        std::set<PdfObjectId> expected_objects;
        std::set<PdfObjectId> expected_unreadable;
        for (const auto& [number, entry] : expanded(loaded->xref_runs())) {
            if (entry.kind == XrefEntryKind::Free) continue;
            bool readable = false;
            if (entry.kind == XrefEntryKind::InUse && offsets.count(number) != 0 && entry.offset == offsets[number])
                readable = entry.generation == 0;
            if (entry.kind == XrefEntryKind::Compressed && entry.offset == 9 && entry.index < 3 &&
                stream_headers[entry.index] == number) {
                const std::optional<XrefEntry> stream = loaded->xref_entry(9);
                readable = stream->kind == XrefEntryKind::InUse && stream->offset == offsets[9] && stream->generation == 0;
            }
            (readable ? expected_objects : expected_unreadable).insert({number, entry.generation});
        }
        std::set<PdfObjectId> objects;
        for (const auto& [id, object] : loaded->objects())
            if (id.number < 9000) objects.insert(id);
        EXPECT_EQ(objects, expected_objects);
        std::set<PdfObjectId> unreadable;
        std::uint64_t listed = 0;
        for (const UnreadableObjects& run : loaded->unreadable_objects()) {
            for (std::uint64_t number = run.first; number < run.end(); ++number) {
                unreadable.insert({static_cast<std::uint32_t>(number), run.generation});
                ++listed;
            }
        }
        EXPECT_EQ(unreadable, expected_unreadable);
        EXPECT_EQ(listed, unreadable.size());
    }
}

TEST(XrefRuns, ProgressionsLoadTheObjectsTheStreamHeaderNames) {
    // Object 9 holds 20, 21, 22, 40, 41 and 23 at indexes 0 to 5.
    std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    const std::size_t catalog = file.size();
    file += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::string header = "20 0 21 5 22 10 40 15 41 20 23 25 ";
    const std::string body = "(20) (21) (22) (40) (41) (23)";
    const std::size_t stream = file.size();
    file += fmt::format("9 0 obj\n<< /Type /ObjStm /N 6 /First {} /Length {} >>\nstream\n{}{}\nendstream\nendobj\n",
                        header.size(), header.size() + body.size(), header, body);
    auto in_use = [](std::uint32_t number, std::size_t offset) {
        return Written{number, XrefEntry{.kind = XrefEntryKind::InUse, .offset = offset}};
    };
    // Numbers listed at indexes in turn from `index` on.
    auto progression = [](std::uint32_t first, std::uint32_t count, std::uint32_t index) {
        std::vector<Written> rows;
        for (std::uint32_t k = 0; k < count; ++k) rows.push_back(Written{first + k, in_stream(9, index + k)});
        return rows;
    };
    const std::vector<std::vector<Written>> subsections = {
        {in_use(1, catalog)},
        {in_use(9, stream)},
        progression(20, 3, 0),  // as the header lists them
        progression(23, 3, 5),  // 23 at 5; 24 and 25 past the last index
        progression(40, 3, 3),  // 40 and 41 at 3 and 4; 42 at 5, where 23 is
        progression(50, 3, 1),  // indexes whose numbers are others
        progression(60, 2, 2),  // the same, over the indexes of the run before
    };
    const std::size_t xref = file.size();
    file += stream_section(99, subsections, std::nullopt);
    file += fmt::format("startxref\n{}\n%%EOF\n", xref);

    auto loaded = Document::load(PdfBuilder::bytes(file), LoadOptions{});
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->xref_runs().size(), 7u);
    std::vector<std::uint32_t> numbers;
    for (const auto& [id, object] : loaded->objects()) {
        numbers.push_back(id.number);
        if (id.number < 20 || id.number >= 99) continue;
        const std::optional<String> text = object.as_string();
        ASSERT_TRUE(text) << id.number;
        EXPECT_EQ(text->bytes, std::to_string(id.number));
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 9, 20, 21, 22, 23, 40, 41, 99}));
}

// --- A run sharing one offset under the scan budget --------------------------

// A file whose entries 1 to `run` all give `target` (as one run) or, with
// `alternate`, give `target` and a copy of its bytes in turn (one run per
// entry); entries after them give objects of their own. Both files are the
// same length, so the loader's scan budget is the same.
std::string shared_offset_file(const std::string& target, std::uint32_t run, std::uint32_t later,
                               std::uint32_t payload, bool alternate) {
    std::string file = "%PDF-1.7\n";
    const std::size_t first_copy = file.size();
    file += target;
    const std::size_t second_copy = file.size();
    file += target;
    std::vector<std::size_t> later_offsets;
    for (std::uint32_t k = 1; k <= later; ++k) {
        later_offsets.push_back(file.size());
        file += fmt::format("{} 0 obj\n({})\nendobj\n", run + k, std::string(payload, 'p'));
    }
    std::string data = stream_row(Written{0, XrefEntry{.kind = XrefEntryKind::Free, .generation = 65535}});
    for (std::uint32_t number = 1; number <= run; ++number) {
        const std::size_t at = alternate && number % 2 == 0 ? second_copy : first_copy;
        data += stream_row(Written{number, XrefEntry{.kind = XrefEntryKind::InUse, .offset = at}});
    }
    for (std::size_t offset : later_offsets)
        data += stream_row(Written{0, XrefEntry{.kind = XrefEntryKind::InUse, .offset = offset}});
    const std::size_t xref_at = file.size();
    file += fmt::format("{} 0 obj\n<< /Type /XRef /W [1 4 2] /Size {} /Length {} >>\nstream\n", run + later + 1,
                        run + later + 1, data.size());
    file += data + "\nendstream\nendobj\n";
    file += fmt::format("startxref\n{}\n%%EOF\n", xref_at);
    return file;
}

TEST(XrefRuns, ARunSharingOneOffsetReadsAsEntriesReadOneByOne) {
    std::mt19937 random(99);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const std::uint32_t run = 1 + below(3000);
        // What the shared offset holds: a comment of any length (now and
        // then longer than the budget left) before a header that names a
        // number inside the run, outside it, or no object at all.
        std::string target;
        if (below(3) != 0) {
            const std::uint32_t comment = below(4) == 0 ? below(60000) : below(300);
            target += "%" + std::string(comment, 'c') + "\n";
        }
        switch (below(5)) {
            case 0: target += fmt::format("{} 0 obj\n(a)\nendobj\n", 1 + below(run)); break;
            case 1: target += fmt::format("{} 0 obj\n(a)\nendobj\n", run + 1 + below(5)); break;
            case 2: target += "x 0 obj\n(a)\nendobj\n"; break;
            case 3: target += "<< /A 1 >>\n"; break;
            default: target += fmt::format("{} 0 obj\n(", 1 + below(run)); break;  // an unterminated string
        }
        const std::uint32_t later = below(40);
        const std::uint32_t payload = below(4000);
        const std::string as_run = shared_offset_file(target, run, later, payload, false);
        const std::string one_by_one = shared_offset_file(target, run, later, payload, true);
        ASSERT_EQ(as_run.size(), one_by_one.size());

        auto a = Document::load(PdfBuilder::bytes(as_run), LoadOptions{});
        auto b = Document::load(PdfBuilder::bytes(one_by_one), LoadOptions{});
        ASSERT_TRUE(a) << a.error().message;
        ASSERT_TRUE(b) << b.error().message;
        ASSERT_LE(a->xref_runs().size(), 3u + later);
        // The entries that fail are listed alike, those of the run in a few
        // records rather than one per number. (The one-by-one file reads
        // half of them at a second copy, nearer the end of the file, so
        // where the scan budget runs out may differ by an entry, and the
        // bytes an unterminated string swallows differ.)
        auto expanded_unreadable = [](const Document& document) {
            std::map<std::uint64_t, UnreadableReason> out;
            for (const UnreadableObjects& record : document.unreadable_objects())
                for (std::uint64_t number = record.first; number < record.end(); ++number)
                    out.emplace(number, record.reason);
            return out;
        };
        const auto as_run_reasons = expanded_unreadable(*a);
        const auto one_by_one_reasons = expanded_unreadable(*b);
        ASSERT_EQ(as_run_reasons.size(), one_by_one_reasons.size());
        for (const auto& [number, reason] : as_run_reasons) {
            ASSERT_EQ(one_by_one_reasons.count(number), 1u) << number;
            const UnreadableReason other = one_by_one_reasons.at(number);
            const bool header_reasons = (reason == UnreadableReason::NoObjectHeader ||
                                         reason == UnreadableReason::OtherObject) &&
                                        (other == UnreadableReason::NoObjectHeader ||
                                         other == UnreadableReason::OtherObject);
            if (header_reasons) {
                EXPECT_EQ(reason, other) << number;
            }
        }
        EXPECT_LE(a->unreadable_objects().size(), 5u + later);
        ASSERT_EQ(a->objects().size(), b->objects().size());
        for (std::size_t i = 0; i < a->objects().size(); ++i) {
            EXPECT_EQ(a->objects()[i].first, b->objects()[i].first) << i;
            if (a->objects()[i].second.as_stream() == nullptr) {
                EXPECT_TRUE(a->objects()[i].second == b->objects()[i].second) << i;
            }
        }
    }
}

}  // namespace
}  // namespace vornel::pdf
