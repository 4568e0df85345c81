#include "platform/pdf/filters.hpp"

namespace vornel::pdf {

std::string_view canonical_filter_name(std::string_view name) { return name; }

Expected<std::string, Error> decode_filters(std::string_view data, const std::vector<FilterStep>& filters,
                                            std::uint64_t limit) {
    if (!filters.empty()) return unexpected(Error{ErrorKind::UnsupportedFilter, "filters are not decoded yet"});
    if (data.size() > limit) return unexpected(Error{ErrorKind::DecodedSizeLimit, "decoded size limit exceeded"});
    return std::string(data);
}

}  // namespace vornel::pdf
