// The classes of bytes in PDF syntax (ISO 32000-1, 7.2.2 and 7.3.4.3): white
// space, delimiters and hexadecimal digits. Every tokeniser of the core (the
// object lexer, the content parser, the filters, the raw-file scanners, the
// content scans) reads bytes through these, so each set is written once.
#pragma once

#include <initializer_list>

namespace vornel::pdf {

// The class of every byte, read by table in the tokenisers' inner loops:
// 1 white space, 2 other delimiter, 0 regular.
struct PdfByteClasses {
    unsigned char classes[256] = {};
    constexpr PdfByteClasses() {
        for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[c] = 1;
        for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) classes[c] = 2;
    }
};
inline constexpr PdfByteClasses kPdfByteClasses;

// NUL, HT, LF, FF, CR and SP.
constexpr bool is_pdf_whitespace(unsigned char c) { return kPdfByteClasses.classes[c] == 1; }
// White space or one of % ( ) / < > [ ] { }.
constexpr bool is_pdf_delimiter(unsigned char c) { return kPdfByteClasses.classes[c] != 0; }
// HT, LF, FF, CR and SP: the white space skipped between the digits of
// ASCIIHexDecode data read as a text string and of hexadecimal strings in the
// raw content scan, where a NUL counts as a character.
constexpr bool is_pdf_whitespace_other_than_nul(unsigned char c) { return c != 0x00 && is_pdf_whitespace(c); }

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1.
constexpr int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool is_hex_digit(unsigned char c) { return hex_digit_value(c) >= 0; }

}  // namespace vornel::pdf
