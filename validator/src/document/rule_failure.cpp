/*
 * Orders, deduplicates and bounds the findings of inspectors. The capped appends test the cap
 * before adding, so a list or text may pass kFindingTextCap by the one entry that crossed it.
 */
#include "document/rule_failure.hpp"

#include <algorithm>

namespace vornel {

bool finding_order_less(const RuleFailure& a, const RuleFailure& b) {
    // Exactly one of the two has an object here, and the one without comes first.
    if (a.object.has_value() != b.object.has_value()) {
        return !a.object.has_value();
    }
    if (a.object && *a.object != *b.object) {
        return *a.object < *b.object;
    }
    // std::string compares through char_traits<char>, which orders bytes as
    // unsigned values, so a prefix comes before its extensions.
    return a.message < b.message;
}

void sort_and_deduplicate_findings(std::vector<RuleFailure>& findings) {
    std::stable_sort(findings.begin(), findings.end(), finding_order_less);
    // std::unique drops only neighbours; findings equal under operator== also compare equivalent,
    // so the sort has put them side by side.
    findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

bool push_capped(std::vector<RuleFailure>& list, FindingTextBudget& budget, RuleFailure finding) {
    if (budget.exhausted()) {
        return false;
    }
    // Counted after the test: with 10 bytes of budget left, a 1 MB message is still taken, and the
    // next one is refused.
    budget.used += finding.message.size();
    list.push_back(std::move(finding));
    return true;
}

bool append_capped(std::string& text, std::string_view separator, std::string_view part) {
    if (text.size() >= kFindingTextCap) {
        return false;
    }
    if (!text.empty()) {
        text.append(separator);
    }
    text.append(part);
    return true;
}

}  // namespace vornel
