#!/usr/bin/env bash
# Times `material_normalize_surface` on a generated .msf source at scale 1 and
# scale 10 (properties, groups, passes and include code all ten times larger),
# writing the package each time. The cost must grow linearly: the 10x run
# within 11 times the 1x run. Then the same at scale 2 with every code line
# indented by 2,000 blanks, once spaces and once U+00A0 NO-BREAK SPACE (about
# 5 MB): a blank outside ASCII may also start a token, and must cost the code
# check no more than a space does.
# Usage: bench/msf/run.sh [path/to/kesto-material-cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
repetitions="${2:-5}"
out="$bench_root/bench/out/msf"
mkdir -p "$out"

# Best wall time of the command given, over the repetitions.
for scale in 1 10; do
  source="$out/large_x$scale.msf"
  [[ -f "$source" ]] || python3 "$here/generate_surface.py" "$scale" "$source"
done
for blank in space nbsp; do
  source="$out/indent2000_$blank.msf"
  [[ -f "$source" ]] || python3 "$here/generate_surface.py" 2 "$source" 2000 "$blank"
done

normalize() {
  "$cli" invoke material_normalize_surface --compact \
    --args-json "{\"surface_path\": \"$1\", \"output_path\": \"${1%.msf}.msfc\"}"
}

# The start-up reference: a call that compiles nothing.
t0=$(best_time "$repetitions" "$cli" invoke material_engine_metadata --compact)
t1=$(best_time "$repetitions" normalize "$out/large_x1.msf")
t10=$(best_time "$repetitions" normalize "$out/large_x10.msf")
t_space=$(best_time "$repetitions" normalize "$out/indent2000_space.msf")
t_nbsp=$(best_time "$repetitions" normalize "$out/indent2000_nbsp.msf")
echo "start-up reference (material_engine_metadata): ${t0}s"
echo "material_normalize_surface 1x:  ${t1}s ($(du -h "$out/large_x1.msf" | cut -f1))"
echo "material_normalize_surface 10x: ${t10}s ($(du -h "$out/large_x10.msf" | cut -f1))"
awk -v z="$t0" -v a="$t1" -v b="$t10" 'BEGIN {
  if (a > 0) printf "ratio 10x/1x: %.1f (limit 11)\n", b / a
  if (a > z) printf "ratio without start-up: %.1f\n", (b - z) / (a - z)
}'
echo "material_normalize_surface, 2,000-blank indents, spaces:    ${t_space}s ($(du -h "$out/indent2000_space.msf" | cut -f1))"
echo "material_normalize_surface, 2,000-blank indents, U+00A0:    ${t_nbsp}s ($(du -h "$out/indent2000_nbsp.msf" | cut -f1))"
echo "ratio U+00A0/spaces: $(ratio "$t_nbsp" "$t_space")"
