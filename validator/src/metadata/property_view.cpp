/*
 * Answers the schema checks' questions about an XmpProperty, which is either an attribute of a
 * node or an element: its namespace, written prefix, text value, whether it is simple, its array
 * kind and items, and its structured fields. An element's answers come from innermost_value, which
 * follows a chain of rdf:value elements (direct, or under a single element child) in a loop, so
 * value, is_simple, array_kind and structured_xmp_fields all look at the same final element. The
 * gathering functions flatten the top-level descriptions given by top_level_descriptions into
 * lists of properties. They drop identity attributes and exempted iX:changes elements, and
 * xmp_properties also drops every pdfaExtension:schemas container.
 */
#include "metadata/property_view.hpp"

#include "metadata/namespaces.hpp"
#include "metadata/packet.hpp"

namespace vornel::metadata::property_view {

namespace {

const xml::Attribute* find_attribute(const xml::Node& element, std::string_view ns, std::string_view local) {
    for (const xml::Attribute& attribute : element.attributes()) {
        if (attribute.is(ns, local)) return &attribute;
    }
    return nullptr;
}

// Text and other non-element children are ignored, so whitespace between tags does not count.
bool has_element_child(const xml::Node& element) {
    for (const xml::Node* child : element.children()) {
        if (child->is_element()) return true;
    }
    return false;
}

const xml::Node* first_rdf_child(const xml::Node& element, std::string_view local) {
    for (const xml::Node* child : element.children()) {
        if (child->is_element(ns::rdf, local)) return child;
    }
    return nullptr;
}

// The rdf:value element of `element` (step 1 or step 2 of the rule), or none.
const xml::Node* element_qualified_value(const xml::Node& element) {
    // Step 1 is a direct rdf:value child. Step 2 applies when the element has exactly one element
    // child, and takes that child's rdf:value child; two or more element children give none.
    if (const xml::Node* direct = first_rdf_child(element, "value")) return direct;
    const xml::Node* only = nullptr;
    for (const xml::Node* child : element.children()) {
        if (!child->is_element()) continue;
        if (only != nullptr) return nullptr;
        only = child;
    }
    return only == nullptr ? nullptr : first_rdf_child(*only, "value");
}

// The element that finally answers for `element`: its qualified value,
// followed as long as there is one.
const xml::Node& innermost_value(const xml::Node& element) {
    const xml::Node* current = &element;
    while (const xml::Node* next = element_qualified_value(*current)) current = next;
    // Each step moves to a child, so the loop ends at a leaf. For p holding rdf:value holding
    // rdf:value, it follows two steps.
    return *current;
}

bool has_resource_parse_type(const xml::Node& element) {
    const xml::Attribute* parse_type = find_attribute(element, ns::rdf, "parseType");
    // Only the exact value "Resource" counts; any other parseType does not mark a structure here.
    return parse_type != nullptr && parse_type->value == "Resource";
}

const xml::Node* array_container(const XmpProperty& property) {
    // A property written as an attribute never holds an array.
    if (property.is_attribute()) return nullptr;
    const xml::Node& element = innermost_value(property.node());
    for (const xml::Node* child : element.children()) {
        // Non-rdf element children are passed over, and the first rdf:Bag, rdf:Seq or rdf:Alt
        // found is taken.
        if (!child->is_element() || child->namespace_uri() != ns::rdf) continue;
        const std::string_view local = child->local_name();
        if (local == "Bag" || local == "Seq" || local == "Alt") return child;
    }
    return nullptr;
}

// rdf:about, rdf:ID and rdf:nodeID, and the unqualified about and ID.
bool is_description_identifier(const xml::Attribute& attribute) {
    if (attribute.namespace_uri == ns::rdf) {
        return attribute.local_name == "about" || attribute.local_name == "ID" || attribute.local_name == "nodeID";
    }
    // Unqualified about and ID count whatever the description's namespace. An unqualified nodeID
    // does not count and stays a property.
    return !attribute.has_namespace() && (attribute.local_name == "about" || attribute.local_name == "ID");
}

bool is_extension_container(const XmpProperty& property) {
    // namespace_uri canonicalises, so either way of writing the extension namespace is recognised.
    return namespace_uri(property) == ns::pdfa_extension && local_name(property) == "schemas";
}

}  // namespace

std::optional<std::string_view> namespace_uri(const XmpProperty& property) {
    const std::string_view uri = property.is_attribute() ? std::string_view(property.xml_attribute().namespace_uri)
                                                         : property.node().namespace_uri();
    // An empty URI means no namespace, and only a non-empty URI is canonicalised.
    if (uri.empty()) return std::nullopt;
    return ns::canonical(uri);
}

std::string_view local_name(const XmpProperty& property) {
    return property.is_attribute() ? std::string_view(property.xml_attribute().local_name)
                                   : property.node().local_name();
}

std::optional<std::string_view> prefix(const XmpProperty& property, std::string_view text) {
    std::string_view qualified_name;
    if (property.is_attribute()) {
        const xml::Attribute& attribute = property.xml_attribute();
        // Compares the length with the remaining size instead of adding offset and length, so the
        // check cannot overflow. With a text of size 10, offset 8 and length 5, 5 > 2 gives none.
        if (attribute.name_offset > text.size() || attribute.name_length > text.size() - attribute.name_offset) {
            return std::nullopt;
        }
        const std::size_t end = attribute.name_offset + attribute.name_length;
        // A name range that would cut a multi-byte character gives none.
        if (!is_char_boundary(text, attribute.name_offset) || !is_char_boundary(text, end)) return std::nullopt;
        qualified_name = text.substr(attribute.name_offset, attribute.name_length);
    } else {
        auto name = element_qualified_name(property.node(), text);
        if (!name) return std::nullopt;
        qualified_name = *name;
    }
    const std::size_t colon = qualified_name.find(':');
    // An unprefixed name has no prefix.
    if (colon == std::string_view::npos) return std::nullopt;
    return qualified_name.substr(0, colon);
}

std::optional<std::string_view> value(const XmpProperty& property) {
    if (property.is_attribute()) return std::string_view(property.xml_attribute().value);
    const xml::Node& element = innermost_value(property.node());
    // The precedence is the rdf:value attribute, then rdf:resource, then the first text child; an
    // element with both rdf:resource and text reads as the resource.
    if (const xml::Attribute* rdf_value = find_attribute(element, ns::rdf, "value")) {
        return std::string_view(rdf_value->value);
    }
    if (const xml::Attribute* resource = find_attribute(element, ns::rdf, "resource")) {
        return std::string_view(resource->value);
    }
    const auto children = element.children();
    // Only the first child is examined. A comment before the text leaves the text unread, and
    // without element children the value is then the empty text.
    if (!children.empty() && children.front()->is_text()) return children.front()->text();
    // An empty element, or one with neither a leading text nor element children, reads as "".
    if (!has_element_child(element)) return std::string_view();
    return std::nullopt;
}

bool is_simple(const XmpProperty& property) {
    if (property.is_attribute()) return true;
    const xml::Node& element = innermost_value(property.node());
    // An array holds its container as an element child, so it is never simple.
    return !has_resource_parse_type(element) && !has_element_child(element);
}

std::optional<XmpArrayKind> array_kind(const XmpProperty& property) {
    const xml::Node* container = array_container(property);
    if (container == nullptr) return std::nullopt;
    const std::string_view local = container->local_name();
    if (local == "Bag") return XmpArrayKind::Bag;
    if (local == "Seq") return XmpArrayKind::Seq;
    // array_container returns only the three kinds, so anything else reaching here is Alt.
    return XmpArrayKind::Alt;
}

std::vector<const xml::Node*> array_items(const XmpProperty& property) {
    std::vector<const xml::Node*> items;
    const xml::Node* container = array_container(property);
    if (container == nullptr) return items;
    for (const xml::Node* child : container->children()) {
        // Children of the container other than rdf:li are skipped, not rejected.
        if (child->is_element(ns::rdf, "li")) items.push_back(child);
    }
    return items;
}

std::vector<XmpProperty> top_level_properties(const xml::Node& description, std::string_view text) {
    std::vector<XmpProperty> properties;
    for (const xml::Attribute& attribute : description.attributes()) {
        // Attributes come before element children, whatever their order in the text.
        if (!is_description_identifier(attribute)) properties.push_back(XmpProperty::attribute(description, attribute));
    }
    for (const xml::Node* child : description.children()) {
        // Exempted iX:changes elements are left out here, but identity is judged only for
        // attributes.
        if (child->is_element() && !is_ignored_ix_changes_property(*child, text)) {
            properties.push_back(XmpProperty::element(*child));
        }
    }
    return properties;
}

std::vector<XmpProperty> document_properties(const xml::Node& rdf_root, std::string_view text) {
    std::vector<XmpProperty> properties;
    for (const xml::Node* description : top_level_descriptions(rdf_root)) {
        auto own = top_level_properties(*description, text);
        properties.insert(properties.end(), own.begin(), own.end());
    }
    return properties;
}

std::vector<XmpProperty> xmp_properties(const xml::Node& rdf_root, std::string_view text) {
    std::vector<XmpProperty> properties = document_properties(rdf_root, text);
    // Removes every pdfaExtension:schemas container, not only the first.
    std::erase_if(properties, is_extension_container);
    return properties;
}

std::vector<XmpProperty> child_properties(const xml::Node& element) {
    std::vector<XmpProperty> properties;
    for (const xml::Attribute& attribute : element.attributes()) {
        // Unlike top_level_properties, this drops every xml and rdf attribute, xml:lang and
        // rdf:parseType included, but keeps unqualified attributes.
        if (attribute.namespace_uri == ns::xml || attribute.namespace_uri == ns::rdf) continue;
        properties.push_back(XmpProperty::attribute(element, attribute));
    }
    for (const xml::Node* child : element.children()) {
        if (child->is_element()) properties.push_back(XmpProperty::element(*child));
    }
    return properties;
}

std::vector<XmpProperty> fields(const std::vector<XmpProperty>& properties, std::string_view ns_uri,
                                std::string_view local) {
    std::vector<XmpProperty> selected;
    for (const XmpProperty& property : properties) {
        // An optional without a value never equals `ns_uri`, so properties without a namespace are
        // never selected.
        if (namespace_uri(property) == ns_uri && local_name(property) == local) selected.push_back(property);
    }
    return selected;
}

std::vector<const xml::Node*> property_nodes(const xml::Node& rdf_root, std::string_view ns_uri,
                                             std::string_view local) {
    std::vector<const xml::Node*> nodes;
    for (const xml::Node* description : top_level_descriptions(rdf_root)) {
        for (const xml::Node* child : description->children()) {
            // Attribute-form properties are not included, and exempted iX:changes elements are not
            // skipped here; the URI is canonicalised before comparing.
            if (child->is_element() && ns::canonical(child->namespace_uri()) == ns_uri &&
                child->local_name() == local) {
                nodes.push_back(child);
            }
        }
    }
    return nodes;
}

std::vector<std::string> property_values(const xml::Node& rdf_root, std::string_view text, std::string_view ns_uri,
                                         std::string_view local) {
    std::vector<std::string> values;
    // Uses xmp_properties, so attribute forms are included and the extension container is not. A
    // match without a value is skipped, not added as empty.
    for (const XmpProperty& property : xmp_properties(rdf_root, text)) {
        if (namespace_uri(property) != ns_uri || local_name(property) != local) continue;
        if (auto v = value(property)) values.emplace_back(*v);
    }
    return values;
}

std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
    if (property.is_attribute()) return std::nullopt;
    const xml::Node& element = innermost_value(property.node());
    // For parseType Resource the fields are the final element's own attributes and children.
    if (has_resource_parse_type(element)) return child_properties(element);
    const xml::Node* only = nullptr;
    for (const xml::Node* child : element.children()) {
        if (!child->is_element()) continue;
        // A second element child means the value is not a structure.
        if (only != nullptr) return std::nullopt;
        only = child;
    }
    // The single child must be rdf:Description; a typed node or an array gives none.
    if (only == nullptr || !only->is_element(ns::rdf, "Description")) return std::nullopt;
    return child_properties(*only);
}

}  // namespace vornel::metadata::property_view
