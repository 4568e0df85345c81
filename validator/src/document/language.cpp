/*
 * Judges language tags by splitting them at each dash and testing every subtag. The three grammars
 * differ only in whether later subtags may hold digits and whether the empty tag passes.
 * TagChecks::lang resolves a dictionary's /Lang and decodes the string once. It then either judges
 * the tag on the spot or, for a long tag held in the document, asks the shared memo, so each such
 * tag object is judged once.
 */
#include "document/language.hpp"

#include <fmt/format.h>

#include "document/text_strings.hpp"
#include "document/object_resolution.hpp"

namespace vornel::language {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Splits at every "-", so a leading, trailing or doubled "-" gives an empty
// subtag, which no grammar accepts.
bool subtags_pass(std::string_view tag, bool later_digits_allowed) {
    // Digits are never allowed in the first subtag, so "1996-de" fails every grammar.
    bool first = true;
    for (;;) {
        const std::size_t dash = tag.find('-');
        const std::string_view subtag = tag.substr(0, dash);
        // Caps each subtag at 8 characters, so "abcdefghi" fails every grammar.
        if (subtag.empty() || subtag.size() > 8) return false;
        for (const char c : subtag) {
            // With "de-1996", "de" passes as letters and "1996" passes only when later digits are
            // allowed: true for PDF/A-2/3 and PDF/UA-1, false for PDF/A-1.
            if (!is_ascii_letter(c) && !(later_digits_allowed && !first && is_ascii_digit(c))) return false;
        }
        if (dash == std::string_view::npos) return true;
        tag.remove_prefix(dash + 1);
        first = false;
    }
}

}  // namespace

bool is_language_tag(std::string_view tag) { return tag.empty() || subtags_pass(tag, false); }

bool is_language_tag_pdfa23(std::string_view tag) { return tag.empty() || subtags_pass(tag, true); }

bool is_language_tag_pdfua1(std::string_view tag) { return !tag.empty() && subtags_pass(tag, true); }

Verdicts verdicts_of(std::string_view bytes) {
    const std::string tag = decode_pdf_text_string(bytes);
    return Verdicts{is_language_tag(tag), is_language_tag_pdfa23(tag), is_language_tag_pdfua1(tag)};
}

RuleFailure failure(std::string_view label, std::optional<PdfObjectId> object) {
    return RuleFailure{fmt::format("{} /Lang is not an RFC 1766 language identifier", label), object};
}

std::optional<Verdicts> TagChecks::lang(const pdf::Document& document, std::uint64_t max_reference_depth,
                                        const pdf::Dictionary& dictionary, bool dictionary_kept) {
    const pdf::Object* entry = dictionary.find("Lang");
    if (entry == nullptr) return std::nullopt;
    const auto resolved = object_resolution::resolve_optional(document, *entry, max_reference_depth);
    // A chain too deep or circular, or a missing object, gives no verdicts rather than a failure.
    if (!resolved || *resolved == nullptr) return std::nullopt;
    const pdf::Object& tag = **resolved;
    const std::optional<pdf::String> string = tag.as_string();
    if (!string) return std::nullopt;
    // The object a reference resolves to lives in the document; so does a
    // direct entry of a dictionary that does.
    const bool kept = dictionary_kept || entry->as_reference().has_value();
    // A tag in a dictionary made for the moment, or one of at most kShortTextBytes bytes, is
    // judged directly and leaves no memo entry.
    if (!kept || string->bytes.size() <= kShortTextBytes) return verdicts_of(string->bytes);
    return facts_.get(&tag, [&string] { return verdicts_of(string->bytes); });
}

}  // namespace vornel::language
