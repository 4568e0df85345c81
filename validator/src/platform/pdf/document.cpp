#include "platform/pdf/document.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <queue>

#include <fmt/format.h>

#include "platform/pdf/filters.hpp"

namespace vornel::pdf {

namespace {

// Follows a chain of references inside the document to a direct object; a
// missing target or a chain longer than the bound gives null.
const Object* follow(const Document& document, const Object* object) {
    static const Object null_object;
    for (int steps = 0; object != nullptr && object->kind() == ObjectKind::Reference; ++steps) {
        if (steps == 32) return &null_object;
        object = document.find(*object->as_reference());
    }
    return object != nullptr ? object : &null_object;
}

}  // namespace

std::size_t Document::object_place(PdfObjectId id) const {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                               [](const auto& entry, PdfObjectId key) { return entry.first < key; });
    return static_cast<std::size_t>(it - objects_.begin());
}

const Object* Document::find(PdfObjectId id) const {
    const std::size_t place = object_place(id);
    if (place == objects_.size() || objects_[place].first != id) return nullptr;
    return &objects_[place].second;
}

namespace {

// Extends `last` over the first numbers of `run`, which starts where `last`
// ends, as far as `last` lists them: the same entry again, or in a run of
// compressed entries of one stream the next index. Gives how many numbers
// were taken and drops them from `run`. Taking the numbers of a run
// together gives what taking them one by one does: once the first number
// settles whether `last` repeats or progresses, the others follow it only
// when `run` does the same.
std::uint32_t join_runs(XrefRun& last, XrefRun& run) {
    if (last.end() != run.first || last.count == UINT32_MAX) return 0;
    const XrefEntry next = run.first_entry();
    const XrefEntry same = last.first_entry();
    const bool repeats = !last.progression && next == same;
    const bool progresses = last.kind == XrefEntryKind::Compressed && (last.progression || last.count == 1) &&
                            next.kind == same.kind && next.generation == same.generation &&
                            next.offset == same.offset && std::uint64_t{last.index} + last.count == next.index;
    if (!repeats && !progresses) return 0;
    std::uint32_t take = run.count == 1 || run.progression == progresses ? run.count : 1;
    take = std::min(take, UINT32_MAX - last.count);
    last.count += take;
    last.progression = progresses;
    run = run.count == take ? XrefRun() : run.slice(run.end() - (run.count - take), run.end());
    return take;
}

// Appends `run` to ascending runs, extending the last run over what it can
// list.
void append_run(std::vector<XrefRun>& runs, XrefRun run) {
    if (!runs.empty()) join_runs(runs.back(), run);
    if (run.count > 0) runs.push_back(run);
}

}  // namespace

void append_xref_entry(std::vector<XrefRun>& runs, std::uint32_t number, const XrefEntry& entry) {
    append_run(runs, XrefRun(number, 1, entry));
}

std::vector<XrefRun> merge_xref_runs(std::vector<XrefRun> runs) {
    std::erase_if(runs, [](const XrefRun& run) { return run.count == 0; });
    bool ordered = true;
    for (std::size_t i = 1; i < runs.size() && ordered; ++i) ordered = runs[i].first >= runs[i - 1].end();
    if (ordered) {
        // Ascending without overlaps (one section, as a rule): the runs are
        // joined in place; each run read gives at most one run written.
        std::size_t written = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            XrefRun run = runs[i];
            if (written > 0) join_runs(runs[written - 1], run);
            if (run.count > 0) runs[written++] = run;
        }
        runs.resize(written);
        if (runs.capacity() - runs.size() > runs.size() / 4) runs.shrink_to_fit();
        return runs;
    }

    // A sweep over the numbers: the runs in order of their first number, and
    // a heap of the runs begun so far with the one listed first on top. The
    // top run decides every number up to its end or the next run's start,
    // whichever comes first; runs that have ended leave the heap once they
    // reach its top.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&runs](std::size_t a, std::size_t b) {
        return runs[a].first != runs[b].first ? runs[a].first < runs[b].first : a < b;
    });
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> begun;
    std::vector<XrefRun> merged;
    std::uint64_t at = 0;
    std::size_t next = 0;
    while (next < order.size() || !begun.empty()) {
        if (begun.empty()) at = std::max<std::uint64_t>(at, runs[order[next]].first);
        while (next < order.size() && runs[order[next]].first <= at) begun.push(order[next++]);
        while (!begun.empty() && runs[begun.top()].end() <= at) begun.pop();
        if (begun.empty()) continue;
        const XrefRun& winner = runs[begun.top()];
        std::uint64_t until = winner.end();
        if (next < order.size()) until = std::min<std::uint64_t>(until, runs[order[next]].first);
        append_run(merged, winner.slice(at, until));
        at = until;
    }
    merged.shrink_to_fit();
    return merged;
}

std::optional<XrefEntry> find_xref_entry(std::span<const XrefRun> runs, std::uint32_t number) {
    auto it = std::upper_bound(runs.begin(), runs.end(), number,
                               [](std::uint32_t key, const XrefRun& run) { return key < run.first; });
    if (it == runs.begin()) return std::nullopt;
    --it;
    if (number >= it->end()) return std::nullopt;
    return it->entry_at(number);
}

std::optional<XrefEntry> Document::xref_entry(std::uint32_t number) const { return find_xref_entry(xref_, number); }

void Document::set_xref_runs(std::vector<XrefRun> runs) {
    xref_ = merge_xref_runs(std::move(runs));
    xref_entry_count_ = 0;
    for (const XrefRun& run : xref_) xref_entry_count_ += run.count;
}

void Document::set_xref_entries(const std::vector<std::pair<std::uint32_t, XrefEntry>>& entries) {
    std::vector<XrefRun> runs;
    for (const auto& [number, entry] : entries) append_xref_entry(runs, number, entry);
    set_xref_runs(std::move(runs));
}

void Document::set_objects(std::vector<std::pair<PdfObjectId, Object>> objects) {
    // A stable sort takes a buffer as large as the table; the loader hands
    // the objects over sorted already.
    auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(objects.begin(), objects.end(), by_id)) std::stable_sort(objects.begin(), objects.end(), by_id);
    objects_ = std::move(objects);
}

void Document::add_object(PdfObjectId id, Object object) {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                               [](const auto& entry, PdfObjectId key) { return entry.first < key; });
    if (it != objects_.end() && it->first == id) {
        it->second = std::move(object);
    } else {
        objects_.emplace(it, id, std::move(object));
    }
}

namespace {

// The filter chain of a stream: its /Filter names with their /DecodeParms.
// Parameter dictionaries that hold references are copied into
// `resolved_parameters` with the references replaced by what they point at, since the filters read
// direct values only; the steps point into it.
//
// With `stop_filter`, the chain ends before the first filter of that name
// (abbreviations expanded); entries after it are not read.
Expected<std::vector<FilterStep>, Error> filter_steps(const Document& document, const Stream& stream,
                                                      std::deque<Dictionary>& resolved_parameters,
                                                      std::optional<std::string_view> stop_filter = std::nullopt) {
    std::vector<FilterStep> steps;
    const Object* filter = follow(document, stream.dictionary.find("Filter"));
    const Object* parms = follow(document, stream.dictionary.find("DecodeParms"));
    auto parameters_of = [&](const Object* value) -> const Dictionary* {
        value = follow(document, value);
        const Dictionary* dictionary = value->as_dictionary();
        if (dictionary == nullptr) return nullptr;
        bool has_reference = false;
        for (const auto& entry : dictionary->entries())
            has_reference = has_reference || entry.second.kind() == ObjectKind::Reference;
        if (!has_reference) return dictionary;
        std::vector<Dictionary::Entry> entries;
        for (const auto& [key, entry_value] : dictionary->entries()) entries.emplace_back(key, *follow(document, &entry_value));
        resolved_parameters.emplace_back(std::move(entries));
        return &resolved_parameters.back();
    };
    auto stops = [&](std::string_view name) { return stop_filter && canonical_filter_name(name) == *stop_filter; };
    if (const std::optional<std::string_view> name = filter->as_name()) {
        if (stops(*name)) return steps;
        const Object* p = parms;
        if (const Array* list = parms->as_array()) p = list->empty() ? nullptr : &(*list)[0];
        steps.push_back({std::string(*name), parameters_of(p)});
    } else if (const Array* names = filter->as_array()) {
        const Array* parm_list = parms->as_array();
        for (std::size_t i = 0; i < names->size(); ++i) {
            const Object* item = follow(document, &(*names)[i]);
            const std::optional<std::string_view> item_name = item->as_name();
            if (!item_name) return unexpected(Error{ErrorKind::Malformed, "filter is not a name"});
            if (stops(*item_name)) break;
            const Object* p = nullptr;
            if (parm_list != nullptr && i < parm_list->size()) p = &(*parm_list)[i];
            else if (parm_list == nullptr && i == 0) p = parms;
            steps.push_back({std::string(*item_name), parameters_of(p)});
        }
    } else if (!filter->is_null()) {
        return unexpected(Error{ErrorKind::Malformed, "filter is not a name or an array"});
    }
    return steps;
}

}  // namespace

Expected<std::string, Error> Document::decode_stream(const Stream& stream, std::uint64_t limit) const {
    std::deque<Dictionary> resolved_parameters;  // stable addresses
    auto steps = filter_steps(*this, stream, resolved_parameters);
    if (!steps) return unexpected(std::move(steps).error());
    return decode_filters(stream.data, *steps, limit);
}

Expected<std::string, Error> Document::decode_stream_head(const Stream& stream, std::uint64_t limit,
                                                          std::uint64_t keep, std::uint64_t& produced) const {
    produced = 0;
    std::deque<Dictionary> resolved_parameters;
    auto steps = filter_steps(*this, stream, resolved_parameters);
    if (!steps) return unexpected(std::move(steps).error());
    return decode_filters_head(stream.data.view(), *steps, limit, keep, produced);
}

Expected<std::string, Error> Document::decode_stream_prefix(const Stream& stream, std::string_view stop_filter,
                                                            std::uint64_t limit) const {
    std::deque<Dictionary> resolved_parameters;
    auto steps = filter_steps(*this, stream, resolved_parameters, stop_filter);
    if (!steps) return unexpected(std::move(steps).error());
    return decode_filters_prefix(stream.data, *steps, limit);
}

Expected<std::string, Error> Document::decode_stream(const Stream& stream, std::uint64_t limit,
                                                     DecodeBudget& budget) const {
    const bool budget_binds = budget.binds(limit);
    auto decoded = decode_stream(stream, budget.bound(limit));
    if (!decoded) {
        if (budget_binds && decoded.error().kind == ErrorKind::DecodedSizeLimit) return unexpected(budget.exceeded());
        return decoded;
    }
    budget.charge(decoded->size());
    return decoded;
}

std::string describe_unreadable(const UnreadableObjects& objects) {
    const std::uint64_t at = objects.position;
    std::string text;
    switch (objects.reason) {
        case UnreadableReason::OffsetOutsideFile: return fmt::format("offset {} lies outside the file", at);
        case UnreadableReason::NoObjectHeader: return fmt::format("no object header at offset {}", at);
        case UnreadableReason::OtherObject:
            return fmt::format("offset {} holds object {} {}", at, objects.other.number, objects.other.generation);
        case UnreadableReason::ObjectStreamUnreadable:
            return fmt::format("object stream {} cannot be read", objects.object_stream);
        case UnreadableReason::MissingFromObjectStream:
            return fmt::format("object stream {} does not hold it", objects.object_stream);
        case UnreadableReason::ScanBudgetSpent: return "the parser's scan budget was spent before it";
        case UnreadableReason::Syntax: text = fmt::format("syntax error at byte {}", at); break;
        case UnreadableReason::Unbalanced: text = fmt::format("unbalanced brackets at byte {}", at); break;
        case UnreadableReason::Truncated: text = fmt::format("value cut short at byte {}", at); break;
        case UnreadableReason::NumberOutOfRange: text = fmt::format("number out of range at byte {}", at); break;
        case UnreadableReason::MissingEndobj: text = fmt::format("no endobj after the value at byte {}", at); break;
        case UnreadableReason::UnterminatedStream: text = fmt::format("stream without endstream at byte {}", at); break;
        case UnreadableReason::MemberOffsetOutsideData:
            text = fmt::format("offset {} lies outside the data", at);
            break;
        case UnreadableReason::MemberRunsIntoNext:
            text = fmt::format("value runs into the next member at byte {}", at);
            break;
        case UnreadableReason::MemberInsideValue:
            text = fmt::format("offset {} lies inside the value of object {}", at, objects.other.number);
            break;
        case UnreadableReason::MemberOffsetOutOfOrder:
            text = fmt::format("offset {} is out of order in the header", at);
            break;
    }
    if (objects.in_object_stream) fmt::format_to(std::back_inserter(text), " of object stream {}", objects.object_stream);
    return text;
}

std::uint64_t default_total_decoded_size(std::uint64_t input_size) {
    return saturating_add(kTotalDecodedFloor, saturating_multiply(input_size, kTotalDecodedPerInputByte));
}

std::uint64_t default_object_stream_memory(std::uint64_t input_size) {
    return saturating_add(kObjectStreamMemoryFloor, saturating_multiply(input_size, kObjectStreamMemoryPerInputByte));
}

Error object_stream_memory_exceeded(std::uint64_t limit) {
    return Error{ErrorKind::DecodedSizeLimit,
                 fmt::format("the memory of values read from object streams exceeds the limit of {} bytes", limit)};
}

Error DecodeBudget::exceeded() const {
    return Error{ErrorKind::DecodedSizeLimit,
                 fmt::format("decoded object and cross-reference streams exceed the total limit of {} bytes", limit_)};
}

}  // namespace vornel::pdf
