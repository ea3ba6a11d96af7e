"""Tables vs pandas: read_csv of 10^6 rows x 10 numeric columns against
pandas.read_csv(dtype=float32) (goal: ratio at most 0.33), and unique /
value_counts of 10^7 values against pandas (goal: ratio at most 1), with few
and with many distinct values."""
import ctypes
import os
import tempfile

import numpy as np
import pandas as pd

import _tarnix_ext as tx
from timing import row, section


def series_of(values):
    values = np.ascontiguousarray(values, dtype=np.float32)
    array = tx.CoreArray.zeros([values.size])
    ctypes.memmove(array.data_ptr, values.ctypes.data, values.nbytes)
    return tx.Series("v", array)


section("read_csv, unique and value_counts", "pandas", "ms")
rng = np.random.default_rng(12)
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "numbers.csv")
    data = (rng.standard_normal((10**6, 10)) * 1000).astype(np.float32)
    pd.DataFrame(data, columns=[f"c{i}" for i in range(10)]).to_csv(path, index=False, float_format="%.7g")
    row("read_csv 10^6 x 10 vs pandas float32", lambda: tx.read_csv(path),
        lambda: pd.read_csv(path, dtype=np.float32), rounds=5)

for distinct, label in ((10**3, "10^3"), (10**6, "10^6")):
    values = rng.integers(0, distinct, 10**7).astype(np.float32) / 7
    ours = series_of(values)
    theirs = pd.Series(values)
    row(f"unique 10^7 ({label} distinct) vs pandas", lambda: ours.unique(), lambda: theirs.unique(), rounds=5)
    row(f"value_counts 10^7 ({label} distinct) vs pandas", lambda: ours.value_counts(),
        lambda: theirs.value_counts(sort=False), rounds=5)
