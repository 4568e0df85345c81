// One finding of an inspector: a message and, where known, the object it is
// about. It carries no rule identifier; the rules engine gives it one.
#pragma once

#include <optional>
#include <string>

#include "platform/pdf/object.hpp"

namespace vornel {

struct RuleFailure {
    std::string message;
    std::optional<PdfObjectId> object;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

}  // namespace vornel
