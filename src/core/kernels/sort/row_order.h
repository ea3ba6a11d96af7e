// The order of rows by a key column: the stable permutation that sorts the
// keys, as row positions. Float32 keys ascend by IEEE `<` (-0.0 and +0.0
// tied), every NaN after every number; Int32 keys ascend as signed integers.
// Tied rows keep their input order; descending is the exact reverse of the
// ascending permutation (tied rows reversed). Radix passes on key and
// position pairs: those of radix_sort.h up to 100,000 rows, on the pool above.
#pragma once

#include <cstdint>
#include <span>

namespace tarnix {

// `out` has the length of `keys`. False when scratch memory runs out.
[[nodiscard]] bool row_order_f32(std::span<const float> keys, std::span<std::uint64_t> out, bool descending);
[[nodiscard]] bool row_order_i32(std::span<const std::int32_t> keys, std::span<std::uint64_t> out, bool descending);

}  // namespace tarnix
