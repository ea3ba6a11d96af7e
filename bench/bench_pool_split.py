"""Element-wise calls on the work pool against the same calls on one thread.

Each side runs in fresh child processes, since the pool reads RAYON_NUM_THREADS once, when
it is created: the pool side with the processors this process may use, the other with
RAYON_NUM_THREADS=1. A user's process is one sample of where the pool's threads land, so
each side is measured over many processes (12 by default), started alternately. Each
process times batches of calls made back to back (so the workers stay awake between calls)
and reports the best of its 7 batches, per call. A row gives the median over the processes
of each side and their ratio, then how many pool processes took more than 1.1 times the
one-thread median and the range of their single ratios to it.

    bench_pool_split.py [--processes P] [--ops add,exp] [--sizes 2048,4096]

With --costs it prints instead what one value costs each element-wise method on one thread,
in nanoseconds, with operands and result in the first caches (the slope of the time per call
between 4096 and 65536 values): the costs the grains and split points in
src/core/kernels/elementwise/map.h are derived from.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

OPS = ["add", "exp", "sin", "sqrt"]
SIZES = [2048, 4096, 8192, 16384, 32768, 65536, 10**5, 10**6, 10**7]
# Calls per timed batch: about 2e6 values' work, at least one call.
BATCH_VALUES = 2_000_000
BATCHES = 7


def per_call(call, n, batches=BATCHES):
    """Seconds per call of `call` on n values: calls back to back, first enough to wake the
    workers (later calls find them awake), then the best of `batches` timed batches."""
    from timing import best_ms

    number = max(1, BATCH_VALUES // n)
    for _ in range(number):
        call()
    return best_ms(call, repeat=batches, number=number) / 1e3


def child(ops, sizes):
    """Prints [seconds per call] for each (op, size), best of BATCHES batches."""
    import numpy as np

    import _tarnix_ext as tx

    rng = np.random.default_rng(0)
    most = max(sizes)
    a_np = rng.uniform(-10, 10, most).astype(np.float32)
    b_np = rng.uniform(-10, 10, most).astype(np.float32)
    pos_np = rng.uniform(0.01, 100, most).astype(np.float32)
    best = {}
    for n in sizes:
        a, b, pos = (tx.CoreArray(v[:n], [n]) for v in (a_np, b_np, pos_np))
        for op in ops:
            call = {"add": lambda: a.add(b), "exp": a.exp, "sin": a.sin, "sqrt": pos.sqrt}[op]
            best[f"{op} {n}"] = per_call(call, n)
    print(json.dumps([best[f"{op} {n}"] for op in ops for n in sizes]))


COST_SIZES = (4096, 65536)
# The methods of one Float32 operand, of two, and those that take every element type;
# the range their operands are drawn from where it is not [-10, 10].
UNARY = ["neg", "abs", "square", "reciprocal", "degrees_op", "radians_op", "sign_op", "logical_not", "bitwise_not",
         "floor_op", "ceil_op", "trunc_op", "round_op", "rint", "is_even", "is_odd", "exp2", "expm1", "log2", "log10",
         "log1p", "cos", "tan", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "arcsinh", "arccosh", "arctanh",
         "cbrt"]
BINARY = ["add", "sub", "mul", "div", "eq", "ne", "lt", "le", "gt", "ge", "logical_and", "logical_or", "logical_xor",
          "copysign", "bitwise_and", "bitwise_or", "bitwise_xor", "left_shift", "right_shift", "mod_op", "floor_div",
          "hypot", "power", "arctan2"]
ANY_DTYPE = ["sqrt", "exp", "log", "sin"]
DTYPES = ["Float32", "Float64", "Int32", "Int64", "Bool"]
DOMAIN = {"arcsin": (-1, 1), "arccos": (-1, 1), "arctanh": (-1, 1), "arccosh": (1, 100), "log": (0.01, 100),
          "log2": (0.01, 100), "log10": (0.01, 100), "log1p": (0, 100), "sqrt": (0, 100), "power": (0.01, 10)}


def cost_child():
    """Prints {method, or method:dtype for those of every element type: ns per value}; run
    with RAYON_NUM_THREADS=1, so every call stays on one thread."""
    import ctypes

    import numpy as np

    import _tarnix_ext as tx

    def array(name, n, seed, dtype="Float32"):
        lo, hi = DOMAIN.get(name, (-10, 10))
        values = np.random.default_rng(seed).uniform(lo, hi, n)
        values = {"Float32": np.float32, "Float64": np.float64, "Int32": np.int32, "Int64": np.int64,
                  "Bool": np.bool_}[dtype](values.round() if dtype in ("Int32", "Int64", "Bool") else values)
        if dtype == "Float32":
            return tx.CoreArray(values, [n])
        out = tx.CoreArray.zeros([n], getattr(tx.DType, dtype))
        ctypes.memmove(out.data_ptr, values.ctypes.data, values.nbytes)
        return out

    def calls(name, n):
        if name in UNARY:
            return [getattr(array(name, n, 1), name)]
        if name in BINARY:
            x, y = array(name, n, 1), array(name, n, 2)
            return [lambda: getattr(x, name)(y)]
        if name == "pow":
            x = array("power", n, 1)
            return [lambda: x.pow(2.5)]
        if name == "clip":
            x = array(name, n, 1)
            return [lambda: x.clip(-1.0, 1.0)]
        return [getattr(array(name, n, 1, dtype), name) for dtype in DTYPES]

    costs = {}
    for name in UNARY + BINARY + ["pow", "clip"] + ANY_DTYPE:
        small, large = (calls(name, n) for n in COST_SIZES)
        keys = [name] if len(small) == 1 else [f"{name}:{d}" for d in DTYPES]
        for key, s, l in zip(keys, small, large):
            slope = ((per_call(l, COST_SIZES[1], 2 * BATCHES) - per_call(s, COST_SIZES[0], 2 * BATCHES))
                     / (COST_SIZES[1] - COST_SIZES[0]))
            costs[key] = slope * 1e9
    print(json.dumps(costs))


def costs():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from timing import line, section

    env = dict(os.environ, RAYON_NUM_THREADS="1")
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--cost-child"], env=env, capture_output=True,
                          text=True, check=True)
    section("element-wise methods: ns per value on one thread (slope from 4096 to 65536 values)", None, "ns")
    for key, ns in json.loads(done.stdout).items():
        line(key, f"{ns:.3f}")


def run_child(threads, ops, sizes):
    env = dict(os.environ)
    env.pop("RAYON_RS_NUM_CPUS", None)
    if threads is None:
        env.pop("RAYON_NUM_THREADS", None)
    else:
        env["RAYON_NUM_THREADS"] = str(threads)
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", "--ops", ",".join(ops),
                           "--sizes", ",".join(map(str, sizes))], env=env, capture_output=True, text=True,
                          check=True)
    return json.loads(done.stdout)


def main(processes, ops, sizes):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from timing import section, significant, times_row

    pool, one = [], []
    for r in range(processes):
        sides = [(pool, None), (one, 1)]
        for times, threads in sides if r % 2 == 0 else reversed(sides):
            times.append(run_child(threads, ops, sizes))
    section(f"element-wise calls back to back on the pool of {len(os.sched_getaffinity(0))} threads, median of "
            f"{processes} processes a side", "1 thread", "us",
            extra="pool processes over 1.1x the 1-thread median, range of their ratios")
    cases = [(op, n) for op in ops for n in sizes]
    for i, (op, n) in enumerate(cases):
        pool_median = statistics.median(p[i] for p in pool)
        one_median = statistics.median(o[i] for o in one)
        ratios = [p[i] / one_median for p in pool]
        over = sum(ratio > 1.1 for ratio in ratios)
        size = f"1e{len(str(n)) - 1}" if n >= 10**5 and n == 10 ** (len(str(n)) - 1) else str(n)
        times_row(f"{op} {size} f32", pool_median, one_median,
                  extra=f"{over:>2} of {processes}, {significant(min(ratios))}-{significant(max(ratios))}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--child", action="store_true")
    parser.add_argument("--costs", action="store_true")
    parser.add_argument("--cost-child", action="store_true")
    parser.add_argument("--processes", type=int, default=12)
    parser.add_argument("--ops", default=",".join(OPS))
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)))
    args = parser.parse_args(sys.argv[1:] if os.path.basename(sys.argv[0]) == os.path.basename(__file__) else [])
    ops, sizes = args.ops.split(","), [int(s) for s in args.sizes.split(",")]
    if args.child:
        child(ops, sizes)
    elif args.cost_child:
        cost_child()
    elif args.costs:
        costs()
    else:
        main(args.processes, ops, sizes)
