// Namespace URIs of the schemas whose properties and value types the schema
// checks know: the schemas of the XMP Specification (2004) with their value
// type namespaces, and the PDF/A extension schema namespaces of ISO 19005-1.
// The packet's own prefixes play no part in matching; the prefixes named
// here are the customary ones.
#pragma once

#include <string_view>

#include "metadata/namespaces.hpp"

namespace vornel::metadata::schema_ns {

// Schemas of the XMP Specification.
inline constexpr std::string_view dc = ns::dc;
inline constexpr std::string_view xmp = ns::xmp;
inline constexpr std::string_view xmp_rights = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view xmp_mm = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view xmp_bj = "http://ns.adobe.com/xap/1.0/bj/";
inline constexpr std::string_view xmp_tpg = "http://ns.adobe.com/xap/1.0/t/pg/";
inline constexpr std::string_view xmp_dm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr std::string_view pdf = ns::pdf;
inline constexpr std::string_view photoshop = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view crs = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr std::string_view tiff = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view exif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view aux = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr std::string_view pdfaid = ns::pdfaid;

// Namespaces of the fields of structured value types.
inline constexpr std::string_view st_ver = "http://ns.adobe.com/xap/1.0/sType/Version#";
inline constexpr std::string_view st_evt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
inline constexpr std::string_view st_ref = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
inline constexpr std::string_view st_dim = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline constexpr std::string_view st_fnt = "http://ns.adobe.com/xap/1.0/sType/Font#";
inline constexpr std::string_view st_job = "http://ns.adobe.com/xap/1.0/sType/Job#";
inline constexpr std::string_view xmp_g = "http://ns.adobe.com/xap/1.0/g/";
inline constexpr std::string_view xmp_g_img = "http://ns.adobe.com/xap/1.0/g/img/";

// The PDF/A extension schema mechanism.
inline constexpr std::string_view pdfa_extension = ns::pdfa_extension;
inline constexpr std::string_view pdfa_schema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view pdfa_property = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view pdfa_type = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view pdfa_field = "http://www.aiim.org/pdfa/ns/field#";

}  // namespace vornel::metadata::schema_ns
