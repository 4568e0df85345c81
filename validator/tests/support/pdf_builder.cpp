#include "support/pdf_builder.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace vornel::test {

std::string flate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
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
    return set_raw(number,
                   std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n",
                   generation);
}

std::uint32_t PdfBuilder::add_stream(std::string dictionary_entries, std::string data) {
    std::uint32_t number = next_;
    set_stream(number, std::move(dictionary_entries), std::move(data));
    return number;
}

PdfBuilder& PdfBuilder::set_stream(std::uint32_t number, std::string dictionary_entries, std::string data) {
    return set(number, "<<" + dictionary_entries + " /Length " + std::to_string(data.size()) + ">>\nstream\n" +
                           data + "\nendstream");
}

PdfBuilder& PdfBuilder::set_raw(std::uint32_t number, std::string raw_object, std::uint16_t generation) {
    objects_[number] = Entry{generation, std::move(raw_object)};
    next_ = std::max(next_, number + 1);
    return *this;
}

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
    std::uint32_t size = next_;
    out += "xref\n0 " + std::to_string(size) + "\n";
    out += "0000000000 65535 f\r\n";
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = objects_.find(n);
        char line[32];
        if (it == objects_.end()) {
            std::snprintf(line, sizeof line, "%010u %05u f\r\n", 0u, 0u);
        } else {
            std::snprintf(line, sizeof line, "%010llu %05u n\r\n",
                          static_cast<unsigned long long>(offsets_.at(n)), unsigned{it->second.generation});
        }
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size);
    if (!trailer_entries_.empty()) out += " " + trailer_entries_;
    out += " >>\nstartxref\n" + std::to_string(startxref_override_.value_or(xref_offset_)) + "\n%%EOF" + after_eof_;
    return out;
}

std::string PdfBuilder::build_with_xref_stream() const {
    std::string out;
    body(&out);
    xref_offset_ = out.size();
    std::uint32_t xref_number = next_;
    std::uint32_t size = next_ + 1;
    std::string rows;
    auto row = [&rows](unsigned type, std::uint64_t field2, unsigned field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    row(0, 0, 65535);
    for (std::uint32_t n = 1; n < size; ++n) {
        auto it = objects_.find(n);
        if (n == xref_number) {
            row(1, xref_offset_, 0);
        } else if (it == objects_.end()) {
            row(0, 0, 0);
        } else {
            row(1, offsets_.at(n), it->second.generation);
        }
    }
    offsets_[xref_number] = xref_offset_;
    out += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2]";
    if (!trailer_entries_.empty()) out += " " + trailer_entries_;
    out += " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    out += "startxref\n" + std::to_string(startxref_override_.value_or(xref_offset_)) + "\n%%EOF" + after_eof_;
    return out;
}

}  // namespace vornel::test
