"""CoreArray.sort and CoreArray.argsort: one flat run in order, NaN after every
number, equal values in input order, descending the exact reverse."""
import ctypes
import json
import math
import re

import numpy as np
import pytest

from conftest import run_child

SIZES = [5, 20, 21, 100_000, 100_001]


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


def make(tx, values, shape=None):
    values = np.asarray(values, dtype=np.float32)
    return tx.CoreArray(values.tolist(), list(values.shape) if shape is None else shape)


def values(array):
    n = array.element_count
    if n == 0:
        return np.zeros(0, dtype=np.float32)
    return np.ctypeslib.as_array((ctypes.c_float * n).from_address(array.data_ptr)).copy()


def stable_order(a, descending):
    """Positions in the one order every size must give."""
    numbers = np.flatnonzero(~np.isnan(a))
    order = np.concatenate([numbers[np.argsort(a[numbers], kind="stable")], np.flatnonzero(np.isnan(a))])
    return order[::-1] if descending else order


def data(kind, n):
    rng = np.random.default_rng(n)
    if kind == "uniform":
        return rng.standard_normal(n).astype(np.float32)
    if kind == "ties":  # few distinct values: long runs of equal ones
        return rng.integers(-3, 4, n).astype(np.float32)
    if kind == "signed zeros":
        return np.where(rng.integers(0, 2, n) == 1, np.float32(-0.0), np.float32(0.0))
    # NaNs of both signs among numbers, zeros of both signs and infinities
    pool = np.array([np.nan, -np.nan, 0.0, -0.0, 1.5, -1.5, np.inf, -np.inf, 2.0], dtype=np.float32)
    return np.where(rng.random(n) < 0.5, pool[rng.integers(0, len(pool), n)], rng.random(n, dtype=np.float32))


@pytest.fixture(scope="module")
def cases(tx):
    built = {}

    def get(kind, n):
        if (kind, n) not in built:
            a = data(kind, n)
            built[kind, n] = (a, make(tx, a))
        return built[kind, n]

    return get


@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("kind", ["uniform", "ties", "signed zeros", "nan mix"])
@pytest.mark.parametrize("descending", [False, True])
def test_matches_numpy_stable_order(cases, kind, n, descending):
    a, array = cases(kind, n)
    order = stable_order(a, descending)
    got = values(array.sort(descending))
    # Bit for bit: the sign of each zero and each NaN's payload are where the stable order puts them.
    np.testing.assert_array_equal(got.view(np.uint32), a[order].view(np.uint32))
    numbers = got[~np.isnan(got)]
    np.testing.assert_array_equal(numbers[::-1] if descending else numbers, np.sort(a[~np.isnan(a)]))
    np.testing.assert_array_equal(values(array.argsort(descending=descending)), order.astype(np.float32))


@pytest.mark.parametrize(
    "method, data, descending, expected",
    [
        ("sort", [3, 1, 2], False, [1, 2, 3]),
        ("sort", [3, 1, 2], True, [3, 2, 1]),
        ("argsort", [3, 1, 2], False, [1, 2, 0]),
        ("argsort", [3, 1, 2], True, [0, 2, 1]),
        ("argsort", [5, 5, 5], False, [0, 1, 2]),
        ("argsort", [5, 5, 5], True, [2, 1, 0]),
        ("sort", [np.nan, 1, -np.inf, np.nan, 0], False, [-np.inf, 0, 1, np.nan, np.nan]),
        ("sort", [np.nan, 1, -np.inf, np.nan, 0], True, [np.nan, np.nan, 1, 0, -np.inf]),
        ("argsort", [np.nan, 1, -np.inf, np.nan, 0], False, [2, 4, 1, 0, 3]),
        ("argsort", [np.nan, 1, -np.inf, np.nan, 0], True, [3, 0, 1, 4, 2]),
    ],
)
def test_small_examples(tx, method, data, descending, expected):
    got = values(getattr(make(tx, data), method)(descending))
    np.testing.assert_array_equal(got, np.array(expected, dtype=np.float32))


@pytest.mark.parametrize("descending, signs", [(False, [1, -1]), (True, [-1, 1])])
def test_equal_zeros_keep_input_order(tx, descending, signs):
    got = values(make(tx, [0.0, -0.0]).sort(descending))
    assert [math.copysign(1, v) for v in got] == signs


@pytest.mark.parametrize("method", ["sort", "argsort"])
@pytest.mark.parametrize(
    "data, shape",
    [([4, 3, 2, 1], [2, 2]), ([7.5], []), ([], [0]), ([], [3, 0]), ([2, 1, 3, 0, 5, 4], [3, 1, 2])],
)
def test_result_is_a_new_array_of_self_shape(tx, method, data, shape):
    array = tx.CoreArray(data, shape)
    result = getattr(array, method)()
    assert result.shape == shape and result.dtype is tx.DType.Float32
    if data:
        assert result.data_ptr != array.data_ptr
    np.testing.assert_array_equal(values(array), np.array(data, dtype=np.float32))  # self untouched
    a = np.array(data, dtype=np.float32)
    expected = np.sort(a) if method == "sort" else np.argsort(a, kind="stable").astype(np.float32)
    np.testing.assert_array_equal(values(result), expected)


def test_positions_above_2_24_round_to_nearest_even(tx):
    n = 2**24 + 2
    got = values(tx.CoreArray([0.0] * n, [n]).argsort())  # all equal: positions in order
    assert got[-1] == 2**24  # 2^24 + 1 is a tie between 2^24 and 2^24 + 2: to even
    np.testing.assert_array_equal(got, np.arange(n).astype(np.float32))


def test_result_does_not_depend_on_the_pool_size():
    """The large sort splits its work by the pool's thread count, which is read
    once per process: children with different counts give the same order."""
    code = """
import ctypes, json, numpy as np, _tarnix_ext as tx
rng = np.random.default_rng(9)
a = np.where(rng.random(300_000) < 0.1, np.float32(np.nan), rng.integers(-50, 50, 300_000).astype(np.float32))
a[::7] = -0.0
arr = tx.CoreArray(a.tolist(), [300_000])
out = []
for r in (arr.sort(), arr.sort(True)):
    out.append(ctypes.string_at(r.data_ptr, 4 * 300_000).hex())
print(json.dumps(out))
"""
    results = [json.loads(run_child(code, env={"RAYON_NUM_THREADS": t})) for t in ("1", "3", "8")]
    rng = np.random.default_rng(9)
    a = np.where(rng.random(300_000) < 0.1, np.float32(np.nan), rng.integers(-50, 50, 300_000).astype(np.float32))
    a[::7] = -0.0
    for descending, got in zip((False, True), zip(*results)):
        expected = a[stable_order(a, descending)].tobytes().hex()
        assert all(g == expected for g in got)


@pytest.mark.parametrize("method, n, creates", [("sort", 100_000, False), ("sort", 100_001, True), ("argsort", 100_001, False)])
def test_only_the_large_sort_creates_the_pool(method, n, creates):
    """The pool's thread count is fixed by its first user, and it decides the
    random arrays' values: argsort and sorts of up to 100,000 values run on the
    calling thread and must leave the pool uncreated."""
    code = f"""
import os, _tarnix_ext as tx
os.environ["RAYON_NUM_THREADS"] = "1"
tx.CoreArray([0.0] * {n}, [{n}]).{method}()
os.environ["RAYON_NUM_THREADS"] = "2"
# Under T = 1 element 1 is the second sample of seed 5; under T = 2 the first of seed 6.
print(tx.random_uniform_f32([2], 5).to_list()[1] == tx.random_uniform_f32([1], 6).to_list()[0])
"""
    assert run_child(code).strip() == str(not creates)


@pytest.mark.parametrize("method", ["sort", "argsort"])
@pytest.mark.parametrize(
    "args, kwargs, exc, text",
    [
        ((1,), {}, TypeError, "argument 'descending': 'int' object is not an instance of 'bool'"),
        ((None,), {}, TypeError, "argument 'descending': 'None' is not an instance of 'bool'"),
        ((), {"descending": 0.0}, TypeError, "argument 'descending': 'float' object is not an instance of 'bool'"),
        ((True, False), {}, TypeError, "CoreArray.{}() takes from 0 to 1 positional arguments but 2 were given"),
        ((), {"reverse": True}, TypeError, "CoreArray.{}() got an unexpected keyword argument 'reverse'"),
    ],
)
def test_argument_errors(tx, method, args, kwargs, exc, text):
    with raises(exc, text.format(method)):
        getattr(make(tx, [2, 1]), method)(*args, **kwargs)


@pytest.mark.parametrize("method", ["sort", "argsort"])
def test_numpy_bool_and_keyword_accepted(tx, method):
    a = make(tx, [1, 3, 2])
    expected = values(getattr(a, method)(True))
    np.testing.assert_array_equal(values(getattr(a, method)(np.bool_(True))), expected)
    np.testing.assert_array_equal(values(getattr(a, method)(descending=True)), expected)


def other_dtype_array(tx, dtype, shape):
    if not hasattr(tx.CoreArray, "zeros"):
        pytest.skip("needs CoreArray.zeros to build arrays of other element types")
    return tx.CoreArray.zeros(shape, dtype)


@pytest.mark.parametrize("method", ["sort", "argsort"])
@pytest.mark.parametrize("dtype", ["Int32", "Float64", "Int64", "Bool"])
@pytest.mark.parametrize("shape", [[3], [0], []])
def test_other_element_types_refused(tx, method, dtype, shape):
    array = other_dtype_array(tx, getattr(tx.DType, dtype), shape)
    with raises(TypeError, f"{method}() currently only supports Float32"):
        getattr(array, method)()
    # The argument is converted before the element type is looked at.
    with raises(TypeError, "argument 'descending': 'int' object is not an instance of 'bool'"):
        getattr(array, method)(1)
