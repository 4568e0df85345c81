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
#include "content/shown_text.hpp"
#include "document/object_resolution.hpp"
#include "document/pdfa_limits.hpp"
#include "document/unreadable_stream.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::content_support {

namespace {

// Says what the loop does with an operator. Each operator with a handler has its own value, or
// shares one with operators handled the same way: Marked covers BDC, BMC, DP and EMC, and ShowText
// covers Tj, TJ, ' and ". Other marks known operators that change nothing tracked here. Unknown
// marks any name not in the table, which is reported as undefined.
enum class Op : std::uint8_t {
    Unknown,
    Other,  // known, without a handler
    q, Q,
    FillStroke, Fill, Stroke,
    K, k, G, g, RG, rg,
    CS, cs, SCN, scn,
    gs, ri, Tf, Tr, ShowText, Do, sh, BI, Marked,
};

// Ties an operator's bytes to its handling. The lookup table is built from these pairs.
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
// Keeps the table's size in step with the count stated above it. classify_operator sizes its
// lookup table from this array.
static_assert(kKnownOperators.size() == 73);

// The bytes of an operator of at most three bytes as one number, with its
// length, so that the lookup compares integers.
constexpr std::uint32_t operator_code(std::string_view name) {
    // The empty name and names longer than three bytes give 0. No table entry can have 0, because
    // every real code has a length of at least 1 in its top byte, so such names classify as
    // Unknown. Example: Do gives 2 << 24 | 0x44 << 16 | 0x6F << 8 = 0x02446F00.
    if (name.empty() || name.size() > 3) return 0;
    std::uint32_t code = static_cast<std::uint32_t>(name.size()) << 24;
    // The first byte goes to bits 16 to 23, the second to bits 8 to 15 and the third to bits 0 to
    // 7, and unused low bytes stay zero. The length byte keeps apart names whose bytes would
    // otherwise give the same code, such as B and B followed by a zero byte.
    for (std::size_t i = 0; i < name.size(); ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (16 - 8 * i);
    return code;
}

// Finds an operator's handling by binary search over the operators' codes.
Op classify_operator(std::string_view name) {
    using Entry = std::pair<std::uint32_t, Op>;
    // Built once, on the first call. The array is sorted again by code because the code puts the
    // length first: by code BI sorts before BDC, though by bytes it comes after it.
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
    // A code that falls between entries or past the end belongs to an operator the table does not
    // know.
    if (it == table.end() || it->first != code) return Op::Unknown;
    return it->second;
}

// Whether an operand can break a limit, so that its location text is only
// built when needed.
bool may_break_limits(const pdf::Object& operand) {
    // A cheap test, so that the limit collector, and the location text it needs, run only for
    // operands that may fail. Integers and reals are tested against their ranges, and strings
    // against the PDF/A-2 length maximum. Arrays and dictionaries always pass, since their
    // elements are not looked into here.
    switch (operand.kind()) {
        case pdf::ObjectKind::Integer: {
            std::int64_t value = *operand.as_integer();
            return value < pdfa_limits::kIntegerMin || value > pdfa_limits::kIntegerMax;
        }
        case pdf::ObjectKind::Real: {
            float value = *operand.as_real();
            // The range test is written negated so that NaN, which fails every comparison, counts
            // as out of range.
            return !(value >= -pdfa_limits::kRealMaxPdfa1 && value <= pdfa_limits::kRealMaxPdfa1);
        }
        case pdf::ObjectKind::String: return operand.as_string()->bytes.size() > pdfa_limits::kStringMaxPdfa2;
        case pdf::ObjectKind::Array:
        case pdf::ObjectKind::Dictionary: return true;
        default: return false;
    }
}

}  // namespace

std::uint64_t execution_limit(const SafetyLimits& limits, std::uint64_t input_size) {
    // Content run again with the same inputs costs a fixed amount, so the
    // budget follows the file: 64 MiB (less when the limit of decoded
    // content is lowered) and sixteen times the file, more than any real
    // file executes, while content that reaches other content along ever
    // more paths ends on it.
    const std::uint64_t fixed =
        std::min(std::uint64_t{64} << 20, saturating_multiply(limits.max_total_content_size, 4));
    // Example: with max_total_content_size at 8 MiB, the fixed part is min(64 MiB, 32 MiB) = 32
    // MiB. A 2 MiB file adds 32 MiB, for a budget of 64 MiB. Saturating arithmetic holds huge
    // limits or inputs at the maximum instead of wrapping.
    return saturating_add(fixed, saturating_multiply(input_size, 16));
}

namespace {

// The fixed part of the bound of selection records, on this thread.
thread_local std::uint64_t t_selection_record_floor = std::uint64_t{64} << 20;

}  // namespace

// Caps the selection records of one executor at the floor plus eight times the input size,
// saturating. Example: a 1 MiB file with the 64 MiB floor gives 72 MiB.
std::uint64_t selection_record_limit(std::uint64_t input_size) {
    return saturating_add(t_selection_record_floor, saturating_multiply(input_size, 8));
}

// Swaps the given floor into the thread-local value and keeps the old one, which the destructor
// puts back. The value is per thread, so only this thread sees the change. Nested instances
// restore in reverse order.
SelectionRecordFloorForTesting::SelectionRecordFloorForTesting(std::uint64_t floor)
    : saved_(std::exchange(t_selection_record_floor, floor)) {}

SelectionRecordFloorForTesting::~SelectionRecordFloorForTesting() { t_selection_record_floor = saved_; }

// With a shared budget, the executor starts from that budget's limit and its spending so far, so
// several executors draw on one budget. Without one, it gets its own limit from the safety limits
// and the input size. The record limit is always per executor.
ContentExecutor::ContentExecutor(const pdf::Document& document, const SafetyLimits& limits, DecodedStreamCache& cache,
                                 const MarkedContentRefSet& referenced_mcids, std::uint64_t input_size, bool replay,
                                 FindingDemand demand, ExecutionBudget* budget)
    : document_(document),
      limits_(limits),
      cache_(cache),
      referenced_mcids_(referenced_mcids),
      demand_(demand),
      replays_(replay) {
    shared_budget_ = budget;
    records_.limit = selection_record_limit(input_size);
    budget_ = budget != nullptr ? budget->limit : execution_limit(limits, input_size);
    spent_ = budget != nullptr ? budget->spent : 0;
}

ContentExecutor::~ContentExecutor() {
    // The spending is written back on destruction, so the next executor sharing the budget starts
    // where this one stopped.
    if (shared_budget_ != nullptr) shared_budget_->spent = spent_;
}

// Trims spare capacity before handing the summary over. The executor's own summary is left
// moved-from.
ContentExecutionSummary ContentExecutor::take_summary() {
    for (FontUse& use : summary_.font_uses) use.runs.shrink_to_fit();
    summary_.selected_color_space_order.shrink_to_fit();
    return std::move(summary_);
}

// Budgets are keyed by the list's address and found by a linear search over the lists seen so far.
// The first use of a list creates its budget and decides once, through keeps_list, whether its
// findings are kept or only counted.
ContentExecutor::ListBudget& ContentExecutor::budget_of(const std::vector<RuleFailure>& list) {
    for (ListBudget& known : budgets_) {
        if (known.list == &list) return known;
    }
    budgets_.push_back({&list, FindingTextBudget{}, keeps_list(list)});
    return budgets_.back();
}

// Returns whether the finding was taken. A list whose findings are not kept is charged only the
// message's size. A kept list takes the finding through push_capped, within its text budget.
bool ContentExecutor::add_finding(std::vector<RuleFailure>& list, RuleFailure finding) {
    ListBudget& known = budget_of(list);
    if (!known.kept) return count_finding(list, finding.message.size());
    return push_capped(list, known.budget, std::move(finding));
}

bool ContentExecutor::count_finding(std::vector<RuleFailure>& list, std::uint64_t size) {
    FindingTextBudget& budget = budget_of(list).budget;
    if (budget.exhausted()) return false;
    // A single finding larger than the cap fills the budget at once; otherwise its size is added
    // to what is used. Once the budget is exhausted, later findings return false without being
    // counted.
    budget.used = size > kFindingTextCap ? kFindingTextCap : budget.used + static_cast<std::size_t>(size);
    return true;
}

void ContentExecutor::begin_page(std::optional<PdfObjectId> page_id, std::uint32_t page_number) {
    page_id_ = page_id;
    page_number_ = page_number;
    // Facts cached for the previous page must not answer for this one.
    page_facts_.reset();
}

// A list with no budget yet has taken no finding, so it is not full.
bool ContentExecutor::list_full(const std::vector<RuleFailure>& list) const {
    for (const ListBudget& known : budgets_)
        if (known.list == &list) return known.budget.exhausted();
    return false;
}

void ContentExecutor::note_undefined_operator(std::string_view op, const Location& location) {
    // Each raw operator is reported once, at the first location where it is met. The raw bytes are
    // remembered before the decoded name is checked, so later sightings stop at the first test.
    if (undefined_operators_budget_.exhausted() || undefined_seen_.find(op) != undefined_seen_.end()) return;
    undefined_seen_.emplace(op);
    std::string name = utf8::decode_lossy(op);
    auto [it, inserted] = summary_.undefined_operators.try_emplace(std::move(name));
    // If a different raw operator already produced the same decoded name, the earlier entry and
    // its location stay. The budget grows by the name and location text of each entry added.
    if (!inserted) return;
    it->second = location_text(location);
    undefined_operators_budget_.used += it->first.size() + it->second.size();
}

void ContentExecutor::note_rendering_intent(std::string_view name, const Location& location) {
    // Standard intents are never reported. Each nonstandard decoded name is listed once with its
    // first location, and the budget grows by its name and location text.
    if (is_standard_rendering_intent(name) || rendering_intents_budget_.exhausted()) return;
    std::string decoded = utf8::decode_lossy(name);
    if (summary_.nonstandard_rendering_intents.find(decoded) != summary_.nonstandard_rendering_intents.end()) return;
    auto [it, inserted] = summary_.nonstandard_rendering_intents.try_emplace(std::move(decoded), location_text(location));
    rendering_intents_budget_.used += it->first.size() + it->second.size();
}

// Adds a finding whose text is the location followed by rest. When the list is full, nothing is
// built. When the list only counts, the location's length is spent and counted as if the text had
// been built, so the budget and the count come out the same either way. A finding taken while a
// run is being recorded is also recorded for replay.
void ContentExecutor::add_finding_at(std::vector<RuleFailure>& list, const Location& location, std::string_view rest,
                                     std::optional<PdfObjectId> object) {
    if (list_full(list)) return;
    if (!budget_of(list).kept) {
        // Counted as the text would be, without building it.
        spend(location.size());
        if (count_finding(list, location.size() + rest.size()) && recording() != nullptr)
            record_finding(list, location, std::string(rest), object);
        return;
    }
    std::string message = location_text(location);
    message += rest;
    if (add_finding(list, {std::move(message), object}) && recording() != nullptr)
        record_finding(list, location, std::string(rest), object);
}

Status ContentExecutor::charge(std::size_t bytes, std::size_t location_length) {
    // Every charge costs 64 on top of the bytes and the location length, so even a charge of zero
    // bytes uses up budget.
    return pay(std::uint64_t{bytes} + location_length + 64);
}

void ContentExecutor::spend(std::uint64_t cost) {
    spent_ = saturating_add(spent_, cost);
}

ContentExecutor::Frame& ContentExecutor::push_frame(std::unique_ptr<Frame> frame) {
    // Frames are held by unique_ptr, so the returned reference, and any Frame& the loop holds,
    // stays valid when later pushes grow the vector.
    frame->index = frames_.size();
    frames_.push_back(std::move(frame));
    return *frames_.back();
}

Location ContentExecutor::here(const Frame& frame, std::string suffix) {
    return Location::extend(frame.where, std::move(suffix));
}

std::string ContentExecutor::location_text(const Location& location) {
    // Every text built is paid for with its length.
    spend(location.size());
    return location.text();
}

// Inline images are found over all the bytes first, so they are recorded even when the rest does
// not balance. Only balanced content is normalized and checked for parsability. Damage is worked
// out in every case, with parsability as one of its inputs.
std::shared_ptr<const PreparedContent> prepare_content(std::string bytes) {
    auto prepared = std::make_shared<PreparedContent>();
    prepared->bytes = std::move(bytes);
    prepared->inline_images = tokenize_inline_images(prepared->bytes);
    std::string_view cut = prepared->cut();
    if (auto facts = scan_balanced_content_syntax(cut)) {
        prepared->balanced = true;
        prepared->syntax = *facts;
        prepared->normalized = normalize_digit_suffixed_operators(cut);
        prepared->parsable = pdf::content_is_parsable(prepared->operations());
    }
    prepared->damage = content_damage(cut, prepared->inline_images, prepared->parsable);
    return prepared;
}

std::shared_ptr<const PreparedContent> prepare_undecodable_content(std::string decode_failure,
                                                                   std::uint64_t failed_output) {
    // No bytes, not balanced: start_stream runs nothing and records nothing.
    auto prepared = std::make_shared<PreparedContent>();
    // The failure and its output size are kept so that the same stream data met under another id
    // can be counted without being decoded again.
    prepared->decode_failure = std::move(decode_failure);
    prepared->failed_output = failed_output;
    return prepared;
}

// Returns the prepared content of a stream, from the cache when its id was loaded before.
// Otherwise it decodes the stream once, or takes the failure already known for the same stream
// data. It then counts the result against the per-stream and total content limits, prepares it,
// and caches it under the id. Direct streams are never cached, so they are decoded and counted at
// each run.
Expected<std::shared_ptr<const PreparedContent>, PdfError> ContentExecutor::load_stream(
    const pdf::Stream& stream, std::optional<PdfObjectId> id, std::uint64_t& total_content_bytes) {
    if (id) {
        if (auto cached = cache_.find(*id)) return cached;
    }
    const std::uint64_t limit = limits_.max_decoded_stream_size;
    std::string bytes;
    std::optional<std::string> decode_failure;
    // What a failed decode had made when it stopped.
    std::uint64_t failed_output = 0;
    // A stream whose data did not decode under another identifier fails
    // the same way here: its decode is not made again (it may have read up
    // to the size limit before it failed), only counted again.
    std::shared_ptr<const PreparedContent> undecodable = id ? cache_.find_undecodable(stream) : nullptr;
    if (undecodable) {
        decode_failure = undecodable->decode_failure;
        failed_output = undecodable->failed_output;
    } else {
        cache_.note_decode();
        std::uint64_t produced = 0;
        // The decode reports DecodedSizeLimit when its output passes the per-stream limit.
        // produced is what is read back as the failed output when it fails for another reason.
        auto decoded = document_.decode_stream_head(stream, limit, std::numeric_limits<std::uint64_t>::max(), produced);
        if (decoded) {
            bytes = std::move(*decoded);
        } else if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit) {
            return unexpected(PdfError::content_stream_too_large(limit));
        } else {
            // A broken filter: the stream is one that cannot be read, and
            // runs nothing (its stored bytes are no content). What the decode
            // read is counted against the content limits all the same.
            decode_failure = undecodable_stream_reason(document_, stream, decoded.error().display(),
                                                       limits_.max_reference_depth);
            failed_output = produced;
        }
    }
    // A failed decode counts as the larger of its stored bytes and what it
    // inflated before it failed, so that the total bounds the decoding work
    // of data that inflate far and then fail, not only their stored size.
    const std::uint64_t counted = decode_failure ? std::max<std::uint64_t>(stream.data.size(), failed_output)
                                                 : bytes.size();
    // Example: stored data of 3 MiB that failed after making 6 MiB counts as 6 MiB. The load ends
    // here only if that passes the per-stream limit.
    if (counted > limit) return unexpected(PdfError::content_stream_too_large(limit));
    // A stream without an identifier is decoded and counted again at every
    // run: no run around it can stand for a later one.
    if (!id) {
        for (Recording* around : recordings_) around->keepable = false;
    }
    const std::uint64_t max_total = limits_.max_total_content_size;
    // The first test keeps the subtraction from wrapping. Example: with a total limit of 100 and
    // 90 already counted, a stream counting 20 exceeds 100 - 90 = 10, so the total becomes 110 and
    // the load ends.
    if (total_content_bytes > max_total || counted > max_total - total_content_bytes) {
        // Counted all the same, so that the count shows the limit passed.
        total_content_bytes = saturating_add(total_content_bytes, counted);
        return unexpected(PdfError::content_budget_exceeded(max_total));
    }
    total_content_bytes += counted;
    // The known failure is stored under this id as well, so the next load of this id hits the
    // cache at its first test.
    if (undecodable) {
        cache_.store(*id, undecodable);
        return undecodable;
    }
    auto prepared = decode_failure ? prepare_undecodable_content(std::move(*decode_failure), failed_output)
                                   : prepare_content(std::move(bytes));
    // Content nested deeper than the operation parser reads cannot be
    // judged: it ends the load rather than count as content that is damaged.
    if (prepared->damage && prepared->damage->kind == ContentFault::Kind::NestedTooDeep)
        return unexpected(content_nesting_exceeded());
    if (id) {
        cache_.store(*id, prepared);
        // The failure is also stored by stream, which lets a later load of the same data under
        // another id skip the decode.
        if (decode_failure) cache_.store_undecodable(stream, prepared);
    }
    return prepared;
}

// Pushes the frame for a page's /Contents or for one of its elements. An array gets an array frame
// that hands out its elements one per step. A stream is passed to push_stream. Anything else, or a
// null target, pushes nothing.
Status ContentExecutor::push_contents(const pdf::Object& contents, const ResourceScope& scope,
                                      GraphicsState& state, std::vector<GraphicsState>& state_stack,
                                      MarkedContentStack& marked_content,
                                      ActiveObjects& active_objects,
                                      std::uint64_t& total_content_bytes, Location location,
                                      std::uint64_t depth) {
    note_depth(depth);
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
        // No frame exists yet to erase the path entry when popped, so it is erased here.
        if (auto charged = charge(0, location.own_size()); !charged) {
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

// Pushes a stream frame. When replay is on and a matching earlier run exists, it gives that run's
// recorded outcome instead of running the stream again. Otherwise the stream is loaded, its damage
// noted, its cut bytes charged and the frame started, and from its second run on an indirect
// stream is recorded. On each failure before the frame exists, the active id is released here;
// once the frame is pushed, pop_frame releases it.
Status ContentExecutor::push_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                    const ResourceScope& scope, GraphicsState& state,
                                    std::vector<GraphicsState>& state_stack,
                                    MarkedContentStack& marked_content, ActiveObjects& active_objects,
                                    std::uint64_t& total_content_bytes, Location location,
                                    std::uint64_t depth, std::unique_ptr<OwnedExecutionState> owned,
                                    std::optional<PdfObjectId> active_id) {
    auto release = [&] {
        if (active_id) active_objects.erase(*active_id);
    };
    note_depth(depth);
    if (depth > limits_.max_reference_depth) {
        release();
        return unexpected(PdfError::reference_depth_exceeded(limits_.max_reference_depth));
    }
    // The elements of a /Contents array are pushed from the array's frame.
    const bool array_element = !frames_.empty() && frames_.back()->kind == Frame::Kind::Array;
    // array_element was taken before this frame is pushed, so the top of the stack was still the
    // caller.
    if (replays_ && id) {
        // The outcome must match the state the stream would start from. That is the owned copy for
        // forms, patterns and glyph procedures, and otherwise the caller's state with its shared
        // save stack.
        GraphicsState& entry_state = owned ? owned->state : state;
        std::vector<GraphicsState>* shared_stack = owned ? nullptr : &state_stack;
        if (const auto* outcome = find_outcome(*id, location, scope, entry_state, shared_stack, marked_content,
                                               active_objects, depth)) {
            // The stream ran before, so it was prepared and is kept.
            if (auto prepared = cache_.find(*id)) note_stream_damage(*prepared, id, array_element);
            Status given = give_outcome(*outcome, location, depth, entry_state, shared_stack, marked_content);
            release();
            return given;
        }
    }
    auto prepared = load_stream(stream, id, total_content_bytes);
    if (!prepared) {
        release();
        return unexpected(std::move(prepared).error());
    }
    note_stream_damage(**prepared, id, array_element);
    // The charge covers the stream's cut bytes, so each run that is not replayed pays for reading
    // the content.
    if (auto charged = charge((*prepared)->cut().size(), location.own_size()); !charged) {
        release();
        return charged;
    }
    auto frame = Frame::make(Frame::Kind::Stream, scope, state, &state_stack, marked_content, active_objects,
                             total_content_bytes, std::move(location), depth);
    frame->active_id = active_id;
    // The frame takes over the owned state and points its state and save stack into it. The frame
    // lives on the heap, so these pointers stay valid while it is on the stack. When the image
    // path is not empty, the outer path is saved on the frame and put back by pop_frame.
    if (owned) {
        frame->owned = std::move(owned);
        frame->state = &frame->owned->state;
        frame->state_stack = &frame->owned->state_stack;
        // Images met inside this content start a path of their own.
        if (!image_path_.empty()) frame->saved_image_path = std::exchange(image_path_, {});
    }
    frame->content_id = id;
    frame->prepared = std::move(*prepared);
    // run_before_ refuses the insert on an id's second and later runs, and that is when recording
    // begins.
    Frame& pushed = push_frame(std::move(frame));
    // A stream is recorded from its second run on: most content (a page's
    // own stream) runs once, and recording it would only hold its events.
    if (replays_ && id && !run_before_.insert(*id).second) begin_recording(pushed);
    return start_stream(pushed);
}

// Undoes what the frame registered: its place on the array path, its active mark, its image-path
// entry, and the outer image path it saved. Frames leave the stack through here both at their
// normal end and when a failed load drops the stack.
void ContentExecutor::pop_frame() {
    Frame& frame = *frames_.back();
    if (frame.recording) {
        // A run that ends with the load: nothing of it is kept.
        frame.marked_content->end_watch();
        recordings_.pop_back();
    }
    if (frame.array_id) array_path_.erase(*frame.array_id);
    if (frame.active_id) frame.active_objects->erase(*frame.active_id);
    if (frame.image_id) image_path_.erase(*frame.image_id);
    // This runs after the image entry is erased, so a form's own image path is thrown away as a
    // whole.
    if (frame.saved_image_path) image_path_ = std::move(*frame.saved_image_path);
    frames_.pop_back();
}

// Records a stream's inline images as soon as its frame is pushed, then its syntax facts. It sets
// up the parser only for content that balances and parses, and a frame left without a parser ends
// on its first step in the loop.
Status ContentExecutor::start_stream(Frame& frame) {
    const PreparedContent& prepared = *frame.prepared;
    const ResourceScope& scope = frame.scope;
    if (!prepared.inline_images.images.empty()) {
        // The location is made only for an image that records something
        // (glyph procedures of bitmap fonts hold one plain image mask each).
        Location image_location;
        for (const InlineImage& image : prepared.inline_images.images) {
            // The first_* entries are filled once per summary. After the first LZW,
            // disallowed-filter or interpolated inline image, those properties alone no longer
            // make an image record anything. A colour space or a nonstandard intent always does.
            const bool records = image.color_space || (image.lzw_filter && !summary_.first_lzw_inline_image) ||
                                 (image.disallowed_filter && !summary_.first_disallowed_filter_inline_image) ||
                                 (image.interpolate && !summary_.first_interpolated_inline_image) ||
                                 (image.intent && !is_standard_rendering_intent(*image.intent));
            if (!records) continue;
            if (image_location.empty()) image_location = here(frame, "/inline image");
            if (image.color_space) {
                auto recorded = record_color_space(pdf::Object::name(*image.color_space), scope.resources,
                                                   scope.color_space_page_resources(), scope.inherited, image_location,
                                                   frame.inherited_names);
                if (!recorded) return unexpected(std::move(recorded).error());
            }
            if (image.lzw_filter && !summary_.first_lzw_inline_image)
                summary_.first_lzw_inline_image = location_text(image_location);
            if (image.disallowed_filter && !summary_.first_disallowed_filter_inline_image)
                summary_.first_disallowed_filter_inline_image = location_text(image_location);
            if (image.interpolate && !summary_.first_interpolated_inline_image)
                summary_.first_interpolated_inline_image = location_text(image_location);
            if (image.intent) note_rendering_intent(*image.intent, image_location);
        }
    }
    // Unbalanced or unreadable content runs nothing and is reported nowhere.
    if (!prepared.balanced) return kDone;
    // Streams with long literal strings go through record_content_syntax_facts with their id and
    // location. Otherwise only the two hex-string flags are set here, with no location.
    if (prepared.syntax.long_literal_strings != 0 || prepared.syntax.very_long_literal_strings != 0) {
        record_content_syntax_facts(prepared.syntax, frame.content_id, frame.where, *this);
    } else {
        if (prepared.syntax.odd_hex_string) summary_.odd_hex_string = true;
        if (prepared.syntax.invalid_hex_string_character) summary_.invalid_hex_string_character = true;
    }
    if (!prepared.parsable) return kDone;
    // The parser reads the prepared operations with checking. Without it, run() finishes the frame
    // on its first step.
    frame.parser = pdf::ContentParser::over_checked(prepared.operations());
    return kDone;
}

// Each id is listed once, with the first reason given; later reasons for it are dropped.
void ContentExecutor::note_unreadable(PdfObjectId id, std::string reason) {
    if (!unreadable_noted_.insert(id).second) return;
    summary_.unreadable_streams.push_back({id, std::move(reason)});
}

void ContentExecutor::note_stream_damage(const PreparedContent& prepared, std::optional<PdfObjectId> id,
                                         bool array_element) {
    if (!id) return;  // a stream written directly has no object to name
    // A failed decode is reported before any damage, and in place of it.
    if (prepared.decode_failure) {
        note_unreadable(*id, *prepared.decode_failure);
        return;
    }
    if (!prepared.damage) return;
    if (array_element && prepared.damage->at_stream_boundary()) return;  // judged with the array
    note_unreadable(*id, prepared.damage->reason());
}

namespace {

// The reason of a stream whose data end inside a container it opened.
std::string cut_inside(const OpenContainer& container) {
    ContentFault fault;
    fault.kind = container.dictionary ? ContentFault::Kind::CutInDictionary : ContentFault::Kind::CutInArray;
    fault.position = container.position;
    return fault.reason();
}

}  // namespace

// Called right after an indirect /Contents element is pushed, before its operations run. It reads
// the element's cached content on top of the containers left open by the elements before it, so
// that a dictionary or array opened in one stream and closed in a later one reads as whole
// content. A successful reading carries the new open containers forward. A failed one marks the
// streams involved unreadable.
Status ContentExecutor::continue_contents(Frame& array, PdfObjectId id) {
    const auto prepared = cache_.find(id);
    if (prepared == nullptr) return kDone;  // not a stream
    const PreparedContent& content = *prepared;
    // Data that did not decode, and content that no other stream could
    // mend, are listed where they ran, and say nothing of the array's
    // containers.
    if (content.decode_failure || (content.damage && !content.damage->at_stream_boundary())) return kDone;
    if (!content.damage && array.open_containers.empty()) return kDone;
    // Content run again is given its outcome at a fixed cost; reading it
    // again here is paid for.
    if (auto paid = pay(content.cut().size()); !paid) return paid;
    // The containers left open so far are taken out, so after a fault the array carries nothing
    // open into the next element.
    std::vector<OpenContainer> before = std::move(array.open_containers);
    array.open_containers.clear();
    ContentReading reading = read_content_structure(content.cut(), content.inline_images, before, id);
    if (!reading.fault) {
        array.open_containers = std::move(reading.open);
        return kDone;
    }
    // Content nested deeper than the parser's limit ends the load here too, as it does in
    // load_stream.
    if (reading.fault->kind == ContentFault::Kind::NestedTooDeep) return unexpected(content_nesting_exceeded());
    // The streams read so far and this one do not read as one content: a
    // stream that reads alone is not at fault, the one whose fault this is
    // is, and so is every stream whose containers now stay open.
    if (content.damage) note_unreadable(id, reading.fault->reason());
    // Example: if stream A opened a dictionary and the next stream, B, fails to read after it, A
    // is marked as cut inside its dictionary. B is marked only if its own content was damaged.
    for (const OpenContainer& open : before) note_unreadable(open.stream, cut_inside(open));
    return kDone;
}

void ContentExecutor::finish_contents(Frame& array) {
    // Containers still open after the last element were never closed by any stream, so each stream
    // that opened one is marked unreadable.
    for (const OpenContainer& open : array.open_containers) note_unreadable(open.stream, cut_inside(open));
    array.open_containers.clear();
}

// Reports, once per parsed stream, the page resources its names fell back on. Example: a stream
// that used /F1 and /Im0 from the page gets " refers to resources inherited from its page: /F1,
// /Im0" after its location. Nothing is built when the list is full or when no names were
// inherited.
void ContentExecutor::finish_stream(Frame& frame) {
    if (!frame.parser || frame.inherited_names.empty() || list_full(summary_.inherited_resources_failures)) return;
    std::string rest = " refers to resources inherited from its page: ";
    bool first = true;
    for (const std::string& name : frame.inherited_names) {
        if (!first) rest += ", ";
        first = false;
        rest += '/';
        rest += name;
    }
    add_finding_at(summary_.inherited_resources_failures, frame.where, rest, frame.content_id);
}

// Runs frames until the stack is back down to base. Each pass does one step of the top frame: an
// array element, a stream operation, an image step or a glyph. continue keeps the frame, and a
// frame with nothing left falls through to pop_frame. A frame pushed by a step runs next, before
// its parent's following step. On error it returns at once and leaves the frames in place for the
// caller to pop.
Status ContentExecutor::run(std::size_t base) {
    while (frames_.size() > base) {
        Frame& frame = *frames_.back();
        switch (frame.kind) {
            case Frame::Kind::Array:
                if (frame.next_element < frame.elements->size()) {
                    // The index advances before the push, so the element is not pushed again when
                    // the loop comes back to this frame.
                    const pdf::Object& element = (*frame.elements)[frame.next_element++];
                    auto pushed = push_contents(element, frame.scope, *frame.state, *frame.state_stack,
                                                *frame.marked_content, *frame.active_objects,
                                                *frame.total_content_bytes, frame.where, frame.depth + 1);
                    if (!pushed) return pushed;
                    // Only an indirect element can be found in the cache by id. A direct stream
                    // element therefore takes no part in joining containers across streams.
                    if (auto id = element.as_reference()) {
                        if (auto continued = continue_contents(frame, *id); !continued) return continued;
                    }
                    continue;
                }
                finish_contents(frame);
                break;
            case Frame::Kind::Stream:
                if (frame.parser && frame.parser->next(frame.operation)) {
                    if (auto ran = run_operation(frame, frame.operation); !ran) return ran;
                    continue;
                }
                finish_stream(frame);
                if (frame.recording) finish_recording(frame);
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

// Runs a whole /Contents value to completion. The frames above the current top of the stack belong
// to this call, and on error they are all popped, so nothing refers to the caller's state after it
// returns.
Status ContentExecutor::execute_contents(const pdf::Object& contents, const ResourceScope& scope,
                                         GraphicsState& state, std::vector<GraphicsState>& state_stack,
                                         MarkedContentStack& marked_content,
                                         ActiveObjects& active_objects,
                                         std::uint64_t& total_content_bytes, const Location& location,
                                         std::uint64_t depth) {
    const std::size_t base = frames_.size();
    auto result = [&]() -> Status {
        if (auto pushed = push_contents(contents, scope, state, state_stack, marked_content, active_objects,
                                        total_content_bytes, location, depth);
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

// Keeps one entry per key, in the order first seen, with the first description. The visible flag
// only ever turns on, so text shown visibly once marks the font visible even if every other use
// was invisible.
void ContentExecutor::note_undefined_font(std::string key, std::string description, bool visible) {
    auto [it, inserted] = undefined_font_index_.try_emplace(key, summary_.undefined_font_uses.size());
    if (inserted) {
        UndefinedFontUse& use = summary_.undefined_font_uses.emplace_back();
        use.key = ResourceKey(std::move(key));
        use.location = std::move(description);
    }
    if (visible) summary_.undefined_font_uses[it->second].visible = true;
}

void ContentExecutor::record_undefined_font_use(const SelectedFont& font, std::int64_t text_rendering_mode) {
    // Mode 3 shows text neither filled nor stroked; every other mode counts as visible.
    const bool visible = text_rendering_mode != 3;
    std::string key = location_text(font.key_location);
    if (Recording* recorded = recording()) {
        // Once per font in the run, and again when its text first shows.
        auto [known, created] = recorded->undefined_fonts.try_emplace(key, visible);
        // Example: an invisible first use creates the entry as false and records an event. A later
        // visible use flips the entry and records a second event, and further uses record nothing.
        if (created || (visible && !known->second)) {
            known->second = known->second || visible;
            RecordedEvent event;
            event.kind = RecordedEvent::Kind::UndefinedFont;
            event.value = visible ? 1 : 0;
            event.where = relative(font.location, *recorded);
            event.key = relative(font.key_location, *recorded);
            recorded->outcome.events.push_back(std::move(event));
        }
    }
    // The key and the description are both texts here, each paid for through location_text.
    note_undefined_font(std::move(key), location_text(font.location), visible);
}

bool ContentExecutor::keeps_shown_order(const pdf::Object& font) {
    // Codes of one byte need the byte values only; the codes of a Type0
    // font are cut from the bytes in order. A font whose kind cannot be told
    // here keeps the order too.
    const std::uint64_t max_depth = limits_.max_reference_depth;
    auto resolved = object_resolution::resolve_optional(document_, font, max_depth);
    // Example: a font that resolves to a TrueType dictionary gives false. One that cannot be
    // resolved, is not a dictionary or has no /Subtype gives true.
    if (!resolved || *resolved == nullptr) return true;
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (dictionary == nullptr) return true;
    auto subtype = object_resolution::resolved_name(document_, *dictionary, "Subtype", max_depth);
    if (!subtype || !*subtype) return true;
    return **subtype == "Type0";
}

bool ContentExecutor::covered_by_actual_text(std::int64_t mcid) { return page_fact(1, mcid); }

// Interns shown byte strings, so equal bytes share one piece. The map's key views the piece's own
// bytes, which stay in place while the map holds the piece.
ShownPiecePtr ContentExecutor::shown_piece(std::string_view bytes) {
    if (auto known = shown_pieces_.find(bytes); known != shown_pieces_.end()) return known->second;
    ShownPiecePtr piece = ShownPiece::run(std::string(bytes));
    shown_pieces_.emplace(std::string_view(piece->bytes), piece);
    return piece;
}

// Finds or creates the summary's font use for a font, keyed by object id when the font is indirect
// and by location text otherwise. Example: object 12 0 gives the byte 1 followed by "12 0"; a
// direct font gives the byte 2 followed by its location text. The leading byte keeps the two kinds
// of key apart and is cut off again when a location key is stored. Returns the use's position and
// whether it was created. font_runs_ grows alongside font_uses, so the positions match.
std::pair<std::size_t, bool> ContentExecutor::enter_font_use(const std::optional<PdfObjectId>& id,
                                                             std::string_view key_text, const pdf::Object& font,
                                                             std::int64_t text_rendering_mode) {
    std::string key_form;
    if (id) {
        key_form.push_back('\1');
        key_form.append(std::to_string(id->number)).push_back(' ');
        key_form.append(std::to_string(id->generation));
    } else {
        key_form.push_back('\2');
        key_form.append(key_text);
    }
    auto [it, inserted] = font_index_.try_emplace(std::move(key_form), summary_.font_uses.size());
    if (inserted) {
        FontUse use;
        use.font = shared_copy(font);
        use.key = id ? ResourceKey(*id) : ResourceKey(it->first.substr(1));
        use.text_rendering_mode = text_rendering_mode;
        summary_.font_uses.push_back(std::move(use));
        font_runs_.emplace_back();
    }
    return {it->second, inserted};
}

// Adds the bytes to the use's distinct set. The interned piece is appended in order only when the
// use keeps shown order and a piece was made.
void ContentExecutor::add_shown_text(std::size_t position, std::optional<std::int64_t> visible_mode,
                                     std::string_view distinct, const ShownPiecePtr& piece) {
    FontUse& use = summary_.font_uses[position];
    // The mode of the first visible use wins over invisible ones before it.
    if (visible_mode && use.text_rendering_mode == 3) use.text_rendering_mode = *visible_mode;
    use.shown_bytes.add_distinct(distinct);
    if (piece && use.shown_bytes.ordered()) use.shown_bytes.append({piece, 1});
}

// The font_runs_ entry for this use decides, comparing with the runs already stored through
// bytes_at, whether the run is kept. Only then is it stored, tagged with this page.
void ContentExecutor::add_font_run(std::size_t position, std::string_view bytes, std::optional<std::int64_t> mcid,
                                   bool in_actual_text, bool passed_over) {
    FontUse& use = summary_.font_uses[position];
    const auto bytes_at = [&](std::size_t i) -> const std::string& { return use.runs[i].bytes; };
    if (!font_runs_[position].admit(bytes, passed_over, use.runs.size(), bytes_at)) return;
    FontTextRun run;
    run.mcid = mcid;
    run.bytes = std::string(bytes);
    run.page = page_id_;
    run.in_actual_text = in_actual_text;
    use.runs.push_back(std::move(run));
}

// Records one text-showing operation for a font that exists: its use entry, the bytes shown when
// the mode is visible, and a run tagged with the innermost marked-content id. A use created here
// gets its location and, for fonts that need it, ordered shown bytes. While a run is being
// recorded, what a replay must do again is stored in the recording's outcome.
void ContentExecutor::record_font_use(const SelectedFont& font, std::int64_t text_rendering_mode,
                                      std::string_view bytes, const MarkedContentStack& marked_content) {
    const auto [position, created] =
        enter_font_use(font.id, font.id ? std::string() : location_text(font.key_location), *font.font,
                       text_rendering_mode);
    if (created) {
        FontUse& fresh = summary_.font_uses[position];
        fresh.location = location_text(font.location);
        if (keeps_shown_order(*font.font)) fresh.shown_bytes.keep_order();
    }
    const bool ordered = summary_.font_uses[position].shown_bytes.ordered();
    ShownPiecePtr piece;
    // Text in mode 3 adds nothing to the shown bytes, but its run is still kept below.
    if (text_rendering_mode != 3) {
        if (ordered) piece = shown_piece(bytes);
        add_shown_text(position, text_rendering_mode, bytes, piece);
    }
    // A run is read for its bytes unless it lies inside /ActualText, or in
    // marked content that a structure element with /ActualText covers: runs
    // with the same bytes read alike, and so do all runs passed over. Each
    // kind is kept once, as first met.
    FontTextRun run;
    run.mcid = marked_content.innermost_mcid();
    run.in_actual_text = marked_content.any_actual_text();
    run.page = page_id_;
    const bool passed_over =
        run.in_actual_text || (page_id_ && run.mcid && covered_by_actual_text(*run.mcid));

    // What a run given this run's outcome must do again: all of it for a font
    // keyed by its location; the piece for one whose bytes are kept in order.
    if (Recording* recorded = recording(); recorded != nullptr && (!font.id || ordered)) {
        // Each font use gets one recorded entry per recording, found by its position in the
        // summary.
        auto [number, inserted] = recorded->font_numbers.try_emplace(position, recorded->outcome.fonts.size());
        if (inserted) {
            RecordedFont entry;
            entry.use = position;
            entry.id = font.id;
            entry.font = font.font;
            entry.ordered = ordered;
            entry.first_mode = text_rendering_mode;
            if (!font.id) {
                entry.key = relative(font.key_location, *recorded);
                entry.location = relative(font.location, *recorded);
            }
            recorded->outcome.fonts.push_back(std::move(entry));
        }
        RecordedFont& entry = recorded->outcome.fonts[number->second];
        if (text_rendering_mode != 3) {
            // The first visible mode is kept so that a replay can apply the same rule as
            // add_shown_text.
            if (!entry.first_visible_mode) entry.first_visible_mode = text_rendering_mode;
            if (!font.id) append_distinct(entry.distinct, entry.seen, bytes);
            if (piece) append_part(entry.shown, {piece, 1});
        }
        if (!font.id) {
            run.bytes = std::string(bytes);
            note_run_kind(entry.kinds, entry.runs, run, passed_over);
        }
    }

    add_font_run(position, bytes, run.mcid, run.in_actual_text, passed_over);
}

// Handles CS and cs. Results are memoised per frame under the operator and the name, joined by a
// zero byte. A repeat notes the stored selection and replays, in stored order, the changes it made
// to the inherited names, instead of looking the space up again. The selected space's pattern and
// ICC CMYK flags then go to the stroke side for CS and to the fill side for cs, and that side's
// colour counts as set.
Status ContentExecutor::select_color_space(Frame& frame, std::string_view op,
                                           const pdf::Object& operand, std::string_view name) {
    const ResourceScope& scope = frame.scope;
    GraphicsState& state = *frame.state;
    std::string memo_key = std::string(op) + std::string(1, '\0') + std::string(name);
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
        auto recorded = record_color_space_with(operand, scope.resources, scope.color_space_page_resources(),
                                                scope.inherited, here(frame, "/" + std::string(op)),
                                                frame.inherited_names, 0u, &effects);
        if (!recorded) return unexpected(std::move(recorded).error());
        recorded->effects = std::move(effects);
        known = frame.selections.emplace(std::move(memo_key), std::move(*recorded)).first;
    }
    const ColorSpaceFlags& flags = known->second.flags;
    if (op == "CS") {
        state.stroke_pattern = flags.pattern;
        state.stroke_icc_cmyk = flags.icc_cmyk;
        state.stroke_color_set = true;
    } else {
        state.fill_pattern = flags.pattern;
        state.fill_icc_cmyk = flags.icc_cmyk;
        state.fill_color_set = true;
    }
    return kDone;
}

// Handles gs. It notes the use under the resource's id, or under its location text when the
// resource is direct, then notes transparency and copies /OP, /op and /OPM into the graphics
// state. An entry that resolves to null or to a non-dictionary does nothing.
Status ContentExecutor::apply_extgstate(Frame& frame, const pdf::Object& resource,
                                        std::string_view name) {
    GraphicsState& state = *frame.state;
    const std::uint64_t max_depth = limits_.max_reference_depth;
    Location key_location;
    if (!resource.as_reference()) key_location = here(frame, "/ExtGState /" + utf8::decode_lossy(name));
    ResourceKey key = resource.as_reference() ? ResourceKey(*resource.as_reference())
                                              : ResourceKey(location_text(key_location));
    auto resolved = object_resolution::resolve_optional(document_, resource, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* extgstate = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (extgstate == nullptr) return kDone;
    // The graphics-state inspector reads one use per key.
    if (auto noted = note_extgstate_use(*extgstate, std::move(key)); !noted) return noted;
    // Only a direct resource is recorded as an event, since only its key is built from the
    // location of the use.
    if (!key_location.empty()) {
        if (Recording* recorded = recording()) {
            RecordedEvent event;
            event.kind = RecordedEvent::Kind::ExtGStateUse;
            event.where = relative(key_location, *recorded);
            event.dictionary = extgstate;
            recorded->outcome.events.push_back(std::move(event));
        }
    }
    auto transparent = extgstate_has_transparency(*extgstate);
    if (!transparent) return unexpected(std::move(transparent).error());
    if (*transparent) note_transparency();
    auto stroke = object_resolution::resolved_bool(document_, *extgstate, "OP", max_depth);
    if (!stroke) return unexpected(std::move(stroke).error());
    // Only entries that are present change the state. Example: a dictionary with /OP true and no
    // /op sets stroke overprint and leaves fill overprint as it was.
    if (*stroke) state.stroke_overprint = **stroke;
    auto fill = object_resolution::resolved_bool(document_, *extgstate, "op", max_depth);
    if (!fill) return unexpected(std::move(fill).error());
    if (*fill) state.fill_overprint = **fill;
    auto mode = object_resolution::resolved_integer(document_, *extgstate, "OPM", max_depth);
    if (!mode) return unexpected(std::move(mode).error());
    if (*mode) state.overprint_mode = **mode;
    return kDone;
}

// There are three cases. A name missing from the resources gives a selection with no font, whose
// locations say it is undefined. An indirect font is located by its object number and generation.
// A direct font is located by its name and the frame's location, with a key location for its use.
SelectedFont ContentExecutor::font_selection(const Frame& frame, const pdf::Object* resource, std::string_view name) {
    SelectedFont font;
    if (resource == nullptr) {
        // Text shown with this name has no font at all: remember the name so
        // that the font checks can report it.
        const std::string decoded = utf8::decode_lossy(name);
        font.location = Location::wrap("undefined font /" + decoded + " in ", frame.where);
        font.key_location = here(frame, "/Font /" + decoded);
        return font;
    }
    font.font = resource;
    if (auto id = resource->as_reference()) {
        font.location = Location(fmt::format("font object {} {}", id->number, id->generation));
        font.id = *id;
    } else {
        std::string decoded = utf8::decode_lossy(name);
        font.location = Location::wrap("direct font /" + decoded + " in ", frame.where);
        font.key_location = here(frame, "/Font /" + decoded);
    }
    return font;
}

// Runs one parsed operation. It checks the operands against the PDF/A limits, classifies the
// operator, then updates the graphics state or records what the operator uses. Most operators
// whose operands have the wrong count or type do nothing beyond the operand checks; Tf instead
// clears the selected font.
Status ContentExecutor::run_operation(Frame& frame, const pdf::ContentOperation& operation) {
    const std::string_view op = operation.op;
    const std::vector<pdf::Object>& operands = operation.operands;
    const ResourceScope& scope = frame.scope;
    GraphicsState& state = *frame.state;
    const std::uint64_t max_depth = limits_.max_reference_depth;

    for (const pdf::Object& operand : operands) {
        if (!may_break_limits(operand)) continue;
        // Scanning stops once all four limit lists are full, since no operand could add to any of
        // them.
        if (list_full(summary_.operand_integer_range_failures) && list_full(summary_.operand_real_range_failures) &&
            list_full(summary_.string_length_pdfa1_failures) && list_full(summary_.string_length_pdfa2_failures))
            break;
        collect_content_object_limit_findings(operand, frame.content_id, here(frame, "/" + std::string(op)), *this);
    }

    const Op code = classify_operator(op);
    // An unknown operator is noted, then falls through the switch to do nothing.
    if (code == Op::Unknown) note_undefined_operator(op, frame.where);

    auto single_name = [&]() -> std::optional<std::string_view> {
        return operands.size() == 1 ? operands[0].as_name() : std::nullopt;
    };
    auto lookup = [&](std::string_view category, std::string_view name) {
        return resource(document_, max_depth, scope.resources, scope.page_resources, scope.inherited, category, name,
                        &frame.inherited_names);
    };
    auto paint = [&](bool fill, bool stroke) {
        // Painting on a side whose colour was never set counts as painting in the default gray.
        if ((fill && !state.fill_color_set) || (stroke && !state.stroke_color_set))
            summary_.default_gray_painting = true;
        // This finding needs a nonzero overprint mode and, on a side being painted, overprint
        // turned on with an ICC CMYK colour space selected.
        if (state.overprint_mode != 0 && !list_full(summary_.icc_cmyk_overprint_failures) &&
            ((stroke && state.stroke_overprint && state.stroke_icc_cmyk) ||
             (fill && state.fill_overprint && state.fill_icc_cmyk))) {
            add_finding_at(summary_.icc_cmyk_overprint_failures, frame.where,
                           fmt::format(" paints ICCBased CMYK with overprint mode {} and enabled overprinting",
                                       state.overprint_mode),
                           std::nullopt);
        }
        if (scope.check_tagging)
            record_untagged_content(frame.content_id, *frame.marked_content, frame.where, "path painting");
    };
    // Handles the device colour operators. family indexes the frame's memo as the calls below pass
    // it: 0 for gray, 1 for RGB and 2 for CMYK. The Default space is looked up once per family per
    // frame, and later uses only note the stored selection. Either way, the side painted is set to
    // a colour that is not a pattern.
    auto device_color = [&](std::size_t family, std::string_view default_name, std::string_view device_name,
                            bool stroking) -> Status {
        std::optional<std::uint32_t>& known = frame.device_selections[family];
        if (known) {
            note_selection(*known);
        } else {
            auto recorded = record_default_color_space(default_name, device_name, scope.resources,
                                                       scope.color_space_page_resources(), frame.where);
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
            // The save stack is bounded by the reference depth limit. With a limit of 100, the q
            // that would save a 101st state ends the load.
            if (stack.size() >= max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));
            stack.push_back(state);
            // Each q past the PDF/A nesting maximum adds a finding with the depth reached, until
            // the list is full.
            if (stack.size() > pdfa_limits::kGraphicsStateNestingMax &&
                !list_full(summary_.graphics_state_nesting_failures)) {
                add_finding_at(summary_.graphics_state_nesting_failures, frame.where,
                               fmt::format(" reaches graphics-state nesting depth {}", stack.size()), std::nullopt);
            }
            break;
        }
        case Op::Q: {
            std::vector<GraphicsState>& stack = *frame.state_stack;
            // A Q without a matching q is passed over.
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
                                           frame.where, frame.inherited_names);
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
            return select_color_space(frame, op, operands[0], *name);
        }
        case Op::SCN:
        case Op::scn: {
            if (operands.empty()) break;
            // scn and SCN run a pattern only when that side's colour space is a pattern and the
            // last operand is a name.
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
            return apply_extgstate(frame, **found, *name);
        }
        case Op::ri:
            if (auto name = single_name()) {
                if (!is_standard_rendering_intent(*name)) note_rendering_intent(*name, frame.where);
            }
            break;
        case Op::Tf: {
            // Tf needs exactly a name and a size. Any other form clears the selected font, so
            // later text is tied to no font.
            auto name = operands.size() == 2 ? operands[0].as_name() : std::nullopt;
            if (!name) {
                state.selected_font.reset();
                break;
            }
            auto found = lookup("Font", *name);
            if (!found) return unexpected(std::move(found).error());
            state.selected_font = font_selection(frame, *found, *name);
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
            // Modes 4 to 7 paint as modes 0 to 3 do. Any other value keeps the default of fill
            // only.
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
            // A showing operator with no bytes records nothing, not even for tagging.
            if (bytes.empty()) break;
            if (scope.check_tagging) {
                record_text_without_language(frame.content_id, *frame.marked_content, frame.where);
                record_untagged_content(frame.content_id, *frame.marked_content, frame.where, "text");
            }
            // Text shown before any Tf, or after a Tf that cleared the font, is tied to no font.
            if (!state.selected_font) break;
            if (state.selected_font->font == nullptr) {
                record_undefined_font_use(*state.selected_font, state.text_rendering_mode);
                break;
            }
            record_font_use(*state.selected_font, state.text_rendering_mode, bytes, *frame.marked_content);
            // Once the use is recorded, the font's Type 3 glyph procedures, if it has any, run one
            // level deeper.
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
            // A shading may be a dictionary or a stream; for a stream, its dictionary is read.
            if (shading == nullptr && (*resolved)->as_stream() != nullptr) shading = &(*resolved)->as_stream()->dictionary;
            if (shading == nullptr) break;
            if (scope.check_tagging)
                record_untagged_content(frame.content_id, *frame.marked_content, frame.where, "shading");
            if (const pdf::Object* color_space = shading->find("ColorSpace")) {
                auto recorded = record_color_space(*color_space, scope.resources, scope.color_space_page_resources(),
                                                   scope.inherited, here(frame, "/Shading /" + utf8::decode_lossy(*name)),
                                                   frame.inherited_names);
                if (!recorded) return unexpected(std::move(recorded).error());
            }
            break;
        }
        case Op::BI:
            // Only a BI without operands counts as an inline image for tagging.
            if (operands.empty() && scope.check_tagging)
                record_untagged_content(frame.content_id, *frame.marked_content, frame.where, "inline image");
            break;
        case Op::Other:
        case Op::Unknown: break;
    }
    return kDone;
}

}  // namespace vornel::content_support
