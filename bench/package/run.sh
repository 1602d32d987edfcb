#!/usr/bin/env bash
# `kesto-material-cli invoke material_load_surface_package` on a large
# compiled package side by side with python3's json.load of the same file:
# wall time and peak resident memory of each, the runs of the two taking
# turns, and the ratios (time against python, memory against the file size).
# Builds nothing: pass the path of a built kesto-material-cli.
#
# usage: run.sh [CLI_PATH] [PACKAGE_PATH] [RUNS]
#   CLI_PATH      default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   PACKAGE_PATH  default build/bench/package/large.msfc; written by
#                 generate_package.py (next to this script) when missing
#   RUNS          runs of each command, default 7; the median time is shown
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cli="${1:-$repo/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
package="${2:-$repo/build/bench/package/large.msfc}"
runs="${3:-7}"

if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found or not executable: $cli" >&2
  exit 1
fi
if [[ ! -f "$package" ]]; then
  mkdir -p "$(dirname "$package")"
  echo "generating $package ..." >&2
  python3 "$here/generate_package.py" "$package"
fi

python3 - "$cli" "$package" "$runs" <<'PY'
import json, os, statistics, subprocess, sys, time

cli, package, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
args_json = json.dumps({"package_path": package})
commands = {
    "kesto-material-cli": [cli, "invoke", "material_load_surface_package", "--args-json", args_json, "--compact"],
    "python3 json.load": [sys.executable, "-c", "import json,sys; json.load(open(sys.argv[1]))", package],
}

def run(argv):
    """Wall time in seconds and peak resident memory in bytes of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {argv[0]} (status {status})")  # a failing tool must not pass for a fast one
    return elapsed, usage.ru_maxrss * 1024

run(commands["kesto-material-cli"])  # warms the file cache for both
times = {name: [] for name in commands}
peaks = {name: [] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():
        elapsed, peak = run(argv)
        times[name].append(elapsed)
        peaks[name].append(peak)

size = os.path.getsize(package)
mib = 1024 * 1024
print(f"package: {package} ({size / mib:.1f} MiB), {runs} runs each, taking turns")
print(f"{'':<20} {'median time':>12} {'peak RSS':>12} {'RSS / file size':>16}")
for name in commands:
    peak = max(peaks[name])
    print(f"{name:<20} {statistics.median(times[name]):>10.3f} s {peak / mib:>8.1f} MiB {peak / size:>16.2f}")
ratio = statistics.median(times["kesto-material-cli"]) / statistics.median(times["python3 json.load"])
print(f"time ratio cli / python: {ratio:.2f} (target at most 1.00)")
PY
