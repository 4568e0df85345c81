// Decoding of the streams the font checks read (font programs, CMaps,
// CIDSets, CIDToGIDMaps, ToUnicode maps and glyph procedures), and the memo
// of the font data of one inspection: each such stream decoded once, what
// the checks learn of it, and what they learn of the /Differences arrays
// and /CharSet strings that fonts share.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/load_budgets.hpp"
#include "document/shared_facts.hpp"
#include "document/stream_decoding.hpp"
#include "fonts/font_encodings.hpp"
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

class FontStreamMemo;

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

    const CffCidProgram* cff_cid_program() const;

private:
    friend class FontStreamMemo;
    // Counts what a reader made of the bytes holds against the memo's
    // capacity, while the memo keeps this entry.
    void count_reader(std::uint64_t bytes) const;

    std::optional<std::string> owned_;
    std::string_view stored_;  // borrowed from the document
    FontStreamMemo* memo_ = nullptr;
    const pdf::Stream* key_ = nullptr;
    mutable std::optional<std::optional<RawTrueType>> truetype_;
    mutable std::optional<std::optional<CffCidProgram>> cff_cid_program_;
};

// What the composite-font checks read of an embedded CMap's text
// (cmap_usecmap_name, cmap_content_wmode, cmap_maximal_cid).
struct EmbeddedCmapFacts {
    std::optional<std::string> usecmap_name;
    std::optional<std::int64_t> wmode;
    std::optional<std::uint32_t> maximal_cid;
};

// What the glyph checks read of a bare CFF program (/FontFile3 /Type1C or
// /CIDFontType0C) as FreeType opens it, kept for the whole inspection so that
// fonts sharing a program neither decode it nor open it again when the memo
// no longer holds its bytes.
struct CffGlyphLookup {
    // Each glyph name with its first glyph (CffFace::glyph_by_name).
    std::map<std::string, std::uint32_t, std::less<>> glyph_by_name;
    // The glyph of each code through the program's own encoding
    // (CffFace::glyph_by_code).
    std::array<std::optional<std::uint32_t>, 256> glyph_by_code{};
    std::uint32_t glyph_count = 0;
    bool cid_keyed = false;
    // The glyph of every CID of a CID-keyed program, as CffFace::cid_glyphs
    // gives it, kept as runs of CIDs read from the charset: its size
    // follows the charset's bytes, as the lookups of every program of the
    // inspection stay.
    CffCidGlyphs cid_glyphs;
    // The glyph of a CID of a CID-keyed program; none when no glyph has it.
    std::optional<std::uint32_t> glyph_of_cid(std::uint32_t cid) const { return cid_glyphs.glyph_of(cid); }
    // The bytes the lookup holds, as counted against the bound of kept
    // facts.
    std::uint64_t kept_bytes() const;
    // Whether the CFF reader of glyph widths reads the program
    // (CffCidProgram::parse).
    bool widths_readable = false;
};

// The glyph of every CID of the CID-keyed program `program` opened as
// `face`, as face.cid_glyphs() gives it: read from the charset
// (cff_charset_cid_runs) when every run read there begins and ends with the
// CIDs FreeType gives (FreeType fills a run glyph by glyph, so its ends
// decide it), else asked of FreeType glyph by glyph (then `walked`, when
// given, is set).
CffCidGlyphs cff_face_cid_glyphs(const font_files::CffFace& face, std::string_view program, bool* walked = nullptr);
// Where FreeType reads an sfnt file's CFF program from: the bytes from the
// 'CFF ' table it keeps (font_files::SfntFont::freetype_table) to the end of
// the file; empty when it keeps none, or keeps a 'CFF2' table, which its CFF
// driver reads instead (sfnt_open_check_bytes charges that one); none when
// `program` is not an sfnt.
std::optional<std::string_view> freetype_cff_table_on(std::string_view program);
// Whether FreeType's open of the sfnt file `program` makes a (3,1) or
// platform 0 charmap of its 'cmap' table
// (font_files::FreeTypeCharmaps::windows_or_apple_unicode), so that a CFF
// program inside gets none made from its glyph names.
bool freetype_finds_unicode_cmap(std::string_view program);
// What asking FreeType for the CID of every glyph spends from the font part
// total, per glyph.
inline constexpr std::uint64_t kCidWalkBytesPerGlyph = 64;

// What the glyph checks read of a TrueType program (RawTrueType) besides
// its glyph lookups and advances, kept for the whole inspection.
struct TrueTypeGlyphFacts {
    std::optional<std::uint32_t> glyph_count;
    std::optional<std::uint16_t> units_per_em;
};

// Per-stream facts small enough to keep for the whole inspection.
struct FontStreamFacts {
    // Of a TrueType/OpenType program: FreeType opens it and every table of
    // its directory lies within the data.
    std::optional<bool> accepted_as_sfnt;
    std::optional<bool> accepted_as_bare_cff;
    std::optional<std::optional<TrueTypeCmapSummary>> cmap_summary;
    // Of a TrueType program: its 'cmap' table has a Microsoft Unicode (3,1)
    // subtable.
    std::optional<bool> microsoft_unicode_cmap;
    // Of a TrueType program: its glyph facts, none when RawTrueType does not
    // read it (FontStreamMemo::truetype_glyph_facts).
    std::optional<std::optional<TrueTypeGlyphFacts>> truetype_glyphs;
    // Of an embedded CMap, read in one go with its bytes.
    std::optional<EmbeddedCmapFacts> cmap;
    // Of a CIDToGIDMap: the part of its table that CIDs can reach (entries
    // 0 to 65535); null until read.
    std::shared_ptr<const std::string> cid_to_gid_table;
    // Of a CIDSet: the part of its bits that CIDs can reach (bytes 0 to
    // 8191); null until read.
    std::shared_ptr<const std::string> cidset_bits;
    // Of a Type 1 program: its glyph names, built-in encoding and widths.
    std::shared_ptr<const Type1ProgramFacts> type1;
    // Of a Type 1 program: our reader or FreeType's finds a glyph in it.
    std::optional<bool> type1_glyphs_found;
    // Of a font program: whether it is usable under each of the descriptor
    // keys /FontFile, /FontFile2 and /FontFile3 (font_is_embedded), decided
    // once, so that fonts sharing it neither decode it again nor search it
    // again (for the eexec keyword of a Type 1 program, say).
    std::optional<bool> usable_as_font_file[3];
    // Of a bare CFF program: its glyph lookup, none when FreeType does not
    // open it as one; null until read (FontStreamMemo::cff_glyph_lookup).
    std::shared_ptr<const std::optional<CffGlyphLookup>> cff_lookup;
    // Of a ToUnicode stream: its parse, none when malformed; null until read.
    std::shared_ptr<const std::optional<UnicodeCmap>> to_unicode;
    // Why the stream's data did not decode (and its stored bytes were read
    // instead), once a decode failed.
    std::optional<std::string> decode_failure;
};

// What the font checks read of a font descriptor's /CharSet string, read once
// per string however many fonts and descriptors share it.
struct CharsetFacts {
    // Its glyph names; none when its bytes are not UTF-8.
    std::set<std::string, std::less<>> names;
    // Whether there are names and every one is a name of StandardEncoding, or
    // every one a glyph name of the Symbol font.
    bool all_standard = false;
    bool all_symbol = false;
};

// Decodes each font stream of one inspection once while it is kept: decoded
// streams are held up to a total of `capacity` bytes (the decoded-size limit,
// so the largest permitted program fits), the least recently used dropped
// first; small facts are kept for the whole call, so that a stream whose
// readers keep facts is decoded once. Streams are told apart by their place
// in the document, which also serves one stream listed under several object
// numbers once. Readers of the bytes are pure and the first PdfError ends the
// inspection, so what is kept never changes a result.
//
// Every decode draws on the load's budget of decoded bytes (a memo made
// without one has an unbounded budget of its own).
class FontStreamMemo {
public:
    explicit FontStreamMemo(std::uint64_t capacity) : capacity_(capacity), decoding_(&own_decoding_) {}
    // `decoding` must outlive the memo.
    FontStreamMemo(std::uint64_t capacity, StreamDecoding& decoding) : capacity_(capacity), decoding_(&decoding) {}
    FontStreamMemo(const FontStreamMemo&) = delete;
    FontStreamMemo& operator=(const FontStreamMemo&) = delete;

    // The stream decoded as decode_font_stream does, under
    // `max_decoded_stream_size`; a kept entry is shared, not copied.
    // Passing the load's budget ends the load with the parser's
    // decoded-size error.
    Expected<std::shared_ptr<const DecodedFontStream>, PdfError> decoded(const pdf::Document& document,
                                                                         const pdf::Stream& stream,
                                                                         std::uint64_t max_decoded_stream_size);
    // The first `keep` bytes of what `decoded` gives (the decoded data, or
    // the stored data when decoding fails for another reason than the size
    // limit), with the same errors, decoded without holding more; nothing
    // is kept.
    Expected<std::string, PdfError> head(const pdf::Document& document, const pdf::Stream& stream,
                                         std::uint64_t max_decoded_stream_size, std::uint64_t keep);
    FontStreamFacts& facts(const pdf::Stream& stream) { return facts_[&stream]; }
    // What the encoding readers learnt of each /Differences array.
    font_encodings::DifferencesMemo& differences() { return differences_; }
    // What the font checks read of each /CharSet string, by the string
    // object's place in the document.
    SharedFacts<CharsetFacts>& charsets() { return charsets_; }
    // FreeType's test of font programs, made on first need.
    font_files::FontAcceptance& acceptance() { return acceptance_; }

    // How many times a stream was decoded (for tests and benchmarks).
    std::uint64_t decode_count() const { return decode_count_; }
    // The bytes the kept decoded streams hold, with what their readers hold
    // (for tests).
    std::uint64_t held_bytes() const { return held_; }

    // Limits what FreeType may hold during the open that follows and the
    // calls made of its face to what is left of the bound of kept facts:
    // what FreeType holds goes when the face closes, but while it is open it
    // is held beside the kept facts, and the bound grows with the input.
    void limit_freetype_memory();
    // After such an open and its calls: when the limit refused an
    // allocation (FreeType then failed as if the program were unreadable),
    // what FreeType would have held is counted against the bound, which
    // fails with its resource-limit error. Either way what FreeType
    // allocated in the open and its calls is spent from the total of
    // FreeType's allocations, which fails with its error once overdrawn.
    Status freetype_memory_within_bound();

    // Spends from the font part total what FreeType's open of `program`
    // goes over and builds, before it is opened: the 'cmap' subtables it
    // checks (font_files::sfnt_open_check_bytes), what it builds per glyph
    // of an sfnt (font_files::sfnt_open_glyph_bytes) and the CFF program it
    // reads (cff_open_work_estimate, of an OpenType program from its 'CFF '
    // table's offset to the file's end, as FreeType reads it), the program
    // itself when it is not an sfnt. `copy` is what FreeType is given in the
    // program's place: by default FontAcceptance's open, which opens the
    // copy program_freetype_opens prepares (its charges are those of the
    // copy). A wrapper FreeType takes off first (WOFF, WOFF2, a resource
    // fork, MacBinary, and a program FreeType reads again as one of these:
    // font_files::unwrap_sfnt_container) is unwrapped here under the load's
    // budget of decoded bytes, which pays for what it decodes twice (FreeType
    // decodes it again in the open), its unwrapping work spent, and the sfnt
    // inside charged as FreeTypeCopy::None, since FreeType opens the wrapper
    // as it is.
    Status spend_freetype_open(std::string_view program,
                               font_files::FreeTypeCopy copy = font_files::FreeTypeCopy::WithoutGlyphNames);
    // After FontAcceptance opened `program` (charged by spend_freetype_open
    // with its default copy): where it opened the program with its glyph
    // names after the copy without them was refused (a limit of what
    // FreeType may hold that the names fit but the copy beside them does
    // not), spends the names' work that the copy's charge left out, so that
    // such opens cost the total what the program's own open costs.
    Status spend_glyph_names_opened(std::string_view program);

    // The glyph lookup of the bare CFF program `stream` (none when FreeType
    // does not open it as one), derived once per stream from the data
    // `decoded` gives, however many fonts reach it.
    Expected<std::shared_ptr<const std::optional<CffGlyphLookup>>, PdfError> cff_glyph_lookup(
        const pdf::Document& document, const pdf::Stream& stream, std::uint64_t max_decoded_stream_size);
    // The width of glyph `glyph` of the CFF program `stream` whose widths
    // are readable (CffCidProgram::glyph_width), derived once per stream and
    // glyph however many fonts and codes reach it; the program is decoded
    // and read only when a width is not kept. Its charstring steps are spent
    // from the charstring total; a width that overdraws it fails with the
    // total's resource-limit error, and so does every later width.
    Expected<std::optional<double>, PdfError> cff_glyph_width(const pdf::Document& document, const pdf::Stream& stream,
                                                              std::uint64_t max_decoded_stream_size,
                                                              std::uint32_t glyph);
    // The TrueType reading of `program` (DecodedFontStream::truetype); the
    // first time per decode, the check of its 'cmap' subtables
    // (truetype_cmap_check_bytes) is spent from the font part total before
    // the reading is made, with that total's error once it is overdrawn.
    Expected<const RawTrueType*, PdfError> truetype(const DecodedFontStream& program);
    // The glyph facts of the TrueType program `stream` (none when
    // RawTrueType does not read it), derived once per stream from the data
    // `decoded` gives.
    Expected<std::optional<TrueTypeGlyphFacts>, PdfError> truetype_glyph_facts(const pdf::Document& document,
                                                                             const pdf::Stream& stream,
                                                                             std::uint64_t max_decoded_stream_size);
    // Of a TrueType program that RawTrueType reads: the glyph of a symbolic
    // font's code (RawTrueType::symbolic_glyph), the glyph of a character
    // (RawTrueType::glyph_index) and a glyph's advance
    // (RawTrueType::glyph_hor_advance), each derived once per stream and
    // code, character or glyph however many fonts reach it; the program is
    // decoded and read only when the fact is not kept.
    // A lookup that is not kept spends kCmapLookupBytesPerStep from the
    // font part total for each subtable it may ask, before it is made.
    using TrueTypeFact = Expected<std::optional<std::uint16_t>, PdfError>;
    static constexpr std::uint64_t kCmapLookupBytesPerStep = 16;
    TrueTypeFact truetype_symbolic_glyph(const pdf::Document& document, const pdf::Stream& stream,
                                         std::uint64_t max_decoded_stream_size, std::uint8_t code);
    TrueTypeFact truetype_glyph_index(const pdf::Document& document, const pdf::Stream& stream,
                                      std::uint64_t max_decoded_stream_size, std::uint32_t character);
    TrueTypeFact truetype_advance(const pdf::Document& document, const pdf::Stream& stream,
                                  std::uint64_t max_decoded_stream_size, std::uint16_t glyph);
    // The TrueType lookups and advances derived so far (for tests and
    // benchmarks).
    std::uint64_t truetype_derivations() const {
        return truetype_symbolic_glyphs_.derivations() + truetype_glyph_indexes_.derivations() +
               truetype_advances_.derivations();
    }
    // The width that the Type 3 glyph procedure `stream` declares
    // (type3_charproc_width of the data `decoded` gives), derived once per
    // procedure however many fonts and codes reach it.
    Expected<std::optional<double>, PdfError> type3_width(const pdf::Document& document, const pdf::Stream& stream,
                                                          std::uint64_t max_decoded_stream_size);
    // The totals the inspection spends from: the load's charstring total
    // (glyph widths), font part total (font_part_work_total), bound of
    // kept facts (kept_font_facts_total) and total of FreeType's
    // allocations (freetype_allocation_total), which must outlive the memo;
    // without them, totals of the memo's own of kCffCharstringTotalFloor
    // steps, kFontPartWorkFloor, kKeptFontFactsFloor and
    // kFreeTypeAllocationFloor bytes.
    void spend_from(WorkBudget& charstrings, WorkBudget& font_parts, WorkBudget& kept_facts) {
        charstrings_ = &charstrings;
        font_parts_ = &font_parts;
        kept_facts_ = &kept_facts;
    }
    void spend_from(WorkBudget& charstrings, WorkBudget& font_parts, WorkBudget& kept_facts,
                    WorkBudget& freetype_allocations) {
        spend_from(charstrings, font_parts, kept_facts);
        freetype_allocations_ = &freetype_allocations;
    }
    const WorkBudget& charstring_work() const { return *charstrings_; }
    const WorkBudget& font_part_work() const { return *font_parts_; }
    const WorkBudget& kept_facts() const { return *kept_facts_; }
    const WorkBudget& freetype_allocations() const { return *freetype_allocations_; }
    // Spends `bytes` of the font part total: the bytes a reader or
    // FreeType's open goes over while it checks a part of a program. Fails
    // with the total's resource-limit error once it is overdrawn (the
    // charge included), and so does every later charge.
    Status spend_font_parts(std::uint64_t bytes);
    // Counts `bytes` kept for the whole inspection against the bound of
    // kept facts, with its error in the same way.
    Status keep_facts(std::uint64_t bytes);
    // The widths derived so far (for tests and benchmarks).
    std::uint64_t cff_width_derivations() const { return cff_widths_.derivations(); }
    std::uint64_t type3_width_derivations() const { return type3_widths_.derivations(); }

private:
    // spend_freetype_open of a program FreeType reads as it is given: an
    // sfnt, a bare CFF or what no wrapper holds.
    Status spend_unwrapped_open(std::string_view program, font_files::FreeTypeCopy copy);

    friend class DecodedFontStream;
    // Keeps why a decode failed, for a failure other than the size limit.
    void note_decode_failure(const pdf::Stream& stream, const DecodedStream& decoded);
    // Adds `bytes` that a reader of the kept entry `entry` holds to what the
    // entry counts, and drops the least recently used entries while the
    // total passes the capacity (the newest entry stays).
    void count_reader(const DecodedFontStream& entry, std::uint64_t bytes);
    void drop_past_capacity();

    // The FreeType library that glyph lookups open programs with.
    font_files::FontAcceptance acceptance_;
    struct Entry {
        std::shared_ptr<const DecodedFontStream> stream;
        std::list<const pdf::Stream*>::iterator recency;
        std::uint64_t size = 0;
    };
    std::uint64_t capacity_;
    StreamDecoding own_decoding_;
    StreamDecoding* decoding_;
    std::uint64_t held_ = 0;
    std::uint64_t decode_count_ = 0;
    // Lookup only; nothing is ever iterated in hash order.
    std::unordered_map<const pdf::Stream*, Entry> entries_;
    std::list<const pdf::Stream*> recency_;  // most recently used first
    std::unordered_map<const pdf::Stream*, FontStreamFacts> facts_;
    font_encodings::DifferencesMemo differences_;
    // A code, character or glyph of a program stream.
    using StreamValue = std::pair<const pdf::Stream*, std::uint32_t>;
    SharedFacts<std::optional<double>, StreamValue, PairKeyHash> cff_widths_;
    SharedFacts<std::optional<double>, const pdf::Stream*> type3_widths_;
    using TrueTypeFacts = SharedFacts<std::optional<std::uint16_t>, StreamValue, PairKeyHash>;
    // The fact of `value` of `stream` kept in `facts`, or `read` of the
    // program's RawTrueType (none when it does not read) on a miss.
    template <class Read>
    TrueTypeFact truetype_fact(TrueTypeFacts& facts, const pdf::Document& document, const pdf::Stream& stream,
                               std::uint64_t max_decoded_stream_size, std::uint32_t value, Read read);
    TrueTypeFacts truetype_symbolic_glyphs_;
    TrueTypeFacts truetype_glyph_indexes_;
    TrueTypeFacts truetype_advances_;
    WorkBudget own_charstrings_{.limit = kCffCharstringTotalFloor, .spent = 0};
    WorkBudget* charstrings_ = &own_charstrings_;
    WorkBudget own_font_parts_{.limit = kFontPartWorkFloor, .spent = 0};
    WorkBudget* font_parts_ = &own_font_parts_;
    WorkBudget own_kept_facts_{.limit = kKeptFontFactsFloor, .spent = 0};
    WorkBudget* kept_facts_ = &own_kept_facts_;
    WorkBudget own_freetype_allocations_{.limit = kFreeTypeAllocationFloor, .spent = 0};
    WorkBudget* freetype_allocations_ = &own_freetype_allocations_;
    SharedFacts<CharsetFacts> charsets_;
};

}  // namespace vornel::font_embedding
