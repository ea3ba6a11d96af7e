import numpy as np
import pytest


@pytest.fixture
def D(tx):
    return tx.DType


@pytest.fixture
def R(tx):
    return tx.RngAlgorithm


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("D.Float64 == 1", True), ("1 == D.Float64", True), ("D.Bool == 4", True), ("D.Float32 == False", True),
        ("D.Float32 == 1", False), ("D.Float32 != 0", False), ("D.Float32 != 1", True),
        ("D.Float32 == D.Float32", True), ("D.Float32 == D.Float64", False), ("D.Float32 != D.Float64", True),
        ("D.Float32 == R.PCG64", False), ("D.Float32 != R.PCG64", True), ("D.Float32 == 0.0", False),
        ("D.Float32 == 'Float32'", False), ("D.Float32 == None", False), ("D.Int32 == np.int64(2)", True),
        ("D.Float32 == 2**70", False), ("R.Xoshiro256PP == 1", True), ("R.PCG64 == R.PCG64", True),
        ("bool(D.Float32)", True),
    ],
)
def test_comparisons(D, R, expr, expected):
    assert eval(expr) is expected


@pytest.mark.parametrize("expr", ["D.Int32 < D.Int64", "D.Float32 <= 1", "hash(D.Float32)", "{D.Float32: 1}", "hash(R.PCG64)"])
def test_refused_operations(D, R, expr):
    with pytest.raises(TypeError):
        eval(expr)


@pytest.mark.parametrize(
    "name, code, itemsize",
    [("Float32", 0, 4), ("Float64", 1, 8), ("Int32", 2, 4), ("Int64", 3, 8), ("Bool", 4, 1)],
)
def test_dtype_members(D, name, code, itemsize):
    member = getattr(D, name)
    assert int(member) == code and member.itemsize == itemsize
    assert repr(member) == str(member) == f"DType.{name}"
    assert getattr(D, name) is member


def test_rng_members(R):
    assert int(R.PCG64) == 0 and int(R.Xoshiro256PP) == 1
    assert str(R.Xoshiro256PP) == "RngAlgorithm.Xoshiro256PP" and repr(R.PCG64) == "RngAlgorithm.PCG64"
    assert not hasattr(R.PCG64, "itemsize")


def test_docstrings(D, R):
    assert D.__doc__ == "Supported array element data types.\nMirrors Python's DataType enum for seamless FFI."
    assert R.__doc__ == "Generator algorithm choices"
    assert D.itemsize.__doc__ == "Size of a single element in bytes."
