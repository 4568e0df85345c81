/*
 * Checks that checked_add returns nullopt on 64-bit overflow, while saturating_add and
 * saturating_multiply clamp to the largest value.
 */
#include "platform/checked_arithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vornel {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(CheckedArithmetic, SumsAndProductsStopAtTheLargestValue) {
    struct Case {
        std::uint64_t a;
        std::uint64_t b;
        std::optional<std::uint64_t> sum;
        std::uint64_t product;
    };
    // A sum of nullopt marks an overflowing addition, and a product of kMax marks an overflowing
    // multiplication. For example, kMax/4 is 2^62-1, times 4 gives kMax-3, but one more before
    // multiplying gives 2^64 and clamps.
    const Case cases[] = {
        {0, 0, 0, 0},
        {3, 4, 7, 12},
        {kMax, 0, kMax, 0},
        {0, kMax, kMax, 0},
        {kMax - 1, 1, kMax, kMax - 1},
        {kMax, 1, std::nullopt, kMax},
        {1, kMax, std::nullopt, kMax},
        {kMax, kMax, std::nullopt, kMax},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 31, (std::uint64_t{3} << 31), std::uint64_t{1} << 63},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, std::uint64_t{1} << 33, kMax},
        {kMax / 4, 4, kMax / 4 + 4, kMax - 3},
        {kMax / 4 + 1, 4, kMax / 4 + 5, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checked_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum.value_or(kMax)) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
        // Each product is checked in both operand orders.
        EXPECT_EQ(saturating_multiply(c.b, c.a), c.product) << c.b << " * " << c.a;
    }
    // The static_assert requires both saturating functions to be usable in constant expressions.
    static_assert(saturating_add(kMax, 1) == kMax && saturating_multiply(kMax, 2) == kMax);
}

}  // namespace
}  // namespace vornel
