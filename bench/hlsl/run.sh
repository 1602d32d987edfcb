#!/usr/bin/env bash
# Times `material_export_hlsl` on a generated template with a large AST at
# scale 1 and scale 10; the second time should be about ten times the first.
# Usage: bench/hlsl/run.sh [path/to/kesto-material-cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${1:-$root/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
repetitions="${2:-3}"
out="$root/bench/out/hlsl"
mkdir -p "$out"

if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found at $cli (build it first or pass its path)" >&2
  exit 1
fi

best_time() {
  local template="$1" best="" start end elapsed
  for ((i = 0; i < repetitions; i++)); do
    start=$(date +%s.%N)
    "$cli" invoke material_export_hlsl --args-json "{\"template_path\": \"$template\"}" --compact >/dev/null
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z "$best" ]] || awk -v e="$elapsed" -v b="$best" 'BEGIN { exit !(e < b) }'; then best="$elapsed"; fi
  done
  echo "$best"
}

for scale in 1 10; do
  template="$out/large_x$scale.mtp"
  [[ -f "$template" ]] || python3 "$here/generate_large_template.py" "$scale" "$template"
done

t1=$(best_time "$out/large_x1.mtp")
t10=$(best_time "$out/large_x10.mtp")
echo "material_export_hlsl 1x:  ${t1}s ($(du -h "$out/large_x1.mtp" | cut -f1))"
echo "material_export_hlsl 10x: ${t10}s ($(du -h "$out/large_x10.mtp" | cut -f1))"
awk -v a="$t1" -v b="$t10" 'BEGIN { if (a > 0) printf "ratio 10x/1x: %.1f\n", b / a }'
