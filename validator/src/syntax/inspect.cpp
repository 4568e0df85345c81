#include "syntax/inspection.hpp"

#include <utility>

namespace vornel::syntax {

Expected<SyntaxSummary, PdfError> inspect(const pdf::Document& document, std::span<const std::uint8_t> bytes,
                                          const SafetyLimits& limits) {
    SyntaxSummary summary;
    detail::RawReads reads(bytes, limits.max_reference_depth, limits.max_object_count);

    auto revisions = detail::read_revisions(reads, limits.max_revisions);
    if (!revisions) return unexpected(std::move(revisions).error());
    for (const detail::Revision& revision : *revisions) {
        if (!revision.subsection_spacing_ok) summary.xref_subsection_spacing_invalid = true;
        if (!revision.xref_eol_ok) summary.xref_eol_invalid = true;
    }

    HeaderSummary& header = summary.header;
    detail::inspect_header(bytes, header);

    // The last trailer is that of the section furthest into the file, the
    // first-page trailer that of the section nearest its start; on equal
    // offsets the later-read section is last and the earlier-read one first.
    const detail::Revision* last = nullptr;
    const detail::Revision* first = nullptr;
    for (const detail::Revision& revision : *revisions) {
        if (last == nullptr || revision.offset >= last->offset) last = &revision;
        if (first == nullptr || revision.offset < first->offset) first = &revision;
    }
    if (last != nullptr && last->trailer != nullptr) header.last_trailer_id = reads.trailer_id_of(*last->trailer);
    if (header.is_linearized && first != nullptr && first->trailer != nullptr) {
        header.first_page_trailer_id = reads.trailer_id_of(*first->trailer);
    }
    header.has_first_page_trailer_id = header.first_page_trailer_id.has_value();

    // Values: the objects read raw, then the parsed objects the raw pass did
    // not reach (chiefly those inside object streams), then the trailers.
    detail::inspect_indirect_objects(document, reads, header.header_offset, summary);
    for (const auto& [id, object] : document.objects()) {
        if (!detail::read_raw(document, id)) collect_parsed_value_findings(object, id.number, id.generation, summary);
    }
    for (const detail::Revision& revision : *revisions) {
        if (revision.trailer != nullptr) revision.trailer->findings.record(0, 0, summary);
    }
    return summary;
}

}  // namespace vornel::syntax
