// The set of finding keys comes out in the byte order of the keys' whole
// texts, free of duplicates, however the keys' namespaces relate: URIs that
// differ inside, equal URIs at two addresses, a URI that is a prefix of
// another (whose keys then interleave), names that share their first eight
// bytes, and bytes beyond ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "metadata/predefined_schemas.hpp"

namespace vornel::metadata {
namespace {

std::vector<std::string> texts(const XmpPropertyKeys& set) {
    std::vector<std::string> out;
    for (const XmpPropertyKey& key : set) out.push_back(key.text());
    return out;
}

// The sorted, de-duplicated texts of keys made from (URI, name) pairs.
std::vector<std::string> expected_texts(const std::vector<std::pair<std::string, std::string>>& names) {
    std::vector<std::string> out;
    for (const auto& [uri, name] : names) out.push_back("{" + uri + "}" + name);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST(XmpPropertyKeySet, ComesOutInTheOrderOfTheWholeTexts) {
    // The URIs live in these strings, as the tree's copies would.
    const std::string a = "urn:s/a";
    const std::string a_again = "urn:s/a";  // the same text at another address
    const std::string b = "urn:s/b";
    const std::string a_brace = "urn:s/a}x";  // "{urn:s/a}x}..." falls among "{urn:s/a}..."
    const std::string a_longer = "urn:s/ab";
    const std::string wide = "urn:s/\xC3\xA9";
    const std::string long_a = std::string(300, 'u') + "a";
    const std::string long_b = std::string(300, 'u') + "b";
    const std::vector<std::string> names = {
        "p0", "p1", "p10", "p2", "", "zz", "y", "x", "x}p1", "abcdefgh", "abcdefghi", "abcdefgg", "abcdefgh2",
        "\xC3\xA9", "\x7F", "p1 (undefined)", "p1 (Text)", "p0"};
    const struct {
        const char* what;
        std::vector<const std::string*> uris;
    } cases[] = {
        {"one namespace", {&a}},
        {"URIs that differ inside", {&b, &a, &wide}},
        {"long URIs that differ in their last byte", {&long_b, &long_a}},
        {"equal URIs at two addresses", {&a, &a_again, &b}},
        {"a URI followed by a brace and more", {&a, &a_brace, &b}},
        {"a URI that is a prefix of another", {&a_longer, &a}},
    };
    for (const auto& c : cases) {
        XmpPropertyKeyMaker maker;
        std::vector<XmpPropertyKey> keys;
        std::vector<std::pair<std::string, std::string>> written;
        // Names spread over the URIs round-robin, in an order that is not
        // sorted.
        std::size_t next = 0;
        for (const std::string& name : names) {
            for (std::size_t round = 0; round < 2; ++round) {
                const std::string& uri = *c.uris[next++ % c.uris.size()];
                keys.push_back(maker.key(uri, name));
                written.emplace_back(uri, name);
            }
        }
        EXPECT_EQ(texts(xmp_property_key_set(std::move(keys))), expected_texts(written)) << c.what;
    }
}

TEST(XmpPropertyKeySet, KeysGivenAsWholeTextsSortWithTheOthers) {
    const std::string a = "urn:s/a";
    XmpPropertyKeyMaker maker;
    std::vector<XmpPropertyKey> keys;
    keys.push_back(maker.key(a, "q"));
    keys.emplace_back(std::string("{urn:s/a}p"));
    keys.push_back(maker.key(a, "o"));
    keys.emplace_back(std::string("{urn:s/a}q"));
    EXPECT_EQ(texts(xmp_property_key_set(std::move(keys))),
              (std::vector<std::string>{"{urn:s/a}o", "{urn:s/a}p", "{urn:s/a}q"}));
}

}  // namespace
}  // namespace vornel::metadata
