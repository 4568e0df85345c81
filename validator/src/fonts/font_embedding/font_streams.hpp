// Decoding of the streams the font checks read (font programs, and later
// CMaps, CIDSets, CIDToGIDMaps, ToUnicode maps and glyph procedures), and the
// memo that decodes each such stream once per inspection.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "document/error.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/truetype.hpp"
#include "fonts/type1_program.hpp"
#include "platform/font/cff_face.hpp"
#include "fonts/unicode_cmap.hpp"
#include "platform/expected.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {

// The data of a font stream decoded through its filters under
// `max_decoded_stream_size`. Passing the limit is FontProgramTooLarge; any
// other decoding failure gives the stream's stored bytes unchanged.
Expected<std::string, PdfError> decode_font_stream(const pdf::Document& document, const pdf::Stream& stream,
                                                   std::uint64_t max_decoded_stream_size);

// One font stream as the memo keeps it: its bytes, and what readers derived
// from them, made on first request.
class DecodedFontStream {
public:
    // The decoded data, or the stored data when decoding failed for another
    // reason than the size limit (then `decoded` is false).
    std::string_view bytes() const { return owned_ ? std::string_view(*owned_) : stored_; }
    bool decoded() const { return owned_.has_value(); }
    // The TrueType reading of the bytes; null when its table directory
    // cannot be read.
    const RawTrueType* truetype() const;

    // The bytes read as a bare CFF program with the FreeType library of
    // `fonts`, with FontMatrix[0] of its Top DICT; null when FreeType does not
    // open it as one.
    struct BareCff {
        font_files::CffFace face;
        std::optional<double> font_matrix_scale;
    };
    const BareCff* bare_cff(font_files::FontAcceptance& fonts) const;
    // The bytes read as a CID-keyed CFF program for glyph widths; null when
    // its INDEXes cannot be read.
    const CffCidProgram* cff_cid_program() const;

private:
    friend class FontStreamMemo;
    std::optional<std::string> owned_;
    std::string_view stored_;  // borrowed from the document
    mutable std::optional<std::optional<RawTrueType>> truetype_;
    mutable std::optional<std::optional<BareCff>> bare_cff_;
    mutable std::optional<std::optional<CffCidProgram>> cff_cid_program_;
};

// Per-stream facts small enough to keep for the whole inspection.
struct FontStreamFacts {
    std::optional<bool> accepted_as_sfnt;
    std::optional<bool> accepted_as_bare_cff;
    std::optional<std::optional<TrueTypeCmapSummary>> cmap_summary;
    // Of an embedded CMap: the largest CID its text maps to.
    std::optional<std::optional<std::uint32_t>> cmap_maximal_cid;
    // Of a Type 1 program: its glyph names, built-in encoding and widths.
    std::shared_ptr<const Type1ProgramFacts> type1;
    // Of a ToUnicode stream: its parse, none when malformed; null until read.
    std::shared_ptr<const std::optional<UnicodeCmap>> to_unicode;
};

// Decodes each font stream of one inspection once while it is kept: decoded
// streams are held up to a total of `capacity` bytes (the decoded-size limit,
// so the largest permitted program fits), the least recently used dropped
// first; small facts are kept for the whole call. Streams are told apart by
// their place in the document, which also serves one stream listed under
// several object numbers once. Readers of the bytes are pure and the first
// PdfError ends the inspection, so what is kept never changes a result.
class FontStreamMemo {
public:
    explicit FontStreamMemo(std::uint64_t capacity) : capacity_(capacity) {}

    // The stream decoded as decode_font_stream does, under
    // `max_decoded_stream_size`; a kept entry is shared, not copied.
    Expected<std::shared_ptr<const DecodedFontStream>, PdfError> decoded(const pdf::Document& document,
                                                                         const pdf::Stream& stream,
                                                                         std::uint64_t max_decoded_stream_size);
    FontStreamFacts& facts(const pdf::Stream& stream) { return facts_[&stream]; }
    // FreeType's test of font programs, made on first need.
    font_files::FontAcceptance& acceptance() { return acceptance_; }

    // How many times a stream was decoded (for tests and benchmarks).
    std::uint64_t decode_count() const { return decode_count_; }

private:
    // Declared first so that it outlives the faces the kept streams hold.
    font_files::FontAcceptance acceptance_;
    struct Entry {
        std::shared_ptr<const DecodedFontStream> stream;
        std::list<const pdf::Stream*>::iterator recency;
        std::uint64_t size = 0;
    };
    std::uint64_t capacity_;
    std::uint64_t held_ = 0;
    std::uint64_t decode_count_ = 0;
    // Lookup only; nothing is ever iterated in hash order.
    std::unordered_map<const pdf::Stream*, Entry> entries_;
    std::list<const pdf::Stream*> recency_;  // most recently used first
    std::unordered_map<const pdf::Stream*, FontStreamFacts> facts_;
};

}  // namespace vornel::font_embedding
