"""SafetyLimits: keyword construction, conversions and their errors, the
setters, the class constants and the repr; the other classes cannot be
created from Python."""

import pytest

import _vornel

SafetyLimits = _vornel.SafetyLimits

LIMITS = ["max_input_size", "max_decoded_stream_size", "max_object_count", "max_reference_depth"]
DEFAULTS = {
    "max_input_size": 268435456,
    "max_decoded_stream_size": 33554432,
    "max_object_count": 1000000,
    "max_reference_depth": 256,
}
MAX_U64 = 2**64 - 1


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_defaults_repr_and_class_constants():
    limits = SafetyLimits()
    for name, value in DEFAULTS.items():
        assert getattr(limits, name) == value
        constant = "DEFAULT_" + name.upper()
        assert getattr(SafetyLimits, constant) == value
        assert getattr(limits, constant) == value
        assert type(getattr(SafetyLimits, constant)) is int
    assert repr(limits) == (
        "SafetyLimits(max_input_size=268435456, max_decoded_stream_size=33554432, "
        "max_object_count=1000000, max_reference_depth=256)"
    )
    assert SafetyLimits(**{name: None for name in LIMITS}).__repr__() == repr(limits)


@pytest.mark.parametrize("name", LIMITS)
@pytest.mark.parametrize("value, expected", [(0, 0), (MAX_U64, MAX_U64), (True, 1), (Index(7), 7)])
def test_accepted_values(name, value, expected):
    limits = SafetyLimits(**{name: value})
    assert getattr(limits, name) == expected
    assert type(getattr(limits, name)) is int
    for other in LIMITS:
        if other != name:
            assert getattr(limits, other) == DEFAULTS[other]
    changed = SafetyLimits()
    setattr(changed, name, value)
    assert getattr(changed, name) == expected


def test_repr_shows_every_value():
    limits = SafetyLimits(max_input_size=1, max_decoded_stream_size=2, max_object_count=3, max_reference_depth=MAX_U64)
    assert repr(limits) == (
        "SafetyLimits(max_input_size=1, max_decoded_stream_size=2, max_object_count=3, "
        f"max_reference_depth={MAX_U64})"
    )


REJECTED = [
    (-1, OverflowError),
    (2**64, OverflowError),
    (1.5, TypeError),
    ("5", TypeError),
    (Index(-3), OverflowError),
]


@pytest.mark.parametrize("name", LIMITS)
@pytest.mark.parametrize("value, error", REJECTED)
def test_rejected_values_keep_the_interpreter_error_and_name_the_limit(name, value, error):
    with pytest.raises(error) as constructed:
        SafetyLimits(**{name: value})
    assert constructed.value.__notes__ == [f"while processing '{name}'"]
    limits = SafetyLimits()
    with pytest.raises(error) as assigned:
        setattr(limits, name, value)
    assert assigned.value.__notes__ == [f"while processing '{name}'"]
    assert str(assigned.value) == str(constructed.value)
    assert "while processing" not in str(assigned.value)
    assert getattr(limits, name) == DEFAULTS[name]


def test_interpreter_messages_stay_unchanged():
    with pytest.raises(TypeError) as not_integer:
        SafetyLimits(max_input_size=1.5)
    assert str(not_integer.value) == "'float' object cannot be interpreted as an integer"
    with pytest.raises(OverflowError) as negative:
        SafetyLimits(max_reference_depth=-1)
    with pytest.raises(OverflowError) as native:
        int.to_bytes(-1, 8, "little", signed=False)  # the same conversion refusal
    assert negative.value.__notes__ == ["while processing 'max_reference_depth'"]
    assert "negative" in str(negative.value) and "negative" in str(native.value)


def test_arguments_are_converted_in_the_listed_order():
    with pytest.raises(TypeError) as info:
        SafetyLimits(max_reference_depth=-1, max_input_size=1.5)
    assert info.value.__notes__ == ["while processing 'max_input_size'"]


def test_constructor_takes_known_keywords_only():
    with pytest.raises(TypeError):
        SafetyLimits(1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'max_revisions'"):
        SafetyLimits(max_revisions=3)
    with pytest.raises(TypeError):
        SafetyLimits(max_total_content_size=3)


@pytest.mark.parametrize("name", LIMITS)
def test_assignment_refuses_none_and_deletion(name):
    limits = SafetyLimits()
    with pytest.raises(TypeError) as info:
        setattr(limits, name, None)
    assert info.value.__notes__ == [f"while processing '{name}'"]
    with pytest.raises(AttributeError, match=r"^property has no deleter$"):
        delattr(limits, name)
    assert getattr(limits, name) == DEFAULTS[name]


def test_limits_objects_compare_by_identity_and_take_no_other_attributes():
    first, second = SafetyLimits(), SafetyLimits()
    assert first != second
    assert first == first
    with pytest.raises(AttributeError):
        first.max_revisions = 3
    with pytest.raises(TypeError):
        SafetyLimits.DEFAULT_MAX_INPUT_SIZE = 1


@pytest.mark.parametrize(
    "name", ["PdfObjectId", "ValidationFailure", "ValidationCounts", "PdfDocument", "ValidationReport"]
)
def test_result_classes_cannot_be_created(name):
    with pytest.raises(TypeError):
        getattr(_vornel, name)()
