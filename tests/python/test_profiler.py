"""Profiling of the raw-buffer functions and the JSON report."""
import json
import re
import threading

import numpy as np
import pytest

from conftest import run_child
from profile_io import counts, profiled  # noqa: F401 (fixture)

F32 = np.float32
X = np.arange(10, dtype=F32)
A = X.ctypes.data

UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
TIMESTAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00"


def report(tx, context=None):
    return json.loads(tx.get_profile_report(context))


def test_fresh_process_records_nothing_until_enabled():
    out = run_child(
        "import json, numpy as np, _tarnix_ext as t\n"
        "x = np.ones(10, dtype=np.float32)\n"
        "t.array_sum_f32(x.ctypes.data, 10)\n"
        "print(t.get_profile_report())\n")
    pattern = ('{\n  "metadata": {\n    "session_id": "' + UUID + '",\n    "start_timestamp": "' + TIMESTAMP +
               '",\n    "version": "3.0.0",\n    "context": null\n  },\n  "operations": {},\n'
               '  "total_time_ms": 0.0,\n  "operation_count": 0\n}\n')
    assert re.fullmatch(pattern, out), out


def test_one_operation_report_text(tx, profiled):
    tx.array_sum_f32(A, 10)
    text = tx.get_profile_report()
    number = r"(0|[1-9]\d*)\.\d+"
    pattern = ('{\n  "metadata": {\n    "session_id": "' + UUID + '",\n    "start_timestamp": "' + TIMESTAMP +
               '",\n    "version": "3.0.0",\n    "context": null\n  },\n  "operations": {\n    "sum": {\n'
               '      "operation": "sum",\n      "count": 1,\n'
               f'      "total_time_ms": {number},\n      "avg_time_ms": {number},\n'
               f'      "min_time_ms": {number},\n      "max_time_ms": {number},\n'
               '      "primary_backend": "CPU",\n      "percent_total": (100\\.0|0\\.0)\n    }\n  },\n'
               f'  "total_time_ms": {number},\n  "operation_count": 1\n}}')
    assert re.fullmatch(pattern, text), text


def test_statistics_identities(tx, profiled):
    for _ in range(3):
        tx.array_sum_f32(A, 10)
    tx.array_dot_product_f32(A, A, 10)
    tx.array_sum_i32(np.ones(5, dtype=np.int32).ctypes.data, 5)
    doc = report(tx)
    ops = doc["operations"]
    assert set(ops) == {"sum", "dot_product"}
    assert doc["operation_count"] == 2
    assert ops["sum"]["count"] == 4 and ops["dot_product"]["count"] == 1
    for name, op in ops.items():
        assert op["operation"] == name
        assert op["primary_backend"] == "CPU"
        assert op["avg_time_ms"] == op["total_time_ms"] / op["count"]
        assert 0.0 <= op["min_time_ms"] <= op["avg_time_ms"] <= op["max_time_ms"]
        expected = op["total_time_ms"] / doc["total_time_ms"] * 100 if doc["total_time_ms"] > 0 else 0.0
        assert op["percent_total"] == expected
    assert sum(op["total_time_ms"] for op in ops.values()) == pytest.approx(doc["total_time_ms"])


def test_reports_differ_in_session_and_change_nothing(tx, profiled):
    tx.array_sum_f32(A, 10)
    first, second = report(tx), report(tx)
    assert first["metadata"]["session_id"] != second["metadata"]["session_id"]
    assert first["operations"] == second["operations"]


@pytest.mark.parametrize("label", ["warm", "", "a\x00b", "quote\" back\\ tab\t é"],
                         ids=["text", "empty", "embedded_nul", "escapes"])
def test_context_selects_records_byte_for_byte(tx, profiled, label):
    tx.set_profile_context(label)
    tx.array_sum_f32(A, 10)
    tx.set_profile_context(label + "x")
    tx.array_any(A, 10)
    tx.set_profile_context(None)
    tx.array_all(A, 10)
    text = tx.get_profile_report(label)
    doc = json.loads(text)
    assert doc["metadata"]["context"] == label
    assert set(doc["operations"]) == {"sum"}
    assert set(counts(tx)) == {"sum", "any", "all"}
    assert counts(tx, "nobody") == {}


def test_set_profile_context_defaults_to_absent(tx, profiled):
    tx.set_profile_context("warm")
    tx.set_profile_context()
    tx.array_sum_f32(A, 10)
    assert counts(tx, "warm") == {}
    assert counts(tx, "") == {}
    assert counts(tx) == {"sum": 1}


@pytest.mark.parametrize("bad", [5, b"warm", 1.5])
def test_set_profile_context_refuses_other_types_and_keeps_the_label(tx, profiled, bad):
    tx.set_profile_context("kept")
    with pytest.raises(TypeError, match=r"^argument 'context': "):
        tx.set_profile_context(bad)
    tx.array_sum_f32(A, 10)
    assert counts(tx, "kept") == {"sum": 1}


def test_get_profile_report_refuses_other_types(tx):
    with pytest.raises(TypeError, match=r"^argument 'context': 'int' object is not an instance of 'str'$"):
        tx.get_profile_report(3)


def test_labels_belong_to_their_thread(tx, profiled):
    tx.set_profile_context("main")
    seen = []

    def work():
        tx.array_any(A, 10)  # a new thread starts without a label
        tx.set_profile_context("worker")
        tx.array_all(A, 10)
        seen.append(True)

    t = threading.Thread(target=work)
    t.start()
    t.join()
    tx.array_sum_f32(A, 10)
    assert seen
    assert counts(tx, "main") == {"sum": 1}
    assert counts(tx, "worker") == {"all": 1}
    assert counts(tx) == {"sum": 1, "any": 1, "all": 1}


def test_disable_keeps_records_and_clear_keeps_the_flag(tx, profiled):
    tx.array_sum_f32(A, 10)
    tx.disable_profiling()
    tx.disable_profiling()
    tx.array_sum_f32(A, 10)
    assert counts(tx) == {"sum": 1}
    tx.clear_profile()
    assert counts(tx) == {}
    tx.enable_profiling()
    tx.clear_profile()
    tx.array_sum_f32(A, 10)
    assert counts(tx) == {"sum": 1}


def test_module_functions_return_none_and_have_no_docstring(tx):
    names = ["enable_profiling", "disable_profiling", "clear_profile", "set_profile_context", "get_profile_report"]
    assert all(getattr(tx, n).__doc__ is None for n in names)
    assert tx.disable_profiling() is None and tx.clear_profile() is None and tx.set_profile_context() is None
