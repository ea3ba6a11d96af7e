"""The array_* functions over caller memory given as integer addresses."""
import ctypes
import math
import mmap
import re
import struct

import numpy as np
import pytest

from buffer_io import bits
from profile_io import counts, profiled  # noqa: F401 (fixture)

F32 = np.float32
NAN = math.nan


def exact(text):
    return "^" + re.escape(text) + "$"


def addr(a):
    return a.ctypes.data


def unaligned_copy(values, offset):
    """A byte region holding values `offset` bytes past its start, and that address."""
    raw = np.zeros(values.nbytes + offset, dtype=np.uint8)
    raw[offset:] = np.ascontiguousarray(values).view(np.uint8).ravel()
    return raw, addr(raw) + offset


def serial_sum(values, start):
    acc = F32(start)
    for v in np.asarray(values, dtype=F32):
        acc = F32(acc + v)
    return acc


def same_bits(ours, expected):
    return int(bits(ours)) == int(bits(expected))


class GuardPage:
    """Two pages, the second unreadable: `end` is the first address that faults."""

    def __init__(self):
        self.map = mmap.mmap(-1, 2 * mmap.PAGESIZE)
        base = ctypes.addressof(ctypes.c_char.from_buffer(self.map))
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
        assert libc.mprotect(base + mmap.PAGESIZE, mmap.PAGESIZE, 0) == 0
        self.end = base + mmap.PAGESIZE

    def put(self, data):
        """Places data to end at the unreadable page; returns its address."""
        self.map[mmap.PAGESIZE - len(data):mmap.PAGESIZE] = bytes(data)
        return self.end - len(data)


@pytest.fixture(scope="module")
def guard():
    return GuardPage()


# ---- the common frame: conversion, zero address, empty input, then the scope --------------

F = np.arange(1, 17, dtype=F32)
G = np.full(16, 2, dtype=F32)
OUT = np.zeros(16, dtype=F32)
I = np.arange(16, dtype=np.int32)
B = np.ones(16, dtype=np.uint8)

# name, operation, arguments, positions of the addresses, (position, value) that
# empties the input, the empty input's outcome (a value or a ValueError text)
FRAME = [
    ("array_add_f32", "add", [addr(F), addr(G), addr(OUT), 16], [0, 1, 2], (3, 0), None),
    ("array_sub_f32", "sub", [addr(F), addr(G), addr(OUT), 16], [0, 1, 2], (3, 0), None),
    ("array_mul_f32", "mul", [addr(F), addr(G), addr(OUT), 16], [0, 1, 2], (3, 0), None),
    ("array_div_f32", "div", [addr(F), addr(G), addr(OUT), 16], [0, 1, 2], (3, 0), None),
    ("array_sum_f32", "sum", [addr(F), 16], [0], (1, 0), 0.0),
    ("array_mean_f32", "mean", [addr(F), 16], [0], (1, 0), "Cannot compute mean of empty array"),
    ("array_sum_i32", "sum", [addr(I), 16], [0], (1, 0), 0),
    ("array_any", "any", [addr(B), 16], [0], (1, 0), False),
    ("array_all", "all", [addr(B), 16], [0], (1, 0), True),
    ("array_dot_product_f32", "dot_product", [addr(F), addr(G), 16], [0, 1], (2, 0), 0.0),
    ("array_matmul_f32", "dot_product", [addr(F), addr(G), 16], [0, 1], (2, 0), 0.0),
    ("array_matmul_2d_f32", "matmul_2d", [addr(F), addr(G), addr(OUT), 2, 2, 2], [0, 1, 2], None, None),
    ("array_sum_f32_strided", "sum_strided", [addr(F), [4, 4], [16, 4]], [0], (1, []), 0.0),
    ("array_mean_f32_strided", "mean_strided", [addr(F), [4, 4], [16, 4]], [0], (1, []),
     "Cannot compute mean of empty array"),
    ("array_max_f32_strided", "max_strided", [addr(F), [4, 4], [16, 4]], [0], (1, []),
     "Cannot compute max of empty array"),
    ("array_min_f32_strided", "min_strided", [addr(F), [4, 4], [16, 4]], [0], (1, []),
     "Cannot compute min of empty array"),
]
FRAME_IDS = [row[0] for row in FRAME]


def null_text(name):
    return "Null pointer passed to " + ("array_dot_product_f32" if name == "array_matmul_f32" else name)


@pytest.mark.parametrize("name, operation, args, addresses, empty, outcome", FRAME, ids=FRAME_IDS)
def test_conversion_errors_come_before_the_address_check(tx, profiled, name, operation, args, addresses, empty,
                                                         outcome):
    bad = [0 if i in addresses else a for i, a in enumerate(args)]
    strided = isinstance(bad[-1], list)
    bad[-1] = "ab" if strided else -1
    with pytest.raises(TypeError if strided else OverflowError):
        getattr(tx, name)(*bad)
    assert counts(tx) == {}


@pytest.mark.parametrize("name, operation, args, addresses, empty, outcome", FRAME, ids=FRAME_IDS)
def test_each_zero_address_is_refused_before_the_empty_check(tx, profiled, name, operation, args, addresses, empty,
                                                             outcome):
    for position in addresses:
        call = list(args)
        call[position] = 0
        if empty:
            call[empty[0]] = empty[1]
        with pytest.raises(ValueError, match=exact(null_text(name))):
            getattr(tx, name)(*call)
    assert counts(tx) == {}


@pytest.mark.parametrize("name, operation, args, addresses, empty, outcome",
                         [row for row in FRAME if row[4]], ids=[row[0] for row in FRAME if row[4]])
def test_empty_input_gives_its_result_without_a_record(tx, profiled, name, operation, args, addresses, empty,
                                                       outcome):
    call = list(args)
    call[empty[0]] = empty[1]
    before = OUT.copy()
    if isinstance(outcome, str):
        with pytest.raises(ValueError, match=exact(outcome)):
            getattr(tx, name)(*call)
    else:
        result = getattr(tx, name)(*call)
        assert result == outcome and type(result) is type(outcome)
        if isinstance(outcome, float):
            assert not math.copysign(1.0, result) < 0
    assert np.array_equal(OUT, before)
    assert counts(tx) == {}


@pytest.mark.parametrize("name, operation, args, addresses, empty, outcome", FRAME, ids=FRAME_IDS)
def test_a_call_is_recorded_once_under_its_operation(tx, profiled, name, operation, args, addresses, empty, outcome):
    getattr(tx, name)(*args)
    assert counts(tx) == {operation: 1}


def test_a_failure_after_the_scope_opened_is_still_recorded(tx, profiled):
    with pytest.raises(ValueError, match=exact("Cannot compute max of empty array")):
        tx.array_max_f32_strided(addr(F), [0], [4])
    assert counts(tx) == {"max_strided": 1}


def test_nothing_is_recorded_while_profiling_is_off(tx):
    tx.disable_profiling()
    tx.clear_profile()
    tx.array_sum_f32(addr(F), 16)
    assert counts(tx) == {}


def test_functions_have_no_docstring(tx):
    assert all(getattr(tx, row[0]).__doc__ is None for row in FRAME)


# ---- sums, mean, integer sum ------------------------------------------------------------------


@pytest.mark.parametrize("n, offset", [(1, 0), (7, 1), (1000, 2), (999_999, 0), (999_999, 3)])
def test_sum_f32_is_the_serial_float32_sum(tx, n, offset):
    rng = np.random.default_rng(n)
    x = (rng.standard_normal(n) * 10.0 ** rng.integers(-3, 6, n)).astype(F32)
    raw, address = unaligned_copy(x, offset)
    expected = np.cumsum(x, dtype=F32)[-1]  # cumsum adds in index order
    assert same_bits(tx.array_sum_f32(address, n), expected)
    assert same_bits(tx.array_mean_f32(address, n), F32(expected / F32(n)))


def test_sum_f32_starts_from_positive_zero(tx):
    x = np.array([-0.0], dtype=F32)
    assert same_bits(tx.array_sum_f32(addr(x), 1), F32(0.0))


@pytest.mark.parametrize("values, mean", [([1.0, 2.0, 4.0], 2.3333332538604736), ([1, 2, 3, 4], 2.5),
                                          ([3.0e38, 3.0e38], math.inf)])
def test_mean_f32_divides_in_single_precision(tx, values, mean):
    x = np.array(values, dtype=F32)
    assert tx.array_mean_f32(addr(x), x.size) == mean


@pytest.mark.parametrize("values, total", [
    ([2_147_483_647, 1], -2_147_483_648),
    ([-2_147_483_648, -1], 2_147_483_647),
    ([5, -7, 11], 9),
])
def test_sum_i32_wraps(tx, values, total):
    x = np.array(values, dtype=np.int32)
    assert tx.array_sum_i32(addr(x), x.size) == total


def test_sum_i32_in_parallel_equals_the_wrapping_sum(tx):
    x = np.random.default_rng(3).integers(-2**31, 2**31, 3_000_003, dtype=np.int64).astype(np.int32)
    expected = int(x.astype(np.int64).sum()) & 0xFFFFFFFF
    expected -= (expected >> 31) << 32
    assert tx.array_sum_i32(addr(x), x.size) == expected


def test_sum_i32_reads_unaligned_values(tx):
    raw = np.zeros(4 * 3 + 1, dtype=np.uint8)
    struct.pack_into("<3i", raw, 1, 1, 2, 2**31 - 1)
    assert tx.array_sum_i32(addr(raw) + 1, 3) == -2**31 + 2


# ---- truth tests ------------------------------------------------------------------------------


@pytest.mark.parametrize("data, any_, all_", [
    ([0, 0, 0], False, False),
    ([0, 0, 1], True, False),
    ([1, 0x80, 255], True, True),
    ([2, 2, 0], True, False),
])
def test_truth_tests_treat_every_non_zero_byte_as_true(tx, data, any_, all_):
    x = np.array(data, dtype=np.uint8)
    assert tx.array_any(addr(x), x.size) is any_
    assert tx.array_all(addr(x), x.size) is all_


@pytest.mark.parametrize("length", [1, 63, 64, 200])
def test_truth_tests_stop_at_the_deciding_byte(tx, guard, length):
    # The count claims far more than is readable: only the deciding byte's
    # page may be touched.
    assert tx.array_any(guard.put(bytes(length - 1) + b"\x01"), 10**9) is True
    assert tx.array_all(guard.put(b"\x01" * (length - 1) + b"\x00"), 10**9) is False


# ---- dot products -------------------------------------------------------------------------------


X = F32(1 + 2**-12)


@pytest.mark.parametrize("name", ["array_dot_product_f32", "array_matmul_f32"])
@pytest.mark.parametrize("a, b, expected", [
    ([0.0], [-1.0], -0.0),                    # starts from -0.0
    ([0.0], [1.0], 0.0),
    ([1, 2, 3], [4, 5, 6], 32.0),
    ([1e8, 1, -1e8], [1, 1, 1], 0.0),         # added in index order
    ([1.0, X], [-1.0, X], 2.0**-11),          # the product is rounded before the addition
], ids=["negative_zero", "positive_zero", "small", "order", "no_fused_multiply_add"])
def test_dot_product_exact_cases(tx, name, a, b, expected):
    a = np.array(a, dtype=F32)
    b = np.array(b, dtype=F32)
    assert same_bits(getattr(tx, name)(addr(a), addr(b), a.size), F32(expected))


@pytest.mark.parametrize("offset", [0, 1])
def test_dot_product_equals_a_float32_emulation(tx, offset):
    rng = np.random.default_rng(11)
    a = rng.standard_normal(100_001).astype(F32)
    b = rng.standard_normal(100_001).astype(F32)
    products = a * b  # rounded per element
    expected = np.cumsum(np.concatenate([[F32(-0.0)], products]), dtype=F32)[-1]
    ra, pa = unaligned_copy(a, offset)
    rb, pb = unaligned_copy(b, 2 * offset)
    assert same_bits(tx.array_dot_product_f32(pa, pb, a.size), expected)


# ---- element-wise arithmetic --------------------------------------------------------------------

OPS = {
    "array_add_f32": lambda x, y: F32(x + y),
    "array_sub_f32": lambda x, y: F32(x - y),
    "array_mul_f32": lambda x, y: F32(x * y),
    "array_div_f32": lambda x, y: F32(x / y),
}


@pytest.mark.parametrize("name", OPS)
def test_arithmetic_matches_numpy_bit_for_bit(tx, name):
    rng = np.random.default_rng(5)
    a = rng.standard_normal(10_007).astype(F32)
    b = rng.standard_normal(10_007).astype(F32)
    out = np.zeros_like(a)
    getattr(tx, name)(addr(a), addr(b), addr(out), a.size)
    with np.errstate(all="ignore"):
        expected = {"array_add_f32": np.add, "array_sub_f32": np.subtract, "array_mul_f32": np.multiply,
                    "array_div_f32": np.divide}[name](a, b)
    assert np.array_equal(bits(out), bits(expected))


def test_division_by_zero_gives_infinities_and_nan(tx):
    a = np.array([1.0, -1.0, 0.0], dtype=F32)
    b = np.zeros(3, dtype=F32)
    out = np.zeros(3, dtype=F32)
    tx.array_div_f32(addr(a), addr(b), addr(out), 3)
    assert out[0] == math.inf and out[1] == -math.inf and math.isnan(out[2])


def sequential(op, memory, a, b, out, n):
    """Each element read and written in turn, i ascending, over a bytearray."""
    for i in range(n):
        (x,) = struct.unpack_from("<f", memory, a + 4 * i)
        (y,) = struct.unpack_from("<f", memory, b + 4 * i)
        with np.errstate(all="ignore"):
            struct.pack_into("<f", memory, out + 4 * i, op(F32(x), F32(y)))


# byte offsets of a, b and out in one region; overlapping, identical, unaligned
OVERLAPS = [
    (0, 200, 0), (0, 200, 200), (0, 0, 0), (0, 0, 200),          # identical
    (4, 200, 0), (0, 200, 4), (0, 200, 64), (64, 200, 0),        # shifted by whole elements
    (2, 200, 0), (0, 200, 2), (1, 103, 5), (3, 3, 1),            # unaligned, overlapping
    (1, 101, 201),                                                # unaligned, disjoint
]


@pytest.mark.parametrize("name", OPS)
@pytest.mark.parametrize("a, b, out", OVERLAPS)
def test_overlapping_buffers_give_the_element_by_element_result(tx, name, a, b, out):
    n = 40
    rng = np.random.default_rng(a * 1000 + b * 10 + out)
    start = rng.uniform(1.0, 2.0, 128).astype(F32).tobytes()  # no zeros: no division warnings
    expected = bytearray(start)
    sequential(OPS[name], expected, a, b, out, n)
    region = np.frombuffer(bytearray(start), dtype=np.uint8)
    base = addr(region)
    getattr(tx, name)(base + a, base + b, base + out, n)
    assert region.tobytes() == bytes(expected)


# ---- the 2-D matrix product ----------------------------------------------------------------------


@pytest.mark.parametrize("m, k, n", [(5, 7, 3), (300, 200, 100)])
@pytest.mark.parametrize("offset", [0, 1, 2])
def test_matmul_2d_writes_the_product_at_any_alignment(tx, m, k, n, offset):
    rng = np.random.default_rng(2)
    a = rng.standard_normal((m, k)).astype(F32)
    b = rng.standard_normal((k, n)).astype(F32)
    ra, pa = unaligned_copy(a, offset)
    rb, pb = unaligned_copy(b, offset + 1)
    rc, pc = unaligned_copy(np.full((m, n), NAN, dtype=F32), 3 - offset)
    assert tx.array_matmul_2d_f32(pa, pb, pc, m, k, n) is None
    c = np.frombuffer(rc[3 - offset:].tobytes(), dtype=F32).reshape(m, n)
    np.testing.assert_allclose(c, a.astype(np.float64) @ b.astype(np.float64), rtol=1e-4, atol=1e-4)


def test_matmul_2d_with_an_empty_inner_dimension_gives_zeros(tx):
    a = np.ones(1, dtype=F32)
    c = np.full((2, 2), NAN, dtype=F32)
    tx.array_matmul_2d_f32(addr(a), addr(a), addr(c), 2, 0, 2)
    assert np.array_equal(c, np.zeros((2, 2), dtype=F32))


# ---- strided reductions ----------------------------------------------------------------------------

BASE = np.arange(60, dtype=F32).reshape(3, 4, 5) * F32(0.37) - F32(5)

VIEWS = {
    "contiguous": BASE,
    "reversed_rows": BASE[0, ::-1, :],
    "negative_steps": BASE[::-1, ::2, ::-3],
    "transposed": BASE.transpose(2, 0, 1),
    "one_element": BASE[1:2, 2:3, 4:5],
}


def strided_args(view):
    return [addr(view), list(view.shape), list(view.strides)]


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
def test_strided_reductions_walk_numpy_views_in_row_major_order(tx, view):
    walk = view.ravel(order="C")
    total = serial_sum(walk, 0.0)
    assert same_bits(tx.array_sum_f32_strided(*strided_args(view)), total)
    assert same_bits(tx.array_mean_f32_strided(*strided_args(view)), F32(total / F32(walk.size)))
    assert tx.array_max_f32_strided(*strided_args(view)) == walk.max()
    assert tx.array_min_f32_strided(*strided_args(view)) == walk.min()


@pytest.mark.parametrize("shape, strides, total", [
    ([2, 3], [12, 4], 15.0),      # the six values in order
    ([2, 3], [4, 8], 15.0),       # the transpose of a 3x2 block
    ([2, 3], [], 0.0 * 6),        # every visit reads the first value
    ([3], [6], 0 + 1 + 3),        # offsets 0, 6, 12 read at 0, 4, 12
    ([2], [4, 100], 1.0),         # strides past the shape are ignored
])
def test_strided_sum_offsets(tx, shape, strides, total):
    x = np.arange(6, dtype=F32)
    assert tx.array_sum_f32_strided(addr(x), shape, strides) == total


@pytest.mark.parametrize("values, largest, smallest", [
    ([NAN, 1.0], NAN, NAN),            # a NaN first stays
    ([1.0, NAN, 3.0], 3.0, 1.0),       # a later NaN is never taken
    ([-0.0, 0.0], -0.0, -0.0),         # equal values do not replace
])
def test_strided_extrema_keep_the_first_and_take_only_strict_improvements(tx, values, largest, smallest):
    x = np.array(values, dtype=F32)
    args = [addr(x), [x.size], [4]]
    assert same_bits(tx.array_max_f32_strided(*args), F32(largest)) or (math.isnan(largest) and math.isnan(
        tx.array_max_f32_strided(*args)))
    assert same_bits(tx.array_min_f32_strided(*args), F32(smallest)) or (math.isnan(smallest) and math.isnan(
        tx.array_min_f32_strided(*args)))


@pytest.mark.parametrize("shape", [[0], [3, 0], [2, -1], [-3]])
def test_a_shape_without_elements_reads_nothing(tx, guard, shape):
    # The address is the unreadable page: any read would end the process.
    args = [guard.end, shape, [4] * len(shape)]
    assert same_bits(tx.array_sum_f32_strided(*args), F32(0.0))
    assert same_bits(tx.array_mean_f32_strided(*args), F32(0.0))
    with pytest.raises(ValueError, match=exact("Cannot compute max of empty array")):
        tx.array_max_f32_strided(*args)
    with pytest.raises(ValueError, match=exact("Cannot compute min of empty array")):
        tx.array_min_f32_strided(*args)


def test_strided_arguments_take_sequences_of_integers(tx):
    x = np.arange(4, dtype=F32)
    assert tx.array_sum_f32_strided(addr(x), (2, 2), (8, 4)) == 6.0
    with pytest.raises(TypeError):
        tx.array_sum_f32_strided(addr(x), [2.5], [4])
    with pytest.raises(OverflowError):
        tx.array_sum_f32_strided(addr(x), [2**63], [4])
