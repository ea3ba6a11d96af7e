"""The work-stealing pool: created by the first element-wise call with the
thread count the environment gives then, and kept for the life of the process.
Each case runs in a fresh interpreter."""
import os
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

CPUS = len(os.sched_getaffinity(0))

# Prints how many threads the pool added: a first call (of the given size)
# creates the pool, then the variable changes and more work runs.
PROBE = """
import os, _tarnix_ext as tx
def count(): return len(os.listdir("/proc/self/task"))
before = count()
first = tx.CoreArray([0.5] * %(n)d, [%(n)d])
first.arctan2(first)
os.environ["RAYON_NUM_THREADS"] = "5"
big = tx.CoreArray([0.5] * 400_000, [400_000])
for _ in range(4): big.arctan2(big)
print(count() - before)
"""


def probe(env, first_size=400_000):
    child_env = {k: v for k, v in os.environ.items() if not k.startswith(("RAYON_", "TARNIX_"))}
    child_env["PYTHONPATH"] = str(BUILD_DIR)
    child_env.update(env)
    done = subprocess.run([sys.executable, "-c", PROBE % {"n": first_size}], env=child_env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""  # the thread library writes no warnings of its own
    return int(done.stdout)


@pytest.mark.parametrize(
    "env, threads",
    [
        ({"RAYON_NUM_THREADS": "1"}, 1),
        ({"RAYON_NUM_THREADS": "3"}, 3),
        ({"RAYON_NUM_THREADS": "+2"}, 2),
        ({"RAYON_NUM_THREADS": "bad", "RAYON_RS_NUM_CPUS": "2"}, 2),
        ({"RAYON_RS_NUM_CPUS": "3"}, 3),
        ({"RAYON_NUM_THREADS": "0", "RAYON_RS_NUM_CPUS": "2"}, CPUS),  # 0: the default, second variable unread
        ({"RAYON_RS_NUM_CPUS": "0"}, CPUS),
        ({}, CPUS),
    ],
)
def test_thread_count_follows_the_environment(env, threads):
    # The calling thread takes part, so the pool adds T - 1 threads at most; the
    # later change of the variable changes nothing.
    added = probe(env)
    assert added <= threads - 1
    if threads <= 3:
        assert added == threads - 1


def test_more_threads_than_processors_are_honoured():
    t = CPUS + 4
    added = probe({"RAYON_NUM_THREADS": str(t)})
    assert CPUS - 1 < added <= t - 1


def test_an_empty_first_call_fixes_the_count():
    assert probe({"RAYON_NUM_THREADS": "2"}, first_size=0) == 1
