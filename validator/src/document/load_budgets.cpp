#include "document/load_budgets.hpp"

namespace vornel {

namespace {

thread_local LoadBudgets* t_current = nullptr;

}  // namespace

LoadBudgetScope::LoadBudgetScope(std::uint64_t execution_limit, std::uint64_t decoding_limit,
                                 std::uint64_t decoded_by_parser)
    : enclosing_(t_current) {
    if (enclosing_ != nullptr) {
        const std::uint64_t execution_left = enclosing_->execution.remaining();
        execution_shared_ = execution_left <= execution_limit;
        if (execution_shared_) execution_limit = execution_left;
        const std::uint64_t decoding_left = enclosing_->decoding.remaining();
        decoding_shared_ = decoding_left <= decoding_limit;
        if (decoding_shared_) decoding_limit = decoding_left;
    }
    budgets_.execution = ExecutionBudget{execution_limit, 0};
    budgets_.decoding = StreamDecoding(decoding_limit, decoded_by_parser);
    t_current = &budgets_;
}

LoadBudgetScope::~LoadBudgetScope() {
    t_current = enclosing_;
    if (enclosing_ == nullptr) return;
    // An overdraft passes on only where the limit was the enclosing load's.
    const ExecutionBudget& execution = budgets_.execution;
    enclosing_->execution.spend(execution.overdrawn() && !execution_shared_ ? execution.limit : execution.spent);
    const StreamDecoding& decoding = budgets_.decoding;
    if (decoding.overdrawn() && !decoding_shared_) {
        enclosing_->decoding.draw(decoding.limit());
    } else {
        enclosing_->decoding.draw(decoding.used(), decoding.overdrawn());
    }
}

LoadBudgets* LoadBudgetScope::current() { return t_current; }

Expected<std::monostate, PdfError> check_budgets(const LoadBudgets& budgets, std::uint64_t max_total_content_size) {
    if (budgets.execution.overdrawn()) return unexpected(PdfError::content_budget_exceeded(max_total_content_size));
    if (budgets.decoding.overdrawn()) return unexpected(budgets.decoding.exceeded());
    return std::monostate{};
}

}  // namespace vornel
