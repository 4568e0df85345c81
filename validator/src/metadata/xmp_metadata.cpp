#include "metadata/xmp_metadata.hpp"

namespace vornel {

namespace {

// Compares two texts given in segments, byte by byte as unsigned values (the
// order of std::string), without joining them.
std::strong_ordering compare_segments(const std::array<std::string_view, 4>& a,
                                    const std::array<std::string_view, 4>& b) {
    std::size_t ia = 0, oa = 0, ib = 0, ob = 0;
    while (true) {
        while (ia < a.size() && oa == a[ia].size()) ++ia, oa = 0;
        while (ib < b.size() && ob == b[ib].size()) ++ib, ob = 0;
        const bool a_done = ia == a.size();
        const bool b_done = ib == b.size();
        if (a_done || b_done) return b_done <=> a_done;
        const std::size_t n = std::min(a[ia].size() - oa, b[ib].size() - ob);
        const int c = a[ia].substr(oa, n).compare(b[ib].substr(ob, n));
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        oa += n;
        ob += n;
    }
}

}  // namespace

std::array<std::string_view, 4> XmpPropertyKey::segments() const {
    if (!namespace_uri_) return {rest_, {}, {}, {}};
    return {"{", *namespace_uri_, "}", rest_};
}

std::size_t XmpPropertyKey::size() const {
    std::size_t total = 0;
    for (std::string_view segment : segments()) total += segment.size();
    return total;
}

std::string XmpPropertyKey::text() const {
    std::string out;
    append_to(out);
    return out;
}

void XmpPropertyKey::append_to(std::string& out) const {
    out.reserve(out.size() + size());
    for (std::string_view segment : segments()) out.append(segment);
}

std::strong_ordering operator<=>(const XmpPropertyKey& a, const XmpPropertyKey& b) {
    // Keys of one namespace share its URI: their texts agree up to the names.
    if (a.namespace_uri_ && a.namespace_uri_ == b.namespace_uri_) {
        const int c = std::string_view(a.rest_).compare(b.rest_);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    return compare_segments(a.segments(), b.segments());
}

std::strong_ordering operator<=>(const XmpPropertyKey& a, std::string_view b) {
    return compare_segments(a.segments(), {b, {}, {}, {}});
}

}  // namespace vornel
