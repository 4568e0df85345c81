/*
 * Checks that a packet's RDF keeps to the grammar XMP allows, and returns the first violation as a
 * message, or none. validate_node_element and validate_property_element_list call each other: a
 * node element's attributes become properties, and each property element is classed by
 * choose_production as literal, resource, parseType Resource or empty, then handed to that
 * production's validator. Each validator records the property's name in its holder's RdfNodeState
 * through add_child, which rejects duplicates, and builds a nested state for the value's
 * qualifiers and fields. When the property is rdf:value, that nested state is kept as the holder's
 * value_node so fixup_qualified_value can merge it. top_level_about is shared across the whole
 * walk so that every top-level rdf:about agrees.
 */
#include "metadata/rdf_grammar.hpp"

#include <utf8proc.h>

#include <fmt/format.h>

#include "metadata/namespaces.hpp"
#include "metadata/packet.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::metadata {

namespace {

using Message = std::optional<std::string>;

// Control, format, surrogate, private-use and unassigned code points, line and paragraph
// separators, and every space separator except U+0020 count as invisible; U+00A0, for example,
// does.
bool is_invisible(char32_t c) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        case UTF8PROC_CATEGORY_ZS:
            return c != U' ';
        default:
            return false;
    }
}

// The name between double quotes, with quotes and backslashes escaped and
// characters that would not show written as \u{hex}.
std::string quoted_debug(std::string_view name) {
    // Walks the name one code point at a time, keeping `begin` so a visible character can be
    // copied as its own bytes.
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t begin = i;
        const char32_t c = utf8::decode_next_per_byte(name, i);
        if (c == U'"' || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (is_invisible(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(name.substr(begin, i - begin));
        }
    }
    out.push_back('"');
    return out;
}

bool is_xml_lang(const xml::Attribute& attribute) { return attribute.is(ns::xml, "lang"); }

bool is_array_node(const xml::Node& element) {
    return element.is_element(ns::rdf, "Bag") || element.is_element(ns::rdf, "Seq") ||
           element.is_element(ns::rdf, "Alt");
}

// Keeps `state` as the holder's rdf:value state when the property was
// rdf:value.
void keep_value_node(bool is_value, RdfNodeState& holder, std::unique_ptr<RdfNodeState> state) {
    // Otherwise the nested state is dropped once its checks are done.
    if (is_value) holder.value_node = std::move(state);
}

enum class Production { Literal, Resource, ParseTypeResource, Empty };

Expected<Production, std::string> choose_production(const xml::Node& element) {
    const auto attributes = element.attributes();
    // Four or more attributes send the element to the empty-property check, whatever they are.
    if (attributes.size() >= 4) return Production::Empty;
    for (const xml::Attribute& attribute : attributes) {
        // xml:lang never decides the production.
        if (is_xml_lang(attribute)) continue;
        const RdfTerm term = rdf_attribute_term(element, attribute);
        if (term == RdfTerm::datatype) return Production::Literal;
        if (term == RdfTerm::parseType) {
            if (attribute.value == "Resource") return Production::ParseTypeResource;
            if (attribute.value == "Literal") {
                return unexpected(std::string("rdf:parseType Literal is not allowed in XMP"));
            }
            if (attribute.value == "Collection") {
                return unexpected(std::string("rdf:parseType Collection is not allowed in XMP"));
            }
            // Any other parseType value, such as "Other", is an error.
            return unexpected(std::string("unsupported rdf:parseType value"));
        }
        // The first attribute that is neither xml:lang, rdf:datatype nor rdf:parseType decides, so
        // a field attribute written before rdf:datatype chooses the empty production.
        return Production::Empty;
    }
    const auto children = element.children();
    // Without deciding attributes or children, the element is an empty property.
    if (children.empty()) return Production::Empty;
    for (const xml::Node* child : children) {
        // An element or processing-instruction child makes it a resource property; text and
        // comments alone make it a literal.
        if (child->is_element() || child->is_processing_instruction()) return Production::Resource;
    }
    return Production::Literal;
}

}  // namespace

RdfTerm rdf_term(std::string_view namespace_uri, std::string_view local_name) {
    // Compares against the exact rdf URI, with no canonicalisation.
    if (namespace_uri != ns::rdf) return RdfTerm::None;
    if (local_name == "RDF") return RdfTerm::RDF;
    if (local_name == "ID") return RdfTerm::ID;
    if (local_name == "about") return RdfTerm::about;
    if (local_name == "parseType") return RdfTerm::parseType;
    if (local_name == "resource") return RdfTerm::resource;
    if (local_name == "nodeID") return RdfTerm::nodeID;
    if (local_name == "datatype") return RdfTerm::datatype;
    if (local_name == "Description") return RdfTerm::Description;
    if (local_name == "li") return RdfTerm::li;
    // These three names map to OldTerm, which the callers reject like any other term not allowed
    // in that place.
    if (local_name == "aboutEach" || local_name == "aboutEachPrefix" || local_name == "bagID") return RdfTerm::OldTerm;
    return RdfTerm::None;
}

RdfTerm rdf_attribute_term(const xml::Node& element, const xml::Attribute& attribute) {
    // A namespaced attribute is judged by its namespace. Unqualified ID and about are rdf terms
    // only on an element in the rdf namespace, so an unqualified about on a typed node reads as
    // None.
    if (attribute.has_namespace()) return rdf_term(attribute.namespace_uri, attribute.local_name);
    if (element.namespace_uri() == ns::rdf) {
        if (attribute.local_name == "ID") return RdfTerm::ID;
        if (attribute.local_name == "about") return RdfTerm::about;
    }
    return RdfTerm::None;
}

Expected<bool, std::string> RdfNodeState::add_child(std::string_view namespace_uri, std::string_view local_name) {
    // An unqualified name is rejected, quoted through quoted_debug so that invisible characters
    // show.
    if (namespace_uri.empty()) {
        return unexpected(fmt::format("property {} has no XML namespace", quoted_debug(local_name)));
    }
    // The name is canonicalised, so the two ways of writing the Dublin Core URI collide as
    // duplicates.
    const std::string_view uri = ns::canonical(namespace_uri);
    bool is_value = false;
    if (uri == ns::rdf) {
        // rdf:li is never recorded, so any number of items may share it, but it is allowed only in
        // an array.
        if (local_name == "li") {
            if (kind != RdfNodeKind::Array) return unexpected(std::string("misplaced rdf:li element"));
            return false;
        }
        if (local_name == "value") {
            // rdf:value is allowed only in a structure, and the true result tells the caller to
            // keep its nested state as value_node.
            if (kind != RdfNodeKind::Structure) return unexpected(std::string("misplaced rdf:value element"));
            is_value = true;
        }
    }
    // The set holds (URI, local name) pairs, so a second insert of the same name reports a
    // duplicate declaration.
    if (!children.emplace(uri, local_name).second) {
        return unexpected(fmt::format("XMP property {{{}}}{} is declared more than once", uri, local_name));
    }
    return is_value;
}

std::optional<std::string> RdfNodeState::add_qualifier(std::string_view namespace_uri, std::string_view local_name) {
    const std::string_view uri = ns::canonical(namespace_uri);
    if (!qualifiers.emplace(uri, local_name).second) {
        return fmt::format("duplicate qualifier {{{}}}{}", uri, local_name);
    }
    return std::nullopt;
}

// Merges the rdf:value node's qualifiers, then this node's other fields, into this node's
// qualifiers, and fails on the first clash. It does nothing when no rdf:value was seen.
std::optional<std::string> RdfNodeState::fixup_qualified_value() {
    if (!value_node) return std::nullopt;
    for (const XmpNameEntry& entry : value_node->qualifiers) {
        if (!qualifiers.insert(entry).second) return "duplicate qualifier on rdf:value property";
    }
    for (const XmpNameEntry& entry : children) {
        // The rdf:value entry itself is skipped, since it is the value and not a qualifier.
        if (entry.name.first == ns::rdf && entry.name.second == "value") continue;
        if (!qualifiers.insert(entry).second) return "duplicate field and qualifier on rdf:value property";
    }
    return std::nullopt;
}

// Blank means tab to CR, U+001C to space, and the listed Unicode spaces. U+00A0 and U+2007 are not
// blank, so text holding them fails as "expected RDF element". Empty text is blank.
bool text_is_whitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::decode_next_per_byte(text, i);
        const bool blank = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
                           c == 0x2029 || c == 0x205F || c == 0x3000;
        if (!blank) return false;
    }
    return true;
}

std::optional<std::string> validate_property_element_list(const xml::Node& element, bool node_element_list,
                                                          bool exempt_ix_changes, RdfNodeState& state,
                                                          std::string& top_level_about, std::string_view text) {
    for (const xml::Node* child : element.children()) {
        // Comments are allowed anywhere among the children.
        if (child->is_comment()) continue;
        if (!child->is_element()) {
            if (child->is_text() && text_is_whitespace(child->text())) continue;
            return "expected RDF element";
        }
        if (node_element_list) {
            // In node-list mode each child is validated as a top-level node element against the
            // same `state`.
            if (auto m = validate_node_element(*child, true, state, top_level_about, text)) return m;
            continue;
        }
        // The iX:changes exemption applies only when the caller asks for it, which
        // validate_node_element does for top-level elements.
        if (exempt_ix_changes && is_ignored_ix_changes_property(*child, text)) continue;
        // Any name that rdf_term maps to None is allowed, including rdf:value and rdf:Bag, as is
        // rdf:li. Names such as rdf:Description or rdf:about are rejected.
        switch (rdf_term(child->namespace_uri(), child->local_name())) {
            case RdfTerm::None:
            case RdfTerm::li:
                break;
            default:
                return "invalid RDF property-element name";
        }
        auto production = choose_production(*child);
        if (!production) return std::move(production).error();
        Message m;
        switch (*production) {
            case Production::Literal:
                m = validate_literal_property(*child, state);
                break;
            case Production::Resource:
                m = validate_resource_property(*child, state, top_level_about, text);
                break;
            case Production::ParseTypeResource:
                m = validate_parse_type_resource(*child, state, top_level_about, text);
                break;
            case Production::Empty:
                m = validate_empty_property(*child, state);
                break;
        }
        if (m) return m;
    }
    return std::nullopt;
}

std::optional<std::string> validate_node_element(const xml::Node& element, bool is_top_level, RdfNodeState& state,
                                                 std::string& top_level_about, std::string_view text) {
    const RdfTerm term = rdf_term(element.namespace_uri(), element.local_name());
    if (term != RdfTerm::Description && term != RdfTerm::None) {
        return "node element must be rdf:Description or a typed node";
    }
    // A top-level node must be rdf:Description; typed nodes are allowed only nested.
    if (is_top_level && term == RdfTerm::None) return "top-level typed RDF node is not allowed";

    bool has_identity = false;
    for (const xml::Attribute& attribute : element.attributes()) {
        const RdfTerm attribute_term = rdf_attribute_term(element, attribute);
        switch (attribute_term) {
            case RdfTerm::ID:
            case RdfTerm::about:
            case RdfTerm::nodeID:
                // At most one of these attributes is allowed on a node, for example rdf:about
                // together with rdf:nodeID fails.
                if (has_identity) return "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes";
                has_identity = true;
                // Only a non-empty top-level rdf:about takes part. The first one sets
                // top_level_about, and a later about="b" after about="a" fails; an empty about is
                // always accepted.
                if (is_top_level && attribute_term == RdfTerm::about && !attribute.value.empty()) {
                    if (top_level_about.empty()) {
                        top_level_about = attribute.value;
                    } else if (top_level_about != attribute.value) {
                        return "mismatched top-level rdf:about values";
                    }
                }
                break;
            case RdfTerm::None: {
                // Other attributes are properties of the node, recorded in `state`, so an
                // attribute and an element of the same name clash as duplicates.
                auto added = state.add_child(attribute.namespace_uri, attribute.local_name);
                if (!added) return std::move(added).error();
                break;
            }
            default:
                return "invalid RDF node-element attribute";
        }
    }
    // The exemption for iX:changes follows is_top_level.
    return validate_property_element_list(element, false, is_top_level, state, top_level_about, text);
}

std::optional<std::string> validate_literal_property(const xml::Node& element, RdfNodeState& state) {
    auto added = state.add_child(element.namespace_uri(), element.local_name());
    if (!added) return std::move(added).error();
    auto literal = state.nested(RdfNodeKind::Simple);
    for (const xml::Attribute& attribute : element.attributes()) {
        if (is_xml_lang(attribute)) {
            if (auto m = literal->add_qualifier(attribute.namespace_uri, attribute.local_name)) return m;
        } else if (!(attribute.is(ns::rdf, "ID") || attribute.is(ns::rdf, "datatype"))) {
            return "invalid literal-property attribute";
        }
    }
    for (const xml::Node* child : element.children()) {
        // Text and comments are the allowed content of a literal.
        if (child->is_element() || child->is_processing_instruction()) return "invalid child of literal RDF property";
    }
    keep_value_node(*added, state, std::move(literal));
    return std::nullopt;
}

std::optional<std::string> validate_resource_property(const xml::Node& element, RdfNodeState& state,
                                                      std::string& top_level_about, std::string_view text) {
    auto added = state.add_child(element.namespace_uri(), element.local_name());
    if (!added) return std::move(added).error();
    bool has_lang = false;
    for (const xml::Attribute& attribute : element.attributes()) {
        if (is_xml_lang(attribute)) {
            has_lang = true;
        } else if (!attribute.is(ns::rdf, "ID")) {
            return "invalid resource-property attribute";
        }
    }
    const xml::Node* node = nullptr;
    // Counts children other than comments and blank text, and exactly one element must remain. A
    // node followed by non-blank text gives kept = 2 and fails.
    std::size_t kept = 0;
    for (const xml::Node* child : element.children()) {
        if (child->is_comment() || (child->is_text() && text_is_whitespace(child->text()))) continue;
        ++kept;
        node = child;
    }
    if (kept != 1 || !node->is_element()) return "resource property must contain exactly one RDF node element";

    // A Bag, Seq or Alt gets an array state, so its rdf:li children pass add_child; anything else
    // gets a structure state.
    const bool is_array = is_array_node(*node);
    auto resource = state.nested(is_array ? RdfNodeKind::Array : RdfNodeKind::Structure);
    if (has_lang) {
        if (auto m = resource->add_qualifier(ns::xml, "lang")) return m;
    }
    if (!is_array && node->namespace_uri() != ns::rdf && node->local_name() != "Description") {
        // A typed node's type is a qualifier of the structure.
        if (auto m = resource->add_qualifier(ns::rdf, "type")) return m;
    }
    // The node element is checked against the nested state, so its attributes and properties
    // become fields or items of this value. It is not top level, so no about check or iX:changes
    // exemption applies.
    if (auto m = validate_node_element(*node, false, *resource, top_level_about, text)) return m;
    if (auto m = resource->fixup_qualified_value()) return m;
    keep_value_node(*added, state, std::move(resource));
    return std::nullopt;
}

std::optional<std::string> validate_parse_type_resource(const xml::Node& element, RdfNodeState& state,
                                                        std::string& top_level_about, std::string_view text) {
    auto added = state.add_child(element.namespace_uri(), element.local_name());
    if (!added) return std::move(added).error();
    // The property elements sit directly inside `element`, so they are checked against this
    // structure, with no exemption.
    auto structure = state.nested(RdfNodeKind::Structure);
    for (const xml::Attribute& attribute : element.attributes()) {
        if (is_xml_lang(attribute)) {
            if (auto m = structure->add_qualifier(attribute.namespace_uri, attribute.local_name)) return m;
        } else if (!(attribute.is(ns::rdf, "ID") || attribute.is(ns::rdf, "parseType"))) {
            return "invalid rdf:parseType Resource attribute";
        }
    }
    if (auto m = validate_property_element_list(element, false, false, *structure, top_level_about, text)) return m;
    if (auto m = structure->fixup_qualified_value()) return m;
    keep_value_node(*added, state, std::move(structure));
    return std::nullopt;
}

std::optional<std::string> validate_empty_property(const xml::Node& element, RdfNodeState& state) {
    for (const xml::Node* child : element.children()) {
        // Anything but comments inside an empty property is rejected.
        if (!child->is_comment()) return "nested content is not allowed on an empty RDF property";
    }

    // First pass: the attribute that gives the value (rdf:resource or
    // rdf:value), if any, and whether any attribute is a field.
    const xml::Attribute* remembered = nullptr;
    bool resource_seen = false;
    bool node_id_seen = false;
    bool has_fields = false;
    for (const xml::Attribute& attribute : element.attributes()) {
        if (is_xml_lang(attribute)) continue;
        if (attribute.is(ns::rdf, "value")) {
            // rdf:value after rdf:resource conflicts; rdf:value before rdf:resource is caught in
            // the resource case.
            if (resource_seen) return "conflicting rdf:value and rdf:resource";
            remembered = &attribute;
            continue;
        }
        switch (rdf_attribute_term(element, attribute)) {
            case RdfTerm::ID:
                break;
            case RdfTerm::resource:
                // A second value source is rejected in either order, as is rdf:resource after
                // rdf:nodeID.
                if (node_id_seen || remembered != nullptr) return "conflicting rdf:resource, rdf:nodeID, or rdf:value";
                remembered = &attribute;
                resource_seen = true;
                break;
            case RdfTerm::nodeID:
                if (resource_seen) return "conflicting rdf:resource and rdf:nodeID";
                node_id_seen = true;
                break;
            case RdfTerm::None:
                has_fields = true;
                break;
            default:
                // Reached by terms such as rdf:about, rdf:parseType or rdf:datatype.
                return "unrecognized empty-property attribute";
        }
    }

    auto added = state.add_child(element.namespace_uri(), element.local_name());
    if (!added) return std::move(added).error();
    // Field attributes without rdf:value or rdf:resource make a structure; otherwise the value is
    // simple. So <p q:a="1"/> is a structure with field a, while <p rdf:resource="u" q:a="1"/> is
    // a simple value with qualifier q:a.
    const bool is_structure = remembered == nullptr && has_fields;
    auto empty = state.nested(is_structure ? RdfNodeKind::Structure : RdfNodeKind::Simple);

    // Second pass: fields of a structure, or qualifiers of a simple value.
    for (const xml::Attribute& attribute : element.attributes()) {
        // The attribute that gives the value is neither field nor qualifier.
        if (&attribute == remembered) continue;
        const RdfTerm term = rdf_attribute_term(element, attribute);
        // Identity attributes were handled in the first pass.
        if (term == RdfTerm::ID || term == RdfTerm::nodeID) continue;
        if (is_structure) {
            if (is_xml_lang(attribute)) {
                if (auto m = empty->add_qualifier(attribute.namespace_uri, attribute.local_name)) return m;
            } else {
                auto field = empty->add_child(attribute.namespace_uri, attribute.local_name);
                if (!field) return std::move(field).error();
            }
        } else {
            // For a simple value every remaining attribute, xml:lang included, is a qualifier and
            // must have a namespace.
            if (!attribute.has_namespace()) return "qualifier has no XML namespace";
            if (auto m = empty->add_qualifier(attribute.namespace_uri, attribute.local_name)) return m;
        }
    }
    keep_value_node(*added, state, std::move(empty));
    return std::nullopt;
}

}  // namespace vornel::metadata
