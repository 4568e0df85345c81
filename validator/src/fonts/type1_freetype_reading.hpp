// A Type 1 program as FreeType's Type 1 driver (2.12.1) reads it when it
// opens the program (T1_Open_Face): where it finds the encrypted section and
// what it decrypts, and its reading of the two dictionaries (parse_dict over
// the clear text, then over the decrypted section), followed as far as the
// propagation of a custom encoding needs. The open compares each element of
// a custom /Encoding array with the glyph names until one matches: 256
// elements over a million glyphs are 256 million comparisons, which the
// font checks charge before they ask FreeType to open a program. The
// charge stands for the work the open really does: the exact comparisons
// where the reading follows FreeType's to a successful open, nothing where
// the open fails first or ends with a predefined encoding, and a bound by
// the dictionaries' bytes where the reading cannot follow FreeType's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::font_embedding {

// The bytes FreeType's driver decrypts: where they start in the program's
// payload (type1_pfb_payload), how many there are, read as hexadecimal
// digits or as they are.
struct Type1FreeTypeSection {
    std::size_t start = 0;
    std::size_t size = 0;
    bool hexadecimal = false;
};

// The section FreeType's driver decrypts, or none where its open fails for
// want of one. In a PFB program: the binary segments that follow the first,
// text, segment. Otherwise: after the first "eexec" its tokenizer meets as
// a token (passing over those in comments, strings and procedures) and the
// whitespace after it, to the end. `first_eexec` is where the first
// "eexec" of the payload lies (npos for none).
std::optional<Type1FreeTypeSection> type1_freetype_section(std::string_view program, std::string_view payload,
                                                           std::size_t first_eexec);

// FreeType's plaintext of a section: hexadecimal digits read over its
// whitespace up to the first other byte (an odd last digit padded with a
// zero), then decrypted; the first four bytes are dropped.
std::string type1_freetype_section_plaintext(std::string_view payload, const Type1FreeTypeSection& section);

// The clear text FreeType reads as its first dictionary: a PFB program's
// first segment, or the whole of any other program.
std::string_view type1_freetype_base_dictionary(std::string_view program);

// What FreeType's reading of the dictionaries leaves for the propagation:
// the elements of the /Encoding array it ends with (".notdef" where none is
// set) and the glyph names of /CharStrings in the order it keeps them
// (/.notdef as glyph 0). `outcome` says whether the reading was followed to
// a successful open (Read), or FreeType's open fails before the
// propagation (Failed: every such verdict is one FreeType's own parse
// reaches), or the text holds what the reading does not follow (the blend
// dictionaries of a multiple master font, a FontMatrix not of six plain
// numbers; NotFollowed). The names are partial unless it is Read.
struct Type1FreeTypeEncodingReading {
    enum class Outcome { Read, Failed, NotFollowed };
    Outcome outcome = Outcome::Failed;
    std::vector<std::string> encoding;  // empty unless the encoding is an array
    std::vector<std::string> glyph_names;
};

// The reading of `program`'s clear text (type1_freetype_base_dictionary)
// and then of `private_dict`, the plaintext of the section FreeType
// decrypts.
Type1FreeTypeEncodingReading type1_freetype_dictionaries_reading(std::string_view program,
                                                                 std::string_view private_dict);

// The charge of FreeType's propagation of the program's custom encoding,
// `private_dict` being the plaintext of the section FreeType decrypts:
// - none where there is no such section, where the open fails before the
//   propagation, or where the encoding it ends with is not an array;
// - type1_encoding_propagation_work over the reading where it is followed
//   to a successful open;
// - where the reading is not followed, and an /Encoding array may still be
//   read, a bound of the propagation by the dictionaries' bytes: each of
//   at most 256 elements compared with every glyph name goes over at most
//   each name's bytes and its terminating zero, which the dictionary that
//   holds /CharStrings spells out, with the /.notdef FreeType may add.
std::uint64_t type1_freetype_encoding_charge(std::string_view program, std::optional<std::string_view> private_dict);

// The bytes FreeType's propagation of a custom encoding compares: for each
// element, its name compared (strcmp) with each glyph name in order up to
// the first that matches, or with all of them where none does, each
// comparison going over the bytes both names share from the start and one
// more. Computed in one pass over the glyph names, whatever their count.
std::uint64_t type1_encoding_propagation_work(std::span<const std::string_view> encoding,
                                              std::span<const std::string_view> glyph_names);

}  // namespace vornel::font_embedding
