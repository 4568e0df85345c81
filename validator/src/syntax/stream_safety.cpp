/*
 * Checks each loaded object's raw stream framing, filters, external data keys and signature
 * contents, and collects the ids that fail into a StreamSafetySummary. inspect walks
 * document.objects() once. Signature dictionaries go to check_signature and its small DER reader.
 * Each stream gets a data start and a declared length, which measure compares with the bytes
 * before the matching "endstream", found through one shared EndstreamIndex. A second pass measures
 * the locations the raw syntax recorded for objects that did not load as streams, and any failed
 * reference resolution aborts the whole inspection with its PdfError.
 */
#include "syntax/stream_safety.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "document/object_resolution.hpp"
#include "platform/checked_arithmetic.hpp"
#include "syntax/scan.hpp"
#include "syntax/syntax.hpp"

namespace vornel::stream_safety {

namespace {

using Bytes = std::span<const std::uint8_t>;
using syntax::bytes_at;
using syntax::is_pdf_delimiter;
using syntax::is_eol_byte;

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";

// Whether the keyword at `position` has a delimiter (or the start of the file)
// before it and a delimiter (or the end of the file) after it.
bool keyword_delimited(Bytes input, std::uint64_t position, std::size_t length) {
    // Callers pass positions where the keyword was found, so position - 1 lies inside input
    // whenever position > 0.
    if (position > 0 && !is_pdf_delimiter(input[position - 1])) return false;
    std::uint64_t after = position + length;
    return after >= input.size() || is_pdf_delimiter(input[after]);
}

// Every delimited "endstream" in the file, in file order; built once per
// inspection so that each stream finds its keyword by binary search.
class EndstreamIndex {
public:
    // Scans the whole input once. positions_ come out ascending because the search moves left to
    // right, and first_at_or_after and contains rely on that for their binary searches.
    explicit EndstreamIndex(Bytes input) {
        const std::uint8_t* begin = input.data();
        const std::uint8_t* end = begin + input.size();
        const std::uint8_t* cursor = begin;
        while (true) {
            auto found = std::search(cursor, end, kEndstream.begin(), kEndstream.end());
            if (found == end) break;
            auto position = static_cast<std::uint64_t>(found - begin);
            if (keyword_delimited(input, position, kEndstream.size())) positions_.push_back(position);
            // Resuming one byte past each hit, not past the whole keyword, still finds every
            // occurrence, including those rejected as undelimited.
            cursor = found + 1;
        }
        // For each keyword, the first keyword from it on whose preceding byte
        // is not an EOL byte.
        next_without_eol_.assign(positions_.size() + 1, positions_.size());
        for (std::size_t i = positions_.size(); i-- > 0;) {
            std::uint64_t p = positions_[i];
            bool eol_before = p > 0 && is_eol_byte(input[p - 1]);
            // Example: keywords at 10, 50 and 90, with an EOL byte before 10 and 50 only, give 2,
            // 2, 2 and the sentinel 3.
            next_without_eol_[i] = eol_before ? next_without_eol_[i + 1] : i;
        }
    }

    // The index of the first keyword at or after position, or size() when none is left.
    std::size_t first_at_or_after(std::uint64_t position) const {
        return static_cast<std::size_t>(std::lower_bound(positions_.begin(), positions_.end(), position) -
                                        positions_.begin());
    }
    bool contains(std::uint64_t position) const {
        return std::binary_search(positions_.begin(), positions_.end(), position);
    }
    std::size_t size() const { return positions_.size(); }
    std::uint64_t at(std::size_t i) const { return positions_[i]; }
    std::size_t next_without_eol(std::size_t i) const { return next_without_eol_[i]; }

private:
    std::vector<std::uint64_t> positions_;
    std::vector<std::size_t> next_without_eol_;
};

// Where the EOL directly before `position` begins: CR LF, or a lone CR or LF.
std::optional<std::uint64_t> eol_start_before(Bytes input, std::uint64_t position) {
    // CR LF is tried first so that its CR, not the LF, is reported as the start; a lone CR or LF
    // gives position - 1.
    if (position >= 2 && input[position - 2] == '\r' && input[position - 1] == '\n') return position - 2;
    if (position >= 1 && is_eol_byte(input[position - 1])) return position - 1;
    return std::nullopt;
}

std::optional<std::uint64_t> find_endstream_indexed(Bytes input, const EndstreamIndex& index,
                                                    std::uint64_t data_start,
                                                    std::optional<std::uint64_t> declared_length) {
    // Only keywords at or after the data start count; with none, nothing is found whatever the
    // length says.
    std::size_t first = index.first_at_or_after(data_start);
    if (first == index.size()) return std::nullopt;
    if (declared_length) {
        if (auto end = checked_add(data_start, *declared_length)) {
            // The keyword whose preceding EOL begins at the declared end can
            // only stand one or two bytes after it.
            for (std::uint64_t delta : {1u, 2u}) {
                // Example: a data start of 100 and a length of 50 put the declared end at 150. A
                // keyword at 151 needs an EOL byte at 150, and one at 152 needs CR LF at 150,
                // since eol_start_before must return exactly 150.
                auto candidate = checked_add(*end, delta);
                if (!candidate || *candidate < data_start || !index.contains(*candidate)) continue;
                if (eol_start_before(input, *candidate) == end) return *candidate;
            }
        } else {
            // When data start plus length overflows, the first keyword from here on with no EOL
            // byte before it is taken, if there is one.
            std::size_t i = index.next_without_eol(first);
            if (i < index.size()) return index.at(i);
        }
    }
    // The fallback when no length was declared or neither candidate matched: the first keyword
    // after the data start.
    return index.at(first);
}

// Decides whether a stream's framing is wrong. eol_wrong covers the EOL after "stream" and the one
// before "endstream"; length_wrong covers /Length against the bytes between the data start and
// that EOL.
StreamMeasurement measure(Bytes input, const EndstreamIndex& index, std::uint64_t data_start,
                          std::optional<std::uint64_t> declared_length,
                          std::optional<std::uint64_t> endstream_offset) {
    StreamMeasurement result;
    const std::uint64_t n = input.size();
    const std::uint64_t s = data_start;

    // 1. The EOL after "stream": CR LF or a lone LF.
    bool stream_eol_ok = false;
    // Example: "stream" at 100 followed by CR LF gives a data start of 108, so bytes 106 and 107
    // must be CR and LF; with a lone LF the start is 107. A lone CR after "stream" leaves
    // stream_eol_ok false.
    if (s >= 8 && s <= n && input[s - 2] == '\r' && input[s - 1] == '\n' && bytes_at(input, s - 8, kStream)) {
        stream_eol_ok = true;
    } else if (s >= 7 && s <= n && input[s - 1] == '\n' && input[s - 2] != '\r' &&
               bytes_at(input, s - 7, kStream)) {
        stream_eol_ok = true;
    }

    // 2. The "endstream" keyword. The one right after the declared data
    // comes first: the data may themselves hold a delimited "endstream" (an
    // uncompressed PDF or PostScript listing in an attachment), and the first
    // keyword after the data start is then not the stream's own. A keyword
    // standing exactly at the declared end is the stream's own whatever the
    // last data byte is: the declared length delimits the data (qpdf writes
    // "endstream" right after them), and the next delimited keyword would be
    // another object's. Only when the declared length does not lead to a
    // keyword is the first one after the data start, as the raw syntax
    // recorded it, taken.
    std::optional<std::uint64_t> p;
    if (declared_length) {
        auto e = checked_add(s, *declared_length);
        // At least nine bytes must remain at the declared end for "endstream" to fit; the stricter
        // counts below leave room for the one or two EOL bytes before it.
        if (e && *e <= n && n - *e >= 9) {
            const std::uint64_t remaining = n - *e;
            std::optional<std::uint64_t> candidate;
            if (bytes_at(input, *e, kEndstream)) {
                candidate = *e;
            } else if (remaining > 9 && is_eol_byte(input[*e]) && bytes_at(input, *e + 1, kEndstream)) {
                candidate = *e + 1;
            } else if (remaining >= 11 && input[*e] == '\r' && input[*e + 1] == '\n' &&
                       bytes_at(input, *e + 2, kEndstream)) {
                candidate = *e + 2;
            }
            // A candidate is kept only if its EOL pattern matches the declared end, a delimiter
            // precedes it, and a delimiter or the end of the file follows it. EOL bytes are white
            // space and so delimiters, which lets the +1 and +2 cases pass.
            if (candidate && declared_stream_end_matches(input, s, *declared_length, *candidate) &&
                (*candidate == *e || (*candidate > 0 && is_pdf_delimiter(input[*candidate - 1]))) &&
                (*candidate + 9 >= n || is_pdf_delimiter(input[*candidate + 9]))) {
                p = candidate;
            }
        }
    }
    // endstream_offset, the keyword position the raw syntax recorded, is consulted only after the
    // declared end has failed to lead to a keyword.
    if (!p) p = endstream_offset;
    // Reached only when neither path gave a keyword; s <= n keeps the search start inside the
    // file.
    if (!p && s <= n) p = find_endstream_indexed(input, index, s, declared_length);

    // 3. No endstream.
    if (!p) {
        // Without a keyword, the EOL is reported wrong, and so is the length whenever one was
        // declared.
        result.eol_wrong = true;
        result.length_wrong = declared_length.has_value();
        return result;
    }

    // 4. Data whose last byte is CR, followed by LF and "endstream": the LF
    // alone is the EOL and /Length rightly counts the CR as data (step 5
    // would strip CR LF as one EOL and measure one byte less). Compressed
    // data end in CR about once in 256 streams.
    if (declared_length && *declared_length >= 1 && declared_stream_end_matches(input, s, *declared_length, *p)) {
        auto e = checked_add(s, *declared_length);
        // Example: with a data start of 100 and a length of 50, data byte 149 is CR, byte 150 is
        // LF and "endstream" is at 151. The length is accepted and only the EOL after "stream" is
        // judged.
        if (e && *p == *e + 1 && input[*e - 1] == '\r' && input[*e] == '\n') {
            result.eol_wrong = !stream_eol_ok;
            return result;
        }
    }

    // 5. The EOL before "endstream".
    auto q = eol_start_before(input, *p);
    // A keyword with no EOL directly before it fails both checks, as in step 3.
    if (!q) {
        result.eol_wrong = true;
        result.length_wrong = declared_length.has_value();
        return result;
    }

    // 6. The measured length.
    std::uint64_t measured = *q >= s ? *q - s : 0;
    result.eol_wrong = !stream_eol_ok;
    // A missing /Length counts as a length failure by itself.
    result.length_wrong = !declared_length || *declared_length != measured;
    return result;
}

// Whether `keys` of the dictionary name external stream data.
std::vector<std::string_view> external_data_keys(const pdf::Dictionary& dictionary) {
    // Keys present with a null value are not counted; the result keeps the order F, FFilter,
    // FDecodeParms.
    std::vector<std::string_view> keys;
    for (std::string_view key : {std::string_view("F"), std::string_view("FFilter"),
                                 std::string_view("FDecodeParms")}) {
        if (const pdf::Object* value = dictionary.find(key); value != nullptr && !value->is_null())
            keys.push_back(key);
    }
    return keys;
}

// The CMS checks of a signature's /Contents: whether the SignedData holds a
// certificates element and whether it has exactly one SignerInfo; nothing
// when the contents are not the expected DER structure.
struct SignedDataFacts {
    bool has_certificates = false;
    std::size_t signer_count = 0;
};

std::optional<SignedDataFacts> read_signed_data(Bytes bytes) {
    static constexpr std::uint8_t kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                      0xF7, 0x0D, 0x01, 0x07, 0x02};
    // Anything shorter cannot hold even one tag byte and one length byte.
    if (bytes.size() < 2) return std::nullopt;
    auto outer = der_tlv(bytes, 0);
    // The outer element must be a SEQUENCE (tag 0x30) whose content splits exactly into at least
    // two children.
    if (!outer || outer->tag != 0x30) return std::nullopt;
    auto children = der_children(bytes, outer->content_start, outer->content_end);
    if (!children || children->size() < 2) return std::nullopt;
    auto [oid_start, oid_end] = (*children)[0];
    // The first child, tag and length included, must equal kSignedDataOid byte for byte.
    if (oid_end - oid_start != sizeof kSignedDataOid ||
        std::memcmp(bytes.data() + oid_start, kSignedDataOid, sizeof kSignedDataOid) != 0)
        return std::nullopt;
    std::size_t explicit_start = (*children)[1].first;
    // The second child must carry the context tag [0] (0xA0); its content is then split again into
    // the elements it wraps.
    if (bytes[explicit_start] != 0xA0) return std::nullopt;
    auto explicit_content = der_tlv(bytes, explicit_start);
    if (!explicit_content) return std::nullopt;
    auto wrapped = der_children(bytes, explicit_content->content_start, explicit_content->content_end);
    if (!wrapped) return std::nullopt;
    std::optional<DerElement> signed_data;
    // The first SEQUENCE inside [0] is taken as SignedData; any wrapped elements before it are
    // passed over.
    for (auto [start, end] : *wrapped) {
        (void)end;
        if (bytes[start] == 0x30) {
            signed_data = der_tlv(bytes, start);
            if (!signed_data) return std::nullopt;
            break;
        }
    }
    if (!signed_data) return std::nullopt;
    auto fields = der_children(bytes, signed_data->content_start, signed_data->content_end);
    if (!fields) return std::nullopt;
    SignedDataFacts facts;
    std::optional<std::size_t> signer_infos;
    // The search runs from the back, so the last SET (0x31) among the SignedData fields is taken
    // as the signer set and an earlier SET among those fields is not mistaken for it.
    for (auto it = fields->rbegin(); it != fields->rend(); ++it) {
        if (bytes[it->first] == 0x31) {
            signer_infos = it->first;
            break;
        }
    }
    if (!signer_infos) return std::nullopt;
    auto set = der_tlv(bytes, *signer_infos);
    if (!set) return std::nullopt;
    auto signers = der_children(bytes, set->content_start, set->content_end);
    if (!signers) return std::nullopt;
    // signer_count is the number of direct children of that set, so an empty set gives 0 and
    // check_signature reports it just as it reports two signers.
    facts.signer_count = signers->size();
    for (auto [start, end] : *fields) {
        (void)end;
        // Any [0]-tagged field of SignedData marks certificates as present.
        if (bytes[start] == 0xA0) facts.has_certificates = true;
    }
    return facts;
}

Status check_signature(const pdf::Document& document, const pdf::Dictionary& signature,
                       PdfObjectId id, Bytes input, std::uint64_t max_depth,
                       StreamSafetySummary& summary) {
    // The ByteRange check runs first, and its finding is recorded whether or not /Contents can be
    // read.
    auto covers = signature_byte_range_covers_document(document, signature, input.size(), max_depth);
    if (!covers) return unexpected(std::move(covers).error());
    if (!*covers) summary.signature_byte_range_ids.push_back(id);

    const pdf::Object* contents = signature.find("Contents");
    if (contents == nullptr) return std::monostate{};
    auto resolved = object_resolution::resolve_optional(document, *contents, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // A /Contents that resolves to nothing or to a non-string ends the check without a finding;
    // only the ByteRange result stands.
    if (*resolved == nullptr || !(*resolved)->as_string()) return std::monostate{};
    const std::string_view der = (*resolved)->as_string()->bytes;
    auto facts = read_signed_data(Bytes(reinterpret_cast<const std::uint8_t*>(der.data()), der.size()));
    // Contents that do not have the expected DER shape also add no finding.
    if (!facts) return std::monostate{};
    if (!facts->has_certificates) summary.signature_certificate_ids.push_back(id);
    if (facts->signer_count != 1) summary.signature_signer_count_ids.push_back(id);
    return std::monostate{};
}

}  // namespace

// Lists the data start after each delimited "stream" keyword, in file order. "endstream" never
// qualifies, since its "stream" follows a 'd', which is not a delimiter.
std::vector<std::uint64_t> raw_stream_data_starts(Bytes input) {
    std::vector<std::uint64_t> starts;
    const std::uint8_t* begin = input.data();
    const std::uint8_t* end = begin + input.size();
    const std::uint8_t* cursor = begin;
    while (true) {
        auto found = std::search(cursor, end, kStream.begin(), kStream.end());
        if (found == end) break;
        cursor = found + 1;
        auto position = static_cast<std::uint64_t>(found - begin);
        if (position > 0 && !is_pdf_delimiter(input[position - 1])) continue;
        std::uint64_t after = position + kStream.size();
        if (after >= input.size() || !is_pdf_delimiter(input[after])) continue;
        while (after < input.size() && (input[after] == ' ' || input[after] == '\t')) ++after;
        // Spaces and tabs before the EOL have been skipped. CR LF, a lone CR or a lone LF then
        // ends the keyword line; any other byte means no data start is recorded for this keyword.
        if (after < input.size() && input[after] == '\r') {
            ++after;
            if (after < input.size() && input[after] == '\n') ++after;
        } else if (after < input.size() && input[after] == '\n') {
            ++after;
        } else {
            continue;
        }
        starts.push_back(after);
    }
    return starts;
}

bool declared_stream_end_matches(Bytes input, std::uint64_t data_start, std::uint64_t declared_length,
                                 std::uint64_t endstream) {
    // If data start plus length overflows, there is no match.
    auto e = checked_add(data_start, declared_length);
    if (!e) return false;
    const std::uint64_t n = input.size();
    // The keyword must stand at or after the declared end and inside the file.
    if (*e > endstream || endstream > n || !bytes_at(input, endstream, kEndstream)) return false;
    // Example: with a start of 100 and a length of 50, a keyword at 150 matches directly, one at
    // 151 only after a CR or LF at 150, and one at 152 only after CR LF at 150 and 151; anything
    // farther away does not match.
    if (*e == endstream) return true;
    if (*e + 1 == endstream) return is_eol_byte(input[*e]);
    if (*e + 2 == endstream) return input[*e] == '\r' && input[*e + 1] == '\n';
    return false;
}

std::optional<std::uint64_t> find_endstream(Bytes input, std::uint64_t data_start,
                                            std::optional<std::uint64_t> declared_length) {
    // Builds a fresh index, a full scan of the input, on every call; inspect instead shares one
    // index across all streams.
    EndstreamIndex index(input);
    return find_endstream_indexed(input, index, data_start, declared_length);
}

StreamMeasurement inspect_raw_stream_measurements(Bytes input, std::uint64_t data_start,
                                                  std::optional<std::uint64_t> declared_length,
                                                  std::optional<std::uint64_t> endstream_offset) {
    EndstreamIndex index(input);
    return measure(input, index, data_start, declared_length, endstream_offset);
}

Expected<bool, PdfError> filter_contains_lzw_decode(const pdf::Document& document, const pdf::Object& filter,
                                                    std::uint64_t max_depth) {
    // Works depth first through arrays with an explicit stack, resolving each entry, so an
    // indirect /Filter and nested arrays are both followed.
    std::vector<const pdf::Object*> pending{&filter};
    std::set<const pdf::Array*> seen;
    while (!pending.empty()) {
        const pdf::Object* next = pending.back();
        pending.pop_back();
        auto resolved = object_resolution::resolve_optional(document, *next, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Object* value = *resolved;
        if (value == nullptr) continue;
        if (auto name = value->as_name()) {
            if (*name == "LZWDecode") return true;
        } else if (const pdf::Array* items = value->as_array()) {
            // seen stops an array met a second time, for instance through references leading back
            // to it, from being walked again.
            if (!seen.insert(items).second) continue;
            // Pushing the items in reverse makes them pop in array order.
            for (auto it = items->rbegin(); it != items->rend(); ++it) pending.push_back(&*it);
        }
    }
    return false;
}

Expected<bool, PdfError> pdfa2_filter_is_allowed(const pdf::Document& document, std::string_view name,
                                                 const pdf::Object* decode_parms, std::uint64_t max_depth) {
    static constexpr std::string_view allowed[] = {"ASCIIHexDecode", "ASCII85Decode",  "FlateDecode",
                                                   "RunLengthDecode", "CCITTFaxDecode", "JBIG2Decode",
                                                   "DCTDecode",       "JPXDecode"};
    for (std::string_view candidate : allowed) {
        if (name == candidate) return true;
    }
    // Crypt is the only other name accepted, and only with decode parameters whose /Name is
    // Identity.
    if (name != "Crypt" || decode_parms == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *decode_parms, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return false;
    const pdf::Dictionary* parms = (*resolved)->as_dictionary();
    if (parms == nullptr) return false;
    const pdf::Object* crypt_name = parms->find("Name");
    // as_name() yields an optional, so a /Name that is not a name compares unequal and the filter
    // is refused.
    return crypt_name != nullptr && crypt_name->as_name() == "Identity";
}

Expected<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::Document& document,
                                                              const pdf::Object& filter,
                                                              const pdf::Object* decode_parms,
                                                              std::uint64_t max_depth) {
    auto resolved = object_resolution::resolve_optional(document, filter, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Object* value = *resolved;
    // A /Filter that resolves to nothing counts as invalid, as does one that is neither a name nor
    // an array.
    if (value == nullptr) return true;
    if (const std::optional<std::string_view> name = value->as_name()) {
        auto allowed = pdfa2_filter_is_allowed(document, *name, decode_parms, max_depth);
        if (!allowed) return unexpected(std::move(allowed).error());
        return !*allowed;
    }
    const pdf::Array* items = value->as_array();
    if (items == nullptr) return true;

    // The decode parameters are resolved once and paired with the items.
    const pdf::Array* parms_list = nullptr;
    const pdf::Object* parms_single = nullptr;
    if (decode_parms != nullptr) {
        auto parms = object_resolution::resolve_optional(document, *decode_parms, max_depth);
        if (!parms) return unexpected(std::move(parms).error());
        if (*parms != nullptr) {
            if ((*parms)->as_array() != nullptr) {
                parms_list = (*parms)->as_array();
            } else {
                parms_single = *parms;
            }
        }
    }
    // An empty array passes. With an array of parameters, item i takes element i, or none past its
    // end; a single parameter object goes with item 0 only.
    for (std::size_t i = 0; i < items->size(); ++i) {
        const pdf::Object* item_parms = nullptr;
        if (parms_list != nullptr) {
            // The element is passed unresolved; pdfa2_filter_is_allowed resolves it.
            if (i < parms_list->size()) item_parms = &(*parms_list)[i];
        } else if (i == 0) {
            item_parms = parms_single;
        }
        auto item = object_resolution::resolve_optional(document, (*items)[i], max_depth);
        if (!item) return unexpected(std::move(item).error());
        // Any item that is not a name makes the whole filter invalid.
        if (*item == nullptr || !(*item)->as_name()) return true;
        auto allowed = pdfa2_filter_is_allowed(document, *(*item)->as_name(), item_parms, max_depth);
        if (!allowed) return unexpected(std::move(allowed).error());
        if (!*allowed) return true;
    }
    return false;
}

Expected<bool, PdfError> signature_byte_range_covers_document(const pdf::Document& document,
                                                              const pdf::Dictionary& signature,
                                                              std::uint64_t input_length, std::uint64_t max_depth) {
    const pdf::Object* byte_range = signature.find("ByteRange");
    // Without /ByteRange the document counts as not covered.
    if (byte_range == nullptr) return false;
    auto resolved = object_resolution::resolve_optional(document, *byte_range, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr || (*resolved)->as_array() == nullptr) return false;
    const pdf::Array& items = *(*resolved)->as_array();
    std::vector<std::int64_t> values;
    for (const pdf::Object& item : items) {
        auto value = object_resolution::resolve_optional(document, item, max_depth);
        if (!value) return unexpected(std::move(value).error());
        if (*value == nullptr || !(*value)->as_integer()) return false;
        values.push_back(*(*value)->as_integer());
    }
    // Exactly four entries are required, all of them non-negative integers.
    if (values.size() != 4) return false;
    for (std::int64_t v : values) {
        if (v < 0) return false;
    }
    auto a = [&](int i) { return static_cast<std::uint64_t>(values[i]); };
    // The first range must start at offset 0, and the second must not start before the first
    // range's length runs out.
    if (a(0) != 0 || a(2) < a(1)) return false;
    // Example: [0 100 200 300] with a 500-byte file ends at 500 and covers it. An overflowing sum
    // saturates to UINT64_MAX and so covers any length.
    std::uint64_t end = checked_add(a(2), a(3)).value_or(UINT64_MAX);
    return end >= input_length;
}

std::optional<DerElement> der_tlv(Bytes bytes, std::size_t position) {
    const std::size_t n = bytes.size();
    // The tag byte and at least one length byte must both lie inside bytes.
    if (position >= n || position + 1 >= n) return std::nullopt;
    DerElement element;
    element.tag = bytes[position];
    std::uint8_t first = bytes[position + 1];
    std::uint64_t length = 0;
    std::size_t header = 2;
    // Short form: a first length byte below 0x80 is the length itself, with a two-byte header.
    if (first < 0x80) {
        length = first;
    } else {
        std::size_t count = first & 0x7F;
        // Long form: the low seven bits give the number of length bytes, from one to four; a count
        // of 0 (the indefinite form) or above four is refused. For example, 0x82 0x01 0x00 gives a
        // length of 256 and a four-byte header.
        if (count < 1 || count > 4 || position + 2 + count > n) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[position + 2 + i];
        header = count + 2;
    }
    std::uint64_t start = position + header;
    // The content must end inside bytes; comparing length with n - start avoids overflowing start
    // + length.
    if (start > n || length > n - start) return std::nullopt;
    element.content_start = static_cast<std::size_t>(start);
    element.content_end = static_cast<std::size_t>(start + length);
    return element;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> der_children(Bytes bytes, std::size_t start,
                                                                             std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> children;
    std::size_t position = start;
    // Children are read back to back; each pair holds a child's tag position and its content end.
    while (position < end) {
        auto element = der_tlv(bytes, position);
        // One child reaching past end fails the whole list.
        if (!element || element->content_end > end) return std::nullopt;
        children.emplace_back(position, element->content_end);
        position = element->content_end;
    }
    if (position != end) return std::nullopt;
    return children;
}

Expected<StreamSafetySummary, PdfError> inspect(const pdf::Document& document, const SafetyLimits& limits,
                                                Bytes input, const SyntaxSummary& syntax) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    StreamSafetySummary summary;
    // These flags are copied unchanged from the raw syntax summary.
    summary.xref_is_stream = document.xref_is_stream();
    summary.hex_string_odd_length = syntax.hex_string_odd_length;
    summary.hex_string_invalid_character = syntax.hex_string_invalid_character;
    summary.xref_subsection_spacing_invalid = syntax.xref_subsection_spacing_invalid;
    summary.xref_eol_invalid = syntax.xref_eol_invalid;
    summary.object_syntax_invalid = syntax.object_syntax_invalid;

    // One index serves every measure call below, so the input is scanned for "endstream" only
    // once.
    EndstreamIndex endstreams(input);
    // Raw data starts not yet given to a stream, for streams whose position
    // is known neither from the raw syntax nor from the parser.
    std::vector<std::uint64_t> raw_starts = raw_stream_data_starts(input);
    std::set<std::uint64_t> given;

    // A dictionary is checked only as a signature, when its resolved /Type is Sig; streams get the
    // checks below, and all other objects are skipped.
    for (const auto& [id, object] : document.objects()) {
        if (const pdf::Dictionary* dictionary = object.as_dictionary()) {
            auto type = object_resolution::resolved_name(document, *dictionary, "Type", max_depth);
            if (!type) return unexpected(std::move(type).error());
            if (!type->has_value() || **type != "Sig") continue;
            if (auto checked = check_signature(document, *dictionary, id, input, max_depth, summary); !checked)
                return unexpected(std::move(checked).error());
            continue;
        }
        const pdf::Stream* stream = object.as_stream();
        if (stream == nullptr) continue;
        const pdf::Dictionary& dictionary = stream->dictionary;

        // Here only a direct /Type name of XRef counts, unlike the resolved /Type used for
        // signatures.
        if (const pdf::Object* type = dictionary.find("Type");
            type != nullptr && type->as_name() == "XRef")
            summary.xref_stream_ids.push_back(id);

        const RawStreamLocation* location = syntax.raw_stream_locations.find(id);

        // The data start comes first from the raw syntax, then from the parser, and only then from
        // matching the stream's loaded bytes against an unclaimed raw start.
        std::optional<std::uint64_t> data_start;
        if (location != nullptr) {
            data_start = location->data_start;
        } else if (stream->data_start) {
            data_start = stream->data_start;
        } else {
            // raw_starts is in file order, so the earliest unclaimed start whose bytes equal the
            // loaded data wins.
            for (std::uint64_t start : raw_starts) {
                if (given.count(start) != 0) continue;
                if (start <= input.size() && input.size() - start >= stream->data.size() &&
                    std::memcmp(input.data() + start, stream->data.data(), stream->data.size()) == 0) {
                    data_start = start;
                    break;
                }
            }
        }

        std::optional<std::uint64_t> declared_length;
        // A length the raw syntax recorded wins over the dictionary's /Length. A negative or
        // non-integer /Length leaves the length undeclared, and measure then reports it wrong.
        if (location != nullptr && location->declared_length) {
            declared_length = location->declared_length;
        } else if (const pdf::Object* length = dictionary.find("Length")) {
            auto resolved = object_resolution::resolve_optional(document, *length, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved != nullptr) {
                if (auto value = (*resolved)->as_integer(); value && *value >= 0)
                    declared_length = static_cast<std::uint64_t>(*value);
            }
        }

        if (data_start) {
            // Claiming the start keeps later streams without a known position from matching it
            // again.
            given.insert(*data_start);
            StreamMeasurement measured =
                measure(input, endstreams, *data_start, declared_length,
                        location != nullptr ? location->endstream_offset : std::nullopt);
            if (measured.length_wrong) summary.stream_length_ids.add(id);
            if (measured.eol_wrong) summary.stream_eol_ids.add(id);
        }

        if (auto keys = external_data_keys(dictionary); !keys.empty())
            summary.external_data_failures.push_back(StreamFailure{std::move(keys), id});

        // A null /Filter is treated as absent. Otherwise the filter is checked both for LZWDecode
        // and against the PDF/A-2 list, with /DecodeParms passed unresolved.
        if (const pdf::Object* filter = dictionary.find("Filter"); filter != nullptr && !filter->is_null()) {
            auto lzw = filter_contains_lzw_decode(document, *filter, max_depth);
            if (!lzw) return unexpected(std::move(lzw).error());
            if (*lzw) summary.lzw_stream_ids.push_back(id);
            auto invalid = filter_contains_invalid_pdfa2_filter(document, *filter, dictionary.find("DecodeParms"),
                                                                max_depth);
            if (!invalid) return unexpected(std::move(invalid).error());
            if (*invalid) summary.invalid_filter_stream_ids.push_back(id);
        }
    }

    // Streams the raw syntax found but the parser did not load as streams.
    // The ids of a run share one location, so it is measured once for all
    // of them; the few ids among them that did load as streams are passed
    // over.
    const auto& objects = document.objects();
    for (const RawStreamLocations::Run& run : syntax.raw_stream_locations.runs()) {
        const RawStreamLocation& location = run.location;
        const StreamMeasurement measured =
            measure(input, endstreams, location.data_start, location.declared_length, location.endstream_offset);
        // A location with neither failure adds nothing for any id of its run.
        if (!measured.length_wrong && !measured.eol_wrong) continue;
        // object_place is used as an offset into objects() for the run's first number. From there
        // the cursor only moves forward, since the run's numbers increase and ids are compared in
        // order.
        auto loaded =
            objects.begin() + static_cast<std::ptrdiff_t>(document.object_place(PdfObjectId{run.first, 0}));
        for (std::uint64_t number = run.first; number < run.end(); ++number) {
            // Every id of the run takes the run's generation.
            const PdfObjectId id{static_cast<std::uint32_t>(number), run.generation};
            while (loaded != objects.end() && loaded->first < id) ++loaded;
            // An id that loaded as a stream was already measured in the first loop.
            if (loaded != objects.end() && loaded->first == id && loaded->second.as_stream() != nullptr) continue;
            if (measured.length_wrong) summary.stream_length_ids.add(id);
            if (measured.eol_wrong) summary.stream_eol_ids.add(id);
        }
    }
    return summary;
}

}  // namespace vornel::stream_safety
