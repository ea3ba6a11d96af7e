"""Matrix products (CoreArray.matmul and its dispatch among the small kernel,
OpenBLAS and the parallel pure path), the last-dispatch explanation and
CoreArray.cholesky."""
import json
import os

import numpy as np
import pytest

from buffer_io import from_numpy, to_numpy
from conftest import BUILD_DIR, address_space_cap, run_child

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def cpu_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


FLAGS = cpu_flags()
HAS_SMALL_KERNEL = {"avx2", "fma"} <= FLAGS
OWN_KERNELS = "Tarnix AVX-512" if "avx512f" in FLAGS else "Tarnix AVX2"
needs_small_kernel = pytest.mark.skipif(not HAS_SMALL_KERNEL, reason="no AVX2+FMA")


def integers(shape, seed):
    """Small integer values: every product and sum is exact in single precision."""
    return np.random.default_rng(seed).integers(-8, 9, shape).astype(np.float32)


def child(code, env=None):
    """Runs code in a fresh interpreter with buffer_io importable; returns (stdout, stderr)."""
    return run_child(code, env, path=os.pathsep.join([str(BUILD_DIR), TESTS_DIR]), with_stderr=True)


# ---- CoreArray.matmul: refusals --------------------------------------------

@pytest.mark.parametrize(
    "left, right, error, text",
    [
        pytest.param(([4], "Float64"), ([4], None), TypeError, "matmul() currently only supports Float32",
                     id="float64-1d-dtype-first"),
        pytest.param(([2, 2], None), ([2, 2], "Int32"), TypeError, "matmul() currently only supports Float32",
                     id="int32-right"),
        pytest.param(([3], None), ([3, 2], None), ValueError, "matmul() currently only supports 2D arrays",
                     id="1d-left"),
        pytest.param(([2, 3], None), ([3, 2, 1], None), ValueError, "matmul() currently only supports 2D arrays",
                     id="3d-right"),
        pytest.param(([2, 3], None), ([4, 2], None), ValueError,
                     "matmul() shape mismatch: inner dimensions 3 and 4 must match", id="inner-mismatch"),
        pytest.param(([0, 3], None), ([3, 2], None), RuntimeError, "Invalid input: Null pointer", id="no-rows"),
        pytest.param(([2, 0], None), ([0, 3], None), RuntimeError, "Invalid input: Null pointer", id="empty-inner"),
    ],
)
def test_matmul_refusals(tx, left, right, error, text):
    def make(shape, dtype):
        return tx.CoreArray.zeros(shape, getattr(tx.DType, dtype) if dtype else None)

    with pytest.raises(error) as caught:
        make(*left).matmul(make(*right))
    assert str(caught.value) == text


def test_matmul_argument_must_be_an_array(tx):
    with pytest.raises(TypeError, match="argument 'other'"):
        tx.CoreArray.zeros([2, 2]).matmul([[1.0, 0.0], [0.0, 1.0]])


# ---- products: exact integer-valued results against NumPy ------------------

SHAPES = [(2, 3, 4), (7, 9, 17), (64, 64, 64), (64, 64, 65), (100, 200, 300), (1, 700, 600), (257, 33, 129)]


@pytest.mark.parametrize("m, k, n", SHAPES, ids=lambda d: str(d))
def test_matmul_exact_on_integer_values(tx, m, k, n):
    a, b = integers((m, k), 1), integers((k, n), 2)
    out = from_numpy(tx, a).matmul(from_numpy(tx, b))
    assert out.shape == [m, n] and out.dtype == tx.DType.Float32
    np.testing.assert_array_equal(to_numpy(out), a @ b)


# Every path in a fresh process: TARNIX_BACKEND steers the default policy's
# library to OpenBLAS or to the parallel pure path.
PATH_PROBE = """
import numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy, to_numpy
rng = np.random.default_rng(3)
for m, k, n in %r:
    a = rng.integers(-8, 9, (m, k)).astype(np.float32)
    b = rng.integers(-8, 9, (k, n)).astype(np.float32)
    out = to_numpy(from_numpy(tx, a).matmul(from_numpy(tx, b)))
    assert np.array_equal(out, a @ b), (m, k, n)
    print(tx.explain_last_dispatch().split(" (")[0])
"""


@pytest.mark.parametrize("backend, name", [("openblas", "OpenBLAS"), ("rust", "RustParallel")])
def test_each_library_path_is_exact(backend, name):
    shapes = [(65, 64, 64), (300, 80, 90), (1, 700, 600), (1000, 70, 33)]
    out, _ = child(PATH_PROBE % (shapes,), {"TARNIX_BACKEND": backend})
    assert out.split("\n")[:-1] == [f"matmul \u2192 {name}"] * len(shapes)


EMPTY_INNER = """
import numpy as np, _tarnix_ext as tx
tx.set_backend_policy(%d)
one = np.ones(1, np.float32)
for m, n in ((3, 3), (300, 900)):
    out = np.full((m, n), np.nan, np.float32)
    tx.array_matmul_2d_f32(one.ctypes.data, one.ctypes.data, out.ctypes.data, m, 0, n)
    assert (out == 0).all() and not np.signbit(out).any(), (m, n)
print("ok")
"""


@pytest.mark.parametrize("policy", [0, 1, 8])
def test_empty_inner_dimension_overwrites_the_output_with_zeros(policy):
    out, _ = child(EMPTY_INNER % policy)
    assert out == "ok\n"


# The pure path (policy 8) on random values: the AVX-512 build where the processor
# has it. Its rounding differs from NumPy's, but every element must lie within the
# bound of a k-term single-precision dot product in any order,
# |C - AB| <= gamma_k (|A| |B|), gamma_k = k u / (1 - k u), u = 2^-24, against the
# product in double precision (plus its own error, at most k 2^-53 (|A| |B|)). Operands at byte offsets 1 to 3 from float alignment
# (a raw numpy byte buffer) give the bits of the aligned product.
PURE_PRODUCT = """
import numpy as np, _tarnix_ext as tx
tx.set_backend_policy(8)
def product(a, b, offset):
    m, k = a.shape
    n = b.shape[1]
    regions = [np.zeros(x.nbytes + 4, np.uint8) for x in (a, b, np.empty((m, n), np.float32))]
    regions[0][offset:offset + a.nbytes] = a.view(np.uint8).ravel()
    regions[1][offset:offset + b.nbytes] = b.view(np.uint8).ravel()
    regions[2][:] = 0xff
    tx.array_matmul_2d_f32(*(r.ctypes.data + offset for r in regions), m, k, n)
    assert tx.explain_last_dispatch().startswith("matmul \u2192 RustParallel")
    return regions[2][offset:offset + 4 * m * n].copy().view(np.float32).reshape(m, n)
rng = np.random.default_rng(5)
for m, k, n in ((300, 1000, 200), (31, 300, 300), (2, 4000, 70)):
    a = rng.uniform(-1, 1, (m, k)).astype(np.float32)
    b = rng.uniform(-1, 1, (k, n)).astype(np.float32)
    c = product(a, b, 0)
    a64, b64 = a.astype(np.float64), b.astype(np.float64)
    u = 2.0 ** -24
    bound = (k * u / (1 - k * u) + k * 2.0 ** -53) * (np.abs(a64) @ np.abs(b64))
    assert (np.abs(c - a64 @ b64) <= bound).all(), (m, k, n)
    for offset in (1, 2, 3):
        assert np.array_equal(product(a, b, offset), c), (m, k, n, offset)
print("ok")
"""


def test_pure_product_within_the_rounding_bound_and_alike_at_any_alignment():
    out, _ = child(PURE_PRODUCT)
    assert out == "ok\n"


# ---- explain_last_dispatch --------------------------------------------------

def test_explanation_before_any_product():
    out, _ = child("import _tarnix_ext as tx; print(tx.explain_last_dispatch())")
    assert out == f"{OWN_KERNELS} backend\n"


@needs_small_kernel
def test_explanation_of_a_small_product(tx):
    tx.CoreArray.zeros([2, 3]).matmul(tx.CoreArray.zeros([3, 4]))
    text = tx.explain_last_dispatch()
    assert text.startswith(f"matmul \u2192 {OWN_KERNELS} (size=2x4x3, policy=Default, ")
    assert text.endswith("\u00b5s ago)")
    assert int(text.rsplit(", ", 1)[1][: -len("\u00b5s ago)")]) >= 0


def test_explanation_size_is_m_n_k(tx):
    from_numpy(tx, integers((100, 200), 1)).matmul(from_numpy(tx, integers((200, 300), 2)))
    assert tx.explain_last_dispatch().startswith("matmul \u2192 OpenBLAS (size=100x300x200, policy=Default, ")


def test_explanation_time_is_since_the_product(tx):
    tx.CoreArray.zeros([2, 2]).matmul(tx.CoreArray.zeros([2, 2]))
    import time

    time.sleep(0.02)
    text = tx.explain_last_dispatch()
    assert int(text.rsplit(", ", 1)[1][: -len("\u00b5s ago)")]) >= 20000, text


POLICY_PROBE = """
import _tarnix_ext as tx
tx.set_backend_policy(%d)
tx.CoreArray.zeros([70, 80]).matmul(tx.CoreArray.zeros([80, 90]))
print(tx.explain_last_dispatch().split(", ")[:2])
"""


@pytest.mark.parametrize(
    "policy, backend, name",
    [(2, "OpenBLAS", "Blas"), (7, "OpenBLAS", "Accelerate"), (8, "RustParallel", "RustParallel")],
)
def test_explanation_under_policy(policy, backend, name):
    out, _ = child(POLICY_PROBE % policy, {"TARNIX_BACKEND": "openblas"})
    assert out == f"{['matmul → ' + backend + ' (size=70x90x80', 'policy=' + name]}\n"


# ---- the parallel pure path's pool ------------------------------------------

THREAD_NAMES = """
import os, numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy
def names():
    found = []
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/comm") as f:
            name = f.read().strip()
        if name.startswith("tarnix-mm"):
            found.append(name)
    return sorted(found)
before = names()
small = from_numpy(tx, np.ones((31, 700), np.float32))
small.matmul(from_numpy(tx, np.ones((700, 700), np.float32)))
thin = names()
big = from_numpy(tx, np.ones((600, 600), np.float32))
big.matmul(big)
first = names()
huge = from_numpy(tx, np.ones((2100, 300), np.float32))
huge.matmul(from_numpy(tx, np.ones((300, 300), np.float32)))
print([before, thin, first, names()])
"""


def test_pool_threads_are_named_and_sized_by_first_use():
    out, _ = child(THREAD_NAMES, {"TARNIX_BACKEND": "rust"})
    before, thin, first, later = eval(out)
    assert before == [] and thin == [], "a product of fewer than 32 rows never starts the pool"
    assert first == sorted(f"tarnix-mm-{i}" for i in range(len(first)))
    if os.cpu_count() >= 4:
        assert len(first) >= 2
    assert later == first, "later products run on the same threads"


# OpenBLAS's own thread count, from the copy the module loaded, before and after
# products on every policy (sizes whose thread rule gives 1 and the core count)
# and factorisations (rule: 1 and half the cores).
LIBRARY_THREADS = """
import ctypes, json, os, numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy
blas = ctypes.CDLL("libopenblas.so.0", os.RTLD_NOLOAD | os.RTLD_NOW)
count = blas.openblas_get_num_threads
seen = {"before": count()}
for policy in range(9):
    tx.set_backend_policy(policy)
    for m, k, n in ((300, 300, 300), (2048, 2, 200)):
        tx.CoreArray.zeros([m, k]).matmul(tx.CoreArray.zeros([k, n]))
        seen[f"policy {policy} {m}x{k}x{n}"] = count()
tx.set_backend_policy(0)
for n in (200, 1100):
    from_numpy(tx, (4 * np.eye(n)).astype(np.float32)).cholesky()
    seen[f"cholesky {n}"] = count()
print(json.dumps(seen))
"""


@pytest.mark.parametrize("variable", [None, "3"], ids=["unset", "OPENBLAS_NUM_THREADS=3"])
def test_products_and_cholesky_leave_openblas_thread_count_alone(variable):
    out, _ = child(LIBRARY_THREADS, {"TARNIX_BACKEND": "openblas", "OPENBLAS_NUM_THREADS": variable})
    seen = json.loads(out)
    before = seen.pop("before")
    if variable:
        assert before == int(variable), "OpenBLAS reads the variable when it loads"
    assert seen == {key: before for key in seen}


THREAD_FAILURE = """
import resource, numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy, to_numpy
a = np.random.default_rng(1).integers(-8, 9, (600, 600)).astype(np.float32)
x = from_numpy(tx, a)
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
# Room for the product's working memory but not for one thread's stack.
resource.setrlimit(resource.RLIMIT_AS, (size + (6 << 20), resource.RLIM_INFINITY))
out = to_numpy(x.matmul(x))
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
assert np.array_equal(out, a @ a)
print(tx.explain_last_dispatch().split(" (")[0])
"""


@address_space_cap
def test_pool_thread_failure_is_a_notice_and_the_product_still_runs():
    out, err = child(THREAD_FAILURE, {"TARNIX_BACKEND": "rust"})
    assert out == "matmul \u2192 RustParallel\n"
    assert "[tarnix] Failed to build Rayon ThreadPool for matmul: " in err


PARTIAL_START = """
import os, resource, time, numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy, to_numpy
a = np.random.default_rng(2).integers(-8, 9, (600, 600)).astype(np.float32)
x = from_numpy(tx, a)
def workers():
    names = []
    for t in os.listdir("/proc/self/task"):
        try:
            names.append(open(f"/proc/self/task/{t}/comm").read().strip())
        except OSError:
            pass
    return [n for n in names if n.startswith("tarnix-mm")]
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
# Room for a few thread stacks, not for all of them.
resource.setrlimit(resource.RLIMIT_AS, (size + (30 << 20), resource.RLIM_INFINITY))
first = to_numpy(x.matmul(x))
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
time.sleep(0.2)
kept = len(workers())
second = to_numpy(x.matmul(x))
assert np.array_equal(first, a @ a) and np.array_equal(second, a @ a)
print(kept, len(workers()))
"""


@address_space_cap
def test_pool_that_starts_in_part_keeps_half_and_serves_later_products():
    out, err = child(PARTIAL_START, {"TARNIX_BACKEND": "rust"})
    kept, later = map(int, out.split())
    assert err.count("Failed to build Rayon ThreadPool for matmul") == 1
    assert later == kept, "no thread is started after the failed start"


FORK = """
import os, signal, numpy as np, _tarnix_ext as tx
from buffer_io import from_numpy, to_numpy
a = np.random.default_rng(1).integers(-8, 9, (600, 600)).astype(np.float32)
x = from_numpy(tx, a)
x.matmul(x)
pid = os.fork()
if pid == 0:
    signal.alarm(60)
    ok = np.array_equal(to_numpy(x.matmul(x)), a @ a)
    os._exit(0 if ok else 1)
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status))
"""


def test_forked_child_computes_without_hanging():
    out, _ = child(FORK, {"TARNIX_BACKEND": "rust"})
    assert out == "0\n"


# ---- CoreArray.cholesky -------------------------------------------------------

SQRT2 = float(np.float32(np.sqrt(np.float32(2))))
NAN = float("nan")


@pytest.mark.parametrize(
    "values, factor",
    [
        pytest.param([[4, 2], [2, 3]], [[2, 0], [1, SQRT2]], id="2x2"),
        pytest.param([[9]], [[3]], id="1x1"),
        pytest.param(np.eye(5).tolist(), np.eye(5).tolist(), id="identity"),
        pytest.param([[4, NAN], [2, 3]], [[2, 0], [1, SQRT2]], id="garbage-above-diagonal"),
        pytest.param([[25, 1e30, -7], [15, 18, NAN], [-5, 0, 11]], [[5, 0, 0], [3, 3, 0], [-1, 1, 3]],
                     id="only-lower-triangle-read"),
    ],
)
def test_cholesky_factor(tx, values, factor):
    a = np.array(values, dtype=np.float32)
    x = from_numpy(tx, a)
    out = x.cholesky()
    assert out.shape == list(a.shape) and out.dtype == tx.DType.Float32
    np.testing.assert_array_equal(to_numpy(out), np.array(factor, dtype=np.float32))
    np.testing.assert_array_equal(to_numpy(x), a)  # the input is unchanged


@pytest.mark.parametrize(
    "shape, values, dtype, error, text",
    [
        pytest.param([2, 3], None, "Float64", TypeError, "cholesky() requires Float32", id="float64-dtype-first"),
        pytest.param([2, 2], None, "Bool", TypeError, "cholesky() requires Float32", id="bool"),
        pytest.param([2, 2], None, "Int32", TypeError, "cholesky() requires Float32", id="int32"),
        pytest.param([4], None, None, ValueError, "Cholesky requires a square 2D matrix", id="1d"),
        pytest.param([2, 3], None, None, ValueError, "Cholesky requires a square 2D matrix", id="2x3"),
        pytest.param([2, 2, 2], None, None, ValueError, "Cholesky requires a square 2D matrix", id="3d"),
        pytest.param(None, [[1, 2], [2, 1]], None, ValueError, "Matrix is not positive definite", id="indefinite"),
        pytest.param(None, [[-9]], None, ValueError, "Matrix is not positive definite", id="negative"),
        pytest.param(None, [[NAN, 0], [0, 1]], None, ValueError, "Matrix is not positive definite", id="nan"),
        pytest.param(None, [[4, 0], [NAN, 3]], None, ValueError, "Matrix is not positive definite",
                     id="nan-below-diagonal"),
    ],
)
def test_cholesky_refusals(tx, shape, values, dtype, error, text):
    if values is None:
        x = tx.CoreArray.zeros(shape, getattr(tx.DType, dtype) if dtype else None)
    else:
        x = from_numpy(tx, np.array(values, dtype=np.float32))
    with pytest.raises(error) as caught:
        x.cholesky()
    assert str(caught.value) == text


def test_cholesky_of_empty_matrix(tx):
    out = tx.CoreArray.zeros([0, 0]).cholesky()
    assert out.shape == [0, 0] and out.dtype == tx.DType.Float32


def test_cholesky_200_against_numpy(tx):
    m = np.random.default_rng(5).standard_normal((200, 200)).astype(np.float32)
    spd = (m @ m.T + 200 * np.eye(200)).astype(np.float32)
    ours = to_numpy(from_numpy(tx, spd).cholesky())
    np.testing.assert_allclose(ours, np.linalg.cholesky(spd), rtol=1e-4, atol=1e-4)
    assert np.all(np.triu(ours, 1) == 0)
    np.testing.assert_allclose(ours @ ours.T, spd, rtol=1e-4, atol=1e-3)


ENVIRONMENT = """
import ctypes, _tarnix_ext as tx
getenv = ctypes.CDLL(None).getenv
getenv.restype = ctypes.c_char_p
def seen():
    return [getenv(name) for name in (b"OMP_NUM_THREADS", b"OPENBLAS_NUM_THREADS", b"RAYON_NUM_THREADS")]
def product(m, k, n):
    tx.CoreArray.zeros([m, k]).matmul(tx.CoreArray.zeros([k, n]))
    return seen()
cores = tx.get_math_backend_info()["physical_cores"]
print([product(64, 64, 64), product(300, 300, 300), product(2048, 2, 200)])
tx.set_backend_policy(8)
print([product(300, 300, 300), min(cores, 2)])
"""


@needs_small_kernel
def test_thread_environment_is_written_once_by_the_first_library_product():
    out, _ = child(ENVIRONMENT, {"TARNIX_BACKEND": "openblas"})
    library, parallel = out.splitlines()
    small, first, later = eval(library)
    assert small == [None, None, None], "the small kernel leaves the environment alone"
    assert first == [b"1", b"1", None] and later == first
    rayon, threads = eval(parallel)
    assert rayon == [b"1", b"1", str(threads).encode()]
