"""Seeded random arrays: random_uniform_f32 and random_normal_f32."""
import ctypes
import json
import math
import os
import struct
import subprocess
import sys

import numpy as np
import pytest

import _tarnix_ext as tx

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
