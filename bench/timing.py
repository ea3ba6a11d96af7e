"""Shared timing for the bench scripts: best times of the two sides run in turns, printed in
sections of aligned columns with one unit per section, and the ratio ours / peer. Every
print flushes, so rows show as they are measured and keep their place among the notices
the module writes to standard error.

    section("sort of random Float32 values", "NumPy", "ms")
    row("sort 10^6 vs np.sort", lambda: ours.sort(), lambda: np.sort(theirs))
"""
import math
import time

NAME_WIDTH = 46
VALUE_WIDTH = 11
RATIO_WIDTH = 7
UNITS = {"s": 1.0, "ms": 1e3, "us": 1e6, "ns": 1e9}

# The section rows are printed in; a script run on its own starts in milliseconds.
_current = {"unit": "ms"}

LEGEND = ("ratio = ours / peer, best of alternating runs: below 1 ours is faster (0.5 = twice as fast); "
          "% of copy = our throughput against a plain np.copyto of the same bytes")


def legend():
    print(LEGEND, flush=True)


def best_ms(fn, repeat=7, number=1):
    """The best time of `repeat` runs of `number` calls, per call, in milliseconds."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best * 1e3


def significant(value):
    """value with 3 significant digits and no exponent: 0.000512, 5.12, 51.2, 512; whole
    numbers from 100 on (5120)."""
    if not math.isfinite(value) or value == 0:
        return f"{value:g}"
    if abs(value) >= 99.95:
        return f"{value:.0f}"
    rounded = float(f"{value:.3g}")  # 9.999 becomes 10.0, not 10.00
    decimals = max(0, 2 - math.floor(math.log10(abs(rounded))))
    return f"{rounded:.{decimals}f}"


def name_column(name):
    """The row's name padded to the column; a longer name gets a line of its own."""
    if len(name) <= NAME_WIDTH:
        return f"{name:<{NAME_WIDTH}}"
    print(name, flush=True)
    return " " * NAME_WIDTH


def section(title, peer, unit="ms", extra=""):
    """Starts a section: its title and peer, then the column heads, every time in `unit`.
    `extra` heads the text that rows print after their ratio. A section of lines only
    (no comparisons) has no peer: None."""
    if unit not in UNITS:
        raise ValueError(f"unit must be one of {', '.join(UNITS)}")
    _current["unit"] = unit
    if peer is None:
        print(f"\n## {title}, times in {unit}", flush=True)
        return
    print(f"\n## {title}: ours vs {peer}, times in {unit}")
    print(f"{'':<{NAME_WIDTH}} {'ours ' + unit:>{VALUE_WIDTH}} {peer + ' ' + unit:>{VALUE_WIDTH}}"
          f" {'ratio':>{RATIO_WIDTH}}  {extra}".rstrip(), flush=True)


def row(name, ours, peer, extra="", rounds=7, number=1):
    """ours / peer are callables; prints their best times per call in the section's unit and
    ours / peer. The two sides alternate, so both see the same machine state (other work on a
    shared machine changes memory-bound timings several fold). Each measurement makes
    `number` calls. `extra` is text printed after the ratio, or a function of ours' best time
    per call in seconds that returns it. Returns both best times per call in seconds."""
    ours_ms = peer_ms = float("inf")
    for _ in range(rounds):
        ours_ms = min(ours_ms, best_ms(ours, repeat=1, number=number))
        peer_ms = min(peer_ms, best_ms(peer, repeat=1, number=number))
    return times_row(name, ours_ms / 1e3, peer_ms / 1e3, extra)


def times_row(name, ours_s, peer_s, extra=""):
    """Prints a row of times measured elsewhere (seconds per call): both in the section's
    unit and ours / peer, then `extra` (a text, or a function of ours_s that returns one)."""
    if callable(extra):
        extra = extra(ours_s)
    scale = UNITS[_current["unit"]]
    print(f"{name_column(name)} {significant(ours_s * scale):>{VALUE_WIDTH}} "
          f"{significant(peer_s * scale):>{VALUE_WIDTH}} {significant(ours_s / peer_s):>{RATIO_WIDTH}}  {extra}"
          .rstrip(), flush=True)
    return ours_s, peer_s


def line(name, text):
    """A row that is not a comparison: its name in the name column, then the text."""
    print(f"{name_column(name)} {text}", flush=True)


def in_unit(seconds):
    """A time in the section's unit with 3 significant digits and the unit: '51.2 us'."""
    unit = _current["unit"]
    return f"{significant(seconds * UNITS[unit])} {unit}"
