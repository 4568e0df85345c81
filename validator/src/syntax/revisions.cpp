// The walk over the file's cross-reference sections: from the final startxref
// through /XRefStm and /Prev, reading each section as a table or as a
// cross-reference stream (ISO 32000-1, 7.5.4 to 7.5.8).
#include <unordered_map>
#include <unordered_set>

#include "syntax/inspection.hpp"

namespace vornel::syntax::detail {

namespace {

// Where a table's lines lead: to the "trailer" line (the position after the
// keyword, and whether every subsection header on the way was spaced with one
// SPACE), or nowhere (a line without EOL or a line that is no subsection
// header, which ends the whole walk).
struct LinesOutcome {
    bool reaches_trailer = false;
    std::uint64_t after_trailer = 0;
    bool spacing_ok = true;
};

// Reads cross-reference tables line by line. Where the lines go from a line
// start depends on that position alone, so tables whose lines meet run
// together from there; every 64th line of a walk remembers its outcome, and a
// later walk that meets the same lines stops within 64 lines.
class TableReader {
public:
    explicit TableReader(RawReads& reads) : reads_(reads), bytes_(reads.bytes()) {}

    struct Section {
        bool xref_eol_ok = true;
        LinesOutcome lines;
    };

    // Reads the table whose "xref" keyword stands at `offset`.
    Section read(std::uint64_t offset) {
        Section section;
        std::uint64_t position = offset + 4;
        std::uint64_t markers = 0;
        while (auto next = after_eol(bytes_, position)) {
            position = *next;
            ++markers;
        }
        section.xref_eol_ok = markers == 1;
        while (position < bytes_.size()) {
            std::uint8_t c = bytes_[position];
            if (c != 0x00 && c != 0x09 && c != 0x0C && c != 0x20) break;
            ++position;
        }
        section.lines = lines_from(position);
        return section;
    }

private:
    static constexpr std::uint64_t kCheckpointEvery = 64;

    LinesOutcome lines_from(std::uint64_t start) {
        struct Checkpoint {
            std::uint64_t position;
            std::uint64_t bad_headers_before;
        };
        std::vector<Checkpoint> checkpoints;
        std::uint64_t bad_headers = 0;
        LinesOutcome tail;
        const EolIndex& eols = reads_.eol_index();
        std::uint64_t line = start;
        for (std::uint64_t steps = 0;; ++steps) {
            if (auto known = memo_.find(line); known != memo_.end()) {
                tail = known->second;
                break;
            }
            if (steps % kCheckpointEvery == 0) checkpoints.push_back({line, bad_headers});
            std::optional<std::uint64_t> line_end = eols.first_from(line);
            if (!line_end) {
                tail = LinesOutcome{};
                break;
            }
            if (bytes_at(bytes_, line, "trailer")) {
                tail = LinesOutcome{true, line + 7, true};
                break;
            }
            if (*line_end == line) {  // an empty line
                line = *after_eol(bytes_, line);
                continue;
            }
            std::optional<SubsectionHeader> header =
                parse_subsection_header(bytes_.subspan(line, *line_end - line));
            if (!header) {
                tail = LinesOutcome{};
                break;
            }
            if (!header->spacing_ok) ++bad_headers;
            // The header line and its entry lines, whatever they hold.
            std::optional<std::uint64_t> last = eols.nth_from(line, header->entry_count);
            if (!last) {
                tail = LinesOutcome{};
                break;
            }
            line = *after_eol(bytes_, *last);
        }
        LinesOutcome result = tail;
        for (const Checkpoint& checkpoint : checkpoints) {
            LinesOutcome outcome = tail;
            outcome.spacing_ok = tail.spacing_ok && bad_headers == checkpoint.bad_headers_before;
            memo_.emplace(checkpoint.position, outcome);
            if (checkpoint.position == start) result = outcome;
        }
        return result;
    }

    RawReads& reads_;
    Bytes bytes_;
    std::unordered_map<std::uint64_t, LinesOutcome> memo_;
};

// Reads the cross-reference stream that should start at `offset`: "N G obj"
// and a dictionary whose /Type is /XRef.
Revision read_xref_stream(RawReads& reads, std::uint64_t offset) {
    Revision revision;
    revision.offset = offset;
    Bytes bytes = reads.bytes();
    if (offset >= bytes.size()) return revision;
    std::uint64_t number_end = reads.digit_run_end(offset);
    if (number_end == offset) return revision;
    std::uint64_t generation = skip_space_and_comments(bytes, number_end);
    std::uint64_t generation_end = reads.digit_run_end(generation);
    if (generation_end == generation) return revision;
    std::uint64_t keyword = skip_space_and_comments(bytes, generation_end);
    RawParser parser(bytes, keyword, 0, 0);
    if (!parser.consume_keyword("obj")) return revision;
    const ValueFacts& facts = reads.value_at(parser.position());
    if (!facts.parsed || !facts.is_dictionary || !facts.type_is_xref) return revision;
    revision.trailer = &facts;
    revision.prev_offset = facts.prev;
    return revision;
}

}  // namespace

Expected<std::vector<Revision>, PdfError> read_revisions(RawReads& reads, std::uint64_t max_revisions) {
    std::vector<Revision> revisions;
    Bytes bytes = reads.bytes();
    std::optional<StartxrefParts> startxref = final_startxref_parts(bytes);
    if (!startxref) return revisions;

    TableReader tables(reads);
    std::vector<std::uint64_t> pending{skip_white_space(bytes, startxref->value)};
    std::unordered_set<std::uint64_t> visited;
    for (;;) {
        std::uint64_t offset = pending.back();
        pending.pop_back();
        if (!visited.insert(offset).second) break;

        Revision revision;
        if (bytes_at(bytes, offset, "xref")) {
            TableReader::Section section = tables.read(offset);
            // A table whose lines lead nowhere ends the walk; it is not
            // recorded and nothing pending is followed.
            if (!section.lines.reaches_trailer) break;
            revision.offset = offset;
            revision.xref_eol_ok = section.xref_eol_ok;
            revision.subsection_spacing_ok = section.lines.spacing_ok;
            const ValueFacts& facts = reads.value_at(section.lines.after_trailer);
            if (facts.parsed) {
                revision.trailer = &facts;
                revision.prev_offset = facts.prev;
                revision.xref_stm_offset = facts.xref_stm;
            }
        } else {
            revision = read_xref_stream(reads, offset);
        }

        // /XRefStm is pushed last so that it is read before /Prev.
        if (revision.prev_offset) pending.push_back(*revision.prev_offset);
        if (revision.xref_stm_offset) pending.push_back(*revision.xref_stm_offset);
        revisions.push_back(revision);
        if (pending.empty()) break;
        if (revisions.size() >= max_revisions) return unexpected(PdfError::reference_depth_exceeded(max_revisions));
    }
    return revisions;
}

}  // namespace vornel::syntax::detail
