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
    }
    return 0;
}
