"""Element-wise methods against the NumPy ufuncs doing the same work.

Memory-bound rows also print the bandwidth reached (bytes read and written per
second) next to a plain single-threaded copy (np.copyto into an existing
buffer) of the same data."""
import numpy as np

import _tarnix_ext as tx
from timing import best_ms, in_unit, line, row, section

N = 10_000_000
rng = np.random.default_rng(0)
a_np = rng.uniform(-10, 10, N).astype(np.float32)
b_np = rng.uniform(-10, 10, N).astype(np.float32)
a = tx.CoreArray(a_np, [N])
b = tx.CoreArray(b_np, [N])

dst = np.empty_like(a_np)
copy_ms = best_ms(lambda: np.copyto(dst, a_np))
copy_gbs = 2 * a_np.nbytes / copy_ms / 1e6


def bandwidth(arrays):
    """The text after a memory-bound row's ratio: `arrays` runs of 4e7 bytes read or written."""
    def text(ours_s):
        gbs = arrays * a_np.nbytes / ours_s / 1e9
        return f"{gbs:6.1f} GB/s = {gbs / copy_gbs:4.0%} of copy"
    return text


section("element-wise methods on 10^7 Float32 values", "NumPy", "ms", extra="bandwidth")
line("np.copyto of 4e7 bytes (the copy)", f"{in_unit(copy_ms / 1e3)}, {copy_gbs:.1f} GB/s")
for name, ours, theirs, arrays in [
    ("add", lambda: a.add(b), lambda: np.add(a_np, b_np), 3),
    ("mul", lambda: a.mul(b), lambda: np.multiply(a_np, b_np), 3),
    ("lt", lambda: a.lt(b), lambda: np.less(a_np, b_np), 3),
    ("clip", lambda: a.clip(-1.0, 1.0), lambda: np.clip(a_np, -1.0, 1.0), 2),
]:
    row(f"{name} 1e7 f32", ours, theirs, extra=bandwidth(arrays))

pos_np = rng.uniform(0.01, 100, N).astype(np.float32)
pos = tx.CoreArray(pos_np, [N])

# The transcendental rows: (name, ours on n values, NumPy on n values).
TRANSCENDENTAL = [
    ("exp", lambda n: small(a, n).exp, lambda n: lambda: np.exp(a_np[:n])),
    ("log", lambda n: small(pos, n).log, lambda n: lambda: np.log(pos_np[:n])),
    ("sin", lambda n: small(a, n).sin, lambda n: lambda: np.sin(a_np[:n])),
    ("cos", lambda n: small(a, n).cos, lambda n: lambda: np.cos(a_np[:n])),
    ("tanh", lambda n: small(a, n).tanh, lambda n: lambda: np.tanh(a_np[:n])),
    ("arctan2", lambda n: (lambda x, y: lambda: x.arctan2(y))(small(a, n), small(b, n)),
     lambda n: lambda: np.arctan2(a_np[:n], b_np[:n])),
]
_small = {}


def small(arr, n):
    """The first n values of arr as their own CoreArray (arr itself for n = N)."""
    if n == N:
        return arr
    key = (id(arr), n)
    if key not in _small:
        src = a_np if arr is a else b_np if arr is b else pos_np
        _small[key] = tx.CoreArray(src[:n].copy(), [n])
    return _small[key]


with np.errstate(all="ignore"):
    for name, ours, theirs in TRANSCENDENTAL:
        row(f"{name} 1e7 f32", ours(N), theirs(N))
    for name, ours in [
        ("sqrt", lambda: a.sqrt()),
    ]:
        row(f"{name} 1e7 f32", ours, lambda: np.sqrt(a_np))
    section("element-wise methods per call on 10^3 Float32 values", "NumPy", "us")
    for name, ours, theirs in TRANSCENDENTAL:
        row(f"{name} 1e3 f32", ours(1000), theirs(1000), number=10_000)

small_a, small_b = tx.CoreArray(a_np[:1000], [1000]), tx.CoreArray(b_np[:1000], [1000])
sa, sb = a_np[:1000].copy(), b_np[:1000].copy()
row("add 1e3 f32", lambda: small_a.add(small_b), lambda: np.add(sa, sb), number=10_000)
