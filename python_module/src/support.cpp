/*
 * Implements the shared helpers: error raising in the module's wording, exception notes, C++
 * exception conversion, argument binding and public attributes. Every message is formatted with
 * fmt and turned into a str through new_text, and any C++ exception thrown while formatting goes
 * to raise_from_current_exception. That function uses ForeignFailure to map std::bad_alloc to
 * MemoryError and every other exception to RuntimeError. ForeignFailure::capture rethrows the
 * exception currently being handled, so it works only inside a catch block. bind_arguments fills a
 * caller's output array from vectorcall arguments, and add_public_attribute keeps __all__ in step
 * with each attribute added.
 */
#include "support.hpp"

#include <fmt/format.h>

namespace vornel::python {

PyObject* new_text(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

namespace {

// The qualified name of a type as UTF-8; "?" if it cannot be read.
std::string qualified_type_name(PyTypeObject* type) {
    // The lookup errors are cleared and "?" is returned, so a failure to read the name cannot
    // displace the TypeError the caller is about to raise.
    Ref name(PyType_GetQualName(type));
    if (!name) {
        PyErr_Clear();
        return "?";
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (!utf8) {
        PyErr_Clear();
        return "?";
    }
    return std::string(utf8, static_cast<std::size_t>(size));
}

// If new_text fails, its own error stays set in place of the TypeError, so the caller still
// returns with some error pending.
void raise_type_error_text(const std::string& message) {
    Ref text(new_text(message));
    if (text) PyErr_SetObject(PyExc_TypeError, text.get());
}

}  // namespace

// fmt::format may throw std::bad_alloc. The catch turns that into MemoryError, so exactly one
// error is set on return and no C++ exception reaches CPython.
std::nullptr_t raise_not_instance(PyObject* object, std::string_view expected) {
    try {
        if (object == Py_None) {
            raise_type_error_text(fmt::format("'None' is not an instance of '{}'", expected));
        } else {
            raise_type_error_text(
                fmt::format("'{}' object is not an instance of '{}'", qualified_type_name(Py_TYPE(object)), expected));
        }
    } catch (...) {
        raise_from_current_exception();
    }
    return nullptr;
}

void add_processing_note(std::string_view name) {
#if PY_VERSION_HEX >= 0x030C0000
    // From 3.12 the pending exception comes back as one normalised object, and the error indicator
    // is cleared while it is held.
    PyObject* exception = PyErr_GetRaisedException();
    if (!exception) return;
#else
    PyObject* type = nullptr;
    PyObject* exception = nullptr;
    PyObject* traceback = nullptr;
    // Before 3.12 the error comes as a type, value and traceback triple. It is normalised so that
    // `exception` is a real instance that add_note can be called on.
    PyErr_Fetch(&type, &exception, &traceback);
    // With no error pending there is nothing to annotate, and nothing is restored.
    if (!type) return;
    PyErr_NormalizeException(&type, &exception, &traceback);
    if (traceback && exception) PyException_SetTraceback(exception, traceback);
#endif
    if (exception) {
        std::string note;
        // If formatting throws, the note is left empty and attaching it is skipped, so no
        // exception leaves this function.
        try {
            note = fmt::format("while processing '{}'", name);
        } catch (...) {
            note.clear();
        }
        if (!note.empty()) {
            // No error is set during this call, because the exception was fetched above; that is
            // what allows Python code to run here. If the exception type has no add_note, the call
            // fails and the clear below keeps the original error.
            Ref result(PyObject_CallMethod(exception, "add_note", "s#", note.data(),
                                           static_cast<Py_ssize_t>(note.size())));
            // A failure to attach the note must not replace the error itself.
            if (!result) PyErr_Clear();
        }
    }
#if PY_VERSION_HEX >= 0x030C0000
    // The fetched reference goes back to the interpreter, which makes the annotated exception the
    // pending error again.
    PyErr_SetRaisedException(exception);
#else
    PyErr_Restore(type, exception, traceback);
#endif
}

// The bare throw rethrows the exception being handled. std::bad_alloc is caught before
// std::exception, which it derives from, so it maps to OutOfMemory and not to Other.
void ForeignFailure::capture() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        kind = Kind::OutOfMemory;
    } catch (const std::exception& error) {
        kind = Kind::Other;
        try {
            // Copying what() can itself throw std::bad_alloc. In that case the message stays
            // empty, and raise() falls back to the fixed RuntimeError text.
            message = error.what();
        } catch (...) {
            message.clear();
        }
    } catch (...) {
        // An exception not derived from std::exception has no text, so raise() uses the fixed
        // message.
        kind = Kind::Other;
    }
}

void ForeignFailure::raise() const {
    switch (kind) {
        // Nothing was captured, so no error is set.
        case Kind::None:
            return;
        case Kind::OutOfMemory:
            PyErr_NoMemory();
            return;
        case Kind::Other:
            if (message.empty()) {
                PyErr_SetString(PyExc_RuntimeError, "internal error in the validation core");
            } else {
                // If building the str fails, the MemoryError from new_text is left set instead of
                // the RuntimeError.
                Ref text(new_text(message));
                if (text) PyErr_SetObject(PyExc_RuntimeError, text.get());
            }
            return;
    }
}

void raise_from_current_exception() {
    ForeignFailure failure;
    failure.capture();
    failure.raise();
}

namespace {

// Sets a TypeError from a formatted message; the formatting itself may run
// out of memory, which becomes MemoryError.
template <class... Args>
void raise_binding_error(fmt::format_string<Args...> format, Args&&... args) {
    try {
        raise_type_error_text(fmt::format(format, std::forward<Args>(args)...));
    } catch (...) {
        raise_from_current_exception();
    }
}

}  // namespace

// For example, count 3, required 1 and nargs 4 gives "takes from 1 to 3 positional arguments but 4
// were given". With count and required both 1 and nargs 2, it gives "takes 1 positional argument
// but 2 were given".
bool bind_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    const char* const* names, Py_ssize_t count, Py_ssize_t required, PyObject** out) {
    // Every slot starts null, so that null can mark "not given". The duplicate check below depends
    // on this.
    for (Py_ssize_t i = 0; i < count; ++i) out[i] = nullptr;
    if (nargs > count) {
        if (count == required) {
            raise_binding_error("{}() takes {} positional argument{} but {} were given", function, count,
                                count == 1 ? "" : "s", nargs);
        } else {
            raise_binding_error("{}() takes from {} to {} positional arguments but {} were given", function, required,
                                count, nargs);
        }
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    // Vectorcall stores the keyword values after the positional ones, in the order of kwnames.
    // That is why keyword k is read from args[nargs + k].
    const Py_ssize_t keyword_count = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keyword_count; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t index = -1;
        // A keyword that is not a str never enters the loop, so index stays -1 and it is reported
        // as unexpected.
        for (Py_ssize_t i = 0; i < count && PyUnicode_Check(keyword); ++i) {
            if (PyUnicode_CompareWithASCIIString(keyword, names[i]) == 0) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            Ref shown(PyObject_Str(keyword));
            const char* text = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
            // If str() or its UTF-8 form fails, that error is returned unchanged.
            if (!text) return false;
            raise_binding_error("{}() got an unexpected keyword argument '{}'", function, text);
            return false;
        }
        // This slot was already filled, either by position or by an earlier keyword.
        if (out[index]) {
            raise_binding_error("{}() got multiple values for argument '{}'", function, names[index]);
            return false;
        }
        out[index] = args[nargs + k];
    }
    // Only the first `required` slots are checked; optional ones may stay null. For example, a
    // missing second parameter is reported as "(pos 2)".
    for (Py_ssize_t i = 0; i < required; ++i) {
        if (!out[i]) {
            raise_binding_error("{}() missing required argument '{}' (pos {})", function, names[i], i + 1);
            return false;
        }
    }
    return true;
}

bool add_public_attribute(PyObject* module, const char* name, PyObject* value) {
    // PyModule_AddObjectRef does not steal `value`, which matches the borrowed contract.
    if (PyModule_AddObjectRef(module, name, value) < 0) return false;
    PyObject* dict = PyModule_GetDict(module);  // borrowed
    if (!dict) return false;
    // The result is borrowed, and a failed lookup reads as "absent". In that case a new empty list
    // is installed.
    PyObject* all = PyDict_GetItemString(dict, "__all__");  // borrowed
    // `created` keeps the new list alive until the append. Once it is stored, the module dict
    // holds its own reference to it.
    Ref created;
    if (!all) {
        created = Ref(PyList_New(0));
        if (!created) return false;
        if (PyDict_SetItemString(dict, "__all__", created.get()) < 0) return false;
        all = created.get();
    }
    Ref text(PyUnicode_FromString(name));
    if (!text) return false;
    return PyList_Append(all, text.get()) == 0;
}

}  // namespace vornel::python
