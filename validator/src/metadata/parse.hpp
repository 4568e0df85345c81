// Intake of an XMP packet: from the raw bytes of a /Metadata stream to the
// XmpMetadata summary, or the one message that says why the packet is
// unusable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"
#include "platform/expected.hpp"

namespace vornel::metadata {

// Decodes, pre-flights, parses and checks the packet, then extracts the
// summary. The first problem found ends the call with its message; no partial
// summary is ever returned.
Expected<XmpMetadata, std::string> parse_xmp(std::string_view bytes);

}  // namespace vornel::metadata
