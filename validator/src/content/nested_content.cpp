// Content that content reaches: forms and images through Do, tiling and
// shading patterns through scn and SCN, the glyph procedures of Type 3 fonts
// through the text-showing operators, and annotation appearance streams.
// Each nested execution is a frame on the executor's stack; these functions
// record what a use records and push the frame, and the frame loop runs it.
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/content_frame.hpp"
#include "document/object_resolution.hpp"
#include "fonts/simple_encodings.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::content_support {

namespace {

using object_resolution::dictionary_or_stream_dictionary;

// The resources a nested content names itself: its /Resources resolved when
// that is a dictionary, none otherwise.
Expected<const pdf::Dictionary*, PdfError> own_resources(const pdf::Document& document, const pdf::Dictionary& owner,
                                                         std::uint64_t max_depth) {
    const pdf::Dictionary* none = nullptr;
    const pdf::Object* entry = owner.find("Resources");
    // A missing /Resources, and one that resolves to null or to anything but a dictionary, all
    // give a null scope. Only a failed resolution is passed on as an error.
    if (entry == nullptr) return none;
    auto resolved = object_resolution::resolve_optional(document, *entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved != nullptr ? (*resolved)->as_dictionary() : none;
}

}  // namespace

// Gives true only when /Group resolves to a dictionary whose /S resolves to the name Transparency.
// A missing group, a group that is not a dictionary, and a missing or different /S all give false.
// A failed resolution is returned as the error.
Expected<bool, PdfError> ContentExecutor::transparency_group_present(const pdf::Document& document,
                                                                     const SafetyLimits& limits,
                                                                     const pdf::Dictionary& dictionary) {
    const pdf::Object* entry = dictionary.find("Group");
    if (entry == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* group = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (group == nullptr) return false;
    auto subtype = object_resolution::resolved_name(document, *group, "S", limits.max_reference_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    return *subtype && **subtype == "Transparency";
}

// Handles one use of an XObject, reached from Do, from an image frame's mask or alternate step, or
// from an annotation appearance. The use is noted under its object id, or under its location text
// when the entry is direct. A form is pushed as a stream frame that runs on its own copy of the
// graphics state. An image with /Mask, /SMask or /Alternates gets an image frame whose steps call
// back here one level deeper. An entry resolving to null, to a non-dictionary or to another
// subtype returns kDone with nothing pushed.
Status ContentExecutor::execute_xobject(const pdf::Object& entry, XObjectUseKind kind,
                                        const ResourceScope& scope, GraphicsState& state,
                                        MarkedContentStack& marked_content,
                                        ActiveObjects& active_objects,
                                        std::uint64_t& total_content_bytes, Location location,
                                        std::uint64_t depth) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    // The depth is noted before the check, so a use that fails still shows how deep it reached. An
    // over-deep use fails before anything is charged for it.
    note_depth(depth);
    if (depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
    // Every use is an invocation paid from the execution budget, so that
    // images that reach each other along many paths end on it.
    if (auto charged = charge(0, location.own_size()); !charged) return charged;
    // Only an indirect entry has an id. A direct one cannot be marked active or placed on the
    // image path, so only the depth limit bounds its nesting.
    const std::optional<PdfObjectId> id = entry.as_reference();
    auto resolved = object_resolution::resolve_optional(document_, entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return kDone;
    const pdf::Object& object = **resolved;

    // Building the location key spends its length from the budget, so it is built only for direct
    // entries.
    if (auto noted = note_xobject_use(object, id ? ResourceKey(*id) : ResourceKey(location_text(location)), kind);
        !noted)
        return noted;
    // A use keyed by its location is made again where a run given this
    // run's outcome is.
    if (!id) {
        if (Recording* recorded = recording()) {
            RecordedEvent event;
            event.kind = RecordedEvent::Kind::XObjectUse;
            event.value = static_cast<std::uint32_t>(kind);
            event.where = relative(location, *recorded);
            event.target = &object;
            recorded->outcome.events.push_back(std::move(event));
        }
    }

    // For a stream this is the stream's dictionary, so forms and images are read alike whether or
    // not they carry data.
    const pdf::Dictionary* dictionary = dictionary_or_stream_dictionary(object);
    if (dictionary == nullptr) return kDone;
    const pdf::Stream* stream = object.as_stream();
    // Example: an appearance stream with no /Subtype runs as a form. A plain dictionary used as an
    // appearance is a form only if its /Subtype is Form, and then it stops below for lack of a
    // stream.
    auto subtype = object_resolution::resolved_name(document_, *dictionary, "Subtype", max_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    // Appearance streams often have no /Subtype: they run as forms.
    const bool form = (kind == XObjectUseKind::Appearance && stream != nullptr) || (*subtype && **subtype == "Form");

    if (form) {
        auto group = transparency_group_present(document_, limits_, *dictionary);
        if (!group) return unexpected(std::move(group).error());
        if (*group) note_transparency();
        // A form already running further up is not run again.
        if (id && !enter_active(active_objects, *id)) return kDone;
        // Every return between entering and pushing must erase the id. Otherwise the form would
        // stay marked active, and every later use of it on other paths would be skipped.
        auto release = [&] {
            if (id) active_objects.erase(*id);
        };
        auto resources = own_resources(document_, *dictionary, max_depth);
        if (!resources) {
            release();
            return unexpected(std::move(resources).error());
        }
        // The group's colour space is looked up in the form's own resources, with the page
        // fallback that the outer scope allows.
        if (dictionary->find("Group") != nullptr) {
            if (auto recorded = record_group_color_space(*dictionary, *resources, scope.color_space_page_resources(),
                                                         Location::extend(location, "/Group"));
                !recorded) {
                release();
                return recorded;
            }
        }
        // A dictionary typed Form that has no stream data has its group recorded but runs nothing.
        if (stream == nullptr) {
            release();
            return kDone;
        }
        // The form keeps the outer scope's other settings. Names resolve against its own
        // resources, which may be null, and the scope is marked as not inherited.
        ResourceScope form_scope = scope;
        form_scope.resources = *resources;
        form_scope.inherited = false;
        // The frame owns a copy of the caller's graphics state and an empty save stack. Operators
        // inside the form change only the copy, and a Q inside it cannot pop states that the
        // caller saved.
        auto owned = std::make_unique<OwnedExecutionState>();
        owned->state = state;
        GraphicsState& form_state = owned->state;
        std::vector<GraphicsState>& form_stack = owned->state_stack;
        // The id is passed as the active id, so the frame erases it from active_objects when
        // popped. If push_stream fails before a frame exists, it erases the id itself.
        return push_stream(*stream, id, form_scope, form_state, form_stack, marked_content, active_objects,
                           total_content_bytes, std::move(location), depth, std::move(owned), id);
    }

    if (!*subtype || **subtype != "Image") return kDone;
    // Only a use painted by the content itself is checked for tagging; masks, soft masks and
    // alternates are not.
    if (kind == XObjectUseKind::Content && scope.check_tagging)
        record_untagged_content(id, marked_content, location, "image XObject");
    const pdf::Object* soft_mask = dictionary->find("SMask");
    if (soft_mask != nullptr) {
        auto target = object_resolution::resolve_optional(document_, *soft_mask, max_depth);
        if (!target) return unexpected(std::move(target).error());
        // A /SMask that resolves to nothing, or to an explicit null object, does not count as
        // transparency.
        if (*target != nullptr && !(*target)->is_null()) note_transparency();
    }
    // Mask and soft-mask uses record no colour space.
    if (kind == XObjectUseKind::Content || kind == XObjectUseKind::Alternate) {
        const pdf::Object* image_mask = dictionary->find("ImageMask");
        // The entry is read as stored, without resolving it, and only a boolean true marks an
        // image mask. An image mask has its /ColorSpace passed over.
        const bool is_image_mask = image_mask != nullptr && image_mask->as_bool() == std::optional<bool>(true);
        const pdf::Object* color_space = dictionary->find("ColorSpace");
        if (!is_image_mask && color_space != nullptr) {
            // Page names inherited while recording this colour space go into a throwaway set, so
            // images add nothing to the frame's inherited-resources finding.
            InheritedNames scratch;
            auto recorded = record_color_space(*color_space, scope.resources, scope.color_space_page_resources(),
                                               scope.inherited, location, scratch);
            if (!recorded) return unexpected(std::move(recorded).error());
        }
    }

    // The steps run in this order, one per call of step_image: /Mask, then /SMask, then the
    // /Alternates array.
    std::vector<ImageStep> steps;
    if (const pdf::Object* mask = dictionary->find("Mask")) steps.push_back({mask, XObjectUseKind::Mask});
    if (soft_mask != nullptr) steps.push_back({soft_mask, XObjectUseKind::SoftMask});
    if (const pdf::Object* alternates = dictionary->find("Alternates"))
        steps.push_back({alternates, XObjectUseKind::Alternate});
    if (steps.empty()) return kDone;
    // An image that reaches itself would be visited without end, whatever
    // the depth limit: it ends the load as that limit would.
    if (id && !image_path_.insert(*id).second) return unexpected(PdfError::reference_depth_exceeded(max_depth));

    // An image frame runs no operators, so it gets no save stack.
    auto frame = Frame::make(Frame::Kind::Image, scope, state, nullptr, marked_content, active_objects,
                             total_content_bytes, std::move(location), depth);
    frame->image_id = id;
    frame->image_steps = std::move(steps);
    push_frame(std::move(frame));
    return kDone;
}

// Does one unit of an image frame's work per call. While an /Alternates array is open, each call
// takes its next element and runs that element's /Image as an Alternate use. Once the array is
// used up it is cleared, and the next call returns to image_steps. Mask and SMask steps run
// execute_xobject again one level deeper. The frame loop calls this only while alternates is set
// or steps remain, so the step index stays in range.
Status ContentExecutor::step_image(Frame& frame) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    if (frame.alternates != nullptr) {
        if (frame.next_alternate >= frame.alternates->size()) {
            frame.alternates = nullptr;
            return kDone;
        }
        // The position advances before resolving, so an element that is skipped or fails is never
        // tried again. The third element reports as /Alternate 2.
        const std::size_t position = frame.next_alternate++;
        auto element = object_resolution::resolve_optional(document_, (*frame.alternates)[position], max_depth);
        if (!element) return unexpected(std::move(element).error());
        // An alternate is a dictionary; a stream does not count.
        if (*element == nullptr || (*element)->as_stream() != nullptr) return kDone;
        const pdf::Dictionary* alternate = (*element)->as_dictionary();
        if (alternate == nullptr) return kDone;
        const pdf::Object* image = alternate->find("Image");
        if (image == nullptr) return kDone;
        return execute_xobject(*image, XObjectUseKind::Alternate, frame.scope, *frame.state, *frame.marked_content,
                               *frame.active_objects, *frame.total_content_bytes,
                               here(frame, fmt::format("/Alternate {}", position)), frame.depth + 1);
    }
    const ImageStep step = frame.image_steps[frame.next_step++];
    // The Alternates step only opens the array, and the later calls above take its elements. A
    // value that is not an array is passed over.
    if (step.kind == XObjectUseKind::Alternate) {
        auto resolved = object_resolution::resolve_optional(document_, *step.entry, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (*resolved != nullptr) {
            if (const pdf::Array* alternates = (*resolved)->as_array()) {
                frame.alternates = alternates;
                frame.next_alternate = 0;
            }
        }
        return kDone;
    }
    const char* suffix = step.kind == XObjectUseKind::Mask ? "/Mask" : "/SMask";
    return execute_xobject(*step.entry, step.kind, frame.scope, *frame.state, *frame.marked_content,
                           *frame.active_objects, *frame.total_content_bytes, here(frame, suffix), frame.depth + 1);
}

// Handles a pattern chosen by scn or SCN while the colour space is a pattern. A shading pattern
// (type 2) only records its shading's colour space. A tiling pattern (type 1) that is a stream is
// pushed as a stream frame with its own resources and a copy of the graphics state. A missing or
// other /PatternType, or a type 1 pattern that is not a stream, runs nothing.
Status ContentExecutor::execute_pattern(const pdf::Object& entry, const ResourceScope& scope,
                                        GraphicsState& state, MarkedContentStack& marked_content,
                                        ActiveObjects& active_objects,
                                        std::uint64_t& total_content_bytes, Location location,
                                        std::uint64_t depth) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    note_depth(depth);
    if (depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
    if (auto charged = charge(0, location.own_size()); !charged) return charged;
    const std::optional<PdfObjectId> id = entry.as_reference();
    // Unlike a form, the pattern is marked active before it is resolved. Every return through
    // finish erases the mark, and push_stream takes it over as the frame's active id.
    if (id && !enter_active(active_objects, *id)) return kDone;
    auto release = [&] {
        if (id) active_objects.erase(*id);
    };
    auto finish = [&](Status result) {
        release();
        return result;
    };

    auto resolved = object_resolution::resolve_optional(document_, entry, max_depth);
    if (!resolved) return finish(unexpected(std::move(resolved).error()));
    if (*resolved == nullptr) return finish(kDone);
    const pdf::Dictionary* pattern = dictionary_or_stream_dictionary(**resolved);
    if (pattern == nullptr) return finish(kDone);
    // A missing /PatternType leaves the optional empty. It then equals neither 2 nor 1, and the
    // pattern is passed over.
    auto type = object_resolution::resolved_integer(document_, *pattern, "PatternType", max_depth);
    if (!type) return finish(unexpected(std::move(type).error()));
    // The page resources of a pattern are seen without their /ColorSpace:
    // a pattern's colour spaces never fall back on the page's.
    if (*type == 2) {
        if (pattern->find("Shading") == nullptr) return finish(kDone);
        return finish(execute_shading_pattern(*pattern, scope.resources, nullptr, scope.inherited, location));
    }
    const pdf::Stream* stream = (*resolved)->as_stream();
    if (*type != 1 || stream == nullptr) return finish(kDone);
    auto resources = own_resources(document_, *pattern, max_depth);
    if (!resources) return finish(unexpected(std::move(resources).error()));
    // This is a fresh scope, not a copy. Only the resources, the page resources and the hidden
    // flag are set, and every other field keeps its default whatever the caller's scope held.
    ResourceScope pattern_scope;
    pattern_scope.resources = *resources;
    pattern_scope.page_resources = scope.page_resources;
    pattern_scope.page_color_spaces_hidden = true;
    // As with forms, the pattern runs on its own copy of the graphics state with an empty save
    // stack.
    auto owned = std::make_unique<OwnedExecutionState>();
    owned->state = state;
    GraphicsState& pattern_state = owned->state;
    std::vector<GraphicsState>& pattern_stack = owned->state_stack;
    return push_stream(*stream, id, pattern_scope, pattern_state, pattern_stack, marked_content, active_objects,
                       total_content_bytes, std::move(location), depth, std::move(owned), id);
}

// Records only the colour space of a pattern's /Shading, at the pattern's location with /Shading
// appended; no content runs. A missing shading, one that resolves to null or to a non-dictionary,
// or one without /ColorSpace records nothing.
Status ContentExecutor::execute_shading_pattern(const pdf::Dictionary& pattern,
                                                const pdf::Dictionary* resources,
                                                const pdf::Dictionary* page_resources, bool inherited,
                                                const Location& location) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    const pdf::Object* entry = pattern.find("Shading");
    if (entry == nullptr) return kDone;
    auto resolved = object_resolution::resolve_optional(document_, *entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return kDone;
    const pdf::Dictionary* shading = dictionary_or_stream_dictionary(**resolved);
    if (shading == nullptr) return kDone;
    const pdf::Object* color_space = shading->find("ColorSpace");
    if (color_space == nullptr) return kDone;
    // Inherited names met here are dropped along with the scratch set.
    InheritedNames scratch;
    auto recorded =
        record_color_space(*color_space, resources, page_resources, inherited, Location::extend(location, "/Shading"), scratch);
    if (!recorded) return unexpected(std::move(recorded).error());
    return kDone;
}

// Returns the parsed Type 3 data of the selected font, or null when the font is not a usable Type
// 3 font. Results are cached by the address of the resolved dictionary, null results included, so
// a font that is not Type 3 is read only once. An error is returned without being cached, so a
// later call reads the font again.
Expected<const Type3Font*, PdfError> ContentExecutor::type3_font(const SelectedFont& font) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    const Type3Font* none = nullptr;
    auto resolved = object_resolution::resolve_optional(document_, *font.font, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return none;
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (dictionary == nullptr) return none;
    if (auto known = type3_fonts_.find(dictionary); known != type3_fonts_.end()) return known->second.get();

    using Read = Expected<std::unique_ptr<Type3Font>, PdfError>;
    auto read = [&]() -> Read {
        auto subtype = object_resolution::resolved_name(document_, *dictionary, "Subtype", max_depth);
        if (!subtype) return unexpected(std::move(subtype).error());
        // Each of these early null results is cached by the emplace below, like a full result.
        if (!*subtype || **subtype != "Type3") return Read(nullptr);
        const pdf::Object* procedures = dictionary->find("CharProcs");
        if (procedures == nullptr) return Read(nullptr);
        auto char_procs = object_resolution::resolve_optional(document_, *procedures, max_depth);
        if (!char_procs) return unexpected(std::move(char_procs).error());
        if (*char_procs == nullptr || (*char_procs)->as_dictionary() == nullptr) return Read(nullptr);
        auto resources = own_resources(document_, *dictionary, max_depth);
        if (!resources) return unexpected(std::move(resources).error());
        // The encoding read here is what later turns shown bytes into glyph names.
        auto encoding = font_embedding::simple_font_encoding(document_, *dictionary, max_depth, &type3_differences_);
        if (!encoding) return unexpected(std::move(encoding).error());
        auto type3 = std::make_unique<Type3Font>();
        // The cache holds pointers into the document's objects, not copies of them.
        type3->char_procs = (*char_procs)->as_dictionary();
        type3->resources = *resources;
        type3->encoding = std::move(*encoding);
        return type3;
    };
    auto type3 = read();
    if (!type3) return unexpected(std::move(type3).error());
    return type3_fonts_.emplace(dictionary, std::move(*type3)).first->second.get();
}

// Runs the glyph procedures of a Type 3 font for the bytes of one text-showing operation. All the
// bytes are mapped to glyph names through the font's encoding at once. If no names come out,
// nothing is charged or pushed. Otherwise a Glyphs frame is pushed at the given depth, and the
// frame loop runs one procedure per step.
Status ContentExecutor::execute_type3_glyphs(const SelectedFont& font, std::string_view bytes,
                                             const ResourceScope& scope, GraphicsState& state,
                                             MarkedContentStack& marked_content,
                                             ActiveObjects& active_objects,
                                             std::uint64_t& total_content_bytes, std::uint64_t depth) {
    auto type3 = type3_font(font);
    if (!type3) return unexpected(std::move(type3).error());
    if (*type3 == nullptr) return kDone;
    std::vector<std::string> names = font_embedding::type3_glyph_names((*type3)->encoding, bytes);
    if (names.empty()) return kDone;
    // The charge is taken once per showing operation, on the full length of the font's location
    // text.
    if (auto charged = charge(0, font.location.size()); !charged) return charged;

    auto frame = Frame::make(Frame::Kind::Glyphs, scope, state, nullptr, marked_content, active_objects,
                             total_content_bytes, font.location, depth);
    frame->type3 = *type3;
    frame->glyph_names = std::move(names);
    push_frame(std::move(frame));
    return kDone;
}

// Runs the procedure of the next glyph name. A name missing from /CharProcs is skipped. A name
// that occurs several times in the bytes runs its procedure each time. The frame's depth is passed
// unchanged, because the frame was already made one level below the showing operation.
Status ContentExecutor::step_glyphs(Frame& frame) {
    const std::string& name = frame.glyph_names[frame.next_glyph++];
    const pdf::Object* entry = frame.type3->char_procs->find(name);
    if (entry == nullptr) return kDone;
    const std::optional<PdfObjectId> id = entry->as_reference();
    // A procedure already running further up is not run again.
    if (id && !enter_active(*frame.active_objects, *id)) return kDone;
    // An id entered here is handed over as the active id. execute_standalone_stream erases it on
    // each path that pushes no frame, and pop_frame erases it otherwise.
    return execute_standalone_stream(*entry, frame.type3->resources, frame.scope, *frame.state,
                                     *frame.marked_content, *frame.active_objects, *frame.total_content_bytes,
                                     here(frame, "/CharProc /" + name), frame.depth, id);
}

// Resolves a glyph procedure entry to a stream and pushes it as a stream frame on its own copy of
// the graphics state. It uses the stream's own /Resources when it has one, and the font's
// resources otherwise. The procedure sees the caller's page resources and keeps whether their
// colour spaces are hidden. An entry that is not a stream runs nothing, and every return before
// push_stream releases the active id.
Status ContentExecutor::execute_standalone_stream(
    const pdf::Object& entry, const pdf::Dictionary* fallback_resources, const ResourceScope& scope,
    GraphicsState& state, MarkedContentStack& marked_content, ActiveObjects& active_objects,
    std::uint64_t& total_content_bytes, Location location, std::uint64_t depth,
    std::optional<PdfObjectId> active_id) {
    auto finish = [&](Status result) {
        if (active_id) active_objects.erase(*active_id);
        return result;
    };
    const std::uint64_t max_depth = limits_.max_reference_depth;
    auto resolved = object_resolution::resolve_optional(document_, entry, max_depth);
    if (!resolved) return finish(unexpected(std::move(resolved).error()));
    const pdf::Stream* stream = *resolved != nullptr ? (*resolved)->as_stream() : nullptr;
    if (stream == nullptr) return finish(kDone);
    const pdf::Dictionary* resources = fallback_resources;
    // This tests for presence, not for a usable value. A /Resources that resolves to null or to a
    // non-dictionary gives a null scope instead of the fallback.
    if (stream->dictionary.find("Resources") != nullptr) {
        auto own = own_resources(document_, stream->dictionary, max_depth);
        if (!own) return finish(unexpected(std::move(own).error()));
        resources = *own;
    }
    ResourceScope procedure_scope;
    procedure_scope.resources = resources;
    procedure_scope.page_resources = scope.page_resources;
    procedure_scope.page_color_spaces_hidden = scope.page_color_spaces_hidden;
    auto owned = std::make_unique<OwnedExecutionState>();
    owned->state = state;
    GraphicsState& procedure_state = owned->state;
    std::vector<GraphicsState>& procedure_stack = owned->state_stack;
    // The content id keys the caching and replay of the stream. The active id is only what the
    // frame must erase from active_objects when it is popped.
    return push_stream(*stream, entry.as_reference(), procedure_scope, procedure_state, procedure_stack,
                       marked_content, active_objects, total_content_bytes, std::move(location), depth,
                       std::move(owned), active_id);
}

// Runs one entry of an annotation's appearance. A stream is run to completion here as an
// Appearance use, with a fresh graphics state and marked-content stack and with the page resources
// as both its resources and its page resources. A dictionary of appearance states runs each
// state's value through this function at nesting 1, where a further dictionary is passed over.
// Anything else, or a null entry, does nothing.
Status ContentExecutor::execute_appearance_entry(const pdf::Object& entry,
                                                 const pdf::Dictionary* page_resources,
                                                 ActiveObjects& active_objects,
                                                 std::uint64_t& total_content_bytes,
                                                 const Location& location, std::uint64_t nesting) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    if (nesting > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
    auto resolved = object_resolution::resolve_optional(document_, entry, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return kDone;
    const pdf::Object& object = **resolved;

    if (object.as_stream() != nullptr) {
        ResourceScope scope;
        scope.resources = page_resources;
        scope.page_resources = page_resources;
        // A fresh graphics state and marked-content stack, which outlive the
        // frames run below.
        GraphicsState state;
        MarkedContentStack marked_content;
        // Frames above this mark belong to this call. run(base) stops when the stack is back at
        // the mark and leaves any outer frames alone.
        const std::size_t base = frames_.size();
        Status result = execute_xobject(entry, XObjectUseKind::Appearance, scope, state, marked_content,
                                      active_objects, total_content_bytes, location, nesting + 1);
        // If the XObject pushed nothing, the run returns at once.
        if (result) result = run(base);
        // On failure the frames this call pushed are dropped. They refer to the state and the
        // marked-content stack, which end when this function returns.
        if (!result) {
            while (frames_.size() > base) pop_frame();
        }
        return result;
    }
    // A dictionary of appearance states: each state once, at one level only.
    const pdf::Dictionary* states = object.as_dictionary();
    // Example: a state dictionary found inside a state dictionary is reached at nesting 1 and
    // passed over.
    if (states == nullptr || nesting != 0) return kDone;
    for (const auto& [state_name, value] : states->entries()) {
        // A state named On is reported with /On appended to the location. The first state that
        // fails ends the loop, and the remaining states are not run.
        if (auto ran = execute_appearance_entry(value, page_resources, active_objects, total_content_bytes,
                                                Location::extend(location, "/" + utf8::decode_lossy(state_name)), 1);
            !ran)
            return ran;
    }
    return kDone;
}

}  // namespace vornel::content_support
