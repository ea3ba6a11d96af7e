"""read_csv: the frame a file gives, the number rules, and the exact error texts."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pandas as pd
import pytest

from buffer_io import bits, to_numpy
from conftest import BUILD_DIR, address_space_cap, not_under_sanitizer, run_child


def raises(exc, text):
    return pytest.raises(exc, match="^" + re.escape(text) + "$")


@pytest.fixture
def write(tmp_path):
    def write(content):
        path = tmp_path / "data.csv"
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return str(path)

    return write


def columns(df):
    """key -> values as float32 bit patterns; checks what every column shares."""
    out = {}
    for key, s in df.columns.items():
        assert (s.name, s.dtype, s.data.shape) == (key, "Float32", [df.row_count])
        assert s.index == [str(i) for i in range(df.row_count)]
        out[key] = bits(to_numpy(s.data)).tolist()
    return out


def f32_bits(*values):
    return bits(np.array(values, dtype=np.float32)).tolist()


NAN = 0x7FC00000


@pytest.mark.parametrize(
    "content, expected, rows",
    [
        ("", {}, 0),
        ("\n\r\n", {}, 0),
        ("a,b", {"a": [], "b": []}, 0),
        ("a,b\n1,2\n", {"a": f32_bits(1), "b": f32_bits(2)}, 1),
        ("a,b\r\n1,2\r\n\r\n\n3,4", {"a": f32_bits(1, 3), "b": f32_bits(2, 4)}, 2),
        ("a\r1\r\r3\r", {"a": f32_bits(1, 3)}, 2),
        ("x\n1\n\n3\n", {"x": f32_bits(1, 3)}, 2),
        ("\ufeffname\n1\n", {"name": f32_bits(1)}, 1),
        ('a\n"2.5"\n', {"a": f32_bits(2.5)}, 1),
        ('"x,y",b\n1,2\n', {"x,y": f32_bits(1), "b": f32_bits(2)}, 1),
        ("a,b,a\n1,2,3\n", {"a": f32_bits(3), "b": f32_bits(2)}, 1),
        ('"a""b"\n1\n', {'a"b': f32_bits(1)}, 1),
    ],
    ids=["empty", "only-line-ends", "header-only", "lf", "crlf-and-empty-lines", "cr", "one-column-empty-line",
         "byte-order-mark", "quoted-number", "quoted-header-comma", "repeated-header", "doubled-quote"],
)
def test_frames(tx, write, content, expected, rows):
    df = tx.read_csv(write(content))
    assert df.row_count == rows
    assert columns(df) == expected
    assert repr(df) == f"DataFrame(rows={rows}, cols={len(expected)})"


@pytest.mark.parametrize(
    "field, value",
    [
        ("+.5", 0x3F000000), ("5.", 0x40A00000), ("1e3", 0x447A0000), ("1E+3", 0x447A0000), ("1e", NAN),
        ("INF", 0x7F800000), ("-Infinity", 0xFF800000), ("1e39", 0x7F800000), ("-0", 0x80000000),
        ("0.1", 0x3DCCCCCD), ("-nan", 0xFFC00000), ("NaN", NAN), (" 1", NAN), ("1 ", NAN), ('"1,5"', NAN),
        ("0x10", NAN), ("1_0", NAN), ("abc", NAN), ("", NAN), ("16777217", 0x4B800000),
        ("1.00000005960464477539062500001", 0x3F800001),
    ],
)
def test_number_text(tx, write, field, value):
    df = tx.read_csv(write(f"v,w\n{field},0\n"))
    assert columns(df)["v"] == [value]


@pytest.mark.parametrize(
    "content, text",
    [
        ("a,b\n1,2\n3\n", "Failed to read record: CSV error: record 2 (line: 3, byte: 8): "
         "found record with 1 fields, but the previous record has 2 fields"),
        ("a,b\r\n1,2,3\r\n", "Failed to read record: CSV error: record 1 (line: 2, byte: 5): "
         "found record with 3 fields, but the previous record has 2 fields"),
        ("\ufeffa\n\n1,2\n", "Failed to read record: CSV error: record 1 (line: 3, byte: 6): "
         "found record with 2 fields, but the previous record has 1 fields"),
        (b"a,\xff\n1,2\n", "Failed to read headers: CSV parse error: record 0 (line 1, field: 1, byte: 0): "
         "invalid utf-8: invalid UTF-8 in field 1 near byte index 0"),
        (b"a,b\n1,2\n3,x\xc3\xa9\xff\n", "Failed to read record: CSV parse error: record 2 (line 3, field: 1, "
         "byte: 8): invalid utf-8: invalid UTF-8 in field 1 near byte index 3"),
        (b"a,b\n\xff\n", "Failed to read record: CSV error: record 1 (line: 2, byte: 4): "
         "found record with 1 fields, but the previous record has 2 fields"),
    ],
    ids=["fewer-fields", "more-fields-crlf", "after-bom-and-empty-line", "header-utf8", "record-utf8",
         "field-count-before-utf8"],
)
def test_reader_errors(tx, write, content, text):
    with raises(ValueError, text):
        tx.read_csv(write(content))


@pytest.mark.parametrize(
    "path, text",
    [
        ("/nonexistent/x.csv", "Failed to open file: No such file or directory (os error 2)"),
        ("/", "Failed to open file: Is a directory (os error 21)"),
        ("a\0b", "Failed to open file: file name contained an unexpected NUL byte"),
    ],
)
def test_open_errors_are_plain_os_errors(tx, path, text):
    with raises(OSError, text) as info:
        tx.read_csv(path)
    assert type(info.value) is OSError and info.value.args == (text,) and info.value.errno is None


def test_a_read_error_is_reported(tx):
    # Reading this process's memory from address 0 fails with EIO.
    try:
        tx.read_csv("/proc/self/mem")
    except OSError:
        pytest.skip("/proc/self/mem cannot be opened here")
    except ValueError as error:
        assert str(error) == "Failed to read headers: Input/output error (os error 5)"
    else:
        pytest.fail("no error")


def test_path_must_be_a_str(tx, write):
    path = write("a\n1\n")
    with raises(TypeError, "argument 'path': 'PosixPath' object is not an instance of 'str'"):
        tx.read_csv(pathlib.Path(path))


@pytest.mark.parametrize("rows", [3, 200_000])
def test_generated_numbers_match_pandas(tx, tmp_path, rows):
    rng = np.random.default_rng(rows)
    values = (rng.standard_normal((rows, 4)) * 10.0 ** rng.integers(-8, 9, (rows, 4))).astype(np.float32)
    values[rng.random((rows, 4)) < 0.01] = np.nan
    frame = pd.DataFrame(values, columns=["a", "b", "c", "d"])
    path = tmp_path / "generated.csv"
    frame.to_csv(path, index=False, float_format="%.9g", lineterminator="\r\n" if rows > 3 else "\n")
    df = tx.read_csv(str(path))
    expected = pd.read_csv(path, float_precision="round_trip").astype(np.float32)
    assert df.row_count == rows
    got = columns(df)
    for key in "abcd":
        assert got[key] == bits(expected[key].to_numpy()).tolist()
        assert got[key] == bits(values[:, "abcd".index(key)]).tolist()


DIGEST = '''
def digest(df):
    import ctypes, hashlib
    h = hashlib.sha256()
    for key in sorted(df.columns):
        array = df.columns[key].data
        h.update(key.encode() + b"\\0" + ctypes.string_at(array.data_ptr, 4 * df.row_count))
    return f"{df.row_count} {h.hexdigest()}"
'''
exec(DIGEST)


@pytest.fixture(scope="module")
def multi_block(tmp_path_factory):
    """About 20 MB (more than one read block): quoted fields with line ends, CR LF, empty lines."""
    ends = ["\n\n", "\r\n", "\r\n"]
    rows = [f'{i},"{i / 7:.5f}",{-i}e-3{ends[i % 3]}' for i in range(600_000)]
    text = '\ufeff"first\r\nname",b,c\r\n' + "".join(rows) + '1,2,"open\n'
    path = tmp_path_factory.mktemp("csv") / "multi_block.csv"
    path.write_text(text, newline="")
    return path, text


def test_a_fifo_gives_the_frame_of_the_file(tx, tmp_path, multi_block):
    path, _ = multi_block
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    # The writer is another process: this one holds the interpreter lock while it reads.
    writer = subprocess.Popen(["sh", "-c", 'cat "$1" > "$2"', "sh", str(path), str(fifo)])
    try:
        from_fifo = tx.read_csv(str(fifo))
    finally:
        writer.wait(timeout=60)
    from_file = tx.read_csv(str(path))
    assert from_file.row_count == 600_001
    assert digest(from_fifo) == digest(from_file)
    assert columns(from_fifo)["first\r\nname"][-2:] == f32_bits(599_999, 1)


def test_standard_input_gives_the_frame_of_the_file(tx, multi_block):
    path, text = multi_block
    code = DIGEST + "import _tarnix_ext as tx\nprint(digest(tx.read_csv('/dev/stdin')))"
    assert run_child(code, stdin=text).strip() == digest(tx.read_csv(str(path)))



# ---- Ctrl-C while the input keeps read_csv waiting ----

WAITING_READ = """
import signal, sys, _tarnix_ext as tx
# Set either way: a process started in the background may inherit SIGINT ignored.
if %(ignore)r:
    signal.signal(signal.SIGINT, lambda *_: print("handled", flush=True))
else:
    signal.signal(signal.SIGINT, signal.default_int_handler)
try:
    frame = tx.read_csv(%(fifo)r)
    print("read", frame.get_column("b").values.to_list())
except KeyboardInterrupt:
    print("KeyboardInterrupt")
print(tx.read_csv(%(small)r).get_column("b").values.to_list())
"""


def has_open(pid, path):
    """Whether the process has the file open."""
    fds = f"/proc/{pid}/fd"
    return any(os.path.realpath(os.path.join(fds, fd)) == str(path) for fd in os.listdir(fds))


# A first block whose bad record ("3") is parsed while the read of the next
# block waits: the writer stalls 1,000 bytes into it.
BAD_RECORD_THEN_STALL = (b"a,b\n" + b"1,2\n" * 300_000 + b"3\n" + b"4,5\n" * 3_000_000)[:(8 << 20) + 1000]


@pytest.mark.parametrize(
    "sent, ignore, expected",
    [
        (None, False, ["KeyboardInterrupt"]),
        (b"a,b\n1,2\n3,", False, ["KeyboardInterrupt"]),
        # A handler that does not raise lets the read go on to the writer's end.
        (b"a,b\n1,2\n3,", True, ["handled", "read [2.0, 4.0]"]),
        # The handler's exception, not the bad record's error found meanwhile.
        (BAD_RECORD_THEN_STALL, False, ["KeyboardInterrupt"]),
    ],
    ids=["no-writer", "stalled-writer", "handler-returns", "bad-record-parsed-meanwhile"],
)
def test_sigint_ends_a_read_that_waits_for_a_fifo(tmp_path, sent, ignore, expected):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    small = tmp_path / "small.csv"
    small.write_text("a,b\n1,2\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("RAYON_", "TARNIX_"))}
    env["PYTHONPATH"] = str(BUILD_DIR)
    code = WAITING_READ % {"ignore": ignore, "fifo": str(fifo), "small": str(small)}
    child = subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE, text=True)
    writer = None
    try:
        if sent is None:
            while not has_open(child.pid, fifo) and child.poll() is None:
                time.sleep(0.01)
        else:
            writer = os.open(fifo, os.O_WRONLY)  # returns once the child has opened the FIFO
            os.write(writer, sent)
            if len(sent) > 1000:
                time.sleep(0.5)  # the bytes written are parsed meanwhile
        child.send_signal(signal.SIGINT)
        if ignore:
            time.sleep(0.2)
            os.write(writer, b"4\n")
            os.close(writer)
            writer = None
        out, _ = child.communicate(timeout=60)
    finally:
        if writer is not None:
            os.close(writer)
        child.kill()
    assert child.returncode == 0
    assert out.splitlines() == expected + ["[2.0]"]

BLOCK = 8 << 20  # the bytes read_csv reads per block


@pytest.mark.parametrize("offset", [BLOCK - 3, BLOCK, BLOCK + 1], ids=["before", "at", "after"])
def test_an_error_near_a_block_boundary_keeps_its_position(tx, write, offset):
    # The bad record starts `offset` bytes in: rows of "1,2\r\n", one of them
    # padded to land it there.
    header = "a,b\r\n"
    count, rest = divmod(offset - len(header), 5)
    rows = ["1,2\r\n"] * count
    rows[0] = "1," + "2" * (1 + rest) + "\r\n"
    path = write(header + "".join(rows) + "3\r\n4,5\r\n")
    with raises(ValueError, f"Failed to read record: CSV error: record {count + 1} (line: {count + 2}, "
                f"byte: {offset}): found record with 1 fields, but the previous record has 2 fields"):
        tx.read_csv(path)


RESIDENT_GROWTH = """
import _tarnix_ext as tx
def resident_mib():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024
tx.read_csv({path!r})
after_one = resident_mib()
for _ in range(20):
    tx.read_csv({path!r})
print(resident_mib() - after_one)
"""


@not_under_sanitizer("AddressSanitizer keeps freed blocks in quarantine, so the resident size grows")
def test_repeated_reads_of_a_long_field_give_its_memory_back(tmp_path):
    # A 24 MiB quoted field in a data row: the buffers that hold it, many
    # megabytes, grow and are freed on the pool's threads as well. Kept by the
    # C library's per-thread heaps they would add about 100 MiB over 21 reads.
    path = tmp_path / "long_field.csv"
    path.write_bytes(b'a\n1\n"' + b"x" * (24 << 20) + b'"\n2\n')
    assert float(run_child(RESIDENT_GROWTH.format(path=str(path)))) < 64


HOSTILE = """
import resource, _tarnix_ext as tx
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 30), resource.RLIM_INFINITY))
for path in ("/dev/urandom", "/dev/zero"):
    try:
        tx.read_csv(path)
    except (ValueError, MemoryError) as error:
        print(type(error).__name__, str(error)[:60])
"""


@address_space_cap
def test_endless_inputs_end_in_an_error():
    # Random bytes fail in the first records, read from the first block; the NUL
    # bytes of /dev/zero make one header field that never ends, held until
    # memory (capped here) runs out.
    out = run_child(HOSTILE).splitlines()
    assert out[0].startswith("ValueError Failed to read ")
    assert out[1].startswith("MemoryError")


LATE_CAP = """
import resource, _tarnix_ext as tx
tx.read_csv(%(small)r)  # the work pool's threads start here, before the cap
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + (100 << 20), resource.RLIM_INFINITY))
try:
    tx.read_csv(%(wide)r)
    print("read")
except MemoryError:
    print("MemoryError")
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(tx.read_csv(%(small)r).get_column("b").values.to_list())
"""


@address_space_cap
def test_memory_running_out_on_a_worker_after_the_pool_started_raises_memory_error(tmp_path):
    # 200,000 columns with a quoted field in every row: the rows are read on a
    # worker, whose first failed allocation comes after the cap.
    columns = 200_000
    wide = tmp_path / "wide.csv"
    with open(wide, "w") as f:
        f.write(",".join(f"c{i}" for i in range(columns)) + "\n")
        f.write(('"1",' + ",".join(["2"] * (columns - 1)) + "\n") * 60)
    small = tmp_path / "small.csv"
    small.write_text("a,b\n1,2\n")
    assert run_child(LATE_CAP % {"small": str(small), "wide": str(wide)}).splitlines() == ["MemoryError", "[2.0]"]
