#!/usr/bin/env python3
"""Instructions per value of a vostrel-batch run, and of the calls into chosen
functions, from two callgrind profiles of the same run with different counts.

    valgrind --tool=callgrind --callgrind-out-file=small.out vostrel-batch --jobs 1 --count 20000 ...
    valgrind --tool=callgrind --callgrind-out-file=large.out vostrel-batch --jobs 1 --count 40000 ...
    bench/callgrind_calls.py small.out large.out 20000 'MathParse::wCalc' 'MathParse::wFormula'

Per value is (large - small) / difference in values. For each pattern (a
regular expression on function names) it prints the inclusive cost of the
calls into the matching functions per value, split by calling function, so
that one element's pin is told apart from another's of the same kind by who
calls it. A call from a function that matches too is not counted again.
"""

import re
import sys
from collections import defaultdict


def read_profile(path):
    """Total Ir, and {(caller, callee): [calls, inclusive Ir]}."""
    names = {}
    calls = defaultdict(lambda: [0, 0])
    total = 0
    fn = None
    pending = None  # (callee, count) until the cost line of the call

    def name_of(field):
        match = re.match(r"\((\d+)\)(?: (.*))?", field)
        if not match:
            return field
        if match.group(2) is not None:
            names[match.group(1)] = match.group(2)
        return names[match.group(1)]

    with open(path, encoding="utf-8", errors="replace") as profile:
        for line in profile:
            line = line.rstrip("\n")
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
            elif line.startswith("fn="):
                fn = name_of(line[3:])
            elif line.startswith("cfn="):
                pending = [name_of(line[4:]), 0]
            elif line.startswith("calls=") and pending:
                pending[1] = int(line[6:].split()[0])
            elif pending and pending[1] and line and (line[0].isdigit() or line[0] in "+-*"):
                fields = line.split()
                entry = calls[(fn, pending[0])]
                entry[0] += pending[1]
                entry[1] += int(fields[1]) if len(fields) > 1 else 0
                pending = None
    return total, calls


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    small_path, large_path, values = sys.argv[1], sys.argv[2], int(sys.argv[3])
    patterns = sys.argv[4:]
    small_total, small = read_profile(small_path)
    large_total, large = read_profile(large_path)
    print(f"per value: {(large_total - small_total) / values:,.0f} Ir")
    for pattern in patterns:
        matches = re.compile(pattern).search
        by_caller = defaultdict(lambda: [0, 0])
        for profile, sign in ((large, 1), (small, -1)):
            for (caller, callee), (count, cost) in profile.items():
                if matches(callee) and not matches(caller or ""):
                    by_caller[(caller, callee)][0] += sign * count
                    by_caller[(caller, callee)][1] += sign * cost
        print(pattern)
        for (caller, callee), (count, cost) in sorted(by_caller.items(), key=lambda item: -item[1][1]):
            if count <= 0:
                continue
            print(f"  {cost / values:9,.0f} Ir per value, {count / values:g} calls per value, "
                  f"from {caller}")


if __name__ == "__main__":
    main()
