/*
 * Maps core error values and C++ system errors onto pending Python exceptions, and builds the
 * binding layer's TypeError texts. raise picks the exception class from the error kind.
 * raise_not_instance and prefix_argument_error build messages from type names and from the text of
 * the pending exception. The helpers that read Python text clear their own failures and fall back
 * to an empty or placeholder string, so building a message never leaves a stray exception.
 */
#include "bindings/engine/errors.h"

#include <memory>

namespace tarnix::binding {
namespace {

PyObject* exception_class(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeError: return PyExc_TypeError;
    case ErrorKind::ValueError: return PyExc_ValueError;
    case ErrorKind::IndexError: return PyExc_IndexError;
    case ErrorKind::KeyError: return PyExc_KeyError;
    case ErrorKind::OSError: return PyExc_OSError;
    case ErrorKind::RuntimeError: return PyExc_RuntimeError;
    case ErrorKind::OverflowError: return PyExc_OverflowError;
    case ErrorKind::MemoryError: return PyExc_MemoryError;
    // Kinds with no Python counterpart become RuntimeError, and so does OutOfMemory; only
    // MemoryError maps to MemoryError.
    case ErrorKind::BackendNotAvailable:
    case ErrorKind::UnsupportedOperation:
    case ErrorKind::InvalidInput:
    case ErrorKind::ExecutionError:
    case ErrorKind::OutOfMemory: return PyExc_RuntimeError;
    case ErrorKind::Interrupted: return PyExc_KeyboardInterrupt;
  }
  // A value that matches no case also becomes RuntimeError.
  return PyExc_RuntimeError;
}

// Returns str() of the object as UTF-8. A null object, a failing __str__ or text that cannot be
// encoded all give an empty string, with the error cleared.
std::string object_text(PyObject* object) {
  if (!object) return {};
  PyObject* text = PyObject_Str(object);
  if (!text) {
    PyErr_Clear();
    return {};
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  std::string result = utf8 ? std::string(utf8, static_cast<std::size_t>(size)) : std::string();
  if (!utf8) PyErr_Clear();
  Py_DECREF(text);
  return result;
}

}  // namespace

void raise(const Error& error) {
  // An exception set during the call (a signal handler's, raised while a
  // read waited and so the reason the call ended) stands: no error found
  // after it replaces it.
  if (PyErr_Occurred()) return;
  const std::string text = display_text(error);
  PyObject* message = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  // If the message object cannot be made, the exception from that failure stays pending instead.
  if (!message) return;
  PyErr_SetObject(exception_class(error.kind), message);
  Py_DECREF(message);
}

void raise_system_error(const std::system_error& error) noexcept {
  const std::error_condition condition = error.code().default_error_condition();
  // default_error_condition maps the platform's code onto the portable errc values, so the
  // comparisons below work across platforms.
  if (condition == std::errc::not_enough_memory) {
    PyErr_SetString(PyExc_MemoryError, kNoMemoryText);
  } else if (condition == std::errc::resource_unavailable_try_again) {
    PyErr_SetString(PyExc_MemoryError, "Could not obtain a thread: the system has no resources left for one");
  } else {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
}

void raise_type_error(const std::string& message) { PyErr_SetString(PyExc_TypeError, message.c_str()); }

std::string type_qualname(PyTypeObject* type) {
  PyObject* name = PyType_GetQualName(type);
  if (!name) {
    PyErr_Clear();
    return "<failed to extract type name>";
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
  std::string result = utf8 ? std::string(utf8, static_cast<std::size_t>(size)) : "<failed to extract type name>";
  if (!utf8) PyErr_Clear();
  Py_DECREF(name);
  return result;
}

void raise_not_instance(PyObject* given, std::string_view expected) {
  std::string message;
  // None gets its own wording because it has no useful type name to show.
  if (given == Py_None) {
    message = "'None' is not an instance of '";
  } else {
    message = "'";
    message += type_qualname(Py_TYPE(given));
    message += "' object is not an instance of '";
  }
  message.append(expected);
  message += "'";
  raise_type_error(message);
}

void prefix_argument_error(std::string_view name) {
  // PyErr_ExceptionMatches also accepts subclasses, so the exact check below is still needed.
  if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type != PyExc_TypeError) {  // a subclass of TypeError passes unchanged
    PyErr_Restore(type, value, traceback);
    return;
  }
  // Normalizing makes value an exception instance, so its cause and str() can be read.
  PyErr_NormalizeException(&type, &value, &traceback);
  // Owned from here on, so that running out of memory while the text is
  // built leaks none of them.
  struct Release {
    void operator()(PyObject* o) const { Py_DECREF(o); }
  };
  using Owned = std::unique_ptr<PyObject, Release>;
  const Owned owned_type(type), owned_value(value), owned_traceback(traceback);
  // PyException_GetCause returns a new reference, which is held here until it is handed to the new
  // exception.
  Owned cause(value ? PyException_GetCause(value) : nullptr);

  std::string message = "argument '";
  message.append(name);
  message += "': ";
  message += object_text(value);
  // Replaces the pending error; for example, TypeError("expected int") with name "n" becomes
  // "argument 'n': expected int". The owners then release the old type, value and traceback, so
  // the original traceback is dropped.
  raise_type_error(message);
  if (!cause) return;
  PyObject *new_type, *new_value, *new_traceback;
  // The new exception is fetched and normalized so that PyException_SetCause gets an instance to
  // attach the saved cause to.
  PyErr_Fetch(&new_type, &new_value, &new_traceback);
  PyErr_NormalizeException(&new_type, &new_value, &new_traceback);
  if (new_value) PyException_SetCause(new_value, cause.release());  // steals the cause
  PyErr_Restore(new_type, new_value, new_traceback);
}

}  // namespace tarnix::binding
