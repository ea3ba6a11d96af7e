#include "bindings/classes/data_frame.h"
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/table/csv/read_csv.h"

namespace tarnix::binding {

FunctionRows table_functions() {
  return {
      function<"read_csv(path)", &table::read_csv>(""),
  };
}

}  // namespace tarnix::binding
