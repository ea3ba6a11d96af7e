// Turning error values into pending Python exceptions, and the texts of the
// binding layer's own type errors.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "bindings/engine/python.h"
#include "core/base/result.h"

namespace tarnix::binding {

// Sets the Python exception that the error value stands for, unless one is
// already pending (a signal handler raised it during the call): that one stays.
void raise(const Error& error);

// The type's __qualname__, or "<failed to extract type name>".
std::string type_qualname(PyTypeObject* type);

// "'{}' object is not an instance of '{}'" (or "'None' is not an instance of '{}'").
void raise_not_instance(PyObject* given, std::string_view expected);

// When the pending exception is exactly TypeError, replaces it by
// "argument '{name}': {message}", keeping its cause. Other exceptions pass.
void prefix_argument_error(std::string_view name);

// Sets a TypeError with the text.
void raise_type_error(const std::string& message);

// Sets MemoryError saying what could not be obtained when the system error is
// a shortage of memory or of threads; else RuntimeError with its text.
void raise_system_error(const std::system_error& error) noexcept;

// Runs body, turning any C++ exception that escapes it into a Python exception,
// so none ever crosses into the interpreter. Returns `failed` in that case.
template <typename R, typename Body>
R guarded(R failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, kNoMemoryText);
  } catch (const std::system_error& e) {
    raise_system_error(e);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unexpected internal error");
  }
  return failed;
}

}  // namespace tarnix::binding
