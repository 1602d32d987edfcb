#!/usr/bin/env bash
# Times `material_export_hlsl` on a generated template with a large AST at
# scale 1 and scale 10; the second time should be about ten times the first.
# Usage: bench/hlsl/run.sh [path/to/kesto-material-cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
repetitions="${2:-3}"
out="$bench_root/bench/out/hlsl"
mkdir -p "$out"

export_hlsl() { "$cli" invoke material_export_hlsl --args-json "$(template_args "$1")" --compact; }

for scale in 1 10; do
  template="$out/large_x$scale.mtp"
  [[ -f "$template" ]] || python3 "$here/generate_large_template.py" "$scale" "$template"
done

t1=$(best_time "$repetitions" export_hlsl "$out/large_x1.mtp")
t10=$(best_time "$repetitions" export_hlsl "$out/large_x10.mtp")
echo "material_export_hlsl 1x:  ${t1}s ($(du -h "$out/large_x1.mtp" | cut -f1))"
echo "material_export_hlsl 10x: ${t10}s ($(du -h "$out/large_x10.mtp" | cut -f1))"
awk -v a="$t1" -v b="$t10" 'BEGIN { if (a > 0) printf "ratio 10x/1x: %.1f\n", b / a }'
