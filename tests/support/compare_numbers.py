"""Compares two result folders number by number: every file of the first must be in the second
with the same text apart from its numbers, and every number within a relative tolerance.

usage: compare_numbers.py EXPECTED_DIR ACTUAL_DIR [TOLERANCE] [--table] [--skip NAME ...]

Prints, per file, how many printed numbers changed and the largest relative change
(|a - b| / max(|a|, |b|)); exits 1 when a file is missing, its text differs apart from numbers,
or a change exceeds TOLERANCE (default: no limit, for reporting only).
"""
import math
import os
import re
import sys

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:inf|nan)\b")


def split(text):
    """The text with every number replaced by a mark, and the numbers."""
    return NUMBER.sub("#", text), [float(n) for n in NUMBER.findall(text)]


def relative_change(a, b):
    if a == b or (math.isnan(a) and math.isnan(b)):
        return 0.0
    if math.isinf(a) or math.isinf(b) or math.isnan(a) or math.isnan(b):
        return math.inf
    return abs(a - b) / max(abs(a), abs(b))


def compare_file(expected, actual):
    """(numbers, changed, largest change), or None when the text apart from numbers differs."""
    with open(expected, encoding="utf-8", errors="replace") as f:
        expected_text, expected_numbers = split(f.read())
    with open(actual, encoding="utf-8", errors="replace") as f:
        actual_text, actual_numbers = split(f.read())
    if expected_text != actual_text:
        return None
    changes = [relative_change(a, b) for a, b in zip(expected_numbers, actual_numbers)]
    changed = [c for c in changes if c > 0]
    return len(changes), len(changed), max(changed, default=0.0)


def main(argv):
    skip = set()
    if "--skip" in argv:
        at = argv.index("--skip")
        skip = set(argv[at + 1:])
        argv = argv[:at]
    table = "--table" in argv
    argv = [a for a in argv if a != "--table"]
    expected_dir, actual_dir = argv[1], argv[2]
    tolerance = float(argv[3]) if len(argv) > 3 else math.inf
    failed = False
    for name in sorted(os.listdir(expected_dir)):
        if name in skip:
            continue
        actual = os.path.join(actual_dir, name)
        if not os.path.exists(actual):
            print("%s: missing" % name)
            failed = True
            continue
        result = compare_file(os.path.join(expected_dir, name), actual)
        if result is None:
            print("%s: the text apart from numbers differs" % name)
            failed = True
            continue
        numbers, changed, largest = result
        if largest > tolerance:
            failed = True
        if table or largest > tolerance:
            print("%s\t%d\t%d\t%.3g%s" % (name, numbers, changed, largest,
                                         "\tABOVE %g" % tolerance if largest > tolerance else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
