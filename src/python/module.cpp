// The extension module _tessora: initialisation, the ValidationError
// exception and the four validation functions.
#include "base/input_buffer.h"
#include "python/classes.h"
#include "python/support.h"

#include "rules/validation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessora::python {

namespace {

OnceObject g_validation_error;

PyObject* validation_error_type() {
    return g_validation_error.get([]() -> PyObject* {
        PyObject* type = PyErr_NewException("_tessora.ValidationError", PyExc_Exception, nullptr);
        // Creating the class fails only when the interpreter is out of memory or
        // broken; the import then fails with this text instead of aborting.
        if (type == nullptr) PyErr_SetString(PyExc_SystemError, "Failed to initialize new exception type.");
        return type;
    });
}

void raise_validation_error(const std::string& text) {
    PyObject* type = validation_error_type();
    if (type == nullptr) return;
    PyRef message = PyRef::steal(text_to_python(text));
    if (message) PyErr_SetObject(type, message.get());
}

// The platform path: os.fspath() of the argument, which must be a str,
// encoded with the file-system encoding and error handler.
void refuse_path(PyObject* value) {
    PyErr_Format(PyExc_TypeError, "argument 'path': expected str or a path-like object returning str, got %.200s",
                 Py_TYPE(value)->tp_name);
}

std::optional<std::string> path_argument(PyObject* argument) {
    // The interpreter's own refusal would offer bytes, which is refused here.
    if (!PyUnicode_Check(argument) && !PyBytes_Check(argument) &&
        !PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(argument)), "__fspath__")) {
        refuse_path(argument);
        return std::nullopt;
    }
    PyRef fs_path = PyRef::steal(PyOS_FSPath(argument));
    if (!fs_path) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) prefix_pending_error("argument 'path'");
        return std::nullopt;
    }
    if (!PyUnicode_Check(fs_path.get())) {
        refuse_path(fs_path.get());
        return std::nullopt;
    }
    PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(fs_path.get()));
    if (!encoded) return std::nullopt;
    return std::string(PyBytes_AS_STRING(encoded.get()), size_t(PyBytes_GET_SIZE(encoded.get())));
}

// A copy of a bytes object's contents, owned by the call.
std::shared_ptr<const std::string> data_argument(PyObject* argument) {
    if (!PyBytes_Check(argument)) {
        PyErr_Format(PyExc_TypeError, "argument 'data': expected bytes, got %.200s", Py_TYPE(argument)->tp_name);
        return nullptr;
    }
    const size_t size = size_t(PyBytes_GET_SIZE(argument));
    std::string copy = input_buffer(size);
    copy.assign(PyBytes_AS_STRING(argument), size);
    return std::make_shared<const std::string>(std::move(copy));
}

bool profile_argument(PyObject* argument, std::optional<ValidationProfile>& profile) {
    if (argument == nullptr || argument == Py_None) return true;
    profile = profile_of(argument);
    if (!profile) {
        PyErr_Format(PyExc_TypeError, "argument 'profile': expected ValidationProfile or None, got %.200s",
                     Py_TYPE(argument)->tp_name);
        return false;
    }
    return true;
}

bool limits_argument(PyObject* argument, LimitsBorrow& borrow, SafetyLimits& limits) {
    if (argument == nullptr || argument == Py_None) return true;
    return borrow.acquire(argument, "limits", limits);
}

enum class Fault { None, NoMemory, Other };

// Runs the core operation without the interpreter lock. No C++ exception
// leaves: a fault is recorded and raised once the lock is back. The unwinding
// of a thread that finalization ends while it runs the signal handlers leaves
// unchanged.
template <typename R, typename F>
TESSORA_PASSES_FORCED_UNWIND std::optional<R> run_unlocked(F&& operation) {
    std::optional<R> result;
    Fault fault = Fault::None;
    Py_BEGIN_ALLOW_THREADS
    try {
        result.emplace(operation());
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        fault = Fault::NoMemory;
    } catch (...) {
        fault = Fault::Other;
    }
    Py_END_ALLOW_THREADS
    // A signal handler that raised (Ctrl-C's KeyboardInterrupt) ended the
    // operation: its exception is the answer.
    if (PyErr_Occurred()) return std::nullopt;
    if (fault == Fault::NoMemory) PyErr_NoMemory();
    if (fault == Fault::Other) PyErr_SetString(PyExc_SystemError, "unexpected internal error in _tessora");
    return result;
}

// Runs the signal handlers from inside an unlocked operation, as Python's own
// blocking calls do when a signal interrupts them; true when one raised.
bool signal_handler_raised() {
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

PyObject* report_result(Result<ValidationReport, ValidationError>&& result) {
    if (!result) {
        raise_validation_error(result.error().to_string());
        return nullptr;
    }
    return report_object(std::move(result).value());
}

PyObject* bool_result(Result<bool, ValidationError>&& result) {
    if (!result) {
        raise_validation_error(result.error().to_string());
        return nullptr;
    }
    return PyBool_FromLong(*result);
}

struct CommonArguments {
    std::optional<ValidationProfile> profile;
    SafetyLimits limits;
    LimitsBorrow borrow;  // held until the call returns
};

bool parse(PyObject* args, PyObject* kwargs, const char* format, const char* first, PyObject*& subject,
           CommonArguments& common, bool (*convert_first)(PyObject*, void*), void* converted) {
    const char* keywords[] = {first, "profile", "limits", nullptr};
    PyObject* profile = nullptr;
    PyObject* limits = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &subject, &profile, &limits)) {
        return false;
    }
    return convert_first(subject, converted) && profile_argument(profile, common.profile) &&
           limits_argument(limits, common.borrow, common.limits);
}

// The first argument of the functions that read a file: its path.
struct PathSubject {
    using Value = std::string;
    static constexpr const char* keyword = "path";
    static bool convert(PyObject* argument, void* out) {
        auto path = path_argument(argument);
        if (!path) return false;
        *static_cast<Value*>(out) = std::move(*path);
        return true;
    }
};

// The first argument of the functions that read bytes: the data.
struct DataSubject {
    using Value = std::shared_ptr<const std::string>;
    static constexpr const char* keyword = "data";
    static bool convert(PyObject* argument, void* out) {
        auto data = data_argument(argument);
        if (!data) return false;
        *static_cast<Value*>(out) = std::move(data);
        return true;
    }
};

// The body of every validation function: the arguments parsed, the first
// converted by `Subject`; `core` run on them without the interpreter lock;
// its answer handed to Python by `to_python`.
template <typename Subject, typename Core, typename ToPython>
PyObject* run_validation_function(PyObject* args, PyObject* kwargs, const char* format, Core core,
                                  ToPython to_python) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* subject = nullptr;
        CommonArguments common;
        typename Subject::Value value{};
        if (!parse(args, kwargs, format, Subject::keyword, subject, common, Subject::convert, &value)) {
            return nullptr;
        }
        auto result = run_unlocked<decltype(core(value, common))>([&] { return core(value, common); });
        if (!result) return nullptr;
        return to_python(std::move(*result));
    });
}

PyObject* validate_pdf(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation_function<PathSubject>(
        args, kwargs, "O|OO:validate_pdf",
        [](const std::string& path, const CommonArguments& common) {
            return rules::validation::validate_pdf(path, common.profile, common.limits, signal_handler_raised);
        },
        report_result);
}

PyObject* validate_pdf_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation_function<DataSubject>(
        args, kwargs, "O|OO:validate_pdf_bytes",
        [](const DataSubject::Value& data, const CommonArguments& common) {
            return rules::validation::validate_pdf_bytes(data, common.profile, common.limits);
        },
        report_result);
}

PyObject* is_pdf_compliant(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation_function<PathSubject>(
        args, kwargs, "O|OO:is_pdf_compliant",
        [](const std::string& path, const CommonArguments& common) {
            return rules::validation::is_pdf_compliant(path, common.profile, common.limits, signal_handler_raised);
        },
        bool_result);
}

PyObject* is_pdf_compliant_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation_function<DataSubject>(
        args, kwargs, "O|OO:is_pdf_compliant_bytes",
        [](const DataSubject::Value& data, const CommonArguments& common) {
            return rules::validation::is_pdf_compliant_bytes(data, common.profile, common.limits);
        },
        bool_result);
}

#define TESSORA_FUNCTION(name, first)                                                              \
    {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(name)), METH_VARARGS | METH_KEYWORDS, \
     #name "(" first ", profile=None, limits=None)\n--\n\n"}

PyMethodDef kFunctions[] = {
    TESSORA_FUNCTION(is_pdf_compliant, "path"),
    TESSORA_FUNCTION(is_pdf_compliant_bytes, "data"),
    TESSORA_FUNCTION(validate_pdf, "path"),
    TESSORA_FUNCTION(validate_pdf_bytes, "data"),
    {nullptr, nullptr, 0, nullptr},
};
#undef TESSORA_FUNCTION

bool add_type(PyObject* module, const char* name, PyObject* type) {
    return type != nullptr && PyModule_AddObjectRef(module, name, type) == 0;
}

int exec_module(PyObject* module) {
    return guard<int>(-1, [&]() -> int {
        if (!PyModule_Check(module)) {
            PyErr_Format(PyExc_TypeError, "expected a module object, got %.200s", Py_TYPE(module)->tp_name);
            return -1;
        }
        // The type objects and enumeration instances are shared by the whole
        // process, so they must not meet a second interpreter.
        if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
            PyErr_SetString(PyExc_ImportError, "module _tessora does not support loading in subinterpreters");
            return -1;
        }
        const bool added = add_type(module, "ValidationError", validation_error_type()) &&
                           add_type(module, "ValidationProfile", validation_profile_type()) &&
                           add_type(module, "FailureCategory", failure_category_type()) &&
                           add_type(module, "SafetyLimits", safety_limits_type()) &&
                           add_type(module, "PdfObjectId", pdf_object_id_type()) &&
                           add_type(module, "ValidationFailure", validation_failure_type()) &&
                           add_type(module, "ValidationCounts", validation_counts_type()) &&
                           add_type(module, "PdfDocument", pdf_document_type()) &&
                           add_type(module, "ValidationReport", validation_report_type()) &&
                           PyModule_AddFunctions(module, kFunctions) == 0;
        return added ? 0 : -1;
    });
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_tessora",
    "",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace tessora::python

PyMODINIT_FUNC PyInit__tessora(void) { return PyModuleDef_Init(&tessora::python::kModule); }
