// Content execution: the record of what the content of a document uses and
// the findings made while running it, the per-load cache of decoded content
// streams, and the resource key under which uses are recorded.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "document/marked_content_refs.hpp"
#include "document/error.hpp"
#include "document/finding_demand.hpp"
#include "document/load_budgets.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "document/unreadable_stream.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

class CmapDecoder;

namespace content_support {
struct PreparedContent;
}

// The identity of one resource use: the object identifier when the resource
// entry is a reference, otherwise the location text of the use. Uses and
// findings are deduplicated by it. Keys order every object identifier before
// every location text; identifiers by number, then generation; texts by their
// bytes, a prefix first.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> value;

    ResourceKey() = default;
    ResourceKey(PdfObjectId id) : value(id) {}
    ResourceKey(std::string location) : value(std::move(location)) {}

    const PdfObjectId* object_id() const { return std::get_if<PdfObjectId>(&value); }
    const std::string* location() const { return std::get_if<std::string>(&value); }

    // std::variant compares the alternative index first, and std::string
    // compares bytes as unsigned char, which gives exactly the order above.
    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

// A value that many records of content uses share: copies of it are one more
// owner of one object, not a copy of the value (an Indexed lookup string or
// a direct ExtGState may be megabytes long, and many streams use it). It
// reads as the value, and compares by value.
template <class T>
class SharedValue {
public:
    SharedValue() : value_(std::make_shared<const T>()) {}
    SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)

    const T& get() const { return *value_; }
    operator const T&() const { return *value_; }  // NOLINT(google-explicit-constructor)

    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedValue& a, const T& b) { return *a.value_ == b; }

private:
    std::shared_ptr<const T> value_;
};

// A resolved colour space, kept once for the selections of equal ones.
using SharedColorSpace = SharedValue<pdf::Object>;

// One colour space that content selected or implied, resolved to the object
// that governs painting, with the location where content selected it. The
// entries of one colour space at many locations share the object.
struct SelectedColorSpace {
    SharedColorSpace color_space;
    std::string location;

    friend bool operator==(const SelectedColorSpace&, const SelectedColorSpace&) = default;
};

// A run of consecutive selections of one entry of selected_color_spaces.
struct ColorSpaceSelectionRun {
    std::uint32_t index = 0;
    std::uint32_t count = 0;

    friend bool operator==(const ColorSpaceSelectionRun&, const ColorSpaceSelectionRun&) = default;
};

// One gs operator whose resource resolved to a dictionary.
struct ExtGStateUse {
    // A copy of the dictionary, shared by the uses of one dictionary under
    // many keys (a direct ExtGState of resources that many pages share).
    SharedValue<pdf::Dictionary> dictionary;
    ResourceKey key;

    friend bool operator==(const ExtGStateUse&, const ExtGStateUse&) = default;
};

// One text-showing operation that showed at least one byte with a font.
struct FontTextRun {
    // /MCID of the innermost open marked content that has one.
    std::optional<std::int64_t> mcid;
    // The bytes the operation showed, in every text rendering mode.
    std::string bytes;
    // The page being executed; absent for a page written directly in /Kids.
    std::optional<PdfObjectId> page;
    // Some open marked content has a direct /ActualText string.
    bool in_actual_text = false;

    friend bool operator==(const FontTextRun&, const FontTextRun&) = default;
};

namespace content_support {

// A piece of shown text: a run of bytes, or a sequence of pieces, each
// repeated some number of times. Pieces are shared and never change, so text
// shown again (by content run again) costs one more reference to a piece, not
// a copy of its bytes.
struct ShownPiece;
using ShownPiecePtr = std::shared_ptr<const ShownPiece>;

struct ShownPart {
    ShownPiecePtr piece;
    std::uint64_t count = 1;
};

struct ShownPiece {
    std::string bytes;             // a run of bytes, when `parts` is empty
    std::vector<ShownPart> parts;  // a sequence
    std::uint64_t length = 0;      // bytes in all, saturating

    ShownPiece() = default;
    ShownPiece(const ShownPiece&) = delete;
    ShownPiece& operator=(const ShownPiece&) = delete;
    // Deep sequences are taken apart in a loop, not by nested destructors.
    ~ShownPiece();

    static ShownPiecePtr run(std::string bytes);
    // A sequence of the parts; a single part shown once is that part's piece.
    static ShownPiecePtr sequence(std::vector<ShownPart> parts);
};

// The bytes shown with one font outside text rendering mode 3, kept as what
// the font checks read of them: each byte value once, in order of first
// showing, which is all that single-byte codes need; and, for fonts whose
// codes a CMap cuts from the bytes (Type0 fonts, or fonts whose kind content
// execution could not tell), the bytes in order as a sequence of shared
// pieces, from which the codes are cut as from the bytes written out.
class ShownText {
public:
    ShownText() = default;
    // The given bytes, in order.
    ShownText(std::string_view bytes);  // NOLINT(google-explicit-constructor)
    ShownText& operator=(std::string_view bytes);

    bool empty() const { return distinct_.empty(); }
    // Each byte value shown, once, in order of first showing.
    std::string_view distinct_bytes() const { return distinct_; }
    // Whether the bytes are kept in order.
    bool ordered() const { return ordered_; }
    const std::vector<ShownPart>& parts() const { return parts_; }

    // Notes the byte values of shown bytes.
    void add_distinct(std::string_view bytes);
    // Keeps the bytes in order from now on; only for a text still empty.
    void keep_order() { ordered_ = true; }
    // Appends a piece to the bytes in order (a text that keeps them).
    void append(ShownPart part);

    // The bytes in order, written out (for tests and checks of small texts).
    std::string written_out() const;
    // The text of `first` followed by that of `second`.
    static ShownText joined(const ShownText& first, const ShownText& second);

    // What a CMap decoder gives for the bytes written out, each distinct
    // value once (in ascending order): the codes (none when a code lies
    // outside every code space, or as the decoder's codes gives none), and
    // the CIDs (none when a code lies outside every code space or has no
    // CID, or as the decoder's decode gives none). Unordered text is read as
    // its distinct bytes.
    std::optional<std::vector<std::string>> codes(const CmapDecoder& decoder) const;
    std::optional<std::vector<std::uint16_t>> cids(const CmapDecoder& decoder) const;

    friend bool operator==(const ShownText& a, const ShownText& b);

private:
    std::string distinct_;
    std::bitset<256> seen_;
    bool ordered_ = false;
    std::vector<ShownPart> parts_;
};

// One font used by text-showing operators, one record per ResourceKey, kept
// in order of first use. (The font inspector's record of a font, built from
// this one, is font_embedding::FontUse.)
struct FontUse {
    // The font resource as found (a reference or a direct dictionary) and its
    // description, both from the first selection with this key. The font
    // is a copy that the uses of one resource under many keys share.
    SharedValue<pdf::Object> font;
    std::string location;
    // The bytes shown with the font outside text rendering mode 3.
    ShownText shown_bytes;
    // The runs of every text-showing operation, one of each kind as first
    // met: a run read for its bytes, once per distinct bytes, and one run
    // passed over (inside /ActualText, or in marked content that a
    // structure element with /ActualText covers), which the font checks
    // read alike whatever else they hold.
    std::vector<FontTextRun> runs;
    ResourceKey key;
    // The text rendering mode in force at the first use.
    std::int64_t text_rendering_mode = 0;

    friend bool operator==(const FontUse&, const FontUse&) = default;
};

// Text shown while Tf had selected a font name that no font resource defines
// (the resources have no /Font dictionary, or it lacks the name): one record
// per name and content location, in order of first use.
struct UndefinedFontUse {
    ResourceKey key;
    // "undefined font /{} in {}" with the name and the content's location.
    std::string location;
    // Some of the text was shown outside text rendering mode 3.
    bool visible = false;

    friend bool operator==(const UndefinedFontUse&, const UndefinedFontUse&) = default;
};

}  // namespace content_support

// How an XObject use was reached.
enum class XObjectUseKind : std::uint8_t {
    Content,     // Do in content
    Appearance,  // an annotation appearance stream
    Alternate,   // the /Image of an image's /Alternates entry
    Mask,        // an image's /Mask
    SoftMask,    // an image's /SMask
};

// Every XObject reached, one entry per key; later uses of the same key only set
// the flag of their kind.
struct XObjectUse {
    // The object the use resolved to the first time its key was reached (a
    // copy that the uses of one object under many keys share).
    SharedValue<pdf::Object> object;
    ResourceKey key;
    bool used_in_content = false;
    bool used_as_appearance = false;
    bool used_as_alternate = false;
    bool used_as_mask = false;
    bool used_as_soft_mask = false;

    friend bool operator==(const XObjectUse&, const XObjectUse&) = default;
};

// What content execution found: the uses that the colour-space, XObject,
// graphics-state and font inspectors read, and the findings of content
// execution itself. Lists keep the order in which entries were made (pages in
// page-tree order); maps and sets are ordered by key.
struct ContentExecutionSummary {
    // Each distinct (colour space, location) once, in order of first
    // selection; `selected_color_space_order` replays every selection in
    // order, consecutive repeats of one entry counted in one run.
    std::vector<SelectedColorSpace> selected_color_spaces;
    std::vector<ColorSpaceSelectionRun> selected_color_space_order;
    // The first use of each ExtGState key.
    std::vector<ExtGStateUse> extgstate_uses;
    std::vector<content_support::FontUse> font_uses;
    std::vector<content_support::UndefinedFontUse> undefined_font_uses;
    // q operators that make the graphics-state stack 29 or more deep.
    std::vector<RuleFailure> graphics_state_nesting_failures;
    std::vector<RuleFailure> operand_integer_range_failures;
    std::vector<RuleFailure> operand_real_range_failures;
    std::vector<RuleFailure> string_length_pdfa1_failures;
    std::vector<RuleFailure> string_length_pdfa2_failures;
    std::vector<RuleFailure> marked_content_lang_pdfa1_failures;
    std::vector<RuleFailure> marked_content_lang_pdfa2_failures;
    std::vector<RuleFailure> marked_content_lang_pdfua1_failures;
    std::vector<RuleFailure> text_language_failures;
    std::vector<RuleFailure> span_actual_text_language_failures;
    std::vector<RuleFailure> span_alt_text_language_failures;
    std::vector<RuleFailure> span_e_text_language_failures;
    std::vector<RuleFailure> nested_artifact_failures;
    std::vector<RuleFailure> tagged_content_in_artifact_failures;
    std::vector<RuleFailure> untagged_content_failures;
    std::vector<RuleFailure> inherited_resources_failures;
    std::vector<RuleFailure> icc_cmyk_overprint_failures;
    // Locations of the first inline image with an LZW filter, with a filter
    // outside the PDF/A-2/3 set, and with interpolation on.
    std::optional<std::string> first_lzw_inline_image;
    std::optional<std::string> first_disallowed_filter_inline_image;
    std::optional<std::string> first_interpolated_inline_image;
    std::map<ResourceKey, XObjectUse> xobject_uses;
    // Intent name -> location of its first use, for intents outside the four
    // standard ones.
    std::map<std::string, std::string> nonstandard_rendering_intents;
    // Operator -> location of its first use, for operators outside the known set.
    std::map<std::string, std::string> undefined_operators;
    // 1-based numbers of the pages that use transparency.
    std::set<std::uint32_t> pages_with_transparency;
    bool odd_hex_string = false;
    bool invalid_hex_string_character = false;
    // A fill or stroke was painted with a colour no colour operator had set.
    bool default_gray_painting = false;
    // The content streams that content reached and could not read (their
    // data do not decode, or do not read as content), each once, in the
    // order first reached.
    std::vector<UnreadableStream> unreadable_streams;

    friend bool operator==(const ContentExecutionSummary&, const ContentExecutionSummary&) = default;
};

// Content streams decoded and prepared for execution, kept for one load so
// that a stream used by several pages or forms is decoded and prepared once.
// Entries are shared and never change. The table hashes with a seed drawn at
// random once per process; it serves lookups only and offers no iteration, so
// nothing can depend on its order.
class DecodedStreamCache {
public:
    using Prepared = std::shared_ptr<const content_support::PreparedContent>;

    DecodedStreamCache();

    // The prepared content stored for the stream object `id`, or null.
    Prepared find(PdfObjectId id) const;
    // Stores the prepared content of the stream object `id` and returns the
    // stored entry. An id already present keeps its first entry: one stream
    // object always decodes to the same bytes.
    Prepared store(PdfObjectId id, Prepared prepared);

    // The content of `stream`, stored by store_undecodable, whose data did
    // not decode, or null. Many objects whose values are references to one
    // stream reach it under as many identifiers; its decode failed once
    // for all of them, since a decode reads nothing but the stream and the
    // objects its filter parameters name.
    Prepared find_undecodable(const pdf::Stream& stream) const;
    // Stores `prepared` (a stream's data that did not decode) for `stream`.
    void store_undecodable(const pdf::Stream& stream, Prepared prepared);

    std::size_t size() const { return prepared_.size(); }

    // Counts the decodes of content streams (for tests and benchmarks).
    void note_decode() { ++decode_count_; }
    std::uint64_t decode_count() const { return decode_count_; }

private:
    struct SeededIdHash {
        std::uint64_t seed = 0;
        std::size_t operator()(PdfObjectId id) const noexcept;
    };

    std::unordered_map<PdfObjectId, Prepared, SeededIdHash> prepared_;
    // By the stream's place in the document, which lives as long as the
    // cache; lookups only.
    std::unordered_map<const pdf::Stream*, Prepared> undecodable_;
    std::uint64_t decode_count_ = 0;
};

namespace content_support {

// Executes the content of every page in page-tree order and records what it
// uses. The execution budget of the load is 64 MiB (or four times
// max_total_content_size when that is less) and sixteen times `input_size`
// (the length of the file). With `replay`, a content stream run again with
// the same inputs is given the outcome of its first run instead of running
// again (the summary is the same either way, as far as the budget goes).
// `structure_lang_mcids` are the (page, marked-content identifier) pairs that
// the structure tree covers with a language. Fails with
// ReferenceDepthExceeded, UnexpectedType, ContentStreamTooLarge or
// ContentBudgetExceeded. The finding lists that `demand` does not keep are
// left empty; nothing else depends on it. With `budget`, execution draws on
// it instead: it starts with what is spent of it (by the loads of files
// embedded in this one) and adds what it spends, whether it ends well or not.
Expected<ContentExecutionSummary, PdfError> execute_content(const pdf::Document& document,
                                                            std::span<const PageEntry> pages,
                                                            DecodedStreamCache& decoded_stream_cache,
                                                            const MarkedContentRefSet& structure_lang_mcids,
                                                            const SafetyLimits& limits,
                                                            std::uint64_t input_size = 0, bool replay = true,
                                                             FindingDemand demand = {}, ExecutionBudget* budget = nullptr);

// The execution budget of a load of a file of `input_size` bytes (see
// execute_content).
std::uint64_t execution_limit(const SafetyLimits& limits, std::uint64_t input_size);

// The bound of what a load of a file of `input_size` bytes keeps in its
// records of colour-space selections (each entry with its location, each
// distinct colour space): 64 MiB and eight bytes per input byte. Content
// execution that would keep more ends with WorkBudgetExceeded.
std::uint64_t selection_record_limit(std::uint64_t input_size);

// For tests: while one lives, the fixed part of that bound on this thread is
// `floor`.
class SelectionRecordFloorForTesting {
public:
    explicit SelectionRecordFloorForTesting(std::uint64_t floor);
    ~SelectionRecordFloorForTesting();
    SelectionRecordFloorForTesting(const SelectionRecordFloorForTesting&) = delete;
    SelectionRecordFloorForTesting& operator=(const SelectionRecordFloorForTesting&) = delete;

private:
    std::uint64_t saved_;
};

}  // namespace content_support

}  // namespace vornel

#include <functional>
#include <string_view>

#include "platform/pdf/document.hpp"

namespace vornel::content_support {

// Where the per-page annotation walk met an annotation: its 0-based position
// in the page's /Annots array and the 1-based number of the page in the page
// list.
struct AnnotationPlace {
    std::size_t position = 0;
    std::uint32_t page_number = 0;
};

// Called once per annotation dictionary with its object id (when the /Annots
// element is a reference), its label "annotation {} on page {}" and its
// place; an error ends the walk.
using PageAnnotationVisitor = std::function<Status(
    const pdf::Dictionary& annotation, std::optional<PdfObjectId> id, std::string_view label, AnnotationPlace place)>;

// Visits the annotation dictionaries of every page's /Annots in page-tree
// order. An annotation written as a reference is visited once per walk, under
// the label of the first place it is met: its id goes into `visited` before
// it is resolved. An /Annots array already walked (one parsed array listed by
// several pages) is not walked again. Pages, arrays and elements that cannot
// be resolved or are of the wrong kind are passed over; fails with
// ReferenceDepthExceeded or the visitor's first error.
Status for_each_page_annotation(const pdf::Document& document, std::span<const PageEntry> pages,
                                const SafetyLimits& limits, std::set<PdfObjectId>& visited,
                                const PageAnnotationVisitor& visitor);

}  // namespace vornel::content_support
