// Facts derived from an object that many users may share by reference (a
// font program, a /CharSet string, a language tag, a list of colorants, an
// array of header ids), kept by the object's identity so that each fact is
// derived once however many fonts, elements, cells or streams reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/expected.hpp"

namespace vornel {

// A string or name of at most this many bytes costs less to derive a fact
// from again than to look the fact up: memos of facts of texts keep only
// longer ones.
inline constexpr std::size_t kShortTextBytes = 64;

// A hash of a key made of two values (an object and what else the fact
// depends on), for SharedFacts keyed by pairs.
struct PairKeyHash {
    template <class A, class B>
    std::size_t operator()(const std::pair<A, B>& pair) const noexcept {
        const std::size_t a = std::hash<A>{}(pair.first);
        const std::size_t b = std::hash<B>{}(pair.second);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

// Facts of one inspection, keyed by what they were derived from. The objects
// of a loaded document stay in place while it is inspected, so an object's
// address names it (a key may add what else the fact depends on, such as a
// glyph of a program). A derivation must depend on the key alone, so that a
// kept fact is what a new derivation would give. A derivation that fails
// keeps nothing: its error ends the work that asked for it.
//
// The table is for lookups only; nothing is ever iterated in hash order.
template <class Fact, class Key = const void*, class Hash = std::hash<Key>>
class SharedFacts {
public:
    // The fact kept for `key`, or null.
    const Fact* find(const Key& key) const {
        auto found = facts_.find(key);
        return found == facts_.end() ? nullptr : &found->second;
    }

    // The fact of `key`: `derive()` (returning a Fact) on the first request,
    // the kept fact afterwards. The reference stays valid for the memo's
    // lifetime.
    template <class Derive>
    const Fact& get(const Key& key, Derive&& derive) {
        if (const Fact* kept = find(key)) return *kept;
        ++derivations_;
        Fact fact = std::forward<Derive>(derive)();
        return facts_.try_emplace(key, std::move(fact)).first->second;
    }

    // The same for a derivation returning Expected<Fact, E>: its error is
    // handed on and nothing is kept.
    template <class Derive>
    auto try_get(const Key& key, Derive&& derive)
        -> Expected<const Fact*, typename std::invoke_result_t<Derive>::error_type> {
        if (const Fact* kept = find(key)) return kept;
        ++derivations_;
        auto derived = std::forward<Derive>(derive)();
        if (!derived) return unexpected(std::move(derived).error());
        return &facts_.try_emplace(key, std::move(*derived)).first->second;
    }

    // How many facts were derived (for tests and benchmarks).
    std::uint64_t derivations() const { return derivations_; }
    std::size_t size() const { return facts_.size(); }

private:
    std::unordered_map<Key, Fact, Hash> facts_;
    std::uint64_t derivations_ = 0;
};

}  // namespace vornel
