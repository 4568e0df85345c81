// The frames of content execution: what one entry of the executor's explicit
// stack holds. Shared by the operator loop and the execution of nested
// content; not used outside content execution.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "fonts/font_embedding.hpp"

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
                                       LocationRef where, std::uint64_t depth) {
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
    // Where the frame is: its location as given, and its text once built.
    LocationRef where;
    std::optional<std::string> location;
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

    // An array frame.
    const pdf::Array* elements = nullptr;
    std::size_t next_element = 0;
    std::optional<PdfObjectId> array_id;

    // A stream frame.
    std::optional<PdfObjectId> content_id;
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
