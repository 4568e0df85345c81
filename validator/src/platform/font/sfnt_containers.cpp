#include "platform/font/sfnt_containers.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/font/cff_index.hpp"
#include "platform/font/sfnt.hpp"

namespace vornel::font_files {
namespace {

constexpr std::uint32_t make_tag(char a, char b, char c, char d) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

constexpr std::uint32_t kWoff = make_tag('w', 'O', 'F', 'F');
constexpr std::uint32_t kWoff2 = make_tag('w', 'O', 'F', '2');
constexpr std::uint32_t kTtcf = make_tag('t', 't', 'c', 'f');
constexpr std::uint32_t kOtto = make_tag('O', 'T', 'T', 'O');
constexpr std::uint32_t kTyp1 = make_tag('t', 'y', 'p', '1');
constexpr std::uint32_t kGlyf = make_tag('g', 'l', 'y', 'f');
constexpr std::uint32_t kLoca = make_tag('l', 'o', 'c', 'a');
constexpr std::uint32_t kHead = make_tag('h', 'e', 'a', 'd');
constexpr std::uint32_t kBhed = make_tag('b', 'h', 'e', 'd');
constexpr std::uint32_t kHhea = make_tag('h', 'h', 'e', 'a');
constexpr std::uint32_t kHmtx = make_tag('h', 'm', 't', 'x');
constexpr std::uint32_t kVmtx = make_tag('v', 'm', 't', 'x');
constexpr std::uint32_t kMaxp = make_tag('m', 'a', 'x', 'p');
constexpr std::uint32_t kSing = make_tag('S', 'I', 'N', 'G');
constexpr std::uint32_t kMeta = make_tag('M', 'E', 'T', 'A');
constexpr std::uint32_t kPost = make_tag('P', 'O', 'S', 'T');
constexpr std::uint32_t kSfntResource = make_tag('s', 'f', 'n', 't');
constexpr std::uint32_t kTyp1Table = make_tag('T', 'Y', 'P', '1');
constexpr std::uint32_t kCidTable = make_tag('C', 'I', 'D', ' ');

// FreeType's bound on the sfnt a WOFF2 rebuilds (WOFF2_DEFAULT_MAX_SIZE).
constexpr std::uint64_t kWoff2MaxSfnt = 30u * 1024u * 1024u;
// The longest resource FreeType reads out of a resource fork.
constexpr std::uint64_t kMacResourceMax = 0x00FFFFFF;
// Unwrappings in a row before the rest is taken for a bomb: FreeType
// unwraps what an unwrapping made as long as it is WOFF or WOFF2.
constexpr int kMaxLayers = 8;
// Work of one comparison of a sort, in bytes of the font part total.
constexpr std::uint64_t kCompareBytes = 8;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void put32(std::string& out, std::uint64_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v >> 24);
    out[at + 1] = static_cast<char>(v >> 16);
    out[at + 2] = static_cast<char>(v >> 8);
    out[at + 3] = static_cast<char>(v);
}
void put16(std::string& out, std::uint64_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v);
}

// The comparisons of sorting n items, n log2 n, as a count.
std::uint64_t sort_comparisons(std::uint64_t n) {
    std::uint64_t log = 0;
    while ((std::uint64_t{1} << log) < n) ++log;
    return n * log;
}

// A memory stream read as FreeType's FT_Stream reads one: a seek may land
// just past the end; a read of n bytes needs n bytes from the position (a
// frame or block read also needs the position inside the data).
class Stream {
public:
    explicit Stream(std::string_view data) : data_(data) {}
    std::uint64_t size() const { return data_.size(); }
    std::uint64_t pos() const { return pos_; }
    bool seek(std::uint64_t pos) {
        if (pos > data_.size()) return false;
        pos_ = pos;
        return true;
    }
    bool skip(std::uint64_t distance) { return distance <= data_.size() && seek(pos_ + distance); }
    // FT_Stream_Read, FT_FRAME_ENTER.
    bool frame(std::uint64_t count, std::string_view* out) {
        if (pos_ >= data_.size() || count > data_.size() - pos_) return false;
        if (out) *out = data_.substr(pos_, count);
        pos_ += count;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (!fits(1)) return false;
        v = at()[0];
        pos_ += 1;
        return true;
    }
    bool u16(std::uint16_t& v) {
        if (!fits(2)) return false;
        v = be16(at());
        pos_ += 2;
        return true;
    }
    bool s16(std::int16_t& v) {
        std::uint16_t u = 0;
        if (!u16(u)) return false;
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (!fits(4)) return false;
        v = be32(at());
        pos_ += 4;
        return true;
    }
    bool s32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }

private:
    bool fits(std::uint64_t n) const { return pos_ <= data_.size() && n <= data_.size() - pos_; }
    const unsigned char* at() const { return reinterpret_cast<const unsigned char*>(data_.data()) + pos_; }
    std::string_view data_;
    std::uint64_t pos_ = 0;
};

// What has been decoded against max_decoded, and the work counted.
struct Budget {
    std::uint64_t max = 0;
    std::uint64_t decoded = 0;
    std::uint64_t work = 0;
    bool over = false;
    // Takes `n` more decoded bytes; false (and over) when they do not fit.
    bool draw(std::uint64_t n) {
        if (n > max - decoded) {
            decoded = max;
            over = true;
            return false;
        }
        decoded += n;
        return true;
    }
    std::uint64_t room() const { return max - decoded; }
};

// ---------------------------------------------------------------- WOFF

struct WoffTable {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t comp_length = 0;
    std::uint32_t orig_length = 0;
    std::uint32_t checksum = 0;
    std::uint64_t orig_offset = 0;
};

void write_sfnt_header(std::string& out, std::uint32_t flavor, std::uint32_t num_tables) {
    std::uint32_t x = num_tables;
    std::uint32_t entry_selector = 0;
    while (x) {
        x >>= 1;
        entry_selector += 1;
    }
    entry_selector -= 1;
    const std::uint32_t search_range = (1u << entry_selector) * 16;
    const std::uint32_t range_shift = num_tables * 16 - search_range;
    put32(out, 0, flavor);
    put16(out, 4, num_tables);
    put16(out, 6, search_range);
    put16(out, 8, entry_selector);
    put16(out, 10, range_shift);
}

// woff_open_font: the sfnt of a WOFF, or none where FreeType fails.
std::optional<std::string> unwrap_woff(std::string_view in, Budget& budget) {
    Stream s(in);
    std::string_view header;
    if (!s.frame(44, &header)) return std::nullopt;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    const std::uint32_t flavor = be32(h + 4);
    const std::uint64_t length = be32(h + 8);
    const std::uint64_t num_tables = be16(h + 12);
    const std::uint64_t total = be32(h + 16);
    const std::uint64_t meta_offset = be32(h + 24), meta_length = be32(h + 28), meta_orig = be32(h + 32);
    const std::uint64_t priv_offset = be32(h + 36), priv_length = be32(h + 40);
    if (flavor == kWoff || flavor == kTtcf) return std::nullopt;
    if (length != in.size() || num_tables == 0 || 44 + num_tables * 20 >= length ||
        12 + num_tables * 16 >= total || (total & 3) != 0 ||
        (meta_offset == 0 && (meta_length != 0 || meta_orig != 0)) || (meta_length != 0 && meta_orig == 0) ||
        (priv_offset == 0 && priv_length != 0))
        return std::nullopt;

    std::string_view directory;
    if (!s.frame(20 * num_tables, &directory)) return std::nullopt;
    budget.work += 20 * num_tables;
    std::vector<WoffTable> tables(num_tables);
    std::uint32_t old_tag = 0;
    for (std::uint64_t i = 0; i < num_tables; ++i) {
        const auto* e = reinterpret_cast<const unsigned char*>(directory.data()) + 20 * i;
        WoffTable& t = tables[i];
        t.tag = be32(e);
        t.offset = be32(e + 4);
        t.comp_length = be32(e + 8);
        t.orig_length = be32(e + 12);
        t.checksum = be32(e + 16);
        if (t.tag <= old_tag) return std::nullopt;
        old_tag = t.tag;
    }
    // FreeType places the tables in the order of their offsets.
    std::vector<std::uint32_t> order(num_tables);
    for (std::uint32_t i = 0; i < num_tables; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return tables[a].offset < tables[b].offset; });
    budget.work += kCompareBytes * sort_comparisons(num_tables);

    std::uint64_t woff_offset = 44 + num_tables * 20;
    std::uint64_t sfnt_offset = 12 + num_tables * 16;
    for (const std::uint32_t i : order) {
        WoffTable& t = tables[i];
        if (t.offset != woff_offset || t.comp_length > length || t.offset > length - t.comp_length ||
            t.orig_length > total || sfnt_offset > total - t.orig_length || t.comp_length > t.orig_length)
            return std::nullopt;
        t.orig_offset = sfnt_offset;
        // FreeType rounds with a 32-bit mask.
        woff_offset += (std::uint64_t{t.comp_length} + 3) & 0xFFFFFFFCu;
        sfnt_offset += (std::uint64_t{t.orig_length} + 3) & 0xFFFFFFFCu;
    }
    if (meta_offset != 0) {
        if (meta_offset != woff_offset || meta_offset + meta_length > length) return std::nullopt;
        woff_offset += meta_length;
    }
    if (priv_offset != 0) {
        woff_offset = (woff_offset + 3) & 0xFFFFFFFCu;
        if (priv_offset != woff_offset || priv_offset + priv_length > length) return std::nullopt;
        woff_offset += priv_length;
    }
    if (sfnt_offset != total || woff_offset != length) return std::nullopt;

    // FreeType holds the whole sfnt, zeroed, before it writes a table.
    if (!budget.draw(total)) return std::nullopt;
    std::string out(total, '\0');
    write_sfnt_header(out, flavor, static_cast<std::uint32_t>(num_tables));
    for (std::uint64_t i = 0; i < num_tables; ++i) {
        const WoffTable& t = tables[i];
        const std::uint64_t entry = 12 + 16 * i;
        put32(out, entry, t.tag);
        put32(out, entry + 4, t.checksum);
        put32(out, entry + 8, static_cast<std::uint32_t>(t.orig_offset));
        put32(out, entry + 12, t.orig_length);
        std::string_view data;
        if (!s.seek(t.offset) || !s.frame(t.comp_length, &data)) return std::nullopt;
        if (t.comp_length == t.orig_length) {
            if (t.orig_length) std::memcpy(out.data() + t.orig_offset, data.data(), t.orig_length);
            continue;
        }
        // FT_Gzip_Uncompress: zlib or gzip framing, one inflate to the end of
        // the stream, which must give exactly the table's length. A zlib
        // stream that asks for a preset dictionary is not an error there:
        // the table is left as it was, zeros.
        budget.work += t.comp_length;
        z_stream z{};
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(t.comp_length);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + t.orig_offset);
        z.avail_out = static_cast<uInt>(t.orig_length);
        if (inflateInit2(&z, MAX_WBITS | 32) != Z_OK) return std::nullopt;
        const int result = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        // Inflation's work follows what it writes, which a table of zeros
        // makes a thousand times its input.
        budget.work += produced;
        if (result == Z_NEED_DICT) continue;
        if (result != Z_STREAM_END || produced != t.orig_length) return std::nullopt;
    }
    return out;
}

// ---------------------------------------------------------------- WOFF2

constexpr std::array<std::uint32_t, 63> kWoff2KnownTags = {
    make_tag('c', 'm', 'a', 'p'), make_tag('h', 'e', 'a', 'd'), make_tag('h', 'h', 'e', 'a'),
    make_tag('h', 'm', 't', 'x'), make_tag('m', 'a', 'x', 'p'), make_tag('n', 'a', 'm', 'e'),
    make_tag('O', 'S', '/', '2'), make_tag('p', 'o', 's', 't'), make_tag('c', 'v', 't', ' '),
    make_tag('f', 'p', 'g', 'm'), make_tag('g', 'l', 'y', 'f'), make_tag('l', 'o', 'c', 'a'),
    make_tag('p', 'r', 'e', 'p'), make_tag('C', 'F', 'F', ' '), make_tag('V', 'O', 'R', 'G'),
    make_tag('E', 'B', 'D', 'T'), make_tag('E', 'B', 'L', 'C'), make_tag('g', 'a', 's', 'p'),
    make_tag('h', 'd', 'm', 'x'), make_tag('k', 'e', 'r', 'n'), make_tag('L', 'T', 'S', 'H'),
    make_tag('P', 'C', 'L', 'T'), make_tag('V', 'D', 'M', 'X'), make_tag('v', 'h', 'e', 'a'),
    make_tag('v', 'm', 't', 'x'), make_tag('B', 'A', 'S', 'E'), make_tag('G', 'D', 'E', 'F'),
    make_tag('G', 'P', 'O', 'S'), make_tag('G', 'S', 'U', 'B'), make_tag('E', 'B', 'S', 'C'),
    make_tag('J', 'S', 'T', 'F'), make_tag('M', 'A', 'T', 'H'), make_tag('C', 'B', 'D', 'T'),
    make_tag('C', 'B', 'L', 'C'), make_tag('C', 'O', 'L', 'R'), make_tag('C', 'P', 'A', 'L'),
    make_tag('S', 'V', 'G', ' '), make_tag('s', 'b', 'i', 'x'), make_tag('a', 'c', 'n', 't'),
    make_tag('a', 'v', 'a', 'r'), make_tag('b', 'd', 'a', 't'), make_tag('b', 'l', 'o', 'c'),
    make_tag('b', 's', 'l', 'n'), make_tag('c', 'v', 'a', 'r'), make_tag('f', 'd', 's', 'c'),
    make_tag('f', 'e', 'a', 't'), make_tag('f', 'm', 't', 'x'), make_tag('f', 'v', 'a', 'r'),
    make_tag('g', 'v', 'a', 'r'), make_tag('h', 's', 't', 'y'), make_tag('j', 'u', 's', 't'),
    make_tag('l', 'c', 'a', 'r'), make_tag('m', 'o', 'r', 't'), make_tag('m', 'o', 'r', 'x'),
    make_tag('o', 'p', 'b', 'd'), make_tag('p', 'r', 'o', 'p'), make_tag('t', 'r', 'a', 'k'),
    make_tag('Z', 'a', 'p', 'f'), make_tag('S', 'i', 'l', 'f'), make_tag('G', 'l', 'a', 't'),
    make_tag('G', 'l', 'o', 'c'), make_tag('F', 'e', 'a', 't'), make_tag('S', 'i', 'l', 'l'),
};

struct Woff2Table {
    std::uint32_t tag = 0;
    bool transformed = false;
    std::uint64_t dst_length = 0;  // the table's length in the sfnt, as declared
    std::uint64_t src_offset = 0;  // in the decompressed stream
    std::uint64_t src_length = 0;
    std::uint64_t dst_offset = 0;  // set for 'glyf' and 'loca' when rebuilt
};

bool read_255_ushort(Stream& s, std::uint16_t& value) {
    std::uint8_t code = 0;
    if (!s.u8(code)) return false;
    if (code == 253) return s.u16(value);
    if (code == 255 || code == 254) {
        std::uint8_t next = 0;
        if (!s.u8(next)) return false;
        value = static_cast<std::uint16_t>(next + (code == 255 ? 253 : 506));
        return true;
    }
    value = code;
    return true;
}

bool read_base128(Stream& s, std::uint64_t& value) {
    std::uint64_t result = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t code = 0;
        if (!s.u8(code)) return false;
        if (i == 0 && code == 0x80) return false;
        if (result & 0xFE000000u) return false;
        result = (result << 7) | (code & 0x7F);
        if ((code & 0x80) == 0) {
            value = result;
            return true;
        }
    }
    return false;
}

std::uint32_t ulong_sum(std::string_view bytes) {
    std::uint32_t sum = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t aligned = bytes.size() & ~std::size_t{3};
    for (std::size_t i = 0; i < aligned; i += 4) sum += be32(p + i);
    if (aligned != bytes.size()) {
        std::uint32_t v = 0;
        for (std::size_t i = aligned; i < bytes.size(); ++i) v |= std::uint32_t{p[i]} << (24 - 8 * (i & 3));
        sum += v;
    }
    return sum;
}

// Decompresses a whole Brotli stream into exactly `expected` bytes, as
// BrotliDecoderDecompress does for FreeType, producing no more than the
// budget's room.
std::optional<std::string> brotli_decompress(std::string_view in, std::uint64_t expected, Budget& budget) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    const std::uint64_t cap = std::min(expected, budget.room());
    std::string out;
    std::size_t available_in = in.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    constexpr std::uint64_t kChunk = 1u << 16;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() < cap) {
        const std::size_t before = out.size();
        const std::size_t grow = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - before));
        out.resize(before + grow);
        std::size_t available_out = grow;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + before);
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.resize(before + grow - available_out);
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() == cap) {
        // Nothing is left in the room: one more try with no room tells a
        // finished stream from one that wants more.
        std::size_t available_out = 0;
        std::uint8_t* next_out = nullptr;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    }
    BrotliDecoderDestroyInstance(state);
    budget.work += in.size() - available_in + out.size();
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() == cap && cap < expected) {
        budget.draw(expected);  // sets over
        return std::nullopt;
    }
    budget.draw(out.size());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out.size() != expected) return std::nullopt;
    return out;
}

// The sfnt a WOFF2 rebuilds, written as reconstruct_font writes it.
class Woff2Writer {
public:
    Woff2Writer(Budget& budget) : budget_(budget) {}
    std::string out;
    std::uint64_t dest = 0;
    // write_buf: the bytes at `at`, the sfnt growing to hold them.
    bool write_at(std::uint64_t at, std::string_view bytes) {
        if (at + bytes.size() > kWoff2MaxSfnt) return false;
        if (at + bytes.size() > out.size()) {
            if (!budget_.draw(at + bytes.size() - out.size())) return false;
            out.resize(at + bytes.size());
        }
        if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
        return true;
    }
    bool write(std::string_view bytes) {
        if (!write_at(dest, bytes)) return false;
        dest += bytes.size();
        return true;
    }
    bool write_zeros(std::uint64_t n) {
        if (dest + n > kWoff2MaxSfnt) return false;
        if (dest + n > out.size()) {
            if (!budget_.draw(dest + n - out.size())) return false;
            out.resize(dest + n);
        }
        std::memset(out.data() + dest, 0, n);
        dest += n;
        return true;
    }
    bool pad4() {
        const std::uint64_t pad = ((dest + 3) & ~std::uint64_t{3}) - dest;
        return write_zeros(pad);
    }

private:
    Budget& budget_;
};

std::optional<std::string> unwrap_woff2(std::string_view in, Budget& budget) {
    Stream s(in);
    std::string_view header;
    if (!s.frame(48, &header)) return std::nullopt;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    std::uint32_t flavor = be32(h + 4);
    const std::uint64_t length = be32(h + 8);
    std::uint64_t num_tables = be16(h + 12);
    const std::uint64_t total_sfnt = be32(h + 16);
    const std::uint64_t total_compressed = be32(h + 20);
    const std::uint64_t meta_offset = be32(h + 28), meta_length = be32(h + 32), meta_orig = be32(h + 36);
    const std::uint64_t priv_offset = be32(h + 40), priv_length = be32(h + 44);
    if (flavor == kWoff2) return std::nullopt;
    if (length != in.size() || num_tables == 0 || 48 + num_tables * 20 >= length ||
        (meta_offset == 0 && (meta_length != 0 || meta_orig != 0)) || (meta_length != 0 && meta_orig == 0) ||
        meta_offset >= length || length - meta_offset < meta_length || (priv_offset == 0 && priv_length != 0) ||
        priv_offset >= length || length - priv_offset < priv_length)
        return std::nullopt;

    // The table directory.
    std::vector<Woff2Table> tables(num_tables);
    std::uint64_t src_offset = 0;
    for (Woff2Table& t : tables) {
        std::uint8_t flag = 0;
        if (!s.u8(flag)) return std::nullopt;
        if ((flag & 0x3F) == 0x3F) {
            if (!s.u32(t.tag)) return std::nullopt;
        } else {
            t.tag = kWoff2KnownTags[flag & 0x3F];
        }
        const int version = (flag >> 6) & 3;
        t.transformed = (t.tag == kGlyf || t.tag == kLoca) ? version == 0 : version != 0;
        if (!read_base128(s, t.dst_length)) return std::nullopt;
        std::uint64_t transform_length = t.dst_length;
        if (t.transformed) {
            if (!read_base128(s, transform_length)) return std::nullopt;
            if (t.tag == kLoca && transform_length != 0) return std::nullopt;
        }
        t.src_offset = src_offset;
        t.src_length = transform_length;
        src_offset += transform_length;
    }
    const std::uint64_t uncompressed_size = src_offset;

    // A collection keeps the tables of its face 0.
    std::vector<std::uint32_t> face;
    bool collection = false;
    if (flavor == kTtcf) {
        collection = true;
        std::uint32_t version = 0;
        std::uint16_t num_fonts = 0;
        if (!s.u32(version) || (version != 0x00010000 && version != 0x00020000)) return std::nullopt;
        if (!read_255_ushort(s, num_fonts) || num_fonts == 0) return std::nullopt;
        for (std::uint32_t font = 0; font < num_fonts; ++font) {
            std::uint16_t count = 0;
            std::uint32_t font_flavor = 0;
            if (!read_255_ushort(s, count) || !s.u32(font_flavor)) return std::nullopt;
            // FreeType allocates the font's index array (zeroed) before it
            // reads a single index.
            budget.work += 2 * std::uint64_t{count};
            std::uint32_t glyf_index = 0, loca_index = 0;
            for (std::uint32_t j = 0; j < count; ++j) {
                std::uint16_t index = 0;
                if (!read_255_ushort(s, index) || index >= num_tables) return std::nullopt;
                if (font == 0) face.push_back(index);
                if (tables[index].tag == kLoca) loca_index = index;
                if (tables[index].tag == kGlyf) glyf_index = index;
            }
            if ((glyf_index > 0 || loca_index > 0) && (glyf_index > loca_index || loca_index - glyf_index != 1))
                return std::nullopt;
            if (font == 0) flavor = font_flavor;
        }
    } else {
        for (std::uint32_t i = 0; i < num_tables; ++i) face.push_back(i);
    }
    const std::uint64_t compressed_offset = s.pos();
    budget.work += compressed_offset;

    // FreeType keeps these offsets in 32 bits.
    std::uint32_t file_offset = static_cast<std::uint32_t>((compressed_offset + total_compressed + 3) & ~std::uint64_t{3});
    if (file_offset > length) return std::nullopt;
    if (meta_offset != 0) {
        if (file_offset != meta_offset) return std::nullopt;
        file_offset = static_cast<std::uint32_t>((meta_offset + meta_length + 3) & ~std::uint64_t{3});
    }
    if (priv_offset != 0) {
        if (file_offset != priv_offset) return std::nullopt;
        file_offset = static_cast<std::uint32_t>((priv_offset + priv_length + 3) & ~std::uint64_t{3});
    }
    if (file_offset != ((length + 3) & ~std::uint64_t{3})) return std::nullopt;

    if (collection) num_tables = face.size();
    std::uint64_t sfnt_size = 12 + num_tables * 16;
    if (total_sfnt > sfnt_size) {
        sfnt_size = (total_sfnt >> 6) > length ? length << 6 : total_sfnt;
        if (sfnt_size >= (std::uint64_t{1} << 26)) sfnt_size = std::uint64_t{1} << 26;
    }
    std::stable_sort(face.begin(), face.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return tables[a].tag < tables[b].tag; });
    budget.work += kCompareBytes * sort_comparisons(num_tables);
    for (std::size_t i = 1; i < face.size(); ++i) {
        if (tables[face[i]].tag == tables[face[i - 1]].tag) return std::nullopt;
    }
    if (uncompressed_size < 1 || uncompressed_size > sfnt_size) return std::nullopt;

    std::string_view compressed;
    if (!s.seek(compressed_offset) || !s.frame(total_compressed, &compressed)) return std::nullopt;
    std::optional<std::string> decompressed = brotli_decompress(compressed, uncompressed_size, budget);
    if (!decompressed) return std::nullopt;
    std::string& buffer = *decompressed;

    // reconstruct_font.
    auto find = [&](std::uint32_t tag) -> Woff2Table* {
        for (const std::uint32_t i : face) {
            if (tables[i].tag == tag) return &tables[i];
        }
        return nullptr;
    };
    Woff2Table* glyf = find(kGlyf);
    Woff2Table* loca = find(kLoca);
    if ((glyf == nullptr) != (loca == nullptr)) return std::nullopt;
    if (glyf && glyf->transformed != loca->transformed) return std::nullopt;

    Woff2Writer w(budget);
    std::string sfnt_header(12, '\0');
    if (num_tables) write_sfnt_header(sfnt_header, flavor, static_cast<std::uint32_t>(num_tables));
    else put32(sfnt_header, 0, flavor);
    if (!w.write(num_tables ? std::string_view(sfnt_header) : std::string_view(sfnt_header).substr(0, 4)))
        return std::nullopt;
    std::uint32_t font_checksum = ulong_sum(sfnt_header);
    w.dest = 12 + num_tables * 16;

    Stream b(buffer);
    std::uint16_t num_hmetrics = 0;
    std::uint32_t num_glyphs = 0;
    bool glyf_transformed = false;
    std::vector<std::int16_t> x_mins;
    for (std::size_t nn = 0; nn < face.size(); ++nn) {
        Woff2Table table = tables[face[nn]];
        if (!b.seek(table.src_offset)) return std::nullopt;
        if (table.src_offset + table.src_length > buffer.size()) return std::nullopt;
        if (table.tag == kHhea) {
            if (!b.skip(34) || !b.u16(num_hmetrics)) return std::nullopt;
        }
        std::uint32_t checksum = 0;
        if (!table.transformed) {
            if (table.tag == kHead) {
                if (table.src_length < 12) return std::nullopt;
                put32(buffer, table.src_offset + 8, 0);
            }
            table.dst_offset = w.dest;
            const std::string_view data = std::string_view(buffer).substr(table.src_offset, table.src_length);
            checksum = ulong_sum(data);
            budget.work += data.size();
            if (!w.write(data)) return std::nullopt;
        } else if (table.tag == kGlyf) {
            // The header of the transformed glyphs, checked as FreeType
            // checks it; the glyphs themselves are stood in for.
            glyf_transformed = true;
            table.dst_offset = w.dest;
            std::uint16_t option_flags = 0, glyphs = 0, index_format = 0;
            if (!b.skip(2) || !b.u16(option_flags) || !b.u16(glyphs) || !b.u16(index_format)) return std::nullopt;
            num_glyphs = glyphs;
            const std::uint64_t loca_length = (index_format ? 4u : 2u) * (std::uint64_t{glyphs} + 1);
            if (loca->dst_length != loca_length) return std::nullopt;
            std::uint64_t offset = 2 + 2 + 2 + 2 + 7 * 4;
            if (offset > table.src_length) return std::nullopt;
            for (int i = 0; i < 7; ++i) {
                std::uint32_t substream = 0;
                if (!b.u32(substream) || substream > table.src_length - offset) return std::nullopt;
                offset += substream;
            }
            if (option_flags & 1) {
                const std::uint64_t overlap = (std::uint64_t{glyphs} + 7) >> 3;
                if (overlap > table.src_length - offset) return std::nullopt;
            }
            // Rebuilding writes each glyph from its streams: at most five
            // bytes a point, each point taking a flag byte of the streams,
            // the rest copied, and a header and bounding box a glyph.
            budget.work += 6 * table.src_length + 24 * (std::uint64_t{glyphs} + 1);
            if (!w.write_zeros(table.dst_length) || !w.pad4()) return std::nullopt;
            x_mins.assign(glyphs, 0);
            loca->dst_offset = w.dest;
            if (!w.write_zeros(loca_length)) return std::nullopt;
            loca->dst_length = w.dest - loca->dst_offset;
        } else if (table.tag == kLoca) {
            checksum = 0;  // of the stood-in offsets
        } else if (table.tag == kHmtx) {
            if (!glyf_transformed) {
                // get_x_mins, which leaves the stream where it stops: the
                // transformed 'hmtx' is then read from there.
                const Woff2Table* maxp = find(kMaxp);
                const Woff2Table* head = find(kHead);
                if (!maxp || !head || !loca) return std::nullopt;
                std::uint16_t glyphs = 0, index_format = 0;
                if (!b.seek(maxp->src_offset) || !b.skip(8) || !b.u16(glyphs)) return std::nullopt;
                num_glyphs = glyphs;
                if (!b.seek(head->src_offset) || !b.skip(50) || !b.u16(index_format)) return std::nullopt;
                x_mins.assign(glyphs, 0);
                std::uint64_t loca_offset = loca->src_offset;
                for (std::uint32_t i = 0; i < glyphs; ++i) {
                    if (!b.seek(loca_offset)) return std::nullopt;
                    loca_offset += index_format ? 4 : 2;
                    std::uint64_t glyf_offset = 0;
                    if (index_format) {
                        std::uint32_t v = 0;
                        if (!b.u32(v)) return std::nullopt;
                        glyf_offset = v;
                    } else {
                        std::uint16_t v = 0;
                        if (!b.u16(v)) return std::nullopt;
                        glyf_offset = std::uint64_t{v} << 1;
                    }
                    glyf_offset += glyf->src_offset;
                    if (!b.seek(glyf_offset) || !b.skip(2) || !b.s16(x_mins[i])) return std::nullopt;
                }
                budget.work += 16 * std::uint64_t{glyphs};
            }
            table.dst_offset = w.dest;
            // reconstruct_hmtx.
            std::uint8_t flags = 0;
            if (!b.u8(flags)) return std::nullopt;
            const bool proportional_lsbs = (flags & 1) == 0;
            const bool monospace_lsbs = (flags & 2) == 0;
            if ((flags & 0xFC) != 0 || (proportional_lsbs && monospace_lsbs)) return std::nullopt;
            if (num_hmetrics > num_glyphs || num_hmetrics < 1) return std::nullopt;
            std::vector<std::uint16_t> advances(num_hmetrics);
            std::vector<std::int16_t> lsbs(num_glyphs);
            for (auto& advance : advances) {
                if (!b.u16(advance)) return std::nullopt;
            }
            for (std::uint32_t i = 0; i < num_glyphs; ++i) {
                const bool read = i < num_hmetrics ? proportional_lsbs : monospace_lsbs;
                if (read) {
                    if (!b.s16(lsbs[i])) return std::nullopt;
                } else {
                    lsbs[i] = i < x_mins.size() ? x_mins[i] : 0;
                }
            }
            std::string hmtx(2 * std::uint64_t{num_hmetrics} + 2 * std::uint64_t{num_glyphs}, '\0');
            std::uint64_t at = 0;
            for (std::uint32_t i = 0; i < num_glyphs; ++i) {
                if (i < num_hmetrics) {
                    put16(hmtx, at, advances[i]);
                    at += 2;
                }
                put16(hmtx, at, static_cast<std::uint16_t>(lsbs[i]));
                at += 2;
            }
            checksum = ulong_sum(hmtx);
            budget.work += 2 * hmtx.size();
            if (!w.write(hmtx)) return std::nullopt;
        } else {
            return std::nullopt;  // a transform FreeType does not know
        }
        if (table.tag == kLoca && table.transformed) {
            table.dst_offset = loca->dst_offset;
            table.dst_length = loca->dst_length;
        }
        font_checksum += checksum;
        std::string entry(16, '\0');
        put32(entry, 0, table.tag);
        put32(entry, 4, checksum);
        put32(entry, 8, static_cast<std::uint32_t>(table.dst_offset));
        put32(entry, 12, static_cast<std::uint32_t>(table.dst_length));
        if (!w.write_at(12 + 16 * nn, entry)) return std::nullopt;
        font_checksum += ulong_sum(entry);
        if (!w.pad4()) return std::nullopt;
        if (table.dst_offset + table.dst_length > w.dest) return std::nullopt;
    }
    const Woff2Table* head = find(kHead);
    if (!head || head->dst_length < 12) return std::nullopt;
    // FreeType writes the font checksum at the offset it keeps for 'head'
    // in its table records, which it never sets: 8 bytes into the sfnt.
    std::string adjustment(4, '\0');
    put32(adjustment, 0, 0xB1B0AFBAu - font_checksum);
    if (!w.write_at(8, adjustment)) return std::nullopt;
    w.out.resize(w.dest);
    return std::move(w.out);
}

// ---------------------------------------------------------------- Mac

enum class MacError { None, Unknown, Other };

struct MacOutcome {
    MacError error = MacError::Other;
    bool resource_map = false;  // the header and map were taken as a resource fork's
    std::string sfnt;
    SfntDriver driver = SfntDriver::TrueType;
};

// FT_Raccess_Get_HeaderInfo.
MacError header_info(Stream& s, std::int64_t rfork_offset, std::int64_t& map_offset, std::int64_t& rdata_pos) {
    std::string_view head;
    if (!s.seek(static_cast<std::uint64_t>(rfork_offset)) || !s.frame(16, &head)) return MacError::Other;
    const auto* h = reinterpret_cast<const unsigned char*>(head.data());
    if (h[0] >= 0x80 || h[4] >= 0x80 || h[8] >= 0x80 || h[12] >= 0x80) return MacError::Unknown;
    rdata_pos = be32(h);
    std::int64_t map_pos = be32(h + 4);
    const std::int64_t rdata_len = be32(h + 8);
    const std::int64_t map_len = be32(h + 12);
    if (!map_pos) return MacError::Unknown;
    if (rdata_pos < map_pos) {
        if (rdata_pos > map_pos - rdata_len) return MacError::Unknown;
    } else {
        if (map_pos > rdata_pos - map_len) return MacError::Unknown;
    }
    const auto size = static_cast<std::int64_t>(s.size());
    if (rfork_offset + rdata_pos + rdata_len > size || rfork_offset + map_pos + map_len > size)
        return MacError::Unknown;
    rdata_pos += rfork_offset;
    map_pos += rfork_offset;
    std::string_view head2;
    if (!s.seek(static_cast<std::uint64_t>(map_pos)) || !s.frame(16, &head2)) return MacError::Other;
    bool all_zeros = true, all_match = true;
    for (int i = 0; i < 16; ++i) {
        if (head2[i] != 0) all_zeros = false;
        if (head2[i] != head[i]) all_match = false;
    }
    if (!all_zeros && !all_match) return MacError::Unknown;
    // FreeType ignores a failed skip and reads on from where it is.
    s.skip(8);
    std::int16_t type_list = 0;
    if (!s.s16(type_list)) return MacError::Other;
    if (type_list < 0) return MacError::Unknown;
    if (!s.seek(static_cast<std::uint64_t>(map_pos + type_list))) return MacError::Other;
    map_offset = map_pos + type_list;
    return MacError::None;
}

// FT_Raccess_Get_DataOffsets: the offsets of the resources of one type;
// none when FreeType fails (never with an unknown format).
std::optional<std::vector<std::int64_t>> data_offsets(Stream& s, std::int64_t map_offset, std::int64_t rdata_pos,
                                                      std::uint32_t tag, bool sort_by_id, Budget& budget) {
    if (!s.seek(static_cast<std::uint64_t>(map_offset))) return std::nullopt;
    std::int16_t types = 0;
    if (!s.s16(types)) return std::nullopt;
    const int count_types = types + 1;
    if (count_types > 4079) return std::nullopt;
    for (int i = 0; i < count_types; ++i) {
        std::uint32_t type_tag = 0;
        std::int16_t sub_count = 0, rpos = 0;
        budget.work += 8;
        if (!s.u32(type_tag) || !s.s16(sub_count) || !s.s16(rpos)) return std::nullopt;
        if (type_tag != tag) continue;
        const int count = sub_count + 1;
        if (count < 1 || count > 2727) return std::nullopt;
        const std::int64_t refs_at = std::int64_t{rpos} + map_offset;
        if (refs_at < 0 || !s.seek(static_cast<std::uint64_t>(refs_at))) return std::nullopt;
        struct Ref {
            std::int16_t id;
            std::int64_t offset;
        };
        std::vector<Ref> refs(count);
        for (Ref& ref : refs) {
            // FreeType reads the attributes and offset as a long, never
            // negative where a long has 64 bits.
            std::uint32_t value = 0;
            budget.work += 12;
            if (!s.s16(ref.id) || !s.skip(2) || !s.u32(value) || !s.skip(4)) return std::nullopt;
            ref.offset = value & 0xFFFFFF;
        }
        if (sort_by_id) {
            std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.id < b.id; });
            budget.work += kCompareBytes * sort_comparisons(refs.size());
        }
        std::vector<std::int64_t> offsets;
        offsets.reserve(refs.size());
        for (const Ref& ref : refs) offsets.push_back(rdata_pos + ref.offset);
        return offsets;
    }
    return std::nullopt;
}

// Mac_Read_POST_Resource with no Type 1 driver: the fragments are copied
// into a PFB that neither loaded driver takes.
MacError read_post_resources(Stream& s, const std::vector<std::int64_t>& offsets, Budget& budget) {
    std::uint64_t pfb_len = 0;
    for (const std::int64_t offset : offsets) {
        std::uint32_t length = 0;
        budget.work += 4;
        if (!s.seek(static_cast<std::uint64_t>(offset)) || !s.u32(length)) return MacError::Other;
        if (kMacResourceMax < length || kMacResourceMax - length < pfb_len + 6) return MacError::Other;
        pfb_len += std::uint64_t{length} + 6;
    }
    std::uint64_t pfb_pos = 6, pfb_lenpos = 2;
    int type = 1;
    for (const std::int64_t offset : offsets) {
        std::uint32_t rlen = 0;
        std::uint16_t flags = 0;
        if (!s.seek(static_cast<std::uint64_t>(offset)) || !s.u32(rlen)) return MacError::Other;
        if (rlen > 0x7FFFFFFFu) return MacError::Other;
        if (!s.u16(flags)) return MacError::Other;
        if ((flags >> 8) == 0) continue;
        std::uint64_t length = rlen > 2 ? rlen - 2 : 0;
        if ((flags >> 8) != type) {
            if (pfb_lenpos + 3 > pfb_len + 2) return MacError::Other;
            if ((flags >> 8) == 5) break;
            if (pfb_pos + 6 > pfb_len + 2) return MacError::Other;
            type = flags >> 8;
            pfb_lenpos = pfb_pos + 2;
            pfb_pos += 6;
        }
        if (pfb_pos > pfb_len || pfb_pos + length > pfb_len) return MacError::Other;
        if (!budget.draw(length)) return MacError::Other;
        if (!s.frame(length, nullptr)) return MacError::Other;
        pfb_pos += length;
    }
    if (pfb_pos + 2 > pfb_len + 2 || pfb_lenpos + 3 > pfb_len + 2) return MacError::Other;
    // Neither the TrueType nor the CFF driver takes a PFB.
    return MacError::Unknown;
}

// open_face_PS_from_sfnt_stream from the stream's position: the 'TYP1' or
// 'CID ' table of a 'typ1' sfnt (its binary header left out), which FreeType
// hands to the Type 1 or CID driver. Neither is loaded, so FreeType opens
// the table with the drivers it has (and no resource fork route). None where
// FreeType finds no such table or cannot read it.
std::optional<std::string_view> postscript_table(Stream& s, Budget& budget) {
    const std::uint64_t pos = s.pos();
    std::uint32_t tag = 0;
    std::uint16_t count = 0;
    if (!s.u32(tag) || tag != kTyp1 || !s.u16(count) || !s.skip(6)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t entry_tag = 0, entry_offset = 0, entry_length = 0;
        budget.work += 16;
        if (!s.u32(entry_tag) || !s.skip(4) || !s.u32(entry_offset) || !s.u32(entry_length)) return std::nullopt;
        if (entry_tag != kCidTable && entry_tag != kTyp1Table) continue;
        const std::uint32_t header = entry_tag == kCidTable ? 22 : 24;
        // FreeType's offsets and lengths are unsigned longs: a short one
        // wraps. The bounds are checked against the whole stream, the read
        // made from the sfnt's start.
        const std::uint64_t offset = std::uint64_t{entry_offset} + header;
        const std::uint64_t length = std::uint64_t{entry_length} - header;
        std::string_view table;
        if (offset > s.size() || length > s.size() - offset || !s.seek(pos + offset) || !s.frame(length, &table))
            return std::nullopt;
        return table;
    }
    return std::nullopt;
}

// Mac_Read_sfnt_Resource for face 0.
MacOutcome read_sfnt_resource(Stream& s, const std::vector<std::int64_t>& offsets, Budget& budget) {
    MacOutcome outcome;
    outcome.resource_map = true;
    const std::int64_t flag_offset = offsets[0];
    std::uint32_t rlen = 0;
    if (!s.seek(static_cast<std::uint64_t>(flag_offset)) || !s.u32(rlen)) return outcome;
    if (rlen < 1 || rlen > kMacResourceMax) return outcome;
    // A 'typ1' resource: FreeType tries its 'TYP1' or 'CID ' table with the
    // drivers it has, and the resource itself, which the TrueType driver
    // refuses, when they fail.
    if (const auto table = postscript_table(s, budget)) {
        if (!budget.draw(table->size())) return outcome;
        outcome.error = MacError::None;
        outcome.sfnt.assign(*table);
        outcome.driver = SfntDriver::Any;
        return outcome;
    }
    std::string_view data;
    if (!s.seek(static_cast<std::uint64_t>(flag_offset) + 4)) return outcome;
    if (!s.frame(static_cast<std::uint64_t>(rlen), &data)) return outcome;
    if (!budget.draw(static_cast<std::uint64_t>(rlen))) return outcome;
    outcome.error = MacError::None;
    outcome.sfnt.assign(data);
    return outcome;
}

// IsMacResource for face 0.
MacOutcome is_mac_resource(std::string_view program, std::int64_t rfork_offset, Budget& budget) {
    Stream s(program);
    MacOutcome outcome;
    std::int64_t map_offset = 0, rdata_pos = 0;
    outcome.error = header_info(s, rfork_offset, map_offset, rdata_pos);
    budget.work += 32;
    if (outcome.error != MacError::None) return outcome;
    if (const auto posts = data_offsets(s, map_offset, rdata_pos, kPost, true, budget)) {
        outcome.error = read_post_resources(s, *posts, budget);
        outcome.resource_map = true;
        return outcome;
    }
    const auto sfnts = data_offsets(s, map_offset, rdata_pos, kSfntResource, false, budget);
    if (!sfnts) {
        outcome.error = MacError::Other;
        outcome.resource_map = true;
        return outcome;
    }
    return read_sfnt_resource(s, *sfnts, budget);
}

// The CFF driver's reading of a bare CFF up to its Name INDEX fails as of an
// unknown format (cff_font_load with pure_cff).
bool cff_driver_refuses(std::string_view program) {
    const std::optional<std::size_t> names_at = cff_name_index_at(program);
    if (!names_at) return true;
    const std::optional<FreeTypeCffIndex> names = freetype_cff_index(program, *names_at);
    if (!names) return true;
    return names->count > 1 && names->data_size < names->count;
}

// check_table_dir over the directory of an sfnt the TrueType driver reads.
enum class Directory {
    Accepted,
    Refused,       // no entry that fits: an unknown format
    Unreadable,    // the offset table runs off the end: a failed read
    TableMissing,  // entries, but no 'head', 'bhed' or 'SING' with 'META'
};

Directory check_table_dir(std::string_view program) {
    Stream s(program);
    std::string_view offset_table;
    if (!s.skip(4) || !s.frame(8, &offset_table)) return Directory::Unreadable;
    const std::uint32_t num_tables = be16(reinterpret_cast<const unsigned char*>(offset_table.data()));
    std::uint32_t valid = 0;
    bool has_head = false, has_sing = false, has_meta = false;
    const std::uint64_t size = program.size();
    for (std::uint32_t nn = 0; nn < num_tables; ++nn) {
        std::string_view entry;
        if (!s.seek(12 + 16 * std::uint64_t{nn}) || !s.frame(16, &entry)) break;
        const auto* e = reinterpret_cast<const unsigned char*>(entry.data());
        const std::uint32_t tag = be32(e);
        const std::uint64_t offset = be32(e + 8), length = be32(e + 12);
        if (offset > size) continue;
        if (length > size - offset && tag != kHmtx && tag != kVmtx) continue;
        ++valid;
        if (tag == kHead || tag == kBhed) {
            has_head = true;
            if (length < 0x36) return Directory::TableMissing;
        } else if (tag == kSing) {
            has_sing = true;
        } else if (tag == kMeta) {
            has_meta = true;
        }
    }
    if (valid == 0) return Directory::Refused;
    return has_head || (has_sing && has_meta) ? Directory::Accepted : Directory::TableMissing;
}

std::uint32_t first_tag(std::string_view program) {
    return program.size() >= 4 ? be32(reinterpret_cast<const unsigned char*>(program.data())) : 0;
}

// The WOFF and WOFF2 layers the sfnt driver takes off, as often as what an
// unwrapping made is one again, from `program` or what `current` holds:
// false where an unwrapping fails or the layers pass kMaxLayers (the budget
// is then over).
bool unwrap_layers(std::optional<std::string>& current, std::string_view program, Budget& budget) {
    for (int layer = 0;; ++layer) {
        const std::string_view view = current ? std::string_view(*current) : program;
        const std::uint32_t inner = first_tag(view);
        if (inner != kWoff && inner != kWoff2) return true;
        if (layer == kMaxLayers) {
            budget.over = true;
            return false;
        }
        std::optional<std::string> next = inner == kWoff ? unwrap_woff(view, budget) : unwrap_woff2(view, budget);
        if (!next) return false;
        current = std::move(next);
    }
}

// The TrueType driver's loading of a face whose directory check_table_dir
// took (sfnt_load_face): it ends in Table_Missing where it finds no 'head'
// it needs, and in a failed stream read where the 'hhea' or 'vhea' header
// runs off the end of the program; FreeType then tries the program as a
// resource fork. Tables are found as FreeType finds them: the first entry
// of a tag that lies within the program, of a length other than zero.
bool truetype_load_falls_back(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font) return true;
    const auto table = [&](const char* tag) { return font->freetype_table(tag); };
    const bool has_outline = table("glyf") || table("CFF ") || table("CFF2");
    const bool has_sbix = table("sbix").has_value();
    // An Apple bitmap font: no outlines, and a 'bhed' in place of 'head'.
    const bool apple_sbit = !has_outline && table("bhed");
    if ((!apple_sbit || has_sbix) && !table("head")) return true;
    const std::optional<std::string_view> header = apple_sbit && !has_sbix ? table("bhed") : table("head");
    const auto* h = reinterpret_cast<const unsigned char*>(header->data());
    const std::uint16_t units_per_em = be16(h + 18);
    if (units_per_em < 16 || units_per_em > 16384) return false;  // Invalid_Table: the open fails
    if (apple_sbit) return false;
    // The metrics headers are read as 36-byte frames from the table's start.
    const auto runs_off = [&](std::optional<std::string_view> t) {
        return program.size() - static_cast<std::uint64_t>(t->data() - program.data()) < 36;
    };
    const std::optional<std::string_view> hhea = table("hhea");
    if (hhea) {
        if (runs_off(hhea)) return true;
        if (!table("hmtx")) return false;  // Hmtx_Table_Missing
    } else if (font->version() != make_tag('t', 'r', 'u', 'e')) {
        return false;  // Horiz_Header_Missing
    }
    const std::optional<std::string_view> vhea = table("vhea");
    return vhea && runs_off(vhea);
}

// An 'OTTO' face whose directory sfnt_init_face cannot load: numTables is 0
// or the directory, read in one frame, runs off the end.
bool otto_directory_fails(std::string_view program) {
    if (program.size() < 12) return true;
    const std::uint64_t count = be16(reinterpret_cast<const unsigned char*>(program.data()) + 4);
    return count == 0 || 12 + 16 * count > program.size();
}

// FT_Open_Face goes on to load_mac_face with `program` (what the sfnt
// driver's unwrapping made, where it unwrapped): every driver refused it as
// of an unknown format, or one stopped on a read past its end.
bool freetype_tries_mac_face(std::string_view program) {
    if (program.size() < 4) return true;
    const std::uint32_t tag = first_tag(program);
    if (SfntFont::freetype_truetype_version(tag)) {
        // The CFF driver then reads the program as a bare CFF, whose
        // version (0, 't' or 0xA5) it refuses.
        if (check_table_dir(program) != Directory::Accepted) return true;
        return truetype_load_falls_back(program);
    }
    // A 'typ1' sfnt whose directory has a 'head': the TrueType driver
    // refuses the version, the CFF driver the sfnt or the bare CFF 't'.
    if (tag == kTyp1) return true;
    // The CFF driver reads an 'OTTO' whose directory fails as a bare CFF,
    // of version 'O'.
    if (tag == kOtto) return otto_directory_fails(program);
    if (tag == kTtcf) return false;
    return cff_driver_refuses(program);
}

// The driver that opens a resource of a MacBinary file refuses it as of an
// unknown format: FreeType then reads the whole file as a resource fork
// from byte 0. `sfnt` is the resource after the TrueType driver's
// unwrapping of WOFF and WOFF2.
bool resource_refused_as_unknown(std::string_view sfnt, SfntDriver driver) {
    if (driver == SfntDriver::Cff) return otto_directory_fails(sfnt);
    if (driver != SfntDriver::TrueType) return false;
    if (sfnt.size() < 12) return false;  // a read past the end: not an unknown format
    const std::uint32_t tag = first_tag(sfnt);
    // An 'OTTO' the TrueType driver reaches through a WOFF: its version is
    // refused, or its directory as an unknown one.
    if (tag == kOtto) {
        const std::uint64_t count = be16(reinterpret_cast<const unsigned char*>(sfnt.data()) + 4);
        return count == 0 || 12 + 16 * count <= sfnt.size();
    }
    if (tag == kTtcf) return false;
    if (tag == kTyp1) {
        const Directory directory = check_table_dir(sfnt);
        return directory == Directory::Accepted || directory == Directory::Refused;
    }
    if (SfntFont::freetype_truetype_version(tag)) return check_table_dir(sfnt) == Directory::Refused;
    return true;
}

// A resource read out of a map, as the driver that opens it makes it: the
// CFF driver takes an 'OTTO' as it is; the TrueType driver and the drivers
// a 'typ1' table is handed to unwrap WOFF and WOFF2. False (and the outcome
// failed) where that unwrapping fails.
bool unwrap_resource(MacOutcome& outcome, Budget& budget) {
    if (outcome.driver == SfntDriver::TrueType && outcome.sfnt.size() > 4 && first_tag(outcome.sfnt) == kOtto) {
        outcome.driver = SfntDriver::Cff;
        return true;
    }
    std::optional<std::string> unwrapped;
    if (!unwrap_layers(unwrapped, outcome.sfnt, budget)) {
        outcome.error = MacError::Other;
        outcome.sfnt.clear();
        return false;
    }
    if (unwrapped) outcome.sfnt = std::move(*unwrapped);
    return true;
}

// load_mac_face for a memory face: MacBinary first, then a resource fork
// from byte 0 when the first says unknown format, which it also says where
// the driver refuses its 'sfnt' resource as one.
MacOutcome load_mac_face(std::string_view program, Budget& budget, SfntContainer& container) {
    MacOutcome outcome;
    if (program.size() < 128) return outcome;  // IsMacBinary's read of its header fails
    const auto* h = reinterpret_cast<const unsigned char*>(program.data());
    if (!(h[0] != 0 || h[74] != 0 || h[82] != 0 || h[1] == 0 || h[1] > 33 || h[63] != 0 || h[2 + h[1]] != 0 ||
          h[0x53] > 0x7F)) {
        const std::int64_t data_length = static_cast<std::int64_t>(be32(h + 0x53));
        const std::int64_t offset = 128 + ((data_length + 127) & ~std::int64_t{127});
        outcome = is_mac_resource(program, offset, budget);
        if (outcome.resource_map) container = SfntContainer::MacBinary;
        if (budget.over) return outcome;
        if (outcome.error == MacError::None) {
            if (!unwrap_resource(outcome, budget) || !resource_refused_as_unknown(outcome.sfnt, outcome.driver))
                return outcome;
        } else if (outcome.error != MacError::Unknown) {
            return outcome;
        }
    }
    // A MacBinary file whose resource was refused stays one where no fork
    // starts at byte 0: what its reading made is charged, and the open fails.
    const SfntContainer macbinary = container;
    outcome = is_mac_resource(program, 0, budget);
    container = outcome.resource_map ? SfntContainer::ResourceFork : macbinary;
    if (outcome.error == MacError::None && !budget.over) unwrap_resource(outcome, budget);
    return outcome;
}

}  // namespace

UnwrappedSfnt unwrap_sfnt_container(std::string_view program, std::uint64_t max_decoded) {
    UnwrappedSfnt result;
    Budget budget;
    budget.max = max_decoded;
    auto finish = [&](std::optional<std::string> sfnt) {
        result.decoded_bytes = budget.decoded;
        result.work_bytes = budget.work;
        result.over_limit = budget.over;
        if (sfnt && !budget.over) result.sfnt = std::move(*sfnt);
        return std::move(result);
    };

    // The sfnt driver's own unwrapping: what it makes is what the drivers
    // that follow, and the resource fork route, read.
    std::optional<std::string> current;
    const std::uint32_t tag = first_tag(program);
    if (tag == kWoff) result.container = SfntContainer::Woff;
    if (tag == kWoff2) result.container = SfntContainer::Woff2;
    if (!unwrap_layers(current, program, budget)) return finish(std::nullopt);
    const std::string_view opened = current ? std::string_view(*current) : program;

    if (first_tag(opened) == kTyp1 && check_table_dir(opened) == Directory::TableMissing) {
        // The TrueType driver refuses a 'typ1' sfnt for want of a 'head' and
        // FreeType looks for its PostScript table, which the drivers open
        // as any program.
        Stream s(opened);
        const auto table = postscript_table(s, budget);
        if (result.container == SfntContainer::None) result.container = SfntContainer::Type1Sfnt;
        if (!table) return finish(std::nullopt);
        if (!budget.draw(table->size())) return finish(std::nullopt);
        std::optional<std::string> inner(std::in_place, *table);
        if (!unwrap_layers(inner, {}, budget)) return finish(std::nullopt);
        return finish(std::move(inner));
    }
    if (!freetype_tries_mac_face(opened)) return finish(std::move(current));

    SfntContainer container = SfntContainer::None;
    MacOutcome outcome = load_mac_face(opened, budget, container);
    if (container == SfntContainer::None) {
        // FreeType found no resource map: the program opens (or fails) as
        // the sfnt driver left it.
        return finish(std::move(current));
    }
    if (result.container == SfntContainer::None) result.container = container;
    if (outcome.error != MacError::None || budget.over) return finish(std::nullopt);
    result.driver = outcome.driver;
    return finish(std::move(outcome.sfnt));
}

}  // namespace vornel::font_files
