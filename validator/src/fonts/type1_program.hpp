// Readers of embedded Type 1 font programs (/FontFile): the PFB container,
// the eexec section in binary or hexadecimal form, the Type 1 decryption, the
// glyph names of /CharStrings, the built-in encoding of the clear text, the
// advance widths of the charstrings, and the glyph names of a descriptor's
// /CharSet string. Every reading is a byte scan with fixed markers; there is
// no PostScript interpreter, and nothing here fails: an unreadable program
// gives empty results. The program as FreeType's Type 1 driver reads it, for
// the charges of its open, is read in type1_freetype_reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/type1_freetype_reading.hpp"

namespace vornel::font_embedding {

// The built-in encoding of a program's clear text.
struct Type1ProgramEncoding {
    // Every "dup code /name put" group of the /Encoding definition; a later
    // group for a code replaces an earlier one.
    std::map<std::uint8_t, std::string> codes;
    // The token StandardEncoding occurs in the /Encoding definition.
    bool uses_standard_encoding = false;

    friend bool operator==(const Type1ProgramEncoding&, const Type1ProgramEncoding&) = default;
};

// The program's text and binary data without PFB segment headers; a program
// that does not start with an ASCII segment header is returned unchanged.
std::string type1_pfb_payload(std::string_view program);

// The ciphertext of the bytes that follow the eexec keyword, read as
// hexadecimal when the first four bytes that are not whitespace are
// hexadecimal digits (or the data ends among hexadecimal digits).
std::string type1_eexec_ciphertext(std::string_view after_eexec);

// Type 1 decryption (Adobe Type 1 Font Format, chapter 7) with the initial
// key; the first `drop` plaintext bytes are dropped.
std::string type1_decrypt(std::string_view ciphertext, std::uint16_t key, std::size_t drop);

// The glyph names of the program's /CharStrings (with the other names that
// "/" introduces after it, such as CharStrings itself and FontName); the data
// of every charstring is passed over. Empty when the program cannot be read.
std::set<std::string> type1_program_char_names(std::string_view program);

// The built-in encoding that the clear text (before eexec) defines.
Type1ProgramEncoding type1_program_encoding(std::string_view program);

// The advance widths of the program's charstrings in thousandths of an em,
// by glyph name: the width operand of their leading hsbw or sbw command (the
// numbers before it may be combined by div), scaled by FontMatrix[0] x 1000
// of the clear text (0.001 when it declares none that reads). A glyph whose
// charstring starts otherwise has no width.
std::map<std::string, double> type1_charstring_widths(std::string_view program);

// The glyph names of a descriptor's /CharSet text, in string order; nothing
// without a text.
std::vector<std::string_view> type1_charset_names(std::optional<std::string_view> charset);

// Calls `visit` with each name type1_charset_names gives, in order, without
// a list of them.
template <class Visit>
void for_each_type1_charset_name(std::string_view charset, Visit&& visit) {
    const auto whitespace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    std::size_t slash = charset.find('/');
    while (slash != std::string_view::npos) {
        const std::size_t next = charset.find('/', slash + 1);
        const std::string_view segment =
            charset.substr(slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
        std::size_t start = 0;
        while (start < segment.size() && whitespace(segment[start])) ++start;
        std::size_t end = start;
        while (end < segment.size() && !whitespace(segment[end])) ++end;
        if (end > start) visit(segment.substr(start, end - start));
        slash = next;
    }
}

// What the font checks read of one Type 1 program, read once: the PFB
// payload is made and the eexec section decrypted a single time.
struct Type1ProgramFacts {
    std::set<std::string> char_names;
    Type1ProgramEncoding encoding;
    std::map<std::string, double> widths;
    // How many glyphs of /CharStrings have their charstring data whole
    // ("/name n RD" or "-|" and n bytes); 0 when no glyph can be read.
    std::size_t charstrings = 0;
    // What FreeType's open of the program goes over and builds
    // (type1_open_work_estimate), with freetype_encoding_work.
    std::uint64_t freetype_open_work = 0;
    // Where our reader finds no charstring (the programs the inspector asks
    // FreeType's driver to open), type1_freetype_encoding_work; else 0.
    std::uint64_t freetype_encoding_work = 0;

    friend bool operator==(const Type1ProgramFacts&, const Type1ProgramFacts&) = default;
};

Type1ProgramFacts type1_program_facts(std::string_view program);

// The plaintext of the encrypted section FreeType's Type 1 driver decrypts,
// when it is not the one our readers decrypt (after the first "eexec" of
// `payload`, the program's type1_pfb_payload, giving `plaintext`); none
// when they are the same or FreeType finds none. FreeType takes the first "eexec" its tokenizer
// meets as a token, passing over those in comments, strings and procedures,
// and in a PFB program decrypts the binary segments after the first, text,
// segment.
std::optional<std::string> type1_freetype_plaintext(std::string_view program, std::string_view payload,
                                                    std::optional<std::string_view> plaintext);

// What FreeType's open of a Type 1 program goes over and builds, estimated
// from our own reading of its bytes before it is opened:
// - the text and the decrypted sections, once each;
// - the search for the eexec keyword: at each occurrence of "eexec" that is
//   not the keyword (in a comment, a string or a procedure) FreeType
//   tokenizes the text again from its start up to it, so each occurrence
//   costs the bytes before it (all occurrences are counted, an upper bound
//   of the ones before the keyword);
// - each /Encoding definition that is not one of the predefined encodings'
//   names, which makes the encoding table of 256 entries anew
//   (kType1EncodingRemakeBytes), counted in the text and in every decrypted
//   section.
// `plaintext` is the decrypted eexec section as our reader makes it, when
// it has one; `freetype_plaintext` the section FreeType decrypts, when it is
// another (type1_freetype_plaintext).
inline constexpr std::uint64_t kType1EncodingRemakeBytes = 256 * 16;
std::uint64_t type1_open_work_estimate(std::string_view payload, std::optional<std::string_view> plaintext,
                                       std::optional<std::string_view> freetype_plaintext = std::nullopt);

// FreeType's reading of the program's dictionaries
// (type1_freetype_dictionaries_reading) over the section its driver
// decrypts; an empty reading with the outcome Failed where it finds none.
Type1FreeTypeEncodingReading type1_freetype_encoding_reading(std::string_view program);

// The charge of FreeType's propagation of the program's custom encoding
// (type1_freetype_encoding_charge) over the section its driver decrypts.
std::uint64_t type1_freetype_encoding_work(std::string_view program);

}  // namespace vornel::font_embedding
