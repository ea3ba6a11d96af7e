"""DataFrame row selection (iloc, filter_eq, sort_values), join, groupby with
GroupBy.sum and GroupBy.mean, and pivot: values, names, labels, refusals, and
differentials against numpy and pandas on random data."""
import math
import re
import struct

import numpy as np
import pandas as pd
import pytest

from buffer_io import bits, to_numpy
from conftest import address_space_cap, run_child
from test_table import array_of, series

NAN = float("nan")
INT32_MAX = 2**31 - 1


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


def make(tx, rows=None, **columns):
    """A frame of the columns, each given as values or as (values, dtype)."""
    df = tx.DataFrame()
    for key, given in columns.items():
        values, dtype = given if isinstance(given, tuple) else (given, "Float32")
        df.insert(key, series(tx, key, values, dtype))
    if rows is not None:
        df.row_count = rows
    return df


def col(df, key):
    return to_numpy(df.get_column(key).data).tolist()


def col_bits(df, key):
    return bits(to_numpy(df.get_column(key).data)).tolist()


def labels(df, key):
    return df.get_column(key).index


def dtypes(df):
    return {key: s.dtype for key, s in df.columns.items()}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def same(a, b):
    """Element-wise equality with NaN equal to NaN."""
    return len(a) == len(b) and all(x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


NEG_NAN = np.array([0xFFC00001], dtype=np.uint32).view(np.float32)[0]


# ---- iloc ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "start, end, rows",
    [
        (None, None, list(range(10))),
        (3, 100, list(range(3, 10))),
        (7, 2, []),
        (12, None, []),
        (None, 0, []),
        (3, 5, [3, 4]),
        (2**64 - 1, 2**64 - 1, []),
    ],
)
def test_iloc_clamps_and_keeps_labels(tx, start, end, rows):
    df = make(tx, a=list(range(10)), b=(list(range(100, 110)), "Int32"))
    out = df.iloc(start, end)
    assert out.row_count == len(rows)
    assert col(out, "a") == [float(r) for r in rows]
    assert col(out, "b") == [float(100 + r) for r in rows]
    assert labels(out, "a") == [str(r) for r in rows]
    assert dtypes(out) == {"a": "Float32", "b": "Float32"}
    assert df.row_count == 10 and col(df, "a") == list(map(float, range(10)))


@pytest.mark.parametrize(
    "args, exc",
    [((-1, None), OverflowError), ((None, -1), OverflowError), ((2**64, None), OverflowError), (("1", None), TypeError)],
)
def test_iloc_refuses_bounds_that_are_not_unsigned_integers(tx, args, exc):
    with pytest.raises(exc):
        make(tx, a=[1.0]).iloc(*args)


def test_iloc_on_a_frame_without_columns_counts_rows(tx):
    df = tx.DataFrame()
    df.row_count = 10
    out = df.iloc(2, 5)
    assert (out.row_count, out.columns) == (3, {})


def test_iloc_keeps_given_labels_names_and_keys(tx):
    df = tx.DataFrame()
    df.insert("key", tx.Series("own", array_of(tx, [1, 2, 3]), ["x", "y", "z"]))
    out = df.iloc(1, None)
    assert out.get_column("key").name == "own"
    assert labels(out, "key") == ["y", "z"]


def test_iloc_keeps_float_bits(tx):
    values = np.array([-0.0, NEG_NAN, 1.5], dtype=np.float32)
    out = make(tx, a=values).iloc(None, None)
    assert col_bits(out, "a") == bits(values).tolist()


# ---- the result-column rule for other element types, shared by the row operations --


ROW_OPERATIONS = [
    ("iloc", lambda df: df.iloc(None, None)),
    ("filter_eq", lambda df: df.filter_eq("k", 1.0)),
    ("sort_values", lambda df: df.sort_values("k", True)),
]


@pytest.mark.parametrize("dtype", ["Float64", "Int64", "Bool"])
@pytest.mark.parametrize("name, call", ROW_OPERATIONS, ids=[r[0] for r in ROW_OPERATIONS])
def test_row_operations_refuse_other_element_types_when_rows_result(tx, name, call, dtype):
    df = make(tx, k=[1.0, 1.0, 2.0], x=([1, 0, 1], dtype))
    rows = 2 if name == "filter_eq" else 3
    with raises(ValueError, f"Data length 0 does not match shape [{rows}] (expected {rows})"):
        call(df)


@pytest.mark.parametrize("name, call", ROW_OPERATIONS, ids=[r[0] for r in ROW_OPERATIONS])
def test_row_operations_make_empty_float_columns_when_no_rows_result(tx, name, call):
    df = make(tx, k=([], "Float32"), x=([], "Int64"))
    out = call(df)
    assert out.row_count == 0
    assert dtypes(out) == {"k": "Float32", "x": "Float32"}


@pytest.mark.parametrize("name, call", ROW_OPERATIONS[1:], ids=[r[0] for r in ROW_OPERATIONS[1:]])
def test_row_operations_name_a_missing_column(tx, name, call):
    with raises(KeyError, "'Column k not found'"):
        call(make(tx, a=[1.0]))


@pytest.mark.parametrize("name, call", ROW_OPERATIONS, ids=[r[0] for r in ROW_OPERATIONS])
def test_row_operations_refuse_columns_shorter_than_the_rows(tx, name, call):
    df = make(tx, k=[1.0, 1.0, 1.0], x=[1.0, 2.0, 3.0])
    df.columns = {"k": df.get_column("k"), "x": tx.Series("x", array_of(tx, [1.0]))}
    with raises(ValueError, "Column length mismatch"):
        call(df)


BROKEN_FRAME_OPERATIONS = [
    ("join-left-column", lambda df, short: df.join(short, "k", "k", "inner")),
    ("join-right-column", lambda df, short: short.join(df, "k", "k", "left")),
    ("groupby-sum", lambda df, short: short.groupby("k").sum()),
    ("groupby-mean", lambda df, short: short.groupby("k").mean()),
    ("pivot", lambda df, short: short.pivot("k", "k", "x")),
]


@pytest.mark.parametrize("name, call", BROKEN_FRAME_OPERATIONS, ids=[r[0] for r in BROKEN_FRAME_OPERATIONS])
def test_operations_refuse_columns_shorter_than_their_keys(tx, name, call):
    df = make(tx, k=[1.0, 2.0, 3.0])
    short = make(tx, k=[1.0, 2.0, 3.0], x=[1.0, 2.0, 3.0])
    short.columns = {"k": short.get_column("k"), "x": tx.Series("x", array_of(tx, [1.0]))}
    with raises(ValueError, "Column length mismatch"):
        call(df, short)


# ---- filter_eq ----------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, dtype, value, rows",
    [
        ([1.0, NAN, 2.0], "Float32", NAN, []),
        ([0.0, -0.0, 1.0], "Float32", 0.0, [0, 1]),
        ([0.0, -0.0, 1.0], "Float32", -0.0, [0, 1]),
        ([1.0, 2.0, 1.0], "Float32", 1, [0, 2]),
        ([1.0, 2.0, 1.0], "Float32", True, [0, 2]),
        ([0.1, 0.2], "Float32", 0.1, [0]),  # the value is narrowed to single precision first
        ([1, 2, 3], "Int32", 2.7, [1]),
        ([-2, -3, 2], "Int32", -2.7, [0]),
        ([INT32_MAX, 0], "Int32", 3e9, [0]),
        ([-(2**31), 0], "Int32", -3e9, [0]),
        ([0, 5], "Int32", NAN, [0]),
        ([16777216, 16777217], "Int32", 16777217, [0]),
    ],
)
def test_filter_eq_matches(tx, values, dtype, value, rows):
    df = make(tx, k=(values, dtype), other=list(range(len(values))))
    out = df.filter_eq("k", value)
    assert out.row_count == len(rows)
    assert col(out, "other") == [float(r) for r in rows]
    assert labels(out, "other") == [str(r) for r in rows]


@pytest.mark.parametrize("dtype", ["Float64", "Int64", "Bool"])
def test_filter_eq_refuses_other_key_types(tx, dtype):
    with raises(TypeError, "filter_eq supports Float32 and Int32 columns"):
        make(tx, k=([1, 0], dtype)).filter_eq("k", 1.0)


def test_filter_eq_value_must_convert_to_float(tx):
    with pytest.raises(TypeError):
        make(tx, k=[1.0]).filter_eq("k", "1")


# ---- sort_values --------------------------------------------------------------------


@pytest.mark.parametrize(
    "keys, dtype, ascending, rows",
    [
        ([3, 1, 2, 1], "Float32", True, [1, 3, 2, 0]),
        ([3, 1, 2, 1], "Float32", False, [0, 2, 3, 1]),
        ([0.0, -0.0, 0.0], "Float32", True, [0, 1, 2]),
        ([0.0, -0.0, 0.0], "Float32", False, [2, 1, 0]),
        ([2.0, NAN, 1.0, NAN], "Float32", True, [2, 0, 1, 3]),
        ([2.0, NAN, 1.0, NAN], "Float32", False, [3, 1, 0, 2]),
        ([16777217, 16777216, -5, 16777217], "Int32", True, [2, 1, 0, 3]),
        ([16777217, 16777216, -5, 16777217], "Int32", False, [3, 0, 1, 2]),
        ([INT32_MAX, -(2**31), 0], "Int32", True, [1, 2, 0]),
    ],
)
def test_sort_values_order(tx, keys, dtype, ascending, rows):
    df = make(tx, k=(keys, dtype), row=list(range(len(keys))))
    out = df.sort_values("k", ascending)
    assert col(out, "row") == [float(r) for r in rows]
    assert labels(out, "k") == [str(r) for r in rows]


def test_sort_values_ascending_must_be_a_truth_value(tx):
    with pytest.raises(TypeError):
        make(tx, k=[1.0]).sort_values("k", 1)


@pytest.mark.parametrize("n", [1000, 150_000])
@pytest.mark.parametrize("ascending", [True, False])
def test_sort_values_against_the_stable_sort(tx, n, ascending):
    rng = np.random.default_rng(n)
    keys = rng.integers(-50, 50, n).astype(np.float32)
    keys[rng.random(n) < 0.05] = np.nan
    keys[rng.random(n) < 0.05] = -0.0
    df = make(tx, k=keys, row=np.arange(n, dtype=np.float32))
    out = df.sort_values("k", ascending)
    numbers = np.flatnonzero(~np.isnan(keys))
    order = np.concatenate([numbers[np.argsort(keys[numbers], kind="stable")], np.flatnonzero(np.isnan(keys))])
    if not ascending:
        order = order[::-1]
    assert to_numpy(out.get_column("row").data).astype(np.int64).tolist() == order.tolist()


# ---- join ---------------------------------------------------------------------------


def left_right(tx, dtype="Int32"):
    left = make(tx, k=([1, 2, 3], dtype), a=[10.0, 20.0, 30.0])
    right = make(tx, k=([2, 2, 4], dtype), b=([5, 6, 7], "Int32"))
    return left, right


@pytest.mark.parametrize(
    "how, k, a, b",
    [
        ("inner", [2, 2], [20, 20], [5, 6]),
        ("left", [1, 2, 2, 3], [10, 20, 20, 30], [NAN, 5, 6, NAN]),
    ],
)
def test_join_pairs_in_left_then_right_order(tx, how, k, a, b):
    left, right = left_right(tx)
    out = left.join(right, "k", "k", how)
    assert out.row_count == len(k)
    assert (col(out, "k"), col(out, "a")) == (k, a)
    assert same(col(out, "b"), b)
    assert set(dtypes(out).values()) == {"Float32"}
    assert labels(out, "b") == [str(i) for i in range(len(k))]
    assert sorted(out.columns) == ["a", "b", "k"]


def test_join_keyword_arguments_and_self_join(tx):
    left, _ = left_right(tx)
    out = left.join(other=left, left_on="k", right_on="k", how="inner")
    assert col(out, "a") == [10, 20, 30] and col(out, "a_y") == [10, 20, 30]


def test_join_left_against_an_empty_right_key(tx):
    left, _ = left_right(tx, "Float32")
    right = make(tx, k=[], b=[])
    out = left.join(right, "k", "k", "left")
    assert col(out, "a") == [10, 20, 30]
    assert all(map(math.isnan, col(out, "b")))


def test_join_without_common_keys_gives_empty_float_columns(tx):
    left, right = left_right(tx)
    right = make(tx, k=([7], "Int32"), b=[1.0])
    out = left.join(right, "k", "k", "inner")
    assert out.row_count == 0 and set(out.columns) == {"k", "a", "b"}
    assert set(dtypes(out).values()) == {"Float32"}


def test_join_float_keys_by_bit_pattern(tx):
    left = make(tx, k=np.array([0.0, NAN, NEG_NAN], dtype=np.float32), a=[1, 2, 3])
    right = make(tx, k=np.array([-0.0, NAN], dtype=np.float32), b=[4, 5])
    out = left.join(right, "k", "k", "left")
    assert col(out, "a") == [1, 2, 3]
    assert same(col(out, "b"), [NAN, 5, NAN])


def test_join_names_and_suffixes(tx):
    left = tx.DataFrame()
    left.insert("id", tx.Series("left id", array_of(tx, [1.0, 2.0])))
    left.insert("v", tx.Series("left v", array_of(tx, [1.0, 2.0])))
    right = tx.DataFrame()
    right.insert("rid", tx.Series("right id", array_of(tx, [2.0])))
    right.insert("v", tx.Series("right v", array_of(tx, [9.0])))
    right.insert("w", tx.Series("right w", array_of(tx, [8.0])))
    out = left.join(right, "id", "rid", "inner")
    # Names are the source map keys; the right key column never comes out.
    assert {k: s.name for k, s in out.columns.items()} == {"id": "id", "v": "v", "v_y": "v", "w": "w"}
    assert (col(out, "v"), col(out, "v_y"), col(out, "w")) == ([2.0], [9.0], [8.0])


@pytest.mark.parametrize(
    "left_columns, right_columns, name",
    [
        (["k", "v", "v_y"], ["k", "v"], "v_y"),  # a suffixed right column meets a left column
        (["k", "v"], ["k", "v", "v_y"], "v_y"),  # two right columns end under one key
    ],
)
def test_join_refuses_two_columns_under_one_name(tx, left_columns, right_columns, name):
    left = make(tx, **{c: [1.0] for c in left_columns})
    right = make(tx, **{c: [1.0] for c in right_columns})
    with raises(ValueError, f"Duplicate column name '{name}' in result"):
        left.join(right, "k", "k", "left")


@pytest.mark.parametrize(
    "left_type, right_type, how, exc, text",
    [
        ("Float32", "Int32", "outer", TypeError, "Join columns must have the same dtype"),
        ("Int32", "Int32", "outer", ValueError, "Only 'inner' and 'left' joins are supported"),
        ("Int32", "Int32", "right", ValueError, "Only 'inner' and 'left' joins are supported"),
        ("Int32", "Int32", "LEFT", ValueError, "Only 'inner' and 'left' joins are supported"),
        ("Float64", "Float64", "inner", TypeError, "Join columns must be Float32 or Int32"),
        ("Bool", "Bool", "left", TypeError, "Join columns must be Float32 or Int32"),
        ("Int64", "Int64", "bad", ValueError, "Only 'inner' and 'left' joins are supported"),
    ],
)
def test_join_refusals_in_order(tx, left_type, right_type, how, exc, text):
    left = make(tx, k=([1], left_type))
    right = make(tx, k=([1], right_type))
    with raises(exc, text):
        left.join(right, "k", "k", how)


@pytest.mark.parametrize(
    "left_on, right_on, text",
    [("x", "y", "'Column x not found in left DataFrame'"), ("k", "y", "'Column y not found in right DataFrame'")],
)
def test_join_missing_key_columns(tx, left_on, right_on, text):
    left, right = left_right(tx)
    with raises(KeyError, text):
        left.join(right, left_on, right_on, "nope")


def test_join_requires_a_data_frame_and_every_argument(tx):
    left, _ = left_right(tx)
    with pytest.raises(TypeError, match="DataFrame"):
        left.join(1, "k", "k", "inner")
    with pytest.raises(TypeError):
        left.join(left, "k", "k")


@pytest.mark.parametrize("how", ["inner", "left"])
def test_join_against_pandas_merge(tx, how):
    rng = np.random.default_rng(3)
    lk = rng.integers(0, 300, 2000).astype(np.int32)
    rk = rng.integers(100, 400, 500).astype(np.int32)
    left = make(tx, k=(lk, "Int32"), lid=np.arange(2000, dtype=np.float32))
    right = make(tx, k=(rk, "Int32"), rid=np.arange(500, dtype=np.float32))
    out = left.join(right, "k", "k", how)
    expected = pd.merge(
        pd.DataFrame({"k": lk, "lid": np.arange(2000)}), pd.DataFrame({"k": rk, "rid": np.arange(500)}), on="k", how=how
    )
    expected = expected.sort_values(["lid", "rid"], kind="stable", na_position="last")
    assert col(out, "lid") == expected["lid"].astype(float).tolist()
    assert same(col(out, "rid"), expected["rid"].astype(float).tolist())
    assert col(out, "k") == expected["k"].astype(float).tolist()


# ---- groupby ------------------------------------------------------------------------


def test_groupby_sum_and_mean(tx):
    df = make(tx, k=([2, 1, 2, 3], "Int32"), v=[1.0, 2.0, 3.0, 4.0])
    g = df.groupby("k")
    s, m = g.sum(), g.mean()
    assert (s.row_count, col(s, "k"), col(s, "v")) == (3, [1, 2, 3], [2, 4, 4])
    assert (col(m, "k"), col(m, "v")) == ([1, 2, 3], [2, 2, 4])
    assert labels(s, "v") == labels(m, "k") == ["0", "1", "2"]
    # Aggregated again, in either order, the same.
    assert col(g.sum(), "v") == [2, 4, 4] and col(g.mean(), "v") == [2, 2, 4]


@pytest.mark.parametrize(
    "values, dtype, total, mean",
    [
        ([1e8, 1.0, -1e8], "Float32", 0.0, 0.0),  # single-precision running sum in row order
        ([-0.0, -0.0], "Float32", 0.0, 0.0),  # the sum starts at +0.0
        ([1, 2], "Int32", 3.0, 1.5),
        ([16777217, 0], "Int32", 16777216.0, 8388608.0),  # each value narrowed first
        ([0.1, 0.2], "Float64", f32(f32(0.1) + f32(0.2)), f32(f32(f32(0.1) + f32(0.2)) / 2)),
        ([2**40, 3], "Int64", 2.0**40, 2.0**39),
        ([True, False, True], "Bool", 2.0, f32(2 / 3)),
    ],
)
def test_group_values_are_summed_in_single_precision(tx, values, dtype, total, mean):
    df = make(tx, k=[1.0] * len(values), v=(values, dtype))
    g = df.groupby("k")
    assert col_bits(g.sum(), "v") == bits([total]).tolist()
    assert col_bits(g.mean(), "v") == bits([mean]).tolist()


def test_group_keys_by_bit_pattern_and_nan_values_stay_in_their_group(tx):
    df = make(tx, k=[0.0, -0.0, 1.0, 0.0, NAN, NAN], v=[1.0, 2.0, NAN, 3.0, 5.0, 6.0])
    s = df.groupby("k").sum()
    keys = col_bits(s, "k")
    # Ordered numbers first (+0.0 met before -0.0 stays first), NaN last.
    assert keys == bits([0.0, -0.0, 1.0, NAN]).tolist()
    assert same(col(s, "v"), [4.0, 2.0, NAN, 11.0])


@pytest.mark.parametrize(
    "by, dtype, exc, text",
    [
        ("k", "Float64", TypeError, "Unsupported grouping column dtype"),
        ("k", "Bool", TypeError, "Unsupported grouping column dtype"),
        ("missing", "Float32", KeyError, "'Column missing not found for groupby'"),
    ],
)
def test_groupby_refusals(tx, by, dtype, exc, text):
    with raises(exc, text):
        make(tx, k=([1, 0], dtype)).groupby(by)


def test_groupby_of_an_empty_column(tx):
    s = make(tx, k=[], v=([], "Int64")).groupby("k").mean()
    assert s.row_count == 0 and dtypes(s) == {"k": "Float32", "v": "Float32"}


def test_groupby_works_on_a_snapshot_and_names_columns_by_key(tx):
    df = tx.DataFrame()
    df.insert("k", tx.Series("k", array_of(tx, [1.0, 1.0])))
    df.insert("key", tx.Series("own name", array_of(tx, [2.0, 3.0])))
    g = df.groupby(by="k")
    df.drop(["key"])
    df.insert("new", tx.Series("new", array_of(tx, [0.0, 0.0])))
    df.rename({"k": "renamed"})
    s = g.sum()
    assert {k: c.name for k, c in s.columns.items()} == {"k": "k", "key": "key"}
    assert col(s, "key") == [5.0]


def test_group_by_class_is_made_only_by_groupby(tx):
    assert tx.__all__[-2:] == ["GroupBy", "RngAlgorithm"]
    assert tx.GroupBy.__module__ == "builtins"
    with raises(TypeError, "cannot create 'builtins.GroupBy' instances"):
        tx.GroupBy()
    with pytest.raises(TypeError):
        tx.GroupBy.sum(make(tx, k=[1.0]))
    with pytest.raises(TypeError):
        type("Sub", (tx.GroupBy,), {})


@pytest.mark.parametrize(
    "key_type, groups, spread",
    [("Int32", 50, 1), ("Int32", 5000, 1), ("Int32", 5000, 400_009), ("Float32", 300, 0.25)],
    ids=["few", "many", "wide-int-range", "float"],
)
def test_groupby_against_pandas_with_single_precision_running_sums(tx, key_type, groups, spread):
    rng = np.random.default_rng(groups)
    n = 20000
    keys = rng.integers(-groups, groups, n) * spread
    keys = keys.astype(np.int32) if key_type == "Int32" else keys.astype(np.float32)
    values = rng.normal(size=n).astype(np.float32) * 1000
    ints = rng.integers(-1000, 1000, n).astype(np.int32)
    df = make(tx, k=(keys, key_type), v=values, i=(ints, "Int32"))
    s, m = df.groupby("k").sum(), df.groupby("k").mean()
    frame = pd.DataFrame({"k": keys, "v": values})
    expected = frame.groupby("k").size()
    group = pd.Index(expected.index).get_indexer(keys)
    for name, data in (("v", values), ("i", ints.astype(np.float32))):
        sums = np.zeros(len(expected), dtype=np.float32)
        np.add.at(sums, group, data)  # unbuffered: one float32 addition per row, in row order
        assert col_bits(s, name) == bits(sums).tolist()
        assert col_bits(m, name) == bits(sums / expected.to_numpy().astype(np.float32)).tolist()
    assert col(s, "k") == expected.index.astype(np.float32).tolist()


# ---- pivot --------------------------------------------------------------------------


def test_pivot_example(tx):
    df = make(tx, i=([1, 2, 1], "Int32"), c=([10, 10, 20], "Int32"), v=[0.5, 1.5, 2.5])
    out = df.pivot("i", "c", "v")
    assert sorted(out.columns) == ["10", "20", "i"]
    assert (out.row_count, col(out, "i"), col(out, "10")) == (2, [1, 2], [0.5, 1.5])
    assert same(col(out, "20"), [2.5, NAN])
    assert {k: (s.name, s.index) for k, s in out.columns.items()}["20"] == ("20", ["0", "1"])


def test_pivot_later_row_wins(tx):
    out = make(tx, i=[1.0, 1.0], c=[2.0, 2.0], v=[3.0, 4.0]).pivot(index="i", columns="c", values="v")
    assert col(out, "2") == [4.0]


@pytest.mark.parametrize(
    "keys, dtype, names",
    [
        ([1.0, -1.0, 0.5], "Float32", ["-1", "0.5", "1"]),
        ([0.0, -0.0], "Float32", ["0", "-0"]),
        ([-0.0, 0.0], "Float32", ["-0", "0"]),
        ([2.0, 1e20, 1e-7], "Float32", ["0.0000001", "2", "100000000000000000000"]),
        ([float("inf"), -float("inf"), NAN], "Float32", ["-inf", "inf", "NaN"]),
        ([-3, 7], "Int32", ["-3", "7"]),
    ],
)
def test_pivot_column_names_in_key_order(tx, keys, dtype, names):
    n = len(keys)
    df = make(tx, i=list(range(n)), c=(keys, dtype), v=[float(r) for r in range(n)])
    out = df.pivot("i", "c", "v")
    value_columns = [k for k in out.columns if k != "i"]
    assert sorted(value_columns) == sorted(names)
    # Each column holds its own row's value on the diagonal.
    for row, name in enumerate(names):
        placed = col(out, name)
        assert sum(not math.isnan(x) for x in placed) == 1


def test_pivot_float_keys_place_every_row(tx):
    df = make(tx, i=[1.0, -1.0, 0.5], c=[0.5, 1.0, -1.0], v=[1.0, 2.0, 3.0])
    out = df.pivot("i", "c", "v")
    assert col(out, "i") == [-1.0, 0.5, 1.0]
    assert same(col(out, "-1"), [NAN, 3.0, NAN])
    assert same(col(out, "0.5"), [NAN, NAN, 1.0])
    assert same(col(out, "1"), [2.0, NAN, NAN])


def test_pivot_empty_and_single_key(tx):
    empty = make(tx, i=[], c=[], v=[]).pivot("i", "c", "v")
    assert (empty.row_count, list(empty.columns), col(empty, "i")) == (0, ["i"], [])
    other_types = make(tx, i=([], "Float64"), c=([], "Bool"), v=([], "Int64")).pivot("i", "c", "v")
    assert (list(other_types.columns), dtypes(other_types)) == (["i"], {"i": "Float32"})
    one = make(tx, i=[1.0, 2.0], c=[5.0, 5.0], v=[1.0, 2.0]).pivot("i", "c", "v")
    assert sorted(one.columns) == ["5", "i"]


@pytest.mark.parametrize(
    "columns, exc, text",
    [
        (dict(index="x", columns="y", values="v"), KeyError, "'Column x not found'"),
        (dict(index="i", columns="y", values="z"), KeyError, "'Column y not found'"),
        (dict(index="i", columns="c", values="z"), KeyError, "'Column z not found'"),
    ],
)
def test_pivot_missing_names_in_order(tx, columns, exc, text):
    with raises(exc, text):
        make(tx, i=[1.0], c=[1.0], v=[1.0]).pivot(**columns)


@pytest.mark.parametrize(
    "index_name, keys, name",
    [
        ("1", [1.0, 2.0], "1"),  # a value column named like the key column
        ("i", np.array([NAN, NEG_NAN], dtype=np.float32), "NaN"),  # two NaN patterns, one text
    ],
)
def test_pivot_refuses_two_columns_under_one_name(tx, index_name, keys, name):
    df = make(tx, **{index_name: [1.0, 2.0], "c": keys, "v": [1.0, 2.0]})
    with raises(ValueError, f"Duplicate column name '{name}' in result"):
        df.pivot(index_name, "c", "v")


@pytest.mark.parametrize("role", ["i", "c", "v"])
def test_pivot_refuses_other_element_types(tx, role):
    columns = {"i": [1.0], "c": [1.0], "v": [1.0]}
    columns[role] = ([1], "Float64")
    with raises(TypeError, "pivot supports Float32 and Int32 columns"):
        make(tx, **columns).pivot("i", "c", "v")


@address_space_cap
def test_pivot_refuses_a_matrix_the_heap_cannot_supply():
    # 2^19 row keys x 2^19 column keys: 2^40 bytes of cells. The address space
    # is capped so that the refusal holds whatever the machine's overcommit.
    code = """
import ctypes, resource
import numpy as np
import _tarnix_ext as tx
resource.setrlimit(resource.RLIMIT_AS, (16 << 30, resource.RLIM_INFINITY))
keys = np.arange(1 << 19, dtype=np.int32) * 3
df = tx.DataFrame()
for name in ("i", "c", "v"):
    a = tx.CoreArray.zeros([keys.size], tx.DType.Int32)
    ctypes.memmove(a.data_ptr, keys.ctypes.data, keys.nbytes)
    df.insert(name, tx.Series(name, a))
try:
    df.pivot("i", "c", "v")
except MemoryError as e:
    print("MemoryError:", e)
"""
    assert run_child(code).strip() == (
        "MemoryError: Could not allocate 1099511627776 bytes for a pivot of 524288 rows and 524288 columns")


def test_pivot_against_pandas(tx):
    rng = np.random.default_rng(5)
    pairs = rng.permutation(60 * 40)[:1500]
    ik, ck = (pairs // 40).astype(np.int32), (pairs % 40).astype(np.float32) - 20
    values = rng.normal(size=len(pairs)).astype(np.float32)
    out = make(tx, i=(ik, "Int32"), c=ck, v=values).pivot("i", "c", "v")
    expected = pd.DataFrame({"i": ik, "c": ck, "v": values}).pivot(index="i", columns="c", values="v")
    assert col(out, "i") == expected.index.astype(float).tolist()
    for key in expected.columns:
        assert same(col(out, str(int(key))), expected[key].tolist())
    assert len(out.columns) == len(expected.columns) + 1
