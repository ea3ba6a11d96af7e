"""Tables vs pandas: read_csv of 10^6 rows x 10 numeric columns against
pandas.read_csv(dtype=float32) (goal: ratio at most 0.33; peak memory above the
import at most 1.5x the frame's data + 64 MiB), and unique / value_counts of
10^7 values against pandas (goal: ratio at most 1), with few and with many
distinct values. Then read_csv of one 200 MB quoted field against our own read
of 200 MB of ordinary rows (goal: ratio at most 2), with the resident memory of
a fresh process after one and after 21 reads of it (goal: within 32 MiB)."""
import ctypes
import os
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd

import _tarnix_ext as tx
from timing import row, section


# The process's own peak (VmHWM), reset after the imports (ru_maxrss of a forked
# child starts at its parent's, and an import may peak above its lasting size).
PEAK = """
import sys
def peak_kib():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
{imports}
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = peak_kib()
frame = ({read})(sys.argv[1])
print(peak_kib() - before)
"""


def peak_mib(imports, read, path):
    """Peak resident memory of one read in a fresh process, above its imports."""
    code = PEAK.format(imports=imports, read=read)
    done = subprocess.run([sys.executable, "-c", code, path], capture_output=True, text=True, check=True)
    return int(done.stdout) / 1024


# Resident memory after one read and after 21, every frame dropped.
RESIDENT = """
import sys
import _tarnix_ext as tx
def resident_mib():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024
tx.read_csv(sys.argv[1])
after_one = resident_mib()
for _ in range(20):
    tx.read_csv(sys.argv[1])
print(after_one, resident_mib())
"""


def resident_mib(path):
    """Resident memory (MiB) of a fresh process after one read of the file and after 21."""
    done = subprocess.run([sys.executable, "-c", RESIDENT, path], capture_output=True, text=True, check=True)
    return [float(x) for x in done.stdout.split()]


def series_of(values):
    values = np.ascontiguousarray(values, dtype=np.float32)
    array = tx.CoreArray.zeros([values.size])
    ctypes.memmove(array.data_ptr, values.ctypes.data, values.nbytes)
    return tx.Series("v", array)


section("read_csv, unique and value_counts", "pandas", "ms")
rng = np.random.default_rng(12)
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "numbers.csv")
    data = (rng.standard_normal((10**6, 10)) * 1000).astype(np.float32)
    pd.DataFrame(data, columns=[f"c{i}" for i in range(10)]).to_csv(path, index=False, float_format="%.7g")
    frame_mib = data.nbytes / 2**20
    ours_mib = peak_mib("import _tarnix_ext as tx", "tx.read_csv", path)
    theirs_mib = peak_mib("import numpy as np, pandas as pd", "lambda p: pd.read_csv(p, dtype=np.float32)", path)
    row("read_csv 10^6 x 10 vs pandas float32", lambda: tx.read_csv(path),
        lambda: pd.read_csv(path, dtype=np.float32), rounds=5,
        extra=f"peak above import: ours {ours_mib:.0f} MiB ({ours_mib / frame_mib:.2f}x frame), "
              f"pandas {theirs_mib:.0f} MiB ({theirs_mib / frame_mib:.2f}x); frame {frame_mib:.0f} MiB")

for distinct, label in ((10**3, "10^3"), (10**6, "10^6")):
    values = rng.integers(0, distinct, 10**7).astype(np.float32) / 7
    ours = series_of(values)
    theirs = pd.Series(values)
    row(f"unique 10^7 ({label} distinct) vs pandas", lambda: ours.unique(), lambda: theirs.unique(), rounds=5)
    row(f"value_counts 10^7 ({label} distinct) vs pandas", lambda: ours.value_counts(),
        lambda: theirs.value_counts(sort=False), rounds=5)

section("read_csv of one long quoted field", "rows", "ms")
LONG_BYTES = 200_000_000
with tempfile.TemporaryDirectory() as folder:
    long_path = os.path.join(folder, "long_field.csv")
    with open(long_path, "wb") as f:
        f.write(b'a\n"')
        for _ in range(LONG_BYTES // 10**6):
            f.write(b"x" * 10**6)
        f.write(b'"\n')
    # Ordinary rows of the same size: 10^4 lines of ten numbers, repeated.
    rows_path = os.path.join(folder, "rows.csv")
    lines = (rng.standard_normal((10**4, 10)) * 1000).astype(np.float32)
    block = "".join(",".join(f"{v:.7g}" for v in line) + "\n" for line in lines).encode()
    with open(rows_path, "wb") as f:
        f.write(",".join(f"c{i}" for i in range(10)).encode() + b"\n")
        for _ in range(LONG_BYTES // len(block)):
            f.write(block)
    after_one, after_21 = resident_mib(long_path)
    row("read_csv 200 MB field vs 200 MB of rows", lambda: tx.read_csv(long_path), lambda: tx.read_csv(rows_path),
        rounds=5, extra=f"resident after 1 read {after_one:.0f} MiB, after 21 {after_21:.0f} MiB")
