// The packet-level checks between parsing and extraction: the depth walk,
// the search for rdf:RDF and the xpacket header, the CDATA rule with its
// iX:changes exemption, and the packet flags read from the header and the
// raw bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/tree.hpp"

namespace vornel::metadata {

// Nothing when no node lies deeper than 128 elements below the root node.
// Walks with an explicit stack.
std::optional<std::string> validate_xml_depth(const xml::Node& root);

// The rdf:RDF element, searched depth first in document order; an
// x:xmpmeta (or x:xapmeta) element confines the search to its content.
// `xpacket` receives the value of the last xpacket processing instruction
// met before rdf:RDF (none when that instruction has no value).
const xml::Node* find_xmp_root(const xml::Node& root, std::optional<std::string_view>& xpacket);

// The rdf:Description children of the rdf:RDF element, in document order.
std::vector<const xml::Node*> top_level_descriptions(const xml::Node& rdf_root);

// Offsets of the "<![CDATA[" openings between `start` and `end`, skipping
// comments and tags.
std::vector<std::size_t> cdata_positions(std::string_view text, std::size_t start, std::size_t end);

// An iX:changes property (the prefix as written) that carries no attribute
// but xml:lang and holds markup or a CDATA section.
bool is_ignored_ix_changes_property(const xml::Node& element, std::string_view text);

// Nothing when every CDATA section inside rdf:RDF lies inside an exempted
// iX:changes property of a top-level description.
std::optional<std::string> validate_cdata_usage(const xml::Node& rdf_root, std::string_view text);

// Whether `name` occurs in `text` followed by "=" and a quoted value.
bool has_quoted_assignment(std::string_view text, std::string_view name);

// Whether the raw stream bytes look like UTF-8: the first two bytes rule out
// UTF-16 and UTF-32, and the bytes must be valid UTF-8.
bool packet_is_utf8(std::string_view bytes);

// The qualified name of an element as written in its start tag (the bytes
// after "<" up to the first blank, "/" or ">"), or nothing when the element's
// range does not lie on character boundaries of `text` or does not start
// with "<".
std::optional<std::string_view> element_qualified_name(const xml::Node& element, std::string_view text);

// Whether `offset` lies on a UTF-8 character boundary of `text`.
bool is_char_boundary(std::string_view text, std::size_t offset);

}  // namespace vornel::metadata
