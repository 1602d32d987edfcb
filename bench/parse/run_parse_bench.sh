#!/usr/bin/env bash
# Times `kesto-material-cli invoke material_parse_template` on a large template
# side by side with python3's json.load of the same file (best of 3 runs each)
# and prints both figures and their ratio. Builds nothing: pass the path of a
# built kesto-material-cli.
#
# usage: run_parse_bench.sh [CLI_PATH] [TEMPLATE_PATH]
#   CLI_PATH       default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   TEMPLATE_PATH  default build/bench/parse/large_template.mtp; written by
#                  gen_large_template.py (next to this script) when missing
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cli="${1:-$repo/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
template="${2:-$repo/build/bench/parse/large_template.mtp}"
runs=3

if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found or not executable: $cli" >&2
  exit 1
fi
if [[ ! -f "$template" ]]; then
  mkdir -p "$(dirname "$template")"
  echo "generating $template ..." >&2
  python3 "$here/gen_large_template.py" "$template"
fi

# The file name goes into the JSON arguments as a JSON string.
args_json="$(python3 -c 'import json,sys; print(json.dumps({"template_path": sys.argv[1]}))' "$template")"

# Best wall-clock time in seconds of `runs` runs of the given command.
best_of() {
  local best="" t
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.3f' "$best"
}

# A failing tool must not pass for a fast one.
if ! "$cli" invoke material_parse_template --args-json "$args_json" --compact > /dev/null; then
  echo "kesto-material-cli failed on $template" >&2
  exit 1
fi

size_mb=$(echo "$(stat -c %s "$template") / 1048576" | bc -l)
cli_s=$(best_of "$cli" invoke material_parse_template --args-json "$args_json" --compact)
py_s=$(best_of python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$template")
ratio=$(echo "$cli_s / $py_s" | bc -l)

printf 'template:                      %s (%.1f MB)\n' "$template" "$size_mb"
printf 'kesto-material-cli parse:      %s s (best of %d)\n' "$cli_s" "$runs"
printf 'python3 json.load:             %s s (best of %d)\n' "$py_s" "$runs"
printf 'ratio cli / python:            %.2f (below 1.00 is faster than python)\n' "$ratio"
