#!/usr/bin/env python3
"""Whole runs of vostrel-batch set beside bench/table.py, which writes the
same default table in plain Python: the runs take turns, and each figure is
the median of its runs.

- 1 000 000 values with --jobs 1, 2, 4 and 8 and the default, against the
  script;
- 10 000 000 values with the default jobs, against 1 000 000, and the
  memory it takes at its peak: the largest process as /usr/bin/time -v
  reports it, and all its processes together, sampled;
- the worker's start against a value's time: a worker pays for itself from
  about start / value values on (the tool's least slice);
- the 256-value table, and with --before the same table by another build.

    python3 bench/jobs.py BATCH [--before OLD_BATCH] [--runs N]
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent


def run(command, folder):
    start = time.perf_counter()
    # The default table clamps its top: the warning is no part of the time.
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def medians(commands, runs, folder):
    """The median time of each named command, the commands taking turns."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            times[name].append(run(command, folder))
    return {name: statistics.median(values) for name, values in times.items()}


def tree(pid):
    """The process and all its descendants."""
    pids = [pid]
    for member in pids:
        try:
            for task in os.listdir(f"/proc/{member}/task"):
                with open(f"/proc/{member}/task/{task}/children") as children:
                    pids.extend(int(child) for child in children.read().split())
        except OSError:
            pass
    return pids


def proportional_kib(pid):
    """The process's proportional set size: shared pages count in part."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            match = re.search(r"^Pss:\s+(\d+) kB", rollup.read(), re.MULTILINE)
            return int(match.group(1)) if match else 0
    except OSError:
        return 0


def peak_memory(command, folder):
    """The largest process's peak (KiB, by /usr/bin/time -v), and the peak
    of all the processes together (KiB of proportional set size, sampled
    every 20 ms), and the time."""
    report = pathlib.Path(folder) / "time.txt"
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-v", "-o", str(report)] + command, cwd=folder,
                               stdout=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, sum(proportional_kib(pid) for pid in tree(process.pid)))
        time.sleep(0.02)
    elapsed = time.perf_counter() - start
    largest = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read_text()).group(1))
    return largest, peak, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("batch", help="the vostrel-batch to measure")
    parser.add_argument("--before", help="another vostrel-batch, for the 256-value table")
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    batch = os.path.abspath(arguments.batch)
    script = [sys.executable, str(HERE / "table.py")]

    with tempfile.TemporaryDirectory() as folder:
        million = ["--count", "1000000"]
        commands = {"python": script + million + ["-o", "python.txt"]}
        for jobs in (1, 2, 4, 8):
            commands[f"--jobs {jobs}"] = [batch] + million + ["--jobs", str(jobs), "-o", f"jobs{jobs}.txt"]
        commands["default jobs"] = [batch] + million + ["-o", "default.txt"]
        times = medians(commands, arguments.runs, folder)
        tables = {pathlib.Path(folder, name).read_bytes() for name in os.listdir(folder) if name.endswith(".txt")}
        print(f"1 000 000 values, median of {arguments.runs} (all outputs {'alike' if len(tables) == 1 else 'DIFFER'})")
        for name, seconds in times.items():
            print(f"  {name:14} {seconds:7.3f} s  {seconds / times['python']:5.2f} x python")

        largest, together, ten = peak_memory([batch, "--count", "10000000", "-o", "ten.txt"], folder)
        print(f"10 000 000 values, default jobs: {ten:.3f} s, {ten / times['default jobs']:.1f} x 1 000 000; "
              f"peak memory {largest / 1024:.0f} MiB in the largest process, {together / 1024:.0f} MiB in all")

        start = medians({"start": [batch, "--count", "1", "-o", "one.txt"]}, arguments.runs * 3, folder)["start"]
        value = (times["--jobs 1"] - start) / 1e6
        print(f"a worker's start {start * 1000:.0f} ms = {value * 1e6:.2f} us per value x {start / value:,.0f} values")

        small = {"256 values": [batch, "-o", "small.txt"]}
        if arguments.before:
            small["256 before"] = [os.path.abspath(arguments.before), "-o", "before.txt"]
        for name, seconds in medians(small, arguments.runs * 10, folder).items():
            print(f"  {name:14} {seconds * 1000:7.1f} ms")


if __name__ == "__main__":
    main()
