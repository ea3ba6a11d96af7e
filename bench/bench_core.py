"""Construction from a list, getter and argument-matching cost."""
import numpy as np

import _tarnix_ext as tx
from timing import best_ms, in_unit, line, row, section

section("construction from a Python list", "NumPy", "ms")
values = [float(i) * 0.5 for i in range(1_000_000)]
row("CoreArray(list of 1e6 floats) vs np.array", lambda: tx.CoreArray(values, [1_000_000]),
    lambda: np.array(values, dtype=np.float32))

section("attribute access and a call, per call", "NumPy", "us")
a = tx.CoreArray([1.0] * 16, [4, 4])
n = np.ones((4, 4), dtype=np.float32)
calls = 100_000
row("getter a.ndim vs ndarray.ndim", lambda: a.ndim, lambda: n.ndim, number=calls)
per_call_ms = best_ms(lambda: [tx.sum_as_string(1, 2) for _ in range(calls)]) / calls
loop_ms = best_ms(lambda: [None for _ in range(calls)]) / calls
line("sum_as_string(1, 2)", f"{in_unit((per_call_ms - loop_ms) / 1e3)} (loop overhead removed)")
