/*
 * Tests that IccHeader::parse reads device class, colour space and version fields from profile
 * bytes built by a test helper, and that its PDF/A-1 and PDF/A-2 input-profile checks accept or
 * reject those headers. A second test reads the profile size declared in the first four bytes.
 */
#include "document/icc_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/icc_profile.hpp"

namespace vornel {
namespace {

TEST(IccHeaderTest, ParseAndConformance) {
    // A version 2.1 printer CMYK profile passes both checks; version 4.2 passes only the PDF/A-2
    // one.
    auto v21 = IccHeader::parse(test::icc_profile_bytes("prtr", "CMYK", 2, 1));
    ASSERT_TRUE(v21);
    EXPECT_TRUE(v21->conforms_to_pdfa_1_input_profile());
    EXPECT_TRUE(v21->conforms_to_pdfa_2_input_profile());
    auto v42 = IccHeader::parse(test::icc_profile_bytes("scnr", "Lab ", 4, 2));
    ASSERT_TRUE(v42);
    EXPECT_EQ(v42->minor_version, 2);
    EXPECT_FALSE(v42->conforms_to_pdfa_1_input_profile());
    EXPECT_TRUE(v42->conforms_to_pdfa_2_input_profile());
    EXPECT_FALSE(IccHeader::parse(test::icc_profile_bytes("link", "RGB ", 2, 0))->conforms_to_pdfa_1_input_profile());
    EXPECT_FALSE(IccHeader::parse(test::icc_profile_bytes("mntr", "XYZ ", 2, 0))->conforms_to_pdfa_2_input_profile());
    // A byte above 0x7F becomes a two-byte character: the text never matches.
    auto high = IccHeader::parse(test::icc_profile_bytes("mnt\xF2", "RGB ", 2, 0));
    EXPECT_EQ(high->device_class.size(), 5u);
    EXPECT_FALSE(high->conforms_to_pdfa_1_input_profile());
    // Nineteen bytes are too short for a header, so parsing fails.
    EXPECT_FALSE(IccHeader::parse(std::string(19, '\0')));
    EXPECT_EQ(IccHeader::parse(test::icc_profile_bytes("mntr", "RGB ", 2, 4))->minor_version, 4);
}

TEST(IccHeaderTest, DeclaredSize) {
    EXPECT_EQ(icc_declared_size(std::string("\x00\x00\x02", 3)), std::nullopt);
    // Fewer than four bytes give nullopt. Bytes 00 00 02 0C read big-endian give 0x20C = 524.
    EXPECT_EQ(icc_declared_size(std::string("\x00\x00\x02\x0C", 4)), 524u);
    EXPECT_EQ(icc_declared_size(test::declaring_size(test::icc_profile_bytes("mntr", "RGB ", 2, 1), 0xFEDCBA98)),
              0xFEDCBA98u);
    // The fixtures' headers declare nothing: size 0.
    EXPECT_EQ(icc_declared_size(test::icc_profile_bytes("mntr", "RGB ", 2, 1)), 0u);
}

}  // namespace
}  // namespace vornel
