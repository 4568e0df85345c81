// The memo of inherited lookups against the plain walk: on random /Parent
// graphs (chains, circles, missing, direct, stream and non-dictionary
// parents, reference chains, the key at every level) the memo gives the
// same value or the same error for every start and every depth limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/object_resolution.hpp"

namespace vornel::object_resolution {
namespace {

using pdf::Object;

class RandomGraph {
public:
    explicit RandomGraph(std::uint32_t seed) : random_(seed) {}

    // Objects 1..count: mostly dictionaries, some streams, some references to
    // other objects (so that a /Parent reference can lead through a chain or
    // a circle of references) and some integers.
    pdf::Document build(std::uint32_t count) {
        count_ = count;
        pdf::Document document;
        for (std::uint32_t number = 1; number <= count; ++number) {
            const int kind = pick(10);
            Object object;
            if (kind < 6) {
                object = Object::dictionary(node(2));
            } else if (kind < 7) {
                object = Object::stream(pdf::Stream{node(2), {}, std::nullopt});
            } else if (kind < 9) {
                object = Object::reference({target(), 0});
            } else {
                object = Object::integer(number);
            }
            document.add_object({number, 0}, std::move(object));
        }
        return document;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // An object number, now and then one with no object.
    std::uint32_t target() { return static_cast<std::uint32_t>(pick(static_cast<int>(count_) + 2)) + 1; }

    // A dictionary with, at random, the key and a /Parent; a direct parent
    // dictionary nests up to `direct_levels` deep.
    pdf::Dictionary node(int direct_levels) {
        std::vector<pdf::Dictionary::Entry> entries;
        if (pick(4) == 0) {
            entries.emplace_back("MediaBox", pick(2) == 0 ? Object::integer(pick(100)) : Object::reference({target(), 0}));
        }
        const int parent = pick(10);
        if (parent < 6) {
            entries.emplace_back("Parent", Object::reference({target(), 0}));
        } else if (parent < 7 && direct_levels > 0) {
            entries.emplace_back("Parent", Object::dictionary(node(direct_levels - 1)));
        } else if (parent < 8) {
            entries.emplace_back("Parent", Object::integer(3));
        } else if (parent < 9) {
            entries.emplace_back("Parent", Object::null());
        }
        return pdf::Dictionary(std::move(entries));
    }

    std::mt19937 random_;
    std::uint32_t count_ = 0;
};

std::string outcome(const Expected<const pdf::Object*, PdfError>& result) {
    if (!result) return "error: " + result.error().display();
    return "value at " + std::to_string(reinterpret_cast<std::uintptr_t>(*result));
}

// Every dictionary of the document that can start a lookup: the objects'
// dictionaries, streams' dictionaries and the direct parents inside them.
std::vector<const pdf::Dictionary*> starts(const pdf::Document& document) {
    std::vector<const pdf::Dictionary*> out;
    for (const auto& [id, object] : document.objects()) {
        const pdf::Dictionary* dictionary = object.as_dictionary();
        if (dictionary == nullptr && object.as_stream() != nullptr) dictionary = &object.as_stream()->dictionary;
        while (dictionary != nullptr) {
            out.push_back(dictionary);
            const pdf::Object* parent = dictionary->find("Parent");
            dictionary = parent != nullptr ? parent->as_dictionary() : nullptr;
        }
    }
    return out;
}

TEST(InheritedLookupMemo, EqualsThePlainWalkOnRandomParentGraphs) {
    std::uint64_t compared = 0;
    std::uint64_t errors = 0;
    std::uint64_t values = 0;
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        RandomGraph graph(seed);
        const pdf::Document document = graph.build(3 + seed % 14);
        std::vector<const pdf::Dictionary*> dictionaries = starts(document);
        for (std::uint64_t depth = 0; depth <= 6; ++depth) {
            SafetyLimits limits;
            limits.max_reference_depth = depth;
            InheritedLookupMemo memo(document, limits);
            // Starts in a shuffled order, so the memo is filled from every side.
            std::shuffle(dictionaries.begin(), dictionaries.end(), std::mt19937(seed * 7 + depth));
            for (const pdf::Dictionary* start : dictionaries) {
                const std::string expected = outcome(inherited_page_boundary(document, *start, limits, "MediaBox"));
                ASSERT_EQ(outcome(memo.find(*start, "MediaBox")), expected) << "seed " << seed << " depth " << depth;
                // Asked again, from the memo.
                ASSERT_EQ(outcome(memo.find(*start, "MediaBox")), expected) << "seed " << seed << " depth " << depth;
                ++compared;
                ++(expected.rfind("error", 0) == 0 ? errors : values);
            }
        }
    }
    // The graphs exercise both outcomes plentifully.
    EXPECT_GT(errors, compared / 20);
    EXPECT_GT(values, compared / 20);
}

TEST(InheritedLookupMemo, KeysAreKeptApart) {
    pdf::Document document;
    document.add_object({1, 0}, Object::dictionary(pdf::Dictionary(
                                    {{"MediaBox", Object::integer(1)}, {"Parent", Object::reference({2, 0})}})));
    document.add_object({2, 0}, Object::dictionary(pdf::Dictionary({{"CropBox", Object::integer(2)}})));
    document.add_object({3, 0}, Object::dictionary(pdf::Dictionary({{"Parent", Object::reference({1, 0})}})));
    InheritedLookupMemo memo(document, SafetyLimits{});
    const pdf::Dictionary& page = *document.find({3, 0})->as_dictionary();
    EXPECT_EQ(memo.find(page, "MediaBox").value()->as_integer(), 1);
    EXPECT_EQ(memo.find(page, "CropBox").value()->as_integer(), 2);
    EXPECT_EQ(memo.find(page, "ArtBox").value(), nullptr);
}

TEST(InheritedLookupMemo, DeepSharedChainIsClimbedWithinTheLimit) {
    // One chain of 100000 parents below which every page hangs at a
    // different height; the key sits at the top.
    constexpr std::uint32_t kLevels = 100000;
    pdf::Document document;
    std::vector<std::pair<PdfObjectId, Object>> objects;
    objects.emplace_back(PdfObjectId{1, 0}, Object::dictionary(pdf::Dictionary({{"MediaBox", Object::integer(5)}})));
    for (std::uint32_t i = 2; i <= kLevels; ++i) {
        objects.emplace_back(PdfObjectId{i, 0},
                             Object::dictionary(pdf::Dictionary({{"Parent", Object::reference({i - 1, 0})}})));
    }
    document.set_objects(std::move(objects));
    SafetyLimits limits;
    limits.max_reference_depth = kLevels - 2;
    InheritedLookupMemo memo(document, limits);
    // From the bottom, kLevels - 1 steps are one too many; from one above it
    // the key is reached.
    EXPECT_FALSE(memo.find(*document.find({kLevels, 0})->as_dictionary(), "MediaBox").has_value());
    EXPECT_EQ(memo.find(*document.find({kLevels - 1, 0})->as_dictionary(), "MediaBox").value()->as_integer(), 5);
    EXPECT_EQ(memo.find(*document.find({2, 0})->as_dictionary(), "MediaBox").value()->as_integer(), 5);
}

}  // namespace
}  // namespace vornel::object_resolution
