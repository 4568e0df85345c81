// Gathering the values that XmpMetadata keeps: selections of top-level
// properties, language alternatives, ordered arrays and the normalisation of
// xml:lang values. Built on the property accessors of property_view.hpp.
//
// Everything here is pure and never fails: a missing or malformed piece
// reads as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

// The first property of the full top-level list (the pdfaExtension:schemas
// container included) with that namespace URI and local name.
std::optional<XmpProperty> first_document_property(const xml::Node& rdf_root, std::string_view text,
                                                   std::string_view namespace_uri, std::string_view local_name);
// As above, in the full top-level list `document_properties`
// (property_view::document_properties), listed once for several lookups.
std::optional<XmpProperty> first_document_property(const std::vector<XmpProperty>& document_properties,
                                                   std::string_view namespace_uri, std::string_view local_name);

// Whether some top-level property outside the pdfaExtension:schemas
// container lies in the namespace, whatever its local name.
bool contains_namespace_property(const xml::Node& rdf_root, std::string_view text, std::string_view namespace_uri);

// An xml:lang value in the form used to pick a language alternative: the
// text "x-default" stays as it is; otherwise spaces are dropped, "_" becomes
// "-", the second subtag is upper-cased and every other subtag lower-cased
// ("EN_us" gives "en-US", "X-Default" gives "x-DEFAULT").
std::string normalize_xmp_language(std::string_view language);

// The chosen item of a language alternative (an rdf:Alt whose items are all
// simple rdf:li elements with xml:lang): the x-default item, else the first
// item whose language begins with "x", else the first item. None for
// anything else, or when the chosen item has no value.
std::optional<std::string> localized_text_value(const XmpProperty& property);

// localized_text_value of each dc:description property element, where
// present.
std::vector<std::string> localized_text_values(const xml::Node& rdf_root);

// Whether the property is an array whose items all carry xml:lang and that
// is not a lone x-default item.
bool lang_alt_without_x_default(const XmpProperty& property);

// The values of the items of an rdf:Seq or rdf:Alt, when every item is
// simple and has a value; none for an rdf:Bag, no array, or any other item.
std::optional<std::vector<std::string>> ordered_array_values(const XmpProperty& property);

}  // namespace vornel::metadata
