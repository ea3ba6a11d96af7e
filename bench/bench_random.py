"""Seeded random arrays of 10^7 values vs NumPy's Generator (PCG64 underneath):
random_uniform_f32 vs Generator.random(dtype=float32) and random_normal_f32 vs
Generator.standard_normal(dtype=float32)."""
import numpy as np

import _tarnix_ext as tx
from timing import row, section

N = 10_000_000
generator = np.random.default_rng(42)

section("seeded random arrays of 10^7 Float32 values", "NumPy", "ms")
for name, algo in (("PCG64", tx.RngAlgorithm.PCG64), ("Xoshiro256PP", tx.RngAlgorithm.Xoshiro256PP)):
    row(f"random_uniform_f32 {name} vs random", lambda: tx.random_uniform_f32([N], 42, algo),
        lambda: generator.random(N, dtype=np.float32))
    row(f"random_normal_f32 {name} vs std_normal", lambda: tx.random_normal_f32([N], 42, algo),
        lambda: generator.standard_normal(N, dtype=np.float32))
