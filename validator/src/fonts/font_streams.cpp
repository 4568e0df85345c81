#include "fonts/font_streams.hpp"

#include <algorithm>
#include <utility>

namespace vornel::font_embedding {

namespace {

// The decoded data, or none when decoding failed for another reason than the
// size limit (the caller then reads the stored bytes).
Expected<std::optional<std::string>, PdfError> decoded_or_none(DecodedStream decoded,
                                                               std::uint64_t max_decoded_stream_size) {
    if (decoded) return std::optional<std::string>(std::move(*decoded));
    if (decoded.error().kind == pdf::ErrorKind::DecodedSizeLimit)
        return unexpected(PdfError::font_program_too_large(max_decoded_stream_size));
    return std::optional<std::string>{};
}

Expected<std::optional<std::string>, PdfError> decode_or_stored(const pdf::Document& document,
                                                                const pdf::Stream& stream,
                                                                std::uint64_t max_decoded_stream_size) {
    return decoded_or_none(document.decode_stream(stream, max_decoded_stream_size), max_decoded_stream_size);
}

}  // namespace

Expected<std::string, PdfError> decode_font_stream(const pdf::Document& document, const pdf::Stream& stream,
                                                   std::uint64_t max_decoded_stream_size) {
    auto decoded = decode_or_stored(document, stream, max_decoded_stream_size);
    if (!decoded) return unexpected(std::move(decoded).error());
    if (*decoded) return std::move(**decoded);
    return std::string(stream.data.view());
}

const RawTrueType* DecodedFontStream::truetype() const {
    if (!truetype_) truetype_ = RawTrueType::parse(bytes());
    return *truetype_ ? &**truetype_ : nullptr;
}

const CffCidProgram* DecodedFontStream::cff_cid_program() const {
    // The program borrows the bytes, which stay in place while this entry lives.
    if (!cff_cid_program_) cff_cid_program_ = CffCidProgram::parse(bytes());
    return *cff_cid_program_ ? &**cff_cid_program_ : nullptr;
}

void FontStreamMemo::note_decode_failure(const pdf::Stream& stream, const DecodedStream& decoded) {
    if (!decoded && decoded.error().kind != pdf::ErrorKind::DecodedSizeLimit)
        facts_[&stream].decode_failure = decoded.error().display();
}

Expected<std::shared_ptr<const DecodedFontStream>, PdfError> FontStreamMemo::decoded(
    const pdf::Document& document, const pdf::Stream& stream, std::uint64_t max_decoded_stream_size) {
    if (auto kept = entries_.find(&stream); kept != entries_.end()) {
        recency_.splice(recency_.begin(), recency_, kept->second.recency);
        return kept->second.stream;
    }
    auto decoded = decoding_->decode(document, stream, max_decoded_stream_size);
    if (!decoded) return unexpected(std::move(decoded).error());
    note_decode_failure(stream, *decoded);
    auto data = decoded_or_none(std::move(*decoded), max_decoded_stream_size);
    if (!data) return unexpected(std::move(data).error());
    ++decode_count_;
    auto entry = std::make_shared<DecodedFontStream>();
    entry->owned_ = std::move(*data);
    if (!entry->owned_) entry->stored_ = stream.data.view();
    const std::uint64_t size = entry->owned_ ? entry->owned_->size() : 0;

    recency_.push_front(&stream);
    entries_.emplace(&stream, Entry{entry, recency_.begin(), size});
    held_ += size;
    // The newest entry stays even when it alone passes the capacity.
    while (held_ > capacity_ && recency_.size() > 1) {
        const pdf::Stream* oldest = recency_.back();
        recency_.pop_back();
        auto dropped = entries_.find(oldest);
        held_ -= dropped->second.size;
        entries_.erase(dropped);
    }
    return std::shared_ptr<const DecodedFontStream>(std::move(entry));
}

Expected<std::string, PdfError> FontStreamMemo::head(const pdf::Document& document, const pdf::Stream& stream,
                                                     std::uint64_t max_decoded_stream_size, std::uint64_t keep) {
    auto decoded = decoding_->decode_head(document, stream, max_decoded_stream_size, keep);
    if (!decoded) return unexpected(std::move(decoded).error());
    note_decode_failure(stream, *decoded);
    auto data = decoded_or_none(std::move(*decoded), max_decoded_stream_size);
    if (!data) return unexpected(std::move(data).error());
    ++decode_count_;
    if (*data) return std::move(**data);
    const std::string_view stored = stream.data.view();
    return std::string(stored.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(stored.size(), keep))));
}

std::optional<std::uint32_t> CffGlyphLookup::glyph_of_cid(std::uint32_t cid) const {
    const auto found = std::lower_bound(cid_glyphs.begin(), cid_glyphs.end(), cid,
                                        [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
    if (found == cid_glyphs.end() || found->first != cid) return std::nullopt;
    return found->second;
}

Expected<std::shared_ptr<const std::optional<CffGlyphLookup>>, PdfError> FontStreamMemo::cff_glyph_lookup(
    const pdf::Document& document, const pdf::Stream& stream, std::uint64_t max_decoded_stream_size) {
    FontStreamFacts& kept = facts(stream);
    if (kept.cff_lookup) return kept.cff_lookup;
    auto program = decoded(document, stream, max_decoded_stream_size);
    if (!program) return unexpected(std::move(program).error());
    std::optional<CffGlyphLookup> lookup;
    // FreeType's open checks the subtables of the program as an sfnt's.
    auto spent = spend_font_parts(font_files::sfnt_open_check_bytes((*program)->bytes()));
    if (!spent) return unexpected(std::move(spent).error());
    // The face, with its copy of the program, lives only while its facts are read.
    if (auto face = font_files::CffFace::open(acceptance_, (*program)->bytes())) {
        lookup.emplace();
        lookup->glyph_by_name = face->glyph_names();
        for (unsigned code = 0; code < 256; ++code)
            lookup->glyph_by_code[code] = face->glyph_by_code(static_cast<std::uint8_t>(code));
        lookup->glyph_count = face->glyph_count();
        lookup->cid_keyed = face->cid_keyed();
        lookup->cid_glyphs.assign(face->cid_glyphs().begin(), face->cid_glyphs().end());
        lookup->widths_readable = (*program)->cff_cid_program() != nullptr;
    }
    kept.cff_lookup = std::make_shared<const std::optional<CffGlyphLookup>>(std::move(lookup));
    return kept.cff_lookup;
}

Status FontStreamMemo::spend_font_parts(std::uint64_t bytes) {
    font_parts_->spend(bytes);
    if (font_parts_->overdrawn()) return unexpected(font_part_work_exceeded(font_parts_->limit));
    return std::monostate{};
}

Status FontStreamMemo::keep_facts(std::uint64_t bytes) {
    kept_facts_->spend(bytes);
    if (kept_facts_->overdrawn()) return unexpected(kept_font_facts_exceeded(kept_facts_->limit));
    return std::monostate{};
}

Expected<std::optional<double>, PdfError> FontStreamMemo::cff_glyph_width(const pdf::Document& document,
                                                                          const pdf::Stream& stream,
                                                                          std::uint64_t max_decoded_stream_size,
                                                                          std::uint32_t glyph) {
    // The total is checked before a kept width too: once it ran out, the
    // inspection ends whatever is asked next.
    if (charstrings_->overdrawn()) return unexpected(charstring_work_exceeded(charstrings_->limit));
    auto width = cff_widths_.try_get({&stream, glyph}, [&]() -> Expected<std::optional<double>, PdfError> {
        auto data = decoded(document, stream, max_decoded_stream_size);
        if (!data) return unexpected(std::move(data).error());
        const CffCidProgram* program = (*data)->cff_cid_program();
        if (program == nullptr) return std::optional<double>{};
        std::uint64_t steps = 0;
        auto derived = program->glyph_width(glyph, &steps);
        charstrings_->spend(steps);
        if (charstrings_->overdrawn()) return unexpected(charstring_work_exceeded(charstrings_->limit));
        return derived;
    });
    if (!width) return unexpected(std::move(width).error());
    return **width;
}

Expected<const RawTrueType*, PdfError> FontStreamMemo::truetype(const DecodedFontStream& program) {
    if (!program.truetype_) {
        auto spent = spend_font_parts(truetype_cmap_check_bytes(program.bytes()));
        if (!spent) return unexpected(std::move(spent).error());
    }
    return program.truetype();
}

Expected<std::optional<TrueTypeGlyphFacts>, PdfError> FontStreamMemo::truetype_glyph_facts(
    const pdf::Document& document, const pdf::Stream& stream, std::uint64_t max_decoded_stream_size) {
    FontStreamFacts& kept = facts(stream);
    if (kept.truetype_glyphs) return *kept.truetype_glyphs;
    auto program = decoded(document, stream, max_decoded_stream_size);
    if (!program) return unexpected(std::move(program).error());
    auto truetype = this->truetype(**program);
    if (!truetype) return unexpected(std::move(truetype).error());
    std::optional<TrueTypeGlyphFacts> read;
    if (*truetype != nullptr) read = TrueTypeGlyphFacts{(*truetype)->glyph_count, (*truetype)->units_per_em};
    kept.truetype_glyphs = read;
    return read;
}

template <class Read>
FontStreamMemo::TrueTypeFact FontStreamMemo::truetype_fact(TrueTypeFacts& facts, const pdf::Document& document,
                                                           const pdf::Stream& stream,
                                                           std::uint64_t max_decoded_stream_size, std::uint32_t value,
                                                           Read read) {
    auto fact = facts.try_get({&stream, value}, [&]() -> TrueTypeFact {
        auto data = decoded(document, stream, max_decoded_stream_size);
        if (!data) return unexpected(std::move(data).error());
        auto truetype = this->truetype(**data);
        if (!truetype) return unexpected(std::move(truetype).error());
        if (*truetype == nullptr) return std::optional<std::uint16_t>{};
        return read(**truetype);
    });
    if (!fact) return unexpected(std::move(fact).error());
    return **fact;
}

FontStreamMemo::TrueTypeFact FontStreamMemo::truetype_symbolic_glyph(const pdf::Document& document,
                                                                     const pdf::Stream& stream,
                                                                     std::uint64_t max_decoded_stream_size,
                                                                     std::uint8_t code) {
    return truetype_fact(truetype_symbolic_glyphs_, document, stream, max_decoded_stream_size, code,
                         [&](const RawTrueType& truetype) { return truetype.symbolic_glyph(code); });
}

FontStreamMemo::TrueTypeFact FontStreamMemo::truetype_glyph_index(const pdf::Document& document,
                                                                  const pdf::Stream& stream,
                                                                  std::uint64_t max_decoded_stream_size,
                                                                  std::uint32_t character) {
    return truetype_fact(truetype_glyph_indexes_, document, stream, max_decoded_stream_size, character,
                         [&](const RawTrueType& truetype) { return truetype.glyph_index(character); });
}

FontStreamMemo::TrueTypeFact FontStreamMemo::truetype_advance(const pdf::Document& document,
                                                              const pdf::Stream& stream,
                                                              std::uint64_t max_decoded_stream_size,
                                                              std::uint16_t glyph) {
    return truetype_fact(truetype_advances_, document, stream, max_decoded_stream_size, glyph,
                         [&](const RawTrueType& truetype) { return truetype.glyph_hor_advance(glyph); });
}

Expected<std::optional<double>, PdfError> FontStreamMemo::type3_width(const pdf::Document& document,
                                                                      const pdf::Stream& stream,
                                                                      std::uint64_t max_decoded_stream_size) {
    auto width = type3_widths_.try_get(&stream, [&]() -> Expected<std::optional<double>, PdfError> {
        auto data = decoded(document, stream, max_decoded_stream_size);
        if (!data) return unexpected(std::move(data).error());
        return type3_charproc_width((*data)->bytes());
    });
    if (!width) return unexpected(std::move(width).error());
    return **width;
}

}  // namespace vornel::font_embedding
