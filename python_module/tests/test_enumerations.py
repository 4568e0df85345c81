"""ValidationProfile and FailureCategory: shared members, int conversion,
equality within one class only, no ordering, SipHash-1-3 hashes."""

import operator
import os
import subprocess
import sys

import pytest

import _vornel

Profile = _vornel.ValidationProfile
Category = _vornel.FailureCategory

PROFILES = [
    "PDF_A_1B",
    "PDF_A_1A",
    "PDF_A_2B",
    "PDF_A_2A",
    "PDF_A_2U",
    "PDF_A_3B",
    "PDF_A_3A",
    "PDF_A_3U",
    "PDF_A_4",
    "PDF_A_4E",
    "PDF_A_4F",
    "PDF_UA_1",
    "PDF_UA_2",
]
CATEGORIES = ["OPERATIONAL", "PARSER", "METADATA", "CONFORMANCE"]

MEMBERS = [(Profile, "ValidationProfile", name, value) for value, name in enumerate(PROFILES)] + [
    (Category, "FailureCategory", name, value) for value, name in enumerate(CATEGORIES)
]


def siphash13(key: bytes, message: bytes) -> int:
    """Reference SipHash-1-3 (one compression round, three finalisation
    rounds), unsigned 64-bit result."""
    mask = (1 << 64) - 1

    def rotl(x, b):
        return ((x << b) | (x >> (64 - b))) & mask

    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]

    def sipround():
        v[0] = (v[0] + v[1]) & mask
        v[1] = rotl(v[1], 13) ^ v[0]
        v[0] = rotl(v[0], 32)
        v[2] = (v[2] + v[3]) & mask
        v[3] = rotl(v[3], 16) ^ v[2]
        v[0] = (v[0] + v[3]) & mask
        v[3] = rotl(v[3], 21) ^ v[0]
        v[2] = (v[2] + v[1]) & mask
        v[1] = rotl(v[1], 17) ^ v[2]
        v[2] = rotl(v[2], 32)

    whole = len(message) - len(message) % 8
    for start in range(0, whole, 8):
        m = int.from_bytes(message[start : start + 8], "little")
        v[3] ^= m
        sipround()
        v[0] ^= m
    last = int.from_bytes(message[whole:], "little") | ((len(message) & 0xFF) << 56)
    v[3] ^= last
    sipround()
    v[0] ^= last
    v[2] ^= 0xFF
    for _ in range(3):
        sipround()
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def expected_hash(value: int) -> int:
    result = siphash13(bytes(16), value.to_bytes(8, "little"))
    if result >= 1 << 63:
        result -= 1 << 64
    return -2 if result == -1 else result


@pytest.mark.parametrize("cls, class_name, name, value", MEMBERS)
def test_member_value_repr_and_identity(cls, class_name, name, value):
    member = getattr(cls, name)
    assert type(member) is cls
    assert int(member) == value
    assert repr(member) == f"{class_name}.{name}"
    assert str(member) == repr(member)
    assert getattr(cls, name) is member
    assert hash(member) == expected_hash(value)


def test_class_attributes_are_defined_in_value_order():
    for cls, names in [(Profile, PROFILES), (Category, CATEGORIES)]:
        members = [key for key, item in vars(cls).items() if type(item) is cls]
        assert members == names


def test_equality_is_by_value_within_one_class_only():
    assert Profile.PDF_UA_1 == Profile.PDF_UA_1
    assert not (Profile.PDF_UA_1 != Profile.PDF_UA_1)
    assert Profile.PDF_UA_1 != Profile.PDF_UA_2
    assert not (Profile.PDF_UA_1 == Profile.PDF_UA_2)
    # Other operands: NotImplemented on both sides, then identity.
    assert (Profile.PDF_UA_1 == 11) is False
    assert (Profile.PDF_UA_1 != 11) is True
    assert (Profile.PDF_A_1B == Category.OPERATIONAL) is False
    assert Profile.PDF_A_1B.__eq__(0) is NotImplemented
    assert Profile.PDF_A_1B.__eq__(Category.OPERATIONAL) is NotImplemented


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
def test_members_cannot_be_ordered(op):
    with pytest.raises(TypeError):
        op(Profile.PDF_A_1B, Profile.PDF_A_1A)
    with pytest.raises(TypeError):
        op(Category.PARSER, Category.PARSER)


def test_members_have_no_integer_index():
    with pytest.raises(TypeError):
        operator.index(Profile.PDF_A_1A)
    with pytest.raises(TypeError):
        [0, 1][Category.PARSER]


def test_hash_depends_on_the_value_only():
    assert hash(Profile.PDF_A_1B) == hash(Category.OPERATIONAL)
    assert hash(Profile.PDF_A_1B) == expected_hash(0)
    assert len({hash(getattr(Profile, name)) for name in PROFILES}) == len(PROFILES)
    assert len({hash(getattr(Category, name)) for name in CATEGORIES}) == len(CATEGORIES)
    table = {Profile.PDF_A_2B: "b", Category.METADATA: "m"}
    assert table[Profile.PDF_A_2B] == "b"
    assert table[Category.METADATA] == "m"
    assert Profile.PDF_A_2A not in table
    assert len({Profile.PDF_A_1B, Profile.PDF_A_1B, Category.OPERATIONAL}) == 2


@pytest.mark.skipif(sys.hash_info.algorithm != "siphash13", reason="the interpreter does not hash with SipHash-1-3")
def test_reference_siphash_agrees_with_the_interpreter():
    # With PYTHONHASHSEED=0 the interpreter hashes bytes with SipHash-1-3
    # under the zero key, which checks the reference implementation above.
    code = "print(hash(bytes(8)), hash(b'vornel-siphash'))"
    env = dict(os.environ, PYTHONHASHSEED="0")
    output = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, check=True)
    zero, longer = (int(text) for text in output.stdout.split())
    assert zero == expected_hash(0)
    reference = siphash13(bytes(16), b"vornel-siphash")
    assert longer == (reference - (1 << 64) if reference >= 1 << 63 else reference)


@pytest.mark.parametrize("cls", [Profile, Category])
def test_enumerations_cannot_be_created_or_changed(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls(0)
    member = next(item for item in vars(cls).values() if type(item) is cls)
    with pytest.raises(AttributeError):
        member.value  # noqa: B018 - members carry no other attributes
    with pytest.raises(AttributeError):
        member.extra = 1
    with pytest.raises(TypeError):
        setattr(cls, "EXTRA", member)
    assert cls.__doc__ is None
