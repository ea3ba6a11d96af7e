"""Shape changes and reductions of CoreArray against the NumPy calls doing the same work."""
import ctypes
import time

import numpy as np

import _tarnix_ext as tx
from timing import header


def shared(values):
    """A CoreArray holding `values`, and a NumPy view of that same buffer: both sides then
    read the same memory, so neither gains from the other's data sitting in cache."""
    a = tx.CoreArray.zeros(list(values.shape))
    raw = (ctypes.c_char * a.nbytes).from_address(a.data_ptr)
    view = np.frombuffer(raw, dtype=np.float32).reshape(values.shape)
    view[...] = values
    return a, view


def once_ms(fn):
    start = time.perf_counter()
    fn()
    return (time.perf_counter() - start) * 1e3


def row(name, ours, numpy, rounds=15, extra=""):
    """Like timing.row, but the two sides alternate, so that both see the same machine state
    (other work on a shared machine changes memory-bound timings several fold)."""
    ours_ms = numpy_ms = float("inf")
    for _ in range(rounds):
        ours_ms = min(ours_ms, once_ms(ours))
        numpy_ms = min(numpy_ms, once_ms(numpy))
    print(f"{name:<44} {ours_ms:10.4f} ms {numpy_ms:10.4f} ms   ratio {ours_ms / numpy_ms:6.2f} {extra}")


rng = np.random.default_rng(0)
header()

ours_square, square = shared(rng.random((4096, 4096), dtype=np.float32))
row("transpose 4096x4096 vs ascontiguousarray(a.T)", ours_square.transpose, lambda: np.ascontiguousarray(square.T),
    rounds=7)

ours_values, values = shared(rng.random(10_000_000, dtype=np.float32))
row("argmax 1e7", ours_values.argmax, values.argmax)
row("nanmax 1e7", ours_values.nanmax, lambda: np.nanmax(values))
# One accumulator in index order (the bits are fixed): every add waits for the
# previous one, while NumPy sums pairwise in vector registers.
row("sum 1e7 (single accumulator) vs np.sum", ours_values.sum, values.sum)
