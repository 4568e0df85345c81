// The table rules: children of tables and sections, captions, the span grid
// and the header cells. Cases run through the whole document-features
// inspector and check every table list; random tables are compared with a
// plain per-slot layout written here.
#include "structure/tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"
#include "support/loaded_documents.hpp"

namespace vornel::document_features {
namespace {

using test::tagged_document;

using Findings = test::NamedFindings;

// Gathers the nine table finding lists of a summary under short keys. Each expected value below
// names only the lists that hold findings, as entries of the form "message @ object number", so a
// case expecting {} wants every table list empty.
Findings table_findings(const DocumentFeatureSummary& s) {
    const test::NamedList lists[] = {
        {"kids", &s.table_kids_failures},
        {"caption", &s.table_caption_count_failures},
        {"rowspan", &s.table_column_rowspan_failures},
        {"colspan", &s.table_row_colspan_failures},
        {"scope", &s.table_headers_scope_failures},
        {"undefined", &s.table_headers_undefined_failures},
        {"thead", &s.thead_kids_failures},
        {"tbody", &s.tbody_kids_failures},
        {"tfoot", &s.tfoot_kids_failures},
    };
    return test::named_findings(lists);
}

// The inspector's messages, matched word for word. Each expected entry adds " @ " and the number
// of the object the finding names: the Table, the section or the cell.
const std::string kKids = "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption";
const std::string kCaption = "a Table structure element contains more than one Caption child";
const std::string kRowspan = "a Table structure element has columns spanning different numbers of rows";
const std::string kColspan = "a Table structure element has rows spanning different numbers of columns";
const std::string kScope =
    "a TD has no /Headers attribute and its headers cannot be determined algorithmically";
// ids is the list of undefined ids as the inspector quotes it, joined by ", ". Past 1000 bytes it
// is cut and ends with "...", as QuotedIdsAreCut and CellsOverOneHeadersArrayReadItOnce show.
std::string undefined_message(const std::string& ids) {
    return "a TD references undefined header(s) " + ids + " and its headers cannot be determined algorithmically";
}
const std::string kThead = "a THead structure element contains a child other than TR";

// root_entries go into the structure tree root, objects maps object numbers to their bodies, and
// expected holds only the lists that have findings.
struct Case {
    const char* name;
    std::string root_entries;
    std::map<std::uint32_t, std::string> objects;
    Findings expected;
};

// Runs the whole inspector with default options and limits. If the load fails, the failure is
// recorded and empty findings are returned, so the case cannot pass without a report.
Findings inspect_findings(const std::string& root_entries, const std::map<std::uint32_t, std::string>& objects) {
    const pdf::Document document = tagged_document(root_entries, objects);
    auto result = inspect(document, {}, {});
    EXPECT_TRUE(result.has_value()) << result.error().display();
    if (!result) return {};
    return table_findings(*result);
}

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspect_findings(c.root_entries, c.objects), c.expected);
    }
}

// A cell element with the given attribute entries (none: no /A).
std::string cell(const std::string& role, const std::string& attributes = "", const std::string& extra = "") {
    // Each element's /P is object 2, the object the tests read as the structure tree root.
    // Attribute entries go into one /A dictionary owned by /O /Table, and extra goes into the
    // element dictionary itself, as /ID does.
    std::string body = "<< /S /" + role + " /P 2 0 R " + extra;
    if (!attributes.empty()) body += " /A << /O /Table " + attributes + " >>";
    return body + " >>";
}
std::string row(const std::string& kids) { return "<< /S /TR /P 2 0 R /K [" + kids + "] >>"; }

TEST(TableRules, ChildrenAndCaptions) {
    const std::string p = "/P 2 0 R";
    // An MCR kid is accepted under a Table and a THead, but an unmapped /Custom kid is not.
    // Section findings are reported under the section object (4, 5), not under the Table.
    run({
        {"Caption, THead, TBody", "/K 3 0 R",
         {{3, "<< /S /Table " + p + " /K [<< /S /Caption " + p + " >> << /S /THead " + p + " >> << /S /TBody " + p +
                  " >>] >>"}},
         {}},
        {"a P kid", "/K 3 0 R", {{3, "<< /S /Table " + p + " /K [<< /S /P " + p + " >>] >>"}},
         {{"kids", {kKids + " @ 3"}}}},
        {"an unmapped /Custom kid", "/K 3 0 R", {{3, "<< /S /Table " + p + " /K << /S /Custom " + p + " >> >>"}},
         {{"kids", {kKids + " @ 3"}}}},
        {"an MCR kid", "/K 3 0 R", {{3, "<< /S /Table " + p + " /K [<< /Type /MCR /Pg 9 0 R /MCID 0 >>] >>"}}, {}},
        {"two Captions", "/K 3 0 R",
         {{3, "<< /S /Table " + p + " /K [<< /S /Caption " + p + " >> << /S /Caption " + p + " >>] >>"}},
         {{"caption", {kCaption + " @ 3"}}}},
        {"THead with a TR and an MCR", "/K 3 0 R",
         {{3, "<< /S /Table " + p + " /K << /S /THead " + p + " /K [4 0 R << /Type /MCR /Pg 9 0 R /MCID 0 >>] >> >>"},
          {4, row("")}},
         {}},
        {"THead with a TD", "/K 3 0 R", {{3, "<< /S /Table " + p + " /K 4 0 R >>"}, {4, "<< /S /THead /P 2 0 R /K 5 0 R >>"},
                                          {5, cell("TD")}},
         {{"thead", {kThead + " @ 4"}}}},
        {"TBody and TFoot with a P", "/K 3 0 R",
         {{3, "<< /S /Table " + p + " /K [4 0 R 5 0 R] >>"}, {4, "<< /S /TBody /P 2 0 R /K << /S /P /P 2 0 R >> >>"},
          {5, "<< /S /TFoot /P 2 0 R /K << /S /P /P 2 0 R >> >>"}},
         {{"tbody", {"a TBody structure element contains a child other than TR @ 4"}},
          {"tfoot", {"a TFoot structure element contains a child other than TR @ 5"}}}},
    });
}

// A Table (object 3) with rows of cell objects from 10 on, each row given as
// its cells' bodies.
Case table_case(const char* name, const std::vector<std::vector<std::string>>& rows, Findings expected) {
    // Object 3 lists row objects numbered from 100, and cells take numbers from 10 on, row by row.
    // For {{td, td}, {td, td}}, cells 10 and 11 fall in row 100 and cells 12 and 13 in row 101, so
    // "@ 12" names the first cell of the second row. Cases keep to at most 90 cells, since numbers
    // from 100 are rows.
    Case c{name, "/K 3 0 R", {}, std::move(expected)};
    std::string row_refs;
    std::uint32_t number = 10;
    std::uint32_t row_number = 100;
    for (const auto& cells : rows) {
        std::string refs;
        for (const std::string& body : cells) {
            c.objects[number] = body;
            refs += std::to_string(number++) + " 0 R ";
        }
        c.objects[row_number] = row(refs);
        row_refs += std::to_string(row_number++) + " 0 R ";
    }
    c.objects[3] = "<< /S /Table /P 2 0 R /K [" + row_refs + "] >>";
    return c;
}

TEST(TableRules, SpanGrid) {
    const std::string td = cell("TD");
    // Traced with literal_findings. "ColSpan 2, then one cell" gives widths 2 and 1, and column 0
    // is covered in both rows but column 1 only in row 0, so both rules fire. A /ColSpan owned by
    // /O /Layout is not a table span. In an /A array, a later ColSpan 0 leaves the earlier 2 in
    // place, while a later 3 replaces it. The 2^62 RowSpan keeps column 0 taken, so the next row's
    // cell lands in column 1.
    run({
        table_case("two rows of two cells", {{td, td}, {td, td}}, {}),
        table_case("ColSpan 2, then two cells", {{cell("TD", "/ColSpan 2")}, {td, td}}, {}),
        table_case("ColSpan 2, then one cell", {{cell("TD", "/ColSpan 2")}, {td}},
                   {{"rowspan", {kRowspan + " @ 3"}}, {"colspan", {kColspan + " @ 3"}}}),
        table_case("RowSpan 3 in the second row", {{td, td}, {cell("TD", "/RowSpan 3"), td}},
                   {{"rowspan", {kRowspan + " @ 3"}}}),
        table_case("a Layout ColSpan is ignored",
                   {{"<< /S /TD /P 2 0 R /A << /O /Layout /ColSpan 2 >> >>"}, {td, td}},
                   {{"colspan", {kColspan + " @ 3"}}}),
        table_case("a later ColSpan 0 is ignored",
                   {{"<< /S /TD /P 2 0 R /A [<< /O /Table /ColSpan 2 >> << /O /Table /ColSpan 0 >>] >>"}, {td, td}},
                   {}),
        table_case("a later ColSpan 3 overrides",
                   {{"<< /S /TD /P 2 0 R /A [<< /O /Table /ColSpan 2 >> << /O /Table /ColSpan 3 >>] >>"},
                    {td, td, td}},
                   {}),
        table_case("spans near 2^63: a tall cell pushes the next row's cell right",
                   {{cell("TD", "/RowSpan 4611686018427387904")}, {td}},
                   {{"rowspan", {kRowspan + " @ 3"}}, {"colspan", {kColspan + " @ 3"}}}),
        table_case("two rows of one cell of ColSpan 2^63-1", {{cell("TD", "/ColSpan 9223372036854775807")},
                                                              {cell("TD", "/ColSpan 9223372036854775807")}},
                   {}),
    });
}

TEST(TableRules, HeaderCells) {
    const std::string th = cell("TH");
    const std::string td = cell("TD");
    const std::string column = cell("TH", "/Scope /Column");
    // Cells of the first case are TH 10 and 11 and TD 12 to 15. With one Column header, cell 14
    // looks up past TD 12 to TH 10, while 13 and 15 find only the unscoped TH 11. In "undefined id
    // quoted", h1 is TH 10's /ID but zz is defined nowhere, so only zz is quoted. The corner TD 10
    // at row 0, column 0 is never judged.
    run({
        table_case("headers without scope", {{th, th}, {td, td}, {td, td}},
                   {{"scope", {kScope + " @ 12", kScope + " @ 13", kScope + " @ 14", kScope + " @ 15"}}}),
        table_case("every TH with /Scope /Column", {{column, column}, {td, td}}, {}),
        table_case("one TH with /Scope /Column", {{column, th}, {td, td}, {td, td}},
                   {{"scope", {kScope + " @ 13", kScope + " @ 15"}}}),
        table_case("a row header reaches along its row", {{td, th}, {cell("TH", "/Scope /Row"), td}}, {}),
        table_case("undefined id quoted",
                   {{cell("TH", "", "/ID (h1)"), th}, {cell("TD", "/Headers [(h1) (zz)]"), td}},
                   {{"undefined", {undefined_message("zz") + " @ 12"}}, {"scope", {kScope + " @ 13"}}}),
        table_case("all ids defined", {{cell("TH", "", "/ID (h1)"), cell("TH", "", "/ID (h2)")},
                                        {cell("TD", "/Headers [(h1) (h2)]"), cell("TD", "/Headers [(h2)]")}},
                   {}),
        table_case("the corner cell", {{td, th}, {th, td}}, {{"scope", {kScope + " @ 13"}}}),
        table_case("an invalid grid silences the header rule", {{th}, {td, td}}, {{"colspan", {kColspan + " @ 3"}}}),
    });
}

// ---- Random tables against a per-slot layout ----

struct ModelCell {
    bool header = false;
    // Values below zero are written to the file as well; span_of reads any value up to 0 as a span
    // of 1.
    std::int64_t row_span = 0;  // as written; 0 means absent
    std::int64_t column_span = 0;
    std::string id;  // empty: none
    std::vector<std::string> headers;
    std::string scope;  // empty: none
    // Object number of the cell element; findings name it.
    std::uint32_t number = 0;
};
struct ModelRow {
    std::vector<ModelCell> cells;
    // Object number of the TR element.
    std::uint32_t number = 0;
};
struct ModelKid {
    // Only P among these roles is an invalid Table child; Caption is allowed but counted.
    std::string role;  // TR, THead, TBody, TFoot, Caption, P
    std::vector<ModelRow> rows;  // one row for TR, the section's rows
    // Only sections get one. It is written after the section's rows and reported under the
    // section's number.
    bool stray_kid = false;      // a section's P kid
    // For a TR kid this number is drawn but unused, since the row is written under its own number.
    std::uint32_t number = 0;
};

// A written 3 gives 3, while 0 (absent) and -2 both give 1.
std::uint64_t span_of(std::int64_t written) { return written > 0 ? static_cast<std::uint64_t>(written) : 1; }

// The table rules applied slot by slot, as the rules describe them.
Findings literal_findings(const std::vector<ModelKid>& kids) {
    Findings out;
    const std::string table = " @ 3";
    bool invalid_kid = false;
    int captions = 0;
    std::vector<const ModelRow*> rows;
    for (const ModelKid& kid : kids) {
        if (kid.role == "P") invalid_kid = true;
        if (kid.role == "Caption") ++captions;
        // Rows of TR kids and of all three sections are joined in kid order, so a THead listed
        // after a TBody adds its rows later.
        if (kid.role == "TR" || kid.role == "THead" || kid.role == "TBody" || kid.role == "TFoot")
            for (const ModelRow& r : kid.rows) rows.push_back(&r);
    }
    if (invalid_kid) out["kids"].push_back(kKids + table);
    if (captions > 1) out["caption"].push_back(kCaption + table);

    // occupancy[c] is one past the last row any cell covers in column c. widths[i] is one past the
    // rightmost column row i uses, counting columns still covered from above.
    std::vector<std::uint64_t> occupancy;
    std::vector<std::uint64_t> widths;
    for (std::uint64_t i = 0; i < rows.size(); ++i) {
        std::uint64_t width = 0;
        // Columns covered from above widen a row even if it places nothing there. A RowSpan 2 cell
        // in column 3 of row 0 makes row 1 at least 4 wide.
        for (std::uint64_t c = 0; c < occupancy.size(); ++c)
            if (occupancy[c] > i) width = c + 1;
        for (const ModelCell& cell : rows[i]->cells) {
            const std::uint64_t rs = span_of(cell.row_span);
            const std::uint64_t cs = span_of(cell.column_span);
            std::uint64_t l = 0;
            // Moves right to the first run of cs columns all free at row i. Columns past the end
            // of occupancy are free, so the loop ends.
            while (true) {
                bool fits = true;
                for (std::uint64_t c = l; c < l + cs; ++c)
                    if (c < occupancy.size() && occupancy[c] > i) fits = false;
                if (fits) break;
                ++l;
            }
            if (occupancy.size() < l + cs) occupancy.resize(l + cs, 0);
            for (std::uint64_t c = l; c < l + cs; ++c) occupancy[c] = std::max(occupancy[c], i + rs);
            width = std::max(width, l + cs);
        }
        widths.push_back(width);
    }
    // Neighbouring columns ending at different rows give one rowspan finding for the table. For
    // example, occupancy {2, 1} differs, and no rows gives none.
    if (std::adjacent_find(occupancy.begin(), occupancy.end(), std::not_equal_to<>()) != occupancy.end())
        out["rowspan"].push_back(kRowspan + table);
    // The row widths must all be equal, so a table of zero or one row never has a colspan finding.
    if (std::adjacent_find(widths.begin(), widths.end(), std::not_equal_to<>()) != widths.end())
        out["colspan"].push_back(kColspan + table);

    // The header grid.
    struct Placed {
        // A cell and the row and column of its top-left slot in the strict grid.
        const ModelCell* cell;
        std::uint64_t row, column;
    };
    std::vector<Placed> placed;
    // With no rows there is no grid and no header finding.
    bool valid = !rows.empty();
    std::uint64_t grid_width = 0;
    // The grid is as wide as the sum of the first row's spans; later rows must fill exactly this
    // width.
    if (valid)
        for (const ModelCell& cell : rows[0]->cells) grid_width += span_of(cell.column_span);
    // Each slot holds the index in placed of the cell covering it, or -1 while empty.
    std::vector<std::vector<int>> grid(rows.size(), std::vector<int>(grid_width, -1));
    for (std::uint64_t i = 0; valid && i < rows.size(); ++i) {
        std::uint64_t pointer = 0;
        bool own = false;
        for (const ModelCell& cell : rows[i]->cells) {
            const std::uint64_t rs = span_of(cell.row_span);
            const std::uint64_t cs = span_of(cell.column_span);
            while (pointer < grid_width && grid[i][pointer] >= 0) ++pointer;
            // A cell sticking out right of the width or below the last row makes the whole grid
            // invalid. In {{th}, {td, td}} the width is 1, and the second td starts at column 1.
            if (pointer + cs > grid_width || i + rs > rows.size()) {
                valid = false;
                break;
            }
            for (std::uint64_t r = i; r < i + rs; ++r)
                for (std::uint64_t c = pointer; c < pointer + cs; ++c)
                    if (grid[r][c] >= 0) valid = false;
            if (!valid) break;
            for (std::uint64_t r = i; r < i + rs; ++r)
                for (std::uint64_t c = pointer; c < pointer + cs; ++c) grid[r][c] = static_cast<int>(placed.size());
            placed.push_back(Placed{&cell, i, pointer});
            pointer += cs;
            own = true;
        }
        // Every row must place a cell of its own unless the grid has no width.
        if (!own && grid_width != 0) valid = false;
    }
    // A short row leaves empty slots, which also makes the grid invalid.
    for (const auto& line : grid)
        for (int slot : line)
            if (slot < 0) valid = false;
    if (valid) {
        std::vector<std::string> ids;
        // all_scoped stays true when every header has some /Scope, None included, or when there
        // are no headers at all. Then no data cell is judged.
        bool all_scoped = true;
        for (const Placed& p : placed) {
            if (!p.cell->header) continue;
            if (!p.cell->id.empty()) ids.push_back(p.cell->id);
            if (p.cell->scope.empty()) all_scoped = false;
        }
        // Looks up every column the cell covers and left along every row it covers. Data cells
        // before the first header are passed over, and after a run of headers the next data cell
        // ends that line. The result is true when a header met upward has Column or Both, or one
        // met leftward has Row or Both.
        auto connected = [&](const Placed& p) {
            const std::uint64_t rs = span_of(p.cell->row_span);
            const std::uint64_t cs = span_of(p.cell->column_span);
            for (std::uint64_t c = p.column; p.row > 0 && c < p.column + cs; ++c) {
                bool in_headers = false;
                // Counts down from p.row-1 to 0; the p.row > 0 test above skips top-row cells,
                // which have nothing above them.
                for (std::uint64_t r = p.row; r-- > 0;) {
                    const ModelCell* slot = placed[grid[r][c]].cell;
                    if (!slot->header) {
                        if (in_headers) break;
                        continue;
                    }
                    in_headers = true;
                    if (slot->scope == "Column" || slot->scope == "Both") return true;
                }
            }
            for (std::uint64_t r = p.row; p.column > 0 && r < p.row + rs; ++r) {
                bool in_headers = false;
                for (std::uint64_t c = p.column; c-- > 0;) {
                    const ModelCell* slot = placed[grid[r][c]].cell;
                    if (!slot->header) {
                        if (in_headers) break;
                        continue;
                    }
                    in_headers = true;
                    if (slot->scope == "Row" || slot->scope == "Both") return true;
                }
            }
            return false;
        };
        for (const Placed& p : placed) {
            if (all_scoped) break;
            // Only data cells are judged, never the slot at row 0, column 0.
            if (p.cell->header || (p.row == 0 && p.column == 0)) continue;
            const std::string at = " @ " + std::to_string(p.cell->number);
            // Ids no header /ID defines are quoted in written order with repeats kept, and only if
            // the cell also has no scoped header in line. With every id defined, the cell passes
            // even when unconnected.
            if (!p.cell->headers.empty()) {
                std::string missing;
                for (const std::string& h : p.cell->headers) {
                    if (std::find(ids.begin(), ids.end(), h) != ids.end()) continue;
                    missing += (missing.empty() ? "" : ", ") + h;
                }
                if (!missing.empty() && !connected(p)) out["undefined"].push_back(undefined_message(missing) + at);
            } else if (!connected(p)) {
                out["scope"].push_back(kScope + at);
            }
        }
    }
    // Stray section kids are reported under the section's object whatever the grid holds.
    for (const ModelKid& kid : kids) {
        if (!kid.stray_kid) continue;
        const std::string name = kid.role == "THead" ? "thead" : kid.role == "TBody" ? "tbody" : "tfoot";
        out[name].push_back("a " + kid.role + " structure element contains a child other than TR @ " +
                            std::to_string(kid.number));
    }
    return out;
}

TEST(TableRules, RandomTablesMatchTheSlotLayout) {
    // The fixed seed gives the same 400 tables on every run, so a mismatch traced by its round can
    // be repeated.
    std::mt19937 random(2026);
    // Returns 0 to n-1.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const ids[] = {"h1", "h2", "h3", "zz"};
    // The empty scope is listed twice, so a header has no /Scope one time in three.
    const char* const scopes[] = {"", "", "Column", "Row", "Both", "None"};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::uint32_t number = 10;
        auto make_row = [&]() {
            ModelRow r;
            const int count = pick(6);
            for (int k = 0; k < count; ++k) {
                ModelCell c;
                c.header = pick(3) == 0;
                // One cell in three gets a span drawn from -2 to 4, so zero and negative spans
                // reach the file too.
                c.row_span = pick(3) == 0 ? pick(7) - 2 : 0;
                c.column_span = pick(3) == 0 ? pick(7) - 2 : 0;
                // Header ids come only from h1 to h3, while data cells may also name zz, which no
                // header can define.
                if (c.header && pick(2) == 0) c.id = ids[pick(3)];
                if (c.header) c.scope = scopes[pick(6)];
                if (!c.header && pick(2) == 0) {
                    const int headers = pick(3);
                    for (int h = 0; h < headers; ++h) c.headers.push_back(ids[pick(4)]);
                }
                // One counter from 10 numbers cells, then their row, then a section after its
                // rows. Object numbers therefore never repeat within a round and stay clear of
                // objects 2 and 3.
                c.number = number++;
                r.cells.push_back(c);
            }
            r.number = number++;
            return r;
        };
        std::vector<ModelKid> kids;
        const int kid_count = 1 + pick(5);
        for (int k = 0; k < kid_count; ++k) {
            ModelKid kid;
            const int kind = pick(10);
            // Half of the kids are TR; THead, TBody, TFoot, Caption and P each come one time in
            // ten.
            kid.role = kind < 5 ? "TR" : kind == 5 ? "THead" : kind == 6 ? "TBody" : kind == 7 ? "TFoot"
                                                                          : kind == 8 ? "Caption" : "P";
            if (kid.role == "TR") kid.rows.push_back(make_row());
            if (kid.role == "THead" || kid.role == "TBody" || kid.role == "TFoot") {
                // A section may have no rows at all.
                const int rows = pick(3);
                for (int r = 0; r < rows; ++r) kid.rows.push_back(make_row());
                kid.stray_kid = pick(4) == 0;
            }
            kid.number = number++;
            kids.push_back(kid);
        }
        // Written as a document.
        std::map<std::uint32_t, std::string> objects;
        auto write_row = [&objects](const ModelRow& r) {
            std::string refs;
            for (const ModelCell& c : r.cells) {
                // /ID goes in the cell dictionary itself. The table attributes go into one /A
                // owned by /O /Table, left out when there are none.
                std::string body = "<< /S /" + std::string(c.header ? "TH" : "TD") + " /P 2 0 R";
                if (!c.id.empty()) body += " /ID (" + c.id + ")";
                std::string attributes;
                if (c.row_span != 0) attributes += " /RowSpan " + std::to_string(c.row_span);
                if (c.column_span != 0) attributes += " /ColSpan " + std::to_string(c.column_span);
                if (!c.scope.empty()) attributes += " /Scope /" + c.scope;
                if (!c.headers.empty()) {
                    attributes += " /Headers [";
                    for (const std::string& h : c.headers) attributes += "(" + h + ") ";
                    attributes += "]";
                }
                if (!attributes.empty()) body += " /A << /O /Table" + attributes + " >>";
                objects[c.number] = body + " >>";
                refs += std::to_string(c.number) + " 0 R ";
            }
            objects[r.number] = row(refs);
            return std::to_string(r.number) + " 0 R ";
        };
        std::string table_refs;
        for (const ModelKid& kid : kids) {
            // A TR kid is written as its own row object.
            if (kid.role == "TR") {
                table_refs += write_row(kid.rows[0]);
                continue;
            }
            // Caption and P kids have no rows and are written as elements with an empty /K.
            std::string refs;
            for (const ModelRow& r : kid.rows) refs += write_row(r);
            // The stray P is a direct dictionary after the section's rows.
            if (kid.stray_kid) refs += "<< /S /P /P 2 0 R >> ";
            objects[kid.number] = "<< /S /" + kid.role + " /P 2 0 R /K [" + refs + "] >>";
            table_refs += std::to_string(kid.number) + " 0 R ";
        }
        objects[3] = "<< /S /Table /P 2 0 R /K [" + table_refs + "] >>";
        EXPECT_EQ(inspect_findings("/K 3 0 R", objects), literal_findings(kids));
    }
}

// ---- Hostile shapes ----

std::string repeated(const std::string& item, std::size_t count) {
    std::string out;
    out.reserve(item.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += item;
    return out;
}

TEST(TableRules, SharedRowsEndWithTheObjectCountError) {
    // Only three distinct objects, but the Table lists row 4 a million times and the row lists
    // cell 5 a thousand times. The expected object-count error, with 1000000 as the limit under
    // default SafetyLimits, shows that repeated listings are counted.
    const pdf::Document document = tagged_document(
        "/K 3 0 R", {{3, "<< /S /Table /P 2 0 R /K [" + repeated("4 0 R ", 1000000) + "] >>"},
                     {4, row(repeated("5 0 R ", 1000))},
                     {5, cell("TD")}});
    auto result = inspect(document, {}, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PdfError::object_count_exceeded(1000001, 1000000));
}

TEST(TableRules, HeaderIdsBeyondTheBudgetEndWithTheObjectCountError) {
    // One cell lists attribute object 6 a million times, each holding a million /Headers strings.
    // Reading them is held to the same object count and ends with the same error.
    const pdf::Document document = tagged_document(
        "/K 3 0 R", {{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"},
                     {4, row("5 0 R")},
                     {5, "<< /S /TD /P 2 0 R /A [" + repeated("6 0 R ", 1000000) + "] >>"},
                     {6, "<< /O /Table /Headers [" + repeated("(a)", 1000000) + "] >>"}});
    auto result = inspect(document, {}, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PdfError::object_count_exceeded(1000001, 1000000));
}

TEST(TableRules, AlternatingSpansUnderNarrowRows) {
    // A row of 10^5 cells, tall and short in turn, then 999 rows of one cell:
    // each narrow row fills the first gap a short cell left.
    std::string rows = "4 0 R " + repeated("5 0 R ", 999);
    // Row 0 places tall cells in even columns, covering rows 0 to 999. Each one-cell row covers
    // only itself, so every narrow row takes column 1 again. Widths are 100000 then 99999, and
    // columns end after rows 1000, 1000 and 1 in turn, so each span rule gives exactly one
    // finding. The slot layout above would scan 10^5 columns in each of 1000 rows here.
    const pdf::Document document = tagged_document(
        "/K 3 0 R", {{3, "<< /S /Table /P 2 0 R /K [" + rows + "] >>"},
                     {4, row(repeated("6 0 R 7 0 R ", 50000))},
                     {5, row("7 0 R")},
                     {6, cell("TD", "/RowSpan 1000")},
                     {7, cell("TD")}});
    auto result = inspect(document, {}, {});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->table_column_rowspan_failures.size(), 1u);
    EXPECT_EQ(result->table_row_colspan_failures.size(), 1u);
}

// Data cells whose /Headers is one array read its ids once, and each long id
// string is numbered once, however many cells and arrays name it; every cell
// still makes its own finding with its own quote.
TEST(TableRules, CellsOverOneHeadersArrayReadItOnce) {
    // The first entry of array 8 is 1500 bytes and undefined, and each cell quotes its first 1000
    // bytes with "...". The reference to object 7 resolves to the header's own id, so it is not
    // quoted. One header_arrays derivation with 1, 3 or 30 cells shows the array is read once, and
    // two id_numbers derivations show each long string is numbered once.
    const std::string header_id(1500, 'h');
    for (std::uint32_t cells : {1u, 3u, 30u}) {
        SCOPED_TRACE(cells);
        // Row 4 holds the header cell 5 with /ID 7; rows 10.. hold the data
        // cells 100.., each over the array 8: an undefined id (the header's
        // but its last byte) and the header's own id object.
        std::map<std::uint32_t, std::string> objects = {
            {4, row("5 0 R")},
            {5, "<< /S /TH /P 4 0 R /ID 7 0 R >>"},
            {7, "(" + header_id + ")"},
            {8, "[(" + header_id.substr(1) + "x) 7 0 R]"},
        };
        std::string rows = "4 0 R";
        for (std::uint32_t i = 0; i < cells; ++i) {
            rows += " " + std::to_string(10 + i) + " 0 R";
            objects[10 + i] = row(std::to_string(100 + i) + " 0 R");
            objects[100 + i] = cell("TD", "/Headers 8 0 R");
        }
        objects[3] = "<< /S /Table /P 2 0 R /K [" + rows + "] >>";
        const pdf::Document document = tagged_document("/K 3 0 R", objects);
        const SafetyLimits limits;
        TableLoadState state;
        // The whole max_object_count is the budget, and state is shared with
        // table_header_failures, whose derivation counts are checked after it.
        auto table_rows_read =
            table_rows(document, *document.find({3, 0})->as_dictionary(), RoleMap{}, limits, limits.max_object_count,
                       state);
        ASSERT_TRUE(table_rows_read.has_value());
        FindingBytes held;
        auto failures = table_header_failures(*table_rows_read, limits, state, held);
        ASSERT_TRUE(failures.has_value());
        EXPECT_EQ(state.header_arrays.derivations(), 1u);
        EXPECT_EQ(state.id_numbers.derivations(), 2u);
        std::vector<RuleFailure> expected;
        for (std::uint32_t i = 0; i < cells; ++i)
            expected.push_back(RuleFailure{undefined_message(std::string(1000, 'h') + "..."), PdfObjectId{100 + i, 0}});
        EXPECT_EQ(failures->undefined_failures, expected);
        EXPECT_TRUE(failures->scope_failures.empty());
    }
}

TEST(TableRules, QuotedIdsAreCut) {
    // Cell 7 names one 600-byte id twice, both undefined, and its only header kind, TH 6, has no
    // /Scope. The quote keeps the repeat and counts the ", " separator: 600 + 2 bytes, then 398
    // bytes of the second id fill the 1000, followed by "...".
    const std::string id(600, 'x');
    const pdf::Document document = tagged_document(
        "/K 3 0 R", {{3, "<< /S /Table /P 2 0 R /K [4 0 R 5 0 R] >>"},
                     {4, row("6 0 R 6 0 R")},
                     {5, row("6 0 R 7 0 R")},
                     {6, cell("TH")},
                     {7, cell("TD", "/Headers [(" + id + ") (" + id + ")]")}});
    auto result = inspect(document, {}, {});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->table_headers_undefined_failures.size(), 1u);
    const std::string quoted = id + ", " + std::string(1000 - 602, 'x') + "...";
    EXPECT_EQ(result->table_headers_undefined_failures[0].message, undefined_message(quoted));
}

TEST(TableRules, QuotedIdsAreCutAtACharacter) {
    // A character of two bytes ends the 1000; an ill-formed byte is one
    // U+FFFD of its own.
    struct Case {
        std::string id;  // as written in the file
        std::string quoted;
    };
    // The \303\251 escapes write two bytes of one character in the PDF string. In the first case
    // that character crosses the 1000th byte, is kept whole, and "..." follows for the cut z. The
    // second case ends there, so nothing is cut and no "..." is added. In the third, the
    // ill-formed byte and a fill bytes 999 and 1000, and b is cut.
    const std::vector<Case> cases = {
        {std::string(999, 'x') + "\\303\\251z", std::string(999, 'x') + "\xC3\xA9..."},
        {std::string(999, 'x') + "\\303\\251", std::string(999, 'x') + "\xC3\xA9"},
        {std::string(998, 'x') + "\\377ab", std::string(998, 'x') + "\xEF\xBF\xBD" "a..."},
    };
    for (const Case& c : cases) {
        const pdf::Document document = tagged_document(
            "/K 3 0 R", {{3, "<< /S /Table /P 2 0 R /K [4 0 R 5 0 R] >>"},
                         {4, row("6 0 R")},
                         {5, row("7 0 R")},
                         {6, cell("TH")},
                         {7, cell("TD", "/Headers [(" + c.id + ")]")}});
        auto result = inspect(document, {}, {});
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->table_headers_undefined_failures.size(), 1u);
        EXPECT_EQ(result->table_headers_undefined_failures[0].message, undefined_message(c.quoted));
    }
}

}  // namespace
}  // namespace vornel::document_features
