/*
 * Packet-level checks that run between the XML parse and extraction, on the parsed tree, the
 * decoded text and the raw bytes. validate_xml_depth bounds element nesting. find_xmp_root locates
 * rdf:RDF and records the xpacket instruction seen before it. validate_cdata_usage rejects CDATA
 * sections, using scan_cdata (a byte walk that skips comments and tags) and exempting qualifying
 * iX:changes properties of top-level descriptions. has_quoted_assignment reads the xpacket value,
 * and packet_is_utf8 reads the raw bytes.
 */
#include "metadata/packet.hpp"

#include <utility>

#include "metadata/namespaces.hpp"
#include "metadata/text_decoding.hpp"

namespace vornel::metadata {

namespace {

// Bytes that end a qualified name in a start tag: XML white space without vertical tab, plus "/"
// and ">".
bool is_name_end(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// Blanks allowed around "=" in has_quoted_assignment; unlike is_name_end, this set includes
// vertical tab.
bool is_assignment_blank(char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Walks the constructs from `start` on and calls `on_cdata` with the offset
// of each CDATA opening until it returns false, the range ends, or a
// construct is left unterminated.
template <class OnCdata>
void scan_cdata(std::string_view text, std::size_t start, std::size_t end, OnCdata&& on_cdata) {
    // Every search runs on `range`, so a comment, CDATA section or tag whose close lies past `end`
    // counts as unterminated and stops the walk.
    if (end > text.size()) end = text.size();
    const std::string_view range = text.substr(0, end);
    std::size_t p = start;
    while (p < end) {
        const std::size_t lt = range.find('<', p);
        if (lt == std::string_view::npos) return;
        const std::string_view rest = range.substr(lt);
        if (rest.size() >= 4 && rest.substr(0, 4) == "<!--") {
            const std::size_t close = range.find("-->", lt + 4);
            if (close == std::string_view::npos) return;
            p = close + 3;
        } else if (rest.size() >= 9 && rest.substr(0, 9) == "<![CDATA[") {
            // The callback gets the offset of "<" before the section body is skipped; returning
            // false ends the scan, which is how a caller stops at the first section.
            if (!on_cdata(lt)) return;
            const std::size_t close = range.find("]]>", lt + 9);
            if (close == std::string_view::npos) return;
            p = close + 3;
        } else {
            // Any other "<" is treated as the start of a tag; when find_xml_tag_end finds no end,
            // the walk stops and later CDATA openings go unreported.
            auto tag = find_xml_tag_end(range, lt + 1);
            if (!tag) return;
            p = tag->end;
        }
    }
}

}  // namespace

std::optional<std::string> validate_xml_depth(const xml::Node& root) {
    std::vector<std::pair<const xml::Node*, std::size_t>> stack;
    stack.emplace_back(&root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        // The root has depth 0 and only element children add one, so text and instruction nodes
        // share their parent's depth; the first node past kMaxXmlDepth ends the walk with the
        // message.
        if (depth > kMaxXmlDepth) return xml_depth_message();
        for (const xml::Node* child : node->children()) {
            stack.emplace_back(child, child->is_element() ? depth + 1 : depth);
        }
    }
    return std::nullopt;
}

const xml::Node* find_xmp_root(const xml::Node& root, std::optional<std::string_view>& xpacket) {
    struct Frame {
        const xml::Node* node;
        std::size_t next_child;
    };
    // Each frame keeps a cursor on the next child, so nodes are met in document order; an xpacket
    // instruction before rdf:RDF is therefore recorded before the return.
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto children = frame.node->children();
        if (frame.next_child == children.size()) {
            stack.pop_back();
            continue;
        }
        const xml::Node& child = *children[frame.next_child++];
        if (child.is_processing_instruction()) {
            // A later xpacket instruction overwrites an earlier one, and a valueless one resets
            // `xpacket` to none.
            if (child.target() == "xpacket") xpacket = child.pi_value();
        } else if (child.is_element(ns::rdf, "RDF")) {
            return &child;
        } else if (child.is_element(ns::x, "xmpmeta") || child.is_element(ns::x, "xapmeta")) {
            // The search continues only inside: its later siblings, and those
            // of its ancestors, are never examined.
            stack.clear();
            stack.push_back({&child, 0});
        } else if (child.is_element()) {
            stack.push_back({&child, 0});
        }
    }
    return nullptr;
}

std::vector<const xml::Node*> top_level_descriptions(const xml::Node& rdf_root) {
    std::vector<const xml::Node*> descriptions;
    for (const xml::Node* child : rdf_root.children()) {
        if (child->is_element(ns::rdf, "Description")) descriptions.push_back(child);
    }
    return descriptions;
}

std::vector<std::size_t> cdata_positions(std::string_view text, std::size_t start, std::size_t end) {
    std::vector<std::size_t> positions;
    scan_cdata(text, start, end, [&](std::size_t offset) {
        positions.push_back(offset);
        return true;
    });
    return positions;
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
    if (offset == text.size()) return true;
    if (offset > text.size()) return false;
    const auto b = static_cast<unsigned char>(text[offset]);
    // Bytes 0x80 to 0xBF are UTF-8 continuation bytes; the text's end counts as a boundary, any
    // offset past it does not.
    return b < 0x80 || b >= 0xC0;
}

std::optional<std::string_view> element_qualified_name(const xml::Node& element, std::string_view text) {
    const std::size_t start = element.range_start();
    const std::size_t end = element.range_end();
    if (start >= end || end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end) ||
        text[start] != '<') {
        return std::nullopt;
    }
    std::size_t name_end = start + 1;
    while (name_end < end && !is_name_end(text[name_end])) ++name_end;
    return text.substr(start + 1, name_end - start - 1);
}

bool is_ignored_ix_changes_property(const xml::Node& element, std::string_view text) {
    // Compares the prefix as written, so iX:changes bound under another prefix is never exempt; a
    // name that cannot be read also gives false.
    if (element_qualified_name(element, text) != "iX:changes") return false;
    for (const xml::Attribute& attribute : element.attributes()) {
        if (!attribute.is(ns::xml, "lang")) return false;
    }
    // An element or instruction child alone qualifies; otherwise only a CDATA opening within the
    // element's own byte range does.
    for (const xml::Node* child : element.children()) {
        if (child->is_element() || child->is_processing_instruction()) return true;
    }
    bool found = false;
    scan_cdata(text, element.range_start(), element.range_end(), [&](std::size_t) {
        found = true;
        return false;
    });
    return found;
}

std::optional<std::string> validate_cdata_usage(const xml::Node& rdf_root, std::string_view text) {
    // Exempt ranges come from distinct properties visited in document order,
    // so they are sorted and disjoint, and the positions ascend: one merge
    // walk decides every position.
    std::vector<std::pair<std::size_t, std::size_t>> exempt;
    for (const xml::Node* description : top_level_descriptions(rdf_root)) {
        for (const xml::Node* child : description->children()) {
            if (child->is_element() && is_ignored_ix_changes_property(*child, text)) {
                exempt.emplace_back(child->range_start(), child->range_end());
            }
        }
    }
    // Example: with exempt ranges [10,50) and [80,120), position 90 skips the first range and lies
    // inside the second, so it passes; position 60 stops at the second range and, being below 80,
    // fails.
    std::size_t range = 0;
    for (const std::size_t position : cdata_positions(text, rdf_root.range_start(), rdf_root.range_end())) {
        while (range < exempt.size() && exempt[range].second <= position) ++range;
        if (range == exempt.size() || position < exempt[range].first) {
            return "CDATA nodes are not accepted by the XMP 2004 RDF parser";
        }
    }
    return std::nullopt;
}

bool has_quoted_assignment(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    // A quote counts as opening a value only if the same quote character occurs somewhere later in
    // the text. For example, `bytes="` at the very end of the text gives last == p and is skipped.
    const std::size_t last_double = text.rfind('"');
    const std::size_t last_single = text.rfind('\'');
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        std::size_t p = at + name.size();
        while (p < text.size() && is_assignment_blank(text[p])) ++p;
        if (p >= text.size() || text[p] != '=') continue;
        ++p;
        while (p < text.size() && is_assignment_blank(text[p])) ++p;
        if (p >= text.size()) continue;
        const std::size_t last = text[p] == '"' ? last_double : text[p] == '\'' ? last_single : std::string_view::npos;
        // Another occurrence of `name` may still match, so the search goes on rather than
        // returning false.
        if (last != std::string_view::npos && last > p) return true;
    }
    return false;
}

bool packet_is_utf8(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return false;
    // Texts shorter than two bytes are judged by validity alone.
    if (bytes.size() < 2) return true;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // A leading zero byte or an ASCII byte followed by zero points to UTF-16 or UTF-32; a
    // non-ASCII first byte passes only as 0xEF, the first byte of the UTF-8 byte order mark.
    if (b0 == 0x00) return false;
    if (b0 >= 0x80) return b0 == 0xEF;
    return b1 != 0x00;
}

}  // namespace vornel::metadata
