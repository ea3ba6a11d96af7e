"""Seeded random arrays: random_uniform_f32 and random_normal_f32."""
import ctypes
import json
import math
import struct
from collections import Counter

import numpy as np
import pytest

import _tarnix_ext as tx
from conftest import run_child

PCG64 = tx.RngAlgorithm.PCG64
XOSHIRO = tx.RngAlgorithm.Xoshiro256PP
MASK32 = (1 << 32) - 1
MASK64 = (1 << 64) - 1
MASK128 = (1 << 128) - 1
SEEDS = [0, 1, MASK64]


# ---- a reference in plain Python, written from the algorithms' description ----

def rotr(value, count, bits):
    count %= bits
    mask = (1 << bits) - 1
    return ((value >> count) | (value << (bits - count))) & mask


def rotl64(value, count):
    return rotr(value, 64 - count, 64)


def bits_to_double(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def splitmix_mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    return z ^ (z >> 31)


class RefXoshiro:
    def __init__(self, v):
        gamma = 0x9E3779B97F4A7C15
        self.s = [splitmix_mix((v + k * gamma) & MASK64) for k in (1, 2, 3, 4)]
        assert any(self.s)

    def next64(self):
        s = self.s
        result = (rotl64((s[0] + s[3]) & MASK64, 23) + s[0]) & MASK64
        t = (s[1] << 17) & MASK64
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl64(s[3], 45)
        return result

    def next32(self):
        return self.next64() >> 32


class RefPcg64:
    M = 0x2360ED051FC65DA4_4385DF649FCCF645

    def __init__(self, v):
        p = v
        words = []
        for _ in range(8):
            p = (p * 0x5851F42D4C957F2D + 0xA17654E46FBE17F3) & MASK64
            words.append(rotr(((p ^ (p >> 18)) >> 27) & MASK32, p >> 59, 32))
        state = sum(w << (32 * j) for j, w in enumerate(words[:4]))
        self.inc = sum(w << (32 * j) for j, w in enumerate(words[4:])) | 1
        self.state = (state + self.inc) & MASK128
        self.state = (self.state * self.M + self.inc) & MASK128

    def next64(self):
        self.state = (self.state * self.M + self.inc) & MASK128
        s = self.state
        return rotr((s >> 64) ^ (s & MASK64), s >> 122, 64)

    def next32(self):
        return self.next64() & MASK32


REF_GENERATORS = {"PCG64": RefPcg64, "Xoshiro256PP": RefXoshiro}


def ziggurat_tables():
    r, v = 3.654152885361009, 0.00492867323399

    def f(x):
        return math.exp(-x * x / 2)

    xs = [v / f(r), r]
    while len(xs) < 256:
        xs.append(math.sqrt(-2 * math.log(v / xs[-1] + f(xs[-1]))))
    xs.append(0.0)
    fs = [0.000477467764586655] + [f(x) for x in xs[1:]]
    fs[3], fs[94] = 0.004037972593371872, 0.2064054063986793
    return xs, fs


ZIG_X, ZIG_F = ziggurat_tables()
ZIG_R = ZIG_X[1]


def ref_uniform(g, paths=None):
    return (g.next32() >> 8) * 2.0**-24


def ref_open01(g):
    return bits_to_double(0x3FF0000000000000 | (g.next64() >> 12)) - (1 - 2.0**-53)


def ref_normal(g, paths=None):
    """A standard normal double; `paths` counts the branches taken."""
    while True:
        b = g.next64()
        i = b & 0xFF
        u = bits_to_double(0x4000000000000000 | (b >> 12)) - 3.0
        x = u * ZIG_X[i]
        if abs(x) < ZIG_X[i + 1]:
            return x
        if i == 0:
            if paths is not None:
                paths["tail"] += 1
            while True:
                t = math.log(ref_open01(g)) / ZIG_R
                y = math.log(ref_open01(g))
                if not t * t > -2 * y:
                    break
            return t - ZIG_R if u < 0 else ZIG_R - t
        h = (g.next64() >> 11) * 2.0**-53
        if math.exp((x * x) * -0.5) > (ZIG_F[i] - ZIG_F[i + 1]) * h + ZIG_F[i + 1]:
            if paths is not None:
                paths["wedge accepted"] += 1
            return x
        if paths is not None:
            paths["wedge rejected"] += 1


REF_SAMPLERS = {"uniform": ref_uniform, "normal": ref_normal}


def ref_chunk(sampler, algo_name, seed, count, paths=None):
    g = REF_GENERATORS[algo_name](seed)
    return np.array([REF_SAMPLERS[sampler](g, paths) for _ in range(count)], dtype=np.float32)


def values(array):
    """The array's Float32 values, copied out of its buffer."""
    n = array.element_count
    if n == 0:
        return np.zeros(0, dtype=np.float32)
    return np.ctypeslib.as_array((ctypes.c_float * n).from_address(array.data_ptr)).copy()


FUNCTIONS = {"uniform": tx.random_uniform_f32, "normal": tx.random_normal_f32}
ALGOS = {"PCG64": PCG64, "Xoshiro256PP": XOSHIRO}


def child_arrays(threads, requests, prelude=""):
    """Runs the requests (function key, shape, seed, algo name) in a child whose
    pool has `threads` threads; returns each result's values."""
    code = f"""
import json, ctypes
import _tarnix_ext as tx
{prelude}
out = []
for fn, shape, seed, algo in {requests!r}:
    f = {{"uniform": tx.random_uniform_f32, "normal": tx.random_normal_f32}}[fn]
    a = f(shape, seed, getattr(tx.RngAlgorithm, algo))
    n = a.element_count
    out.append(ctypes.string_at(a.data_ptr, 4 * n).hex() if n else "")
print(json.dumps(out))
"""
    env = {"RAYON_NUM_THREADS": str(threads)} if threads is not None else {}
    lines = run_child(code, env=env).strip().splitlines()
    return [np.frombuffer(bytes.fromhex(h), dtype=np.float32) for h in json.loads(lines[-1])]


def assert_same_bits(got, expected):
    got, expected = np.asarray(got, np.float32), np.asarray(expected, np.float32)
    assert got.shape == expected.shape
    differ = np.nonzero(got.view(np.uint32) != expected.view(np.uint32))[0]
    assert differ.size == 0, f"first differences at {differ[:5]}: {got[differ[:5]]} vs {expected[differ[:5]]}"


# ---- the reference itself ----

def test_reference_pcg64_step_matches_numpy():
    # NumPy's PCG64 bit generator runs the same 128-bit step and XSL-RR output.
    ref = RefPcg64(12345)
    bg = np.random.PCG64()
    bg.state = {"bit_generator": "PCG64", "state": {"state": ref.state, "inc": ref.inc},
                "has_uint32": 0, "uinteger": 0}
    assert [int(v) for v in bg.random_raw(8)] == [ref.next64() for _ in range(8)]


def test_reference_tables_match_the_established_rows():
    rows = {0: (3.91075795953709, 0.000477467764586655), 1: (3.654152885361009, 0.001260285930498598),
            2: (3.4492782985609645, 0.002609072746106363), 127: (1.5421281532263476, 0.3045013919778963),
            128: (1.5353425714388431, 0.30769741250555377), 255: (0.2152418959132738, 0.9771017012827313),
            256: (0.0, 1.0)}
    for i, (x, f) in rows.items():
        assert (ZIG_X[i], ZIG_F[i]) == (x, f), i


# ---- golden vectors: one chunk (T = 1) against the reference ----

GOLDEN_LENGTH = {"uniform": 64, "normal": 3000}  # long enough for wedge and tail samples
GOLDEN_CASES = [(fn, algo, seed) for fn in ("uniform", "normal") for algo in ALGOS for seed in SEEDS]


@pytest.fixture(scope="module")
def golden_arrays():
    requests = [(fn, [GOLDEN_LENGTH[fn]], seed, algo) for fn, algo, seed in GOLDEN_CASES]
    return dict(zip(GOLDEN_CASES, child_arrays(1, requests)))


@pytest.mark.parametrize("case", GOLDEN_CASES, ids=lambda case: "-".join(map(str, case)))
def test_golden_vector_matches_the_reference(golden_arrays, case):
    fn, algo, seed = case
    assert_same_bits(golden_arrays[case], ref_chunk(fn, algo, seed, GOLDEN_LENGTH[fn]))


def test_normal_golden_vectors_cover_every_branch():
    paths = Counter()
    for fn, algo, seed in GOLDEN_CASES:
        if fn == "normal":
            ref_chunk(fn, algo, seed, GOLDEN_LENGTH[fn], paths)
    assert paths["tail"] > 0 and paths["wedge accepted"] > 0 and paths["wedge rejected"] > 0


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("algo", ALGOS)
def test_zero_dim_array_is_the_first_sample_of_the_seed(fn, algo):
    for seed in SEEDS:
        a = FUNCTIONS[fn]([], seed, ALGOS[algo])
        assert a.shape == [] and a.dtype == tx.DType.Float32
        assert_same_bits(values(a), ref_chunk(fn, algo, seed, 1))


# ---- chunks and the pool's thread count ----

def test_chunks_under_four_threads_are_short_arrays_of_their_seeds():
    # Under T = 4, [8] is cut into chunks of 2 and [2, 5] (10 elements) into
    # chunks of 3, 3, 3 and 1; chunk c is what T = 1 gives for seed + c.
    seed = MASK64  # chunk 1 is seeded with 0, chunk 2 with 1
    chunks = {(8,): [2, 2, 2, 2], (2, 5): [3, 3, 3, 1]}
    cases = [(fn, algo, shape) for fn in FUNCTIONS for algo in ALGOS for shape in chunks]
    four = child_arrays(4, [(fn, list(shape), seed, algo) for fn, algo, shape in cases])
    singles = [(fn, [length], (seed + c) & MASK64, algo)
               for fn, algo, shape in cases for c, length in enumerate(chunks[shape])]
    pieces = iter(child_arrays(1, singles))
    for (fn, algo, shape), got in zip(cases, four):
        expected = np.concatenate([next(pieces) for _ in chunks[shape]])
        assert_same_bits(got, expected)


def test_thread_count_changes_values_above_it_but_not_below():
    requests = [(fn, [n], 7, algo) for fn in FUNCTIONS for algo in ALGOS for n in (3, 8)]
    by_threads = {t: child_arrays(t, requests) for t in (1, 4, 8)}
    for i, (fn, (n,), seed, algo) in enumerate(requests):
        # T = 1: one chunk of n. T >= n: chunks of one, element c the first sample of seed + c.
        assert_same_bits(by_threads[1][i], ref_chunk(fn, algo, seed, n))
        singletons = np.concatenate([ref_chunk(fn, algo, seed + c, 1) for c in range(n)])
        assert_same_bits(by_threads[8][i], singletons)
        if n <= 4:
            assert_same_bits(by_threads[4][i], singletons)
        else:
            assert not np.array_equal(by_threads[4][i], by_threads[1][i])
            assert not np.array_equal(by_threads[4][i], by_threads[8][i])


def test_empty_or_refused_request_leaves_the_pool_uncreated():
    # The pool takes its thread count from the environment when it is created;
    # only the first request with at least one element may create it.
    prelude = """
import os
os.environ["RAYON_NUM_THREADS"] = "1"
tx.random_normal_f32([0, 3], 1)
tx.random_uniform_f32([5, 0], 1)
try:
    tx.random_uniform_f32([2**40, 2**40], 1)
except ValueError:
    pass
os.environ["RAYON_NUM_THREADS"] = "4"
first = tx.random_uniform_f32([8], 3)
os.environ["RAYON_NUM_THREADS"] = "1"
"""
    got = child_arrays(None, [("uniform", [8], 3, "PCG64")], prelude=prelude)[0]
    four = np.concatenate([ref_chunk("uniform", "PCG64", 3 + c, 2) for c in range(4)])
    assert_same_bits(got, four)


# ---- results in this process ----

@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("algo", ALGOS)
def test_same_arguments_give_the_same_bits(fn, algo):
    f = FUNCTIONS[fn]
    a, b = f([3, 333], 99, ALGOS[algo]), f([3, 333], 99, ALGOS[algo])
    assert a.shape == [3, 333] and a.dtype == tx.DType.Float32 and a.data_ptr != b.data_ptr
    assert_same_bits(values(a), values(b))
    assert not np.array_equal(values(a), values(f([3, 333], 100, ALGOS[algo])))


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_algo_defaults_to_pcg64_and_takes_keywords(fn):
    f = FUNCTIONS[fn]
    default = values(f([50], 5))
    assert_same_bits(values(f(shape=[50], seed=5, algo=PCG64)), default)
    assert_same_bits(values(f(algo=PCG64, seed=5, shape=(50,))), default)
    assert not np.array_equal(values(f([50], 5, XOSHIRO)), default)


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("shape", [[0], [0, 3], [3, 0, 2]])
def test_empty_shapes_give_empty_arrays(fn, shape):
    a = FUNCTIONS[fn](shape, 1)
    assert (a.shape, a.element_count, a.nbytes, a.data_ptr) == (shape, 0, 0, 0)
    assert a.dtype == tx.DType.Float32


N_STATS = 1_000_000


@pytest.mark.parametrize("algo", ALGOS)
def test_uniform_statistics_and_range(algo):
    v = values(tx.random_uniform_f32([N_STATS], 2024, ALGOS[algo])).astype(np.float64)
    assert v.min() >= 0.0 and v.max() < 1.0
    # Every value is a multiple of 2^-24, so none can round up to 1.0.
    assert np.all(v * 2.0**24 == np.floor(v * 2.0**24))
    assert abs(v.mean() - 0.5) < 5 * math.sqrt(1 / 12 / N_STATS)
    assert abs(v.var() - 1 / 12) < 5 * math.sqrt(1 / 180 / N_STATS)
    counts = np.histogram(v, bins=16, range=(0.0, 1.0))[0]
    expected = N_STATS / 16
    assert np.all(np.abs(counts - expected) < 5 * math.sqrt(expected))


@pytest.mark.parametrize("algo", ALGOS)
def test_normal_statistics_and_tails(algo):
    v = values(tx.random_normal_f32([N_STATS], 2024, ALGOS[algo])).astype(np.float64)
    assert abs(v.mean()) < 5 / math.sqrt(N_STATS)
    assert abs(v.var() - 1.0) < 5 * math.sqrt(2 / N_STATS)
    # Fractions beyond |t| against the normal law, the tail start R among them.
    for t in (0.5, 1.0, 2.0, 3.0, ZIG_R, 4.0):
        p = math.erfc(t / math.sqrt(2))
        count = np.count_nonzero(np.abs(v) > t)
        assert abs(count - p * N_STATS) < 5 * math.sqrt(p * (1 - p) * N_STATS) + 1, t
    # Both tails are reached, symmetrically.
    assert np.count_nonzero(v > ZIG_R) > 0 and np.count_nonzero(v < -ZIG_R) > 0
    assert abs(np.count_nonzero(v > 0) - N_STATS / 2) < 5 * math.sqrt(N_STATS / 4)


# ---- argument refusals ----

BIG = 2**40
REFUSALS = [
    (dict(shape=[2], seed=1, algo=None), TypeError, "argument 'algo': 'None' is not an instance of 'RngAlgorithm'"),
    (dict(shape=[2], seed=1, algo=1), TypeError, "argument 'algo': 'int' object is not an instance of 'RngAlgorithm'"),
    (dict(shape=[2], seed=1, algo=tx.DType.Float32), TypeError,
     "argument 'algo': 'DType' object is not an instance of 'RngAlgorithm'"),
    (dict(shape=[2], seed=-1), OverflowError, None),
    (dict(shape=[2], seed=2**64), OverflowError, None),
    (dict(shape=[2], seed=1.5), TypeError, "argument 'seed': "),
    (dict(shape="ab", seed=1), TypeError, "argument 'shape': Can't extract `str` to `Vec`"),
    (dict(shape=[-1], seed=1), OverflowError, None),
    (dict(shape=[BIG, BIG], seed=1), ValueError, f"Shape [{BIG}, {BIG}] is too large"),
    (dict(shape=[2**62], seed=1), ValueError, f"Shape [{2**62}] is too large"),
    (dict(shape=[2]), TypeError, "{}() missing 1 required positional argument: 'seed'"),
]


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("kwargs, error, message", REFUSALS)
def test_refused_arguments(fn, kwargs, error, message):
    f = FUNCTIONS[fn]
    with pytest.raises(error) as caught:
        f(**kwargs)
    if message is not None:
        text = str(caught.value)
        message = message.format(f.__name__)
        assert text == message or (message.endswith(": ") and text.startswith(message)), text


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_signature_and_no_docstring(fn):
    f = FUNCTIONS[fn]
    assert f.__text_signature__ == "(shape, seed, algo=...)"
    assert f.__doc__ is None
