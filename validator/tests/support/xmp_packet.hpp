// Builds XMP packets for tests: the xpacket wrapper, x:xmpmeta and rdf:RDF
// around the descriptions a test writes, and the identification properties
// most tests declare.
#pragma once

#include <string>
#include <string_view>

namespace vornel::test {

// The opening processing instruction of a packet, with an empty begin
// attribute (no byte-order mark).
inline const std::string kXpacketBegin = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";

// Namespace declarations, each an attribute with its leading space.
inline const std::string kDeclarePdfaid = " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'";
inline const std::string kDeclarePdfuaid = " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'";
inline const std::string kDeclareDc = " xmlns:dc='http://purl.org/dc/elements/1.1/'";

// A packet: `header`, then x:xmpmeta holding rdf:RDF, which declares the rdf
// namespace followed by `declarations` and holds `content`, then
// <?xpacket end='w'?>.
std::string xmp_packet(std::string_view content, std::string_view declarations = {},
                       std::string_view header = kXpacketBegin);

// An rdf:Description about the document with `attributes` (each with its
// leading space) and `content`.
std::string xmp_description(std::string_view content, std::string_view attributes = {});

// The PDF/A identification written as property elements.
std::string pdfa_identification(std::string_view part, std::string_view conformance);

}  // namespace vornel::test
