"""The CPU backend on caller buffers: the chunked parallel sum and the element-wise
arithmetic, against NumPy on the same arrays."""
import numpy as np

import _tarnix_ext as tx
from timing import row, section

section("CPU backend on caller buffers", "NumPy", "ms")
rng = np.random.default_rng(1)

for n in (999_999, 1_000_000, 10_000_000, 100_000_000):
    values = rng.random(n, dtype=np.float32)
    address = values.ctypes.data
    kind = "serial" if n < 1_000_000 else "chunked"
    row(f"array_sum_f32 {n:,}, {kind} vs np.sum", lambda: tx.array_sum_f32(address, n),
        lambda: np.sum(values), rounds=5)
    del values

n = 10_000_000
a = rng.random(n, dtype=np.float32) + 0.5
b = rng.random(n, dtype=np.float32) + 0.5
out = np.empty(n, dtype=np.float32)
pa, pb, po = a.ctypes.data, b.ctypes.data, out.ctypes.data
for name, ours, theirs in (
    ("add", tx.array_add_f32, np.add),
    ("sub", tx.array_sub_f32, np.subtract),
    ("mul", tx.array_mul_f32, np.multiply),
    ("div", tx.array_div_f32, np.divide),
):
    row(f"array_{name}_f32 1e7 vs np.{theirs.__name__}(out=)", lambda: ours(pa, pb, po, n),
        lambda: theirs(a, b, out=out))
row("array_add_f32 1e7 in place vs np.add(out=a)", lambda: tx.array_add_f32(pa, pb, pa, n),
    lambda: np.add(a, b, out=a))
