// Namespace URIs of the XMP packet, named by their customary prefix.
// Properties are always matched by URI, byte for byte, never by the prefix
// a packet writes.
#pragma once

#include <string_view>

namespace vornel::metadata::ns {

inline constexpr std::string_view rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view xml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view x = "adobe:ns:meta/";
inline constexpr std::string_view dc = "http://purl.org/dc/elements/1.1/";
// Dublin Core written without its "elements/" segment; read as dc.
inline constexpr std::string_view dc_legacy = "http://purl.org/dc/1.1/";
inline constexpr std::string_view pdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view xmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view pdfaid = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view pdfuaid = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view pdfa_extension = "http://www.aiim.org/pdfa/ns/extension/";

// The URI under which a namespace is recorded: the legacy Dublin Core URI
// becomes the current one, every other URI stays as it is.
constexpr std::string_view canonical(std::string_view uri) { return uri == dc_legacy ? dc : uri; }

}  // namespace vornel::metadata::ns
