// The frames of content execution: what one entry of the executor's explicit
// stack holds. Shared by the operator loop and the execution of nested
// content; not used outside content execution.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "fonts/simple_encodings.hpp"

namespace vornel::content_support {

// The state a nested execution owns: the copy of the graphics state it starts
// with and its own graphics-state stack.
struct OwnedExecutionState {
    GraphicsState state;
    std::vector<GraphicsState> state_stack;
};

// What an image reaches, still to be visited: its /Mask, its /SMask, or (kind
// Alternate) its /Alternates entry.
struct ImageStep {
    const pdf::Object* entry = nullptr;
    XObjectUseKind kind = XObjectUseKind::Mask;
};

// A Type 3 font as its glyph procedures need it, read once per font
// dictionary.
struct Type3Font {
    const pdf::Dictionary* char_procs = nullptr;
    const pdf::Dictionary* resources = nullptr;
    SimpleFontEncoding encoding;
};

// Where an event of a recorded run was: the texts before and after the
// location of the run, or a whole text that does not go through it.
struct RelativeLocation {
    bool whole = false;
    std::string before;  // the whole text when `whole`
    std::string after;
};

struct Outcome;

// One thing a recorded run did to the summary that a later run given its
// outcome must do again, where it is: findings, selections of colour spaces,
// uses keyed by their location, text shown with an undefined font, and the
// outcomes of the content it ran.
struct RecordedEvent {
    enum class Kind : std::uint8_t { Finding, Selection, Note, XObjectUse, ExtGStateUse, UndefinedFont, Nested };
    Kind kind = Kind::Finding;
    // Finding: the list's number; Selection and Note: the selection's number
    // in the run; XObjectUse: the use kind; UndefinedFont: 1 when the text
    // was visible.
    std::uint32_t value = 0;
    // Note: how many selections in a row.
    std::uint64_t count = 1;
    // Selection: the entry of selected_color_spaces whose colour space it
    // selected.
    std::uint32_t entry = 0;
    RelativeLocation where;
    // UndefinedFont: where its key is (`where` is its description).
    RelativeLocation key;
    // Finding: the message after the location, and its object.
    std::string rest;
    std::optional<PdfObjectId> object;
    // XObjectUse: the object used; ExtGStateUse: the dictionary.
    const pdf::Object* target = nullptr;
    const pdf::Dictionary* dictionary = nullptr;
    std::shared_ptr<const Outcome> nested;
};

// A finding of a list the demand does not keep, recorded without its texts:
// where it came among the events (before the event at `position`, or after
// the last), its list, and the lengths of the texts a kept finding would
// hold, which are all that giving it counts (its location's own texts,
// `whole` as in RelativeLocation, and the message after the location).
struct LengthOnlyFinding {
    std::uint32_t position = 0;
    std::uint8_t list = 0;
    bool whole = false;
    std::uint64_t where_size = 0;
    std::uint64_t rest_size = 0;
};

// The kinds of text runs a font use holds: those read for their bytes (by
// the hash of the bytes, to the run's position) and whether one passed over
// (inside /ActualText) is held.
struct RunKinds {
    std::unordered_multimap<std::size_t, std::size_t> read;
    bool passed_over = false;

    // Whether a run of these bytes, passed over or not, is of a kind not
    // held yet; if so, notes it as held at `position` (the index it takes in
    // the list of runs, whose bytes `bytes_at` gives by index).
    template <class BytesAt>
    bool admit(std::string_view bytes, bool run_passed_over, std::size_t position, BytesAt bytes_at) {
        if (run_passed_over) {
            if (passed_over) return false;
            passed_over = true;
            return true;
        }
        const std::size_t hash = std::hash<std::string_view>{}(bytes);
        auto [first, last] = read.equal_range(hash);
        for (auto known = first; known != last; ++known)
            if (std::string_view(bytes_at(known->second)) == bytes) return false;
        read.emplace(hash, position);
        return true;
    }
};

// Appends `run` to `runs` (with whether it is passed over) unless a run of
// its kind is there.
void note_run_kind(RunKinds& kinds, std::vector<std::pair<FontTextRun, bool>>& runs, const FontTextRun& run,
                   bool passed_over);
// Appends the byte values of `bytes` not in `seen`.
void append_distinct(std::string& distinct, std::bitset<256>& seen, std::string_view bytes);
// Appends a part, one more repetition of the last when it is the same piece.
void append_part(std::vector<ShownPart>& parts, ShownPart part);
void set_use_flag(XObjectUse& use, XObjectUseKind kind);

// What a recorded run did with one font whose use must be done again: a
// font keyed by its location (a direct font), or one whose bytes are kept in
// order (their piece). A font keyed by its object identifier whose byte
// values are all that is kept needs nothing again.
struct RecordedFont {
    // The font use it went to in the run that recorded it.
    std::size_t use = 0;
    std::optional<PdfObjectId> id;
    RelativeLocation key;       // without an id
    RelativeLocation location;  // without an id: the font's description
    const pdf::Object* font = nullptr;
    bool ordered = false;
    std::int64_t first_mode = 0;
    std::optional<std::int64_t> first_visible_mode;
    std::string distinct;  // without an id
    std::bitset<256> seen;
    // Without an id: one run of each kind, with whether it is passed over.
    std::vector<std::pair<FontTextRun, bool>> runs;
    RunKinds kinds;
    // Ordered: the pieces shown, and all of them as one piece at the end.
    std::vector<ShownPart> shown;
    ShownPiecePtr piece;
};

// What a run of a content stream read besides the stream (its key), and
// what it did (its outcome). A run with the same key does the same, at its
// own location; see ContentExecutor::find_outcome.
struct Outcome {
    ResourceScope scope;
    // The run shares the graphics state and stack of its invoker (page
    // content) instead of starting from a copy.
    bool shares_state = false;
    GraphicsState state;
    std::vector<GraphicsState> state_stack;
    // Marked content: the entries it closed (innermost first), the questions
    // it asked, and what the entries below those held.
    std::vector<MarkedContentStack::Entry> closed;
    std::uint8_t asked = 0;
    MarkedContentStack::Below below;
    // It closed more entries than were open: the stack held exactly the
    // entries it closed.
    bool bottomed = false;
    // Whether the page has an identifier, and what the structure tree said
    // about marked content on it: (kind, identifier, answer) in order (see
    // ContentExecutor::page_fact), and whether every answer was no.
    bool page_known = false;
    std::vector<std::tuple<std::uint8_t, std::int64_t, bool>> page_facts;
    bool page_facts_all_no = true;
    // Objects it found being executed (cut) and found not (run).
    std::vector<PdfObjectId> cuts;
    std::vector<PdfObjectId> absent;
    // How much deeper than its own depth it went.
    std::uint64_t depth_span = 0;
    // When some of its texts do not go through its location, it is given
    // only where the location's text is this one.
    std::optional<std::string> location_text;

    std::vector<RecordedEvent> events;
    // In the order they were made, among the events.
    std::vector<LengthOnlyFinding> length_only_findings;
    std::vector<RecordedFont> fonts;
    bool transparency = false;
    std::vector<MarkedContentStack::Entry> opened;
    GraphicsState final_state;
    std::vector<GraphicsState> final_stack;
    // A font selected by location in the run and still selected at its end,
    // in the final state (position 0) or the stack (position k + 1): its
    // description and key around the run's location.
    struct SelectedByLocation {
        std::size_t position = 0;
        RelativeLocation location;
        RelativeLocation key;
    };
    std::vector<SelectedByLocation> selected_by_location;

    // Over the events and those of the outcomes nested in them: the finding
    // lists written, and whether there are selections or uses.
    std::uint32_t lists = 0;
    bool selections = false;
    bool uses = false;

    Outcome() = default;
    Outcome(Outcome&&) = default;
    Outcome& operator=(Outcome&&) = default;
    // Deeply nested outcomes are taken apart in a loop.
    ~Outcome();
};

// A run being recorded: a stream frame's, with everything the content it
// invokes does.
struct Recording {
    Location location;
    std::optional<PdfObjectId> stream;
    std::uint64_t depth = 0;
    // False when the outcome cannot stand for a later run.
    bool keepable = true;
    Outcome outcome;
    // Objects found being executed that were so when the run began, and
    // objects found not (which the run then executed).
    std::set<PdfObjectId> cuts;
    std::set<PdfObjectId> absent;
    std::uint64_t deepest = 0;
    bool whole_texts = false;
    // Selections by their entry in selected_color_spaces.
    std::map<std::uint32_t, std::uint32_t> selection_numbers;
    // Recorded fonts by their font use.
    std::map<std::size_t, std::size_t> font_numbers;
    // Undefined fonts recorded, by their key's text, and whether as visible.
    std::map<std::string, bool> undefined_fonts;
    // What the structure tree said about marked content on the page.
    std::map<std::pair<std::uint8_t, std::int64_t>, bool> page_facts;
};

// One execution on the frame stack: the elements of a /Contents array, the
// operations of one stream, the images reached from one image, or the glyph
// procedures of one text-showing operation.
struct ContentExecutor::Frame {
    enum class Kind : std::uint8_t { Array, Stream, Image, Glyphs };

    // A frame of `kind` at `where`, running in `scope` on its invoker's
    // graphics state, marked-content stack, active objects and content
    // total; `state_stack` is null for the kinds that run no operators of
    // their own. What only one kind holds is left to the caller.
    static std::unique_ptr<Frame> make(Kind kind, const ResourceScope& scope, GraphicsState& state,
                                       std::vector<GraphicsState>* state_stack, MarkedContentStack& marked_content,
                                       ActiveObjects& active_objects, std::uint64_t& total_content_bytes,
                                       Location where, std::uint64_t depth) {
        auto frame = std::make_unique<Frame>();
        frame->kind = kind;
        frame->scope = scope;
        frame->state = &state;
        frame->state_stack = state_stack;
        frame->marked_content = &marked_content;
        frame->active_objects = &active_objects;
        frame->total_content_bytes = &total_content_bytes;
        frame->where = std::move(where);
        frame->depth = depth;
        return frame;
    }

    Kind kind = Kind::Stream;

    ResourceScope scope;
    GraphicsState* state = nullptr;
    std::vector<GraphicsState>* state_stack = nullptr;
    MarkedContentStack* marked_content = nullptr;
    ActiveObjects* active_objects = nullptr;
    std::uint64_t* total_content_bytes = nullptr;
    // Where the frame is.
    Location where;
    // The frame's position on the stack.
    std::size_t index = 0;
    std::uint64_t depth = 0;

    // What this execution owns, when it does not share its invoker's state.
    std::unique_ptr<OwnedExecutionState> owned;
    // Taken out of the active-object set when the frame ends.
    std::optional<PdfObjectId> active_id;
    // The images on the path of image frames up to the form this stream
    // runs, put back when the frame ends.
    std::optional<std::set<PdfObjectId>> saved_image_path;

    // An array frame. The streams of a /Contents array read as one content:
    // the arrays and dictionaries that the streams so far left open, which
    // a later stream may close.
    const pdf::Array* elements = nullptr;
    std::size_t next_element = 0;
    std::optional<PdfObjectId> array_id;
    std::vector<OpenContainer> open_containers;

    // A stream frame.
    std::optional<PdfObjectId> content_id;
    std::unique_ptr<Recording> recording;
    std::shared_ptr<const PreparedContent> prepared;
    std::optional<pdf::ContentParser> parser;
    InheritedNames inherited_names;
    pdf::ContentOperation operation;
    // Colour-space selections already made in this stream, by operator and
    // operand: the scope and the location are the same for all of them, so
    // a repetition selects the same entry.
    std::map<std::string, RememberedSelection, std::less<>> selections;
    // The same for g, rg and k with their stroking forms (by Default space).
    std::array<std::optional<std::uint32_t>, 3> device_selections;

    // An image frame: the image's identifier (taken off the image path when
    // the frame ends) and the images it reaches, in order.
    std::optional<PdfObjectId> image_id;
    std::vector<ImageStep> image_steps;
    std::size_t next_step = 0;
    // The /Alternates array being visited, and its next element.
    const pdf::Array* alternates = nullptr;
    std::size_t next_alternate = 0;

    // A glyph frame: the font and its glyph names in order (the frame's
    // location is the font's).
    const Type3Font* type3 = nullptr;
    std::vector<std::string> glyph_names;
    std::size_t next_glyph = 0;
};

}  // namespace vornel::content_support
