// UTF-8 encoding and decoding shared by every part of the core that turns
// bytes into text. Ill-formed input is replaced with one U+FFFD per maximal
// ill-formed subsequence, as the Unicode Standard (3.9, "U+FFFD Substitution
// of Maximal Subparts") recommends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vornel::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The length of the well-formed sequence at `position` (1 to 4), or the
// length of the maximal ill-formed subsequence there, negated (at least 1).
// `position` must lie inside `bytes`.
int sequence_length(std::string_view bytes, std::size_t position);

// The code point at `position`, advancing past it; nothing (with `position`
// advanced past the maximal ill-formed subsequence) for ill-formed bytes.
std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& position);

// The code point at `position`, advancing past it; for ill-formed bytes
// U+FFFD with `position` advanced by one byte only, so that every byte of an
// ill-formed subsequence reads as a U+FFFD of its own. The XMP value readers
// (lower-casing, language tags, dates, RDF texts) read their texts this way.
char32_t decode_next_per_byte(std::string_view bytes, std::size_t& position);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF append U+FFFD.
void append(std::string& out, char32_t code_point);

// The bytes as UTF-8, ill-formed subsequences replaced.
std::string decode_lossy(std::string_view bytes);

bool is_valid(std::string_view bytes);

}  // namespace vornel::utf8
