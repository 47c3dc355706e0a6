// A thin layer over the CPython C API: owned references, the guard that keeps
// C++ exceptions out of the interpreter, once-only creation of objects that
// live for the process, and argument-error wording.
//
// During finalization CPython 3.11 to 3.13 end a thread that wants the
// interpreter lock back with pthread_exit, which unwinds the thread's stack
// as an abi::__forced_unwind (3.14 parks the thread instead). That unwinding
// must go on through this module's catch clauses, and no frame on its way may
// be noexcept; the thread then holds no lock, so nothing on the way may touch
// an object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cxxabi.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace tessora::python {

// True when this thread may use the C API: it has a thread state attached,
// which a thread that finalization is ending never has again.
inline bool thread_is_attached() {
#if PY_VERSION_HEX >= 0x030D0000
    return PyThreadState_GetUnchecked() != nullptr;
#else
    return _PyThreadState_UncheckedGet() != nullptr;
#endif
}

// One owned (strong) reference; released when the holder goes, except on a
// thread that finalization is ending, whose references are left to the
// ending process.
class PyRef {
public:
    PyRef() = default;
    static PyRef steal(PyObject* o) { return PyRef(o); }
    static PyRef borrow(PyObject* o) {
        Py_XINCREF(o);
        return PyRef(o);
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) {
            Py_XDECREF(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~PyRef() {
        if (object_ != nullptr && thread_is_attached()) Py_DECREF(object_);
    }

    PyObject* get() const { return object_; }
    // Hands the reference to the caller (for returning it to the interpreter).
    PyObject* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit PyRef(PyObject* o) : object_(o) {}
    PyObject* object_ = nullptr;
};

// For the functions that let a forced unwind pass: it binds the
// abi::__forced_unwind& of their catch clause to no object (it carries none),
// which the undefined-behaviour sanitizer would report as a null reference;
// the clause never reads it.
#define TESSORA_PASSES_FORCED_UNWIND __attribute__((no_sanitize("null")))

// Runs `body`; a C++ exception becomes a Python one (MemoryError for
// std::bad_alloc, SystemError otherwise) and `on_error` is returned. Only the
// unwinding of a thread that finalization ends leaves, unchanged.
template <typename R, typename F>
TESSORA_PASSES_FORCED_UNWIND R guard(R on_error, F&& body) {
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected internal error in _tessora");
    }
    return on_error;
}

// Text for Python from the library's UTF-8; a stray ill-formed byte becomes
// U+FFFD instead of failing.
inline PyObject* text_to_python(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace");
}

// An object created once for the process, on first need. A thread that finds
// another one creating it waits without holding the interpreter lock, so the
// creator can always take the lock it needs. Creation that re-enters on the
// same thread (through code the interpreter runs meanwhile) keeps the first
// object published.
class OnceObject {
public:
    // `create` returns a new reference, or null with an exception set. The
    // result is borrowed: this holder keeps it alive for the process.
    template <typename F>
    PyObject* get(F&& create) {
        if (PyObject* ready = value_.load(std::memory_order_acquire)) return ready;
        // Owned before the lock is taken back, so that a thread that
        // finalization ends there does not leave the mutex locked.
        std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            Py_BEGIN_ALLOW_THREADS
            lock.lock();
            Py_END_ALLOW_THREADS
        }
        if (PyObject* ready = value_.load(std::memory_order_acquire)) return ready;
        PyObject* created = create();
        if (created == nullptr) return nullptr;
        if (PyObject* ready = value_.load(std::memory_order_acquire)) {
            Py_DECREF(created);
            return ready;
        }
        value_.store(created, std::memory_order_release);
        return created;
    }

    // The object when it has been created, else null; never creates.
    PyObject* peek() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<PyObject*> value_{nullptr};
    std::recursive_mutex mutex_;
};

// Puts "<prefix>: " before the message of the pending exception, keeping its
// type and chaining the original as the cause (like the interpreter's own
// argument errors).
inline void prefix_pending_error(const char* prefix) {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* original = PyErr_GetRaisedException();
#else
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyObject* original = value;
#endif
    if (original == nullptr) return;
    PyRef owned = PyRef::steal(original);
    PyRef text = PyRef::steal(PyObject_Str(original));
    if (!text) return;  // a new error is set; it replaces the old one
    PyRef message = PyRef::steal(PyUnicode_FromFormat("%s: %U", prefix, text.get()));
    if (!message) return;
    PyObject* type_object = reinterpret_cast<PyObject*>(Py_TYPE(original));
    PyRef replacement = PyRef::steal(PyObject_CallOneArg(type_object, message.get()));
    if (!replacement) {
        // A type that cannot be rebuilt from one message: keep the original.
#if PY_VERSION_HEX >= 0x030C0000
        PyErr_SetRaisedException(owned.release());
#else
        PyErr_SetObject(type_object, owned.get());
#endif
        return;
    }
    PyException_SetCause(replacement.get(), owned.release());
    PyErr_SetObject(type_object, replacement.get());
}

}  // namespace tessora::python
