// Filling XmpMetadata from a packet that passed every intake check.
#pragma once

#include <string_view>

#include "metadata/xmp_metadata.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

// The property-derived fields, in the fixed order of the intake: the pdfaid
// part values and the PDF/A-2/3 flag, the extension-schema and
// predefined-schema findings, the identification prefix issues, the
// language-alternative flag, the namespace flags and the other
// identification values, and the Dublin Core, PDF and XMP basic values.
// Reads the tree below `rdf_root` and the packet text; cannot fail. The
// packet flags are left to the caller.
void extract_properties(const xml::Node& rdf_root, std::string_view text, XmpMetadata& metadata);

}  // namespace vornel::metadata
