// Strings compared by number: strings of the same bytes get the same number,
// found once per string object, so that however many users compare a long
// string (ids of table cells, of Notes) each comparison costs the same
// whatever its length.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "document/shared_facts.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

class StringNumbers {
public:
    // The number of `string`, a string object of the document: the bytes of
    // a long one are hashed and compared on its first request only.
    std::uint64_t number(const pdf::Object& string) {
        const std::string_view bytes = string.as_string()->bytes;
        auto derive = [&] { return by_bytes_.try_emplace(bytes, by_bytes_.size()).first->second; };
        if (bytes.size() <= kShortTextBytes) return derive();
        return by_object_.get(&string, derive);
    }

    // How many long string objects were numbered (for tests).
    std::uint64_t derivations() const { return by_object_.derivations(); }

private:
    SharedFacts<std::uint64_t> by_object_;
    // The bytes viewed live in the document, as the objects do.
    std::unordered_map<std::string_view, std::uint64_t> by_bytes_;
};

}  // namespace vornel
