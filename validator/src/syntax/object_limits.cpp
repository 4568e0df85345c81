/*
 * Tests every value of an object against the PDF/A implementation limits, along two paths that
 * feed the same ObjectLimitsSummary. A raw value is first summarised as RawValueFindings: counts
 * per list plus two hexadecimal-string flags, gathered by of() over the whole value tree. Only
 * then is it recorded under an object id, so one read can be recorded under many ids. Parsed
 * pdf::Object values skip that step: collect_parsed_value_findings walks them and adds each
 * finding straight to the summary's lists. list_of maps a List to its summary field, which lets
 * record loop over the counts by index.
 */
#include "syntax/object_limits.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "document/pdfa_limits.hpp"
#include "syntax/syntax.hpp"

namespace vornel {

namespace {

using List = RawValueFindings::List;

using namespace pdfa_limits;

template <class Integer>
bool outside_int32(Integer value) {
    // Both bounds are converted to the value's own type, so the comparison runs in that type.
    return value < Integer{kIntegerMin} || value > Integer{kIntegerMax};
}

void string_findings(std::uint64_t length, RawValueFindings& out) {
    // The two lengths are tested independently, so one string can count in either list, in both or
    // in neither.
    if (length > kStringMaxPdfa1) out.add(List::StringLengthPdfa1);
    if (length > kStringMaxPdfa2) out.add(List::StringLengthPdfa2);
}

// Each List names the summary field of the same name. DictionaryLength leaves the switch and takes
// the final return, which also gives every path through the function a reference to return.
ObjectIdFindings& list_of(ObjectLimitsSummary& limits, List list) {
    switch (list) {
        case List::IntegerRange: return limits.integer_range_ids;
        case List::RealRangePdfa1: return limits.real_range_pdfa1_ids;
        case List::RealRangePdfa2: return limits.real_range_pdfa2_ids;
        case List::RealMinimum: return limits.real_minimum_ids;
        case List::StringLengthPdfa1: return limits.string_length_pdfa1_ids;
        case List::StringLengthPdfa2: return limits.string_length_pdfa2_ids;
        case List::NameLength: return limits.name_length_ids;
        case List::ArrayLength: return limits.array_length_ids;
        case List::DictionaryLength: break;
    }
    return limits.dictionary_length_ids;
}

}  // namespace

RawValueFindings RawValueFindings::of_scalar(const RawValue& value) {
    RawValueFindings result;
    result.add_scalar(value);
    return result;
}

void RawValueFindings::add_scalar(const RawValue& value) {
    RawValueFindings& result = *this;
    switch (value.kind()) {
        case RawValue::Kind::Integer:
            if (outside_int32(value.integer_value())) result.add(List::IntegerRange);
            break;
        case RawValue::Kind::Real: {
            double real = value.real_value();
            // Infinity and NaN fail the finite test and go in both range lists. The minimum test
            // requires a finite, nonzero value, so neither infinity nor zero is ever reported as
            // too small.
            double magnitude = std::fabs(real);
            bool finite = std::isfinite(real);
            if (!finite || magnitude > kRealMaxPdfa1) result.add(List::RealRangePdfa1);
            if (!finite || magnitude > kRealMaxPdfa2) result.add(List::RealRangePdfa2);
            if (finite && real != 0.0 && magnitude < kRealMinimum) result.add(List::RealMinimum);
            break;
        }
        case RawValue::Kind::String:
            string_findings(value.string_size(), result);
            // These two are flags, not counts: one offending hex string anywhere in the value sets
            // them, and further ones change nothing.
            if (value.is_hex()) {
                if (value.hex_digit_count() % 2 != 0) result.hex_string_odd_length = true;
                if (!value.hex_digits_valid()) result.hex_string_invalid_character = true;
            }
            break;
        case RawValue::Kind::Name:
            if (value.bytes().size() > kNameMax) result.add(List::NameLength);
            break;
        // Containers add nothing here. Their size and contents are counted by of(), which visits
        // what they hold.
        case RawValue::Kind::Array:
        case RawValue::Kind::Dictionary:
        case RawValue::Kind::Null:
        case RawValue::Kind::Boolean:
        case RawValue::Kind::Reference:
        case RawValue::Kind::Other:
            break;
    }
}

RawValueFindings RawValueFindings::of_array_size(std::uint64_t items) {
    RawValueFindings result;
    if (items > kArrayMax) result.add(List::ArrayLength);
    return result;
}

RawValueFindings RawValueFindings::of_dictionary_size(std::uint64_t non_null_entries) {
    RawValueFindings result;
    if (non_null_entries > kDictionaryMax) result.add(List::DictionaryLength);
    return result;
}

void RawValueFindings::add(const RawValueFindings& other) {
    // Counts add list by list and flags combine with OR, so merging a child's findings into a
    // parent's never loses either.
    for (std::size_t i = 0; i < kLists; ++i) counts[i] += other.counts[i];
    hex_string_odd_length = hex_string_odd_length || other.hex_string_odd_length;
    hex_string_invalid_character = hex_string_invalid_character || other.hex_string_invalid_character;
}

// Visits the value tree with an explicit stack; a dictionary's values are
// those that survive (the last of each key).
RawValueFindings RawValueFindings::of(const RawValue& root) {
    RawValueFindings result;
    // An explicit stack keeps deeply nested values from growing the call stack. Counts are sums,
    // so the visiting order does not change the result.
    std::vector<const RawValue*> stack{&root};
    while (!stack.empty()) {
        const RawValue& value = *stack.back();
        stack.pop_back();
        switch (value.kind()) {
            case RawValue::Kind::Array: {
                const auto& items = value.items();
                result.add(of_array_size(items.size()));
                for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(&*it);
                break;
            }
            case RawValue::Kind::Dictionary: {
                // Later entries overwrite earlier ones of the same key, so a duplicated key counts
                // once and only its last value is visited. For << /A null /A 1 /B null >>, last
                // holds A→1 and B→null, and the non-null count is 1.
                std::map<std::string_view, const RawValue*> last;
                for (const RawEntry& entry : value.entries()) last[entry.key] = &entry.value;
                std::uint64_t count = 0;
                for (const auto& [key, item] : last) {
                    if (item->kind() != RawValue::Kind::Null) ++count;
                }
                result.add(of_dictionary_size(count));
                for (auto it = last.rbegin(); it != last.rend(); ++it) stack.push_back(it->second);
                break;
            }
            default:
                result.add(of_scalar(value));
        }
    }
    return result;
}

void RawValueFindings::record(std::uint32_t number, std::uint16_t generation, SyntaxSummary& summary,
                              std::uint64_t ids) const {
    // Each list gets one add naming this id with its count multiplied by `ids`. For example, two
    // integer findings recorded with ids 3 add 6 findings naming number N. A zero count leaves its
    // list untouched, because add ignores zero times.
    const PdfObjectId id{number, generation};
    // The same count added once for each id.
    for (std::size_t i = 0; i < kLists; ++i)
        list_of(summary.object_limits, static_cast<List>(i)).add(id, counts[i] * ids);
    // The flags are only ever turned on, so findings recorded later cannot clear what an earlier
    // object set.
    if (hex_string_odd_length) summary.hex_string_odd_length = true;
    if (hex_string_invalid_character) summary.hex_string_invalid_character = true;
}

void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary) {
    RawValueFindings::of(value).record(number, generation, summary);
}

// Visits with an explicit stack of open containers, each with the next item
// to visit (a container of millions of items costs one entry, not one per
// item); a dictionary's size finding is recorded when it is closed.
void collect_parsed_value_findings(const pdf::Object& root, std::uint32_t number, std::uint16_t generation,
                                   SyntaxSummary& summary) {
    const PdfObjectId id{number, generation};
    ObjectLimitsSummary& limits = summary.object_limits;
    // Exactly one of array or dictionary is set. next is the index of the next item to visit, and
    // too_long holds the dictionary's size test until the dictionary is closed.
    struct Open {
        const pdf::Array* array = nullptr;
        const pdf::Dictionary* dictionary = nullptr;
        std::size_t next = 0;
        bool too_long = false;
    };
    std::vector<Open> open;

    auto open_dictionary = [&open](const pdf::Dictionary& dictionary) {
        // Only entries whose value is not null count towards the dictionary limit, matching the
        // raw path.
        std::uint64_t count = 0;
        for (const auto& [key, item] : dictionary.entries()) {
            if (!item.is_null()) ++count;
        }
        open.push_back({nullptr, &dictionary, 0, count > kDictionaryMax});
    };
    auto visit = [&](const pdf::Object& value) {
        switch (value.kind()) {
            case pdf::ObjectKind::Integer:
                if (outside_int32(*value.as_integer())) limits.integer_range_ids.add(id);
                break;
            case pdf::ObjectKind::Real: {
                double real = static_cast<double>(*value.as_real());
                double magnitude = std::fabs(real);
                // NaN fails every comparison, so magnitude > kRealMaxPdfa1 alone would let it
                // pass; it is tested explicitly. For NaN, real != 0.0 is true but magnitude <
                // kRealMinimum is false, so NaN never enters the minimum list.
                if (std::isnan(real) || magnitude > kRealMaxPdfa1) limits.real_range_pdfa1_ids.add(id);
                if (std::isnan(real)) limits.real_range_pdfa2_ids.add(id);
                if (real != 0.0 && magnitude < kRealMinimum) limits.real_minimum_ids.add(id);
                break;
            }
            case pdf::ObjectKind::String: {
                std::uint64_t length = value.as_string()->bytes.size();
                if (length > kStringMaxPdfa1) limits.string_length_pdfa1_ids.add(id);
                if (length > kStringMaxPdfa2) limits.string_length_pdfa2_ids.add(id);
                break;
            }
            case pdf::ObjectKind::Name:
                if (value.as_name()->size() > kNameMax) limits.name_length_ids.add(id);
                break;
            case pdf::ObjectKind::Array: {
                const pdf::Array& items = *value.as_array();
                if (items.size() > kArrayMax) limits.array_length_ids.add(id);
                // The array's size finding is added now. Its items are visited later, one per loop
                // turn, from this entry.
                open.push_back({&items, nullptr, 0, false});
                break;
            }
            case pdf::ObjectKind::Dictionary:
                open_dictionary(*value.as_dictionary());
                break;
            case pdf::ObjectKind::Stream:
                // Only a stream's dictionary is opened; its data holds no values to test.
                open_dictionary(value.as_stream()->dictionary);
                break;
            case pdf::ObjectKind::Null:
            case pdf::ObjectKind::Boolean:
            case pdf::ObjectKind::Reference:
                break;
        }
    };

    visit(root);
    while (!open.empty()) {
        Open& top = open.back();
        const pdf::Object* item = nullptr;
        if (top.array != nullptr) {
            if (top.next < top.array->size()) item = &(*top.array)[top.next];
        } else if (top.next < top.dictionary->size()) {
            // Dictionary entries are reached by index through entries(), so next works the same
            // way as for arrays.
            item = &top.dictionary->entries()[top.next].second;
        }
        // A container with no items left is closed. For a dictionary, this is where its size
        // finding is added; an array's too_long is always false.
        if (item == nullptr) {
            if (top.too_long) limits.dictionary_length_ids.add(id);
            open.pop_back();
            continue;
        }
        // The index is advanced while `top` is still valid, because visiting may push onto `open`
        // and move its elements.
        ++top.next;
        visit(*item);  // may grow `open`, so `top` is not used after this
    }
}

}  // namespace vornel
