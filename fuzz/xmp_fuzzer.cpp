// libFuzzer target over the XMP packet intake: the input is the raw content
// of a /Metadata stream. Besides running parse_xmp for crashes, it checks the
// invariants the later checks rely on: decoded text and every message are
// valid UTF-8, the control repair is idempotent, and every element range and
// attribute name position of the tree lies inside the text where the markup
// says it does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/parse.hpp"
#include "metadata/text_decoding.hpp"
#include "platform/xml/tree.hpp"

namespace {

void check_tree(const vornel::xml::Document& document, std::string_view text) {
    for (const vornel::xml::Node& node : document.nodes()) {
        if (!node.is_element()) continue;
        const std::size_t start = node.range_start();
        const std::size_t end = node.range_end();
        if (start >= end || end > text.size() || text[start] != '<' || text[end - 1] != '>') __builtin_trap();
        for (const vornel::xml::Attribute& attribute : node.attributes()) {
            const std::size_t name_end = attribute.name_offset + attribute.name_length;
            if (attribute.name_offset <= start || name_end >= end) __builtin_trap();
            const std::string_view name = text.substr(attribute.name_offset, attribute.name_length);
            if (name.size() < attribute.local_name.size() ||
                name.substr(name.size() - attribute.local_name.size()) != attribute.local_name) {
                __builtin_trap();
            }
        }
    }
}

bool same_tree(const vornel::xml::Document& a, const vornel::xml::Document& b) {
    if (a.nodes().size() != b.nodes().size()) return false;
    for (std::size_t i = 0; i < a.nodes().size(); ++i) {
        const vornel::xml::Node& x = a.nodes()[i];
        const vornel::xml::Node& y = b.nodes()[i];
        if (x.kind() != y.kind() || x.namespace_uri() != y.namespace_uri() || x.local_name() != y.local_name() ||
            x.text() != y.text() || x.range_start() != y.range_start() || x.range_end() != y.range_end() ||
            x.children().size() != y.children().size() || x.attributes().size() != y.attributes().size() ||
            (x.parent() == nullptr) != (y.parent() == nullptr) ||
            (x.parent() != nullptr && x.parent() - a.nodes().data() != y.parent() - b.nodes().data()))
            return false;
        for (std::size_t j = 0; j < x.attributes().size(); ++j) {
            const vornel::xml::Attribute& p = x.attributes()[j];
            const vornel::xml::Attribute& q = y.attributes()[j];
            if (p.namespace_uri != q.namespace_uri || p.local_name != q.local_name || p.value != q.value ||
                p.name_offset != q.name_offset || p.name_length != q.name_length)
                return false;
        }
    }
    return true;
}

// Namespace URIs handed to expat as stand-ins (here from the shortest length
// possible on) give the same tree, or the same error, as the text itself.
void check_stand_ins(std::string_view text) {
    vornel::xml::ParseOptions shortened;
    shortened.namespace_stand_in_length = 1;
    vornel::xml::ParseOptions plain;
    plain.namespace_stand_in_length = 0;
    auto a = vornel::xml::Document::parse(text, shortened);
    auto b = vornel::xml::Document::parse(text, plain);
    if (a.has_value() != b.has_value()) __builtin_trap();
    if (!a) {
        if (a.error() != b.error()) __builtin_trap();
    } else if (!same_tree(*a, *b)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vornel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto result = metadata::parse_xmp(bytes);
    if (!result && (result.error().empty() || !metadata::is_valid_utf8(result.error()))) __builtin_trap();

    std::string text = metadata::decode_xmp_text(bytes);
    if (!metadata::is_valid_utf8(text)) __builtin_trap();
    metadata::repair_xml_controls(text);
    const std::string repaired = text;
    metadata::repair_xml_controls(text);
    if (text != repaired) __builtin_trap();

    if (!metadata::preflight_xml_depth(text)) {
        auto document = xml::Document::parse(text);
        if (document) check_tree(*document, text);
        check_stand_ins(text);
    }
    return 0;
}
