/*
 * Finds the (page, MCID) pairs that structure elements with a direct /ActualText string cover.
 * Each /StructElem dictionary in the document's objects needs a /Pg reference and a /K value;
 * every MCID read from /K is paired with that page.
 */
#include "content/actual_text_coverage.hpp"

namespace vornel::font_embedding {

void collect_marked_content_ids(const pdf::Object& object, std::vector<std::int64_t>& ids) {
    // Nested arrays are entered on an explicit stack (last element first, so
    // that the ids come out in array order): an array may nest as deep as
    // the file holds.
    std::vector<const pdf::Object*> pending{&object};
    while (!pending.empty()) {
        const pdf::Object& current = *pending.back();
        pending.pop_back();
        // An integer is an MCID itself; a dictionary gives only a direct integer /MCID, and any
        // other kind adds nothing.
        if (auto integer = current.as_integer()) {
            ids.push_back(*integer);
        } else if (const pdf::Array* array = current.as_array()) {
            // For example, [1 [2 3] 4] yields 1, 2, 3, 4.
            for (auto element = array->rbegin(); element != array->rend(); ++element) pending.push_back(&*element);
        } else if (const pdf::Dictionary* dictionary = current.as_dictionary()) {
            const pdf::Object* mcid = dictionary->find("MCID");
            if (mcid != nullptr) {
                if (auto mcid_value = mcid->as_integer()) ids.push_back(*mcid_value);
            }
        }
    }
}

MarkedContentRefSet actual_text_mcid_coverage(const pdf::Document& document) {
    MarkedContentRefSet covered;
    std::vector<std::int64_t> ids;
    for (const auto& [id, object] : document.objects()) {
        const pdf::Dictionary* element = object.as_dictionary();
        if (element == nullptr) continue;
        const pdf::Object* type = element->find("Type");
        if (type == nullptr || type->as_name() != "StructElem") continue;
        const pdf::Object* actual_text = element->find("ActualText");
        if (actual_text == nullptr || !actual_text->as_string()) continue;
        const pdf::Object* page = element->find("Pg");
        // Only a /Pg written as a reference gives a page; otherwise the element is skipped below.
        const std::optional<PdfObjectId> page_id = page ? page->as_reference() : std::nullopt;
        const pdf::Object* kids = element->find("K");
        if (!page_id || kids == nullptr) continue;
        // The buffer is shared by all elements, so it is emptied first to keep one element's MCIDs
        // off another's page.
        ids.clear();
        collect_marked_content_ids(*kids, ids);
        for (std::int64_t mcid : ids) covered.emplace(*page_id, mcid);
    }
    return covered;
}

}  // namespace vornel::font_embedding
