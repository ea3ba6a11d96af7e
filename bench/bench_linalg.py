"""Matrix products and Cholesky against NumPy's a @ b and np.linalg.cholesky, which run
on the same OpenBLAS. Goals: CBLAS products at 2048^3 and 4096^3 at most 1.05x; the
parallel pure path at 2048^3 at most 1.5x; 8x8 and 64x64 products per call faster
than a @ b (ratio below 1); Cholesky at 1024 and 2048 at most 1.05x. Ours includes
allocating the zero-filled result."""
import ctypes
import os
import pathlib
import subprocess
import sys

import numpy as np

import _tarnix_ext as tx
from timing import row, section


def to_core(values):
    values = np.ascontiguousarray(values, dtype=np.float32)
    a = tx.CoreArray.zeros(list(values.shape))
    ctypes.memmove(a.data_ptr, values.ctypes.data, values.nbytes)
    return a


def spd(n, seed):
    m = np.random.default_rng(seed).standard_normal((n, n)).astype(np.float32)
    return (m @ m.T + n * np.eye(n)).astype(np.float32)


def main(only_pure=False):
    rng = np.random.default_rng(1)
    if not only_pure:
        section("small matrix products per call, NumPy's a @ b", "NumPy", "us")
        for n, rounds in ((8, 7), (64, 7)):
            a = rng.standard_normal((n, n)).astype(np.float32)
            x = to_core(a)
            row(f"matmul {n}x{n} (small kernel)", lambda: x.matmul(x), lambda: a @ a, rounds=rounds, number=1000)
        # The first product past the small kernel chooses the linear-algebra library and
        # prints its notices: here, above the section rather than inside it.
        warm = to_core(np.ones((128, 128), dtype=np.float32))
        warm.matmul(warm)
        section("matrix products and Cholesky, NumPy calling OpenBLAS", "OpenBLAS", "ms")
        for n, rounds in ((2048, 5), (4096, 3)):
            a = rng.standard_normal((n, n)).astype(np.float32)
            x = to_core(a)
            row(f"matmul {n}^3 (CBLAS path)", lambda: x.matmul(x), lambda: a @ a, rounds=rounds)
    n = 2048
    a = rng.standard_normal((n, n)).astype(np.float32)
    if only_pure:
        x = to_core(a)
        row(f"matmul {n}^3 (parallel pure path)", lambda: x.matmul(x), lambda: a @ a, rounds=5)
        return
    # The pure path is the library choice of a process started with TARNIX_BACKEND=rust.
    env = dict(os.environ, TARNIX_BACKEND="rust")
    here = pathlib.Path(__file__).resolve().parent
    done = subprocess.run([sys.executable, "-c", "import sys; sys.path.insert(0, %r); import bench_linalg as b;"
                           " b.main(only_pure=True)" % str(here)], env=env, capture_output=True, text=True)
    print(done.stdout, end="")
    for n in (1024, 2048):
        s = spd(n, n)
        x = to_core(s)
        row(f"cholesky {n}", lambda: x.cholesky(), lambda: np.linalg.cholesky(s), rounds=5)


if __name__ == "__main__":
    main()
