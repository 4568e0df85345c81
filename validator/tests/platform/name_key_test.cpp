// pdf::Name, the one-word dictionary key: it must behave exactly as the
// std::string key it replaces, whether its bytes are inline or shared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pdf/lexer.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::pdf {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Byte strings around the inline limit, with NUL and high bytes, prefixes
// of each other, the empty name among them.
const std::vector<std::string> kBytes = {
    "",
    "A",
    "\0"s,
    "A\0B"s,
    "Subtype",           // 7 bytes: the longest inline name
    "Subtyp\0"s,         // 7 bytes ending in NUL
    "BaseFont",          // 8 bytes: the shortest shared name
    "Subtype\0"s,        // 8 bytes, an inline name plus a NUL
    "Subtypf",
    "Subtype2",
    "FontDescriptor",
    "FontDescriptor\0\0"s,
    "\xff",
    "\x01\xff\xfe\x80\x7f\x00\x10\x20\x30"s,
};

std::string_view as_view(const std::string& s) { return {s.data(), s.size()}; }

TEST(NameKey, HoldsItsBytesInlineUpToSevenAndSharedBeyond) {
    static_assert(sizeof(Name) == 8);
    static_assert(sizeof(Dictionary::Entry) == 24);
    for (const std::string& bytes : kBytes) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const Name name(as_view(bytes));
        EXPECT_EQ(name.view(), as_view(bytes));
        EXPECT_EQ(name.size(), bytes.size());
        EXPECT_EQ(name.empty(), bytes.empty());
        EXPECT_EQ(name.is_inline(), bytes.size() <= 7);
        EXPECT_EQ(std::string_view(name), as_view(bytes));
        EXPECT_EQ(Name(std::string(bytes)), name);  // from an rvalue string as well

        Name copy = name;
        EXPECT_EQ(copy, name);
        // A copy of a shared name shares its bytes; an inline one has its own.
        EXPECT_EQ(copy.data() == name.data(), !name.is_inline());
        Name moved = std::move(copy);
        EXPECT_EQ(moved, name);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is the empty name
        Name assigned("x");
        assigned = moved;
        assigned = assigned;  // self-assignment keeps the value
        EXPECT_EQ(assigned, name);
        assigned = Name("Replaced by a long name");
        EXPECT_EQ(assigned, "Replaced by a long name");
        EXPECT_EQ(moved, name);  // unaffected by what happened to its copy
    }
}

TEST(NameKey, ComparesAndOrdersAsStdString) {
    for (const std::string& a : kBytes) {
        for (const std::string& b : kBytes) {
            SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
            const Name x(as_view(a));
            const Name y(as_view(b));
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(x != y, a != b);
            EXPECT_EQ(x <=> y, a <=> b);
            EXPECT_EQ(x < y, a < b);
            EXPECT_EQ(x == as_view(b), a == b);
            EXPECT_EQ(as_view(b) == x, a == b);
            EXPECT_EQ(x == b, a == b);
            EXPECT_EQ(x <=> as_view(b), a <=> b);
            EXPECT_EQ(x <=> b, a <=> b);
            EXPECT_EQ(b < x, b < a);
            if (b.find('\0') == std::string::npos) {
                EXPECT_EQ(x == b.c_str(), a == b);
                EXPECT_EQ(x <=> b.c_str(), a <=> b);
            }
        }
    }
    EXPECT_EQ("/" + Name("FontDescriptor") + " " + Name("Subtype"), "/FontDescriptor Subtype");
}

TEST(NameKey, TableSharesLongKeysWithNameObjectsAndTheyOutliveIt) {
    Name key;
    Name short_key;
    Object name;
    {
        NameTable names;
        key = names.key("FontDescriptor");
        const Name again = names.key("FontDescriptor");
        name = names.name("FontDescriptor");
        EXPECT_EQ(key.data(), again.data());  // one copy of the bytes
        EXPECT_EQ(key.data(), name.as_name()->data());
        // Eight bytes: a name object holds them itself, a key shares them.
        const Name eight = names.key("BaseFont");
        EXPECT_FALSE(eight.is_inline());
        EXPECT_EQ(eight.data(), names.key("BaseFont").data());
        short_key = names.key("Type");
        EXPECT_TRUE(short_key.is_inline());
    }
    EXPECT_EQ(key, "FontDescriptor");
    EXPECT_EQ(*name.as_name(), "FontDescriptor");
    EXPECT_EQ(short_key, "Type");
}

// Parsed dictionaries, small (scanned) and large (indexed), with and without
// a name table: every key is found by its bytes, file order is kept and the
// last value of a repeated key wins.
TEST(NameKey, ParsedDictionariesFindEveryKey) {
    const std::vector<std::pair<std::string, std::string_view>> keys = {
        {"/", ""sv},           {"/A#00B", "A\0B"sv},   {"/Subtype", "Subtype"sv},
        {"/BaseFont", "BaseFont"sv}, {"/FontDescriptor", "FontDescriptor"sv}, {"/#FF", "\xff"sv},
    };
    for (int extra : {0, 20}) {
        std::string text = "<<";
        for (const auto& [written, bytes] : keys) text += written + " 1 ";
        for (int i = 0; i < extra; ++i) text += "/Key" + std::to_string(i) + " " + std::to_string(i) + " ";
        text += "/Subtype 2 /BaseFont 3 / 4>>";
        for (bool with_table : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "extra " << extra << " table " << with_table);
            NameTable names;
            Lexer lexer(text, 0);
            auto parsed = parse_object(lexer, with_table ? &names : nullptr);
            ASSERT_TRUE(parsed);
            const Dictionary* dictionary = parsed->as_dictionary();
            ASSERT_NE(dictionary, nullptr);
            ASSERT_EQ(dictionary->size(), keys.size() + extra);
            for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(dictionary->entries()[i].first, keys[i].second);
            EXPECT_EQ(dictionary->find("")->as_integer(), 4);
            EXPECT_EQ(dictionary->find("A\0B"sv)->as_integer(), 1);
            EXPECT_EQ(dictionary->find("Subtype")->as_integer(), 2);
            EXPECT_EQ(dictionary->find("BaseFont")->as_integer(), 3);
            EXPECT_EQ(dictionary->find("FontDescriptor")->as_integer(), 1);
            EXPECT_EQ(dictionary->find("\xff")->as_integer(), 1);
            EXPECT_EQ(dictionary->find("A"), nullptr);
            EXPECT_EQ(dictionary->find("Subtyp"), nullptr);
            EXPECT_EQ(dictionary->find("BaseFon"), nullptr);
            for (int i = 0; i < extra; ++i) EXPECT_EQ(dictionary->find("Key" + std::to_string(i))->as_integer(), i);
            // A copy finds the same, and a key added later is found too.
            Dictionary copy = *dictionary;
            copy.set("Added key", Object::integer(5));
            EXPECT_EQ(copy.find("Added key")->as_integer(), 5);
            EXPECT_EQ(copy.find("A\0B"sv)->as_integer(), 1);
            EXPECT_EQ(Object::dictionary(*dictionary), *parsed);
        }
    }
    // A key that is not a name still makes the dictionary unreadable.
    Lexer lexer("<</A 1 2 3>>", 0);
    EXPECT_FALSE(parse_object(lexer));
}

// Dictionaries grown one key at a time across the size where the sorted index
// starts, in descending key order so that every insertion lands first.
TEST(NameKey, DictionariesGrownByKeyFindEveryKeyAcrossTheIndexThreshold) {
    Dictionary dictionary;
    std::vector<std::string> keys;
    for (int i = 40; i > 0; --i) keys.push_back(i % 2 == 0 ? "K" + std::to_string(i) : "LongerKey" + std::to_string(i));
    for (std::size_t n = 0; n < keys.size(); ++n) {
        dictionary.set(keys[n], Object::integer(static_cast<std::int64_t>(n)));
        dictionary.set(keys[0], Object::integer(-1));  // replaces in place
        ASSERT_EQ(dictionary.size(), n + 1);
        for (std::size_t i = 0; i <= n; ++i) {
            ASSERT_NE(dictionary.find(keys[i]), nullptr) << keys[i] << " after " << n + 1;
            EXPECT_EQ(dictionary.find(keys[i])->as_integer(), i == 0 ? -1 : static_cast<std::int64_t>(i));
            EXPECT_EQ(dictionary.entries()[i].first, keys[i]);  // file order
        }
        EXPECT_EQ(dictionary.find("K41"), nullptr);
    }
    Dictionary moved = std::move(dictionary);
    EXPECT_TRUE(dictionary.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    dictionary = moved;
    EXPECT_EQ(dictionary, moved);
    dictionary = Dictionary();
    EXPECT_EQ(dictionary.find("K40"), nullptr);
}

// Deeply nested dictionaries and streams are copied, compared and destroyed
// without recursion.
TEST(NameKey, DeeplyNestedDictionariesAreCopiedComparedAndDestroyed) {
    for (bool streams : {false, true}) {
        Object nested = Object::integer(0);
        for (int i = 0; i < 200000; ++i) {
            Dictionary dictionary;  // set() moves; an initializer list would copy
            dictionary.set("Kids", std::move(nested));
            dictionary.set("Type", Object::name("Pages"));
            nested = streams && i % 2 == 0 ? Object::stream(Stream{std::move(dictionary), "data", std::nullopt})
                                           : Object::dictionary(std::move(dictionary));
        }
        Object copy = nested;
        EXPECT_EQ(copy, nested);
        nested = Object::null();
        copy = Object::integer(1);
    }
}

}  // namespace
}  // namespace vornel::pdf
