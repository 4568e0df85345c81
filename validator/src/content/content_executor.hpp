// The interpreter of content streams: the graphics state, the resource scope
// of one execution, and the ContentExecutor that runs page content and fills
// the ContentExecutionSummary. Executions run on an explicit stack of frames,
// so no nesting that a file can write makes the native stack grow; a content
// stream run again with the same inputs is given the outcome of its first
// run instead (repeated_content.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "content/content_location.hpp"
#include "content/content_scanning.hpp"
#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/finding_demand.hpp"
#include "document/language.hpp"
#include "document/load_budgets.hpp"
#include "document/shared_facts.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "fonts/font_encodings.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/content_parser.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace content_support {

// The font selected by Tf, an entry of the graphics state. (The font
// inspector's font_embedding::SelectedFont is what it reads of a FontUse.)
struct SelectedFont {
    // The font resource as found: a reference or a direct dictionary, viewed
    // in the resource dictionary it was found in (which outlives every
    // graphics state that selects it); null when no font resource has the
    // name Tf gave.
    const pdf::Object* font = nullptr;
    // "font object {} {}" for a reference, "direct font /{} in {}" otherwise,
    // "undefined font /{} in {}" without a resource.
    Location location;
    // The key of its font use: the object id of a reference, else the
    // location "{}/Font /{}" of the stream that selected it.
    std::optional<PdfObjectId> id;
    Location key_location;

    // Selections that every later step treats alike: the same font object
    // (whose description and key follow from its id), or the same direct
    // resource with the same parts for its texts.
    friend bool operator==(const SelectedFont& a, const SelectedFont& b) {
        if (a.id || b.id) return a.id == b.id;
        return a.font == b.font && a.location.node() == b.location.node() &&
               a.key_location.node() == b.key_location.node();
    }
};

}  // namespace content_support

// One entry of the q/Q stack: only what the checks need.
struct GraphicsState {
    std::optional<content_support::SelectedFont> selected_font;
    std::int64_t text_rendering_mode = 0;
    std::int64_t overprint_mode = 0;
    bool stroke_pattern = false;
    bool fill_pattern = false;
    bool stroke_overprint = false;
    bool fill_overprint = false;
    bool stroke_icc_cmyk = false;
    bool fill_icc_cmyk = false;
    bool stroke_color_set = false;
    bool fill_color_set = false;

    friend bool operator==(const GraphicsState&, const GraphicsState&) = default;
};

// One entry of the marked-content stack.
struct MarkedContent {
    std::optional<std::int64_t> mcid;
    bool has_actual_text = false;
    bool has_lang = false;
    bool is_artifact = false;
    bool is_tagged = false;
};

// The open marked content of a page (or of one appearance entry), bottom to
// top. Besides the entries it keeps how many open entries have each property
// and the positions of the open identifiers, so that every question the
// checks ask about the whole stack is answered in constant time, however many
// entries an unbalanced page leaves open.
//
// Content run again is given the outcome of its first run when it meets the
// same marked content (see ContentExecutor): a watch, begun where content
// starts, keeps what that content saw of the entries open before it: the
// questions it asked about the whole stack, and the entries it closed.
class MarkedContentStack {
public:
    enum : std::uint8_t {
        kTagged = 1,
        kArtifact = 2,
        kLang = 4,
        kActualText = 8,
        kStructureLang = 16,
        kHasMcid = 32,
    };
    struct Entry {
        std::uint8_t flags = 0;
        std::int64_t mcid = 0;  // when kHasMcid

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Watch {
        // Entries open when it began, and the fewest open since.
        std::size_t entry = 0;
        std::size_t low = 0;
        // The questions asked about the whole stack (flags above; kHasMcid
        // for the innermost identifier).
        std::uint8_t asked = 0;
        // The entries open at its beginning that were closed since,
        // innermost first, and whether an entry was to be closed when none
        // was open.
        std::vector<Entry> closed;
        bool bottomed = false;
    };
    // What the first `count` entries hold together: the flags some entry
    // has, and the innermost identifier.
    struct Below {
        std::uint8_t flags = 0;
        std::optional<std::int64_t> innermost_mcid;

        friend bool operator==(const Below&, const Below&) = default;
    };

    // `language_from_structure`: the structure tree covers the entry's
    // identifier on the current page with a language.
    void push(const MarkedContent& entry, bool language_from_structure);
    // Pushes an entry as it was recorded.
    void push_entry(const Entry& entry);
    // Closes the top entry; nothing when none is open.
    void pop();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry& entry(std::size_t position) const { return entries_[position]; }
    bool any_tagged() const { return ask(kTagged, tagged_); }
    bool any_artifact() const { return ask(kArtifact, artifacts_); }
    bool any_lang() const { return ask(kLang, with_lang_); }
    bool any_actual_text() const { return ask(kActualText, with_actual_text_); }
    bool any_structure_lang() const { return ask(kStructureLang, with_structure_lang_); }
    // The identifier of the innermost open entry that has one.
    std::optional<std::int64_t> innermost_mcid() const {
        if (!watches_.empty()) watches_.back().asked |= kHasMcid;
        if (mcid_positions_.empty()) return std::nullopt;
        return entries_[mcid_positions_.back()].mcid;
    }

    void begin_watch();
    // Ends the innermost watch; what it saw is also seen by the one around it.
    Watch end_watch();
    // Marks questions as asked (by content given the outcome of its first run).
    void asked(std::uint8_t questions) {
        if (!watches_.empty()) watches_.back().asked |= questions;
    }
    Below below(std::size_t count) const;

private:
    bool ask(std::uint8_t question, std::size_t count) const {
        if (!watches_.empty()) watches_.back().asked |= question;
        return count != 0;
    }

    std::vector<Entry> entries_;
    std::vector<std::size_t> mcid_positions_;
    std::size_t tagged_ = 0;
    std::size_t artifacts_ = 0;
    std::size_t with_lang_ = 0;
    std::size_t with_actual_text_ = 0;
    std::size_t with_structure_lang_ = 0;
    mutable std::vector<Watch> watches_;
};

// The resource context of one execution. The dictionaries are views into the
// document (or into copies that outlive the execution).
struct ResourceScope {
    const pdf::Dictionary* resources = nullptr;
    const pdf::Dictionary* page_resources = nullptr;
    // The own resources were inherited from the page tree.
    bool inherited = false;
    // Untagged-content and text-language findings are recorded.
    bool check_tagging = false;
    // The page resources are seen without their /ColorSpace entry (the
    // content of a pattern and everything it reaches).
    bool page_color_spaces_hidden = false;

    // The page resources that colour-space lookups fall back on.
    const pdf::Dictionary* color_space_page_resources() const {
        return page_color_spaces_hidden ? nullptr : page_resources;
    }

    friend bool operator==(const ResourceScope&, const ResourceScope&) = default;
};

namespace content_support {

// Names of resources that one stream found only through inheritance, in byte
// order.
using InheritedNames = std::set<std::string>;
// Object ids being executed on the current page.
using ActiveObjects = std::set<PdfObjectId>;

// What one colour-space selection answers to the operator that made it.
struct ColorSpaceFlags {
    bool pattern = false;
    bool icc_cmyk = false;
};

// What one resolution did to the set of inherited names, in order: a name
// added (true) or taken out (false).
using InheritedNameEffects = std::vector<std::pair<std::string, bool>>;

// A selection made once in a stream and repeated: the entry it recorded, its
// flags and its effect on the inherited names, replayed by each repetition.
struct RememberedSelection {
    std::uint32_t index = 0;
    ColorSpaceFlags flags;
    InheritedNameEffects effects;
};

// A stream prepared for execution: its decoded bytes and what the raw passes
// found, kept with the cached bytes so that a stream run many times is
// prepared once.
struct PreparedContent {
    std::string bytes;
    InlineImageTokenization inline_images;
    bool balanced = false;
    ContentSyntaxFacts syntax;
    std::optional<std::string> normalized;
    bool parsable = false;
    // Why the stream's data could not be decoded (it then holds no bytes and
    // runs nothing), and why the bytes cannot be read as content.
    std::optional<std::string> decode_failure;
    // For data that did not decode: the most output the decode had made
    // when it stopped, the work each reading of the stream stands for.
    std::uint64_t failed_output = 0;
    std::optional<ContentFault> damage;

    // The content after inline images are cut.
    std::string_view cut() const { return inline_images.view(bytes); }
    // What the operation parser reads.
    std::string_view operations() const { return normalized ? std::string_view(*normalized) : cut(); }
};

struct OwnedExecutionState;
struct Type3Font;
struct Outcome;
struct Recording;
struct RelativeLocation;
struct RunKinds;

// Prepares decoded content: cuts inline images, checks the balance, scans
// strings, rewrites d0/d1, checks that the result parses and, when it does
// not (or an inline image is cut by the end of the data), finds why.
std::shared_ptr<const PreparedContent> prepare_content(std::string bytes);
// The content of a stream whose data did not decode, for `decode_failure`
// after making `failed_output` bytes: no bytes, and nothing to run. Its
// stored bytes are not read as content: what they hold is compressed data,
// whose tokens would only be noise.
std::shared_ptr<const PreparedContent> prepare_undecodable_content(std::string decode_failure,
                                                                   std::uint64_t failed_output);

class ContentExecutor {
public:
    static constexpr std::monostate kDone{};

    // With `replay`, a content stream run again with the same inputs is
    // given the outcome of its first run, at its own location, instead of
    // being run again; without, every run executes.
    // Only the finding lists that `demand` keeps are filled; the others are
    // counted as if they were (see add_finding). With `budget`, the executor
    // draws on it (see execute_content) rather than on a budget of its own
    // for `input_size`.
    ContentExecutor(const pdf::Document& document, const SafetyLimits& limits, DecodedStreamCache& cache,
                    const MarkedContentRefSet& referenced_mcids, std::uint64_t input_size, bool replay = true,
                    FindingDemand demand = {}, ExecutionBudget* budget = nullptr);
    ~ContentExecutor();
    ContentExecutor(const ContentExecutor&) = delete;
    ContentExecutor& operator=(const ContentExecutor&) = delete;

    const pdf::Document& document() const { return document_; }
    const SafetyLimits& limits() const { return limits_; }
    ContentExecutionSummary& summary() { return summary_; }
    // The summary, its font runs and colour space selections cut to their
    // sizes: they grew by doubling and outlive the execution. (The finding
    // lists are left as they are: copying them here would raise the peak.)
    ContentExecutionSummary take_summary();

    // Appends a finding unless the list's messages reached the finding-text
    // cap; whether it did. A list the demand does not keep takes nothing but
    // counts the finding's text against its cap all the same, so that every
    // test of a full list, and everything that follows from one, answers as
    // it would with the list kept.
    bool add_finding(std::vector<RuleFailure>& list, RuleFailure finding);
    // The same for a finding whose message is the text of `location`
    // followed by `rest`; the text is built only when the list takes it.
    void add_finding_at(std::vector<RuleFailure>& list, const Location& location, std::string_view rest,
                        std::optional<PdfObjectId> object);

    // How many language tags of property lists were judged through the memo
    // (for tests).
    std::uint64_t language_tag_derivations() const { return language_tags_.derivations(); }

    // The page being executed.
    void begin_page(std::optional<PdfObjectId> page_id, std::uint32_t page_number);
    std::uint32_t page_number() const { return page_number_; }

    // Runs one content object (a reference, a stream or an array of them).
    Status execute_contents(const pdf::Object& contents, const ResourceScope& scope, GraphicsState& state,
                            std::vector<GraphicsState>& state_stack, MarkedContentStack& marked_content,
                            ActiveObjects& active_objects, std::uint64_t& total_content_bytes, const Location& location,
                            std::uint64_t depth);

    // Notes text shown while Tf had selected a name no font resource defines.
    void record_undefined_font_use(const SelectedFont& font, std::int64_t text_rendering_mode);
    // Adds an undefined font's record, or marks its text visible.
    void note_undefined_font(std::string key, std::string description, bool visible);
    // Whether a font's shown bytes are kept in order (see ShownText).
    bool keeps_shown_order(const pdf::Object& font);
    // Whether a structure element with /ActualText covers the marked content
    // `mcid` on the current page (which has an identifier).
    bool covered_by_actual_text(std::int64_t mcid);
    // The piece of the given bytes, shared by every showing of them.
    ShownPiecePtr shown_piece(std::string_view bytes);
    // Adds the text that one operation showed with `font` to its font use.
    // Execution and outcomes given (give_outcome) both record font uses
    // through enter_font_use, add_shown_text and add_font_run, so that the
    // two agree.
    void record_font_use(const SelectedFont& font, std::int64_t text_rendering_mode, std::string_view bytes,
                         const MarkedContentStack& marked_content);

    // Colour spaces. An operand is a name, or an object of the document (it
    // is known by its address).
    Expected<ColorSpaceFlags, PdfError> record_color_space(const pdf::Object& operand, const pdf::Dictionary* resources,
                                                           const pdf::Dictionary* page_resources, bool inherited,
                                                           Location location, InheritedNames& inherited_names);
    Status record_group_color_space(const pdf::Dictionary& dictionary, const pdf::Dictionary* resources,
                                    const pdf::Dictionary* page_resources, const Location& location);
    Expected<bool, PdfError> extgstate_has_transparency(const pdf::Dictionary& extgstate);

    // Nested content. These record what a use records at once and push the
    // frames that run the content it reaches; the frame loop of the
    // execution that called them runs those frames.
    //
    // One XObject use: a form runs its content, an image visits its /Mask,
    // /SMask and alternates.
    Status execute_xobject(const pdf::Object& entry, XObjectUseKind kind, const ResourceScope& scope,
                           GraphicsState& state, MarkedContentStack& marked_content, ActiveObjects& active_objects,
                           std::uint64_t& total_content_bytes, Location location, std::uint64_t depth);
    // The pattern named by scn or SCN.
    Status execute_pattern(const pdf::Object& entry, const ResourceScope& scope, GraphicsState& state,
                           MarkedContentStack& marked_content, ActiveObjects& active_objects,
                           std::uint64_t& total_content_bytes, Location location, std::uint64_t depth);
    // Records the colour space of a shading pattern's shading.
    Status execute_shading_pattern(const pdf::Dictionary& pattern, const pdf::Dictionary* resources,
                                   const pdf::Dictionary* page_resources, bool inherited, const Location& location);
    // The glyph procedures of a Type 3 font for the bytes one operation
    // showed; nothing for other fonts. `scope` gives the page resources.
    Status execute_type3_glyphs(const SelectedFont& font, std::string_view bytes, const ResourceScope& scope,
                                GraphicsState& state, MarkedContentStack& marked_content, ActiveObjects& active_objects,
                                std::uint64_t& total_content_bytes, std::uint64_t depth);
    // One glyph procedure, with its own /Resources or else the fallback;
    // `active_id` leaves the active-object set when the procedure ends.
    Status execute_standalone_stream(const pdf::Object& entry, const pdf::Dictionary* fallback_resources,
                                     const ResourceScope& scope, GraphicsState& state,
                                     MarkedContentStack& marked_content, ActiveObjects& active_objects,
                                     std::uint64_t& total_content_bytes, Location location, std::uint64_t depth,
                                     std::optional<PdfObjectId> active_id = std::nullopt);
    // One value of an annotation's /AP dictionary, run to its end: a stream
    // runs as a form with a fresh graphics state and marked-content stack
    // and without tagging findings; a dictionary of appearance states at
    // nesting 0 runs each state.
    Status execute_appearance_entry(const pdf::Object& entry, const pdf::Dictionary* page_resources,
                                    ActiveObjects& active_objects, std::uint64_t& total_content_bytes,
                                    const Location& location, std::uint64_t nesting);
    // The dictionary's /Group resolves to a dictionary whose /S is /Transparency.
    static Expected<bool, PdfError> transparency_group_present(const pdf::Document& document,
                                                               const SafetyLimits& limits,
                                                               const pdf::Dictionary& dictionary);

    // Marked content and tagging findings.
    Status marked_content_operator(std::string_view op, const std::vector<pdf::Object>& operands,
                                   std::optional<PdfObjectId> content_id, const ResourceScope& scope,
                                   MarkedContentStack& marked_content, const Location& location,
                                   InheritedNames& inherited_names);
    void record_untagged_content(std::optional<PdfObjectId> content_id, const MarkedContentStack& marked_content,
                                 const Location& location, std::string_view kind);
    void record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> content_id,
                                   const MarkedContentStack& marked_content, const Location& location);
    void record_tagged_content_if_nested_in_artifact(bool has_mcid, std::optional<PdfObjectId> content_id,
                                                     const MarkedContentStack& marked_content,
                                                     const Location& location);
    // The text-language test of a text-showing operation.
    void record_text_without_language(std::optional<PdfObjectId> content_id,
                                      const MarkedContentStack& marked_content, const Location& location);

    // The text of a location, built now (and paid from the execution budget).
    std::string location_text(const Location& location);
    // Whether the structure tree covers `mcid` on the current page with a
    // language.
    bool structure_covers_language(std::optional<std::int64_t> mcid);

private:
    // One execution on the frame stack. Content that an operation invokes
    // (forms, patterns, glyph procedures) is run by pushing a frame from that
    // operation and returning to the loop, never by calling execute_contents
    // from inside it, so that no nesting a file writes grows the native
    // stack.
    struct Frame;

    // Pushes the frame that runs one stream. With `owned`, the execution
    // starts from that state instead of sharing the given one; `active_id`
    // leaves the active-object set when the frame ends.
    Status push_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id, const ResourceScope& scope,
                       GraphicsState& state, std::vector<GraphicsState>& state_stack,
                       MarkedContentStack& marked_content, ActiveObjects& active_objects,
                       std::uint64_t& total_content_bytes, Location location, std::uint64_t depth,
                       std::unique_ptr<OwnedExecutionState> owned, std::optional<PdfObjectId> active_id);
    // Pushes a frame, noting its position.
    Frame& push_frame(std::unique_ptr<Frame> frame);
    // The location of a frame, to build further locations on.
    static Location here(const Frame& frame, std::string suffix);
    // Adds work already done to what is spent of the execution budget; the
    // next charge fails when the budget is gone.
    void spend(std::uint64_t cost);
    // Ends the innermost frame and undoes what it holds on the shared paths.
    void pop_frame();
    // Runs one step of an image or glyph frame.
    Status step_image(Frame& frame);
    Status step_glyphs(Frame& frame);

    // Repeated content (repeated_content.cpp). A stream frame with an object
    // id records what its run reads and does; the outcome stands for every
    // later run of the stream that reads the same: that run does what the
    // first did, at its own location, at a fixed cost.
    //
    // The recording events are written to: the innermost one, none while an
    // outcome is being given.
    Recording* recording() { return recordings_.empty() || giving_outcome_ ? nullptr : recordings_.back(); }
    void begin_recording(Frame& frame);
    void finish_recording(Frame& frame);
    // A recorded outcome that stands for a run of stream `id` here; null
    // when none does.
    const std::shared_ptr<const Outcome>* find_outcome(PdfObjectId id, const Location& location,
                                                       const ResourceScope& scope, const GraphicsState& state,
                                                       const std::vector<GraphicsState>* shared_stack,
                                                       const MarkedContentStack& marked_content,
                                                       const ActiveObjects& active_objects, std::uint64_t depth);
    // Does what the outcome's run did, at `location`.
    Status give_outcome(const std::shared_ptr<const Outcome>& outcome, const Location& location, std::uint64_t depth,
                        GraphicsState& state, std::vector<GraphicsState>* shared_stack,
                        MarkedContentStack& marked_content);
    // The steps of give_outcome. The texts of the locations the outcome
    // recorded, built at the location it is given at.
    struct OutcomeTexts;
    // Whether a nested outcome would add nothing here.
    bool adds_nothing(const Outcome& nested);
    // Gives the outcome's recorded events and findings, and those of the
    // outcomes nested in it.
    Status give_events(const Outcome& outcome, OutcomeTexts& texts);
    // Gives each of the outcome's fonts to the font use at its key here,
    // noting its position in `uses`.
    Status give_fonts(const Outcome& outcome, OutcomeTexts& texts, std::vector<std::size_t>& uses);
    // The marked content the outcome closed and left open, and the graphics
    // state and stack it left for the content after it.
    void take_final_state(const Outcome& outcome, const Location& location, GraphicsState& state,
                          std::vector<GraphicsState>* shared_stack, MarkedContentStack& marked_content);
    // The font-use recording steps of record_font_use and give_fonts. The
    // position of the font use keyed by `id`, or without one by
    // `key_text` (the text of the font's key location), and whether it is new.
    // A new use holds the font, its key and the mode of its first use; its
    // caller gives it its description and whether its bytes are kept in order.
    std::pair<std::size_t, bool> enter_font_use(const std::optional<PdfObjectId>& id, std::string_view key_text,
                                                const pdf::Object& font, std::int64_t text_rendering_mode);
    // Adds shown text to a font use: the mode of the first use outside text
    // rendering mode 3 (when there is one), the byte values `distinct` and,
    // when the use keeps its bytes in order, `piece`.
    void add_shown_text(std::size_t position, std::optional<std::int64_t> visible_mode, std::string_view distinct,
                        const ShownPiecePtr& piece);
    // Adds a run of `bytes` on the current page to a font use, unless one of
    // its kind is there (see FontUse::runs).
    void add_font_run(std::size_t position, std::string_view bytes, std::optional<std::int64_t> mcid,
                      bool in_actual_text, bool passed_over);
    // Makes a finished run (or an outcome given) part of the recording
    // around it; `uses` are the font uses of the outcome's fonts here.
    void merge_into(Recording& parent, const std::shared_ptr<const Outcome>& outcome, const Location& location,
                    std::uint64_t depth, const std::vector<std::size_t>& uses);
    RelativeLocation relative(const Location& location, Recording& recording);
    // Adds `id` to the active objects; false when it was there already.
    bool enter_active(ActiveObjects& active_objects, PdfObjectId id);
    // A depth that content reached.
    void note_depth(std::uint64_t depth);
    void note_transparency();
    // What the structure tree says about marked content `mcid` on the
    // current page (which has an identifier): covered with a language
    // (kind 0) or with /ActualText (kind 1). Noted in the recording.
    bool page_fact(std::uint8_t kind, std::int64_t mcid);
    bool look_up_page_fact(std::uint8_t kind, std::int64_t mcid);
    // Whether the structure tree says anything about marked content on the
    // current page.
    bool page_has_facts();
    // A finding accepted into a list, for the recording.
    void record_finding(const std::vector<RuleFailure>& list, const Location& location, std::string rest,
                        std::optional<PdfObjectId> object);
    // Fails when the execution budget cannot pay `cost`.
    Status pay(std::uint64_t cost);
    // The Type 3 font a selected font resolves to, read once per dictionary;
    // null for other fonts.
    Expected<const Type3Font*, PdfError> type3_font(const SelectedFont& font);

    // Unreadable streams. A stream is listed once, when first found
    // unreadable. Content that only an element of a /Contents array next to
    // it could mend (containers left open, closers of containers an earlier
    // element opened) is judged with the array's other streams.
    void note_unreadable(PdfObjectId id, std::string reason);
    void note_stream_damage(const PreparedContent& prepared, std::optional<PdfObjectId> id, bool array_element);
    // The element of a /Contents array with id `id` has been pushed: reads
    // it after the containers the earlier elements left open.
    Status continue_contents(Frame& array, PdfObjectId id);
    // The last element of the array has run: the elements whose containers
    // are still open are cut.
    void finish_contents(Frame& array);

    Status push_contents(const pdf::Object& contents, const ResourceScope& scope, GraphicsState& state,
                         std::vector<GraphicsState>& state_stack, MarkedContentStack& marked_content,
                         ActiveObjects& active_objects, std::uint64_t& total_content_bytes, Location location,
                         std::uint64_t depth);
    Status charge(std::size_t bytes, std::size_t location_length);
    Expected<std::shared_ptr<const PreparedContent>, PdfError> load_stream(const pdf::Stream& stream,
                                                                          std::optional<PdfObjectId> id,
                                                                          std::uint64_t& total_content_bytes);
    Status start_stream(Frame& frame);
    Status run_operation(Frame& frame, const pdf::ContentOperation& operation);
    // The steps of run_operation that take more than a few lines. CS or cs
    // with the colour space `name` (the operand `operand`): records the
    // selection, once per frame and operator, and sets the state's flags.
    Status select_color_space(Frame& frame, std::string_view op, const pdf::Object& operand, std::string_view name);
    // gs with the ExtGState resource `resource` found under `name`: notes its
    // use and transparency and sets the state's overprint entries.
    Status apply_extgstate(Frame& frame, const pdf::Object& resource, std::string_view name);
    // The font Tf selects with the font resource found under `name` (null
    // when no font resource has the name).
    static SelectedFont font_selection(const Frame& frame, const pdf::Object* resource, std::string_view name);
    void finish_stream(Frame& frame);
    Status run(std::size_t base);

    Expected<RememberedSelection, PdfError> record_color_space_with(
        const pdf::Object& operand, const pdf::Dictionary* resources, const pdf::Dictionary* page_resources,
        bool inherited, Location location, InheritedNames& inherited_names, unsigned used_defaults,
        InheritedNameEffects* effects);
    // The colour space that governs painting: the operand with its names,
    // references and Default spaces resolved, and the base or alternate of
    // Indexed, Separation and DeviceN resolved in turn. The walk reads the
    // document in place; the resolved object is made once for each chain of
    // objects it walked, and kept once for each distinct value.
    Expected<SharedColorSpace, PdfError> resolve_color_space(const pdf::Object& operand,
                                                        const pdf::Dictionary* resources,
                                                        const pdf::Dictionary* page_resources, bool inherited,
                                                        InheritedNames& inherited_names, std::uint64_t depth,
                                                        unsigned used_defaults, InheritedNameEffects* effects);
    // The kept colour space of `part`: made by `make` (a pdf::Object) the
    // first time, and kept once per value.
    template <class Make>
    Expected<const SharedColorSpace*, PdfError> kept_color_space(const std::string& part, Make&& make);
    // Records the Default space of `default_name`, or else the device space,
    // for a device colour operator; gives the index of its selection.
    Expected<std::uint32_t, PdfError> record_default_color_space(std::string_view default_name,
                                                                 std::string_view device_name,
                                                                 const pdf::Dictionary* resources,
                                                                 const pdf::Dictionary* page_resources,
                                                                 const Location& location);
    // Appends `count` selections of an entry to the selection order.
    void note_selection(std::uint32_t index, std::uint64_t count = 1);
    // The entry of (colour space, location), added when new, and its selection.
    Expected<std::uint32_t, PdfError> select(const SharedColorSpace& color_space, const Location& location);
    // The entry of (colour space, location text), added when new. Fails when
    // the records kept of selections would pass their bound.
    Expected<std::uint32_t, PdfError> entry_for(const SharedColorSpace& color_space, std::string location);
    // Counts `bytes` more kept in the records of selections and uses.
    Status keep_record_bytes(std::uint64_t bytes);
    // Records a use of the ExtGState `dictionary` (an object of the document)
    // under `key`, once per key; the uses of one dictionary share one copy.
    Status note_extgstate_use(const pdf::Dictionary& dictionary, ResourceKey key);
    // Records a use of the XObject `object` (an object of the document) under
    // `key`, once per key, with the flag of `kind`; the uses of one object
    // share one copy.
    Status note_xobject_use(const pdf::Object& object, ResourceKey key, XObjectUseKind kind);
    // The copy of `object` (an object of the document) that records share.
    const SharedValue<pdf::Object>& shared_copy(const pdf::Object& object) {
        return object_copies_.get(&object, [&object] { return SharedValue<pdf::Object>(object); });
    }
    bool list_full(const std::vector<RuleFailure>& list) const;
    // The finding-text budget of a list, made on its first finding, and
    // whether the demand keeps the list.
    struct ListBudget {
        const std::vector<RuleFailure>* list = nullptr;
        FindingTextBudget budget;
        bool kept = true;
    };
    ListBudget& budget_of(const std::vector<RuleFailure>& list);
    // Whether the demand keeps one of the summary's finding lists.
    bool keeps_list(const std::vector<RuleFailure>& list) const;
    // Counts a finding of `size` bytes of text against the cap of a list
    // that is not kept, as add_finding would append it; whether it would.
    bool count_finding(std::vector<RuleFailure>& list, std::uint64_t size);

    void note_undefined_operator(std::string_view op, const Location& location);
    void note_rendering_intent(std::string_view name, const Location& location);

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    DecodedStreamCache& cache_;
    const MarkedContentRefSet& referenced_mcids_;
    ContentExecutionSummary summary_;

    std::optional<PdfObjectId> page_id_;
    std::uint32_t page_number_ = 0;

    // Fonts: position of each key's use (by the byte form of the key; the
    // table serves lookups only), and the runs each use holds already: those
    // read for their bytes, by the hash of the bytes, and whether one passed
    // over is held.
    std::unordered_map<std::string, std::size_t> font_index_;
    std::vector<RunKinds> font_runs_;
    // Each distinct run of shown bytes once, by its bytes; lookups only.
    std::unordered_map<std::string_view, ShownPiecePtr> shown_pieces_;
    // The (page, marked-content identifier) pairs that structure elements
    // with /ActualText cover, found when first needed.
    std::optional<std::set<std::pair<PdfObjectId, std::int64_t>>> actual_text_coverage_;
    // Position of each undefined font's record, by its key's location text.
    std::unordered_map<std::string, std::size_t> undefined_font_index_;
    std::set<ResourceKey> extgstate_keys_;
    // The copy of each object of the document that the records of its uses
    // keep (ExtGState dictionaries, XObjects, font resources), shared by the
    // records of its uses under many keys.
    SharedFacts<SharedValue<pdf::Dictionary>> extgstate_copies_;
    SharedFacts<SharedValue<pdf::Object>> object_copies_;
    // Each distinct (location, colour space), by the location and the kept
    // colour space's address; lookups only.
    std::unordered_map<std::string, std::uint32_t> selection_index_;
    // Each resolved colour space (and each part of one) once, by its byte
    // form, and the one made of each part that resolutions reach: the
    // object a walk ended on (its address, the value of an operand name that
    // stayed unresolved, or a device space), or an array with its element
    // resolved (the array's address and the kept element's); lookups only.
    std::unordered_map<std::string, SharedColorSpace> color_spaces_by_form_;
    std::unordered_map<std::string, SharedColorSpace> color_spaces_by_part_;
    // The bytes kept in the records of selections (entries, their index,
    // colour spaces) and of ExtGState uses, and their bound.
    WorkBudget records_;
    // The operator bytes already listed as undefined (and those that were
    // refused by the finding cap), for a lookup without conversion.
    std::set<std::string, std::less<>> undefined_seen_;

    // The execution budget of the load and what is spent of it.
    std::uint64_t budget_ = 0;
    std::uint64_t spent_ = 0;
    // The load's budget that is drawn on, given what is spent at the end.
    ExecutionBudget* shared_budget_ = nullptr;

    // Finding-text budgets of the growing lists and of the two maps of names.
    std::vector<ListBudget> budgets_;
    FindingDemand demand_;
    FindingTextBudget undefined_operators_budget_;
    FindingTextBudget rendering_intents_budget_;

    // The frames being executed, innermost last, and the /Contents arrays on
    // the path of the frames.
    std::vector<std::unique_ptr<Frame>> frames_;
    std::set<PdfObjectId> array_path_;
    // The images on the current path of image frames (since the last form):
    // an image met again on it would reach itself without end.
    std::set<PdfObjectId> image_path_;
    // Type 3 fonts by their dictionary (a view into the document), and the
    // dictionaries known not to be Type 3 fonts; lookups only.
    std::map<const pdf::Dictionary*, std::unique_ptr<Type3Font>> type3_fonts_;
    // What the encodings of Type 3 fonts read of each /Differences array,
    // read once however many fonts share it.
    font_encodings::DifferencesMemo type3_differences_;

    // Repeated content: whether outcomes are given, the recordings of the
    // stream frames being run (innermost last), the outcomes kept by stream,
    // and whether an outcome is being given.
    bool replays_ = true;
    std::vector<Recording*> recordings_;
    std::map<PdfObjectId, std::vector<std::shared_ptr<const Outcome>>> outcomes_;
    // The streams that began a run already.
    std::set<PdfObjectId> run_before_;
    bool giving_outcome_ = false;
    // page_has_facts of the current page, once found.
    std::optional<bool> page_facts_;
    // The streams listed as unreadable.
    std::set<PdfObjectId> unreadable_noted_;
    // The language tags of property lists judged so far.
    language::TagChecks language_tags_;
};

// Resource lookup. The entry is given as written (a reference stays one).
Expected<const pdf::Object*, PdfError> resource_once(const pdf::Document& document, std::uint64_t max_depth,
                                                     const pdf::Dictionary* dictionary, std::string_view category,
                                                     std::string_view name);
Expected<const pdf::Object*, PdfError> resource(const pdf::Document& document, std::uint64_t max_depth,
                                                const pdf::Dictionary* resources, const pdf::Dictionary* page_resources,
                                                bool inherited, std::string_view category, std::string_view name,
                                                InheritedNames* inherited_names);
Expected<bool, PdfError> resolves_to_device_color_space(const pdf::Document& document, const pdf::Object& object,
                                                        std::uint64_t max_depth);

}  // namespace content_support

}  // namespace vornel
