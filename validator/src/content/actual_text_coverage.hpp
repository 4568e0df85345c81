// The marked content that structure elements with /ActualText cover.
#pragma once

#include <cstdint>
#include <vector>

#include "document/marked_content_refs.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::font_embedding {

// The (page, MCID) pairs that structure elements with a direct /ActualText
// cover; nothing here is resolved through references.
MarkedContentRefSet actual_text_mcid_coverage(const pdf::Document& document);

// Appends the MCIDs a structure element's /K value holds: integers, arrays of
// them, and dictionaries with a direct integer /MCID. Only direct objects are
// read; arrays nested to any depth are read without recursion.
void collect_marked_content_ids(const pdf::Object& object, std::vector<std::int64_t>& ids);

}  // namespace vornel::font_embedding
