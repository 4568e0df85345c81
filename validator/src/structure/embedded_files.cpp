#include "structure/embedded_files.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "document/load_budgets.hpp"
#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"

namespace vornel::file_spec {

namespace {

using object_resolution::contains_key;

using object_resolution::dictionary_or_stream_dictionary;

// Takes one validation from the count that `nesting` keeps for a PDF
// embedded in the document being loaded; fails with the error of the bound
// it would pass: the nesting level, then the count.
Status take_validation(LoadBudgets& nesting) {
    if (nesting.embedded_level + 1 > kMaxEmbeddedLevel) return unexpected(embedded_nesting_exceeded());
    if (nesting.embedded_validations >= nesting.embedded_validation_limit)
        return unexpected(embedded_validations_exceeded(nesting.embedded_validation_limit));
    ++nesting.embedded_validations;
    return std::monostate{};
}

// The decoded data of an embedded-file stream, or nothing when they cannot
// be decoded; fails when the data pass max_decoded_stream_size (a limit, not
// a fault of the file) with the parser's decoded-size error naming it.
Expected<std::optional<std::string>, PdfError> stream_data(Expected<std::string, pdf::Error> decoded) {
    if (decoded) return std::optional<std::string>{std::move(*decoded)};
    if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit)
        return unexpected(PdfError::parser_rejected(std::move(decoded).error()));
    return std::optional<std::string>{};
}

// ---------------------------------------------------------------------------
// The name tree.

// The pairs of one /Names value: the value of each complete (key, value)
// pair goes to the file-specification check; a last key without a value is
// ignored, and keys are not examined.
Status inspect_names(const pdf::Document& document, const pdf::Object& names_value, const SafetyLimits& limits,
                     std::vector<RuleFailure>& list) {
    auto resolved = object_resolution::resolve_optional(document, names_value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Array* names = *resolved != nullptr ? (*resolved)->as_array() : nullptr;
    if (names == nullptr || names->size() < 2) return std::monostate{};
    for (std::size_t i = 1; i < names->size(); i += 2) {
        auto finding = inspect(document, (*names)[i], limits, kNameTreeLabel);
        if (!finding) return unexpected(std::move(finding).error());
        if (*finding) list.push_back(std::move(**finding));
    }
    return std::monostate{};
}

// Steps 1 and 2 of entering a node: the depth and count limits, then the
// path. Gives the node's id when it was added to the path.
Expected<std::optional<PdfObjectId>, PdfError> enter_node(const pdf::Object& node, const SafetyLimits& limits,
                                                          NameTreeWalk& walk, std::uint64_t depth) {
    if (depth > limits.max_reference_depth)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    ++walk.count;
    if (walk.count > limits.max_object_count)
        return unexpected(PdfError::object_count_exceeded(walk.count, limits.max_object_count));
    const std::optional<PdfObjectId> id = node.as_reference();
    if (id && !walk.path.insert(*id).second)
        return unexpected(PdfError::reference_depth_exceeded(limits.max_reference_depth));
    return id;
}

// ---------------------------------------------------------------------------
// The file-specification scan.

struct ScanMessages {
    static constexpr std::string_view kMissingNames = "embedded-file specification is missing /F or /UF";
    static constexpr std::string_view kMissingRelationship =
        "associated-file specification is missing /AFRelationship";
    static constexpr std::string_view kNotAssociated =
        "embedded-file specification is not referenced by an /AF association";
};

// Whether one embedded-file stream is a valid PDF/A-1 or PDF/A-2 document:
// decoded under the stream limit, then, when it is a PDF document, judged
// by `embedded_pdf_is_valid` once `nesting` has a validation left for it.
//
// Within a load (`budgets` given, and then the same as `nesting`), the
// decode draws on the load's decoding budget, and the validation of the
// embedded file on the load's budgets (see LoadBudgetScope). When they run
// out, this load ends with the error of the budget that ran out, as it
// would had its own inspectors spent it; otherwise, when the embedded
// file's validation ended at a limit of its own, with that limit's error.
Expected<bool, PdfError> embedded_stream_is_valid(const pdf::Document& document, const pdf::Stream& stream,
                                                  const SafetyLimits& limits, EmbeddedPdfCheck check,
                                                  LoadBudgets* budgets, LoadBudgets& nesting) {
    // Without a check nothing could be accepted: no need to decode.
    if (check == nullptr) return false;
    // A limit met while the embedded file is decoded or validated says so:
    // read bare, it would seem to be about the file that embeds it.
    const auto in_embedded_file = [](PdfError error) {
        return unexpected(PdfError::in_embedded_file(std::move(error)));
    };
    Expected<std::optional<std::string>, PdfError> data = std::optional<std::string>{};
    if (budgets != nullptr) {
        auto decoded = budgets->decoding.decode(document, stream, limits.max_decoded_stream_size);
        if (!decoded) return in_embedded_file(std::move(decoded).error());
        data = stream_data(std::move(*decoded));
    } else {
        data = stream_data(document.decode_stream(stream, limits.max_decoded_stream_size));
    }
    if (!data) return in_embedded_file(std::move(data).error());
    if (!*data) return false;
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>((*data)->data()),
                                              (*data)->size()};
    // Bytes that are not a PDF document are not valid, whatever the bounds.
    if (!is_pdf_header(bytes)) return false;
    // The bounds of the nesting and the count are met by this file, as it
    // reaches for one more validation.
    if (auto taken = take_validation(nesting); !taken) return unexpected(std::move(taken).error());
    auto valid = embedded_pdf_is_valid(limits, bytes, check);
    if (budgets != nullptr) {
        if (auto within = check_budgets(*budgets, limits.max_total_content_size); !within)
            return in_embedded_file(std::move(within).error());
    }
    if (!valid) return in_embedded_file(std::move(valid).error());
    return valid;
}

}  // namespace

Expected<std::optional<RuleFailure>, PdfError> inspect(const pdf::Document& document,
                                                       const pdf::Object& specification, const SafetyLimits& limits,
                                                       std::string_view label) {
    const std::optional<PdfObjectId> id = specification.as_reference();
    auto resolved = object_resolution::resolve_optional(document, specification, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* dictionary = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
    if (dictionary == nullptr || !contains_key(*dictionary, "EF")) return std::optional<RuleFailure>{};
    return std::optional<RuleFailure>{RuleFailure{fmt::format("{} contains an EF entry", label), id}};
}

Expected<const pdf::Array*, PdfError> inspect_name_tree_node(const pdf::Document& document,
                                                             const pdf::Object& node, const SafetyLimits& limits,
                                                             std::vector<RuleFailure>& list, NameTreeWalk& walk) {
    auto resolved = object_resolution::resolve_optional(document, node, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* dictionary = *resolved != nullptr ? dictionary_or_stream_dictionary(**resolved) : nullptr;
    if (dictionary == nullptr) return nullptr;

    if (const pdf::Object* names = dictionary->find("Names")) {
        // A node met again along another path has the same names; reading
        // them again would only repeat their findings.
        if (walk.names_read.insert(dictionary).second) {
            if (auto done = inspect_names(document, *names, limits, list); !done)
                return unexpected(std::move(done).error());
        }
    }
    const pdf::Object* kids_value = dictionary->find("Kids");
    if (kids_value == nullptr) return nullptr;
    auto kids = object_resolution::resolve_optional(document, *kids_value, limits.max_reference_depth);
    if (!kids) return unexpected(std::move(kids).error());
    return *kids != nullptr ? (*kids)->as_array() : nullptr;
}

Status inspect_name_tree(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
                         std::vector<RuleFailure>& list, NameTreeWalk& walk, std::uint64_t depth) {
    // One frame per node whose /Kids are being walked: the kids, the next
    // one to enter, their depth, and the node's id to take off the path once
    // they are all done.
    struct Frame {
        const pdf::Array* kids;
        std::size_t next;
        std::uint64_t depth;
        std::optional<PdfObjectId> on_path;
    };
    std::vector<Frame> stack;

    // Enters one node: limits, path, the node itself, then its kids.
    auto enter = [&](const pdf::Object& entered, std::uint64_t at) -> Status {
        auto on_path = enter_node(entered, limits, walk, at);
        if (!on_path) return unexpected(std::move(on_path).error());
        auto kids = inspect_name_tree_node(document, entered, limits, list, walk);
        if (!kids) return unexpected(std::move(kids).error());
        if (*kids != nullptr) {
            stack.push_back(Frame{*kids, 0, at + 1, *on_path});
        } else if (*on_path) {
            walk.path.erase(**on_path);
        }
        return std::monostate{};
    };

    if (auto done = enter(node, depth); !done) return done;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.kids->size()) {
            if (top.on_path) walk.path.erase(*top.on_path);
            stack.pop_back();
            continue;
        }
        const pdf::Object& kid = (*top.kids)[top.next++];
        // `top` may dangle once `enter` pushes; it is not used after this.
        if (auto done = enter(kid, top.depth); !done) return done;
    }
    return std::monostate{};
}

Status collect_associated_file_spec_ids(const pdf::Document& document, const pdf::Object* af_value,
                                        const SafetyLimits& limits, AssociationSet& set) {
    if (af_value == nullptr) return std::monostate{};
    if (const std::optional<PdfObjectId> id = af_value->as_reference()) set.ids.insert(*id);
    auto resolved = object_resolution::resolve_optional(document, *af_value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Array* array = *resolved != nullptr ? (*resolved)->as_array() : nullptr;
    // An array collected for another holder adds nothing new.
    if (array == nullptr || !set.arrays_read.insert(array).second) return std::monostate{};
    for (const pdf::Object& element : *array) {
        if (const std::optional<PdfObjectId> id = element.as_reference()) set.ids.insert(*id);
    }
    return std::monostate{};
}

Expected<AssociationSet, PdfError> collect_associations(const pdf::Document& document, const pdf::Dictionary& catalog,
                                                        std::span<const PageEntry> pages, const SafetyLimits& limits) {
    AssociationSet set;
    if (auto done = collect_associated_file_spec_ids(document, catalog.find("AF"), limits, set); !done)
        return unexpected(std::move(done).error());

    // An /Annots array shared by several pages is read for the first only:
    // its annotations' /AF values are in the set already.
    std::unordered_set<const pdf::Array*> annots_read;  // membership only
    // Likewise a page dictionary listed as several pages adds nothing after
    // its first listing.
    std::unordered_set<const pdf::Dictionary*> pages_read;  // membership only
    for (const PageEntry& entry : pages) {
        const pdf::Dictionary* page = entry.resolve(document);
        if (page == nullptr || !pages_read.insert(page).second) continue;
        if (auto done = collect_associated_file_spec_ids(document, page->find("AF"), limits, set); !done)
            return unexpected(std::move(done).error());
        const pdf::Object* annots_value = page->find("Annots");
        if (annots_value == nullptr) continue;
        auto annots = object_resolution::resolve_optional(document, *annots_value, limits.max_reference_depth);
        if (!annots) return unexpected(std::move(annots).error());
        const pdf::Array* array = *annots != nullptr ? (*annots)->as_array() : nullptr;
        if (array == nullptr || !annots_read.insert(array).second) continue;
        for (const pdf::Object& element : *array) {
            auto annotation = object_resolution::resolve_optional(document, element, limits.max_reference_depth);
            if (!annotation) return unexpected(std::move(annotation).error());
            const pdf::Dictionary* dictionary =
                *annotation != nullptr ? dictionary_or_stream_dictionary(**annotation) : nullptr;
            if (dictionary == nullptr) continue;
            if (auto done = collect_associated_file_spec_ids(document, dictionary->find("AF"), limits, set); !done)
                return unexpected(std::move(done).error());
        }
    }

    for (const auto& [id, object] : document.objects()) {
        const pdf::Dictionary* dictionary = dictionary_or_stream_dictionary(object);
        if (dictionary == nullptr) continue;
        if (auto done = collect_associated_file_spec_ids(document, dictionary->find("AF"), limits, set); !done)
            return unexpected(std::move(done).error());
    }
    return set;
}

bool is_mime_type(std::string_view name) {
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == slash) continue;
        const char c = name[i];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '+' || c == '-' || c == '.' || c == '_';
        if (!allowed) return false;  // a second "/" included
    }
    return true;
}

std::uint64_t embedded_validation_limit(std::uint64_t input_size) {
    return saturating_add(kEmbeddedValidationFloor, input_size / kInputBytesPerEmbeddedValidation);
}

PdfError embedded_nesting_exceeded() {
    return PdfError::work_budget_exceeded("the nesting of embedded files", kMaxEmbeddedLevel, "levels");
}

PdfError embedded_validations_exceeded(std::uint64_t limit) {
    return PdfError::work_budget_exceeded("the count of embedded files validated", limit, "files");
}

bool is_pdf_header(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kHeader = "%PDF-";
    return bytes.size() >= kHeader.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), kHeader.size()) == kHeader;
}

Expected<bool, PdfError> embedded_pdf_is_valid(const SafetyLimits& limits, std::span<const std::uint8_t> bytes,
                                               EmbeddedPdfCheck check) {
    if (!is_pdf_header(bytes) || check == nullptr) return false;
    return check(bytes, limits);
}

Status inspect_file_specifications(const pdf::Document& document, const AssociationSet& associations,
                                   const SafetyLimits& limits, EmbeddedPdfCheck check, LoadBudgets* budgets,
                                   DocumentFeatureSummary& summary) {
    // Outside a load, this scan keeps the count of its own validations.
    LoadBudgets own;
    own.embedded_validation_limit = embedded_validation_limit(0);
    LoadBudgets& nesting = budgets != nullptr ? *budgets : own;
    // One answer per embedded stream: /F and /UF naming one stream, or
    // several specifications sharing it, decode and validate it once.
    std::unordered_map<const pdf::Stream*, bool> validity;  // lookup only

    for (const auto& [id, object] : document.objects()) {
        const pdf::Dictionary* specification = dictionary_or_stream_dictionary(object);
        if (specification == nullptr || !contains_key(*specification, "EF")) continue;

        if (!contains_key(*specification, "F") || !contains_key(*specification, "UF"))
            summary.file_spec_name_failures.push_back(RuleFailure{std::string(ScanMessages::kMissingNames), id});

        auto relationship =
            object_resolution::resolved_name(document, *specification, "AFRelationship", limits.max_reference_depth);
        if (!relationship) return unexpected(std::move(relationship).error());
        if (!*relationship)
            summary.af_relationship_failures.push_back(
                RuleFailure{std::string(ScanMessages::kMissingRelationship), id});

        if (!associations.contains(id))
            summary.af_association_failures.push_back(RuleFailure{std::string(ScanMessages::kNotAssociated), id});

        auto ef = object_resolution::resolve_optional(document, *specification->find("EF"),
                                                      limits.max_reference_depth);
        if (!ef) return unexpected(std::move(ef).error());
        const pdf::Dictionary* files = *ef != nullptr ? dictionary_or_stream_dictionary(**ef) : nullptr;
        if (files == nullptr) continue;
        for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
            const pdf::Object* value = files->find(key);
            if (value == nullptr) continue;
            auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved == nullptr) continue;
            const pdf::Stream* stream = (*resolved)->as_stream();

            const pdf::Object* subtype = stream != nullptr ? stream->dictionary.find("Subtype") : nullptr;
            const std::optional<std::string_view> mime = subtype != nullptr ? subtype->as_name() : std::nullopt;
            if (!mime || !is_mime_type(*mime))
                summary.embedded_file_mime_failures.push_back(
                    RuleFailure{fmt::format("embedded-file stream /{} has no valid MIME /Subtype", key), id});

            bool valid = false;
            if (stream != nullptr) {
                const auto known = validity.find(stream);
                if (known != validity.end()) {
                    valid = known->second;
                } else {
                    auto judged = embedded_stream_is_valid(document, *stream, limits, check, budgets, nesting);
                    if (!judged) return unexpected(std::move(judged).error());
                    valid = *judged;
                    validity.emplace(stream, valid);
                }
            }
            if (!valid)
                summary.embedded_file_pdfa_failures.push_back(RuleFailure{
                    fmt::format("embedded-file stream /{} is not a valid PDF/A-1 or PDF/A-2 document", key), id});
        }
    }
    return std::monostate{};
}

}  // namespace vornel::file_spec
