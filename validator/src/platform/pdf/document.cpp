#include "platform/pdf/document.hpp"

#include <algorithm>
#include <deque>
#include <optional>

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

const Object* Document::find(PdfObjectId id) const {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                               [](const auto& entry, PdfObjectId key) { return entry.first < key; });
    if (it == objects_.end() || it->first != id) return nullptr;
    return &it->second;
}

void Document::set_xref_entries(std::vector<std::pair<std::uint32_t, XrefEntry>> entries) {
    auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), by_number))
        std::stable_sort(entries.begin(), entries.end(), by_number);
    xref_ = std::move(entries);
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
            const std::optional<std::string_view> name = item->as_name();
            if (!name) return unexpected(Error{ErrorKind::Malformed, "filter is not a name"});
            if (stops(*name)) break;
            const Object* p = nullptr;
            if (parm_list != nullptr && i < parm_list->size()) p = &(*parm_list)[i];
            else if (parm_list == nullptr && i == 0) p = parms;
            steps.push_back({std::string(*name), parameters_of(p)});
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

Error DecodeBudget::exceeded() const {
    return Error{ErrorKind::DecodedSizeLimit,
                 fmt::format("decoded object and cross-reference streams exceed the total limit of {} bytes", limit_)};
}

}  // namespace vornel::pdf
