#!/usr/bin/env bash
# `material_export_hlsl` against `material_parse_template` of the same
# template (scale 10 of generate_large_template.py, about 37 MB), taking turns;
# prints the medians and their ratio. Builds nothing.
#
# usage: bench/hlsl/run_vs_parse.sh [CLI_PATH] [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${1:-$root/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
rounds="${2:-7}"
out="$root/bench/out/hlsl"
mkdir -p "$out"
if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found at $cli (build it first or pass its path)" >&2
  exit 1
fi
template="$out/large_x10.mtp"
[[ -f "$template" ]] || python3 "$here/generate_large_template.py" 10 "$template"
args="$(python3 -c 'import json,sys; print(json.dumps({"template_path": sys.argv[1]}))' "$template")"

python3 "$here/../alternate.py" "$rounds" export_hlsl parse_template \
  -- "$cli" invoke material_export_hlsl --args-json "$args" --compact \
  -- "$cli" invoke material_parse_template --args-json "$args" --compact
