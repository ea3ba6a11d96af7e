"""The 63 element-wise methods of CoreArray: argument and dtype checks, shapes,
the special values of each rule, differential checks of every element against
the exact rules, and of the transcendental methods against the C library's
double-precision functions (within 1 ulp)."""
import ctypes
import re

import numpy as np
import pytest

from conftest import run_child

F32 = np.float32
INF = float("inf")
NAN = float("nan")

# method name -> the word its messages use
BINARY = {
    "add": "add", "sub": "sub", "mul": "mul", "div": "div", "power": "power", "mod_op": "mod",
    "floor_div": "floor_div", "hypot": "hypot", "arctan2": "arctan2", "copysign": "copysign", "eq": "eq",
    "ne": "ne", "lt": "lt", "le": "le", "gt": "gt", "ge": "ge", "logical_and": "logical_and",
    "logical_or": "logical_or", "logical_xor": "logical_xor", "bitwise_and": "bitwise_and",
    "bitwise_or": "bitwise_or", "bitwise_xor": "bitwise_xor", "left_shift": "left_shift",
    "right_shift": "right_shift",
}
UNARY = {
    "neg": "neg", "abs": "abs", "square": "square", "reciprocal": "reciprocal", "degrees_op": "degrees",
    "radians_op": "radians", "exp2": "exp2", "expm1": "expm1", "log2": "log2", "log10": "log10", "log1p": "log1p",
    "cos": "cos", "tan": "tan", "arcsin": "arcsin", "arccos": "arccos", "arctan": "arctan", "sinh": "sinh",
    "cosh": "cosh", "tanh": "tanh", "arcsinh": "arcsinh", "arccosh": "arccosh", "arctanh": "arctanh",
    "cbrt": "cbrt", "floor_op": "floor", "ceil_op": "ceil", "trunc_op": "trunc", "round_op": "round",
    "rint": "rint", "sign_op": "sign", "logical_not": "logical_not", "is_even": "is_even", "is_odd": "is_odd",
    "bitwise_not": "bitwise_not",
}
ARENA = ["exp", "log", "sin", "sqrt"]

NP_TYPES = {"Float32": np.float32, "Float64": np.float64, "Int32": np.int32, "Int64": np.int64, "Bool": np.uint8}


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


def values(a):
    """The array's elements as a numpy copy, read through its buffer address."""
    dtype = np.dtype(NP_TYPES[str(a.dtype).split(".")[-1]])
    if a.nbytes == 0:
        return np.empty(0, dtype)
    return np.frombuffer(ctypes.string_at(a.data_ptr, a.nbytes), dtype=dtype)


def make(tx, xs, shape=None):
    xs = np.asarray(xs, dtype=F32)
    return tx.CoreArray(xs.ravel().tolist(), list(xs.shape) if shape is None else shape)


def typed(tx, xs, dtype_name):
    """An array of another dtype with the given elements, written into a zeros() buffer."""
    if not hasattr(tx.CoreArray, "zeros"):
        pytest.skip("CoreArray.zeros is not built yet")
    xs = np.array(xs, dtype=NP_TYPES[dtype_name], order="C")
    a = tx.CoreArray.zeros(list(xs.shape), getattr(tx.DType, dtype_name))
    if xs.nbytes:
        ctypes.memmove(a.data_ptr, xs.ctypes.data, xs.nbytes)
    return a


def assert_same(got, want, inputs=()):
    """Bit-identical, except that any NaN matches any NaN."""
    got = np.asarray(got, dtype=F32)
    want = np.asarray(want, dtype=F32)
    assert got.shape == want.shape
    bad = (got.view(np.uint32) != want.view(np.uint32)) & ~(np.isnan(got) & np.isnan(want))
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        where = [np.asarray(x).ravel()[i] for x in inputs]
        raise AssertionError(f"{bad.sum()} differ; first at {i}: inputs {where} got {got[i]!r} want {want[i]!r}")


# ---- the one-element rules, written out with the C library's functions ---------------

libm = ctypes.CDLL("libm.so.6")


def _libm(name, arity):
    fn = getattr(libm, name)
    fn.restype = ctypes.c_float
    fn.argtypes = [ctypes.c_float] * arity
    return fn


def lib1(name):
    fn = _libm(name, 1)
    return lambda x: np.array([fn(float(v)) for v in x], dtype=F32)


def lib2(name):
    fn = _libm(name, 2)
    return lambda a, b: np.array([fn(float(u), float(v)) for u, v in zip(a, b)], dtype=F32)


def bits(u):
    return np.array(u, dtype=np.uint32).view(F32)


def i32(x):
    """The saturating integer view: NaN 0, truncation, clamped to 32 bits."""
    x = np.asarray(x, dtype=np.float64)
    out = np.where(np.isnan(x), 0, np.trunc(np.clip(np.nan_to_num(x), -(2.0**31), 2.0**31 - 1)))
    return out.astype(np.int64)


def from_i32(v):
    return (np.asarray(v, dtype=np.int64) & 0xFFFFFFFF).astype(np.uint32).view(np.int32).astype(F32)


def signum(x):
    return np.where(np.isnan(x), F32(NAN), np.copysign(F32(1), x)).astype(F32)


def copysign_bits(a, b):
    """a's bits with b's sign bit; a NaN b gives b made quiet."""
    a, b = np.asarray(a, np.uint32), np.asarray(b, np.uint32)
    return np.where((b & 0x7FFFFFFF) > 0x7F800000, b | 0x00400000, (a & 0x7FFFFFFF) | (b & 0x80000000)).astype(np.uint32)


def truth(t):
    return np.where(t, F32(1), F32(0)).astype(F32)


hypotf, roundf, fmodf = lib2("hypotf"), lib1("roundf"), lib2("fmodf")


def rint_rule(x):
    r = roundf(x)
    tie = (np.abs(x - r) == F32(0.5)) & ((i32(r) & 1) == 1)
    return np.where(tie, r - signum(x), r).astype(F32)


UNARY_RULES = {
    "neg": lambda x: (x.view(np.uint32) ^ np.uint32(0x80000000)).view(F32),
    "abs": lambda x: (x.view(np.uint32) & np.uint32(0x7FFFFFFF)).view(F32),
    "square": lambda x: x * x,
    "reciprocal": lambda x: F32(1) / x,
    "degrees_op": lambda x: x * bits(0x42652EE1),
    "radians_op": lambda x: x * bits(0x3C8EFA35),
    "floor_op": np.floor,
    "ceil_op": np.ceil,
    "trunc_op": np.trunc,
    "round_op": roundf,
    "rint": rint_rule,
    "sign_op": lambda x: np.where(x > 0, F32(1), np.where(x < 0, F32(-1), F32(0))).astype(F32),
    "logical_not": lambda x: truth(x == 0),
    "is_even": lambda x: truth(fmodf(x, np.full_like(x, 2)) == 0),
    "is_odd": lambda x: truth(fmodf(x, np.full_like(x, 2)) != 0),
    "bitwise_not": lambda x: from_i32(~i32(x)),
    "sqrt": np.sqrt,
}

BINARY_RULES = {
    "add": lambda a, b: a + b,
    "sub": lambda a, b: a - b,
    "mul": lambda a, b: a * b,
    "div": lambda a, b: a / b,
    "mod_op": np.fmod,
    "floor_div": lambda a, b: np.floor(a / b),
    "hypot": hypotf,
    "copysign": lambda a, b: copysign_bits(a.view(np.uint32), b.view(np.uint32)).view(F32),
    "eq": lambda a, b: truth(a == b),
    "ne": lambda a, b: truth(a != b),
    "lt": lambda a, b: truth(a < b),
    "le": lambda a, b: truth(a <= b),
    "gt": lambda a, b: truth(a > b),
    "ge": lambda a, b: truth(a >= b),
    "logical_and": lambda a, b: truth((a != 0) & (b != 0)),
    "logical_or": lambda a, b: truth((a != 0) | (b != 0)),
    "logical_xor": lambda a, b: truth((a != 0) != (b != 0)),
    "bitwise_and": lambda a, b: from_i32(i32(a) & i32(b)),
    "bitwise_or": lambda a, b: from_i32(i32(a) | i32(b)),
    "bitwise_xor": lambda a, b: from_i32(i32(a) ^ i32(b)),
    "left_shift": lambda a, b: from_i32(i32(a) << (i32(b) & 31)),
    "right_shift": lambda a, b: from_i32(i32(a) >> (i32(b) & 31)),
}

# The transcendental methods and the C library's double-precision function each
# is checked against.
VECTOR_MATH = {
    "exp": "exp", "log": "log", "sin": "sin", "exp2": "exp2", "expm1": "expm1", "log2": "log2", "log10": "log10",
    "log1p": "log1p", "cos": "cos", "tan": "tan", "arcsin": "asin", "arccos": "acos", "arctan": "atan",
    "sinh": "sinh", "cosh": "cosh", "tanh": "tanh", "arcsinh": "asinh", "arccosh": "acosh", "arctanh": "atanh",
    "cbrt": "cbrt",
}
VECTOR_MATH_BINARY = {"power": "pow", "arctan2": "atan2"}


def libm_double(name, arity=1):
    fn = getattr(libm, name)
    fn.restype = ctypes.c_double
    fn.argtypes = [ctypes.c_double] * arity
    if arity == 1:
        return lambda x: np.array([fn(float(v)) for v in np.asarray(x, dtype=np.float64)], dtype=np.float64)
    return lambda a, b: np.array([fn(float(u), float(v)) for u, v in zip(a, b)], dtype=np.float64)


def ordinal(x):
    """Floats as integers in number-line order: neighbours differ by 1, both zeros are 0."""
    u = np.asarray(x, dtype=F32).view(np.uint32).astype(np.int64)
    return np.where(u >= 2**31, -(u - 2**31), u)


def assert_within_one_ulp(got, exact, inputs=()):
    """Where the exact value is NaN, infinite or zero, exactly that (any NaN for NaN); elsewhere no NaN, a zero
    only with the exact value's sign, and at most 1 ulp from the exact value rounded to single precision."""
    got = np.asarray(got, dtype=F32)
    exact = np.asarray(exact, dtype=np.float64)
    with ERRSTATE:
        want = exact.astype(F32)
    special = np.isnan(exact) | np.isinf(exact) | (exact == 0)
    same_bits = (got.view(np.uint32) == want.view(np.uint32)) | (np.isnan(got) & np.isnan(want))
    near = (np.abs(ordinal(got) - ordinal(want)) <= 1) & ~np.isnan(got)
    near &= (got != 0) | (np.signbit(got) == np.signbit(exact))
    bad = np.where(special, ~same_bits, ~near)
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        where = [np.asarray(x).ravel()[i] for x in inputs]
        raise AssertionError(f"{bad.sum()} off; first at {i}: inputs {where} got {got[i]!r} exact {exact[i]!r}")


SPECIALS = np.array(
    [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 3.0, -3.0, 4.0, -4.0, 5.7, -5.7, 0.1, 2.0, 31.0, 32.0,
     33.0, 1e-10, -1e-30, 1e-45, 1e30, -1e30, 3e9, -3e9, 2.0**31, -(2.0**31), 8388607.5, -8388608.5, 16777217.0,
     2.0**127, -(2.0**127), 3.4028235e38, -3.4028235e38, 0.99999994, 1.0000001, INF, -INF, NAN],
    dtype=F32,
)


def sample(seed, n):
    """Specials, ordinary values of several scales and arbitrary bit patterns."""
    rng = np.random.default_rng(seed)
    parts = [
        SPECIALS,
        rng.uniform(-10, 10, n).astype(F32),
        (rng.standard_normal(n) * 1e4).astype(F32),
        np.round(rng.uniform(-40, 40, n)).astype(F32) / F32(2),  # integers and halves
        rng.integers(0, 2**32, n, dtype=np.uint64).astype(np.uint32).view(F32),
    ]
    return np.concatenate(parts)


ERRSTATE = np.errstate(all="ignore")


@pytest.mark.parametrize("method", [m for m in list(UNARY) + ARENA if m in UNARY_RULES])
def test_unary_rule_matches_the_exact_rule_element_by_element(tx, method):
    x = sample(1, 700)
    with ERRSTATE:
        want = UNARY_RULES[method](x)
    assert_same(values(getattr(make(tx, x), method)()), want, [x])


def special_pairs():
    a = np.repeat(SPECIALS, len(SPECIALS))  # every pair of specials
    b = np.tile(SPECIALS, len(SPECIALS))
    return np.concatenate([a, sample(2, 400)]), np.concatenate([b, sample(3, 400)])


@pytest.mark.parametrize("method", [m for m in BINARY if m in BINARY_RULES])
def test_binary_rule_matches_the_exact_rule_element_by_element(tx, method):
    a, b = special_pairs()
    with ERRSTATE:
        want = BINARY_RULES[method](a, b)
    assert_same(values(getattr(make(tx, a), method)(make(tx, b))), want, [a, b])


# Long enough for whole vectors, a tail and several pieces of pool work.
@pytest.mark.parametrize("method", list(VECTOR_MATH))
def test_transcendental_methods_are_within_one_ulp(tx, method):
    x = np.concatenate([sample(1, 700), (np.random.default_rng(8).standard_normal(20_003) * 30).astype(F32)])
    with ERRSTATE:
        exact = libm_double(VECTOR_MATH[method])(x)
    assert_within_one_ulp(values(getattr(make(tx, x), method)()), exact, [x])


@pytest.mark.parametrize("method", list(VECTOR_MATH_BINARY))
def test_two_operand_transcendental_methods_are_within_one_ulp(tx, method):
    a, b = special_pairs()
    with ERRSTATE:
        exact = libm_double(VECTOR_MATH_BINARY[method], 2)(a, b)
    assert_within_one_ulp(values(getattr(make(tx, a), method)(make(tx, b))), exact, [a, b])


@pytest.mark.parametrize("method", ["add", "sub", "mul", "div", "mod_op", "floor_div", "eq", "ne", "lt", "le",
                                    "gt", "ge", "logical_and", "logical_or", "logical_xor", "copysign"])
def test_plain_binary_rules_on_large_random_arrays(tx, method):
    # Long enough to be split over the pool: every piece must agree with NumPy's
    # identical arithmetic (np.fmod truncates like fmodf).
    rng = np.random.default_rng(4)
    a = (rng.standard_normal(300_001) * 100).astype(F32)
    b = (rng.standard_normal(300_001) * 10).astype(F32)
    b[::97] = 0.0
    with ERRSTATE:
        want = BINARY_RULES[method](a, b)
    assert_same(values(getattr(make(tx, a), method)(make(tx, b))), want, [a, b])


@pytest.mark.parametrize("method", ["sqrt", "neg", "abs", "square", "reciprocal", "floor_op", "ceil_op", "trunc_op",
                                    "logical_not", "sign_op"])
def test_plain_unary_rules_on_large_random_arrays(tx, method):
    x = (np.random.default_rng(5).standard_normal(300_001) * 100).astype(F32)
    with ERRSTATE:
        want = UNARY_RULES[method](x)
    assert_same(values(getattr(make(tx, x), method)()), want, [x])


# ---- special values the rules name -------------------------------------------------------

@pytest.mark.parametrize(
    "method, a, b, want",
    [
        ("mod_op", [-5.0, 5.0, INF, 5.0], [3.0, 0.0, 2.0, INF], [-2.0, NAN, NAN, 5.0]),
        ("floor_div", [-7.0, 1.0], [2.0, 0.1], [-4.0, 10.0]),
        ("div", [1.0, 0.0], [-0.0, 0.0], [-INF, NAN]),
        ("arctan2", [1.0], [0.0], [F32(np.pi / 2)]),
        ("copysign", [3.0, 3.0, 3.0], [-0.0, NAN, 2.0], [-3.0, NAN, 3.0]),
        ("power", [NAN, 2.0, -8.0, 1.0, -1.0, 0.0, -0.0, -0.0, -2.0], [0.0, 0.0, 0.5, NAN, INF, -1.0, -1.0, 3.0, 3.0],
         [1.0, 1.0, NAN, 1.0, 1.0, INF, -INF, -0.0, -8.0]),
        ("arctan2", [0.0, -0.0, -0.0, -1.0, INF], [-0.0, -0.0, 0.0, -INF, INF],
         [F32(np.pi), -F32(np.pi), -0.0, -F32(np.pi), F32(np.pi / 4)]),
        ("eq", [NAN, -0.0, 1.0], [NAN, 0.0, 1.0], [0.0, 1.0, 1.0]),
        ("ne", [NAN, 1.0, -0.0], [1.0, 1.0, 0.0], [1.0, 0.0, 0.0]),
        ("lt", [NAN, 1.0], [1.0, 2.0], [0.0, 1.0]),
        ("ge", [NAN, 2.0], [NAN, 2.0], [0.0, 1.0]),
        ("logical_and", [NAN, INF, -0.0], [2.0, 1.0, 1.0], [1.0, 1.0, 0.0]),
        ("logical_xor", [-0.0, NAN], [0.0, 0.0], [0.0, 1.0]),
        ("bitwise_and", [5.7, NAN], [3.2, 7.0], [1.0, 0.0]),
        ("bitwise_or", [-1.5, 3e9, -3e9], [0.0, 0.0, 0.0], [-1.0, 2147483648.0, -2147483648.0]),
        ("left_shift", [1.0, 1.0, 1.0, 3.0], [33.0, -1.0, 31.0, 30.0], [2.0, -2147483648.0, -2147483648.0, -1073741824.0]),
        ("right_shift", [-8.0, -1.0, 8.0], [1.0, 40.0, 33.0], [-4.0, -1.0, 4.0]),
    ],
)
def test_binary_special_values(tx, method, a, b, want):
    assert_same(values(getattr(make(tx, a), method)(make(tx, b))), want)


@pytest.mark.parametrize(
    "method, x, want",
    [
        ("sign_op", [3.5, -0.2, -INF, 0.0, -0.0, NAN], [1.0, -1.0, -1.0, 0.0, 0.0, 0.0]),
        ("round_op", [0.5, 2.5, -2.5], [1.0, 3.0, -3.0]),
        ("rint", [0.5, 1.5, 2.5, 3.5, -2.5, -3.5, -0.5, -0.4, 8388607.5],
         [0.0, 2.0, 2.0, 4.0, -2.0, -4.0, 0.0, -0.0, 8388608.0]),
        # e^x - 1 and log(1 + x) keep the digits of small x; the limits stay.
        ("expm1", [1e-10, -0.0, 0.0, -INF, INF, NAN, 89.0], [1e-10, -0.0, 0.0, -1.0, INF, NAN, INF]),
        ("log1p", [1e-10, -0.0, 2.0**-24, -1.0, -2.0, -INF, INF, NAN, 3.4028235e38, -(2.0**-149)],
         [1e-10, -0.0, 2.0**-24, -INF, NAN, NAN, INF, NAN, F32(88.72284), -(2.0**-149)]),
        # Overflow where the exact value overflows, not before.
        ("sinh", [89.0, -89.0, 89.5, -0.0, -INF], [F32(2.2448064e38), -F32(2.2448064e38), INF, -0.0, -INF]),
        ("cosh", [89.0, -89.5, -INF], [F32(2.2448064e38), INF, INF]),
        ("exp", [-INF, 0.0, 89.0, -104.0, NAN], [0.0, 1.0, INF, 0.0, NAN]),
        ("log", [-0.0, 1.0, -1.0, INF], [-INF, 0.0, NAN, INF]),
        ("sin", [-0.0, INF], [-0.0, NAN]),
        ("arccosh", [0.5, 1.0, INF, NAN, 3.4028235e38], [NAN, 0.0, INF, NAN, F32(89.415985)]),
        ("arccosh", [1e20, -INF], [F32(46.74485), NAN]),
        ("arctanh", [1.0, -1.0, 2.0, 0.0, -0.0], [INF, -INF, NAN, 0.0, -0.0]),
        # Finite magnitudes up to the largest float give finite results, not infinity.
        ("arcsinh", [-0.0, 0.0, -INF, INF, 2.0**127, -3.4028235e38, 1e20, -(2.0**-149)],
         [-0.0, 0.0, -INF, INF, F32(88.72284), -F32(89.415985), F32(46.74485), -(2.0**-149)]),
        ("is_even", [4.0, -4.0, 3.0, 2.5, NAN, INF, -INF], [1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0]),
        ("is_odd", [4.0, -4.0, 3.0, 2.5, NAN, INF, -INF], [0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0]),
        ("logical_not", [0.0, -0.0, NAN, 1e-30], [1.0, 1.0, 0.0, 0.0]),
        ("bitwise_not", [0.0, 5.7, -5.7, -1.0, NAN, 3e9, INF, -3e9, -INF],
         [-1.0, -6.0, 4.0, 0.0, -1.0, -2147483648.0, -2147483648.0, 2147483648.0, 2147483648.0]),
        ("reciprocal", [0.0, -0.0, INF], [INF, -INF, 0.0]),
        ("abs", [-0.0], [0.0]),
        ("neg", [0.0], [-0.0]),
        ("degrees_op", [F32(np.pi)], [180.0]),
        ("radians_op", [180.0], [F32(np.pi)]),
        ("sqrt", [-1.0, -0.0, INF], [NAN, -0.0, INF]),
        ("log", [0.0], [-INF]),
    ],
)
def test_unary_special_values(tx, method, x, want):
    assert_same(values(getattr(make(tx, x), method)()), want)


def test_arccosh_below_one_is_the_quiet_nan(tx):
    got = values(make(tx, [0.5, -0.0, -INF, -3.0]).arccosh())
    assert got.view(np.uint32).tolist() == [0x7FC00000] * 4


def test_nan_payloads_survive_neg_and_abs(tx):
    payload = np.array([0x7FC12345, 0xFFC00001], dtype=np.uint32).view(F32)
    assert values(make(tx, payload).neg()).view(np.uint32).tolist() == [0xFFC12345, 0x7FC00001]
    assert values(make(tx, payload).abs()).view(np.uint32).tolist() == [0x7FC12345, 0x7FC00001]


@pytest.mark.parametrize(
    "lo, hi, x, want",
    [
        (5.0, 1.0, [NAN, -3.0, 3.0, 9.0], [1.0, 1.0, 1.0, 1.0]),  # lo > hi: everything becomes hi
        (NAN, 1.0, [-9.0, 0.5, 3.0, NAN], [-9.0, 0.5, 1.0, 1.0]),  # NaN lower bound: no lower limit
        (0.0, NAN, [-9.0, 9.0, NAN], [0.0, 9.0, 0.0]),  # NaN upper bound: no upper limit
        (NAN, NAN, [-9.0, NAN], [-9.0, NAN]),
        (0.0, 1.0, [NAN, -0.0, 0.5, 1.0, 2.0], [0.0, -0.0, 0.5, 1.0, 1.0]),  # ties keep the element
        (-0.0, 0.0, [0.0, -0.0], [0.0, -0.0]),
    ],
)
def test_clip(tx, lo, hi, x, want):
    assert_same(values(make(tx, x).clip(lo, hi)), want)


BOUNDS = [NAN, -0.0, 0.0, -1.0, 1.0, 2.5, INF, -INF]


@pytest.mark.parametrize("lo", BOUNDS)
def test_clip_matches_its_rule_for_every_pair_of_bounds(tx, lo):
    x = sample(8, 200)
    a = make(tx, x)
    for hi in BOUNDS:
        lo32, hi32 = F32(lo), F32(hi)
        lower = np.where(np.isnan(x), lo32, np.where(lo32 > x, lo32, x)).astype(F32)
        want = np.where(np.isnan(lower), hi32, np.where(hi32 < lower, hi32, lower)).astype(F32)
        assert_same(values(a.clip(lo, hi)), want, [x])


def test_pow_narrows_its_exponent_once(tx):
    x = np.array([2.0, 10.0, -4.0, NAN, 0.0] + [0.5 * i for i in range(40)], dtype=F32)
    got = values(make(tx, x).pow(0.1))
    with ERRSTATE:
        assert_within_one_ulp(got, libm_double("pow", 2)(x, np.full(len(x), F32(0.1))), [x])
    assert_same(got, values(make(tx, x).power(make(tx, np.full_like(x, F32(0.1))))))
    assert_same(values(make(tx, [NAN, -2.0, 0.0, INF]).pow(0.0)), [1.0, 1.0, 1.0, 1.0])  # C99: x^0 is 1
    assert_same(values(make(tx, [-2.0]).pow(0.5)), [NAN])
    assert_same(values(make(tx, [3.0]).pow(2)), [9.0])  # an int exponent
    assert_same(values(make(tx, [2.0]).pow(1e300)), [INF])  # narrowed to infinity


# ---- frames: arguments, check order, messages --------------------------------------------

@pytest.mark.parametrize("method, word", list(BINARY.items()))
def test_binary_refusals_name_the_word_and_check_dtype_before_shape(tx, method, word):
    a23 = make(tx, np.zeros((2, 3)))
    a32 = make(tx, np.zeros((3, 2)))
    with raises(ValueError, f"Shape mismatch for {word}: [2, 3] vs [3, 2]"):
        getattr(a23, method)(a32)
    other = typed(tx, np.zeros(5), "Float64")
    for lhs, rhs in [(other, a23), (a23, other)]:
        with raises(TypeError, f"{word} currently only supports Float32"):
            getattr(lhs, method)(rhs)


@pytest.mark.parametrize("method, word", list(UNARY.items()) + [("pow", "pow"), ("clip", "clip")])
@pytest.mark.parametrize("dtype", ["Float64", "Int32", "Int64", "Bool"])
def test_one_array_methods_accept_float32_only(tx, method, word, dtype, request):
    args = {"pow": (2.0,), "clip": (0.0, 1.0)}.get(method, ())
    for shape in ([3], [0]):  # an empty array is refused too
        with raises(TypeError, f"{word} currently only supports Float32"):
            getattr(typed(tx, np.zeros(shape), dtype), method)(*args)


@pytest.mark.parametrize(
    "shape_a, shape_b, text",
    [([2, 3], [3, 2], "[2, 3] vs [3, 2]"), ([6], [2, 3], "[6] vs [2, 3]"), ([1], [], "[1] vs []"),
     ([], [1], "[] vs [1]"), ([0], [2, 0], "[0] vs [2, 0]")],
)
def test_no_broadcasting(tx, shape_a, shape_b, text):
    a = make(tx, np.zeros(shape_a))
    b = make(tx, np.zeros(shape_b))
    with raises(ValueError, "Shape mismatch for add: " + text):
        a.add(b)


def test_argument_errors(tx):
    a = make(tx, [1.0, 2.0])
    with raises(TypeError, "CoreArray.add() missing 1 required positional argument: 'other'"):
        a.add()
    with raises(TypeError, "CoreArray.mod_op() takes 1 positional arguments but 2 were given"):
        a.mod_op(a, a)
    with raises(TypeError, "CoreArray.add() got an unexpected keyword argument 'x'"):
        a.add(x=a)
    with raises(TypeError, "argument 'other': 'None' is not an instance of 'CoreArray'"):
        a.add(None)
    with raises(TypeError, "argument 'other': 'int' object is not an instance of 'CoreArray'"):
        a.add(5)
    with raises(TypeError, "CoreArray.clip() missing 1 required positional argument: 'max_val'"):
        a.clip(0.0)
    with pytest.raises(TypeError):
        a.neg(1)  # methods without parameters accept no argument
    with pytest.raises(TypeError, match="^argument 'exponent': "):
        a.pow("2")
    with pytest.raises(TypeError, match="^argument 'min_val': "):
        a.clip("0", "1")  # min_val is converted first
    with pytest.raises(TypeError, match="^argument 'max_val': "):
        a.clip(0.0, None)


def test_scalar_conversion_comes_before_the_dtype_test(tx):
    with pytest.raises(TypeError, match="^argument 'exponent': "):
        typed(tx, [1], "Int32").pow(None)


def test_keywords_and_self_as_other(tx):
    a = make(tx, [1.5, -2.0, NAN])
    assert_same(values(a.add(a)), [3.0, -4.0, NAN])
    assert_same(values(a.sub(other=a)), [0.0, 0.0, NAN])
    assert_same(values(a.clip(max_val=1.0, min_val=-1.0)), [1.0, -1.0, -1.0])
    assert_same(values(a.pow(exponent=2)), [2.25, 4.0, NAN])


def test_results_are_new_arrays_and_operands_unchanged(tx):
    a = make(tx, [1.0, 2.0, 3.0], [3])
    b = make(tx, [4.0, 5.0, 6.0], [3])
    for result in (a.add(b), a.exp(), a.neg(), a.clip(0.0, 1.0)):
        assert result.data_ptr not in (a.data_ptr, b.data_ptr)
        assert result.data_ptr % 64 == 0
    assert_same(values(a), [1.0, 2.0, 3.0])
    assert_same(values(b), [4.0, 5.0, 6.0])


@pytest.mark.parametrize("shape", [[], [0], [2, 0], [2, 3, 4]])
def test_results_keep_the_shape(tx, shape):
    n = int(np.prod(shape))
    a = make(tx, np.arange(n, dtype=F32).reshape(shape) + 1, shape)
    for result in (a.mul(a), a.sqrt(), a.tan(), a.pow(2.0), a.clip(0.0, 1.0)):
        assert result.shape == shape
        assert result.strides == a.strides
        assert result.dtype is tx.DType.Float32
        assert result.element_count == n
        assert (result.data_ptr == 0) == (n == 0)


def test_docstrings_and_signatures(tx):
    C = tx.CoreArray
    assert C.add.__doc__ == "Element-wise addition: self + other \u2192 new CoreArray"
    assert C.logical_and.__doc__ == "Element-wise logical AND (0.0 = false, non-zero = true)"
    assert C.is_odd.__doc__ == "Element-wise is_odd: returns 1.0 where x % 2 != 0, else 0.0"
    assert C.pow.__doc__ == "Element-wise power: self^exponent (scalar)"
    assert C.sqrt.__doc__ == "Element-wise square root: sqrt(self)"
    assert C.hypot.__text_signature__ == "($self, other)"
    assert C.clip.__text_signature__ == "($self, min_val, max_val)"
    assert C.pow.__text_signature__ == "($self, exponent)"
    assert C.cbrt.__text_signature__ == "($self)"
    for name in ["hypot", "arctan2", "copysign", "eq", "clip", "cbrt", "floor_op", "bitwise_not"]:
        assert not getattr(C, name).__doc__


def test_methods_are_listed_in_the_documented_order(tx):
    ours = list(BINARY) + list(UNARY) + ARENA + ["pow", "clip"]
    order = ["add", "sub", "mul", "div", "eq", "ne", "gt", "lt", "ge", "le", "neg", "abs", "sqrt", "exp", "log",
             "sin", "pow", "power", "mod_op", "floor_div", "logical_and", "logical_or", "logical_not",
             "logical_xor", "is_even", "is_odd", "cos", "tan", "arcsin", "arccos", "arctan", "arctan2", "sinh",
             "cosh", "tanh", "arcsinh", "arccosh", "arctanh", "exp2", "expm1", "log2", "log10", "log1p", "floor_op",
             "ceil_op", "round_op", "trunc_op", "rint", "sign_op", "clip", "copysign", "square", "reciprocal",
             "cbrt", "degrees_op", "radians_op", "hypot", "bitwise_and", "bitwise_or", "bitwise_xor",
             "bitwise_not", "left_shift", "right_shift"]
    assert sorted(order) == sorted(ours)
    listed = [name for name in vars(tx.CoreArray) if name in set(ours)]
    assert listed == order


# ---- exp, log, sin, sqrt on every dtype ----------------------------------------------------

def saturate(r, info):
    """Truncation toward zero, clamped to the integer range; NaN gives 0."""
    return [0 if np.isnan(v) else int(info.max) if v >= info.max else int(info.min) if v <= info.min else int(v)
            for v in r]


@pytest.mark.parametrize("method", ARENA)
@pytest.mark.parametrize("dtype", ["Float64", "Int32", "Int64", "Bool"])
def test_arena_methods_compute_in_the_arrays_own_type(tx, method, dtype):
    fn = {"exp": libm_double("exp"), "log": libm_double("log"), "sin": libm_double("sin"), "sqrt": np.sqrt}[method]
    if dtype == "Float64":
        # Within 1 ulp of the C library's double-precision functions (sqrt exact).
        x = np.concatenate([[0.0, -0.0, 1.0, -1.0, 0.5, 700.0, 1e-300, INF, -INF, NAN, 1e300],
                            np.random.default_rng(6).standard_normal(500) * 100])
        with ERRSTATE:
            want = fn(x)
        got = values(getattr(typed(tx, x, dtype), method)())
        assert np.array_equal(np.isnan(got), np.isnan(want))
        exact = ~np.isfinite(want) | (want == 0)
        assert np.array_equal(got[exact & ~np.isnan(want)].view(np.uint64), want[exact & ~np.isnan(want)].view(np.uint64))
        apart = np.abs(got[~exact].view(np.int64) - want[~exact].view(np.int64))  # same signs here
        assert apart.max(initial=0) <= (0 if method == "sqrt" else 1)
        return
    if dtype == "Bool":
        x = np.array([0, 1, 1, 0], dtype=np.uint8)
        with ERRSTATE:
            r = fn(x.astype(np.float64))
        want = ((r != 0) & ~np.isnan(r)).astype(np.uint8)
    else:
        info = np.iinfo(NP_TYPES[dtype])
        x = np.array([0, 1, -1, 4, 7, 100, -100, 1000, info.max, info.min], dtype=NP_TYPES[dtype])
        with ERRSTATE:
            r = fn(x.astype(np.float64))
        want = saturate(r, info)
    result = getattr(typed(tx, x, dtype), method)()
    assert str(result.dtype) == f"DType.{dtype}"
    assert result.shape == [len(x)]
    assert values(result).tolist() == list(want)


@pytest.mark.parametrize("dtype", ["Float64", "Int32", "Int64", "Bool"])
@pytest.mark.parametrize("shape", [[], [0], [2, 0], [3]])
def test_arena_methods_keep_dtype_and_shape(tx, dtype, shape):
    a = typed(tx, np.ones(shape), dtype)
    for method in ARENA:
        result = getattr(a, method)()
        assert result.dtype is a.dtype
        assert result.shape == shape
        assert result.nbytes == a.nbytes


def test_int32_saturation_in_exp_and_log(tx):
    a = typed(tx, [0, 100, -5], "Int32")
    assert values(a.exp()).tolist() == [1, 2**31 - 1, 0]
    assert values(a.log()).tolist() == [-(2**31), 4, 0]  # log 0 = -inf saturates, log -5 = NaN gives 0


# ---- the same bytes whatever the pool's thread count ---------------------------------------

# Where a rule's calls split follows its cost per value (map.h): the dearest
# rules (the C library's per value, the integer types) split from a few hundred
# or thousand values, the vector functions from four to forty thousand
# (sin 12000, exp 22222), sqrt from 47619, plain arithmetic from 100000. Odd
# lengths on both sides of those splits, where every Float32 rule splits
# (100_003), and where the pieces stop growing in number.
HASH_SIZES = [2047, 2049, 4095, 4097, 8193, 12_001, 22_223, 32767, 32769, 47_621, 99_999, 100_003, 1_000_003]

HASH_ALL = """
import hashlib, numpy as np, _tarnix_ext as tx
import ctypes
h = hashlib.sha256()
def eat(r):
    h.update(ctypes.string_at(r.data_ptr, r.nbytes))
for n in %(sizes)r:
    rng = np.random.default_rng(11)
    a = np.concatenate([rng.standard_normal(n // 2) * 50, rng.integers(0, 2**32, n - n // 2).astype(np.uint32).view(np.float32)]).astype(np.float32)
    b = rng.permutation(a)
    A = tx.CoreArray(a, [n]); B = tx.CoreArray(b, [n])
    for m in %(binary)r:
        eat(getattr(A, m)(B))
    for m in %(unary)r:
        eat(getattr(A, m)())
    eat(A.pow(0.75)); eat(A.clip(-1.0, 2.0))
    for dtype, values in [(tx.DType.Float64, a.astype(np.float64)), (tx.DType.Int32, np.fmod(a, 1000).astype(np.int32))]:
        other = tx.CoreArray.zeros([n], dtype)
        ctypes.memmove(other.data_ptr, values.ctypes.data, values.nbytes)
        for m in %(unary_arena)r:
            eat(getattr(other, m)())
print(h.hexdigest())
"""


def test_results_do_not_depend_on_the_thread_count():
    code = HASH_ALL % {"sizes": HASH_SIZES, "binary": list(BINARY), "unary": list(UNARY) + ARENA, "unary_arena": ARENA}
    digests = {t: run_child(code, env={"RAYON_NUM_THREADS": t}).strip() for t in ["1", "8", "3"]}
    assert len(set(digests.values())) == 1, digests


# copysign with a NaN on either side, as bit patterns: (a, b). The quiet and
# signalling NaNs of both signs, and the ones they meet.
COPYSIGN_NAN_PAIRS = [
    (0x7FC00000, 0x7FC00000), (0x7FC00000, 0xFFC00000), (0xFFC00000, 0x7FC00000), (0xFFC00000, 0xFFC00000),
    (0x3F800000, 0x7FC00000), (0x3F800000, 0xFFC00000), (0xBF800000, 0x7FC00000), (0xBF800000, 0xFFC00001),
    (0x7FC00000, 0x3F800000), (0xFFC00000, 0x3F800000), (0x7FC00000, 0xBF800000), (0xFFC00000, 0xBF800000),
    (0x7F800001, 0xFF800001), (0xFF812345, 0x7F800001),
]

COPYSIGN_BITS = """
import ctypes, json, numpy as np, _tarnix_ext as tx
def filled(n, bits):
    out, values = tx.CoreArray.zeros([n], tx.DType.Float32), np.full(n, bits, np.uint32)
    ctypes.memmove(out.data_ptr, values.ctypes.data, values.nbytes)
    return out
found = []
for n in (100_003, 1_000_003):
    for a, b in %(pairs)r:
        r = filled(n, a).copysign(filled(n, b))
        found.append(sorted(set(np.frombuffer(ctypes.string_at(r.data_ptr, r.nbytes), np.uint32).tolist())))
print(json.dumps(found))
"""


def test_copysign_gives_one_nan_at_every_position_and_thread_count():
    import json

    code = COPYSIGN_BITS % {"pairs": COPYSIGN_NAN_PAIRS}
    found = {t: json.loads(run_child(code, env={"RAYON_NUM_THREADS": t})) for t in ["1", "2", "5", "8"]}
    for t, patterns in found.items():
        for (a, b), bits in zip(COPYSIGN_NAN_PAIRS * 2, patterns):
            assert bits == [int(copysign_bits(a, b))], (t, hex(a), hex(b), bits)
    assert len({json.dumps(p) for p in found.values()}) == 1


# Signed quiet and signalling NaNs (some with payloads), zeros, infinities, ones
# and subnormals: every pair, as bit patterns. Checked in this process, so each
# build (release or sanitized) checks its own code.
COPYSIGN_SPECIALS = [
    0x7FC00000, 0xFFC00000, 0x7FC12345, 0x7F800001, 0xFF812345, 0x00000000, 0x80000000,
    0x7F800000, 0xFF800000, 0x3F800000, 0xBF800000, 0x00000001, 0x807FFFFF,
]


def test_copysign_bits_of_special_pairs(tx):
    def copysign(a, b):
        out = typed(tx, a.view(F32), "Float32").copysign(typed(tx, b.view(F32), "Float32"))
        return values(out).view(np.uint32).tolist()

    specials = np.array(COPYSIGN_SPECIALS, np.uint32)
    a, b = np.repeat(specials, len(specials)), np.tile(specials, len(specials))
    want = copysign_bits(a, b)
    # The whole table at once, repeated so the pairs meet the vector body, and
    # each pair alone, a one-value loop.
    assert copysign(np.tile(a, 17), np.tile(b, 17)) == np.tile(want, 17).tolist()
    for x, y, bits in zip(a, b, want):
        assert copysign(x.reshape(1), y.reshape(1)) == [bits], (hex(x), hex(y))
