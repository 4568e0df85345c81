#include "document/unreadable_stream.hpp"

#include <optional>
#include <vector>

#include "document/object_resolution.hpp"
#include "platform/pdf/filters.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel {

namespace {

// Names longer than any real filter's, or more of them than any real chain
// holds, are not written out: the reason stays short whatever /Filter holds.
constexpr std::size_t kLongestFilterName = 127;
constexpr std::size_t kMostFilterNames = 8;

// The names of the stream's /Filter, in order; none when it is absent or is
// not a name or an array of names.
std::optional<std::vector<std::string_view>> filter_names(const pdf::Document& document, const pdf::Stream& stream,
                                                          std::uint64_t max_reference_depth) {
    const pdf::Object* entry = stream.dictionary.find("Filter");
    if (entry == nullptr) return std::nullopt;
    auto resolved = object_resolution::resolve_optional(document, *entry, max_reference_depth);
    if (!resolved || *resolved == nullptr) return std::nullopt;
    const pdf::Object& filter = **resolved;
    std::vector<std::string_view> names;
    auto add = [&](const pdf::Object& item) {
        auto resolved_item = object_resolution::resolve_optional(document, item, max_reference_depth);
        if (!resolved_item || *resolved_item == nullptr) return false;
        auto name = (*resolved_item)->as_name();
        if (!name || name->size() > kLongestFilterName) return false;
        names.push_back(pdf::canonical_filter_name(*name));
        return true;
    };
    if (const pdf::Array* array = filter.as_array()) {
        if (array->empty() || array->size() > kMostFilterNames) return std::nullopt;
        for (const pdf::Object& item : *array)
            if (!add(item)) return std::nullopt;
    } else if (!add(filter)) {
        return std::nullopt;
    }
    return names;
}

}  // namespace

std::string undecodable_stream_reason(const pdf::Document& document, const pdf::Stream& stream,
                                      std::string_view error, std::uint64_t max_reference_depth) {
    std::string reason = "its ";
    if (auto names = filter_names(document, stream, max_reference_depth)) {
        for (std::size_t i = 0; i < names->size(); ++i) {
            if (i != 0) reason += i + 1 == names->size() ? " and " : ", ";
            reason += utf8::decode_lossy((*names)[i]);
        }
        reason += ' ';
    }
    reason += "data cannot be decoded: ";
    reason += utf8::decode_lossy(error);
    return reason;
}

}  // namespace vornel
