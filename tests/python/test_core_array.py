import gc
import math
import re
import struct

import numpy as np
import pytest

from conftest import not_under_sanitizer


@pytest.mark.parametrize(
    "data, shape, strides, count, nbytes",
    [
        ([5.0], [], [], 1, 4),
        ([], [0], [4], 0, 0),
        ([], [3, 0], [0, 4], 0, 0),
        ([], [0, 5], [20, 4], 0, 0),
        ([1, 2, 3, 4, 5, 6], [2, 3], [12, 4], 6, 24),
        (list(range(24)), [2, 3, 4], [48, 16, 4], 24, 96),
    ],
)
def test_getters(tx, data, shape, strides, count, nbytes):
    a = tx.CoreArray(data, shape)
    assert (a.shape, a.strides, a.ndim, a.element_count, a.nbytes) == (shape, strides, len(shape), count, nbytes)
    assert a.dtype is tx.DType.Float32
    if nbytes == 0:
        assert a.data_ptr == 0
    else:
        assert a.data_ptr % 64 == 0


def test_getters_return_fresh_lists(tx):
    a = tx.CoreArray([1, 2], [2])
    a.shape.append(9)
    a.strides.clear()
    assert a.shape == [2] and a.strides == [4]


def test_getters_are_read_only(tx):
    a = tx.CoreArray([1], [1])
    with pytest.raises(AttributeError):
        a.shape = [2]


def test_buffer_holds_the_values(tx):
    values = [1.5, -2.0, 3.25, 0.0]
    a = tx.CoreArray(values, [2, 2])
    raw = (np.ctypeslib.as_array((np.ctypeslib.ctypes.c_float * 4).from_address(a.data_ptr)))
    assert raw.tolist() == values


def test_every_buffer_is_aligned(tx):
    for n in range(1, 70):
        assert tx.CoreArray([0.0] * n, [n]).data_ptr % 64 == 0


@pytest.mark.parametrize(
    "shape, text",
    [([], "Data length 6 does not match shape [] (expected 1)"), ([3, 3], "Data length 6 does not match shape [3, 3] (expected 9)")],
)
def test_length_mismatch(tx, shape, text):
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        tx.CoreArray([1, 2, 3, 4, 5, 6], shape)


@pytest.mark.parametrize(
    "shape, text",
    [
        ([2**32, 2**32], "Shape [4294967296, 4294967296] is too large"),
        ([2**61], "Shape [2305843009213693952] is too large"),
        ([2**63, 2, 0, 5], None),
    ],
)
def test_huge_shapes_are_refused_before_allocating(tx, shape, text):
    if text is None:  # a zero dimension: the true count is 0, but the data has one value
        with pytest.raises(ValueError, match="does not match"):
            tx.CoreArray([1.0], shape)
        return
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        tx.CoreArray([1.0], shape)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


@pytest.mark.parametrize(
    "value, text",
    [
        (1.0, "1.0"), (0.5, "0.5"), (-2.25, "-2.25"), (0.0001, "0.0001"), (0.0, "0.0"), (-0.0, "-0.0"),
        (1e16, "1e16"), (0.00001, "1e-5"), (1.5e-5, "1.5e-5"), (3.4028234663852886e38, "3.4028235e38"),
        (float("nan"), "NaN"), (-float("nan"), "NaN"), (float("inf"), "inf"), (-float("inf"), "-inf"),
        (19781.0625, "19781.063"), (-2854276.25, "-2854276.3"), (123456789.0, "123456790.0"),
        (9.999999e-5, "9.999999e-5"), (0.1, "0.1"), (1 / 3, "0.33333334"), (1e15, "1000000000000000.0"),
        (1e40, "inf"), (1.401298464324817e-45, "1e-45"),
    ],
)
def test_repr_float_text(tx, value, text):
    assert repr(tx.CoreArray([value], [1])) == f"CoreArray(shape=[1], dtype=Float32, data=[{text}])"


def test_repr_float_text_reads_back(tx):
    rng = np.random.default_rng(7)
    bits = rng.integers(0, 2**32, size=2000, dtype=np.uint64).astype(np.uint32)
    values = bits.view(np.float32)
    values = values[np.isfinite(values)]
    for chunk in range(0, len(values), 8):
        part = values[chunk:chunk + 8]
        text = repr(tx.CoreArray(part, [len(part)]))
        printed = text[text.index("data=[") + 6:-2].split(", ")
        for value, shown in zip(part, printed):
            assert np.float32(shown.replace("inf", "Infinity")) == value or (value == 0 and float(shown) == 0)


@pytest.mark.parametrize(
    "data, shape, text",
    [
        ([5.0], [], "CoreArray(shape=[], dtype=Float32, data=[5.0])"),
        ([], [0], "CoreArray(shape=[0], dtype=Float32, data=[])"),
        ([], [0, 5], "CoreArray(shape=[0, 5], dtype=Float32, data=[])"),
        (list(range(8)), [8], "CoreArray(shape=[8], dtype=Float32, data=[0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0])"),
        (list(range(9)), [3, 3], "CoreArray(shape=[3, 3], dtype=Float32, data=[9 elements])"),
    ],
)
def test_repr(tx, data, shape, text):
    assert repr(tx.CoreArray(data, shape)) == text
    assert str(tx.CoreArray(data, shape)) == text


def test_no_operators_and_no_length(tx):
    a = tx.CoreArray([1.0], [1])
    for op in (lambda: a + a, lambda: a[0], lambda: len(a), lambda: a < a):
        with pytest.raises(TypeError):
            op()
    assert a == a and a != tx.CoreArray([1.0], [1])
    assert hash(a) == hash(a)


def _rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


@not_under_sanitizer("AddressSanitizer keeps freed blocks in quarantine, so the resident size grows")
def test_create_destroy_cycles_leak_nothing(tx):
    import sys

    member = tx.DType.Float32
    base_refs = sys.getrefcount(member)
    data = [1.0] * 100_000
    for _ in range(50):
        tx.CoreArray(data, [100_000]).dtype
    gc.collect()
    start = _rss_kib()
    for _ in range(500):
        a = tx.CoreArray(data, [1000, 100])
        a.dtype, a.shape, repr(a)
        del a
    gc.collect()
    assert _rss_kib() - start < 20_000  # 500 arrays of 400 KB would be 200 MB
    assert sys.getrefcount(member) == base_refs


def test_class_docstring_and_signature(tx):
    assert tx.CoreArray.__text_signature__ == "(data, shape)"
    lines = tx.CoreArray.__doc__.split("\n")
    assert "Primary backing store for tarnix arrays." in lines[0]
    assert lines[1:6] == [
        "", "Features:", "- 64-byte aligned memory (SIMD-optimal)", "- C-contiguous row-major layout",
        "- Zero-copy pointer exposure for FFI",
    ]
    assert len(lines) == 7 and lines[6].startswith("- ")


GETTER_DOCS = {
    "data_ptr": "Raw pointer to the data buffer (for FFI).", "shape": "Shape of the array.",
    "strides": "Byte strides of the array.", "dtype": "Data type of the array.", "ndim": "Number of dimensions.",
    "element_count": "Total number of elements.", "nbytes": "Total size in bytes.",
}

METHOD_ORDER = """
is_contiguous to_list zeros ones full arange concatenate add sub mul div sum mean eq ne gt lt ge le neg abs sqrt
exp log sin pow power mod_op floor_div logical_and logical_or logical_not logical_xor sort argsort argmax argmin
is_even is_odd linspace take boolean_index cos tan arcsin arccos arctan arctan2 sinh cosh tanh arcsinh arccosh
arctanh exp2 expm1 log2 log10 log1p floor_op ceil_op round_op trunc_op rint sign_op clip copysign square
reciprocal cbrt degrees_op radians_op hypot bitwise_and bitwise_or bitwise_xor bitwise_not left_shift right_shift
prod std_dev var cumsum cumprod nansum nanmean nanmax nanmin zeros_like ones_like full_like reshape transpose
get_scalar getitem cholesky matmul
""".split()


def test_getters_and_methods_in_declared_order(tx):
    declared = [name for name in vars(tx.CoreArray) if not name.startswith("__")]
    getters = [name for name in declared if name in GETTER_DOCS]
    methods = [name for name in declared if name not in GETTER_DOCS]
    assert getters == list(GETTER_DOCS)
    assert {name: getattr(tx.CoreArray, name).__doc__ for name in getters} == GETTER_DOCS
    # Methods that are not built yet are absent; the others keep their order.
    assert methods == [name for name in METHOD_ORDER if name in methods]
