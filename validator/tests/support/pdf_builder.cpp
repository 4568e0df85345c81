/*
 * Serialises the numbered objects a PdfBuilder holds into whole PDF files. Each build method
 * writes the header and the raw objects in ascending number, recording offsets in the mutable
 * offsets_ and xref_offset_, so offset_of and xref_offset describe only the last build; it then
 * ends with a cross-reference table, a cross-reference stream, or an object stream plus one or
 * both. PdfUpdate copies an existing file and appends changed objects, one section linked by /Prev
 * and a new startxref.
 */
#include "support/pdf_builder.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace vornel::test {

namespace {

// One cross-reference stream entry: type 0 free, 1 in use, 2 packed; `second` is the offset or the
// object stream's number and `third` the generation or index, cut to four and two bytes by /W [1 4
// 2].
struct XrefRow {
    std::uint32_t number = 0;
    unsigned type = 0;
    std::uint64_t second = 0;
    unsigned third = 0;
};

// Each entry is 20 bytes ending in CR LF: offset 15, generation 0 gives "0000000015 00000 n\r\n".
std::string table_line(std::uint64_t offset, unsigned generation, bool used) {
    return fmt::format("{:010} {:05} {}\r\n", offset, generation, used ? 'n' : 'f');
}

// A cross-reference stream object (uncompressed, /W [1 4 2]) holding `rows`
// (sorted by number), with /Index written when the rows are not 0..size-1.
std::string xref_stream_object(std::uint32_t number, const std::vector<XrefRow>& rows, std::uint32_t size,
                               const std::string& entries) {
    std::string data;
    std::string index;
    // /Index is left out only when the rows start at 0 and their count equals /Size, the range a
    // reader assumes without it.
    bool contiguous = !rows.empty() && rows.front().number == 0 && rows.size() == size;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].number == rows[j - 1].number + 1) ++j;
        index += fmt::format("{}{} {}", index.empty() ? "" : " ", rows[i].number, j - i);
        i = j;
    }
    // Each row is seven big-endian bytes (1 + 4 + 2), so /Length is seven times the row count.
    for (const XrefRow& row : rows) {
        data += static_cast<char>(row.type);
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((row.second >> shift) & 0xFF);
        data += static_cast<char>((row.third >> 8) & 0xFF);
        data += static_cast<char>(row.third & 0xFF);
    }
    std::string out = fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2]", number, size);
    if (!contiguous) out += " /Index [" + index + "]";
    if (!entries.empty()) out += " " + entries;
    out += fmt::format(" /Length {} >>\nstream\n", data.size()) + data + "\nendstream\nendobj\n";
    return out;
}

}  // namespace

std::string flate(const std::string& data) {
    // compressBound sizes a buffer compress2 cannot overflow; the output is a zlib stream with
    // header and checksum, as FlateDecode reads, cut to the size compress2 reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string hex_of(std::string_view data) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string flate_then_invalid_block(const std::string& data) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A full flush ends the data on a byte boundary without a last block.
    const int status = deflate(&stream, Z_FULL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    // Freed before the status check so a failed deflate still releases its state; without Z_FINISH
    // no checksum is written.
    deflateEnd(&stream);
    if (status != Z_OK) throw std::runtime_error("deflate failed");
    out += '\xFF';  // last block, of the reserved type 3
    return out;
}

PdfBuilder::PdfBuilder() : header_("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

PdfBuilder& PdfBuilder::header(std::string raw) {
    header_ = std::move(raw);
    return *this;
}

std::uint32_t PdfBuilder::add(std::string body) {
    std::uint32_t number = next_;
    set(number, std::move(body));
    return number;
}

PdfBuilder& PdfBuilder::set(std::uint32_t number, std::string body, std::uint16_t generation) {
    set_raw(number, fmt::format("{} {} obj\n", number, generation) + body + "\nendobj\n", generation);
    // Stored after set_raw, which replaces the whole entry with an empty body;
    // build_with_object_stream needs this body to pack the object.
    objects_[number].body = std::move(body);
    return *this;
}

std::uint32_t PdfBuilder::add_stream(std::string dictionary_entries, std::string data) {
    std::uint32_t number = next_;
    set_stream(number, std::move(dictionary_entries), std::move(data));
    return number;
}

PdfBuilder& PdfBuilder::set_stream(std::uint32_t number, std::string dictionary_entries, std::string data) {
    // Entries go straight after "<<", so callers pass their own leading space: set_stream(3, "",
    // "x") writes "<< /Length 1>>\nstream\nx\nendstream".
    return set(number, "<<" + dictionary_entries + " /Length " + std::to_string(data.size()) + ">>\nstream\n" +
                           data + "\nendstream");
}

PdfBuilder& PdfBuilder::set_raw(std::uint32_t number, std::string raw_object, std::uint16_t generation) {
    objects_[number] = Entry{generation, std::move(raw_object), std::nullopt};
    // Lower numbers leave next_ alone; setting object 7 on a fresh builder makes the next add use
    // 8, and 1 to 6 become free entries.
    next_ = std::max(next_, number + 1);
    return *this;
}

// The number is used up without an object, so build lists it as free.
std::uint32_t PdfBuilder::reserve() { return next_++; }

PdfBuilder& PdfBuilder::trailer(std::string entries) {
    trailer_entries_ = std::move(entries);
    return *this;
}

PdfBuilder& PdfBuilder::after_eof(std::string bytes) {
    after_eof_ = std::move(bytes);
    return *this;
}

PdfBuilder& PdfBuilder::startxref_override(std::uint64_t value) {
    startxref_override_ = value;
    return *this;
}

std::string PdfBuilder::body(std::string* out) const {
    // Cleared so offsets from an earlier build, such as those of packed objects' neighbours, do
    // not linger.
    offsets_.clear();
    *out = header_;
    for (const auto& [number, entry] : objects_) {
        offsets_[number] = out->size();
        *out += entry.raw;
    }
    return *out;
}

std::string PdfBuilder::build() const {
    std::string out;
    body(&out);
    xref_offset_ = out.size();
    // The table covers 0 to next_ - 1: reserved or skipped numbers get free entries, and entry 0
    // has generation 65535.
    std::uint32_t size = next_;
    out += "xref\n0 " + std::to_string(size) + "\n";
    out += table_line(0, 65535, false);
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = objects_.find(n);
        out += it == objects_.end() ? table_line(0, 0, false) : table_line(offsets_.at(n), it->second.generation, true);
    }
    out += "trailer\n<< /Size " + std::to_string(size);
    if (!trailer_entries_.empty()) out += " " + trailer_entries_;
    // The override changes only the number written; xref_offset() still gives the table's true
    // offset.
    out += " >>\nstartxref\n" + std::to_string(startxref_override_.value_or(xref_offset_)) + "\n%%EOF" + after_eof_;
    return out;
}

std::string PdfBuilder::build_with_xref_stream() const {
    std::string out;
    body(&out);
    xref_offset_ = out.size();
    std::uint32_t xref_number = next_;
    // The stream takes next_ and lists itself, so /Size is one more; its row points at
    // xref_offset_ because nothing is written before it.
    std::uint32_t size = next_ + 1;
    std::vector<XrefRow> rows{{0, 0, 0, 65535}};
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = objects_.find(n);
        if (n == xref_number) {
            rows.push_back({n, 1, xref_offset_, 0});
        } else if (it == objects_.end()) {
            rows.push_back({n, 0, 0, 0});
        } else {
            rows.push_back({n, 1, offsets_.at(n), it->second.generation});
        }
    }
    offsets_[xref_number] = xref_offset_;
    // Rows run from 0 without gaps, so no /Index is written, and the trailer entries go into the
    // stream's dictionary.
    out += xref_stream_object(xref_number, rows, size, trailer_entries_);
    out += "startxref\n" + std::to_string(startxref_override_.value_or(xref_offset_)) + "\n%%EOF" + after_eof_;
    return out;
}

std::string PdfBuilder::build_with_object_stream(const std::vector<std::uint32_t>& packed, bool hybrid,
                                                 bool compress) const {
    return build_with_object_stream(packed, ObjectStreamLayout{}, hybrid, compress);
}

std::string PdfBuilder::build_with_object_stream(const std::vector<std::uint32_t>& packed,
                                                 const ObjectStreamLayout& layout, bool hybrid, bool compress) const {
    const std::uint32_t stream_number = next_;
    const std::uint32_t xref_number = next_ + 1;
    const std::uint32_t size = next_ + 2;

    std::string bodies;
    std::map<std::uint32_t, std::int64_t> offset_of_body;
    // With data_order the bodies are written in another order than the header lists them; a number
    // written with set_raw throws logic_error, an unknown one out_of_range.
    for (std::uint32_t number : layout.data_order.empty() ? packed : layout.data_order) {
        const Entry& entry = objects_.at(number);
        if (!entry.body) throw std::logic_error("packed objects must be written with add or set");
        offset_of_body[number] = static_cast<std::int64_t>(bodies.size());
        bodies += *entry.body + layout.separator;
    }
    std::string header;
    std::map<std::uint32_t, unsigned> index_of;
    for (std::uint32_t number : packed) {
        auto shift = layout.offset_shift.find(number);
        header += fmt::format("{} {} ", number,
                              offset_of_body.at(number) + (shift != layout.offset_shift.end() ? shift->second : 0));
        // The right side of = is evaluated before the new key is inserted, so objects get indexes
        // 0, 1, 2 in the order of `packed`.
        index_of[number] = static_cast<unsigned>(index_of.size());
    }
    header += "\n";
    // Example: packed {3, 5} with bodies "<<>>" and "[1]" gives bodies "<<>>\n[1]\n", header "3 0
    // 5 5 \n", /N 2 and /First 9.
    std::string data = header + bodies;
    std::string dictionary = fmt::format("/Type /ObjStm /N {} /First {}", packed.size(), header.size());
    if (compress) {
        data = flate(data);
        dictionary += " /Filter /FlateDecode";
    }

    offsets_.clear();
    std::string out = header_;
    for (const auto& [number, entry] : objects_) {
        if (index_of.count(number) != 0) continue;
        offsets_[number] = out.size();
        out += entry.raw;
    }
    offsets_[stream_number] = out.size();
    out += fmt::format("{} 0 obj\n<< {} /Length {} >>\nstream\n", stream_number, dictionary, data.size()) + data +
           "\nendstream\nendobj\n";

    std::vector<XrefRow> rows;
    for (std::uint32_t n = 0; n < size; ++n) {
        auto packed_at = index_of.find(n);
        auto it = objects_.find(n);
        if (packed_at != index_of.end()) {
            rows.push_back({n, 2, stream_number, packed_at->second});
        } else if (hybrid) {
            // In a hybrid file the stream lists only packed objects, so its /Index has gaps.
            continue;  // the table lists the others
        } else if (n == stream_number) {
            rows.push_back({n, 1, offsets_.at(n), 0});
        } else if (n == xref_number) {
            // Nothing is written between here and the cross-reference stream, so this row points
            // at where it will start.
            rows.push_back({n, 1, out.size(), 0});
        } else if (n == 0 || it == objects_.end()) {
            rows.push_back({n, 0, 0, n == 0 ? 65535u : 0u});
        } else {
            rows.push_back({n, 1, offsets_.at(n), it->second.generation});
        }
    }
    offsets_[xref_number] = out.size();
    if (!hybrid) {
        xref_offset_ = out.size();
        out += xref_stream_object(xref_number, rows, size, trailer_entries_);
    } else {
        const std::uint64_t stream_offset = out.size();
        // No trailer entries here: they go only into the classic trailer below.
        out += xref_stream_object(xref_number, rows, size, "");
        xref_offset_ = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n";
        for (std::uint32_t n = 0; n < size; ++n) {
            auto it = objects_.find(n);
            // Both streams are listed in use with generation 0; packed and missing numbers become
            // free entries, number 0 with generation 65535.
            bool listed = n == stream_number || n == xref_number ||
                          (it != objects_.end() && index_of.count(n) == 0);
            if (listed) {
                out += table_line(offsets_.at(n), it != objects_.end() ? it->second.generation : 0, true);
            } else {
                out += table_line(0, n == 0 ? 65535 : 0, false);
            }
        }
        out += fmt::format("trailer\n<< /Size {} /XRefStm {}", size, stream_offset);
        if (!trailer_entries_.empty()) out += " " + trailer_entries_;
        out += " >>\n";
    }
    out += "startxref\n" + std::to_string(startxref_override_.value_or(xref_offset_)) + "\n%%EOF" + after_eof_;
    return out;
}

PdfUpdate::PdfUpdate(std::string base, std::uint64_t prev) : base_(std::move(base)), prev_(prev) {}

PdfUpdate& PdfUpdate::set(std::uint32_t number, std::string body, std::uint16_t generation) {
    changes_[number] = Change{generation, std::move(body)};
    return *this;
}

PdfUpdate& PdfUpdate::remove(std::uint32_t number, std::uint16_t generation) {
    changes_[number] = Change{generation, std::nullopt};
    return *this;
}

PdfUpdate& PdfUpdate::trailer(std::string entries) {
    trailer_entries_ = std::move(entries);
    return *this;
}

std::string PdfUpdate::objects(std::map<std::uint32_t, std::uint64_t>& offsets) const {
    std::string out = base_;
    // Ensures the first new "obj" line starts on its own line when the base lacks a final newline.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\n";
    for (const auto& [number, change] : changes_) {
        if (!change.body) continue;
        offsets[number] = out.size();
        out += fmt::format("{} {} obj\n", number, change.generation) + *change.body + "\nendobj\n";
    }
    return out;
}

std::string PdfUpdate::build(std::uint32_t size) const {
    std::map<std::uint32_t, std::uint64_t> offsets;
    std::string out = objects(offsets);
    xref_offset_ = out.size();
    out += "xref\n";
    // One single-entry subsection per change in number order: changes 4 and 9 give "4 1" with its
    // row, then "9 1" with its row; /Size is the caller's value.
    for (const auto& [number, change] : changes_) {
        out += fmt::format("{} 1\n", number);
        out += change.body ? table_line(offsets.at(number), change.generation, true)
                           : table_line(0, change.generation, false);
    }
    out += fmt::format("trailer\n<< /Size {} /Prev {}", size, prev_);
    if (!trailer_entries_.empty()) out += " " + trailer_entries_;
    out += fmt::format(" >>\nstartxref\n{}\n%%EOF\n", xref_offset_);
    return out;
}

std::string PdfUpdate::build_with_xref_stream(std::uint32_t size, std::uint32_t stream_number) const {
    std::map<std::uint32_t, std::uint64_t> offsets;
    std::string out = objects(offsets);
    xref_offset_ = out.size();
    std::vector<XrefRow> rows;
    for (const auto& [number, change] : changes_) {
        rows.push_back(change.body ? XrefRow{number, 1, offsets.at(number), change.generation}
                                   : XrefRow{number, 0, 0, change.generation});
    }
    // The stream lists itself, as the object starting at xref_offset_.
    rows.push_back({stream_number, 1, xref_offset_, 0});
    // Sorted so xref_stream_object finds the runs: changes 4 and 5 with stream 10 give /Index [4 2
    // 10 1].
    std::sort(rows.begin(), rows.end(), [](const XrefRow& a, const XrefRow& b) { return a.number < b.number; });
    std::string entries = fmt::format("/Prev {}", prev_);
    if (!trailer_entries_.empty()) entries += " " + trailer_entries_;
    out += xref_stream_object(stream_number, rows, size, entries);
    out += fmt::format("startxref\n{}\n%%EOF\n", xref_offset_);
    return out;
}

}  // namespace vornel::test
