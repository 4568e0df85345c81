// Language tags of /Lang entries: the three grammars the profiles apply
// (PDF/A-1, PDF/A-2 and -3, PDF/UA-1) and the check of one dictionary's
// /Lang against one of them. The module keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/rule_failure.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace language {

// Each grammar splits the tag at every "-" and tests the subtags, each 1 to 8
// ASCII characters; letter case does not matter and no registry is consulted.

// PDF/A-1: letters only in every subtag; the empty tag passes.
bool is_language_tag(std::string_view tag);
// PDF/A-2 and PDF/A-3: a first subtag of letters, later subtags of letters or
// digits; the empty tag passes.
bool is_language_tag_pdfa23(std::string_view tag);
// PDF/UA-1: as PDF/A-2 and -3, but the empty tag fails.
bool is_language_tag_pdfua1(std::string_view tag);

using Grammar = bool (*)(std::string_view);

// The /Lang entry of `dictionary` against `grammar`: a finding "{label} /Lang
// is not an RFC 1766 language identifier" naming `object` when the entry
// resolves to a string whose decoded text fails the grammar; nothing
// otherwise. An absent or unresolvable entry, or one that is not a string,
// passes. Never fails.
std::optional<RuleFailure> inspect_dictionary_with(const pdf::Document& document, std::uint64_t max_reference_depth,
                                                   const pdf::Dictionary& dictionary,
                                                   std::optional<PdfObjectId> object, std::string_view label,
                                                   Grammar grammar);

}  // namespace language

}  // namespace vornel
