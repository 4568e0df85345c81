// The _vornel extension module: a thin layer over the validation core.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

PyModuleDef_Slot module_slots[] = {
#if PY_VERSION_HEX >= 0x030C0000
    // The module keeps process-wide type objects and singletons, which must
    // not be shared between interpreters that each hold their own lock.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_vornel",
    "Validation of PDF files against PDF/A and PDF/UA.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__vornel(void) { return PyModuleDef_Init(&module_def); }
