"""Argument binding and conversion of the four functions: the errors, their
notes, and the order in which arguments are looked at."""

import os

import pytest

import _vornel

Profile = _vornel.ValidationProfile


class BytesPath:
    def __fspath__(self):
        return b"/tmp/vornel-bytes-path.pdf"


class NotAPath:
    pass


def missing_path(tmp_path):
    return tmp_path / "missing.pdf"


# (call, error type, exact message or None for the interpreter's own, the
# parameter named by the note)
CONVERSION_ERRORS = [
    (lambda p: _vornel.validate_bytes(bytearray(b"%PDF")), TypeError,
     "'bytearray' object is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes(memoryview(b"%PDF")), TypeError,
     "'memoryview' object is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes("%PDF"), TypeError, "'str' object is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes(None), TypeError, "'None' is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes_with_profile(bytearray(), Profile.PDF_A_1B), TypeError,
     "'bytearray' object is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes_with_profile(b"", 11), TypeError,
     "'int' object is not an instance of 'ValidationProfile'", "profile"),
    (lambda p: _vornel.validate_bytes_with_profile(b"", _vornel.FailureCategory.OPERATIONAL), TypeError,
     "'FailureCategory' object is not an instance of 'ValidationProfile'", "profile"),
    (lambda p: _vornel.validate_bytes_with_profile(b"", None), TypeError,
     "'None' is not an instance of 'ValidationProfile'", "profile"),
    (lambda p: _vornel.validate_file_with_profile(p, 11), TypeError,
     "'int' object is not an instance of 'ValidationProfile'", "profile"),
    (lambda p: _vornel.validate_bytes(b"", limits=5), TypeError,
     "'int' object is not an instance of 'SafetyLimits'", "limits"),
    (lambda p: _vornel.validate_bytes(b"", {"max_input_size": 1}), TypeError,
     "'dict' object is not an instance of 'SafetyLimits'", "limits"),
    (lambda p: _vornel.validate_file_with_profile(p, Profile.PDF_A_1B, Profile.PDF_A_1B), TypeError,
     "'ValidationProfile' object is not an instance of 'SafetyLimits'", "limits"),
    (lambda p: _vornel.validate_file(os.fsencode(p)), TypeError, "'bytes' object is not an instance of 'str'",
     "path"),
    (lambda p: _vornel.validate_file_with_profile(BytesPath(), Profile.PDF_A_1B), TypeError,
     "'bytes' object is not an instance of 'str'", "path"),
    (lambda p: _vornel.validate_file(3), TypeError, None, "path"),
    (lambda p: _vornel.validate_file(None), TypeError, None, "path"),
    (lambda p: _vornel.validate_file(NotAPath()), TypeError, None, "path"),
    (lambda p: _vornel.validate_file(str(p) + "\0x"), ValueError, None, "path"),
    # The first failing conversion wins; later arguments are not looked at.
    (lambda p: _vornel.validate_file_with_profile(3, 11, 5), TypeError, None, "path"),
    (lambda p: _vornel.validate_bytes_with_profile(None, None, 5), TypeError,
     "'None' is not an instance of 'bytes'", "data"),
    (lambda p: _vornel.validate_bytes_with_profile(b"", 11, 5), TypeError,
     "'int' object is not an instance of 'ValidationProfile'", "profile"),
]


@pytest.mark.parametrize("call, error, message, parameter", CONVERSION_ERRORS)
def test_conversion_errors_carry_a_note_naming_the_parameter(tmp_path, call, error, message, parameter):
    with pytest.raises(error) as info:
        call(missing_path(tmp_path))
    assert type(info.value) is error
    assert info.value.__notes__ == [f"while processing '{parameter}'"]
    if message is not None:
        assert str(info.value) == message


def test_path_errors_are_those_of_the_fspath_protocol():
    for value in (3, None, NotAPath()):
        with pytest.raises(TypeError) as ours:
            _vornel.validate_file(value)
        with pytest.raises(TypeError) as theirs:
            os.fspath(value)
        assert str(ours.value) == str(theirs.value)


def test_a_profile_error_leaves_the_file_untouched(tmp_path):
    # A missing file would give an "INPUT-IO-001" report; the profile error
    # comes first.
    with pytest.raises(TypeError):
        _vornel.validate_file_with_profile(missing_path(tmp_path), 11)


BINDING_ERRORS = [
    (lambda: _vornel.validate_file(), "validate_file()", "'path'"),
    (lambda: _vornel.validate_file("a", None, None), "validate_file()", "positional"),
    (lambda: _vornel.validate_file("a", bogus=1), "validate_file() got an unexpected keyword argument 'bogus'", None),
    (lambda: _vornel.validate_file("a", path="b"), "validate_file()", "'path'"),
    (lambda: _vornel.validate_bytes(), "validate_bytes()", "'data'"),
    (lambda: _vornel.validate_bytes(data=b"", path="x"),
     "validate_bytes() got an unexpected keyword argument 'path'", None),
    (lambda: _vornel.validate_bytes_with_profile(b""), "validate_bytes_with_profile()", "'profile'"),
    (lambda: _vornel.validate_file_with_profile(profile=Profile.PDF_A_1B), "validate_file_with_profile()", "'path'"),
    (lambda: _vornel.validate_bytes_with_profile(b"", Profile.PDF_A_1B, None, None),
     "validate_bytes_with_profile()", "positional"),
    (lambda: _vornel.validate_bytes_with_profile(b"", Profile.PDF_A_1B, limits=None, profile=Profile.PDF_A_1B),
     "validate_bytes_with_profile()", "'profile'"),
]


@pytest.mark.parametrize("call, start, detail", BINDING_ERRORS)
def test_binding_errors_are_type_errors_naming_the_function(call, start, detail):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(start)
    if detail is not None:
        assert detail in str(info.value)
    assert not getattr(info.value, "__notes__", None)


def test_keyword_arguments_bind_like_positional_ones():
    # Binding succeeds when all arguments are given by keyword; the bad data
    # is then reported by conversion, not by binding.
    with pytest.raises(TypeError) as info:
        _vornel.validate_bytes_with_profile(limits=None, profile=Profile.PDF_A_1B, data=bytearray())
    assert info.value.__notes__ == ["while processing 'data'"]
