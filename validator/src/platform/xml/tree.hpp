// A read-only, namespace-aware XML tree built from one UTF-8 text.
//
// The parser refuses document type declarations, never loads anything
// external, treats every well-formedness and namespace error as fatal and
// stops at a fixed number of nodes. The tree keeps what the XMP checks need
// and a generic DOM would lose: the byte range of every element in the
// parsed text and the position of every attribute's qualified name as
// written, so that prefixes can be read back from the text.
//
// Nodes live in one flat array owned by the Document; children and parents
// are plain pointers into it. Destroying or walking a tree never recurses,
// however deep the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.hpp"

namespace vornel::xml {

enum class NodeKind : std::uint8_t { Root, Element, ProcessingInstruction, Comment, Text };

struct Attribute {
    // Empty when the attribute has no namespace (an unprefixed attribute).
    // A view of the document's one copy of the URI (see Document).
    std::string_view namespace_uri;
    std::string local_name;
    std::string value;
    // Byte position and length of the qualified name as written in the text.
    std::size_t name_offset = 0;
    std::size_t name_length = 0;

    bool has_namespace() const { return !namespace_uri.empty(); }
    bool is(std::string_view ns, std::string_view local) const {
        return namespace_uri == ns && local_name == local;
    }
};

class Node {
public:
    NodeKind kind() const { return kind_; }
    bool is_element() const { return kind_ == NodeKind::Element; }
    bool is_text() const { return kind_ == NodeKind::Text; }
    bool is_comment() const { return kind_ == NodeKind::Comment; }
    bool is_processing_instruction() const { return kind_ == NodeKind::ProcessingInstruction; }

    // Elements. An element without a namespace has an empty namespace URI.
    std::string_view namespace_uri() const { return namespace_uri_; }
    bool has_namespace() const { return !namespace_uri_.empty(); }
    std::string_view local_name() const { return name_; }
    // An element in namespace `ns` with local name `local`.
    bool is_element(std::string_view ns, std::string_view local) const {
        return kind_ == NodeKind::Element && namespace_uri_ == ns && name_ == local;
    }
    // Attributes in document order; namespace declarations are not included.
    std::span<const Attribute> attributes() const { return attributes_; }
    // Byte range in the parsed text: from the element's "<" to the end of its
    // end tag, or of its start tag when it was written as an empty-element
    // tag.
    std::size_t range_start() const { return range_start_; }
    std::size_t range_end() const { return range_end_; }

    // Processing instructions: the target and the text after it, none when
    // nothing follows the target.
    std::string_view target() const { return name_; }
    std::optional<std::string_view> pi_value() const {
        if (text_.empty()) return std::nullopt;
        return std::string_view(text_);
    }

    // Text (character data, CDATA sections included, adjacent runs merged)
    // and comments.
    std::string_view text() const { return text_; }

    // Children in document order (root and elements only).
    std::span<const Node* const> children() const { return children_; }
    // None for the root.
    const Node* parent() const { return parent_; }

private:
    friend class Builder;

    std::string_view namespace_uri_;  // the document's copy of the URI
    std::string name_;                // element local name or processing-instruction target
    std::string text_;  // text, comment or processing-instruction value
    std::vector<Attribute> attributes_;
    std::vector<const Node*> children_;
    const Node* parent_ = nullptr;
    std::size_t range_start_ = 0;
    std::size_t range_end_ = 0;
    std::size_t parent_index_ = 0;
    NodeKind kind_ = NodeKind::Root;
};

struct ParseOptions {
    // The most nodes (the root node included) a document may have; every
    // attribute counts as one node too (namespace declarations do not).
    std::uint64_t node_limit = 100000;
    // Namespace URIs of at least this many bytes reach expat as short
    // stand-ins: the same tree and the same errors, for less work. 0 turns
    // this off (to compare the two); below the length of a stand-in, a URI
    // is never replaced.
    std::size_t namespace_stand_in_length = 256;
};

class Document {
public:
    // Parses `text` as UTF-8, whatever encoding its XML declaration names.
    // The error is a short description followed by " at {line}:{column}".
    static Expected<Document, std::string> parse(std::string_view text, const ParseOptions& options = {});

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Node& root() const { return nodes_.front(); }
    // All nodes in document order, the root first.
    std::span<const Node> nodes() const { return nodes_; }

private:
    friend class Builder;
    Document() = default;

    // Never resized after parsing, so the pointers between nodes stay valid
    // when the Document is moved.
    std::vector<Node> nodes_;
    // Each distinct namespace URI once, in order of first use. Elements and
    // attributes hold views of these strings, so a long URI shared by many
    // names costs its length once; the strings sit in their own heap blocks
    // and stay in place when the Document moves.
    std::vector<std::unique_ptr<const std::string>> namespaces_;
};

}  // namespace vornel::xml
