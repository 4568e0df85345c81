/*
 * Tests for the PDF object model. They check that a Dictionary keeps entries in the order given
 * and holds one entry per key, and that its lookup index stays right through set, copy and
 * assignment. They check that a NameTable's names keep their bytes after the table is gone, and
 * that the parser's nested containers come out equal to containers built by hand. They also cover
 * Array storage, copies, comparison and destruction of very deep trees, the 16-byte Object with
 * its accessors, and strings and names on both sides of the inline-byte boundary.
 */
#include "platform/pdf/object.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/pdf/lexer.hpp"

namespace vornel::pdf {
namespace {

// With entries B=1, A=2, the filler keys, then B=3, the size is 2 + extra. The repeated B keeps
// its first position at index 0 but takes the last value, 3.
TEST(Dictionary, KeepsFileOrderAndTheLastValueOfARepeatedKey) {
    for (int extra : {0, 40}) {  // small dictionaries scan, large ones use the index
        std::vector<Dictionary::Entry> entries;
        entries.emplace_back("B", Object::integer(1));
        entries.emplace_back("A", Object::integer(2));
        for (int i = 0; i < extra; ++i) entries.emplace_back("K" + std::to_string(i), Object::null());
        entries.emplace_back("B", Object::integer(3));
        Dictionary dictionary(std::move(entries));
        ASSERT_EQ(dictionary.size(), 2u + extra);
        EXPECT_EQ(dictionary.entries()[0].first, "B");
        EXPECT_EQ(dictionary.find("B")->as_integer(), 3);
        EXPECT_EQ(dictionary.find("A")->as_integer(), 2);
        EXPECT_EQ(dictionary.find("Z"), nullptr);
        // The key here is two bytes long, 'A' and a NUL. It must not match "A", so lookup compares
        // the whole length and does not stop at a NUL.
        EXPECT_EQ(dictionary.find(std::string_view("A\0", 2)), nullptr);
    }
}

TEST(Dictionary, IndexFollowsInsertionsAndCopies) {
    std::vector<Dictionary::Entry> entries;
    // Twenty keys go in, K100, K102, up to K138, with values 0 to 38. Only even numbers are used,
    // so K101 is never present.
    for (int i = 0; i < 40; i += 2) entries.emplace_back("K" + std::to_string(100 + i), Object::integer(i));
    Dictionary dictionary(std::move(entries));
    // New keys land between, before and after the indexed ones.
    for (std::string key : {"K105", "A", "Z", "K100"}) dictionary.set(key, Object::name(key));
    // Both copy construction and copy assignment into an empty dictionary must give a working
    // lookup index.
    Dictionary copy = dictionary;
    Dictionary assigned;
    assigned = copy;
    for (const Dictionary* d : {&dictionary, &copy, &assigned}) {
        // 23 is 20 built keys plus K105, A and Z. K100 already exists, so setting it replaces the
        // value instead of adding an entry.
        ASSERT_EQ(d->size(), 23u);
        // K100 stays at index 0 because replacing a value keeps the entry where it is.
        EXPECT_EQ(d->entries()[0].first, "K100");
        EXPECT_EQ(*d->find("K100")->as_name(), "K100");  // replaced in place
        EXPECT_EQ(*d->find("K105")->as_name(), "K105");
        EXPECT_EQ(*d->find("A")->as_name(), "A");
        EXPECT_EQ(*d->find("Z")->as_name(), "Z");
        EXPECT_EQ(d->find("K138")->as_integer(), 38);
        EXPECT_EQ(d->find("K101"), nullptr);
    }
    EXPECT_EQ(copy, dictionary);
    // The dictionary is moved into an Object, and copying that Object copies the dictionary
    // deeply. K104 was built from i = 4.
    Object inside = Object::dictionary(std::move(copy));
    Object deep = inside;
    EXPECT_EQ(deep.as_dictionary()->find("K104")->as_integer(), 4);
}

TEST(NameTable, EqualNamesShareTheirBytesAndOutliveTheTable) {
    Object first;
    Object copy;
    {
        // The table lives only inside this block. The objects taken from it must still read
        // correctly after it is destroyed.
        NameTable names;
        first = names.name("ColorSpaceFamily");
        Object again = names.name("ColorSpaceFamily");
        EXPECT_EQ(first.as_name()->data(), again.as_name()->data());  // one copy of the bytes
        EXPECT_NE(names.name("ExtGStateOverride").as_name()->data(), first.as_name()->data());
        // A copied name shares the same bytes, so it also outlives the table.
        copy = again;
    }
    EXPECT_EQ(*first.as_name(), "ColorSpaceFamily");
    EXPECT_EQ(copy, Object::name("ColorSpaceFamily"));
    // A name one byte shorter is not equal, so comparison checks length and not only a common
    // prefix.
    EXPECT_NE(copy, Object::name("ColorSpaceFamil"));
    // Releasing one holder of the shared bytes must leave the other copy readable.
    first = Object::integer(1);
    EXPECT_EQ(*copy.as_name(), "ColorSpaceFamily");
}

TEST(Object, ParsedContainersMatchWhatTheyWereBuiltFrom) {
    // Sibling containers at one depth reuse the parser's working storage;
    // each must still come out with exactly its own items.
    std::string_view text = "[[1 2 3] [4] [] <</A [5 6] /B <</C /D>>>> <</E 7>> [8 9 10 11]]";
    Lexer lexer(text, 0);
    NameTable names;
    // Names found while parsing are made through the table passed in here.
    auto parsed = parse_object(lexer, &names);
    ASSERT_TRUE(parsed);
    auto ints = [](std::initializer_list<int> values) {
        std::vector<Object> items;
        for (int v : values) items.push_back(Object::integer(v));
        return Object::array(std::move(items));
    };
    std::vector<Object> expected;
    expected.push_back(ints({1, 2, 3}));
    expected.push_back(ints({4}));
    expected.push_back(ints({}));
    expected.push_back(Object::dictionary(Dictionary(
        {{"A", ints({5, 6})}, {"B", Object::dictionary(Dictionary({{"C", Object::name("D")}}))}})));
    expected.push_back(Object::dictionary(Dictionary({{"E", Object::integer(7)}})));
    expected.push_back(ints({8, 9, 10, 11}));
    // An Array compares directly with a std::vector of Objects, item by item.
    EXPECT_EQ(*parsed->as_array(), expected);
    EXPECT_EQ(*parsed, Object::array(std::move(expected)));
}

// An array is one block of its exact size; it reads like a const vector,
// copies deeply, compares by items, and stays at its address while the
// object holding it moves.
TEST(Object, ArraysOfEverySize) {
    // The sizes cover empty, one, two and a large block.
    for (std::size_t size : {0u, 1u, 2u, 1000u}) {
        SCOPED_TRACE(size);
        std::vector<Object> items;
        for (std::size_t i = 0; i < size; ++i) {
            if (i % 3 == 0) items.push_back(Object::integer(static_cast<std::int64_t>(i)));
            // String lengths run from 0 to 19 bytes, so both inline and heap strings appear in one
            // array.
            if (i % 3 == 1) items.push_back(Object::string(std::string(i % 20, 's')));
            if (i % 3 == 2) items.push_back(Object::array({Object::name("N"), Object::dictionary(Dictionary())}));
        }
        // A plain vector copy is kept to compare against after the items are moved into the array.
        const std::vector<Object> built = items;
        Object array = Object::array(std::move(items));
        const Array* read = array.as_array();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->size(), size);
        EXPECT_EQ(read->empty(), size == 0);
        EXPECT_EQ(*read, built);
        // begin and end can be subtracted, so the iterators behave like pointers into one
        // contiguous block.
        EXPECT_EQ(static_cast<std::size_t>(read->end() - read->begin()), size);
        EXPECT_EQ(static_cast<std::size_t>(std::distance(read->rbegin(), read->rend())), size);
        if (size != 0) {
            EXPECT_EQ(read->front(), built.front());
            EXPECT_EQ(read->back(), built.back());
            // Indexing and back() return the same element address.
            EXPECT_EQ(&(*read)[size - 1], &read->back());
        }

        Object copy = array;
        EXPECT_EQ(copy, array);
        EXPECT_NE(copy.as_array(), read);  // a copy has items of its own
        Object moved = std::move(array);
        // Moving out of an Object leaves the source null.
        EXPECT_TRUE(array.is_null());
        EXPECT_EQ(moved.as_array(), read);  // the block did not move
        EXPECT_EQ(moved, copy);
        if (size != 0) {
            (*copy.mutable_array())[size - 1] = Object::boolean(true);
            EXPECT_NE(copy, moved);
            EXPECT_EQ(*moved.as_array(), built);
        }
        // An array of size + 1 default (null) items is unequal because the sizes differ.
        EXPECT_NE(Object::array(std::vector<Object>(size + 1)), moved);
    }
    // Items gathered in blocks make the same array.
    std::deque<Object> blocks;
    for (int i = 0; i < 3000; ++i) blocks.push_back(Object::integer(i));
    std::vector<Object> same(blocks.begin(), blocks.end());
    // The 3000 items are taken from the deque, which is empty afterwards.
    Object gathered = Object::array_from_blocks(std::move(blocks));
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(*gathered.as_array(), same);
}

TEST(Object, DeeplyNestedArraysAreCopiedComparedAndDestroyed) {
    // Copy, comparison and destruction of a very deep tree must not recurse.
    Object root = Object::dictionary(Dictionary({{"K", Object::string("leaf")}}));
    // Each level wraps the previous root as its last item, with an integer in front on even
    // levels. This gives a chain one million arrays deep.
    for (int i = 0; i < 1000000; ++i) {
        std::vector<Object> one;
        if (i % 2 == 0) one.push_back(Object::integer(i));
        one.push_back(std::move(root));
        root = Object::array(std::move(one));
    }
    Object copy = root;
    EXPECT_TRUE(copy == root);
    Object* leaf = &copy;
    while (leaf->kind() == ObjectKind::Array) leaf = &leaf->mutable_array()->back();
    ASSERT_EQ(leaf->kind(), ObjectKind::Dictionary);
    *leaf = Object::null();
    // Only the bottom leaf differs, so comparison has to reach the full depth to report
    // inequality.
    EXPECT_FALSE(copy == root);
    Object moved = std::move(root);
    EXPECT_TRUE(root.is_null());
    EXPECT_EQ(moved.kind(), ObjectKind::Array);
    // Assigning an empty Object destroys the whole copied tree.
    copy = Object();
}

TEST(Object, KindsAndAccessors) {
    // Every Object kind, containers included, fits in 16 bytes.
    static_assert(sizeof(Object) == 16);
    EXPECT_TRUE(Object().is_null());
    EXPECT_EQ(Object::boolean(true).as_bool(), true);
    EXPECT_EQ(Object::integer(-5).as_integer(), -5);
    EXPECT_EQ(Object::real(1.5f).as_real(), 1.5f);
    EXPECT_EQ(*Object::name("A#").as_name(), "A#");
    EXPECT_TRUE(Object::string("x", true).as_string()->hexadecimal);
    EXPECT_EQ(Object::reference({4, 1}).as_reference(), (PdfObjectId{4, 1}));
    // Accessors do not convert between kinds: an integer has no real value.
    EXPECT_EQ(Object::integer(1).as_real(), std::nullopt);
    Object copy = Object::dictionary(Dictionary({{"K", Object::string("v")}}));
    Object other = copy;
    EXPECT_EQ(copy, other);
    EXPECT_EQ(other.as_dictionary()->find("K")->as_string()->bytes, "v");
}

// Strings and names of up to thirteen bytes live inside the object; longer
// ones on the heap. Both forms read, copy, move and compare alike, on
// each side of every boundary of the inline bytes.
TEST(Object, ShortAndLongStringsAndNames) {
    // The embedded NUL and the NUL at the end show that length is kept explicitly and not found by
    // searching for a terminator.
    const std::string embedded_nul("a\0b", 3);
    const std::string nul_at_end("abcdefghijkl\0", 13);
    // The lengths 0, 1, 5, 6, 8, 9, 13, 14 and 1000 test both sides of each boundary. Thirteen
    // bytes is the most stored inline, and fourteen is the first length on the heap.
    for (std::string bytes : {std::string(), std::string("x"), std::string("12345"), std::string("123456"),
                              std::string("12345678"), std::string("123456789"), std::string("1234567890123"),
                              std::string("12345678901234"), embedded_nul, nul_at_end, std::string(1000, 'z')}) {
        SCOPED_TRACE(bytes.size());
        for (bool hexadecimal : {false, true}) {
            Object string = Object::string(bytes, hexadecimal);
            ASSERT_TRUE(string.as_string());
            EXPECT_EQ(string.as_string()->bytes, bytes);
            EXPECT_EQ(string.as_string()->hexadecimal, hexadecimal);
            EXPECT_FALSE(string.as_name());
            Object copy = string;
            Object moved = std::move(string);
            EXPECT_TRUE(string.is_null());
            EXPECT_EQ(copy, moved);
            EXPECT_EQ(moved.as_string()->bytes, bytes);
            EXPECT_EQ(moved.as_string()->hexadecimal, hexadecimal);
            // The hexadecimal flag is part of equality, and a string never equals a name with the
            // same bytes.
            EXPECT_NE(moved, Object::string(bytes, !hexadecimal));
            EXPECT_NE(moved, Object::name(bytes));
            EXPECT_NE(moved, Object::string(bytes + "!", hexadecimal));
            if (!bytes.empty()) {
                // This string has the same length as the original but shifted content, so
                // comparison must check the bytes and not only the size.
                EXPECT_NE(moved, Object::string(bytes.substr(1) + "!", hexadecimal));
            }
            // Assignment over an object of another form replaces it whole.
            copy = Object::string(std::string(40, 'q'));
            copy = moved;
            EXPECT_EQ(copy.as_string()->bytes, bytes);
            // Overwriting the moved-to object with an integer leaves the earlier copy intact.
            moved = Object::integer(7);
            EXPECT_EQ(copy.as_string()->bytes, bytes);
            EXPECT_EQ(moved.as_integer(), 7);
        }
        NameTable names;
        // Names of every tested length, the empty one included, are made through the table.
        Object name = names.name(bytes);
        EXPECT_EQ(*name.as_name(), bytes);
        EXPECT_FALSE(name.as_string());
        Object copy;
        copy = name;
        EXPECT_EQ(copy, Object::name(bytes));
        EXPECT_EQ(*copy.as_name(), bytes);
        EXPECT_NE(copy, Object::name(bytes + "!"));
        Object moved = std::move(copy);
        EXPECT_EQ(*moved.as_name(), bytes);
        // Copying into a temporary reads the same bytes as the original.
        EXPECT_EQ(*Object(moved).as_name(), bytes);
    }
}

}  // namespace
}  // namespace vornel::pdf
