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
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
package="${2:-$bench_root/build/bench/package/large.msfc}"
runs="${3:-7}"
if [[ ! -f "$package" ]]; then
  mkdir -p "$(dirname "$package")"
  echo "generating $package ..." >&2
  python3 "$here/generate_package.py" "$package"
fi

key="package_path"
args="$(python3 -c 'import json,sys; print(json.dumps({sys.argv[1]: sys.argv[2]}))' "$key" "$package")"
python3 "$here/../alternate.py" "${bench_pin[@]}" --size-of "$package" "$runs" kesto-material-cli "python3 json.load" \
  -- "$cli" invoke material_load_surface_package --args-json "$args" --compact \
  -- python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$package"
echo "target: ratio at most 1.00"
