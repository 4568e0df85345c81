// The table rules of structure elements with role Table, THead, TBody and
// TFoot: which children a table and its sections may have, a single caption,
// a regular grid of rows and columns once RowSpan and ColSpan are applied, and
// data cells whose headers can be determined.
//
// Spans are numbers up to 2^63-1, so nothing here is allocated or looped per
// column or per row of the grid: column and row positions are 128-bit, the
// occupied columns are kept as runs, and a table costs O(n log n) in its row
// and cell occurrences.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/load_budgets.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/shared_facts.hpp"
#include "document/string_numbers.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"
#include "structure/role_map.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace document_features {

// A column or row position on a table's grid.
using TablePosition = unsigned __int128;

// What the findings of a structure-tree walk hold (each its message and an
// allowance for its record) and the most they may hold: an element reached
// through many /K entries makes its findings at every reach, so the load
// bounds them in proportion to its input, and past the bound the walk ends
// with the work-budget error.
class FindingBytes {
public:
    explicit FindingBytes(std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) : held_{.limit = limit} {}

    // Counts `finding`; false once what is counted passes the bound.
    bool add(const RuleFailure& finding);
    bool exceeded() const { return held_.overdrawn(); }
    PdfError error() const;

private:
    WorkBudget held_;
};

// An id of a cell's /ID or of a /Headers array: its bytes, and a number that
// ids of the same bytes share, so that ids are compared by their numbers.
struct TableId {
    std::string_view bytes;
    std::uint64_t number = 0;
};

// What the table rules read of one TH or TD cell dictionary: its spans (each
// at least 1), its /ID, the ids of its /Headers and its /Scope.
struct TableCellData {
    std::uint64_t row_span = 1;
    std::uint64_t column_span = 1;
    std::optional<TableId> id;
    // The strings of each /Headers array in turn, the arrays' lists shared
    // by the cells and attribute objects that name the same array.
    std::vector<const std::vector<TableId>*> header_ids;
    std::optional<std::string_view> scope;
};

// The table work of one load: the cells already read (each cell dictionary is
// read once, shared rows included), the ids of each /Headers array (read
// once per array), the numbers of the id strings, and the work spent outside
// the walk's count (attribute items, /Headers elements, header-id
// comparisons), which may not pass 16 times max_object_count. Ids are
// compared by number, so that a comparison costs one unit whatever their
// length.
struct TableLoadState {
    std::map<const pdf::Dictionary*, TableCellData> cells;
    SharedFacts<std::vector<TableId>> header_arrays;
    StringNumbers id_numbers;
    std::uint64_t work = 0;
};

// One direct structure kid with a role.
struct TableStructureKid {
    std::string_view role;
    const pdf::Dictionary* element = nullptr;
    std::optional<PdfObjectId> id;  // present when the /K item is a reference
};

// One cell of a table row, with what was read of it.
struct TableCell {
    TableStructureKid kid;
    const TableCellData* data = nullptr;
};

// The rows of a table, each its TH and TD cells in order.
using TableRows = std::vector<std::vector<TableCell>>;

// One TH or TD cell placed on the header grid, at its top-left slot.
struct TableGridCell {
    std::string_view role;
    std::optional<PdfObjectId> id;
    const TableCellData* data = nullptr;
    TablePosition row = 0;
    TablePosition column = 0;
    std::uint64_t row_span = 1;
    std::uint64_t column_span = 1;
};

// Row widths and column heights of the span grid; the column heights as runs
// of equal height, each with the column just past its end.
struct TableGridSpans {
    std::vector<TablePosition> row_widths;
    std::vector<std::pair<TablePosition, TablePosition>> column_height_runs;  // (end column, height)
};

// The findings of the header rule: no /Headers and no connected header, and
// /Headers naming ids of no header cell.
struct TableHeaderFailures {
    std::vector<RuleFailure> scope_failures;
    std::vector<RuleFailure> undefined_failures;
};

// The direct structure kids of `element` that have a role, in /K order (the
// items of a /K array, or the one object /K resolves to; a /K array longer
// than max_object_count fails with the object-count error). `allowance` is
// decreased by every /K item looked at; past 0, the object-count error.
Expected<std::vector<TableStructureKid>, PdfError> table_structure_kids(const pdf::Document& document,
                                                                       const pdf::Dictionary& element,
                                                                       const RoleMap& role_map,
                                                                       const SafetyLimits& limits,
                                                                       std::uint64_t& allowance);

// A direct structure kid of a Table has a role other than TR, THead, TBody,
// TFoot or Caption, or none.
Expected<bool, PdfError> table_contains_invalid_child(const pdf::Document& document, const pdf::Dictionary& element,
                                                      const RoleMap& role_map, const SafetyLimits& limits);
// More than one direct structure kid of a Table has role Caption.
Expected<bool, PdfError> table_contains_multiple_captions(const pdf::Document& document,
                                                          const pdf::Dictionary& element, const RoleMap& role_map,
                                                          const SafetyLimits& limits);
// A direct structure kid of a THead, TBody or TFoot has a role other than TR,
// or none.
Expected<bool, PdfError> table_section_contains_invalid_child(const pdf::Document& document,
                                                              const pdf::Dictionary& element,
                                                              const RoleMap& role_map, const SafetyLimits& limits);

// What one cell dictionary holds for the table rules (its spans among
// them), read once per load.
Expected<const TableCellData*, PdfError> table_cell_data(const pdf::Document& document, const pdf::Dictionary& cell,
                                                         const SafetyLimits& limits, TableLoadState& state);

// The rows of a table: its TR kids, and the TR kids of its THead, TBody and
// TFoot kids in their place, each with its TH and TD cells. More row, section
// and cell occurrences than `allowance` end with the object-count error.
Expected<TableRows, PdfError> table_rows(const pdf::Document& document, const pdf::Dictionary& table,
                                         const RoleMap& role_map, const SafetyLimits& limits,
                                         std::uint64_t allowance, TableLoadState& state);

// The span grid: cells placed first-fit from column 0, row after row.
TableGridSpans table_grid_spans(const TableRows& rows);
bool table_has_unequal_column_row_spans(const TableGridSpans& spans);
bool table_has_unequal_row_column_spans(const TableGridSpans& spans);

// The header grid: the cells in row-major order of their top-left slots, or
// none when the rows do not lay out as a full grid as wide as the first row.
std::optional<std::vector<TableGridCell>> table_grid(const TableRows& rows);

// For each cell of `grid`, in order: a TH with /Scope Column or Both is met
// above it in one of its columns, or one with Row or Both to its left in one
// of its rows, in the first run of TH slots each scan meets.
std::vector<bool> table_has_connected_header(const std::vector<TableGridCell>& grid);

// The findings of the header rule for one table, in row-major order, each
// counted in `held` as it is made.
Expected<TableHeaderFailures, PdfError> table_header_failures(const TableRows& rows, const SafetyLimits& limits,
                                                              TableLoadState& state, FindingBytes& held);

}  // namespace document_features
}  // namespace vornel
