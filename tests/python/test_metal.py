"""The Metal entry points: never available here; every operation converts its
arguments and then refuses, without touching memory."""
import numpy as np
import pytest

METAL_TEXT = "Metal is not available in this build or on this platform"

# Each operation with valid arguments. The addresses point nowhere: reading
# them would crash, so a refusal also shows that no memory is touched.
BAD = 8
OPERATIONS = {
    "metal_sum_f32": (BAD, 4),
    "metal_mean_f32": (BAD, 4),
    "metal_max_f32": (BAD, 4),
    "metal_min_f32": (BAD, 4),
    "metal_matmul_f32": (BAD, BAD, BAD, 2, 3, 4),
    "metal_add_f32": (BAD, BAD, BAD, 4),
    "metal_sub_f32": (BAD, BAD, BAD, 4),
    "metal_mul_f32": (BAD, BAD, BAD, 4),
    "metal_div_f32": (BAD, BAD, BAD, 4),
    "metal_transpose_f32": (BAD, BAD, 2, 3),
    "metal_broadcast_op": (-5, BAD, BAD, BAD, [2, 3], (12, 4), np.array([0, 4]), 6, 6, 2),
}


def test_metal_is_never_available(tx):
    assert tx.metal_is_available() is False


@pytest.mark.parametrize("name", OPERATIONS)
def test_operation_refuses_after_converting(tx, name):
    with pytest.raises(RuntimeError, match=f"^{METAL_TEXT}$"):
        getattr(tx, name)(*OPERATIONS[name])


@pytest.mark.parametrize("name", OPERATIONS)
def test_zero_arguments_are_refused_the_same_way(tx, name):
    args = [0 if isinstance(a, int) else [] for a in OPERATIONS[name]]
    with pytest.raises(RuntimeError, match=f"^{METAL_TEXT}$"):
        getattr(tx, name)(*args)


def test_keywords_are_accepted(tx):
    with pytest.raises(RuntimeError, match=METAL_TEXT):
        tx.metal_add_f32(count=1, result_ptr=0, b_ptr=0, a_ptr=0)


# A conversion error comes first and names its parameter where the
# interpreter's message is a TypeError.
@pytest.mark.parametrize(
    "name, position, value, error, text",
    [
        ("metal_add_f32", 0, -1, OverflowError, None),
        ("metal_add_f32", 3, 2**64, OverflowError, None),
        ("metal_sum_f32", 1, 1.5, TypeError, "argument 'count'"),
        ("metal_matmul_f32", 5, "3", TypeError, "argument 'n'"),
        ("metal_transpose_f32", 0, None, TypeError, "argument 'in_ptr'"),
        ("metal_broadcast_op", 0, 2**31, OverflowError, None),
        ("metal_broadcast_op", 0, -(2**31) - 1, OverflowError, None),
        ("metal_broadcast_op", 4, "23", TypeError, "argument 'shape': Can't extract `str` to `Vec`"),
        ("metal_broadcast_op", 5, [1, 2**31], OverflowError, None),
        ("metal_broadcast_op", 6, 7, TypeError, "argument 'strides_b'"),
        ("metal_broadcast_op", 9, -1, OverflowError, None),
    ],
)
def test_conversion_errors_come_first(tx, name, position, value, error, text):
    args = list(OPERATIONS[name])
    args[position] = value
    with pytest.raises(error) as caught:
        getattr(tx, name)(*args)
    assert METAL_TEXT not in str(caught.value)
    if text:
        assert str(caught.value).startswith(text)


def test_broadcast_op_accepts_the_extremes_of_32_bits(tx):
    with pytest.raises(RuntimeError, match=METAL_TEXT):
        tx.metal_broadcast_op(-(2**31), 0, 0, 0, [2**31 - 1], [-(2**31)], [], 0, 0, 0)
