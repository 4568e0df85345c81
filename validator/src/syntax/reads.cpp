#include <iterator>
#include <utility>

#include "syntax/inspection.hpp"
#include "syntax/raw_value.hpp"

namespace vornel::syntax::detail {

namespace {

// An integer entry usable as a file offset: 0 to 2^64 - 1.
std::optional<std::uint64_t> offset_value(const RawValue* value) {
    if (value == nullptr || value->kind() != RawValue::Kind::Integer) return std::nullopt;
    RawInteger integer = value->integer_value();
    if (integer < 0 || integer > RawInteger{UINT64_MAX}) return std::nullopt;
    return static_cast<std::uint64_t>(integer);
}

}  // namespace

RawReads::RawReads(Bytes bytes, std::uint64_t max_depth, std::uint64_t max_values)
    : bytes_(bytes),
      max_depth_(max_depth),
      max_values_(max_values),
      digits_(bytes, [](std::uint8_t c) { return is_digit(c); }),
      tokens_(bytes, [](std::uint8_t c) { return !is_pdf_delimiter(c); }),
      strings_(bytes),
      containers_({"Prev", "XRefStm", "Type"}) {}

std::optional<std::string> RawReads::id_of(const RawValue& trailer) const {
    const RawValue* id = trailer.dictionary_value("ID");
    if (id == nullptr || id->kind() != RawValue::Kind::Array) return std::nullopt;
    bool unread = false;
    for (const RawValue& item : id->items()) unread = unread || item.bytes_unread();
    if (!unread) return trailer_id(trailer);
    // Long strings were read for their extent only: read their bytes again,
    // from the same start and under the same nesting limit.
    std::string bytes;
    for (const RawValue& item : id->items()) {
        if (item.kind() != RawValue::Kind::String) continue;
        if (!item.bytes_unread()) {
            bytes += item.bytes();
            continue;
        }
        RawParser parser(bytes_, item.source(), max_depth_, 1);
        std::optional<RawValue> again =
            item.is_hex() ? parser.parse_hex_string() : parser.parse_literal_string();
        if (again) bytes += again->bytes();
    }
    return bytes;
}

const ValueFacts& RawReads::value_at(std::uint64_t position) {
    position = skip_space_and_comments(bytes_, position);
    if (auto it = values_.find(position); it != values_.end()) return it->second;

    // A value that is a keyword or a token the reader refuses leaves no
    // findings; only where the read ends matters. Reading it here, with the
    // token's end from the run cache, keeps many starts inside one long token
    // from each scanning it.
    if (max_values_ > 0 && position < bytes_.size()) {
        std::uint8_t c = bytes_[position];
        bool reader = c == '/' || c == '(' || c == '<' || c == '[' || c == '+' || c == '-' || c == '.' || is_digit(c);
        if (!reader) {
            ValueFacts facts;
            facts.start = position;
            facts.parsed = true;
            RawParser parser(bytes_, position, 0, 0);
            bool keyword = (c == 't' && parser.consume_keyword("true")) ||
                           (c == 'f' && parser.consume_keyword("false")) || (c == 'n' && parser.consume_keyword("null"));
            facts.end = keyword ? parser.position() : tokens_.end_from(position);
            return values_.emplace(position, std::move(facts)).first->second;
        }
    }

    // Arrays and dictionaries that reads from other starts finished already
    // are not read again.
    RawParser parser(bytes_, position, max_depth_, max_values_);
    parser.set_string_index(&strings_);
    parser.set_container_memo(&containers_);
    RawValueFindings findings;
    std::optional<RawValue> value = parser.parse_value_with_findings(0, findings);
    ValueFacts facts;
    facts.start = position;
    facts.parsed = value.has_value();
    facts.end = parser.position();
    if (value) {
        facts.findings = findings;
        if (value->kind() == RawValue::Kind::Dictionary) {
            facts.is_dictionary = true;
            facts.prev = offset_value(value->dictionary_value("Prev"));
            facts.xref_stm = offset_value(value->dictionary_value("XRefStm"));
            const RawValue* type = value->dictionary_value("Type");
            facts.type_is_xref = type != nullptr && type->kind() == RawValue::Kind::Name && type->bytes() == "XRef";
        }
    }
    return values_.emplace(position, std::move(facts)).first->second;
}

std::optional<std::string> RawReads::trailer_id_of(const ValueFacts& facts) {
    if (!facts.is_dictionary) return std::nullopt;
    // The same read as value_at's, so the same dictionary.
    RawParser parser(bytes_, facts.start, max_depth_, max_values_);
    parser.set_string_index(&strings_);
    std::optional<RawValue> value = parser.parse_value(0);
    if (!value) return std::nullopt;
    return id_of(*value);
}

std::uint64_t RunEnds::end_from(std::uint64_t position) {
    if (position >= bytes_.size() || !in_run_(bytes_[position])) return position;
    auto next = runs_.upper_bound(position);
    if (next != runs_.begin()) {
        auto known = std::prev(next);
        if (position < known->second) return known->second;
    }
    // Scan up to the run's end, or up to a run already scanned, which then
    // continues this one.
    std::uint64_t limit = next == runs_.end() ? bytes_.size() : next->first;
    std::uint64_t end = position;
    while (end < limit && in_run_(bytes_[end])) ++end;
    if (next != runs_.end() && end == next->first) {
        end = next->second;
        runs_.erase(next);
    }
    runs_.emplace(position, end);
    return end;
}

const KeywordIndex& RawReads::endobj_index() {
    if (!endobj_) endobj_.emplace(bytes_, "endobj");
    return *endobj_;
}

const KeywordIndex& RawReads::stream_index() {
    if (!stream_) stream_.emplace(bytes_, "stream");
    return *stream_;
}

const KeywordIndex& RawReads::endstream_index() {
    if (!endstream_) endstream_.emplace(bytes_, "endstream");
    return *endstream_;
}

const KeywordIndex& RawReads::object_header_index() {
    if (!object_headers_) object_headers_.emplace(bytes_, "obj", true, ends_object_header);
    return *object_headers_;
}

const KeywordIndex& RawReads::length_key_index() {
    if (!length_key_) length_key_.emplace(bytes_, "/Length", false);
    return *length_key_;
}

const EolIndex& RawReads::eol_index() {
    if (!eols_) eols_.emplace(bytes_);
    return *eols_;
}

}  // namespace vornel::syntax::detail
