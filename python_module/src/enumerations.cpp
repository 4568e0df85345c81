// _vornel.ValidationProfile and _vornel.FailureCategory: one shared,
// immutable object per value, reached through class attributes. Members
// convert to int, compare equal only to members of the same class with the
// same value, cannot be ordered, and hash by their value alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "objects.hpp"

namespace vornel::python {

namespace {

// Layout of every member object: the object header followed by the one value byte that hashing,
// comparison, int() and repr all read.
struct EnumMember {
    PyObject_HEAD
    std::uint8_t value;
};

// Reads the value byte without checking the type, so callers must pass a member of one of the two
// classes.
std::uint8_t member_value(PyObject* self) { return reinterpret_cast<EnumMember*>(self)->value; }

// Indexed by member value: the attribute at position i gets value i, so this order fixes each
// name's value and has to match kProfileReprs entry for entry.
constexpr std::array<const char*, 13> kProfileAttributes = {
    "PDF_A_1B", "PDF_A_1A", "PDF_A_2B", "PDF_A_2A", "PDF_A_2U", "PDF_A_3B", "PDF_A_3A",
    "PDF_A_3U", "PDF_A_4",  "PDF_A_4E", "PDF_A_4F", "PDF_UA_1", "PDF_UA_2",
};

constexpr std::array<const char*, 13> kProfileReprs = {
    "ValidationProfile.PDF_A_1B", "ValidationProfile.PDF_A_1A", "ValidationProfile.PDF_A_2B",
    "ValidationProfile.PDF_A_2A", "ValidationProfile.PDF_A_2U", "ValidationProfile.PDF_A_3B",
    "ValidationProfile.PDF_A_3A", "ValidationProfile.PDF_A_3U", "ValidationProfile.PDF_A_4",
    "ValidationProfile.PDF_A_4E", "ValidationProfile.PDF_A_4F", "ValidationProfile.PDF_UA_1",
    "ValidationProfile.PDF_UA_2",
};

// Same indexing rule as kProfileAttributes: position in the array is the member's value.
constexpr std::array<const char*, 4> kCategoryAttributes = {"OPERATIONAL", "PARSER", "METADATA", "CONFORMANCE"};

constexpr std::array<const char*, 4> kCategoryReprs = {
    "FailureCategory.OPERATIONAL",
    "FailureCategory.PARSER",
    "FailureCategory.METADATA",
    "FailureCategory.CONFORMANCE",
};

// SipHash-1-3 with a 128-bit key of zeros over the eight little-endian bytes
// of `value`: one compression round per message block, three finalisation
// rounds.
std::uint64_t siphash13_of_u64(std::uint64_t value) {
    // Every shift used below is between 13 and 32, so neither operand shift is 0 or 64 and both
    // stay defined.
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    // The one full block: the value itself (little-endian bytes read as a
    // little-endian word give the value back).
    v3 ^= value;
    // Compression over the single message block; the XOR into v0 afterwards completes the block.
    round();
    v0 ^= value;
    // The final block holds only the message length (8) in its top byte.
    const std::uint64_t last = std::uint64_t{8} << 56;
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    // Finalisation: three rounds after the v2 tweak; the four state words are folded into the
    // result.
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The hash depends only on the value byte, so PDF_A_1A (value 1) hashes the same in every process.
Py_hash_t member_hash(PyObject* self) {
    const auto hash = static_cast<Py_hash_t>(siphash13_of_u64(member_value(self)));
    // Python treats -1 from a hash slot as an error signal, so that one result is mapped to -2.
    return hash == -1 ? -2 : hash;
}

PyObject* member_richcompare(PyObject* self, PyObject* other, int op) {
    // Any op code outside the six comparisons gets NotImplemented.
    if (op < Py_LT || op > Py_GE) Py_RETURN_NOTIMPLEMENTED;
    // A member of the other class, or any foreign object, gets NotImplemented, so == falls back to
    // identity and gives False.
    if (Py_TYPE(other) != Py_TYPE(self)) Py_RETURN_NOTIMPLEMENTED;
    const bool equal = member_value(self) == member_value(other);
    switch (op) {
        case Py_EQ:
            return PyBool_FromLong(equal);
        case Py_NE:
            return PyBool_FromLong(!equal);
        // Ordering is refused: with NotImplemented from both sides, Python raises TypeError for a
        // < b.
        default:
            Py_RETURN_NOTIMPLEMENTED;
    }
}

PyObject* member_int(PyObject* self) { return PyLong_FromLong(member_value(self)); }

// Instances of a heap type each hold a reference to their type; it is dropped only after the
// memory is freed through the type's own tp_free.
void member_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* profile_repr(PyObject* self) {
    const std::uint8_t value = member_value(self);
    // A value with no table entry renders as "ValidationProfile.?" rather than indexing past the
    // array.
    return PyUnicode_FromString(value < kProfileReprs.size() ? kProfileReprs[value] : "ValidationProfile.?");
}

PyObject* category_repr(PyObject* self) {
    const std::uint8_t value = member_value(self);
    return PyUnicode_FromString(value < kCategoryReprs.size() ? kCategoryReprs[value] : "FailureCategory.?");
}

// Creates an immutable, non-instantiable class with one member per value.
template <std::size_t N>
PyTypeObject* create_enumeration(const char* name, reprfunc repr, const std::array<const char*, N>& attributes,
                                 std::array<PyObject*, N>& members) {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(member_dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_str, reinterpret_cast<void*>(repr)},
        {Py_tp_hash, reinterpret_cast<void*>(member_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(member_richcompare)},
        {Py_nb_int, reinterpret_cast<void*>(member_int)},
        {0, nullptr},
    };
    // Basic size is sizeof(EnumMember) and item size 0; without Py_TPFLAGS_BASETYPE the class
    // cannot be subclassed either.
    PyType_Spec type_spec = {
        name,
        static_cast<int>(sizeof(EnumMember)),
        0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
        slots,
    };
    Ref type(PyType_FromSpec(&type_spec));
    if (!type) return nullptr;
    auto* type_object = reinterpret_cast<PyTypeObject*>(type.get());
    // Owned references: any early return drops every member made so far together with the type,
    // leaving `members` untouched.
    std::array<Ref, N> created;
    for (std::size_t i = 0; i < N; ++i) {
        created[i] = Ref(type_object->tp_alloc(type_object, 0));
        if (!created[i]) return nullptr;
        reinterpret_cast<EnumMember*>(created[i].get())->value = static_cast<std::uint8_t>(i);
        // The class is immutable from Python; its members are put in place
        // here, before anyone can see it, in value order.
        if (PyDict_SetItemString(type_object->tp_dict, attributes[i], created[i].get()) < 0) return nullptr;
    }
    // tp_dict was written directly, so the type's attribute cache is invalidated.
    PyType_Modified(type_object);
    // Ownership passes to the caller only once all N members exist, so the caller gets all of them
    // or none.
    for (std::size_t i = 0; i < N; ++i) members[i] = created[i].release();
    return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace

PyTypeObject* create_validation_profile_type(std::array<PyObject*, 13>& members) {
    return create_enumeration("_vornel.ValidationProfile", profile_repr, kProfileAttributes, members);
}

PyTypeObject* create_failure_category_type(std::array<PyObject*, 4>& members) {
    return create_enumeration("_vornel.FailureCategory", category_repr, kCategoryAttributes, members);
}

PyObject* profile_member(ValidationProfile profile) {
    const auto index = static_cast<std::size_t>(profile);
    // An out-of-range value, or a slot still null before the module has run, both end in the
    // SystemError below.
    PyObject* member = index < 13 ? process_objects().profile_members[index] : nullptr;
    if (!member) {
        PyErr_SetString(PyExc_SystemError, "_vornel.ValidationProfile is not initialised");
        return nullptr;
    }
    // Returns a new reference to the shared member; no new object is made.
    return Py_NewRef(member);
}

PyObject* category_member(FailureCategory category) {
    const auto index = static_cast<std::size_t>(category);
    PyObject* member = index < 4 ? process_objects().category_members[index] : nullptr;
    if (!member) {
        PyErr_SetString(PyExc_SystemError, "_vornel.FailureCategory is not initialised");
        return nullptr;
    }
    return Py_NewRef(member);
}

bool is_profile_member(PyObject* object) {
    PyTypeObject* type = process_objects().validation_profile;
    // An exact type check is enough because the class cannot be subclassed; before initialisation
    // the type is null and nothing matches.
    return type && Py_TYPE(object) == type;
}

// No type check here; the object is expected to have passed is_profile_member first.
ValidationProfile profile_value(PyObject* member) {
    return static_cast<ValidationProfile>(member_value(member));
}

}  // namespace vornel::python
