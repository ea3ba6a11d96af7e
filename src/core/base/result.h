// Errors are values: every operation of the core returns a Result<T>, and the
// binding layer turns an Error into the matching Python exception.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/base/text/decimal.h"

namespace tarnix {

// The kind decides the Python exception class the binding layer raises.
enum class ErrorKind {
  TypeError,
  ValueError,
  IndexError,
  KeyError,
  OSError,
  RuntimeError,
  OverflowError,
  MemoryError,
  // The compute backends' errors: raised as RuntimeError carrying their
  // display text ("Invalid input: {}", ...).
  BackendNotAvailable,
  UnsupportedOperation,
  InvalidInput,
  ExecutionError,
  OutOfMemory,
  // The caller's stop check ended the call (the interpreter's signal
  // handlers raised): the exception they raised is the one that stands.
  Interrupted,
};

struct Error {
  ErrorKind kind;
  std::string message;
};

inline Error type_error(std::string m) { return {ErrorKind::TypeError, std::move(m)}; }
inline Error value_error(std::string m) { return {ErrorKind::ValueError, std::move(m)}; }
inline Error index_error(std::string m) { return {ErrorKind::IndexError, std::move(m)}; }
inline Error key_error(std::string m) { return {ErrorKind::KeyError, std::move(m)}; }
inline Error os_error(std::string m) { return {ErrorKind::OSError, std::move(m)}; }
inline Error runtime_error(std::string m) { return {ErrorKind::RuntimeError, std::move(m)}; }
// The text of a MemoryError whose size is not known.
inline constexpr const char* kNoMemoryText = "Could not obtain memory";
// MemoryError for memory of no known size.
inline Error memory_error() { return {ErrorKind::MemoryError, kNoMemoryText}; }
// MemoryError for a request of a known size:
// "Could not allocate {bytes} bytes for {what}".
inline Error allocation_failed(unsigned __int128 bytes, std::string_view what) {
  std::string text = "Could not allocate " + decimal_u128(bytes) + " bytes for ";
  text.append(what);
  return {ErrorKind::MemoryError, std::move(text)};
}

inline Error backend_not_available(std::string m) { return {ErrorKind::BackendNotAvailable, std::move(m)}; }
inline Error unsupported_operation(std::string m) { return {ErrorKind::UnsupportedOperation, std::move(m)}; }
inline Error invalid_input(std::string m) { return {ErrorKind::InvalidInput, std::move(m)}; }
inline Error execution_error(std::string m) { return {ErrorKind::ExecutionError, std::move(m)}; }
inline Error out_of_memory() { return {ErrorKind::OutOfMemory, std::string()}; }
inline Error interrupted() { return {ErrorKind::Interrupted, std::string()}; }

// The text the error is shown with: the message, behind its kind's words for
// the backend kinds.
inline std::string display_text(const Error& e) {
  switch (e.kind) {
    case ErrorKind::BackendNotAvailable: return "Backend not available: " + e.message;
    case ErrorKind::UnsupportedOperation: return "Unsupported operation: " + e.message;
    case ErrorKind::InvalidInput: return "Invalid input: " + e.message;
    case ErrorKind::ExecutionError: return "Execution error: " + e.message;
    case ErrorKind::OutOfMemory: return "Out of memory";
    default: return e.message;
  }
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(state_); }
  Error&& take_error() { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }
  Error&& take_error() { return std::move(error_); }

 private:
  Error error_{ErrorKind::RuntimeError, {}};
  bool ok_ = true;
};

// Propagates an error out of the enclosing function returning a Result.
#define TARNIX_TRY(var, expr)                      \
  auto var##_result = (expr);                      \
  if (!var##_result.ok()) return var##_result.take_error(); \
  auto var = std::move(var##_result).value()

}  // namespace tarnix
