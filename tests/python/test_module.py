import glob
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, run_child


def test_all_lists_functions_then_classes(tx):
    classes = ["CoreArray", "DType", "DataFrame", "Series", "GroupBy", "RngAlgorithm"]
    functions = [name for name in tx.__all__ if name not in classes]
    assert tx.__all__ == functions + [c for c in classes if c in tx.__all__]
    for name in tx.__all__:
        assert hasattr(tx, name)
    assert "sum_as_string" in functions


def test_module_docstring_states_the_contract(tx):
    lines = tx.__doc__.split("\n")
    assert len(lines) == 4 and lines[1] == ""
    assert lines[3] == "All function signatures use raw pointers for zero-copy performance."


@pytest.mark.parametrize(
    "a, b, expected",
    [(2, 3, "5"), (0, 0, "0"), (18446744073709551615, 1, "18446744073709551616"), (True, 7, "8")],
)
def test_sum_as_string(tx, a, b, expected):
    assert tx.sum_as_string(a, b) == expected
    assert tx.sum_as_string(b=b, a=a) == expected


def test_functions_report_signature_and_module(tx):
    assert tx.sum_as_string.__text_signature__ == "(a, b)"
    assert tx.sum_as_string.__module__ == "_tarnix_ext"
    assert tx.sum_as_string.__self__ is tx


def test_module_name_under_a_dotted_import(tmp_path):
    package = tmp_path / "pkg"
    package.mkdir()
    (package / "__init__.py").write_text("")
    shutil.copy(BUILD_DIR / "_tarnix_ext.abi3.so", package / "_tarnix_ext.abi3.so")
    out = run_child(
        "import pkg._tarnix_ext as t; print(t.__name__, t.sum_as_string.__module__, t.CoreArray.__module__)",
        path=tmp_path,
    )
    assert out.split() == ["pkg._tarnix_ext", "pkg._tarnix_ext", "builtins"]


def test_classes_are_builtins_and_final(tx):
    for name in ("CoreArray", "DType", "RngAlgorithm"):
        cls = getattr(tx, name)
        assert cls.__module__ == "builtins" and cls.__name__ == name
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


@pytest.mark.parametrize("name", ["DType", "RngAlgorithm"])
def test_classes_without_constructor_refuse_instantiation(tx, name):
    with pytest.raises(TypeError, match=re.escape(f"cannot create 'builtins.{name}' instances")):
        getattr(tx, name)()


def _interpreters():
    """Every CPython 3.11+ on this machine, by path."""
    seen, found = set(), []
    candidates = glob.glob("/usr/bin/python3.[0-9]*") + glob.glob("/usr/local/bin/python3.[0-9]*")
    candidates += glob.glob(os.path.expanduser("~/.pyenv/versions/*/bin/python3"))
    candidates += [p for p in [shutil.which("python3")] if p]
    for path in candidates:
        if not re.search(r"python3(\.\d+)?$", path) or not os.access(path, os.X_OK):
            continue
        try:
            probe = subprocess.run(
                [path, "-c", "import sys, platform; print(platform.python_implementation(), sys.version_info >= (3, 11), sys.executable)"],
                capture_output=True, text=True, timeout=30,
            )
        except OSError:
            continue
        fields = probe.stdout.split()
        if probe.returncode == 0 and fields[:2] == ["CPython", "True"]:
            real = os.path.realpath(fields[2])
            if real not in seen:
                seen.add(real)
                found.append(path)
    return found


@pytest.mark.parametrize("python", _interpreters())
def test_imports_in_every_cpython_311_or_newer(python):
    out = run_child("import _tarnix_ext as t; print(t.sum_as_string(1, 2))", python=python)
    assert out.strip() == "3"
