// The budgets of one load (content execution and stream decoding) and the
// nesting of embedded PDF files, which the loads of PDF files embedded in the
// loaded file draw on in turn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "document/error.hpp"
#include "document/stream_decoding.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/expected.hpp"

namespace vornel {

// The work that content execution may do in one load and what is spent of
// it, and the decoded content it may execute (max_total_content_size) and
// what is decoded of it. A charge or a decode that the budget cannot take is
// still counted, so the budget of a load that ran out stays overdrawn
// (above a limit).
struct ExecutionBudget {
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t spent = 0;
    std::uint64_t content_limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t content_bytes = 0;

    std::uint64_t remaining() const { return limit - std::min(spent, limit); }
    std::uint64_t content_left() const { return content_limit - std::min(content_bytes, content_limit); }
    bool overdrawn() const { return spent > limit || content_bytes > content_limit; }
    void spend(std::uint64_t cost) { spent = saturating_add(spent, cost); }
    void count_content(std::uint64_t bytes) { content_bytes = saturating_add(content_bytes, bytes); }
};

// A total of work that one load may do, counted in the work's own unit,
// and what is spent of it. Work that the total cannot take is still
// counted, so the total of a load that ran out stays overdrawn.
struct WorkBudget {
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t spent = 0;

    std::uint64_t remaining() const { return limit - std::min(spent, limit); }
    bool overdrawn() const { return spent > limit; }
    void spend(std::uint64_t cost) { spent = saturating_add(spent, cost); }
};

// The error of the charstring total that glyph widths spend.
PdfError charstring_work_exceeded(std::uint64_t limit);

// The total of the font program parts one load may check: the bytes that
// the font inspector's readers and FreeType's opens go over while they check
// 'cmap' subtables, CFF INDEXes and the other parts a program declares,
// 2^26 bytes and 16 more per input byte; and its error.
inline constexpr std::uint64_t kFontPartWorkFloor = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kFontPartWorkPerInputByte = 16;
std::uint64_t font_part_work_total(std::uint64_t input_size);
PdfError font_part_work_exceeded(std::uint64_t limit);

// The bound of what the font inspector keeps of the font programs for its
// whole length (glyph lookups, CID maps and the like), in bytes: 2^26 and 8
// more per input byte; and its error.
inline constexpr std::uint64_t kKeptFontFactsFloor = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kKeptFontFactsPerInputByte = 8;
std::uint64_t kept_font_facts_total(std::uint64_t input_size);
PdfError kept_font_facts_exceeded(std::uint64_t limit);

// The total of what FreeType allocates in the font inspector's opens of one
// load, each open's blocks and reallocations summed (FreeTypeMemory's
// allocated), whatever it frees: 2^27 bytes and 64 more per input byte;
// and its error. It needs no model of the open: a route that no estimate
// follows (a program FreeType reads again as another container) still ends
// here once it inflates, copies or builds. It cannot catch work over memory
// already loaded: a pass FreeType makes over the program's bytes, or over
// a block it holds, again and again costs no allocation, and so only the
// estimates of the font part total bound it. An open allocates about what
// the font part total is charged for it (a tenth more for CFF programs of
// 65,535 glyphs, far less for TrueType programs opened without their glyph
// names), so with twice that total's floor and four times its rate, a
// document spends of this total at most about half the share it spends of
// that one.
inline constexpr std::uint64_t kFreeTypeAllocationFloor = std::uint64_t{1} << 27;
inline constexpr std::uint64_t kFreeTypeAllocationPerInputByte = 64;
std::uint64_t freetype_allocation_total(std::uint64_t input_size);
PdfError freetype_allocation_exceeded(std::uint64_t limit);

// The limits of the font inspector's totals for one load.
struct FontWorkLimits {
    std::uint64_t charstrings = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t font_parts = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t kept_font_facts = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t freetype_allocations = std::numeric_limits<std::uint64_t>::max();
};

struct LoadBudgets {
    ExecutionBudget execution;
    // The Type 2 charstring steps that the font inspector's glyph widths
    // read (fonts/cff_program.hpp, cff_charstring_total).
    WorkBudget charstrings;
    // The bytes of font program parts checked (font_part_work_total).
    WorkBudget font_parts;
    // The bytes the font inspector keeps of font programs for its whole
    // length (kept_font_facts_total).
    WorkBudget kept_font_facts;
    // The bytes FreeType allocated in the font inspector's opens
    // (freetype_allocation_total).
    WorkBudget freetype_allocations;
    StreamDecoding decoding;
    // The nesting level of the loaded file: 0 for the file validated, n + 1
    // for a file embedded in a level-n file.
    unsigned embedded_level = 0;
    // The embedded PDF files that the validation has validated, all levels
    // together, and the bound on them, which the outermost load sets from
    // its file (structure/embedded_files.hpp bounds both the nesting and the
    // count).
    std::uint64_t embedded_validations = 0;
    std::uint64_t embedded_validation_limit = std::numeric_limits<std::uint64_t>::max();
};

// The budgets of one load, open on this thread for the lifetime of the
// scope.
//
// A PDF file embedded in another is validated from inside the load of the
// file that embeds it, on the same thread, so the innermost scope open on
// the thread is the load that found it. A load opened inside another starts
// with what the enclosing load has left of each budget (execution, content
// decoded, streams decoded, and each of the font inspector's totals) when
// that is less than its own, and, when it
// ends, its spending is the enclosing load's:
// copies of one file embedded many times cost the budgets of the outermost
// file, not their own each. A load that ran out of what the enclosing load
// had left leaves that load's budget overdrawn too; one that ran out of a
// budget of its own (smaller than what was left) costs the enclosing load
// that budget and no more. A load opened inside another is one nesting level
// deeper, and carries on the enclosing load's count of embedded validations
// under the enclosing load's bound, and hands the count back when it ends.
//
// Loads on other threads never see each other's scopes.
class LoadBudgetScope {
public:
    // The budgets of a load whose own limits are `execution_limit`,
    // `content_limit`, `decoding_limit` and `font_limits`, of which the
    // parser's decodes spent `decoded_by_parser`.
    LoadBudgetScope(std::uint64_t execution_limit, std::uint64_t content_limit, std::uint64_t decoding_limit,
                    std::uint64_t decoded_by_parser, FontWorkLimits font_limits = {});
    ~LoadBudgetScope();
    LoadBudgetScope(const LoadBudgetScope&) = delete;
    LoadBudgetScope& operator=(const LoadBudgetScope&) = delete;

    LoadBudgets& budgets() { return budgets_; }
    // Whether the load is of a file embedded in one being loaded.
    bool nested() const { return enclosing_ != nullptr; }

    // The innermost budgets open on this thread; null outside any load.
    static LoadBudgets* current();

private:
    LoadBudgets budgets_;
    LoadBudgets* enclosing_;
    // Whether each limit is what the enclosing load had left (rather than
    // this load's own, smaller, limit).
    bool execution_shared_ = false;
    bool content_shared_ = false;
    bool decoding_shared_ = false;
    bool charstrings_shared_ = false;
    bool font_parts_shared_ = false;
    bool kept_font_facts_shared_ = false;
    bool freetype_allocations_shared_ = false;
};

// Fails with the error of an overdrawn budget of `budgets`: the execution
// budget's (reported with `max_total_content_size`, as content execution
// reports it), then the decoding budget's, then the charstring total's,
// then the font part total's, then the kept font facts' bound, then the
// total of FreeType's allocations.
Status check_budgets(const LoadBudgets& budgets, std::uint64_t max_total_content_size);

}  // namespace vornel
