#!/usr/bin/env python3
"""Times two commands taking turns and prints their medians and the ratio.

usage: alternate.py ROUNDS NAME_A NAME_B -- ARGV_A... -- ARGV_B...

Each round runs A, then B, with standard output sent to /dev/null; one run
of each before the rounds warms the file cache. A command that fails ends the
run, so that a failing tool cannot pass for a fast one. Prints the median
wall time and peak RSS of each and the ratio of the medians A / B.
"""
import os
import statistics
import subprocess
import sys
import time


def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(argv[:3])} ... (status {status})")
    return elapsed, usage.ru_maxrss * 1024


def main():
    rounds, name_a, name_b = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    rest = sys.argv[4:]
    if not rest or rest[0] != "--" or "--" not in rest[1:]:
        sys.exit(__doc__)
    split = rest.index("--", 1)
    commands = {name_a: rest[1:split], name_b: rest[split + 1:]}
    for argv in commands.values():
        run(argv)
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    for _ in range(rounds):
        for name, argv in commands.items():
            elapsed, peak = run(argv)
            times[name].append(elapsed)
            peaks[name].append(peak)
    mib = 1024 * 1024
    print(f"{rounds} rounds, taking turns")
    print(f"{'':<28} {'median time':>12} {'peak RSS':>12}")
    for name in commands:
        print(f"{name:<28} {statistics.median(times[name]):>10.3f} s {max(peaks[name]) / mib:>8.1f} MiB")
    ratio = statistics.median(times[name_a]) / statistics.median(times[name_b])
    print(f"ratio {name_a} / {name_b}: {ratio:.2f}")


if __name__ == "__main__":
    main()
