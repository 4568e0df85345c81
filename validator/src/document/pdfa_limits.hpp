// The implementation limits that PDF/A holds values to (ISO 19005-1, 6.1.12,
// after ISO 32000-1, Annex C; ISO 19005-2, 6.1.13): the range of integers and
// reals, the lengths of strings, names, arrays and dictionaries, and the depth
// of graphics-state nesting. Values written in the file's objects and
// operands in content streams are held to the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vornel::pdfa_limits {

// Integers are 32-bit signed values.
inline constexpr std::int64_t kIntegerMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kIntegerMax = std::numeric_limits<std::int32_t>::max();

// The largest magnitude of a real under PDF/A-1 and under PDF/A-2 and -3,
// and the smallest nonzero magnitude.
inline constexpr double kRealMaxPdfa1 = 32767.0;
inline constexpr double kRealMaxPdfa2 = 3.403e38;
inline constexpr double kRealMinimum = 1.175e-38;

// The longest string in bytes under PDF/A-1 and under PDF/A-2 and -3.
inline constexpr std::uint64_t kStringMaxPdfa1 = 65535;
inline constexpr std::uint64_t kStringMaxPdfa2 = 32767;

// The longest name in bytes, the most array items and dictionary entries.
inline constexpr std::uint64_t kNameMax = 127;
inline constexpr std::uint64_t kArrayMax = 8191;
inline constexpr std::uint64_t kDictionaryMax = 4095;

// The deepest nesting of graphics states saved by q.
inline constexpr std::size_t kGraphicsStateNestingMax = 28;

}  // namespace vornel::pdfa_limits
