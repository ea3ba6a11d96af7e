"""A tour of _tarnix_ext: build arrays, look at them, compute with them."""
import _tarnix_ext as tx
from _tarnix_ext import CoreArray, DType, RngAlgorithm


def section(title):
    print(f"\n== {title}")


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

section("Exact integer text")
print("2**64 - 1 + 1 =", tx.sum_as_string(2**64 - 1, 1))

section("Errors are clear")
for attempt in (lambda: CoreArray([1.0, 2.0], [3]), lambda: CoreArray("abc", [3])):
    try:
        attempt()
    except (TypeError, ValueError) as e:
        print(f"{type(e).__name__}: {e}")
