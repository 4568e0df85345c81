// The entry of content execution: every page in page-tree order, its group
// colour space, its /Contents and the appearances of its annotations, with a
// fresh graphics state per page.
#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "document/object_resolution.hpp"

namespace vornel::content_support {

Expected<ContentExecutionSummary, PdfError> execute_content(const pdf::Document& document,
                                                            std::span<const PageEntry> pages,
                                                            DecodedStreamCache& decoded_stream_cache,
                                                            const MarkedContentRefSet& structure_lang_mcids,
                                                            const SafetyLimits& limits, std::uint64_t input_size,
                                                            bool replay, FindingDemand demand, ExecutionBudget* budget) {
    ContentExecutor executor(document, limits, decoded_stream_cache, structure_lang_mcids, input_size, replay, demand,
                             budget);
    // Content decoded under `budget` counts against what it has left of
    // max_total_content_size, and is counted there however the run ends.
    const std::uint64_t max_total = limits.max_total_content_size;
    const std::uint64_t counted_before = budget != nullptr ? max_total - std::min(budget->content_left(), max_total) : 0;
    std::uint64_t total_content_bytes = counted_before;
    struct CountContent {
        ExecutionBudget* budget;
        const std::uint64_t& total;
        std::uint64_t before;
        ~CountContent() {
            if (budget != nullptr) budget->count_content(total - before);
        }
    } const count_content{budget, total_content_bytes, counted_before};
    std::uint32_t page_number = 0;
    PageDictionaryMemo<const pdf::Dictionary*> page_resources;
    for (const PageEntry& entry : pages) {
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(document);
        if (page == nullptr) return unexpected(PdfError::unexpected_type("page is not a dictionary"));
        executor.begin_page(entry.id(), page_number);

        // The resources depend on the page dictionary alone: found once for
        // a dictionary listed as several pages.
        auto known = page_resources.find_or_make(
            *page, [&] { return object_resolution::inherited_page_resources(document, *page, limits); });
        if (!known) return unexpected(std::move(known).error());
        const pdf::Dictionary* resources = **known;

        ResourceScope scope;
        scope.resources = resources;
        scope.page_resources = resources;
        scope.inherited = page->find("Resources") == nullptr;
        scope.check_tagging = true;

        if (page->find("Group") != nullptr) {
            if (auto group = executor.record_group_color_space(*page, resources, resources,
                                                               fmt::format("page {}/Group", page_number));
                !group)
                return unexpected(std::move(group).error());
        }

        const pdf::Object* contents = page->find("Contents");
        const pdf::Object* annots_entry = page->find("Annots");
        // A page with neither runs nothing: its state is not set up.
        if (contents == nullptr && annots_entry == nullptr) continue;

        // Per-page state: nothing carries over to the next page.
        GraphicsState state;
        std::vector<GraphicsState> state_stack;
        MarkedContentStack marked_content;
        ActiveObjects active_objects;

        if (contents != nullptr) {
            auto executed = executor.execute_contents(*contents, scope, state, state_stack, marked_content,
                                                      active_objects, total_content_bytes,
                                                      fmt::format("page {}", page_number), 0);
            if (!executed) return unexpected(std::move(executed).error());
        }

        // The appearances of every annotation the page lists, whatever its
        // subtype or flags; an annotation listed by two pages runs on both.
        if (annots_entry != nullptr) {
            auto annots = object_resolution::resolve_optional(document, *annots_entry, limits.max_reference_depth);
            if (!annots) return unexpected(std::move(annots).error());
            const pdf::Array* annotations = *annots != nullptr ? (*annots)->as_array() : nullptr;
            for (std::size_t position = 0; annotations != nullptr && position < annotations->size(); ++position) {
                auto annotation =
                    object_resolution::resolve_optional(document, (*annotations)[position], limits.max_reference_depth);
                if (!annotation) return unexpected(std::move(annotation).error());
                const pdf::Dictionary* dictionary = *annotation != nullptr ? (*annotation)->as_dictionary() : nullptr;
                if (dictionary == nullptr) continue;
                const pdf::Object* ap_entry = dictionary->find("AP");
                if (ap_entry == nullptr) continue;
                auto ap = object_resolution::resolve_optional(document, *ap_entry, limits.max_reference_depth);
                if (!ap) return unexpected(std::move(ap).error());
                const pdf::Dictionary* appearances = *ap != nullptr ? (*ap)->as_dictionary() : nullptr;
                if (appearances == nullptr) continue;
                for (const char* key : {"N", "R", "D"}) {
                    const pdf::Object* appearance = appearances->find(key);
                    if (appearance == nullptr) continue;
                    auto executed = executor.execute_appearance_entry(
                        *appearance, resources, active_objects, total_content_bytes,
                        fmt::format("page {}/annotation {}/appearance /{}", page_number, position, key), 0);
                    if (!executed) return unexpected(std::move(executed).error());
                }
            }
        }
    }
    return executor.take_summary();
}

}  // namespace vornel::content_support
