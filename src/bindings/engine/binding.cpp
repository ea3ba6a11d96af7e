/*
 * Matches a Python call's positional and keyword arguments against a parsed Signature. It fills
 * one borrowed slot per parameter, or raises TypeError in the interpreter's wording for too many
 * positionals, duplicate or unknown keywords, and missing required parameters. Keywords come
 * either as a vectorcall names tuple, with their values after the positionals, or as a dict; both
 * pass through the same placement step. Row names and docstrings are kept alive for the process in
 * a locked, never-freed store.
 */
#include "bindings/engine/binding.h"

#include <deque>
#include <mutex>

#include "core/base/text/name_list.h"

namespace tarnix::binding {
namespace {

// Builds the callable's name for messages: class "CoreArray" with name "add" gives
// "CoreArray.add()", and an empty class name gives "add()".
std::string display_name(std::string_view class_name, const Signature& sig) {
  std::string text;
  if (!class_name.empty()) {
    text.append(class_name);
    text += '.';
  }
  text.append(sig.name);
  text += "()";
  return text;
}

void fail(const std::string& message) { raise_type_error(message); }

// Matches one keyword against the parameters; false with TypeError set.
bool place_keyword(const Signature& sig, std::string_view class_name, std::string_view keyword, PyObject* value,
                   PyObject** slots) {
  for (std::size_t i = 0; i < sig.count; ++i) {
    if (sig.params[i] != keyword) continue;
    // A slot that is already set, by a positional or an earlier keyword, means the value is a
    // duplicate.
    if (slots[i]) {
      fail(display_name(class_name, sig) + " got multiple values for argument '" + std::string(keyword) + "'");
      return false;
    }
    slots[i] = value;
    return true;
  }
  // Reached only when no parameter name equals the keyword byte for byte.
  fail(display_name(class_name, sig) + " got an unexpected keyword argument '" + std::string(keyword) + "'");
  return false;
}

// Matches one keyword given as a Python object; false with TypeError set.
bool place_keyword_object(const Signature& sig, std::string_view class_name, PyObject* name, PyObject* value,
                          PyObject** slots) {
  if (!PyUnicode_Check(name)) {
    raise_type_error("keywords must be strings");
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
  if (!utf8) {
    // Not valid UTF-8 (a lone surrogate): it names no parameter.
    PyErr_Clear();
    const std::string display = display_name(class_name, sig);
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", display.c_str(), name);
    return false;
  }
  // The view uses the reported size, so a name containing a NUL is still compared whole.
  return place_keyword(sig, class_name, std::string_view(utf8, static_cast<std::size_t>(size)), value, slots);
}

}  // namespace

bool match_arguments(const Signature& sig, std::string_view class_name, PyObject* const* args, Py_ssize_t nargs,
                     const KeywordSource& keywords, PyObject** slots) {
  const auto given = static_cast<std::size_t>(nargs);
  // For example, required 1, count 2 and given 3 produces "takes from 1 to 2 positional arguments
  // but 3 were given".
  if (given > sig.count) {
    const char* verb = given == 1 ? "was" : "were";
    std::string message = display_name(class_name, sig) + " takes ";
    if (sig.required == sig.count) {
      message += std::to_string(sig.count);
    } else {
      message += "from " + std::to_string(sig.required) + " to " + std::to_string(sig.count);
    }
    message += " positional arguments but " + std::to_string(given) + " " + verb + " given";
    fail(message);
    return false;
  }
  // Positionals are placed before keywords so that place_keyword can detect a keyword that repeats
  // one of them.
  for (std::size_t i = 0; i < given; ++i) slots[i] = args[i];

  // When a names tuple is present, the dict is never read.
  if (keywords.names) {
    const Py_ssize_t count = PyTuple_Size(keywords.names);
    for (Py_ssize_t i = 0; i < count; ++i) {
      if (!place_keyword_object(sig, class_name, PyTuple_GetItem(keywords.names, i), keywords.values[i], slots)) {
        return false;
      }
    }
  } else if (keywords.dict) {
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(keywords.dict, &position, &key, &value)) {
      if (!place_keyword_object(sig, class_name, key, value, slots)) return false;
    }
  }

  std::vector<std::string_view> missing;
  // Only the first sig.required slots must be filled; later empty slots are left for the caller to
  // fill from defaults or mark absent.
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (!slots[i]) missing.push_back(sig.params[i]);
  }
  if (!missing.empty()) {
    fail(display_name(class_name, sig) + " missing " + std::to_string(missing.size()) + " required positional " +
         (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_name_list(missing));
    return false;
  }
  return true;
}

const char* keep_text(std::string text) {
  // Rows are built once per process and their texts outlive the interpreter's
  // use of them, so they are never freed.
  static auto* texts = new std::deque<std::string>;
  static auto* lock = new std::mutex;
  std::lock_guard guard(*lock);
  return texts->emplace_back(std::move(text)).c_str();
}

const char* make_docstring(std::string_view signature, std::string_view description) {
  std::string text(signature);
  text += "\n--\n\n";
  text.append(description);
  return keep_text(std::move(text));
}

}  // namespace tarnix::binding
