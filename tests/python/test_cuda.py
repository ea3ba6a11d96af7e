"""The CUDA path. No GPU is needed: child processes load the stand-in driver
built in build/cuda_stub/<variant>/libcuda.so.1 (device memory in host memory,
our two kernels run on the host, every call logged, chosen calls failed), or no
driver at all."""
import ctypes
import json
import os
import textwrap

import numpy as np
import pytest

from conftest import BUILD_DIR, run_child

STUB_DIR = BUILD_DIR / "cuda_stub"


def real_driver_installed():
    try:
        ctypes.CDLL("libcuda.so.1")
    except OSError:
        return False
    return True


no_real_driver = pytest.mark.skipif(real_driver_installed(), reason="a CUDA driver is installed here")

# Runs in the child: numpy buffers, and standard error sent to a file the child
# reads back at the end, so that tests see what the module wrote there.
PRELUDE = """
import json, os, sys, tempfile, threading
import numpy as np
import _tarnix_ext as t
_err = tempfile.TemporaryFile()
os.dup2(_err.fileno(), 2)
def ptr(a):
    return a.ctypes.data
def f32(values):
    return np.array(values, dtype=np.float32)
def stderr_text():
    sys.stderr.flush()
    _err.seek(0)
    return _err.read().decode()
def attempt(fn, *args):
    try:
        return ["ok", fn(*args)]
    except Exception as e:
        return [type(e).__name__, str(e)]
"""


class Child:
    """One child process on a stand-in driver variant (None: no driver)."""

    def __init__(self, tmp_path, variant="full", fail=None, devices=None):
        self.log_path = tmp_path / "driver.log"
        self.env = {"CUDA_STUB_LOG": str(self.log_path)}
        # The stand-in comes first in the loader's search; without one the
        # search is left as it was, where no driver is installed.
        search = [str(STUB_DIR / variant)] if variant else []
        search += [p for p in os.environ.get("LD_LIBRARY_PATH", "").split(":") if p]
        self.env["LD_LIBRARY_PATH"] = ":".join(search)
        if fail:
            self.env["CUDA_STUB_FAIL"] = fail
        if devices is not None:
            self.env["CUDA_STUB_DEVICES"] = str(devices)

    def run(self, *pieces):
        """Runs the code pieces; what they print as the last line, read as JSON."""
        code = "\n".join(textwrap.dedent(piece) for piece in (PRELUDE,) + pieces)
        out = run_child(code, env=self.env)
        return json.loads(out.strip().splitlines()[-1])

    def log(self):
        return self.log_path.read_text().splitlines() if self.log_path.exists() else []

    def calls(self):
        return [line.split(" ")[0] for line in self.log()]


def handles(lines, prefix, succeeded):
    found = set()
    for line in lines:
        if line.startswith(prefix) and (not succeeded or line.endswith(" = 0")):
            found.add(line[len(prefix):].split(" ")[0])
    return found


def assert_everything_released(lines):
    assert handles(lines, "cuMemFree_v2 ", False) == handles(lines, "cuMemAlloc_v2 ", True)
    assert handles(lines, "cuModuleUnload ", False) == handles(lines, "cuModuleLoadData ", True)


ADD_SEQUENCE = [
    "cuInit 0 = 0",
    "cuDeviceGet 0 = 0",
    "cuCtxCreate_v2 0 0 = 0",
    "cuCtxSetCurrent ctx1 = 0",
    "cuModuleLoadData mod1 = 0",
    "cuModuleGetFunction mod1 add_f32 = 0",
    "cuMemAlloc_v2 d1 1204 = 0",
    "cuMemAlloc_v2 d2 1204 = 0",
    "cuMemAlloc_v2 d3 1204 = 0",
    "cuMemcpyHtoD_v2 d1 1204 = 0",
    "cuMemcpyHtoD_v2 d2 1204 = 0",
    "cuMemsetD8_v2 d3 0 1204 = 0",
    "cuLaunchKernel add_f32 grid 2 1 1 block 256 1 1 shared 0 stream default params d1 d2 d3 301 = 0",
    "cuCtxSynchronize = 0",
    "cuMemcpyDtoH_v2 d3 1204 = 0",
    "cuMemFree_v2 d1 = 0",
    "cuMemFree_v2 d2 = 0",
    "cuMemFree_v2 d3 = 0",
    "cuModuleUnload mod1 = 0",
]

ADD_301 = """
a = np.arange(301, dtype=np.float32) * np.float32(0.1)
b = np.float32(1.5) - np.arange(301, dtype=np.float32)
out = np.full(302, -7.0, dtype=np.float32)
"""


# ---- without a driver ------------------------------------------------------------


@no_real_driver
def test_absent_driver_is_quiet_and_falls_back(tmp_path):
    result = Child(tmp_path, variant=None).run(
        """
        a = f32([1, 2, 3])
        t.enable_profiling()
        r = [t.cuda_is_available(), t.cuda_is_available(),
             attempt(t.cuda_add_f32, ptr(a), ptr(a), ptr(a), 3),
             attempt(t.cuda_add_f32, ptr(a), ptr(a), ptr(a), 0),
             attempt(t.cuda_add_f32, ptr(a), 0, ptr(a), 3),
             json.loads(t.get_profile_report())["operations"],
             a.tolist(), stderr_text()]
        print(json.dumps(r))
        """
    )
    available, again, failed, empty, null, operations, a, stderr = result
    assert available is False and again is False
    assert failed == ["RuntimeError", "CUDA kernel execution failed"]
    assert empty == ["ok", None]
    assert null == ["ValueError", "Null pointer passed to cuda_add_f32"]
    # Only the failed call is recorded: the empty and the refused one are not.
    assert operations["add"]["count"] == 1 and operations["add"]["primary_backend"] == "CUDA"
    assert a == [1, 2, 3]
    assert stderr == ""


@pytest.mark.parametrize("variant, available", [("full", True), ("no_optional", True), ("incomplete", False)])
def test_availability_needs_every_required_entry_and_creates_no_context(tmp_path, variant, available):
    child = Child(tmp_path, variant=variant)
    assert child.run("print(json.dumps([t.cuda_is_available(), t.cuda_is_available()]))") == [available] * 2
    assert child.log() == []


# ---- cuda_add_f32 on the stand-in driver -------------------------------------------


def test_add_creates_the_context_once_and_runs_the_whole_sequence(tmp_path):
    child = Child(tmp_path)
    result = child.run(
        ADD_301,
        """
        first = t.cuda_add_f32(ptr(a), ptr(b), ptr(out), 301)
        print(json.dumps([first, (out[:301] == a + b).all().item(), out[301].item()]))
        """
    )
    assert result == [None, True, -7.0]
    assert child.log() == ADD_SEQUENCE


def test_add_again_reuses_the_context(tmp_path):
    child = Child(tmp_path)
    child.run(ADD_301, "t.cuda_add_f32(ptr(a), ptr(b), ptr(out), 301); t.cuda_add_f32(ptr(a), ptr(b), ptr(out), 301)\nprint(1)")
    calls = child.calls()
    assert calls.count("cuInit") == 1 and calls.count("cuCtxCreate_v2") == 1
    assert calls.count("cuCtxSetCurrent") == 2 and calls.count("cuLaunchKernel") == 2
    assert_everything_released(child.log())


def test_add_from_other_threads_makes_the_context_current_there(tmp_path):
    child = Child(tmp_path)
    result = child.run(
        """
        results = {}
        def work(i):
            a = np.full(1000, i, dtype=np.float32)
            out = np.zeros(1000, dtype=np.float32)
            results[i] = [attempt(t.cuda_add_f32, ptr(a), ptr(a), ptr(out), 1000)[0], out[999].item()]
        threads = [threading.Thread(target=work, args=(i,)) for i in range(1, 4)]
        for th in threads: th.start()
        for th in threads: th.join()
        print(json.dumps([results[i] for i in range(1, 4)]))
        """
    )
    assert result == [["ok", 2.0], ["ok", 4.0], ["ok", 6.0]]


def test_add_without_optional_entries_runs_on_the_creating_thread(tmp_path):
    child = Child(tmp_path, variant="no_optional")
    result = child.run(ADD_301, "print(json.dumps([attempt(t.cuda_add_f32, ptr(a), ptr(b), ptr(out), 301), (out[:301] == a + b).all().item()]))")
    assert result == [["ok", None], True]
    assert "cuModuleUnload" not in child.calls() and "cuCtxSetCurrent" not in child.calls()


@pytest.mark.parametrize(
    "fail",
    [
        "cuModuleLoadData",
        "cuModuleGetFunction",
        "cuMemAlloc_v2:1",
        "cuMemAlloc_v2:2",
        "cuMemAlloc_v2:3",
        "cuMemcpyHtoD_v2:2",
        "cuMemsetD8_v2",
        "cuLaunchKernel",
        "cuCtxSynchronize",
        "cuMemcpyDtoH_v2",
        "cuMemFree_v2:3",
        "cuModuleUnload",
        "cuCtxSetCurrent",
    ],
)
def test_add_reports_each_failed_step_and_releases_everything(tmp_path, fail):
    child = Child(tmp_path, fail=fail)
    result = child.run(
        ADD_301,
        """
        t.enable_profiling()
        r = attempt(t.cuda_add_f32, ptr(a), ptr(b), ptr(out), 301)
        print(json.dumps([r, json.loads(t.get_profile_report())["operations"]["add"]["count"]]))
        """
    )
    assert result == [["RuntimeError", "CUDA kernel execution failed"], 1]
    lines = child.log()
    assert_everything_released(lines)
    failed = next(i for i, line in enumerate(lines) if not line.endswith(" = 0"))
    assert all(line.startswith(("cuMemFree_v2 ", "cuModuleUnload ")) for line in lines[failed + 1:]), lines


@pytest.mark.parametrize(
    "fail, devices, calls",
    [
        ("cuInit", None, ["cuInit"]),
        ("cuDeviceGet", None, ["cuInit", "cuDeviceGet"]),
        (None, 0, ["cuInit", "cuDeviceGet"]),
        ("cuCtxCreate_v2", None, ["cuInit", "cuDeviceGet", "cuCtxCreate_v2"]),
    ],
)
def test_add_without_a_context_fails_and_never_retries(tmp_path, fail, devices, calls):
    child = Child(tmp_path, fail=fail, devices=devices)
    result = child.run(ADD_301, "print(json.dumps([attempt(t.cuda_add_f32, ptr(a), ptr(b), ptr(out), 301) for _ in range(2)]))")
    assert result == [["RuntimeError", "CUDA kernel execution failed"]] * 2
    assert child.calls() == calls


def test_counts_the_kernel_cannot_index_never_reach_the_driver(tmp_path):
    child = Child(tmp_path)
    result = child.run(
        """
        a = f32([1])
        print(json.dumps([attempt(t.cuda_add_f32, ptr(a), ptr(a), ptr(a), n) for n in (2**31, 2**64 - 1)]))
        """
    )
    assert result == [["RuntimeError", "CUDA kernel execution failed"]] * 2
    assert child.log() == []


def test_capabilities_report_the_loaded_driver(tmp_path):
    result = Child(tmp_path).run(
        "print(json.dumps([t.get_system_capabilities()['gpu']['cuda_available'], t.recommend_backend(100000001, 1, False)]))"
    )
    assert result == [True, "CUDA"]


@pytest.mark.parametrize(
    "variant, fail, devices, gpu_line",
    [
        ("full", None, None, "GPU: Available (NVIDIA GPU (Dynamically Loaded))"),
        ("full", None, 3, "GPU: Available (NVIDIA GPU (Dynamically Loaded))"),
        ("full", None, 0, "GPU: None (N/A)"),
        ("full", "cuInit", None, "GPU: None (N/A)"),
        ("full", "cuDeviceGetCount", None, "GPU: None (N/A)"),
        ("incomplete", None, None, "GPU: Available (NVIDIA GPU (Dynamically Loaded))"),
        (None, None, None, "GPU: None (N/A)"),
    ],
)
def test_analysis_probes_the_device_count_afresh(tmp_path, variant, fail, devices, gpu_line):
    if variant is None and real_driver_installed():
        pytest.skip("a CUDA driver is installed here")
    child = Child(tmp_path, variant=variant, fail=fail, devices=devices)
    report, decision = child.run(
        """
        r = t.analyse_workload(2048, 256, 1024)
        print(json.dumps([r, r.split("\\n")[9]]))
        """
    )
    assert report.split("\n")[4] == gpu_line
    assert decision == ("\u2192 Cuda selected" if "Available" in gpu_line else "\u2192 Faer selected")
    # The probe asks only for the count: no context, nothing on the device.
    assert set(child.calls()) <= {"cuInit", "cuDeviceGetCount"}


# ---- matrix products and array_add_f32 through the backend choice ------------------

# Integer-valued inputs keep every product and partial sum exact, so the result
# is independent of how the device rounds.
MATMUL = """
def operands(m, k, n):
    a = (np.arange(m * k, dtype=np.float32) % 7 - 3).reshape(m, k)
    b = (np.arange(k * n, dtype=np.float32) % 5 - 2).reshape(k, n)
    return a, b, np.full((m, n), np.nan, dtype=np.float32)
def matmul(m, k, n):
    a, b, c = operands(m, k, n)
    r = attempt(t.array_matmul_2d_f32, ptr(a), ptr(b), ptr(c), m, k, n)
    return [r, bool(r[0] == "ok" and (c == a.astype(np.float64) @ b).all())]
def add(count):
    a = np.arange(count, dtype=np.float32)
    out = np.zeros(count, dtype=np.float32)
    r = attempt(t.array_add_f32, ptr(a), ptr(a), ptr(out), count)
    return [r, bool((out == 2 * a).all())]
"""


def test_cuda_policy_runs_products_and_additions_on_the_device(tmp_path):
    child = Child(tmp_path)
    result = child.run(MATMUL, "t.set_backend_policy(3)\nprint(json.dumps([matmul(33, 7, 18), add(300)]))")
    assert result == [[["ok", None], True], [["ok", None], True]]
    lines = child.log()
    assert lines[:4] == ["cuInit 0 = 0", "cuDeviceGet 0 = 0", "cuCtxCreate_v2 0 0 = 0", "cuCtxSetCurrent ctx1 = 0"]
    assert "cuModuleGetFunction mod1 matmul_f32 = 0" in lines
    assert [line for line in lines if line.startswith("cuMemAlloc_v2")][:3] == [
        "cuMemAlloc_v2 d1 924 = 0",  # A: 33 x 7
        "cuMemAlloc_v2 d2 504 = 0",  # B: 7 x 18
        "cuMemAlloc_v2 d3 2376 = 0",  # C: 33 x 18
    ]
    launches = [line for line in lines if line.startswith("cuLaunchKernel")]
    assert launches == [
        "cuLaunchKernel matmul_f32 grid 2 3 1 block 16 16 1 shared 0 stream default params d1 d2 d3 33 7 18 = 0",
        "cuLaunchKernel add_f32 grid 2 1 1 block 256 1 1 shared 0 stream default params d4 d5 d6 300 = 0",
    ]
    assert_everything_released(lines)


def test_device_products_leave_the_last_dispatch_alone(tmp_path):
    before, after = Child(tmp_path).run(
        MATMUL,
        """
        matmul(2, 2, 2)
        before = t.explain_last_dispatch().split(" (")[0]
        t.set_backend_policy(3)
        matmul(4, 4, 4)
        print(json.dumps([before, t.explain_last_dispatch().split(" (")[0]]))
        """,
    )
    assert after == before


# 2 * m * k * n operations: 100,000,000 exactly stays on the processor, more
# goes to the device when one is there, under the default policy only.
@pytest.mark.parametrize(
    "policy, shape, on_device",
    [
        (0, (500, 100, 1000), False),
        (0, (500, 100, 1001), True),
        (1, (500, 100, 1001), False),
        (8, (500, 100, 1001), False),
        (3, (1, 1, 1), True),
    ],
)
def test_size_and_policy_thresholds(tmp_path, policy, shape, on_device):
    child = Child(tmp_path)
    result = child.run(MATMUL, f"t.set_backend_policy({policy})\nprint(json.dumps(matmul(*{shape!r})))")
    assert result == [["ok", None], True]
    assert ("cuLaunchKernel" in child.calls()) == on_device
    assert ("cuInit" in child.calls()) == on_device


def test_default_policy_keeps_additions_on_the_processor(tmp_path):
    child = Child(tmp_path)
    assert child.run(MATMUL, "print(json.dumps(add(100000)))") == [["ok", None], True]
    assert child.log() == []


@pytest.mark.parametrize(
    "fail, devices",
    [("cuInit", None), ("cuCtxCreate_v2", None), (None, 0)],
)
def test_cuda_policy_without_a_usable_device_uses_the_processor(tmp_path, fail, devices):
    child = Child(tmp_path, fail=fail, devices=devices)
    result = child.run(MATMUL, "t.set_backend_policy(3)\nprint(json.dumps([matmul(5, 6, 7), add(10), matmul(3, 3, 3)]))")
    assert result == [[["ok", None], True]] * 3
    assert child.calls().count("cuInit") == 1
    assert "cuLaunchKernel" not in child.calls()


@no_real_driver
def test_cuda_policy_without_a_driver_uses_the_processor(tmp_path):
    result = Child(tmp_path, variant=None).run(MATMUL, "t.set_backend_policy(3)\nprint(json.dumps([matmul(5, 6, 7), add(10)]))")
    assert result == [[["ok", None], True]] * 2


@pytest.mark.parametrize(
    "fail, error",
    [
        ("cuMemAlloc_v2:3,cuMemAlloc_v2:5", "Execution error: CUDA matmul_f32 failed"),
        ("cuLaunchKernel", "Execution error: CUDA matmul_f32 failed"),
        ("cuMemcpyDtoH_v2", "Execution error: CUDA matmul_f32 failed"),
    ],
)
def test_device_product_failures_raise(tmp_path, fail, error):
    child = Child(tmp_path, fail=fail)
    result = child.run(MATMUL, "t.set_backend_policy(3)\nprint(json.dumps([matmul(4, 4, 4), add(4)]))")
    assert result[0][0] == ["RuntimeError", error]
    assert result[1][0] == ["RuntimeError", "Execution error: CUDA add_f32 failed"]
    assert_everything_released(child.log())


def test_empty_inner_dimension_on_the_device_is_refused_by_the_driver(tmp_path):
    child = Child(tmp_path)
    result = child.run(MATMUL, "t.set_backend_policy(3)\nprint(json.dumps(matmul(3, 0, 3)))")
    assert result[0] == ["RuntimeError", "Execution error: CUDA matmul_f32 failed"]
    assert_everything_released(child.log())
