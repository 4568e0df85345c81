// Embedded and associated files: file specifications that embed a file
// (/EF), the EmbeddedFiles name tree, the /AF associations, the MIME type of
// embedded-file streams, and embedded files that are PDF documents, which are
// validated in turn as documents of their own.
//
// Validating an embedded PDF needs the whole validator (loading, every
// inspector, the rules), which sits above the inspectors. It is handed down
// as an `EmbeddedPdfCheck`: the validation entry points give it to the
// loader, the loader to the document-features inspector, and that inspector
// to the file-specification scan here, together with the load's budgets
// (document/load_budgets.hpp), which know the nesting: the validated file is
// level 0, a file embedded in a level-n file is level n + 1. Each distinct
// embedded stream is decoded once, and validated once when its bytes are a
// PDF document. The decode and the validation of an embedded file draw on
// the budgets of the load, so copies of a file embedded many times cost no
// more than the outermost file's budgets.
//
// What the shared budgets do not bound is the fixed cost of each nested
// validation (a load, every inspector and the rules of two profiles, 0.04
// to 0.15 ms for a tiny file), so the validations are counted, all levels
// together, against a bound that grows with the outermost file
// (embedded_validation_limit), and their nesting against kMaxEmbeddedLevel.
// Passing either bound, an embedded stream whose decode passes
// max_decoded_stream_size, and an embedded file whose own validation ends at
// a limit all end the validation with the error of that limit: a limit of
// the validator's own is never reported as a finding about the file. A limit
// met while an embedded file is decoded or validated is said to be met in an
// embedded file (PdfError::in_embedded_file), so that it does not read as a
// limit met by the file that embeds it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/page_tree.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

struct DocumentFeatureSummary;  // structure/document_features.hpp
struct LoadBudgets;             // document/load_budgets.hpp

namespace file_spec {

// Whether `bytes`, loaded and validated as a document of their own under
// `limits`, pass as PDF/A-1b or, failing that, as PDF/A-2b; or the error of
// the limit that ended their validation (an error that the entry points
// report as an exceeded limit; any other error of their load makes them not
// valid). Supplied by the validation entry points. A plain function pointer:
// the check keeps no state of its own (the load it opens finds the load that
// called it, and so its nesting level, through LoadBudgetScope).
using EmbeddedPdfCheck = Expected<bool, PdfError> (*)(std::span<const std::uint8_t> bytes,
                                                      const SafetyLimits& limits);

// The deepest level of an embedded file that is validated.
inline constexpr unsigned kMaxEmbeddedLevel = 4;
// The embedded files that one validation validates, all levels together:
// 256, and one more per 4,096 bytes of the outermost file. What a nested
// validation spends in proportion to its file (decodes, content, fonts) is
// drawn from the outer load's budgets; the count pays for the fixed part (a
// load, every inspector, the rules of two profiles, and FreeType's libraries
// and opens when the file has fonts: about 0.04 to 0.15 ms). One per 4,096
// bytes keeps a file made of nothing but tiny embedded PDFs (150 bytes to
// 1.3 KB each in the file, with or without fonts) within 1 s of CPU per 10
// MB, and lets real attachments validate at any count: a real document that
// passes takes at least about 6.8 KB of the file that embeds it, and
// archives of thousands of them cost 0.6 to 0.9 s per 10 MB.
inline constexpr std::uint64_t kEmbeddedValidationFloor = 256;
inline constexpr std::uint64_t kInputBytesPerEmbeddedValidation = 4096;
std::uint64_t embedded_validation_limit(std::uint64_t input_size);

// The errors of the two bounds.
PdfError embedded_nesting_exceeded();
PdfError embedded_validations_exceeded(std::uint64_t limit);

// The result of a step that gives nothing but may end the inspection.

// The label of the file specifications in the EmbeddedFiles name tree.
inline constexpr std::string_view kNameTreeLabel = "file specification in the EmbeddedFiles name tree";

// "{label} contains an EF entry", naming the specification's object when it
// is written as a reference, when the specification resolves to a dictionary
// (or a stream's dictionary) whose /EF is present and not null as written;
// nothing otherwise. Fails only with the reference-depth error of resolving
// the specification.
Expected<std::optional<RuleFailure>, PdfError> inspect(const pdf::Document& document,
                                                       const pdf::Object& specification, const SafetyLimits& limits,
                                                       std::string_view label);

// The state of one name-tree walk: the reference nodes on the path from the
// root to the current node, the nodes entered so far (the root counts), and
// the nodes whose /Names were read. A node reached again along another path
// is counted, tested and has its /Kids walked again, but its /Names would
// only repeat their findings and are not read again.
struct NameTreeWalk {
    std::set<PdfObjectId> path;
    std::uint64_t count = 0;
    std::unordered_set<const pdf::Dictionary*> names_read;  // membership only
};

// Walks the name tree below `node` (at `depth`; the root is at depth 0) on an
// explicit stack, handing the value of every (key, value) pair of every
// /Names array to `inspect` with kNameTreeLabel and appending its findings to
// `list`. Fails with the reference-depth error when a node lies deeper than
// max_reference_depth or a reference node comes back on its own path, and
// with the object-count error when more than max_object_count nodes are
// entered; resolution errors end the walk too.
Status inspect_name_tree(const pdf::Document& document, const pdf::Object& node, const SafetyLimits& limits,
                         std::vector<RuleFailure>& list, NameTreeWalk& walk, std::uint64_t depth);

// One node of the walk: resolves it, reads its /Names (unless this node's
// names were read before) and gives its /Kids array, or null when it has
// none or the node is not a dictionary or stream.
Expected<const pdf::Array*, PdfError> inspect_name_tree_node(const pdf::Document& document,
                                                             const pdf::Object& node, const SafetyLimits& limits,
                                                             std::vector<RuleFailure>& list, NameTreeWalk& walk);

// The objects that some /AF names, and the /AF and /Annots arrays already
// read: an array shared by many holders adds nothing the second time.
struct AssociationSet {
    std::set<PdfObjectId> ids;
    std::unordered_set<const pdf::Array*> arrays_read;  // membership only

    bool contains(PdfObjectId id) const { return ids.contains(id); }
};

// Adds what one /AF value (null when absent) names: its own id when it is a
// reference, and, when it resolves to an array, the id of every element
// written as a reference. Elements are not resolved. Fails only with the
// reference-depth error.
Status collect_associated_file_spec_ids(const pdf::Document& document, const pdf::Object* af_value,
                                        const SafetyLimits& limits, AssociationSet& set);

// The association set of a document: the catalog's /AF; each page's /AF and
// the /AF of each annotation in its /Annots; then the /AF of every indirect
// dictionary or stream in ascending order of id.
Expected<AssociationSet, PdfError> collect_associations(const pdf::Document& document, const pdf::Dictionary& catalog,
                                                        std::span<const PageEntry> pages, const SafetyLimits& limits);

// Whether the bytes of a name form a MIME type: "type/subtype", each side
// non-empty and made of ASCII letters, digits, "+", "-", "." and "_".
bool is_mime_type(std::string_view name);

// Whether decoded embedded-file bytes begin as a PDF document ("%PDF-").
bool is_pdf_header(std::span<const std::uint8_t> bytes);

// Whether decoded embedded-file bytes are a PDF document ("%PDF-" first) that
// `check` accepts, or the check's error. The load that the check opens is
// one nesting level deeper than the load open on this thread, if any;
// without a check nothing is accepted. The nesting and count bounds are the
// caller's (inspect_file_specifications).
Expected<bool, PdfError> embedded_pdf_is_valid(const SafetyLimits& limits, std::span<const std::uint8_t> bytes,
                                               EmbeddedPdfCheck check);

// The scan of every file specification: each indirect dictionary or stream
// whose /EF is present and not null, in ascending order of id, checked for
// /F and /UF, /AFRelationship, membership in `associations`, and the MIME
// type and PDF/A validity of the streams its /EF names under F and UF. Each
// embedded stream is decoded and validated at most once per call. Fills the
// embedded- and associated-file lists of `summary`. Fails with the
// reference-depth error; with embedded_nesting_exceeded or
// embedded_validations_exceeded when a PDF document embedded here would lie
// deeper than kMaxEmbeddedLevel or be validated past the count that
// `budgets` keeps; and, said to be met in an embedded file, with the error
// of a budget of the load that the decodes or the validations of embedded
// files ran out of (ContentBudgetExceeded, or the parser's decoded-size
// error), with the parser's decoded-size error naming
// max_decoded_stream_size when an embedded stream decodes past it, and with
// the limit that ended an embedded file's own validation. Without the budgets of a load (a caller inspecting a document
// of its own), the streams are decoded under the stream limit alone, and
// the scan counts its validations from level 0 against
// embedded_validation_limit(0).
Status inspect_file_specifications(const pdf::Document& document, const AssociationSet& associations,
                                   const SafetyLimits& limits, EmbeddedPdfCheck check, LoadBudgets* budgets,
                                   DocumentFeatureSummary& summary);

}  // namespace file_spec

}  // namespace vornel
