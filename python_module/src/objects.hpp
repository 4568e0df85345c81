// The process-wide objects of the _vornel module (the exception type, the
// eight class types and one shared object per enumeration member) and the
// conversions between core values and Python objects.
//
// Everything here is created once, by the module's execution function while
// the import machinery serialises it, and is never freed. A module imported
// again in the same process reuses the same objects. The objects assume a
// single interpreter per process.
#pragma once

#include "support.hpp"

#include <array>
#include <cstdint>

#include "document/safety_limits.hpp"
#include "report/report.hpp"

namespace vornel::python {

struct ProcessObjects {
    PyObject* validation_error = nullptr;
    PyTypeObject* validation_profile = nullptr;
    PyTypeObject* failure_category = nullptr;
    PyTypeObject* safety_limits = nullptr;
    PyTypeObject* pdf_object_id = nullptr;
    PyTypeObject* validation_failure = nullptr;
    PyTypeObject* validation_counts = nullptr;
    PyTypeObject* pdf_document = nullptr;
    PyTypeObject* validation_report = nullptr;
    std::array<PyObject*, 13> profile_members{};
    std::array<PyObject*, 4> category_members{};
};

// The one record of the process. Written only by create_process_objects.
ProcessObjects& process_objects();

// Creates whatever of the process-wide objects does not exist yet. Returns
// false with a Python error set when a creation fails; what was created
// before stays and is reused by the next attempt.
bool create_process_objects();

// Creators of the class types, each returning a new type (null with the
// error set). The enumeration creators also create one member per value,
// stored in `members` as new references and set as class attributes.
PyTypeObject* create_validation_profile_type(std::array<PyObject*, 13>& members);
PyTypeObject* create_failure_category_type(std::array<PyObject*, 4>& members);
PyTypeObject* create_safety_limits_type();
PyTypeObject* create_pdf_object_id_type();
PyTypeObject* create_validation_failure_type();
PyTypeObject* create_validation_counts_type();
PyTypeObject* create_pdf_document_type();
PyTypeObject* create_validation_report_type();

// The shared member object of a value, as a new reference.
PyObject* profile_member(ValidationProfile profile);
PyObject* category_member(FailureCategory category);

// Whether an object is a _vornel.ValidationProfile member, and its value.
bool is_profile_member(PyObject* object);
ValidationProfile profile_value(PyObject* member);

// _vornel.SafetyLimits: whether an object is one, the core limit record it
// describes (the two fixed limits at their defaults), and the shared
// borrow that a validation holds while it runs without the interpreter lock.
bool is_safety_limits(PyObject* object);
SafetyLimits core_limits(PyObject* limits);
void begin_limits_read(PyObject* limits);
void end_limits_read(PyObject* limits);

// A new _vornel.ValidationReport owning the report (moved in).
PyObject* wrap_report(ValidationReport&& report);

}  // namespace vornel::python
