// Assembles small PDF files byte by byte for tests: objects, streams, a
// cross-reference table or stream, a trailer, all with correct offsets, and
// room to break any of them on purpose.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vornel::test {

// Compresses with zlib (for FlateDecode streams in fixtures).
std::string flate(const std::string& data);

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

    // Offset of an object's first byte in the last built file.
    std::uint64_t offset_of(std::uint32_t number) const { return offsets_.at(number); }
    std::uint64_t xref_offset() const { return xref_offset_; }

    static std::span<const std::uint8_t> bytes(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

private:
    struct Entry {
        std::uint16_t generation = 0;
        std::string raw;  // the whole object as written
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

}  // namespace vornel::test
