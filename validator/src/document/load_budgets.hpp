// The budgets of one load (content execution and stream decoding), which
// the loads of PDF files embedded in the loaded file draw on in turn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "document/error.hpp"
#include "document/stream_decoding.hpp"
#include "platform/expected.hpp"

namespace vornel {

// The work that content execution may do in one load and what is spent of
// it. A charge the budget cannot pay is still counted, so the budget of a
// load that ran out stays overdrawn (spent above the limit).
struct ExecutionBudget {
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t spent = 0;

    std::uint64_t remaining() const { return limit - std::min(spent, limit); }
    bool overdrawn() const { return spent > limit; }
    void spend(std::uint64_t cost) {
        spent = cost > std::numeric_limits<std::uint64_t>::max() - spent ? std::numeric_limits<std::uint64_t>::max()
                                                                         : spent + cost;
    }
};

struct LoadBudgets {
    ExecutionBudget execution;
    StreamDecoding decoding;
};

// The budgets of one load, open on this thread for the lifetime of the
// scope.
//
// A PDF file embedded in another is validated from inside the load of the
// file that embeds it, on the same thread, so the innermost scope open on
// the thread is the load that found it. A load opened inside another starts
// with what the enclosing load has left of each budget when that is less
// than its own, and, when it ends, its spending is the enclosing load's:
// copies of one file embedded many times cost the budgets of the outermost
// file, not their own each. A load that ran out of what the enclosing load
// had left leaves that load's budget overdrawn too; one that ran out of a
// budget of its own (smaller than what was left) costs the enclosing load
// that budget and no more.
//
// Loads on other threads never see each other's scopes.
class LoadBudgetScope {
public:
    // The budgets of a load whose own limits are `execution_limit` and
    // `decoding_limit`, of which the parser's decodes spent
    // `decoded_by_parser`.
    LoadBudgetScope(std::uint64_t execution_limit, std::uint64_t decoding_limit, std::uint64_t decoded_by_parser);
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
    bool decoding_shared_ = false;
};

// Fails with the error of an overdrawn budget of `budgets`: the execution
// budget's (reported with `max_total_content_size`, as content execution
// reports it), then the decoding budget's.
Expected<std::monostate, PdfError> check_budgets(const LoadBudgets& budgets, std::uint64_t max_total_content_size);

}  // namespace vornel
