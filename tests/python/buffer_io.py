"""Moves Float32 data between CoreArray buffers and numpy through the data address,
so tests can build and read large arrays without going through Python lists."""
import ctypes

import numpy as np


def to_numpy(a):
    """A copy of a Float32 array's buffer, shaped like it."""
    if a.nbytes == 0:
        return np.zeros(a.shape, dtype=np.float32)
    raw = (ctypes.c_char * a.nbytes).from_address(a.data_ptr)
    return np.frombuffer(raw, dtype=np.float32).reshape(a.shape).copy()


def from_numpy(tx, values):
    """A Float32 CoreArray holding a copy of `values`, with its shape."""
    values = np.ascontiguousarray(values, dtype=np.float32)
    a = tx.CoreArray.zeros(list(values.shape))
    if values.nbytes:
        ctypes.memmove(a.data_ptr, values.ctypes.data, values.nbytes)
    return a


def bits(values):
    """The float32 bit patterns, so that -0.0 / 0.0 and NaN payloads compare exactly."""
    return np.asarray(values, dtype=np.float32).view(np.uint32)
