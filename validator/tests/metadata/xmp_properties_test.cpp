// The values that XmpMetadata gathers from a packet: attribute and element
// forms, qualified values, language alternatives, ordered arrays, the
// namespace flags, and the normalisation of xml:lang values. Whole packets
// go through parse_xmp; the functions that take a property are also called
// on a parsed tree directly.
#include "metadata/properties.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/extraction.hpp"
#include "metadata/namespaces.hpp"
#include "metadata/packet.hpp"
#include "metadata/parse.hpp"
#include "metadata/property_view.hpp"
#include "platform/xml/tree.hpp"
#include "support/xmp_tree.hpp"
#include "support/xmp_packet.hpp"

namespace vornel::metadata {
namespace {

using Values = std::vector<std::string>;

// Every packet binds these prefixes, so a namespace flag can only come from a property that uses
// one. olddc carries the legacy Dublin Core URI, which the title test reads through olddc:title.
const std::string kDeclarations =
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:olddc='http://purl.org/dc/1.1/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
    " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'";

// A packet whose rdf:RDF holds `descriptions`.
std::string packet(const std::string& descriptions) { return test::xmp_packet(descriptions, kDeclarations); }

using test::xmp_description;

std::string alt(const std::string& items) { return "<rdf:Alt>" + items + "</rdf:Alt>"; }
// The xml:lang text goes in verbatim, so cases can pass tags such as X-Default unnormalised.
std::string li(const std::string& lang, const std::string& text) {
    return "<rdf:li xml:lang='" + lang + "'>" + text + "</rdf:li>";
}

// Runs one description through the whole parse_xmp path. A failed parse is recorded as a non-fatal
// failure with the error text, and an empty XmpMetadata comes back so the test's own expectations
// still run.
XmpMetadata metadata_of(const std::string& content, const std::string& attributes = "") {
    auto result = parse_xmp(packet(xmp_description(content, attributes)));
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? *result : XmpMetadata{};
}

// A packet parsed into a tree for calling the gatherers directly.
class Tree : public test::XmpTree {
public:
    explicit Tree(const std::string& descriptions) : XmpTree(packet(descriptions)) {}

    const xml::Node& rdf() const { return rdf_root(); }
    // The first top-level property element with that namespace and name.
    XmpProperty element(std::string_view ns, std::string_view name) const {
        // Wraps the first node that property_nodes returns for the namespace and local name as an
        // element-form property, for ordered_array_values and localized_text_value.
        return XmpProperty::element(*property_view::property_nodes(rdf_root(), ns, name).front());
    }
};

// The summary extracted from a tree directly, for packets that the RDF
// grammar would refuse (a property declared twice).
XmpMetadata extracted(const Tree& tree) {
    XmpMetadata metadata;
    // Fills the default summary straight from the rdf:RDF node and the packet text, without going
    // through parse_xmp.
    extract_properties(tree.rdf(), tree.text(), metadata);
    return metadata;
}

TEST(XmpProperties, AttributeAndElementFormsInDocumentOrder) {
    // One description has pdfaid:part as an attribute and pdfaid:conformance as an element; each
    // lands in its own list.
    const XmpMetadata both = metadata_of("<pdfaid:conformance>B</pdfaid:conformance>", " pdfaid:part='1'");
    EXPECT_EQ(both.pdfaid_part_values, (Values{"1"}));
    EXPECT_EQ(both.pdfaid_conformance_values, (Values{"B"}));
    EXPECT_TRUE(both.has_pdfaid_namespace);
    // kDeclarations binds pdfuaid too, yet no property uses it, so the flag stays false.
    EXPECT_FALSE(both.has_pdfuaid_namespace);

    // Attributes come before the elements of their description; descriptions
    // follow each other in document order.
    const XmpMetadata repeated = extracted(Tree(xmp_description("<pdfaid:part>2</pdfaid:part>", " pdfaid:part='1'") +
                                                xmp_description("<pdfaid:part>3</pdfaid:part>")));
    // The first description gives its attribute 1 and then its element 2; the second description
    // gives 3.
    EXPECT_EQ(repeated.pdfaid_part_values, (Values{"1", "2", "3"}));

    // Values are kept as written, white space and all.
    EXPECT_EQ(metadata_of("<pdfaid:conformance> B </pdfaid:conformance>").pdfaid_conformance_values,
              (Values{" B "}));
    // Any pdfuaid property sets the flag, whatever its name.
    const XmpMetadata ua = metadata_of("", " pdfuaid:amd='1'");
    EXPECT_TRUE(ua.has_pdfuaid_namespace);
    // pdfuaid:amd sets the flag but fills no list, since no pdfuaid:part is present.
    EXPECT_TRUE(ua.pdfuaid_part_values.empty());
}

TEST(XmpProperties, ValueForms) {
    struct Case {
        const char* name;
        std::string content;
        Values expected;
    };
    // An empty element and a comment before the text both give one empty string, never the 1 after
    // the comment. A container right after the start tag gives no entry at all. rdf:value is read
    // from a nested Description and from directly under a Resource element alike.
    const std::vector<Case> cases = {
        {"rdf:value inside a Description", "<pdfaid:part><rdf:Description><rdf:value>1</rdf:value>"
                                           "</rdf:Description></pdfaid:part>",
         {"1"}},
        {"rdf:value as a direct child", "<pdfaid:part rdf:parseType='Resource'><rdf:value>2</rdf:value>"
                                        "</pdfaid:part>",
         {"2"}},
        {"rdf:resource", "<pdfaid:part rdf:resource='urn:x'/>", {"urn:x"}},
        {"empty element", "<pdfaid:part/>", {""}},
        {"comment then text", "<pdfaid:part><!-- c -->1</pdfaid:part>", {""}},
        // A container right after the start tag leaves no value; white space
        // before it is the value.
        {"Bag written tight", "<pdfaid:part><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></pdfaid:part>", {}},
        {"Bag after white space", "<pdfaid:part>\n  <rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></pdfaid:part>",
         {"\n  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metadata_of(c.content).pdfaid_part_values, c.expected);
    }
    // pdf:Keywords follows the same rule: the white space before its Bag is the one value, and the
    // newline after the Bag is not part of it.
    EXPECT_EQ(metadata_of("<pdf:Keywords>\n  <rdf:Bag><rdf:li>a</rdf:li></rdf:Bag>\n</pdf:Keywords>")
                  .pdf_keywords_values,
              (Values{"\n  "}));
}

TEST(XmpProperties, DublinCoreTitleLanguageAlternatives) {
    struct Case {
        const char* name;
        std::string content;
        Values expected;
    };
    // An x-default item is taken even after en; without one, the first item is taken, and an item
    // tagged X-Default wins over the earlier en. No value comes out for an untagged item, for a
    // non-simple item even beside x-default, for a Seq, or for an empty Alt.
    const std::vector<Case> cases = {
        {"x-default wins", "<dc:title>" + alt(li("en", "E") + li("x-default", "D")) + "</dc:title>", {"D"}},
        {"first item without x-default", "<dc:title>" + alt(li("en-GB", "G") + li("fr", "F")) + "</dc:title>",
         {"G"}},
        {"a language beginning with x",
         "<dc:title>" + alt(li("en", "E") + li("X-Default", "X")) + "</dc:title>",
         {"X"}},
        {"an item without xml:lang", "<dc:title><rdf:Alt><rdf:li>T</rdf:li></rdf:Alt></dc:title>", {}},
        {"an item that is not simple",
         "<dc:title>" + alt(li("x-default", "D") +
                            "<rdf:li xml:lang='en' rdf:parseType='Resource'><dc:x>1</dc:x></rdf:li>") +
             "</dc:title>",
         {}},
        {"a Seq is no alternative", "<dc:title><rdf:Seq>" + li("x-default", "D") + "</rdf:Seq></dc:title>", {}},
        {"an empty Alt", "<dc:title><rdf:Alt/></dc:title>", {}},
        {"the legacy Dublin Core URI", "<olddc:title>" + alt(li("x-default", "Old")) + "</olddc:title>", {"Old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmpMetadata metadata = metadata_of(c.content);
        EXPECT_EQ(metadata.dc_title_values, c.expected);
        // has_dc_title records that a dc:title element is present, even where no value could be
        // chosen.
        EXPECT_TRUE(metadata.has_dc_title);
    }

    const XmpMetadata two = extracted(Tree(xmp_description("<dc:title>" + alt(li("x-default", "A")) + "</dc:title>") +
                                           xmp_description("<dc:title>" + alt(li("x-default", "B")) + "</dc:title>")));
    EXPECT_EQ(two.dc_title_values, (Values{"A", "B"}));

    // An attribute is no property element.
    const XmpMetadata attribute = metadata_of("", " dc:title='T'");
    EXPECT_FALSE(attribute.has_dc_title);
    EXPECT_TRUE(attribute.dc_title_values.empty());

    // With no x-default, the lone de item is the first item and is taken.
    EXPECT_EQ(metadata_of("<dc:description>" + alt(li("de", "Beschreibung")) + "</dc:description>")
                  .dc_description_values,
              (Values{"Beschreibung"}));
}

TEST(XmpProperties, DublinCoreCreators) {
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t count;
        Values names;
    };
    // dc_creator_node_count counts each dc:creator element, 1 in every case, whatever its form.
    // Names come only from a Seq or Alt whose items are simple, so a Bag, plain text, a structured
    // item or an empty Seq give none.
    const std::vector<Case> cases = {
        {"a Seq of two", "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>", 1,
         {"A", "B"}},
        {"a Bag", "<dc:creator><rdf:Bag><rdf:li>A</rdf:li></rdf:Bag></dc:creator>", 1, {}},
        {"plain text", "<dc:creator>A</dc:creator>", 1, {}},
        {"a Seq holding a structure",
         "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li rdf:parseType='Resource'><dc:x>1</dc:x></rdf:li>"
         "</rdf:Seq></dc:creator>",
         1,
         {}},
        {"an empty Seq", "<dc:creator><rdf:Seq/></dc:creator>", 1, {}},
        {"an Alt is ordered too", "<dc:creator>" + alt(li("en", "A")) + "</dc:creator>", 1, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmpMetadata metadata = metadata_of(c.content);
        EXPECT_EQ(metadata.dc_creator_node_count, c.count);
        EXPECT_EQ(metadata.dc_creator_values, c.names);
    }
    const XmpMetadata two =
        extracted(Tree(xmp_description("<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>") +
                       xmp_description("<dc:creator><rdf:Bag><rdf:li>B</rdf:li></rdf:Bag></dc:creator>") +
                       xmp_description("<dc:creator><rdf:Seq><rdf:li>C</rdf:li></rdf:Seq></dc:creator>")));
    // The count is 3 although the Bag yields no name; the names are A then C, in document order.
    EXPECT_EQ(two.dc_creator_node_count, 3u);
    EXPECT_EQ(two.dc_creator_values, (Values{"A", "C"}));
}

TEST(XmpProperties, PdfAndXmpBasicValues) {
    const XmpMetadata metadata = metadata_of(
        "<pdf:Keywords>k</pdf:Keywords><xmp:CreatorTool>tool</xmp:CreatorTool>"
        "<xmp:CreateDate>2024-01-02</xmp:CreateDate>",
        " pdf:Producer='prod' xmp:ModifyDate='2024-01-03'");
    EXPECT_EQ(metadata.pdf_keywords_values, (Values{"k"}));
    EXPECT_EQ(metadata.xmp_creator_tool_values, (Values{"tool"}));
    EXPECT_EQ(metadata.pdf_producer_values, (Values{"prod"}));
    EXPECT_EQ(metadata.xmp_create_date_values, (Values{"2024-01-02"}));
    EXPECT_EQ(metadata.xmp_modify_date_values, (Values{"2024-01-03"}));
}

TEST(XmpProperties, LanguageAlternativeWithoutXDefault) {
    struct Case {
        const char* name;
        std::string content;
        bool expected;
    };
    // The flag is set when an array item carries a language other than x-default, even beside an
    // x-default item. A Bag counts like an Alt. Untagged items or plain text leave the flag false.
    const std::vector<Case> cases = {
        {"lone x-default", "<dc:title>" + alt(li("x-default", "D")) + "</dc:title>", false},
        {"lone en", "<dc:title>" + alt(li("en", "E")) + "</dc:title>", true},
        {"x-default and en", "<dc:title>" + alt(li("x-default", "D") + li("en", "E")) + "</dc:title>", true},
        {"items without xml:lang", "<dc:title><rdf:Alt><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Alt></dc:title>",
         false},
        {"any array kind counts", "<dc:subject><rdf:Bag>" + li("en", "E") + "</rdf:Bag></dc:subject>", true},
        {"plain text", "<dc:format>text/plain</dc:format>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metadata_of(c.content).has_lang_alt_without_x_default, c.expected);
        Tree tree(xmp_description(c.content));
        // The one top-level property is checked with lang_alt_without_x_default, which must agree
        // with the summary's flag.
        const auto properties = property_view::xmp_properties(tree.rdf(), tree.text());
        ASSERT_EQ(properties.size(), 1u);
        EXPECT_EQ(lang_alt_without_x_default(properties.front()), c.expected);
    }
    // An attribute never counts.
    EXPECT_FALSE(metadata_of("", " dc:format='x'").has_lang_alt_without_x_default);
}

TEST(XmpProperties, TheExtensionContainerAndXmlLangAmongTopLevelProperties) {
    const std::string schemas =
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'><pdfaid:part>1</pdfaid:part>"
        "</rdf:li></rdf:Bag></pdfaExtension:schemas>";
    Tree tree(xmp_description(schemas, " xml:lang='en'"));
    // pdfaExtension:schemas is a top-level property, yet contains_namespace_property answers false
    // for its namespace. first_document_property still finds it by name, and finds nothing for
    // another name.
    EXPECT_FALSE(contains_namespace_property(tree.rdf(), tree.text(), ns::pdfa_extension));
    EXPECT_TRUE(first_document_property(tree.rdf(), tree.text(), ns::pdfa_extension, "schemas").has_value());
    EXPECT_FALSE(first_document_property(tree.rdf(), tree.text(), ns::pdfa_extension, "other").has_value());
    // xml:lang on the description is a property like any other.
    EXPECT_TRUE(contains_namespace_property(tree.rdf(), tree.text(), ns::xml));
    const auto lang = first_document_property(tree.rdf(), tree.text(), ns::xml, "lang");
    ASSERT_TRUE(lang.has_value());
    EXPECT_TRUE(lang->is_attribute());

    // The pdfaid property inside the container is not a top-level one.
    const XmpMetadata metadata = metadata_of(schemas);
    // Without xml:lang, the pdfaid:part inside the container item sets no flag and gives no value.
    EXPECT_FALSE(metadata.has_pdfaid_namespace);
    EXPECT_TRUE(metadata.pdfaid_part_values.empty());
}

TEST(XmpProperties, OrderedArrayValuesAndLocalizedTextOnTheTree) {
    Tree tree(xmp_description("<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li/></rdf:Seq></dc:creator>"
                          "<dc:subject><rdf:Bag><rdf:li>s</rdf:li></rdf:Bag></dc:subject>"
                          "<dc:title>" +
                          alt(li("fr", "F") + li("de", "D")) + "</dc:title>"));
    // Seq and Alt both give each item's text, with an empty item as the empty string; a Bag gives
    // nullopt, not an empty list.
    EXPECT_EQ(ordered_array_values(tree.element(ns::dc, "creator")), (Values{"A", ""}));
    EXPECT_EQ(ordered_array_values(tree.element(ns::dc, "subject")), std::nullopt);
    EXPECT_EQ(ordered_array_values(tree.element(ns::dc, "title")), (Values{"F", "D"}));
    // The Alt has no x-default, so the first item, F, is taken; a Seq gives nullopt.
    EXPECT_EQ(localized_text_value(tree.element(ns::dc, "title")), "F");
    EXPECT_EQ(localized_text_value(tree.element(ns::dc, "creator")), std::nullopt);
}

TEST(XmpProperties, LanguageNormalisation) {
    // From the cases: underscores become hyphens and spaces are dropped. The first subtag is
    // lower-cased and each later subtag upper-cased, so en- gb gives en-GB. Only lower-case
    // x-default is kept as it stands; X-Default follows the general rule to x-DEFAULT. Empty
    // input, a lone hyphen and empty subtags pass through.
    const std::pair<std::string, std::string> cases[] = {
        {"x-default", "x-default"},
        {"EN_us", "en-US"},
        {"de-ch-1901", "de-CH-1901"},
        {"zh-Hant", "zh-HANT"},
        {"X-Default", "x-DEFAULT"},
        {"en us", "enus"},
        {"en- gb", "en-GB"},
        {"", ""},
        {"-", "-"},
        {"a--b", "a--b"},
        // Non-ASCII letters: é upper-cases in the second subtag; the sharp s
        // and a Greek letter with iota subscript upper-case to two letters
        // and stay; a dotted capital I lower-cases to its first letter, i.
        {"fr-\xC3\xA9t\xC3\xA9", "fr-\xC3\x89T\xC3\x89"},
        {"de-\xC3\x9F", "de-\xC3\x9F"},
        {"el-\xE1\xBE\x80", "el-\xE1\xBE\x80"},
        {"\xC4\xB0T", "it"},
        {"\xC3\x89T", "\xC3\xA9t"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize_xmp_language(input), expected) << input;
    }
}

}  // namespace
}  // namespace vornel::metadata
