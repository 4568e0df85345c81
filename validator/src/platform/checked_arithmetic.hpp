// Unsigned 64-bit arithmetic that never wraps: a checked sum that says when
// it does not fit, and saturating sums and products that stop at the
// largest value. Counters, budgets and offsets computed from numbers a file
// controls use these, so that a huge value reads as "too much" rather than
// as a small one.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace vornel {

// a + b, or nothing when the sum exceeds 2^64 - 1.
constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::nullopt;
    return a + b;
}

// a + b, or 2^64 - 1 when the sum does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return checked_add(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}

// a * b, or 2^64 - 1 when the product does not fit.
constexpr std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

}  // namespace vornel
