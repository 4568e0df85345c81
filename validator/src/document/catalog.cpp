/*
 * Finds the document catalog through the trailer's /Root. root_reference_id only reads the
 * reference as written, while resolve_catalog follows it and accepts only a dictionary whose /Type
 * is /Catalog. Every other outcome is "no catalog" rather than an error, apart from a failed
 * resolution.
 */
#include "document/catalog.hpp"

#include "document/object_resolution.hpp"

namespace vornel::catalog {

std::optional<PdfObjectId> root_reference_id(const pdf::Document& document) {
    const pdf::Object* root = document.trailer().find("Root");
    if (root == nullptr) return std::nullopt;
    // A /Root written directly in the trailer gives no id, since as_reference applies only to
    // references.
    return root->as_reference();
}

Expected<std::optional<ResolvedCatalog>, PdfError> resolve_catalog(const pdf::Document& document,
                                                                   const SafetyLimits& limits) {
    using Result = std::optional<ResolvedCatalog>;
    const pdf::Object* root = document.trailer().find("Root");
    if (root == nullptr) return Result{};
    // A catalog written directly in the trailer is not a catalog.
    std::optional<PdfObjectId> id = root->as_reference();
    if (!id) return Result{};
    auto resolved = object_resolution::resolve_optional(document, *root, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // A null result means the reference chain leads to no object.
    if (*resolved == nullptr) return Result{};
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();  // a stream does not count
    if (dictionary == nullptr) return Result{};
    // /Type is read as written, so a /Type given through a reference does not match.
    const pdf::Object* type = dictionary->find("Type");
    const std::optional<std::string_view> type_name = type != nullptr ? type->as_name() : std::nullopt;
    if (!type_name || *type_name != "Catalog") return Result{};
    // The id is that of the /Root reference itself, even when the chain ends at another object.
    return Result{ResolvedCatalog{dictionary, *id}};
}

}  // namespace vornel::catalog
