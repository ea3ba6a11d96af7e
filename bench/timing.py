"""Shared timing for the bench scripts: best of several runs, printed as ratios."""
import time


def best_ms(fn, repeat=7, number=1):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best * 1e3


def row(name, ours, numpy, extra="", rounds=7):
    """ours / numpy are callables; prints their best times and ours/numpy. The two sides
    alternate, so both see the same machine state (other work on a shared machine changes
    memory-bound timings several fold)."""
    ours_ms = numpy_ms = float("inf")
    for _ in range(rounds):
        ours_ms = min(ours_ms, best_ms(ours, repeat=1))
        numpy_ms = min(numpy_ms, best_ms(numpy, repeat=1))
    print(f"{name:<44} {ours_ms:10.4f} ms {numpy_ms:10.4f} ms   ratio {ours_ms / numpy_ms:6.2f} {extra}")


def header():
    print(f"{'row':<44} {'ours':>13} {'numpy':>13}   ours/numpy")
