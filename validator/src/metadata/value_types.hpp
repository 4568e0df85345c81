// XMP value types: whether a property of a parsed packet fits a value type
// named by text, as the XMP Specification writes type names ("Text",
// "Closed Choice of Integer", "bag ProperName", "Lang Alt", "Thumbnail").
//
// A type name is first normalised to a type key (xmp_type_key); the key
// selects an array form, "any", a value type declared by a PDF/A extension
// schema of the packet, one of the structured types the XMP Specification
// defines, or a simple type with its value grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"

namespace vornel::metadata {

// One value type declared by a PDF/A extension schema (pdfaType).
struct ExtensionTypeDefinition {
    // The pdfaType:namespaceURI of the fields; present exactly when the type
    // has at least one field.
    std::optional<std::string> field_namespace;
    // Field name to the field's value type text, both as written.
    std::map<std::string, std::string, std::less<>> fields;

    friend bool operator==(const ExtensionTypeDefinition&, const ExtensionTypeDefinition&) = default;
};

// The value types that the extension schemas declare for one namespace, by
// type key.
using DeclaredValueTypes = std::map<std::string, ExtensionTypeDefinition, std::less<>>;

// A field of a built-in structured type.
struct StructureField {
    std::string_view name;
    std::string_view type;
};

// A structured type of the XMP Specification: its key, the namespace of its
// fields and its fields in their fixed order.
struct StructuredType {
    std::string_view key;
    std::string_view field_namespace;
    std::span<const StructureField> fields;
};

// The 20 built-in structured types.
std::span<const StructuredType> builtin_structured_types();
const StructuredType* find_builtin_structured_type(std::string_view key);

// The lookup key of a type name: lower-cased (full Unicode mapping), the
// wording "open/closed choice of" removed, trimmed, "text" for an empty
// result, and " text" appended to a bare array word ("bag" gives
// "bag text").
std::string xmp_type_key(std::string_view type_name);

// The number grammar of Integer (no fraction) and Real: an optional sign,
// then digits, or with a fraction allowed optional digits, "." and digits.
bool signed_decimal(std::string_view text, bool fraction_allowed);

// Whether `value` fits the simple type with key `key` (boolean, integer,
// real, date, text and its kin, mimetype, gpscoordinate, xpath); false for
// any other key.
bool simple_value_matches(std::string_view key, std::string_view value);

// Whether `property` fits the type named `type_name`. `declared` holds the
// value types that the extension schemas declare for the property's
// namespace, or is null.
bool value_type_matches(const XmpProperty& property, std::string_view type_name, const DeclaredValueTypes* declared);

// Whether every field fits the field table of a structured type: each field
// must lie in `field_namespace`, have a name of the table (case counts) and
// fit that field's type.
bool structured_xmp_value_matches(std::span<const XmpProperty> fields, std::string_view field_namespace,
                                  std::span<const StructureField> table, const DeclaredValueTypes* declared);

// Tests many properties against type names and field namespaces that stay
// alive as long as the matcher (the predefined table, declared types), as do
// the trees of the properties: the meaning of each type name is worked out
// once, keyed by the name's address, so that a long type name used by many
// values costs its length once, and a long namespace URI of the tree is
// compared with a long field namespace once. Answers exactly as
// value_type_matches. Walks arrays and structures with an explicit stack.
class ValueTypeMatcher {
public:
    ValueTypeMatcher();
    ~ValueTypeMatcher();
    ValueTypeMatcher(const ValueTypeMatcher&) = delete;
    ValueTypeMatcher& operator=(const ValueTypeMatcher&) = delete;

    bool matches(const XmpProperty& property, std::string_view type_name, const DeclaredValueTypes* declared);
    bool structure_matches(std::span<const XmpProperty> fields, std::string_view field_namespace,
                           std::span<const StructureField> table, const DeclaredValueTypes* declared);

private:
    struct Resolved;
    struct Work;

    const Resolved& resolve(std::string_view type_name, const DeclaredValueTypes* declared);
    const Resolved& item_type(const Resolved& array);
    bool run(std::vector<Work>& work);
    bool push_fields(std::vector<Work>& work, std::span<const XmpProperty> fields, std::string_view field_namespace,
                     std::span<const StructureField> table, const DeclaredValueTypes* declared);

    // Whether a field's namespace URI is `field_namespace`: a long URI of
    // the tree and a long declared namespace are compared once per pair.
    bool same_uri(std::optional<std::string_view> uri, std::string_view field_namespace) const;

    std::map<std::pair<std::uintptr_t, std::pair<std::uintptr_t, std::size_t>>, std::unique_ptr<Resolved>> memo_;
    XmpUriComparisons uri_comparisons_;
};

// A set of known type keys with the test of xmp_type_is_known: a type is
// known when its key, or the key left after removing any number of leading
// "bag ", "seq " or "alt " words, is in the set.
class KnownTypeKeys {
public:
    KnownTypeKeys();
    explicit KnownTypeKeys(std::span<const std::string_view> keys);
    // A set that holds the keys of `base`, which must outlive it, and those
    // inserted later; the base is shared, not copied.
    explicit KnownTypeKeys(const KnownTypeKeys* base);

    void insert(std::string_view key);
    bool contains(std::string_view key) const;

    // Whether `key` or one of its array-stripped remainders is in the set,
    // in time linear in the length of `key`.
    bool contains_stripped(std::string_view key) const;

private:
    // The keys reversed, as a trie: a walk from the end of a key finds every
    // known key that is a suffix of it.
    struct TrieNode {
        std::map<unsigned char, std::uint32_t> children;
        bool terminal = false;
    };

    bool own_contains_stripped(std::string_view key, std::size_t array_words) const;

    const KnownTypeKeys* base_ = nullptr;
    std::set<std::string, std::less<>> keys_;
    std::vector<TrieNode> trie_;
};

// Whether `type_name` names a known type given the known type keys.
bool xmp_type_is_known(std::string_view type_name, const KnownTypeKeys& known);

}  // namespace vornel::metadata
