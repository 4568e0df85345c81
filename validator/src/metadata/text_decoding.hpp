// Text-level steps that run before an XMP packet reaches the XML parser: the
// decoding of the raw bytes whatever their encoding, the repair of control
// characters and a cheap pre-flight scan that refuses declarations,
// unterminated constructs and deep nesting in one linear pass.
#pragma once

#include "platform/unicode/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.hpp"

namespace vornel::metadata {

// The most elements a packet may nest, for the pre-flight and the tree walk.
inline constexpr std::size_t kMaxXmlDepth = 128;

// The message of both depth checks.
std::string xml_depth_message();

// Whether the bytes are well-formed UTF-8.
inline bool is_valid_utf8(std::string_view bytes) { return utf8::is_valid(bytes); }

// Turns any byte sequence into UTF-8 text: UTF-32 and UTF-16 (with or
// without a byte-order mark) are detected from the first bytes, everything
// else is read as UTF-8. Invalid UTF-8 is repaired byte by byte, reading
// stray bytes as Windows-1252, and then passed through repair_xml_controls.
std::string decode_xmp_text(std::string_view bytes);

// Whole groups of four bytes become one character each (U+FFFD for values
// that are not Unicode scalar values); one to three bytes left over give one
// U+FFFD.
std::string decode_utf32(std::string_view bytes, bool big_endian);

// Reads two bytes as one UTF-16 code unit.
using Utf16UnitReader = std::uint16_t (*)(unsigned char first, unsigned char second);
std::uint16_t read_utf16_big_endian(unsigned char first, unsigned char second);
std::uint16_t read_utf16_little_endian(unsigned char first, unsigned char second);

// An odd last byte becomes the unit FFFD; unpaired surrogates become U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, Utf16UnitReader read_unit);

// Replaces each control character that XML 1.0 forbids (U+0000-U+0008,
// U+000B, U+000C, U+000E-U+001F) and U+007F, and each short character
// reference to one of them, by one space. Idempotent.
void repair_xml_controls(std::string& text);

// Nothing when the text passes, otherwise the message that ends the packet.
std::optional<std::string> preflight_xml_depth(std::string_view text);

struct XmlTagEnd {
    std::size_t end;    // the offset just after the closing ">"
    bool self_closing;  // the last non-blank character before ">" is "/"
};

// `start` is the offset just after a "<". Quoted stretches are skipped; the
// first ">" outside them ends the tag.
Expected<XmlTagEnd, std::string> find_xml_tag_end(std::string_view text, std::size_t start);

}  // namespace vornel::metadata
