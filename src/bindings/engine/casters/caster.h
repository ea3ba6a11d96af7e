// Typed conversions of Python arguments into body parameters (Caster<T>). A
// failed load leaves a pending Python exception; the caller adds the
// "argument '...'" prefix. A parameter with a default in its row gets that
// value when omitted; an optional parameter is absent (see optional.h).
#pragma once

#include "bindings/engine/python.h"

namespace tarnix::binding {

template <typename T>
struct Caster;

// A plain value.
template <typename T>
struct ValueCaster {
  T value{};
  T get() const { return value; }
};

}  // namespace tarnix::binding
