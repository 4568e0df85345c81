// Turning PDF data into text for messages and document facts: the short
// rendering of any object, the decoding of PDF text strings (UTF-16BE, UTF-8
// or PDFDocEncoding), and the decoding of ASCIIHex stream data. Every text
// produced here is valid UTF-8: broken input becomes U+FFFD.
#pragma once

#include "platform/unicode/utf8.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

// A short text for any object: "null", "true"/"false", decimal integers, reals
// with at most six decimals (at least one), "/Name", decoded strings, "[a, b]"
// for arrays (references inside are not followed), "dictionary(size = N)",
// "stream(size = N)" with the stored data length, and "N G R" for references.
// Arrays of any nesting depth are rendered without recursion.
std::string object_message_string(const pdf::Object& object);

// Decodes the bytes of a PDF text string: UTF-16BE after the mark FE FF,
// UTF-8 after the mark EF BB BF, PDFDocEncoding otherwise.
std::string decode_pdf_text_string(std::string_view bytes);

// The outcome of decode_ascii_hex_stream: no value when the stream is not
// ASCIIHex-encoded; otherwise the decoded bytes or a message saying why the
// data could not be decoded.
using AsciiHexDecoding = std::optional<Expected<std::string, std::string>>;

// Decodes the stored data of a stream whose /Filter is written directly as
// the name /ASCIIHexDecode, producing at most `limit` bytes.
AsciiHexDecoding decode_ascii_hex_stream(const pdf::Stream& stream, std::uint64_t limit);

// The Unicode character PDFDocEncoding gives a byte (ISO 32000-1, Annex D);
// U+FFFD for the undefined codes 0x7F and 0x9F.
char32_t pdf_doc_encoding_to_unicode(std::uint8_t byte);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by one
// U+FFFD (the Unicode and WHATWG recommendation).
inline std::string decode_utf8_lossy(std::string_view bytes) { return utf8::decode_lossy(bytes); }

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF append U+FFFD.
inline void append_utf8(std::string& out, char32_t code_point) { utf8::append(out, code_point); }

}  // namespace vornel
