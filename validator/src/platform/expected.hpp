// A value or an error, returned instead of thrown: nothing in the core
// reports a problem by unwinding.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace vornel {

// Marks a value as an error, so that an Expected can be built from it even when T and E are the
// same type.
template <class E>
struct Unexpected {
    E error;
};

// Decays the argument, so a reference or an array yields an Unexpected of the plain type.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class Expected {
public:
    using value_type = T;
    using error_type = E;
    // Implicit, so a function returning Expected can return its value directly.
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Unexpected<G> error) : storage_(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Each accessor asserts the side it reads; the rvalue overloads move the held value out.
    T& value() & { assert(has_value()); return std::get<0>(storage_); }
    const T& value() const& { assert(has_value()); return std::get<0>(storage_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(storage_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(storage_); }
    const E& error() const& { assert(!has_value()); return std::get<1>(storage_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(storage_)); }

private:
    // Index 0 holds the value and index 1 the error.
    std::variant<T, E> storage_;
};

// Expected<void, E>: success carries nothing.
template <class E>
class Expected<void, E> {
public:
    // A default-built object is a success; error_ is then default-built, so E must be default
    // constructible.
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> error) : error_(std::move(error.error)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    // Asserts failure; on success error_ holds only a default E.
    const E& error() const& { assert(failed_); return error_; }
    E&& error() && { assert(failed_); return std::move(error_); }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace vornel
