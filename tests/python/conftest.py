import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest


def _build_dir():
    """The directory the module is imported from (PYTHONPATH: build, or
    build-sanitize under make sanitize); child processes import the same one."""
    spec = importlib.util.find_spec("_tarnix_ext")
    if spec and spec.origin:
        return pathlib.Path(spec.origin).resolve().parent
    return pathlib.Path(__file__).resolve().parents[2] / "build"


BUILD_DIR = _build_dir()

# make sanitize sets TARNIX_SANITIZED=1. A few tests cannot run under AddressSanitizer.
SANITIZED = os.environ.get("TARNIX_SANITIZED") == "1"


def not_under_sanitizer(reason):
    return pytest.mark.skipif(SANITIZED, reason=reason)


# ASan reserves terabytes of shadow memory at start and maps its own bookkeeping
# as it goes; under a capped address space it stops the process itself.
address_space_cap = not_under_sanitizer("AddressSanitizer cannot run under an address-space cap")

# Child code that lowers the address-space limit to what the child uses now plus
# a headroom, so the cases behave alike on any machine; prints SKIP and ends the
# child where no limit can be set.
LIMIT = """
import resource, sys
try:
    used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (used + %(headroom)d, resource.getrlimit(resource.RLIMIT_AS)[1]))
except (OSError, ValueError):
    print("SKIP"); sys.exit(0)
"""


def run_child(code, env=None, python=sys.executable, path=None, with_stderr=False, cwd=None, stdin=None):
    """Runs code in a fresh interpreter that imports the built module (in folder cwd, with the
    text `stdin` as its standard input); returns stdout (and stderr, with_stderr). A variable
    given as None is removed."""
    child_env = {k: v for k, v in os.environ.items() if not k.startswith(("RAYON_", "TARNIX_"))}
    child_env["PYTHONPATH"] = str(path or BUILD_DIR)
    for key, value in (env or {}).items():
        if value is None:
            child_env.pop(key, None)
        else:
            child_env[key] = value
    done = subprocess.run([python, "-c", code], env=child_env, input=stdin, capture_output=True, text=True,
                          timeout=300, cwd=cwd)
    if done.returncode != 0:
        raise AssertionError(f"child failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return (done.stdout, done.stderr) if with_stderr else done.stdout


@pytest.fixture(scope="session")
def tx():
    import _tarnix_ext

    return _tarnix_ext
