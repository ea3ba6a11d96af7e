import json
import math
import re
import sys

import numpy as np
import pytest

from buffer_io import bits, to_numpy
from conftest import run_child

F32 = np.float32


def exact(text):
    return "^" + re.escape(text) + "$"


# ---- zeros, ones, full and the *_like copies ------------------------------------------


@pytest.mark.parametrize(
    "make, shape, dtype, strides, fill",
    [
        (lambda A, D: A.zeros([2, 3]), [2, 3], "Float32", [12, 4], 0.0),
        (lambda A, D: A.zeros([2], D.Int64), [2], "Int64", [8], None),
        (lambda A, D: A.zeros([2], dtype=None), [2], "Float32", [4], 0.0),
        (lambda A, D: A.zeros([]), [], "Float32", [], 0.0),
        (lambda A, D: A.ones([]), [], "Float32", [], 1.0),
        (lambda A, D: A.ones([2, 2]), [2, 2], "Float32", [8, 4], 1.0),
        (lambda A, D: A.ones([0, 4]), [0, 4], "Float32", [16, 4], None),
        (lambda A, D: A.full([3], 2.5), [3], "Float32", [4], 2.5),
        (lambda A, D: A.full([2], 1e40), [2], "Float32", [4], math.inf),
        (lambda A, D: A.full([2], -0.0), [2], "Float32", [4], -0.0),
        (lambda A, D: A.full([1], math.nan), [1], "Float32", [4], math.nan),
    ],
)
def test_filled_arrays(tx, make, shape, dtype, strides, fill):
    a = make(tx.CoreArray, tx.DType)
    assert (a.shape, a.dtype, a.strides) == (shape, getattr(tx.DType, dtype), strides)
    if a.element_count == 0:
        assert a.data_ptr == 0
    if fill is not None:
        # Bit patterns: a fill of -0.0 must not be left as the allocator's +0.0.
        assert (bits(to_numpy(a)) == bits(fill)).all()


def test_zeros_of_every_dtype_have_their_item_size(tx):
    for dtype, size in [("Float32", 4), ("Float64", 8), ("Int32", 4), ("Int64", 8), ("Bool", 1)]:
        assert tx.CoreArray.zeros([3], getattr(tx.DType, dtype)).nbytes == 3 * size


def test_static_methods_work_on_an_instance_too(tx):
    a = tx.CoreArray([1.0], [1])
    assert a.ones([2]).to_list() == [1.0, 1.0]


@pytest.mark.parametrize(
    "method, receiver_dtype, args, dtype, value",
    [
        ("zeros_like", "Int32", (), "Int32", None),
        ("zeros_like", "Float32", (), "Float32", 0.0),
        ("ones_like", "Int32", (), "Float32", 1.0),
        ("full_like", "Int64", (7.5,), "Float32", 7.5),
        ("full_like", "Float32", (-0.0,), "Float32", -0.0),
    ],
)
def test_like_copies_take_the_shape(tx, method, receiver_dtype, args, dtype, value):
    source = tx.CoreArray.zeros([2, 3], getattr(tx.DType, receiver_dtype))
    a = getattr(source, method)(*args)
    assert a.shape == [2, 3] and a.dtype is getattr(tx.DType, dtype)
    assert a.data_ptr != source.data_ptr
    if value is not None:
        assert (bits(to_numpy(a)) == bits(value)).all()


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda A: A.zeros(1), TypeError, "argument 'shape': 'int' object is not an instance of 'Sequence'"),
        (lambda A: A.zeros([2], 3), TypeError, "argument 'dtype': 'int' object is not an instance of 'DType'"),
        (lambda A: A.ones([-1]), OverflowError, None),
        (lambda A: A.full([2], "x"), TypeError, "argument 'value': "),
        (lambda A: A.full([2]), TypeError, "CoreArray.full() missing 1 required positional argument: 'value'"),
        (lambda A: A.arange(0), TypeError, "CoreArray.arange() missing 1 required positional argument: 'stop'"),
        (lambda A: A.arange(0, 1, "x"), TypeError, "argument 'step': "),
        (lambda A: A.linspace(0, 1, -1), OverflowError, None),
        (lambda A: A.linspace(0, 1, 1.5), TypeError, "argument 'num': "),
        (lambda A: A.concatenate([A.ones([1]), 2]), TypeError,
         "argument 'arrays': 'int' object is not an instance of 'CoreArray'"),
        (lambda A: A.ones([1]).full_like(None), TypeError, "argument 'value': "),
    ],
)
def test_argument_errors(tx, call, error, text):
    with pytest.raises(error) as raised:
        call(tx.CoreArray)
    if text is not None:
        assert str(raised.value).startswith(text)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda A: A.zeros([2**40, 2**40]), ValueError, "Shape [1099511627776, 1099511627776] is too large"),
        (lambda A: A.ones([2**62]), ValueError, "Shape [4611686018427387904] is too large"),
        (lambda A: A.full([2**33, 2**33], 1.0), ValueError, "Shape [8589934592, 8589934592] is too large"),
        (lambda A: A.linspace(0, 1, 2**62), ValueError, "Shape [4611686018427387904] is too large"),
        # Within the byte limit but beyond any address space: refused, not a crash.
        (lambda A: A.ones([2**60]), MemoryError,
         "Could not allocate 4611686018427387904 bytes for an array of shape [1152921504606846976]"),
        (lambda A: A.linspace(0, 1, 2**60), MemoryError,
         "Could not allocate 4611686018427387904 bytes for an array of shape [1152921504606846976]"),
    ],
)
def test_huge_shapes_are_refused(tx, call, error, text):
    with pytest.raises(error) as raised:
        call(tx.CoreArray)
    if text is not None:
        assert str(raised.value) == text


# Every way of making an array by shape, each asking for more than a child whose
# address space is capped at what it uses plus 96 MiB can have: (call, shape of
# the array asked for, item size). `big` is a 512 MiB array made before the cap
# (never touched, so it costs address space only); `data` is a list of 2^24
# numbers whose converted values (64 MiB) fit under the cap while the array
# holding them then does not.
CANNOT_BE_HAD = [
    ("A.zeros([10**7, 10**7])", [10**7, 10**7], 4),
    ("A.zeros([2**15, 2**16], tx.DType.Float64)", [2**15, 2**16], 8),
    ("A.ones([2**30])", [2**30], 4),
    ("A.full([2**14, 2**16], 2.5)", [2**14, 2**16], 4),
    ("A.linspace(0, 1, 2**30)", [2**30], 4),
    ("A(data, [2**12, 2**12])", [2**12, 2**12], 4),
    ("tx.random_uniform_f32([2**30], 1)", [2**30], 4),
    ("tx.random_normal_f32([2**15, 2**15], 1, tx.RngAlgorithm.Xoshiro256PP)", [2**15, 2**15], 4),
    ("A.concatenate([big, big])", [2**28], 4),
    ("big.zeros_like()", [2**27], 4),
    ("big.full_like(2.0)", [2**27], 4),
    ("big.reshape([2**13, 2**14])", [2**13, 2**14], 4),
    ("big.sin()", [2**27], 4),
]

ASK_UNDER_A_CAP = """
import json, resource, sys
import _tarnix_ext as tx
A = tx.CoreArray
tx.random_uniform_f32([10**6], 1)  # the work pool's threads start before the cap
big = A.zeros([2**27])
data = [0.5] * 2**24
used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
try:
    resource.setrlimit(resource.RLIMIT_AS, (used + (96 << 20), resource.getrlimit(resource.RLIMIT_AS)[1]))
except (OSError, ValueError):
    print("null"); sys.exit(0)
said = {}
for call in %s:
    try:
        eval(call)
        said[call] = "no error"
    except BaseException as e:
        said[call] = f"{type(e).__name__}: {e}"
print(json.dumps(said))
"""


@pytest.fixture(scope="module")
def refusals_under_a_cap():
    calls = [call for call, _, _ in CANNOT_BE_HAD]
    # OpenBLAS's own threads would take their stacks from under the cap.
    said = json.loads(run_child(ASK_UNDER_A_CAP % (calls,), env={"OPENBLAS_NUM_THREADS": "1"}))
    if said is None:
        pytest.skip("the address-space limit cannot be set here")
    return said


@pytest.mark.parametrize("call, shape, item", CANNOT_BE_HAD, ids=[call for call, _, _ in CANNOT_BE_HAD])
def test_memory_error_names_the_bytes_and_the_shape(refusals_under_a_cap, call, shape, item):
    shown = "[" + ", ".join(map(str, shape)) + "]"
    assert refusals_under_a_cap[call] == f"MemoryError: Could not allocate {math.prod(shape) * item} bytes " \
                                         f"for an array of shape {shown}"


# ---- arange ------------------------------------------------------------------------------


def arange_loop(start, stop, step):
    """The running single-precision sum, as numpy float32 scalars compute it."""
    v, s, d = F32(start), F32(stop), F32(1.0 if step is None else step)
    out = []
    with np.errstate(invalid="ignore"):  # -inf + inf
        if d > 0:
            while v < s:
                out.append(v)
                v = F32(v + d)
        else:
            while v > s:
                out.append(v)
                v = F32(v + d)
    return np.array(out, dtype=F32)


@pytest.mark.parametrize(
    "start, stop, step, count",
    [
        (0, 5, None, 5),
        (5, 0, -1, 5),
        (0, 5, -1, 0),
        (3, 3, None, 0),
        (0.5, 3, None, 3),
        (0, 1, 0.1, 10),
        (0, 2, 0.1, 20),
        (-1.5, 7.25, 0.3, 30),
        (1e-3, -2.0, -0.0137, 147),
        (math.nan, 5, 1, 0),
        (0, math.nan, 1, 0),
        (0, 5, math.nan, 0),
        (5, 0, math.nan, 1),
        (0, 5, math.inf, 1),
        (-math.inf, math.inf, math.inf, 1),
    ],
)
def test_arange_is_the_running_float32_sum(tx, start, stop, step, count):
    a = tx.CoreArray.arange(start, stop) if step is None else tx.CoreArray.arange(start, stop, step)
    assert a.shape == [count] and a.dtype is tx.DType.Float32
    assert (bits(to_numpy(a)) == bits(arange_loop(start, stop, step))).all()


def test_arange_ends_on_the_float32_sum(tx):
    assert tx.CoreArray.arange(0, 1, 0.1).to_list()[-1] == float(F32(0.9000001))


@pytest.mark.parametrize(
    "args, text",
    [
        ((0, 5, 0), "arange step cannot be zero"),
        ((0, 5, -0.0), "arange step cannot be zero"),
        ((0, 5, 1e-50), "arange step cannot be zero"),  # narrows to +0.0
        # The running value stops moving before it reaches stop.
        ((1e8, 1e9, 1), "arange step is too small to reach stop"),
        ((0, 1e40, 1), "arange step is too small to reach stop"),
        ((-math.inf, 0, 1), "arange step is too small to reach stop"),
        ((0, -1e9, -1), "arange step is too small to reach stop"),
    ],
)
def test_arange_refusals(tx, args, text):
    with pytest.raises(ValueError, match=exact(text)):
        tx.CoreArray.arange(*args)


# ---- linspace ----------------------------------------------------------------------------


def linspace_loop(start, stop, num):
    a, b = F32(start), F32(stop)
    if num == 0:
        return np.zeros(0, dtype=F32)
    if num == 1:
        return np.array([a], dtype=F32)
    step = F32(F32(b - a) / F32(num - 1))
    i = np.arange(num).astype(F32)
    return (i * step) + a  # two separately rounded float32 operations


@pytest.mark.parametrize(
    "start, stop, num",
    [(0, 1, 5), (2, 9, 1), (2, 9, 0), (-2, -0.8, 2), (0.1, 7.3, 1000), (1e-3, -5, 77), (3, 3, 4), (0, 1, 2**24 + 3)],
)
def test_linspace_is_the_float32_formula(tx, start, stop, num):
    a = tx.CoreArray.linspace(start, stop, num)
    assert a.shape == [num]
    assert (bits(to_numpy(a)) == bits(linspace_loop(start, stop, num))).all()


def test_linspace_does_not_force_the_stop(tx):
    assert tx.CoreArray.linspace(-2, -0.8, 2).to_list() == [-2.0, float(F32(-0.79999995))]
    assert tx.CoreArray.linspace(0, 1, 5).to_list() == [0.0, 0.25, 0.5, 0.75, 1.0]


# ---- concatenate -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "shapes, result_shape",
    [
        ([[2, 3], [1, 3]], [3, 3]),
        ([[2, 3], [0, 3], [4, 3]], [6, 3]),
        ([[2], [2, 2]], [6]),  # a 1-D first array flattens the rest
        ([[1], []], [2]),
        ([[0], [0]], [0]),
        ([[2, 0], [5, 0]], [7, 0]),
        ([[1, 2, 2], [2, 2, 2]], [3, 2, 2]),
    ],
)
def test_concatenate_shapes_and_data(tx, shapes, result_shape):
    parts, expected, offset = [], [], 0
    for shape in shapes:
        n = math.prod(shape)
        values = [float(offset + k) for k in range(n)]
        offset += n
        parts.append(tx.CoreArray(values, shape))
        expected += values
    a = tx.CoreArray.concatenate(parts)
    assert a.shape == result_shape and a.to_list() == expected


def test_concatenate_accepts_the_same_array_twice(tx):
    a = tx.CoreArray([1, 2], [1, 2])
    assert tx.CoreArray.concatenate((a, a)).to_list() == [1, 2, 1, 2]


def test_concatenate_keeps_arrays_a_sequence_makes_on_the_fly(tx):
    class Fresh:  # a new array for every index, referenced by nobody else
        def __getitem__(self, i):
            if i >= 3:
                raise IndexError
            return tx.CoreArray([float(i)] * 4, [4])

    assert tx.CoreArray.concatenate(Fresh()).to_list() == [0.0] * 4 + [1.0] * 4 + [2.0] * 4


def test_concatenate_releases_its_arrays(tx):
    a, b = tx.CoreArray.ones([2, 3]), tx.CoreArray.ones([2, 4])
    before = sys.getrefcount(a), sys.getrefcount(b)
    tx.CoreArray.concatenate([a, a])
    with pytest.raises(ValueError):
        tx.CoreArray.concatenate([a, b])
    assert (sys.getrefcount(a), sys.getrefcount(b)) == before


@pytest.mark.parametrize(
    "arrays, error, text",
    [
        (lambda A, D: [], ValueError, "need at least one array to concatenate"),
        (lambda A, D: [A.ones([2, 3]), A.ones([2, 4])], ValueError,
         "incompatible shapes for concatenation: [2, 3] vs [2, 4]"),
        (lambda A, D: [A.ones([2, 3]), A.ones([6])], ValueError, "incompatible shapes for concatenation: [2, 3] vs [6]"),
        (lambda A, D: [A.ones([2, 3]), A.ones([])], ValueError, "incompatible shapes for concatenation: [2, 3] vs []"),
        (lambda A, D: [A.ones([]), A.ones([])], ValueError, "zero-dimensional arrays cannot be concatenated"),
        (lambda A, D: [A.ones([2]), A.zeros([2], D.Float64)], TypeError,
         "concatenate() currently only supports Float32"),
        # The element type is checked for every array before any shape.
        (lambda A, D: [A.ones([2, 3]), A.ones([2, 4]), A.zeros([1], D.Bool)], TypeError,
         "concatenate() currently only supports Float32"),
        (lambda A, D: [A.zeros([], D.Int32)], TypeError, "concatenate() currently only supports Float32"),
    ],
)
def test_concatenate_refusals(tx, arrays, error, text):
    with pytest.raises(error, match=exact(text)):
        tx.CoreArray.concatenate(arrays(tx.CoreArray, tx.DType))


def test_concatenate_refuses_a_first_size_beyond_64_bits(tx):
    empty_rows = tx.CoreArray.zeros([2**63, 0])
    with pytest.raises(ValueError, match=exact("Shape [18446744073709551616, 0] is too large")):
        tx.CoreArray.concatenate([empty_rows, empty_rows])


def test_docstrings_and_signatures(tx):
    A = tx.CoreArray
    assert A.zeros.__doc__ == "Create a array filled with zeros."
    assert A.arange.__text_signature__ == "(start, stop, step=None)"
    assert A.linspace.__text_signature__ == "(start, stop, num)"
    assert A.full_like.__text_signature__ == "($self, value)"
    assert A.concatenate.__doc__ == "Concatenate multiple arrays along axis 0."
