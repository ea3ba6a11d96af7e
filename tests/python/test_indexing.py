import ctypes
import math
import re

import numpy as np
import pytest

from buffer_io import bits, from_numpy, to_numpy

F32 = np.float32
NAN = math.nan


def exact(text):
    return "^" + re.escape(text) + "$"


def row_major_strides(shape, item_size=4):
    strides, stride = [], item_size
    for size in reversed(shape):
        strides.insert(0, stride)
        stride *= size
    return strides


# ---- reshape -----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "shape, new_shape",
    [([2, 3], [3, 2]), ([2, 3], [6]), ([2, 3], [1, 6, 1]), ([], [1]), ([], []), ([1], []), ([0], [0, 5]),
     ([4, 0], [0])],
)
def test_reshape_keeps_the_flat_data(tx, shape, new_shape):
    n = math.prod(shape)
    a = tx.CoreArray([float(k) for k in range(n)], shape)
    b = a.reshape(new_shape)
    assert b.shape == new_shape and b.strides == row_major_strides(new_shape)
    assert b.to_list() == a.to_list()


def test_reshape_keeps_the_element_type(tx):
    a = tx.CoreArray.zeros([6], tx.DType.Int32)
    b = a.reshape([3, 2])
    assert (b.dtype, b.strides, b.nbytes) == (tx.DType.Int32, [8, 4], 24)


def test_results_own_their_buffers(tx):
    a = tx.CoreArray([1, 2, 3, 4], [2, 2])
    results = [a.reshape([4]), a.transpose(), a.getitem(0), a.take(tx.CoreArray([0, 1], [2])),
               a.boolean_index(tx.CoreArray([1, 1, 1, 1], [4]))]
    for b in results:
        assert b.data_ptr != a.data_ptr
        ctypes.memset(b.data_ptr, 0xFF, b.nbytes)
    assert a.to_list() == [1, 2, 3, 4]


@pytest.mark.parametrize(
    "shape, new_shape, error, text",
    [
        ([2, 3], [4], ValueError, "Cannot reshape array of 6 elements into shape [4] (4 elements)"),
        ([], [0], ValueError, "Cannot reshape array of 1 elements into shape [0] (0 elements)"),
        ([2, 3], [2**40, 2**40], ValueError, "Shape [1099511627776, 1099511627776] is too large"),
        # The product wraps to exactly 6 in 64 bits; it must not be taken for 6.
        ([2, 3], [2, 2**63 + 3], ValueError, "Shape [2, 9223372036854775811] is too large"),
        ([2, 3], [-1, 6], OverflowError, None),
        ([2, 3], 6, TypeError, "argument 'new_shape': 'int' object is not an instance of 'Sequence'"),
    ],
)
def test_reshape_refusals(tx, shape, new_shape, error, text):
    a = tx.CoreArray([0.0] * math.prod(shape), shape)
    with pytest.raises(error) as raised:
        a.reshape(new_shape)
    if text is not None:
        assert str(raised.value) == text


# ---- transpose ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "rows, cols",
    [(2, 3), (1, 7), (7, 1), (0, 3), (3, 0), (5, 5), (33, 65), (17, 4), (1024, 2052), (2050, 1100), (4096, 4096)],
)
def test_transpose_matches_numpy(tx, rows, cols):
    values = np.arange(rows * cols, dtype=F32).reshape(rows, cols)
    t = from_numpy(tx, values).transpose()
    assert t.shape == [cols, rows] and t.strides == [rows * 4, 4] and t.is_contiguous()
    assert np.array_equal(to_numpy(t), values.T)


def test_transpose_copies_bits(tx):
    values = np.array([[NAN, -0.0], [math.inf, 1e-45]], dtype=F32)
    assert (bits(to_numpy(from_numpy(tx, values).transpose())) == bits(values.T)).all()


@pytest.mark.parametrize(
    "shape, dtype, error, text",
    [
        ([3], "Float32", ValueError, "transpose() requires 2D array, got 1D"),
        ([], "Float32", ValueError, "transpose() requires 2D array, got 0D"),
        ([2, 2, 2], "Int32", ValueError, "transpose() requires 2D array, got 3D"),  # dimensions first
        ([2, 2], "Int32", TypeError, "transpose() currently only supports Float32"),
    ],
)
def test_transpose_refusals(tx, shape, dtype, error, text):
    with pytest.raises(error, match=exact(text)):
        tx.CoreArray.zeros(shape, getattr(tx.DType, dtype)).transpose()


# ---- getitem -----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "data, shape, index, result_shape, result",
    [
        ([10, 20, 30], [3], -1, [1], [30]),
        ([10, 20, 30], [3], 0, [1], [10]),
        ([10, 20, 30], [3], -3, [1], [10]),
        ([1, 2, 3, 4, 5, 6], [2, 3], 1, [3], [4, 5, 6]),
        ([1, 2, 3, 4, 5, 6], [2, 3], -2, [3], [1, 2, 3]),
        (list(range(12)), [3, 2, 2], 2, [2, 2], [8, 9, 10, 11]),
        ([], [2, 0], 0, [0], []),
        ([7], [1, 1], 0, [1], [7]),
    ],
)
def test_getitem(tx, data, shape, index, result_shape, result):
    a = tx.CoreArray(data, shape).getitem(index)
    assert a.shape == result_shape and a.to_list() == result


@pytest.mark.parametrize(
    "shape, dtype, index, error, text",
    [
        ([3], "Float32", -4, IndexError, "index -4 out of bounds for axis 0 with size 3"),
        ([3], "Float32", 3, IndexError, "index 3 out of bounds for axis 0 with size 3"),
        ([0], "Float32", 0, IndexError, "index 0 out of bounds for axis 0 with size 0"),
        ([0], "Float32", -1, IndexError, "index -1 out of bounds for axis 0 with size 0"),
        ([3], "Float32", -2**63, IndexError, "index -9223372036854775808 out of bounds for axis 0 with size 3"),
        ([3], "Float32", 2**63 - 1, IndexError, "index 9223372036854775807 out of bounds for axis 0 with size 3"),
        ([], "Float32", 0, IndexError, "cannot index a scalar array"),
        ([], "Int32", 0, TypeError, "getitem() only supports Float32"),  # element type first
        ([3], "Float64", 0, TypeError, "getitem() only supports Float32"),
        ([3], "Float32", 2**63, OverflowError, None),
        ([3], "Float32", 1.0, TypeError, "argument 'index': "),
    ],
)
def test_getitem_refusals(tx, shape, dtype, index, error, text):
    a = tx.CoreArray.zeros(shape, getattr(tx.DType, dtype))
    with pytest.raises(error) as raised:
        a.getitem(index)
    if text is not None:
        assert str(raised.value).startswith(text) and (text.endswith(": ") or str(raised.value) == text)


# ---- take --------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "indices, shape, result",
    [
        ([2.9, -1.0, NAN], [3], [30, 10, 10]),
        ([0.999, -0.5, -math.inf, 1.0], [2, 2], [10, 10, 10, 20]),
        ([], [0], []),
        ([], [2, 0], []),
        ([2], [], [30]),
    ],
)
def test_take_truncates_and_saturates(tx, indices, shape, result):
    a = tx.CoreArray([10, 20, 30], [3]).take(tx.CoreArray(indices, shape))
    assert a.shape == shape and a.to_list() == result


def test_take_ignores_self_shape(tx):
    a = tx.CoreArray([1, 2, 3, 4], [2, 2])
    b = a.take(tx.CoreArray([3, 0, 1, 2], [4, 1]))
    assert b.shape == [4, 1] and b.to_list() == [4, 1, 2, 3]
    c = a.take(tx.CoreArray([0, 1, 2, 0], [2, 2]))
    assert c.take(c).to_list() == [2, 3, 1, 2]  # one array as self and as indices


@pytest.mark.parametrize(
    "indices, text",
    [
        ([3.0], "index 3 out of bounds for array with 3 elements"),
        ([1e30], "index 18446744073709551615 out of bounds for array with 3 elements"),
        ([math.inf], "index 18446744073709551615 out of bounds for array with 3 elements"),
        ([0.0, 5.0, 1e30], "index 5 out of bounds for array with 3 elements"),  # the first bad one
    ],
)
def test_take_out_of_bounds(tx, indices, text):
    with pytest.raises(IndexError, match=exact(text)):
        tx.CoreArray([10, 20, 30], [3]).take(tx.CoreArray(indices, [len(indices)]))


def test_take_from_an_empty_array(tx):
    with pytest.raises(IndexError, match=exact("index 0 out of bounds for array with 0 elements")):
        tx.CoreArray([], [0]).take(tx.CoreArray([0.0], [1]))


# ---- boolean_index -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "mask, mask_shape, result",
    [
        ([1, 0, NAN, -0.0], [4], [1.5, 3.5]),
        ([0, 0, 0, 0], [4], []),
        ([-1, math.inf, 1e-45, 0], [2, 2], [1.5, 2.5, 3.5]),
    ],
)
def test_boolean_index(tx, mask, mask_shape, result):
    a = tx.CoreArray([1.5, 2.5, 3.5, 4.5], [4]).boolean_index(tx.CoreArray(mask, mask_shape))
    assert a.shape == [len(result)] and a.to_list() == result


def test_boolean_index_with_itself_as_mask(tx):
    a = tx.CoreArray([0, 2, -0.0, 3], [2, 2])
    assert a.boolean_index(a).to_list() == [2, 3]


# ---- get_scalar and to_list --------------------------------------------------------------


def test_get_scalar_and_to_list_widen_exactly(tx):
    a = tx.CoreArray([0.1, -0.0, NAN, 1e40], [2, 2])
    assert a.get_scalar(0) == float(F32(0.1))
    assert math.copysign(1.0, a.get_scalar(1)) == -1.0
    assert math.isnan(a.get_scalar(2)) and a.get_scalar(3) == math.inf
    listed = a.to_list()
    assert listed[0] == float(F32(0.1)) and math.copysign(1.0, listed[1]) == -1.0 and len(listed) == 4
    assert tx.CoreArray([5.0], []).get_scalar(0) == 5.0
    assert tx.CoreArray([5.0], []).to_list() == [5.0]
    assert tx.CoreArray([], [3, 0]).to_list() == []


# ---- element type and argument refusals ----------------------------------------------


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda A, D: A.zeros([2], D.Int32).take(A.ones([1])), TypeError, "take() currently only supports Float32"),
        (lambda A, D: A.ones([2]).take(A.zeros([1], D.Int64)), TypeError, "take() currently only supports Float32"),
        (lambda A, D: A.ones([2]).take([0]), TypeError,
         "argument 'indices': 'list' object is not an instance of 'CoreArray'"),
        (lambda A, D: A.ones([2]).boolean_index(A.zeros([2], D.Bool)), TypeError,
         "boolean_index() currently only supports Float32"),
        (lambda A, D: A.zeros([2], D.Float64).boolean_index(A.ones([2])), TypeError,
         "boolean_index() currently only supports Float32"),
        (lambda A, D: A.ones([4]).boolean_index(A.ones([3])), ValueError,
         "boolean_index: array length 4 != mask length 3"),
        (lambda A, D: A.ones([4]).boolean_index(None), TypeError,
         "argument 'mask': 'None' is not an instance of 'CoreArray'"),
        (lambda A, D: A.ones([3]).get_scalar(3), IndexError, "index 3 out of bounds for array with 3 elements"),
        (lambda A, D: A.ones([3]).get_scalar(-1), OverflowError, None),
        (lambda A, D: A.zeros([3], D.Int32).get_scalar(0), TypeError, "get_scalar() only supports Float32"),
        (lambda A, D: A.zeros([3], D.Int32).get_scalar(5), TypeError, "get_scalar() only supports Float32"),
        (lambda A, D: A.zeros([3], D.Bool).to_list(), TypeError, "to_list() currently only supports Float32"),
    ],
)
def test_refusals(tx, call, error, text):
    with pytest.raises(error) as raised:
        call(tx.CoreArray, tx.DType)
    if text is not None:
        assert str(raised.value) == text


# ---- is_contiguous -----------------------------------------------------------------------


def test_every_constructed_array_is_contiguous(tx):
    A, D = tx.CoreArray, tx.DType
    arrays = [A([1, 2], [2]), A([5.0], []), A([], [3, 0]), A.zeros([2, 3], D.Int64), A.zeros([4], D.Bool),
              A.ones([2, 2]).reshape([4, 1]), A.ones([2, 3]).transpose(), A.zeros([2, 3]).getitem(1),
              A.zeros([3], D.Int32).reshape([1, 3])]
    assert all(a.is_contiguous() is True for a in arrays)


def test_docstrings_and_signatures(tx):
    A = tx.CoreArray
    assert A.getitem.__doc__ == (
        "Index along the first axis (like array[i]).\nFor 1D: returns a scalar wrapper (1-element array).\n"
        "For ND: returns a sub-array with shape[1:]."
    )
    assert A.reshape.__text_signature__ == "($self, new_shape)"
    assert A.take.__text_signature__ == "($self, indices)"
    assert A.is_contiguous.__doc__ == "Whether the array is C-contiguous."
