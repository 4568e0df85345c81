// The entry of content execution: every page in page-tree order, its group
// colour space and its /Contents, with a fresh graphics state per page.
#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "document/object_resolution.hpp"

namespace vornel::content_support {

Expected<ContentExecutionSummary, PdfError> execute_content(const pdf::Document& document,
                                                            std::span<const PageEntry> pages,
                                                            DecodedStreamCache& decoded_stream_cache,
                                                            const MarkedContentRefSet& structure_lang_mcids,
                                                            const SafetyLimits& limits, std::uint64_t input_size) {
    ContentExecutor executor(document, limits, decoded_stream_cache, structure_lang_mcids, input_size);
    std::uint64_t total_content_bytes = 0;
    std::uint32_t page_number = 0;
    for (const PageEntry& entry : pages) {
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(document);
        if (page == nullptr) return unexpected(PdfError::unexpected_type("page is not a dictionary"));
        executor.begin_page(entry.id(), page_number);

        auto found = object_resolution::inherited_page_resources(document, *page, limits);
        if (!found) return unexpected(std::move(found).error());
        const pdf::Dictionary* resources = *found;

        ResourceScope scope;
        scope.resources = resources;
        scope.page_resources = resources;
        scope.inherited = page->find("Resources") == nullptr;
        scope.check_tagging = true;

        // Per-page state: nothing carries over to the next page.
        GraphicsState state;
        std::vector<GraphicsState> state_stack;
        std::vector<MarkedContent> marked_content;
        ActiveObjects active_objects;

        if (auto group = executor.record_group_color_space(*page, resources, resources,
                                                           fmt::format("page {}/Group", page_number));
            !group)
            return unexpected(std::move(group).error());

        if (const pdf::Object* contents = page->find("Contents")) {
            auto executed = executor.execute_contents(*contents, scope, state, state_stack, marked_content,
                                                      active_objects, total_content_bytes,
                                                      fmt::format("page {}", page_number), 0);
            if (!executed) return unexpected(std::move(executed).error());
        }
    }
    return executor.take_summary();
}

}  // namespace vornel::content_support
