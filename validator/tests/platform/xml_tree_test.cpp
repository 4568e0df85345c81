/*
 * Parses XML text with Document::parse and checks the tree it returns, or the exact error message
 * with its line and column. In the tree, a Root node holds everything outside the root element,
 * nodes() is one contiguous array that parent pointers index into, and namespace URIs, names and
 * values are held by the document. The tests cover source offsets, merged text runs, namespace
 * resolution, the node limit and how it counts attributes, shared URI storage, and that setting
 * namespace_stand_in_length to 0 changes no tree and no error. The last test shows 100000 levels
 * of nesting parse, walk and move with parent pointers intact.
 */
#include "platform/xml/tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornel::xml {
namespace {

// Takes the half-open span [start, end) that range_start and range_end describe; start must not
// exceed end, or the unsigned difference wraps and substr runs to the end of text.
std::string_view slice(std::string_view text, std::size_t start, std::size_t end) {
    return text.substr(start, end - start);
}

// Collects the kinds in child order, so a whole child sequence can be checked with one comparison.
std::vector<NodeKind> child_kinds(const Node& node) {
    std::vector<NodeKind> kinds;
    for (const Node* child : node.children()) kinds.push_back(child->kind());
    return kinds;
}

TEST(XmlTree, BuildsNodesWithNamespacesRangesAndNamePositions) {
    const std::string text =
        "<?xpacket begin='' id='W'?>\n"
        "<a:root xmlns:a='urn:a' xmlns='urn:d' a:x='1' y = \"2\" xml:lang='en'>"
        "<child/>text<![CDATA[<raw>]]>&amp;more<!--note--><?pi?><?pj  some value?>"
        "  <a:inner   ></a:inner  >"
        "</a:root>\n<!--after-->";
    // parse returns an Expected, so on failure the assertion prints the parser's own message.
    auto parsed = Document::parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const Node& root = parsed->root();
    // The tree's root is a Root node above the root element and has no parent.
    EXPECT_EQ(root.kind(), NodeKind::Root);
    EXPECT_EQ(root.parent(), nullptr);
    // Whitespace outside the root element is not character data.
    ASSERT_EQ(child_kinds(root),
              (std::vector<NodeKind>{NodeKind::ProcessingInstruction, NodeKind::Element, NodeKind::Comment}));

    // The xpacket processing instruction before the root element becomes the first child of Root.
    const Node& pi = *root.children()[0];
    EXPECT_EQ(pi.target(), "xpacket");
    // The value leaves out the target and the white space that separates the two.
    EXPECT_EQ(pi.pi_value(), "begin='' id='W'");

    const Node& element = *root.children()[1];
    EXPECT_EQ(element.parent(), &root);
    EXPECT_EQ(element.namespace_uri(), "urn:a");
    EXPECT_EQ(element.local_name(), "root");
    // The element's range starts at the '<' of its start tag and ends after the '>' of its end
    // tag.
    EXPECT_EQ(slice(text, element.range_start(), element.range_end()).substr(0, 8), "<a:root ");
    // The offset is the range length minus 9, the length of "</a:root>", so this takes the last
    // nine characters of the range.
    EXPECT_EQ(slice(text, element.range_start(), element.range_end()).substr(element.range_end() -
                                                                               element.range_start() - 9),
              "</a:root>");

    // Namespace declarations are not attributes; an unprefixed attribute has
    // no namespace, whatever the default namespace.
    const auto attributes = element.attributes();
    // xmlns:a and xmlns are dropped, which leaves a:x, y and xml:lang in source order.
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_TRUE(attributes[0].is("urn:a", "x"));
    EXPECT_EQ(attributes[0].value, "1");
    // name_offset and name_length point into the original text at the qualified name, prefix
    // included.
    EXPECT_EQ(text.substr(attributes[0].name_offset, attributes[0].name_length), "a:x");
    EXPECT_FALSE(attributes[1].has_namespace());
    EXPECT_EQ(attributes[1].local_name, "y");
    EXPECT_EQ(text.substr(attributes[1].name_offset, attributes[1].name_length), "y");
    // The xml prefix resolves to its fixed namespace although the text never declares it.
    EXPECT_TRUE(attributes[2].is("http://www.w3.org/XML/1998/namespace", "lang"));
    EXPECT_EQ(text.substr(attributes[2].name_offset, attributes[2].name_length), "xml:lang");

    // Inside an element white space is kept, so the two spaces before a:inner give a Text node,
    // unlike the newlines outside the root element.
    ASSERT_EQ(child_kinds(element),
              (std::vector<NodeKind>{NodeKind::Element, NodeKind::Text, NodeKind::Comment,
                                     NodeKind::ProcessingInstruction, NodeKind::ProcessingInstruction,
                                     NodeKind::Text, NodeKind::Element}));
    const Node& empty = *element.children()[0];
    // An unprefixed element takes the default namespace declared on its ancestor, which attributes
    // do not.
    EXPECT_EQ(empty.namespace_uri(), "urn:d");
    EXPECT_EQ(slice(text, empty.range_start(), empty.range_end()), "<child/>");
    // Text, CDATA and references merge into one node.
    EXPECT_EQ(element.children()[1]->text(), "text<raw>&more");
    EXPECT_EQ(element.children()[2]->text(), "note");
    EXPECT_EQ(element.children()[3]->target(), "pi");
    // An instruction with nothing after its target has no value at all rather than an empty one.
    EXPECT_EQ(element.children()[3]->pi_value(), std::nullopt);
    // The two spaces after "pj" are separators and do not appear in the value.
    EXPECT_EQ(element.children()[4]->pi_value(), "some value");
    EXPECT_EQ(element.children()[5]->text(), "  ");
    const Node& inner = *element.children()[6];
    // White space inside both tags belongs to the range, as written.
    EXPECT_EQ(slice(text, inner.range_start(), inner.range_end()), "<a:inner   ></a:inner  >");
    // A start tag followed directly by its end tag gives no children, not an empty Text node.
    EXPECT_TRUE(inner.children().empty());
    // The comment after the root element is the last child of Root.
    EXPECT_EQ(root.children()[2]->text(), "after");
}

// The declared encoding is ignored: the bytes are read as UTF-8 and come back unchanged in the
// text node.
TEST(XmlTree, DeclaredEncodingDoesNotOverrideUtf8) {
    const std::string text = "<?xml version='1.0' encoding='UTF-16'?><a>\xC3\xA9</a>";
    auto parsed = Document::parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    // The XML declaration yields no node, so the element is the first child of Root.
    EXPECT_EQ(parsed->root().children()[0]->children()[0]->text(), "\xC3\xA9");
}

// Each case must fail with exactly this message. Columns are 1-based, so "<a>&e;</a>" reports 1:4
// at the '&', and an undeclared prefix on an attribute is reported at the start of its tag, 1:1.
TEST(XmlTree, RefusesMalformedInputWithOwnMessages) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "the document has no root element at 1:1"},
        {"<!DOCTYPE a><a/>", "document type declarations are not allowed at 1:12"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "document type declarations are not allowed at 1:13"},
        {"<a>&e;</a>", "undefined entity at 1:4"},
        {"<p:a/>", "undeclared namespace prefix at 1:1"},
        {"<a p:x='1'/>", "undeclared namespace prefix at 1:1"},
        {"<a><b></a>", "mismatched end tag at 1:9"},
        {"<a/><b/>", "content after the root element at 1:5"},
        {"<a>\x07</a>", "not well-formed (invalid token) at 1:4"},
        {"<a x='1' x='2'/>", "duplicate attribute at 1:10"},
        {"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", "duplicate attribute at 1:1"},
        {"<a xmlns:p=''/>", "namespace prefix bound to an empty URI at 1:1"},
        {"<p:a:b xmlns:p='u'/>", "not well-formed (invalid token) at 1:5"},
        {"<a>", "unexpected end of document at 1:4"},
        {"<a", "unclosed token at 1:1"},
    };
    // ASSERT_FALSE stops before error() is read on a parse that unexpectedly succeeded.
    for (const auto& c : cases) {
        auto parsed = Document::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

// The default limit is 100000 nodes; a document with exactly that many parses, and one more node
// is refused.
TEST(XmlTree, NodeLimitCountsTheRootAndMergedText) {
    // The root, the element and n-2 comments make n nodes.
    auto document_with_nodes = [](std::size_t n) {
        std::string text = "<a>";
        // Each empty comment is one Comment node; the loop from 2 leaves room for Root and the a
        // element.
        for (std::size_t i = 2; i < n; ++i) text += "<!---->";
        return text + "</a>";
    };
    EXPECT_TRUE(Document::parse(document_with_nodes(100000)));
    auto refused = Document::parse(document_with_nodes(100001));
    ASSERT_FALSE(refused);
    // Only the fixed opening of the message is compared, so the position after it is not checked.
    EXPECT_EQ(refused.error().substr(0, 41), "the document has more than 100000 nodes a");

    // One long run of text with references and CDATA is one node.
    std::string text = "<a>";
    // The 200000 repetitions give 600000 pieces of text, references and CDATA, far over the limit
    // if each were a node. Merged, they make one Text node, so the count is Root, a and that node.
    for (int i = 0; i < 200000; ++i) text += "x&amp;<![CDATA[y]]>";
    text += "</a>";
    auto merged = Document::parse(text);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->nodes().size(), 3u);
}

TEST(XmlTree, NodeLimitCountsAttributesButNotNamespaceDeclarations) {
    // `elements` empty elements under the root element, `attributes`
    // attributes spread over them round-robin (on the root element when there
    // are none), and namespace declarations that count for nothing.
    auto document = [](std::size_t elements, std::size_t attributes) {
        std::vector<std::string> tags(elements + 1);
        for (std::size_t i = 0; i < attributes; ++i) {
            // With no elements, every attribute goes on r (slot 0). Otherwise attribute i goes on
            // element 1 + i % elements; for example, with 49999 elements, attribute 49999 goes
            // back to element 1.
            const std::size_t owner = elements == 0 ? 0 : 1 + i % elements;
            tags[owner] += " n:a" + std::to_string(i) + "=''";
        }
        // The two namespace declarations on r do not count toward the limit.
        std::string text = "<r xmlns:n='urn:n' xmlns='urn:d'" + tags[0] + ">";
        for (std::size_t i = 1; i <= elements; ++i) text += "<e" + tags[i] + "/>";
        return text + "</r>";
    };
    struct Case {
        const char* name;
        std::size_t elements;
        std::size_t attributes;  // the root node, the r element and these make the count
    };
    const Case cases[] = {
        {"attributes of one element", 0, 99998},
        {"elements and attributes", 49999, 49999},
        {"mostly elements", 99990, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is Root plus r plus the elements plus the attributes; for example, 2 + 0 +
        // 99998 for the first case.
        ASSERT_EQ(2 + c.elements + c.attributes, 100000u);
        auto at_limit = Document::parse(document(c.elements, c.attributes));
        ASSERT_TRUE(at_limit) << at_limit.error();
        // Attributes count toward the limit but are not stored in nodes(), which holds only Root,
        // r and the elements.
        EXPECT_EQ(at_limit->nodes().size(), 2 + c.elements);
        // One attribute more puts the count at 100001, over the limit.
        auto past = Document::parse(document(c.elements, c.attributes + 1));
        ASSERT_FALSE(past);
        EXPECT_EQ(past.error().substr(0, 41), "the document has more than 100000 nodes a");
    }
}

TEST(XmlTree, NamespaceUrisAreKeptOncePerDocument) {
    // A 10000-character URI used on 50 elements and 100 attributes would cost a great deal if it
    // were copied for each of them.
    const std::string uri(10000, 'u');
    std::string text = "<n:r xmlns:n='" + uri + "' xmlns:m='urn:m'>";
    for (int i = 0; i < 50; ++i) text += "<n:e n:a='1' m:b='2' c='3'/>";
    text += "</n:r>";
    std::optional<Document> kept;
    {
        auto parsed = Document::parse(text);
        ASSERT_TRUE(parsed) << parsed.error();
        // parsed is destroyed at the end of this scope, so every later view must point into
        // storage that moved with the document.
        kept.emplace(std::move(*parsed));  // the views survive a move of the document
    }
    const Node& root = *kept->root().children()[0];
    EXPECT_EQ(root.namespace_uri(), uri);
    for (const Node* child : root.children()) {
        // The comparison is by address, not by content: all names in n share one stored URI.
        EXPECT_EQ(child->namespace_uri().data(), root.namespace_uri().data());
        ASSERT_EQ(child->attributes().size(), 3u);
        EXPECT_EQ(child->attributes()[0].namespace_uri.data(), root.namespace_uri().data());
        EXPECT_EQ(child->attributes()[1].namespace_uri, "urn:m");
        // The urn:m URI is stored once too, so each child's m:b shares its address with the first
        // child's.
        EXPECT_EQ(child->attributes()[1].namespace_uri.data(), root.children()[0]->attributes()[1].namespace_uri.data());
        // c is unprefixed, and n has no default, so c has no namespace.
        EXPECT_FALSE(child->attributes()[2].has_namespace());
    }
}

// Everything the tree holds, node by node, or the error.
std::string describe(const Expected<Document, std::string>& parsed) {
    // Errors compare as their message text, so two parses that fail must fail identically.
    if (!parsed) return "error: " + parsed.error();
    std::string out;
    // Parent indices come from pointer subtraction against data(), which relies on nodes() being
    // contiguous and on parent pointers pointing into it.
    const Node* first = parsed->nodes().data();
    for (const Node& node : parsed->nodes()) {
        // Each line has the kind as a number, the namespace in braces, the local name, the text,
        // the range and the parent's index, with -1 for Root.
        out += std::to_string(static_cast<int>(node.kind())) + " {" + std::string(node.namespace_uri()) + "}" +
               std::string(node.local_name()) + " [" + std::string(node.text()) + "] " +
               std::to_string(node.range_start()) + "-" + std::to_string(node.range_end()) + " parent " +
               std::to_string(node.parent() == nullptr ? -1 : node.parent() - first) + "\n";
        // Attribute name offsets and lengths are included, so source positions must match as well
        // as values.
        for (const Attribute& a : node.attributes()) {
            out += "  @{" + std::string(a.namespace_uri) + "}" + a.local_name + "=" + a.value + " " +
                   std::to_string(a.name_offset) + "+" + std::to_string(a.name_length) + "\n";
        }
    }
    return out;
}

TEST(XmlTree, LongNamespaceUrisGiveTheSameTreesAndErrorsAsWritten) {
    // Long URIs reach expat as short stand-ins; whatever the text, the tree
    // or the error is the one the text itself gives.
    const std::string l(300, 'l');
    const std::string m = "urn:" + std::string(400, 'm');
    std::string e = "urn:", e4 = "urn:";
    for (int i = 0; i < 150; ++i) e += "\xC3\xA9\xE2\x82\xAC";  // U+00E9, U+20AC
    for (int i = 0; i < 100; ++i) e4 += "\xF0\x9F\x98\x80";        // U+1F600
    // The texts mix well-formed documents with malformed ones of many kinds, so that errors are
    // compared as well as trees.
    const std::string texts[] = {
        "<r xmlns:p='" + l + "' xmlns='" + m + "'>\n<p:a p:x='1' y='2'><b/></p:a>\n<c xmlns=''/></r>",
        "<r xmlns:p='" + l + "'><s xmlns:q='" + l + "' p:x='1' q:x='2'/></r>",  // one URI, two prefixes
        "<r xmlns:p='" + l + "'><s xmlns:p='" + m + "'><p:t/></s><p:t/></r>",
        "<r><!-- <a xmlns:p='" + l + "'> --><![CDATA[<a xmlns:p='" + l + "'>]]><?pi <a xmlns:p='" + l +
            "'>?>text</r>",
        "<r xmlns:p='" + l + "&amp;'><p:a/></r>",
        "<r xmlns:p='" + l + "'q='1'/>",
        "<r xmlns:p='" + l + "'><p:a>&undefined;</p:a></r>",
        "<r xmlns:p='" + l + "'><u:a/></r>",
        "<r xmlns:xml='" + l + "'/>",
        "<r xmlns:xmlns='" + l + "'/>",
        "<r xmlns:p='' xmlns:q='" + l + "'/>",
        "<r xmlns:p='" + l + "' xmlns:q='urn:x-vornel-namespace-stand-in&#58;0' p:x='1' q:x='2'/>",
        "<r xmlns:q='urn:x-vornel-namespace-stand-in&#58;0' xmlns:p='" + l + "' p:x='1' q:x='2'><p:a/></r>",
        "<r xmlns:p='" + l + "' t='urn:x-vornel-namespace-stand-in:0'/>",
        "<r xmlns:p='" + l + "'><s xmlns:q='urn:x-vornel-namespace-stand-in:0' p:x='1' q:x='2'/></r>",
        "<r xmlns:q='urn:x-vornel-namespace-stand-in:0' xmlns:p='" + l + "' p:x='1' q:y='2'><p:a/></r>",
        "<r xmlns:p='" + l + "\u00e9'><p:a/></r>",
        "<r xmlns:p='" + l + "'><p:a",
        "<r xmlns:p='" + l + "'></r xmlns:q='" + l + "'>",
        "<r t='>' xmlns:p=\"" + l + "\"\n\txmlns:q='" + m + "'><p:a q:b=''/>\n  <p:a>&bad;</p:a></r>",
        "<!DOCTYPE r><r xmlns:p='" + l + "'/>",
        "<?xml version='1.0'?><r xmlns:p='" + l + "'/><!-- after -->",
        "<r xmlns:p='" + l + "'/><r xmlns:p='" + l + "'/>",
        // Characters beyond ASCII: expat counts columns in characters.
        "<r xmlns:p='" + e + "' xmlns:q='" + e4 + "'><p:a q:x='1' p:y='2'/></r>",
        "<r xmlns:p='" + e + "' xmlns:q='" + e + "' p:x='1' q:x='2'/>",
        "<r xmlns:p='" + e + "' xmlns:q='" + e4 + "'><p:a>&undefined;</p:a></r>",
        "<r xmlns:p='" + e + "'><p:a/><u:a/></r>",
        "<r xmlns:p='" + e + "'\n xmlns:q='" + e4 + "'><q:a>&bad;</q:a></r>",
        "<r xmlns:p='" + e + "'><s xmlns:q='" + e4 + "'/><p:a></p:b></r>",
        "<r xmlns:xml='" + e + "'/>",
        "<r xmlns:p='" + l + "\xC3'><p:a/></r>",
        "<r xmlns:p='" + l + "\xEF\xBF\xBE'><p:a/></r>",
        "<r xmlns:p='" + l + "\xE0\x80\x80'><p:a/></r>",
        "<r xmlns:p='" + l + "\xED\xA0\x80'><p:a/></r>",
        "<r xmlns:p='" + l + "\xF4\x90\x80\x80'><p:a/></r>",
        "<r xmlns:p='" + l + "\xC2\x85'><p:a/>&x;</r>",
        // Text outside the elements: a quoted literal there runs to a quote
        // inside a later value, which a stand-in would remove.
        "\"?x <r xmlns:p='" + l + "\"" + l + "'/>",
        "'<r xmlns:p='" + l + "'/>",
        "<r/>\" <s xmlns:p='" + l + "\"" + l + "'/>",
        "<!-- c -->x<r xmlns:p='" + l + "'/>",
        "<![CDATA[\"]]><r xmlns:p='" + l + "\"'/>",
        "<r xmlns:p='" + l + "' / ><p:a/>",
        "\xEF\xBB\xBF<r xmlns:p='" + l + "'><p:a/></r>",
        "<r><s xmlns:p='" + l + "\"'/>\"</r>",
    };
    // Only the first 120 characters go into the trace because the texts run to hundreds of
    // characters.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 120));
        ParseOptions plain;
        // A length of 0 gives the parse that the default options must match.
        plain.namespace_stand_in_length = 0;
        EXPECT_EQ(describe(Document::parse(text)), describe(Document::parse(text, plain)));
    }

    // Past the node limit, in the middle of a start tag's attributes.
    std::string many = "<r xmlns:p='" + l + "'><e";
    // e carries 20 prefixed attributes. With a limit of 12, Root, r and e make 3 nodes, and the
    // tenth attribute crosses the limit inside the start tag.
    for (int i = 0; i < 20; ++i) many += " p:a" + std::to_string(i) + "=''";
    many += "/></r>";
    ParseOptions small;
    small.node_limit = 12;
    ParseOptions small_plain = small;
    small_plain.namespace_stand_in_length = 0;
    EXPECT_EQ(describe(Document::parse(many, small)), describe(Document::parse(many, small_plain)));
    // Checks that the matching result is the node-limit error itself, not some other failure.
    EXPECT_NE(describe(Document::parse(many, small)).find("more than 12 nodes"), std::string::npos);
    // The same after a URI of longer characters on the same line.
    std::string wide = "<r xmlns:p='" + e + "'><e";
    for (int i = 0; i < 20; ++i) wide += " p:a" + std::to_string(i) + "=''";
    wide += "/></r>";
    EXPECT_EQ(describe(Document::parse(wide, small)), describe(Document::parse(wide, small_plain)));
    EXPECT_NE(describe(Document::parse(wide, small)).find("more than 12 nodes"), std::string::npos);
}

TEST(XmlTree, DeepNestingIsParsedWalkedAndDestroyedWithoutRecursion) {
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<e>";
    for (int i = 0; i < kDepth; ++i) text += "</e>";
    // With Root, the tree has kDepth + 1 nodes, the value given to the first member of
    // ParseOptions.
    auto parsed = Document::parse(text, ParseOptions{kDepth + 1});
    ASSERT_TRUE(parsed) << parsed.error();
    const Node* node = &parsed->root();
    int depth = 0;
    // The walk follows the first child in a loop, so walking to the bottom needs no recursion.
    while (!node->children().empty()) {
        node = node->children()[0];
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    // The innermost element's range covers only "<e></e>", 7 characters.
    EXPECT_EQ(node->range_end() - node->range_start(), 7u);  // "<e></e>"
    Document moved = std::move(*parsed);                      // pointers survive a move
    // After the move, the first element's parent pointer still points at the moved document's
    // Root.
    EXPECT_EQ(moved.root().children()[0]->parent(), &moved.root());
}

}  // namespace
}  // namespace vornel::xml
