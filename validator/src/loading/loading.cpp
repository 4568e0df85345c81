#include "loading/loading.hpp"

#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "document/catalog.hpp"
#include "content/content_support.hpp"
#include "structure/document_features.hpp"
#include "structure/embedded_files.hpp"
#include "font_embedding/font_embedding.hpp"
#include "fonts/cff_program.hpp"
#include "structure/forms.hpp"
#include "content/graphics.hpp"
#include "content/icc_based.hpp"
#include "loading/inspection_summary.hpp"
#include "loading/pdf_document.hpp"
#include "loading/repair.hpp"
#include "document/load_budgets.hpp"
#include "document/page_tree.hpp"
#include "document/stream_decoding.hpp"
#include "syntax/stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "fonts/unicode_names.hpp"
#include "content/xobject.hpp"

namespace vornel {

namespace {

pdf::LoadOptions parser_options(std::uint64_t max_decoded_stream_size) {
    pdf::LoadOptions options;
    options.max_decoded_stream_size = max_decoded_stream_size;
    return options;
}

}  // namespace

Expected<pdf::Document, PdfError> load_document(std::span<const std::uint8_t> input, std::uint64_t max_input_size,
                                                std::uint64_t max_decoded_stream_size) {
    if (input.size() > max_input_size) return unexpected(PdfError::input_too_large(input.size(), max_input_size));
    const pdf::LoadOptions options = parser_options(max_decoded_stream_size);
    if (std::optional<std::vector<std::uint8_t>> repaired = repair_for_parser(input)) {
        // The document keeps the repaired copy: its streams' data point into it.
        auto document = pdf::Document::load_owned(std::move(*repaired), options);
        if (document) return std::move(*document);
        // The repaired copy's own error is never reported.
    }
    // The input outlives the document (the caller holds it for the whole
    // validation), so its streams' data are views into it, not copies.
    auto document = pdf::Document::load_borrowed(input, options);
    if (!document) return unexpected(PdfError::parser_rejected(std::move(document).error()));
    return std::move(*document);
}

Status check_parser_scan_budget(const pdf::Document& document) {
    for (const pdf::UnreadableObjects& run : document.unreadable_objects()) {
        if (run.reason == pdf::UnreadableReason::ScanBudgetSpent && run.count > 0)
            return unexpected(PdfError::work_budget_exceeded("the parser's scan of the file's objects",
                                                             kParserScanBytesPerByte,
                                                             "bytes per byte of the file and its object streams"));
    }
    return std::monostate{};
}

Status check_indirect_object_limit(const pdf::Document& document, std::uint64_t limit) {
    std::uint64_t in_use = 0;
    for (const pdf::XrefRun& run : document.xref_runs()) {
        if (run.kind != pdf::XrefEntryKind::Free) in_use += run.count;
    }
    if (in_use > limit) return unexpected(PdfError::indirect_object_limit(in_use, limit));
    return std::monostate{};
}

Expected<std::pair<PdfDocument, InspectionSummary>, PdfError> PdfDocument::from_bytes_with_inspections(
    std::span<const std::uint8_t> bytes, const SafetyLimits& limits, file_spec::EmbeddedPdfCheck embedded_pdf_check,
    FindingDemand demand) {
    auto loaded = load_document(bytes, limits.max_input_size, limits.max_decoded_stream_size);
    if (!loaded) return unexpected(std::move(loaded).error());
    const pdf::Document& document = *loaded;

    // The budgets of content execution and of the inspectors' decodes, open
    // while this load runs. The decodes carry on the count of the parser's
    // budget, under a ceiling of their own above what the parser decoded:
    // the parser bounds its object streams by the file's size, so those of a
    // large file must not use up what the inspectors may decode. When this
    // file is embedded in one being loaded, they are cut to what that load
    // has left, and what is spent here is spent there. The font inspector's
    // totals follow the file, so that copies of a file embedded many times
    // share the totals of the file that embeds them.
    const std::uint64_t decoded_by_parser = document.decode_budget().used();
    LoadBudgetScope budget_scope(content_support::execution_limit(limits, bytes.size()), limits.max_total_content_size,
                                 saturating_add(stream_decoding_limit(limits.max_input_size, bytes.size()),
                                                decoded_by_parser),
                                 decoded_by_parser,
                                 FontWorkLimits{.charstrings = font_embedding::cff_charstring_total(bytes.size()),
                                                .font_parts = font_part_work_total(bytes.size()),
                                                .kept_font_facts = kept_font_facts_total(bytes.size()),
                                                .freetype_allocations = freetype_allocation_total(bytes.size())});
    LoadBudgets& budgets = budget_scope.budgets();
    // The count of embedded files validated follows the outermost file;
    // the loads of embedded files carry on its count under its bound.
    if (!budget_scope.nested()) budgets.embedded_validation_limit = file_spec::embedded_validation_limit(bytes.size());
    // What the parser of an embedded file decoded may be more than was left.
    if (budget_scope.nested() && budgets.decoding.overdrawn()) return unexpected(budgets.decoding.exceeded());

    const bool encrypted = trailer_declares_encryption(document);
    std::vector<PageEntry> pages;
    if (!encrypted) {
        if (auto limit = check_indirect_object_limit(document, kPdfA1IndirectObjectLimit); !limit)
            return unexpected(std::move(limit).error());
        if (document.object_count() > limits.max_object_count)
            return unexpected(PdfError::object_count_exceeded(document.object_count(), limits.max_object_count));
        if (auto scanned = check_parser_scan_budget(document); !scanned) return unexpected(std::move(scanned).error());
        auto catalog = catalog::resolve_catalog(document, limits);
        if (!catalog) return unexpected(std::move(catalog).error());
        if (catalog->has_value()) {
            auto collected = page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
            if (!collected) return unexpected(std::move(collected).error());
            pages = std::move(*collected);
        }
    }

    std::optional<std::uint64_t> known_page_count;
    if (!encrypted) known_page_count = pages.size();
    auto facts = PdfDocument::normalize(document, limits, known_page_count);
    if (!facts) return unexpected(std::move(facts).error());

    auto syntax = syntax::inspect(document, bytes, limits);
    if (!syntax) return unexpected(std::move(syntax).error());

    InspectionSummary summary;
    summary.header = syntax->header;
    if (facts->inspections_skipped) return std::pair{std::move(*facts), std::move(summary)};
    summary.unreadable_objects = document.unreadable_objects();

    auto features = document_features::inspect(document, pages, limits, embedded_pdf_check, &budgets, bytes.size());
    if (!features) return unexpected(std::move(features).error());
    {
        StreamDecoding& decoding = budgets.decoding;
        // The decoded content streams are let go once the content has run:
        // no later inspector reads them.
        auto content = [&] {
            DecodedStreamCache cache;
            return content_support::execute_content(document, pages, cache, features->structure_lang_mcids, limits,
                                                    bytes.size(), /*replay=*/true, demand, &budgets.execution);
        }();
        if (!content) return unexpected(std::move(content).error());
        auto icc = icc_based::inspect(document, *content, limits, decoding);
        if (!icc) return unexpected(std::move(icc).error());
        auto xobjects = xobject::inspect(document, *content, limits, decoding);
        if (!xobjects) return unexpected(std::move(xobjects).error());
        auto graphics = graphics::inspect(document, *content, pages, limits);
        if (!graphics) return unexpected(std::move(graphics).error());
        auto actions = actions::inspect(document, pages, limits);
        if (!actions) return unexpected(std::move(actions).error());
        auto forms = forms::inspect(document, pages, limits);
        if (!forms) return unexpected(std::move(forms).error());
        auto annotations = annotations::inspect(document, pages, features->catalog_has_lang, limits);
        if (!annotations) return unexpected(std::move(annotations).error());
        // Stream safety reads the raw-syntax facts, never the object-limit
        // findings, so those move rather than being copied.
        ObjectLimitsSummary object_limits = std::move(syntax->object_limits);
        auto streams = stream_safety::inspect(document, limits, bytes, *syntax);
        if (!streams) return unexpected(std::move(streams).error());
        auto unicode_names = unicode_names::inspect(document, pages, limits);
        if (!unicode_names) return unexpected(std::move(unicode_names).error());
        auto fonts = font_embedding::inspect(document, *content, limits, decoding, demand, &budgets);
        if (!fonts) return unexpected(std::move(fonts).error());

        summary.content = std::move(*content);
        summary.fonts = std::move(*fonts);
        summary.icc_based = std::move(*icc);
        summary.xobjects = std::move(*xobjects);
        summary.graphics = std::move(*graphics);
        summary.annotations = std::move(*annotations);
        summary.actions = std::move(*actions);
        summary.forms = std::move(*forms);
        summary.object_limits = std::move(object_limits);
        summary.stream_safety = std::move(*streams);
        summary.unicode_name_failures = std::move(*unicode_names);
    }
    summary.document_features = std::move(*features);
    return std::pair{std::move(*facts), std::move(summary)};
}

}  // namespace vornel
