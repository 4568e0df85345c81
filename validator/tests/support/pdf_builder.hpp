// Assembles small PDF files byte by byte for tests: objects, streams, a
// cross-reference table or stream, a trailer, all with correct offsets, and
// room to break any of them on purpose. Object streams, hybrid files and
// incremental updates are built here too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::test {

// Compresses with zlib (for FlateDecode streams in fixtures).
std::string flate(const std::string& data);
// Deflate data in which every byte of `data` inflates, followed by a block
// of an invalid type: a decode produces all of `data` and then fails.
std::string flate_then_invalid_block(const std::string& data);
// The bytes as ASCIIHexDecode data (upper-case digits, no end marker).
std::string hex_of(std::string_view data);

class PdfBuilder {
public:
    PdfBuilder();

    // The bytes before the first object. Default: "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n".
    PdfBuilder& header(std::string raw);

    // Adds an object with the next free number (generation 0) and gives its
    // number. `body` is written between "N G obj\n" and "\nendobj\n".
    std::uint32_t add(std::string body);
    // Writes (or overwrites) object `number` with the given body.
    PdfBuilder& set(std::uint32_t number, std::string body, std::uint16_t generation = 0);
    // Adds a stream object: "<<" + dictionary entries + " /Length n>>\nstream\n"
    // + data + "\nendstream". Gives its number.
    std::uint32_t add_stream(std::string dictionary_entries, std::string data);
    PdfBuilder& set_stream(std::uint32_t number, std::string dictionary_entries, std::string data);
    // Writes an object exactly as given, header and "endobj" included; the
    // cross-reference entry points at its first byte.
    PdfBuilder& set_raw(std::uint32_t number, std::string raw_object, std::uint16_t generation = 0);
    // Reserves a number without writing an object (a reference to a missing object).
    std::uint32_t reserve();

    // Entries written into the trailer besides /Size, e.g. "/Root 1 0 R".
    PdfBuilder& trailer(std::string entries);
    // Bytes appended after "%%EOF". Default: "\n" is written before nothing else.
    PdfBuilder& after_eof(std::string bytes);
    // Replaces the startxref value written (to point it elsewhere on purpose).
    PdfBuilder& startxref_override(std::uint64_t value);

    // The file with a classic cross-reference table.
    std::string build() const;
    // The file with a cross-reference stream (uncompressed, /W [1 4 2]).
    std::string build_with_xref_stream() const;

    // The objects numbered in `packed` (written with add or set, not raw)
    // go into one object stream, in the order given; the object stream gets
    // the next free number and the cross-reference stream the one after it.
    // The object stream is FlateDecode-compressed when `compress` is set.
    // With `hybrid`, the uncompressed objects are listed in a classic table
    // (packed ones as free entries) whose trailer's /XRefStm points at a
    // cross-reference stream listing only the packed objects.
    std::string build_with_object_stream(const std::vector<std::uint32_t>& packed, bool hybrid = false,
                                         bool compress = false) const;
    // How the object stream's data are laid out: by default each body is
    // followed by one LF, the bodies stand in the order of `packed`, and the
    // header gives each its true offset.
    struct ObjectStreamLayout {
        std::string separator = "\n";  // written after each body
        // The numbers of `packed` in the order their bodies are written
        // (the header and the indexes keep the order of `packed`).
        std::vector<std::uint32_t> data_order;
        // Added to the offset the header gives an object, to point it
        // elsewhere on purpose.
        std::map<std::uint32_t, std::int64_t> offset_shift;
    };
    std::string build_with_object_stream(const std::vector<std::uint32_t>& packed, const ObjectStreamLayout& layout,
                                         bool hybrid = false, bool compress = false) const;

    // Offset of an object's first byte in the last built file.
    std::uint64_t offset_of(std::uint32_t number) const { return offsets_.at(number); }
    // Offset of the section startxref points at in the last built file.
    std::uint64_t xref_offset() const { return xref_offset_; }
    // The number build_with_object_stream gives the object stream; its
    // cross-reference stream takes the number after it.
    std::uint32_t object_stream_number() const { return next_; }

    static std::span<const std::uint8_t> bytes(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

private:
    struct Entry {
        std::uint16_t generation = 0;
        std::string raw;                  // the whole object as written
        std::optional<std::string> body;  // the body alone, for objects written with set
    };
    std::string body(std::string* out) const;

    std::string header_;
    std::map<std::uint32_t, Entry> objects_;
    std::uint32_t next_ = 1;
    std::string trailer_entries_;
    std::string after_eof_ = "\n";
    std::optional<std::uint64_t> startxref_override_;
    mutable std::map<std::uint32_t, std::uint64_t> offsets_;
    mutable std::uint64_t xref_offset_ = 0;
};

// Appends one incremental update to a file: new or replaced objects, then a
// cross-reference section with one subsection per listed number, and a
// trailer with /Size, /Prev and the given entries.
class PdfUpdate {
public:
    // `base` is the file so far; `prev` the offset of its newest section.
    PdfUpdate(std::string base, std::uint64_t prev);

    PdfUpdate& set(std::uint32_t number, std::string body, std::uint16_t generation = 0);
    // Lists `number` as free (deleted) with the given next generation.
    PdfUpdate& remove(std::uint32_t number, std::uint16_t generation = 1);
    PdfUpdate& trailer(std::string entries);

    // The whole file with a table section. `size` is the trailer's /Size.
    std::string build(std::uint32_t size) const;
    // The whole file with a cross-reference stream section numbered
    // `stream_number` (which must not be otherwise used).
    std::string build_with_xref_stream(std::uint32_t size, std::uint32_t stream_number) const;

    // Offset of the new section in the last built file.
    std::uint64_t xref_offset() const { return xref_offset_; }

private:
    struct Change {
        std::uint16_t generation = 0;
        std::optional<std::string> body;  // none: a free entry
    };
    std::string objects(std::map<std::uint32_t, std::uint64_t>& offsets) const;

    std::string base_;
    std::uint64_t prev_;
    std::map<std::uint32_t, Change> changes_;
    std::string trailer_entries_;
    mutable std::uint64_t xref_offset_ = 0;
};

}  // namespace vornel::test
