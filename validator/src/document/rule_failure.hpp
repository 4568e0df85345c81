// One finding of an inspector: a message and, where known, the object it is
// about. It carries no rule identifier; the rules engine gives it one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/object.hpp"

namespace vornel {

struct RuleFailure {
    std::string message;
    std::optional<PdfObjectId> object;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// The order in which inspectors that sort their findings list them: a finding
// without an object first, then by object number and generation, then by the
// message bytes (a prefix before its extensions).
bool finding_order_less(const RuleFailure& a, const RuleFailure& b);

// Sorts stably in finding order and drops every finding equal to the one just
// before it (same message, and the same object or both without one).
void sort_and_deduplicate_findings(std::vector<RuleFailure>& findings);

// Lists that can grow once per content operation (or once per property of a
// packet) are bounded by the text they hold: past this many bytes of message
// text a list takes no further entry. The entries already listed stay, so the
// rule reading the list still fails, and its message stays bounded.
inline constexpr std::size_t kFindingTextCap = std::size_t{16} << 20;

// A list of findings together with the running size of its message text, so
// the cap is tested in constant time per entry.
struct FindingTextBudget {
    std::size_t used = 0;

    bool exhausted() const { return used >= kFindingTextCap; }
};

// Appends `finding` to `list` unless the messages already in it, as counted by
// `budget`, reach kFindingTextCap. Returns whether it was appended.
bool push_capped(std::vector<RuleFailure>& list, FindingTextBudget& budget, RuleFailure finding);

// Appends `part` (after `separator` when `text` is not empty) unless `text`
// already holds kFindingTextCap bytes: the same cap for messages that list
// one item per finding. Returns whether it was appended.
bool append_capped(std::string& text, std::string_view separator, std::string_view part);

}  // namespace vornel
