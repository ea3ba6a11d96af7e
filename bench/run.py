"""Runs every bench_*.py beside this file; each prints sections of ours against a peer
(NumPy, pandas or OpenBLAS), under one legend."""
import pathlib
import runpy
import sys

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
from timing import legend  # noqa: E402

legend()
for script in sorted(here.glob("bench_*.py")):
    runpy.run_path(str(script), run_name="__main__")
