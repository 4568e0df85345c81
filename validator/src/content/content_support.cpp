#include "content/content_support.hpp"

#include <chrono>
#include <random>

namespace vornel {

namespace {

// A seed drawn once per process, so that the bucket layout of the cache
// cannot be predicted from the file. Falls back to the clock and an address
// when the system offers no random device.
std::uint64_t process_hash_seed() {
    static const std::uint64_t seed = [] {
        try {
            std::random_device device;
            return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()};
        } catch (...) {
            static const int anchor = 0;
            auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            return ticks ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
        }
    }();
    return seed;
}

// The finaliser of SplitMix64: every input bit affects every output bit.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

std::size_t DecodedStreamCache::SeededIdHash::operator()(PdfObjectId id) const noexcept {
    std::uint64_t key = (std::uint64_t{id.number} << 16) | id.generation;
    return static_cast<std::size_t>(mix(key ^ seed));
}

DecodedStreamCache::DecodedStreamCache() : prepared_(0, SeededIdHash{process_hash_seed()}) {}

DecodedStreamCache::Prepared DecodedStreamCache::find(PdfObjectId id) const {
    auto it = prepared_.find(id);
    return it == prepared_.end() ? nullptr : it->second;
}

DecodedStreamCache::Prepared DecodedStreamCache::store(PdfObjectId id, Prepared prepared) {
    return prepared_.try_emplace(id, std::move(prepared)).first->second;
}

DecodedStreamCache::Prepared DecodedStreamCache::find_undecodable(const pdf::Stream& stream) const {
    auto it = undecodable_.find(&stream);
    return it == undecodable_.end() ? nullptr : it->second;
}

void DecodedStreamCache::store_undecodable(const pdf::Stream& stream, Prepared prepared) {
    undecodable_.try_emplace(&stream, std::move(prepared));
}

}  // namespace vornel
