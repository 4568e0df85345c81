// The working state of one font inspection, the record of one font, and the
// shared routines of the font checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "font_embedding/composite_fonts.hpp"
#include "font_embedding/font_embedding.hpp"
#include "fonts/cmap_parser.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/simple_encodings.hpp"
#include "fonts/truetype.hpp"
#include "fonts/unicode_cmap.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {

// A font as content selected it, read from a content_support::FontUse (not
// the graphics-state entry content_support::SelectedFont).
struct SelectedFont {
    const pdf::Object* font = nullptr;  // a reference or a direct dictionary
    std::string location;
    ResourceKey key;
};

// The record of one font, the unit of every font check (not content's
// content_support::FontUse, from which it is built). The shown bytes and
// text runs are borrowed from the content summary, which outlives the
// inspection (or from the Scanner, when several uses were joined).
struct FontUse {
    const pdf::Object* font = nullptr;  // borrowed: the content summary's or the document's object
    std::string description;
    // The bytes shown with the font outside text rendering mode 3: each byte
    // value once (all that single-byte codes need), and the text they belong
    // to, from which a CMap cuts codes.
    std::string_view shown_bytes;
    const content_support::ShownText* shown_text = nullptr;
    std::span<const FontTextRun> text_runs;
    std::string subtype;
    std::optional<PdfObjectId> object_id;
    bool embedded = false;
    bool rendered = false;
};

// What a TrueType font's /Encoding says.
struct TrueTypeEncoding {
    std::optional<std::string_view> base_encoding;
    bool has_differences = false;
    bool differences_accepted = true;
};

class Scanner {
public:
    Scanner(const pdf::Document& document, const SafetyLimits& limits);
    // Streams are decoded under the load's budget `decoding`, which must
    // outlive the Scanner.
    Scanner(const pdf::Document& document, const SafetyLimits& limits, StreamDecoding& decoding);

    // Lists 1 to 35 of the summary; list 0 is built from `fonts` at the end.
    FontEmbeddingSummary lists;
    // The Unicode lists to fill.
    FindingDemand demand;
    const pdf::Document& document;
    const SafetyLimits& limits;
    // Every recorded font, one per key, in key order.
    std::map<ResourceKey, FontUse> fonts;
    // The recorded fonts in key order, read through one list of `fonts`'
    // entries that the passes walk: made once the fonts are recorded (again
    // only after record_font ran since). No pass records a font.
    using RecordedFont = std::pair<const ResourceKey, FontUse>;
    // The entries of that list, read as the entries of `fonts`.
    class RecordedFonts {
    public:
        struct iterator {
            using iterator_category = std::forward_iterator_tag;
            using value_type = RecordedFont;
            using difference_type = std::ptrdiff_t;
            using pointer = const RecordedFont*;
            using reference = const RecordedFont&;

            std::vector<const RecordedFont*>::const_iterator at;

            reference operator*() const { return **at; }
            pointer operator->() const { return *at; }
            iterator& operator++() {
                ++at;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++at;
                return before;
            }
            friend bool operator==(const iterator&, const iterator&) = default;
        };

        explicit RecordedFonts(const std::vector<const RecordedFont*>& entries) : entries_(&entries) {}
        iterator begin() const { return {entries_->begin()}; }
        iterator end() const { return {entries_->end()}; }

    private:
        const std::vector<const RecordedFont*>* entries_;
    };
    RecordedFonts recorded_fonts() {
        if (recorded_.size() != fonts.size()) {
            recorded_.clear();
            for (const RecordedFont& entry : fonts) recorded_.push_back(&entry);
        }
        return RecordedFonts(recorded_);
    }
    // The Type0 fonts whose first descendant is being recorded.
    std::set<ResourceKey> type0_descents;
    // Fonts that content showed visible text with but that are no font
    // dictionary, with their entries for the list of fonts without a program.
    std::vector<std::pair<ResourceKey, RuleFailure>> fonts_without_dictionary;
    FontStreamMemo streams;
    // The CMap decoders of the call: embedded CMaps by object identifier,
    // named ones by name, and the parsed predefined texts.
    CmapMemo cmaps;

    // Records a font that content used, and its first descendant when it is a
    // Type0 font, running the dictionary checks once per recorded font.
    Status record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                       const content_support::ShownText& shown_bytes,
                       std::span<const FontTextRun> runs);

    // The checks of a font as content selected it, beyond those of its
    // record: a font that resolves to no dictionary has no program when its
    // text is visible (`rendered`), and a dictionary whose /Subtype is none
    // of the five font types content may select gets a font-type finding.
    Status inspect_selected_font(const SelectedFont& selected, bool rendered);
    Status inspect_font_dictionary(const pdf::Dictionary& font,
                                   const std::optional<PdfObjectId>& object_id,
                                   const std::string& description,
                                   std::string_view subtype);
    Status inspect_type1_subset_font(const pdf::Dictionary& font,
                                     const std::optional<PdfObjectId>& object_id,
                                     const std::string& description);
    Status inspect_truetype_font(const pdf::Dictionary& font,
                                 const std::optional<PdfObjectId>& object_id,
                                 const std::string& description);
    // The composite-font rules: CIDSet, CIDToGIDMap and the CMap in /Encoding.
    Status inspect_composite_font(const pdf::Dictionary& font,
                                  const std::optional<PdfObjectId>& object_id,
                                  const std::string& description,
                                  std::int64_t rendering_mode);
    Status inspect_cid_subset_font(const pdf::Dictionary& descendant,
                                   const std::optional<PdfObjectId>& object_id,
                                   const std::string& description);
    // Compares the CIDSystemInfo of a Type0 font's CIDFont and CMap.
    void record_type0_system_info(const std::optional<PdfObjectId>& object_id, const std::string& description,
                                  const std::optional<CidSystemInfo>& cid_font,
                                  const std::optional<CidSystemInfo>& cmap);
    // The CIDs that shown bytes select through a Type0 font's /Encoding
    // (unresolved); none when the bytes cannot be decoded. Decoders are built
    // once per call.
    Expected<std::optional<std::vector<std::uint16_t>>, PdfError> cached_cids_for_rendered_bytes(
        const pdf::Object& encoding, std::string_view bytes);
    // What the checks read of an embedded CMap stream's text, read once per
    // call.
    Expected<const EmbeddedCmapFacts*, PdfError> embedded_cmap_facts(const pdf::Stream& stream);
    // The largest CID an embedded CMap stream maps to, scanned once per call.
    Expected<std::optional<std::uint32_t>, PdfError> embedded_cmap_maximal_cid(const pdf::Stream& stream);

    // The readers of font data that fonts share, as the Scanner's checks
    // call them: these members stand for the free functions of the same
    // names (same arguments, same results) and read each /Differences and
    // /W array once per call, however many fonts share it.
    Expected<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::Document& document,
                                                                const pdf::Dictionary& font,
                                                                std::uint64_t max_reference_depth);
    Expected<CidWidths, PdfError> parse_cid_widths(const pdf::Document& document, std::uint64_t max_reference_depth,
                                                   const pdf::Dictionary& cid_font);

    // The rendered-code checks: .notdef, glyph presence and glyph widths of
    // the codes content rendered, one pass per program kind.
    Status inspect_rendered_notdef_codes();
    Status inspect_rendered_truetype_glyphs();
    Status inspect_rendered_type1_glyphs();
    Status inspect_rendered_type3_glyphs();
    Status inspect_rendered_cff_glyphs();
    Status inspect_rendered_cid_glyphs();
    // The glyphs of a Type0 font's CIDFontType0 descendant for rendered CIDs.
    Status inspect_rendered_cff_cidfont_glyphs(const FontUse& font,
                                               const pdf::Dictionary& descendant,
                                               std::span<const std::uint16_t> cids);
    // The Unicode passes: ToUnicode coverage of rendered codes, and Private
    // Use Area text outside /ActualText.
    Status inspect_rendered_unicode_mappings();
    Status inspect_unicode_pua_actual_text();
    // Adds a ToUnicode finding, with a copy in the list of findings that
    // PDF/A-1a leaves out when `pdfa1_exempt` is set.
    void invalid_unicode_mapping(const FontUse& font, std::string_view text, bool pdfa1_exempt);
    // A ToUnicode stream parsed once per call; none when it is malformed.
    Expected<std::shared_ptr<const std::optional<UnicodeCmap>>, PdfError> to_unicode_cmap(const pdf::Stream& stream);
    // Lists a ToUnicode or embedded CMap stream, read already and reached
    // through `entry`, whose data did not decode; once per stream.
    void note_undecodable_stream(const pdf::Object& entry, const pdf::Stream& stream);
    // The subset coverage passes: rendered Type 1 glyphs in /CharSet,
    // rendered CIDs in /CIDSet.
    Status inspect_rendered_type1_subset_charsets();
    Status inspect_rendered_cid_subset_sets();

private:
    // Joins another use's bytes and runs to a record's (rare: a descendant
    // also used by content directly); the joined copies live here.
    void append_use(FontUse& record, std::int64_t rendering_mode, const content_support::ShownText& shown_bytes,
                    std::span<const FontTextRun> runs);
    std::vector<const RecordedFont*> recorded_;
    std::set<PdfObjectId> undecodable_noted_;
    std::deque<content_support::ShownText> joined_bytes_;
    std::deque<std::vector<FontTextRun>> joined_runs_;
    CidWidthsMemo cid_widths_;
};

RuleFailure font_failure(const std::optional<PdfObjectId>& object_id, std::string_view description,
                         std::string_view text);
std::string describe_descendant(const pdf::Object& element, std::string_view parent_description);
ResourceKey object_key(const pdf::Object& element, std::string_view location);
bool is_subset_font_name(std::string_view name);

// /FontDescriptor resolved to a dictionary; null when absent or of another kind.
Expected<const pdf::Dictionary*, PdfError> font_descriptor_dictionary(const pdf::Document& document,
                                                                      const pdf::Dictionary& font,
                                                                      std::uint64_t max_reference_depth);
// The first element of /DescendantFonts resolved to a dictionary; null when
// any step is missing or of another kind.
Expected<const pdf::Dictionary*, PdfError> first_descendant_dictionary(const pdf::Document& document,
                                                                       const pdf::Dictionary& font,
                                                                       std::uint64_t max_reference_depth);
// A dictionary entry resolved to a stream; null when it is not one.
Expected<const pdf::Stream*, PdfError> resolved_stream(const pdf::Document& document,
                                                       const pdf::Dictionary& dictionary, std::string_view key,
                                                       std::uint64_t max_reference_depth);

// Whether a /FontFile program has a Type 1 header: "%!PS-AdobeFont" or
// "%!FontType1" followed somewhere by "eexec", or the PFB form.
bool valid_font_program(std::string_view program);
// Whether a /FontFile2 or OpenType program is usable: FreeType opens it,
// every table its directory names lies within the data, and the glyph
// INDEXes of its CFF table, if it has one, are intact.
bool usable_sfnt(font_files::FontAcceptance& fonts, std::string_view program);
// Whether a /Type1C or /CIDFontType0C program is usable: FreeType opens it
// and its glyph INDEXes are intact.
bool usable_bare_cff(font_files::FontAcceptance& fonts, std::string_view program);

// Whether the font's descriptor holds a usable embedded program.
Expected<bool, PdfError> font_is_embedded(const pdf::Document& document, const pdf::Dictionary& font,
                                          std::uint64_t max_decoded_stream_size,
                                          std::uint64_t max_reference_depth, FontStreamMemo& streams);

// What our reading of a Type 1 program spends from the font part total per
// byte of the program: it goes over the clear text, and decrypts the eexec
// part and reads the name, count and width of every charstring from the
// decrypted bytes. FreeType's open, made only for a program in which the
// reading finds no charstring, is spent on its own
// (Type1ProgramFacts::freetype_open_work).
inline constexpr std::uint64_t kType1ReadingBytesPerProgramByte = 2;

// What the font checks read of a Type 1 program stream, read once per
// stream; the reading's bytes are spent from the font part total before it.
Expected<std::shared_ptr<const Type1ProgramFacts>, PdfError> type1_stream_facts(const pdf::Document& document,
                                                                                const pdf::Stream& stream,
                                                                                std::uint64_t max_decoded_stream_size,
                                                                                FontStreamMemo& streams);
// The built-in encoding of the font's embedded Type 1 program (/FontFile);
// none without a descriptor or such a stream.
Expected<std::optional<Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    const pdf::Document& document, const pdf::Dictionary& font, std::uint64_t max_decoded_stream_size,
    std::uint64_t max_reference_depth, FontStreamMemo& streams);

Expected<TrueTypeEncoding, PdfError> truetype_encoding(const pdf::Document& document, const pdf::Dictionary& font,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_reference_depth, FontStreamMemo& streams);
Expected<bool, PdfError> differences_are_unicode_compliant(const pdf::Document& document,
                                                           const pdf::Dictionary& font,
                                                           const pdf::Dictionary& encoding,
                                                           std::uint64_t max_decoded_stream_size,
                                                           std::uint64_t max_reference_depth,
                                                           FontStreamMemo& streams);
Expected<std::optional<TrueTypeCmapSummary>, PdfError> truetype_cmap_summary(const pdf::Document& document,
                                                                             const pdf::Dictionary* descriptor,
                                                                             std::uint64_t max_decoded_stream_size,
                                                                             std::uint64_t max_reference_depth,
                                                                             FontStreamMemo& streams);

}  // namespace vornel::font_embedding
