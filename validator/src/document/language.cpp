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
    bool first = true;
    for (;;) {
        const std::size_t dash = tag.find('-');
        const std::string_view subtag = tag.substr(0, dash);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (const char c : subtag) {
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

std::optional<RuleFailure> inspect_dictionary_with(const pdf::Document& document, std::uint64_t max_reference_depth,
                                                   const pdf::Dictionary& dictionary,
                                                   std::optional<PdfObjectId> object, std::string_view label,
                                                   Grammar grammar) {
    const pdf::Object* entry = dictionary.find("Lang");
    if (entry == nullptr) return std::nullopt;
    // A /Lang that cannot be read (a missing object, a chain too deep or
    // circular) is not judged.
    const auto resolved = object_resolution::resolve_optional(document, *entry, max_reference_depth);
    if (!resolved || *resolved == nullptr) return std::nullopt;
    const std::optional<pdf::String> string = (*resolved)->as_string();
    if (!string) return std::nullopt;
    if (grammar(decode_pdf_text_string(string->bytes))) return std::nullopt;
    return RuleFailure{fmt::format("{} /Lang is not an RFC 1766 language identifier", label), object};
}

}  // namespace vornel::language
