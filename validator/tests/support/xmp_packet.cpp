/*
 * Joins fixed XMP wrapper text around the strings a caller passes in, without escaping anything.
 * The callers must supply well-formed XML pieces.
 */
#include "support/xmp_packet.hpp"

namespace vornel::test {

// `declarations` lands inside the rdf:RDF start tag after the rdf namespace, so each declaration
// needs its leading space.
std::string xmp_packet(std::string_view content, std::string_view declarations, std::string_view header) {
    return std::string(header) +
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'" +
           std::string(declarations) + ">" + std::string(content) + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

std::string xmp_description(std::string_view content, std::string_view attributes) {
    return "<rdf:Description rdf:about=''" + std::string(attributes) + ">" + std::string(content) +
           "</rdf:Description>";
}

// Element form only: the caller declares the pdfaid namespace.
std::string pdfa_identification(std::string_view part, std::string_view conformance) {
    return "<pdfaid:part>" + std::string(part) + "</pdfaid:part><pdfaid:conformance>" + std::string(conformance) +
           "</pdfaid:conformance>";
}

}  // namespace vornel::test
