// One row per Python entry point: a text signature and a plain C++ body.
//
//   function<"sum_as_string(a, b)", &sum_as_string>("")
//   function<"random_uniform_f32(shape, seed, algo=...)", &random_uniform_f32, RngAlgorithm::PCG64>("")
//   Class<CoreArray>::method<"add($self, other)", &add>("Element-wise addition ...")
//   Class<CoreArray>::method<"sort($self, descending=False)", &sort_method, false>("...")
//   Class<CoreArray>::static_method<"zeros(shape, dtype=None)", &zeros>("...")
//   Class<CoreArray>::getter<"shape", &CoreArray::shape>("Shape of the array.")
//   Class<Series>::property<"name", &name, &set_name>(nullptr)
//
// The signature drives argument matching and its messages; the body's parameter
// types drive the conversions; its result type drives the result conversion.
// A body is a function or a member function of the receiver's class. The
// values after the body are the defaults of the last parameters, in order; an
// optional parameter without one (a std::optional) is absent when omitted.
// Every trampoline is an exception barrier and releases every borrow it took.
#pragma once

#include <array>
#include <functional>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bindings/engine/casters/all.h"
#include "bindings/engine/errors.h"
#include "bindings/engine/python.h"
#include "bindings/engine/signature.h"
#include "core/base/result.h"

namespace tarnix::binding {

// ---- argument matching --------------------------------------------------------

// Where the keyword arguments come from: a vectorcall's names tuple, or a dict.
struct KeywordSource {
  PyObject* names = nullptr;   // tuple of str, values follow the positionals
  PyObject* const* values = nullptr;
  PyObject* dict = nullptr;    // or a dict of keyword arguments
};

// Fills slots[0..sig.count) with borrowed references (null when not given), or
// sets TypeError with the messages of argument matching and returns false.
bool match_arguments(const Signature& sig, std::string_view class_name, PyObject* const* args, Py_ssize_t nargs,
                     const KeywordSource& keywords, PyObject** slots);

// ---- body introspection ----------------------------------------------------------

template <typename F>
struct BodyTraits;
template <typename R, typename... A>
struct BodyTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t arity = sizeof...(A);
};
// A member function: the receiver is its first parameter.
template <typename R, typename C, typename... A>
struct BodyTraits<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<const C&, A...>;
  static constexpr std::size_t arity = sizeof...(A) + 1;
};
template <typename R, typename C, typename... A>
struct BodyTraits<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<C&, A...>;
  static constexpr std::size_t arity = sizeof...(A) + 1;
};

template <typename T>
struct Unwrap {
  using type = T;
};
template <typename T>
struct Unwrap<Result<T>> {
  using type = T;
};

template <typename C>
void release_borrow(C& caster) {
  if constexpr (requires { caster.guard.release(); }) {
    caster.guard.release();
  } else if constexpr (requires { caster.guards; }) {
    caster.guards.clear();
  }
}

// Runs the body; returns a new reference, or null with an exception set.
template <auto Body, typename Casters, std::size_t... I>
PyObject* invoke_body(Casters& casters, std::index_sequence<I...>) {
  using R = typename BodyTraits<decltype(Body)>::Return;
  if constexpr (std::is_void_v<R>) {
    std::invoke(Body, std::get<I>(casters).get()...);
    Py_RETURN_NONE;
  } else {
    R result = std::invoke(Body, std::get<I>(casters).get()...);
    if constexpr (std::is_same_v<R, Result<void>>) {
      if (!result.ok()) {
        raise(result.error());
        return nullptr;
      }
      Py_RETURN_NONE;
    } else if constexpr (!std::is_same_v<R, typename Unwrap<R>::type>) {
      if (!result.ok()) {
        raise(result.error());
        return nullptr;
      }
      // Borrows end with the casters; the value converts after that.
      auto value = std::move(result).value();
      std::apply([](auto&... c) { (release_borrow(c), ...); }, casters);
      return to_python(std::move(value));
    } else {
      std::apply([](auto&... c) { (release_borrow(c), ...); }, casters);
      return to_python(std::move(result));
    }
  }
}

// Converts parameter I from its slot; an omitted one takes its default from
// the row, or is absent when it is optional.
template <const Signature& Sig, std::size_t I, auto... Defaults, typename C>
bool convert_parameter(C& caster, PyObject* given) {
  constexpr std::size_t first_default = Sig.count - sizeof...(Defaults);
  if (!given) {
    if constexpr (I >= first_default) {
      caster.value = std::get<I - first_default>(std::tuple{Defaults...});
      return true;
    } else if constexpr (requires { caster.set_absent(); }) {
      caster.set_absent();
      return true;
    } else {
      static_assert(I < Sig.required, "an optional parameter needs a default in its row or an optional type");
      return false;  // not reached: required parameters were matched
    }
  }
  if (caster.load(given)) return true;
  prefix_argument_error(Sig.params[I]);
  return false;
}

// Converts slot I into caster I (after the receiver, when there is one).
template <const Signature& Sig, std::size_t Offset, auto... Defaults, typename Casters, std::size_t... I>
bool convert_parameters(Casters& casters, PyObject** slots, std::index_sequence<I...>) {
  static_assert(sizeof...(Defaults) <= Sig.count - Sig.required, "defaults belong to optional parameters");
  return (convert_parameter<Sig, I, Defaults...>(std::get<Offset + I>(casters), slots[I]) && ...);
}

template <typename Args, std::size_t... I>
auto make_casters(std::index_sequence<I...>) -> std::tuple<CasterFor<std::tuple_element_t<I, Args>>...>;

template <typename Args>
using CastersOf = decltype(make_casters<Args>(std::make_index_sequence<std::tuple_size_v<Args>>{}));

template <FixedString Text>
inline constexpr Signature kSignature = parse_signature(Text.view());

// A constructor is documented as "Name(a, b)" but named __new__ in its messages.
template <FixedString Text>
inline constexpr Signature kConstructorSignature = [] {
  Signature sig = parse_signature(Text.view());
  sig.name = "__new__";
  return sig;
}();

// The whole call: match, receiver, conversions, body, result.
template <const Signature& Sig, auto Body, bool HasReceiver, auto... Defaults>
PyObject* call(std::string_view class_name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
               const KeywordSource& keywords) {
  using Traits = BodyTraits<decltype(Body)>;
  constexpr std::size_t offset = HasReceiver ? 1 : 0;
  static_assert(Traits::arity == Sig.count + offset, "the body's parameters must match the signature");
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    std::array<PyObject*, kMaxParameters> slots{};
    // Also without parameters: a constructor taking none must still refuse
    // arguments (rows without parameters get none from the interpreter).
    if (!match_arguments(Sig, class_name, args, nargs, keywords, slots.data())) return nullptr;
    CastersOf<typename Traits::Args> casters;
    if constexpr (HasReceiver) {
      if (!std::get<0>(casters).load(self)) return nullptr;  // no argument prefix for the receiver
    }
    if (!convert_parameters<Sig, offset, Defaults...>(casters, slots.data(), std::make_index_sequence<Sig.count>{})) return nullptr;
    return invoke_body<Body>(casters, std::make_index_sequence<Traits::arity>{});
  });
}

// A text kept for the life of the process.
const char* keep_text(std::string text);

// The docstring: the signature line, "--", an empty line and the description.
// Built once per row and kept for the life of the process.
const char* make_docstring(std::string_view signature, std::string_view description);

template <const Signature& Sig, auto Body, bool HasReceiver, auto... Defaults>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::string_view cls) {
  KeywordSource keywords{kwnames, args + nargs, nullptr};
  return call<Sig, Body, HasReceiver, Defaults...>(cls, self, args, nargs, keywords);
}

// ---- rows ------------------------------------------------------------------------

template <FixedString Text, auto Body, typename Owner, bool HasReceiver, int Flags, auto... Defaults>
PyMethodDef make_row(const char* description) {
  constexpr const Signature& sig = kSignature<Text>;
  PyMethodDef row{};
  row.ml_name = keep_text(std::string(sig.name));
  row.ml_doc = make_docstring(sig.text, description);
  if constexpr (sig.count == 0) {
    row.ml_meth = [](PyObject* self, PyObject*) -> PyObject* {
      return call<kSignature<Text>, Body, HasReceiver, Defaults...>(Owner::display_class(), self, nullptr, 0,
                                                                   KeywordSource{});
    };
    row.ml_flags = METH_NOARGS | Flags;
  } else {
    row.ml_meth = reinterpret_cast<PyCFunction>(
        reinterpret_cast<void (*)()>(+[](PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
          return fastcall<kSignature<Text>, Body, HasReceiver, Defaults...>(self, args, nargs, kwnames,
                                                                            Owner::display_class());
        }));
    row.ml_flags = METH_FASTCALL | METH_KEYWORDS | Flags;
  }
  return row;
}

struct ModuleOwner {
  static constexpr std::string_view display_class() { return {}; }
};

// A module function.
template <FixedString Text, auto Body, auto... Defaults>
PyMethodDef function(const char* description) {
  static_assert(!kSignature<Text>.has_self, "module functions have no receiver");
  return make_row<Text, Body, ModuleOwner, false, 0, Defaults...>(description);
}

template <BoundClass Value>
struct Class {
  static constexpr std::string_view display_class() { return ClassInfo<Value>::name; }

  template <FixedString Text, auto Body, auto... Defaults>
  static PyMethodDef method(const char* description) {
    static_assert(kSignature<Text>.has_self, "methods take $self");
    return make_row<Text, Body, Class, true, 0, Defaults...>(description);
  }

  template <FixedString Text, auto Body, auto... Defaults>
  static PyMethodDef static_method(const char* description) {
    static_assert(!kSignature<Text>.has_self, "static methods have no receiver");
    return make_row<Text, Body, Class, false, METH_STATIC, Defaults...>(description);
  }

  // A read-only attribute: the body takes the receiver and returns the value.
  template <FixedString Name, auto Body>
  static PyGetSetDef getter(const char* doc) {
    PyGetSetDef row{};
    row.name = keep_text(std::string(Name.view()));
    row.doc = doc;
    row.get = [](PyObject* self, void*) -> PyObject* {
      return call<kSignature<"getter($self)">, Body, true>(display_class(), self, nullptr, 0, KeywordSource{});
    };
    return row;
  }

  // A writable attribute: the getter as above, and a setter body taking the
  // receiver and the new value. The value is converted first (its errors name
  // the attribute), then the receiver is borrowed exclusively for the body.
  template <FixedString Name, auto Getter, auto Setter>
  static PyGetSetDef property(const char* doc) {
    PyGetSetDef row = getter<Name, Getter>(doc);
    row.set = [](PyObject* self, PyObject* value, void*) -> int {
      return guarded<int>(-1, [&]() -> int {
        if (!value) {
          PyErr_SetString(PyExc_AttributeError, "property has no deleter");
          return -1;
        }
        using Traits = BodyTraits<decltype(Setter)>;
        static_assert(Traits::arity == 2, "a setter takes the receiver and the value");
        CastersOf<typename Traits::Args> casters;
        if (!std::get<1>(casters).load(value)) {
          prefix_argument_error(Name.view());
          return -1;
        }
        if (!std::get<0>(casters).load(self)) return -1;
        PyObject* result = invoke_body<Setter>(casters, std::make_index_sequence<2>{});
        if (!result) return -1;
        Py_DECREF(result);
        return 0;
      });
    };
    return row;
  }

  // A special operation taking only the receiver (repr, int conversion).
  template <auto Body>
  static PyObject* slot(PyObject* self) {
    return call<kSignature<"slot($self)">, Body, true>(display_class(), self, nullptr, 0, KeywordSource{});
  }

  // The constructor (tp_new): positional tuple and keyword dict.
  template <FixedString Text, auto Body, auto... Defaults>
  static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t nargs = PyTuple_Size(args);
    std::array<PyObject*, kMaxParameters + 8> positional{};
    const Py_ssize_t kept = std::min<Py_ssize_t>(nargs, static_cast<Py_ssize_t>(positional.size()));
    for (Py_ssize_t i = 0; i < kept; ++i) positional[i] = PyTuple_GetItem(args, i);
    KeywordSource keywords{nullptr, nullptr, kwargs};
    // More positionals than we keep can only fail matching, which reports nargs.
    return call<kConstructorSignature<Text>, Body, false, Defaults...>(display_class(), nullptr, positional.data(), nargs, keywords);
  }
};

}  // namespace tarnix::binding
