// Stream filters of ISO 32000-1, 7.4: FlateDecode (through zlib), LZWDecode,
// ASCII85Decode, ASCIIHexDecode and RunLengthDecode, with the PNG and TIFF
// predictors of FlateDecode and LZWDecode.
//
// Every decoder writes into one output string and checks the limit before it
// appends, so no step ever holds more than `limit` bytes, and the work done is
// bounded by the input and the limit, whatever the decode parameters say.
//
// Choices for damaged data:
// - FlateDecode: data that end before the deflate stream's last block is
//   complete (before that block or inside it) are Malformed, as is every
//   other inflate failure (a bad header,
//   an invalid block), even when some output was produced. The Adler-32
//   value after the last block is not checked, and bytes after the last
//   block are ignored.
// - LZWDecode, RunLengthDecode: data that ends without the end-of-data code
//   yields what was decoded; an LZW code that is not yet in the table is
//   Malformed.
// - ASCIIHexDecode and ASCII85Decode: a missing end marker is accepted; a
//   byte outside the alphabet is Malformed.
// - Predictors: a last row shorter than the others is decoded as far as it
//   goes.
// - No data at all decode to no bytes, whatever the filters and their decode
//   parameters: writers store a stream whose data are empty that way under
//   any filter (a FlateDecode stream with /Length 0 is common), and readers
//   take it as empty. Data that hold anything, even a lone zlib header, go
//   through the filters and fail where those fail.
#include "platform/pdf/filters.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "platform/pdf/byte_classes.hpp"

namespace vornel::pdf {

namespace {

using Result = Expected<std::string, Error>;

Unexpected<Error> malformed(std::string message) { return unexpected(Error{ErrorKind::Malformed, std::move(message)}); }

Unexpected<Error> over_limit(std::uint64_t limit) {
    return unexpected(Error{ErrorKind::DecodedSizeLimit, fmt::format("decoded stream exceeds the limit of {} bytes", limit)});
}

// How a decoder treats output beyond its limit. By default the decode fails
// with DecodedSizeLimit. With `prefix`, the output is cut at the limit, the
// decode ends there without error and `output_cut` is set. `input_cut` says
// that the input is itself a prefix cut by an earlier step: a final group of
// digits that the cut left incomplete is then dropped instead of being an
// error or being completed with padding.
//
// Head decoding: `keep` bounds what the step holds; FlateDecode without a
// predictor keeps its first `keep` bytes and counts the rest in `dropped`
// (every other step holds its whole output, and the caller cuts it). The
// limit still applies to the whole output. `largest` is the most output
// any step held when it returned, a failing step's partial output included:
// the work the decode did, for the callers that account for it.
struct OutputMode {
    bool prefix = false;
    bool input_cut = false;
    bool output_cut = false;
    std::uint64_t keep = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t dropped = 0;
    std::uint64_t largest = 0;
};

// Notes in `largest` how much output a decoder held when it returned. A
// result moved out of `out` leaves it empty; the caller notes that one.
class OutputTally {
public:
    OutputTally(const std::string& out, OutputMode& mode) : out_(out), mode_(mode) {}
    ~OutputTally() { mode_.largest = std::max<std::uint64_t>(mode_.largest, out_.size() + mode_.dropped); }
    OutputTally(const OutputTally&) = delete;
    OutputTally& operator=(const OutputTally&) = delete;

private:
    const std::string& out_;
    OutputMode& mode_;
};

// The end of a decode whose output reached its limit: an error, or in prefix
// mode the output so far.
Result reached_limit(std::string& out, std::uint64_t limit, OutputMode& mode) {
    if (!mode.prefix) return over_limit(limit);
    mode.output_cut = true;
    return std::move(out);
}

// Whether `count` more bytes can be appended to `out` without passing `limit`.
bool fits(const std::string& out, std::uint64_t count, std::uint64_t limit) {
    return count <= limit && out.size() <= limit - count;
}

// A filter name for messages: printable ASCII as is, every other byte and '#'
// as #XX (the PDF name notation), so the text is ASCII whatever the file holds.
std::string printable_name(std::string_view name) {
    constexpr std::size_t max_shown = 64;
    std::string text = "/";
    for (std::size_t i = 0; i < name.size() && i < max_shown; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c > 0x20 && c < 0x7F && c != '#') {
            text.push_back(static_cast<char>(c));
        } else {
            text += fmt::format("#{:02X}", c);
        }
    }
    if (name.size() > max_shown) text += "...";
    return text;
}

// ---------------------------------------------------------------------------
// Decode parameters

// An integer entry of a decode parameter dictionary; absent or null gives
// `fallback`. A real with an integral value is accepted as that integer.
Expected<std::int64_t, Error> integer_parameter(const Dictionary* parameters, std::string_view key,
                                                std::int64_t fallback) {
    const Object* value = parameters != nullptr ? parameters->find(key) : nullptr;
    if (value == nullptr || value->is_null()) return fallback;
    if (auto integer = value->as_integer()) return *integer;
    if (auto real = value->as_real()) {
        // 2^62 keeps the conversion exact and in range.
        if (std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 4.6e18f)
            return static_cast<std::int64_t>(*real);
    }
    return malformed(fmt::format("decode parameter /{} is not an integer", key));
}

enum class PredictorKind { None, Tiff, Png };

struct Predictor {
    PredictorKind kind = PredictorKind::None;
    std::uint64_t colors = 1;
    std::uint64_t bits_per_component = 8;
    std::uint64_t columns = 1;
    std::uint64_t row_bytes = 0;        // bytes of one decoded row
    std::uint64_t pixel_bytes = 1;      // bytes of one pixel, at least 1 (the PNG "bpp")
};

Expected<Predictor, Error> read_predictor(const Dictionary* parameters) {
    Predictor result;
    auto predictor = integer_parameter(parameters, "Predictor", 1);
    if (!predictor) return unexpected(std::move(predictor).error());
    if (*predictor == 1) return result;
    if (*predictor == 2) {
        result.kind = PredictorKind::Tiff;
    } else if (*predictor >= 10 && *predictor <= 15) {
        result.kind = PredictorKind::Png;
    } else {
        return malformed(fmt::format("unsupported predictor {}", *predictor));
    }
    auto colors = integer_parameter(parameters, "Colors", 1);
    if (!colors) return unexpected(std::move(colors).error());
    auto bits = integer_parameter(parameters, "BitsPerComponent", 8);
    if (!bits) return unexpected(std::move(bits).error());
    auto columns = integer_parameter(parameters, "Columns", 1);
    if (!columns) return unexpected(std::move(columns).error());
    if (*colors < 1) return malformed("decode parameter /Colors is out of range");
    if (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16)
        return malformed("decode parameter /BitsPerComponent is out of range");
    if (*columns < 1) return malformed("decode parameter /Columns is out of range");
    result.colors = static_cast<std::uint64_t>(*colors);
    result.bits_per_component = static_cast<std::uint64_t>(*bits);
    result.columns = static_cast<std::uint64_t>(*columns);
    std::uint64_t pixel_bits = 0;
    std::uint64_t row_bits = 0;
    if (__builtin_mul_overflow(result.colors, result.bits_per_component, &pixel_bits) ||
        __builtin_mul_overflow(pixel_bits, result.columns, &row_bits))
        return malformed("predictor row size is too large");
    result.row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
    result.pixel_bytes = std::max<std::uint64_t>(1, pixel_bits / 8 + (pixel_bits % 8 != 0 ? 1 : 0));
    return result;
}

// PNG prediction (RFC 2083, 6): every row starts with its own filter type
// byte, whatever /Predictor value 10 to 15 announced. Rows are decoded in
// place: a decoded row is one byte shorter than its encoded form, so the write
// position never passes the read position, and the previous row is read back
// from the output; no buffer depends on /Columns.
Result undo_png(std::string data, const Predictor& p) {
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    const std::size_t size = data.size();
    const std::uint64_t bpp = p.pixel_bytes;
    std::size_t read = 0;
    std::size_t write = 0;
    bool has_previous = false;
    while (read < size) {
        const unsigned char tag = bytes[read++];
        if (tag > 4) return malformed(fmt::format("invalid PNG predictor row tag {}", tag));
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(p.row_bytes, size - read));
        std::memmove(bytes + write, bytes + read, count);
        read += count;
        unsigned char* row = bytes + write;
        const unsigned char* up = has_previous ? row - p.row_bytes : nullptr;
        switch (tag) {
            case 0:  // None
                break;
            case 1:  // Sub
                for (std::size_t i = bpp; i < count; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
                break;
            case 2:  // Up
                if (up != nullptr)
                    for (std::size_t i = 0; i < count; ++i) row[i] = static_cast<unsigned char>(row[i] + up[i]);
                break;
            case 3:  // Average
                for (std::size_t i = 0; i < count; ++i) {
                    unsigned left = i >= bpp ? row[i - bpp] : 0;
                    unsigned above = up != nullptr ? up[i] : 0;
                    row[i] = static_cast<unsigned char>(row[i] + (left + above) / 2);
                }
                break;
            case 4:  // Paeth
                for (std::size_t i = 0; i < count; ++i) {
                    int a = i >= bpp ? row[i - bpp] : 0;
                    int b = up != nullptr ? up[i] : 0;
                    int c = (up != nullptr && i >= bpp) ? up[i - bpp] : 0;
                    int estimate = a + b - c;
                    int pa = std::abs(estimate - a);
                    int pb = std::abs(estimate - b);
                    int pc = std::abs(estimate - c);
                    int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    row[i] = static_cast<unsigned char>(row[i] + predicted);
                }
                break;
        }
        write += count;
        has_previous = true;
    }
    data.resize(write);
    return data;
}

// TIFF predictor 2 (TIFF 6.0, section 14): each sample is the difference from
// the same component of the pixel to its left; rows start on byte boundaries.
Result undo_tiff(std::string out, const Predictor& p) {
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    const std::uint64_t colors = p.colors;
    const std::uint64_t bits = p.bits_per_component;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(p.row_bytes, out.size() - start));
        unsigned char* row = data + start;
        if (bits == 8) {
            for (std::uint64_t i = colors; i < count; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
        } else if (bits == 16) {
            // Samples are big-endian; a lone byte at the end of a short last row stays as it is.
            for (std::uint64_t i = 2 * colors; i + 1 < count; i += 2) {
                unsigned value = (unsigned{row[i]} << 8 | row[i + 1]) +
                                 (unsigned{row[i - 2 * colors]} << 8 | row[i - 2 * colors + 1]);
                row[i] = static_cast<unsigned char>(value >> 8);
                row[i + 1] = static_cast<unsigned char>(value);
            }
        } else {
            // 1, 2 or 4 bits: samples packed from the high bits; the padding
            // bits at the end of a row are left alone.
            const std::uint64_t samples = std::min<std::uint64_t>(colors * p.columns, std::uint64_t{count} * 8 / bits);
            const unsigned mask = (1u << bits) - 1;
            auto sample_at = [&](std::uint64_t index) {
                const std::uint64_t bit = index * bits;
                const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
                return (unsigned{row[bit / 8]} >> shift) & mask;
            };
            for (std::uint64_t s = colors; s < samples; ++s) {
                const unsigned value = (sample_at(s) + sample_at(s - colors)) & mask;
                const std::uint64_t bit = s * bits;
                const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
                unsigned char& byte = row[bit / 8];
                byte = static_cast<unsigned char>((byte & ~(mask << shift)) | (value << shift));
            }
        }
        start += count;
    }
    return out;
}

// The predictors never lengthen the data, so their output stays within the
// limit that the decoded data already met.
Result undo_predictor(std::string decoded, const Predictor& p) {
    switch (p.kind) {
        case PredictorKind::None: return decoded;
        case PredictorKind::Tiff: return undo_tiff(std::move(decoded), p);
        case PredictorKind::Png: return undo_png(std::move(decoded), p);
    }
    return decoded;
}

// ---------------------------------------------------------------------------
// FlateDecode

// The zlib header (RFC 1950, 2.2) is read here and the deflate data after it
// are inflated raw, so that the data end with the deflate stream's last
// block: the Adler-32 value after it is not read (readers accept data whose
// check value is missing or wrong), and bytes after the last block are
// ignored. Data that end before the last block is complete are truncated, a
// decoding error, whether they end before the last block begins or inside
// it; when the data are themselves a prefix cut by an earlier step
// (`mode.input_cut`), the cut is no end of the data and what was inflated so
// far is the output.
Result decode_flate(std::string_view in, std::uint64_t limit, OutputMode& mode) {
    // zlib's data_type has 64 added while inflate is inside the block marked
    // as the last one (its header read, its end-of-block code not yet).
    constexpr int kInLastBlock = 64;
    auto truncated = [&](const z_stream* stream = nullptr) -> Result {
        if (stream != nullptr && (stream->data_type & kInLastBlock) != 0)
            return malformed("truncated FlateDecode data: the data end inside the deflate stream's last block");
        return malformed("truncated FlateDecode data: the data end before the deflate stream's last block");
    };
    // The header, checked in the order and with the texts zlib uses.
    if (in.size() < 2) {
        if (mode.input_cut) return std::string();
        return truncated();
    }
    const auto cmf = static_cast<unsigned char>(in[0]);
    const auto flg = static_cast<unsigned char>(in[1]);
    if ((cmf * 256u + flg) % 31 != 0) return malformed("corrupt FlateDecode data: incorrect header check");
    if ((cmf & 0x0F) != 8) return malformed("corrupt FlateDecode data: unknown compression method");
    if ((cmf >> 4) + 8 > 15) return malformed("corrupt FlateDecode data: invalid window size");
    if ((flg & 0x20) != 0) {
        // A preset dictionary, identified by the next four bytes, that the
        // data cannot be inflated without.
        if (in.size() < 6) {
            if (mode.input_cut) return std::string();
            return truncated();
        }
        return malformed("corrupt FlateDecode data");
    }
    in.remove_prefix(2);

    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return malformed("could not start FlateDecode");
    struct End {
        z_stream* stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    // Output is produced in bounded pieces, never more than one byte past the
    // limit, so a bomb costs no more memory than the limit allows. Each piece
    // is inflated into a buffer on the stack and appended, so the output
    // grows with what inflate produces and is never filled ahead of it.
    constexpr std::size_t piece = 32 * 1024;
    constexpr std::size_t max_input_piece = 1u << 30;  // avail_in is 32 bits wide
    unsigned char buffer[piece];
    std::string out;
    const OutputTally tally(out, mode);
    // Most streams inflate to a few times their size: room for that at once
    // saves the copies of growing from nothing.
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>({std::uint64_t{in.size()} * 4 + 64, std::uint64_t{256} * 1024, mode.keep, limit})));
    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < in.size()) {
            const std::size_t n = std::min(in.size() - fed, max_input_piece);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
            stream.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        // Room for at most limit + 1 bytes in total: the extra byte shows
        // that the data would pass the limit.
        std::uint64_t room = piece;
        if (limit < std::numeric_limits<std::uint64_t>::max())
            room = std::min<std::uint64_t>(room, limit + 1 - (mode.dropped + out.size()));
        stream.next_out = buffer;
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const auto produced = static_cast<std::size_t>(room - stream.avail_out);
        // The limit comes first: data that would pass it fail on the limit,
        // whether or not they are complete. What is kept of the piece stays
        // within `keep`; the rest is counted as dropped.
        const std::uint64_t total = mode.dropped + out.size() + produced;
        if (total > limit) {
            if (mode.dropped == 0) {
                out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(limit) - out.size());
            } else {
                mode.dropped += produced;
            }
            return reached_limit(out, limit, mode);
        }
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(produced, mode.keep > out.size() ? mode.keep - out.size() : 0));
        out.append(reinterpret_cast<const char*>(buffer), kept);
        mode.dropped += produced - kept;
        switch (status) {
            case Z_STREAM_END:
                return out;
            case Z_OK:
                break;
            case Z_BUF_ERROR:
                // No progress was possible: with all input consumed, the
                // data ended before the last block did.
                if (stream.avail_in == 0 && fed == in.size()) {
                    if (mode.input_cut) return out;
                    return truncated(&stream);
                }
                if (stream.avail_in != 0 && stream.avail_out != 0) return malformed("corrupt FlateDecode data");
                break;
            default:
                if (stream.msg != nullptr) return malformed(fmt::format("corrupt FlateDecode data: {}", stream.msg));
                return malformed("corrupt FlateDecode data");
        }
    }
}

// ---------------------------------------------------------------------------
// LZWDecode

Result decode_lzw(std::string_view in, bool early_change, std::uint64_t limit, OutputMode& mode) {
    constexpr unsigned clear_code = 256;
    constexpr unsigned end_code = 257;
    constexpr unsigned table_size = 4096;
    struct Entry {
        std::uint16_t prefix;  // code of the string without its last byte
        std::uint8_t last;     // last byte of the string
        std::uint8_t first;    // first byte of the string
        std::uint16_t length;
    };
    std::vector<Entry> table(table_size);
    for (unsigned i = 0; i < 256; ++i) table[i] = {0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};

    std::string out;
    const OutputTally tally(out, mode);
    unsigned next = 258;
    unsigned width = 9;
    constexpr unsigned none = table_size;  // no previous code (after a clear)
    unsigned previous = none;
    std::uint32_t bit_buffer = 0;
    unsigned bit_count = 0;
    std::size_t pos = 0;

    // Appends the string of `code`; false when it does not fit, after
    // appending the part that does in prefix mode.
    auto emit = [&](unsigned code) -> bool {
        const Entry& entry = table[code];
        const bool whole = fits(out, entry.length, limit);
        if (!whole && !mode.prefix) return false;
        const std::size_t start = out.size();
        out.resize(start + entry.length);
        unsigned c = code;
        for (std::size_t i = entry.length; i-- > 0;) {
            out[start + i] = static_cast<char>(table[c].last);
            c = table[c].prefix;
        }
        if (!whole) out.resize(static_cast<std::size_t>(limit));
        return whole;
    };

    for (;;) {
        while (bit_count < width && pos < in.size()) {
            bit_buffer = (bit_buffer << 8) | static_cast<unsigned char>(in[pos++]);
            bit_count += 8;
        }
        if (bit_count < width) break;  // data ended without the end-of-data code
        const unsigned code = (bit_buffer >> (bit_count - width)) & ((1u << width) - 1);
        bit_count -= width;
        if (code == clear_code) {
            next = 258;
            width = 9;
            previous = none;
            continue;
        }
        if (code == end_code) break;
        if (previous == none) {
            if (code > 255) return malformed("invalid LZWDecode data");
            if (!emit(code)) return reached_limit(out, limit, mode);
            previous = code;
            continue;
        }
        if (code < next) {
            if (!emit(code)) return reached_limit(out, limit, mode);
            if (next < table_size) {
                const Entry& head = table[previous];
                table[next] = {static_cast<std::uint16_t>(previous), table[code].first, head.first,
                               static_cast<std::uint16_t>(head.length + 1)};
                ++next;
            }
        } else if (code == next && next < table_size) {
            // The string of the code being defined: the previous string and its own first byte.
            const Entry& head = table[previous];
            table[next] = {static_cast<std::uint16_t>(previous), head.first, head.first,
                           static_cast<std::uint16_t>(head.length + 1)};
            ++next;
            if (!emit(code)) return reached_limit(out, limit, mode);
        } else {
            return malformed("invalid LZWDecode data");
        }
        previous = code;
        const unsigned reach = next + (early_change ? 1 : 0);
        width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
    }
    return out;
}

// ---------------------------------------------------------------------------
// ASCIIHexDecode, ASCII85Decode, RunLengthDecode

Result decode_ascii_hex(std::string_view in, std::uint64_t limit, OutputMode& mode) {
    std::string out;
    const OutputTally tally(out, mode);
    int high = -1;
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_pdf_whitespace(c)) continue;
        if (c == '>') break;
        const int value = hex_digit_value(c);
        if (value < 0) return malformed("invalid ASCIIHexDecode data");
        if (high < 0) {
            high = value;
            continue;
        }
        if (!fits(out, 1, limit)) return reached_limit(out, limit, mode);
        out.push_back(static_cast<char>(high << 4 | value));
        high = -1;
    }
    if (high >= 0 && !mode.input_cut) {  // an odd final digit is followed by an implied 0
        if (!fits(out, 1, limit)) return reached_limit(out, limit, mode);
        out.push_back(static_cast<char>(high << 4));
    }
    return out;
}

Result decode_ascii85(std::string_view in, std::uint64_t limit, OutputMode& mode) {
    std::size_t pos = 0;
    while (pos < in.size() && is_pdf_whitespace(static_cast<unsigned char>(in[pos]))) ++pos;
    if (in.substr(pos, 2) == "<~") pos += 2;

    std::string out;
    const OutputTally tally(out, mode);
    std::uint32_t digits[5] = {};
    unsigned count = 0;
    // Appends the first `bytes` bytes of the group's value; a value above
    // 2^32 - 1 is Malformed. False when they do not fit, after appending the
    // ones that do in prefix mode.
    auto flush = [&](unsigned bytes) -> Expected<bool, Error> {
        std::uint64_t value = 0;
        for (unsigned d : digits) value = value * 85 + d;
        if (value > 0xFFFFFFFFu) return malformed("invalid ASCII85Decode data");
        const bool whole = fits(out, bytes, limit);
        if (!whole) {
            if (!mode.prefix) return over_limit(limit);
            bytes = static_cast<unsigned>(limit - out.size());
        }
        for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (24 - 8 * i)));
        return whole;
    };
    for (; pos < in.size(); ++pos) {
        const auto c = static_cast<unsigned char>(in[pos]);
        if (is_pdf_whitespace(c)) continue;
        if (c == '~') break;  // "~>" ends the data
        if (c == 'z') {
            if (count != 0) return malformed("invalid ASCII85Decode data");
            if (!fits(out, 4, limit)) {
                if (mode.prefix) out.append(static_cast<std::size_t>(limit - out.size()), '\0');
                return reached_limit(out, limit, mode);
            }
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return malformed("invalid ASCII85Decode data");
        digits[count++] = c - '!';
        if (count == 5) {
            auto done = flush(4);
            if (!done) return unexpected(std::move(done).error());
            if (!*done) return reached_limit(out, limit, mode);
            count = 0;
        }
    }
    // A group that a cut left short is no final group: its digits after the
    // cut may carry into every byte of its value, so it gives nothing.
    if (mode.input_cut) return out;
    if (count == 1) return malformed("invalid ASCII85Decode data");
    if (count > 1) {
        // A final group of n digits stands for n - 1 bytes; it is padded with 'u'.
        for (unsigned i = count; i < 5; ++i) digits[i] = 84;
        auto done = flush(count - 1);
        if (!done) return unexpected(std::move(done).error());
        if (!*done) return reached_limit(out, limit, mode);
    }
    return out;
}

Result decode_run_length(std::string_view in, std::uint64_t limit, OutputMode& mode) {
    std::string out;
    const OutputTally tally(out, mode);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const auto length = static_cast<unsigned char>(in[pos++]);
        if (length == 128) break;  // end of data
        if (length < 128) {
            const std::size_t count = std::min<std::size_t>(length + 1u, in.size() - pos);
            if (!fits(out, count, limit)) {
                if (mode.prefix) out.append(in.substr(pos, static_cast<std::size_t>(limit - out.size())));
                return reached_limit(out, limit, mode);
            }
            out.append(in.substr(pos, count));
            pos += count;
        } else {
            if (pos >= in.size()) break;
            const std::size_t count = 257u - length;
            if (!fits(out, count, limit)) {
                if (mode.prefix) out.append(static_cast<std::size_t>(limit - out.size()), in[pos]);
                return reached_limit(out, limit, mode);
            }
            out.append(count, in[pos++]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

Result decode_step(std::string_view in, const FilterStep& step, std::uint64_t limit, OutputMode& mode) {
    const std::string_view name = canonical_filter_name(step.name);
    if (name == "ASCIIHexDecode") return decode_ascii_hex(in, limit, mode);
    if (name == "ASCII85Decode") return decode_ascii85(in, limit, mode);
    if (name == "RunLengthDecode") return decode_run_length(in, limit, mode);
    if (name == "FlateDecode" || name == "LZWDecode") {
        auto predictor = read_predictor(step.parameters);
        if (!predictor) return unexpected(std::move(predictor).error());
        Result decoded = std::string();
        if (name == "FlateDecode") {
            // A predictor reads the whole output: nothing is dropped before it.
            const std::uint64_t keep = mode.keep;
            if (predictor->kind != PredictorKind::None) mode.keep = std::numeric_limits<std::uint64_t>::max();
            decoded = decode_flate(in, limit, mode);
            mode.keep = keep;
        } else {
            auto early_change = integer_parameter(step.parameters, "EarlyChange", 1);
            if (!early_change) return unexpected(std::move(early_change).error());
            if (*early_change != 0 && *early_change != 1)
                return malformed("decode parameter /EarlyChange is out of range");
            decoded = decode_lzw(in, *early_change == 1, limit, mode);
        }
        if (!decoded) return decoded;
        mode.largest = std::max<std::uint64_t>(mode.largest, decoded->size() + mode.dropped);
        Result undone = undo_predictor(std::move(decoded).value(), *predictor);
        // A cut inside a 16-bit TIFF sample leaves its high byte alone, and
        // that byte cannot be predicted without the low one: it is dropped.
        const bool cut = mode.output_cut || mode.input_cut;
        if (cut && undone && predictor->kind == PredictorKind::Tiff && predictor->bits_per_component == 16 &&
            undone->size() % 2 != 0)
            undone->pop_back();
        return undone;
    }
    if (name == "DCTDecode" || name == "JPXDecode" || name == "JBIG2Decode" || name == "CCITTFaxDecode" ||
        name == "Crypt")
        return unexpected(
            Error{ErrorKind::UnsupportedFilter, fmt::format("filter {} is not supported", printable_name(name))});
    return unexpected(Error{ErrorKind::UnsupportedFilter, fmt::format("unknown filter {}", printable_name(name))});
}

}  // namespace

std::string_view canonical_filter_name(std::string_view name) {
    if (name == "AHx") return "ASCIIHexDecode";
    if (name == "A85") return "ASCII85Decode";
    if (name == "LZW") return "LZWDecode";
    if (name == "Fl") return "FlateDecode";
    if (name == "RL") return "RunLengthDecode";
    if (name == "CCF") return "CCITTFaxDecode";
    if (name == "DCT") return "DCTDecode";
    return name;
}

Expected<std::string, Error> decode_filters(std::string_view data, const std::vector<FilterStep>& filters,
                                            std::uint64_t limit) {
    if (data.empty()) return std::string();
    if (filters.empty()) {
        if (data.size() > limit) return over_limit(limit);
        return std::string(data);
    }
    // Steps run in order; each one's output is the next one's input.
    std::string current;
    std::string_view input = data;
    OutputMode mode;
    for (const FilterStep& step : filters) {
        Result decoded = decode_step(input, step, limit, mode);
        if (!decoded) return decoded;
        current = std::move(decoded).value();
        input = current;
    }
    // Decoders grow their output in pieces of up to 256 KiB; callers keep
    // decoded streams (content streams are cached for the whole load), so a
    // short result gives back the unused room.
    if (current.capacity() - current.size() > current.size() / 8 + 4096) current.shrink_to_fit();
    return current;
}

}  // namespace vornel::pdf

namespace vornel::pdf {

Expected<std::string, Error> decode_filters_prefix(std::string_view data, const std::vector<FilterStep>& filters,
                                                   std::uint64_t limit) {
    if (data.empty()) return std::string();
    if (filters.empty()) return std::string(data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), limit))));
    // Each step keeps at most `limit` bytes and hands them on; once a step
    // was cut, the steps after it read a prefix of their real input.
    std::string current;
    std::string_view input = data;
    OutputMode mode{.prefix = true};
    for (const FilterStep& step : filters) {
        mode.output_cut = false;
        Result decoded = decode_step(input, step, limit, mode);
        if (!decoded) return decoded;
        mode.input_cut = mode.input_cut || mode.output_cut;
        current = std::move(decoded).value();
        input = current;
    }
    return current;
}

}  // namespace vornel::pdf

namespace vornel::pdf {

Expected<std::string, Error> decode_filters_head(std::string_view data, const std::vector<FilterStep>& filters,
                                                 std::uint64_t limit, std::uint64_t keep, std::uint64_t& produced) {
    produced = 0;
    if (data.empty()) return std::string();
    if (filters.empty()) {
        if (data.size() > limit) return over_limit(limit);
        produced = data.size();
        return std::string(data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), keep))));
    }
    // Every step but the last hands its whole output on, as decode_filters
    // does; the last one keeps what it can of its head.
    std::string current;
    std::string_view input = data;
    OutputMode mode;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (i + 1 == filters.size()) mode.keep = keep;
        Result decoded = decode_step(input, filters[i], limit, mode);
        if (!decoded) {
            produced = mode.largest;
            return decoded;
        }
        mode.largest = std::max<std::uint64_t>(mode.largest, decoded->size());
        current = std::move(decoded).value();
        input = current;
    }
    produced = mode.dropped + current.size();
    if (current.size() > keep) current.resize(static_cast<std::size_t>(keep));
    if (current.capacity() - current.size() > current.size() / 8 + 4096) current.shrink_to_fit();
    return current;
}

}  // namespace vornel::pdf
