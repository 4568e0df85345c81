// The value and report classes of _vornel: SafetyLimits (the only class
// Python code can create and change), and the read-only views of a finished
// report: ValidationReport, which owns the core report, and PdfObjectId,
// ValidationFailure, ValidationCounts and PdfDocument, which are made on
// each read from the report and own copies of their values.
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "report/json.hpp"
#include "objects.hpp"
#include "report/rendering.hpp"

namespace vornel::python {

namespace {

// A Python object holding one C++ value, constructed in place after the
// object's memory is allocated and destroyed with the object.
template <class T>
struct Holder {
    // PyObject_HEAD comes first, so the pointer from tp_alloc can be reinterpreted as a Holder and
    // back. Until make_holder constructs `value` in place, it is raw memory.
    PyObject_HEAD
    T value;
};

// No type check is made. Callers must pass an instance of a type created with sizeof(Holder<T>)
// for the same T, which the getters and repr slots of each view class do.
template <class T>
T& held(PyObject* self) {
    return reinterpret_cast<Holder<T>*>(self)->value;
}

// Moves `value` into a new instance of `type`. The move cannot throw, so the
// object is either fully made or not made at all.
template <class T>
PyObject* make_holder(PyTypeObject* type, T&& value) {
    // Because the move cannot throw, nothing can fail between allocation and construction. As a
    // result, holder_dealloc never destroys a value that was not constructed.
    static_assert(std::is_nothrow_move_constructible_v<std::decay_t<T>>);
    // The type pointer is null until create_process_objects has made it.
    if (!type) {
        PyErr_SetString(PyExc_SystemError, "_vornel is not initialised");
        return nullptr;
    }
    auto* object = reinterpret_cast<Holder<std::decay_t<T>>*>(type->tp_alloc(type, 0));
    if (!object) return nullptr;
    // The report or value is moved only here. If the function returns earlier, the caller's
    // argument is left untouched.
    new (&object->value) std::decay_t<T>(std::move(value));
    return reinterpret_cast<PyObject*>(object);
}

template <class T>
void holder_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    // The C++ value is destroyed before the memory is freed. The type is released last, because
    // each instance of a heap type holds a reference to its type and tp_free is read from that
    // type.
    reinterpret_cast<Holder<T>*>(self)->value.~T();
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* new_unsigned(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }

// Creates an immutable class from its slots; `extra_flags` adds to the
// default flags.
PyTypeObject* create_class(const char* name, int basic_size, unsigned long extra_flags, PyType_Slot* slots) {
    // The fields are the name, the instance size, an item size of 0, the flags and the slots.
    // Py_TPFLAGS_IMMUTABLETYPE blocks attribute assignment on the class from Python, which is why
    // set_class_attribute writes to tp_dict directly.
    PyType_Spec type_spec = {
        name,
        basic_size,
        0,
        static_cast<unsigned int>(Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | extra_flags),
        slots,
    };
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
}

// Creates a class whose instances are made only by this module: calling it
// raises TypeError.
PyTypeObject* create_view_class(const char* name, int basic_size, PyType_Slot* slots) {
    // Py_TPFLAGS_DISALLOW_INSTANTIATION leaves the type without tp_new, so instances come only
    // from make_holder.
    return create_class(name, basic_size, Py_TPFLAGS_DISALLOW_INSTANTIATION, slots);
}

// --- SafetyLimits -----------------------------------------------------------

constexpr std::size_t kLimitCount = 4;
// Index i means the same limit everywhere: in the values array, the getset closures,
// kLimitDefaultNames, default_limits, core_limits and the repr. Reordering any one of them breaks
// the others.
constexpr std::array<const char*, kLimitCount> kLimitNames = {
    "max_input_size",
    "max_decoded_stream_size",
    "max_object_count",
    "max_reference_depth",
};
constexpr std::array<const char*, kLimitCount> kLimitDefaultNames = {
    "DEFAULT_MAX_INPUT_SIZE",
    "DEFAULT_MAX_DECODED_STREAM_SIZE",
    "DEFAULT_MAX_OBJECT_COUNT",
    "DEFAULT_MAX_REFERENCE_DEPTH",
};

// The defaults come from the core SafetyLimits default constructor, listed in kLimitNames order.
std::array<std::uint64_t, kLimitCount> default_limits() {
    const SafetyLimits defaults;
    return {defaults.max_input_size, defaults.max_decoded_stream_size, defaults.max_object_count,
            defaults.max_reference_depth};
}

// This is not a Holder: its fields are plain integers, so limits_dealloc has no C++ destructor to
// run.
struct SafetyLimitsObject {
    PyObject_HEAD
    std::array<std::uint64_t, kLimitCount> values;
    // The number of validations reading this object while they run without
    // the interpreter lock; assignment is refused while it is not zero.
    Py_ssize_t readers;
};

SafetyLimitsObject* as_limits(PyObject* self) { return reinterpret_cast<SafetyLimitsObject*>(self); }

// Converts a limit value: an int, or any object with __index__, between 0
// and 2**64-1. The interpreter's own error is kept and gets a note naming
// the limit.
bool convert_limit(PyObject* value, std::size_t index, std::uint64_t& out) {
    // PyNumber_Index accepts an int or an object with __index__, and raises TypeError for others
    // such as float.
    Ref integer(PyNumber_Index(value));
    if (integer) {
        // A negative value or one above 2**64-1 raises OverflowError here.
        const unsigned long long converted = PyLong_AsUnsignedLongLong(integer.get());
        // -1 is also the legitimate value 2**64-1 (18446744073709551615). Only -1 together with a
        // pending error counts as a failure.
        if (!(converted == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
            out = converted;
            return true;
        }
    }
    // The note is added to the TypeError or OverflowError, for example "while processing
    // 'max_object_count'".
    add_processing_note(kLimitNames[index]);
    return false;
}

// Takes keywords only; an omitted or None limit keeps its default. For example,
// SafetyLimits(max_object_count=10) keeps three defaults and sets values[2] to 10.
PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        if (PyTuple_GET_SIZE(args) != 0) {
            PyErr_SetString(PyExc_TypeError, "SafetyLimits() takes no positional arguments");
            return nullptr;
        }
        std::array<PyObject*, kLimitCount> given{};
        if (kwargs) {
            Py_ssize_t position = 0;
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            // PyDict_Next yields borrowed references, and `given` keeps them only while kwargs is
            // alive. Dict keys are unique, so one limit cannot be given twice.
            while (PyDict_Next(kwargs, &position, &key, &value)) {
                bool known = false;
                // A key that is not a str matches no name and is reported as unexpected.
                for (std::size_t i = 0; i < kLimitCount && PyUnicode_Check(key); ++i) {
                    if (PyUnicode_CompareWithASCIIString(key, kLimitNames[i]) == 0) {
                        given[i] = value;
                        known = true;
                        break;
                    }
                }
                if (!known) {
                    Ref shown(PyObject_Str(key));
                    const char* text = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
                    if (!text) return nullptr;
                    Ref message(
                        new_text(fmt::format("SafetyLimits() got an unexpected keyword argument '{}'", text)));
                    if (message) PyErr_SetObject(PyExc_TypeError, message.get());
                    return nullptr;
                }
            }
        }
        std::array<std::uint64_t, kLimitCount> values = default_limits();
        for (std::size_t i = 0; i < kLimitCount; ++i) {
            // Every value is converted before allocation, so a conversion error leaves no
            // half-made object to free.
            if (given[i] && given[i] != Py_None && !convert_limit(given[i], i, values[i])) return nullptr;
        }
        PyObject* object = type->tp_alloc(type, 0);
        if (!object) return nullptr;
        // Both fields are written explicitly, so the object's state does not depend on how
        // tp_alloc filled the memory.
        as_limits(object)->values = values;
        as_limits(object)->readers = 0;
        return object;
    });
}

// The instance is freed first and its type released after, because each instance of a heap type
// holds a reference to its type.
void limits_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The closure carries the index (0 to 3) stored in limits_getset.
PyObject* limits_get(PyObject* self, void* closure) {
    return new_unsigned(as_limits(self)->values[reinterpret_cast<std::uintptr_t>(closure)]);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
    const auto index = reinterpret_cast<std::uintptr_t>(closure);
    // A null value means `del` was used on the attribute. The limits can be assigned but not
    // deleted.
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "property has no deleter");
        return -1;
    }
    std::uint64_t converted = 0;
    // Conversion runs before the borrow check. A bad value therefore reports its conversion error
    // even while the object is borrowed, and no value changes.
    if (!convert_limit(value, index, converted)) return -1;
    SafetyLimitsObject* limits = as_limits(self);
    // While a validation reads these values without the interpreter lock, changing them is refused
    // instead of altering a running validation's input.
    if (limits->readers > 0) {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return -1;
    }
    limits->values[index] = converted;
    return 0;
}

PyObject* limits_repr(PyObject* self) {
    return guarded([&] {
        const auto& values = as_limits(self)->values;
        return new_text(fmt::format(
            "SafetyLimits(max_input_size={}, max_decoded_stream_size={}, max_object_count={}, max_reference_depth={})",
            values[0], values[1], values[2], values[3]));
    });
}

// Each closure is the integer index cast to a pointer, and limits_get and limits_set cast it back.
PyGetSetDef limits_getset[] = {
    {kLimitNames[0], limits_get, limits_set, nullptr, reinterpret_cast<void*>(std::uintptr_t{0})},
    {kLimitNames[1], limits_get, limits_set, nullptr, reinterpret_cast<void*>(std::uintptr_t{1})},
    {kLimitNames[2], limits_get, limits_set, nullptr, reinterpret_cast<void*>(std::uintptr_t{2})},
    {kLimitNames[3], limits_get, limits_set, nullptr, reinterpret_cast<void*>(std::uintptr_t{3})},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- PdfObjectId ------------------------------------------------------------

PyObject* object_id_number(PyObject* self, void*) { return PyLong_FromUnsignedLong(held<PdfObjectId>(self).number); }
PyObject* object_id_generation(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<PdfObjectId>(self).generation);
}
PyObject* object_id_repr(PyObject* self) {
    return guarded([&] {
        const PdfObjectId& id = held<PdfObjectId>(self);
        return new_text(fmt::format("PdfObjectId({}, {})", id.number, id.generation));
    });
}

// No setters are given, so assigning these attributes raises AttributeError.
PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- ValidationCounts -------------------------------------------------------

PyObject* counts_total(PyObject* self, void*) { return new_unsigned(held<ValidationCounts>(self).total); }
PyObject* counts_passed(PyObject* self, void*) { return new_unsigned(held<ValidationCounts>(self).passed); }
PyObject* counts_failed(PyObject* self, void*) { return new_unsigned(held<ValidationCounts>(self).failed); }
PyObject* counts_repr(PyObject* self) {
    return guarded([&] {
        const ValidationCounts& counts = held<ValidationCounts>(self);
        return new_text(
            fmt::format("ValidationCounts(total={}, passed={}, failed={})", counts.total, counts.passed, counts.failed));
    });
}

PyGetSetDef counts_getset[] = {
    {"total", counts_total, nullptr, nullptr, nullptr},
    {"passed", counts_passed, nullptr, nullptr, nullptr},
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- PdfDocument ------------------------------------------------------------

// The four document facts the Python view exposes.
struct DocumentFacts {
    // These values are copied out of the report's document, so a PdfDocument view does not depend
    // on the report object staying alive.
    std::string version;
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
    bool encrypted = false;
};

PyObject* document_version(PyObject* self, void*) { return new_text(held<DocumentFacts>(self).version); }
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(held<DocumentFacts>(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) { return new_unsigned(held<DocumentFacts>(self).page_count); }
PyObject* document_object_count(PyObject* self, void*) {
    return new_unsigned(held<DocumentFacts>(self).object_count);
}
PyObject* document_repr(PyObject* self) {
    return guarded([&] {
        const DocumentFacts& facts = held<DocumentFacts>(self);
        return new_text(fmt::format("PdfDocument(version={}, encrypted={}, page_count={}, object_count={})",
                                    rendering::quoted_form(facts.version), rendering::bool_text(facts.encrypted),
                                    facts.page_count, facts.object_count));
    });
}

PyGetSetDef document_getset[] = {
    {"version", document_version, nullptr, nullptr, nullptr},
    {"encrypted", document_encrypted, nullptr, nullptr, nullptr},
    {"page_count", document_page_count, nullptr, nullptr, nullptr},
    {"object_count", document_object_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- ValidationFailure ------------------------------------------------------

PyObject* failure_rule_id(PyObject* self, void*) { return new_text(held<ValidationFailure>(self).rule_id); }
PyObject* failure_message(PyObject* self, void*) { return new_text(held<ValidationFailure>(self).message); }
// Returns None when the failure names no object. Otherwise each read makes a new PdfObjectId, so
// two reads give distinct but equal-valued objects.
PyObject* failure_object_id(PyObject* self, void*) {
    const ValidationFailure& failure = held<ValidationFailure>(self);
    if (!failure.object) Py_RETURN_NONE;
    // The copy is needed because make_holder moves from its argument, and the held failure must
    // stay intact for later reads.
    PdfObjectId id = *failure.object;
    return make_holder(process_objects().pdf_object_id, std::move(id));
}
// Returns the shared enumeration member for the category, not a new object.
PyObject* failure_category(PyObject* self, void*) { return category_member(held<ValidationFailure>(self).category); }
PyObject* failure_repr(PyObject* self) {
    return guarded([&] {
        const ValidationFailure& failure = held<ValidationFailure>(self);
        return new_text(fmt::format("ValidationFailure(rule_id={}, category={}, message={})",
                                    rendering::quoted_form(failure.rule_id), debug_name(failure.category),
                                    rendering::quoted_form(failure.message)));
    });
}

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- ValidationReport -------------------------------------------------------

const ValidationReport& report_of(PyObject* self) { return held<ValidationReport>(self); }

PyObject* report_profile(PyObject* self, void*) { return profile_member(report_of(self).profile); }
PyObject* report_checks_passed(PyObject* self, void*) { return PyBool_FromLong(report_of(self).checks_passed); }
PyObject* report_preliminary(PyObject* self, void*) { return PyBool_FromLong(report_of(self).preliminary); }
PyObject* report_checks(PyObject* self, void*) {
    // counts() is evaluated on every read, and its result is moved into a new ValidationCounts.
    return make_holder(process_objects().validation_counts, report_of(self).counts());
}
PyObject* report_document(PyObject* self, void*) {
    // Copying the version string can throw std::bad_alloc, and guarded turns that into
    // MemoryError.
    return guarded([&]() -> PyObject* {
        const ValidationReport& report = report_of(self);
        // None is returned when the report holds no document.
        if (!report.document) Py_RETURN_NONE;
        DocumentFacts facts{report.document->version, report.document->page_count, report.document->object_count,
                            report.document->encrypted};
        return make_holder(process_objects().pdf_document, std::move(facts));
    });
}
// Every access builds a new list of fresh copies, so changing the list or its items never changes
// the report.
PyObject* report_failures(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        const ValidationReport& report = report_of(self);
        // PyList_New leaves the slots null. If an item fails part-way, destroying the list through
        // the Ref disposes of the items already stored.
        Ref list(PyList_New(static_cast<Py_ssize_t>(report.failures.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < report.failures.size(); ++i) {
            ValidationFailure copy = report.failures[i];
            PyObject* item = make_holder(process_objects().validation_failure, std::move(copy));
            if (!item) return nullptr;
            // PyList_SET_ITEM steals the item's reference, so there is no separate release.
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
        }
        return list.release();
    });
}

// Under METH_NOARGS the second argument is always null.
PyObject* report_has_operational_failure(PyObject* self, PyObject*) {
    return PyBool_FromLong(report_of(self).has_operational_failure());
}
PyObject* report_exit_code(PyObject* self, PyObject*) { return PyLong_FromLong(report_of(self).exit_code()); }
PyObject* report_to_json(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        // serialize yields either the JSON text or an error message. The message becomes a
        // ValueError.
        auto json = report_of(self).json_report().serialize();
        if (!json) {
            Ref message(new_text(json.error()));
            if (message) PyErr_SetObject(PyExc_ValueError, message.get());
            return nullptr;
        }
        return new_text(*json);
    });
}
PyObject* report_str(PyObject* self) {
    return guarded([&] { return new_text(report_of(self).text_form()); });
}
PyObject* report_repr(PyObject* self) {
    return guarded([&] {
        const ValidationReport& report = report_of(self);
        // Only the number of failures is shown, not their contents.
        return new_text(fmt::format("ValidationReport(profile={}, checks_passed={}, failures={})",
                                    debug_name(report.profile), rendering::bool_text(report.checks_passed),
                                    report.failures.size()));
    });
}

PyGetSetDef report_getset[] = {
    {"profile", report_profile, nullptr, nullptr, nullptr},
    {"checks_passed", report_checks_passed, nullptr, nullptr, nullptr},
    {"preliminary", report_preliminary, nullptr, nullptr, nullptr},
    {"checks", report_checks, nullptr, nullptr, nullptr},
    {"document", report_document, nullptr, nullptr, nullptr},
    {"failures", report_failures, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each documentation text is only the text signature, so that
// __text_signature__ is derived from it and __doc__ is None.
PyMethodDef report_methods[] = {
    {"has_operational_failure", report_has_operational_failure, METH_NOARGS,
     "has_operational_failure($self)\n--\n\n"},
    {"exit_code", report_exit_code, METH_NOARGS, "exit_code($self)\n--\n\n"},
    {"to_json", report_to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Adds plain class attributes to a type that is immutable from Python.
bool set_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
    // Takes ownership of a new reference. A null `value` means its creation already failed with an
    // error set.
    if (!value) return false;
    Ref owned(value);
    if (PyDict_SetItemString(type->tp_dict, name, owned.get()) < 0) return false;
    // tp_dict was written behind the type's back, so its attribute cache must be invalidated.
    PyType_Modified(type);
    return true;
}

}  // namespace

PyTypeObject* create_safety_limits_type() {
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(limits_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(limits_dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
        {Py_tp_getset, limits_getset},
        {0, nullptr},
    };
    // The Ref releases the half-made type if adding any default attribute fails.
    Ref type(reinterpret_cast<PyObject*>(
        create_class("_vornel.SafetyLimits", static_cast<int>(sizeof(SafetyLimitsObject)), 0, slots)));
    if (!type) return nullptr;
    auto* type_object = reinterpret_cast<PyTypeObject*>(type.get());
    const auto defaults = default_limits();
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        // For example, SafetyLimits.DEFAULT_MAX_OBJECT_COUNT equals default_limits()[2].
        if (!set_class_attribute(type_object, kLimitDefaultNames[i], new_unsigned(defaults[i]))) return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(type.release());
}

PyTypeObject* create_pdf_object_id_type() {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<PdfObjectId>)},
        {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
        {Py_tp_getset, object_id_getset},
        {0, nullptr},
    };
    return create_view_class("_vornel.PdfObjectId", static_cast<int>(sizeof(Holder<PdfObjectId>)), slots);
}

PyTypeObject* create_validation_failure_type() {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationFailure>)},
        {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
        {Py_tp_getset, failure_getset},
        {0, nullptr},
    };
    return create_view_class("_vornel.ValidationFailure", static_cast<int>(sizeof(Holder<ValidationFailure>)), slots);
}

PyTypeObject* create_validation_counts_type() {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationCounts>)},
        {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
        {Py_tp_getset, counts_getset},
        {0, nullptr},
    };
    return create_view_class("_vornel.ValidationCounts", static_cast<int>(sizeof(Holder<ValidationCounts>)), slots);
}

PyTypeObject* create_pdf_document_type() {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<DocumentFacts>)},
        {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
        {Py_tp_getset, document_getset},
        {0, nullptr},
    };
    return create_view_class("_vornel.PdfDocument", static_cast<int>(sizeof(Holder<DocumentFacts>)), slots);
}

PyTypeObject* create_validation_report_type() {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationReport>)},
        {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
        {Py_tp_str, reinterpret_cast<void*>(report_str)},
        {Py_tp_getset, report_getset},
        {Py_tp_methods, report_methods},
        {0, nullptr},
    };
    return create_view_class("_vornel.ValidationReport", static_cast<int>(sizeof(Holder<ValidationReport>)), slots);
}

// An exact type match is enough, because the class is not created with Py_TPFLAGS_BASETYPE and so
// cannot be subclassed. Returns false before the type exists.
bool is_safety_limits(PyObject* object) {
    PyTypeObject* type = process_objects().safety_limits;
    return type && Py_TYPE(object) == type;
}

SafetyLimits core_limits(PyObject* limits) {
    // A null `limits` leaves all four limits at their defaults. Otherwise the values are copied by
    // kLimitNames index.
    SafetyLimits core;  // the two limits callers cannot set keep their defaults
    if (limits) {
        const auto& values = as_limits(limits)->values;
        core.max_input_size = values[0];
        core.max_decoded_stream_size = values[1];
        core.max_object_count = values[2];
        core.max_reference_depth = values[3];
    }
    return core;
}

// These are plain increments and decrements, not atomic ones. Each begin must be matched by one
// end, or assignment stays refused.
void begin_limits_read(PyObject* limits) { ++as_limits(limits)->readers; }
void end_limits_read(PyObject* limits) { --as_limits(limits)->readers; }

PyObject* wrap_report(ValidationReport&& report) {
    return make_holder(process_objects().validation_report, std::move(report));
}

}  // namespace vornel::python
