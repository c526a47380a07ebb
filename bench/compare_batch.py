#!/usr/bin/env python3
"""Runs two vostrel-batch programs (say, before and after a change) on the same
option sets and formulas, and compares every output byte, the standard error
text and the exit code.

    python3 bench/compare_batch.py OLD NEW [--formulas FILE_OR_FOLDER]...

Option sets cover every output form (table, --values, --c-array, --binary),
hex and decimal, bytes and words, signed, prefixes and separators, Cyrillic
prefixes, per-line counts 0, 1, 100 and 101, formula errors at the first, a
middle and the last value, %0 recurrences, a huge K, and counts 0, 1, 256 and
1000000. --eval gets a large set of formulas: the ones given (files with one
per line, or folders of fuzz inputs, whose first byte is the fuzzer's set-up),
each followed by variants whose number literals differ, so that successions of
texts that differ only in numbers are read as well. Prints one line per
difference and a summary; the exit code is 1 when anything differed.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

FORMS = [[], ["--values"], ["--c-array", "table"], ["--binary"]]
WIDTHS = [[], ["--word"], ["--signed"], ["--signed", "--word"]]
BASES = [[], ["--dec"]]

SETS = [
    ["--prefix", "0x", "--separator", ";"],
    ["--prefix", "", "--separator", ""],
    ["--prefix", "Ч", "--separator", " ; "],
    ["--prefix", "Ёж$", "--separator", "\t"],
    ["--per-line", "0"],
    ["--per-line", "1"],
    ["--per-line", "100", "--count", "1000"],
    ["--per-line", "101", "--count", "1000"],
    ["--count", "0"],
    ["--count", "1"],
    ["--count", "256"],
    ["--count", "1000000"],
    ["--k", "1e306"],
    ["--k", "-5"],
    ["--k", "(-5)", "--count", "300"],
    ["--formula", "%0+1", "--count", "300"],
    ["--formula", "%0*2+X", "--count", "100"],
    ["--formula", "%0+1/(X-100)", "--from", "0", "--to", "256", "--count", "256"],
    ["--formula", "1/X", "--count", "10"],  # fails at the first value
    ["--formula", "1/(X-128)", "--from", "0", "--to", "256", "--count", "256"],  # a middle one
    ["--formula", "1/(X-255)", "--from", "0", "--to", "256", "--count", "256"],  # the last one
    ["--formula", "X+*", "--count", "5"],
    ["--formula", "sqrt(X-3)", "--from", "0", "--to", "10", "--count", "10"],
    ["--formula", "X^2 div 7 mod 5 + (X>100)*X + round(X, 0.5)", "--from", "-50.5", "--to", "300", "--count", "777"],
    ["--formula", "K*cos(X)*exp(-X/3)", "--from", "1e-3", "--to", "12.5", "--count", "4096"],
    ["--formula", "min(X, K, 3) + max(X, 1e10) + $FF + 0x10", "--count", "200"],
    ["--from", "1.5e2", "--to", "-7", "--count", "333"],
    ["--from", "0", "--to", "1e308", "--count", "50"],
]


def option_sets():
    for extra in SETS:
        for form in FORMS:
            for width in WIDTHS:
                for base in BASES:
                    yield form + width + base + extra


def run(program, arguments, folder, stdin=None):
    out = os.path.join(folder, "out")
    if os.path.exists(out):
        os.remove(out)
    result = subprocess.run([os.path.abspath(program), *arguments, "-o", out], input=stdin, capture_output=True,
                            cwd=folder, timeout=600)
    data = None
    if os.path.exists(out):
        with open(out, "rb") as f:
            data = f.read()
    return data, result.stdout, result.stderr, result.returncode


LITERAL = re.compile(rb"[0-9.]+(?:[eE][+-]?[0-9]*)?")


def variants(text, rng):
    """The text with its number literals changed, a few ways."""
    for _ in range(3):
        def change(match):
            choice = rng.random()
            if choice < 0.5:
                return str(rng.randrange(0, 100000)).encode()
            if choice < 0.7:
                return match.group(0)
            if choice < 0.8:
                return b"%d.%d" % (rng.randrange(0, 99), rng.randrange(0, 99))
            return rng.choice([b"1e999", b"1e-400", b"0", b".5", b"0x1", b"5.", b"2e", b"1.2.3", b"07"])
        yield LITERAL.sub(change, text)


def eval_lines(sources, rng):
    texts = []
    for source in sources:
        paths = [os.path.join(source, name) for name in sorted(os.listdir(source))] if os.path.isdir(source) \
            else [source]
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            if os.path.isdir(source):  # a fuzz input: a set-up byte, then texts
                data = data[1:]
            for text in re.split(rb"[\n\x1f]", data):
                texts.append(text.replace(b"\r", b"\\r"))
    lines = []
    for text in texts:
        lines.append(text)
        lines.extend(variants(text, rng))
    return b"\n".join(lines) + b"\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--formulas", action="append", default=[])
    arguments = parser.parse_args()
    differences = 0
    compared = 0
    with tempfile.TemporaryDirectory() as folder:
        def compare(name, options, stdin=None):
            nonlocal differences, compared
            compared += 1
            old = run(arguments.old, options, folder, stdin)
            new = run(arguments.new, options, folder, stdin)
            for what, a, b in zip(("output", "stdout", "stderr", "exit code"), old, new):
                if a != b:
                    differences += 1
                    print(f"DIFFERENT {what}: {name} {options}")

        for options in option_sets():
            compare("table", options)
        rng = random.Random(20)
        lines = eval_lines(arguments.formulas, rng)
        compare("eval", ["--eval"], lines)
        for chunk in range(0, len(lines), 200000):  # also in pieces, each starting afresh
            compare("eval piece", ["--eval"], lines[chunk:chunk + 200000])
        formulas = lines.count(b"\n")
        print(f"{compared} runs compared, {formulas} formulas for --eval, {differences} differences")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
