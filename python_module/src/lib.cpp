// The _vornel extension module: a thin layer over the four validation entry
// points of the core. Each function converts its arguments, releases the
// interpreter lock for the one core call, and wraps the report it gets back
// (or raises _vornel.ValidationError with the core error's text).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "objects.hpp"
#include "validation/validation.hpp"

namespace vornel::python {

ProcessObjects& process_objects() {
    static ProcessObjects objects;
    return objects;
}

namespace {

// Stores a newly created object in its slot unless the slot was filled in
// the meantime (creation can run arbitrary code through the garbage
// collector); the loser is released.
template <class T>
void publish(T*& slot, T* created) {
    if (slot) {
        Py_DECREF(reinterpret_cast<PyObject*>(created));
    } else {
        slot = created;
    }
}

template <std::size_t N>
bool publish_enumeration(PyTypeObject*& type_slot, std::array<PyObject*, N>& member_slots,
                         PyTypeObject* (*create)(std::array<PyObject*, N>&)) {
    if (type_slot) return true;
    std::array<PyObject*, N> members{};
    PyTypeObject* type = create(members);
    if (!type) return false;
    if (type_slot) {
        for (PyObject* member : members) Py_DECREF(member);
        Py_DECREF(reinterpret_cast<PyObject*>(type));
        return true;
    }
    type_slot = type;
    member_slots = members;
    return true;
}

bool publish_class(PyTypeObject*& slot, PyTypeObject* (*create)()) {
    if (slot) return true;
    PyTypeObject* type = create();
    if (!type) return false;
    publish(slot, type);
    return true;
}

}  // namespace

bool create_process_objects() {
    ProcessObjects& objects = process_objects();
    if (!objects.validation_error) {
        // Derived directly from Exception, without a docstring or attributes
        // of its own; its one argument is the message.
        PyObject* type = PyErr_NewException("_vornel.ValidationError", PyExc_Exception, nullptr);
        if (!type) return false;
        publish(objects.validation_error, type);
    }
    return publish_enumeration(objects.validation_profile, objects.profile_members, create_validation_profile_type) &&
           publish_enumeration(objects.failure_category, objects.category_members, create_failure_category_type) &&
           publish_class(objects.safety_limits, create_safety_limits_type) &&
           publish_class(objects.pdf_object_id, create_pdf_object_id_type) &&
           publish_class(objects.validation_failure, create_validation_failure_type) &&
           publish_class(objects.validation_counts, create_validation_counts_type) &&
           publish_class(objects.pdf_document, create_pdf_document_type) &&
           publish_class(objects.validation_report, create_validation_report_type);
}

namespace {

// The converted arguments of one call. The bytes object and the limits
// object are held by strong references for the whole call; the limits object
// also carries a read borrow while the core runs, so that an assignment to
// it from another thread is refused meanwhile. Released under the lock, when
// the call returns.
class CallArguments {
public:
    CallArguments() = default;
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    ~CallArguments() { end_borrow(); }

    // Ends the read borrow of the limits object; called as soon as the core
    // call is over, before anything that could run other Python code.
    void end_borrow() {
        if (borrowing_) end_limits_read(limits_.get());
        borrowing_ = false;
    }

    // A str path, or an os.PathLike whose file-system form is a str, encoded
    // with the file-system encoding and error handler. A bytes path is
    // refused.
    bool convert_path(PyObject* object) {
        Ref fs_path(PyOS_FSPath(object));
        if (!fs_path) return fail("path");
        if (!PyUnicode_Check(fs_path.get())) {
            raise_not_instance(fs_path.get(), "str");
            return fail("path");
        }
        PyObject* encoded_raw = nullptr;
        // Encodes with the file-system encoding and refuses embedded NULs,
        // which no operating-system path can hold.
        if (!PyUnicode_FSConverter(fs_path.get(), &encoded_raw)) return fail("path");
        Ref encoded(encoded_raw);
        const char* bytes = PyBytes_AS_STRING(encoded.get());
        const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get()));
        try {
            path_.emplace(std::string(bytes, size));
        } catch (...) {
            raise_from_current_exception();
            return false;
        }
        return true;
    }

    // Exactly a bytes object (subclasses included). It is immutable, so it
    // is held rather than copied.
    bool convert_data(PyObject* object) {
        if (!PyBytes_Check(object)) {
            raise_not_instance(object, "bytes");
            return fail("data");
        }
        data_ = Ref::borrowed(object);
        return true;
    }

    bool convert_profile(PyObject* object) {
        if (!is_profile_member(object)) {
            raise_not_instance(object, "ValidationProfile");
            return fail("profile");
        }
        profile_ = profile_value(object);
        return true;
    }

    // None, absent, or a _vornel.SafetyLimits, which is borrowed for reading
    // from here until the call returns.
    bool convert_limits(PyObject* object) {
        if (!object || object == Py_None) return true;
        if (!is_safety_limits(object)) {
            raise_not_instance(object, "SafetyLimits");
            return fail("limits");
        }
        limits_ = Ref::borrowed(object);
        begin_limits_read(object);
        borrowing_ = true;
        return true;
    }

    const std::filesystem::path& path() const { return *path_; }
    std::span<const std::uint8_t> data() const {
        return {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data_.get())),
                static_cast<std::size_t>(PyBytes_GET_SIZE(data_.get()))};
    }
    ValidationProfile profile() const { return profile_; }
    SafetyLimits limits() const { return core_limits(limits_.get()); }

private:
    static bool fail(const char* parameter) {
        add_processing_note(parameter);
        return false;
    }

    std::optional<std::filesystem::path> path_;
    Ref data_;
    ValidationProfile profile_ = ValidationProfile::PdfA1b;
    Ref limits_;
    bool borrowing_ = false;
};

// Raises _vornel.ValidationError with the error's display text as its one
// argument.
PyObject* raise_validation_error(const ValidationError& error) {
    return guarded([&]() -> PyObject* {
        Ref message(new_text(error.display()));
        if (message) PyErr_SetObject(process_objects().validation_error, message.get());
        return nullptr;
    });
}

// Runs a core entry point that never fails without the interpreter lock
// and wraps its report.
template <class Core>
PyObject* run_with_profile(CallArguments& arguments, Core&& core) {
    std::optional<ValidationReport> report;
    const bool completed = run_without_interpreter_lock([&] { report.emplace(core()); });
    arguments.end_borrow();
    if (!completed) return nullptr;
    return wrap_report(std::move(*report));
}

// Same for the entry points that take the profile from the document.
template <class Core>
PyObject* run_without_profile(CallArguments& arguments, Core&& core) {
    std::optional<Expected<ValidationReport, ValidationError>> result;
    const bool completed = run_without_interpreter_lock([&] { result.emplace(core()); });
    arguments.end_borrow();
    if (!completed) return nullptr;
    if (!result->has_value()) return raise_validation_error(result->error());
    return wrap_report(std::move(*result).value());
}

const char* const kPathLimits[] = {"path", "limits"};
const char* const kPathProfileLimits[] = {"path", "profile", "limits"};
const char* const kDataLimits[] = {"data", "limits"};
const char* const kDataProfileLimits[] = {"data", "profile", "limits"};

PyObject* validate_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* bound[2];
    if (!bind_arguments("validate_file", args, nargs, kwnames, kPathLimits, 2, 1, bound)) return nullptr;
    CallArguments call;
    if (!call.convert_path(bound[0]) || !call.convert_limits(bound[1])) return nullptr;
    const SafetyLimits limits = call.limits();
    return run_without_profile(call, [&] { return validation::validate_file(call.path(), limits); });
}

PyObject* validate_file_with_profile(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* bound[3];
    if (!bind_arguments("validate_file_with_profile", args, nargs, kwnames, kPathProfileLimits, 3, 2, bound)) {
        return nullptr;
    }
    CallArguments call;
    if (!call.convert_path(bound[0]) || !call.convert_profile(bound[1]) || !call.convert_limits(bound[2])) {
        return nullptr;
    }
    const SafetyLimits limits = call.limits();
    const ValidationProfile profile = call.profile();
    return run_with_profile(call,
                            [&] { return validation::validate_file_with_profile(call.path(), profile, limits); });
}

PyObject* validate_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* bound[2];
    if (!bind_arguments("validate_bytes", args, nargs, kwnames, kDataLimits, 2, 1, bound)) return nullptr;
    CallArguments call;
    if (!call.convert_data(bound[0]) || !call.convert_limits(bound[1])) return nullptr;
    const SafetyLimits limits = call.limits();
    const auto data = call.data();
    return run_without_profile(call, [&] { return validation::validate_bytes(data, limits); });
}

PyObject* validate_bytes_with_profile(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* bound[3];
    if (!bind_arguments("validate_bytes_with_profile", args, nargs, kwnames, kDataProfileLimits, 3, 2, bound)) {
        return nullptr;
    }
    CallArguments call;
    if (!call.convert_data(bound[0]) || !call.convert_profile(bound[1]) || !call.convert_limits(bound[2])) {
        return nullptr;
    }
    const SafetyLimits limits = call.limits();
    const auto data = call.data();
    const ValidationProfile profile = call.profile();
    return run_with_profile(call, [&] { return validation::validate_bytes_with_profile(data, profile, limits); });
}

// Each documentation text is only the text signature, so that the
// interpreter derives __text_signature__ from it and __doc__ is None.
PyMethodDef function_defs[] = {
    {"validate_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_file)),
     METH_FASTCALL | METH_KEYWORDS, "validate_file(path, limits=None)\n--\n\n"},
    {"validate_file_with_profile",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_file_with_profile)),
     METH_FASTCALL | METH_KEYWORDS, "validate_file_with_profile(path, profile, limits=None)\n--\n\n"},
    {"validate_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_bytes)),
     METH_FASTCALL | METH_KEYWORDS, "validate_bytes(data, limits=None)\n--\n\n"},
    {"validate_bytes_with_profile",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_bytes_with_profile)),
     METH_FASTCALL | METH_KEYWORDS, "validate_bytes_with_profile(data, profile, limits=None)\n--\n\n"},
};

bool add_function(PyObject* module, PyObject* module_name, PyMethodDef& def) {
    Ref function(PyCFunction_NewEx(&def, module, module_name));
    return function && add_public_attribute(module, def.ml_name, function.get());
}

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        raise_not_instance(module, "module");
        return -1;
    }
    if (!create_process_objects()) return -1;
    const ProcessObjects& objects = process_objects();
    const std::pair<const char*, PyObject*> classes[] = {
        {"ValidationError", objects.validation_error},
        {"ValidationProfile", reinterpret_cast<PyObject*>(objects.validation_profile)},
        {"FailureCategory", reinterpret_cast<PyObject*>(objects.failure_category)},
        {"SafetyLimits", reinterpret_cast<PyObject*>(objects.safety_limits)},
        {"PdfObjectId", reinterpret_cast<PyObject*>(objects.pdf_object_id)},
        {"ValidationFailure", reinterpret_cast<PyObject*>(objects.validation_failure)},
        {"ValidationCounts", reinterpret_cast<PyObject*>(objects.validation_counts)},
        {"PdfDocument", reinterpret_cast<PyObject*>(objects.pdf_document)},
        {"ValidationReport", reinterpret_cast<PyObject*>(objects.validation_report)},
    };
    for (const auto& [name, value] : classes) {
        if (!add_public_attribute(module, name, value)) return -1;
    }
    Ref module_name(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (PyMethodDef& def : function_defs) {
        if (!add_function(module, module_name.get(), def)) return -1;
    }
    return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#if PY_VERSION_HEX >= 0x030C0000
    // The process-wide types and member objects must not be shared between
    // interpreters that each hold their own lock.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_vornel",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace vornel::python

PyMODINIT_FUNC PyInit__vornel(void) { return PyModuleDef_Init(&vornel::python::module_def); }
