/*
 * Tests for Dictionary and Object. Dictionary keeps the order in which keys first appear, while a
 * repeated key takes its last value. Object copy, equality and move must work on trees deep enough
 * that recursion would be unsafe, and each accessor answers only for its own kind.
 */
#include "platform/pdf/object.hpp"

#include <gtest/gtest.h>

namespace vornel::pdf {
namespace {

TEST(Dictionary, KeepsFileOrderAndTheLastValueOfARepeatedKey) {
    for (int extra : {0, 40}) {  // small dictionaries scan, large ones use the index
        std::vector<Dictionary::Entry> entries;
        entries.emplace_back("B", Object::integer(1));
        entries.emplace_back("A", Object::integer(2));
        // Forty null entries push the dictionary past the size at which lookups stop scanning, so
        // both lookup paths are run.
        for (int i = 0; i < extra; ++i) entries.emplace_back("K" + std::to_string(i), Object::null());
        entries.emplace_back("B", Object::integer(3));
        Dictionary dictionary(std::move(entries));
        // The repeated B adds no entry: 3 entries in give 2, or 43 with the padding.
        ASSERT_EQ(dictionary.size(), 2u + extra);
        // B keeps the first position even though its value comes from the later entry.
        EXPECT_EQ(dictionary.entries()[0].first, "B");
        EXPECT_EQ(dictionary.find("B")->as_integer(), 3);
        EXPECT_EQ(dictionary.find("A")->as_integer(), 2);
        EXPECT_EQ(dictionary.find("Z"), nullptr);
        // A key with a trailing NUL must not match "A", so lookup compares the full length and
        // does not stop at NUL.
        EXPECT_EQ(dictionary.find(std::string_view("A\0", 2)), nullptr);
    }
}

TEST(Object, DeeplyNestedArraysAreCopiedComparedAndDestroyed) {
    Object root = Object::array({});
    Object* cursor = &root;
    for (int i = 0; i < 100000; ++i) {
        cursor->mutable_array()->push_back(Object::array({}));
        cursor = &cursor->mutable_array()->back();
    }
    // Copy, comparison and destruction of a very deep tree must not recurse.
    cursor->mutable_array()->push_back(Object::dictionary(Dictionary({{"K", Object::string("leaf")}})));
    Object copy = root;
    EXPECT_TRUE(copy == root);
    Object* leaf = &copy;
    // Walks the copy down to its deepest array, the one holding the dictionary leaf.
    while (!leaf->mutable_array()->empty() && leaf->mutable_array()->back().kind() == ObjectKind::Array)
        leaf = &leaf->mutable_array()->back();
    // Changing only the bottom of the copy makes equality fail, which shows the copy is separate
    // and the comparison reaches the deepest level.
    leaf->mutable_array()->push_back(Object::null());
    EXPECT_FALSE(copy == root);
    Object moved = std::move(root);
    EXPECT_TRUE(root.is_null());
    EXPECT_EQ(moved.kind(), ObjectKind::Array);
}

TEST(Object, KindsAndAccessors) {
    EXPECT_TRUE(Object().is_null());
    EXPECT_EQ(Object::boolean(true).as_bool(), true);
    EXPECT_EQ(Object::integer(-5).as_integer(), -5);
    EXPECT_EQ(Object::real(1.5f).as_real(), 1.5f);
    EXPECT_EQ(*Object::name("A#").as_name(), "A#");
    EXPECT_TRUE(Object::string("x", true).as_string()->hexadecimal);
    EXPECT_EQ(Object::reference({4, 1}).as_reference(), (PdfObjectId{4, 1}));
    // An integer is not read as a real, so the accessors do no conversion between kinds.
    EXPECT_EQ(Object::integer(1).as_real(), std::nullopt);
    Object copy = Object::dictionary(Dictionary({{"K", Object::string("v")}}));
    Object other = copy;
    EXPECT_EQ(copy, other);
    EXPECT_EQ(other.as_dictionary()->find("K")->as_string()->bytes, "v");
}

}  // namespace
}  // namespace vornel::pdf
