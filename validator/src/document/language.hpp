// Language tags of /Lang entries: the three grammars the profiles apply
// (PDF/A-1, PDF/A-2 and -3, PDF/UA-1) and the check of one dictionary's
// /Lang against them, each tag judged once per inspection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/rule_failure.hpp"
#include "document/shared_facts.hpp"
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

// Whether one tag passes each grammar, in the order PDF/A-1, PDF/A-2 and -3,
// PDF/UA-1.
using Verdicts = std::array<bool, 3>;

// The verdicts of the bytes of a PDF text string, decoded once.
Verdicts verdicts_of(std::string_view bytes);

// The finding about a /Lang whose tag fails a grammar: "{label} /Lang is not
// an RFC 1766 language identifier", naming `object`.
RuleFailure failure(std::string_view label, std::optional<PdfObjectId> object);

// The /Lang entries of the dictionaries of one inspection. A tag is decoded
// and judged once however many dictionaries reach it (a tag object in the
// document, by its address); each dictionary makes its own findings from the
// verdicts. A short tag is judged on every reach: that costs no more than a
// lookup, and the memo keeps only the tags worth keeping.
class TagChecks {
public:
    // The verdicts of the tag `dictionary`'s /Lang resolves to; nothing when
    // the entry is absent, cannot be read (a missing object, a chain too deep
    // or circular) or is not a string. With `dictionary_kept`, the dictionary
    // lives in the document, so that a direct entry is kept by its address as
    // well; a direct entry of a dictionary made for the moment (an inline
    // property list) is judged on every reach. Never fails.
    std::optional<Verdicts> lang(const pdf::Document& document, std::uint64_t max_reference_depth,
                                 const pdf::Dictionary& dictionary, bool dictionary_kept);

    // How many tags were judged through the memo (for tests).
    std::uint64_t derivations() const { return facts_.derivations(); }

private:
    SharedFacts<Verdicts> facts_;
};

}  // namespace language

}  // namespace vornel
