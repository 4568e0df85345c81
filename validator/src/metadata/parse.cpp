#include "metadata/parse.hpp"

#include <utility>

#include "metadata/extraction.hpp"
#include "metadata/packet.hpp"
#include "metadata/rdf_grammar.hpp"
#include "metadata/text_decoding.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

namespace {

constexpr xml::ParseOptions kXmpParseOptions{100000};

}  // namespace

Expected<XmpMetadata, std::string> parse_xmp(std::string_view bytes) {
    std::string text = decode_xmp_text(bytes);
    if (auto message = preflight_xml_depth(text)) return unexpected(std::move(*message));

    auto document = xml::Document::parse(text, kXmpParseOptions);
    if (!document) {
        // Packets often carry stray control characters that XML forbids;
        // they are blanked out and the parse is tried once more. A text the
        // repair leaves as it was would fail the same way again.
        std::string repaired = text;
        repair_xml_controls(repaired);
        if (repaired == text) return unexpected(std::move(document).error());
        text = std::move(repaired);
        if (auto message = preflight_xml_depth(text)) return unexpected(std::move(*message));
        document = xml::Document::parse(text, kXmpParseOptions);
        if (!document) return unexpected(std::move(document).error());
    }
    const xml::Node& root = document->root();

    if (auto message = validate_xml_depth(root)) return unexpected(std::move(*message));

    std::optional<std::string_view> xpacket;
    const xml::Node* rdf_root = find_xmp_root(root, xpacket);
    if (rdf_root == nullptr) return XmpMetadata{};

    if (auto message = validate_cdata_usage(*rdf_root, text)) return unexpected(std::move(*message));

    // Views the tree's URIs and the namespace constants, both of which
    // outlive it.
    const XmpUriComparisons uri_comparisons;
    RdfNodeState top_level(RdfNodeKind::TopLevel, &uri_comparisons);
    std::string top_level_about;
    if (auto message = validate_property_element_list(*rdf_root, true, false, top_level, top_level_about, text)) {
        return unexpected(std::move(*message));
    }

    XmpMetadata metadata;
    extract_properties(*rdf_root, text, metadata);
    if (xpacket) {
        metadata.packet_has_bytes_attribute = has_quoted_assignment(*xpacket, "bytes");
        metadata.packet_has_encoding_attribute = has_quoted_assignment(*xpacket, "encoding");
    }
    metadata.packet_is_utf8 = packet_is_utf8(bytes);
    return metadata;
}

}  // namespace vornel::metadata
