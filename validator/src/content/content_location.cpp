/*
 * Builds location texts from chains of shared nodes. The constructor makes a root whose own text
 * sits in before. extend and wrap add a node that points at its parent, carries a suffix or
 * prefix, and holds a saturating total length. text() joins the befores from this node outward,
 * then the afters in reverse, and stops early at a node that keeps a built text. around() does the
 * same joining, but only up to a given base.
 */
#include "content/content_location.hpp"

#include <limits>
#include <vector>

#include "platform/checked_arithmetic.hpp"

namespace vornel::content_support {

Location::Node::~Node() {
    // Each parent that only this chain holds is taken over before the node
    // holding it goes, so no destructor runs inside another.
    std::shared_ptr<const Node> next = std::move(parent);
    while (next && next.use_count() == 1) {
        // The const_cast is needed because parents are held as const. Moving the parent out first
        // means dropping next frees a node with no parent left to destroy recursively.
        std::shared_ptr<const Node> further = std::move(const_cast<Node&>(*next).parent);
        next = std::move(further);
    }
}

Location::Location(std::string text) {
    auto node = std::make_shared<Node>();
    node->length = text.size();
    node->before = std::move(text);
    node_ = std::move(node);
}

Location Location::extend(const Location& parent, std::string suffix) {
    auto node = std::make_shared<Node>();
    node->length = saturating_add(parent.size(), suffix.size());
    node->parent = parent.node_;
    node->after = std::move(suffix);
    return Location(std::move(node));
}

Location Location::wrap(std::string prefix, const Location& parent) {
    auto node = std::make_shared<Node>();
    node->length = saturating_add(parent.size(), prefix.size());
    node->parent = parent.node_;
    node->before = std::move(prefix);
    return Location(std::move(node));
}

std::string Location::text() const {
    if (!node_) return {};
    if (node_->text) return *node_->text;
    // The parts from this one up to one whose text is kept, or to the root.
    std::vector<const Node*> chain;
    const std::string* known = nullptr;
    for (const Node* part = node_.get(); part != nullptr; part = part->parent.get()) {
        if (part->text) {
            known = part->text.get();
            break;
        }
        chain.push_back(part);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(node_->length));
    for (const Node* part : chain) out += part->before;
    if (known != nullptr) out += *known;
    for (auto part = chain.rbegin(); part != chain.rend(); ++part) out += (*part)->after;
    // Only this node keeps the text, not the parts between it and the known one. A text over 4096
    // bytes is rebuilt on each call.
    if (out.size() <= kKeptTextLength) node_->text = std::make_shared<const std::string>(out);
    return out;
}

std::optional<std::pair<std::string, std::string>> Location::around(const Location& base) const {
    std::vector<const Node*> chain;
    const Node* part = node_.get();
    for (; part != nullptr && part != base.node_.get(); part = part->parent.get()) chain.push_back(part);
    // A null part means base was never reached, and an empty base is refused too. When this
    // location is base itself, both texts are empty.
    if (part == nullptr || base.node_ == nullptr) return std::nullopt;
    std::pair<std::string, std::string> texts;
    for (const Node* link : chain) texts.first += link->before;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) texts.second += (*link)->after;
    return texts;
}

}  // namespace vornel::content_support
