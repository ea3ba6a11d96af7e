// The hash keys of every keyed map of the table layer. Each thread draws one
// pair from the system random source the first time it creates a map; every
// new map takes the thread's current pair and the thread's k0 then advances by
// one (wrapping), so no two maps of a thread hash alike and the iteration
// order of a map differs between runs and between maps.
#pragma once

#include "core/table/siphash.h"

namespace tarnix::table {

// The pair for a new map.
SipKeys next_hash_keys() noexcept;

}  // namespace tarnix::table
