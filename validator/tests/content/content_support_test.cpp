// The per-load cache of decoded content streams and the key of resource
// uses, which decides the order of uses and findings.
#include "content/content_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/content_executor.hpp"

namespace vornel {
namespace {

TEST(DecodedStreamCache, StoresAndFindsSharedEntriesByObjectId) {
    using content_support::prepare_content;
    DecodedStreamCache cache;
    EXPECT_EQ(cache.find({5, 0}), nullptr);

    auto stored = cache.store({5, 0}, prepare_content("q 1 0 0 1 0 0 cm Q"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, "q 1 0 0 1 0 0 cm Q");
    EXPECT_EQ(cache.find({5, 0}), stored);  // the same entry, not a copy

    // Another generation, or another number, is another object.
    EXPECT_EQ(cache.find({5, 1}), nullptr);
    EXPECT_EQ(cache.find({6, 0}), nullptr);

    // An id already present keeps its first entry.
    auto again = cache.store({5, 0}, prepare_content("other"));
    EXPECT_EQ(again, stored);
    EXPECT_EQ(cache.find({5, 0})->bytes, "q 1 0 0 1 0 0 cm Q");

    // Many ids, including ones that differ only in the generation, stay apart.
    for (std::uint32_t number = 1; number <= 2000; ++number)
        for (std::uint16_t generation : {std::uint16_t{0}, std::uint16_t{65535}})
            cache.store({number, generation},
                        prepare_content(std::to_string(number) + "/" + std::to_string(generation)));
    EXPECT_EQ(cache.size(), 4000u);
    EXPECT_EQ(cache.find({1999, 65535})->bytes, "1999/65535");
    EXPECT_EQ(cache.find({1999, 0})->bytes, "1999/0");
    EXPECT_EQ(cache.find({5, 0})->bytes, "q 1 0 0 1 0 0 cm Q");  // stored first, so kept
}

// Uses and findings are kept in maps keyed by ResourceKey, so its order decides
// the order of findings: object ids first (number, then generation), then
// location texts by their bytes, a prefix first.
TEST(ResourceKey, OrdersObjectIdsBeforeLocationsAndLocationsByBytes) {
    std::vector<ResourceKey> expected{
        ResourceKey(PdfObjectId{2, 0}),
        ResourceKey(PdfObjectId{2, 1}),
        ResourceKey(PdfObjectId{10, 0}),
        ResourceKey(std::string("page 1")),
        ResourceKey(std::string("page 1/XObject /A")),
        ResourceKey(std::string("page 2")),
        ResourceKey(std::string("page \xC3\xA9")),  // bytes above 0x7F sort after ASCII
    };
    std::map<ResourceKey, int> keyed;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) keyed.emplace(*it, 0);
    std::vector<ResourceKey> order;
    for (const auto& [key, unused] : keyed) order.push_back(key);
    EXPECT_EQ(order, expected);

    EXPECT_EQ(*ResourceKey(PdfObjectId{7, 3}).object_id(), (PdfObjectId{7, 3}));
    EXPECT_EQ(ResourceKey(PdfObjectId{7, 3}).location(), nullptr);
    EXPECT_EQ(*ResourceKey(std::string("page 1/Font")).location(), "page 1/Font");
}

}  // namespace
}  // namespace vornel
