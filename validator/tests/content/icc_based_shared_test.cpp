// The per-object DeviceN pass over values held under several ids (one
// object-stream entry listed under each): random documents whose values are
// shared against the same documents with each id holding a copy of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content/icc_based.hpp"
#include "content/icc_based_support.hpp"

namespace vornel {
namespace {

using test::parse_pdf;

std::string devicen(int count) {
    std::string names = "[";
    for (int i = 0; i < count; ++i) names += " /Spot" + std::to_string(i);
    return "[/DeviceN " + names + "] /DeviceCMYK 1 0 R]";
}

// A value made of DeviceN arrays of 9 or 33 colorants (without /Colorants)
// and references to objects 2 to 9, nested in arrays and dictionaries.
std::string random_value(std::mt19937& rng) {
    auto part = [&rng]() -> std::string {
        switch (rng() % 4) {
            case 0: return devicen(rng() % 2 == 0 ? 9 : 33);
            case 1: return std::to_string(2 + rng() % 8) + " 0 R";
            case 2: return "<< /CS " + devicen(9) + " /Next " + std::to_string(2 + rng() % 8) + " 0 R >>";
            default: return "/Plain";
        }
    };
    std::string value = rng() % 2 == 0 ? "[" : "<<";
    const bool array = value == "[";
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < parts; ++i) value += (array ? " " : " /K" + std::to_string(i) + " ") + part();
    return value + (array ? " ]" : " >>");
}

TEST(IccBasedSharedValues, SharedValuesGiveTheFindingsOfCopies) {
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Objects 2 to 9 draw their value from a pool of three; each pool
        // value is one shared value in the first document.
        std::vector<std::string> pool;
        for (int i = 0; i < 3; ++i) pool.push_back(random_value(rng));
        std::vector<pdf::Object> shared;
        for (const std::string& text : pool) shared.push_back(pdf::Object::shared(parse_pdf(text)));
        test::ColourDocument with_shares;
        test::ColourDocument with_copies;
        with_shares.add(1, "<< >>");
        with_copies.add(1, "<< >>");
        for (std::uint32_t number = 2; number <= 9; ++number) {
            const std::size_t choice = rng() % pool.size();
            with_shares.document.add_object({number, 0}, shared[choice].share());
            with_copies.add(number, pool[choice]);
        }
        auto a = icc_based::inspect(with_shares.document, {}, SafetyLimits{});
        auto b = icc_based::inspect(with_copies.document, {}, SafetyLimits{});
        ASSERT_TRUE(a.has_value());
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(a->devicen_component_pdfa1_failures, b->devicen_component_pdfa1_failures);
        EXPECT_EQ(a->devicen_component_pdfa2_failures, b->devicen_component_pdfa2_failures);
        EXPECT_EQ(a->devicen_colorant_failures, b->devicen_colorant_failures);
    }
}

}  // namespace
}  // namespace vornel
