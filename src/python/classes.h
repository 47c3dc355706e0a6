// The eight classes that carry the library's records into Python: two
// enumerations with one shared instance per variant, the mutable limits
// record, and the read-only result classes.
#pragma once

#include "python/support.h"

#include "core/limits.h"
#include "core/profile.h"
#include "rules/report.h"

#include <atomic>
#include <optional>

namespace tessora::python {

// Type objects, created once for the process on first need. Borrowed; null
// with an exception set when creation fails.
PyObject* validation_profile_type();
PyObject* failure_category_type();
PyObject* safety_limits_type();
PyObject* pdf_object_id_type();
PyObject* validation_failure_type();
PyObject* validation_counts_type();
PyObject* pdf_document_type();
PyObject* validation_report_type();

// The shared instance of a variant (new reference), or null with an exception.
PyObject* profile_object(ValidationProfile profile);
PyObject* category_object(FailureCategory category);

// A new ValidationReport object that owns `report`.
PyObject* report_object(ValidationReport&& report);

// The profile of a ValidationProfile instance, or none for any other object.
std::optional<ValidationProfile> profile_of(PyObject* object);

// A shared borrow of a SafetyLimits object for the length of a call: writers
// are refused while it is held.
class LimitsBorrow {
public:
    LimitsBorrow() = default;
    LimitsBorrow(const LimitsBorrow&) = delete;
    LimitsBorrow& operator=(const LimitsBorrow&) = delete;
    ~LimitsBorrow();

    // True with `limits` filled when `object` is a SafetyLimits instance that
    // is not being written; false with an exception set otherwise (a type
    // error for any other object).
    bool acquire(PyObject* object, const char* argument_name, SafetyLimits& limits);

private:
    PyObject* object_ = nullptr;
};

}  // namespace tessora::python
