#include "metadata/extraction.hpp"

namespace vornel::metadata {

// The property model, the identification checks and the schema tables that
// produce these fields are not part of the library yet; until they are, the
// fields keep their empty defaults.
void extract_properties(const xml::Node&, std::string_view, XmpMetadata&) {}

}  // namespace vornel::metadata
