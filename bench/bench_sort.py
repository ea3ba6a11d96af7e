"""sort of random Float32 arrays vs np.sort (goal: at least 3x faster, that is a
ratio of at most 0.33, at 10^6 and 10^7), and argsort vs
np.argsort(kind="stable") (goal: ratio at most 1 at 10^6). Both sides read the
same values; ours returns positions as Float32, NumPy int64."""
import ctypes

import numpy as np

import _tarnix_ext as tx
from timing import row, section


def as_numpy(array):
    n = array.element_count
    return np.ctypeslib.as_array((ctypes.c_float * n).from_address(array.data_ptr)).copy()


section("sort and argsort of random Float32 values", "NumPy", "ms")
for n, label in ((10**5, "10^5"), (10**6, "10^6"), (10**7, "10^7")):
    ours = tx.random_uniform_f32([n], 7)
    theirs = as_numpy(ours)
    row(f"sort {label} vs np.sort", lambda: ours.sort(), lambda: np.sort(theirs))
    row(f"sort {label} descending vs np.sort()[::-1]", lambda: ours.sort(True),
        lambda: np.ascontiguousarray(np.sort(theirs)[::-1]))
for n, label in ((10**5, "10^5"), (10**6, "10^6"), (10**7, "10^7")):
    ours = tx.random_uniform_f32([n], 8)
    theirs = as_numpy(ours)
    row(f"argsort {label} vs np.argsort stable", lambda: ours.argsort(), lambda: np.argsort(theirs, kind="stable"))
