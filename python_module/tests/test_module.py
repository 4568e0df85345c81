"""The module object: its public names, the exception, the function
signatures, re-import, and the symbols the shared object exports."""

import importlib.util
import inspect
import shutil
import subprocess
import sys

import pytest

import _vornel

PUBLIC_NAMES = [
    "ValidationError",
    "ValidationProfile",
    "FailureCategory",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "ValidationCounts",
    "PdfDocument",
    "ValidationReport",
    "validate_file",
    "validate_file_with_profile",
    "validate_bytes",
    "validate_bytes_with_profile",
]

CLASS_NAMES = PUBLIC_NAMES[1:9]


def test_all_lists_the_public_names_in_order():
    assert _vornel.__all__ == PUBLIC_NAMES
    module_names = [name for name in vars(_vornel) if not name.startswith("__")]
    assert module_names == PUBLIC_NAMES
    assert _vornel.__name__ == "_vornel"
    assert _vornel.__doc__ == ""


def test_validation_error_is_a_plain_exception_subclass():
    error = _vornel.ValidationError
    assert error.__bases__ == (Exception,)
    assert error.__module__ == "_vornel"
    assert error.__name__ == "ValidationError"
    assert error.__doc__ is None
    assert _vornel.ValidationError("message").args == ("message",)


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_classes_belong_to_the_module_and_have_no_docstring(name):
    cls = getattr(_vornel, name)
    assert cls.__module__ == "_vornel"
    assert cls.__qualname__ == name
    assert cls.__doc__ is None


@pytest.mark.parametrize(
    "name, signature",
    [
        ("validate_file", "(path, limits=None)"),
        ("validate_file_with_profile", "(path, profile, limits=None)"),
        ("validate_bytes", "(data, limits=None)"),
        ("validate_bytes_with_profile", "(data, profile, limits=None)"),
    ],
)
def test_functions_document_only_their_signature(name, signature):
    function = getattr(_vornel, name)
    assert function.__text_signature__ == signature
    assert function.__doc__ is None
    assert str(inspect.signature(function)) == signature
    assert function.__module__ == "_vornel"
    for parameter in inspect.signature(function).parameters.values():
        assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD


@pytest.mark.parametrize("method", ["has_operational_failure", "exit_code", "to_json"])
def test_report_methods_document_only_their_signature(method):
    function = getattr(_vornel.ValidationReport, method)
    assert function.__text_signature__ == "($self)"
    assert function.__doc__ is None


def test_executing_the_module_again_reuses_the_process_wide_objects():
    module_spec = importlib.util.find_spec("_vornel")
    again = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(again)
    assert again is not _vornel
    assert again.__all__ == PUBLIC_NAMES
    for name in PUBLIC_NAMES[:9]:
        assert getattr(again, name) is getattr(_vornel, name)
    assert again.ValidationProfile.PDF_UA_1 is _vornel.ValidationProfile.PDF_UA_1


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm is not installed")
def test_the_shared_object_exports_only_its_init_function():
    output = subprocess.run(
        ["nm", "-D", "--defined-only", _vornel.__file__], capture_output=True, text=True, check=True
    ).stdout
    exported = [line.split()[-1] for line in output.splitlines() if line.strip()]
    assert exported == ["PyInit__vornel"]


@pytest.mark.skipif(sys.version_info < (3, 12), reason="per-interpreter module checks exist from Python 3.12")
def test_the_module_refuses_to_load_in_a_subinterpreter():
    # The class types and enumeration members are process-wide, so an
    # interpreter with its own lock must not import the module.
    interpreters = pytest.importorskip("_interpreters" if sys.version_info >= (3, 13) else "_xxsubinterpreters")
    interpreter = interpreters.create()
    try:
        try:
            outcome = str(interpreters.run_string(interpreter, "import _vornel"))
        except Exception as error:  # noqa: BLE001 - 3.12 raises, 3.13 returns the failure
            outcome = str(error)
    finally:
        interpreters.destroy(interpreter)
    assert "does not support loading in subinterpreters" in outcome
