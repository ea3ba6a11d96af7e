"""Checks that the AVX2 and AVX-512 builds of Eigen's product keep apart.

Each is an object file of tarnix_core compiled for its own instruction set. No
function may be defined (strongly or weakly) in both: the linker keeps one copy of
a weak symbol for the whole module, and could hand the AVX-512 copy to the AVX2
path. The AVX2 build must hold no AVX-512 instruction, and the AVX-512 build must
really use 512-bit vectors.

Usage: isa_builds_apart.py OBJECT... (the library's object files)."""
import re
import subprocess
import sys

AVX512_OPERAND = re.compile(r"%zmm\d+|%[xy]mm(1[6-9]|2\d|3[01])\b|%k[0-7]\b|\{1to\d+\}")


def only(objects, name):
    found = [p for p in objects if p.endswith(name)]
    assert len(found) == 1, f"expected one {name} among the objects, found {found}"
    return found[0]


def code_symbols(obj):
    out = subprocess.run(["nm", "--defined-only", obj], capture_output=True, text=True, check=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "W"):
            symbols.add(parts[2])
    return symbols


def avx512_lines(obj):
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj], capture_output=True, text=True,
                         check=True).stdout
    return [line for line in out.splitlines() if AVX512_OPERAND.search(line)]


def main(objects):
    avx2, avx512 = only(objects, "gemm_avx2.cpp.o"), only(objects, "gemm_avx512.cpp.o")
    shared = sorted(code_symbols(avx2) & code_symbols(avx512))
    failures = []
    if shared:
        failures.append("functions defined by both builds: " + ", ".join(shared[:10]))
    stray = avx512_lines(avx2)
    if stray:
        failures.append("AVX-512 instructions in the AVX2 build: " + "; ".join(stray[:5]))
    if not avx512_lines(avx512):
        failures.append("the AVX-512 build uses no 512-bit vectors")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
