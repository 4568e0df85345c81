#include "font_embedding/font_embedding.hpp"

#include "font_embedding/scanner.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vornel::font_embedding {

Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                                 const SafetyLimits& limits) {
    StreamDecoding decoding;
    return inspect(document, content, limits, decoding);
}

Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                                 const SafetyLimits& limits, StreamDecoding& decoding,
                                                 FindingDemand demand, LoadBudgets* budgets) {
    Scanner scanner(document, limits, decoding);
    scanner.demand = demand;
    if (budgets != nullptr)
        scanner.streams.spend_from(budgets->charstrings, budgets->font_parts, budgets->kept_font_facts,
                                   budgets->freetype_allocations);

    // Every font content used, with the dictionary checks of each.
    for (const content_support::FontUse& use : content.font_uses) {
        const SelectedFont selected{&use.font.get(), use.location, use.key};
        auto recorded = scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs);
        if (!recorded) return unexpected(std::move(recorded).error());
        auto checked = scanner.inspect_selected_font(selected, use.text_rendering_mode != 3);
        if (!checked) return unexpected(std::move(checked).error());
    }

    // Every CMap stream of the file, used or not, in object order.
    for (const auto& [id, object] : document.objects()) {
        const pdf::Stream* stream = object.as_stream();
        if (stream == nullptr || stream->dictionary.find("CMapName") == nullptr) continue;
        auto maximal = scanner.embedded_cmap_maximal_cid(*stream);
        if (!maximal) return unexpected(std::move(maximal).error());
        if (*maximal && **maximal > 65535)
            scanner.lists.embedded_cmap_max_cid_failures.push_back(
                {fmt::format("embedded CMap stream {} {} contains a CID greater than 65,535", id.number, id.generation),
                 id});
    }

    auto notdef = scanner.inspect_rendered_notdef_codes();
    if (!notdef) return unexpected(std::move(notdef).error());
    sort_and_deduplicate_findings(scanner.lists.cmap_cid_range_failures);
    for (auto pass : {&Scanner::inspect_rendered_truetype_glyphs, &Scanner::inspect_rendered_type1_glyphs,
                      &Scanner::inspect_rendered_type3_glyphs}) {
        auto passed = (scanner.*pass)();
        if (!passed) return unexpected(std::move(passed).error());
    }
    // The .notdef findings of the passes so far are sorted once; later
    // passes append theirs unsorted.
    sort_and_deduplicate_findings(scanner.lists.notdef_glyph_failures);
    for (auto pass : {&Scanner::inspect_rendered_cff_glyphs, &Scanner::inspect_rendered_cid_glyphs}) {
        auto passed = (scanner.*pass)();
        if (!passed) return unexpected(std::move(passed).error());
    }

    // The Unicode mapping of rendered text, then the subset coverage.
    for (auto pass : {&Scanner::inspect_rendered_unicode_mappings, &Scanner::inspect_unicode_pua_actual_text,
                      &Scanner::inspect_rendered_type1_subset_charsets, &Scanner::inspect_rendered_cid_subset_sets}) {
        auto done = (scanner.*pass)();
        if (!done) return unexpected(std::move(done).error());
    }

    // The fonts shown visibly whose program is not embedded, in key order:
    // the recorded fonts (Type 3 fonts have no program and a Type0 font's
    // program is its descendant's), the fonts that resolve to no dictionary
    // and the font names no resource defines.
    std::vector<std::pair<ResourceKey, RuleFailure>> unembedded;
    for (const auto& [key, font] : scanner.fonts) {
        if (font.rendered && !font.embedded && font.subtype != "Type3" && font.subtype != "Type0")
            unembedded.emplace_back(key, RuleFailure{font.description, font.object_id});
    }
    const std::size_t recorded = unembedded.size();
    unembedded.insert(unembedded.end(), scanner.fonts_without_dictionary.begin(),
                      scanner.fonts_without_dictionary.end());
    for (const content_support::UndefinedFontUse& use : content.undefined_font_uses) {
        if (use.visible) unembedded.emplace_back(use.key, RuleFailure{use.location, std::nullopt});
    }
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (unembedded.size() != recorded) std::stable_sort(unembedded.begin(), unembedded.end(), by_key);
    FontEmbeddingSummary summary = std::move(scanner.lists);
    for (auto& [key, finding] : unembedded) summary.unembedded_font_failures.push_back(std::move(finding));
    return summary;
}

}  // namespace vornel::font_embedding
