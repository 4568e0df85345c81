// Passes over the raw bytes of a content stream, run before the stream is
// decoded into operations: inline images are cut out (their data would
// confuse the operation parser) and what their dictionaries declare is
// recorded; content whose strings and brackets do not balance is refused;
// over-long literal strings and malformed hexadecimal strings are noted; the
// Type 3 glyph operators d0 and d1 are rewritten. After decoding, every
// operand is held to the PDF/A limits on integers, reals and strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_location.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::content_support {

class ContentExecutor;

enum class ContentTokenKind : std::uint8_t { Name, Regular, ArrayStart, ArrayEnd, Other };

// One token of the raw tokeniser. `name` holds the decoded bytes of a Name;
// `text` views the bytes of a Regular token.
struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    std::string name;
    std::string_view text;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The next token at or after `position`, or nothing at the end of the data.
std::optional<ContentToken> next_content_token(std::string_view data, std::size_t position);

// What one inline image's dictionary declares.
struct InlineImage {
    std::optional<std::string> color_space;
    std::optional<std::string> intent;
    bool lzw_filter = false;
    bool disallowed_filter = false;
    bool interpolate = false;

    friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    // The content with every inline image replaced by " BI "; empty when
    // there was no inline image, in which case the input is the content.
    std::string content;
    bool changed = false;

    // The content the later passes see.
    std::string_view view(std::string_view input) const { return changed ? std::string_view(content) : input; }
};

InlineImageTokenization tokenize_inline_images(std::string_view data);

// Whether an inline-image filter name is one PDF/A-2 and PDF/A-3 permit.
bool is_pdfa2_inline_filter(std::string_view name);

// Whether literal strings, hexadecimal strings, dictionaries and arrays all
// close. Empty data is balanced.
bool content_syntax_is_balanced(std::string_view data);

// Perceptual, Saturation, RelativeColorimetric or AbsoluteColorimetric.
bool is_standard_rendering_intent(std::string_view name);

// The outcome of the raw string scan, independent of where the stream runs.
struct ContentSyntaxFacts {
    // Literal strings of 32768 to 65535 source bytes, and of more.
    std::size_t long_literal_strings = 0;
    std::size_t very_long_literal_strings = 0;
    bool odd_hex_string = false;
    bool invalid_hex_string_character = false;
};

// Scans literal and hexadecimal strings (the part of the syntax-limit pass
// that does not depend on the stream's location).
ContentSyntaxFacts scan_content_syntax(std::string_view data);

// Both in one pass: the facts of the string scan when the content is
// balanced, nothing when it is not.
std::optional<ContentSyntaxFacts> scan_balanced_content_syntax(std::string_view data);

// Records the findings of a raw string scan (scan_balanced_content_syntax)
// for the stream `content_id` at `location`.
void record_content_syntax_facts(const ContentSyntaxFacts& facts, std::optional<PdfObjectId> content_id,
                                 const Location& location, ContentExecutor& executor);

// Replaces every regular token d0 or d1 by n; gives nothing when there is none
// (the content is then used unchanged).
std::optional<std::string> normalize_digit_suffixed_operators(std::string_view data);

// Holds one operand (and what it contains) to the integer, real and string
// limits; `location` is "{stream location}/{operator}".
void collect_content_object_limit_findings(const pdf::Object& operand, std::optional<PdfObjectId> content_id,
                                           const Location& location, ContentExecutor& executor);

// A single-precision value in its shortest round-trip decimal form without
// exponent; inf, -inf and NaN for the values that are not finite.
std::string format_content_real(float value);

}  // namespace vornel::content_support
