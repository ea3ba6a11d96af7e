import math
import re

import numpy as np
import pytest

from buffer_io import bits, from_numpy, to_numpy

F32 = np.float32
NAN = math.nan
INF = math.inf

SCALAR_METHODS = ["sum", "mean", "prod", "var", "std_dev", "nansum", "nanmean", "nanmax", "nanmin", "argmin",
                  "argmax"]
ARRAY_METHODS = ["cumsum", "cumprod"]
ALL_METHODS = SCALAR_METHODS + ARRAY_METHODS


def exact(text):
    return "^" + re.escape(text) + "$"


def same_bits(ours, expected):
    """Equal bit patterns (so -0.0 differs from 0.0); any NaN matches any NaN."""
    if np.isnan(ours) or np.isnan(expected):
        return bool(np.isnan(ours) and np.isnan(expected))
    return int(bits(ours)) == int(bits(expected))


# ---- the loops every result must equal bit for bit, in float32 scalars -------------------


def loop_sum(x, start=-0.0, skip_nan=False):
    acc = F32(start)
    for v in x:
        if not (skip_nan and np.isnan(v)):
            acc = F32(acc + v)
    return acc


def loop_prod(x):
    acc = F32(1.0)
    for v in x:
        acc = F32(acc * v)
    return acc


def loop_var(x):
    n = F32(len(x))
    m = F32(loop_sum(x) / n)
    q = F32(-0.0)
    for v in x:
        d = F32(v - m)
        q = F32(q + F32(d * d))  # product rounded before the sum: no fused multiply-add
    return F32(q / n)


def loop_running(x, start, op):
    acc, out = F32(start), []
    for v in x:
        acc = F32(op(acc, v))
        out.append(acc)
    return np.array(out, dtype=F32)


def loop_nanmean(x):
    kept = [v for v in x if not np.isnan(v)]
    return F32(loop_sum(kept) / F32(len(kept)))


@np.errstate(all="ignore")
def expected_scalars(x):
    return {
        "sum": loop_sum(x),
        "mean": F32(loop_sum(x) / F32(len(x))),
        "prod": loop_prod(x),
        "var": loop_var(x),
        "std_dev": np.sqrt(loop_var(x)),
        "nansum": loop_sum(x, skip_nan=True),
        "nanmean": loop_nanmean(x),
    }


def awkward_data(seed, n):
    """Values of very different magnitudes, so that any reordering or fusing shows."""
    rng = np.random.default_rng(seed)
    x = (rng.standard_normal(n) * 10.0 ** rng.integers(-3, 5, n)).astype(F32)
    return x


@pytest.mark.parametrize("seed, n", [(1, 1), (2, 7), (3, 1000), (4, 4097)])
def test_sums_means_and_variance_are_the_float32_loops(tx, seed, n):
    x = awkward_data(seed, n)
    x_nan = x.copy()
    x_nan[::5] = NAN
    a, a_nan = from_numpy(tx, x), from_numpy(tx, x_nan)
    for name, value in expected_scalars(x).items():
        if name.startswith("nan"):
            value = expected_scalars(x_nan)[name]
            ours = getattr(a_nan, name)()
        else:
            ours = getattr(a, name)()
        assert same_bits(ours, value), name


@np.errstate(all="ignore")
def test_products_are_the_float32_loops(tx):
    x = (1.0 + np.random.default_rng(5).standard_normal(3001) * 0.01).astype(F32)
    a = from_numpy(tx, x)
    assert same_bits(a.prod(), loop_prod(x))
    assert (bits(to_numpy(a.cumprod())) == bits(loop_running(x, 1.0, lambda acc, v: acc * v))).all()


def test_cumsum_is_the_running_float32_sum(tx):
    x = awkward_data(6, 2000).reshape(40, 50)
    c = from_numpy(tx, x).cumsum()
    assert c.shape == [40, 50] and c.dtype is tx.DType.Float32
    assert (bits(to_numpy(c).ravel()) == bits(loop_running(x.ravel(), 0.0, lambda acc, v: acc + v))).all()


def test_sum_has_one_accumulator(tx):
    # Past 2^24 adding 1.0 no longer changes a float32 accumulator.
    assert tx.CoreArray.ones([16_777_217]).sum() == 16_777_216.0
    assert tx.CoreArray.ones([16_777_217]).mean() == F32(16_777_216.0) / F32(16_777_217)


# ---- signs of zero, empties, 0-d arrays ----------------------------------------------------


@pytest.mark.parametrize(
    "data, shape, method, result",
    [
        ([], [0], "sum", -0.0),
        ([-0.0], [1], "sum", -0.0),
        ([0.0], [1], "sum", 0.0),
        ([-0.0, -0.0], [2], "sum", -0.0),
        ([-0.0, 0.0], [2], "sum", 0.0),
        ([], [0], "prod", 1.0),
        ([], [0], "nansum", -0.0),
        ([NAN, NAN], [2], "nansum", -0.0),
        ([NAN, 0.0], [2], "nansum", 0.0),
        ([INF, -INF, NAN], [3], "nansum", NAN),  # a NaN made by the sum itself stays
        ([], [0], "nanmax", -INF),
        ([], [0], "nanmin", INF),
        ([NAN, NAN], [2], "nanmax", -INF),
        ([NAN, NAN], [2], "nanmin", INF),
        ([-0.0, 0.0], [2], "nanmax", -0.0),
        ([0.0, -0.0], [2], "nanmax", 0.0),
        ([NAN, 0.0, -0.0], [3], "nanmin", 0.0),
        ([-1.0, NAN, -0.0, 0.0], [4], "nanmin", -1.0),
        ([NAN, 3.0, NAN, -INF], [4], "nanmin", -INF),
        ([1.0, 2.0, 3.0, 4.0], [4], "var", 1.25),
        ([1.0, 2.0, 3.0, 4.0], [4], "std_dev", float(np.sqrt(F32(1.25)))),
        ([1.0, NAN, 3.0], [3], "nanmean", 2.0),
        ([5.0], [], "sum", 5.0),
        ([5.0], [], "mean", 5.0),
        ([5.0], [], "prod", 5.0),
        ([5.0], [], "nanmax", 5.0),
        ([5.0], [], "var", 0.0),
        ([5.0], [], "std_dev", 0.0),
    ],
)
def test_special_values(tx, data, shape, method, result):
    ours = getattr(tx.CoreArray(data, shape), method)()
    assert same_bits(ours, result)


@pytest.mark.parametrize("shape", [[0], [3, 0]])
def test_nanmean_of_nothing_is_the_quiet_nan(tx, shape):
    assert int(bits(tx.CoreArray.zeros(shape).nanmean())) == 0x7FC00000
    assert int(bits(tx.CoreArray([NAN, NAN], [2]).nanmean())) == 0x7FC00000


@pytest.mark.parametrize(
    "data, shape, method, result_shape, result",
    [
        ([-0.0], [1], "cumsum", [1], [0.0]),
        ([1, 2, 3], [3], "cumsum", [3], [1, 3, 6]),
        ([1, 2, 3, 4], [2, 2], "cumprod", [2, 2], [1, 2, 6, 24]),
        ([], [2, 0], "cumprod", [2, 0], []),
        ([], [0], "cumsum", [0], []),
        ([5.0], [], "cumsum", [], [5.0]),
    ],
)
def test_running_totals(tx, data, shape, method, result_shape, result):
    a = getattr(tx.CoreArray(data, shape), method)()
    assert a.shape == result_shape and a.dtype is tx.DType.Float32
    assert (bits(to_numpy(a).ravel()) == bits(result)).all()


@pytest.mark.parametrize("method, text", [("mean", "mean of empty array"), ("var", "var of empty array"),
                                          ("std_dev", "std of empty array"), ("argmin", "argmin of empty array"),
                                          ("argmax", "argmax of empty array")])
@pytest.mark.parametrize("shape", [[0], [2, 0]])
def test_empty_input_refusals(tx, method, text, shape):
    with pytest.raises(ValueError, match=exact(text)):
        getattr(tx.CoreArray.zeros(shape), method)()


@pytest.mark.parametrize("method", ALL_METHODS)
@pytest.mark.parametrize("dtype, shape", [("Int32", [3]), ("Int32", [0]), ("Float64", [2]), ("Bool", [5]),
                                          ("Int64", [])])
def test_every_method_refuses_other_element_types(tx, method, dtype, shape):
    # Checked before the empty-input rule and before a 0-d argmin/argmax answers.
    a = tx.CoreArray.zeros(shape, getattr(tx.DType, dtype))
    with pytest.raises(TypeError, match=exact(f"{method}() requires Float32")):
        getattr(a, method)()


# ---- argmin, argmax, nanmax, nanmin ---------------------------------------------------------


@pytest.mark.parametrize(
    "data, shape, argmin, argmax",
    [
        ([NAN, 1, 0], [3], 0, 0),
        ([1, NAN, 0], [3], 2, 0),
        ([1, 3, 3], [3], 0, 1),
        ([0.0, -0.0, 0.0], [3], 0, 0),
        ([-0.0, 0.0], [2], 0, 0),
        ([2, -INF, INF, -INF, INF], [5], 1, 2),
        ([NAN, NAN], [2], 0, 0),
        ([4, 1, 1, 9, 9], [5], 1, 3),
        ([3, 1, 2, 0], [2, 2], 3, 0),
        ([5.0], [], 0, 0),
        ([NAN], [], 0, 0),
    ],
)
def test_argmin_argmax(tx, data, shape, argmin, argmax):
    a = tx.CoreArray(data, shape)
    assert (a.argmin(), a.argmax()) == (argmin, argmax)


@pytest.mark.parametrize("n", [33, 1_000_003, 3_000_017])
def test_extremes_of_long_arrays_match_numpy(tx, n):
    # Few distinct values: many ties, so the first occurrence matters.
    rng = np.random.default_rng(n)
    x = rng.integers(-50, 50, n).astype(F32)
    a = from_numpy(tx, x)
    assert (a.argmin(), a.argmax()) == (int(np.argmin(x)), int(np.argmax(x)))
    x[rng.integers(1, n, n // 7)] = NAN
    a = from_numpy(tx, x)
    assert (a.argmin(), a.argmax()) == (int(np.nanargmin(x)), int(np.nanargmax(x)))
    assert (a.nanmin(), a.nanmax()) == (float(np.nanmin(x)), float(np.nanmax(x)))
    x[0] = NAN
    assert from_numpy(tx, x).argmax() == 0 and from_numpy(tx, x).argmin() == 0


def test_zero_extremes_of_long_arrays_keep_the_first_sign(tx):
    x = np.full(1_000_000, NAN, dtype=F32)
    x[:500] = -3.0
    x[700_001] = -0.0
    x[700_002:800_000] = 0.0
    a = from_numpy(tx, x)
    assert same_bits(a.nanmax(), -0.0) and a.argmax() == 700_001
    x[700_001] = 0.0
    x[900_000] = -0.0
    assert same_bits(from_numpy(tx, x).nanmax(), 0.0)
    assert same_bits(from_numpy(tx, -x).nanmin(), -0.0)


def test_docstrings_and_signatures(tx):
    A = tx.CoreArray
    docs = {"sum": "Sum all elements.", "std_dev": "Population standard deviation.",
            "cumsum": "Cumulative sum, returns new array.", "nanmin": "Min ignoring NaN values.",
            "argmin": "Return index of minimum element."}
    for name, doc in docs.items():
        assert getattr(A, name).__doc__ == doc
        assert getattr(A, name).__text_signature__ == "($self)"
