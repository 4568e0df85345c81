// The per-page annotation walk shared by the annotation inspector and the
// form inspector's widget check: each annotation object once, in page-tree
// order and /Annots order, labelled by its position and page.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "document/object_resolution.hpp"

namespace vornel::content_support {

Status for_each_page_annotation(const pdf::Document& document, std::span<const PageEntry> pages,
                                const SafetyLimits& limits, std::set<PdfObjectId>& visited,
                                const PageAnnotationVisitor& visitor) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    // Arrays already walked, by identity: pages that share one parsed /Annots
    // array would otherwise cost pages times elements. Its referenced elements
    // are all in `visited` after the first walk, so only direct annotations of
    // such an array lose their later labels. Used for membership only.
    std::unordered_set<const pdf::Array*> walked_arrays;
    std::string label;
    std::uint32_t page_number = 0;
    for (const PageEntry& entry : pages) {
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(document);
        if (page == nullptr) continue;
        const pdf::Object* annots_entry = page->find("Annots");
        if (annots_entry == nullptr) continue;
        auto annots = object_resolution::resolve_optional(document, *annots_entry, max_depth);
        if (!annots) return unexpected(std::move(annots).error());
        if (*annots == nullptr) continue;
        const pdf::Array* elements = (*annots)->as_array();
        if (elements == nullptr || !walked_arrays.insert(elements).second) continue;
        for (std::size_t position = 0; position < elements->size(); ++position) {
            const pdf::Object& element = (*elements)[position];
            const std::optional<PdfObjectId> id = element.as_reference();
            if (id && !visited.insert(*id).second) continue;
            auto resolved = object_resolution::resolve_optional(document, element, max_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved == nullptr) continue;
            const pdf::Dictionary* annotation = (*resolved)->as_dictionary();
            if (annotation == nullptr) continue;
            label.clear();
            fmt::format_to(std::back_inserter(label), "annotation {} on page {}", position, page_number);
            auto visited_annotation = visitor(*annotation, id, label, AnnotationPlace{position, page_number});
            if (!visited_annotation) return visited_annotation;
        }
    }
    return std::monostate{};
}

}  // namespace vornel::content_support
