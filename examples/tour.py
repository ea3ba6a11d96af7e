"""A tour of _tarnix_ext: build arrays, look at them, compute with them."""
import json
import os
import tempfile

import _tarnix_ext as tx
from _tarnix_ext import CoreArray, DType, RngAlgorithm


def section(title):
    print(f"\n== {title}")


def table(df):
    """The columns by name, in a fixed order (a frame keeps no column order)."""
    return {name: df.get_column(name).data.to_list() for name in sorted(df.columns)}


section("Arrays")
a = CoreArray([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [2, 3])
print(a)
print("shape", a.shape, "strides", a.strides, "ndim", a.ndim)
print("element_count", a.element_count, "nbytes", a.nbytes, "dtype", a.dtype)
print("data_ptr is 64-byte aligned:", a.data_ptr % 64 == 0)
print(CoreArray([0.1, 1e16, 1e-5, -0.0, float("nan")], [5]))
print(CoreArray([5.0], []), CoreArray([], [0]))

section("Element types")
print([str(d) for d in (DType.Float32, DType.Float64, DType.Int32, DType.Int64, DType.Bool)])
print("Int64 itemsize", DType.Int64.itemsize, "| DType.Float64 == 1:", DType.Float64 == 1)
print("generators:", RngAlgorithm.PCG64, RngAlgorithm.Xoshiro256PP)

section("Creation")
print(CoreArray.zeros([2, 3]), CoreArray.zeros([2], DType.Int64))
print(CoreArray.ones([3]), CoreArray.full([2], 2.5))
print(CoreArray.arange(0, 1, 0.25), CoreArray.linspace(0, 1, 5))
print(CoreArray.concatenate([CoreArray.ones([1, 3]), CoreArray.zeros([1, 3])]).shape)

section("Element by element, on the work pool")
x = CoreArray.linspace(-1, 1, 5)
y = CoreArray.full([5], 0.5)
print("x        ", x.to_list())
print("x + y    ", x.add(y).to_list())
print("x > 0    ", x.gt(CoreArray.zeros([5])).to_list())
print("exp(x)   ", x.exp())
print("clip     ", x.clip(-0.5, 0.5).to_list())
print("x ** 2   ", x.pow(2).to_list())

section("Shapes and indexing")
m = CoreArray.arange(0, 6).reshape([2, 3])
print(m, "->", m.transpose())
print("row 1:", m.getitem(1).to_list(), "| element 4:", m.get_scalar(4))
print("take [2, 0]:", m.take(CoreArray([2, 0], [2])).to_list())
print("where > 2:", m.boolean_index(m.gt(CoreArray.full([2, 3], 2))).to_list())

section("Reductions")
r = CoreArray([3.0, float("nan"), 1.0, 2.0], [4])
print("nansum", r.nansum(), "nanmax", r.nanmax(), "argmin", CoreArray([3.0, 1.0, 2.0], [3]).argmin())
print("mean", m.mean(), "std_dev", round(m.std_dev(), 6), "cumsum", m.cumsum().to_list())

section("Seeded random arrays")
u = tx.random_uniform_f32([2, 3], 42)
print(u)
print("same seed, same bits:", u.to_list() == tx.random_uniform_f32([2, 3], 42).to_list())
print(tx.random_normal_f32([4], 7, RngAlgorithm.Xoshiro256PP))

section("Exact integer text")
print("2**64 - 1 + 1 =", tx.sum_as_string(2**64 - 1, 1))

section("Matrices")
p = CoreArray.arange(0, 6).reshape([2, 3])
q = CoreArray.arange(0, 12).reshape([3, 4])
print(p.matmul(q).to_list())
print(tx.explain_last_dispatch())
big = tx.random_uniform_f32([300, 300], 3)
print("300x300 product:", big.matmul(big).shape, "|", tx.explain_last_dispatch().split(" (")[0])
print("cholesky:", CoreArray([4.0, 2.0, 2.0, 3.0], [2, 2]).cholesky().to_list())

section("Caller memory, with the profiler on")
tx.enable_profiling()
tx.set_profile_context("tour")
v = CoreArray.arange(0, 1000)
w = CoreArray.ones([1000])
out = CoreArray.zeros([1000])
tx.array_add_f32(v.data_ptr, w.data_ptr, out.data_ptr, 1000)
print("sum of v + 1:", tx.array_sum_f32(out.data_ptr, 1000), "| dot:", tx.array_dot_product_f32(v.data_ptr, w.data_ptr, 1000))
print("any:", tx.array_any(out.data_ptr, 4000), "| strided max of rows:", tx.array_max_f32_strided(v.data_ptr, [10, 100], [400, 4]))
tx.disable_profiling()
report = json.loads(tx.get_profile_report("tour"))
print("profiled operations:", sorted(report["operations"]))

section("The machine and the backend choice")
print(tx.get_capabilities_summary())
info = tx.get_math_backend_info()
print("linear algebra:", info["backend"], "| threads for 2048^3:", info["threads"])
print("policy:", tx.get_backend_policy(), "| CUDA:", tx.cuda_is_available(), "| Metal:", tx.metal_is_available())
print("advice for 1e9 flops:", tx.recommend_backend(10**9, 10**8, False))

section("Tables: a CSV file, a group sum and a join")
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "sales.csv")
    with open(path, "w") as f:
        f.write("store,month,units\n1,1,10\n2,1,4\n1,2,12\n3,2,7\n2,2,5\n")
    sales = tx.read_csv(path)



print(sales, table(sales))
print("units by store:", table(sales.groupby("store").sum()))
print("mean by month: ", table(sales.groupby("month").mean()))
stores = tx.DataFrame()
stores.insert("store", tx.Series("store", CoreArray([1, 2], [2])))
stores.insert("size", tx.Series("size", CoreArray([120, 80], [2])))
print("left join:     ", table(sales.join(stores, "store", "store", "left")))
print("sorted:        ", table(sales.sort_values("units", False).iloc(None, 3)))

section("Errors are clear")
for attempt in (lambda: CoreArray([1.0, 2.0], [3]), lambda: CoreArray("abc", [3])):
    try:
        attempt()
    except (TypeError, ValueError) as e:
        print(f"{type(e).__name__}: {e}")
