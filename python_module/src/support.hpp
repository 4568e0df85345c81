// Small helpers shared by the parts of the _vornel module: owned references,
// error raising with the module's wording, exception notes, text
// conversion, and the guard that keeps C++ exceptions away from CPython.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vornel::python {

// An owned (strong) reference, released on destruction.
class Ref {
public:
    Ref() = default;
    // Takes over a new reference (may be null).
    explicit Ref(PyObject* object) : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Py_XDECREF(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    // A new strong reference to a borrowed object.
    static Ref borrowed(PyObject* object) {
        Py_XINCREF(object);
        return Ref(object);
    }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives up ownership: the caller now holds the reference.
    PyObject* release() { return std::exchange(object_, nullptr); }

private:
    PyObject* object_ = nullptr;
};

// A new str from UTF-8 bytes. The core hands out valid UTF-8 only; any
// ill-formed sequence would still become U+FFFD rather than an error.
PyObject* new_text(std::string_view text);

// Raises TypeError "'{}' object is not an instance of '{}'" with the
// qualified name of the object's type, or "'None' is not an instance of
// '{}'" for None. Always returns null.
std::nullptr_t raise_not_instance(PyObject* object, std::string_view expected);

// Attaches the note "while processing '{}'" to the exception being raised.
// The exception itself is kept unchanged; if the note cannot be attached,
// the original exception still propagates.
void add_processing_note(std::string_view name);

// Turns a C++ exception caught at the boundary into the Python error that
// stands for it: MemoryError for an allocation failure, RuntimeError
// otherwise. Call only from a catch block.
void raise_from_current_exception();

// Runs `body` under the interpreter lock, converting any C++ exception into
// a Python error; `body` returns a new reference or null with the error
// set.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        raise_from_current_exception();
        return nullptr;
    }
}

// Same for bodies that return an int status (0 success, -1 error set).
template <class Body>
int guarded_status(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        raise_from_current_exception();
        return -1;
    }
}

// What a C++ exception thrown without the interpreter lock was, recorded so
// that the matching Python error can be raised once the lock is back.
struct ForeignFailure {
    enum class Kind { None, OutOfMemory, Other } kind = Kind::None;
    std::string message;  // what() of a std::exception, when there was one

    // Records the exception being handled. Call only from a catch block;
    // never throws.
    void capture() noexcept;
    // Raises the Python error for the recorded failure (lock held).
    void raise() const;
    explicit operator bool() const { return kind != Kind::None; }
};

// Runs `body` with the interpreter lock released. A C++ exception that
// escapes `body` is recorded and turned into a Python error after the lock
// is taken back; the function then returns false.
template <class Body>
bool run_without_interpreter_lock(Body&& body) {
    ForeignFailure failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        std::forward<Body>(body)();
    } catch (...) {
        failure.capture();
    }
    Py_END_ALLOW_THREADS
    if (failure) {
        failure.raise();
        return false;
    }
    return true;
}

// Binds vectorcall arguments to parameters by position and keyword.
// `names` lists the parameters in order, the first `required` of them
// required; every slot of `out` receives a borrowed reference or null when
// the parameter was not given. On a binding error raises TypeError worded
// like the interpreter's errors for built-in functions and returns false.
bool bind_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    const char* const* names, Py_ssize_t count, Py_ssize_t required, PyObject** out);

// Adds `value` (borrowed) to the module under `name` and appends the name to
// the module's __all__ list, creating the list on the first addition.
bool add_public_attribute(PyObject* module, const char* name, PyObject* value);

}  // namespace vornel::python
