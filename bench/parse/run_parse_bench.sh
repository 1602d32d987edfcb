#!/usr/bin/env bash
# `kesto-material-cli invoke material_parse_template` on a large template side
# by side with python3's json.load of the same file: wall time and peak
# resident memory of each, the runs of the two taking turns, and the ratios
# (time against python, memory against the file size). Builds nothing: pass
# the path of a built kesto-material-cli.
#
# usage: run_parse_bench.sh [CLI_PATH] [TEMPLATE_PATH] [RUNS]
#   CLI_PATH       default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   TEMPLATE_PATH  default build/bench/parse/large_template.mtp; written by
#                  gen_large_template.py (next to this script) when missing
#   RUNS           runs of each command, default 7; the median time is shown
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
template="${2:-$bench_root/build/bench/parse/large_template.mtp}"
runs="${3:-7}"
if [[ ! -f "$template" ]]; then
  mkdir -p "$(dirname "$template")"
  echo "generating $template ..." >&2
  python3 "$here/gen_large_template.py" "$template"
fi

key="template_path"
args="$(python3 -c 'import json,sys; print(json.dumps({sys.argv[1]: sys.argv[2]}))' "$key" "$template")"
python3 "$here/../alternate.py" "${bench_pin[@]}" --size-of "$template" "$runs" kesto-material-cli "python3 json.load" \
  -- "$cli" invoke material_parse_template --args-json "$args" --compact \
  -- python3 -c "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))" "$template"
echo "targets: ratio at most 0.40, peak RSS at most 3.50 times the file size"
