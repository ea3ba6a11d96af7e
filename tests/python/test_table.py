"""DataFrame and Series: construction, attributes, column management, copies,
borrows, and the Series operations head, tail, unique and value_counts."""
import ctypes
import math
import re
import struct

import numpy as np
import pytest

from buffer_io import bits, from_numpy, to_numpy
from conftest import run_child


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


NUMPY_TYPES = {"Float32": np.float32, "Float64": np.float64, "Int32": np.int32, "Int64": np.int64, "Bool": np.bool_}


def array_of(tx, values, dtype="Float32", shape=None):
    """A CoreArray of the element type holding the values (through its buffer)."""
    values = np.asarray(values, dtype=NUMPY_TYPES[dtype])
    shape = list(values.shape) if shape is None else shape
    a = tx.CoreArray.zeros(shape, getattr(tx.DType, dtype))
    if values.nbytes:
        ctypes.memmove(a.data_ptr, values.ctypes.data, values.nbytes)
    return a


def series(tx, name, values, dtype="Float32", index=None):
    return tx.Series(name, array_of(tx, values, dtype), index)


def frame(tx, **columns):
    df = tx.DataFrame()
    for key, values in columns.items():
        df.insert(key, series(tx, key, values))
    return df


def names(df):
    """key -> the stored Series' own name."""
    return {key: s.name for key, s in df.columns.items()}


def values_of(df, key):
    return to_numpy(df.get_column(key).data).tolist()


# ---- classes ------------------------------------------------------------------


def test_classes_signatures_and_text_form(tx):
    assert tx.Series.__text_signature__ == "(name, data, index=None)"
    assert tx.DataFrame.__text_signature__ == "()"
    assert (tx.Series.__module__, tx.DataFrame.__module__) == ("builtins", "builtins")
    assert repr(tx.DataFrame()) == str(tx.DataFrame()) == "DataFrame(rows=0, cols=0)"
    with raises(TypeError, "DataFrame.__new__() takes 0 positional arguments but 1 was given"):
        tx.DataFrame(1)
    with pytest.raises(TypeError):
        type("Sub", (tx.Series,), {})


def test_classes_follow_dtype_in_all(tx):
    classes = [n for n in tx.__all__ if n[0].isupper()]
    assert classes[:4] == ["CoreArray", "DType", "DataFrame", "Series"]
    assert classes[-1] == "RngAlgorithm"


# ---- Series construction ---------------------------------------------------------


@pytest.mark.parametrize(
    "shape, labels",
    [
        ([2, 3], ["0", "1", "2", "3", "4", "5"]),
        ([], ["0"]),
        ([0], []),
        ([4, 0, 2], []),
        ([12], [str(i) for i in range(12)]),
    ],
    ids=["2x3", "0-d", "empty", "empty-3d", "twelve"],
)
def test_series_default_labels_follow_the_element_count(tx, shape, labels):
    s = tx.Series("s", tx.CoreArray.zeros(shape))
    assert s.index == labels
    assert s.data.shape == shape


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"index": ["a"]}, ValueError, "Index length must match data length"),
        ({"index": "abc"}, TypeError, "argument 'index': Can't extract `str` to `Vec`"),
        ({"index": 3}, TypeError, "argument 'index': 'int' object is not an instance of 'Sequence'"),
        ({"index": ["a", 1, "c"]}, TypeError, "argument 'index': 'int' object is not an instance of 'str'"),
        ({"data": [1.0, 2.0, 3.0]}, TypeError, "argument 'data': 'list' object is not an instance of 'CoreArray'"),
        ({"name": None}, TypeError, "argument 'name': 'None' is not an instance of 'str'"),
    ],
)
def test_series_constructor_refusals(tx, kwargs, exc, text):
    arguments = {"name": "s", "data": array_of(tx, [1, 2, 3]), "index": None, **kwargs}
    with raises(exc, text):
        tx.Series(**arguments)


def test_series_labels_from_any_sequence_and_keyword_none(tx):
    data = array_of(tx, [1, 2])
    assert tx.Series("s", data, ("x", "y")).index == ["x", "y"]
    assert tx.Series("s", data, index=None).index == ["0", "1"]
    assert tx.Series(name="s", data=data).index == ["0", "1"]


@pytest.mark.parametrize("dtype", ["Float32", "Float64", "Int32", "Int64", "Bool"])
def test_any_element_type_is_accepted_and_inserted(tx, dtype):
    s = series(tx, "s", [1, 0, 1], dtype)
    assert s.dtype == dtype
    df = tx.DataFrame()
    df.insert("s", s)
    assert df.get_column("s").dtype == dtype
    assert df.row_count == 3


def test_series_copies_its_array_and_hands_out_copies(tx):
    source = array_of(tx, [1, 2, 3])
    s = tx.Series("s", source)
    ctypes.c_float.from_address(source.data_ptr).value = 99.0
    assert to_numpy(s.data).tolist() == [1, 2, 3]
    out = s.values
    ctypes.c_float.from_address(out.data_ptr).value = 42.0
    assert to_numpy(s.data).tolist() == [1, 2, 3]
    assert s.data.data_ptr != source.data_ptr


# ---- Series attributes ---------------------------------------------------------------


def test_series_setters_replace_without_checks(tx):
    s = series(tx, "s", [1, 2, 3])
    s.index = ["only"]
    assert s.index == ["only"]
    s.data = array_of(tx, [5, 6, 7, 8, 9], "Int32")
    assert (s.dtype, s.index) == ("Int32", ["only"])
    s.name = "renamed"
    assert s.name == "renamed"


@pytest.mark.parametrize(
    "attribute, value, text",
    [
        ("name", 1, "argument 'name': 'int' object is not an instance of 'str'"),
        ("data", [1.0], "argument 'data': 'list' object is not an instance of 'CoreArray'"),
        ("index", "ab", "argument 'index': Can't extract `str` to `Vec`"),
    ],
)
def test_series_setter_refusals_leave_it_unchanged(tx, attribute, value, text):
    s = series(tx, "s", [1, 2])
    with raises(TypeError, text):
        setattr(s, attribute, value)
    assert (s.name, s.index, to_numpy(s.data).tolist()) == ("s", ["0", "1"], [1, 2])


def test_attributes_cannot_be_deleted(tx):
    s = series(tx, "s", [1])
    with raises(AttributeError, "property has no deleter"):
        del s.name
    with raises(AttributeError, "property has no deleter"):
        del tx.DataFrame().row_count


# ---- DataFrame column management --------------------------------------------------


def test_insert_sets_the_row_count_then_checks_it(tx):
    df = tx.DataFrame()
    df.insert("e", series(tx, "e", []))
    assert df.row_count == 0
    df = tx.DataFrame()
    df.insert("key", series(tx, "own", [1, 2, 3]))
    with raises(ValueError, "Column length mismatch"):
        df.insert("other", series(tx, "other", [1, 2]))
    with raises(ValueError, "Column length mismatch"):
        df.insert("key", series(tx, "key", [1]))
    assert repr(df) == "DataFrame(rows=3, cols=1)"
    assert names(df) == {"key": "own"}
    df.insert("key", series(tx, "new", [7, 8, 9]))
    assert names(df) == {"key": "new"}
    assert df.get_column("key").name == "new"
    assert values_of(df, "key") == [7, 8, 9]


def test_get_column_of_a_missing_name(tx):
    with raises(KeyError, "'Column nope not found'"):
        frame(tx, a=[1]).get_column("nope")


def test_drop_ignores_missing_and_keeps_the_row_count(tx):
    df = frame(tx, a=[1, 2], b=[3, 4])
    df.drop(["zz"])
    assert sorted(names(df)) == ["a", "b"]
    df.drop(("a", "a", "b", "zz"))
    assert (df.columns, df.row_count) == ({}, 2)
    df.insert("c", series(tx, "c", [1, 2, 3, 4, 5]))
    assert df.row_count == 5


def test_drop_of_a_str_changes_nothing(tx):
    df = frame(tx, a=[1])
    with raises(TypeError, "argument 'columns': Can't extract `str` to `Vec`"):
        df.drop("a")
    assert names(df) == {"a": "a"}


@pytest.mark.parametrize(
    "mapping, expected",
    [
        ({}, {"a": [1, 2], "b": [3, 4], "c": [5, 6]}),
        ({"a": "b", "b": "a"}, {"b": [1, 2], "a": [3, 4], "c": [5, 6]}),
        ({"a": "b", "b": "c", "c": "a"}, {"b": [1, 2], "c": [3, 4], "a": [5, 6]}),
        ({"a": "b"}, {"b": [1, 2], "c": [5, 6]}),
        ({"a": "a"}, {"a": [1, 2], "b": [3, 4], "c": [5, 6]}),
        ({"a": "x", "c": "y"}, {"x": [1, 2], "b": [3, 4], "y": [5, 6]}),
    ],
    ids=["empty", "swap", "rotate", "onto-unrenamed", "to-itself", "plain"],
)
def test_rename(tx, mapping, expected):
    df = frame(tx, a=[1, 2], b=[3, 4], c=[5, 6])
    df.rename(mapping)
    assert {key: values_of(df, key) for key in df.columns} == expected
    assert names(df) == {key: key for key in expected}
    assert df.row_count == 2


def test_rename_two_onto_one_keeps_one_of_them(tx):
    df = frame(tx, a=[1, 2], b=[3, 4], c=[5, 6])
    df.rename({"a": "x", "b": "x"})
    assert sorted(df.columns) == ["c", "x"]
    assert values_of(df, "x") in ([1, 2], [3, 4])


def test_rename_sets_the_name_of_a_column_stored_under_another_key(tx):
    df = tx.DataFrame()
    df.insert("k", series(tx, "own", [1]))
    df.rename({"k": "k"})
    assert names(df) == {"k": "k"}


@pytest.mark.parametrize(
    "mapping, exc, text",
    [
        ({"a": "x", "missing": "y"}, KeyError, "'Column missing not found'"),
        ({"a": 1}, TypeError, "argument 'columns': 'int' object is not an instance of 'str'"),
        ({1: "a"}, TypeError, "argument 'columns': 'int' object is not an instance of 'str'"),
        ([("a", "x")], TypeError, "argument 'columns': 'list' object is not an instance of 'dict'"),
    ],
)
def test_rename_refusals_change_nothing(tx, mapping, exc, text):
    df = frame(tx, a=[1], b=[2])
    with raises(exc, text):
        df.rename(mapping)
    assert names(df) == {"a": "a", "b": "b"}


def test_rename_on_a_frame_without_columns_reports_a_name(tx):
    with pytest.raises(KeyError, match="^'Column [pq] not found'$"):
        tx.DataFrame().rename({"p": "x", "q": "y"})


# ---- DataFrame attributes -------------------------------------------------------------


def test_columns_setter_keeps_names_and_checks_nothing(tx):
    df = frame(tx, a=[1, 2])
    df.columns = {"x": series(tx, "own", [1, 2, 3]), "y": series(tx, "y", [4])}
    assert names(df) == {"x": "own", "y": "y"}
    assert df.row_count == 2
    df.row_count = 2**64 - 1
    assert df.row_count == 2**64 - 1


@pytest.mark.parametrize(
    "attribute, value, exc, text",
    [
        ("row_count", -1, OverflowError, None),
        ("row_count", 2**64, OverflowError, None),
        ("row_count", 1.5, TypeError, "argument 'row_count': 'float' object cannot be interpreted as an integer"),
        ("columns", {"a": 1}, TypeError, "argument 'columns': 'int' object is not an instance of 'Series'"),
        ("columns", {2: None}, TypeError, "argument 'columns': 'int' object is not an instance of 'str'"),
        ("columns", [], TypeError, "argument 'columns': 'list' object is not an instance of 'dict'"),
    ],
)
def test_frame_setter_refusals_leave_it_unchanged(tx, attribute, value, exc, text):
    df = frame(tx, a=[1, 2])
    with pytest.raises(exc) as info:
        setattr(df, attribute, value)
    if text:
        assert str(info.value) == text
    assert (names(df), df.row_count) == ({"a": "a"}, 2)


def test_nothing_handed_out_or_taken_in_is_shared(tx):
    df = tx.DataFrame()
    s = series(tx, "s", [1, 2])
    df.insert("s", s)
    s.name = "changed"
    s.data = array_of(tx, [9, 9])
    got = df.get_column("s")
    got.index = ["x", "y"]
    ctypes.c_float.from_address(got.values.data_ptr).value = 5.0
    from_dict = df.columns["s"]
    from_dict.name = "other"
    assert (df.get_column("s").name, df.get_column("s").index, values_of(df, "s")) == ("s", ["0", "1"], [1, 2])
    df.columns = {"t": s}
    s.name = "later"
    assert df.get_column("t").name == "changed"


def test_column_order_is_stable_copied_and_not_insertion_order(tx):
    keys = [f"column{i}" for i in range(40)]
    first = frame(tx, **{k: [1] for k in keys})
    second = frame(tx, **{k: [1] for k in keys})
    order = list(first.columns)
    assert list(first.columns) == order
    assert order != keys
    assert list(second.columns) != order


def test_column_order_differs_between_runs():
    code = (
        "import _tarnix_ext as tx\n"
        "df = tx.DataFrame()\n"
        "for i in range(40): df.insert(f'c{i}', tx.Series('s', tx.CoreArray.zeros([1])))\n"
        "print(list(df.columns))\n"
    )
    assert run_child(code) != run_child(code)


# ---- borrows ---------------------------------------------------------------------------


class Reader:
    """A sequence whose iteration reads an attribute of an object."""

    def __init__(self, target, attribute, items):
        self.target, self.attribute, self.items = target, attribute, items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        getattr(self.target, self.attribute)
        return self.items[i]


def test_drop_holds_the_frame_while_it_reads_its_argument(tx):
    df = frame(tx, a=[1])
    with raises(RuntimeError, "Already mutably borrowed"):
        df.drop(Reader(df, "row_count", ["a"]))
    assert names(df) == {"a": "a"}


def test_a_setter_converts_before_it_borrows(tx):
    s = series(tx, "s", [1, 2])
    s.index = Reader(s, "name", ["x", "y"])
    assert s.index == ["x", "y"]


# ---- head and tail ----------------------------------------------------------------------

LETTERS = list("abcdefg")


@pytest.mark.parametrize(
    "method, n, count, labels",
    [
        ("head", None, 7, LETTERS[:5]),
        ("tail", None, 7, LETTERS[2:]),
        ("head", None, 3, LETTERS[:3]),
        ("tail", None, 3, LETTERS[:3]),
        ("head", 2, 7, ["a", "b"]),
        ("tail", 2, 7, ["f", "g"]),
        ("head", 0, 7, []),
        ("tail", 0, 7, []),
        ("tail", 2**64 - 1, 7, LETTERS),
    ],
)
def test_head_and_tail(tx, method, n, count, labels):
    s = series(tx, "col", list(range(1, count + 1)), index=LETTERS[:count])
    out = getattr(s, method)(n)
    assert (out.name, out.dtype, out.index) == ("col", "Float32", labels)
    assert to_numpy(out.data).tolist() == [LETTERS.index(c) + 1 for c in labels]
    assert out.data.shape == [len(labels)]


def test_head_tail_unique_convert_int32_to_nearest_single(tx):
    s = series(tx, "i", [16777217, -7], "Int32")
    for out in (s.head(1), s.tail(2), s.unique()):
        assert out.dtype == "Float32"
    assert to_numpy(s.head(1).data).tolist() == [16777216.0]


def test_zero_dimensional_series_counts_one_element(tx):
    s = tx.Series("z", array_of(tx, [2.5], shape=[]))
    assert to_numpy(s.head(5).data).tolist() == [2.5]
    assert s.value_counts() == {2.5: 1}


@pytest.mark.parametrize("dtype", ["Float32", "Int32"])
def test_empty_columns(tx, dtype):
    s = series(tx, "e", [], dtype)
    for out in (s.head(3), s.tail(None), s.unique()):
        assert (out.name, out.dtype, out.index, out.data.shape) == ("e", "Float32", [], [0])
    assert s.value_counts() == {}


@pytest.mark.parametrize("dtype", ["Float64", "Int64", "Bool"])
@pytest.mark.parametrize("method", ["head", "tail", "unique", "value_counts"])
def test_other_element_types_are_refused(tx, dtype, method):
    s = series(tx, "e", [], dtype)
    args = (1,) if method in ("head", "tail") else ()
    with raises(TypeError, f"Unsupported DType for {method}"):
        getattr(s, method)(*args)


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda s: s.head(-1), OverflowError, None),
        (lambda s: s.tail(2**64), OverflowError, None),
        (lambda s: s.head(), TypeError, "Series.head() missing 1 required positional argument: 'n'"),
        (lambda s: s.tail("2"), TypeError, "argument 'n': 'str' object cannot be interpreted as an integer"),
    ],
)
def test_head_tail_argument_errors(tx, call, exc, text):
    s = series(tx, "s", [1], "Bool")  # the argument is converted before the element type is looked at
    with pytest.raises(exc) as info:
        call(s)
    if text:
        assert str(info.value) == text


ERR = "Index length must match data length"


@pytest.mark.parametrize(
    "count, labels, method, n, expected",
    [
        # tail needs the labels from start = count - k on, and keeps all of them
        (5, 3, "tail", 2, []),
        (5, 3, "tail", 3, ["c"]),
        (5, 3, "tail", None, ["a", "b", "c"]),
        (5, 2, "tail", 2, ERR),
        (5, 0, "tail", 0, ERR),
        (5, 5, "tail", 0, []),
        (3, 5, "tail", 2, ["b", "c", "d", "e"]),
        (3, 5, "tail", 9, LETTERS[:5]),
        # head needs the first k labels
        (5, 3, "head", 3, ["a", "b", "c"]),
        (5, 3, "head", 4, ERR),
        (5, 0, "head", 0, []),
        (3, 5, "head", 9, ["a", "b", "c"]),
    ],
)
def test_head_tail_with_replaced_labels(tx, count, labels, method, n, expected):
    s = series(tx, "s", list(range(count)))
    s.index = LETTERS[:labels]
    if expected == ERR:
        with raises(ValueError, ERR):
            getattr(s, method)(n)
        return
    out = getattr(s, method)(n)
    k = min(5 if n is None else n, count)
    kept = list(range(count))[count - k:] if method == "tail" else list(range(k))
    assert (out.index, to_numpy(out.data).tolist()) == (expected, kept)


# ---- unique and value_counts -----------------------------------------------------------

NAN = struct.unpack("<f", struct.pack("<I", 0x7FC00000))[0]
NEG_NAN_BITS = 0xFFC00000


def f32_from_bits(values):
    return np.array(values, dtype=np.uint32).view(np.float32)


def test_unique_keeps_bit_patterns_in_first_occurrence_order(tx):
    data = f32_from_bits([0x3F800000, 0x7FC00000, 0x3F800000, 0, 0x80000000, 0x7FC00000, NEG_NAN_BITS])
    out = tx.Series("u", from_numpy(tx, data)).unique()
    assert bits(to_numpy(out.data)).tolist() == [0x3F800000, 0x7FC00000, 0, 0x80000000, NEG_NAN_BITS]
    assert (out.name, out.index) == ("u", ["0", "1", "2", "3", "4"])


def test_unique_flattens_and_keeps_int32_distinct_before_conversion(tx):
    square = tx.Series("m", array_of(tx, [[4, 3], [2, 1]]))
    assert (to_numpy(square.unique().data).tolist(), square.unique().data.shape) == ([4, 3, 2, 1], [4])
    ints = series(tx, "i", [16777216, 16777217, 16777216], "Int32")
    assert to_numpy(ints.unique().data).tolist() == [16777216.0, 16777216.0]


def test_value_counts_keys_are_ints_for_int32_and_floats_for_float32(tx):
    counts = series(tx, "i", [3, 3, 7], "Int32").value_counts()
    assert counts == {3: 2, 7: 1}
    assert all(type(k) is int for k in counts)
    floats = series(tx, "f", [0.1, 0.1, 2]).value_counts()
    assert floats == {float(np.float32(0.1)): 2, 2.0: 1}


@pytest.mark.parametrize("first_negative", [False, True])
def test_value_counts_counts_both_zeros_under_the_first(tx, first_negative):
    first, second = (-0.0, 0.0) if first_negative else (0.0, -0.0)
    counts = series(tx, "f", [5, first, second, second, NAN, NAN]).value_counts()
    zero = [k for k in counts if k == 0]
    assert len(zero) == 1 and math.copysign(1, zero[0]) == math.copysign(1, first)
    assert counts[0.0] == 3 and counts[5.0] == 1
    nans = [(k, v) for k, v in counts.items() if k != k]
    assert [v for _, v in nans] == [2]
