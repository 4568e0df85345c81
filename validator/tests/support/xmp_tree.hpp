// An XMP packet text parsed into an XML tree, with its rdf:RDF element found,
// for tests that call the metadata checks on a tree directly.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "metadata/packet.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::test {

class XmpTree {
public:
    explicit XmpTree(std::string text) : text_(std::move(text)) {
        auto parsed = xml::Document::parse(text_);
        EXPECT_TRUE(parsed.has_value()) << parsed.error();
        if (!parsed) return;
        document_.emplace(std::move(parsed).value());
        std::optional<std::string_view> xpacket;
        rdf_root_ = metadata::find_xmp_root(document_->root(), xpacket);
        EXPECT_NE(rdf_root_, nullptr);
    }
    XmpTree(const XmpTree&) = delete;
    XmpTree& operator=(const XmpTree&) = delete;

    const xml::Node& rdf_root() const { return *rdf_root_; }
    std::string_view text() const { return text_; }

private:
    std::string text_;  // the tree's positions refer to these bytes
    std::optional<xml::Document> document_;
    const xml::Node* rdf_root_ = nullptr;
};

}  // namespace vornel::test
