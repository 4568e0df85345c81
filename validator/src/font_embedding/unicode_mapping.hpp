// The Unicode checks of rendered text: fonts that need a ToUnicode CMap and
// the codes it must map, and text mapped into the Private Use Area without
// /ActualText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/marked_content_refs.hpp"
#include "fonts/font_streams.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {

// Whether a font needs no ToUnicode CMap: a Type0 font of one of the four
// Adobe CJK collections, a simple font with a Mac or WinAnsi base encoding
// and no differences, or a Type 1 font whose /CharSet or rendered glyphs are
// all standard or all Symbol names.
Expected<bool, PdfError> unicode_mapping_exception(const pdf::Document& document, const pdf::Dictionary& font,
                                                   std::string_view subtype, std::string_view shown_bytes,
                                                   std::uint64_t max_decoded_stream_size,
                                                   std::uint64_t max_reference_depth, FontStreamMemo& streams);

// What the checks read of a font descriptor's /CharSet string (its glyph
// names, none when its bytes are not UTF-8), read once per string object
// through `streams`; no names without a /CharSet string.
Expected<const CharsetFacts*, PdfError> descriptor_charset(const pdf::Document& document,
                                                           const pdf::Dictionary& descriptor,
                                                           std::uint64_t max_reference_depth, FontStreamMemo& streams);

// One of the 123 glyph names of the Symbol font that exempt a Type 1 font.
bool is_symbol_glyph_name(std::string_view name);

}  // namespace vornel::font_embedding
