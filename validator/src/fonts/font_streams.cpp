#include "fonts/font_streams.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/checked_arithmetic.hpp"
#include "platform/font/sfnt.hpp"
#include "platform/font/sfnt_containers.hpp"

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

void DecodedFontStream::count_reader(std::uint64_t bytes) const {
    if (memo_ != nullptr) memo_->count_reader(*this, bytes);
}

const RawTrueType* DecodedFontStream::truetype() const {
    if (!truetype_) {
        truetype_ = RawTrueType::parse(bytes());
        if (*truetype_) count_reader((*truetype_)->kept_bytes());
    }
    return *truetype_ ? &**truetype_ : nullptr;
}

const CffCidProgram* DecodedFontStream::cff_cid_program() const {
    // The program borrows the bytes, which stay in place while this entry lives.
    if (!cff_cid_program_) {
        cff_cid_program_ = CffCidProgram::parse(bytes());
        if (*cff_cid_program_) count_reader((*cff_cid_program_)->kept_bytes());
    }
    return *cff_cid_program_ ? &**cff_cid_program_ : nullptr;
}

void FontStreamMemo::count_reader(const DecodedFontStream& entry, std::uint64_t bytes) {
    const auto kept = entries_.find(entry.key_);
    // An entry already dropped holds its reader only while its user does.
    if (kept == entries_.end() || kept->second.stream.get() != &entry) return;
    kept->second.size = saturating_add(kept->second.size, bytes);
    held_ = saturating_add(held_, bytes);
    drop_past_capacity();
}

void FontStreamMemo::drop_past_capacity() {
    // The newest entry stays even when it alone passes the capacity.
    while (held_ > capacity_ && recency_.size() > 1) {
        const pdf::Stream* oldest = recency_.back();
        recency_.pop_back();
        auto dropped = entries_.find(oldest);
        held_ -= dropped->second.size;
        entries_.erase(dropped);
    }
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
    entry->memo_ = this;
    entry->key_ = &stream;
    const std::uint64_t size = entry->owned_ ? entry->owned_->size() : 0;

    recency_.push_front(&stream);
    entries_.emplace(&stream, Entry{entry, recency_.begin(), size});
    held_ += size;
    drop_past_capacity();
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

namespace {

// What a width kept by program and glyph holds: its key, its value, and the
// links and hash of its node in the table.
constexpr std::uint64_t kKeptWidthBytes = 64;

}  // namespace

std::uint64_t CffGlyphLookup::kept_bytes() const {
    // A map node holds its key, value, three links and a colour.
    constexpr std::uint64_t kMapNode = 48;
    std::uint64_t bytes = sizeof(CffGlyphLookup) + cid_glyphs.kept_bytes();
    for (const auto& [name, glyph] : glyph_by_name) bytes += kMapNode + sizeof(name) + name.capacity();
    return bytes;
}

CffCidGlyphs cff_face_cid_glyphs(const font_files::CffFace& face, std::string_view program, bool* walked) {
    const std::uint32_t glyphs = face.glyph_count();
    if (auto runs = cff_charset_cid_runs(program, glyphs)) {
        const bool agrees = std::ranges::all_of(*runs, [&](const CffCidRun& run) {
            const std::uint32_t last = run.count - 1;
            return run.first_glyph + last < glyphs && face.glyph_cid(run.first_glyph) == run.first_cid &&
                   face.glyph_cid(run.first_glyph + last) == run.first_cid + last;
        });
        const std::uint64_t covered = runs->empty() ? 0 : runs->back().first_glyph + runs->back().count;
        if (agrees && covered == glyphs) return CffCidGlyphs(*runs);
    }
    if (walked != nullptr) *walked = true;
    std::vector<CffCidRun> runs;
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        const auto cid = face.glyph_cid(glyph);
        if (!cid) continue;
        if (!runs.empty() && runs.back().first_glyph + runs.back().count == glyph &&
            runs.back().first_cid + runs.back().count == *cid) {
            ++runs.back().count;
            continue;
        }
        runs.push_back(CffCidRun{.first_glyph = glyph, .first_cid = *cid, .count = 1});
    }
    return CffCidGlyphs(runs);
}

std::optional<std::string_view> freetype_cff_table_on(std::string_view program) {
    const auto font = font_files::SfntFont::parse_as_freetype(program);
    if (!font) return std::nullopt;
    // FreeType's CFF driver reads a 'CFF2' table wherever it finds one, and
    // a 'CFF ' table only where it finds none; from the table's offset its
    // reads go on to the end of the file.
    if (font->freetype_table("CFF2")) return std::string_view{};
    const auto table = font->freetype_table("CFF ");
    return table ? program.substr(static_cast<std::size_t>(table->data() - program.data())) : std::string_view{};
}

bool freetype_finds_unicode_cmap(std::string_view program) {
    return font_files::freetype_charmaps(program).windows_or_apple_unicode;
}

Status FontStreamMemo::spend_freetype_open(std::string_view program, font_files::FreeTypeCopy copy) {
    if (program.size() > font_parts_->remaining()) return spend_font_parts(program.size());
    // FreeType takes a WOFF, WOFF2, resource fork or MacBinary wrapper off
    // before it reads the sfnt inside, inflating what the wrapper holds: the
    // unwrapping is made here first, under the load's budget of decoded
    // bytes and no larger than what FreeType may hold (it allocates the
    // sfnt it makes under the limit of limit_freetype_memory), so that the
    // open's charges read the sfnt FreeType reads. A wrapped program is
    // opened as it is, not as a copy: its sfnt is charged as
    // FreeTypeCopy::None.
    // Every byte the unwrapping makes FreeType makes again in the open
    // (inflated, decompressed or copied out of a resource fork), so the
    // decode budget pays for both: the unwrapping may make half of what is
    // left.
    const std::uint64_t decodable = decoding_->remaining() / 2;
    const std::uint64_t holdable = kept_facts_->remaining();
    const font_files::UnwrappedSfnt unwrapped =
        font_files::unwrap_sfnt_container(program, std::min(decodable, holdable));
    if (unwrapped.container == font_files::SfntContainer::None) return spend_unwrapped_open(program, copy);
    if (unwrapped.over_limit) {
        // Past the decode budget the load ends as any decode past it does;
        // past what FreeType may hold, FreeType's own allocation of the sfnt
        // would be refused, which ends the load at the bound of kept facts.
        if (decodable <= holdable) {
            decoding_->draw(saturating_multiply(unwrapped.decoded_bytes, 2), true);
            return unexpected(decoding_->exceeded());
        }
        return keep_facts(saturating_add(holdable, 1));
    }
    decoding_->draw(saturating_multiply(unwrapped.decoded_bytes, 2));
    if (decoding_->overdrawn()) return unexpected(decoding_->exceeded());
    if (auto spent = spend_font_parts(unwrapped.work_bytes); !spent) return spent;
    // An unwrapping that fails fails the open; what it did is charged.
    if (unwrapped.sfnt.empty()) return spend_unwrapped_open(program, copy);
    return spend_unwrapped_open(unwrapped.sfnt, font_files::FreeTypeCopy::None);
}

Status FontStreamMemo::spend_unwrapped_open(std::string_view program, font_files::FreeTypeCopy copy) {
    // No estimate works past what the total can pay. Those of DICTs,
    // INDEXes, 'name' records and the VariationStore read each run of the
    // program's bytes at most once, so none is made unless the total has
    // the program's bytes left (a program larger than that ends the load
    // unread); the checks of 'cmap' subtables, which may overlap, stop at
    // what is left.
    if (program.size() > font_parts_->remaining()) return spend_font_parts(program.size());
    // The checks are spent before the charmaps are asked about: deciding
    // which charmaps FreeType makes runs its checks of the subtables.
    if (auto spent =
            spend_font_parts(font_files::sfnt_open_check_bytes(program, font_parts_->remaining(), copy));
        !spent)
        return spent;
    // Which charmaps FreeType makes is asked once, for the sfnt driver's
    // question and the CFF driver's.
    const font_files::FreeTypeCharmaps charmaps = font_files::freetype_charmaps(program);
    // The charmap of glyph names is made by the program as it is, not by the
    // copy whose 'post' reads version 3.0, which FreeType opens in its place
    // where the names fit what FreeType may hold: the memory limit of the
    // open that follows (limit_freetype_memory).
    const font_files::FreeTypeOpenPlan plan =
        font_files::plan_freetype_open(program, copy, kept_facts_->remaining(), &charmaps);
    // The copy costs a pass over the program's bytes instead
    // (font_files::freetype_copy_bytes), charged at most the names' work it
    // saves: the route never costs more than opening the program as it is.
    std::uint64_t bytes = font_files::sfnt_open_glyph_bytes(
        program, charmaps,
        plan.without_glyph_names ? font_files::freetype_copy_bytes(program.size())
                                 : std::numeric_limits<std::uint64_t>::max());
    if (const auto cff = freetype_cff_table_on(program)) {
        if (!cff->empty()) {
            // FreeType makes a Unicode charmap from the glyph names when the
            // 'cmap' table gives it no Unicode subtable it keeps; a pure CFF
            // read ('OTTO' without 'head') has no charmap of the table, and
            // makes one where the program is name-keyed, as a bare CFF.
            CffUnicodeCharmap charmap =
                charmaps.windows_or_apple_unicode ? CffUnicodeCharmap::NotMade : CffUnicodeCharmap::Made;
            if (font_files::freetype_opens_as_pure_cff(program)) charmap = CffUnicodeCharmap::WhenNameKeyed;
            bytes = saturating_add(bytes, cff_open_work_estimate(*cff, charmap));
        }
    } else {
        bytes = saturating_add(bytes, cff_open_work_estimate(program));
    }
    return spend_font_parts(bytes);
}

Status FontStreamMemo::spend_glyph_names_opened(std::string_view program) {
    if (!acceptance_.opened_glyph_names()) return std::monostate{};
    const std::uint64_t names = font_files::sfnt_open_glyph_bytes(program);
    return spend_font_parts(names - std::min(font_files::freetype_copy_bytes(program.size()), names));
}

Expected<std::shared_ptr<const std::optional<CffGlyphLookup>>, PdfError> FontStreamMemo::cff_glyph_lookup(
    const pdf::Document& document, const pdf::Stream& stream, std::uint64_t max_decoded_stream_size) {
    FontStreamFacts& kept = facts(stream);
    if (kept.cff_lookup) return kept.cff_lookup;
    auto program = decoded(document, stream, max_decoded_stream_size);
    if (!program) return unexpected(std::move(program).error());
    const std::string_view bytes = (*program)->bytes();
    // CffFace opens the copy with each 'cmap' record once, 'post' as it is.
    if (auto spent = spend_freetype_open(bytes, font_files::FreeTypeCopy::DistinctCmapRecords); !spent)
        return unexpected(std::move(spent).error());
    std::optional<CffGlyphLookup> lookup;
    limit_freetype_memory();
    // The face, with its copy of the program, lives only while its facts are read.
    if (auto face = font_files::CffFace::open(acceptance_, bytes)) {
        lookup.emplace();
        lookup->glyph_by_name = face->take_glyph_names();
        for (unsigned code = 0; code < 256; ++code)
            lookup->glyph_by_code[code] = face->glyph_by_code(static_cast<std::uint8_t>(code));
        lookup->glyph_count = face->glyph_count();
        lookup->cid_keyed = face->cid_keyed();
        if (lookup->cid_keyed) {
            // A charset whose runs FreeType reads otherwise is walked glyph
            // by glyph; that walk, made only then, is spent after it.
            bool walked = false;
            lookup->cid_glyphs = cff_face_cid_glyphs(*face, bytes, &walked);
            if (walked) {
                auto spent = spend_font_parts(saturating_multiply(lookup->glyph_count, kCidWalkBytesPerGlyph));
                if (!spent) return unexpected(std::move(spent).error());
            }
        }
        lookup->widths_readable = (*program)->cff_cid_program() != nullptr;
        if (auto counted = keep_facts(lookup->kept_bytes()); !counted) return unexpected(std::move(counted).error());
    }
    if (auto held = freetype_memory_within_bound(); !held) return unexpected(std::move(held).error());
    kept.cff_lookup = std::make_shared<const std::optional<CffGlyphLookup>>(std::move(lookup));
    return kept.cff_lookup;
}

void FontStreamMemo::limit_freetype_memory() { acceptance_.memory().limit(kept_facts_->remaining()); }

Status FontStreamMemo::freetype_memory_within_bound() {
    const font_files::FreeTypeMemory& memory = acceptance_.memory();
    if (memory.refused()) {
        if (auto kept = keep_facts(memory.refused_bytes()); !kept) return kept;
    }
    // The backstop of every route an open may take: what FreeType allocated.
    freetype_allocations_->spend(memory.allocated());
    if (freetype_allocations_->overdrawn())
        return unexpected(freetype_allocation_exceeded(freetype_allocations_->limit));
    return std::monostate{};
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
        // The steps left of the total the memo spends from bound the reading.
        auto derived = program->glyph_width(glyph, &steps, charstrings_->remaining());
        charstrings_->spend(steps);
        if (charstrings_->overdrawn()) return unexpected(charstring_work_exceeded(charstrings_->limit));
        // The width is kept for the whole inspection: a node of the table of
        // widths by program and glyph.
        if (auto counted = keep_facts(kKeptWidthBytes); !counted) return unexpected(std::move(counted).error());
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
                         [&](const RawTrueType& truetype) -> TrueTypeFact {
                             auto spent = spend_font_parts(
                                 saturating_multiply(truetype.symbolic_lookup_steps(), kCmapLookupBytesPerStep));
                             if (!spent) return unexpected(std::move(spent).error());
                             return truetype.symbolic_glyph(code);
                         });
}

FontStreamMemo::TrueTypeFact FontStreamMemo::truetype_glyph_index(const pdf::Document& document,
                                                                  const pdf::Stream& stream,
                                                                  std::uint64_t max_decoded_stream_size,
                                                                  std::uint32_t character) {
    return truetype_fact(truetype_glyph_indexes_, document, stream, max_decoded_stream_size, character,
                         [&](const RawTrueType& truetype) -> TrueTypeFact {
                             auto spent = spend_font_parts(
                                 saturating_multiply(truetype.lookup_steps(), kCmapLookupBytesPerStep));
                             if (!spent) return unexpected(std::move(spent).error());
                             return truetype.glyph_index(character);
                         });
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
