#include "document/icc_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vornel {
namespace {

std::string icc_header_bytes(std::uint8_t major, std::uint8_t minor, const char* device_class, const char* space) {
    std::string data(128, '\0');
    data[8] = static_cast<char>(major);
    data[9] = static_cast<char>(minor);
    data.replace(12, 4, device_class);
    data.replace(16, 4, space);
    return data;
}

TEST(IccHeaderTest, ParseAndConformance) {
    auto v21 = IccHeader::parse(icc_header_bytes(2, 0x10, "prtr", "CMYK"));
    ASSERT_TRUE(v21);
    EXPECT_TRUE(v21->conforms_to_pdfa_1_input_profile());
    EXPECT_TRUE(v21->conforms_to_pdfa_2_input_profile());
    auto v42 = IccHeader::parse(icc_header_bytes(4, 0x20, "scnr", "Lab "));
    ASSERT_TRUE(v42);
    EXPECT_EQ(v42->minor_version, 2);
    EXPECT_FALSE(v42->conforms_to_pdfa_1_input_profile());
    EXPECT_TRUE(v42->conforms_to_pdfa_2_input_profile());
    EXPECT_FALSE(IccHeader::parse(icc_header_bytes(2, 0, "link", "RGB "))->conforms_to_pdfa_1_input_profile());
    EXPECT_FALSE(IccHeader::parse(icc_header_bytes(2, 0, "mntr", "XYZ "))->conforms_to_pdfa_2_input_profile());
    // A byte above 0x7F becomes a two-byte character: the text never matches.
    auto high = IccHeader::parse(icc_header_bytes(2, 0, "mnt\xF2", "RGB "));
    EXPECT_EQ(high->device_class.size(), 5u);
    EXPECT_FALSE(high->conforms_to_pdfa_1_input_profile());
    EXPECT_FALSE(IccHeader::parse(std::string(19, '\0')));
    EXPECT_EQ(IccHeader::parse(icc_header_bytes(2, 0x40, "mntr", "RGB "))->minor_version, 4);
}

}  // namespace
}  // namespace vornel
