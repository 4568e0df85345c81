// The three language-tag grammars and the checks of dictionaries' /Lang.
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

// Each row gives one tag and what each of the three grammars says of it. The empty tag passes both
// PDF/A grammars but not PDF/UA-1. An all-digit subtag such as "419", or a subtag that starts with
// a digit such as "2a", fails only PDF/A-1.
TEST(LanguageTags, ThreeGrammars) {
    struct Case {
        std::string tag;
        bool pdfa1;
        bool pdfa23;
        bool pdfua1;
    };
    // Eight-letter subtags are accepted and nine-letter ones are refused by all three grammars.
    // Also refused by all three: a first subtag that starts with a digit, an all-digit first
    // subtag, an empty subtag from a leading, trailing or doubled hyphen, a separator other than
    // '-', and any byte above 0x7F.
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
        // The tag is streamed after each expectation so that a failing row names itself.
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

TEST(LanguageTags, LangReadsTheResolvedTextString) {
    pdf::Document document;
    // Object 5 holds the text, and object 6 refers to it, so /Lang 6 0 R reaches the text only
    // after following two references.
    document.add_object({5, 0}, Object::string("es-419"));
    document.add_object({6, 0}, Object::reference({5, 0}));
    // Objects 7 and 8 refer to each other, which makes a cycle that the lookup has to stop on.
    document.add_object({7, 0}, Object::reference({8, 0}));
    document.add_object({8, 0}, Object::reference({7, 0}));

    // The depth is the reference limit passed to lang(). An empty expected value means lang()
    // returns no verdicts at all, which is different from three false verdicts.
    struct Case {
        const char* name;
        std::optional<Object> lang;  // none: no /Lang
        std::uint64_t depth;
        std::optional<Verdicts> expected;  // none: not judged
    };
    // The chain through object 6 gives the verdicts of "es-419" under depth 8, and nothing under
    // depth 1. A string that starts with the bytes FE FF is read as UTF-16 after the mark, so
    // "\0e\0n" passes as "en". Only strings are judged: a name or an integer gives no verdicts,
    // even when its text is a tag.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, 8, std::nullopt},
        {"valid text", Object::string("en-US"), 8, Verdicts{true, true, true}},
        {"fails PDF/A-1 only", Object::string("es-419"), 8, Verdicts{false, true, true}},
        {"invalid for all", Object::string("en_US"), 8, Verdicts{false, false, false}},
        {"the empty tag fails PDF/UA-1 only", Object::string(""), 8, Verdicts{true, true, false}},
        {"UTF-16 with a byte-order mark", Object::string(std::string("\xFE\xFF\x00" "e\x00_", 6)), 8,
         Verdicts{false, false, false}},
        {"UTF-16 valid", Object::string(std::string("\xFE\xFF\x00" "e\x00n", 6)), 8, Verdicts{true, true, true}},
        {"through two references", Object::reference({6, 0}), 8, Verdicts{false, true, true}},
        {"references deeper than the limit", Object::reference({6, 0}), 1, std::nullopt},
        {"a cycle", Object::reference({7, 0}), 8, std::nullopt},
        {"a missing object", Object::reference({99, 0}), 8, std::nullopt},
        {"a name", Object::name("en_US"), 8, std::nullopt},
        {"a number", Object::integer(1), 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::Dictionary dictionary;
        // The "absent" row sets no /Lang entry at all.
        if (c.lang) dictionary.set("Lang", *c.lang);
        TagChecks checks;
        // The last argument decides only whether a result may be stored, as the next test shows,
        // so both calls must return the same verdicts.
        EXPECT_EQ(checks.lang(document, c.depth, dictionary, true), c.expected);
        EXPECT_EQ(checks.lang(document, c.depth, dictionary, false), c.expected);
    }
    // failure() puts the dictionary's role into the message and carries the object id through
    // unchanged.
    EXPECT_EQ(failure("catalog", PdfObjectId{3, 0}),
              (RuleFailure{"catalog /Lang is not an RFC 1766 language identifier", PdfObjectId{3, 0}}));
}

// However many dictionaries reach one tag object, it is decoded and judged
// once; each reach gets the same verdicts. A short tag, and a direct entry of
// a dictionary that is not kept, are judged on every reach and kept nowhere.
TEST(LanguageTags, ATagReachedByManyDictionariesIsJudgedOnce) {
    // Nine eight-letter subtags make a tag that is long enough to be stored. Appending "-1_" makes
    // it invalid, because '_' is not a separator.
    const std::string long_valid = "aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa-aaaaaaaa";
    const std::string long_invalid = long_valid + "-1_";
    pdf::Document document;
    document.add_object({5, 0}, Object::string(long_valid));
    document.add_object({6, 0}, Object::string(long_invalid));
    document.add_object({7, 0}, Object::string("en"));
    // Object 8 refers to object 6, so the invalid tag can be reached both directly and through a
    // chain.
    document.add_object({8, 0}, Object::reference({6, 0}));

    struct Case {
        const char* name;
        std::vector<Object> langs;  // one dictionary per entry
        int reaches;                // of each dictionary
        bool kept;
        Verdicts expected;
        std::uint64_t derivations;
    };
    // Traced derivations: 50 references to object 5 give 1. References to objects 6 and 8 both end
    // at object 6, so 40 reaches give 1. One kept dictionary reached 30 times gives 1. Ten kept
    // dictionaries, each with its own direct tag, give 10. A direct tag in a dictionary that is
    // not kept gives 0. The short "en" gives 0 however often it is reached.
    const std::vector<Case> cases = {
        {"50 dictionaries over one long tag", std::vector<Object>(50, Object::reference({5, 0})), 1, false,
         Verdicts{true, true, true}, 1},
        {"an invalid tag, directly and through a chain", {Object::reference({6, 0}), Object::reference({8, 0})}, 20,
         false, Verdicts{false, false, false}, 1},
        {"one kept dictionary with a direct tag reached 30 times", {Object::string(long_valid)}, 30, true,
         Verdicts{true, true, true}, 1},
        {"direct tags of 10 kept dictionaries", std::vector<Object>(10, Object::string(long_valid)), 1, true,
         Verdicts{true, true, true}, 10},
        {"a direct tag of a dictionary not kept", {Object::string(long_invalid)}, 30, false,
         Verdicts{false, false, false}, 0},
        {"a short tag", std::vector<Object>(20, Object::reference({7, 0})), 3, true, Verdicts{true, true, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pdf::Dictionary> dictionaries(c.langs.size());
        for (std::size_t i = 0; i < c.langs.size(); ++i) dictionaries[i].set("Lang", c.langs[i]);
        // A fresh TagChecks for each row makes derivations() count only that row.
        TagChecks checks;
        for (int reach = 0; reach < c.reaches; ++reach) {
            for (const pdf::Dictionary& dictionary : dictionaries)
                EXPECT_EQ(checks.lang(document, 8, dictionary, c.kept), c.expected);
        }
        EXPECT_EQ(checks.derivations(), c.derivations);
    }
}

}  // namespace
}  // namespace vornel::language
