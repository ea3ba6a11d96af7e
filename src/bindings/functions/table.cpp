#include "bindings/classes/data_frame.h"
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/table/csv/read_csv.h"

namespace tarnix::binding {
namespace {

// While the input keeps the call waiting, the interpreter's pending signal
// handlers run (the lock is held throughout); one that raises, as Ctrl-C's
// does, ends the call with its exception.
Result<table::DataFrame> read_csv(const std::string& path) {
  return table::read_csv(path, [] { return PyErr_CheckSignals() != 0; });
}

}  // namespace

FunctionRows table_functions() {
  return {
      function<"read_csv(path)", &read_csv>(""),
  };
}

}  // namespace tarnix::binding
