/*
 * Checks the PDF byte classification functions against all 256 byte values, using literal sets of
 * whitespace, delimiter and hex digit characters as the reference.
 */
#include "platform/pdf/byte_classes.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vornel::pdf {
namespace {

TEST(PdfByteClasses, EveryByteFallsInItsSet) {
    // The explicit length of 6 keeps the leading NUL in the set.
    const std::string_view white_space("\x00\x09\x0A\x0C\x0D\x20", 6);
    const std::string_view delimiters = "%()/<>[]{}";
    const std::string_view digits = "0123456789abcdefABCDEF";
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        const bool white = white_space.find(static_cast<char>(c)) != std::string_view::npos;
        const bool delimiter = white || delimiters.find(static_cast<char>(c)) != std::string_view::npos;
        const std::size_t digit = digits.find(static_cast<char>(c));
        EXPECT_EQ(is_pdf_whitespace(c), white) << byte;
        EXPECT_EQ(is_pdf_whitespace_other_than_nul(c), white && c != 0) << byte;
        EXPECT_EQ(is_pdf_delimiter(c), delimiter) << byte;
        // Index 16 to 21 are the uppercase letters, so subtracting 6 maps them onto 10 to 15. For
        // example, 'C' at index 18 gives 12.
        const int value = digit == std::string_view::npos ? -1 : static_cast<int>(digit < 16 ? digit : digit - 6);
        EXPECT_EQ(hex_digit_value(c), value) << byte;
        EXPECT_EQ(is_hex_digit(c), value >= 0) << byte;
    }
}

}  // namespace
}  // namespace vornel::pdf
