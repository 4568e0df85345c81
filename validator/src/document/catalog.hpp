// The document catalog: the dictionary the trailer's /Root refers to.
#pragma once

#include <optional>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::catalog {

// The id of the trailer's /Root entry when it is written as a reference;
// nothing is resolved.
std::optional<PdfObjectId> root_reference_id(const pdf::Document& document);

// The catalog dictionary (borrowed from the document) and the id of the /Root
// reference through which it was reached (the first reference of a chain, not
// the object the chain ends at).
struct ResolvedCatalog {
    const pdf::Dictionary* dictionary = nullptr;
    PdfObjectId id;
};

// The catalog, or none when /Root is absent, is not a reference, leads
// nowhere, or leads to something other than a dictionary whose /Type is the
// name /Catalog written directly in it. Only a reference chain that is too
// deep or circular is an error.
Expected<std::optional<ResolvedCatalog>, PdfError> resolve_catalog(const pdf::Document& document,
                                                                   const SafetyLimits& limits);

}  // namespace vornel::catalog
