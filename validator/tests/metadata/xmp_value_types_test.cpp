/*
 * Tests how a property's value is checked against an XMP type name. xmp_type_key folds a name into
 * a lower-case key, and signed_decimal and simple_value_matches judge simple text.
 * value_type_matches walks a property through arrays and structures against a type, whether the
 * property is in element, attribute, resource or qualified form; it uses built-in types and, when
 * given, declared extension types, which take precedence. xmp_type_is_known answers from
 * KnownTypeKeys sets that can be layered on a shared base. Each property is written into a
 * one-description rdf:RDF and parsed by Fragment, whose kept source text goes along with the node.
 */
#include "metadata/value_types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/extension_schemas.hpp"
#include "metadata/property_view.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {
namespace {

// rdf is declared here because Fragment writes the rdf:RDF itself. ex names the properties under
// test, and pt matches the field_namespace of the declared point type. The remaining prefixes are
// the field namespaces of the built-in structures used below.
const std::string kNamespaces =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:ex='urn:ex' xmlns:pt='urn:point'"
    " xmlns:xmpGImg='http://ns.adobe.com/xap/1.0/g/img/' xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
    " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#' xmlns:exif='http://ns.adobe.com/exif/1.0/'";

// One property written inside an rdf:Description, parsed for the test.
class Fragment {
public:
    // text_ is declared before document_, so it is filled first; the document is parsed from it,
    // and the same text goes with every property view. A failed parse is a non-fatal failure that
    // leaves document_ empty.
    explicit Fragment(const std::string& content, const std::string& attributes = "")
        : text_("<rdf:RDF" + kNamespaces + "><rdf:Description rdf:about=''" + attributes + ">" + content +
                "</rdf:Description></rdf:RDF>") {
        auto parsed = xml::Document::parse(text_);
        EXPECT_TRUE(parsed.has_value()) << parsed.error();
        if (parsed) document_.emplace(std::move(parsed).value());
    }

    // The first property of the description: its first attribute other than
    // rdf:about, else its first element child.
    XmpProperty property() const {
        // Goes from the root rdf:RDF to its first child, the one rdf:Description built above.
        const xml::Node& description = *document_->root().children().front()->children().front();
        const auto properties = property_view::top_level_properties(description, text_);
        return properties.front();
    }

private:
    std::string text_;
    std::optional<xml::Document> document_;
};

// With declared left null, only built-in types are known.
bool matches(const std::string& property, std::string_view type, const DeclaredValueTypes* declared = nullptr) {
    Fragment fragment(property);
    return value_type_matches(fragment.property(), type, declared);
}

TEST(XmpValueTypes, TypeKeysNormaliseChoiceWordingAndArrays) {
    // From the cases: the name is lower-cased and trimmed of ASCII white space, though not of a
    // no-break space, and Open or Closed Choice of is dropped, nested or not. A bare choice word
    // or an empty name becomes text. A trailing bare array word gets text appended, so Alt gives
    // alt text and even xalt gives xalt text, while lang alt is kept. With two spaces, Lang  Alt
    // is not taken as lang alt and gains text.
    const std::pair<const char*, const char*> cases[] = {
        {"Text", "text"},
        {"Closed Choice of Text", "text"},
        {"Open Choice of Integer", "integer"},
        {"Open Choice", "text"},
        {"Closed Choice", "text"},
        {"Choice", "text"},
        {"choice of text", "text"},
        {"Text choice", "text"},
        {"Open Choice of Open Choice of Text", "text"},
        {"bag Closed Choice of Text", "bag text"},
        {"Seq ProperName", "seq propername"},
        {"Lang Alt", "lang alt"},
        {"seq Lang Alt", "seq lang alt"},
        {"Lang  Alt", "lang  alt text"},
        {"Alt", "alt text"},
        {"bag", "bag text"},
        {"xalt", "xalt text"},
        {"al", "al"},
        {"OECF/SFR", "oecf/sfr"},
        {"", "text"},
        {" \t", "text"},
        {"  Integer\r\n", "integer"},
        {"\xC2\xA0Text", "\xC2\xA0text"},
        // Full lower-casing: dotted capital I and the final sigma.
        {"\xC4\xB0NTEGER", "i\xCC\x87nteger"},
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},
        {"\xCE\xA3", "\xCF\x83"},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(xmp_type_key(name), key) << '"' << name << '"';
}

TEST(XmpValueTypes, SignedDecimalBoundaries) {
    // When fractions are allowed, a point needs digits after it but none before it. One sign and
    // leading zeros pass; white space, exponents, commas, a second point or a bare sign fail. With
    // false, any point fails.
    for (const char* text : {"5", "-5", "+0.25", ".5", "-.5", "007", "+0"}) {
        EXPECT_TRUE(signed_decimal(text, true)) << text;
    }
    for (const char* text : {"5.", ".", "1e3", "1,5", " 5", "5 ", "", "+", "-", "1.2.3", "+-1", "\xEF\xBC\x95"}) {
        EXPECT_FALSE(signed_decimal(text, true)) << text;
    }
    for (const char* text : {"42", "-7", "+0"}) EXPECT_TRUE(signed_decimal(text, false)) << text;
    for (const char* text : {"4.2", ".5", "5.", ""}) EXPECT_FALSE(signed_decimal(text, false)) << text;
}

TEST(XmpValueTypes, SimpleGrammarBoundaries) {
    struct Case {
        const char* key;
        std::vector<const char*> valid;
        std::vector<const char*> invalid;
    };
    // Boolean takes only True and False as written. Mimetype needs one slash with text on both
    // sides and no parameters. Gpscoordinate needs two-digit degrees, then minutes with two
    // decimals or minutes and seconds, then an upper-case N, S, E or W, with no range check. Date
    // accepts the empty text, a year alone and forms up to nine fraction digits, with no range
    // check (month 13 passes); a T must join date and time, minutes take no fraction, and a zone
    // must be complete.
    const Case cases[] = {
        {"boolean", {"True", "False"}, {"true", "TRUE", "1", "", " True"}},
        {"integer", {"42", "-7", "+0"}, {"4.2", "", "1 000"}},
        {"real", {"4.2", ".5", "-3"}, {"5.", "", "e"}},
        {"mimetype",
         {"application/pdf", "image/svg+xml", "a.b/c_d-e"},
         {"text", "/plain", "text/", "a/b/c", "text/plain; charset=x", "tex t/plain", ""}},
        {"gpscoordinate",
         {"41,24.20N", "02,10,30W", "00,00,00S", "99,99.99E"},
         {"041,24,30N", "41,24.2028N", "41,24N", "41,24,30n", "41.24,30N", "41,24,30X", " 1,24,30N", ""}},
        {"xpath", {"/a/b[1]", "count(x) > 2"}, {"", "a[", "a b"}},
        {"date",
         {"", "2024", "-2024", "2024-01", "2024-01-02", "2024-01-02T03Z", "2024-01-02T03:04",
          "2024-01-02T03:04:05.123+01:00", "2024-13-45T99:99:99Z", "2024-01-02T03:04:05.123456789Z"},
         {"2024-01-02T03:04.5Z", "2024-01-02T03:04:05X01:00", "2024/01/02", "2024-01-02 03:04", "T", "-", "2024-",
          "2024-01-02T", "2024-01-02T03:04:05.Z", "2024-01-02T03:04:05Z+", "2024-01-02T03:04:05+01:"}},
    };
    for (const Case& c : cases) {
        for (const char* value : c.valid) EXPECT_TRUE(simple_value_matches(c.key, value)) << c.key << ' ' << value;
        for (const char* value : c.invalid) EXPECT_FALSE(simple_value_matches(c.key, value)) << c.key << ' ' << value;
    }
    // The types that accept any text, the empty text included.
    for (const char* key : {"text", "uri", "url", "agentname", "propername", "renditionclass", "rational", "locale"}) {
        EXPECT_TRUE(simple_value_matches(key, "")) << key;
        EXPECT_TRUE(simple_value_matches(key, "anything at all")) << key;
    }
    // Neither an unknown key nor a structure key accepts a simple value.
    EXPECT_FALSE(simple_value_matches("widget", "x"));
    EXPECT_FALSE(simple_value_matches("thumbnail", "x"));
}

TEST(XmpValueTypes, ArrayFormsAndLanguageAlternatives) {
    const std::string alt_two =
        "<ex:p><rdf:Alt><rdf:li xml:lang='x-default'>a</rdf:li><rdf:li xml:lang='en'>b</rdf:li></rdf:Alt></ex:p>";
    // A Lang Alt must be an rdf:Alt with tagged items. An empty Alt passes; a Seq of tagged items,
    // an Alt with an untagged item, or plain text fail.
    EXPECT_TRUE(matches(alt_two, "Lang Alt"));
    EXPECT_FALSE(matches("<ex:p><rdf:Seq><rdf:li xml:lang='en'>a</rdf:li></rdf:Seq></ex:p>", "Lang Alt"));
    EXPECT_FALSE(matches("<ex:p><rdf:Alt><rdf:li>a</rdf:li></rdf:Alt></ex:p>", "Lang Alt"));
    EXPECT_TRUE(matches("<ex:p><rdf:Alt/></ex:p>", "Lang Alt"));
    EXPECT_FALSE(matches("<ex:p>plain</ex:p>", "Lang Alt"));
    // Items of a language alternative are not examined further.
    EXPECT_TRUE(matches("<ex:p><rdf:Alt><rdf:li xml:lang='en' rdf:parseType='Resource'/></rdf:Alt></ex:p>",
                        "Lang Alt"));

    // The container kind must match the array word, and each item must match the item type. One
    // structured item, a plain value or a Seq under bag fails the whole check; an empty Bag
    // passes.
    EXPECT_TRUE(matches("<ex:p><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></ex:p>", "bag Text"));
    EXPECT_FALSE(matches(
        "<ex:p><rdf:Bag><rdf:li>a</rdf:li><rdf:li rdf:parseType='Resource'><ex:f>1</ex:f></rdf:li></rdf:Bag></ex:p>",
        "bag Text"));
    EXPECT_FALSE(matches("<ex:p>a</ex:p>", "bag Text"));
    EXPECT_FALSE(matches("<ex:p><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></ex:p>", "bag Text"));
    EXPECT_TRUE(matches("<ex:p><rdf:Seq><rdf:li>1</rdf:li><rdf:li>-2</rdf:li></rdf:Seq></ex:p>", "seq Integer"));
    EXPECT_FALSE(matches("<ex:p><rdf:Seq><rdf:li>1</rdf:li><rdf:li>x</rdf:li></rdf:Seq></ex:p>", "seq Integer"));
    EXPECT_TRUE(matches("<ex:p><rdf:Bag/></ex:p>", "bag Integer"));
    // The key for Alt is alt text, so untagged items pass here where Lang Alt refuses them.
    EXPECT_TRUE(matches("<ex:p><rdf:Alt><rdf:li>a</rdf:li></rdf:Alt></ex:p>", "Alt"));
    // An array of arrays.
    EXPECT_TRUE(matches("<ex:p><rdf:Seq><rdf:li><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></rdf:li></rdf:Seq></ex:p>",
                        "seq bag integer"));
}

TEST(XmpValueTypes, SimpleValuesInTheirForms) {
    for (const char* value : {"42", "-7", "+0"}) {
        EXPECT_TRUE(matches(std::string("<ex:p>") + value + "</ex:p>", "Integer")) << value;
    }
    for (const char* value : {"4.2", "", "1 000"}) {
        EXPECT_FALSE(matches(std::string("<ex:p>") + value + "</ex:p>", "Integer")) << value;
    }
    // Integer refuses a structure, even though its field holds 1.
    EXPECT_FALSE(matches("<ex:p rdf:parseType='Resource'><ex:f>1</ex:f></ex:p>", "Integer"));
    EXPECT_TRUE(matches("<ex:p>.5</ex:p>", "Real"));
    EXPECT_FALSE(matches("<ex:p>5.</ex:p>", "Real"));
    EXPECT_TRUE(matches("<ex:p>True</ex:p>", "Boolean"));
    EXPECT_FALSE(matches("<ex:p>true</ex:p>", "Boolean"));
    EXPECT_TRUE(matches("<ex:p>whatever</ex:p>", "Closed Choice of Text"));
    // An empty element gives the empty text, which Text accepts and Integer refuses.
    EXPECT_TRUE(matches("<ex:p/>", "Text"));
    // Attribute form, a resource reference and a qualified value.
    Fragment attribute("", " ex:n='5'");
    // The attribute value 5 counts as simple text: it matches Integer but neither an array type
    // nor a structure type.
    EXPECT_TRUE(value_type_matches(attribute.property(), "Integer", nullptr));
    EXPECT_FALSE(value_type_matches(attribute.property(), "Boolean", nullptr));
    EXPECT_FALSE(value_type_matches(attribute.property(), "bag Integer", nullptr));
    EXPECT_FALSE(value_type_matches(attribute.property(), "Thumbnail", nullptr));
    // The rdf:resource text is checked as the value. In the qualified form only rdf:value is
    // checked, and the ex:q qualifier beside it is ignored.
    EXPECT_TRUE(matches("<ex:p rdf:resource='12'/>", "Integer"));
    EXPECT_TRUE(matches("<ex:p><rdf:Description><rdf:value>42</rdf:value><ex:q>x</ex:q></rdf:Description></ex:p>",
                        "Integer"));
    EXPECT_FALSE(matches("<ex:p><rdf:Description><rdf:value>4x</rdf:value></rdf:Description></ex:p>", "Integer"));
}

TEST(XmpValueTypes, BuiltInStructures) {
    const std::string thumbnail_fields = "<xmpGImg:width>100</xmpGImg:width><xmpGImg:format>JPEG</xmpGImg:format>";
    // Thumbnail may be written with parseType Resource, a nested rdf:Description, or field
    // attributes on that description. Each field must be listed by the structure, in its
    // namespace, with the exact case, and hold a value of the field's type. An empty structure
    // passes; plain text or two descriptions fail.
    EXPECT_TRUE(matches("<ex:t rdf:parseType='Resource'>" + thumbnail_fields + "</ex:t>", "Thumbnail"));
    EXPECT_TRUE(matches("<ex:t><rdf:Description>" + thumbnail_fields + "</rdf:Description></ex:t>", "Thumbnail"));
    EXPECT_TRUE(matches("<ex:t><rdf:Description xmpGImg:width='7'/></ex:t>", "Thumbnail"));
    EXPECT_FALSE(matches(
        "<ex:t rdf:parseType='Resource'>" + thumbnail_fields + "<xmpGImg:depth>8</xmpGImg:depth></ex:t>", "Thumbnail"));
    EXPECT_FALSE(matches("<ex:t rdf:parseType='Resource'><ex:width>100</ex:width></ex:t>", "Thumbnail"));
    EXPECT_FALSE(matches("<ex:t rdf:parseType='Resource'><xmpGImg:Width>100</xmpGImg:Width></ex:t>", "Thumbnail"));
    EXPECT_FALSE(matches("<ex:t rdf:parseType='Resource'><xmpGImg:width>wide</xmpGImg:width></ex:t>", "Thumbnail"));
    EXPECT_TRUE(matches("<ex:t rdf:parseType='Resource'/>", "Thumbnail"));
    EXPECT_FALSE(matches("<ex:t>JPEG</ex:t>", "Thumbnail"));
    EXPECT_FALSE(matches("<ex:t><rdf:Description/><rdf:Description/></ex:t>", "Thumbnail"));

    const std::string page = "<stDim:w>8.5</stDim:w><stDim:h>11</stDim:h><stDim:unit>inch</stDim:unit>";
    EXPECT_TRUE(matches("<ex:d rdf:parseType='Resource'>" + page + "</ex:d>", "Dimensions"));
    EXPECT_FALSE(matches("<ex:d rdf:parseType='Resource'><stDim:w>wide</stDim:w></ex:d>", "Dimensions"));

    // Fields of built-in structures use the other built-in types in turn.
    const std::string event = "<rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action>"
                              "<stEvt:when>2024-01-02T03:04:05Z</stEvt:when></rdf:li>";
    // ResourceEvent checks stEvt:when as a date, so yesterday fails. CFAPattern accepts a Seq
    // inside exif:Values.
    EXPECT_TRUE(matches("<ex:h><rdf:Seq>" + event + "</rdf:Seq></ex:h>", "seq ResourceEvent"));
    EXPECT_FALSE(matches("<ex:h><rdf:Seq><rdf:li rdf:parseType='Resource'><stEvt:when>yesterday</stEvt:when></rdf:li>"
                         "</rdf:Seq></ex:h>",
                         "seq ResourceEvent"));
    EXPECT_TRUE(matches("<ex:c rdf:parseType='Resource'><exif:Values><rdf:Seq><rdf:li>1</rdf:li></rdf:Seq>"
                        "</exif:Values><exif:Rows>1</exif:Rows></ex:c>",
                        "CFAPattern"));

    // The field table test on its own.
    Fragment fields("<ex:t rdf:parseType='Resource'><xmpGImg:width>1</xmpGImg:width></ex:t>");
    // structured_xmp_fields lists the value's fields. Against the thumbnail table they pass, but
    // an empty table or another namespace refuses the width field, and an empty field list passes
    // whatever the table.
    const auto listed = property_view::structured_xmp_fields(fields.property());
    ASSERT_TRUE(listed.has_value());
    const StructuredType* thumbnail = find_builtin_structured_type("thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_TRUE(structured_xmp_value_matches(*listed, thumbnail->field_namespace, thumbnail->fields, nullptr));
    EXPECT_FALSE(structured_xmp_value_matches(*listed, thumbnail->field_namespace, {}, nullptr));
    EXPECT_FALSE(structured_xmp_value_matches(*listed, "urn:other", thumbnail->fields, nullptr));
    EXPECT_TRUE(structured_xmp_value_matches({}, "urn:other", {}, nullptr));
    // Pins the number of built-in structures, so adding or removing one changes this count.
    EXPECT_EQ(builtin_structured_types().size(), 20u);
}

TEST(XmpValueTypes, UnknownTypesAndAny) {
    EXPECT_FALSE(matches("<ex:p>x</ex:p>", "Widget"));
    EXPECT_FALSE(matches("<ex:p>x</ex:p>", "Time"));  // a structure, not a simple type
    for (const char* value : {"<ex:p>x</ex:p>", "<ex:p rdf:parseType='Resource'><ex:a>1</ex:a></ex:p>",
                              "<ex:p><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></ex:p>"}) {
        // any matches plain, structured and array values, whatever its case and surrounding
        // spaces.
        EXPECT_TRUE(matches(value, "any")) << value;
        EXPECT_TRUE(matches(value, " Any ")) << value;
    }
}

TEST(XmpValueTypes, DeclaredTypesComeBeforeBuiltInOnes) {
    DeclaredValueTypes declared;
    declared["mytype"] = ExtensionTypeDefinition{};
    ExtensionTypeDefinition point;
    point.field_namespace = "urn:point";
    point.fields = {{"x", "Integer"}, {"y", "Integer"}, {"tags", "bag MyType"}};
    declared["point"] = point;
    // A declaration gives a built-in key another meaning in its namespace.
    declared["dimensions"] = ExtensionTypeDefinition{};

    // An empty definition accepts simple text, also under choice wording, and refuses a structure.
    // Without declared, MyType is unknown and refuses plain text.
    EXPECT_TRUE(matches("<ex:p>x</ex:p>", "Closed Choice of MyType", &declared));
    EXPECT_FALSE(matches("<ex:p rdf:parseType='Resource'><ex:a>1</ex:a></ex:p>", "MyType", &declared));
    EXPECT_FALSE(matches("<ex:p>x</ex:p>", "MyType", nullptr));
    // Declaring dimensions with an empty definition replaces the built-in structure, so plain text
    // now matches.
    EXPECT_TRUE(matches("<ex:p>8.5 x 11</ex:p>", "Dimensions", &declared));

    const auto point_value = [](const std::string& fields) {
        return "<ex:p rdf:parseType='Resource'>" + fields + "</ex:p>";
    };
    // Point fields must be in urn:point, be declared and match their types. An empty structure
    // passes, tags resolves bag MyType through the same declarations, and plain text fails. seq
    // Point checks each item as a Point.
    EXPECT_TRUE(matches(point_value("<pt:x>1</pt:x><pt:y>2</pt:y>"), "Point", &declared));
    EXPECT_TRUE(matches(point_value(""), "Point", &declared));
    EXPECT_TRUE(matches(point_value("<pt:tags><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></pt:tags>"), "Point", &declared));
    EXPECT_FALSE(matches(point_value("<pt:x>a</pt:x>"), "Point", &declared));
    EXPECT_FALSE(matches(point_value("<ex:x>1</ex:x>"), "Point", &declared));
    EXPECT_FALSE(matches(point_value("<pt:z>1</pt:z>"), "Point", &declared));
    EXPECT_FALSE(matches("<ex:p>1,2</ex:p>", "Point", &declared));
    EXPECT_TRUE(matches("<ex:p><rdf:Seq><rdf:li rdf:parseType='Resource'><pt:x>1</pt:x></rdf:li></rdf:Seq></ex:p>",
                        "seq Point", &declared));

    // The field test of one declared type.
    Fragment value(point_value("<pt:x>1</pt:x><pt:q>1</pt:q><ex:x>1</ex:x><pt:y>b</pt:y>"));
    const auto fields = property_view::structured_xmp_fields(value.property());
    ASSERT_TRUE(fields && fields->size() == 4u);
    // The fields come in document order. pt:x holding 1 matches; pt:q is not declared, ex:x is in
    // another namespace, and pt:y holds b, which is not an integer.
    EXPECT_TRUE(extension_xmp_value_matches((*fields)[0], point, &declared));
    EXPECT_FALSE(extension_xmp_value_matches((*fields)[1], point, &declared));
    EXPECT_FALSE(extension_xmp_value_matches((*fields)[2], point, &declared));
    EXPECT_FALSE(extension_xmp_value_matches((*fields)[3], point, &declared));
}

TEST(XmpValueTypes, DeepValuesAreWalkedWithoutRecursion) {
    // The type has one bag word per nesting level. A wrong leaf, or one bag word more than there
    // are levels, must fail.
    constexpr int depth = 5000;
    std::string open;
    std::string close;
    std::string type;
    for (int i = 0; i < depth; ++i) {
        open += "<rdf:Bag><rdf:li>";
        close = "</rdf:li></rdf:Bag>" + close;
        type += "bag ";
    }
    EXPECT_TRUE(matches("<ex:p>" + open + "7" + close + "</ex:p>", type + "integer"));
    EXPECT_FALSE(matches("<ex:p>" + open + "x" + close + "</ex:p>", type + "integer"));
    EXPECT_FALSE(matches("<ex:p>" + open + "7" + close + "</ex:p>", type + "bag integer"));
}

TEST(XmpValueTypes, KnownTypesStripArrayWords) {
    // Leading bag, seq and alt words, each followed by one space, are stripped and the rest looked
    // up. Time and Media are not among the built-in names, and bagtext, a doubled space or an
    // unknown word before text fail.
    KnownTypeKeys known(builtin_value_type_names());
    for (const char* name : {"Text", "bag seq text", "Alt", "Lang Alt", "bag Lang Alt", "seq Closed Choice of Integer",
                             "Thumbnail", "OECF/SFR"}) {
        EXPECT_TRUE(xmp_type_is_known(name, known)) << name;
    }
    for (const char* name : {"Widget", "bagtext", "bag  text", "xxx text", "abag text", "Time", "Media"}) {
        EXPECT_FALSE(xmp_type_is_known(name, known)) << name;
    }
    known.insert("bag widget");
    // seq Bag Widget is known by stripping seq and reaching the inserted bag widget. Widget alone
    // is not known, since stripping only ever removes words.
    EXPECT_TRUE(xmp_type_is_known("seq Bag Widget", known));
    EXPECT_TRUE(xmp_type_is_known("bag widget", known));
    EXPECT_FALSE(xmp_type_is_known("Widget", known));
    // A set layered on a shared base answers for both.
    KnownTypeKeys layered(&known);
    layered.insert("gadget");
    EXPECT_TRUE(xmp_type_is_known("alt Gadget", layered));
    EXPECT_TRUE(xmp_type_is_known("seq bag widget", layered));
    EXPECT_TRUE(xmp_type_is_known("Lang Alt", layered));
    EXPECT_FALSE(xmp_type_is_known("Gadget", known));

    std::string long_chain;
    for (int i = 0; i < 50000; ++i) long_chain += i % 2 ? "bag " : "seq ";
    EXPECT_TRUE(xmp_type_is_known(long_chain + "text", known));
    EXPECT_FALSE(xmp_type_is_known(long_chain + "textx", known));
    KnownTypeKeys own;
    // own holds the chain without its first word, plus t. The full chain reaches that key after
    // stripping one word; the chain missing two words is shorter than the key and cannot reach it.
    own.insert(long_chain.substr(4) + "t");
    EXPECT_TRUE(xmp_type_is_known(long_chain + "t", own));
    EXPECT_FALSE(xmp_type_is_known(long_chain.substr(8) + "t", own));
}

}  // namespace
}  // namespace vornel::metadata
