// Repeated content costs once. The run of a content stream reached through
// an object id is recorded: what it read besides the stream (its resources,
// the graphics state and stack it started from, the marked content it saw,
// the objects it found being executed and not, how deep it went, the
// page's structure facts) and what it did (its findings, colour-space
// selections and uses, with their locations taken relative to the run's
// own, and the outcomes of the content it ran in turn). A later run of the
// same stream that reads the same is given that outcome: it does what the
// first run did, at its own location, for a fixed cost and the cost of what
// it adds, instead of executing again.
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "content/actual_text_coverage.hpp"
#include "content/content_executor.hpp"
#include "content/content_frame.hpp"
#include "platform/checked_arithmetic.hpp"

namespace vornel::content_support {

namespace {

// Outcomes kept per stream: content run with ever new inputs is executed.
constexpr std::size_t kOutcomesPerStream = 8;
// The longest location text an outcome with texts that do not go through
// its location is kept with (it is given only where the text is the same).
constexpr std::size_t kLongestKeptLocation = std::size_t{1} << 16;
// What giving one recorded event costs, besides the texts it writes: less
// than the operator that made it cost when it ran.
constexpr std::uint64_t kEventCost = 2;
// The most objects a run keeps having found not being executed; a run that
// reaches more stands for no other (and neither does any run around it).
constexpr std::size_t kMostObjectsRun = 1024;

// The finding lists of the summary, by number: the number of a list is that
// of its GatedList.
using FindingList = std::vector<RuleFailure> ContentExecutionSummary::*;
constexpr std::array<FindingList, kGatedContentListCount> kFindingLists = {
#define VORNEL_GATED_CONTENT_LIST(Name, member, readers) &ContentExecutionSummary::member,
#define VORNEL_GATED_FONT_LIST(Name, member, readers)
#include "document/gated_lists.def"
};

// A location relative to a run, seen from around it: `outer` is where the
// run itself was, relative to the content around it.
RelativeLocation compose(const RelativeLocation& inner, const RelativeLocation& outer) {
    if (inner.whole) return inner;
    RelativeLocation out;
    if (outer.whole) {
        out.whole = true;
        out.before = inner.before + outer.before + inner.after;
        return out;
    }
    out.before = inner.before + outer.before;
    out.after = outer.after + inner.after;
    return out;
}

}  // namespace

Outcome::~Outcome() {
    // Outcomes held only by this one are taken over before it goes.
    std::vector<std::shared_ptr<const Outcome>> pending;
    for (RecordedEvent& event : events)
        if (event.nested) pending.push_back(std::move(event.nested));
    while (!pending.empty()) {
        std::shared_ptr<const Outcome> next = std::move(pending.back());
        pending.pop_back();
        if (next && next.use_count() == 1) {
            for (RecordedEvent& event : const_cast<Outcome&>(*next).events)
                if (event.nested) pending.push_back(std::move(event.nested));
        }
    }
}

void note_run_kind(RunKinds& kinds, std::vector<std::pair<FontTextRun, bool>>& runs, const FontTextRun& run,
                   bool passed_over) {
    if (kinds.admit(run.bytes, passed_over, runs.size(), [&](std::size_t i) -> const std::string& {
            return runs[i].first.bytes;
        }))
        runs.emplace_back(run, passed_over);
}

void append_distinct(std::string& distinct, std::bitset<256>& seen, std::string_view bytes) {
    if (distinct.size() == 256) return;
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (seen[value]) continue;
        seen[value] = true;
        distinct.push_back(byte);
    }
}

void append_part(std::vector<ShownPart>& parts, ShownPart part) {
    if (!parts.empty() && parts.back().piece == part.piece) {
        parts.back().count = saturating_add(parts.back().count, part.count);
        return;
    }
    parts.push_back(std::move(part));
}

void set_use_flag(XObjectUse& use, XObjectUseKind kind) {
    switch (kind) {
        case XObjectUseKind::Content: use.used_in_content = true; break;
        case XObjectUseKind::Appearance: use.used_as_appearance = true; break;
        case XObjectUseKind::Alternate: use.used_as_alternate = true; break;
        case XObjectUseKind::Mask: use.used_as_mask = true; break;
        case XObjectUseKind::SoftMask: use.used_as_soft_mask = true; break;
    }
}

RelativeLocation ContentExecutor::relative(const Location& location, Recording& recording) {
    RelativeLocation out;
    if (auto around = location.around(recording.location)) {
        out.before = std::move(around->first);
        out.after = std::move(around->second);
    } else {
        out.whole = true;
        out.before = location_text(location);
        recording.whole_texts = true;
    }
    return out;
}

bool ContentExecutor::enter_active(ActiveObjects& active_objects, PdfObjectId id) {
    const bool entered = active_objects.insert(id).second;
    if (Recording* recorded = recording(); recorded != nullptr && recorded->keepable) {
        // Every object the run entered is in `absent`, so one found active
        // and not there was active when the run began.
        if (entered) {
            recorded->absent.insert(id);
            if (recorded->absent.size() > kMostObjectsRun) {
                for (Recording* around : recordings_) around->keepable = false;
            }
        } else if (recorded->absent.count(id) == 0) {
            recorded->cuts.insert(id);
        }
    }
    return entered;
}

void ContentExecutor::note_depth(std::uint64_t depth) {
    if (Recording* recorded = recording()) recorded->deepest = std::max(recorded->deepest, depth);
}

void ContentExecutor::note_transparency() {
    summary_.pages_with_transparency.insert(page_number_);
    if (Recording* recorded = recording()) recorded->outcome.transparency = true;
}

bool ContentExecutor::look_up_page_fact(std::uint8_t kind, std::int64_t mcid) {
    if (kind == 0) return referenced_mcids_.count({*page_id_, mcid}) != 0;
    if (!actual_text_coverage_) actual_text_coverage_ = font_embedding::actual_text_mcid_coverage(document_);
    return actual_text_coverage_->count({*page_id_, mcid}) != 0;
}

bool ContentExecutor::page_fact(std::uint8_t kind, std::int64_t mcid) {
    const bool answer = look_up_page_fact(kind, mcid);
    if (Recording* recorded = recording()) recorded->page_facts.emplace(std::pair{kind, mcid}, answer);
    return answer;
}

bool ContentExecutor::page_has_facts() {
    if (!page_facts_) {
        bool facts = false;
        if (page_id_) {
            auto first = referenced_mcids_.lower_bound({*page_id_, std::numeric_limits<std::int64_t>::min()});
            facts = first != referenced_mcids_.end() && first->first == *page_id_;
            if (!facts) {
                if (!actual_text_coverage_) actual_text_coverage_ = font_embedding::actual_text_mcid_coverage(document_);
                auto covered =
                    actual_text_coverage_->lower_bound({*page_id_, std::numeric_limits<std::int64_t>::min()});
                facts = covered != actual_text_coverage_->end() && covered->first == *page_id_;
            }
        }
        page_facts_ = facts;
    }
    return *page_facts_;
}

void ContentExecutor::record_finding(const std::vector<RuleFailure>& list, const Location& location, std::string rest,
                                     std::optional<PdfObjectId> object) {
    Recording* recorded = recording();
    if (recorded == nullptr) return;
    for (std::size_t number = 0; number < kFindingLists.size(); ++number) {
        if (&(summary_.*kFindingLists[number]) != &list) continue;
        if (!demand_.keeps(static_cast<GatedList>(number))) {
            // Only the lengths, found and paid for as `relative` does.
            LengthOnlyFinding finding;
            finding.position = static_cast<std::uint32_t>(recorded->outcome.events.size());
            finding.list = static_cast<std::uint8_t>(number);
            if (auto around = location.around(recorded->location)) {
                finding.where_size = std::uint64_t{around->first.size()} + around->second.size();
            } else {
                finding.whole = true;
                finding.where_size = location.size();
                spend(location.size());
                recorded->whole_texts = true;
            }
            finding.rest_size = rest.size();
            recorded->outcome.length_only_findings.push_back(finding);
            return;
        }
        RecordedEvent event;
        event.kind = RecordedEvent::Kind::Finding;
        event.value = static_cast<std::uint32_t>(number);
        event.where = relative(location, *recorded);
        event.rest = std::move(rest);
        event.object = object;
        recorded->outcome.events.push_back(std::move(event));
        return;
    }
    // A list this file does not know: no run can stand for another.
    recorded->keepable = false;
}

bool ContentExecutor::keeps_list(const std::vector<RuleFailure>& list) const {
    for (std::size_t number = 0; number < kFindingLists.size(); ++number) {
        if (&(summary_.*kFindingLists[number]) == &list) return demand_.keeps(static_cast<GatedList>(number));
    }
    return true;
}

Status ContentExecutor::pay(std::uint64_t cost) {
    if (spent_ > budget_ || cost > budget_ - spent_) {
        // Counted all the same: the budget stays overdrawn, which tells a
        // load around this one that it ran out.
        spend(cost);
        return unexpected(PdfError::content_budget_exceeded(limits_.max_total_content_size));
    }
    spent_ += cost;
    return kDone;
}

void ContentExecutor::begin_recording(Frame& frame) {
    auto recorded = std::make_unique<Recording>();
    recorded->location = frame.where;
    recorded->stream = frame.content_id;
    recorded->depth = frame.depth;
    recorded->deepest = frame.depth;
    Outcome& outcome = recorded->outcome;
    outcome.scope = frame.scope;
    outcome.shares_state = frame.owned == nullptr;
    outcome.state = *frame.state;
    if (outcome.shares_state) outcome.state_stack = *frame.state_stack;
    outcome.page_known = page_id_.has_value();
    frame.marked_content->begin_watch();
    recordings_.push_back(recorded.get());
    frame.recording = std::move(recorded);
}

void ContentExecutor::finish_recording(Frame& frame) {
    std::unique_ptr<Recording> recorded = std::move(frame.recording);
    recordings_.pop_back();
    Outcome& outcome = recorded->outcome;

    MarkedContentStack& marked_content = *frame.marked_content;
    MarkedContentStack::Watch watch = marked_content.end_watch();
    outcome.closed = std::move(watch.closed);
    outcome.asked = watch.asked;
    outcome.bottomed = watch.bottomed;
    outcome.below = marked_content.below(watch.low);
    outcome.below.flags &= watch.asked;
    if ((watch.asked & MarkedContentStack::kHasMcid) == 0) outcome.below.innermost_mcid.reset();
    for (std::size_t position = watch.low; position < marked_content.size(); ++position)
        outcome.opened.push_back(marked_content.entry(position));

    if (outcome.shares_state) {
        outcome.final_state = *frame.state;
        outcome.final_stack = *frame.state_stack;
        // A font the run selected by location is selected again at the
        // location of the run given the outcome.
        auto note_font = [&](std::size_t position, const GraphicsState& state) {
            if (!state.selected_font || state.selected_font->id) return;
            auto location = state.selected_font->location.around(recorded->location);
            auto key = state.selected_font->key_location.around(recorded->location);
            if (!location || !key) return;  // selected before the run began
            Outcome::SelectedByLocation selected;
            selected.position = position;
            selected.location.before = std::move(location->first);
            selected.location.after = std::move(location->second);
            selected.key.before = std::move(key->first);
            selected.key.after = std::move(key->second);
            outcome.selected_by_location.push_back(std::move(selected));
        };
        note_font(0, outcome.final_state);
        for (std::size_t k = 0; k < outcome.final_stack.size(); ++k) note_font(k + 1, outcome.final_stack[k]);
    }
    outcome.cuts.assign(recorded->cuts.begin(), recorded->cuts.end());
    outcome.absent.assign(recorded->absent.begin(), recorded->absent.end());
    outcome.depth_span = recorded->deepest - recorded->depth;
    for (const auto& [question, answer] : recorded->page_facts) {
        outcome.page_facts.emplace_back(question.first, question.second, answer);
        if (answer) outcome.page_facts_all_no = false;
    }
    for (RecordedFont& font : outcome.fonts) {
        if (!font.shown.empty()) font.piece = ShownPiece::sequence(std::move(font.shown));
        font.shown.clear();
        font.kinds = RunKinds();
    }
    if (recorded->whole_texts) {
        if (recorded->location.size() <= kLongestKeptLocation) {
            outcome.location_text = location_text(recorded->location);
        } else {
            recorded->keepable = false;
        }
    }
    for (const LengthOnlyFinding& finding : outcome.length_only_findings) outcome.lists |= 1u << finding.list;
    for (const RecordedEvent& event : outcome.events) {
        switch (event.kind) {
            case RecordedEvent::Kind::Finding: outcome.lists |= 1u << event.value; break;
            case RecordedEvent::Kind::Selection:
            case RecordedEvent::Kind::Note: outcome.selections = true; break;
            case RecordedEvent::Kind::XObjectUse:
            case RecordedEvent::Kind::ExtGStateUse:
            case RecordedEvent::Kind::UndefinedFont: outcome.uses = true; break;
            case RecordedEvent::Kind::Nested:
                outcome.lists |= event.nested->lists;
                outcome.selections = outcome.selections || event.nested->selections;
                outcome.uses = outcome.uses || event.nested->uses;
                outcome.transparency = outcome.transparency || event.nested->transparency;
                break;
        }
    }

    std::vector<std::size_t> uses;
    uses.reserve(outcome.fonts.size());
    for (const RecordedFont& font : outcome.fonts) uses.push_back(font.use);
    auto kept = std::make_shared<const Outcome>(std::move(outcome));
    if (recorded->keepable && recorded->stream) {
        auto& known = outcomes_[*recorded->stream];
        if (known.size() < kOutcomesPerStream) known.push_back(kept);
    }
    if (Recording* around = recording()) {
        if (!recorded->keepable) around->keepable = false;
        merge_into(*around, kept, recorded->location, recorded->depth, uses);
    }
}

void ContentExecutor::merge_into(Recording& parent, const std::shared_ptr<const Outcome>& outcome,
                                 const Location& location, std::uint64_t depth,
                                 const std::vector<std::size_t>& uses) {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::Nested;
    event.where = relative(location, parent);
    event.nested = outcome;
    if (outcome->location_text) parent.whole_texts = true;
    parent.deepest = std::max(parent.deepest, depth + outcome->depth_span);
    for (const auto& [kind, mcid, answer] : outcome->page_facts) parent.page_facts.emplace(std::pair{kind, mcid}, answer);
    if (parent.keepable) {
        // What the nested run found active and the parent had not entered
        // was active when the parent began.
        for (PdfObjectId id : outcome->cuts)
            if (parent.absent.count(id) == 0) parent.cuts.insert(id);
        parent.absent.insert(outcome->absent.begin(), outcome->absent.end());
        if (parent.absent.size() > kMostObjectsRun) {
            for (Recording* around : recordings_) around->keepable = false;
            parent.keepable = false;
        }
    }
    if (outcome->transparency) parent.outcome.transparency = true;

    for (std::size_t number = 0; number < outcome->fonts.size(); ++number) {
        const RecordedFont& font = outcome->fonts[number];
        auto [position, created] = parent.font_numbers.try_emplace(uses[number], parent.outcome.fonts.size());
        if (created) {
            RecordedFont entry;
            entry.use = uses[number];
            entry.id = font.id;
            entry.font = font.font;
            entry.ordered = font.ordered;
            entry.first_mode = font.first_mode;
            if (!font.id) {
                entry.key = compose(font.key, event.where);
                entry.location = compose(font.location, event.where);
                if (entry.key.whole || entry.location.whole) parent.whole_texts = true;
            }
            parent.outcome.fonts.push_back(std::move(entry));
        }
        RecordedFont& entry = parent.outcome.fonts[position->second];
        if (!entry.first_visible_mode) entry.first_visible_mode = font.first_visible_mode;
        if (!font.id) {
            append_distinct(entry.distinct, entry.seen, font.distinct);
            for (const auto& [run, passed_over] : font.runs) note_run_kind(entry.kinds, entry.runs, run, passed_over);
        }
        if (font.piece) append_part(entry.shown, {font.piece, 1});
    }
    parent.outcome.events.push_back(std::move(event));
}

const std::shared_ptr<const Outcome>* ContentExecutor::find_outcome(
    PdfObjectId id, const Location& location, const ResourceScope& scope, const GraphicsState& state,
    const std::vector<GraphicsState>* shared_stack, const MarkedContentStack& marked_content,
    const ActiveObjects& active_objects, std::uint64_t depth) {
    auto known = outcomes_.find(id);
    if (known == outcomes_.end()) return nullptr;
    const std::uint64_t max_depth = limits_.max_reference_depth;
    std::optional<std::string> text;
    for (const std::shared_ptr<const Outcome>& candidate : known->second) {
        const Outcome& outcome = *candidate;
        if (!(outcome.scope == scope) || outcome.shares_state != (shared_stack != nullptr) ||
            !(outcome.state == state))
            continue;
        if (shared_stack != nullptr && outcome.state_stack != *shared_stack) continue;
        if (outcome.page_known != page_id_.has_value()) continue;
        // What the structure tree says about its marked content here; on a
        // page it says nothing about, no to every question.
        if (!outcome.page_facts.empty() && !(outcome.page_facts_all_no && !page_has_facts())) {
            bool same_facts = true;
            for (const auto& [kind, mcid, answer] : outcome.page_facts)
                same_facts = same_facts && look_up_page_fact(kind, mcid) == answer;
            if (!same_facts) continue;
        }
        if (depth > max_depth || outcome.depth_span > max_depth - depth) continue;

        // The marked content it saw: the entries it closed, and what the
        // questions it asked found below them.
        const std::size_t closed = outcome.closed.size();
        if (marked_content.size() < closed || (outcome.bottomed && marked_content.size() != closed)) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < closed; ++i)
            same = marked_content.entry(marked_content.size() - 1 - i) == outcome.closed[i];
        if (!same) continue;
        MarkedContentStack::Below below = marked_content.below(marked_content.size() - closed);
        below.flags &= outcome.asked;
        if ((outcome.asked & MarkedContentStack::kHasMcid) == 0) below.innermost_mcid.reset();
        if (!(below == outcome.below)) continue;

        // The objects it found being executed, and those it did not.
        for (PdfObjectId cut : outcome.cuts) same = same && active_objects.count(cut) != 0;
        for (PdfObjectId active : active_objects)
            same = same && !std::binary_search(outcome.absent.begin(), outcome.absent.end(), active);
        if (!same) continue;

        if (outcome.location_text) {
            if (!text) text = location_text(location);
            if (*text != *outcome.location_text) continue;
        }
        return &candidate;
    }
    return nullptr;
}

// Where the events of a nested outcome are: the texts around the location of
// the content it ran in, and that location's own text (null: the location the
// outcome is given at, built when first needed).
struct OutcomeBinding {
    const std::string* root = nullptr;
    std::string before;
    std::string after;
};

// The texts of the locations an outcome recorded relative to the content it
// ran in, built at the location it is given at; each text built is paid for.
struct ContentExecutor::OutcomeTexts {
    ContentExecutor& executor;
    const Location& location;
    std::optional<std::string> root_text;

    const std::string& root(const OutcomeBinding& binding) {
        if (binding.root != nullptr) return *binding.root;
        if (!root_text) root_text = executor.location_text(location);
        return *root_text;
    }

    std::string text(const RelativeLocation& where, const OutcomeBinding& binding) {
        if (where.whole) {
            executor.spend(where.before.size());
            return where.before;
        }
        const std::string& around = root(binding);
        std::string text;
        text.reserve(where.before.size() + binding.before.size() + around.size() + binding.after.size() +
                     where.after.size());
        text.append(where.before).append(binding.before).append(around).append(binding.after).append(where.after);
        executor.spend(text.size());
        return text;
    }
};

bool ContentExecutor::adds_nothing(const Outcome& nested) {
    // Nothing when every list it writes is full and it selects and uses
    // nothing, and the page is known to use transparency.
    if (nested.selections || nested.uses) return false;
    if (nested.transparency && summary_.pages_with_transparency.count(page_number_) == 0) return false;
    for (std::size_t number = 0; number < kFindingLists.size(); ++number)
        if ((nested.lists & (1u << number)) != 0 && !list_full(summary_.*kFindingLists[number])) return false;
    return true;
}

Status ContentExecutor::give_events(const Outcome& outcome, OutcomeTexts& texts) {
    // A finding recorded with lengths only is given as a recorded finding
    // event is (paid for as an event, its location's text paid for as if it
    // were built), and counted against its list's cap.
    auto give_length_only = [&](const LengthOnlyFinding& finding, const OutcomeBinding& binding) -> Status {
        if (auto paid = pay(kEventCost); !paid) return paid;
        std::vector<RuleFailure>& list = summary_.*kFindingLists[finding.list];
        if (list_full(list)) return kDone;
        std::uint64_t size = finding.where_size;
        if (!finding.whole) size += binding.before.size() + texts.root(binding).size() + binding.after.size();
        spend(size);
        count_finding(list, size + finding.rest_size);
        return kDone;
    };

    struct Open {
        const Outcome* outcome;
        std::size_t next = 0;
        OutcomeBinding binding;
        // The entry of selected_color_spaces of each selection of the run.
        std::vector<std::uint32_t> entries;
        std::size_t next_length_only = 0;
    };
    std::vector<Open> stack;
    if (!adds_nothing(outcome)) stack.push_back({&outcome, 0, OutcomeBinding{}, {}, 0});
    while (!stack.empty()) {
        Open& open = stack.back();
        // The findings recorded with lengths only that came before the next
        // event (or after the last).
        const std::vector<LengthOnlyFinding>& length_only = open.outcome->length_only_findings;
        while (open.next_length_only < length_only.size() &&
               length_only[open.next_length_only].position == open.next) {
            if (auto given = give_length_only(length_only[open.next_length_only++], open.binding); !given)
                return given;
        }
        if (open.next == open.outcome->events.size()) {
            stack.pop_back();
            continue;
        }
        const RecordedEvent& event = open.outcome->events[open.next++];
        if (auto paid = pay(kEventCost); !paid) return paid;
        switch (event.kind) {
            case RecordedEvent::Kind::Finding: {
                std::vector<RuleFailure>& list = summary_.*kFindingLists[event.value];
                if (list_full(list)) break;
                std::string message = texts.text(event.where, open.binding);
                message += event.rest;
                add_finding(list, {std::move(message), event.object});
                break;
            }
            case RecordedEvent::Kind::Selection: {
                // A copy of the kept colour space, which the entries share.
                SharedColorSpace color_space = summary_.selected_color_spaces[event.entry].color_space;
                auto entry = entry_for(color_space, texts.text(event.where, open.binding));
                if (!entry) return unexpected(std::move(entry).error());
                if (open.entries.size() <= event.value) open.entries.resize(event.value + 1);
                open.entries[event.value] = *entry;
                break;
            }
            case RecordedEvent::Kind::Note:
                if (auto paid = pay(event.count); !paid) return paid;
                note_selection(open.entries[event.value], event.count);
                break;
            case RecordedEvent::Kind::XObjectUse: {
                auto noted = note_xobject_use(*event.target, ResourceKey(texts.text(event.where, open.binding)),
                                              static_cast<XObjectUseKind>(event.value));
                if (!noted) return noted;
                break;
            }
            case RecordedEvent::Kind::ExtGStateUse: {
                auto noted = note_extgstate_use(*event.dictionary, ResourceKey(texts.text(event.where, open.binding)));
                if (!noted) return noted;
                break;
            }
            case RecordedEvent::Kind::UndefinedFont: {
                std::string key = texts.text(event.key, open.binding);
                note_undefined_font(std::move(key), texts.text(event.where, open.binding), event.value != 0);
                break;
            }
            case RecordedEvent::Kind::Nested: {
                if (adds_nothing(*event.nested)) break;
                OutcomeBinding binding;
                if (event.where.whole) {
                    binding.root = &event.where.before;
                } else {
                    binding.root = open.binding.root;
                    binding.before = event.where.before + open.binding.before;
                    binding.after = open.binding.after + event.where.after;
                }
                const Outcome* nested = event.nested.get();
                stack.push_back({nested, 0, std::move(binding), {}, 0});
                break;
            }
        }
    }
    return kDone;
}

Status ContentExecutor::give_fonts(const Outcome& outcome, OutcomeTexts& texts,
                                   std::vector<std::size_t>& uses) {
    uses.reserve(outcome.fonts.size());
    for (const RecordedFont& font : outcome.fonts) {
        if (auto paid = pay(kEventCost); !paid) return paid;
        const auto [position, created] =
            enter_font_use(font.id, font.id ? std::string() : texts.text(font.key, OutcomeBinding{}), *font.font,
                           font.first_mode);
        if (created) {
            FontUse& fresh = summary_.font_uses[position];
            fresh.location = font.id ? fmt::format("font object {} {}", font.id->number, font.id->generation)
                                     : texts.text(font.location, OutcomeBinding{});
            if (font.ordered) fresh.shown_bytes.keep_order();
        }
        uses.push_back(position);
        add_shown_text(position, font.first_visible_mode, font.distinct, font.piece);
        for (const auto& [run, passed_over] : font.runs)
            add_font_run(position, run.bytes, run.mcid, run.in_actual_text, passed_over);
    }
    return kDone;
}

void ContentExecutor::take_final_state(const Outcome& outcome, const Location& location, GraphicsState& state,
                                       std::vector<GraphicsState>* shared_stack,
                                       MarkedContentStack& marked_content) {
    marked_content.asked(outcome.asked);
    for (std::size_t i = 0; i < outcome.closed.size(); ++i) marked_content.pop();
    if (outcome.bottomed) marked_content.pop();
    for (const MarkedContentStack::Entry& entry : outcome.opened) marked_content.push_entry(entry);
    if (shared_stack != nullptr) {
        state = outcome.final_state;
        *shared_stack = outcome.final_stack;
        for (const Outcome::SelectedByLocation& selected : outcome.selected_by_location) {
            GraphicsState& target = selected.position == 0 ? state : (*shared_stack)[selected.position - 1];
            auto around = [&](const RelativeLocation& where) {
                return Location::extend(Location::wrap(where.before, location), where.after);
            };
            target.selected_font->location = around(selected.location);
            target.selected_font->key_location = around(selected.key);
        }
    }
}

Status ContentExecutor::give_outcome(const std::shared_ptr<const Outcome>& outcome,
                                     const Location& location, std::uint64_t depth,
                                     GraphicsState& state, std::vector<GraphicsState>* shared_stack,
                                     MarkedContentStack& marked_content) {
    if (auto charged = charge(0, location.own_size()); !charged) return charged;
    struct Giving {
        bool& flag;
        bool saved;
        explicit Giving(bool& f) : flag(f), saved(f) { flag = true; }
        ~Giving() { flag = saved; }
    } giving(giving_outcome_);

    OutcomeTexts texts{*this, location, std::nullopt};
    if (auto given = give_events(*outcome, texts); !given) return given;
    if (outcome->transparency) note_transparency();
    // The fonts, each to the font use at its key here.
    std::vector<std::size_t> uses;
    if (auto given = give_fonts(*outcome, texts, uses); !given) return given;
    take_final_state(*outcome, location, state, shared_stack, marked_content);

    giving_outcome_ = giving.saved;
    if (Recording* around = recording()) merge_into(*around, outcome, location, depth, uses);
    return kDone;
}

}  // namespace vornel::content_support
