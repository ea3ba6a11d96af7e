"""Table operations vs pandas, ratios in one run (goals in brackets):
sort_values of 10^6 rows vs pandas' stable sort_values (0.25), inner join of
10^6 x 10^5 rows vs pandas.merge (0.5), groupby sum of 10^7 rows into 10^3
and 10^6 groups vs pandas (0.33), pivot of 10^6 rows into 10^3 x 10^3 vs
pandas.pivot (0.5). Ours includes groupby (the grouping) and the sum."""
import ctypes

import numpy as np
import pandas as pd

import _tarnix_ext as tx
from timing import row, section


def frame_of(**columns):
    """A DataFrame of Float32 or Int32 columns copied from numpy arrays."""
    df = tx.DataFrame()
    for name, values in columns.items():
        values = np.ascontiguousarray(values)
        dtype = tx.DType.Int32 if values.dtype == np.int32 else tx.DType.Float32
        array = tx.CoreArray.zeros([values.size], dtype)
        ctypes.memmove(array.data_ptr, values.ctypes.data, values.nbytes)
        df.insert(name, tx.Series(name, array))
    return df


section("table operations", "pandas", "ms")
rng = np.random.default_rng(13)

n = 10**6
columns = dict(k=rng.standard_normal(n).astype(np.float32), a=rng.standard_normal(n).astype(np.float32),
               b=rng.integers(0, 1000, n).astype(np.int32))
ours, theirs = frame_of(**columns), pd.DataFrame(columns)
row("sort_values 10^6 rows (f32 key) vs pandas", lambda: ours.sort_values("k", True),
    lambda: theirs.sort_values("k", kind="stable"), rounds=5)

left = dict(k=rng.integers(0, 10**5, 10**6).astype(np.int32), a=rng.standard_normal(10**6).astype(np.float32))
right = dict(k=rng.permutation(10**5).astype(np.int32), b=rng.standard_normal(10**5).astype(np.float32))
ours_l, ours_r = frame_of(**left), frame_of(**right)
theirs_l, theirs_r = pd.DataFrame(left), pd.DataFrame(right)
row("join inner 10^6 x 10^5 vs pandas.merge", lambda: ours_l.join(ours_r, "k", "k", "inner"),
    lambda: pd.merge(theirs_l, theirs_r, on="k", how="inner"), rounds=5)

for groups, label in ((10**3, "10^3"), (10**6, "10^6")):
    columns = dict(k=rng.integers(0, groups, 10**7).astype(np.int32), v=rng.standard_normal(10**7).astype(np.float32))
    ours, theirs = frame_of(**columns), pd.DataFrame(columns)
    row(f"groupby sum 10^7 rows, {label} groups vs pandas", lambda: ours.groupby("k").sum(),
        lambda: theirs.groupby("k").sum(), rounds=3)
    del ours, theirs

cells = rng.permutation(10**6)
columns = dict(i=(cells // 1000).astype(np.int32), c=(cells % 1000).astype(np.int32),
               v=rng.standard_normal(10**6).astype(np.float32))
ours, theirs = frame_of(**columns), pd.DataFrame(columns)
row("pivot 10^6 rows -> 10^3 x 10^3 vs pandas", lambda: ours.pivot("i", "c", "v"),
    lambda: theirs.pivot(index="i", columns="c", values="v"), rounds=5)
