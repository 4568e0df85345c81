/*
 * Checks, decodes and encodes UTF-8 without tables. sequence_length is the check that every other
 * function here builds on: it returns a positive length for a well-formed sequence, or a negated
 * count of bytes to skip. decode_next and decode_next_per_byte turn that result into code points,
 * and they advance by different amounts after bad bytes. decode_lossy and is_valid scan whole
 * texts and step over ASCII runs quickly.
 */
#include "platform/unicode/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vornel::utf8 {

int sequence_length(std::string_view bytes, std::size_t position) {
    const auto lead = static_cast<unsigned char>(bytes[position]);
    if (lead < 0x80) return 1;
    // The number of bytes and the range allowed for the first continuation
    // byte, which rules out overlong forms, surrogates and values above
    // U+10FFFF.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 fall through to the failing branch, since they could only begin overlong
    // two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0..BF, so E0 80 80, an overlong U+0000, fails. ED stops at 9F, which keeps out
        // U+D800..U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const std::size_t at = position + static_cast<std::size_t>(k);
        // Running out of bytes counts the k bytes already checked as the ill-formed part: E2 82 at
        // the end returns -2.
        if (at >= bytes.size()) return -k;
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // Only the first continuation byte has the narrowed range. For E0 9F, 9F is below A0, so
        // the result is -1 and only the lead is skipped.
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return -k;
    }
    return length;
}

std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& position) {
    const int length = sequence_length(bytes, position);
    if (length < 0) {
        position += static_cast<std::size_t>(-length);
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(bytes[position]);
    // 0x7F >> length keeps the lead's payload bits (0x1F, 0x0F, 0x07). For C3 A9 this gives (0x03
    // << 6) | 0x29 = U+00E9.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[position + k]) & 0x3F);
    position += static_cast<std::size_t>(length);
    return code_point;
}

char32_t decode_next_per_byte(std::string_view bytes, std::size_t& position) {
    const std::size_t start = position;
    const std::optional<char32_t> code_point = decode_next(bytes, position);
    if (code_point) return *code_point;
    // For E2 82 41 this yields U+FFFD, U+FFFD, then 'A', where decode_next would give one U+FFFD
    // for E2 82.
    position = start + 1;
    return kReplacement;
}

void append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC gives E2, 82, AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A run of ASCII is copied whole.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        if (run != i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        // bytes[i] is not ASCII here, so a positive length is 2 to 4.
        const int length = sequence_length(bytes, i);
        if (length > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            append(out, kReplacement);
            // The negated length already spans the whole maximal subpart, so it gets one
            // replacement.
            i += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

bool is_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Texts are mostly ASCII and may be long (a report's text can hold
        // tens of MB): 32 ASCII bytes are passed over at once.
        if (bytes.size() - i >= 32) {
            std::uint64_t words[4];
            // memcpy avoids an unaligned read. The mask tests bit 7 of all 32 bytes at once.
            std::memcpy(words, bytes.data() + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0) {
                i += 32;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = sequence_length(bytes, i);
        // One ill-formed sequence decides the result; an empty view returns true.
        if (length < 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace vornel::utf8
