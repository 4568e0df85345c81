// The operator loop: content objects are run on an explicit stack of frames
// (an array frame hands out its elements, a stream frame its operations), and
// each operation updates the graphics state and records what it uses.
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/content_frame.hpp"
#include "document/object_resolution.hpp"
#include "fonts/font_embedding.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::content_support {

namespace {

enum class Op : std::uint8_t {
    Unknown,
    Other,  // known, without a handler
    q, Q,
    FillStroke, Fill, Stroke,
    K, k, G, g, RG, rg,
    CS, cs, SCN, scn,
    gs, ri, Tf, Tr, ShowText, Do, sh, BI, Marked,
};

struct KnownOperator {
    std::string_view name;
    Op op;
};

// The 73 operators of the content syntax, sorted by their bytes.
constexpr std::array kKnownOperators = std::to_array<KnownOperator>({
    {"\"", Op::ShowText}, {"'", Op::ShowText}, {"B", Op::FillStroke}, {"B*", Op::FillStroke}, {"BDC", Op::Marked},
    {"BI", Op::BI}, {"BMC", Op::Marked}, {"BT", Op::Other}, {"BX", Op::Other}, {"CS", Op::CS},
    {"DP", Op::Marked}, {"Do", Op::Do}, {"EI", Op::Other}, {"EMC", Op::Marked}, {"ET", Op::Other},
    {"EX", Op::Other}, {"F", Op::Fill}, {"G", Op::G}, {"ID", Op::Other}, {"J", Op::Other},
    {"K", Op::K}, {"M", Op::Other}, {"MP", Op::Other}, {"Q", Op::Q}, {"RG", Op::RG},
    {"S", Op::Stroke}, {"SC", Op::Other}, {"SCN", Op::SCN}, {"T*", Op::Other}, {"TD", Op::Other},
    {"TJ", Op::ShowText}, {"TL", Op::Other}, {"Tc", Op::Other}, {"Td", Op::Other}, {"Tf", Op::Tf},
    {"Tj", Op::ShowText}, {"Tm", Op::Other}, {"Tr", Op::Tr}, {"Ts", Op::Other}, {"Tw", Op::Other},
    {"Tz", Op::Other}, {"W", Op::Other}, {"W*", Op::Other}, {"b", Op::FillStroke}, {"b*", Op::FillStroke},
    {"c", Op::Other}, {"cm", Op::Other}, {"cs", Op::cs}, {"d", Op::Other}, {"d0", Op::Other},
    {"d1", Op::Other}, {"f", Op::Fill}, {"f*", Op::Fill}, {"g", Op::g}, {"gs", Op::gs},
    {"h", Op::Other}, {"i", Op::Other}, {"j", Op::Other}, {"k", Op::k}, {"l", Op::Other},
    {"m", Op::Other}, {"n", Op::Other}, {"q", Op::q}, {"re", Op::Other}, {"rg", Op::rg},
    {"ri", Op::ri}, {"s", Op::Stroke}, {"sc", Op::Other}, {"scn", Op::scn}, {"sh", Op::sh},
    {"v", Op::Other}, {"w", Op::Other}, {"y", Op::Other},
});
static_assert(kKnownOperators.size() == 73);

// The bytes of an operator of at most three bytes as one number, with its
// length, so that the lookup compares integers.
constexpr std::uint32_t operator_code(std::string_view name) {
    if (name.empty() || name.size() > 3) return 0;
    std::uint32_t code = static_cast<std::uint32_t>(name.size()) << 24;
    for (std::size_t i = 0; i < name.size(); ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (16 - 8 * i);
    return code;
}

Op classify_operator(std::string_view name) {
    using Entry = std::pair<std::uint32_t, Op>;
    static const std::array<Entry, kKnownOperators.size()> table = [] {
        std::array<Entry, kKnownOperators.size()> entries{};
        for (std::size_t i = 0; i < kKnownOperators.size(); ++i)
            entries[i] = {operator_code(kKnownOperators[i].name), kKnownOperators[i].op};
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
        return entries;
    }();
    const std::uint32_t code = operator_code(name);
    if (code == 0) return Op::Unknown;
    auto it = std::lower_bound(table.begin(), table.end(), code,
                               [](const Entry& entry, std::uint32_t value) { return entry.first < value; });
    if (it == table.end() || it->first != code) return Op::Unknown;
    return it->second;
}

// Whether an operand can break a limit, so that its location text is only
// built when needed.
bool may_break_limits(const pdf::Object& operand) {
    switch (operand.kind()) {
        case pdf::ObjectKind::Integer: {
            std::int64_t value = *operand.as_integer();
            return value < -2147483648LL || value > 2147483647LL;
        }
        case pdf::ObjectKind::Real: {
            float value = *operand.as_real();
            return !(value >= -32767.0f && value <= 32767.0f);
        }
        case pdf::ObjectKind::String: return operand.as_string()->bytes.size() >= 32768;
        case pdf::ObjectKind::Array:
        case pdf::ObjectKind::Dictionary: return true;
        default: return false;
    }
}

std::size_t run_hash(const FontTextRun& run) {
    std::size_t h = std::hash<std::string_view>{}(run.bytes);
    h ^= std::hash<std::int64_t>{}(run.mcid.value_or(std::numeric_limits<std::int64_t>::min())) * 0x9e3779b97f4a7c15ULL;
    if (run.page) h ^= (std::size_t{run.page->number} << 17) ^ run.page->generation;
    return h ^ (run.in_actual_text ? 0x5bd1e995U : 0U);
}

}  // namespace

ContentExecutor::ContentExecutor(const pdf::Document& document, const SafetyLimits& limits, DecodedStreamCache& cache,
                                 const MarkedContentRefSet& referenced_mcids, std::uint64_t input_size)
    : document_(document), limits_(limits), cache_(cache), referenced_mcids_(referenced_mcids) {
    // Four times the content a load may decode, or sixteen times the file for
    // files whose content is mostly shared: enough for content run as often
    // as real files run it, while forms that run the next one twice cannot
    // double the work at every level.
    auto saturating_times = [](std::uint64_t value, std::uint64_t factor) {
        return value > std::numeric_limits<std::uint64_t>::max() / factor ? std::numeric_limits<std::uint64_t>::max()
                                                                            : value * factor;
    };
    budget_ = std::max(saturating_times(limits.max_total_content_size, 4), saturating_times(input_size, 16));
}

ContentExecutor::~ContentExecutor() = default;

void ContentExecutor::add_finding(std::vector<RuleFailure>& list, RuleFailure finding) {
    for (auto& [known, budget] : budgets_) {
        if (known == &list) {
            push_capped(list, budget, std::move(finding));
            return;
        }
    }
    budgets_.emplace_back(&list, FindingTextBudget{});
    push_capped(list, budgets_.back().second, std::move(finding));
}

void ContentExecutor::begin_page(std::optional<PdfObjectId> page_id, std::uint32_t page_number) {
    page_id_ = page_id;
    page_number_ = page_number;
}

bool ContentExecutor::list_full(const std::vector<RuleFailure>& list) const {
    for (const auto& [known, budget] : budgets_)
        if (known == &list) return budget.exhausted();
    return false;
}

void ContentExecutor::note_undefined_operator(std::string_view op, std::string_view location) {
    if (undefined_operators_budget_.exhausted() || undefined_seen_.find(op) != undefined_seen_.end()) return;
    undefined_seen_.emplace(op);
    std::string name = utf8::decode_lossy(op);
    auto [it, inserted] = summary_.undefined_operators.try_emplace(std::move(name));
    if (!inserted) return;
    it->second = std::string(location);
    undefined_operators_budget_.used += it->first.size() + it->second.size();
}

void ContentExecutor::note_rendering_intent(std::string_view name, std::string_view location) {
    if (is_standard_rendering_intent(name) || rendering_intents_budget_.exhausted()) return;
    auto [it, inserted] = summary_.nonstandard_rendering_intents.try_emplace(utf8::decode_lossy(name));
    if (!inserted) return;
    it->second = std::string(location);
    rendering_intents_budget_.used += it->first.size() + it->second.size();
}

ContentExecutor::Void ContentExecutor::charge(std::size_t bytes, std::size_t location_length) {
    std::uint64_t cost = std::uint64_t{bytes} + location_length + 64;
    if (spent_ > budget_ || cost > budget_ - spent_)
        return unexpected(PdfError::content_budget_exceeded(limits_.max_total_content_size));
    spent_ += cost;
    return kDone;
}

void ContentExecutor::spend(std::uint64_t cost) {
    spent_ = cost > std::numeric_limits<std::uint64_t>::max() - spent_ ? std::numeric_limits<std::uint64_t>::max()
                                                                        : spent_ + cost;
}

ContentExecutor::Frame& ContentExecutor::push_frame(std::unique_ptr<Frame> frame) {
    frame->index = frames_.size();
    frames_.push_back(std::move(frame));
    return *frames_.back();
}

const std::string& ContentExecutor::location_of(Frame& frame) {
    if (frame.location) return *frame.location;
    // The suffixes from this frame down to a frame whose text is known or
    // that starts a text of its own; every link adds at least one byte, so
    // the walk is paid for with the text's length.
    std::vector<const Frame*> chain;
    const std::string* known = nullptr;
    for (const Frame* link = &frame;;) {
        if (link->location) {
            known = &*link->location;
            break;
        }
        chain.push_back(link);
        if (link->where.base == LocationRef::kNoFrame) break;
        link = frames_[link->where.base].get();
    }
    std::string text = known != nullptr ? *known : std::string();
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) text += (*link)->where.suffix;
    spend(text.size());
    frame.location = std::move(text);
    return *frame.location;
}

LocationRef ContentExecutor::here(const Frame& frame, std::string suffix) const {
    return LocationRef{frame.index, std::move(suffix)};
}

std::string ContentExecutor::location_text(const LocationRef& location) {
    if (location.base == LocationRef::kNoFrame) return location.suffix;
    const std::string& base = location_of(*frames_[location.base]);
    std::string text;
    text.reserve(base.size() + location.suffix.size());
    text.append(base).append(location.suffix);
    spend(text.size());
    return text;
}

std::shared_ptr<const PreparedContent> prepare_content(std::string bytes) {
    auto prepared = std::make_shared<PreparedContent>();
    prepared->bytes = std::move(bytes);
    prepared->inline_images = tokenize_inline_images(prepared->bytes);
    std::string_view cut = prepared->cut();
    prepared->balanced = content_syntax_is_balanced(cut);
    if (prepared->balanced) {
        prepared->syntax = scan_content_syntax(cut);
        prepared->normalized = normalize_digit_suffixed_operators(cut);
        prepared->parsable = pdf::content_is_parsable(prepared->operations());
    }
    return prepared;
}

Expected<std::shared_ptr<const PreparedContent>, PdfError> ContentExecutor::load_stream(
    const pdf::Stream& stream, std::optional<PdfObjectId> id, std::uint64_t& total_content_bytes) {
    if (id) {
        if (auto cached = cache_.find(*id)) return cached;
    }
    const std::uint64_t limit = limits_.max_decoded_stream_size;
    std::string bytes;
    auto decoded = document_.decode_stream(stream, limit);
    if (decoded) {
        bytes = std::move(*decoded);
    } else if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit) {
        return unexpected(PdfError::content_stream_too_large(limit));
    } else {
        // A broken filter: the stored bytes are examined instead.
        if (stream.data.size() > limit) return unexpected(PdfError::content_stream_too_large(limit));
        bytes = std::string(stream.data.view());
    }
    if (bytes.size() > limit) return unexpected(PdfError::content_stream_too_large(limit));
    const std::uint64_t max_total = limits_.max_total_content_size;
    if (total_content_bytes > max_total || bytes.size() > max_total - total_content_bytes)
        return unexpected(PdfError::content_budget_exceeded(max_total));
    total_content_bytes += bytes.size();
    auto prepared = prepare_content(std::move(bytes));
    if (id) cache_.store(*id, prepared);
    return prepared;
}

ContentExecutor::Void ContentExecutor::push_contents(const pdf::Object& contents, const ResourceScope& scope,
                                                     GraphicsState& state, std::vector<GraphicsState>& state_stack,
                                                     MarkedContentStack& marked_content,
                                                     ActiveObjects& active_objects,
                                                     std::uint64_t& total_content_bytes, LocationRef location,
                                                     std::uint64_t depth) {
    if (depth > limits_.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits_.max_reference_depth));
    std::optional<PdfObjectId> id = contents.as_reference();
    auto resolved = object_resolution::resolve_optional(document_, contents, limits_.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Object* target = *resolved;
    if (target == nullptr) return kDone;

    if (const pdf::Array* elements = target->as_array()) {
        // An array that contains itself would run forever; its second
        // appearance on the path ends the load as the depth limit would.
        if (id && !array_path_.insert(*id).second)
            return unexpected(PdfError::reference_depth_exceeded(limits_.max_reference_depth));
        if (auto charged = charge(0, location.suffix.size()); !charged) {
            if (id) array_path_.erase(*id);
            return charged;
        }
        auto frame = Frame::make(Frame::Kind::Array, scope, state, &state_stack, marked_content, active_objects,
                                 total_content_bytes, std::move(location), depth);
        frame->elements = elements;
        frame->array_id = id;
        push_frame(std::move(frame));
        return kDone;
    }
    const pdf::Stream* stream = target->as_stream();
    if (stream == nullptr) return kDone;
    return push_stream(*stream, id, scope, state, state_stack, marked_content, active_objects, total_content_bytes,
                       std::move(location), depth, nullptr, std::nullopt);
}

ContentExecutor::Void ContentExecutor::push_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                   const ResourceScope& scope, GraphicsState& state,
                                                   std::vector<GraphicsState>& state_stack,
                                                   MarkedContentStack& marked_content, ActiveObjects& active_objects,
                                                   std::uint64_t& total_content_bytes, LocationRef location,
                                                   std::uint64_t depth, std::unique_ptr<OwnedExecutionState> owned,
                                                   std::optional<PdfObjectId> active_id) {
    auto release = [&] {
        if (active_id) active_objects.erase(*active_id);
    };
    if (depth > limits_.max_reference_depth) {
        release();
        return unexpected(PdfError::reference_depth_exceeded(limits_.max_reference_depth));
    }
    auto prepared = load_stream(stream, id, total_content_bytes);
    if (!prepared) {
        release();
        return unexpected(std::move(prepared).error());
    }
    if (auto charged = charge((*prepared)->cut().size(), location.suffix.size()); !charged) {
        release();
        return charged;
    }
    auto frame = Frame::make(Frame::Kind::Stream, scope, state, &state_stack, marked_content, active_objects,
                             total_content_bytes, std::move(location), depth);
    frame->active_id = active_id;
    if (owned) {
        frame->owned = std::move(owned);
        frame->state = &frame->owned->state;
        frame->state_stack = &frame->owned->state_stack;
        // Images met inside this content start a path of their own.
        if (!image_path_.empty()) frame->saved_image_path = std::exchange(image_path_, {});
    }
    frame->content_id = id;
    frame->prepared = std::move(*prepared);
    return start_stream(push_frame(std::move(frame)));
}

void ContentExecutor::pop_frame() {
    Frame& frame = *frames_.back();
    if (frame.array_id) array_path_.erase(*frame.array_id);
    if (frame.active_id) frame.active_objects->erase(*frame.active_id);
    if (frame.image_id) image_path_.erase(*frame.image_id);
    if (frame.saved_image_path) image_path_ = std::move(*frame.saved_image_path);
    frames_.pop_back();
}

ContentExecutor::Void ContentExecutor::start_stream(Frame& frame) {
    const PreparedContent& prepared = *frame.prepared;
    const ResourceScope& scope = frame.scope;
    if (!prepared.inline_images.images.empty()) {
        // The location is built only for an image that records something
        // (glyph procedures of bitmap fonts hold one plain image mask each).
        std::string image_location;
        for (const InlineImage& image : prepared.inline_images.images) {
            const bool records = image.color_space || (image.lzw_filter && !summary_.first_lzw_inline_image) ||
                                 (image.disallowed_filter && !summary_.first_disallowed_filter_inline_image) ||
                                 (image.interpolate && !summary_.first_interpolated_inline_image) ||
                                 (image.intent && !is_standard_rendering_intent(*image.intent));
            if (!records) continue;
            if (image_location.empty()) image_location = location_of(frame) + "/inline image";
            if (image.color_space) {
                auto recorded = record_color_space(pdf::Object::name(*image.color_space), scope.resources,
                                                   scope.color_space_page_resources(), scope.inherited, image_location,
                                                   frame.inherited_names);
                if (!recorded) return unexpected(std::move(recorded).error());
            }
            if (image.lzw_filter && !summary_.first_lzw_inline_image) summary_.first_lzw_inline_image = image_location;
            if (image.disallowed_filter && !summary_.first_disallowed_filter_inline_image)
                summary_.first_disallowed_filter_inline_image = image_location;
            if (image.interpolate && !summary_.first_interpolated_inline_image)
                summary_.first_interpolated_inline_image = image_location;
            if (image.intent) note_rendering_intent(*image.intent, image_location);
        }
    }
    // Unbalanced or unreadable content runs nothing and is reported nowhere.
    if (!prepared.balanced) return kDone;
    if (prepared.syntax.long_literal_strings != 0 || prepared.syntax.very_long_literal_strings != 0) {
        record_content_syntax_facts(prepared.syntax, frame.content_id, location_of(frame), *this);
    } else {
        if (prepared.syntax.odd_hex_string) summary_.odd_hex_string = true;
        if (prepared.syntax.invalid_hex_string_character) summary_.invalid_hex_string_character = true;
    }
    if (!prepared.parsable) return kDone;
    frame.parser = pdf::ContentParser::over_checked(prepared.operations());
    return kDone;
}

void ContentExecutor::finish_stream(Frame& frame) {
    if (!frame.parser || frame.inherited_names.empty()) return;
    std::string names;
    for (const std::string& name : frame.inherited_names) {
        if (!names.empty()) names += ", ";
        names += '/';
        names += name;
    }
    add_finding(summary_.inherited_resources_failures,
                {fmt::format("{} refers to resources inherited from its page: {}", location_of(frame), names),
                 frame.content_id});
}

ContentExecutor::Void ContentExecutor::run(std::size_t base) {
    while (frames_.size() > base) {
        Frame& frame = *frames_.back();
        switch (frame.kind) {
            case Frame::Kind::Array:
                if (frame.next_element < frame.elements->size()) {
                    const pdf::Object& element = (*frame.elements)[frame.next_element++];
                    auto pushed = push_contents(element, frame.scope, *frame.state, *frame.state_stack,
                                                *frame.marked_content, *frame.active_objects,
                                                *frame.total_content_bytes, frame.where, frame.depth + 1);
                    if (!pushed) return pushed;
                    continue;
                }
                break;
            case Frame::Kind::Stream:
                if (frame.parser && frame.parser->next(frame.operation)) {
                    if (auto ran = run_operation(frame, frame.operation); !ran) return ran;
                    continue;
                }
                finish_stream(frame);
                break;
            case Frame::Kind::Image:
                if (frame.alternates != nullptr || frame.next_step < frame.image_steps.size()) {
                    if (auto stepped = step_image(frame); !stepped) return stepped;
                    continue;
                }
                break;
            case Frame::Kind::Glyphs:
                if (frame.next_glyph < frame.glyph_names.size()) {
                    if (auto stepped = step_glyphs(frame); !stepped) return stepped;
                    continue;
                }
                break;
        }
        pop_frame();
    }
    return kDone;
}

ContentExecutor::Void ContentExecutor::execute_contents(const pdf::Object& contents, const ResourceScope& scope,
                                                        GraphicsState& state, std::vector<GraphicsState>& state_stack,
                                                        MarkedContentStack& marked_content,
                                                        ActiveObjects& active_objects,
                                                        std::uint64_t& total_content_bytes, std::string_view location,
                                                        std::uint64_t depth) {
    const std::size_t base = frames_.size();
    auto result = [&]() -> Void {
        if (auto pushed = push_contents(contents, scope, state, state_stack, marked_content, active_objects,
                                        total_content_bytes, LocationRef{LocationRef::kNoFrame, std::string(location)},
                                        depth);
            !pushed)
            return pushed;
        return run(base);
    }();
    if (!result) {
        // The load ends: drop the frames this call started.
        while (frames_.size() > base) pop_frame();
    }
    return result;
}

void ContentExecutor::record_undefined_font_use(const SelectedFont& font, std::int64_t text_rendering_mode) {
    const std::string& key = *font.key.location();
    auto [it, inserted] = undefined_font_index_.try_emplace(key, summary_.undefined_font_uses.size());
    if (inserted) summary_.undefined_font_uses.push_back({font.key, font.location, false});
    if (text_rendering_mode != 3) summary_.undefined_font_uses[it->second].visible = true;
}

void ContentExecutor::record_font_use(const SelectedFont& font, std::int64_t text_rendering_mode,
                                      std::string_view bytes, const MarkedContentStack& marked_content) {
    std::string key_form;
    if (const PdfObjectId* id = font.key.object_id()) {
        key_form.push_back('\1');
        key_form.append(std::to_string(id->number)).push_back(' ');
        key_form.append(std::to_string(id->generation));
    } else {
        key_form.push_back('\2');
        key_form.append(*font.key.location());
    }
    auto [it, inserted] = font_index_.try_emplace(std::move(key_form), summary_.font_uses.size());
    if (inserted) {
        FontUse use;
        use.font = *font.font;
        use.location = font.location;
        use.key = font.key;
        use.text_rendering_mode = text_rendering_mode;
        summary_.font_uses.push_back(std::move(use));
        font_run_index_.emplace_back();
    }
    FontUse& use = summary_.font_uses[it->second];
    if (text_rendering_mode != 3) {
        use.shown_bytes.append(bytes);
        // The mode of the first visible use wins over invisible ones before it.
        if (use.text_rendering_mode == 3) use.text_rendering_mode = text_rendering_mode;
    }
    FontTextRun run;
    run.mcid = marked_content.innermost_mcid();
    run.bytes = std::string(bytes);
    run.page = page_id_;
    run.in_actual_text = marked_content.any_actual_text();
    // Each distinct run is kept once.
    auto& index = font_run_index_[it->second];
    const std::size_t hash = run_hash(run);
    auto [first, last] = index.equal_range(hash);
    for (auto known = first; known != last; ++known)
        if (use.runs[known->second] == run) return;
    index.emplace(hash, use.runs.size());
    use.runs.push_back(std::move(run));
}

ContentExecutor::Void ContentExecutor::run_operation(Frame& frame, const pdf::ContentOperation& operation) {
    const std::string_view op = operation.op;
    const std::vector<pdf::Object>& operands = operation.operands;
    const ResourceScope& scope = frame.scope;
    GraphicsState& state = *frame.state;
    const std::uint64_t max_depth = limits_.max_reference_depth;

    for (const pdf::Object& operand : operands) {
        if (!may_break_limits(operand)) continue;
        if (list_full(summary_.operand_integer_range_failures) && list_full(summary_.operand_real_range_failures) &&
            list_full(summary_.string_length_pdfa1_failures) && list_full(summary_.string_length_pdfa2_failures))
            break;
        collect_content_object_limit_findings(operand, frame.content_id, fmt::format("{}/{}", location_of(frame), op),
                                              *this);
    }

    const Op code = classify_operator(op);
    if (code == Op::Unknown) note_undefined_operator(op, location_of(frame));

    auto single_name = [&]() -> std::optional<std::string_view> {
        return operands.size() == 1 ? operands[0].as_name() : std::nullopt;
    };
    auto lookup = [&](std::string_view category, std::string_view name) {
        return resource(document_, max_depth, scope.resources, scope.page_resources, scope.inherited, category, name,
                        &frame.inherited_names);
    };
    auto paint = [&](bool fill, bool stroke) {
        if ((fill && !state.fill_color_set) || (stroke && !state.stroke_color_set))
            summary_.default_gray_painting = true;
        if (state.overprint_mode != 0 && !list_full(summary_.icc_cmyk_overprint_failures) && ((stroke && state.stroke_overprint && state.stroke_icc_cmyk) ||
                                          (fill && state.fill_overprint && state.fill_icc_cmyk))) {
            add_finding(summary_.icc_cmyk_overprint_failures,
                        {fmt::format("{} paints ICCBased CMYK with overprint mode {} and enabled overprinting",
                                     location_of(frame), state.overprint_mode),
                         std::nullopt});
        }
        if (scope.check_tagging)
            record_untagged_content(frame.content_id, *frame.marked_content, here(frame), "path painting");
    };
    auto device_color = [&](std::size_t family, std::string_view default_name, std::string_view device_name,
                            bool stroking) -> Void {
        std::optional<std::uint32_t>& known = frame.device_selections[family];
        if (known) {
            note_selection(*known);
        } else {
            auto recorded = record_default_selection(default_name, device_name, scope.resources,
                                                     scope.color_space_page_resources(), location_of(frame));
            if (!recorded) return unexpected(std::move(recorded).error());
            known = *recorded;
        }
        if (stroking) {
            state.stroke_pattern = false;
            state.stroke_color_set = true;
        } else {
            state.fill_pattern = false;
            state.fill_color_set = true;
        }
        return kDone;
    };

    switch (code) {
        case Op::q: {
            if (!operands.empty()) break;
            std::vector<GraphicsState>& stack = *frame.state_stack;
            if (stack.size() >= max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
            stack.push_back(state);
            if (stack.size() >= 29 && !list_full(summary_.graphics_state_nesting_failures)) {
                add_finding(summary_.graphics_state_nesting_failures,
                            {fmt::format("{} reaches graphics-state nesting depth {}", location_of(frame), stack.size()),
                             std::nullopt});
            }
            break;
        }
        case Op::Q: {
            std::vector<GraphicsState>& stack = *frame.state_stack;
            if (!operands.empty() || stack.empty()) break;
            state = std::move(stack.back());
            stack.pop_back();
            break;
        }
        case Op::FillStroke:
            if (operands.empty()) paint(true, true);
            break;
        case Op::Fill:
            if (operands.empty()) paint(true, false);
            break;
        case Op::Stroke:
            if (operands.empty()) paint(false, true);
            break;
        case Op::Marked:
            return marked_content_operator(op, operands, frame.content_id, scope, *frame.marked_content,
                                           here(frame), frame.inherited_names);
        case Op::K: return device_color(2, "DefaultCMYK", "DeviceCMYK", true);
        case Op::k: return device_color(2, "DefaultCMYK", "DeviceCMYK", false);
        case Op::G: return device_color(0, "DefaultGray", "DeviceGray", true);
        case Op::g: return device_color(0, "DefaultGray", "DeviceGray", false);
        case Op::RG: return device_color(1, "DefaultRGB", "DeviceRGB", true);
        case Op::rg: return device_color(1, "DefaultRGB", "DeviceRGB", false);
        case Op::CS:
        case Op::cs: {
            auto name = single_name();
            if (!name) break;
            std::string memo_key = std::string(op) + std::string(1, '\0') + std::string(*name);
            auto known = frame.selections.find(memo_key);
            if (known != frame.selections.end()) {
                note_selection(known->second.index);
                for (const auto& [changed, added] : known->second.effects) {
                    if (added) {
                        frame.inherited_names.insert(changed);
                    } else {
                        frame.inherited_names.erase(changed);
                    }
                }
            } else {
                InheritedNameEffects effects;
                auto recorded = record_color_space_with(operands[0], scope.resources, scope.color_space_page_resources(),
                                                        scope.inherited, fmt::format("{}/{}", location_of(frame), op),
                                                        frame.inherited_names, 0u, &effects);
                if (!recorded) return unexpected(std::move(recorded).error());
                recorded->effects = std::move(effects);
                known = frame.selections.emplace(std::move(memo_key), std::move(*recorded)).first;
            }
            const ColorSpaceFlags* flags = &known->second.flags;
            if (code == Op::CS) {
                state.stroke_pattern = flags->pattern;
                state.stroke_icc_cmyk = flags->icc_cmyk;
                state.stroke_color_set = true;
            } else {
                state.fill_pattern = flags->pattern;
                state.fill_icc_cmyk = flags->icc_cmyk;
                state.fill_color_set = true;
            }
            break;
        }
        case Op::SCN:
        case Op::scn: {
            if (operands.empty()) break;
            const bool pattern = code == Op::SCN ? state.stroke_pattern : state.fill_pattern;
            auto name = operands.back().as_name();
            if (!pattern || !name) break;
            auto found = lookup("Pattern", *name);
            if (!found) return unexpected(std::move(found).error());
            if (*found == nullptr) break;
            return execute_pattern(**found, scope, state, *frame.marked_content, *frame.active_objects,
                                   *frame.total_content_bytes,
                                   here(frame, "/Pattern /" + utf8::decode_lossy(*name)),
                                   frame.depth + 1);
        }
        case Op::gs: {
            auto name = single_name();
            if (!name) break;
            auto found = lookup("ExtGState", *name);
            if (!found) return unexpected(std::move(found).error());
            if (*found == nullptr) break;
            ResourceKey key =
                (*found)->as_reference()
                    ? ResourceKey(*(*found)->as_reference())
                    : ResourceKey(fmt::format("{}/ExtGState /{}", location_of(frame), utf8::decode_lossy(*name)));
            auto resolved = object_resolution::resolve_optional(document_, **found, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            const pdf::Dictionary* extgstate = *resolved ? (*resolved)->as_dictionary() : nullptr;
            if (extgstate == nullptr) break;
            // The graphics-state inspector reads one use per key.
            if (extgstate_keys_.insert(key).second) summary_.extgstate_uses.push_back({*extgstate, std::move(key)});
            auto transparent = extgstate_has_transparency(*extgstate);
            if (!transparent) return unexpected(std::move(transparent).error());
            if (*transparent) summary_.pages_with_transparency.insert(page_number_);
            auto stroke = object_resolution::resolved_bool(document_, *extgstate, "OP", max_depth);
            if (!stroke) return unexpected(std::move(stroke).error());
            if (*stroke) state.stroke_overprint = **stroke;
            auto fill = object_resolution::resolved_bool(document_, *extgstate, "op", max_depth);
            if (!fill) return unexpected(std::move(fill).error());
            if (*fill) state.fill_overprint = **fill;
            auto mode = object_resolution::resolved_integer(document_, *extgstate, "OPM", max_depth);
            if (!mode) return unexpected(std::move(mode).error());
            if (*mode) state.overprint_mode = **mode;
            break;
        }
        case Op::ri:
            if (auto name = single_name()) {
                if (!is_standard_rendering_intent(*name)) note_rendering_intent(*name, location_of(frame));
            }
            break;
        case Op::Tf: {
            auto name = operands.size() == 2 ? operands[0].as_name() : std::nullopt;
            if (!name) {
                state.selected_font.reset();
                break;
            }
            auto found = lookup("Font", *name);
            if (!found) return unexpected(std::move(found).error());
            if (*found == nullptr) {
                // Text shown with this name has no font at all: remember the
                // name so that the font checks can report it.
                SelectedFont undefined;
                const std::string decoded = utf8::decode_lossy(*name);
                undefined.location = fmt::format("undefined font /{} in {}", decoded, location_of(frame));
                undefined.key = ResourceKey(fmt::format("{}/Font /{}", location_of(frame), decoded));
                state.selected_font = std::move(undefined);
                break;
            }
            SelectedFont font;
            font.font = *found;
            if (auto id = (*found)->as_reference()) {
                font.location = fmt::format("font object {} {}", id->number, id->generation);
                font.key = ResourceKey(*id);
            } else {
                std::string decoded = utf8::decode_lossy(*name);
                font.location = fmt::format("direct font /{} in {}", decoded, location_of(frame));
                font.key = ResourceKey(fmt::format("{}/Font /{}", location_of(frame), decoded));
            }
            state.selected_font = std::move(font);
            break;
        }
        case Op::Tr:
            if (operands.size() == 1) {
                if (auto mode = operands[0].as_integer()) state.text_rendering_mode = *mode;
            }
            break;
        case Op::ShowText: {
            // The colours the rendering mode paints with.
            bool fills = true;
            bool strokes = false;
            switch (state.text_rendering_mode) {
                case 0: case 4: break;
                case 1: case 5: fills = false; strokes = true; break;
                case 2: case 6: strokes = true; break;
                case 3: case 7: fills = false; break;
                default: break;
            }
            if ((fills && !state.fill_color_set) || (strokes && !state.stroke_color_set))
                summary_.default_gray_painting = true;
            std::string bytes = font_embedding::shown_text_bytes(operands);
            if (bytes.empty()) break;
            if (scope.check_tagging) {
                record_text_without_language(frame.content_id, *frame.marked_content, here(frame));
                record_untagged_content(frame.content_id, *frame.marked_content, here(frame), "text");
            }
            if (!state.selected_font) break;
            if (state.selected_font->font == nullptr) {
                record_undefined_font_use(*state.selected_font, state.text_rendering_mode);
                break;
            }
            record_font_use(*state.selected_font, state.text_rendering_mode, bytes, *frame.marked_content);
            return execute_type3_glyphs(*state.selected_font, bytes, scope, state, *frame.marked_content,
                                        *frame.active_objects, *frame.total_content_bytes, frame.depth + 1);
        }
        case Op::Do: {
            auto name = single_name();
            if (!name) break;
            auto found = lookup("XObject", *name);
            if (!found) return unexpected(std::move(found).error());
            if (*found == nullptr) break;
            return execute_xobject(**found, XObjectUseKind::Content, scope, state, *frame.marked_content,
                                   *frame.active_objects, *frame.total_content_bytes,
                                   here(frame, "/XObject /" + utf8::decode_lossy(*name)),
                                   frame.depth + 1);
        }
        case Op::sh: {
            auto name = single_name();
            if (!name) break;
            auto found = lookup("Shading", *name);
            if (!found) return unexpected(std::move(found).error());
            if (*found == nullptr) break;
            auto resolved = object_resolution::resolve_optional(document_, **found, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved == nullptr) break;
            const pdf::Dictionary* shading = (*resolved)->as_dictionary();
            if (shading == nullptr && (*resolved)->as_stream() != nullptr) shading = &(*resolved)->as_stream()->dictionary;
            if (shading == nullptr) break;
            if (scope.check_tagging)
                record_untagged_content(frame.content_id, *frame.marked_content, here(frame), "shading");
            if (const pdf::Object* color_space = shading->find("ColorSpace")) {
                auto recorded = record_color_space(
                    *color_space, scope.resources, scope.color_space_page_resources(), scope.inherited,
                    fmt::format("{}/Shading /{}", location_of(frame), utf8::decode_lossy(*name)), frame.inherited_names);
                if (!recorded) return unexpected(std::move(recorded).error());
            }
            break;
        }
        case Op::BI:
            if (operands.empty() && scope.check_tagging)
                record_untagged_content(frame.content_id, *frame.marked_content, here(frame), "inline image");
            break;
        case Op::Other:
        case Op::Unknown: break;
    }
    return kDone;
}

}  // namespace vornel::content_support
