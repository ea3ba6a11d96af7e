"""recommend_backend and analyse_workload: advice only, by fixed rules, on this
machine's processor features (read back from the analysis report itself)."""
import numpy as np
import pytest

from test_cuda import real_driver_installed

ARROW = "\u2192"
CHAIN = f"Cuda/Metal {ARROW} MKL {ARROW} OpenBLAS {ARROW} Faer {ARROW} SIMD {ARROW} Naive"


@pytest.fixture(scope="module")
def features(tx):
    lines = tx.analyse_workload(1, 1, 1).split("\n")
    return {"avx2": lines[2] == "AVX2: Yes", "avx512": lines[3] == "AVX512: Yes", "vendor": lines[1][5:]}


@pytest.fixture(scope="module")
def cpu_kernel(features):
    return "CustomAVX2" if features["avx2"] or features["avx512"] else "GenericCPU"


@pytest.mark.skipif(real_driver_installed(), reason="a CUDA driver is installed here")
@pytest.mark.parametrize(
    "flops, memory_bytes, expected",
    [
        (0, 0, "cpu"),
        (1, 2, "cpu"),
        (99999, 1, "cpu"),
        (1000, 524287, "cpu"),
        (1000, 524288, "Faer"),
        (1000, 1000000, "Faer"),
        (1000, 16777216, "OpenBLAS"),
        (100000, 1, "large"),
        (100000001, 1, "large"),
        (2**64 - 1, 2**64 - 1, "large"),
    ],
)
def test_recommendation_without_a_gpu(tx, cpu_kernel, features, flops, memory_bytes, expected):
    names = {"cpu": cpu_kernel, "large": "MKL" if features["avx512"] else "Faer"}
    for batched in (False, True, np.bool_(True)):
        assert tx.recommend_backend(flops, memory_bytes, batched) == names.get(expected, expected)


@pytest.mark.parametrize(
    "args, error, text",
    [
        ((1, 1, 0), TypeError, "argument 'is_batched': 'int' object is not an instance of 'bool'"),
        ((1, 1, None), TypeError, "argument 'is_batched'"),
        ((-1, 1, False), OverflowError, None),
        ((1, 2**64, False), OverflowError, None),
        ((1.0, 1, False), TypeError, "argument 'flops'"),
    ],
)
def test_recommendation_arguments(tx, args, error, text):
    with pytest.raises(error) as caught:
        tx.recommend_backend(*args)
    if text:
        assert str(caught.value).startswith(text)


def report(features, size, decision, reason, performance_class, gpu="None (N/A)"):
    yes_no = {True: "Yes", False: "No"}
    return (
        f"Hardware Summary:\nCPU: {features['vendor']}\nAVX2: {yes_no[features['avx2']]}\n"
        f"AVX512: {yes_no[features['avx512']]}\nGPU: {gpu}\n\nWorkload: {size}x{size} matmul\n\n"
        f"Decision:\n{ARROW} {decision} selected\nReason: {reason}\nExpected Performance Class: {performance_class}\n"
        f"Fallback Chain: {CHAIN}"
    )


def small_row(features, size, small):
    if features["avx2"]:
        return "Simd", f"Small matrix ({size} <= {small}) with SIMD features available", "Medium (Small Kernel)"
    return "Naive", f"Small matrix ({size} <= {small}) but no SIMD features detected", "Low"


@pytest.mark.skipif(real_driver_installed(), reason="a CUDA driver is installed here")
@pytest.mark.parametrize(
    "size, small, gpu_threshold",
    [(512, 256, 1024), (128, 256, 1024), (256, 256, 1024), (5000, 256, 1024), (0, 0, 0), (2**64 - 1, 2**64 - 1, 0)],
)
def test_analysis_report_without_a_gpu(tx, features, size, small, gpu_threshold):
    if size > small:
        row = ("Faer", "Pure Rust fallback (default safe)", "Medium")
    else:
        row = small_row(features, size, small)
    assert tx.analyse_workload(size, small, gpu_threshold) == report(features, size, *row)


def test_analysis_vendor_follows_the_processor(features):
    with open("/proc/cpuinfo") as f:
        vendor_id = next((line.split(":", 1)[1].strip() for line in f if line.startswith("vendor_id")), "")
    expected = {"GenuineIntel": "Intel", "AuthenticAMD": "Amd"}.get(vendor_id)
    if expected:
        assert features["vendor"] == expected
    else:
        assert features["vendor"] in ("Intel", "Amd", "Apple", "Unknown")


def test_analysis_arguments_are_named(tx):
    with pytest.raises(TypeError, match="^argument 'gpu_threshold'"):
        tx.analyse_workload(1, 2, "3")
    with pytest.raises(OverflowError):
        tx.analyse_workload(-1, 2, 3)


def test_docstrings(tx):
    assert tx.recommend_backend.__doc__ == "Recommend ideal backend using Hardware Scoring"
    assert tx.recommend_backend.__text_signature__ == "(flops, memory_bytes, is_batched)"
    assert tx.analyse_workload.__doc__ == "Run the optimizer and return the analysis report"
    assert tx.analyse_workload.__text_signature__ == "(matrix_size, small_threshold, gpu_threshold)"
