#!/usr/bin/env bash
# `material_export_hlsl` against `material_parse_template` of the same
# template (scale 10 of generate_large_template.py, about 37 MB), taking turns;
# prints the medians and their ratio. Builds nothing.
#
# usage: bench/hlsl/run_vs_parse.sh [CLI_PATH] [ROUNDS]   (ROUNDS default 21, on
# one processor unless BENCH_ANY_CPU=1, as bench/build/run.sh says why)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
rounds="${2:-21}"
out="$bench_root/bench/out/hlsl"
mkdir -p "$out"
template="$out/large_x10.mtp"
[[ -f "$template" ]] || python3 "$here/generate_large_template.py" 10 "$template"
args="$(template_args "$template")"

python3 "$here/../alternate.py" "${bench_pin[@]}" "$rounds" export_hlsl parse_template \
  -- "$cli" invoke material_export_hlsl --args-json "$args" --compact \
  -- "$cli" invoke material_parse_template --args-json "$args" --compact
