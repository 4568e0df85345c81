/*
 * Orders and looks up XMP schema-finding keys. A key's text is held as up to four segments ("{", a
 * shared namespace URI, "}", the rest) and compared byte by byte across segment boundaries without
 * being joined. Keys that share one XmpKeyNamespace compare by their rests alone. Keys whose
 * namespaces share one XmpUriComparisons skip the URIs' common prefix, which that object remembers
 * per pair of long texts. XmpPropertyKeys keeps keys sorted and unique in one vector, so contains
 * can binary-search by plain text.
 */
#include "metadata/xmp_metadata.hpp"

#include <algorithm>

namespace vornel {

namespace {

// Compares two texts given in segments, byte by byte as unsigned values (the
// order of std::string), without joining them.
std::strong_ordering compare_segments(const std::array<std::string_view, 4>& a,
                                    const std::array<std::string_view, 4>& b) {
    // ia and ib index the current segment, and oa and ob the offset inside it; used-up or empty
    // segments are skipped first, so an array of empty views reads as the empty text.
    std::size_t ia = 0, oa = 0, ib = 0, ob = 0;
    while (true) {
        while (ia < a.size() && oa == a[ia].size()) ++ia, oa = 0;
        while (ib < b.size() && ob == b[ib].size()) ++ib, ob = 0;
        const bool a_done = ia == a.size();
        const bool b_done = ib == b.size();
        // When one side runs out, the shorter text sorts first: a done and b not gives false <=>
        // true, that is less; both done gives equal.
        if (a_done || b_done) return b_done <=> a_done;
        // Only the overlap of the two current segments is compared; for "ab" against "abc", n is
        // 2, they agree, and a moves on to its next segment.
        const std::size_t n = std::min(a[ia].size() - oa, b[ib].size() - ob);
        const int c = a[ia].substr(oa, n).compare(b[ib].substr(ob, n));
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        oa += n;
        ob += n;
    }
}

}  // namespace

// For example, "AB" gives 0x4142000000000000, and bytes past the eighth are ignored.
std::uint64_t xmp_text_head(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        head <<= 8;
        if (i < text.size()) head |= static_cast<unsigned char>(text[i]);
    }
    return head;
}

std::size_t XmpUriComparisons::common_prefix(std::string_view a, std::string_view b) const {
    const std::size_t shorter = std::min(a.size(), b.size());
    // Two views at one address see the same bytes, so the shorter one is shared in full.
    if (a.data() == b.data()) return shorter;
    auto direct = [&] {
        return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(shorter),
                                                      b.begin())
                                            .first -
                                        a.begin());
    };
    // Short texts are read directly; remembering them would cost more.
    constexpr std::size_t kRemembered = 64;
    if (shorter < kRemembered) return direct();
    auto ka = std::array<std::uintptr_t, 2>{reinterpret_cast<std::uintptr_t>(a.data()), a.size()};
    auto kb = std::array<std::uintptr_t, 2>{reinterpret_cast<std::uintptr_t>(b.data()), b.size()};
    // Puts the two (address, length) pairs in order, so that (a, b) and (b, a) find the same
    // entry.
    if (kb < ka) std::swap(ka, kb);
    const std::array<std::uintptr_t, 4> key = {ka[0], ka[1], kb[0], kb[1]};
    if (const auto found = known_.find(key); found != known_.end()) return found->second;
    const std::size_t common = direct();
    // Only pairs in which both texts have at least 64 bytes reach here, so the map holds only long
    // texts.
    known_.emplace(key, common);
    return common;
}

std::strong_ordering XmpUriComparisons::compare(std::string_view a, std::string_view b) const {
    const std::size_t common = common_prefix(a, b);
    // One text is a prefix of the other, or they are equal, so the shorter sorts first.
    if (common == a.size() || common == b.size()) return a.size() <=> b.size();
    // Otherwise the first differing byte decides, read as unsigned so that bytes above 127 sort
    // after ASCII.
    return static_cast<unsigned char>(a[common]) <=> static_cast<unsigned char>(b[common]);
}

std::array<std::string_view, 4> XmpPropertyKey::segments() const {
    // A key without a namespace is its whole text in rest_; compare_segments skips the empty
    // trailing segments.
    if (!namespace_) return {rest_, {}, {}, {}};
    return {"{", namespace_->uri, "}", rest_};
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
    // Reserves the whole length once before the segments are appended.
    out.reserve(out.size() + size());
    for (std::string_view segment : segments()) out.append(segment);
}

std::strong_ordering operator<=>(const XmpPropertyKey& a, const XmpPropertyKey& b) {
    if (a.namespace_ && b.namespace_) {
        // Keys of one namespace share its URI: their texts agree up to the names.
        if (a.namespace_ == b.namespace_) return a.rest_.compare(b.rest_) <=> 0;
        // Keys of two namespaces of one packet: the texts agree on "{" and
        // the URIs' common prefix, which is known without reading them.
        // What follows starts with a byte that differs, or with the end of
        // one URI, after which only a few bytes decide.
        if (a.namespace_->comparisons && a.namespace_->comparisons == b.namespace_->comparisons) {
            const std::string_view ua = a.namespace_->uri;
            const std::string_view ub = b.namespace_->uri;
            // Both texts begin with "{" and the first `common` URI bytes, so comparing starts
            // after them; the trailing empty view fills the four slots.
            const std::size_t common = a.namespace_->comparisons->common_prefix(ua, ub);
            return compare_segments({ua.substr(common), "}", a.rest_, {}}, {ub.substr(common), "}", b.rest_, {}});
        }
    }
    // The keys have different comparison objects, or one has no namespace, so the segments are
    // read from the start.
    return compare_segments(a.segments(), b.segments());
}

std::strong_ordering operator<=>(const XmpPropertyKey& a, std::string_view b) {
    return compare_segments(a.segments(), {b, {}, {}, {}});
}

XmpPropertyKeys::XmpPropertyKeys(std::initializer_list<XmpPropertyKey> keys) : keys_(keys) {
    // unique relies on operator==, which uses the same byte order, so equal texts given twice
    // collapse to one whatever their segments.
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

XmpPropertyKeys XmpPropertyKeys::from_ordered(std::vector<XmpPropertyKey> keys) {
    XmpPropertyKeys set;
    set.keys_ = std::move(keys);
    // The order is taken as given; unique drops only equal neighbours, and contains needs the
    // order for its binary search.
    set.keys_.erase(std::unique(set.keys_.begin(), set.keys_.end()), set.keys_.end());
    return set;
}

bool XmpPropertyKeys::contains(std::string_view text) const {
    // Searches by plain text through the mixed operator<=>, so no key text is built.
    const auto found = std::lower_bound(keys_.begin(), keys_.end(), text,
                                        [](const XmpPropertyKey& key, std::string_view t) { return (key <=> t) < 0; });
    // lower_bound yields the first key not below `text`, which matches only if it is equal.
    return found != keys_.end() && (*found <=> text) == 0;
}

}  // namespace vornel
