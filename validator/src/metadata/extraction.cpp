#include "metadata/extraction.hpp"

#include <vector>

#include "metadata/extension_schemas.hpp"
#include "metadata/identification.hpp"
#include "metadata/namespaces.hpp"
#include "metadata/predefined_schemas.hpp"
#include "metadata/properties.hpp"
#include "metadata/property_view.hpp"

namespace vornel::metadata {

namespace {

// The values of the properties of `properties` with that namespace URI and
// local name, for those that have one. One property gives at most one value;
// a property element that starts with its array or structure has none.
std::vector<std::string> values_of(const std::vector<XmpProperty>& properties, std::string_view namespace_uri,
                                   std::string_view local_name) {
    std::vector<std::string> values;
    for (const XmpProperty& property : properties) {
        if (property_view::namespace_uri(property) != namespace_uri ||
            property_view::local_name(property) != local_name) {
            continue;
        }
        if (const auto value = property_view::value(property)) values.emplace_back(*value);
    }
    return values;
}

bool has_namespace(const std::vector<XmpProperty>& properties, std::string_view namespace_uri) {
    for (const XmpProperty& property : properties) {
        if (property_view::namespace_uri(property) == namespace_uri) return true;
    }
    return false;
}

}  // namespace

void extract_properties(const xml::Node& rdf_root, std::string_view text, XmpMetadata& metadata) {
    // The top-level properties without the extension schema container, listed
    // once and shared by every selection below (each selection reads the same
    // list that property_values and contains_namespace_property would build).
    const std::vector<XmpProperty> properties = property_view::xmp_properties(rdf_root, text);
    // The same with that container, for the identification prefixes.
    const std::vector<XmpProperty> all_properties = property_view::document_properties(rdf_root, text);

    metadata.pdfaid_part_values = values_of(properties, ns::pdfaid, "part");
    // PDF/A-2 and -3 widen the predefined schemas; the flag follows the part
    // values as written.
    const bool pdfa2_or_3 = is_pdfa2_or_3_packet(metadata.pdfaid_part_values);
    inspect_xmp_schemas(rdf_root, text, properties, pdfa2_or_3, metadata);

    metadata.pdfaid_prefix_issues = inspect_identification_prefixes(all_properties, text);
    metadata.pdfuaid_prefix_issues = inspect_pdfua_identification_prefixes(all_properties, text);

    for (const XmpProperty& property : properties) {
        if (lang_alt_without_x_default(property)) {
            metadata.has_lang_alt_without_x_default = true;
            break;
        }
    }

    metadata.has_pdfaid_namespace = has_namespace(properties, ns::pdfaid);
    metadata.pdfaid_conformance_values = values_of(properties, ns::pdfaid, "conformance");
    metadata.has_pdfuaid_namespace = has_namespace(properties, ns::pdfuaid);
    metadata.pdfuaid_part_values = values_of(properties, ns::pdfuaid, "part");

    const std::vector<const xml::Node*> titles = property_view::property_nodes(rdf_root, ns::dc, "title");
    metadata.has_dc_title = !titles.empty();
    for (const xml::Node* title : titles) {
        if (auto value = localized_text_value(XmpProperty::element(*title))) {
            metadata.dc_title_values.push_back(std::move(*value));
        }
    }

    // A dc:creator written as a Bag or as plain text counts as a creator
    // property but gives no name.
    const std::vector<const xml::Node*> creators = property_view::property_nodes(rdf_root, ns::dc, "creator");
    metadata.dc_creator_node_count = creators.size();
    for (const xml::Node* creator : creators) {
        if (auto names = ordered_array_values(XmpProperty::element(*creator))) {
            for (std::string& name : *names) metadata.dc_creator_values.push_back(std::move(name));
        }
    }

    metadata.dc_description_values = localized_text_values(rdf_root);

    metadata.pdf_keywords_values = values_of(properties, ns::pdf, "Keywords");
    metadata.xmp_creator_tool_values = values_of(properties, ns::xmp, "CreatorTool");
    metadata.pdf_producer_values = values_of(properties, ns::pdf, "Producer");
    metadata.xmp_create_date_values = values_of(properties, ns::xmp, "CreateDate");
    metadata.xmp_modify_date_values = values_of(properties, ns::xmp, "ModifyDate");
}

}  // namespace vornel::metadata
