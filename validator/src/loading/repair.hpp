// A repaired copy of the input for the PDF object parser: a few defects that
// would make the parser refuse an otherwise sound file are overwritten in
// place, so the copy has exactly the input's length and every object keeps
// its offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vornel {

// The repaired copy, or nothing when no byte needed changing (also for empty
// input).
std::optional<std::vector<std::uint8_t>> repair_for_parser(std::span<const std::uint8_t> input);

}  // namespace vornel
