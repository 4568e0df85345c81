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
#include "document/error.hpp"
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

// Where one inline image was cut out: its BI token and the end of its data
// in the input, and where its " BI " stands in the content passed on.
struct CutInlineImage {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t cut_at = 0;

    friend bool operator==(const CutInlineImage&, const CutInlineImage&) = default;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    // The content with every inline image replaced by " BI "; empty when
    // there was no inline image, in which case the input is the content.
    std::string content;
    bool changed = false;
    // One per recorded image, in content order.
    std::vector<CutInlineImage> cuts;
    // The BI token of an image that the data end inside: before its ID, or
    // with no EI after it.
    std::optional<std::size_t> open_image;

    // The content the later passes see.
    std::string_view view(std::string_view input) const { return changed ? std::string_view(content) : input; }
    // The position in the input of a byte of the content passed on (the BI
    // token of an image for a byte of its " BI ").
    std::size_t input_position(std::size_t position) const;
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

// Why decoded content cannot be read as operations, and where.
struct ContentFault {
    enum class Kind : std::uint8_t {
        // The data end inside a literal or hexadecimal string, an inline
        // image, an array or a dictionary.
        CutInString,
        CutInHexString,
        CutInInlineImage,
        CutInArray,
        CutInDictionary,
        // A ] or >> with no array or dictionary to close (`nothing_open`:
        // none is open at all).
        UnmatchedArrayEnd,
        UnmatchedDictionaryEnd,
        // A ), >, { or } outside any string.
        StrayDelimiter,
        // Inside an array or dictionary: a regular token that is no value,
        // a key that is not a name, a key without its value, or containers
        // nested deeper than the operation parser reads.
        OperatorInContainer,
        KeyNotName,
        KeyWithoutValue,
        NestedTooDeep,
        // Refused by the operation parser for a reason the reading below
        // does not tell.
        Unreadable,
    };
    Kind kind = Kind::Unreadable;
    // In the decoded bytes of the stream.
    std::size_t position = 0;
    char delimiter = 0;  // StrayDelimiter
    // No container was open at all; the innermost was a dictionary.
    bool nothing_open = false;
    bool in_dictionary = false;

    // Whether the content of the streams around this one in a /Contents
    // array could mend it: containers the data end inside, or a ] or >>
    // closing what an earlier stream opened.
    bool at_stream_boundary() const;
    // What completes "object {} {} cannot be read: {}".
    std::string reason() const;

    friend bool operator==(const ContentFault&, const ContentFault&) = default;
};

// One array or dictionary open while content is read: where its opening
// delimiter is (in the decoded bytes of `stream`, the stream that opened
// it), and for a dictionary whether it holds a key still waiting for its
// value.
struct OpenContainer {
    bool dictionary = false;
    bool has_key = false;
    std::size_t position = 0;
    PdfObjectId stream;
};

// What reading content as the operation parser reads it found: the first
// fault, or (when there is none) the containers still open at the end.
struct ContentReading {
    std::optional<ContentFault> fault;
    std::vector<OpenContainer> open;
};

// Reads `content` (the content passed on by `images`, whose positions it
// maps back to the decoded bytes) as the operation parser decides whether
// to read it, starting inside the containers `open` that earlier content
// left open; containers it opens are noted as opened by `stream`. Content
// that the parser reads whole gives no fault and nothing open.
ContentReading read_content_structure(std::string_view content, const InlineImageTokenization& images,
                                      std::vector<OpenContainer> open, PdfObjectId stream);

// The error of content whose arrays and dictionaries nest deeper than the
// operation parser reads (pdf::kMaxContentNesting): such content ends the
// load, since nothing of it past that point can be read or judged.
PdfError content_nesting_exceeded();

// Why a stream whose content passed on by `images` is `content` cannot be
// read on its own: the data end inside an inline image, or the first fault
// of reading it (a container left open when there is none), or, when the
// operation parser refuses it (`parsable` false) for a reason not found, an
// unreadable fault at its start. Nothing for content that reads whole.
std::optional<ContentFault> content_damage(std::string_view content, const InlineImageTokenization& images,
                                           bool parsable);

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
