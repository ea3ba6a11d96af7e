"""Machine facts, the linear-algebra backend choice with its notices and thread
environment, the compute-backend policy, and the CPU backend's sums.

Expected machine facts come from /proc/cpuinfo and sysfs at test time; anything
read once per process is tested in a child interpreter."""
import json
import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

from conftest import BUILD_DIR, LIMIT, address_space_cap

ARROW = "\u2192"
DASH = "\u2014"
OPENBLAS_FIXED = [
    "/usr/lib/x86_64-linux-gnu/libopenblas.so.0",
    "/usr/lib/x86_64-linux-gnu/libopenblas.so",
    "/usr/lib/aarch64-linux-gnu/libopenblas.so.0",
    "/usr/lib/aarch64-linux-gnu/libopenblas.so",
    "/usr/lib/libopenblas.so",
    "/usr/local/lib/libopenblas.so",
    "/opt/homebrew/lib/libopenblas.dylib",
    "/usr/local/lib/libopenblas.dylib",
    "/opt/conda/lib/libopenblas.so",
]
# Variables that steer the choice or receive thread counts; children start without them.
STEERING = (
    "MKLROOT", "LD_LIBRARY_PATH", "VIRTUAL_ENV", "CONDA_PREFIX", "AOCL_ROOT", "OPENBLAS_PATH", "ROCM_PATH",
    "OMP_NUM_THREADS", "BLIS_NUM_THREADS", "OPENBLAS_NUM_THREADS", "OPENBLAS_VERBOSE", "MKL_NUM_THREADS",
    "MKL_DYNAMIC", "MKL_THREADING_LAYER",
)


def child(code, env=None):
    """Runs code in a fresh interpreter; returns (stdout, stderr) as text."""
    base = {k: v for k, v in os.environb.items()
            if not k.startswith((b"RAYON_", b"TARNIX_")) and k.decode() not in STEERING}
    base[b"PYTHONPATH"] = str(BUILD_DIR).encode()
    for key, value in (env or {}).items():
        base[key.encode()] = value if isinstance(value, bytes) else value.encode()
    done = subprocess.run([sys.executable, "-c", code], env=base, capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout.decode(), done.stderr.decode()


def child_json(code, env=None):
    out, err = child("import json, _tarnix_ext as tx\n" + code, env)
    return json.loads(out), err


# ---- machine facts, read independently of the module ------------------------

def cpuinfo_field(name):
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        key, _, value = line.partition(":")
        if key.strip() == name:
            return value.strip()
    return None


def cpu_flags():
    return set((cpuinfo_field("flags") or "").split())


def logical_cores():
    return os.sysconf("SC_NPROCESSORS_ONLN")


def physical_cores():
    sets = set()
    for cpu in pathlib.Path("/sys/devices/system/cpu").glob("cpu[0-9]*"):
        for name in ("core_cpus_list", "thread_siblings_list"):
            f = cpu / "topology" / name
            if f.exists():
                sets.add(f.read_text().strip())
                break
    return len(sets) or logical_cores()


def vendor():
    return {"GenuineIntel": "Intel", "AuthenticAMD": "AMD"}.get(cpuinfo_field("vendor_id"), "Unknown")


def thread_rule(s, kind):
    """The thread count for a largest dimension s on a library, on this machine."""
    c, logical = physical_cores(), logical_cores()
    ht, v = c < logical, vendor()
    half = max(c // 2, 1)
    if kind in ("MKL", "AOCL"):
        base = 1 if s < 256 else half if s <= 1023 else c
    elif kind == "Accelerate":
        base = 1
    elif kind == "OpenBLAS":
        base = 1 if s < 1024 else half if s < 2048 else (logical if s >= 4096 and ht else c)
    else:
        base = 1 if s < 256 else min(c, 2) if s < 512 else half if s < 2048 else c
    t = min(c, base) if c < 3 else base
    if kind == "MKL" and v == "Intel":
        t = min(max(c // 2, t), c)
    if kind == "OpenBLAS":
        if v == "AMD" and t >= 3:
            t = max(int(math.floor(t * 0.75 + 0.5)), 1)
        elif s < 2048 and ht:
            t = min(c, t)
    return max(t, 1)


def default_backend():
    """What the probe finds here without any steering variable."""
    return "OpenBLAS" if any(os.path.exists(p) for p in OPENBLAS_FIXED) else "RustParallel"


# ---- capability reports ------------------------------------------------------

def test_system_capabilities_layout_and_facts(tx):
    caps = tx.get_system_capabilities()
    assert list(caps) == ["cpu", "gpu"]
    cpu = caps["cpu"]
    assert list(cpu) == ["arch", "cores", "physical_cores", "has_avx2", "has_avx512", "has_fma", "has_neon",
                         "l1_cache", "l2_cache", "l3_cache", "best_simd"]
    flags = cpu_flags()
    assert cpu["arch"] == "X86_64"
    assert cpu["cores"] == logical_cores()
    assert cpu["physical_cores"] == physical_cores()
    assert (cpu["has_avx2"], cpu["has_avx512"], cpu["has_fma"]) == ("avx2" in flags, "avx512f" in flags, "fma" in flags)
    assert cpu["has_neon"] is False
    assert (cpu["l1_cache"], cpu["l2_cache"], cpu["l3_cache"]) == (32768, 524288, 16777216)
    for key in ("has_avx2", "has_avx512", "has_fma"):
        assert type(cpu[key]) is bool
    simd = "AVX-512" if cpu["has_avx512"] else "AVX2+FMA" if cpu["has_avx2"] and cpu["has_fma"] else "Scalar"
    assert cpu["best_simd"] == simd
    gpu = caps["gpu"]
    assert list(gpu)[:3] == ["metal_available", "cuda_available", "rocm_available"]
    assert gpu["metal_available"] is False
    assert ("best_gpu" in gpu) == (gpu["cuda_available"] or gpu["rocm_available"])
    assert tx.get_system_capabilities() == caps and tx.get_system_capabilities() is not caps


def test_summary_agrees_with_the_dict(tx):
    cpu, gpu = tx.get_system_capabilities().values()
    assert tx.get_capabilities_summary() == (
        f"CPU: X86_64 ({cpu['cores']} cores, 524288 L2 Cache, SIMD: {cpu['best_simd']}), "
        f"GPU: {gpu.get('best_gpu', 'None')}")


@pytest.mark.parametrize("rocm_path, available", [
    ("", True),
    ("/nowhere/rocm", True),
    (b"/opt/\xff", False),
    (None, False),
])
def test_rocm_probe(rocm_path, available):
    if os.path.exists("/opt/rocm/lib/libamdhip64.so"):
        pytest.skip("a ROCm runtime is installed here")
    env = {} if rocm_path is None else {"ROCM_PATH": rocm_path}
    (gpu, summary), err = child_json(
        "print(json.dumps([tx.get_system_capabilities()['gpu'], tx.get_capabilities_summary()]))", env)
    assert gpu["rocm_available"] is available
    if not gpu["cuda_available"]:
        assert gpu.get("best_gpu") == ("ROCm" if available else None)
        assert summary.endswith("GPU: " + ("ROCm" if available else "None"))
    assert err == ""


def test_rocm_path_set_after_the_first_query_changes_nothing():
    if os.path.exists("/opt/rocm/lib/libamdhip64.so"):
        pytest.skip("a ROCm runtime is installed here")
    (first, second), _ = child_json(
        "first = tx.get_system_capabilities()['gpu']['rocm_available']\n"
        "import os; os.environ['ROCM_PATH'] = '/opt/rocm'\n"
        "print(json.dumps([first, tx.get_system_capabilities()['gpu']['rocm_available']]))")
    assert first is False and second is False


# ---- the linear-algebra backend ----------------------------------------------

def test_math_backend_info_layout_and_facts(tx):
    info = tx.get_math_backend_info()
    assert list(info) == ["backend", "vendor", "threads", "hyperthreading", "brand", "physical_cores",
                          "logical_cores"]
    assert info["vendor"] == vendor()
    assert info["brand"] == (cpuinfo_field("model name") or info["brand"])
    assert info["physical_cores"] == physical_cores()
    assert info["logical_cores"] == logical_cores()
    assert info["hyperthreading"] is (physical_cores() < logical_cores())
    assert info["threads"] == thread_rule(2048, info["backend"])
    assert type(info["threads"]) is int


def test_math_backend_info_docstring(tx):
    assert tx.get_math_backend_info.__doc__ == (
        "Return information about the currently selected math backend.\n\n"
        "Returns a dict with keys:\n"
        '  - backend (str): "MKL" | "AOCL" | "Accelerate" | "OpenBLAS" | "RustParallel"\n'
        '  - vendor  (str): "Intel" | "AMD" | "Apple Silicon" | "Unknown"\n'
        "  - threads (int): thread count for a 2048x2048 matmul\n"
        "  - hyperthreading (bool): whether HT/SMT is active\n"
        "  - brand   (str): CPU brand string")
    assert tx.get_system_capabilities.__doc__ == "Get system capabilities as a Python dict"
    assert tx.get_capabilities_summary.__doc__ == "Get a human-readable summary of system capabilities"
    assert tx.set_backend_policy.__text_signature__ == "(policy)"
    assert tx.get_backend_policy.__text_signature__ == "()"


def probe_notices(chosen):
    """The notices of an unsteered choice on this machine."""
    lines = [f"[tarnix] CPU vendor detected: {vendor()}\n"]
    if vendor() == "AMD":
        lines += [f"[tarnix] AMD CPU detected but AOCL not found {DASH} install from:\n",
                  "         https://www.amd.com/en/developer/aocl.html\n",
                  "[tarnix] Falling back to OpenBLAS for now.\n"]
    if vendor() == "Intel":
        lines += [f"[tarnix] Intel CPU detected but MKL not found {DASH} install with:\n",
                  "         pip install mkl  OR  apt install intel-mkl\n",
                  "[tarnix] Falling back to OpenBLAS for now.\n"]
    found = next((p for p in OPENBLAS_FIXED if os.path.exists(p)), None)
    if found:
        lines.append(f"[tarnix] OpenBLAS found at {found} {ARROW} using OpenBLAS\n")
    else:
        lines += [f"[tarnix] No BLAS library found {DASH} using pure-Rust fallback.\n",
                  "         Install OpenBLAS for better performance:\n",
                  "         Ubuntu: sudo apt install libopenblas-dev\n"]
    return "".join(lines)


def vendor_libraries_present():
    aocl = ["/opt/aocl/lib/libblis-mt.so", "/opt/amd/aocl/aocl-linux-gcc/lib/libblis-mt.so",
            "/usr/lib/x86_64-linux-gnu/libblis-mt.so", "/usr/local/lib/libblis-mt.so", "/usr/lib/libblis.so"]
    mkl = ["/opt/intel/oneapi/mkl/latest/lib/intel64/libmkl_rt.so", "/opt/intel/mkl/lib/intel64/libmkl_rt.so",
           "/usr/lib/x86_64-linux-gnu/libmkl_rt.so", "/usr/lib/x86_64-linux-gnu/libmkl_rt.so.2",
           "/usr/local/lib/libmkl_rt.so"]
    return any(os.path.exists(p) for p in aocl + mkl)


OVERRIDE = "print(tx.get_math_backend_info()['backend']); tx.get_math_backend_info()"


@pytest.mark.parametrize("value, backend", [
    ("  OpenBLAS ", "OpenBLAS"),
    ("MKL", "MKL"),
    ("M\u212aL", "MKL"),
    ("blis", "AOCL"),
    ("vecLib", "Accelerate"),
    ("pure-rust", "RustParallel"),
])
def test_override_chooses_without_probing(value, backend):
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"TARNIX_BACKEND": value})
    assert out == backend + "\n"
    assert err == f"[tarnix] TARNIX_BACKEND override {ARROW} {backend}\n"


@pytest.mark.parametrize("value, shown", [("cuda", "cuda"), ("", ""), (" Cuda\t", "Cuda")])
def test_unknown_override_notice_then_probe(value, shown):
    if vendor_libraries_present():
        pytest.skip("a vendor library is installed here")
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"TARNIX_BACKEND": value})
    assert out == default_backend() + "\n"
    assert err == f"[tarnix] Unknown TARNIX_BACKEND='{shown}'; using auto-detection.\n" + probe_notices(out.strip())


def test_override_that_is_not_utf8_is_ignored_silently():
    if vendor_libraries_present():
        pytest.skip("a vendor library is installed here")
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"TARNIX_BACKEND": b"mkl\xff"})
    assert err == probe_notices(out.strip())


def test_notices_appear_once_and_only_when_the_choice_is_made():
    if vendor_libraries_present():
        pytest.skip("a vendor library is installed here")
    out, err = child(
        "import sys, _tarnix_ext as tx\n"
        "tx.get_system_capabilities(); tx.get_capabilities_summary(); tx.set_backend_policy(2)\n"
        "sys.stderr.write('before\\n'); sys.stderr.flush()\n"
        "for _ in range(3): tx.get_math_backend_info()\n")
    assert err == "before\n" + probe_notices(default_backend())


def test_vendor_library_found_below_its_root(tmp_path):
    (tmp_path / "lib" / "intel64").mkdir(parents=True)
    (tmp_path / "lib" / "intel64" / "libmkl_rt.so").write_bytes(b"")
    (tmp_path / "lib" / "libblis-mt.so").write_bytes(b"")
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"MKLROOT": str(tmp_path), "AOCL_ROOT": str(tmp_path)})
    if vendor() == "Intel":
        assert out == "MKL\n"
        assert err.endswith(f"[tarnix] Intel CPU + MKL found at {tmp_path}/lib/intel64/libmkl_rt.so {ARROW} using MKL\n")
    elif vendor() == "AMD":
        assert out == "AOCL\n"
        assert err.endswith(f"[tarnix] AMD CPU + AOCL found at {tmp_path}/lib/libblis-mt.so {ARROW} using AOCL\n")
    else:
        assert out == default_backend() + "\n"


def test_openblas_path_names_the_library(tmp_path):
    if vendor_libraries_present():
        pytest.skip("a vendor library is installed here")
    library = tmp_path / "libopenblas-custom.so"
    library.write_bytes(b"")
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"OPENBLAS_PATH": str(library)})
    assert out == "OpenBLAS\n"
    assert err.endswith(f"[tarnix] OpenBLAS found at {library} {ARROW} using OpenBLAS\n")
    out, err = child("import _tarnix_ext as tx\n" + OVERRIDE, {"OPENBLAS_PATH": str(tmp_path / "missing.so")})
    assert out == default_backend() + "\n" and str(tmp_path) not in err


def test_closed_standard_error_does_not_end_the_process():
    out, _ = child("import os; os.close(2)\nimport _tarnix_ext as tx\nprint(tx.get_math_backend_info()['backend'])",
                   {"TARNIX_BACKEND": "cuda"})
    assert out.strip() in ("MKL", "AOCL", "OpenBLAS", "RustParallel")


# ---- thread environment --------------------------------------------------------

PRODUCT = """
import ctypes, json, numpy as np, _tarnix_ext as tx
getenv = ctypes.CDLL(None).getenv
getenv.restype = ctypes.c_char_p
NAMES = [b"OMP_NUM_THREADS", b"OPENBLAS_NUM_THREADS", b"OPENBLAS_VERBOSE", b"MKL_NUM_THREADS", b"MKL_DYNAMIC",
         b"MKL_THREADING_LAYER", b"BLIS_NUM_THREADS", b"RAYON_NUM_THREADS"]
def env():
    values = {n.decode(): getenv(n) for n in NAMES}
    return {k: "-" if v is None else v.decode(errors="replace") for k, v in values.items()}
def product(m, k, n, policy=0):
    tx.set_backend_policy(policy)
    a, b, c = (np.ones(m * k, np.float32), np.ones(k * n, np.float32), np.zeros(m * n, np.float32))
    tx.array_matmul_2d_f32(a.ctypes.data, b.ctypes.data, c.ctypes.data, m, k, n)
    assert (c == k).all()
    return env()
"""


def test_environment_groups_written_once_by_the_first_product():
    if vendor_libraries_present():
        pytest.skip("a vendor library is installed here")
    snapshots, _ = child_json(PRODUCT + (
        "print(json.dumps([env(), product(300, 300, 300), product(4096, 100, 1), product(300, 300, 300, 5),"
        " product(300, 300, 300, 6), product(600, 600, 2, 8)]))"))
    before, first, later, mkl, aocl, rust = snapshots
    assert set(before.values()) == {"-"}
    chosen = default_backend()
    t = str(thread_rule(300, chosen))
    assert first["OMP_NUM_THREADS"] == t
    if chosen == "OpenBLAS":
        assert (first["OPENBLAS_NUM_THREADS"], first["OPENBLAS_VERBOSE"]) == (t, "0")
    assert later == first, "a later product with other sizes writes nothing"
    assert (mkl["MKL_NUM_THREADS"], mkl["MKL_DYNAMIC"], mkl["MKL_THREADING_LAYER"]) == (
        str(thread_rule(300, "MKL")), "FALSE", "INTEL")
    assert mkl["OMP_NUM_THREADS"] == t
    assert aocl["BLIS_NUM_THREADS"] == str(thread_rule(300, "AOCL"))
    assert rust["RAYON_NUM_THREADS"] == str(thread_rule(600, "RustParallel"))


def test_variables_that_hold_text_are_never_changed():
    values, _ = child_json(PRODUCT + "print(json.dumps(product(300, 300, 300, 1)))",
                           {"OMP_NUM_THREADS": "16", "OPENBLAS_NUM_THREADS": "", "OPENBLAS_VERBOSE": b"\xff"})
    assert values["OMP_NUM_THREADS"] == "16"
    assert values["OPENBLAS_NUM_THREADS"] == ""
    assert values["OPENBLAS_VERBOSE"] == "0", "a value that is not text is replaced"


# ---- policy ----------------------------------------------------------------------

@pytest.mark.parametrize("given, stored", [
    (0, 0), (1, 1), (3, 3), (8, 8), (9, 0), (255, 0), (True, 1), (np.uint8(7), 7), (np.int64(2), 2),
])
def test_policy_codes(tx, given, stored):
    tx.set_backend_policy(4)
    assert tx.set_backend_policy(given) is None
    assert tx.get_backend_policy() == stored
    tx.set_backend_policy(policy=0)


@pytest.mark.parametrize("given, error, text", [
    (256, OverflowError, "out of range integral type conversion attempted"),
    (-1, OverflowError, "out of range integral type conversion attempted"),
    (2 ** 40, OverflowError, None),
    (3.0, TypeError, "argument 'policy': "),
    ("3", TypeError, "argument 'policy': "),
    (None, TypeError, "argument 'policy': "),
])
def test_policy_refusals_keep_the_previous_policy(tx, given, error, text):
    tx.set_backend_policy(6)
    with pytest.raises(error) as caught:
        tx.set_backend_policy(given)
    if text:
        assert str(caught.value).startswith(text)
    assert tx.get_backend_policy() == 6
    tx.set_backend_policy(0)


def test_policy_functions_take_exact_arguments(tx):
    with pytest.raises(TypeError):
        tx.get_backend_policy(1)
    with pytest.raises(TypeError):
        tx.set_backend_policy()
    with pytest.raises(TypeError):
        tx.get_system_capabilities(1)


def test_policy_starts_at_default_in_every_process():
    out, _ = child("import _tarnix_ext as tx; print(tx.get_backend_policy())")
    assert out == "0\n"


# ---- the CPU backend's sum --------------------------------------------------------

SUM = """
import ctypes, json, numpy as np, _tarnix_ext as tx
v = np.ones(N, np.float32)
v[0] = 2.0 ** 24
SPECIAL
print(json.dumps([float(tx.array_sum_f32(v.ctypes.data, N)), float(tx.array_mean_f32(v.ctypes.data, N))]))
"""


def kahan_f32(values):
    s = c = np.float32(0.0)
    for x in values:
        y = np.float32(x - c)
        t = np.float32(s + y)
        c = np.float32(np.float32(t - s) - y)
        s = t
    return s


def chunked_ones_sum(n, compensated):
    """The float32 sum of [2^24, 1, 1, ...] in chunks of ceil(n / P), each summed
    with compensation or plainly (a plain sum never moves past 2^24), the chunk
    sums added in order from -0.0."""
    length = -(-n // logical_cores())
    total = np.float32(-0.0)
    for begin in range(0, n, length):
        count = min(length, n - begin)
        if begin == 0:
            first = np.ones(count, np.float32)
            first[0] = 2.0 ** 24
            chunk = kahan_f32(first) if compensated else np.float32(2 ** 24)
        else:
            chunk = np.float32(count)  # exact either way
        total = np.float32(total + chunk)
    return float(total)


@pytest.mark.parametrize("n, arena, compensated", [
    (999_999, None, None),
    (1_000_000, None, True),
    (1_000_001, "0", False),
    (1_000_001, "4", False),
])
def test_cpu_sum_chunks(n, arena, compensated):
    if compensated and -(-n // logical_cores()) * 4 > 1048576:
        pytest.skip("chunks longer than the arena on this machine")
    env = {"TARNIX_ARENA_SIZE": arena} if arena is not None else {}
    (total, mean), _ = child_json(SUM.replace("N", str(n)).replace("SPECIAL", ""), env)
    expected = 2.0 ** 24 if compensated is None else chunked_ones_sum(n, compensated)
    assert total == expected
    assert mean == float(np.float32(np.float32(expected) / np.float32(n)))


@pytest.mark.parametrize("special, expected", [
    ("v[500_000] = np.inf", math.inf),
    ("v[10] = np.inf; v[20] = -np.inf", None),
    ("v[3] = np.nan", None),
])
def test_cpu_sum_specials(special, expected):
    (total, _), _ = child_json(SUM.replace("N", "1_000_000").replace("SPECIAL", special))
    assert total == expected if expected is not None else math.isnan(total)


# Each chunk of ceil(n / P) values starts with 2^24, so a chunk summed plainly
# stays at 2^24 and a compensated one does not: the result shows which rule
# every chunk took. A worker that has no buffer (refused under a cap, or made
# after the variable changed) must still take the rule the call's arena size gives.
CHUNK_RULE = """
import json, os, numpy as np, _tarnix_ext as tx
n = 8 << 20
v = np.ones(n, np.float32)
v[::-(-n // os.sysconf("SC_NPROCESSORS_ONLN"))] = 2.0 ** 24
tx.CoreArray.ones([10]).sin()
CHANGE
print(json.dumps(sorted({float(tx.array_sum_f32(v.ctypes.data, n)) for _ in range(60)})))
"""


@pytest.mark.parametrize("change, arena", [
    pytest.param(LIMIT % {"headroom": 700 << 20}, str(256 << 20), marks=address_space_cap, id="cap after start"),
    pytest.param('os.environ["TARNIX_ARENA_SIZE"] = "0"', str(8 << 20), id="variable changed"),
])
def test_cpu_sum_chunk_rule_does_not_depend_on_which_worker_got_a_buffer(change, arena):
    env = {"RAYON_NUM_THREADS": "8", "TARNIX_ARENA_SIZE": arena}
    unchanged, _ = child(CHUNK_RULE.replace("CHANGE", ""), env)
    found, _ = child(CHUNK_RULE.replace("CHANGE", change), env)
    if found.strip() == "SKIP":
        pytest.skip("the address-space limit cannot be set here")
    assert len(json.loads(unchanged)) == 1
    assert json.loads(found) == json.loads(unchanged)

