#!/usr/bin/python3
"""Compares the result files of two runs of one script, for instance a Linux and a Windows run.

Usage: compare_results.py REFERENCE_DIR OTHER_DIR [--relative 1e-6] [--ignore NAME ...]

Every file of REFERENCE_DIR must be in OTHER_DIR. A file is "identical" when its bytes are, "line
ends" when only CRLF against LF line ends differ, "within" when the texts differ only in numbers
whose relative difference is at most the tolerance, and "differs" otherwise. Exit status 1 when a
file differs or is missing. Files named by --ignore (run.json, which names paths and times) are
not compared.
"""
import argparse
import math
import pathlib
import re
import sys

NUMBER = re.compile(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:nan|inf)\b)", re.IGNORECASE)


def relative_difference(a, b):
    x, y = float(a), float(b)
    if x == y or (math.isnan(x) and math.isnan(y)):
        return 0.0
    return abs(x - y) / max(abs(x), abs(y))


def compare_texts(reference, other, tolerance):
    """The largest relative difference of the numbers, or None when the texts differ otherwise."""
    left, right = NUMBER.split(reference), NUMBER.split(other)
    if len(left) != len(right):
        return None, "different number of values"
    largest = 0.0
    for index, (a, b) in enumerate(zip(left, right)):
        if index % 2 == 0:
            if a != b:
                return None, "text %r against %r" % (a[:40], b[:40])
            continue
        difference = relative_difference(a, b)
        if difference > tolerance:
            return None, "%s against %s (relative %.3g)" % (a, b, difference)
        largest = max(largest, difference)
    return largest, ""


def compare_file(reference, other, tolerance):
    expected, actual = reference.read_bytes(), other.read_bytes()
    if expected == actual:
        return True, "identical"
    expected, actual = expected.replace(b"\r\n", b"\n"), actual.replace(b"\r\n", b"\n")
    if expected == actual:
        return True, "identical but for CRLF line ends"
    largest, why = compare_texts(expected.decode(errors="replace"), actual.decode(errors="replace"),
                                 tolerance)
    if largest is None:
        return False, "differs: " + why
    return True, "numbers within %.3g (largest relative difference %.3g)" % (tolerance, largest)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reference", type=pathlib.Path)
    parser.add_argument("other", type=pathlib.Path)
    parser.add_argument("--relative", type=float, default=1e-6)
    parser.add_argument("--ignore", action="append", default=[])
    arguments = parser.parse_args()
    all_hold = True
    for reference in sorted(path for path in arguments.reference.iterdir()
                            if path.is_file() and path.name not in arguments.ignore):
        other = arguments.other / reference.name
        if not other.is_file():
            holds, verdict = False, "missing"
        else:
            holds, verdict = compare_file(reference, other, arguments.relative)
        all_hold &= holds
        print("  %-20s %s" % (reference.name, verdict))
    return 0 if all_hold else 1


if __name__ == "__main__":
    sys.exit(main())
