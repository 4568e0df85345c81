/*
 * Tracks the budgets of nested loads on one thread through a per-thread pointer to the innermost
 * open scope. A LoadBudgetScope's constructor lowers each of its limits to what the enclosing load
 * has left and makes itself current. Its destructor makes the enclosing load current again and
 * charges it with what this load spent, so scopes must close in the reverse order of their
 * opening. check_budgets turns the first overdrawn budget into its error, and the total functions
 * scale the font limits with the input size.
 */
#include "document/load_budgets.hpp"

namespace vornel {

namespace {

// Null outside any load; each scope saves the value it found and puts it back when it ends.
thread_local LoadBudgets* t_current = nullptr;

}  // namespace

LoadBudgetScope::LoadBudgetScope(std::uint64_t execution_limit, std::uint64_t content_limit,
                                 std::uint64_t decoding_limit, std::uint64_t decoded_by_parser,
                                 FontWorkLimits font_limits)
    : enclosing_(t_current) {
    // A limit of the enclosing load binds where it leaves less than this
    // load's own; where they are equal, this load's own limit is the one.
    auto cut = [](std::uint64_t& own, std::uint64_t left) {
        // With own 1000 and left 400, own becomes 400 and the limit is marked shared; with own 400
        // and left 400 or more, own stays and is not marked.
        if (left >= own) return false;
        own = left;
        return true;
    };
    if (enclosing_ != nullptr) {
        execution_shared_ = cut(execution_limit, enclosing_->execution.remaining());
        content_shared_ = cut(content_limit, enclosing_->execution.content_left());
        decoding_shared_ = cut(decoding_limit, enclosing_->decoding.remaining());
        charstrings_shared_ = cut(font_limits.charstrings, enclosing_->charstrings.remaining());
        font_parts_shared_ = cut(font_limits.font_parts, enclosing_->font_parts.remaining());
        kept_font_facts_shared_ = cut(font_limits.kept_font_facts, enclosing_->kept_font_facts.remaining());
        freetype_allocations_shared_ =
            cut(font_limits.freetype_allocations, enclosing_->freetype_allocations.remaining());
        // The embedded-file count and its bound carry over, so every nesting level draws on one
        // count.
        budgets_.embedded_level = enclosing_->embedded_level + 1;
        budgets_.embedded_validations = enclosing_->embedded_validations;
        budgets_.embedded_validation_limit = enclosing_->embedded_validation_limit;
    }
    budgets_.execution.limit = execution_limit;
    budgets_.execution.content_limit = content_limit;
    budgets_.charstrings.limit = font_limits.charstrings;
    budgets_.font_parts.limit = font_limits.font_parts;
    budgets_.kept_font_facts.limit = font_limits.kept_font_facts;
    budgets_.freetype_allocations.limit = font_limits.freetype_allocations;
    budgets_.decoding = StreamDecoding(decoding_limit, decoded_by_parser);
    // Made current only after every limit is set, so current() never sees a half-filled load.
    t_current = &budgets_;
}

LoadBudgetScope::~LoadBudgetScope() {
    // Restored before anything else, so the early return below leaves no pointer to this scope's
    // budgets behind.
    t_current = enclosing_;
    if (enclosing_ == nullptr) return;
    enclosing_->embedded_validations = budgets_.embedded_validations;
    // What this load spent is spent by the enclosing one, except that
    // running out of a limit of its own costs the enclosing load that limit
    // and no more: an overdraft passes on only where the limit was the
    // enclosing load's.
    const ExecutionBudget& execution = budgets_.execution;
    // Example: an own limit of 1000 with 1500 spent charges the enclosing load 1000; a shared
    // limit of 400 (what was left) with 500 spent charges all 500, leaving the enclosing load
    // overdrawn.
    enclosing_->execution.spend(execution.spent > execution.limit && !execution_shared_ ? execution.limit
                                                                                         : execution.spent);
    enclosing_->execution.count_content(execution.content_bytes > execution.content_limit && !content_shared_
                                            ? execution.content_limit
                                            : execution.content_bytes);
    const auto pass_on = [](WorkBudget& enclosing, const WorkBudget& own, bool shared) {
        enclosing.spend(own.overdrawn() && !shared ? own.limit : own.spent);
    };
    pass_on(enclosing_->charstrings, budgets_.charstrings, charstrings_shared_);
    pass_on(enclosing_->font_parts, budgets_.font_parts, font_parts_shared_);
    pass_on(enclosing_->kept_font_facts, budgets_.kept_font_facts, kept_font_facts_shared_);
    pass_on(enclosing_->freetype_allocations, budgets_.freetype_allocations, freetype_allocations_shared_);
    const StreamDecoding& decoding = budgets_.decoding;
    // Decoding follows the same rule; otherwise the amount used is drawn together with whether
    // this load ended overdrawn.
    if (decoding.overdrawn() && !decoding_shared_) {
        enclosing_->decoding.draw(decoding.limit());
    } else {
        enclosing_->decoding.draw(decoding.used(), decoding.overdrawn());
    }
}

LoadBudgets* LoadBudgetScope::current() { return t_current; }

Status check_budgets(const LoadBudgets& budgets, std::uint64_t max_total_content_size) {
    // Checked in a fixed order, so only the first overdrawn budget is reported; the execution
    // error names max_total_content_size even when the step limit, not the content bytes, ran out.
    if (budgets.execution.overdrawn()) return unexpected(PdfError::content_budget_exceeded(max_total_content_size));
    if (budgets.decoding.overdrawn()) return unexpected(budgets.decoding.exceeded());
    if (budgets.charstrings.overdrawn()) return unexpected(charstring_work_exceeded(budgets.charstrings.limit));
    if (budgets.font_parts.overdrawn()) return unexpected(font_part_work_exceeded(budgets.font_parts.limit));
    if (budgets.kept_font_facts.overdrawn())
        return unexpected(kept_font_facts_exceeded(budgets.kept_font_facts.limit));
    if (budgets.freetype_allocations.overdrawn())
        return unexpected(freetype_allocation_exceeded(budgets.freetype_allocations.limit));
    return std::monostate{};
}

PdfError charstring_work_exceeded(std::uint64_t limit) {
    return PdfError::work_budget_exceeded("the charstring work of the fonts' glyph widths", limit, "steps");
}

std::uint64_t font_part_work_total(std::uint64_t input_size) {
    // Saturates rather than wraps: 1,000,000 input bytes give 2^26 + 16,000,000 = 83,108,864
    // bytes, and a huge input gives the largest value.
    return saturating_add(kFontPartWorkFloor, saturating_multiply(input_size, kFontPartWorkPerInputByte));
}

PdfError font_part_work_exceeded(std::uint64_t limit) {
    return PdfError::work_budget_exceeded("the checking of the font programs' parts", limit, "bytes");
}

std::uint64_t kept_font_facts_total(std::uint64_t input_size) {
    // For 1,000,000 input bytes: 2^26 + 8,000,000 = 75,108,864 bytes, saturating like the font
    // part total.
    return saturating_add(kKeptFontFactsFloor, saturating_multiply(input_size, kKeptFontFactsPerInputByte));
}

PdfError kept_font_facts_exceeded(std::uint64_t limit) {
    return PdfError::work_budget_exceeded("the memory kept of the font programs' facts", limit, "bytes");
}

std::uint64_t freetype_allocation_total(std::uint64_t input_size) {
    // For 1,000,000 input bytes: 2^27 + 64,000,000 = 198,217,728 bytes.
    return saturating_add(kFreeTypeAllocationFloor, saturating_multiply(input_size, kFreeTypeAllocationPerInputByte));
}

PdfError freetype_allocation_exceeded(std::uint64_t limit) {
    return PdfError::work_budget_exceeded("the memory FreeType allocated while opening the font programs", limit,
                                          "bytes");
}

}  // namespace vornel
