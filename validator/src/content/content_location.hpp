// Location texts of content: where a finding or a use was made ("page 1",
// "page 1/XObject /Fm0/Pattern /P0", "direct font /F1 in page 2/CharProc /a").
// A location is a chain of shared parts: each part writes a text before and
// after the text of the location it extends, so that nested content costs
// memory for its own names, not for a text per level that repeats every name
// above it. Texts are built only when a finding or a use needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornel::content_support {

class Location {
public:
    // A part shared by every location that extends it.
    struct Node {
        std::shared_ptr<const Node> parent;
        std::string before;
        std::string after;
        // Length of the whole text, saturating.
        std::uint64_t length = 0;
        // The whole text, kept once built when it is short.
        mutable std::shared_ptr<const std::string> text;

        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Long chains are taken apart in a loop, not by nested destructors.
        ~Node();
    };

    // Texts up to this length are kept in their node once built.
    static constexpr std::size_t kKeptTextLength = 4096;

    Location() = default;
    // A location of its own text.
    Location(std::string text);  // NOLINT(google-explicit-constructor)
    Location(const char* text) : Location(std::string(text)) {}  // NOLINT(google-explicit-constructor)

    // `parent` followed by `suffix`.
    static Location extend(const Location& parent, std::string suffix);
    // `prefix` followed by `parent`.
    static Location wrap(std::string prefix, const Location& parent);

    bool empty() const { return node_ == nullptr; }
    // The length of the text, without building it (saturating).
    std::uint64_t size() const { return node_ ? node_->length : 0; }
    // The length of what this part itself writes.
    std::size_t own_size() const { return node_ ? node_->before.size() + node_->after.size() : 0; }
    // Builds the text.
    std::string text() const;
    // The part this location is; two locations with the same part have the
    // same text.
    const Node* node() const { return node_.get(); }

    // The texts written before and after `base` when this location extends
    // it (through any number of parts); none when it does not.
    std::optional<std::pair<std::string, std::string>> around(const Location& base) const;

private:
    explicit Location(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    std::shared_ptr<const Node> node_;
};

}  // namespace vornel::content_support
