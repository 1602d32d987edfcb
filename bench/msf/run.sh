#!/usr/bin/env bash
# Times `material_normalize_surface` on a generated .msf source at scale 1 and
# scale 10 (properties, groups, passes and include code all ten times larger),
# writing the package each time. The cost must grow linearly: the 10x run
# within 11 times the 1x run.
# Usage: bench/msf/run.sh [path/to/kesto-material-cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${1:-$root/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
repetitions="${2:-5}"
out="$root/bench/out/msf"
mkdir -p "$out"

if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found at $cli (build it first or pass its path)" >&2
  exit 1
fi

# Best wall time of the command given, over the repetitions.
best_time() {
  local best="" start end elapsed
  for ((i = 0; i < repetitions; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z "$best" ]] || awk -v e="$elapsed" -v b="$best" 'BEGIN { exit !(e < b) }'; then best="$elapsed"; fi
  done
  echo "$best"
}

for scale in 1 10; do
  source="$out/large_x$scale.msf"
  [[ -f "$source" ]] || python3 "$here/generate_surface.py" "$scale" "$source"
done

normalize() {
  "$cli" invoke material_normalize_surface --compact \
    --args-json "{\"surface_path\": \"$1\", \"output_path\": \"${1%.msf}.msfc\"}"
}

# The start-up reference: a call that compiles nothing.
t0=$(best_time "$cli" invoke material_engine_metadata --compact)
t1=$(best_time normalize "$out/large_x1.msf")
t10=$(best_time normalize "$out/large_x10.msf")
echo "start-up reference (material_engine_metadata): ${t0}s"
echo "material_normalize_surface 1x:  ${t1}s ($(du -h "$out/large_x1.msf" | cut -f1))"
echo "material_normalize_surface 10x: ${t10}s ($(du -h "$out/large_x10.msf" | cut -f1))"
awk -v z="$t0" -v a="$t1" -v b="$t10" 'BEGIN {
  if (a > 0) printf "ratio 10x/1x: %.1f (limit 11)\n", b / a
  if (a > z) printf "ratio without start-up: %.1f\n", (b - z) / (a - z)
}'
