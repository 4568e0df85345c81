// The three language-tag grammars and the check of a dictionary's /Lang.
#include "document/language.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"

namespace vornel::language {
namespace {

using pdf::Object;

TEST(LanguageTags, ThreeGrammars) {
    struct Case {
        std::string tag;
        bool pdfa1;
        bool pdfa23;
        bool pdfua1;
    };
    const Case cases[] = {
        {"", true, true, false},
        {"en", true, true, true},
        {"EN", true, true, true},
        {"en-US", true, true, true},
        {"en-US-x-twain", true, true, true},
        {"abcdefgh-abcdefgh", true, true, true},
        {"es-419", false, true, true},
        {"zh-Hant-2a", false, true, true},
        {"1en", false, false, false},
        {"419", false, false, false},
        {"abcdefghi", false, false, false},
        {"en-abcdefghi", false, false, false},
        {"en-", false, false, false},
        {"-en", false, false, false},
        {"en--US", false, false, false},
        {"-", false, false, false},
        {"en_US", false, false, false},
        {"en US", false, false, false},
        {"fr-\xC3\xA9t\xC3\xA9", false, false, false},
        {"\xC3\xA9", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

TEST(LanguageTags, InspectDictionaryReadsTheResolvedTextString) {
    pdf::Document document;
    document.add_object({5, 0}, Object::string("es-419"));
    document.add_object({6, 0}, Object::reference({5, 0}));
    document.add_object({7, 0}, Object::reference({8, 0}));
    document.add_object({8, 0}, Object::reference({7, 0}));

    struct Case {
        const char* name;
        std::optional<Object> lang;  // none: no /Lang
        std::uint64_t depth;
        bool pdfa1_finding;  // with is_language_tag
        bool pdfa23_finding;  // with is_language_tag_pdfa23
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, 8, false, false},
        {"valid text", Object::string("en-US"), 8, false, false},
        {"fails PDF/A-1 only", Object::string("es-419"), 8, true, false},
        {"invalid for both", Object::string("en_US"), 8, true, true},
        {"UTF-16 with a byte-order mark", Object::string(std::string("\xFE\xFF\x00" "e\x00_", 6)), 8, true, true},
        {"UTF-16 valid", Object::string(std::string("\xFE\xFF\x00" "e\x00n", 6)), 8, false, false},
        {"through two references", Object::reference({6, 0}), 8, true, false},
        {"references deeper than the limit", Object::reference({6, 0}), 1, false, false},
        {"a cycle", Object::reference({7, 0}), 8, false, false},
        {"a missing object", Object::reference({99, 0}), 8, false, false},
        {"a name", Object::name("en_US"), 8, false, false},
        {"a number", Object::integer(1), 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::Dictionary dictionary;
        if (c.lang) dictionary.set("Lang", *c.lang);
        const auto pdfa1 =
            inspect_dictionary_with(document, c.depth, dictionary, PdfObjectId{3, 0}, "catalog", &is_language_tag);
        const auto pdfa23 = inspect_dictionary_with(document, c.depth, dictionary, std::nullopt, "structure element",
                                                    &is_language_tag_pdfa23);
        EXPECT_EQ(pdfa1.has_value(), c.pdfa1_finding);
        EXPECT_EQ(pdfa23.has_value(), c.pdfa23_finding);
        if (pdfa1) {
            EXPECT_EQ(*pdfa1, (RuleFailure{"catalog /Lang is not an RFC 1766 language identifier", PdfObjectId{3, 0}}));
        }
        if (pdfa23) {
            EXPECT_EQ(*pdfa23, (RuleFailure{"structure element /Lang is not an RFC 1766 language identifier",
                                            std::nullopt}));
        }
    }

    // The empty string passes the PDF/A grammars and fails PDF/UA-1.
    pdf::Dictionary empty;
    empty.set("Lang", Object::string(""));
    EXPECT_FALSE(inspect_dictionary_with(document, 8, empty, std::nullopt, "x", &is_language_tag).has_value());
    EXPECT_TRUE(inspect_dictionary_with(document, 8, empty, std::nullopt, "x", &is_language_tag_pdfua1).has_value());
}

}  // namespace
}  // namespace vornel::language
