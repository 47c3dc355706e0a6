/*
 * Defines the Python classes the validator exposes: two enumerations, a mutable SafetyLimits, and
 * immutable result classes for object ids, failures, counts, document summaries and reports. Each
 * class is a heap type built from a static slot table the first time its public accessor at the
 * end of the file is called, through a OnceObject. Result objects are allocated through those
 * accessors, and their C++ payload is constructed in place after allocation, so the matching
 * dealloc must destroy it. Enumeration instances are made once, together with their type, and kept
 * in their EnumKind so every lookup returns the same object. SafetyLimits guards its values with
 * an atomic borrow count: shared for reads and for LimitsBorrow, exclusive for attribute writes.
 */
#include "python/classes.h"

#include "base/siphash.h"
#include "text/debug_notation.h"
#include "rules/json_report.h"
#include "rules/profiles.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace tessora::python {

using rules::profiles::profile_from_number;
using rules::profiles::profile_number;
using rules::profiles::profile_variant_name;

namespace {

// ---------------------------------------------------------------------------
// Shared pieces

template <typename T>
T* as(PyObject* object) {
    // An unchecked cast; it is valid only when `object` really is an instance laid out as T, with
    // PyObject_HEAD first.
    return reinterpret_cast<T*>(object);
}

// Null in, null out: callers pass a type accessor's result straight in, so a failed type creation
// becomes a failed allocation. tp_alloc only provides memory; C++ members with constructors must
// still be placement-constructed by the caller.
template <typename T>
T* allocate(PyObject* type_object) {
    if (type_object == nullptr) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(type_object);
    return reinterpret_cast<T*>(type->tp_alloc(type, 0));
}

void dealloc_plain(PyObject* self) {
    // The type is read before tp_free, because `self` must not be touched once its memory is
    // freed.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their type
}

// Deallocation for objects with one C++ member that needs its destructor.
template <typename T, auto Member>
void dealloc_with_member(PyObject* self) {
    using M = std::remove_reference_t<decltype(as<T>(self)->*Member)>;
    (as<T>(self)->*Member).~M();
    // The member is destroyed first, while the object's memory still exists, and only then is the
    // memory freed.
    dealloc_plain(self);
}


// Repr text uses lowercase true/false instead of Python's True/False.
const char* lower_bool(bool value) { return value ? "true" : "false"; }

// No Py_TPFLAGS_BASETYPE, so these classes cannot be subclassed; immutable, so class attributes
// cannot be assigned from Python.
constexpr unsigned long kFinalType = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
// Calling the class from Python is refused; instances come only from the constructors in this
// file.
constexpr unsigned long kResultType = kFinalType | Py_TPFLAGS_DISALLOW_INSTANTIATION;

PyObject* make_type(PyType_Spec& spec) { return PyType_FromSpec(&spec); }

// Adds a class attribute to a type that is immutable from Python.
bool set_class_attribute(PyObject* type, const char* name, PyObject* value) {
    // The dict is written directly because setattr is refused on immutable types; every caller
    // then calls PyType_Modified so attribute caches see the new entry.
    PyObject* dict = reinterpret_cast<PyTypeObject*>(type)->tp_dict;
    return dict != nullptr && PyDict_SetItemString(dict, name, value) == 0;
}

// ---------------------------------------------------------------------------
// Enumerations

struct EnumObject {
    PyObject_HEAD
    uint8_t value;
};

// The position of each name is its variant number: repr indexes this table with the stored value.
// The static_asserts below tie each table's length to its count.
constexpr const char* kProfileConstants[] = {"PDF_A_1B", "PDF_A_1A", "PDF_A_2B", "PDF_A_2A", "PDF_A_2U",
                                             "PDF_A_3B", "PDF_A_3A", "PDF_A_3U", "PDF_A_4",  "PDF_A_4E",
                                             "PDF_A_4F", "PDF_UA_1", "PDF_UA_2"};
constexpr const char* kCategoryConstants[] = {"OPERATIONAL", "PARSER", "METADATA", "CONFORMANCE"};
static_assert(std::size(kProfileConstants) == size_t(kValidationProfileCount));
static_assert(std::size(kCategoryConstants) == size_t(kFailureCategoryCount));

// Everything one enumeration needs: its names, its lazily created type and its shared instances.
struct EnumKind {
    const char* type_name;
    const char* class_name;
    const char* const* constants;
    int count;
    OnceObject type;
    // Written while the type is created, before it is published.
    PyObject* instances[kValidationProfileCount] = {};
};

// `instances` is sized for profiles, the larger enumeration; categories use only their first four
// slots.
EnumKind g_profiles{"builtins.ValidationProfile", "ValidationProfile", kProfileConstants, kValidationProfileCount, {}};
EnumKind g_categories{"builtins.FailureCategory", "FailureCategory", kCategoryConstants, kFailureCategoryCount, {}};

// Anything whose type is not the profile type is taken to be a category, so this is only
// meaningful for instances of the two enumeration types.
EnumKind& kind_of(PyObject* self) {
    return reinterpret_cast<PyObject*>(Py_TYPE(self)) == g_profiles.type.peek() ? g_profiles : g_categories;
}

uint8_t enum_value(PyObject* self) { return as<EnumObject>(self)->value; }

// For example a ValidationProfile holding 2 prints as ValidationProfile.PDF_A_2B.
PyObject* enum_repr(PyObject* self) {
    const EnumKind& kind = kind_of(self);
    return PyUnicode_FromFormat("%s.%s", kind.class_name, kind.constants[enum_value(self)]);
}

Py_hash_t enum_hash(PyObject* self) {
    // The bytes are extracted by shifting, so value 3 becomes 03 00 00 ... on every host, whatever
    // its byte order.
    size_t word = enum_value(self);
    unsigned char bytes[sizeof(size_t)];
    for (size_t i = 0; i < sizeof(size_t); ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    // Both keys zero: the enumerations hash alike in every process, as the
    // variant number written as a little-endian machine word.
    const auto hash = static_cast<Py_hash_t>(siphash13(0, 0, {reinterpret_cast<const char*>(bytes), sizeof bytes}));
    // -1 means "error" to the interpreter's hash protocol, so a genuine hash of -1 is reported as
    // -2.
    return hash == -1 ? -2 : hash;
}

// Only == and != between two members of the same enumeration are answered. Anything else returns
// NotImplemented: mixed comparisons fall back to identity and ordering raises TypeError.
PyObject* enum_richcompare(PyObject* a, PyObject* b, int op) {
    if ((op == Py_EQ || op == Py_NE) && Py_TYPE(a) == Py_TYPE(b)) {
        const bool equal = enum_value(a) == enum_value(b);
        return PyBool_FromLong(op == Py_EQ ? equal : !equal);
    }
    Py_RETURN_NOTIMPLEMENTED;
}

// int(member) gives its variant number, the same index used for its name.
PyObject* enum_int(PyObject* self) { return PyLong_FromLong(enum_value(self)); }

PyObject* create_enum_type(EnumKind& kind) {
    // One static slot table serves both enumerations; the type name and constants come from
    // `kind`.
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(enum_repr)},
        {Py_tp_hash, reinterpret_cast<void*>(enum_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(enum_richcompare)},
        {Py_nb_int, reinterpret_cast<void*>(enum_int)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_plain)},
        {0, nullptr},
    };
    PyType_Spec spec{kind.type_name, int(sizeof(EnumObject)), 0, kResultType, slots};
    PyRef type = PyRef::steal(make_type(spec));
    if (!type) return nullptr;
    // These references own the new instances until they are published, so every early return below
    // releases the instances and the type.
    PyRef instances[kValidationProfileCount];
    for (int i = 0; i < kind.count; ++i) {
        auto* instance = allocate<EnumObject>(type.get());
        if (instance == nullptr) return nullptr;
        instance->value = uint8_t(i);
        instances[i] = PyRef::steal(reinterpret_cast<PyObject*>(instance));
        // The class dict takes its own reference, so each instance is held both by its attribute
        // and by `instances`.
        if (!set_class_attribute(type.get(), kind.constants[i], instances[i].get())) return nullptr;
    }
    // Needed after writing tp_dict directly; without it, cached attribute lookups could miss the
    // new constants.
    PyType_Modified(reinterpret_cast<PyTypeObject*>(type.get()));
    // A creation re-entered on this thread may have published its type and
    // instances meanwhile; this type is then dropped, and so are its instances.
    if (kind.type.peek() == nullptr) {
        // Ownership moves into `kind.instances`, which keeps each instance alive for as long as
        // the process runs.
        for (int i = 0; i < kind.count; ++i) kind.instances[i] = instances[i].release();
    }
    return type.release();
}

PyObject* enum_type(EnumKind& kind) {
    return kind.type.get([&] { return create_enum_type(kind); });
}

// `value` must be below `kind.count`; it indexes the instance table unchecked. The result is a new
// reference to the one shared instance.
PyObject* enum_instance(EnumKind& kind, int value) {
    if (enum_type(kind) == nullptr) return nullptr;
    PyObject* instance = kind.instances[value];
    Py_INCREF(instance);
    return instance;
}

// ---------------------------------------------------------------------------
// SafetyLimits

struct LimitsObject {
    PyObject_HEAD
    // Borrow flag: the number of shared borrows, or -1 while written.
    std::atomic<intptr_t> borrow;
    SafetyLimits limits;
};

// The index of a name here is the field index used by limit_field, set_limit_field, the keyword
// list and each getset closure; the constants table follows the same order.
constexpr const char* kLimitNames[] = {"max_input_size",          "max_decoded_stream_size",
                                       "max_total_decoded_content_size", "max_object_count",
                                       "max_reference_depth",     "max_xref_revisions"};
constexpr const char* kLimitConstants[] = {"DEFAULT_MAX_INPUT_SIZE",          "DEFAULT_MAX_DECODED_STREAM_SIZE",
                                           "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE", "DEFAULT_MAX_OBJECT_COUNT",
                                           "DEFAULT_MAX_REFERENCE_DEPTH",     "DEFAULT_MAX_XREF_REVISIONS"};
constexpr int kLimitCount = 6;

// Index 5, and any larger index, reads max_xref_revisions.
uint64_t limit_field(const SafetyLimits& l, int i) {
    switch (i) {
        case 0: return l.max_input_size;
        case 1: return l.max_decoded_stream_size;
        case 2: return l.max_total_decoded_content_size;
        case 3: return l.max_object_count;
        case 4: return l.max_reference_depth;
        default: return l.max_xref_revisions;
    }
}

// The casts to size_t narrow only values that convert_limit has already checked against
// limit_maximum for the same index.
void set_limit_field(SafetyLimits& l, int i, uint64_t v) {
    switch (i) {
        case 0: l.max_input_size = v; break;
        case 1: l.max_decoded_stream_size = size_t(v); break;
        case 2: l.max_total_decoded_content_size = size_t(v); break;
        case 3: l.max_object_count = size_t(v); break;
        case 4: l.max_reference_depth = size_t(v); break;
        default: l.max_xref_revisions = size_t(v); break;
    }
}

// The input size is 64-bit everywhere; the other limits are machine words.
uint64_t limit_maximum(int i) {
    // For example, on a 32-bit build fields 1 to 5 accept at most 4294967295, while max_input_size
    // still accepts any 64-bit value.
    return i == 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(std::numeric_limits<size_t>::max());
}

// Increments the count unless a writer holds -1. compare_exchange_weak reloads `current` on
// failure, so a writer that arrives during the loop is seen on the next pass.
bool try_shared_borrow(LimitsObject* o) {
    intptr_t current = o->borrow.load(std::memory_order_relaxed);
    do {
        if (current < 0) {
            PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
            return false;
        }
    } while (!o->borrow.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed));
    return true;
}

void release_shared_borrow(LimitsObject* o) { o->borrow.fetch_sub(1, std::memory_order_release); }

// Succeeds only from 0, so any reader or another writer makes it fail with RuntimeError.
bool try_exclusive_borrow(LimitsObject* o) {
    intptr_t expected = 0;
    if (!o->borrow.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed)) {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return false;
    }
    return true;
}

void release_exclusive_borrow(LimitsObject* o) { o->borrow.store(0, std::memory_order_release); }

// An int that fits `maximum`; the interpreter's TypeError or OverflowError
// otherwise, worded for `what` ("argument 'x'" or "attribute 'x'").
bool convert_limit(PyObject* value, uint64_t maximum, const std::string& what, uint64_t& out) {
    // PyNumber_Index accepts ints and objects with __index__ and raises TypeError for others,
    // floats included. A negative int makes the unsigned conversion raise OverflowError.
    PyRef index = PyRef::steal(PyNumber_Index(value));
    unsigned long long converted = 0;
    if (index) {
        converted = PyLong_AsUnsignedLongLong(index.get());
        // (2^64 - 1) is also a legal max_input_size, so only a pending error distinguishes failure
        // from that value.
        if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            index = PyRef();
        } else if (converted > maximum) {
            // For example, 2^32 given for max_object_count on a 32-bit build is rejected here.
            PyErr_SetString(PyExc_OverflowError, "int too big to convert");
            index = PyRef();
        }
    }
    // Every failed path reaches here with an exception pending, which prefix_pending_error rewords
    // with `what`.
    if (!index) {
        prefix_pending_error(what.c_str());
        return false;
    }
    out = converted;
    return true;
}

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        // The format "|$OOOOOO" makes all six arguments optional and keyword-only; an omitted
        // argument or None keeps the default from a default-constructed SafetyLimits.
        static const char* keywords[] = {kLimitNames[0], kLimitNames[1], kLimitNames[2], kLimitNames[3],
                                         kLimitNames[4], kLimitNames[5], nullptr};
        PyObject* values[kLimitCount] = {};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOOOOO:SafetyLimits", const_cast<char**>(keywords),
                                         &values[0], &values[1], &values[2], &values[3], &values[4], &values[5])) {
            return nullptr;
        }
        SafetyLimits limits;
        // All arguments are converted before allocation, so a bad argument leaves nothing to free.
        for (int i = 0; i < kLimitCount; ++i) {
            if (values[i] == nullptr || values[i] == Py_None) continue;
            uint64_t converted = 0;
            if (!convert_limit(values[i], limit_maximum(i), std::string("argument '") + kLimitNames[i] + "'",
                               converted)) {
                return nullptr;
            }
            set_limit_field(limits, i, converted);
        }
        auto* self = reinterpret_cast<LimitsObject*>(type->tp_alloc(type, 0));
        if (self == nullptr) return nullptr;
        // tp_alloc returns raw memory, so both members are constructed in place; the borrow starts
        // at 0, unborrowed.
        new (&self->borrow) std::atomic<intptr_t>(0);
        new (&self->limits) SafetyLimits(limits);
        return reinterpret_cast<PyObject*>(self);
    });
}

PyObject* limits_get(PyObject* self, void* closure) {
    auto* o = as<LimitsObject>(self);
    if (!try_shared_borrow(o)) return nullptr;
    // The closure is the field index from the getset table; the borrow is held only for the read.
    const uint64_t value = limit_field(o->limits, int(reinterpret_cast<intptr_t>(closure)));
    release_shared_borrow(o);
    return PyLong_FromUnsignedLongLong(value);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
    return guard<int>(-1, [&]() -> int {
        // A null value means `del obj.attr`, which is refused.
        if (value == nullptr) {
            PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
            return -1;
        }
        const int i = int(reinterpret_cast<intptr_t>(closure));
        uint64_t converted = 0;
        // Conversion runs before the exclusive borrow, so Python code reached through __index__
        // that reads this object does not hit "Already borrowed".
        if (!convert_limit(value, limit_maximum(i), std::string("attribute '") + kLimitNames[i] + "'", converted)) {
            return -1;
        }
        auto* o = as<LimitsObject>(self);
        // Fails with RuntimeError while any shared borrow is held, for example while a
        // LimitsBorrow is holding these limits.
        if (!try_exclusive_borrow(o)) return -1;
        set_limit_field(o->limits, i, converted);
        release_exclusive_borrow(o);
        return 0;
    });
}

PyObject* limits_repr(PyObject* self) {
    auto* o = as<LimitsObject>(self);
    if (!try_shared_borrow(o)) return nullptr;
    // The values are copied under the borrow, so formatting runs without holding it.
    const SafetyLimits l = o->limits;
    release_shared_borrow(o);
    return PyUnicode_FromFormat(
        "SafetyLimits(max_input_size=%llu, max_decoded_stream_size=%zu, max_total_decoded_content_size=%zu, "
        "max_object_count=%zu, max_reference_depth=%zu, max_xref_revisions=%zu)",
        static_cast<unsigned long long>(l.max_input_size), l.max_decoded_stream_size,
        l.max_total_decoded_content_size, l.max_object_count, l.max_reference_depth, l.max_xref_revisions);
}

// Builds one read-write attribute whose closure carries its field index.
#define TESSORA_LIMIT_GETSET(i) \
    {kLimitNames[i], limits_get, limits_set, nullptr, reinterpret_cast<void*>(intptr_t(i))}

PyGetSetDef kLimitsGetSet[] = {
    TESSORA_LIMIT_GETSET(0), TESSORA_LIMIT_GETSET(1), TESSORA_LIMIT_GETSET(2), TESSORA_LIMIT_GETSET(3),
    TESSORA_LIMIT_GETSET(4), TESSORA_LIMIT_GETSET(5), {nullptr, nullptr, nullptr, nullptr, nullptr},
};
#undef TESSORA_LIMIT_GETSET

OnceObject g_limits_type;

PyObject* create_limits_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(limits_new)},
        {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
        {Py_tp_getset, kLimitsGetSet},
        {Py_tp_doc, const_cast<char*>(
                        "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
                        "max_total_decoded_content_size=None, max_object_count=None, max_reference_depth=None, "
                        "max_xref_revisions=None)\n--\n\n"
                        "The bounds of one validation. max_total_decoded_content_size bounds three totals, "
                        "counted apart: decoded content streams; font programs, CMaps and font maps; and every "
                        "other stream decoded (XMP metadata, ICC profiles, XFA, embedded files, the filters "
                        "before an image codec, tint transforms). The validations of embedded PDF files "
                        "share one set of these totals of their own, with the same bounds.")},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_plain)},  // both members are trivially destructible
        {0, nullptr},
    };
    // Guarantees that dealloc_plain, which runs no destructor, is enough for this type.
    static_assert(std::is_trivially_destructible_v<SafetyLimits> &&
                  std::is_trivially_destructible_v<std::atomic<intptr_t>>);
    PyType_Spec spec{"builtins.SafetyLimits", int(sizeof(LimitsObject)), 0, kFinalType, slots};
    PyRef type = PyRef::steal(make_type(spec));
    if (!type) return nullptr;
    // The DEFAULT_* class attributes are read from a default-constructed SafetyLimits, so they
    // always match what omitted constructor arguments give.
    const SafetyLimits defaults;
    for (int i = 0; i < kLimitCount; ++i) {
        PyRef value = PyRef::steal(PyLong_FromUnsignedLongLong(limit_field(defaults, i)));
        if (!value || !set_class_attribute(type.get(), kLimitConstants[i], value.get())) return nullptr;
    }
    PyType_Modified(reinterpret_cast<PyTypeObject*>(type.get()));
    return type.release();
}

// ---------------------------------------------------------------------------
// Result classes

struct ObjectIdObject {
    PyObject_HEAD
    PdfObjectId id;
};

struct FailureObject {
    PyObject_HEAD
    ValidationFailure failure;
};

// The counts are copied out of the report, so a ValidationCounts holds no reference to it.
struct CountsObject {
    PyObject_HEAD
    size_t total;
    size_t passed;
    size_t failed;
};

// Only these four values of a PdfDocument are exposed to Python, and only they are copied into the
// object.
struct DocumentSummary {
    std::string version;
    bool encrypted = false;
    size_t page_count = 0;
    size_t object_count = 0;
};

struct DocumentObject {
    PyObject_HEAD
    DocumentSummary document;
};

struct ReportObject {
    PyObject_HEAD
    ValidationReport report;
};

// Objects are allocated first and their C++ member moved in after, which
// must not throw, so that a half-built object is never destroyed.
static_assert(std::is_nothrow_move_constructible_v<ValidationFailure>);
static_assert(std::is_nothrow_move_constructible_v<DocumentSummary>);
static_assert(std::is_nothrow_move_constructible_v<ValidationReport>);

OnceObject g_object_id_type, g_failure_type, g_counts_type, g_document_type, g_report_type;

PyObject* new_object_id(PdfObjectId id) {
    // Returns a new reference, or null when creating the type or allocating fails.
    auto* o = allocate<ObjectIdObject>(pdf_object_id_type());
    if (o == nullptr) return nullptr;
    o->id = id;
    return reinterpret_cast<PyObject*>(o);
}

// Takes the failure by value and moves it in; report_failures therefore copies each failure it
// wraps.
PyObject* new_failure(ValidationFailure failure) {
    auto* o = allocate<FailureObject>(validation_failure_type());
    if (o == nullptr) return nullptr;
    new (&o->failure) ValidationFailure(std::move(failure));
    return reinterpret_cast<PyObject*>(o);
}

PyObject* new_counts(const ValidationReport& r) {
    auto* o = allocate<CountsObject>(validation_counts_type());
    if (o == nullptr) return nullptr;
    o->total = r.total;
    o->passed = r.passed;
    o->failed = r.failed;
    return reinterpret_cast<PyObject*>(o);
}

PyObject* new_document(const PdfDocument& d) {
    // The summary is built, copying the version string, before allocating, so a throwing copy
    // leaves no half-built object behind.
    DocumentSummary summary{d.version, d.encrypted, d.page_count, d.object_count};
    auto* o = allocate<DocumentObject>(pdf_document_type());
    if (o == nullptr) return nullptr;
    new (&o->document) DocumentSummary(std::move(summary));
    return reinterpret_cast<PyObject*>(o);
}

// PdfObjectId

PyObject* object_id_number(PyObject* self, void*) { return PyLong_FromUnsignedLong(as<ObjectIdObject>(self)->id.object_number); }
PyObject* object_id_generation(PyObject* self, void*) { return PyLong_FromUnsignedLong(as<ObjectIdObject>(self)->id.generation); }
// For example object 12, generation 0 prints as PdfObjectId(12, 0).
PyObject* object_id_repr(PyObject* self) {
    const PdfObjectId id = as<ObjectIdObject>(self)->id;
    return PyUnicode_FromFormat("PdfObjectId(%lu, %lu)", static_cast<unsigned long>(id.object_number),
                                static_cast<unsigned long>(id.generation));
}

// Getters only: every attribute of the result classes is read-only.
PyGetSetDef kObjectIdGetSet[] = {
    {"object_number", object_id_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* create_object_id_type() {
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
        {Py_tp_getset, kObjectIdGetSet},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_plain)},
        {0, nullptr},
    };
    PyType_Spec spec{"builtins.PdfObjectId", int(sizeof(ObjectIdObject)), 0, kResultType, slots};
    return make_type(spec);
}

// ValidationFailure

const ValidationFailure& failure_of(PyObject* self) { return as<FailureObject>(self)->failure; }

PyObject* failure_rule_id(PyObject* self, void*) { return text_to_python(failure_of(self).rule_id); }
PyObject* failure_message(PyObject* self, void*) { return text_to_python(failure_of(self).message); }
PyObject* failure_object_id(PyObject* self, void*) {
    const auto& id = failure_of(self).object_id;
    // None when the failure names no object; otherwise a new PdfObjectId is built on each access.
    if (!id) Py_RETURN_NONE;
    return new_object_id(*id);
}
PyObject* failure_category(PyObject* self, void*) { return category_object(failure_of(self).category); }

// The repr leaves out object_id; the rule id and message are quoted by append_quoted.
PyObject* failure_repr(PyObject* self) {
    return guard<PyObject*>(nullptr, [&] {
        const ValidationFailure& f = failure_of(self);
        std::string text = "ValidationFailure(rule_id=";
        text::debug_notation::append_quoted(text, f.rule_id);
        text.append(", category=").append(category_text(f.category)).append(", message=");
        text::debug_notation::append_quoted(text, f.message);
        text += ')';
        return text_to_python(text);
    });
}

PyGetSetDef kFailureGetSet[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* create_failure_type() {
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
        {Py_tp_getset, kFailureGetSet},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_with_member<FailureObject, &FailureObject::failure>)},
        {0, nullptr},
    };
    PyType_Spec spec{"builtins.ValidationFailure", int(sizeof(FailureObject)), 0, kResultType, slots};
    return make_type(spec);
}

// ValidationCounts

PyObject* counts_total(PyObject* self, void*) { return PyLong_FromSize_t(as<CountsObject>(self)->total); }
PyObject* counts_passed(PyObject* self, void*) { return PyLong_FromSize_t(as<CountsObject>(self)->passed); }
PyObject* counts_failed(PyObject* self, void*) { return PyLong_FromSize_t(as<CountsObject>(self)->failed); }
PyObject* counts_repr(PyObject* self) {
    const auto* c = as<CountsObject>(self);
    return PyUnicode_FromFormat("ValidationCounts(total=%zu, passed=%zu, failed=%zu)", c->total, c->passed, c->failed);
}

PyGetSetDef kCountsGetSet[] = {
    {"total", counts_total, nullptr, nullptr, nullptr},
    {"passed", counts_passed, nullptr, nullptr, nullptr},
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* create_counts_type() {
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
        {Py_tp_getset, kCountsGetSet},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_plain)},
        {0, nullptr},
    };
    PyType_Spec spec{"builtins.ValidationCounts", int(sizeof(CountsObject)), 0, kResultType, slots};
    return make_type(spec);
}

// PdfDocument

const DocumentSummary& document_of(PyObject* self) { return as<DocumentObject>(self)->document; }

PyObject* document_version(PyObject* self, void*) { return text_to_python(document_of(self).version); }
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(document_of(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) { return PyLong_FromSize_t(document_of(self).page_count); }
PyObject* document_object_count(PyObject* self, void*) { return PyLong_FromSize_t(document_of(self).object_count); }

// The version is quoted by append_quoted; the other fields are printed as plain text, for example
// encrypted=false, page_count=3.
PyObject* document_repr(PyObject* self) {
    return guard<PyObject*>(nullptr, [&] {
        const DocumentSummary& d = document_of(self);
        std::string text = "PdfDocument(version=";
        text::debug_notation::append_quoted(text, d.version);
        text.append(", encrypted=")
            .append(lower_bool(d.encrypted))
            .append(", page_count=")
            .append(std::to_string(d.page_count))
            .append(", object_count=")
            .append(std::to_string(d.object_count))
            .append(")");
        return text_to_python(text);
    });
}

PyGetSetDef kDocumentGetSet[] = {
    {"version", document_version, nullptr, nullptr, nullptr},
    {"encrypted", document_encrypted, nullptr, nullptr, nullptr},
    {"page_count", document_page_count, nullptr, nullptr, nullptr},
    {"object_count", document_object_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* create_document_type() {
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
        {Py_tp_getset, kDocumentGetSet},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_with_member<DocumentObject, &DocumentObject::document>)},
        {0, nullptr},
    };
    PyType_Spec spec{"builtins.PdfDocument", int(sizeof(DocumentObject)), 0, kResultType, slots};
    return make_type(spec);
}

// ValidationReport

const ValidationReport& report_of(PyObject* self) { return as<ReportObject>(self)->report; }

PyObject* report_profile(PyObject* self, void*) { return profile_object(report_of(self).profile); }
PyObject* report_is_compliant(PyObject* self, void*) { return PyBool_FromLong(report_of(self).is_compliant); }
PyObject* report_preliminary(PyObject* self, void*) { return PyBool_FromLong(report_of(self).preliminary); }
// A new ValidationCounts is built on every access, so two accesses give distinct objects.
PyObject* report_checks(PyObject* self, void*) { return new_counts(report_of(self)); }
PyObject* report_document(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const auto& document = report_of(self).document;
        // None when the report carries no document summary.
        if (!document) Py_RETURN_NONE;
        return new_document(*document);
    });
}
PyObject* report_failures(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const auto& failures = report_of(self).failures;
        // A new list of new failure copies is built on each access, so changes to the list do not
        // affect the report.
        PyRef list = PyRef::steal(PyList_New(Py_ssize_t(failures.size())));
        if (!list) return nullptr;
        for (size_t i = 0; i < failures.size(); ++i) {
            PyObject* item = new_failure(failures[i]);
            if (item == nullptr) return nullptr;
            // PyList_SET_ITEM takes over the item's reference. On a failure part-way, the list is
            // dropped with its remaining slots still empty.
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
        }
        return list.release();
    });
}

PyObject* report_has_operational_failure(PyObject* self, PyObject*) {
    return PyBool_FromLong(rules::report::has_operational_failure(report_of(self)));
}
PyObject* report_exit_code(PyObject* self, PyObject*) { return PyLong_FromLong(rules::report::exit_code(report_of(self))); }
PyObject* report_to_json(PyObject* self, PyObject*) {
    return guard<PyObject*>(nullptr, [&] { return text_to_python(rules::json::report_json_text(report_of(self))); });
}
PyObject* report_str(PyObject* self) {
    return guard<PyObject*>(nullptr, [&] { return text_to_python(rules::report::text_report(report_of(self))); });
}
// Only the number of failures is shown; str() gives the full text report.
PyObject* report_repr(PyObject* self) {
    return guard<PyObject*>(nullptr, [&] {
        const ValidationReport& r = report_of(self);
        std::string text = "ValidationReport(profile=";
        text.append(profile_variant_name(r.profile))
            .append(", is_compliant=")
            .append(lower_bool(r.is_compliant))
            .append(", failures=")
            .append(std::to_string(r.failures.size()))
            .append(")");
        return text_to_python(text);
    });
}

PyGetSetDef kReportGetSet[] = {
    {"profile", report_profile, nullptr, nullptr, nullptr},
    {"is_compliant", report_is_compliant, nullptr, nullptr, nullptr},
    {"preliminary", report_preliminary, nullptr, nullptr, nullptr},
    {"checks", report_checks, nullptr, nullptr, nullptr},
    {"document", report_document, nullptr, nullptr, nullptr},
    {"failures", report_failures, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// All three take no arguments and compute their result from the report on each call.
PyMethodDef kReportMethods[] = {
    {"has_operational_failure", report_has_operational_failure, METH_NOARGS, "has_operational_failure($self)\n--\n\n"},
    {"exit_code", report_exit_code, METH_NOARGS, "exit_code($self)\n--\n\n"},
    {"to_json", report_to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* create_report_type() {
    static PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
        {Py_tp_str, reinterpret_cast<void*>(report_str)},
        {Py_tp_getset, kReportGetSet},
        {Py_tp_methods, kReportMethods},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_with_member<ReportObject, &ReportObject::report>)},
        {0, nullptr},
    };
    PyType_Spec spec{"builtins.ValidationReport", int(sizeof(ReportObject)), 0, kResultType, slots};
    return make_type(spec);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points of this module

PyObject* validation_profile_type() { return enum_type(g_profiles); }
// Each accessor creates its type on the first call through its OnceObject and yields null when
// creation fails.
PyObject* failure_category_type() { return enum_type(g_categories); }
PyObject* safety_limits_type() { return g_limits_type.get(create_limits_type); }
PyObject* pdf_object_id_type() { return g_object_id_type.get(create_object_id_type); }
PyObject* validation_failure_type() { return g_failure_type.get(create_failure_type); }
PyObject* validation_counts_type() { return g_counts_type.get(create_counts_type); }
PyObject* pdf_document_type() { return g_document_type.get(create_document_type); }
PyObject* validation_report_type() { return g_report_type.get(create_report_type); }

// Returns a new reference to the one shared instance for the profile, creating the enumeration
// type first if needed.
PyObject* profile_object(ValidationProfile profile) { return enum_instance(g_profiles, profile_number(profile)); }
PyObject* category_object(FailureCategory category) { return enum_instance(g_categories, int(category)); }

// The report is moved in only after allocation succeeds; when allocation fails it is left
// untouched.
PyObject* report_object(ValidationReport&& report) {
    auto* o = allocate<ReportObject>(validation_report_type());
    if (o == nullptr) return nullptr;
    new (&o->report) ValidationReport(std::move(report));
    return reinterpret_cast<PyObject*>(o);
}

// Accepts only ValidationProfile members and sets no exception otherwise. When the type was never
// created, no member can exist, so nullopt is returned at once.
std::optional<ValidationProfile> profile_of(PyObject* object) {
    PyObject* type = g_profiles.type.peek();
    if (type == nullptr || reinterpret_cast<PyObject*>(Py_TYPE(object)) != type) return std::nullopt;
    return profile_from_number(enum_value(object));
}

LimitsBorrow::~LimitsBorrow() {
    // Releases the shared borrow only when acquire succeeded, since only then is object_ set.
    if (object_ != nullptr) release_shared_borrow(as<LimitsObject>(object_));
}

// Copies the limits into `limits` and keeps a shared borrow until this LimitsBorrow is destroyed,
// so attribute writes to the object fail in the meantime.
bool LimitsBorrow::acquire(PyObject* object, const char* argument_name, SafetyLimits& limits) {
    PyObject* type = g_limits_type.peek();
    // When the type was never created, no object can be a SafetyLimits; the exact-type check also
    // matches that the class cannot be subclassed.
    if (type == nullptr || reinterpret_cast<PyObject*>(Py_TYPE(object)) != type) {
        PyErr_Format(PyExc_TypeError, "argument '%s': expected SafetyLimits or None, got %.200s", argument_name,
                     Py_TYPE(object)->tp_name);
        return false;
    }
    auto* o = as<LimitsObject>(object);
    // A writer in progress makes this fail; its RuntimeError is then reworded to name the
    // argument.
    if (!try_shared_borrow(o)) {
        prefix_pending_error((std::string("argument '") + argument_name + "'").c_str());
        return false;
    }
    object_ = object;
    limits = o->limits;
    return true;
}

}  // namespace tessora::python
