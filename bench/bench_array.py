"""Shape changes and reductions of CoreArray against the NumPy calls doing the same work."""
import ctypes

import numpy as np

import _tarnix_ext as tx
from timing import row, section


def shared(values):
    """A CoreArray holding `values`, and a NumPy view of that same buffer: both sides then
    read the same memory, so neither gains from the other's data sitting in cache."""
    a = tx.CoreArray.zeros(list(values.shape))
    raw = (ctypes.c_char * a.nbytes).from_address(a.data_ptr)
    view = np.frombuffer(raw, dtype=np.float32).reshape(values.shape)
    view[...] = values
    return a, view


rng = np.random.default_rng(0)
section("CoreArray shape changes and reductions", "NumPy", "ms")

ours_square, square = shared(rng.random((4096, 4096), dtype=np.float32))
row("transpose 4096^2 vs ascontiguousarray(a.T)", ours_square.transpose, lambda: np.ascontiguousarray(square.T),
    rounds=7)

ours_values, values = shared(rng.random(10_000_000, dtype=np.float32))
row("argmax 1e7", ours_values.argmax, values.argmax, rounds=15)
row("nanmax 1e7", ours_values.nanmax, lambda: np.nanmax(values), rounds=15)
# One accumulator in index order (the bits are fixed): every add waits for the
# previous one, while NumPy sums pairwise in vector registers.
row("sum 1e7, one accumulator vs np.sum", ours_values.sum, values.sum, rounds=15)
