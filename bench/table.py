#!/usr/bin/env python3
"""The default Vostrel table written by a plain script, to set the batch
tool's run beside: 128*sin(X) + 128 for X from 0 toward 2*pi over COUNT
values, each clamped to a byte and rounded half to even, as "&" + two
uppercase hex digits + ", ", 16 to a line, every line ended by CR LF, and
the line after the last full one.

    python3 bench/table.py [--count N] [-o FILE]
"""

import argparse
import math


def table(count):
    lines = []
    line = []
    for i in range(count):
        x = (1 - i / count) * 0 + (i / count) * (2 * math.pi)
        value = 128 * math.sin(x) + 128
        byte = 255 if value > 255 else (round(value) if value > 0 else 0)
        line.append("&%02X, " % byte)
        if len(line) == 16:
            lines.append("".join(line))
            line = []
    lines.append("".join(line))
    return "".join(text + "\r\n" for text in lines).encode("ascii")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=256)
    parser.add_argument("-o", dest="output", default="table.txt")
    arguments = parser.parse_args()
    with open(arguments.output, "wb") as out:
        out.write(table(arguments.count))


if __name__ == "__main__":
    main()
