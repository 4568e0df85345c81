// CMap text: a small token scanner (no PostScript interpreter), the parser of
// code spaces and CID mappings with usecmap bases, the decoder that splits
// shown bytes into codes and maps them to CIDs, and the byte scans that the
// composite-font checks make directly on CMap text.
#pragma once

#include <array>
#include <cstdint>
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
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace font_embedding {
class FontStreamMemo;
}

// The character collection that a CIDFont or a CMap declares.
struct CidSystemInfo {
    std::string registry;
    std::string ordering;
    std::optional<std::int64_t> supplement;

    friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

struct CmapCodeSpace {
    std::uint8_t byte_length = 0;  // 1 to 4
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

// A range of codes of one byte length mapped to consecutive CIDs (cidrange)
// or all to one CID (notdefrange).
struct CmapCidRange {
    std::uint8_t byte_length = 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapCidRange&, const CmapCidRange&) = default;
};

// A code together with its byte length: <20> and <0020> are different codes.
using CmapCode = std::pair<std::uint8_t, std::uint32_t>;

struct ParsedCmap {
    std::vector<CmapCodeSpace> code_spaces;  // by byte length, text order within a length
    std::vector<CmapCidRange> cid_ranges;    // text order
    std::vector<CmapCidRange> notdef_ranges;  // text order
    std::map<CmapCode, std::uint16_t> cid_chars;
    std::map<CmapCode, std::uint16_t> notdef_chars;

    bool empty() const;
    // Merges the base into this CMap; this CMap's entries take precedence.
    void inherit(ParsedCmap base);

    friend bool operator==(const ParsedCmap&, const ParsedCmap&) = default;
};

// First entry in list order covering a value, over intervals of 32-bit
// values: the list is cut into disjoint segments, each labelled with the
// first interval covering it, so a lookup is one binary search.
class IntervalIndex {
public:
    IntervalIndex() = default;
    // Intervals as (low, high) with low <= high, in list order.
    explicit IntervalIndex(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals);
    // Position in the list of the first interval covering the value.
    std::optional<std::size_t> first_covering(std::uint32_t value) const;
    // The bytes the index holds.
    std::uint64_t kept_bytes() const {
        return starts_.capacity() * sizeof(std::uint64_t) + owners_.capacity() * sizeof(std::size_t);
    }

private:
    std::vector<std::uint64_t> starts_;      // segment starts, ascending
    std::vector<std::size_t> owners_;        // owner of each segment, or npos
    std::uint64_t end_ = 0;                  // one past the last segment
};

// Splits shown bytes into codes and maps them to CIDs. A Parsed decoder holds
// a CMap's own entries and, when its text names a predefined CMap by
// usecmap, the process's one shared decoder of that CMap as its base: every
// answer is that of the CMap merged with its base (ParsedCmap::inherit), the
// own entries consulted first and the base's after them in the merged
// copy's order, without a copy of the base per CMap.
class CmapDecoder {
public:
    enum class Kind { Identity, Parsed, Unusable };

    static CmapDecoder identity();
    static CmapDecoder unusable();
    static CmapDecoder parsed(ParsedCmap cmap);
    // The own entries (none when the text has none) in front of a base: a
    // Parsed decoder of no base of its own. Unusable when both are missing.
    static CmapDecoder layered(std::optional<ParsedCmap> own, std::shared_ptr<const CmapDecoder> base);

    Kind kind() const { return kind_; }
    // The base that a Parsed decoder consults behind its own entries, or null.
    const CmapDecoder* base() const { return base_.get(); }
    // The own entries of a Parsed decoder (all of them when it has no base).
    const ParsedCmap* own_cmap() const { return kind_ == Kind::Parsed ? &cmap_ : nullptr; }
    // The CMap a Parsed decoder answers for: its own entries merged with its
    // base's (built on demand, for tests and checks), or none.
    std::optional<ParsedCmap> merged() const;
    // The bytes this decoder holds of its own (its entries and their
    // indexes; a shared base is not counted).
    std::uint64_t kept_bytes() const;

    // Whether a code of that byte length and value lies in a code space of
    // a Parsed decoder.
    bool in_code_space(std::uint8_t length, std::uint32_t value) const;
    // The CIDs of the shown bytes, or none when a code lies outside every
    // code space or has no mapping.
    std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;
    // The shown bytes split into codes, or none when a code lies outside
    // every code space; codes without a mapping are kept.
    std::optional<std::vector<std::string>> codes(std::string_view bytes) const;

private:
    // The byte length of the code at the start of the bytes, or 0.
    std::size_t code_length(std::string_view rest) const;
    std::optional<std::uint16_t> lookup(std::uint8_t length, std::uint32_t value) const;
    // The four steps of a lookup, each in the own entries and then in the
    // base's.
    std::optional<std::uint16_t> cid_char(std::uint8_t length, std::uint32_t value) const;
    std::optional<std::uint16_t> cid_range(std::uint8_t length, std::uint32_t value) const;
    std::optional<std::uint16_t> notdef_char(std::uint8_t length, std::uint32_t value) const;
    std::optional<std::uint16_t> notdef_range(std::uint8_t length, std::uint32_t value) const;

    Kind kind_ = Kind::Unusable;
    ParsedCmap cmap_;
    // Shared and immutable; null without a base.
    std::shared_ptr<const CmapDecoder> base_;
    // Indexed by byte length - 1.
    std::array<IntervalIndex, 4> code_space_index_;
    std::array<std::vector<std::size_t>, 4> cid_range_positions_;
    std::array<IntervalIndex, 4> cid_range_index_;
    std::array<std::vector<std::size_t>, 4> notdef_range_positions_;
    std::array<IntervalIndex, 4> notdef_range_index_;
};

// The CMap work of one inspection, done once: the CIDSystemInfo of
// predefined CMaps by name, decoders by name, and decoders of embedded CMap
// streams by object identifier (their predefined bases are the process's
// shared decoders, see predefined_cmap_decoder). Decoders are pure, so
// sharing them changes no result. The tables serve lookup only.
class CmapMemo {
public:
    CmapMemo() = default;
    // Embedded CMap streams are then decoded through the inspection's memo
    // of font streams, which the other readers of those streams share.
    explicit CmapMemo(font_embedding::FontStreamMemo* streams) : streams_(streams) {}

    font_embedding::FontStreamMemo* streams() const { return streams_; }

    // The decoder of a Type0 font's /Encoding value, as resolve_cmap_decoder
    // builds it: a reference is looked up by its identifier, then by the
    // stream it leads to, a name by the name; every decoder is kept, an
    // unusable one included. Objects whose values are references to one
    // CMap stream reach it under many identifiers: its text is read once
    // for all of them, whether or not its data decode, since the decoder
    // depends on nothing but the stream.
    Expected<std::shared_ptr<const CmapDecoder>, PdfError> decoder(const pdf::Document& document,
                                                                   const pdf::Object& encoding,
                                                                   std::uint64_t max_decoded_stream_size,
                                                                   std::uint64_t max_reference_depth);

    // How many embedded CMap streams decoder read (for tests and benchmarks).
    std::uint64_t embedded_read_count() const { return embedded_read_count_; }

    // The CIDSystemInfo of the predefined CMap's text, or none.
    const std::optional<CidSystemInfo>& system_info(std::string_view name);
    // The decoder of a CMap given by name (Identity-H/V, predefined or
    // unusable); a predefined one is the process's shared decoder.
    std::shared_ptr<const CmapDecoder> named_decoder(std::string_view name);

private:
    std::map<std::string, std::optional<CidSystemInfo>, std::less<>> system_info_;
    std::map<std::string, std::shared_ptr<const CmapDecoder>, std::less<>> decoders_;
    std::map<PdfObjectId, std::shared_ptr<const CmapDecoder>> embedded_decoders_;
    // By the stream's place in the document (lookups only).
    std::unordered_map<const pdf::Stream*, std::shared_ptr<const CmapDecoder>> stream_decoders_;
    std::uint64_t embedded_read_count_ = 0;
    font_embedding::FontStreamMemo* streams_ = nullptr;
};

namespace font_embedding {

// Reads CMap text one token at a time, as the list of pieces between runs
// of ASCII whitespace; with `cut_comments`, a '%' ends a piece and the rest
// of its line is skipped (the tokens of cmap_tokens). Nothing is held but the
// place in the text, so a large CMap costs no token list.
class CmapTokenCursor {
public:
    CmapTokenCursor(std::string_view bytes, bool cut_comments) : bytes_(bytes), cut_comments_(cut_comments) {}

    std::optional<std::string_view> next();

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool cut_comments_;
};

std::vector<std::string_view> cmap_tokens(std::string_view bytes);
std::optional<CmapCode> parse_cmap_code(std::string_view token);
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token);
std::optional<std::string> parse_cmap_bytes(std::string_view token);
// The bytes of a hexadecimal string token, as parse_cmap_bytes reads them (a
// pair of digits, or "+" and one digit, per byte), written into `out`, whose
// room a caller reading many tokens reuses; false where that reads none.
bool read_cmap_bytes(std::string_view token, std::string& out);
std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes);

// Parses CMap text and the chain of its usecmap bases. `following` holds the
// base names on the chain so far; a name met twice makes the whole result
// none.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, std::set<std::string, std::less<>>& following,
                                                std::uint32_t depth);
ParsedCmap identity_parsed_cmap();

// The decoder of a Type0 font's /Encoding value: Identity-H/V, a predefined
// CMap by name, or an embedded CMap stream, whose data is decoded under the
// size limit (exceeding it is FontProgramTooLarge; another decoding failure
// falls back to the stored bytes). Anything else gives an unusable decoder.
// Fails only with FontProgramTooLarge and ReferenceDepthExceeded, and, with
// a memo of font streams, with the error of the bound of kept font facts,
// which an embedded CMap's decoder counts against (its own entries).
Expected<CmapDecoder, PdfError> resolve_cmap_decoder(const pdf::Document& document, const pdf::Object& encoding,
                                                     std::uint64_t max_decoded_stream_size,
                                                     std::uint64_t max_reference_depth, CmapMemo* memo = nullptr);

// The decoder of an embedded CMap's bytes (already decoded from its stream):
// its own entries in front of the shared decoder of the predefined CMap that
// its usecmap names.
CmapDecoder embedded_cmap_decoder(std::string_view bytes);
// The same decoder and the bytes it keeps (CmapDecoder::kept_bytes, as
// counted against the bound of kept font facts); without a decoder when
// those would pass `allowance`, `kept_bytes` then above the allowance (the
// text is read no further once its entries alone pass it).
struct EmbeddedCmapBuild {
    std::optional<CmapDecoder> decoder;
    std::uint64_t kept_bytes = 0;
};
EmbeddedCmapBuild build_embedded_cmap_decoder(std::string_view bytes, std::uint64_t allowance);
// The decoder of a CMap given by name.
CmapDecoder named_cmap_decoder(std::string_view name);

// The one decoder per process of the predefined CMap of that name, merged
// with its usecmap chain (built on first use, under a one-time
// initialisation per name, and immutable after), or null when the table has
// no such name. Identity-H and Identity-V are served by CmapDecoder::identity
// instead. Safe to call from several threads at once.
std::shared_ptr<const CmapDecoder> predefined_cmap_decoder(std::string_view name);

bool cmap_has_explicit_mappings(std::string_view bytes);

std::optional<std::string> cmap_usecmap_name(std::string_view bytes);
std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes);
std::optional<std::uint32_t> cmap_maximal_cid(std::string_view bytes);

// The three scans above read together, in one pass over text without
// comments (two otherwise).
struct CmapContentFacts {
    std::optional<std::string> usecmap_name;
    std::optional<std::int64_t> wmode;
    std::optional<std::uint32_t> maximal_cid;
};
CmapContentFacts cmap_content_facts(std::string_view bytes);
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes);

}  // namespace font_embedding

}  // namespace vornel
