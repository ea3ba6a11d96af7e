import os
import pathlib
import subprocess
import sys

import pytest

BUILD_DIR = pathlib.Path(__file__).resolve().parents[2] / "build"


def run_child(code, env=None, python=sys.executable, path=None, with_stderr=False, cwd=None, stdin=None):
    """Runs code in a fresh interpreter that imports the built module (in folder cwd, with the
    text `stdin` as its standard input); returns stdout (and stderr, with_stderr)."""
    child_env = {k: v for k, v in os.environ.items() if not k.startswith(("RAYON_", "TARNIX_"))}
    child_env["PYTHONPATH"] = str(path or BUILD_DIR)
    child_env.update(env or {})
    done = subprocess.run([python, "-c", code], env=child_env, input=stdin, capture_output=True, text=True,
                          timeout=300, cwd=cwd)
    if done.returncode != 0:
        raise AssertionError(f"child failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return (done.stdout, done.stderr) if with_stderr else done.stdout


@pytest.fixture(scope="session")
def tx():
    import _tarnix_ext

    return _tarnix_ext
