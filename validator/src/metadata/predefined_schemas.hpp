// The predefined XMP schemas: the properties that a PDF/A document may use
// without an extension schema, each with its value type, and the two checks
// of a packet's top-level properties against them.
//
// The table is compiled in as two blocks of lines "{namespace URI}name=type":
// the base block, always active, and the PDF/A-2/3 block, active only for a
// packet whose pdfaid:part says "2" or "3" and then consulted first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

// The two blocks of the table, every line ending with LF.
std::string_view predefined_xmp2004_base_table();
std::string_view predefined_xmp2004_pdfa2_table();

// The PDF/A-2/3 flag of a packet: some pdfaid:part value is exactly "2" or
// "3", as written.
bool is_pdfa2_or_3_packet(const std::vector<std::string>& pdfaid_part_values);

// The active lines: with the flag, the PDF/A-2/3 block followed by the base
// block; without it, the base block.
std::vector<std::string_view> predefined_xmp2004_lines(bool pdfa2_or_3);
// Whether some active line begins with "{namespace_uri}".
bool predefined_xmp2004_namespace(bool pdfa2_or_3, std::string_view namespace_uri);
// The value type text of the first active line whose text before its first
// "=" is "{namespace_uri}local_name".
std::optional<std::string_view> predefined_xmp2004_type(bool pdfa2_or_3, std::string_view namespace_uri,
                                                        std::string_view local_name);

// The key of a property: "{namespace URI}name".
std::string xmp_property_key(std::string_view namespace_uri, std::string_view local_name);

// Makes the finding keys of one packet, sharing one copy of each namespace
// URI among them. A URI is found again by the address and length of the text
// it views (the parsed tree keeps one copy of each URI), so a long URI is not
// compared or hashed per property; equal texts at two addresses merely get
// two copies. The keys of one maker share the comparisons of their URIs.
class XmpPropertyKeyMaker {
public:
    // "{namespace_uri}local_name" followed by `suffix`.
    XmpPropertyKey key(std::string_view namespace_uri, std::string_view local_name, std::string_view suffix = {});

private:
    std::shared_ptr<const XmpUriComparisons> comparisons_ = std::make_shared<const XmpUriComparisons>();
    std::map<std::pair<std::uintptr_t, std::size_t>, std::shared_ptr<const XmpKeyNamespace>> uris_;
    // The namespace used last, and the URI it was found by.
    std::shared_ptr<const XmpKeyNamespace> last_;
    std::string_view last_uri_;
};

// The set of `keys`, put in order once (by the namespaces' ranks and the
// heads of the names where the URIs allow it) rather than key by key.
XmpPropertyKeys xmp_property_key_set(std::vector<XmpPropertyKey> keys);

// Keys of the top-level properties of a predefined namespace that the table
// does not define.
XmpPropertyKeys inspect_predefined_xmp_properties(const xml::Node& rdf_root, std::string_view text,
                                                  bool pdfa2_or_3);
// As above, over the packet's top-level properties (xmp_properties, listed
// once for all the checks of the packet), with keys made by `keys` (which
// may make the keys of other sets of the same packet, sharing their URIs).
XmpPropertyKeys inspect_predefined_xmp_properties(const std::vector<XmpProperty>& properties, bool pdfa2_or_3,
                                                  XmpPropertyKeyMaker& keys);
// "key (type)" for each top-level predefined property whose value does not
// fit the table's type, and "key (undefined)" for each property of a
// predefined namespace that the table does not define.
XmpPropertyKeys inspect_predefined_xmp_value_types(const xml::Node& rdf_root, std::string_view text,
                                                   bool pdfa2_or_3);
XmpPropertyKeys inspect_predefined_xmp_value_types(const std::vector<XmpProperty>& properties, bool pdfa2_or_3,
                                                   XmpPropertyKeyMaker& keys);

// `text` without its leading and trailing characters up to U+0020.
std::string_view xmp_trim(std::string_view text);

}  // namespace vornel::metadata
