"""Construction from a list, getter and argument-matching cost."""
import numpy as np

import _tarnix_ext as tx
from timing import best_ms, header, row

header()
values = [float(i) * 0.5 for i in range(1_000_000)]
row("CoreArray(list of 1e6 floats) vs np.array", lambda: tx.CoreArray(values, [1_000_000]),
    lambda: np.array(values, dtype=np.float32))

a = tx.CoreArray([1.0] * 16, [4, 4])
n = np.ones((4, 4), dtype=np.float32)
calls = 100_000
row("getter a.ndim (per 1e5 calls) vs ndarray.ndim", lambda: [a.ndim for _ in range(calls)],
    lambda: [n.ndim for _ in range(calls)])
per_call_ns = best_ms(lambda: [tx.sum_as_string(1, 2) for _ in range(calls)]) * 1e6 / calls
loop_ns = best_ms(lambda: [None for _ in range(calls)]) * 1e6 / calls
print(f"sum_as_string(1, 2) per call: {per_call_ns - loop_ns:.0f} ns (loop overhead removed)")
