"""Argument matching, conversions and their messages, as every entry point shares them."""
import re

import numpy as np
import pytest

from conftest import address_space_cap, run_child


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        ((1,), {}, "sum_as_string() missing 1 required positional argument: 'b'"),
        ((), {}, "sum_as_string() missing 2 required positional arguments: 'a' and 'b'"),
        ((1, 2, 3), {}, "sum_as_string() takes 2 positional arguments but 3 were given"),
        ((1, 2), {"c": 3}, "sum_as_string() got an unexpected keyword argument 'c'"),
        ((1,), {"a": 2}, "sum_as_string() got multiple values for argument 'a'"),
        ((1,), {"\udc80": 2}, "sum_as_string() got an unexpected keyword argument '\udc80'"),
        ((1.5, 2), {}, "argument 'a': 'float' object cannot be interpreted as an integer"),
        ((1, "2"), {}, "argument 'b': 'str' object cannot be interpreted as an integer"),
    ],
)
def test_matching_and_conversion_messages(tx, args, kwargs, text):
    with raises(TypeError, text):
        tx.sum_as_string(*args, **kwargs)


def test_keyword_errors_come_in_the_order_given(tx):
    # The first offending keyword is the one reported.
    with raises(TypeError, "sum_as_string() got an unexpected keyword argument 'z'"):
        tx.sum_as_string(1, 2, z=1, a=2)


@pytest.mark.parametrize("value", [-1, 2**64, -(2**70)])
def test_unsigned_range_errors_are_not_prefixed(tx, value):
    with pytest.raises(OverflowError) as info:
        tx.sum_as_string(value, 0)
    assert not str(info.value).startswith("argument")


def test_index_conversion_accepts_numpy_integers(tx):
    assert tx.sum_as_string(np.uint64(2**64 - 1), np.int8(1)) == "18446744073709551616"


def test_constructor_messages_name_new(tx):
    with raises(TypeError, "CoreArray.__new__() missing 1 required positional argument: 'shape'"):
        tx.CoreArray([1.0])
    with raises(TypeError, "CoreArray.__new__() takes 2 positional arguments but 3 were given"):
        tx.CoreArray([1.0], [1], 3)
    assert tx.CoreArray(shape=[2], data=[1, 2]).shape == [2]


@pytest.mark.parametrize(
    "data, shape, exc, text",
    [
        ("abc", [3], TypeError, "argument 'data': Can't extract `str` to `Vec`"),
        (5, [1], TypeError, "argument 'data': 'int' object is not an instance of 'Sequence'"),
        (None, [1], TypeError, "argument 'data': 'None' is not an instance of 'Sequence'"),
        ({1: 2}, [1], TypeError, "argument 'data': 'dict' object is not an instance of 'Sequence'"),
        ([1.0, "x"], [2], TypeError, "argument 'data': must be real number, not str"),
        ([1.0], 1, TypeError, "argument 'shape': 'int' object is not an instance of 'Sequence'"),
        ([1.0], [1.0], TypeError, "argument 'shape': 'float' object cannot be interpreted as an integer"),
    ],
)
def test_sequence_conversion_errors(tx, data, shape, exc, text):
    with raises(exc, text):
        tx.CoreArray(data, shape)


def test_negative_dimension_raises_the_interpreters_overflow_error(tx):
    with pytest.raises(OverflowError) as info:
        tx.CoreArray([1.0], [-1])
    assert not str(info.value).startswith("argument")


class CountingSequence:
    """A sequence whose reported length is wrong; items come from iteration."""

    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return self.items[i]

    def __iter__(self):
        return iter(self.items)


class BrokenLength(CountingSequence):
    def __len__(self):
        raise RuntimeError("no length")


@pytest.mark.parametrize(
    "data",
    [
        CountingSequence([1.0, 2.0, 3.0], 10**12),
        CountingSequence([1.0, 2.0, 3.0], 0),
        BrokenLength([1.0, 2.0, 3.0], 0),
        (1.0, 2.0, 3.0),
        range(1, 4),
        np.array([1.0, 2.0, 3.0]),
    ],
)
def test_any_sequence_is_read_by_iteration(tx, data):
    assert tx.CoreArray(data, [3]).element_count == 3


def test_item_conversion_error_that_is_not_type_error_passes_unchanged(tx):
    class Bad:
        def __float__(self):
            raise ValueError("bad float")

    with raises(ValueError, "bad float"):
        tx.CoreArray([Bad()], [1])


def test_prefix_keeps_the_cause(tx):
    class Bad:
        def __float__(self):
            try:
                raise KeyError("inner")
            except KeyError as inner:
                err = TypeError("wrapped")
                err.__cause__ = inner
                raise err

    with pytest.raises(TypeError) as info:
        tx.CoreArray([Bad()], [1])
    assert str(info.value) == "argument 'data': wrapped"
    assert isinstance(info.value.__cause__, KeyError)


def test_float_items_accept_index_and_float_conversions(tx):
    class Indexable:
        def __index__(self):
            return 7

    a = tx.CoreArray([True, 2, 1e40, Indexable(), np.float64(0.5)], [5])
    assert repr(a) == "CoreArray(shape=[5], dtype=Float32, data=[1.0, 2.0, inf, 7.0, 0.5])"


@address_space_cap
def test_memory_error_while_reading_a_sequence_releases_its_iterator():
    # Growing the converted values fails under an address-space limit; the
    # sequence's iterator must still be released (its finally clause runs).
    out = run_child(
        """
import os, resource, _tarnix_ext as t
closed = []
class Endless:
    def __len__(self): return 0
    def __getitem__(self, i): return 1.0
    def __iter__(self):
        try:
            while True:
                yield 1.0
        finally:
            closed.append(True)
vm = int(open('/proc/self/statm').read().split()[0]) * os.sysconf('SC_PAGE_SIZE')
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (vm + (1 << 28), hard))
try:
    t.CoreArray(Endless(), [1])
except MemoryError:
    print('MemoryError')
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
print(closed)
"""
    )
    assert out.split("\n")[:2] == ["MemoryError", "[True]"]


def _fake_type(name, module):
    return type(name, (), {"__module__": module, "__bool__": lambda self: True})()


@pytest.mark.parametrize(
    "flag, accepted",
    [
        (np.True_, True),
        (_fake_type("bool", "numpy"), True),  # numpy 2 names its boolean type "bool"
        (_fake_type("bool_", "numpy"), True),
        (_fake_type("bool_", "numpyx"), False),
        (_fake_type("boolean", "numpy"), False),
        (1, False),
    ],
)
def test_truth_values_accept_only_bools_and_numpy_bools(tx, flag, accepted):
    a = tx.CoreArray([1.0, 2.0], [2])
    if accepted:
        assert a.sort(descending=flag).to_list() == [2.0, 1.0]
    else:
        with raises(TypeError, f"argument 'descending': '{type(flag).__qualname__}' object is not an instance of 'bool'"):
            a.sort(descending=flag)
