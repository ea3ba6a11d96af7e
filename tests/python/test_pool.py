"""The work-stealing pool: created by the first element-wise call with the
thread count the environment gives then, and kept for the life of the process.
Each case runs in a fresh interpreter."""
import json
import os
import re
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, LIMIT, address_space_cap, not_under_sanitizer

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


# ---- thread counts the system cannot honour ----


# Every parallel path the pool serves, as digests of the bytes of its results.
WORK = """
import ctypes, hashlib, json, os
def digest(a):
    return hashlib.sha256(ctypes.string_at(a.data_ptr, 4 * a.element_count)).hexdigest()
x = tx.CoreArray.ones([10**6]).sin()
tasks = len(os.listdir("/proc/self/task"))
mixed = tx.CoreArray([(i * 7919 % 300_007) * 0.37 - 5e4 for i in range(300_001)], [300_001])
print(json.dumps({
    "tasks": tasks,
    "sin": digest(x),
    "add": digest(x.add(x)),
    "uniform": digest(tx.random_uniform_f32([1_000_003], 7)),
    "normal": digest(tx.random_normal_f32([300_001], 5)),
    "sort": digest(mixed.sort()),
}))
"""


def child(code, env):
    child_env = {k: v for k, v in os.environ.items() if not k.startswith(("RAYON_", "TARNIX_", "OPENBLAS_"))}
    child_env["PYTHONPATH"] = str(BUILD_DIR)
    # The linear-algebra library's own threads stay out of the limited address space.
    child_env["OPENBLAS_NUM_THREADS"] = "1"
    child_env.update(env)
    return subprocess.run([sys.executable, "-c", code], env=child_env, capture_output=True, text=True, timeout=60)


def work_results(env, headroom=None):
    code = "import _tarnix_ext as tx\n" + (LIMIT % {"headroom": headroom} if headroom else "") + WORK
    done = child(code, env)
    assert done.returncode == 0, done.stderr
    if done.stdout.strip() == "SKIP":
        pytest.skip("the address-space limit cannot be set here")
    return json.loads(done.stdout), done.stderr


NOTICE = re.compile(r"\[tarnix\] work pool started (\d+) of (\d+) threads\n")


@pytest.mark.parametrize(
    "requested, headroom",
    [
        (65535, 1 << 30),  # some workers fit, far from all
        (65535, 3 << 29),
        (8, 100 << 20),  # no room for a single worker: all runs on the calling thread
        (2, 100 << 20),
    ],
    ids=["65535-in-1GiB", "65535-in-1.5GiB", "8-in-100MiB", "2-in-100MiB"],
)
def test_a_pool_that_cannot_start_every_thread_runs_with_those_that_started(requested, headroom):
    got, err = work_results({"RAYON_NUM_THREADS": str(requested)}, headroom)
    notice = NOTICE.fullmatch(err)
    assert notice, err  # the notice, once, and nothing else
    started = int(notice.group(1))
    assert int(notice.group(2)) == requested
    assert 1 <= started < requested
    assert got["tasks"] == started  # the caller and its started workers, no more
    # Element-wise results and sorts do not depend on the thread count; the
    # random arrays are those of a pool of the started count.
    single, _ = work_results({"RAYON_NUM_THREADS": "1"})
    same_count, quiet = work_results({"RAYON_NUM_THREADS": str(started)})
    assert quiet == ""
    for key in ("sin", "add", "sort"):
        assert got[key] == single[key], key
    assert got["uniform"] == same_count["uniform"]
    assert got["normal"] == same_count["normal"]


def test_a_pool_that_starts_every_thread_says_nothing():
    got, err = work_results({"RAYON_NUM_THREADS": "3"}, 1 << 30)
    assert err == ""
    assert got["tasks"] == 3


# ---- memory that runs out ----

# Each case fills more than the child has room for; the child then goes on.
SHORTAGE = """
import _tarnix_ext as tx
big = [0.5] * 20_000_000
""" + LIMIT % {"headroom": 48 << 20} + """
try:
    %(attempt)s
except BaseException as e:
    print(type(e).__name__, str(e), sep=":")
print(tx.CoreArray.ones([1000]).sin().to_list()[0])
"""


@pytest.mark.parametrize(
    "attempt, text",
    [
        pytest.param("tx.CoreArray(big, [len(big)])", "Could not obtain memory", marks=not_under_sanitizer(
            "AddressSanitizer's operator new stops the process instead of throwing std::bad_alloc")),
        ("tx.CoreArray.ones([10**9])", None),
        ("tx.random_uniform_f32([10**9], 1)", None),
        ("tx.CoreArray.ones([10**7]).sin().sin().sin().sin()", None),
    ],
    ids=["from-list", "ones", "random", "element-wise"],
)
def test_running_out_of_memory_raises_memory_error(attempt, text):
    done = child(SHORTAGE % {"attempt": attempt}, {"RAYON_NUM_THREADS": "4"})
    assert done.returncode == 0, done.stderr
    if done.stdout.strip() == "SKIP":
        pytest.skip("the address-space limit cannot be set here")
    failure, after = done.stdout.splitlines()
    kind, _, message = failure.partition(":")
    assert kind == "MemoryError"
    if text is not None:
        assert message == text
    assert float(after) == pytest.approx(0.8414709568023682)


def test_a_child_made_by_fork_runs_the_work_itself_with_the_same_results():
    # The forked child has none of the pool's workers; its loops must not wait for them.
    code = f"""
import _tarnix_ext as tx, os, signal
{WORK}
read_end, write_end = os.pipe()
pid = os.fork()
if pid == 0:
    signal.alarm(20)
    os.dup2(write_end, 1)
    exec({WORK!r})
    os._exit(0)
os.close(write_end)
with os.fdopen(read_end) as pipe:
    print(pipe.read().strip())
print(os.waitpid(pid, 0)[1])
"""
    done = child(code, {"RAYON_NUM_THREADS": "4"})
    assert done.returncode == 0, done.stderr
    parent, forked, status = done.stdout.strip().splitlines()
    assert status == "0"
    parent, forked = json.loads(parent), json.loads(forked)
    assert parent.pop("tasks") == 4 and forked.pop("tasks") == 1
    assert forked == parent


# ---- the scratch arena under an address-space limit ----

LARGE_ARENA = """
import resource, sys
try:
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, resource.getrlimit(resource.RLIMIT_AS)[1]))
except (OSError, ValueError):
    print("SKIP"); sys.exit(0)
import _tarnix_ext as tx
tx.CoreArray.ones([10**6]).sin()
print(tx.CoreArray.zeros([1 << 29]).nbytes)
"""


@address_space_cap
def test_workers_make_no_arena_buffer_before_they_need_one():
    # 256 MiB arenas on 8 threads would take 1.75 GiB of the 3 GiB at the
    # workers' start; sin holds only the caller's, so 2 GiB still fit.
    done = child(LARGE_ARENA, {"RAYON_NUM_THREADS": "8", "TARNIX_ARENA_SIZE": str(256 << 20)})
    assert done.returncode == 0, done.stderr
    if done.stdout.strip() == "SKIP":
        pytest.skip("the address-space limit cannot be set here")
    assert done.stdout.split() == [str(2 << 30)]
