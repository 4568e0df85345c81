/*
 * Turns a parsed document into the PdfDocument facts that later stages read: version, object
 * count, trailer /ID and encryption come first, and an encrypted file stops there with its
 * inspections skipped. Otherwise the catalog is resolved once, the Info dictionary is read whether
 * or not a catalog exists, and the catalog's Metadata stream and OutputIntents array are read when
 * it does. Output intents that share one profile stream decode it once through a per-call memo,
 * and those decodes draw on a budget started from the document's decode budget. The page count
 * comes from the caller when known, or else from walking the page tree.
 */
#include "loading/pdf_document.hpp"

#include <array>
#include <map>

#include <fmt/format.h>

#include "document/catalog.hpp"
#include "metadata/parse.hpp"
#include "document/text_strings.hpp"
#include "document/object_resolution.hpp"
#include "document/page_tree.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {

namespace {

using object_resolution::contains_key;
using object_resolution::resolve;
using object_resolution::resolve_optional;

// The trailer /ID read without following references: exactly two strings
// written directly.
std::optional<std::pair<std::string, std::string>> extract_trailer_id(const pdf::Dictionary& trailer) {
    const pdf::Object* id = trailer.find("ID");
    if (id == nullptr) return std::nullopt;
    const pdf::Array* items = id->as_array();
    // An /ID array of any other length, such as one with a single string, gives no trailer ID at
    // all.
    if (items == nullptr || items->size() != 2) return std::nullopt;
    const std::optional<pdf::String> first = (*items)[0].as_string();
    const std::optional<pdf::String> second = (*items)[1].as_string();
    if (!first || !second) return std::nullopt;
    // The raw string bytes are kept as they are; no text-string decoding is applied to the ID.
    return std::pair{std::string(first->bytes), std::string(second->bytes)};
}

bool is_name(const pdf::Object* object, std::string_view name) {
    return object != nullptr && object->as_name() == name;
}

Status read_info(const pdf::Document& document, const SafetyLimits& limits,
                 PdfDocument& facts) {
    const pdf::Object* info = document.trailer().find("Info");
    if (info == nullptr) return std::monostate{};
    // Recorded from the trailer's own entry, before it is resolved.
    facts.info_id = info->as_reference();
    auto resolved = resolve(document, *info, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    // A non-dictionary Info ends the whole normalisation with an error, unlike a malformed
    // Metadata entry, which is only recorded in xmp_error.
    if (dictionary == nullptr) return unexpected(PdfError::unexpected_type("Info is not a dictionary"));

    static constexpr std::array<std::string_view, 9> keys = {
        "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate", "Trapped"};
    for (std::string_view key : keys) {
        const pdf::Object* value = dictionary->find(key);
        if (value == nullptr) continue;
        auto entry = resolve(document, *value, limits.max_reference_depth);
        // An entry whose reference fails to resolve, or which resolves to null, is left out
        // without failing the load.
        if (!entry || (*entry)->is_null()) continue;
        // Only these three entries are dropped when they are not strings; any other key of a
        // non-string type is kept as its object_message_string rendering.
        const bool date_or_trapped = key == "CreationDate" || key == "ModDate" || key == "Trapped";
        std::string text;
        if (const std::optional<pdf::String> string = (*entry)->as_string()) {
            text = decode_pdf_text_string(string->bytes);
            // Writers often terminate text strings with a NUL; one is dropped
            // from the descriptive entries.
            if (!date_or_trapped && !text.empty() && text.back() == '\0') text.pop_back();
        } else if (date_or_trapped) {
            continue;
        } else {
            text = object_message_string(**entry);
        }
        // The keys of the array are distinct, so emplace never meets an existing key here.
        facts.info_entries.emplace(std::string(key), std::move(text));
    }
    return std::monostate{};
}

Status read_metadata(const pdf::Document& document, const SafetyLimits& limits,
                     const pdf::Dictionary& catalog, PdfDocument& facts) {
    const pdf::Object* metadata = catalog.find("Metadata");
    if (metadata == nullptr) return std::monostate{};
    // A reference that resolves to nothing gives a null pointer, which is handled below; only a
    // resolution error such as exceeding the reference depth fails here.
    auto resolved = resolve_optional(document, *metadata, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // Set once resolution has succeeded, even when the value turns out to be missing or not a
    // stream.
    facts.metadata_present = true;
    facts.metadata_id = metadata->as_reference();
    const pdf::Object* value = *resolved;
    if (value == nullptr) {
        facts.xmp_error =
            PdfError::unexpected_type("Metadata reference does not resolve to an object").display();
        return std::monostate{};
    }
    const pdf::Stream* stream = value->as_stream();
    if (stream == nullptr) {
        facts.xmp_error = PdfError::unexpected_type("Metadata is not a stream").display();
        return std::monostate{};
    }
    facts.metadata_is_stream = true;
    facts.metadata_type_is_metadata = is_name(stream->dictionary.find("Type"), "Metadata");
    facts.metadata_subtype_is_xml = is_name(stream->dictionary.find("Subtype"), "XML");
    facts.metadata_has_filter = contains_key(stream->dictionary, "Filter");

    // Only the per-stream size limit applies here; hitting it fails the load, while any other
    // decode error is recorded as an XMP error.
    auto decoded = document.decode_stream(*stream, limits.max_decoded_stream_size);
    if (!decoded) {
        if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit)
            return unexpected(PdfError::xmp_too_large(decoded.error().display()));
        facts.xmp_error = "could not decode XMP stream: " + decoded.error().display();
        return std::monostate{};
    }
    auto xmp = metadata::parse_xmp(*decoded);
    if (xmp) {
        facts.xmp = std::move(*xmp);
    } else {
        facts.xmp_error = std::move(xmp).error();
    }
    return std::monostate{};
}

// What decoding one profile stream gave the summaries of the intents that
// use it.
struct ProfileFacts {
    // Set only when the header parses and the data are at least as long as the header declares.
    std::optional<IccHeader> icc_header;
    // The reason no header is given; both fields are empty when the header does not parse and no
    // decode error occurred.
    std::optional<std::string> profile_error;
};

// Profile streams already decoded during this normalisation, by address in
// the parser's document (lookups only; nothing iterates it). Intents that
// share a profile read it once, and it is charged to the load's decoding
// budget once.
using ProfileMemo = std::map<const pdf::Stream*, ProfileFacts>;

// The header of decoded profile data; data shorter than the size their
// header declares are not a whole profile, and give no header but the reason.
void read_profile_data(std::string_view data, ProfileFacts& facts) {
    facts.icc_header = IccHeader::parse(data);
    if (!facts.icc_header) return;
    const std::optional<std::uint32_t> declared = icc_declared_size(data);
    // For example, 100 bytes whose header declares 3144 lose their header and get the cut-short
    // message. With no declared size the header is kept.
    if (declared && data.size() < *declared) {
        facts.icc_header.reset();
        facts.profile_error =
            fmt::format("ICC output profile is cut short: {} bytes of the {} its header declares", data.size(), *declared);
    }
}

Expected<ProfileFacts, PdfError> decode_profile(const pdf::Document& document, const SafetyLimits& limits,
                                                const pdf::Stream& stream, pdf::DecodeBudget& budget) {
    ProfileFacts facts;
    // Asked before the decode charges the budget, so that a size failure can be traced to the
    // load-wide budget or to the per-stream limit.
    const bool budget_binds = budget.binds(limits.max_decoded_stream_size);
    auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size, budget);
    if (decoded) {
        read_profile_data(*decoded, facts);
        return facts;
    }
    if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit) {
        // Past the load-wide budget the load fails as it does when object
        // streams exhaust it; past the per-stream limit, as a profile too large.
        if (budget_binds) return unexpected(PdfError::parser_rejected(std::move(decoded).error()));
        return unexpected(PdfError::icc_profile_too_large(decoded.error().display()));
    }
    // Profiles the parser cannot decode may still be plain ASCIIHex data.
    AsciiHexDecoding fallback = decode_ascii_hex_stream(stream, limits.max_decoded_stream_size);
    if (!fallback.has_value()) {
        facts.profile_error = "could not decode ICC output profile stream: " + decoded.error().display();
    } else if (fallback->has_value()) {
        read_profile_data(**fallback, facts);
    } else {
        facts.profile_error = "could not decode ICC output profile stream: " + fallback->error();
    }
    return facts;
}

Expected<OutputIntentSummary, PdfError> read_output_intent(const pdf::Document& document,
                                                            const SafetyLimits& limits, const pdf::Object& item,
                                                            ProfileMemo& memo, pdf::DecodeBudget& budget) {
    OutputIntentSummary summary;
    auto resolved = resolve_optional(document, item, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Object* value = *resolved;
    const pdf::Dictionary* dictionary = nullptr;
    if (value != nullptr) {
        dictionary = value->as_dictionary();
        // An intent written as a stream is read through the stream's dictionary.
        if (dictionary == nullptr && value->as_stream() != nullptr) dictionary = &value->as_stream()->dictionary;
    }
    // A non-dictionary intent still yields a summary, with is_dictionary false, so every array
    // item gets an entry.
    if (dictionary == nullptr) return summary;
    summary.is_dictionary = true;

    if (const pdf::Object* subtype = dictionary->find("S")) {
        auto name = resolve_optional(document, *subtype, limits.max_reference_depth);
        if (!name) return unexpected(std::move(name).error());
        // The subtype is set only when /S resolves to a name; anything else leaves it empty.
        if (*name != nullptr && (*name)->as_name()) summary.subtype = signature(*(*name)->as_name());
    }
    summary.has_profile_ref = contains_key(*dictionary, "DestOutputProfileRef");

    const pdf::Object* profile = dictionary->find("DestOutputProfile");
    if (profile == nullptr) return summary;
    // Recorded from the entry as written, before it is resolved.
    summary.profile_id = profile->as_reference();
    auto profile_value = resolve_optional(document, *profile, limits.max_reference_depth);
    if (!profile_value) return unexpected(std::move(profile_value).error());
    // A missing or non-stream profile leaves profile_is_stream false and gives neither a header
    // nor an error.
    if (*profile_value == nullptr || (*profile_value)->as_stream() == nullptr) return summary;
    const pdf::Stream& stream = *(*profile_value)->as_stream();
    summary.profile_is_stream = true;

    // Keyed by the stream's address, so two intents that reference the same profile object decode
    // it only once.
    auto known = memo.find(&stream);
    if (known == memo.end()) {
        auto facts = decode_profile(document, limits, stream, budget);
        if (!facts) return unexpected(std::move(facts).error());
        // Only successful decodes are memoised; an error returns before emplace, and that error
        // ends the whole normalisation.
        known = memo.emplace(&stream, std::move(*facts)).first;
    }
    summary.icc_header = known->second.icc_header;
    summary.profile_error = known->second.profile_error;
    return summary;
}

Status read_output_intents(const pdf::Document& document, const SafetyLimits& limits,
                           const pdf::Dictionary& catalog, PdfDocument& facts) {
    const pdf::Object* intents = catalog.find("OutputIntents");
    if (intents == nullptr) return std::monostate{};
    auto resolved = resolve_optional(document, *intents, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // A /OutputIntents that is missing after resolution, or is not an array, is ignored without
    // any error.
    if (*resolved == nullptr || (*resolved)->as_array() == nullptr) return std::monostate{};
    ProfileMemo memo;
    // One budget serves every intent of the array, so the profiles' decodes add up against the
    // same remaining amount.
    pdf::DecodeBudget budget = document.decode_budget();
    for (const pdf::Object& item : *(*resolved)->as_array()) {
        auto summary = read_output_intent(document, limits, item, memo, budget);
        if (!summary) return unexpected(std::move(summary).error());
        facts.output_intents.intents.push_back(std::move(*summary));
    }
    return std::monostate{};
}

}  // namespace

bool trailer_declares_encryption(const pdf::Document& document) {
    const pdf::Object* encrypt = document.trailer().find("Encrypt");
    // An explicit null /Encrypt counts as no encryption.
    return encrypt != nullptr && !encrypt->is_null();
}

Expected<PdfDocument, PdfError> PdfDocument::normalize(const pdf::Document& document, const SafetyLimits& limits,
                                                       std::optional<std::uint64_t> known_page_count) {
    PdfDocument facts;
    facts.version = document.version();
    facts.object_count = document.object_count();
    facts.trailer_id = extract_trailer_id(document.trailer());
    // An encrypted file keeps only the version, the object count and the trailer ID; the catalog,
    // Info and metadata are never read.
    if (trailer_declares_encryption(document)) {
        facts.encrypted = true;
        facts.inspections_skipped = true;
        return facts;
    }

    auto resolved_catalog = catalog::resolve_catalog(document, limits);
    if (!resolved_catalog) return unexpected(std::move(resolved_catalog).error());
    const pdf::Dictionary* catalog =
        resolved_catalog->has_value() ? (*resolved_catalog)->dictionary : nullptr;

    // Info is read from the trailer, so it is read even when the document has no catalog.
    if (auto info = read_info(document, limits, facts); !info) return unexpected(std::move(info).error());
    if (catalog != nullptr) {
        if (auto metadata = read_metadata(document, limits, *catalog, facts); !metadata)
            return unexpected(std::move(metadata).error());
        if (auto intents = read_output_intents(document, limits, *catalog, facts); !intents)
            return unexpected(std::move(intents).error());
    }

    // A caller that has already collected the pages passes their count, which avoids walking the
    // page tree a second time; from_bytes_with_inspections does so for files that are not
    // encrypted.
    if (known_page_count) {
        facts.page_count = *known_page_count;
    } else if (catalog != nullptr) {
        auto pages = page_tree::collect_pages(document, *catalog, limits);
        if (!pages) return unexpected(std::move(pages).error());
        facts.page_count = pages->size();
    }
    // On this path the trailer declares no encryption, so the flag comes from the parser's
    // decrypted state rather than staying false.
    facts.encrypted = document.decrypted();
    facts.inspections_skipped = false;
    // Reports whether catalog resolution produced a dictionary; a file without one still gets its
    // Info facts and a page count of zero.
    facts.catalog_present = catalog != nullptr;
    return facts;
}

}  // namespace vornel
