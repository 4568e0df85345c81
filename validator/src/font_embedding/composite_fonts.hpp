// The readers of composite fonts that the checks share: the CIDSystemInfo of
// a CIDFont or CMap, the CIDToGIDMap, the CID widths and the name a CMap
// stream's /UseCMap refers to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/error.hpp"
#include "document/shared_facts.hpp"
#include "fonts/cmap_parser.hpp"
#include "fonts/font_streams.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {

// A CIDFontType2 font's map from CIDs to glyph indices.
class CidToGidMap {
public:
    static CidToGidMap identity() { return CidToGidMap(); }
    // Consecutive two-byte big-endian glyph indices, entry n at offset 2n.
    // Only the first kCidToGidTableBytes bytes can be reached by a CID.
    static CidToGidMap table(std::shared_ptr<const std::string> table);

    std::optional<std::uint16_t> glyph_for(std::uint16_t cid) const;

private:
    std::shared_ptr<const std::string> table_;  // none for the identity
};

// The bytes of a CIDToGIDMap table that CIDs (0 to 65535) reach.
inline constexpr std::uint64_t kCidToGidTableBytes = 2 * 65536;

// One group of a CIDFont's /W array.
struct WGroup {
    enum class Kind : std::uint8_t { List, Range };
    Kind kind = Kind::List;
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // of a Range
    // Of a List: one entry per consecutive CID from `first`; an element that
    // is not a number gives an empty entry. Groups that name one list array
    // share its entries. Never null.
    std::shared_ptr<const std::vector<std::optional<double>>> widths =
        std::make_shared<const std::vector<std::optional<double>>>();
    double width = 0;  // of a Range

    friend bool operator==(const WGroup& a, const WGroup& b) {
        return a.kind == b.kind && a.first == b.first && a.last == b.last && *a.widths == *b.widths &&
               a.width == b.width;
    }
};

// What a /W array says, read once per array: its groups in /W order.
class CidWidthGroups {
public:
    std::vector<WGroup> groups;  // in /W order
    bool malformed = false;      // reading /W stopped at an element it could not read

    // Indexes the groups for covering; called once they are complete.
    void index_groups();
    // The entry of the first group in /W order that covers the CID (an
    // empty entry included); none when no group covers it.
    std::optional<std::optional<double>> covering(std::uint16_t cid) const;

private:
    IntervalIndex index_;
    std::vector<std::size_t> positions_;  // group of each indexed interval
};

// A CIDFont's /DW and /W.
class CidWidths {
public:
    std::optional<double> default_width;
    // The groups of /W; no groups without a usable /W. Never null.
    std::shared_ptr<const CidWidthGroups> w = std::make_shared<const CidWidthGroups>();

    const std::vector<WGroup>& groups() const { return w->groups; }
    bool malformed() const { return w->malformed; }
    // The width of a CID as written: the first group in /W order that covers
    // it decides; a CID no group covers takes /DW, unless /W is malformed.
    std::optional<double> width_for(std::uint16_t cid) const;
};

// The /W arrays of one inspection, read once each, and the lists of widths
// that their groups name, read once each however many groups and arrays
// name them; both by the array's place (in the document, which outlives the
// inspection). Lookups only.
struct CidWidthsMemo {
    std::unordered_map<const pdf::Array*, std::shared_ptr<const CidWidthGroups>> arrays;
    SharedFacts<std::shared_ptr<const std::vector<std::optional<double>>>, const pdf::Array*> lists;
};

// /CIDSystemInfo of a dictionary; none unless /Registry and /Ordering are
// both strings.
Expected<std::optional<CidSystemInfo>, PdfError> cid_system_info(const pdf::Document& document,
                                                                 const pdf::Dictionary& dictionary,
                                                                 std::uint64_t max_reference_depth);
// Whether a /CIDToGIDMap value is /Identity or a stream (content unread).
Expected<bool, PdfError> valid_cid_to_gid_map(const pdf::Document& document, const pdf::Object& value,
                                              std::uint64_t max_reference_depth);
Expected<std::optional<CidToGidMap>, PdfError> resolve_cid_to_gid_map(const pdf::Document& document,
                                                                      const pdf::Object& value,
                                                                      std::uint64_t max_decoded_stream_size,
                                                                      std::uint64_t max_reference_depth,
                                                                      FontStreamMemo& streams);
Expected<CidWidths, PdfError> parse_cid_widths(const pdf::Document& document, std::uint64_t max_reference_depth,
                                               const pdf::Dictionary& cid_font);
// The same, reading each /W array once per memo.
Expected<CidWidths, PdfError> parse_cid_widths(const pdf::Document& document, std::uint64_t max_reference_depth,
                                               const pdf::Dictionary& cid_font, CidWidthsMemo* memo);
// The name a CMap stream's /UseCMap refers to: the name itself, or the
// /CMapName of a CMap dictionary or stream.
Expected<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(const pdf::Document& document,
                                                                                 const pdf::Dictionary& cmap,
                                                                                 std::uint64_t max_reference_depth);

}  // namespace vornel::font_embedding
