// The bytes a text-showing operator shows.
#pragma once

#include <span>
#include <string>

#include "platform/pdf/object.hpp"

namespace vornel::font_embedding {

// The bytes a text-showing operator shows: every string operand in order,
// strings inside arrays (at any depth) included; numbers and other operands
// show nothing.
std::string shown_text_bytes(std::span<const pdf::Object> operands);

}  // namespace vornel::font_embedding
