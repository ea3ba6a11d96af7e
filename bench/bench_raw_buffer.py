"""The array_* functions over caller memory against NumPy doing the same work,
and what profiling adds to a call."""
import numpy as np

import _tarnix_ext as tx
from timing import best_ms, in_unit, line, row, section

rng = np.random.default_rng(0)

N = 10_000_000
a = rng.uniform(-10, 10, N).astype(np.float32)
b = rng.uniform(-10, 10, N).astype(np.float32)
out = np.empty_like(a)
pa, pb, po = a.ctypes.data, b.ctypes.data, out.ctypes.data

section("array_* functions on caller memory", "NumPy", "ms")
row("array_add_f32 1e7 vs np.add(out=)", lambda: tx.array_add_f32(pa, pb, po, N), lambda: np.add(a, b, out=out))
row("array_mul_f32 1e7 vs np.multiply(out=)", lambda: tx.array_mul_f32(pa, pb, po, N),
    lambda: np.multiply(a, b, out=out))
row("array_add_f32 1e7 in place vs np.add(out=a)", lambda: tx.array_add_f32(pa, pb, pa, N),
    lambda: np.add(a, b, out=a))

big = rng.uniform(0, 1, 100_000_000).astype(np.float32)
row("array_sum_f32 1e8 vs np.sum", lambda: tx.array_sum_f32(big.ctypes.data, big.size), lambda: np.sum(big),
    rounds=5)
del big

zeros = np.zeros(100_000_000, dtype=np.bool_)
ones = np.ones(100_000_000, dtype=np.bool_)
row("array_any 1e8 bytes, all zero vs np.any", lambda: tx.array_any(zeros.ctypes.data, zeros.size),
    lambda: np.any(zeros), rounds=5)
row("array_all 1e8 bytes, all one vs np.all", lambda: tx.array_all(ones.ctypes.data, ones.size),
    lambda: np.all(ones), rounds=5)
del zeros, ones

x = a[:100_000]
row("array_dot_product_f32 1e5, index order", lambda: tx.array_dot_product_f32(x.ctypes.data, x.ctypes.data, x.size),
    lambda: np.dot(x, x))
view = a[:1_000_000].reshape(1000, 1000)[::-1, ::2]
row("array_sum_f32_strided 5e5, index order", lambda: tx.array_sum_f32_strided(
    view.ctypes.data, list(view.shape), list(view.strides)), lambda: np.sum(view))

# The profiler's cost per call: the same call with one element, against the
# call stopped before its scope (count 0); their difference bounds the scope.
CALLS = 200_000
one = a.ctypes.data


def per_call_s(count):
    def calls():
        f = tx.array_sum_f32
        for _ in range(CALLS):
            f(one, count)
    return min(best_ms(calls, repeat=1) for _ in range(7)) / 1e3 / CALLS


section("what profiling adds to a call of array_sum_f32", None, "us")
tx.disable_profiling()
stopped = per_call_s(0)
disabled = per_call_s(1)
tx.enable_profiling()
enabled = per_call_s(1)
tx.disable_profiling()
tx.clear_profile()
line("count 0, stopped before its scope", in_unit(stopped))
line("1 value, profiling off", f"{in_unit(disabled)} (+{in_unit(disabled - stopped)})")
line("1 value, profiling on", f"{in_unit(enabled)} (+{in_unit(enabled - stopped)})")
