#!/usr/bin/env python3
"""Times two commands taking turns and prints their medians and the ratio.

usage: alternate.py [--size-of FILE] [--same-cpu] ROUNDS NAME_A NAME_B -- ARGV_A... -- ARGV_B...

Each round runs A and B, each first in every other round, with standard
output sent to /dev/null; one run of each before the rounds warms the file
cache. A command that fails ends the run, so that a failing tool cannot pass
for a fast one. Prints the median wall time, processor time (user and system)
and peak RSS of each, the ratios of the medians A / B (processor time is
steadier on a shared machine), the ratio of the peak RSS A / B and the
median of each round's time ratio A / B;
with --size-of, also each peak RSS as a multiple of FILE's size (the input
both read).

With --same-cpu, both commands run on one processor (the last this script may
use; the script itself is held there too, so that a command starts with no
extra step of its own, which a start-up measurement would count). On a shared
machine some processors are slower than others, by up to half, at any moment
(their other tenants): a command left to the scheduler takes one speed or the
other, and a ratio of medians then says more about where the runs landed than
about the two commands.

Times under a tenth of a second are shown in milliseconds. The peak RSS of a
short command is this script's own (a child counts its parent's pages until
it starts the command).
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
    return elapsed, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime


def main():
    argv = sys.argv[1:]
    size_of = None
    pinned = None
    while argv[:1] in (["--size-of"], ["--same-cpu"]):
        if argv[0] == "--size-of":
            size_of, argv = argv[1], argv[2:]
        else:
            pinned, argv = max(os.sched_getaffinity(0)), argv[1:]
            os.sched_setaffinity(0, {pinned})
    rounds, name_a, name_b = int(argv[0]), argv[1], argv[2]
    rest = argv[3:]
    if not rest or rest[0] != "--" or "--" not in rest[1:]:
        sys.exit(__doc__)
    split = rest.index("--", 1)
    commands = {name_a: rest[1:split], name_b: rest[split + 1:]}
    for argv in commands.values():
        run(argv)
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    cpus = {name: [] for name in commands}
    order = list(commands.items())
    for round_number in range(rounds):
        # A then B, then B then A: neither always runs in the other's wake.
        for name, argv in (order if round_number % 2 == 0 else order[::-1]):
            elapsed, peak, cpu = run(argv)
            times[name].append(elapsed)
            peaks[name].append(peak)
            cpus[name].append(cpu)
    mib = 1024 * 1024
    size = os.path.getsize(size_of) if size_of else 0
    if size_of:
        print(f"input: {size_of} ({size / mib:.1f} MiB)")
    print(f"{rounds} rounds, taking turns" + (f", both on processor {pinned}" if pinned is not None else ""))
    print(f"{'':<28} {'median time':>13} {'median CPU':>13} {'peak RSS':>12}" + (f" {'RSS / file size':>16}" if size else ""))
    # Short runs (start-up) in milliseconds.
    unit, scale = ("ms", 1000) if statistics.median(times[name_a]) < 0.1 else ("s", 1)
    for name in commands:
        peak = max(peaks[name])
        line = (f"{name:<28} {statistics.median(times[name]) * scale:>10.3f} {unit:<2}"
                f"{statistics.median(cpus[name]) * scale:>10.3f} {unit:<2} {peak / mib:>8.1f} MiB")
        print(line + (f" {peak / size:>16.2f}" if size else ""))
    ratio = statistics.median(times[name_a]) / statistics.median(times[name_b])
    print(f"ratio {name_a} / {name_b}: {ratio:.2f}")
    cpu_ratio = statistics.median(cpus[name_a]) / statistics.median(cpus[name_b])
    print(f"processor time ratio {name_a} / {name_b}: {cpu_ratio:.2f}")
    # The keep rule's memory figure: the peaks above, A / B.
    peak_ratio = max(peaks[name_a]) / max(peaks[name_b])
    print(f"peak RSS ratio {name_a} / {name_b}: {peak_ratio:.2f}")
    # Each round's two runs met the same load: the median of their ratios is
    # the steadier figure when the load changes during the rounds.
    paired = statistics.median(a / b for a, b in zip(times[name_a], times[name_b]))
    paired_cpu = statistics.median(a / b for a, b in zip(cpus[name_a], cpus[name_b]))
    print(f"paired (median of each round's ratio): time {paired:.2f}, processor time {paired_cpu:.2f}")


if __name__ == "__main__":
    main()
