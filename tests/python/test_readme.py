"""The README's first session runs as written and prints what its comments say."""
import pathlib
import re

from conftest import run_child

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def first_session_block():
    text = README.read_text(encoding="utf-8")
    section = text[text.index("\n## A first session\n"):]
    match = re.search(r"^```python\n(.*?)^```$", section, re.S | re.M)
    assert match, "no python block under 'A first session'"
    return match.group(1)


def expected_prints(block):
    """One entry per print() line, in order: its comment, or None."""
    expected = []
    for line in block.splitlines():
        if not line.startswith("print("):
            continue
        comment = line.partition("  # ")[2].strip()
        expected.append(comment or None)
    return expected


def matches(comment, line):
    """The line is the comment, where "..." stands for any text."""
    return re.fullmatch(".*".join(re.escape(part) for part in comment.split("...")), line) is not None


def test_first_session_prints_what_its_comments_say(tmp_path):
    block = first_session_block()
    expected = expected_prints(block)
    assert sum(p is not None for p in expected) >= 10
    out, err = run_child(block, with_stderr=True, cwd=tmp_path)
    lines = out.splitlines()
    assert len(lines) == len(expected), out
    for line, comment in zip(lines, expected):
        if comment is not None:
            assert matches(comment, line), f"README says {comment!r}, the session printed {line!r}"
    # The backend choice's notices, which the README explains, and nothing else.
    notices = err.splitlines()
    assert notices and notices[0].startswith("[tarnix] ")
    assert all(n.startswith(("[tarnix] ", " " * 9)) for n in notices), err
