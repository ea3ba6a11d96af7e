/*
 * Formats a new random libuuid UUID as 36 lower-case characters; the 37-byte buffer also holds the
 * terminator.
 */
#include "core/profiler/session_id.h"

#include <uuid/uuid.h>

namespace tarnix::profiler {

std::string new_session_id() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace tarnix::profiler
